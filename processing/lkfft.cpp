/*
 * Computes a centred two-dimensional discrete Fourier transform of a picture, padded with black
 * into a power-of-two square, as one complex plane per colour channel or a single luminance plane.
 * BuildFT must run first: it sets the size, offsets, sine and bit-reversal tables and the planes,
 * and the other methods act only when Planes() finds planes of the full size. Each plane holds n
 * rows of 2n floats, the n real parts followed by the n imaginary parts. Callers can view the
 * log-magnitude spectrum, clear rectangles or rings of frequencies, and transform back into a
 * picture. CheckMemory refuses oversized transforms before anything is allocated.
 */
#include "processing/lkfft.h"

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/lkbitmap.h"
#include "platform/sysutils.h"
#include "processing/lkfilterkit.h"
#include "core/lkprocutils.h"
#include "core/lkresample.h"
#include "processing/lumerakproc.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// The smallest power of two not below the larger side (1 for 1 x 1).
Int64 SquareSide(Integer w, Integer h) {
  // Example: 300 x 200 gives n = 1, 2, 4, …, 256, 512, so 512.
  Int64 n = 1;
  while (n < std::max(w, h)) n <<= 1;
  return n;
}

// Any other type gives 0, which BytesNeeded treats as nothing to build.
Integer PlaneCount(TLKFtImageType type) { return type == lkitRGB ? 3 : type == lkitGrayscale ? 1 : 0; }

