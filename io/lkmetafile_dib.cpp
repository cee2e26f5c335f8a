// Packed bitmaps of metafile records, decoded as far as they show.
#include "io/lkmetafile_dib.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "core/lkbytereader.h"
#include "io/lkmetafile.h"

namespace metafile {

namespace {

// The most pixels a bitmap record may state.
constexpr Int64 kMaxDibPixels = Int64(1) << 26;
// The largest side of a bitmap.
constexpr Int64 kMaxDibSide = 1 << 20;
// Compressions of bitmaps that carry a whole JPEG or PNG file as their rows.
constexpr Cardinal kBiJpeg = 4, kBiPng = 5;
// A blit's source is sampled down to the size it covers on the target only
// when it holds more pixels than this and more than four times that size;
// a brush's pattern is cut to what shows only when it holds more.
constexpr Int64 kSampleAbove = Int64(1) << 20;

Cardinal Rgba(int R, int G, int B, int A) {
  return Cardinal(A & 0xFF) << 24 | Cardinal(R & 0xFF) << 16 | Cardinal(G & 0xFF) << 8 | Cardinal(B & 0xFF);
}
Cardinal Rgb(int R, int G, int B) { return Rgba(R, G, B, 255); }

// A picture of W x H pixels, each Fill; null when its memory cannot be had.
TImage NewImage(int W, int H, TImage::TFormat Format, Cardinal Fill = 0) {
  TImage img;
  try {
    img.Pixels.assign(size_t(W) * size_t(H), Fill);
  } catch (const std::bad_alloc&) {
    return {};
  }
  img.Width = W, img.Height = H, img.Format = Format;
  return img;
}

// The common part of two rectangles of whole pixels (empty when none).
TDibRect Intersected(const TDibRect& A, const TDibRect& B) {
  if (A.Empty() || B.Empty()) return {};
  const int l = std::max(A.X, B.X), t = std::max(A.Y, B.Y);
  const int r = std::min(A.X + A.Width, B.X + B.Width), b = std::min(A.Y + A.Height, B.Y + B.Height);
  if (r <= l || b <= t) return {};
  return {l, t, r - l, b - t};
}

// A rectangle with its size made positive, covering the same area.
TRectF Normalized(TRectF R) {
  if (R.Width < 0) R.X += R.Width, R.Width = -R.Width;
  if (R.Height < 0) R.Y += R.Height, R.Height = -R.Height;
  return R;
}

// The common part of two rectangles of positive size; zero-sized when they
// do not overlap.
TRectF Intersected(const TRectF& A, const TRectF& B) {
  const double l1 = A.X, r1 = A.X + A.Width, t1 = A.Y, b1 = A.Y + A.Height;
  const double l2 = B.X, r2 = B.X + B.Width, t2 = B.Y, b2 = B.Y + B.Height;
  if (l1 == r1 || l2 == r2 || l1 >= r2 || l2 >= r1) return {};
  if (t1 == b1 || t2 == b2 || t1 >= b2 || t2 >= b1) return {};
  const double l = std::max(l1, l2), t = std::max(t1, t2);
  return {l, t, std::min(r1, r2) - l, std::min(b1, b2) - t};
}

// The whole pixels a rectangle touches.
TDibRect Aligned(const TRectF& R) {
  const int l = int(std::floor(R.X)), r = int(std::ceil(R.X + R.Width));
  const int t = int(std::floor(R.Y)), b = int(std::ceil(R.Y + R.Height));
  return {l, t, r - l, b - t};
}

// The value of a bit-field mask, stretched to 8 bits.
int Field(Cardinal V, Cardinal Mask) {
  if (!Mask) return 0;
  int shift = 0;
  while (!(Mask >> shift & 1)) ++shift;
  const Cardinal m = Mask >> shift;
  const Cardinal v = (V >> shift) & m;
  return int((Int64(v) * 255 + m / 2) / m);
}

// Where the pixels of a window come from: for each output column (row) the
// bitmap's column (top-down row), and for each of the part's columns
// (rows) the output one it lands in, or -1.
struct TSampling {
  std::vector<int> SourceX, SourceY, OutX, OutY;
  TSampling(const TDibWindow& W) : OutX(size_t(W.Part.Width), -1), OutY(size_t(W.Part.Height), -1) {
    for (int j = 0; j < W.OutW; ++j) {
      const int s = int((Int64(2 * j + 1) * W.Part.Width) / (2 * Int64(W.OutW)));
      SourceX.push_back(W.Part.X + s);
      OutX[size_t(s)] = j;
    }
    for (int i = 0; i < W.OutH; ++i) {
      const int s = int((Int64(2 * i + 1) * W.Part.Height) / (2 * Int64(W.OutH)));
      SourceY.push_back(W.Part.Y + s);
      OutY[size_t(s)] = i;
    }
  }
};

// Run-coded palette pixels (8 or 4 bits) of a W x H bitmap into the window
// Img holds, bottom row first. Pixels the runs skip or never reach keep
// colour 0; runs past a row's end or past the top are cut. Every step
// consumes data, so it ends.
void RunDecode(TImage& Img, Int64 W, Int64 H, const TDibWindow& Win, const TSampling& S, const Byte* D, size_t N,
               bool Nibbles, const std::vector<Cardinal>& Table) {
  Int64 x = 0, y = 0;
  const Int64 px0 = Win.Part.X, py0 = Win.Part.Y, pw = Win.Part.Width, ph = Win.Part.Height;
  auto put = [&](Byte Index) {
    if (x < W && y < H) {
      const Int64 tx = x - px0, ty = H - 1 - y - py0;
      if (tx >= 0 && tx < pw && ty >= 0 && ty < ph) {
        const int ox = S.OutX[size_t(tx)], oy = S.OutY[size_t(ty)];
        if (ox >= 0 && oy >= 0) Img.Row(oy)[ox] = Table[Index];
      }
    }
    ++x;
  };
  size_t pos = 0;
  while (pos + 2 <= N && y < H) {
    const Byte n = D[pos], c = D[pos + 1];
    pos += 2;
    if (n > 0) {
      for (int i = 0; i < n && x < W; ++i) put(Nibbles ? (i & 1 ? c & 15 : c >> 4) : c);
    } else if (c == 0) {
      x = 0, ++y;
    } else if (c == 1) {
      break;
    } else if (c == 2) {
      if (pos + 2 > N) break;
      x += D[pos], y += D[pos + 1];
      pos += 2;
    } else {
      // A literal run of c pixels, padded to a whole 16-bit word.
      const size_t bytes = Nibbles ? (c + 1) / 2 : c;
      if (bytes > N - pos) break;
      for (int i = 0; i < c; ++i) put(Nibbles ? (i & 1 ? D[pos + i / 2] & 15 : D[pos + i / 2] >> 4) : D[pos + i]);
      pos += (bytes + 1) & ~size_t(1);
    }
  }
}

// The decoder of JPEG and PNG bitmaps: the library's own until another is
// set (a constant, so nothing runs for it when the library loads).
constinit std::atomic<TMetafilePictureDecoder> gPictureDecoder{&LKDecodeMetafilePicture};

// A bitmap whose rows are a JPEG or PNG file of W x H pixels, through the
// decoder set; null when none is set, the bytes do not decode or the
// picture is not the size the header states.
TImage ReadCoded(Int64 W, Int64 H, bool Png, const Byte* Data, size_t Len) {
  const TMetafilePictureDecoder decode = gPictureDecoder.load();
  if (!decode || !Data || Len == 0) return {};
  Integer w = 0, h = 0;
  std::vector<Byte> px;
  if (!decode(Data, Len, Png, W * H, w, h, px) || w != W || h != H || px.size() != size_t(W * H) * 4) return {};
  bool opaque = true;
  for (size_t i = 3; i < px.size() && opaque; i += 4) opaque = px[i] == 255;
  TImage img = NewImage(int(W), int(H), opaque ? TImage::Rgb32 : TImage::Argb32);
  if (img.Null()) return {};
  for (Int64 y = 0; y < H; ++y) {
    Cardinal* out = img.Row(int(y));
    const Byte* in = px.data() + size_t(y * W) * 4;
    for (Int64 x = 0; x < W; ++x, in += 4) out[x] = Rgba(in[2], in[1], in[0], opaque ? 255 : in[3]);
  }
  return img;
}

// The window of a whole decoded picture.
TImage Sample(TImage Whole, const TDibWindow& Win, const TSampling& S) {
  if (Win.Part.X == 0 && Win.Part.Y == 0 && Win.Part.Width == Whole.Width && Win.Part.Height == Whole.Height &&
      Win.OutW == Whole.Width && Win.OutH == Whole.Height)
    return Whole;
  TImage img = NewImage(Win.OutW, Win.OutH, Whole.Format);
  if (img.Null()) return {};
  for (int i = 0; i < Win.OutH; ++i) {
    const Cardinal* in = Whole.Row(S.SourceY[size_t(i)]);
    Cardinal* out = img.Row(i);
    for (int j = 0; j < Win.OutW; ++j) out[j] = in[S.SourceX[size_t(j)]];
  }
  return img;
}

}  // namespace

size_t DibInfoSize(const Byte* Info, size_t InfoLen) {
  if (InfoLen < 12) return 0;
  const Cardinal hs = LKGetLE32(Info);
  if (hs == 12) {
    const Word bits = LKGetLE16(Info + 10);
    return 12 + (bits <= 8 ? size_t(3) << bits : 0);
  }
  if (hs < 40 || InfoLen < 40 || hs > InfoLen) return 0;
  const Word bits = LKGetLE16(Info + 14);
  const Cardinal compression = LKGetLE32(Info + 16), used = LKGetLE32(Info + 32);
  size_t size = hs;
  if (compression == kBiJpeg || compression == kBiPng) return size;  // no colour table
  if (compression == 3 && hs == 40) size += 12;  // the three masks
  if (bits <= 8) size += size_t(used && used < (1u << bits) ? used : 1u << bits) * 4;
  else if (used && used <= 256) size += size_t(used) * 4;
  return size;
}

TDibSize DibSize(const Byte* Info, size_t InfoLen) {
  if (!Info || InfoLen < 12) return {};
  const Cardinal hs = LKGetLE32(Info);
  Int64 w = 0, h = 0;
  if (hs == 12) {
    w = LKGetLE16(Info + 4);
    h = LKGetLE16(Info + 6);
  } else if (hs >= 40 && InfoLen >= 40 && hs <= InfoLen) {
    w = Integer(LKGetLE32(Info + 4));
    h = std::abs(Int64(Integer(LKGetLE32(Info + 8))));
  }
  if (w <= 0 || h <= 0 || w > kMaxDibSide || h > kMaxDibSide || w * h > kMaxDibPixels) return {};
  return {int(w), int(h)};
}

bool LargeDib(TDibSize Size) { return Int64(Size.Width) * Size.Height > kSampleAbove; }

bool BlitWindow(TDibSize Bitmap, const TRectF& Source, TSizeF OnTarget, TDibWindow& Window, TRectF& Mapped) {
  // Cut to the bitmap before rounding: a source far outside it stays outside.
  const TRectF inside = Intersected(Normalized(Source), TRectF{0, 0, double(Bitmap.Width), double(Bitmap.Height)});
  if (inside.Width <= 0 || inside.Height <= 0) return false;
  const TDibRect part = Intersected(Aligned(inside), TDibRect{0, 0, Bitmap.Width, Bitmap.Height});
  if (part.Empty()) return false;
  Window.Part = part;
  Window.OutW = part.Width;
  Window.OutH = part.Height;
  const double tw = std::ceil(std::min(std::abs(OnTarget.Width), 1e9)),
               th = std::ceil(std::min(std::abs(OnTarget.Height), 1e9));
  const Int64 pixels = Int64(part.Width) * part.Height;
  if (pixels > kSampleAbove && double(pixels) > 4 * std::max(tw, 1.0) * std::max(th, 1.0)) {
    Window.OutW = int(std::clamp(tw, 1.0, double(part.Width)));
    Window.OutH = int(std::clamp(th, 1.0, double(part.Height)));
  }
  const double kx = double(Window.OutW) / part.Width, ky = double(Window.OutH) / part.Height;
  Mapped = TRectF{(Source.X - part.X) * kx, (Source.Y - part.Y) * ky, Source.Width * kx, Source.Height * ky};
  return true;
}

TImage ReadDib(const Byte* Info, size_t InfoLen, const Byte* Bits, size_t BitsLen, bool Alpha,
               const TDibWindow* Window, TDibBudget* Budget) {
  if (!Info || InfoLen < 12) return {};
  const Cardinal hs = LKGetLE32(Info);
  Int64 w = 0, h = 0;
  Cardinal bits = 0, compression = 0, used = 0;
  size_t tableAt = 0, entry = 4;
  Cardinal masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (hs == 12) {
    w = LKGetLE16(Info + 4);
    h = LKGetLE16(Info + 6);
    bits = LKGetLE16(Info + 10);
    tableAt = 12;
    entry = 3;
  } else if (hs >= 40 && InfoLen >= 40 && hs <= InfoLen) {
    w = Integer(LKGetLE32(Info + 4));
    h = Integer(LKGetLE32(Info + 8));
    bits = LKGetLE16(Info + 14);
    compression = LKGetLE32(Info + 16);
    used = LKGetLE32(Info + 32);
    tableAt = hs;
    if (compression == 3) {
      const size_t at = hs >= 52 ? 40 : hs;
      if (InfoLen < at + 12) return {};
      for (int i = 0; i < 3; ++i) masks[i] = LKGetLE32(Info + at + 4 * i);
      if (hs < 52) tableAt += 12;
    } else if (bits == 32) {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
  } else {
    return {};
  }
  const bool topDown = h < 0;
  h = std::abs(h);
  if (w <= 0 || h <= 0 || w > kMaxDibSide || h > kMaxDibSide || w * h > kMaxDibPixels) return {};
  // The part decoded: the window cut to the bitmap, or the whole.
  TDibWindow win{TDibRect{0, 0, int(w), int(h)}, int(w), int(h)};
  if (Window) {
    win.Part = Intersected(Window->Part, win.Part);
    if (win.Part.Empty()) return {};
    win.OutW = std::clamp(Window->OutW, 1, win.Part.Width);
    win.OutH = std::clamp(Window->OutH, 1, win.Part.Height);
  }
  const bool coded = compression == kBiJpeg || compression == kBiPng;
  // A coded picture is decoded whole before its window is taken.
  if (Budget && !Budget->Take(coded ? w * h : Int64(win.OutW) * win.OutH)) return {};
  const TSampling sampling(win);
  if (coded) {
    // The size of the coded file, when the header states one that fits.
    const Cardinal stated = hs >= 40 ? LKGetLE32(Info + 20) : 0;
    TImage whole = ReadCoded(w, h, compression == kBiPng, Bits, stated && stated <= BitsLen ? stated : BitsLen);
    return whole.Null() ? whole : Sample(std::move(whole), win, sampling);
  }
  const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
  if (compression != 0 && !rle && !(compression == 3 && (bits == 16 || bits == 32))) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
  if (rle && topDown) return {};  // run-coded bitmaps are stored bottom-up only
  const Int64 stride = (w * bits + 31) / 32 * 4;
  if (!Bits || (!rle && Int64(BitsLen) / stride < h)) return {};
  std::vector<Cardinal> table;
  if (bits <= 8) {
    const size_t n = used && used < (1u << bits) ? used : 1u << bits;
    table.assign(size_t(1) << bits, Rgb(0, 0, 0));
    for (size_t i = 0; i < n && tableAt + i * entry + 3 <= InfoLen; ++i) {
      const Byte* e = Info + tableAt + i * entry;
      table[i] = Rgb(e[2], e[1], e[0]);
    }
  }
  // The fourth byte of 32-bit rows is alpha only where the caller asks
  // for it (blends); elsewhere it is padding.
  const bool alpha = Alpha && bits == 32 && compression == 0;
  TImage img = NewImage(win.OutW, win.OutH, alpha ? TImage::Argb32Premultiplied : TImage::Rgb32, rle ? table[0] : 0);
  if (img.Null()) return {};
  if (rle) {
    RunDecode(img, w, h, win, sampling, Bits, BitsLen, bits == 4, table);
    return img;
  }
  for (int i = 0; i < win.OutH; ++i) {
    const Int64 y = sampling.SourceY[size_t(i)];
    const Byte* row = Bits + (topDown ? y : h - 1 - y) * stride;
    Cardinal* out = img.Row(i);
    for (int j = 0; j < win.OutW; ++j) {
      const Int64 x = sampling.SourceX[size_t(j)];
      switch (bits) {
        case 1: out[j] = table[row[x >> 3] >> (7 - (x & 7)) & 1]; break;
        case 4: out[j] = table[row[x >> 1] >> (x & 1 ? 0 : 4) & 15]; break;
        case 8: out[j] = table[row[x]]; break;
        case 24: out[j] = Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: {
          const Cardinal v = bits == 16 ? LKGetLE16(row + 2 * x) : LKGetLE32(row + 4 * x);
          if (alpha) {
            // Premultiplied: no colour value above its alpha.
            const int a = int(v >> 24);
            out[j] = Rgba(std::min(a, Field(v, masks[0])), std::min(a, Field(v, masks[1])),
                          std::min(a, Field(v, masks[2])), a);
          } else {
            out[j] = Rgb(Field(v, masks[0]), Field(v, masks[1]), Field(v, masks[2]));
          }
        }
      }
    }
  }
  return img;
}

}  // namespace metafile

void SetMetafilePictureDecoder(TMetafilePictureDecoder Decoder) { metafile::gPictureDecoder.store(Decoder); }
TMetafilePictureDecoder MetafilePictureDecoder() { return metafile::gPictureDecoder.load(); }
