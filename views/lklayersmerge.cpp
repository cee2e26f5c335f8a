// Layer merging: two layers of a view, the upper one optionally masked by
// the mask layer above it, composited into one 24-bit picture with alpha.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkmath.h"
#include "core/lkbwconv.h"
#include "core/lkresample.h"
#include "processing/lumerakproc.h"
#include "views/lumerakview.h"

namespace {

// A layer's pixels as the merge reads them: lk24RGB rows at the display
// size, alpha rows (nil: opaque), its opacity and place. Temporary copies
// are made where the layer's own bitmap cannot be read as it is; the layer
// itself never changes.
struct TMergeSource {
  TLKBitmap* Pixels = nullptr;
  TLKBitmap* Alpha = nullptr;
  Int64 X = 0, Y = 0;
  Integer W = 0, H = 0;
  Integer Opacity = 255;
  std::unique_ptr<TLKBitmap> Resampled, Converted;

  // Place and display size only: nothing is read or allocated yet.
  void Measure(TLKLayer* Layer) {
    TLKBitmap* b = Layer->Bitmap;
    W = Layer->GetWidth();
    H = Layer->GetHeight();
    X = Layer->PosX;
    Y = Layer->PosY;
    Opacity = std::clamp(Layer->Opacity, 0, 255);
    // An empty layer covers nothing.
    if (W <= 0 || H <= 0 || b == nullptr || b->GetWidth() <= 0 || b->GetHeight() <= 0) W = H = 0;
  }

  void Prepare(TLKLayer* Layer, TResampleFilter Filter) {
    TLKBitmap* b = Layer->Bitmap;
    if (W <= 0 || H <= 0) return;
    if (b->GetWidth() != W || b->GetHeight() != H) {
      Resampled = std::make_unique<TLKBitmap>();
      TLumerakProc proc(nullptr);
      proc.SetAttachedLKBitmap(b);
      proc.SetAutoUndo(false);
      proc.ResampleTo(Resampled.get(), W, H, Filter);
      b = Resampled.get();
    }
    Alpha = b->GetHasAlphaChannel() ? b->GetAlphaChannel() : nullptr;
    if (b->GetPixelFormat() != lk24RGB) {
      Converted = std::make_unique<TLKBitmap>(b->GetWidth(), b->GetHeight(), lk24RGB);
      if (b->GetPixelFormat() == lk1g) {
        for (Integer y = 0; y < b->GetHeight(); ++y)
          _ConvRow1To24(static_cast<const Byte*>(b->GetScanLine(y)), static_cast<Byte*>(Converted->GetScanLine(y)),
                        b->GetWidth());
      } else {
        // Other formats are converted as a whole rather than read as 1-bit
        // rows, which would run past the rows' ends.
        TLKBitmap copy;
        copy.AssignImage(b);
        copy.ConvertToPixelFormat(lk24RGB);
        copy.CopyRectTo(Converted.get(), 0, 0, 0, 0, copy.GetWidth(), copy.GetHeight());
      }
      b = Converted.get();
    }
    Pixels = b;
    // The sizes actually read (a resample may round to at least 1 pixel).
    W = std::min(W, Pixels->GetWidth());
    H = std::min(H, Pixels->GetHeight());
    if (Alpha && (Alpha->GetWidth() < W || Alpha->GetHeight() < H)) Alpha = nullptr;
  }
};

}  // namespace

namespace {

// Positions made non-negative, layer 1's first; the mask layer's place
// follows.
template <class T>
void Normalise(T& S1, T& S2, Int64& XM, Int64& YM) {
  if (S1.X < 0) { S2.X -= S1.X; XM -= S1.X; S1.X = 0; }
  if (S1.Y < 0) { S2.Y -= S1.Y; YM -= S1.Y; S1.Y = 0; }
  if (S2.X < 0) { S1.X -= S2.X; XM -= S2.X; S2.X = 0; }
  if (S2.Y < 0) { S1.Y -= S2.Y; YM -= S2.Y; S2.Y = 0; }
}

// A display size, a position or a merge far beyond what the machine holds
// (a layers file may say anything) is refused before any pixel is made:
// the merged picture with an alpha channel, and beside it the layers and
// the mask brought to their display sizes.
struct TPlace {
  Int64 X, Y, W, H;
};

bool MergeFits(const TMergeSource& Layer1, const TMergeSource& Layer2, Int64 MaskW, Int64 MaskH, bool Crop) {
  TPlace S1{Layer1.X, Layer1.Y, Layer1.W, Layer1.H}, S2{Layer2.X, Layer2.Y, Layer2.W, Layer2.H};
  Int64 xm = 0, ym = 0;
  Normalise(S1, S2, xm, ym);
  const Int64 w = std::max(S1.X + S1.W, S2.X + S2.W) - (Crop ? std::min(S1.X, S2.X) : 0);
  const Int64 h = std::max(S1.Y + S1.H, S2.Y + S2.H) - (Crop ? std::min(S1.Y, S2.Y) : 0);
  if (w <= 0 || h <= 0) return true;  // nothing to make
  std::atomic<bool> refused{false};
  TProgressRec progress;
  progress.AbortFlag = &refused;
  TLKPictureRequest request;
  request.Width = w;
  request.Height = h;
  request.BitsPerPixel = 32;
  request.WorkBytes = LKPictureBytes(S1.W, S1.H, 32) + LKPictureBytes(S2.W, S2.H, 32) + LKPictureBytes(MaskW, MaskH, 8);
  return LKAllowPicture(request, progress, "Merged layers");
}

}  // namespace

