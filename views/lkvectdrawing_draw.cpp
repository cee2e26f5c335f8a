// Drawing of vector objects: one object by its kind, all objects directly
// or through the composing layer (opacity, soft shadow, 2x oversampling),
// line-end shapes, texts straight, turned or along curves, memos, rulers,
// dimension lines, angles and line labels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/lkbitmap.h"
#include "core/lkbitmappalette.h"
#include "core/lkmath.h"
#include "processing/lkshadows.h"
#include "views/lkmemolayout.h"
#include "views/lkvectdrawing.h"
#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"

namespace {

constexpr Integer kEmptyLow = 2000000000, kEmptyHigh = -2000000000;
constexpr double kDrawTwoPi = 6.283185307179586;
// Free pixels kept between two numbers of a ruler.
constexpr Integer kRulerNumberGap = 2;

void Grow(TRect& R, Integer X, Integer Y) { LKSetplim(R, X, Y); }

// A segment drawn as a two-point polygon, so that both ends are drawn.
void Segment(TCanvas* C, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  const TPoint p[2] = {{X1, Y1}, {X2, Y2}};
  C->Polygon(p);
}

// The font of a text object on the canvas: the record's height times the
// zoom (the box height when the record gives none), turned by Escapement.
void SelectTextFont(TCanvas* C, const TLKVObject& O, double ZoomY, Integer BoxHeight, Integer Escapement) {
  TFont f;
  TLKLogFont record = O.LogFont ? *O.LogFont : TLKLogFont{};
  LKLogFontToFont(record, O.PenColor, f);
  const Integer h = record.lfHeight != 0 ? LKTrunc(ZoomY * record.lfHeight) : BoxHeight;
  f.SetHeight(h == 0 ? (record.lfHeight < 0 ? -1 : 1) : h);
  f.SetOrientation(Escapement);
  C->SetFont(&f);
}

// Pen and font of rulers and angles: a solid copy pen, the record's face at
// its height over the scale (at least 3 pixels), a clear brush.
void MeasurePenAndFont(TCanvas* C, TColor Color, Integer PenWidth, const TLKLogFont* Font, double ScaleY) {
  TPen* pen = C->GetPen();
  pen->SetMode(pmCopy);
  pen->SetWidth(PenWidth);
  pen->SetStyle(psSolid);
  pen->SetColor(Color);
  TFont f;
  if (Font != nullptr) {
    LKLogFontToFont(*Font, Color, f);
    f.SetOrientation(0);
    f.SetHeight(-std::max(3, LKTruncClamp(std::abs(Font->lfHeight) / ScaleY)));
  } else {
    f.SetColor(Color);
  }
  C->SetFont(&f);
  C->GetBrush()->SetStyle(bsClear);
}

}  // namespace

Integer TLKVectDrawing::VXBmp2Scr(Integer X, bool ViewCoords, Integer M) {
  return (ViewCoords ? DrawXBmp2Scr(X) : X) * M;
}

Integer TLKVectDrawing::VYBmp2Scr(Integer Y, bool ViewCoords, Integer M) {
  return (ViewCoords ? DrawYBmp2Scr(Y) : Y) * M;
}

Integer TLKVectDrawing::AdjustCoords(TLKVObject& O, Integer& SX2, Integer& SY2, double ZoomX, double ZoomY,
                                   bool ViewCoords, Integer M) {
  // A width read from a file may be as large as a record holds: widened by
  // the zoom it is limited to the largest width there is.
  const Integer w = FZoomObjectsWidth ? LKTruncClamp(std::ceil(std::max(std::min(ZoomX, ZoomY) * O.PenWidth, 1.0)))
                                      : O.PenWidth;
  if (O.Kind == lkkBITMAP) {
    if (ZoomX != 1) SX2 = VXBmp2Scr(O.X2 + 1, ViewCoords, M) - 1;
    if (ZoomY != 1) SY2 = VYBmp2Scr(O.Y2 + 1, ViewCoords, M) - 1;
  }
  return w;
}