// Rounds up, so 1 byte reads "1 MiB" and exactly 2^20 bytes also reads "1 MiB".
String MiB(Int64 bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

Int64 TLKFtImage::BytesNeeded(Integer Width, Integer Height, TLKFtImageType Type) {
  const Integer planes = PlaneCount(Type);
  if (planes == 0 || Width <= 0 || Height <= 0) return 0;
  const Int64 n = SquareSide(Width, Height);
  // Sides past 2^28 would overflow the byte count: no process holds them.
  if (n > (Int64{1} << 28)) return std::numeric_limits<Int64>::max();
  // Each of the n² complex values is two 4-byte floats. Example: 300 x 200 RGB gives n = 512, a 2
  // MiB plane and 8 MiB for four planes. The one plane beyond the channels matches the one-plane
  // copy BuildBitmap holds besides them.
  const Int64 plane = 8 * n * n;
  // The division test comes before the multiplication, so the product below cannot overflow.
  if (plane > std::numeric_limits<Int64>::max() / (planes + 1)) return std::numeric_limits<Int64>::max();
  return plane * (planes + 1);
}

void TLKFtImage::CheckMemory(Integer Width, Integer Height, TLKFtImageType Type) {
  const Int64 need = BytesNeeded(Width, Height, Type);
  if (need == 0) return;
  // The limit is the smaller of available physical memory (when reported as positive) and the
  // address-space rlimit. When neither is known, only the side rule below applies.
  Int64 limit = std::numeric_limits<Int64>::max();
  const Int64 avail = GetAvailablePhysicalMemory();
  if (avail > 0) limit = avail;
  rlimit rl{};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    limit = std::min<Int64>(limit, static_cast<Int64>(rl.rlim_cur));
  // Sides beyond 2^15 are refused whatever the machine: their 8 GiB planes
  // are no picture's transform anybody could look at.
  if (need > limit || SquareSide(Width, Height) > 32768) {
    const Int64 n = SquareSide(Width, Height);
    // A limit still at the maximum means the refusal came from the side rule, so the message names
    // that rule instead of a size.
    throw EOutOfMemory("The Fourier transform of a " + std::to_string(Width) + " x " + std::to_string(Height) +
                       " picture needs " + (need == std::numeric_limits<Int64>::max() ? String("more than the address space")
                                                                                        : MiB(need)) +
                       " (" + std::to_string(n) + " x " + std::to_string(n) + " planes), more than the " +
                       (limit == std::numeric_limits<Int64>::max() ? String("largest side of 32768")
                                                                    : MiB(limit) + " available"));
  }
}

std::vector<TLKFtImage::Plane*> TLKFtImage::Planes() {
  std::vector<Plane*> planes;
  if (FImageType == lkitRGB) planes = {&FRed, &FGreen, &FBlue};
  if (FImageType == lkitGrayscale) planes = {&FGray};
  // Planes freed since the build (FreeAll) are absent: nothing may work on
  // them.
  const size_t full = 2 * static_cast<size_t>(FSize) * static_cast<size_t>(FSize);
  // A type with no planes (lkitUnknown) also yields an empty list.
  for (Plane* p : planes)
    if (FSize == 0 || p->size() != full) return {};
  return planes;
}

void TLKFtImage::FreeAll() {
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  for (Plane* p : {&FRed, &FGreen, &FBlue, &FGray}) Plane().swap(*p);
}

// The self-check matters because FreeAll would otherwise empty the source before copying. The
// tables are rebuilt from the size, not copied.
void TLKFtImage::Assign(TLKFtImage* Source) {
  if (!Source || Source == this) return;
  FreeAll();
  FSize = Source->FSize;
  if (FSize > 0) InitTables(FSize);
  FOffsetX = Source->FOffsetX;
  FOffsetY = Source->FOffsetY;
  FPictureWidth = Source->FPictureWidth;
  FPictureHeight = Source->FPictureHeight;
  OnProgress = Source->OnProgress;
  FImageType = Source->FImageType;
  FRed = Source->FRed;
  FGreen = Source->FGreen;
  FBlue = Source->FBlue;
  FGray = Source->FGray;
}

// FTableBits becomes log2 n. Example n = 8: 3 bits, so i = 1 (001) reverses to 4 (100) and i = 3
// to 6. FNorm is applied in every 1D pass, so a forward 2D transform followed by an inverse one
// returns the input unscaled.
void TLKFtImage::InitTables(Integer n) {
  FTableBits = 0;
  while ((Integer{1} << FTableBits) < n) ++FTableBits;
  FNorm = 1 / std::sqrt(static_cast<double>(n));
  FSinTable.resize(static_cast<size_t>(n));
  FBitRevTable.resize(static_cast<size_t>(n));
  for (Integer i = 0; i < n; ++i) {
    FSinTable[static_cast<size_t>(i)] = std::sin(i * kTwoPi / n);
    Integer r = 0;
    for (Integer j = 0; j < FTableBits; ++j)
      if (i & (1 << j)) r |= 1 << (FTableBits - 1 - j);
    FBitRevTable[static_cast<size_t>(i)] = r;
  }
}

// X[k] = (1/sqrt N) sum x[m] e^(sign 2 pi i k m / N), in place: bit-reversed
// reordering, then radix-2 butterflies with twiddles from the sine table.
void TLKFtImage::Transform1D(float* re, float* im, float sign) const {
  const Integer n = FSize;
  for (Integer i = 0; i < n; ++i) {
    const Integer j = FBitRevTable[static_cast<size_t>(i)];
    // Swapping only when j > i exchanges each pair once; a second swap would undo the first.
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  const Integer quarter = n / 4;
  for (Integer len = 2; len <= n; len <<= 1) {
    // stride maps the butterfly index into the full-period table. Example n = 8, len = 4: stride
    // 2, so k = 1 uses t = 2, a quarter turn.
    const Integer half = len / 2, stride = n / len;
    for (Integer k = 0; k < half; ++k) {
      const Integer t = k * stride;
      // cos from the sine table a quarter period on (n = 1, 2 have no quarter)
      const double c = n >= 4 ? FSinTable[static_cast<size_t>((t + quarter) % n)] : std::cos(kTwoPi * t / n);
      // sign picks the direction: −1 for the forward transform in BuildFT, +1 for the inverse in
      // BuildBitmap.
      const double s = sign * FSinTable[static_cast<size_t>(t)];
      const float wr = static_cast<float>(c), wi = static_cast<float>(s);
      for (Integer b = k; b < n; b += len) {
        const Integer e = b + half;
        const float xr = re[e] * wr - im[e] * wi;
        const float xi = re[e] * wi + im[e] * wr;
        re[e] = re[b] - xr;
        im[e] = im[b] - xi;
        re[b] += xr;
        im[b] += xi;
      }
    }
  }
  const float norm = static_cast<float>(FNorm);
  for (Integer i = 0; i < n; ++i) {
    re[i] *= norm;
    im[i] *= norm;
  }
}

// Rows are transformed in place. Columns are gathered into scratch arrays because their elements
// lie rowLen apart. done counts finished planes, and only the column pass reports progress,
// 100·(done·n + x)/(passes·n). Example: passes 3, n 512, done 1, x 256 gives 50.
void TLKFtImage::Transform2D(Plane& plane, float sign, Integer passes, Integer& done) {
  const Integer n = FSize;
  const size_t rowLen = 2 * static_cast<size_t>(n);
  for (Integer y = 0; y < n; ++y) {
    float* row = plane.data() + static_cast<size_t>(y) * rowLen;
    Transform1D(row, row + n, sign);
  }
  std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
  const double s = 100.0 / (static_cast<double>(passes) * n);
  for (Integer x = 0; x < n; ++x) {
    for (Integer y = 0; y < n; ++y) {
      re[static_cast<size_t>(y)] = plane[static_cast<size_t>(y) * rowLen + x];
      im[static_cast<size_t>(y)] = plane[static_cast<size_t>(y) * rowLen + n + x];
    }
    Transform1D(re.data(), im.data(), sign);
    for (Integer y = 0; y < n; ++y) {
      plane[static_cast<size_t>(y) * rowLen + x] = re[static_cast<size_t>(y)];
      plane[static_cast<size_t>(y) * rowLen + n + x] = im[static_cast<size_t>(y)];
    }
    lkfilter::Report(OnProgress, this, s * x + s * done * n);
  }
  ++done;
}

void TLKFtImage::BuildFT(TLKBitmap* Picture, TLKFtImageType Type) {
  // Clearing first means an early return, or an exception from CheckMemory, leaves no usable
  // planes.
  FreeAll();
  FImageType = lkitUnknown;
  if (!Picture || Picture->IsEmpty()) return;
  const Integer w = Picture->GetWidth(), h = Picture->GetHeight();
  CheckMemory(w, h, Type);
  TLKBitmap converted;
  TLKBitmap* pic = Picture;
  // Converting to 24-bit lets every row be read as w three-byte pixels.
  if (Picture->GetPixelFormat() != lk24RGB) {
    converted.Assign(Picture);
    converted.SetPixelFormat(lk24RGB);
    pic = &converted;
  }
  FImageType = Type;
  FPictureWidth = w;
  FPictureHeight = h;
  const Integer n = static_cast<Integer>(SquareSide(w, h));
  // Centres the picture. Example 300 x 200: n 512, offsets 106 and 156.
  FOffsetX = (n - w) / 2;
  FOffsetY = (n - h) / 2;
  // The tables are rebuilt only when the side changes.
  if (n != FSize || FSinTable.empty()) InitTables(n);
  FSize = n;
  std::vector<Plane*> planes;
  if (Type == lkitRGB) planes = {&FRed, &FGreen, &FBlue};
  if (Type == lkitGrayscale) planes = {&FGray};
  const size_t rowLen = 2 * static_cast<size_t>(n);
  for (Plane* p : planes) p->assign(rowLen * n, 0.0f);
  // The picture straight into the planes at its offset (the rest of the
  // square is black): red, green, blue, or the luminance.
  std::vector<Byte> row(static_cast<size_t>(w) * 3);
  for (Integer y = 0; y < h; ++y) {
    lkfilter::ReadRow(pic, y, row.data(), row.size());
    const size_t base = static_cast<size_t>(y + FOffsetY) * rowLen + FOffsetX;
    for (Integer x = 0; x < w; ++x) {
      const Byte* p = &row[static_cast<size_t>(x) * 3];
      if (Type == lkitRGB) {
        // Pixel bytes are blue, green, red in that order.
        FRed[base + x] = p[2];
        FGreen[base + x] = p[1];
        FBlue[base + x] = p[0];
      } else {
        FGray[base + x] = static_cast<float>(_RGBToGray(TRGB{p[0], p[1], p[2]}));
      }
    }
  }
  Integer done = 0;
  for (Plane* p : planes) {
    // Starting at 1 avoids dividing a black plane by zero. Values end in 0..1.
    float largest = 1;
    for (Integer y = 0; y < n; ++y)
      for (Integer x = 0; x < n; ++x) largest = std::max(largest, (*p)[static_cast<size_t>(y) * rowLen + x]);
    for (Integer y = 0; y < n; ++y)
      for (Integer x = 0; x < n; ++x) {
        float& v = (*p)[static_cast<size_t>(y) * rowLen + x];
        v /= largest;
        // Centring: (-1)^(x+y) moves the zero frequency to (N/2, N/2).
        if ((x + y) & 1) v = -v;
      }
    Transform2D(*p, -1, static_cast<Integer>(planes.size()), done);
  }
}

// Writes an n x n picture of log(sqrt |F|) for each plane, stretched per plane to 0..255. A single
// plane is written as grey.
void TLKFtImage::GetFTImage(TLKBitmap* Picture) {
  if (!Picture) return;
  const std::vector<Plane*> planes = Planes();
  if (planes.empty() || FSize == 0) return;
  const Integer n = FSize;
  const size_t rowLen = 2 * static_cast<size_t>(n);
  Picture->Allocate(n, n, lk24RGB);
  std::vector<Byte> out(static_cast<size_t>(n) * 3);
  auto level = [](float re, float im) {
    const float m = std::sqrt(re * re + im * im);
    return m > 0 ? std::log(std::sqrt(m)) : 0.0f;
  };
  struct Stretch {
    double lo, scale;
  };
  std::vector<Stretch> stretch;
  for (Plane* p : planes) {
    // A plane with hi equal to lo gets scale 0, so all its pixels become 0. An lo within 1e-5 of
    // zero is snapped to 0.
    double hi = -1e20, lo = 1e20;
    for (Integer y = 0; y < n; ++y)
      for (Integer x = 0; x < n; ++x) {
        const double v = level((*p)[static_cast<size_t>(y) * rowLen + x], (*p)[static_cast<size_t>(y) * rowLen + n + x]);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
      }
    if (lo > -1e-5 && lo < 1e-5) lo = 0;
    stretch.push_back({lo, hi == lo ? 0 : 255 / (hi - lo)});
  }
  for (Integer y = 0; y < n; ++y) {
    for (size_t k = 0; k < planes.size(); ++k) {
      const float* r = planes[k]->data() + static_cast<size_t>(y) * rowLen;
      for (Integer x = 0; x < n; ++x) {
        const Byte v = static_cast<Byte>(blimit(LKTrunc((level(r[x], r[n + x]) - stretch[k].lo) * stretch[k].scale)));
        if (planes.size() == 1)
          std::memset(&out[static_cast<size_t>(x) * 3], v, 3);
        else
          out[static_cast<size_t>(x) * 3 + (2 - k)] = v;  // red, green, blue into bytes 2, 1, 0
      }
    }
    lkfilter::WriteRow(Picture, y, out.data(), out.size());
  }
}

// The inverse runs on a copy, so the spectrum stays available for further edits. After the
// inverse, the values still carry the (−1)^(x+y) sign from BuildFT; fabs removes it. lo and hi
// span the whole square, black padding included.
void TLKFtImage::BuildBitmap(TLKBitmap* Picture) {
  if (!Picture) return;
  const std::vector<Plane*> planes = Planes();
  if (planes.empty() || FSize == 0) return;
  const Integer n = FSize, w = FPictureWidth, h = FPictureHeight;
  const size_t rowLen = 2 * static_cast<size_t>(n);
  // Each channel is stretched on its own; the bytes of the picture are
  // gathered channel by channel, one plane copy at a time.
  std::vector<Byte> px(static_cast<size_t>(w) * h * 3);
  Integer done = 0;
  for (size_t k = 0; k < planes.size(); ++k) {
    Plane copy = *planes[k];
    Transform2D(copy, +1, static_cast<Integer>(planes.size()), done);
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    for (Integer y = 0; y < n; ++y)
      for (Integer x = 0; x < n; ++x) {
        float& v = copy[static_cast<size_t>(y) * rowLen + x];
        v = std::fabs(v);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    const double scale = hi == lo ? 0 : 255.0 / (static_cast<double>(hi) - lo);
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) {
        // Only the picture's own area, at its offset, is read back.
        const float v = copy[static_cast<size_t>(y + FOffsetY) * rowLen + FOffsetX + x];
        const Byte b = static_cast<Byte>(blimit(LKTrunc((v - lo) * scale)));
        Byte* dst = &px[(static_cast<size_t>(y) * w + x) * 3];
        if (planes.size() == 1)
          std::memset(dst, b, 3);
        else
          dst[2 - k] = b;
      }
  }
  // Allocating after every plane is done keeps Picture untouched until all the bytes exist.
  Picture->Allocate(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y)
    lkfilter::WriteRow(Picture, y, &px[static_cast<size_t>(y) * w * 3], static_cast<size_t>(w) * 3);
}

// The corners are inclusive, in spectrum coordinates, which are the same as the pixels of
// GetFTImage. They are clamped to the square.
void TLKFtImage::ClearZone(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (X2 < X1 || Y2 < Y1 || FSize == 0) return;
  const Integer n = FSize;
  const size_t rowLen = 2 * static_cast<size_t>(n);
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, n - 1);
  Y2 = std::min(Y2, n - 1);
  for (Plane* p : Planes())
    for (Integer y = Y1; y <= Y2; ++y)
      for (Integer x = X1; x <= X2; ++x) {
        (*p)[static_cast<size_t>(y) * rowLen + x] = 0;
        (*p)[static_cast<size_t>(y) * rowLen + n + x] = 0;
      }
}

namespace {
template <typename Keep>
void ClearWhere(std::vector<std::vector<float>*> planes, Integer n, Keep&& clear) {
  const size_t rowLen = 2 * static_cast<size_t>(n);
  const Integer c = n / 2;
  for (auto* p : planes)
    for (Integer y = 0; y < n; ++y)
      for (Integer x = 0; x < n; ++x) {
        // The distance from the centre (n/2, n/2) is truncated. Example n = 8, pixel (7, 4): d =
        // 3.
        const Integer d = LKTrunc(std::sqrt(static_cast<double>(x - c) * (x - c) + static_cast<double>(y - c) * (y - c)));
        if (clear(d)) {
          (*p)[static_cast<size_t>(y) * rowLen + x] = 0;
          (*p)[static_cast<size_t>(y) * rowLen + n + x] = 0;
        }
      }
}
}  // namespace

void TLKFtImage::HiPass(Integer Radius) {
  // Clears every frequency within Radius of the centre. Radius 0 clears only the zero frequency.
  ClearWhere(Planes(), FSize, [Radius](Integer d) { return d <= Radius; });
}

void TLKFtImage::LoPass(Integer Radius) {
  // Keeps only frequencies within Radius of the centre.
  ClearWhere(Planes(), FSize, [Radius](Integer d) { return d > Radius; });
}

// Returns pointers into the planes, or null for a channel without a plane, and all null when out
// of range. They become invalid once FreeAll, BuildFT or Assign replaces the planes.
TLKComplexPixel TLKFtImage::GetComplexImage(Integer X, Integer Y) {
  TLKComplexPixel c{};
  if (X < 0 || Y < 0 || X >= FSize || Y >= FSize) return c;
  const size_t re = static_cast<size_t>(Y) * 2 * FSize + X, im = re + FSize;
  auto at = [&](Plane& p, size_t i) { return p.empty() ? nullptr : &p[i]; };
  c.RedRe = at(FRed, re);
  c.RedIm = at(FRed, im);
  c.BlueRe = at(FBlue, re);
  c.BlueIm = at(FBlue, im);
  c.GreenRe = at(FGreen, re);
  c.GreenIm = at(FGreen, im);
  c.GrayIm = at(FGray, im);
  c.GrayRe = at(FGray, re);
  return c;
}

// --- Component methods ---------------------------------------------------------

TLKFtImage* TLumerakProc::FTCreateImage(TLKFtImageType ImageType, Integer NewWidth, Integer NewHeight) {
  if (!MakeConsistentBitmap({lk24RGB})) return nullptr;
  TLKBitmap* source = GetAttachedLKBitmap();
  const Integer w = source->GetWidth(), h = source->GetHeight();
  TLKBitmap stretched;
  // Stretching happens unless both sizes are negative. A negative size is taken from the other one
  // to keep the aspect ratio. Example: 600 x 400 with NewWidth 300 and NewHeight −1 gives
  // 400·300/600 = 200.
  if (!(NewWidth < 0 && NewHeight < 0) && w > 0 && h > 0) {
    if (NewWidth < 0) NewWidth = static_cast<Integer>(static_cast<Int64>(w) * NewHeight / h);
    else if (NewHeight < 0) NewHeight = static_cast<Integer>(static_cast<Int64>(h) * NewWidth / w);
    NewWidth = std::max(NewWidth, 1);
    NewHeight = std::max(NewHeight, 1);
    // Refused before the stretched copy is made.
    TLKFtImage::CheckMemory(NewWidth, NewHeight, ImageType);
    stretched.Allocate(NewWidth, NewHeight, source->GetPixelFormat());
    _LKBmpStretchEx(source, &stretched);
    source = &stretched;
  }
  // The unique_ptr frees the object if BuildFT throws. On success the caller takes ownership
  // through release().
  auto ft = std::make_unique<TLKFtImage>();
  ft->OnProgress = OnProgress;
  ft->BuildFT(source, ImageType);
  DoFinishWork();
  return ft.release();
}

void TLumerakProc::FTConvertFrom(TLKFtImage* Ft) {
  if (!Ft || !MakeConsistentBitmap({})) return;
  Ft->BuildBitmap(GetAttachedLKBitmap());
  Update();
  DoFinishWork();
}

void TLumerakProc::FTDisplayFrom(TLKFtImage* Ft) {
  if (!Ft || !MakeConsistentBitmap({})) return;
  Ft->GetFTImage(GetAttachedLKBitmap());
  Update();
  DoFinishWork();
}