bool LKLayersMerge(TLKLayer* Layer1, TLKLayer* Layer2, TLKLayer* MaskLayer, TLKBitmap* Dest, TResampleFilter Filter,
                   TColor Background, bool Crop) {
  if (Layer1 == nullptr || Layer2 == nullptr || Dest == nullptr) return false;
  TMergeSource s1, s2;
  s1.Measure(Layer1);
  s2.Measure(Layer2);
  const bool masked = MaskLayer != nullptr && MaskLayer->Bitmap != nullptr;
  if (!MergeFits(s1, s2, masked ? MaskLayer->GetWidth() : 0, masked ? MaskLayer->GetHeight() : 0, Crop)) return false;
  s1.Prepare(Layer1, Filter);
  s2.Prepare(Layer2, Filter);

  // The mask layer as lk8g at its display size.
  std::unique_ptr<TLKBitmap> mask;
  Int64 xm = 0, ym = 0;
  if (masked) {
    mask = std::make_unique<TLKBitmap>(std::max(MaskLayer->GetWidth(), 1), std::max(MaskLayer->GetHeight(), 1), lk8g);
    mask->Fill(0);
    if (MaskLayer->Bitmap->GetWidth() > 0 && MaskLayer->Bitmap->GetHeight() > 0) {
      TLKBitmap grey;
      grey.AssignImage(MaskLayer->Bitmap);
      if (grey.GetPixelFormat() != lk8g) grey.ConvertToPixelFormat(lk8g);
      if (grey.GetWidth() == mask->GetWidth() && grey.GetHeight() == mask->GetHeight())
        grey.CopyRectTo(mask.get(), 0, 0, 0, 0, grey.GetWidth(), grey.GetHeight());
      else
        _LKBmpStretchEx(&grey, mask.get());
    }
    xm = MaskLayer->PosX;
    ym = MaskLayer->PosY;
  }

  Normalise(s1, s2, xm, ym);

  const Int64 W = std::max(s1.X + s1.W, s2.X + s2.W), H = std::max(s1.Y + s1.H, s2.Y + s2.H);
  const Int64 ox = Crop ? std::min(s1.X, s2.X) : 0, oy = Crop ? std::min(s1.Y, s2.Y) : 0;
  const Int64 dw = W - ox, dh = H - oy;
  if (dw <= 0 || dh <= 0 || dw > std::numeric_limits<Integer>::max() || dh > std::numeric_limits<Integer>::max())
    return false;
  if (Dest->GetWidth() != dw || Dest->GetHeight() != dh || Dest->GetPixelFormat() != lk24RGB)
    Dest->Allocate(static_cast<Integer>(dw), static_cast<Integer>(dh), lk24RGB);
  TLKBitmap* destAlpha = Dest->GetAlphaChannel();
  destAlpha->SetFull(false);

  const TColor bgc = ColorToRGB(Background);
  const TRGB bg{static_cast<Byte>(GetBValue(bgc)), static_cast<Byte>(GetGValue(bgc)), static_cast<Byte>(GetRValue(bgc))};
  const TLKRenderOperation op = Layer2->Operation;

  for (Int64 y = oy; y < H; ++y) {
    auto* drow = static_cast<TRGB*>(Dest->GetScanLine(static_cast<Integer>(y - oy)));
    auto* arow = static_cast<Byte*>(destAlpha->GetScanLine(static_cast<Integer>(y - oy)));
    const Int64 ly1 = y - s1.Y, ly2 = y - s2.Y, lym = y - ym;
    const bool in1y = ly1 >= 0 && ly1 < s1.H, in2y = ly2 >= 0 && ly2 < s2.H;
    const TRGB* r1 = in1y ? static_cast<const TRGB*>(s1.Pixels->GetScanLine(static_cast<Integer>(ly1))) : nullptr;
    const TRGB* r2 = in2y ? static_cast<const TRGB*>(s2.Pixels->GetScanLine(static_cast<Integer>(ly2))) : nullptr;
    const Byte* a1 = in1y && s1.Alpha ? static_cast<const Byte*>(s1.Alpha->GetScanLine(static_cast<Integer>(ly1))) : nullptr;
    const Byte* a2 = in2y && s2.Alpha ? static_cast<const Byte*>(s2.Alpha->GetScanLine(static_cast<Integer>(ly2))) : nullptr;
    const Byte* mrow = mask && lym >= 0 && lym < mask->GetHeight()
                           ? static_cast<const Byte*>(mask->GetScanLine(static_cast<Integer>(lym)))
                           : nullptr;
    for (Int64 x = ox; x < W; ++x) {
      const Int64 lx1 = x - s1.X, lx2 = x - s2.X;
      const bool in1 = in1y && lx1 >= 0 && lx1 < s1.W, in2 = in2y && lx2 >= 0 && lx2 < s2.W;
      TRGB& d = drow[x - ox];
      Byte& da = arow[x - ox];
      if (!in1 && !in2) {
        d = bg;
        da = 0;
        continue;
      }
      Integer alpha2 = 0;
      if (in2) {
        alpha2 = std::min<Integer>(a2 ? a2[lx2] : 255, s2.Opacity);
        if (mask) {
          const Int64 lxm = x - xm;
          const Integer m = mrow && lxm >= 0 && lxm < mask->GetWidth() ? mrow[lxm] : 0;
          alpha2 = std::min(alpha2, m);
        }
      }
      const Integer alpha1 = in1 ? std::min<Integer>(a1 ? a1[lx1] : 255, s1.Opacity) : 0;
      if (!in1) {
        d = r2[lx2];
        da = static_cast<Byte>(alpha2);
        continue;
      }
      if (!in2) {
        d = r1[lx1];
        da = static_cast<Byte>(alpha1);
        continue;
      }
      const TRGB p1 = r1[lx1];
      TRGB b = p1;
      LKBlend(r2[lx2], b, op);
      const double f2 = alpha2 / 255.0, k = (1 - f2) * (alpha1 / 255.0), A = f2 + k;
      if (A != 0) {
        auto mix = [&](Byte bc, Byte pc) {
          return static_cast<Byte>(std::clamp(LKRoundEven((bc * f2 + pc * k) / A), 0, 255));
        };
        d = TRGB{mix(b.b, p1.b), mix(b.g, p1.g), mix(b.r, p1.r)};
      } else {
        d = b;
      }
      da = static_cast<Byte>(std::clamp(LKRoundEven(A * 255), 0, 255));
    }
  }
  destAlpha->SyncFull();
  if (destAlpha->GetFull()) Dest->RemoveAlphaChannel();
  return true;
}