bool TLKVectDrawing::DrawObject(TLKVObject& O, Integer hobj, TBitmap* Target, bool DrawingAlpha, bool ViewCoords,
                              TLKBitmap* TargetLK, Integer M, bool Clip) {
  if (FAllHidden || Target == nullptr) return false;
  M = std::max(M, 1);
  double zoomX = ViewCoords ? DrawZoomX() / 100 : 1.0, zoomY = ViewCoords ? DrawZoomY() / 100 : 1.0;
  if (M > 1) {
    zoomX *= M;
    zoomY *= M;
  }
  const Integer sx1 = VXBmp2Scr(O.X1, ViewCoords, M), sy1 = VYBmp2Scr(O.Y1, ViewCoords, M);
  Integer sx2 = VXBmp2Scr(O.X2, ViewCoords, M), sy2 = VYBmp2Scr(O.Y2, ViewCoords, M);
  if (O.BoxHighLight) O.PenWidth = 1;
  const Integer w = AdjustCoords(O, sx2, sy2, zoomX, zoomY, ViewCoords, M);
  TCanvas* C = Target->GetCanvas();
  TPen* pen = C->GetPen();
  TBrush* brush = C->GetBrush();
  pen->SetColor(O.PenColor);
  pen->SetStyle(O.PenStyle);
  pen->SetWidth(w);
  pen->SetMode(pmCopy);
  O.DrawnRect = TRect{kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh};
  O.DrawnMargin = w;
  if (!O.Style.Contains(lkvsVisible)) return false;
  if (Clip) {
    const TRect v = DrawClipRect();
    if (!_RectXRect(sx1, sy1, sx2, sy2, v.Left * M, v.Top * M, v.Right * M, v.Bottom * M)) return false;
  }
  bool handled = false;
  if (OnBeforeDrawObject) {
    OnBeforeDrawObject(DrawSender(), hobj, Target, TRect{sx1, sy1, sx2, sy2}, DrawingAlpha, handled);
    Grow(O.DrawnRect, sx1, sy1);
    Grow(O.DrawnRect, sx2, sy2);
  }
  if (!handled) {
    ++FDrawnCount;
    brush->SetColor(O.BrushColor);
    brush->SetStyle(O.BrushStyle);
    Grow(O.DrawnRect, sx1, sy1);
    Grow(O.DrawnRect, sx2, sy2);
    switch (O.Kind) {
      case lkkLINE:
      case lkkLINELABEL: {
        // A wide line is a solid stroke with round ends whatever the pen's
        // style; the line-end shapes and the label frame take that pen too.
        if (w > 1) pen->SetStyle(psSolid);
        Segment(C, sx1, sy1, sx2, sy2);
        const Integer shw = LKTruncClamp(O.ShapeWidth * zoomX), shh = LKTruncClamp(O.ShapeHeight * zoomY);
        DrawLineShape(O, C, sx1, sy1, sx2, sy2, O.BeginShape, shw, shh, O.DrawnRect);
        DrawLineShape(O, C, sx2, sy2, sx1, sy1, O.EndShape, shw, shh, O.DrawnRect);
        if (O.Kind == lkkLINELABEL) DrawObjectLineLabel(C, sx1, sy1, sx2, sy2, O, zoomY, O.DrawnRect);
        break;
      }
      case lkkBOX:
        if (O.BoxHighLight) {
          // A marker pen: the picture shows through, tinted by the brush.
          const Integer W = Target->GetWidth(), H = Target->GetHeight();
          const Integer l = std::max(std::min(sx1, sx2), 0), r = std::min(std::max(sx1, sx2), W - 1);
          const Integer t = std::max(std::min(sy1, sy2), 0), b = std::min(std::max(sy1, sy2), H - 1);
          const TColor c = ColorToRGB(O.BrushColor);
          const Byte cb = GetBValue(c), cg = GetGValue(c), cr = GetRValue(c);
          if (l <= r && t <= b) {
            if (Target->GetPixelFormat() == pf24bit) {
              for (Integer y = t; y <= b; ++y) {
                Byte* p = Target->ScanLine(y) + static_cast<std::size_t>(l) * 3;
                for (Integer x = l; x <= r; ++x, p += 3) {
                  p[0] &= cb;
                  p[1] &= cg;
                  p[2] &= cr;
                }
              }
            } else if (Target->GetPixelFormat() == pf8bit) {
              for (Integer y = t; y <= b; ++y) std::memset(Target->ScanLine(y) + l, cr, static_cast<std::size_t>(r - l + 1));
            }
            Target->Modify();
          }
        } else {
          C->Rectangle(sx1, sy1, sx2 + 1, sy2 + 1);
        }
        break;
      case lkkELLIPSE:
        C->Ellipse(sx1, sy1, sx2 + 1, sy2 + 1);
        break;
      case lkkARC: {
        const double hw = (sx2 - sx1) / 2.0, hh = (sy2 - sy1) / 2.0;
        C->Arc(sx1, sy1, sx2 + 1, sy2 + 1, sx1 + LKTruncClamp(hw + std::cos(O.ArcStartingAngle) * hw),
               sy1 + LKTruncClamp(hh + std::sin(O.ArcStartingAngle) * hh),
               sx1 + LKTruncClamp(hw + std::cos(O.ArcEndingAngle) * hw),
               sy1 + LKTruncClamp(hh + std::sin(O.ArcEndingAngle) * hh));
        break;
      }
      case lkkBITMAP:
        DrawBitmapObject(Target, O, w, TargetLK, sx1, sy1, sx2, sy2);
        break;
      case lkkTEXT:
      case lkkMEMO:
        if (O.Kind == lkkMEMO && O.MemoHasBitmap && !DrawingAlpha)
          DrawBitmapObject(Target, O, w, TargetLK, sx1, sy1, sx2, sy2);
        DrawObjectText(C, sx1, sy1, sx2, sy2, O, hobj, zoomX, zoomY, DrawingAlpha, O.DrawnRect);
        break;
      case lkkRULER: {
        const TRect ends{O.X1, O.Y1, O.X2, O.Y2};
        DrawRuler(C, sx1, sy1, sx2, sy2, O.RulerUnit, O.PenColor, O.PenWidth, O.RulerType, 1 / zoomX, 1 / zoomY,
                  O.DrawnRect, O.LogFont ? &*O.LogFont : nullptr, &ends);
        break;
      }
      case lkkPOLYLINE:
        if ((O.PolyBox.Left != O.PolyBox.Right || O.PolyBox.Top != O.PolyBox.Bottom) && !O.PolyPoints.empty()) {
          double zx, zy;
          CalcZxZyPolyline(O, zx, zy);
          O.ScreenPoints.resize(O.PolyPoints.size());
          for (std::size_t i = 0; i < O.PolyPoints.size(); ++i) {
            const TPoint& p = O.PolyPoints[i];
            TPoint& s = O.ScreenPoints[i];
            s.X = VXBmp2Scr(LKRoundEven((p.X - O.PolyBox.Left) * zx) + O.X1, ViewCoords, M);
            s.Y = VYBmp2Scr(LKRoundEven((p.Y - O.PolyBox.Top) * zy) + O.Y1, ViewCoords, M);
            Grow(O.DrawnRect, s.X, s.Y);
          }
          if (O.PolylineClosed)
            C->Polygon(O.ScreenPoints);
          else
            C->Polyline(O.ScreenPoints);
          if (M != 1)
            for (TPoint& s : O.ScreenPoints) {
              s.X /= M;
              s.Y /= M;
            }
        }
        break;
      case lkkANGLE:
        DrawAngle(C, O.AnglePoints, O.PenColor, O.PenWidth, O.DrawnRect, ViewCoords, M, 1 / zoomX, 1 / zoomY,
                  O.LogFont ? &*O.LogFont : nullptr);
        break;
      default:
        break;
    }
  }
  if (OnAfterDrawObject) {
    bool h2 = false;
    OnAfterDrawObject(DrawSender(), hobj, Target, TRect{sx1, sy1, sx2, sy2}, DrawingAlpha, h2);
    Grow(O.DrawnRect, sx1, sy1);
    Grow(O.DrawnRect, sx2, sy2);
  }
  return true;
}

