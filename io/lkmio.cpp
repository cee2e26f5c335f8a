#include "io/lkmio.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <unistd.h>

#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "core/lkmask.h"
#include "core/lkstreams.h"
#include "io/lkadjustdpi.h"
#include "io/lkdetect.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lkmultipage.h"
#include "io/lkvideo.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "platform/atomicfile.h"
#include "platform/graphics.h"
#include "core/lkprocutils.h"

namespace {

// Where the entry at At is after the view's list operation Op (with its
// indexes Idx and P1) on a list of Count entries; -1 when it was deleted.
Integer EntryAfter(Integer At, Integer Op, Integer Idx, Integer P1, Integer Count) {
  switch (Op) {
    case lkmvInsert: return Idx <= At ? At + 1 : At;
    case lkmvDelete: return Idx == At ? -1 : Idx < At ? At - 1 : At;
    case lkmvMove: {
      // As the records move: taken out, then put in at P1 (the end when
      // P1 is past it).
      if (Idx < 0 || Idx >= Count || P1 < 0 || Idx == P1) return At;
      const Integer to = std::min(P1, Count - 1);
      if (At == Idx) return to;
      const Integer out = At > Idx ? At - 1 : At;
      return out >= to ? out + 1 : out;
    }
    case lkmvSwap: return At == Idx ? P1 : At == P1 ? Idx : At;
    default: return At;
  }
}

String LowerExtension(const String& Name) {
  const size_t slash = Name.rfind('/');
  const size_t dot = Name.rfind('.');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String();
  String e = Name.substr(dot);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

// The page operations of a row that loads page by page (a count to go by
// and a reader), or nil.
const TLKPageOps* PagesToLoad(const TLKFormatRow* Row) {
  return Row != nullptr && Row->CanRead && Row->Pages != nullptr && Row->Pages->Count != nullptr ? Row->Pages
                                                                                                   : nullptr;
}

// Whether a row's files take pages one after another (a save writes the
// first page and inserts the others).
bool TakesPages(const TLKFormatRow& Row) {
  return Row.CanWrite && Row.Pages != nullptr && (Row.Pages->Insert != nullptr || Row.Pages->SaveInserts);
}

// Whether a row's files are videos the library writes frame by frame.
bool TakesFrames(const TLKFormatRow& Row) { return Row.VideoOps != nullptr && Row.VideoOps->Create != nullptr; }

// The row a save by file name writes: the registry's save extensions
// first, then every row (detection-only ones included, videos).
const TLKFormatRow* RowToSave(const String& Extension) {
  if (const TLKFormatRow* row = LKFormatRowForSave(Extension)) return row;
  return LKFormatRowOfExtension(Extension);
}

}  // namespace

// A gathering file of the component's: made exclusively with mode 0600 and
// named as the picture buffers are, so that the start-up sweep removes it
// when a killed process left it (core/lkfilebuffer.h); removed with this
// object.
TLumerakMIO::TGatherFile::TGatherFile() {
  FHandle = LKCreateTempFile("IMG", LKTempFolder(), FName);
  if (FHandle < 0) throw EFCreateError("Cannot create a temporary file in \"" + LKTempFolder() + "\"");
}

void TLumerakMIO::TGatherFile::Relock() { LKRelockTempFile(FHandle, FName); }

TLumerakMIO::TGatherFile::~TGatherFile() {
  ::close(FHandle);
  ::unlink(FName.c_str());
}

Integer LKMGetFileFramesCount(const String& FileName) {
  // Names of a registered format nobody reads give no frames; videos and
  // names of no format go to the count (they may be media files).
  if (PLKFileFormatInfo info = LKFileFormatGetInfo2(LowerExtension(FileName))) {
    const TLKFormatRow row = LKFormatRowOfRecord(*info);
    if (!row.Video && !row.CanRead) return 0;
  }
  return LKGetFileFramesCount(FileName);
}

TLumerakMIO::TLumerakMIO(TComponent* Owner) : TComponent(Owner) {}

TLumerakMIO::~TLumerakMIO() {
  // A modeless scan must not call back into a component that is gone.
  AcquireClose();
  SetAttachedMView(nullptr);
  for (TRecordsBackup* b : FBackups) b->FOwner = nullptr;
}

void TLumerakMIO::SetAttachedMView(TLKMViewLink* View) {
  FAttachment.Detach();
  FView = View;
  if (FView == nullptr) return;
  FAttachment.Attach(&FView->GetViewLink(),
                     [this](TObject* Sender, bool Destroying) { OnBitmapChange(Sender, Destroying); });
  // Records for the entries there are: the entries stay as they are, so
  // this waits for no worker (the view's paint may attach the component).
  while (Count() < FView->GetImageCount()) InsertRecord(Count());
}

void TLumerakMIO::OnBitmapChange(TObject*, bool Destroying) {
  if (Destroying) {
    FAttachment.Dropped();
    FView = nullptr;
    return;
  }
  if (FView == nullptr) return;
  switch (FView->GetLastOp()) {
    case lkmvInsert: InsertIOParam(FView->GetLastOpIdx()); break;
    case lkmvDelete: RemoveIOParam(FView->GetLastOpIdx()); break;
    case lkmvMove: MoveIOParams(FView->GetLastOpIdx(), FView->GetLastOpP1()); break;
    case lkmvSwap: SwapIOParams(FView->GetLastOpIdx(), FView->GetLastOpP1()); break;
    default: break;
  }
  // An acquired page still waiting for its resolution adjustment (the last
  // page of a modeless scan waits while the user works on the view) follows
  // its entry, and is dropped with it: the adjusted picture must not land
  // on another entry.
  if (FAcquiredPageIndex >= 0) {
    FAcquiredPageIndex = EntryAfter(FAcquiredPageIndex, FView->GetLastOp(), FView->GetLastOpIdx(),
                                    FView->GetLastOpP1(), FView->GetImageCount());
    if (FAcquiredPageIndex < 0) FAcquiredPage.reset();
  }
}

void TLumerakMIO::Update() {
  if (FView == nullptr) return;
  FView->GetViewLink().Update();
  FView->GetViewLink().ImageChange();
}

void TLumerakMIO::ResetAbort() {
  FAborted = false;
  FAbortNote.Clear();
}

void TLumerakMIO::Fail(const String& Why) {
  FAbortNote.Set(Why);
  FAborted = true;
}

void TLumerakMIO::SetAborted(bool Value) {
  if (Value)
    Fail("stopped by the caller");
  else
    ResetAbort();
}

Integer TLumerakMIO::InsertionPoint() const {
  return FView->GetSelectedImage() >= 0 ? FView->GetSelectedImage() : FView->GetImageCount();
}

void TLumerakMIO::DoFinishWork() {
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

namespace {

// Records held whole however small the view's image cache is.
constexpr Integer kLeastLiveParams = 16;

}  // namespace

Integer TLumerakMIO::GetLiveParamsLimit() const {
  return std::max<Integer>(FView != nullptr ? FView->GetImageCacheSize() : 0, kLeastLiveParams);
}

void TLumerakMIO::Pack(TParamsSlot& S) const {
  if (!S.Whole || S.Held) return;
  S.Packed = std::make_unique<TLKMPackedParams>(*S.Whole, &FSpill);
  S.Whole.reset();
  FLive.erase(std::find(FLive.begin(), FLive.end(), &S));
}

void TLumerakMIO::TrimLive() const {
  while (static_cast<Integer>(FLive.size()) > GetLiveParamsLimit()) Pack(*FLive.front());
}

TIOParamsVals* TLumerakMIO::Record(Integer Idx) const {
  if (Idx < 0 || Idx >= Count()) return nullptr;
  TParamsSlot& s = Slot(Idx);
  if (s.Held) return s.Whole.get();
  if (s.Whole) {
    const auto at = std::find(FLive.begin(), FLive.end(), &s);
    std::rotate(at, at + 1, FLive.end());
    return s.Whole.get();
  }
  if (s.Packed) {
    s.Whole = s.Packed->Unpack(&FSpill);
    s.Packed.reset();
  } else {
    s.Whole = std::make_unique<TIOParamsVals>();
  }
  FLive.push_back(&s);
  TrimLive();
  return s.Whole.get();
}

TIOParamsVals* TLumerakMIO::GetParams(Integer Idx) const {
  WaitForRecord(Idx);
  TIOParamsVals* rec = Record(Idx);
  if (rec == nullptr) return nullptr;
  TParamsSlot& s = Slot(Idx);
  if (!s.Held) {
    // Handed out: no longer among the records packed when unused.
    FLive.erase(std::find(FLive.begin(), FLive.end(), &s));
    s.Held = true;
  }
  return rec;
}

Integer TLumerakMIO::GetLiveParamsCount() const {
  WaitForRecords();
  return static_cast<Integer>(FLive.size());
}

Integer TLumerakMIO::GetParamsCount() const {
  WaitForRecords();
  return Count();
}

Integer TLumerakMIO::GetHeldParamsCount() const {
  WaitForRecords();
  return static_cast<Integer>(
      std::count_if(FParams.begin(), FParams.end(), [](const std::unique_ptr<TParamsSlot>& s) { return s->Held; }));
}

void TLumerakMIO::AssignParams(Integer Idx, const TIOParamsVals* Params) {
  WaitForRecord(Idx);
  if (TIOParamsVals* rec = Record(Idx)) rec->Assign(Params);
}

namespace {

// What a dialog writes into a record: the write options and the type,
// packed (the rest of it holds the defaults).
std::unique_ptr<TLKMPackedParams> PackWriteOptions(const TIOParamsVals& Record) {
  TIOParamsVals options;
  options.AssignWriteOptions(&Record);
  options.FILETYPE = Record.FILETYPE;
  return std::make_unique<TLKMPackedParams>(options);
}

}  // namespace

void TLumerakMIO::TakeReadParams(Integer Idx, const TIOParamsVals* Params) {
  WaitForRecord(Idx);
  if (Params == nullptr || Idx < 0 || Idx >= Count()) return;
  const bool made = Slot(Idx).Whole || Slot(Idx).Packed;
  TIOParamsVals* rec = Record(Idx);
  if (!made) {
    rec->Assign(Params);
    // A dialog cancelled later puts back the options the file gave.
    for (TRecordsBackup* b : FBackups)
      if (Idx < static_cast<Integer>(b->FRecords.size()) && !b->FRecords[static_cast<size_t>(Idx)])
        b->FRecords[static_cast<size_t>(Idx)] = PackWriteOptions(*rec);
    return;
  }
  // The entry is read again whenever the view let its picture go: what the
  // program or a dialog chose for it stays, the type to write it as (the
  // save dialog's, whose options form opens on its page) among them.
  TIOParamsVals options;
  options.AssignWriteOptions(rec);
  const Integer type = rec->FILETYPE;
  rec->Assign(Params);
  rec->AssignWriteOptions(&options);
  if (type != 0) rec->FILETYPE = type;
}

TLumerakMIO::TRecordsBackup::~TRecordsBackup() {
  if (FOwner != nullptr) std::erase(FOwner->FBackups, this);
}

void TLumerakMIO::BackupRecords(TRecordsBackup& Backup) {
  WaitForRecords();
  if (Backup.FOwner != nullptr) std::erase(Backup.FOwner->FBackups, &Backup);
  Backup.FRecords.clear();
  Backup.FRecords.reserve(FParams.size());
  for (Integer i = 0; i < Count(); ++i)
    Backup.FRecords.push_back(Slot(i).Whole || Slot(i).Packed ? PackWriteOptions(*Record(i)) : nullptr);
  Backup.FOwner = this;
  FBackups.push_back(&Backup);
}

void TLumerakMIO::RestoreRecords(TRecordsBackup& Backup) {
  WaitForRecords();
  if (Backup.FOwner != this) return;
  std::erase(FBackups, &Backup);
  Backup.FOwner = nullptr;
  const Integer n = std::min<Integer>(Count(), static_cast<Integer>(Backup.FRecords.size()));
  const TIOParamsVals defaults;
  for (Integer i = 0; i < n; ++i) {
    const TParamsSlot& s = Slot(i);
    const std::unique_ptr<TLKMPackedParams>& kept = Backup.FRecords[static_cast<size_t>(i)];
    // A record nobody made keeps the defaults it stands for.
    if (!kept && !s.Whole && !s.Packed) continue;
    const std::unique_ptr<TIOParamsVals> was = kept ? kept->Unpack() : nullptr;
    const TIOParamsVals& from = was ? *was : defaults;
    TIOParamsVals* rec = Record(i);
    rec->AssignWriteOptions(&from);
    rec->FILETYPE = from.FILETYPE;
  }
  Backup.FRecords.clear();
}

void TLumerakMIO::InsertIOParam(Integer Idx) {
  WaitForRecords();
  InsertRecord(Idx);
}

void TLumerakMIO::InsertRecord(Integer Idx) {
  // A record not yet made holds the defaults: a new one next to it needs
  // no record of its own either.
  auto slot = std::make_unique<TParamsSlot>();
  if (!FParams.empty()) {
    const Integer from = Idx >= 0 && Idx < Count() ? Idx : Count() - 1;
    if (Slot(from).Whole || Slot(from).Packed) {
      slot->Whole = std::make_unique<TIOParamsVals>();
      slot->Whole->AssignCompressionInfo(Record(from));
    }
  }
  TParamsSlot* made = slot.get();
  if (Idx >= 0 && Idx < Count())
    FParams.insert(FParams.begin() + Idx, std::move(slot));
  else
    FParams.push_back(std::move(slot));
  if (made->Whole) {
    FLive.push_back(made);
    TrimLive();
  }
}

void TLumerakMIO::ReleaseIOParam(Integer Idx) {
  WaitForRecord(Idx);
  if (Idx < 0 || Idx >= Count()) return;
  TParamsSlot& s = Slot(Idx);
  if (s.Held && s.Whole) {
    s.Held = false;
    FLive.push_back(&s);
  }
  Pack(s);
}

void TLumerakMIO::PackIOParam(Integer Idx) {
  WaitForRecord(Idx);
  if (Idx >= 0 && Idx < Count()) Pack(Slot(Idx));
}

void TLumerakMIO::RemoveIOParam(Integer Idx) {
  WaitForRecords();
  if (Idx < 0 || Idx >= Count()) return;
  FLive.erase(std::remove(FLive.begin(), FLive.end(), &Slot(Idx)), FLive.end());
  FParams.erase(FParams.begin() + Idx);
  // The last record gone, the parts of the records that were are too.
  if (FParams.empty()) FSpill.Clear();
}

void TLumerakMIO::MoveIOParams(Integer Idx, Integer Destination) {
  WaitForRecords();
  if (Idx < 0 || Idx >= Count() || Destination < 0 || Idx == Destination) return;
  auto slot = std::move(FParams[static_cast<size_t>(Idx)]);
  FParams.erase(FParams.begin() + Idx);
  if (Destination >= Count())
    FParams.push_back(std::move(slot));
  else
    FParams.insert(FParams.begin() + Destination, std::move(slot));
}

void TLumerakMIO::SwapIOParams(Integer Idx1, Integer Idx2) {
  WaitForRecords();
  if (Idx1 < 0 || Idx1 >= Count() || Idx2 < 0 || Idx2 >= Count()) return;
  std::swap(FParams[static_cast<size_t>(Idx1)], FParams[static_cast<size_t>(Idx2)]);
}

void TLumerakMIO::DuplicateCompressionInfo() {
  WaitForRecords();
  if (FParams.empty()) return;
  const auto made = [this](Integer i) { return Slot(i).Whole || Slot(i).Packed; };
  const bool first = made(0);
  TIOParamsVals options;
  if (first) options.AssignCompressionInfo(Record(0));
  for (Integer i = 1; i < Count(); ++i)
    if (first || made(i)) Record(i)->AssignCompressionInfo(&options);
}

void TLumerakMIO::CheckDPI(TIOParamsVals* Params) {
  if (Params == nullptr) return;
  if (Params->DPIX < 2) Params->SetDpiX(gDefaultDPIX);
  if (Params->DPIY < 2) Params->SetDpiY(gDefaultDPIY);
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

namespace {

// Reads page Index through the row's read job, as the I/O component's load
// frame reads a page of a stream.
void ReadPageOnItsOwn(TLumerakIO& IO, TStream& Stream, Int64 Start, Integer FileType, Integer Index) {
  IO.GetIOParams()->SetImageIndex(Index);
  Stream.SetPosition(Start);
  IO.LoadFromStreamFormat(&Stream, FileType);
}

// Reads the next page of Source into IO's bitmap and parameters with the
// steps of the I/O component's load frame: the parameters start anew, the
// mask becomes the alpha channel, an implausible resolution the default.
void ReadNextPage(TLumerakIO& IO, TLKPageSource& Source, const TLKFormatRow& Row, TStream& Stream) {
  TIOParamsVals& p = *IO.GetIOParams();
  IO.SetAborted(false);
  p.ResetInfo();
  TProgressRec pr = lkio::MakeProgress(IO);
  TLKFormatJob job(Row, Stream, IO.GetLKBitmap(), p, pr, false);
  job.Bitmap->RemoveAlphaChannel();
  Source.ReadNext(job);
  std::unique_ptr<TLKMask> mask(job.Mask);
  if (Row.Load.CheckResolution) TLumerakMIO::CheckDPI(&p);
  if (mask) job.Bitmap->GetAlphaChannel()->CopyFromTLKMask(mask.get());
  p.FILETYPE = Row.Type;
  p.FILENAME.clear();
}

// Bytes of a multi-page file read at a time.
constexpr Integer kPagesReadBuffer = 1 << 16;

}  // namespace

void TLumerakMIO::LoadPages(TStream* Stream, Integer FileType, const String& Name) {
  if (FView == nullptr) return NoView();
  FView->GetViewLink().LockPaint();
  ResetAbort();
  const TLKFormatRow* row = LKFormatRowOf(FileType);
  const String kind = row != nullptr ? String(row->Name) : "file type " + IntToStr(FileType);
  try {
    const Int64 p0 = Stream->GetPosition();
    // The file is read through a buffer, once from its start to its end
    // where the format has a page source, which keeps what the pages share.
    TLKBufferedReadStream in(Stream, kPagesReadBuffer);
    const TLKPageOps* ops = LKPageOpsOf(FileType);
    std::unique_ptr<TLKPageSource> source;
    if (row != nullptr && ops != nullptr && ops->ReadPages != nullptr) source = ops->ReadPages(in);
    Integer n = 1;
    if (source)
      n = source->Count();
    else if (ops != nullptr && ops->Count != nullptr)
      n = ops->Count(in);
    in.SetPosition(p0);
    if (n <= 0) Fail(kind + ": the data holds no page");
    // Pages read on their own are held to the file together, as a page
    // source holds its pages: what they decode must fit what the file holds
    // (and all of them what one picture may take), however often the file
    // points at the same data.
    std::optional<TLKFileBudget> budget;
    if (!source && n > 1) budget.emplace(in.GetSize() - p0);
    // Frames of animated formats are stored as the whole composed canvas.
    const bool animated = ops != nullptr && ops->MakeAnimated != nullptr;
    const Integer at = InsertionPoint();
    Integer lastDelay = 100;
    for (Integer i = 0; i < n && !FAborted; ++i) {
      const Integer idx = std::min(at + i, FView->GetImageCount());
      FView->InsertImageEx(idx);
      TLumerakIO io;
      TLKBitmap bitmap;
      io.SetAttachedLKBitmap(&bitmap);
      try {
        if (source)
          ReadNextPage(io, *source, *row, in);
        else
          ReadPageOnItsOwn(io, in, p0, FileType, i);
      } catch (const std::exception& e) {
        io.SetAbortedWith(e.what());
      } catch (...) {
        io.SetAbortedWith(String("an unexpected error"));
      }
      io.SetAttachedLKBitmap(nullptr);
      if (io.GetAborted() || bitmap.IsEmpty()) {
        // A page that cannot be read ends the load; pages read before stay.
        const String why = io.GetAbortReason();
        Fail(kind + ": page " + IntToStr(i + 1) + " of " + IntToStr(n) + " cannot be read" +
             (why.empty() ? String() : ": " + why));
        FView->DeleteImageNU(idx);
        break;
      }
      if (AutoAdjustDPI) {
        // Resampled as the component asks (filtered or nearest pixels); a
        // transparent page keeps its transparency.
        TLKAdjustDPIOptions options;
        options.Filtered = FilteredAdjustDPI;
        options.KeepAlpha = true;
        TLKBitmap* adjusted = LKAdjustDPI(&bitmap, io.GetIOParams(), options);
        if (adjusted != &bitmap) {
          bitmap.Assign(adjusted);
          delete adjusted;
        }
      }
      TIOParamsVals* rec = Record(idx);
      rec->Assign(io.GetIOParams());
      rec->SetImageIndex(idx);
      rec->FILETYPE = FileType;
      rec->FILENAME = Name;
      if (animated) {
        if (n > 1) {
          rec->GIF_Disposal = ioGIF_DrawBackground;
          rec->GIF_XPOS = rec->GIF_YPOS = 0;
        }
        if (rec->GIF_DELAYTIME > 0) lastDelay = rec->GIF_DELAYTIME * 10;
        FView->SetImageBackground(idx, TRGB2TColor(rec->GIF_BACKGROUND));
      }
      // Pages of other files play at 100 ms each.
      FView->SetImageDelayTime(idx, lastDelay);
      FView->SetLKBitmapEx(idx, &bitmap);
      FView->SetImageOriginalWidth(idx, bitmap.GetWidth());
      FView->SetImageOriginalHeight(idx, bitmap.GetHeight());
      PageDone(i, n);
    }
    // Every page the source gives is in; pages it could not reach are not,
    // and the load says so.
    if (!FAborted && source && !source->Unread().empty()) Fail(source->Unread());
  } catch (...) {
    FView->GetViewLink().UnLockPaint();
    DoFinishWork();
    throw;
  }
  FView->GetViewLink().UnLockPaint();
  DoFinishWork();
}

void TLumerakMIO::PageDone(Integer I, Integer N) {
  if (OnProgress && N > 0) OnProgress(this, static_cast<Integer>(Int64(I) * 100 / N));
}

// Loads without a view report no finish; saves add the finish themselves.
void TLumerakMIO::NoView() {
  ResetAbort();
  Fail("no multi-image view is attached");
}

void TLumerakMIO::LoadFileAs(const String& FileName, Integer FileType) {
  if (FView == nullptr) return NoView();
  ResetAbort();
  std::unique_ptr<TFileStream> s;
  try {
    s = std::make_unique<TFileStream>(FileName, fmOpenRead);
  } catch (const std::exception& e) {
    Fail(e.what());
    DoFinishWork();
    return;
  } catch (...) {
    Fail(String("an unexpected error"));
    DoFinishWork();
    return;
  }
  LoadPages(s.get(), FileType, String());
}

void TLumerakMIO::LoadFromFileGIF(const String& FileName) { LoadFileAs(FileName, lkftGIF); }
void TLumerakMIO::LoadFromFileTIFF(const String& FileName) { LoadFileAs(FileName, lkftTIFF); }
void TLumerakMIO::LoadFromFileICO(const String& FileName) { LoadFileAs(FileName, lkftICO); }
void TLumerakMIO::LoadFromFileDCX(const String& FileName) { LoadFileAs(FileName, lkftDCX); }
void TLumerakMIO::LoadFromStreamGIF(TStream* Stream) { LoadPages(Stream, lkftGIF, String()); }
void TLumerakMIO::LoadFromStreamTIFF(TStream* Stream) { LoadPages(Stream, lkftTIFF, String()); }
void TLumerakMIO::LoadFromStreamICO(TStream* Stream) { LoadPages(Stream, lkftICO, String()); }
void TLumerakMIO::LoadFromStreamDCX(TStream* Stream) { LoadPages(Stream, lkftDCX, String()); }

void TLumerakMIO::LoadFromFile(const String& FileName) {
  String trimmed = FileName;
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  if (trimmed.empty()) {
    ResetAbort();
    Fail("no file name was given");
    return;
  }
  // An address is fetched without the blanks before it.
  if (lkio::IsURL(trimmed)) return LoadFromURL(trimmed);
  ResetAbort();
  // The row the name says: videos frame by frame, formats of pages page by
  // page, other pictures as one entry, and names of no picture format as
  // media files.
  const TLKFormatRow* row = LKFormatRowOfExtension(LowerExtension(FileName));
  if (row != nullptr && row->Video) return LoadFromFileAVI(FileName);
  if (PagesToLoad(row) != nullptr) return LoadFileAs(FileName, row->Type);
  if (IsKnownFormat(FileName) && FView != nullptr) return LoadOneEntry(FileName);
  LoadFromMediaFile(FileName);
}

void TLumerakMIO::LoadOneEntry(const String& FileName, const String& Shown) {
  const Integer at = InsertionPoint();
  FView->InsertImageEx(at);
  const Integer idx = std::min(at, FView->GetImageCount() - 1);
  if (!FView->SetImageFromFile(idx, FileName)) {
    // As for a page that cannot be read: no empty entry stays behind.
    Fail("\"" + (Shown.empty() ? FileName : Shown) + "\" cannot be read as a picture");
    FView->DeleteImageNU(idx);
    Update();
  }
}

void TLumerakMIO::LoadFromFileFormat(const String& FileName, Integer FileType) {
  const TLKFormatRow* row = LKFormatRowOf(FileType);
  if (row != nullptr && row->Video) return LoadFromFileAVI(FileName);
  if (PagesToLoad(row) != nullptr) return LoadFileAs(FileName, FileType);
  // A picture of a format read by content (the entry's read finds it so),
  // whatever its name's extension: sending it by name would take a PNG
  // named ".bin" for a media file and load nothing.
  if (row != nullptr && row->CanRead && FView != nullptr) {
    ResetAbort();
    return LoadOneEntry(FileName);
  }
  LoadFromFile(FileName);
}

void TLumerakMIO::LoadFromFileAuto(const String& FileName) {
  const Integer t = FindFileFormat(FileName, false);
  if (t == 0)
    LoadFromFile(FileName);
  else
    LoadFromFileFormat(FileName, t);
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

void TLumerakMIO::SavePages(const String& FileName, Integer FileType) {
  if (FView == nullptr) {
    NoView();
    return DoFinishWork();
  }
  ResetAbort();
  const TLKFormatRow* row = LKFormatRowOf(FileType);
  if (row == nullptr || !TakesPages(*row)) {
    Fail(String(row != nullptr ? row->Name : "this file type") + ": files of the format hold one picture");
    DoFinishWork();
    return;
  }
  if (FView->GetImageCount() == 0) {
    DoFinishWork();
    return;
  }
  // A worker of another component may still load into the selected
  // entry's picture.
  FAttachment.FinishOthers();
  const Integer n = FView->GetImageCount();
  try {
    // The pages go once each into the new file that replaces the target:
    // a format with a page sink codes each page once as it comes (an
    // animation settles its head at the end, TIFF keeps where its chain of
    // directories ends); other formats that add a page where it goes
    // without rewriting their file (DCX) take the first page and then each
    // other one inserted. Either way the save is linear in its pages, and
    // the target is replaced only once every page is written.
    const bool animated = row->Pages->MakeAnimated != nullptr;
    TAtomicFile target(FileName);
    std::unique_ptr<TLKPageSink> sink;
    if (row->Pages->WritePages != nullptr) sink = row->Pages->WritePages(*target.Stream(), n);
    for (Integer i = 0; i < n && !FAborted; ++i) {
      TLKBitmap bitmap;
      FView->CopyToLKBitmap(i, &bitmap);
      TLumerakIO io;
      io.SetAttachedLKBitmap(&bitmap);
      io.SetDefaultDitherMethod(DefaultDitherMethod);
      if (TIOParamsVals* rec = Record(i)) io.GetIOParams()->Assign(rec);
      io.GetIOParams()->SetImageIndex(i);
      // Frames of animated formats keep the entries' delays.
      if (animated) io.GetIOParams()->GIF_DELAYTIME = FView->GetImageDelayTime(i) / 10;
      if (sink) {
        TProgressRec pr = lkio::MakeProgress(io);
        TLKFormatJob job(*row, *target.Stream(), &bitmap, *io.GetIOParams(), pr, false);
        try {
          sink->AddPage(job);
        } catch (const std::exception& e) {
          io.SetAbortedWith(e.what());
        }
      } else if (i == 0) {
        io.SaveToStream(target.Stream(), FileType);
      } else {
        io.InsertPageToStream(target.Stream(), FileType);
      }
      io.SetAttachedLKBitmap(nullptr);
      if (io.GetAborted()) {
        // A write that came up short (a full disk) is the reason, not what
        // the page's writer made of it.
        const String why = target.WriteFailed() ? target.WriteFailure() : io.GetAbortReason();
        Fail(String(row->Name) + ": page " + IntToStr(i + 1) + " of " + IntToStr(n) + " cannot be written" +
             (why.empty() ? String() : ": " + why));
      }
      PageDone(i, n);
    }
    if (!FAborted && sink) {
      std::atomic<bool> failed{false};
      TLKAbortNote note;
      TProgressRec pr;
      pr.AbortFlag = &failed;
      pr.AbortNote = &note;
      sink->Finish(pr);
      const String why = target.WriteFailed() ? target.WriteFailure() : note.Get();
      if (failed) Fail(String(row->Name) + ": the file cannot be finished" + (why.empty() ? String() : ": " + why));
    }
    if (!FAborted) target.Commit();
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail(String("an unexpected error"));
  }
  DoFinishWork();
}

void TLumerakMIO::SaveDocument(const String& FileName, Integer FileType) {
  if (FView == nullptr) {
    NoView();
    return DoFinishWork();
  }
  ResetAbort();
  if (FView->GetImageCount() == 0) {
    DoFinishWork();
    return;
  }
  FAttachment.FinishOthers();
  TLumerakIO io;
  TLKBitmap bitmap;
  io.SetAttachedLKBitmap(&bitmap);
  const Integer n = FView->GetImageCount();
  // The document's head (title, paper) and its closing information come
  // from the first entry's record; each page is written with its own.
  const auto firstRecord = [&] {
    if (TIOParamsVals* rec = Record(0)) io.GetIOParams()->Assign(rec);
  };
  SaveThrough(io, "the document cannot be written", [&] {
    firstRecord();
    io.CreateDocumentFile(FileName, FileType);
    for (Integer i = 0; i < n && !io.GetAborted() && !FAborted; ++i) {
      FView->CopyToLKBitmap(i, &bitmap);
      io.SetDefaultDitherMethod(DefaultDitherMethod);
      if (TIOParamsVals* rec = Record(i)) io.GetIOParams()->Assign(rec);
      io.SaveToDocument(FileType);
      PageDone(i, n);
    }
    firstRecord();
    // Stopped by the caller: the file that was there stays.
    if (FAborted)
      io.AbandonDocumentFile(FileType);
    else
      io.CloseDocumentFile(FileType);
  });
  DoFinishWork();
}

void TLumerakMIO::SaveThrough(TLumerakIO& IO, const char* Fallback, const std::function<void()>& Save) {
  try {
    Save();
  } catch (const std::exception& e) {
    IO.SetAbortedWith(e.what());
  } catch (...) {
    IO.SetAbortedWith(String("an unexpected error"));
  }
  if (IO.GetAborted()) {
    const String why = IO.GetAbortReason();
    Fail(why.empty() ? String(Fallback) : why);
  }
  IO.SetAttachedLKBitmap(nullptr);
}

void TLumerakMIO::SaveToFileGIF(const String& FileName) { SavePages(FileName, lkftGIF); }
void TLumerakMIO::SaveToFileTIFF(const String& FileName) { SavePages(FileName, lkftTIFF); }
void TLumerakMIO::SaveToFileDCX(const String& FileName) { SavePages(FileName, lkftDCX); }
void TLumerakMIO::SaveToFilePS(const String& FileName) { SaveDocument(FileName, lkftPS); }
void TLumerakMIO::SaveToFilePDF(const String& FileName) { SaveDocument(FileName, lkftPDF); }

void TLumerakMIO::SaveToStreamAs(TStream* Stream, void (TLumerakMIO::*Save)(const String&)) {
  if (Stream == nullptr) {
    ResetAbort();
    Fail("no stream was given");
    return;
  }
  // The document is made in a file of our own and copied in once complete.
  TGatherFile temp;
  (this->*Save)(temp.Name());
  temp.Relock();
  if (!FAborted) {
    TFileStream in(temp.Name(), fmOpenRead);
    Stream->CopyFrom(&in, 0);
  }
}

void TLumerakMIO::SaveToStreamGIF(TStream* Stream) { SaveToStreamAs(Stream, &TLumerakMIO::SaveToFileGIF); }
void TLumerakMIO::SaveToStreamTIFF(TStream* Stream) { SaveToStreamAs(Stream, &TLumerakMIO::SaveToFileTIFF); }
void TLumerakMIO::SaveToStreamDCX(TStream* Stream) { SaveToStreamAs(Stream, &TLumerakMIO::SaveToFileDCX); }
void TLumerakMIO::SaveToStreamPS(TStream* Stream) { SaveToStreamAs(Stream, &TLumerakMIO::SaveToFilePS); }
void TLumerakMIO::SaveToStreamPDF(TStream* Stream) { SaveToStreamAs(Stream, &TLumerakMIO::SaveToFilePDF); }

void TLumerakMIO::SaveToFile(const String& FileName) {
  // What the name's row says: documents page by page, formats of pages
  // page by page, videos frame by frame.
  const String ext = LowerExtension(FileName);
  const TLKFormatRow* row = RowToSave(ext);
  if (row != nullptr && row->Document != nullptr) return SaveDocument(FileName, row->Type);
  if (row != nullptr && TakesPages(*row)) return SavePages(FileName, row->Type);
  // The frames of a video go through the component's video writer, for a
  // video row that has a writer; the user chooses the compressor.
  if (row != nullptr && TakesFrames(*row)) return SaveToFileAVI(FileName, "");
  // No multi-page writer for that name: saving nothing is a failure.
  ResetAbort();
  Fail(row != nullptr ? String(row->Name) + ": files of the format hold one picture"
                      : "no format of several pages is saved as \"" + ext + "\"");
}
