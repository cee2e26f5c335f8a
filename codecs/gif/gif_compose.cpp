// Composition of an animation's frames on its logical screen, so that
// frame n is shown as it looks while the animation plays.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "codecs/gif/gif_pvt.h"
#include "codecs/gif/giffilter.h"
#include "codecs/lkcodecutil.h"
#include "core/lkstreams.h"
#include "io/lkformatrow.h"

namespace {

// Bytes of a file read at a time while its frames are composed.
constexpr Integer kComposeBuffer = 1 << 16;

struct TRect4 {
  Integer X = 0, Y = 0, W = 0, H = 0;
};

// Clips a rectangle to a canvas.
TRect4 Clip(TRect4 R, Integer CW, Integer CH) {
  const Integer x2 = std::min(R.X + R.W, CW), y2 = std::min(R.Y + R.H, CH);
  R.X = std::max(R.X, 0);
  R.Y = std::max(R.Y, 0);
  R.W = std::max(0, x2 - R.X);
  R.H = std::max(0, y2 - R.Y);
  return R;
}

void FillRect(TLKBitmap& C, const TRect4& R, const TRGB& Colour, Byte Alpha) {
  if (R.W <= 0 || R.H <= 0) return;
  const std::vector<TRGB> line(static_cast<size_t>(R.W), Colour);
  TLKBitmap* a = C.GetAlphaChannel();
  for (Integer y = R.Y; y < R.Y + R.H; ++y) {
    std::memcpy(static_cast<TRGB*>(C.GetScanLine(y)) + R.X, line.data(), size_t(R.W) * 3);
    std::memset(static_cast<Byte*>(a->GetScanLine(y)) + R.X, Alpha, size_t(R.W));
  }
}

// Saved pixels and alpha of a rectangle, for "restore previous".
struct TSavedArea {
  TRect4 Rect;
  std::vector<TRGB> Pixels;
  std::vector<Byte> Alpha;
  void Take(TLKBitmap& C, const TRect4& R) {
    Rect = R;
    if (R.W <= 0 || R.H <= 0) Rect = TRect4{};
    Pixels.resize(size_t(Rect.W) * size_t(Rect.H));
    Alpha.resize(Pixels.size());
    TLKBitmap* a = C.GetAlphaChannel();
    for (Integer y = 0; y < Rect.H; ++y) {
      std::memcpy(Pixels.data() + size_t(y) * R.W, static_cast<TRGB*>(C.GetScanLine(R.Y + y)) + R.X, size_t(R.W) * 3);
      std::memcpy(Alpha.data() + size_t(y) * R.W, static_cast<Byte*>(a->GetScanLine(R.Y + y)) + R.X, size_t(R.W));
    }
  }
  void Put(TLKBitmap& C) const {
    TLKBitmap* a = C.GetAlphaChannel();
    for (Integer y = 0; y < Rect.H; ++y) {
      std::memcpy(static_cast<TRGB*>(C.GetScanLine(Rect.Y + y)) + Rect.X, Pixels.data() + size_t(y) * Rect.W,
                  size_t(Rect.W) * 3);
      std::memcpy(static_cast<Byte*>(a->GetScanLine(Rect.Y + y)) + Rect.X, Alpha.data() + size_t(y) * Rect.W,
                  size_t(Rect.W));
    }
  }
};

// The screen frame Rect is composed on: the logical screen (ScreenW x
// ScreenH) grown to hold the frame, cut to the frame's extent when that is
// more than Paintable pixels (so a tiny file cannot demand a huge canvas),
// and never smaller than the screen before it (Width x Height, 0 x 0
// before the first frame), which it replaces.
void GrowScreen(const TRect4& Rect, Integer ScreenW, Integer ScreenH, Int64 Paintable, Integer& Width,
                Integer& Height) {
  Integer cw = std::max(ScreenW, Rect.W), ch = std::max(ScreenH, Rect.H);
  if (Int64(cw) * ch > Paintable) {
    cw = std::min(cw, Rect.X + Rect.W);
    ch = std::min(ch, Rect.Y + Rect.H);
  }
  Width = std::max(cw, Width);
  Height = std::max(ch, Height);
}

// True when Dest may take Source's pixels without a copy: what Assign would
// give (the same storage, since a plain buffer picks memory or a temporary
// file by the picture's byte size against its threshold) is what Source
// already holds. Buffers over a caller's memory or class-library bitmap, and
// alpha channels, are always copied into.
bool CanTakeOver(TLKBitmap& Dest, TLKBitmap& Source) {
  if (Dest.GetIsAlphaChannel() || Dest.GetVclBitmapEncapsulated() || Dest.GetMemoryEncapsulated() ||
      Dest.GetLocation() == lkTBitmap || Source.GetLocation() == lkTBitmap || Source.GetMemoryEncapsulated() ||
      Source.GetMemoryAllocator() != Dest.GetMemoryAllocator())
    return false;
  const Int64 size = Int64(Source.GetRowLen()) * Source.GetHeight();
  TLKLocation where = Dest.GetLocation();
  if (where == lkFile && size < Dest.GetMinFileSize()) where = lkMemory;
  if (where == lkMemory && size > Dest.GetMinFileSize()) where = lkFile;
  return where == Source.GetLocation();
}

// The frames of an animation composed one after another on its screen, as
// they show while it plays: the screen as the frames so far left it, and
// what the disposal of the last one asks to undo before the next.
class TGIFComposer {
 public:
  // DataSize: the bytes of the file from its start, which bound the screen.
  explicit TGIFComposer(Int64 DataSize) : FPaintable(gifcodec::ComposablePixels(DataSize)) {}
  // A copy of the state, to go back to it later.
  TGIFComposer(const TGIFComposer& Other)
      : FPaintable(Other.FPaintable),
        FComposite(CopyOf(Other.FComposite.get())),
        FPrevRect(Other.FPrevRect),
        FPrevDisposal(Other.FPrevDisposal),
        FSaved(Other.FSaved),
        FCurrent(CopyOf(Other.FCurrent.get())),
        FFormat(Other.FFormat),
        FProduced(Other.FProduced) {}
  TGIFComposer(TGIFComposer&&) = default;
  TGIFComposer& operator=(TGIFComposer&&) = default;

