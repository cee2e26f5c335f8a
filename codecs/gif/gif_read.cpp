// GIF reader: walks the blocks of the stream, decodes the wanted frame
// through the decoder hook and counts the frames.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/gif/gif_pvt.h"
#include "codecs/gif/giffilter.h"
#include "codecs/gif/giflzw.h"
#include "codecs/lkcodecutil.h"

using namespace gifcodec;
using lkcodec::Le16;

namespace {

void SwapTable(std::vector<TRGB>& T) {
  for (TRGB& c : T) std::swap(c.r, c.b);
}

// Reads Count entries stored red, green, blue into TRGB order; missing bytes
// stay black.
std::vector<TRGB> ReadTable(TStream& S, Integer Count) {
  std::vector<Byte> raw(size_t(Count) * 3, 0);
  lkcodec::ReadFull(S, raw.data(), Int64(raw.size()));
  std::vector<TRGB> t(static_cast<size_t>(Count));
  std::memcpy(t.data(), raw.data(), raw.size());  // r, g, b in the b, g, r slots
  SwapTable(t);
  return t;
}

// The table a frame without any colour table is shown with: a grey ramp of
// 2^bits entries (black and white at 1 bit).
std::vector<TRGB> DefaultTable(Integer Count) {
  std::vector<TRGB> t(static_cast<size_t>(Count));
  for (Integer i = 0; i < Count; ++i) {
    const Byte v = Byte(Count > 1 ? i * 255 / (Count - 1) : 0);
    t[size_t(i)] = TRGB{v, v, v};
  }
  return t;
}

// Fills the picture of one frame row by row from its index values: packed
// bits for a black-and-white table, the indexes themselves for a palette
// picture, colours of the table otherwise; with a mask, index values equal
// to the transparent one become 0 there and the others 255.
struct TFrameRows final : TGIFRowTarget {
  TLKBitmap& Bitmap;
  TLKPixelFormat Format;
  const std::vector<TRGB>& Table;
  Byte TransIndex;
  TLKMask* Mask = nullptr;
  std::vector<Byte> Scratch;
  std::vector<bool> Filled;
  lkcodec::TRowsAhead Ahead{Bitmap};
  bool Short = false;  // the data ended before the last pixel

  TFrameRows(TLKBitmap& B, TLKPixelFormat F, const std::vector<TRGB>& T, Byte Trans)
      : Bitmap(B), Format(F), Table(T), TransIndex(Trans) {}

  // A palette picture takes the indexes in its own rows.
  Byte* Row(Integer Y) override {
    if (Format == lk8p) {
      Ahead.Before(Y);
      return static_cast<Byte*>(Bitmap.GetScanLine(Y));
    }
    Scratch.resize(size_t(Bitmap.GetWidth()));
    return Scratch.data();
  }
  void Done(Integer Y, Integer Count) override {
    Byte* in = Row(Y);  // the same row again (a mapped row stays mapped)
    const Integer width = Bitmap.GetWidth();
    if (Count < width) {
      std::memset(in + Count, 0, size_t(width - Count));
      Short = true;
    }
    Put(Y, in);
  }
  // The rows the data never reached, as index 0.
  void FinishUndone() {
    const Integer height = Bitmap.GetHeight();
    for (Integer y = 0; y < height; ++y) {
      if (y < Integer(Filled.size()) && Filled[size_t(y)]) continue;
      Short = true;
      Byte* in = Row(y);
      std::memset(in, 0, size_t(Bitmap.GetWidth()));
      Put(y, in);
    }
  }
  void Put(Integer Y, const Byte* In) {
    const Integer width = Bitmap.GetWidth();
    if (Filled.empty()) Filled.assign(size_t(Bitmap.GetHeight()), false);
    Filled[size_t(Y)] = true;
    Ahead.Before(Y);
    Byte* row = static_cast<Byte*>(Bitmap.GetScanLine(Y));
    if (Format == lk1g) {
      std::memset(row, 0, size_t((width + 7) / 8));
      for (Integer x = 0; x < width; ++x)
        if (In[x] & 1) row[x >> 3] |= Byte(0x80 >> (x & 7));
    } else if (Format == lk8p) {
      if (row != In) std::memcpy(row, In, size_t(width));
    } else {
      const TRGB* table = Table.data();
      const Integer last = Integer(Table.size()) - 1;  // the table has 2^bits entries
      TRGB* px = reinterpret_cast<TRGB*>(row);
      for (Integer x = 0; x < width; ++x) px[x] = table[In[x] & last];
    }
    if (Mask) {
      Byte* m = Mask->GetScanLine(Y);
      for (Integer x = 0; x < width; ++x) m[x] = In[x] == TransIndex ? 0 : 255;
    }
  }
};

}  // namespace

