// Obtaining the thumbnail view's images: at once on the main thread, or
// through the loader's workers; the placeholder of unreadable files; the
// readers of frames of multi-frame files; the release of far images.
#include <algorithm>
#include <chrono>
#include <iterator>

#include "core/lkbitmap.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "platform/sysutils.h"
#include "platform/threads.h"
#include "io/lkmio.h"
#include "views/lkmloader.h"
#include "views/lumerakmview.h"

namespace {

// Splits "name::frame" at its last "::" when digits follow; other names are
// plain file names (a Linux name may hold "::").
bool SplitFrameName(const String& Name, String& File, Integer& Frame) {
  const size_t p = Name.rfind("::");
  if (p == String::npos) return false;
  File = Name.substr(0, p);
  const String tail = Name.substr(p + 2);
  Frame = 0;
  if (!tail.empty() && tail.size() <= 9 && std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
    Frame = std::stoi(tail);
  return true;
}

}  // namespace

bool TLumerakMView::IsOnDemand(const TLKImageInfo& Info) const {
  return (Info.ID >= 0 && (static_cast<bool>(OnImageIDRequest) || static_cast<bool>(OnImageIDRequestEx))) ||
         Info.HasFileName;
}

bool TLumerakMView::IsLookAhead(Integer Idx) const {
  // The list is made in rising order (RequestLookAhead).
  return std::binary_search(FLookAheadList.begin(), FLookAheadList.end(), Idx);
}

Integer TLumerakMView::GetJobsRunning() const { return FLoader->GetJobsRunning(); }
Integer TLumerakMView::GetJobsWaiting() const { return FLoader->GetJobsWaiting(); }
Integer TLumerakMView::GetResultsWaiting() const { return static_cast<Integer>(FDeferred.size()); }

void TLumerakMView::ClearImageCache(Integer Idx) {
  if (TLKImageInfo* e = Entry(Idx)) DropDisplayCopy(*e);
}

void TLumerakMView::ClearCache() {
  for (auto& e : FEntries) DropDisplayCopy(*e);
}

void TLumerakMView::UpdateImage(Integer Idx) {
  TLKImageInfo* e = Entry(Idx);
  if (e == nullptr) return;
  DropDisplayCopy(*e);
  UpdateEx(false);
  // Only that cell is painted again (with its frames, which lie outside
  // it): the rest of the client area stays valid.
  TakeInvalidRect();
  const Integer m = std::max({SelectionWidth, SelectionWidthNoFocus, ThumbnailsBorderWidth, Integer{0}}) + 1;
  const Integer x = e->X - FViewX, y = e->Y - FViewY;
  InvalidateRect(TRect{x - m, y - m, x + FThumbWidth + m, y + FThumbHeight + m});
}

void TLumerakMView::ReloadImage(Integer Idx) {
  TLKImageInfo* e = Entry(Idx);
  if (e != nullptr && IsOnDemand(*e)) DropStored(*e);
  Update();
}

void TLumerakMView::DoWrongImage(TLKBitmap* Bitmap, Integer Idx) {
  const Integer w = std::max<Integer>(FThumbWidth, 1), h = std::max<Integer>(FThumbHeight, 1);
  if (OnWrongImage) {
    Bitmap->Allocate(w, h, lk24RGB);
    bool handled = false;
    OnWrongImage(this, Bitmap, Idx, handled);
    if (handled) return;
  }
  // A white cell with a large blue question mark over a grey shadow, drawn
  // once per cell size: a folder of damaged files costs one drawing. The
  // copy is stored like any picture, so the entry has its image and is not
  // asked for again.
  if (FPlaceholder && FPlaceholder->GetWidth() == w && FPlaceholder->GetHeight() == h) {
    Bitmap->Assign(FPlaceholder.get());
    return;
  }
  TBitmap dib(w, h, pf24bit);
  TCanvas* c = dib.GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, w, h});
  c->GetFont()->SetName("Arial");
  // A mark of the cell's height in points: its glyph, centred by the
  // text's extent, fills the cell from top to bottom.
  c->GetFont()->SetSize(h);
  c->GetFont()->SetStyle(TFontStyles{fsBold});
  c->GetBrush()->SetStyle(bsClear);
  const TSize t = c->TextExtent("?");
  c->GetFont()->SetColor(RGB(128, 128, 128));
  c->TextOut((w - t.cx) / 2 + 3, (h - t.cy) / 2 + 3, "?");
  c->GetFont()->SetColor(clBlue);
  c->TextOut((w - t.cx) / 2, (h - t.cy) / 2, "?");
  Bitmap->CopyFromTBitmap(&dib);
  FPlaceholder = std::make_unique<TLKBitmap>();
  FPlaceholder->Assign(Bitmap);
}