  // Bytes the state holds.
  Int64 Bytes() const {
    Int64 n = Int64(FSaved.Pixels.size()) * 4;
    for (TLKBitmap* b : {FComposite.get(), FCurrent.get()})
      if (b) n += LKPictureBytes(b->GetWidth(), b->GetHeight(), 32);
    return n;
  }

  // Takes the next frame, read with its parameters into Params (its mask,
  // when not null, becomes its alpha) of a file of Count frames: composed
  // on the screen when there are several, else kept as it is. False (abort
  // flag set) when the screen cannot be made.
  bool Add(std::unique_ptr<TLKBitmap> Frame, TLKMask* Mask, TIOParamsVals& Params, Integer Count,
           TProgressRec& Progress) {
    TLKBitmap* frame = Frame.get();
    FFormat = frame->GetPixelFormat();
    if (Mask) {
      TLKBitmap* a = frame->GetAlphaChannel();
      for (Integer y = 0; y < frame->GetHeight(); ++y)
        std::memcpy(a->GetScanLine(y), Mask->GetScanLine(y), size_t(frame->GetWidth()));
      a->SetFull(false);
    }
    if (Count <= 1) {
      FCurrent = std::move(Frame);
      FProduced = true;
      return true;
    }
    const TRect4 rect{Params.GIF_XPOS, Params.GIF_YPOS, frame->GetWidth(), frame->GetHeight()};
    // The composite only grows: it takes the union of what it was and this
    // frame's canvas, and that union is what the bound and the gate see
    // (a wide frame then a tall one must not make a canvas of both).
    Integer cw = FComposite ? FComposite->GetWidth() : 0, ch = FComposite ? FComposite->GetHeight() : 0;
    GrowScreen(rect, Params.GIF_WINWIDTH, Params.GIF_WINHEIGHT, FPaintable, cw, ch);
    if (Int64(cw) * ch > FPaintable) {
      LKAbort(Progress, "GIF: damaged or unsupported data");
      return false;
    }
    const TRGB bg = Params.GIF_BACKGROUND;
    if (FComposite && FPrevDisposal == ioGIF_DrawBackground)
      FillRect(*FComposite, Clip(FPrevRect, FComposite->GetWidth(), FComposite->GetHeight()), bg, 0);
    if (FComposite && FPrevDisposal == ioGIF_RestorePrev) FSaved.Put(*FComposite);
    // Asked with what is held beside the new canvas while it is made: the
    // decoded frame and, when the canvas grows, the one it replaces.
    TLKPictureRequest canvas;
    canvas.Width = cw;
    canvas.Height = ch;
    canvas.BitsPerPixel = 32;
    canvas.WorkBytes = LKPictureBytes(frame->GetWidth(), frame->GetHeight(), 32) +
                       (FComposite ? LKPictureBytes(FComposite->GetWidth(), FComposite->GetHeight(), 32) : 0);
    if (!FComposite) {
      if (!LKAllowPicture(canvas, Progress, "GIF")) return false;
      FComposite = std::make_unique<TLKBitmap>(cw, ch, lk24RGB);
      FComposite->GetAlphaChannel();
      FillRect(*FComposite, TRect4{0, 0, cw, ch}, bg, 0);
    } else if (FComposite->GetWidth() < cw || FComposite->GetHeight() < ch) {
      if (!LKAllowPicture(canvas, Progress, "GIF")) return false;
      auto bigger = std::make_unique<TLKBitmap>(cw, ch, lk24RGB);
      bigger->GetAlphaChannel();
      // The area a frame adds beyond the screen is background, opaque:
      // only the screen the file declared starts out transparent.
      FillRect(*bigger, TRect4{0, 0, bigger->GetWidth(), bigger->GetHeight()}, bg, 255);
      for (Integer y = 0; y < FComposite->GetHeight(); ++y) {
        std::memcpy(bigger->GetScanLine(y), FComposite->GetScanLine(y), size_t(FComposite->GetWidth()) * 3);
        std::memcpy(bigger->GetAlphaChannel()->GetScanLine(y), FComposite->GetAlphaChannel()->GetScanLine(y),
                    size_t(FComposite->GetWidth()));
      }
      FComposite = std::move(bigger);
    }
    const TRect4 drawn = Clip(rect, FComposite->GetWidth(), FComposite->GetHeight());
    if (Params.GIF_Disposal == ioGIF_RestorePrev) FSaved.Take(*FComposite, drawn);
    // Opaque frame pixels replace the composite's (GIF alpha is all or
    // nothing); transparent ones leave it as it was.
    if (frame->GetPixelFormat() != lk24RGB) frame->SetPixelFormat(lk24RGB);
    TLKBitmap* fa = frame->GetHasAlphaChannel() ? frame->GetAlphaChannel() : nullptr;
    TLKBitmap* ca = FComposite->GetAlphaChannel();
    for (Integer y = 0; y < drawn.H; ++y) {
      const Integer fy = drawn.Y - rect.Y + y, fx0 = drawn.X - rect.X;
      const TRGB* src = static_cast<const TRGB*>(frame->GetScanLine(fy)) + fx0;
      const Byte* sa = fa ? static_cast<const Byte*>(fa->GetScanLine(fy)) + fx0 : nullptr;
      TRGB* dst = static_cast<TRGB*>(FComposite->GetScanLine(drawn.Y + y)) + drawn.X;
      Byte* da = static_cast<Byte*>(ca->GetScanLine(drawn.Y + y)) + drawn.X;
      for (Integer x = 0; x < drawn.W; ++x) {
        if (sa && sa[x] == 0) continue;
        dst[x] = src[x];
        da[x] = sa ? sa[x] : 255;
      }
    }
    ca->SetFull(false);
    FPrevRect = rect;
    FPrevDisposal = Params.GIF_Disposal;
    Params.GIF_Disposal = ioGIF_DrawBackground;
    Params.GIF_XPOS = Params.GIF_YPOS = 0;
    FCurrent.reset();
    FProduced = true;
    return true;
  }

