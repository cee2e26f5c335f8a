// Metafiles drawn into the working bitmap (io/lkmetafile.cpp parses and
// plays them; the format rows of WMF and EMF read through LKDrawMetafile).

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "io/lkformatrow.h"
#include "io/lkiothread.h"
#include "io/lkmetafile.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "core/lkprocutils.h"

namespace {

// The largest side a metafile is drawn at on request.
constexpr Int64 kMaxFitSide = 16000;
// The longest side of a metafile drawn at its own size, unless a program
// sets another.
constexpr Integer kDefaultFrameLimit = 8192;
std::atomic<Integer> gFrameLimit{0};
// The colour behind the drawing on the alpha pass: what still has it was
// left blank.
const TRGB kKey{1, 2, 3};

// Longer side of W x H brought down to Most, keeping the proportions; the
// shorter side keeps at least a pixel.
void Fit(Int64& W, Int64& H, Int64 Most) {
  if (W <= Most && H <= Most) return;
  if (W < H) {
    W = std::max<Int64>(W * Most / H, 1);
    H = Most;
  } else {
    H = std::max<Int64>(H * Most / W, 1);
    W = Most;
  }
}

// The drawn size from the requests and the metafile's own size; 0 x 0 when
// nothing is to be drawn.
TSize DrawnSize(const TMetafile& M, Integer Width, Integer Height) {
  Int64 w = Width, h = Height;
  if (w < 0 && h < 0) {
    w = M.Width();
    h = M.Height();
    if (w > 0 && h > 0) Fit(w, h, LKMetafileFrameLimit());
  } else if (w < 0) {
    w = M.Height() ? Int64(M.Width()) * h / M.Height() : 0;
  } else if (h < 0) {
    h = M.Width() ? Int64(M.Height()) * w / M.Width() : 0;
  }
  if (w <= 0 || h <= 0) return {};
  Fit(w, h, kMaxFitSide);
  return {Integer(std::max<Int64>(w, 1)), Integer(std::max<Int64>(h, 1))};
}

Cardinal Rgb32(TRGB C) { return 0xFF000000u | Cardinal(C.r) << 16 | Cardinal(C.g) << 8 | C.b; }

// Fills the buffer of Part with C and plays M over it; false when the
// playback failed (M.Error() says why).
bool DrawPartOver(Cardinal* Px, const TMetafile& M, TSize Size, const TRect& Part, TRGB C) {
  std::fill(Px, Px + size_t(Part.Width()) * size_t(Part.Height()), Rgb32(C));
  return M.Play32(Px, Size.cx, Size.cy, Part);
}

// Writes Value (a pixel of Size bytes) into every pixel of B's rows outside
// Part: all of a row Part does not reach, the two sides of one it does.
// The pixels are copied from one row made first.
void FillAround(TLKBitmap& B, const TRect& Part, const Byte* Value, size_t Size) {
  const Integer w = B.GetWidth();
  std::vector<Byte> filled(size_t(w) * Size);
  for (size_t at = 0; at < filled.size(); at += Size) std::memcpy(filled.data() + at, Value, Size);
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    if (y < Part.Top || y >= Part.Bottom) {
      std::memcpy(row, filled.data(), filled.size());
    } else {
      std::memcpy(row, filled.data(), size_t(Part.Left) * Size);
      std::memcpy(row + size_t(Part.Right) * Size, filled.data(), size_t(w - Part.Right) * Size);
    }
  }
}

}  // namespace

void LKSetMetafileFrameLimit(Integer Pixels) { gFrameLimit.store(Pixels > 0 ? Pixels : 0); }

Integer LKMetafileFrameLimit() {
  const Integer set = gFrameLimit.load();
  return set > 0 ? set : kDefaultFrameLimit;
}