namespace gifcodec {

void ScreenToParams(const TGIFScreen& Screen, TIOParamsVals& Params) {
  const TGIFHeader& h = Screen.Header;
  Params.GIF_VERSION = String(h.Signature, 6) + '\0';
  Params.GIF_WINWIDTH = h.ScreenWidth;
  Params.GIF_WINHEIGHT = h.ScreenHeight;
  Params.GIF_RATIO = h.Aspect;
  Params.SetDpiX(gDefaultDPIX);
  Params.SetDpiY(gDefaultDPIY);
  Params.SAMPLESPERPIXEL = 1;
  if (Screen.HasGlobal) Params.GIF_BACKGROUND = Screen.Global[h.Background < Screen.Global.size() ? h.Background : 0];
}

bool ReadScreen(TStream& S, TGIFScreen& Screen, TIOParamsVals& Params, TProgressRec& Progress) {
  Byte raw[kHeaderSize];
  if (lkcodec::ReadFull(S, raw, kHeaderSize) != kHeaderSize || !ParseHeader(raw, Screen.Header)) {
    LKAbort(Progress, "GIF: damaged or unsupported data");
    return false;
  }
  const TGIFHeader& h = Screen.Header;
  Screen.Global.clear();
  Screen.HasGlobal = (h.Flags & 0x80) != 0;
  if (Screen.HasGlobal) Screen.Global = ReadTable(S, TableEntries(h.Flags));
  ScreenToParams(Screen, Params);
  if (S.Position() >= S.Size()) LKAbort(Progress, "GIF: damaged or unsupported data");
  return true;
}

void WalkFrames(TStream& S, const TGIFScreen& Screen, TGIFWalk& W, TLKBitmap* Bitmap, TIOParamsVals& Params,
                TProgressRec& Progress, bool ParamsOnly, TLKMask*& Mask, bool IgnoreAlpha) {
  const Int64 size = S.Size();
  const TGIFHeader& h = Screen.Header;
  const bool hasGlobal = Screen.HasGlobal;
  const std::vector<TRGB>& global = Screen.Global;
  Integer& FrameCount = W.FrameCount;
  const Integer wanted = W.Wanted;
  Byte* gce = W.Gce;  // packed byte, delay (2), transparent index
  while (true) {
    // Failures break out with their reason: a flag seen here is the
    // program's stop. Stopped before the wanted frame's rows: no picture,
    // rather than the rows the bitmap held.
    if (LKAborted(Progress)) {
      if (FrameCount <= wanted && Bitmap && !ParamsOnly) Bitmap->FreeImage();
      break;
    }
    if (W.Starts && W.Starts->size() <= size_t(FrameCount)) W.Starts->push_back(S.Position());
    Byte intro = 0;
    if (!GetByte(S, intro) || intro == kTrailer) break;
    if (intro == kExtension) {
      Byte label = 0;
      if (!GetByte(S, label)) break;
      if (label == kGraphicControl && FrameCount == wanted) {
        Byte len = 0, term = 0;
        GetByte(S, len);
        lkcodec::ReadFull(S, gce, 4);
        GetByte(S, term);
      } else if (label == kComment && W.Comments) {
        Byte len = 0;
        while (GetByte(S, len) && len != 0) {
          char text[256];
          const Int64 got = lkcodec::ReadFull(S, text, len);
          const String s(text, size_t(std::find(text, text + got, '\0') - text));
          if (!s.empty()) Params.GIF_CommentLines.Add(s);
          if (got < len) break;
        }
      } else {
        PassSubBlocks(S, nullptr);
      }
      continue;
    }
    if (intro != kImage) continue;  // stray bytes between blocks are skipped
    Byte d[9];
    if (lkcodec::ReadFull(S, d, 9) != 9) break;
    const Integer left = Le16(d), top = Le16(d + 2), width = Le16(d + 4), height = Le16(d + 6);
    const Byte flags = d[8];
    std::vector<TRGB> local;
    if (flags & 0x80) local = ReadTable(S, TableEntries(flags));
    if (FrameCount != wanted) {
      if (W.Places && W.Places->size() <= size_t(FrameCount)) W.Places->push_back({left, top, width, height});
      Byte mcs = 0;
      GetByte(S, mcs);
      PassSubBlocks(S, nullptr);
      ++FrameCount;
      continue;
    }
    lkcodec::Report(Progress, 30);
    if (LKAborted(Progress)) continue;
    const bool transparent = (gce[0] & 1) != 0;
    const Byte transIndex = gce[3];
    Params.GIF_XPOS = left;
    Params.GIF_YPOS = top;
    Params.WIDTH = width;
    Params.HEIGHT = height;
    Params.GIF_INTERLACED = (flags & 0x40) != 0;
    Params.GIF_DELAYTIME = Le16(gce + 1);
    Params.GIF_TRANSPARENT = transparent;
    Params.GIF_Disposal = TLKGIFAction(std::min<Integer>((gce[0] >> 2) & 7, ioGIF_RestorePrev));
    const Integer bits = ((flags & 0x80) ? (flags & 7) : hasGlobal ? (h.Flags & 7) : (flags & 7)) + 1;
    const Integer count = 1 << bits;
    std::vector<TRGB> table = !local.empty() ? local : hasGlobal ? global : DefaultTable(count);
    table.resize(size_t(count), TRGB{0, 0, 0});
    Params.GIF_TRANSPCOLOR = table[transIndex < table.size() ? transIndex : 0];

    if (ParamsOnly) {
      Byte mcs = 0;
      GetByte(S, mcs);
      PassSubBlocks(S, nullptr);
      Params.BITSPERSAMPLE = bits;
      Params.SetColorMapCount(count);
      std::copy(table.begin(), table.end(), Params.ColorMap.begin());
      ++FrameCount;
      continue;
    }
    const Int64 dataLeft = lkcodec::Remaining(S);
    if (width == 0 || height == 0 || Int64(width) * height > (dataLeft + 1) * kMaxPixelsPerByte) {
      LKAbort(Progress, "GIF: damaged or unsupported data");
      break;
    }
    TGIFLZWDecompFunc decode = Params.GIF_LZWDecompressor ? Params.GIF_LZWDecompressor : DefGIF_LZWDECOMPFUNC;
    // A missing decoder or a code size no decoder takes fails before the
    // picture is touched.
    Byte codeSize = 0;
    const Int64 before = S.Position();
    const bool sizeOk = GetByte(S, codeSize) && codeSize >= 2 && codeSize <= 9;
    S.Seek(before, soBeginning);
    if (!decode || !sizeOk) {
      LKAbort(Progress, "GIF: damaged or unsupported data");
      break;
    }
    const bool blackWhite = bits == 1 && table[0] == TRGB{0, 0, 0} && table[1] == TRGB{255, 255, 255};
    const TLKPixelFormat fmt = blackWhite ? lk1g : Params.ISNATIVEPIXELFORMAT ? lk8p : lk24RGB;
    const bool useMask = !IgnoreAlpha && transparent;
    // The gate counts what the frame takes: the picture, its mask, and the
    // whole frame of indexes a decoder other than ours fills first.
    TLKPictureRequest request;
    request.Width = width;
    request.Height = height;
    request.BitsPerPixel = LKPixelFormatBitCount(fmt) + (useMask ? 8 : 0);
    if (decode != GIFLZWDecompress) request.WorkBytes = Int64(width) * height;
    if (!LKAllowPicture(request, Progress, "GIF")) break;
    std::unique_ptr<TLKMask> newMask;
    TFrameRows rows(*Bitmap, fmt, table, transIndex);
    Bitmap->Allocate(width, height, fmt);
    if (fmt == lk8p) {
      for (Integer i = 0; i < count; ++i) Bitmap->SetPalette(i, table[size_t(i)]);
    }
    if (useMask) {
      if (!Mask) newMask = std::make_unique<TLKMask>();
      rows.Mask = Mask ? Mask : newMask.get();
      rows.Mask->AllocateBits(width, height, 8);
    }
    if (decode == GIFLZWDecompress) {
      // Rows are decoded straight into the picture (or a row that is
      // expanded into it at once); rows the data never reaches read as 0.
      GIFLZWDecodeRows(&S, height, width, Params.GIF_INTERLACED, rows);
      rows.FinishUndone();
    } else {
      std::vector<Byte> buffer(size_t(width) * size_t(height), 0);
      decode(&S, height, width, Params.GIF_INTERLACED, buffer.data());
      for (Integer y = 0; y < height; ++y) rows.Put(y, buffer.data() + size_t(y) * size_t(width));
    }
    Bitmap->FreeAllMaps();
    // A frame that fails in its data leaves no half-decoded picture.
    const bool damaged =
        S.Position() == before || (!blackWhite && (width > 65000 || height > 65000) && size - S.Position() < 2000);
    if (damaged) {
      Bitmap->FreeImage();
      LKAbort(Progress, "GIF: damaged or unsupported data");
      break;
    }
    // Data that ends early keeps the rows it gave; the flag says the
    // picture is not whole.
    const bool cut = rows.Short;
    if (!cut) lkcodec::Report(Progress, 70);
    if (LKAborted(Progress)) break;
    Params.BITSPERSAMPLE = bits;
    Params.SetColorMapCount(count);
    std::copy(table.begin(), table.end(), Params.ColorMap.begin());
    if (!IgnoreAlpha) {
      // Without a transparent index every pixel is opaque: no mask.
      if (newMask) Mask = newMask.release();
      if (!useMask || (Mask->SyncFull(), Mask->GetFull())) {
        delete Mask;
        Mask = nullptr;
      } else {
        Mask->SyncRect();
      }
    }
    ++FrameCount;
    if (cut) {
      LKAbort(Progress, "GIF: the image data ends early");
      break;
    }
    if (W.StopAfterWanted) break;
  }
}

}  // namespace gifcodec