  // Whether a frame was taken.
  bool Produced() const { return FProduced; }
  // Pixels of the picture Give gives.
  Int64 Pixels() const {
    TLKBitmap* r = Result();
    return r ? Int64(r->GetWidth()) * r->GetHeight() : 0;
  }
  // Puts the picture (the screen, or the one frame) into Bitmap in the pixel
  // format of the last frame taken. Keep: the screen stays for the next
  // frame (Bitmap gets a copy).
  void Give(TLKBitmap* Bitmap, bool Keep) {
    TLKBitmap* result = Result();
    if (!result) return;
    if (!Keep && CanTakeOver(*Bitmap, *result))
      result->SwitchTo(Bitmap);
    else
      Bitmap->Assign(result);
    if (Bitmap->GetPixelFormat() != FFormat) Bitmap->SetPixelFormat(FFormat);
  }

 private:
  TLKBitmap* Result() const { return FCurrent ? FCurrent.get() : FComposite.get(); }
  static std::unique_ptr<TLKBitmap> CopyOf(TLKBitmap* Source) {
    if (!Source) return nullptr;
    auto copy = std::make_unique<TLKBitmap>();
    copy->Assign(Source);
    return copy;
  }

  Int64 FPaintable;
  std::unique_ptr<TLKBitmap> FComposite;
  TRect4 FPrevRect;
  TLKGIFAction FPrevDisposal = ioGIF_None;
  TSavedArea FSaved;
  std::unique_ptr<TLKBitmap> FCurrent;
  TLKPixelFormat FFormat = lk24RGB;
  bool FProduced = false;
};

// A frame bitmap stored as Bitmap would store it, so that a single frame
// can be handed over.
std::unique_ptr<TLKBitmap> NewFrame(TLKBitmap& Bitmap) {
  auto frame = std::make_unique<TLKBitmap>();
  frame->SetMinFileSize(Bitmap.GetMinFileSize());
  frame->SetMemoryAllocator(Bitmap.GetMemoryAllocator());
  return frame;
}

// The frames of a GIF read in order, or in any order: the blocks are walked
// once, when the source is made, to find where each frame's blocks begin
// and to gather the file's comments; each frame is then decoded from there
// and composed on the screen the frames before it left. The screen is kept
// between frames, and copies of it every few frames (as many as a bounded
// memory holds), so that a frame read out of order is composed from the
// nearest kept screen before it rather than from the first frame.
class TGIFPages final : public TLKPageSource {
 public:
  explicit TGIFPages(TStream& S)
      : FStream(S), FStart(S.Position()), FDataSize(lkcodec::Remaining(S)), FComposer(FDataSize) {
    FPaintable = (FDataSize + 1) * gifcodec::kMaxPixelsPerByte;
    const Int64 bytes = FDataSize;
    TIOParamsVals p;
    std::atomic<bool> aborted{false};
    TProgressRec quiet;
    quiet.AbortFlag = &aborted;
    std::vector<gifcodec::TGIFPlace> places;
    try {
      // The walk takes the blocks a few bytes at a time: through a buffer.
      TLKBufferedReadStream in(&S, kComposeBuffer);
      if (gifcodec::ReadScreen(in, FScreen, p, quiet)) {
        gifcodec::TGIFWalk walk;
        walk.Starts = &FStarts;
        walk.Places = &places;
        TLKMask* none = nullptr;
        gifcodec::WalkFrames(in, FScreen, walk, nullptr, p, quiet, true, none, true);
        FCount = walk.FrameCount;
        FComments.Assign(&p.GIF_CommentLines);
      }
    } catch (...) {
      FCount = 0;
    }
    if (Integer(FStarts.size()) < FCount) FCount = Integer(FStarts.size());
    CheckScreens(places, bytes);
    FCharged.assign(size_t(FCount), false);
    S.Seek(FStart, soBeginning);
  }