void TLumerakMView::StoreLoaded(Integer Idx, TLKBitmap* Bitmap, const TIOParamsVals* Params, TColor Back,
                                Integer OrigW, Integer OrigH, bool AlreadyReduced) {
  TLKImageInfo* e = Entry(Idx);
  if (e == nullptr) return;
  // The entry's record keeps the options chosen for it; the read gives the
  // picture's facts.
  if (Params != nullptr) GetLumerakMIO()->TakeReadParams(Idx, Params);
  e->BackColor = Back;
  if (AlreadyReduced) {
    // The worker reduced it already: store as it is.
    const TLKStoreType saved = StoreType;
    StoreType = lktNormal;
    SetLKBitmapEx(Idx, Bitmap);
    StoreType = saved;
  } else {
    SetLKBitmapEx(Idx, Bitmap);
  }
  if (e->Stored != nullptr && OrigW > 0 && OrigH > 0) {
    FImageList->SetImageOriginalWidth(e->Stored, OrigW);
    FImageList->SetImageOriginalHeight(e->Stored, OrigH);
  }
}

// Marks a read of the main thread under way through the on-demand readers
// (nothing on another thread): a paint its progress makes leaves the cells
// it would read, and paints again once the read has ended.
class TLumerakMView::TReadingNow {
 public:
  explicit TReadingNow(TLumerakMView* View) : FView(IsMainThread() ? View : nullptr) {
    if (FView) FView->FReadingNow = true;
  }
  ~TReadingNow() {
    if (!FView) return;
    FView->FReadingNow = false;
    if (FView->FReadOwed) {
      FView->FReadOwed = false;
      FView->Invalidate();
    }
  }
  TReadingNow(const TReadingNow&) = delete;
  TReadingNow& operator=(const TReadingNow&) = delete;

 private:
  TLumerakMView* FView;
};

TLumerakIO* TLumerakMView::GetOnDemandIO(const String& Name, Integer& Frame) {
  // The readers serve the list's entries and go with them (Clear): they
  // are asked for once no worker holds the list.
  FEntries.Enter();
  return OnDemandIO(Name, Frame);
}

TLumerakIO* TLumerakMView::OnDemandIO(const String& Name, Integer& Frame) {
  String file = Name;
  Frame = 0;
  SplitFrameName(Name, file, Frame);
  for (auto& r : FOnDemandReaders)
    if (r->GetIOParams()->FILENAME == file) return r.get();
  FOnDemandReaders.push_back(std::make_unique<TLumerakIO>());
  TLumerakIO* reader = FOnDemandReaders.back().get();
  reader->GetIOParams()->FILENAME = file;
  return reader;
}

void TLumerakMView::ClearOnDemandIOList() {
  FEntries.Enter();
  FOnDemandReaders.clear();
  FOnDemandPages.clear();
}

void TLumerakMView::LoadMultiOnDemand(TLumerakIO* Reader, Integer Frame, Integer& Delay) {
  FEntries.Enter();
  const TReadingNow reading(this);
  LoadOnDemand(Reader, Frame, Delay);
}