bool TLumerakView::LayersMergeTo(Integer Index1, Integer Index2, TLKBitmap* Dest) {
  // The layers are read beside no worker still writing into one of them,
  // and the indexes against the layers its posted changes left.
  FinishPartnerWork();
  return MergeLayersInto(Index1, Index2, Dest);
}

bool TLumerakView::MergeLayersInto(Integer Index1, Integer Index2, TLKBitmap* Dest) {
  const Integer a = std::min(Index1, Index2), b = std::max(Index1, Index2);
  if (a < 0 || b >= GetLayersCount()) return false;
  SyncCurrentToLayer();
  TLKLayer* mask = nullptr;
  if (b + 1 < GetLayersCount() && GetLayer(b + 1)->IsMask) mask = GetLayer(b + 1);
  return LKLayersMerge(GetLayer(a), GetLayer(b), mask, Dest, FZoomFilter, GetBackground(), a > 0);
}

void TLumerakView::LayersMerge(Integer Index1, Integer Index2, bool RemoveUpper) {
  // One wait, before the indexes are read: a second one could let posted
  // changes of the layers in between the check and the merge.
  ChangingPictures();
  const Integer lo = std::min(Index1, Index2), hi = std::max(Index1, Index2);
  // Equal indexes would free the same layer twice.
  if (lo == hi || lo < 0 || hi >= GetLayersCount()) return;
  SyncCurrentToLayer();
  auto merged = std::make_unique<TLKLayer>(this, GetLayer(Index1)->Bitmap, false);
  // A merge that could not be made changes no layer.
  if (!MergeLayersInto(Index1, Index2, merged->Bitmap)) return;
  TLKLayer* low = GetLayer(lo);
  TLKLayer* high = GetLayer(hi);
  if (lo > 0) {
    merged->PosX = std::min(low->PosX, high->PosX);
    merged->PosY = std::min(low->PosY, high->PosY);
  }
  merged->Locked = low->Locked;
  merged->BoxVisible = low->BoxVisible;
  merged->Selectable = low->Selectable;
  if (RemoveUpper) {
    if (hi + 1 < GetLayersCount() && GetLayer(hi + 1)->IsMask) {
      delete FLayers[static_cast<std::size_t>(hi + 1)];
      FLayers.erase(FLayers.begin() + hi + 1);
    }
    delete FLayers[static_cast<std::size_t>(hi)];
    FLayers.erase(FLayers.begin() + hi);
  }
  delete FLayers[static_cast<std::size_t>(lo)];
  FLayers[static_cast<std::size_t>(lo)] = merged.release();
  // The current bitmap may have been freed: nothing is written back.
  FCurrent = FLayers[static_cast<std::size_t>(lo)]->Bitmap;
  SetCurrentNone();
  SetLayersCurrent(lo);
}