  Integer Count() const override { return FCount; }

  void Seek(Integer Index) override { FNext = Index; }

  void ReadNext(TLKFormatJob& J) override {
    const Integer i = FNext++;
    J.PageCount = FCount;
    if (i < 0 || i >= FCount) return LKAbort(J.Progress, "GIF: the file has no frame " + IntToStr(i));
    if (!FRefusal.empty()) return LKAbort(J.Progress, FRefusal);
    TIOParamsVals& p = J.Params;
    p.SetImageIndex(i);
    if (FComposed != i && !Reach(i, p, J)) return;
    gifcodec::ScreenToParams(FScreen, p);
    p.GIF_CommentLines.Assign(&FComments);
    if (!Compose(i, p, *J.Bitmap, J.Progress)) return;
    // Every frame is stored as a whole screen: together they may take no
    // more than the file's data could paint, as one screen may not. A
    // frame read again was counted the first time.
    if (!FCharged[size_t(i)]) {
      FStored += FComposer.Pixels();
      if (FStored > FPaintable) {
        FComposed = -1;
        return LKAbort(J.Progress, "GIF frame " + IntToStr(i + 1) + ": with the frames before it, its screens take " +
                                       IntToStr(FStored) + " pixels, more than the file's data can paint");
      }
      FCharged[size_t(i)] = true;
    }
    // The last frame's screen is handed over, not copied: nothing follows
    // it, and a frame read after it starts from a kept screen.
    const bool keep = i + 1 < FCount;
    FComposer.Give(J.Bitmap, keep);
    if (!keep) FComposed = -1;
    p.SetImageIndex(i);
  }