void TLumerakMView::LoadOnDemand(TLumerakIO* Reader, Integer Frame, Integer& Delay) {
  Delay = 0;
  const String file = Reader->GetIOParams()->FILENAME;
  if (!Reader->IsOpenVideo() && LoadKeptPage(Reader, file, Frame, Delay)) return;
  const TLKFormatRow* row = Reader->IsOpenVideo() ? nullptr : LKFormatRowOfFile(file);
  // A file that cannot be read goes by its extension: a missing "x.tif" is
  // a picture's (its read fails with the placeholder), not a video's.
  if (row == nullptr && !Reader->IsOpenVideo()) row = LKFormatRowOfExtension(ExtractFileExt(file));
  const bool registered = LKFileFormatGetInfo2(LowerCase(ExtractFileExt(file))) != nullptr;
  if (Reader->IsOpenVideo() || (row == nullptr && !registered) || (row != nullptr && LKPicturesOf(*row) == lkpFrames)) {
    // A video (or a file of no kind the rows or the registry know, which
    // may still play as one): the reader keeps it open for the next frames.
    Reader->SetAborted(false);
    if (!Reader->IsOpenVideo()) Reader->OpenVideoFile(file);
    if (Reader->IsOpenVideo()) {
      Reader->SetAborted(false);
      Reader->LoadFromVideo(Frame);
      Delay = Reader->GetVideoFrameDelay();
    }
    Reader->GetIOParams()->FILENAME = file;
    return;
  }
  // Formats without a page source: each page is read on its own.
  Reader->GetIOParams()->SetImageIndex(Frame);
  try {
    Reader->LoadFromFileAuto(file);
  } catch (...) {
    Reader->SetAborted(true);
  }
  // The reader keeps its name so the next frame of the same file finds it.
  Reader->GetIOParams()->FILENAME = file;
  // Frames of animations carry their own delay (in hundredths of a second).
  if (row != nullptr && row->Pages != nullptr && row->Pages->MakeAnimated != nullptr)
    Delay = Reader->GetIOParams()->GIF_DELAYTIME * 10;
}

bool TLumerakMView::LoadKeptPage(TLumerakIO* Reader, const String& File, Integer Frame, Integer& Delay) {
  auto kept = std::find_if(FOnDemandPages.begin(), FOnDemandPages.end(),
                           [&](const std::unique_ptr<TLKFilePages>& P) { return P->GetFileName() == File; });
  if (kept == FOnDemandPages.end()) {
    FOnDemandPages.push_back(std::make_unique<TLKFilePages>(File));
    kept = std::prev(FOnDemandPages.end());
  }
  TLKFilePages& pages = **kept;
  // The page is read from what the view keeps of the file (its format
  // found once, its pages' places, an animation's screen), not from the
  // file's start again.
  Reader->GetIOParams()->SetImageIndex(Frame);
  try {
    if (!pages.Load(*Reader, Frame)) return false;
  } catch (...) {
    Reader->SetAborted(true);
  }
  Reader->GetIOParams()->FILENAME = File;
  const TLKFormatRow* row = pages.GetRow();
  if (row != nullptr && row->Pages->MakeAnimated != nullptr) Delay = Reader->GetIOParams()->GIF_DELAYTIME * 10;
  return true;
}

void TLumerakMView::ReadOnDemandFrame(TLKImageInfo& E, TLKBitmap* Bitmap, TLumerakIO*& Reader, bool& Failed) {
  Integer frame = 0;
  Reader = OnDemandIO(E.FileName, frame);
  Reader->SetAttachedLKBitmap(Bitmap);
  Reader->SetReBackground(E.BackColor);
  Reader->OnProgress = OnIOProgress;
  LKMPrepareRead(*Reader->GetIOParams(), StoreType == lktThumb, FThumbWidth, FThumbHeight, LoadExifThumbnails,
                 AdjustOrientation);
  LoadOnDemand(Reader, frame, E.Delay);
  Failed = Reader->GetAborted() || Bitmap->IsEmpty();
}