void TLKVectDrawing::DrawBitmapObject(TBitmap* Target, TLKVObject& O, Integer PenWidth, TLKBitmap* TargetLK,
                                    Integer SX1, Integer SY1, Integer SX2, Integer SY2) {
  TCanvas* C = Target->GetCanvas();
  TLKBitmap* pic = GetBitmap(O.BitmapIdx);
  if (pic == nullptr || pic->IsEmpty()) {
    // A missing picture shows as a crossed box.
    C->MoveTo(SX1, SY1);
    C->LineTo(SX2, SY2);
    C->MoveTo(SX2, SY1);
    C->LineTo(SX1, SY2);
    const TBrushStyle keep = C->GetBrush()->GetStyle();
    C->GetBrush()->SetStyle(bsClear);
    C->Rectangle(SX1, SY1, SX2 + 1, SY2 + 1);
    C->GetBrush()->SetStyle(keep);
    return;
  }
  const Integer l = std::min(SX1, SX2), r = std::max(SX1, SX2), t = std::min(SY1, SY2), b = std::max(SY1, SY2);
  const TResampleFilter filter = FFastPicture ? rfNone : FBitmapFilter;
  const Integer opacity = std::clamp(O.Transparency, 0, 255);
  if (TargetLK != nullptr) {
    pic->StretchRectTo(TargetLK, l, t, r - l + 1, b - t + 1, 0, 0, pic->GetWidth(), pic->GetHeight(), filter, opacity);
  } else {
    void** rows = nullptr;
    Integer* cols = nullptr;
    Integer* rowIdx = nullptr;
    pic->RenderToTBitmap(Target, rows, cols, rowIdx, nullptr, l, t, r - l + 1, b - t + 1, 0, 0, pic->GetWidth(),
                         pic->GetHeight(), true, false, opacity, filter, true, lklNormal);
  }
  // The border goes on after the picture, which fills the whole box and
  // would otherwise cover it; it is opaque in a target with an alpha
  // channel whatever the picture's opacity.
  if (O.BitmapBorder && Target->GetPixelFormat() == pf24bit) {
    const TColor c = ColorToRGB(O.PenColor);
    const Byte px[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
    const Integer W = Target->GetWidth(), H = Target->GetHeight();
    TLKBitmap* alpha = TargetLK != nullptr && TargetLK->GetHasAlphaChannel() ? TargetLK->GetAlphaChannel() : nullptr;
    // Pixels of the box within PenWidth of its edge, only where the box
    // meets the target: a box reaching far off the target costs no more
    // than its visible rows.
    auto span = [&](Integer y, Int64 x0, Int64 x1) {
      x0 = std::max<Int64>(x0, 0);
      x1 = std::min<Int64>(x1, W - 1);
      for (Int64 x = x0; x <= x1; ++x) {
        std::memcpy(Target->ScanLine(y) + static_cast<std::size_t>(x) * 3, px, 3);
        if (alpha) alpha->SetAlpha(static_cast<Integer>(x), y, 255);
      }
    };
    const Int64 pw = std::max<Integer>(PenWidth, 0);
    for (Integer y = std::max(t, 0); y <= std::min(b, H - 1); ++y) {
      if (std::min<Int64>(Int64{y} - t, Int64{b} - y) < pw) {
        span(y, l, r);
      } else {
        span(y, l, std::min<Int64>(Int64{l} + pw - 1, r));
        span(y, std::max<Int64>(Int64{r} - pw + 1, l), r);
      }
    }
    Target->Modify();
  }
}

void TLKVectDrawing::DrawLineShape(TLKVObject&, TCanvas* C, Integer EX, Integer EY, Integer OX, Integer OY,
                                 TLKShape Shape, Integer W, Integer H, TRect& DrawnRect) {
  TPoint t[3];
  if (!LKLineShapeTriangle(EX, EY, OX, OY, Shape, W, H, t)) return;
  const Integer keep = C->GetPen()->GetWidth();
  C->Polygon(t);
  C->GetPen()->SetWidth(keep);
  for (const TPoint& p : t) Grow(DrawnRect, p.X, p.Y);
}

void TLKVectDrawing::DrawObjectAll(TBitmap* Target, bool InBitmapCoords, bool Antialias, Integer hobj) {
  if (FAllHidden || Target == nullptr || Target->GetEmpty()) return;
  const Integer f = Antialias ? 2 : 1;
  const bool view = !InBitmapCoords;
  std::vector<Integer> list = hobj >= 0 ? std::vector<Integer>{hobj} : FOrder;
  if (!FGraphicRender || FOrder.empty()) {
    for (Integer h : list)
      if (TLKVObject* o = GetObj(h)) DrawObject(*o, h, Target, false, view, nullptr, 1, view);
    return;
  }
  if (Target->GetPixelFormat() != pf24bit) Target->SetPixelFormat(pf24bit);
  const Integer W = Target->GetWidth(), H = Target->GetHeight(), LW = W * f, LH = H * f;
  if (!FLayer || FLayer->GetWidth() != LW || FLayer->GetHeight() != LH) {
    FLayer = std::make_unique<TLKBitmap>();
    FLayer->SetLocation(lkTBitmap);
    FLayer->Allocate(LW, LH, lk24RGB);
    FLayer->GetAlphaChannel()->Fill(0);
    FLayerAlpha = std::make_unique<TBitmap>(LW, LH, pf8bit);
    LKSetGrayPalette(FLayerAlpha.get());
    for (Integer y = 0; y < LH; ++y) std::memset(FLayerAlpha->ScanLine(y), 0, static_cast<std::size_t>(LW));
  }
  TBitmap* layerBmp = FLayer->GetVclBitmap();
  TLKBitmap* alpha = FLayer->GetAlphaChannel();
  TLKBitmap targetLK;
  // The rectangle of the layer an object's drawing reported, widened by its
  // pen margin, limited to the layer (right and bottom excluded).
  const auto composeArea = [&](const TLKVObject& O) {
    const auto limit = [](Int64 V, Integer Last) { return static_cast<Integer>(std::clamp<Int64>(V, 0, Last)); };
    Integer x1 = limit(Int64{O.DrawnRect.Left} - O.DrawnMargin, LW - 1);
    Integer y1 = limit(Int64{O.DrawnRect.Top} - O.DrawnMargin, LH - 1);
    Integer x2 = limit(Int64{O.DrawnRect.Right} + O.DrawnMargin, LW - 1);
    Integer y2 = limit(Int64{O.DrawnRect.Bottom} + O.DrawnMargin, LH - 1);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return TRect{x1, y1, x1 + std::min(x2 - x1 + 1, LW), y1 + std::min(y2 - y1 + 1, LH)};
  };
  // Copies R between the alpha channel and the grey drawing bitmap.
  const auto copyRows = [&](const TRect& R, TLKBitmap* Channel, TBitmap* Grey, bool ToGrey) {
    for (Integer y = R.Top; y < R.Bottom; ++y) {
      Byte* c = static_cast<Byte*>(Channel->GetScanLine(y)) + R.Left;
      Byte* g = Grey->ScanLine(y) + R.Left;
      std::memcpy(ToGrey ? g : c, ToGrey ? c : g, static_cast<std::size_t>(R.Width()));
    }
  };
  const auto clearAlpha = [&](const TRect& R) {
    const Integer l = std::max(R.Left, 0), r = std::min(R.Right, LW);
    for (Integer y = std::max(R.Top, 0); y < std::min(R.Bottom, LH); ++y)
      if (l < r) std::memset(static_cast<Byte*>(alpha->GetScanLine(y)) + l, 0, static_cast<std::size_t>(r - l));
  };
  for (Integer h : list) {
    TLKVObject* o = GetObj(h);
    if (o == nullptr) continue;
    TRect clearAfter{0, 0, 0, 0};
    if (Antialias) {
      TCanvas* lc = layerBmp->GetCanvas();
      lc->GetBrush()->SetStyle(bsSolid);
      lc->GetBrush()->SetColor(o->PenColor);
      lc->FillRect(TRect{0, 0, LW, LH});
    }
    if (o->BoxHighLight) {
      // The picture under the box goes into the layer for the highlighter.
      // Corners set the other way round (SetObjRect keeps them so) cover the
      // same box: the highlighter tints from the lesser to the greater.
      Integer x1 = std::min(o->X1, o->X2), y1 = std::min(o->Y1, o->Y2);
      Integer x2 = std::max(o->X1, o->X2), y2 = std::max(o->Y1, o->Y2);
      Integer L = 0, T = 0, R = 0, B = 0;
      for (Integer guard = 0; guard < 4000000; ++guard) {
        L = VXBmp2Scr(x1, view, f);
        T = VYBmp2Scr(y1, view, f);
        R = VXBmp2Scr(x2 + 1, view, f);
        B = VYBmp2Scr(y2 + 1, view, f);
        if (L < 0 && x1 < x2) ++x1;
        else if (T < 0 && y1 < y2) ++y1;
        else if (R / f > W && x2 > x1) --x2;
        else if (B / f > H && y2 > y1) --y2;
        else break;
      }
      if (L > R) std::swap(L, R);
      if (T > B) std::swap(T, B);
      targetLK.EncapsulateTBitmap(Target, true);
      // R and B lie just past the box: the copy takes the box's own columns
      // and rows, up to the picture's last, at f layer pixels each.
      targetLK.StretchRectTo(FLayer.get(), L, T, R - L, B - T, L / f, T / f, (R - L) / f, (B - T) / f, rfNone, 255);
      targetLK.RemoveAlphaChannel();
      // The copy gave the layer's alpha channel full opacity there; the
      // object's own drawing decides it.
      clearAlpha(TRect{L, T, R, B});
    }
    if (!DrawObject(*o, h, layerBmp, false, view, FLayer.get(), f, view)) continue;
    if (o->Kind != lkkBITMAP) {
      // The second drawing gives every pixel the object covers its opacity
      // in the alpha channel. It goes onto a grey copy of the channel's
      // area, so that it draws over the alpha a memo's picture has just
      // written, and only that area comes back: whatever the grey bitmap
      // holds elsewhere (an earlier object's drawing beyond its area) is
      // never composed.
      const TRect a = composeArea(*o);
      copyRows(a, alpha, FLayerAlpha.get(), true);
      const TColor keepPen = o->PenColor, keepBrush = o->BrushColor, keepLabel = o->LabelBrushColor;
      const Byte t = static_cast<Byte>(std::clamp(o->Transparency, 0, 255));
      o->PenColor = o->BrushColor = o->LabelBrushColor = RGB(t, t, t);
      DrawObject(*o, h, FLayerAlpha.get(), true, view, nullptr, f, view);
      o->PenColor = keepPen;
      o->BrushColor = keepBrush;
      o->LabelBrushColor = keepLabel;
      copyRows(a, alpha, FLayerAlpha.get(), false);
      clearAfter = a;
    }
    const TRect area = composeArea(*o);
    Integer x1 = area.Left, y1 = area.Top, w = area.Width(), hh = area.Height();
    if (o->SoftShadow && o->SoftShadow->Enabled) {
      // Offsets read from a file may be as large as a record holds.
      const Integer ox = LKTruncClamp(static_cast<double>(o->SoftShadow->OffsetX) * f),
                    oy = LKTruncClamp(static_cast<double>(o->SoftShadow->OffsetY) * f);
      const Integer v = std::max(0, _LKAddSoftShadowRect(FLayer.get(), o->SoftShadow->Radius * f, ox, oy, x1, y1,
                                                         x1 + w - 1, y1 + hh - 1));
      w = std::min(w + 2 * v, LW);
      hh = std::min(hh + 2 * v, LH);
      x1 = std::max(x1 - v, 0);
      y1 = std::max(y1 - v, 0);
      w = std::min(w, LW - x1);
      hh = std::min(hh, LH - y1);
    }
    alpha->SetFull(false);
    void** rows = nullptr;
    Integer* cols = nullptr;
    Integer* rowIdx = nullptr;
    if (f == 1)
      FLayer->RenderToTBitmap(Target, rows, cols, rowIdx, nullptr, x1, y1, w, hh, x1, y1, w, hh, true, false, 255,
                              rfNone, true, lklNormal);
    else
      FLayer->RenderToTBitmap(Target, rows, cols, rowIdx, nullptr, x1 / 2, y1 / 2, w / 2, hh / 2, x1, y1, w, hh, true,
                              false, 255, rfTriangle, true, lklNormal);
    // Leave the alpha channel clear for the next object: only these areas
    // were written.
    clearAlpha(TRect{x1, y1, x1 + w, y1 + hh});
    clearAlpha(clearAfter);
  }
  Target->Modify();
}

void TLKVectDrawing::DrawObjectText(TCanvas* C, Integer SX1, Integer SY1, Integer SX2, Integer SY2, TLKVObject& O,
                                    Integer hobj, double ZoomX, double ZoomY, bool DrawingAlpha, TRect& DrawnRect) {
  (void)ZoomX;  // the font follows the vertical zoom; widths come from it
  if (O.Kind != lkkTEXT && O.Kind != lkkMEMO) return;
  if (O.Kind == lkkTEXT && !O.Text) return;
  if (DrawsEditorOver(hobj)) {  // the editor shows the text
    C->GetBrush()->SetStyle(bsClear);
    C->Rectangle(SX1 - 1, SY1 - 1, SX2 + 2, SY2 + 2);
    return;
  }
  if (O.Kind == lkkMEMO) {
    // The opacity drawing leaves the characters' colours to the canvas's
    // font: every character takes the pen's colour (the object's opacity
    // as grey), not whatever colour the font last held.
    TFont* font = C->GetFont();
    const TColor fontColor = font->GetColor();
    if (DrawingAlpha) font->SetColor(O.PenColor);
    DrawMemo(O, hobj, C, std::min(SX1, SX2), std::min(SY1, SY2), ZoomY, DrawingAlpha);
    if (DrawingAlpha) font->SetColor(fontColor);
    return;
  }
  // The canvas gets its font back, whatever the text put on it.
  TFont canvasFont;
  canvasFont.Assign(C->GetFont());
  DrawTextObject(O, C, SX1, SY1, SX2, SY2, ZoomY, DrawnRect);
  C->SetFont(&canvasFont);
}

void TLKVectDrawing::DrawTextObject(TLKVObject& O, TCanvas* C, Integer SX1, Integer SY1, Integer SX2,
                                    Integer SY2, double ZoomY, TRect& DrawnRect) {
  const String text = LKAnsiToUtf8(*O.Text);
  const Integer escapement = O.LogFont ? O.LogFont->lfEscapement : 0;
  SelectTextFont(C, O, ZoomY, SY2 - SY1, escapement);
  TBrush* brush = C->GetBrush();
  if (O.CurvePoints.empty()) {
    const double theta = escapement / 10.0 * std::numbers::pi / 180, cs = std::cos(theta), sn = std::sin(theta);
    // The extent of the unturned text.
    TFont* font = C->GetFont();
    font->SetOrientation(0);
    const TSize e = C->TextExtent(text);
    font->SetOrientation(escapement);
    const double W = e.cx, H = e.cy, BW = SX2 - SX1, BH = SY2 - SY1;
    const Integer dy = LKTrunc(BH - cs * H + sn * W) / 2;
    Integer dx;
    switch (O.TextAlign) {
      case lkjLeft: dx = std::abs(LKTrunc(sn * H)); break;
      case lkjRight: dx = LKTrunc(BW - cs * W); break;
      default: dx = LKTrunc(BW - cs * W - sn * H) / 2;
    }
    C->Rectangle(SX1, SY1, SX2 + 1, SY2 + 1);
    brush->SetStyle(bsClear);
    C->TextRect(TRect{SX1, SY1, SX2 + 1, SY2 + 1}, SX1 + dx, SY1 + dy, text);
    return;
  }
  if (O.Text->empty()) return;
  // Along the curve: the characters evenly spaced from its first point.
  brush->SetStyle(bsClear);
  const double W = std::abs(SX2 - SX1), H = std::abs(SY2 - SY1);
  const Integer left = std::min(SX1, SX2), top = std::min(SY1, SY2);
  const std::vector<TLKDPoint>& pts = O.CurvePoints;
  double length = 0;
  for (std::size_t i = 1; i < pts.size(); ++i)
    length += std::hypot((pts[i].X - pts[i - 1].X) * W, (pts[i].Y - pts[i - 1].Y) * H);
  const std::size_t count = O.Text->size();
  // At least a pixel apart, or a short curve would never move on.
  const double spacing = std::max<double>(1, LKTrunc(length / static_cast<double>(count)));
  std::size_t next = 0;
  double px = pts[0].X * W, py = pts[0].Y * H, d = 0;
  for (std::size_t i = 1; i < pts.size() && next < count; ++i) {
    const double ex = pts[i].X * W, ey = pts[i].Y * H;
    d += std::hypot(ex - pts[i - 1].X * W, ey - pts[i - 1].Y * H);
    while (d >= spacing && next < count) {
      const double nx = px + (ex - px) * spacing / d, ny = py + (ey - py) * spacing / d;
      Integer a = O.CurveCharRot;
      if (a == -10) {
        const double dx = nx - px, dy = ny - py;
        if (std::abs(dx) < 0.01)
          a = dy > 0 ? 2700 : 900;
        else
          a = LKTrunc(std::atan(-dy / dx) * 180 / std::numbers::pi * 10 + 0.5) + (px > nx ? 1800 : 0);
      }
      C->GetFont()->SetOrientation(a);
      // The character's baseline centre sits on the curve.
      const String ch = LKAnsiToUtf8(std::string(1, (*O.Text)[next]));
      C->GetFont()->SetOrientation(0);
      const TSize e = C->TextExtent(ch);
      C->GetFont()->SetOrientation(a);
      const double r = a / 10.0 * std::numbers::pi / 180, cs = std::cos(r), sn = std::sin(r);
      const double ox = e.cx / 2.0, oy = e.cy * 0.8;  // to the baseline centre, unturned
      const Integer x = left + LKTrunc(px - (cs * ox + sn * oy));
      const Integer y = top + LKTrunc(py - (-sn * ox + cs * oy));
      C->TextOut(x, y, ch);
      Grow(DrawnRect, left + LKTrunc(px) - e.cx, top + LKTrunc(py) - e.cy);
      Grow(DrawnRect, left + LKTrunc(px) + e.cx, top + LKTrunc(py) + e.cy);
      ++next;
      d -= spacing;
      px = nx;
      py = ny;
    }
    // P stays where the last character put it; d keeps what is left.
  }
}

void TLKVectDrawing::ConfigureMemo(TLKMemoLayout& C, TLKVObject& O, double Zoom) {
  C.Margins[0] = O.MemoMarginLeft;
  C.Margins[1] = O.MemoMarginTop;
  C.Margins[2] = O.MemoMarginRight;
  C.Margins[3] = O.MemoMarginBottom;
  TFont* f = C.GetDefaultFont();
  // What the layout measured in: a change of it makes the open editor
  // measure its text again.
  const String face = f->GetName();
  const Integer height = f->GetHeight();
  const TFontStyles styles = f->GetStyle();
  const Integer fixedHeight = C.FixedLineHeight;
  if (O.LogFont) LKLogFontToFont(*O.LogFont, O.PenColor, *f);
  else f->SetColor(O.PenColor);
  C.GetDefaultCharBrush()->SetColor(O.BrushColor);
  C.GetDefaultCharBrush()->SetStyle(O.BrushStyle);
  C.GetControlBrush()->SetColor(O.BrushColor);
  C.GetControlBrush()->SetStyle(O.BrushStyle);
  C.DefaultAlign = O.TextAlign;
  if (C.GetFontLocked() != O.FontLocked) C.SetFontLocked(O.FontLocked);
  C.AutoGrow = O.TextAutoSize;
  C.LineSpace = O.MemoLineSpace;
  C.GetBorderPen()->SetColor(O.MemoBorderColor);
  C.GetBorderPen()->SetStyle(O.MemoBorderStyle);
  C.FixedLineHeight = O.MemoFixedHeight;
  const bool measuresChanged = f->GetName() != face || f->GetHeight() != height || !(f->GetStyle() == styles) ||
                               C.FixedLineHeight != fixedHeight;
  if (C.Zoom != Zoom || measuresChanged) {
    C.Zoom = Zoom;
    C.ResetLayout();
  }
}

void TLKVectDrawing::DrawMemo(TLKVObject& O, Integer hobj, TCanvas* C, Integer SX1, Integer SY1, double Zoom,
                            bool DrawingAlpha) {
  TLKMemoLayout t;
  ConfigureMemo(t, O, Zoom);
  t.IgnoreColors = DrawingAlpha;
  t.Collect = hobj == FFormatting;
  t.Rich.Text = O.Text.value_or(std::string());
  t.Rich.StyleIndex = O.MemoCharIndex;
  t.Rich.Styles = O.MemoCharInfos;
  t.Init();
  // A font whose ascent passes its height less its internal leading puts a
  // first line's character cells above the box; the picture there is not
  // the memo's to paint, so drawing keeps to the box.
  const Integer W = O.X2 - O.X1 + 1, H = O.Y2 - O.Y1 + 1;
  const bool clipped = C->HasClipRect();
  const TRect before = C->GetClipRect();
  const TRect box{SX1, SY1, SX1 + LKRoundEven(W * Zoom), SY1 + LKRoundEven(H * Zoom)};
  C->SetClipRect(TRect{std::max(box.Left, before.Left), std::max(box.Top, before.Top),
                       std::min(box.Right, before.Right), std::min(box.Bottom, before.Bottom)});
  t.PaintTo(C, SX1, SY1, W, H);
  if (clipped)
    C->SetClipRect(before);
  else
    C->ResetClipRect();
  if (t.Collect) FFormatted = t.GetCollected();
}

void TLKVectDrawing::CalcCoef(double& CX, double& CY, TLKUnits Unit) {
  LKVectCalcCoef(Unit, GetDrawingDpiX(), GetDrawingDpiY(), FScale, CX, CY);
}

void TLKVectDrawing::CalcZxZyPolyline(TLKVObject& O, double& ZX, double& ZY) {
  LKPolylineFactors(O.PolyBox, O.X1, O.Y1, O.X2, O.Y2, ZX, ZY);
}

Integer TLKVectDrawing::CountAnglePoints(const TPoint* Points) {
  Integer n = 0;
  while (n < 3 && Points[n].X != LKAngleUnset) ++n;
  return n;
}

void TLKVectDrawing::DrawAngle(TCanvas* C, const TPoint* P, TColor Color, Integer PenWidth, TRect& DrawnRect,
                             bool ViewCoords, Integer M, double ScaleX, double ScaleY, const TLKLogFont* Font) {
  (void)ScaleX;
  const Integer n = CountAnglePoints(P);
  if (n == 0) return;
  MeasurePenAndFont(C, Color, PenWidth, Font, ScaleY);
  TPoint s[3];
  for (Integer i = 0; i < n; ++i) {
    s[i] = TPoint{VXBmp2Scr(P[i].X, ViewCoords, M), VYBmp2Scr(P[i].Y, ViewCoords, M)};
    LKSetplim(DrawnRect, s[i].X, s[i].Y);
  }
  C->MoveTo(s[0].X, s[0].Y);
  for (Integer i = 1; i < n; ++i) C->LineTo(s[i].X, s[i].Y);
  if (n == 3) {
    const std::string text = LKFormatFixed(LKAngleDegrees(P[0], P[1], P[2]), FFloatPrecision, FFloatDigits) + "\xC2\xB0";
    C->TextOut(s[1].X, s[1].Y, text);
    const TSize ext = C->TextExtent(text);
    LKSetplim(DrawnRect, s[1].X + ext.cx, s[1].Y + ext.cy);
    const Integer r = std::min(LKTruncClamp(_DistPoint2Point(s[1].X, s[1].Y, s[2].X, s[2].Y)) / 4,
                               LKTruncClamp(_DistPoint2Point(s[1].X, s[1].Y, s[0].X, s[0].Y)) / 4);
    if (r > 0) {
      C->Arc(s[1].X - r, s[1].Y - r, s[1].X + r, s[1].Y + r, s[0].X, s[0].Y, s[2].X, s[2].Y);
      LKSetplim(DrawnRect, s[1].X - r, s[1].Y - r);
      LKSetplim(DrawnRect, s[1].X + r, s[1].Y + r);
    }
  }
}

void TLKVectDrawing::DrawRuler(TCanvas* C, Integer X1, Integer Y1, Integer X2, Integer Y2, TLKUnits Unit, TColor Color,
                             Integer PenWidth, TLKVRulerType Type, double ScaleX, double ScaleY, TRect& DrawnRect,
                             const TLKLogFont* Font, const TRect* BitmapEnds) {
  if (X1 == X2 && Y1 == Y2) return;
  if (!(ScaleX > 0) || !(ScaleY > 0)) return;
  MeasurePenAndFont(C, Color, PenWidth, Font, ScaleY);
  TFont font;
  font.Assign(C->GetFont());
  const double L = _DistPoint2Point(X1, Y1, X2, Y2);
  const double ux = (X2 - X1) / L, uy = (Y2 - Y1) / L;
  // q: the direction ticks and numbers stand out to; the ruler's steps run
  // along (-sin q, cos q) (or its opposite when the line runs left). It is
  // taken from the line's direction itself, so that a level line gets the
  // same q as a line slanting ever so slightly: an angle measured against
  // the horizontal would read 0 there instead of a straight angle and turn
  // the steps back past the first end.
  const double q = X2 < X1 ? std::atan2(ux, -uy) : std::atan2(-ux, uy);
  const bool downRightOrUpLeft = (X2 > X1 && Y2 > Y1) || (X2 < X1 && Y2 < Y1);
  C->MoveTo(X1, Y1);
  C->LineTo(X2, Y2);
  LKSetplim(DrawnRect, X1, Y1);
  LKSetplim(DrawnRect, X2, Y2);
  double cx, cy;
  CalcCoef(cx, cy, Unit);
  if (Type == lkrtRULER) {
    const double dx = 1 / (ScaleX * cx * 10), dy = 1 / (ScaleY * cy * 10);
    const double a = X2 < X1 ? std::sin(q) : -std::sin(q), b = X2 < X1 ? -std::cos(q) : std::cos(q);
    const double spacing = std::hypot(dx * a, dy * b);
    if (!(spacing > 0) || !std::isfinite(spacing)) return;
    const Integer bl = std::min(X1, X2), br = std::max(X1, X2), bt = std::min(Y1, Y2), bb = std::max(Y1, Y2);
    const double cq = std::cos(q), sq = std::sin(q);
    const Integer hText = C->TextHeight("0");
    const auto basePoint = [&](Int64 K) {
      return TPoint{X1 + LKTruncClamp(K * dx * a), Y1 + LKTruncClamp(K * dy * b)};
    };
    // Steps k = 0, s, 2s ... while the previous point lies within the line;
    // Visit(k, base point) is called for those inside its bounding box.
    const auto walk = [&](Int64 Step, const auto& Visit) {
      double prev = 0;
      for (Int64 k = 0, n = 0; prev < L && n < 10000000; k += Step, ++n) {
        const TPoint p = basePoint(k);
        prev = _DistPoint2Point(X1, Y1, p.X, p.Y);
        if (p.X < bl || p.X > br || p.Y < bt || p.Y > bb) continue;
        if (!Visit(k, p)) return;
      }
    };
    // A number's box: its top-left corner beside the outer end a long tick
    // has there, so that the numbers stand in one row.
    const Integer longHalf = LKTruncClamp(12 / ScaleY);
    const auto numberBox = [&](Int64 K, const TPoint& P) {
      const std::string text = std::to_string(K / 10);
      const Integer hl = longHalf;
      const Integer tx = P.X + LKTruncClamp(hl * cq), ty = P.Y + LKTruncClamp(hl * sq);
      const Integer H2 = 2 * hText, Cw = C->TextWidth(text) / 2;
      Integer X, Y;
      if (downRightOrUpLeft) {
        X = LKTruncClamp(H2 * cq + tx - 2 * Cw * cq + Cw * sq);
        Y = LKTruncClamp(H2 * sq + ty - Cw * cq) + 20;
      } else {
        X = LKTruncClamp(H2 * cq + tx + Cw * sq);
        Y = LKTruncClamp(H2 * sq + ty + Cw * cq) + 20;
      }
      return TRect{X, Y, X + C->TextWidth(text), Y + C->TextHeight(text)};
    };
    // Numbers at whole units, as close as they go without one touching the
    // next: every 1, 5, 10, 50 ... units. Ticks every 1, 5, 10, 50 ...
    // tenths, thinned with the numbers (a ruler in a small unit would
    // otherwise draw millions of them), medium ones five steps and long ones
    // ten steps apart.
    const TLKRulerSteps steps = LKRulerSteps(spacing, PenWidth, [&](Int64 Numbers) {
      bool apart = true;
      TRect last{};
      bool first = true;
      walk(Numbers, [&](Int64 K, const TPoint& P) {
        const TRect r = numberBox(K, P);
        if (!first && r.Left < last.Right + kRulerNumberGap && last.Left < r.Right + kRulerNumberGap &&
            r.Top < last.Bottom + kRulerNumberGap && last.Top < r.Bottom + kRulerNumberGap)
          apart = false;
        first = false;
        last = r;
        return apart;
      });
      return apart;
    });
    if (steps.Ticks == 0) return;
    const Int64 every = steps.Ticks, numbers = steps.Numbers, medium = 5 * every, longer = 10 * every;
    walk(every, [&](Int64 K, const TPoint& P) {
      const Integer hl = LKTruncClamp((K % longer == 0 ? 12 : K % medium == 0 ? 8 : 6) / ScaleY);
      const Integer tx = P.X + LKTruncClamp(hl * cq), ty = P.Y + LKTruncClamp(hl * sq);
      C->MoveTo(P.X - LKTruncClamp(hl * cq), P.Y - LKTruncClamp(hl * sq));
      C->LineTo(tx, ty);
      LKSetplim(DrawnRect, tx, ty);
      if (K % numbers == 0) {
        const TRect r = numberBox(K, P);
        C->TextOut(r.Left, r.Top, std::to_string(K / 10));
        LKSetplim(DrawnRect, r.Left - 15, r.Top - 15);
        LKSetplim(DrawnRect, std::max(r.Left + 15, r.Right), std::max(r.Top + 15, r.Bottom));
      }
      return true;
    });
    return;
  }
  // Dimension line: bars at both ends, the value along the line.
  const Integer bx = LKTruncClamp(9 / ScaleX * -uy), by = LKTruncClamp(9 / ScaleY * ux);
  for (const TPoint e : {TPoint{X1, Y1}, TPoint{X2, Y2}}) {
    C->MoveTo(e.X - bx, e.Y - by);
    C->LineTo(e.X + bx, e.Y + by);
    LKSetplim(DrawnRect, e.X - bx, e.Y - by);
    LKSetplim(DrawnRect, e.X + bx, e.Y + by);
  }
  const double delta = LKSegmentDirection(X1, Y1, X2, Y2);
  const double psi = kDrawTwoPi - delta;
  // The value is measured on the picture when its ends there are known, so
  // that it reads the same at every zoom.
  const double length =
      BitmapEnds != nullptr
          ? LKStepLen(std::abs(static_cast<double>(BitmapEnds->Right) - BitmapEnds->Left) + 1.0,
                      std::abs(static_cast<double>(BitmapEnds->Bottom) - BitmapEnds->Top) + 1.0, cx, cy)
          : LKStepLen(std::abs(X2 - X1) + 1.0, std::abs(Y2 - Y1) + 1.0, ScaleX * cx, ScaleY * cy);
  std::string text = LKFormatFixed(length, FFloatPrecision, FFloatDigits) + " " + LKUnitName(Unit);
  double at = 0;
  if (Type == lkrtQUOTEBEGIN) text = " " + text;
  if (Type == lkrtQUOTEEND) text += " ";
  const Integer W = C->TextWidth(text), Ht = C->TextHeight(text);
  if (Type == lkrtQUOTECENTER) at = (L - W) / 2;
  if (Type == lkrtQUOTEEND) at = L - W;
  const Integer esc = ((LKTruncClamp(-psi * 180 / M_PI * 10) % 3600) + 3600) % 3600;
  TFont turned;
  turned.Assign(C->GetFont());
  turned.SetOrientation(esc);
  C->SetFont(&turned);
  const Integer tx = X1 + LKTruncClamp(std::cos(psi) * at), ty = Y1 + LKTruncClamp(std::sin(psi) * at);
  C->TextOut(tx, ty, text);
  const Integer fx = tx + LKTruncClamp(std::cos(psi) * W), fy = ty + LKTruncClamp(std::sin(psi) * W);
  for (const TPoint p : {TPoint{tx, ty}, TPoint{fx, fy}}) {
    LKSetplim(DrawnRect, p.X - 15 - Ht, p.Y - 15 - Ht);
    LKSetplim(DrawnRect, p.X + 15 + Ht, p.Y + 15 + Ht);
  }
  C->SetFont(&font);
}

void TLKVectDrawing::DrawObjectLineLabel(TCanvas* C, Integer X1, Integer Y1, Integer X2, Integer Y2, TLKVObject& O,
                                       double Zoom, TRect& DrawnRect) {
  if (!O.Text || O.Text->empty()) return;
  if (O.LabelPos == lklEnd) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
  }
  TFont keep;
  keep.Assign(C->GetFont());
  TFont f;
  if (O.LogFont) {
    LKLogFontToFont(*O.LogFont, O.PenColor, f);
    f.SetHeight(LKTruncClamp(O.LogFont->lfHeight * Zoom));
  } else {
    f.SetColor(O.PenColor);
  }
  C->SetFont(&f);
  const double theta = (O.LogFont ? O.LogFont->lfEscapement : 0) / 10.0 * M_PI / 180;
  const std::string text = LKAnsiToUtf8(*O.Text);
  const TSize ext = C->TextExtent(text);
  const Integer W = ext.cx, H = ext.cy;
  // The box is framed with the line's pen: the text keeps clear of the
  // frame by half its width and a pixel, so no letter is drawn under it.
  const Integer pad = (std::max<Integer>(C->GetPen()->GetWidth(), 1) + 1) / 2 + 1;
  const Integer BW = W + 2 * pad, BH = H + 2 * pad;
  const Integer left = X1 < X2 ? X1 - BW : X1, top = Y1 < Y2 ? Y1 - BH : Y1;
  const double ct = std::cos(theta), st = std::sin(theta);
  const Integer dy = LKTruncClamp(H - ct * H + st * W) / 2;
  Integer dx = 0;
  switch (O.TextAlign) {
    case lkjLeft: dx = std::abs(LKTruncClamp(st * H)); break;
    case lkjRight: dx = LKTruncClamp(W - ct * W); break;
    default: dx = LKTruncClamp(W - ct * W - st * H) / 2; break;
  }
  C->GetBrush()->SetColor(O.LabelBrushColor);
  C->GetBrush()->SetStyle(O.LabelBrushStyle);
  C->Rectangle(left, top, left + BW + 1, top + BH + 1);
  C->GetBrush()->SetStyle(bsClear);
  C->TextRect(TRect{left + pad, top + pad, left + pad + W + 1, top + pad + H + 1}, left + pad + dx, top + pad + dy,
              text);
  LKSetplim(DrawnRect, left, top);
  LKSetplim(DrawnRect, left + BW + 1, top + BH + 1);
  C->SetFont(&keep);
}

void TLKVectDrawing::DrawObjectsToBitmapEx(TLKBitmap* Bitmap, bool Antialias, Integer hobj) {
  if (Bitmap == nullptr || Bitmap->IsEmpty()) return;
  const bool render = FGraphicRender;
  if (Antialias) FGraphicRender = true;
  struct Restore {
    bool& Flag;
    bool Value;
    ~Restore() { Flag = Value; }
  } restore{FGraphicRender, render};
  const Integer which = hobj >= 0 ? hobj : -1;
  if (Bitmap->GetLocation() == lkTBitmap && Bitmap->GetPixelFormat() == lk24RGB) {
    DrawObjectAll(Bitmap->GetVclBitmap(), true, Antialias, which);
    return;
  }
  const TLKPixelFormat format = Bitmap->GetPixelFormat();
  TLKBitmap work;
  work.Assign(Bitmap);
  if (format != lk24RGB) work.ConvertToPixelFormat(lk24RGB);
  work.SetLocation(lkTBitmap);
  DrawObjectAll(work.GetVclBitmap(), true, Antialias, which);
  work.SetLocation(lkMemory);
  if (format != lk24RGB) work.ConvertToPixelFormat(format);
  Bitmap->Assign(&work);
}