 private:
  // The screens the frames will take as they are stored, from their places
  // alone: when together they take more than the file's Bytes could paint,
  // the file is refused before any frame is decoded (otherwise the frames
  // it can pay for would be composed first, each a whole screen).
  void CheckScreens(const std::vector<gifcodec::TGIFPlace>& Places, Int64 Bytes) {
    if (FCount <= 1) return;
    const Int64 composable = gifcodec::ComposablePixels(Bytes);
    const Integer screenW = FScreen.Header.ScreenWidth, screenH = FScreen.Header.ScreenHeight;
    Integer w = 0, h = 0;
    Int64 pixels = 0;
    for (Integer i = 0; i < FCount && i < Integer(Places.size()); ++i) {
      const gifcodec::TGIFPlace& f = Places[size_t(i)];
      GrowScreen(TRect4{f.Left, f.Top, f.Width, f.Height}, screenW, screenH, composable, w, h);
      // A screen past what the data could paint is refused with its frame.
      if (Int64(w) * h > composable) break;
      pixels += Int64(w) * h;
    }
    if (pixels > FPaintable)
      FRefusal = "GIF: the input holds " + IntToStr(Bytes) + " bytes, its " + IntToStr(FCount) +
                 " frames, each kept as a whole screen of up to " + IntToStr(w) + " x " + IntToStr(h) + ", need " +
                 IntToStr(pixels) + " pixels, more than such data can paint (" + IntToStr(FPaintable) + ")";
  }

  // Decodes frame I (stored as Like stores a picture) into the composer
  // with the parameters P (the frame's own); false, with the flag set, when
  // it cannot be read. The state is then unknown until the next walk starts
  // from a kept one.
  bool Compose(Integer I, TIOParamsVals& P, TLKBitmap& Like, TProgressRec& Progress) {
    FComposed = -1;
    auto frame = NewFrame(Like);
    FStream.Seek(FStarts[size_t(I)], soBeginning);
    gifcodec::TGIFWalk walk;
    walk.Wanted = walk.FrameCount = I;
    walk.Comments = false;
    walk.StopAfterWanted = true;
    TLKMask* mask = nullptr;
    gifcodec::WalkFrames(FStream, FScreen, walk, frame.get(), P, Progress, false, mask, false);
    std::unique_ptr<TLKMask> maskHolder(mask);
    P.SetImageCount(FCount);
    if (!LKAborted(Progress) && (walk.FrameCount <= I || frame->IsEmpty()))
      LKAbort(Progress, "GIF: the file ends before frame " + IntToStr(I));
    if (LKAborted(Progress)) return false;
    if (!FComposer.Add(std::move(frame), mask, P, FCount, Progress)) return false;
    FComposed = I + 1;
    KeepState();
    return true;
  }

  // Brings the composer to the screen the frames before frame I leave:
  // from the kept state nearest before it (the current one when it is
  // not past I), composing the frames between. Each frame between is read
  // with the parameters the read of frame I starts with, and reports no
  // progress of its own.
  bool Reach(Integer I, const TIOParamsVals& Start, TLKFormatJob& J) {
    auto kept = FKept.upper_bound(I);
    const Integer from = kept == FKept.begin() ? 0 : std::prev(kept)->first;
    if (FComposed < from || FComposed > I) {
      if (from == 0) {
        FComposer = TGIFComposer(FDataSize);
      } else {
        FComposer = TGIFComposer(std::prev(kept)->second);
      }
      FComposed = from;
    }
    if (FComposed == I) return true;
    TIOParamsVals p;
    TProgressRec quiet = J.Progress;
    quiet.OnProgress = nullptr;
    for (Integer f = FComposed; f < I; ++f) {
      p.Assign(&Start);
      p.SetImageIndex(f);
      gifcodec::ScreenToParams(FScreen, p);
      if (!Compose(f, p, *J.Bitmap, quiet)) return false;
    }
    return true;
  }