void TLumerakMView::SetWrongImage(Integer Idx, const String& Why) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return;
  TLKBitmap bitmap;
  DoWrongImage(&bitmap, Idx);
  StoreLoaded(Idx, &bitmap, nullptr, e->BackColor, 0, 0, false);
  if (!Why.empty() && GetImageInfoText(Idx)->GetCaption().empty()) {
    // The view's own reason reads from its start when the cell shortens it.
    GetImageInfoText(Idx)->SetTruncSide(lkmtsLeft);
    GetImageInfoText(Idx)->SetCaption(Why);
  }
}

bool TLumerakMView::ObtainImageNow(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return true;
  if (e->ID >= 0 && OnImageIDRequest) {
    TBitmap* b = nullptr;
    OnImageIDRequest(this, e->ID, b);
    if (b != nullptr) SetImageEx(Idx, b);
    return true;
  }
  if (e->ID >= 0 && OnImageIDRequestEx) {
    TLKBitmap* b = nullptr;
    OnImageIDRequestEx(this, e->ID, b);
    if (b != nullptr) SetLKBitmapEx(Idx, b);
    return true;
  }
  if (!e->HasFileName) return true;
  // The main thread's reads (the paint's) do not nest: a read's progress
  // that painted the view leaves the cells it would read for the paint
  // after it, as the reader it goes through, and the file's pages, are the
  // read's until it ends.
  const bool main = IsMainThread();
  if (main && FReadingNow) {
    FReadOwed = true;
    return true;
  }
  const TReadingNow reading(this);
  String file;
  Integer frame = 0;
  // The reads of the paint pass follow the multi-image component's choice
  // of square pixels (the program's other reads keep the reader's own).
  const bool adjust = FMIO != nullptr && FMIO->AutoAdjustDPI;
  if (!SplitFrameName(e->FileName, file, frame))
    return ReadOwn(Idx, [&](TLumerakIO& io) {
      struct Restore {
        TLumerakIO& IO;
        bool Kept;
        ~Restore() { IO.SetAutoAdjustDPI(Kept); }
      } restore{io, io.GetAutoAdjustDPI()};
      if (FMIO) io.SetAutoAdjustDPI(adjust);
      io.LoadFromFileAuto(e->FileName);
    });
  TLKBitmap bitmap;
  TLumerakIO* reader = nullptr;
  bool failed = false;
  if (FMIO) {
    Integer f = 0;
    OnDemandIO(e->FileName, f)->SetAutoAdjustDPI(adjust);
  }
  ReadOnDemandFrame(*e, &bitmap, reader, failed);
  // The captions are the program's: a read that failed only stores the
  // placeholder.
  if (failed) DoWrongImage(&bitmap, Idx);
  TIOParamsVals* p = reader->GetIOParams();
  // A JPEG read reduced records the size in the file, as the other reads do.
  const TSize original = failed ? TSize{0, 0} : LKOriginalPictureSize(*p);
  StoreLoaded(Idx, &bitmap, p, reader->GetReBackground(), original.cx, original.cy, false);
  reader->SetAttachedLKBitmap(nullptr);
  return !failed;
}

void TLumerakMView::MakeLoadRequest(TLKImageInfo& E) {
  TLKMLoadRequest r;
  r.Key = E.Key;
  r.FileName = E.FileName;
  r.Background = E.BackColor;
  r.Thumb = StoreType == lktThumb;
  r.ThumbWidth = FThumbWidth;
  r.ThumbHeight = FThumbHeight;
  r.ExifThumbnail = LoadExifThumbnails;
  r.AdjustOrientation = AdjustOrientation;
  r.ResampleMinor = EnableResamplingOnMinor;
  r.Filter = StoreResampleFilter;
  if (!FPost) std::atomic_store(&FPost, GetPost());
  FLoader->SetResultsLimit(LoadResultsLimit());
  FLoader->Request(std::move(r));
}