TLKMetafileDrawn LKDrawMetafile(const TMetafile& Meta, TLKBitmap& B, TIOParamsVals& P, TProgressRec& Pr,
                                Integer Width, Integer Height, bool Alpha, TColor Ground, bool ParamsOnly) {
  const TSize size = DrawnSize(Meta, Width, Height);
  if (size.cx == 0) {
    LKAbort(Pr, "the metafile has no size");
    return lkmdRefused;
  }
  // The one buffer of the playback: 32-bit pixels, where the raster
  // operations of bitmap records work, over the part the records change
  // (at most the whole picture). The picture is made from it row by row as
  // it gives its pages back, so the two are never whole together: beyond
  // the picture it costs at most a byte a pixel.
  TLKPictureRequest request;
  request.Width = size.cx;
  request.Height = size.cy;
  request.BitsPerPixel = 24;
  request.WorkBytes = LKPictureBytes(size.cx, size.cy, 8);
  if (!ParamsOnly && !LKAllowPicture(request, Pr, "metafile")) return lkmdRefused;
  P.FILETYPE = Meta.Enhanced() ? lkftEMF : lkftWMF;
  P.BITSPERSAMPLE = 8;
  P.SAMPLESPERPIXEL = 3;
  P.WIDTH = size.cx;
  P.HEIGHT = size.cy;
  P.SetDpiX(gDefaultDPIX);
  P.SetDpiY(gDefaultDPIY);
  P.SetColorMapCount(0);
  if (ParamsOnly) return lkmdDrawn;
  // The records are played once without drawing, to find the part of the
  // picture they change: only that part has a playback buffer and is
  // drawn, the rest is the ground (and blank). A metafile that draws
  // little costs little beyond its picture.
  TRect part;
  bool ok = Meta.Reach(size.cx, size.cy, part);
  String why = Meta.Error();
  if (part.Width() <= 0 || part.Height() <= 0) part = TRect{};
  std::unique_ptr<Cardinal[]> px;
  if (part.Width() > 0) px.reset(new Cardinal[size_t(part.Width()) * size_t(part.Height())]);
  B.RemoveAlphaChannel();
  B.Allocate(size.cx, size.cy, lk24RGB);
  const TRGB ground = TColor2TRGB(Ground);
  FillAround(B, part, reinterpret_cast<const Byte*>(&ground), sizeof(TRGB));
  // A playback that fails after the measure did not says why itself.
  auto played = [&](bool Played) {
    if (!Played && ok) ok = false, why = Meta.Error();
  };
  if (Alpha) {
    // Drawn over the key colour first: what still has it was left blank.
    // Also after a failed playback: what was drawn stays, with its blanks.
    TLKBitmap* a = B.GetAlphaChannel();
    const Byte blank = 0;
    FillAround(*a, part, &blank, 1);
    if (px) {
      played(DrawPartOver(px.get(), Meta, size, part, kKey));
      const Cardinal key = Rgb32(kKey);
      for (Integer y = part.Top; y < part.Bottom; ++y) {
        const Cardinal* k = px.get() + size_t(y - part.Top) * size_t(part.Width());
        auto* out = static_cast<Byte*>(a->GetScanLine(y)) + part.Left;
        for (Integer x = 0; x < part.Width(); ++x) out[x] = (k[x] | 0xFF000000u) == key ? 0 : 255;
      }
    }
    a->SyncFull();
  }
  if (px) {
    played(DrawPartOver(px.get(), Meta, size, part, ground));
    // Rows of the picture made, pages of the buffer given back every few MiB.
    constexpr size_t kReleaseStep = size_t(4) << 20;
    const size_t row = size_t(part.Width()) * sizeof(Cardinal);
    size_t released = 0;
    for (Integer y = part.Top; y < part.Bottom; ++y) {
      const Cardinal* in = px.get() + size_t(y - part.Top) * size_t(part.Width());
      auto* out = static_cast<TRGB*>(B.GetScanLine(y)) + part.Left;
      for (Integer x = 0; x < part.Width(); ++x) out[x] = TRGB{Byte(in[x]), Byte(in[x] >> 8), Byte(in[x] >> 16)};
      const size_t done = size_t(y - part.Top + 1) * row;
      if (done - released >= kReleaseStep) {
        LKReleasePages(px.get(), done);
        released = done;
      }
    }
  }
  if (!ok) LKAbort(Pr, "metafile: " + why);
  return ok ? lkmdDrawn : lkmdFailed;
}