  // Keeps a copy of the screen after every FEvery-th frame while the copies
  // fit in kKeptBytes; past that, every other copy goes and they are kept
  // half as often.
  void KeepState() {
    static constexpr Int64 kKeptBytes = Int64(64) << 20;
    if (FComposed <= 0 || FComposed >= FCount || FComposed % FEvery != 0 || FKept.count(FComposed)) return;
    const Int64 bytes = FComposer.Bytes();
    if (bytes > kKeptBytes / 4) return;
    while (FKeptBytes + bytes > kKeptBytes) {
      FEvery *= 2;
      for (auto k = FKept.begin(); k != FKept.end();) {
        if (k->first % FEvery == 0) {
          ++k;
        } else {
          FKeptBytes -= k->second.Bytes();
          k = FKept.erase(k);
        }
      }
      if (FComposed % FEvery != 0) return;
    }
    FKept.emplace(FComposed, FComposer);
    FKeptBytes += bytes;
  }

  TStream& FStream;
  Int64 FStart;
  Int64 FDataSize;
  Int64 FPaintable = 0;
  Int64 FStored = 0;
  Integer FCount = 0;
  Integer FNext = 0;
  std::vector<Int64> FStarts;
  gifcodec::TGIFScreen FScreen;
  TStringList FComments;
  // The screen after the first FComposed frames (-1: not known).
  TGIFComposer FComposer;
  String FRefusal;  // why the file's frames are not decoded; empty: they are
  Integer FComposed = 0;
  // Kept screens by the number of frames composed on them.
  std::map<Integer, TGIFComposer> FKept;
  Int64 FKeptBytes = 0;
  Integer FEvery = 8;
  std::vector<bool> FCharged;
};

}  // namespace

std::unique_ptr<TLKPageSource> LKReadGIFPages(TStream& Stream) { return std::make_unique<TGIFPages>(Stream); }

Integer LKComposeGIFFrames(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  if (!Stream || !Bitmap) return 0;
  // The walk over the blocks takes them a few bytes at a time: it reads
  // through a buffer, and the position is set after what it read at the end.
  TLKBufferedReadStream S(Stream, kComposeBuffer);
  const Integer requested = Params.GIF_IMAGEINDEX;
  // The frames before the one asked for report no progress of their own,
  // but a frame that fails gives its reason.
  TProgressRec frameProgress;
  frameProgress.AbortFlag = Progress.AbortFlag;
  frameProgress.AbortNote = Progress.AbortNote;
  if (requested < 1) frameProgress = Progress;
  TGIFComposer composer(lkcodec::Remaining(S));
  // The first read walks the whole file: it decodes frame 0, counts the
  // frames, gathers the comments and notes where each frame's blocks
  // begin. Each later frame is decoded from there, so the frames are read
  // once, in order, and composed forward.
  gifcodec::TGIFScreen screen;
  gifcodec::TGIFWalk first;
  std::vector<Int64> starts;
  first.Starts = &starts;
  Int64 end = S.Position();
  Integer count = 0, frames = 0;
  for (Integer i = 0;; ++i) {
    auto frame = NewFrame(*Bitmap);
    Params.SetImageIndex(i);
    TLKMask* mask = nullptr;
    if (i == 0) {
      gifcodec::ReadFrames(S, screen, first, frame.get(), count, Params, frameProgress, false, mask, false);
      end = S.Position();
      frames = count;
    } else {
      count = gifcodec::ReadFrameAt(S, screen, starts[size_t(i)], frames, frame.get(), Params, frameProgress, mask);
    }
    std::unique_ptr<TLKMask> maskHolder(mask);
    // The first read counts the frames: a frame past the last is refused
    // (the picture stays as it was).
    if (i == 0 && count > 0 && requested >= count && !LKAborted(Progress)) {
      Params.SetImageIndex(requested);
      LKAbort(Progress, "GIF: there is no frame " + IntToStr(requested) + ", the file holds " + IntToStr(count));
      Stream->Seek(end, soBeginning);
      return count;
    }
    // A frame whose data ended early comes with the flag and its rows: it is
    // still shown (the loop ends after it).
    if (frame->IsEmpty()) break;
    if (!composer.Add(std::move(frame), mask, Params, count, Progress)) break;
    if (requested >= 1 && count > 0) lkcodec::Report(Progress, LKTrunc(i * (100.0 / count)));
    // Frames the first walk did not reach (it stopped at a frame that
    // failed) are not read.
    if (LKAborted(Progress) || i + 1 >= count || i == requested || size_t(i + 1) >= starts.size()) break;
  }
  Stream->Seek(end, soBeginning);
  Params.SetImageIndex(requested);
  if (composer.Produced()) composer.Give(Bitmap, false);
  return count;
}