bool TLumerakMView::ObtainImageThreaded(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return true;
  String file;
  Integer frame;
  if (e->HasFileName && SplitFrameName(e->FileName, file, frame)) return false;
  if (e->Stored != nullptr) return true;
  if (FLoader->IsPending(e->Key)) return true;
  for (const TLKMLoadResult& r : FDeferred)
    if (r.Key == e->Key) return true;  // read, waiting to be stored
  if (e->ID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) return false;
  if (!e->HasFileName) return false;
  MakeLoadRequest(*e);
  return true;
}

void TLumerakMView::ThreadFinish(TObject* /*Sender*/) { PostTake(); }

void TLumerakMView::PostTake() {
  // One call stands for every result that arrives before it runs, so a fast
  // loader never buries the main thread in calls.
  if (FTakePosted.exchange(true)) return;
  std::shared_ptr<TLKViewPost> post = std::atomic_load(&FPost);
  if (!post) {
    FTakePosted = false;
    return;
  }
  post->PostCall([](TLKViewLink& v) {
    if (auto* m = dynamic_cast<TLumerakMView*>(&v)) m->TakeDueImages();
  });
}

Integer TLumerakMView::StoreResult(TLKMLoadResult& R, Integer Idx) {
  // The entry was read at once meanwhile and its picture is lent to the
  // program: the lent picture stays.
  if (const TLKImageInfo* e = Entry(Idx); e != nullptr && FImageList->IsLent(e->Stored)) return 0;
  if (R.Failed || !R.Bitmap) {
    TLKBitmap placeholder;
    DoWrongImage(&placeholder, Idx);
    StoreLoaded(Idx, &placeholder, R.Params.get(), R.Background, 0, 0, false);
  } else {
    StoreLoaded(Idx, R.Bitmap.get(), R.Params.get(), R.Background, R.OriginalWidth, R.OriginalHeight, true);
  }
  return 1;
}

Integer TLumerakMView::TakeLoadedImages() {
  FTakePosted = false;
  std::vector<TLKMLoadResult> results = FLoader->TakeResults();
  std::vector<TLKMLoadResult> all;
  all.swap(FDeferred);
  for (TLKMLoadResult& r : results) all.push_back(std::move(r));
  Integer stored = 0;
  for (TLKMLoadResult& r : all) {
    const Integer idx = IndexOfKey(r.Key);
    if (idx >= 0) stored += StoreResult(r, idx);  // else the entry went while it was read
  }
  FLoader->SetResultsHeld(0);
  if (stored > 0) Invalidate();
  return stored;
}

Integer TLumerakMView::TakeDueImages(Integer BudgetMs) {
  FTakePosted = false;
  for (TLKMLoadResult& r : FLoader->TakeResults()) FDeferred.push_back(std::move(r));
  if (FDeferred.empty()) return 0;
  // Cells on the screen first, whatever their number; then the others in
  // arrival order while the budget lasts. What is left waits for the next
  // call, posted behind the paint these results ask for.
  const auto start = std::chrono::steady_clock::now();
  Integer stored = 0;
  bool shown = false;
  std::vector<TLKMLoadResult> later;
  for (TLKMLoadResult& r : FDeferred) {
    const Integer idx = IndexOfKey(r.Key);
    if (idx < 0) continue;
    if (CellVisible(*FEntries[static_cast<size_t>(idx)]) || idx == FSelected) {
      stored += StoreResult(r, idx);
      shown = true;
    } else {
      later.push_back(std::move(r));
    }
  }
  FDeferred.clear();
  size_t k = 0;
  for (; k < later.size(); ++k) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(BudgetMs)) break;
    const Integer idx = IndexOfKey(later[k].Key);
    if (idx >= 0) stored += StoreResult(later[k], idx);
  }
  for (; k < later.size(); ++k) FDeferred.push_back(std::move(later[k]));
  FLoader->SetResultsHeld(static_cast<Integer>(FDeferred.size()));
  if (shown) Invalidate();
  if (!FDeferred.empty()) PostTake();
  return stored;
}