void ReadGIFStream(TStream* Stream, TLKBitmap* Bitmap, Integer& FrameCount, TIOParamsVals& Params,
                   TProgressRec& Progress, bool ParamsOnly, TLKMask*& Mask, bool IgnoreAlpha) {
  FrameCount = 0;
  if (!Stream) {
    lkcodec::Report(Progress, 0);
    return;
  }
  TGIFScreen screen;
  TGIFWalk walk;
  gifcodec::ReadFrames(*Stream, screen, walk, Bitmap, FrameCount, Params, Progress, ParamsOnly, Mask, IgnoreAlpha);
}

void gifcodec::ReadFrames(TStream& S, TGIFScreen& Screen, TGIFWalk& Walk, TLKBitmap* Bitmap, Integer& FrameCount,
                          TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly, TLKMask*& Mask,
                          bool IgnoreAlpha) {
  FrameCount = 0;
  lkcodec::Report(Progress, 0);
  if (LKAborted(Progress)) return lkcodec::AbortStopped(Progress, "GIF");
  if (!ReadScreen(S, Screen, Params, Progress)) return;
  Walk.Wanted = Params.GIF_IMAGEINDEX;
  WalkFrames(S, Screen, Walk, Bitmap, Params, Progress, ParamsOnly, Mask, IgnoreAlpha);
  FrameCount = Walk.FrameCount;
  // Every failure of the walk gives its reason: a flag without one is the
  // program's stop.
  if (LKAborted(Progress)) lkcodec::AbortStopped(Progress, "GIF");
  // A file that ends before the frame asked for (cut between blocks) has
  // loaded nothing.
  if (!ParamsOnly && FrameCount <= Walk.Wanted && !LKAborted(Progress))
    LKAbort(Progress, "GIF: the file ends before frame " + IntToStr(Walk.Wanted));
  Params.SetImageCount(FrameCount);
  if (!LKAborted(Progress)) lkcodec::Report(Progress, 100);
}