void TLumerakIO::ImportMetaFile(const TMetafile& Meta, Integer Width, Integer Height, bool Alpha) {
  SetAborted(false);
  if (Width == 0 || Height == 0) return SetAbortedWith("a metafile drawn at a size of 0 gives no picture");
  if (!MakeConsistentBitmap(TLKPixelFormatSet())) return;
  TIOParamsVals& p = *GetIOParams();
  p.ResetInfo();
  TProgressRec pr = lkio::MakeSilentProgress(*this);
  if (DrawnSize(Meta, Width, Height).cx == 0) return SetAbortedWith("the metafile has no size");
  if (LKDrawMetafile(Meta, *GetLKBitmap(), p, pr, Width, Height, Alpha, GetReBackground()) == lkmdRefused) return;
  p.FILENAME.clear();
  lkio::GiveViewResolution(*this);
  Update();
}

void TLumerakIO::ImportMetafile(const String& FileName, Integer Width, Integer Height, bool Alpha) {
  if (GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodImportMetaFile([this](const String& F, Integer W, Integer H, bool A) {
                      ImportMetafile(F, W, H, A);
                    }),
                    FileName, Width, Height, Alpha);
    return;
  }
  lkio::WithFinish(*this, [&] {
    // Nothing is read for a size of 0: the file is not named the picture's.
    if (Width == 0 || Height == 0) return SetAbortedWith("a metafile drawn at a size of 0 gives no picture");
    TMetafile meta;
    if (!meta.LoadFromFile(FileName)) return SetAbortedWith(FileName + ": " + meta.Error());
    ImportMetaFile(meta, Width, Height, Alpha);
    GetIOParams()->FILENAME = FileName;
  });
}

void TLumerakIO::MergeMetafile(const String& FileName, Integer X, Integer Y, Integer Width, Integer Height) {
  lkio::WithFinish(*this, [&] {
    SetAborted(false);
    if (Width == 0 || Height == 0 || !MakeConsistentBitmap(TLKPixelFormatSet())) return;
    TMetafile meta;
    if (!meta.LoadFromFile(FileName)) return SetAbortedWith(FileName + ": " + meta.Error());
    const TSize size = DrawnSize(meta, Width, Height);
    if (size.cx == 0) return SetAbortedWith("the metafile has no size");
    TLKBitmap* b = GetLKBitmap();
    if (b->GetPixelFormat() != lk24RGB) b->ConvertToPixelFormat(lk24RGB);
    // The part of the picture under the metafile, drawn over and put back;
    // what lies outside the picture is left out.
    const Integer x0 = std::max(X, 0), y0 = std::max(Y, 0);
    const Integer x1 = Integer(std::min<Int64>(Int64(X) + size.cx, b->GetWidth()));
    const Integer y1 = Integer(std::min<Int64>(Int64(Y) + size.cy, b->GetHeight()));
    if (x0 >= x1 || y0 >= y1) return Update();
    // Only that part is played, in a buffer of its own.
    TProgressRec pr = lkio::MakeSilentProgress(*this);
    TLKPictureRequest request;
    request.Width = x1 - x0;
    request.Height = y1 - y0;
    request.BitsPerPixel = 32;
    if (!LKAllowPicture(request, pr, "metafile")) return;
    std::vector<Cardinal> px(size_t(x1 - x0) * size_t(y1 - y0));
    auto at = [&](Integer Y0) { return px.data() + size_t(Y0 - y0) * size_t(x1 - x0); };
    for (Integer y = y0; y < y1; ++y) {
      const TRGB* in = static_cast<TRGB*>(b->GetScanLine(y)) + x0;
      Cardinal* out = at(y);
      for (Integer x = 0; x < x1 - x0; ++x) out[x] = Rgb32(in[x]);
    }
    if (!meta.Play32(px.data(), size.cx, size.cy, TRect{x0 - X, y0 - Y, x1 - X, y1 - Y}))
      SetAbortedWith(FileName + ": " + meta.Error());
    for (Integer y = y0; y < y1; ++y) {
      const Cardinal* in = at(y);
      TRGB* out = static_cast<TRGB*>(b->GetScanLine(y)) + x0;
      for (Integer x = 0; x < x1 - x0; ++x) out[x] = TRGB{Byte(in[x]), Byte(in[x] >> 8), Byte(in[x] >> 16)};
    }
    Update();
  });
}