bool TLumerakMView::WaitLoaded(Integer TimeoutMs) {
  // Storing the results lets the readers the results limit held back go on.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const bool idle = FLoader->WaitIdle(static_cast<Integer>(std::max<Int64>(left.count(), 0)));
    TakeLoadedImages();
    if (idle) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

void TLumerakMView::ClearThreadsAndRequests() {
  FLookAheadList.clear();
  FLoader->CancelAll();
  // Cancelled reads stop at their next row; wait a little for them.
  FLoader->WaitIdle(1000);
  FLoader->TakeResults();
  FDeferred.clear();
  FLoader->SetResultsHeld(0);
}

void TLumerakMView::ReleaseFarImages(Integer First, Integer Last) {
  if (OnDemandKeepRange < 0 || First < 0) return;
  const Integer k = std::max(LookAhead, OnDemandKeepRange);
  for (Integer i = 0; i < GetImageCount(); ++i) {
    if (i >= First - k && i <= Last + k) continue;
    TLKImageInfo& e = *FEntries[static_cast<size_t>(i)];
    // The selected image and images lent to the program stay.
    if (e.Stored != nullptr && IsOnDemand(e) && i != FSelected && !FImageList->IsLent(e.Stored)) {
      DropStored(e);
      // Its record is packed unless handed out; a new read fills it again.
      if (FMIO) FMIO->PackIOParam(i);
    }
  }
}

void TLumerakMView::RequestLookAhead(Integer Last) {
  if (LookAhead <= 0 || FThreadPoolSize <= 0 || Last + 1 >= GetImageCount()) return;
  FLookAheadList.clear();
  for (Integer i = Last + 1; i < GetImageCount() && i <= Last + LookAhead; ++i) {
    TLKImageInfo& e = *FEntries[static_cast<size_t>(i)];
    if (e.Stored == nullptr && e.DisplayCopy == nullptr) {
      FLookAheadList.push_back(i);
      ObtainImageThreaded(i);
    }
  }
}

bool TLumerakMView::ReadOwn(Integer Idx, const std::function<void(TLumerakIO&)>& Read) {
  TLKImageInfo* e = Entry(Idx);
  TLKBitmap bitmap;
  TLumerakIO* io = FOwnIO.get();
  io->SetAttachedLKBitmap(&bitmap);
  io->SetReBackground(e->BackColor);
  io->OnProgress = OnIOProgress;
  LKMPrepareRead(*io->GetIOParams(), StoreType == lktThumb, FThumbWidth, FThumbHeight, LoadExifThumbnails,
                 AdjustOrientation);
  try {
    Read(*io);
  } catch (...) {
    io->SetAborted(true);
  }
  const bool failed = io->GetAborted() || bitmap.IsEmpty();
  if (failed) DoWrongImage(&bitmap, Idx);
  TIOParamsVals* p = io->GetIOParams();
  const TSize original = LKOriginalPictureSize(*p);
  StoreLoaded(Idx, &bitmap, p, io->GetReBackground(), failed ? 0 : original.cx, failed ? 0 : original.cy, false);
  io->SetAttachedLKBitmap(nullptr);
  return !failed;
}

bool TLumerakMView::SetImageFromFile(Integer Idx, const String& FileName) {
  if (Entry(Idx) == nullptr) return false;
  const bool ok = ReadOwn(Idx, [&](TLumerakIO& io) { io.LoadFromFileAuto(FileName); });
  DropDisplayCopy(*Entry(Idx));
  UpdateEx(false);
  return ok;
}

bool TLumerakMView::SetImageFromStream(Integer Idx, TStream* Stream) {
  if (Entry(Idx) == nullptr || Stream == nullptr) return false;
  const bool ok = ReadOwn(Idx, [&](TLumerakIO& io) { io.LoadFromStream(Stream); });
  DropDisplayCopy(*Entry(Idx));
  UpdateEx(false);
  return ok;
}