Integer gifcodec::ReadFrameAt(TStream& S, const TGIFScreen& Screen, Int64 Start, Integer Frames, TLKBitmap* Bitmap,
                              TIOParamsVals& Params, TProgressRec& Progress, TLKMask*& Mask) {
  lkcodec::Report(Progress, 0);
  if (LKAborted(Progress)) {
    lkcodec::AbortStopped(Progress, "GIF");
    return 0;
  }
  ScreenToParams(Screen, Params);
  TGIFWalk walk;
  walk.Wanted = walk.FrameCount = Params.GIF_IMAGEINDEX;
  walk.Comments = false;
  walk.StopAfterWanted = true;
  S.Seek(Start, soBeginning);
  WalkFrames(S, Screen, walk, Bitmap, Params, Progress, false, Mask, false);
  if (LKAborted(Progress)) lkcodec::AbortStopped(Progress, "GIF");
  if (walk.FrameCount <= walk.Wanted && !LKAborted(Progress))
    LKAbort(Progress, "GIF: the file ends before frame " + IntToStr(walk.Wanted));
  // A frame that fails ends the count there, as it ends a walk over the
  // whole file.
  const Integer count = LKAborted(Progress) ? walk.FrameCount : Frames;
  Params.SetImageCount(count);
  if (!LKAborted(Progress)) lkcodec::Report(Progress, 100);
  return count;
}

void ReadGIF(const String& FileName, TLKBitmap* Bitmap, Integer& FrameCount, TIOParamsVals& Params,
             TProgressRec& Progress, TLKMask*& Mask, bool IgnoreAlpha) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  ReadGIFStream(&f, Bitmap, FrameCount, Params, Progress, false, Mask, IgnoreAlpha);
}
