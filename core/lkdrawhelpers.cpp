// Drop shadows and the hint box (see core/lkdrawhelpers.h).
#include "core/lkdrawhelpers.h"

#include <algorithm>
#include <cmath>

#include "core/lkcolorspace.h"
#include "platform/graphics.h"

namespace {

// The colour scaled by m per channel, truncated.
TColor Darkened(TColor Color, double M) {
  const TColor c = ColorToRGB(Color);
  return RGB(static_cast<Byte>(GetRValue(c) * M), static_cast<Byte>(GetGValue(c) * M),
             static_cast<Byte>(GetBValue(c) * M));
}

// Darkening of line i of n lines (0 next to the object).
double SmoothFactor(Integer I, Integer N) {
  // Trace for N = 9: I = 0 gives t = 3 and a factor of exp(-1.6), about 0.20; I = 8 gives t = 1/3
  // and about 0.89. The line next to the object is darkest, and lines further out come near
  // exp(-0.1).
  const double t = (N - I) / (N / 3.0);
  return std::exp(-0.1 - t * t / 6);
}

// 255 x exp(v) / e, truncated and limited to 0..255.
Integer ShadeGreyLevel(double V) { return std::clamp(static_cast<Integer>(255 * std::exp(V) / M_E), 0, 255); }

}  // namespace

// The strip X1..X2 is the shadow itself, and its width w also sets how far below Y1 the shadow
// begins. The solid and Smooth2 forms ignore Color: solid fills with the canvas's current brush,
// and Smooth2 sets grey pixels directly.
void LKRightShadow(TCanvas* Canvas, Integer X1, Integer Y1, Integer X2, Integer Y2, TLKShadowType ShadowType,
                   TColor Color) {
  if (Canvas == nullptr) return;
  const Integer w = X2 - X1 + 1, h = Y2 - Y1 + 1;
  switch (ShadowType) {
    case lkstSolid:
      Canvas->FillRect(TRect{X1, Y1 + w, X2, Y2 + 1});
      break;
    case lkstSmooth1: {
      TPen* pen = Canvas->GetPen();
      pen->SetStyle(psSolid);
      pen->SetMode(pmCopy);
      for (Integer i = 0; i < w; ++i) {
        pen->SetColor(Darkened(Color, SmoothFactor(i, w)));
        Canvas->MoveTo(X1 + i, Y1 + w);
        // Each column's lower end moves one pixel further down than the previous column's, which
        // bevels the bottom corner.
        Canvas->LineTo(X1 + i, Y2 - w + i + 3);
      }
      break;
    }
    case lkstSmooth2: {
      if (w <= 0 || h <= 0) break;
      Integer s = 0;
      for (Integer j = 0; j <= h; ++j) {
        // The row level falls from 255 at j = 0 to ShadeGreyLevel(-2), which is 12, at j = h. The
        // column level rises from 93 at i = 0 to 255 at i = w. Each pixel takes the lighter of the
        // two.
        const Integer row = ShadeGreyLevel(static_cast<double>(h - 3 * j) / h);
        // For h = 10 and w = 4, rows 8 to 10 start at columns 1 to 3, which cuts the lower corner
        // diagonally.
        if (j > h - w + 1) ++s;
        for (Integer i = s; i <= w; ++i) {
          const Byte g = static_cast<Byte>(std::max(row, ShadeGreyLevel(static_cast<double>(i) / w)));
          Canvas->SetPixel(X1 + i, Y1 + j, RGB(g, g, g));
        }
      }
      break;
    }
    default:
      break;
  }
}

// This is LKRightShadow transposed: rows become columns and h takes the role of w.
void LKBottomShadow(TCanvas* Canvas, Integer X1, Integer Y1, Integer X2, Integer Y2, TLKShadowType ShadowType,
                    TColor Color) {
  if (Canvas == nullptr) return;
  const Integer w = X2 - X1 + 1, h = Y2 - Y1 + 1;
  switch (ShadowType) {
    case lkstSolid:
      Canvas->FillRect(TRect{X1 + h, Y1, X2 + 1, Y2});
      break;
    case lkstSmooth1: {
      TPen* pen = Canvas->GetPen();
      pen->SetStyle(psSolid);
      pen->SetMode(pmCopy);
      for (Integer i = 0; i < h; ++i) {
        pen->SetColor(Darkened(Color, SmoothFactor(i, h)));
        Canvas->MoveTo(X1 + h, Y1 + i);
        Canvas->LineTo(X2 - h + i + 3, Y1 + i);
      }
      break;
    }
    case lkstSmooth2: {
      if (w <= 0 || h <= 0) break;
      Integer s = 0;
      for (Integer j = 0; j <= w; ++j) {
        const Integer col = ShadeGreyLevel(static_cast<double>(w - 3 * j) / w);
        if (j > w - h + 1) ++s;
        for (Integer i = s; i <= h; ++i) {
          const Byte g = static_cast<Byte>(std::max(col, ShadeGreyLevel(static_cast<double>(i) / h)));
          Canvas->SetPixel(X1 + j, Y1 + i, RGB(g, g, g));
        }
      }
      break;
    }
    default:
      break;
  }
}

void LKDrawHint(TCanvas* Canvas, Integer& X, Integer& Y, const String& Text, const TFont* Font, const TBrush* Brush,
                TBitmap* SaveBitmap, Integer MaxWidth, Integer MaxHeight, TColor TopLeftColor,
                TColor BottomRightColor) {
  if (Canvas == nullptr || SaveBitmap == nullptr) return;
  if (Font != nullptr) Canvas->SetFont(Font);
  if (Brush != nullptr) Canvas->SetBrush(Brush);
  const TSize ext = Canvas->TextExtent(Text);
  const Integer W = ext.cx + 12, H = ext.cy + 12;
  // Min is applied after max, so a hint wider than MaxWidth ends with a negative X.
  X = std::min(std::max(X, 0), MaxWidth - W - 1);
  Y = std::min(std::max(Y, 0), MaxHeight - H - 1);
  SaveBitmap->SetPixelFormat(pf24bit);
  SaveBitmap->SetSize(W, H);
  SaveBitmap->GetCanvas()->SetCopyMode(cmSrcCopy);
  // SaveBitmap keeps the W by H area as it was before the hint was drawn.
  SaveBitmap->GetCanvas()->CopyRect(TRect{0, 0, W, H}, Canvas, TRect{X, Y, X + W, Y + H});
  // The 6-pixel offset from X and Y leaves the box inside the saved area. The text sits 3 pixels
  // inside the box's frame.
  Canvas->FillRect(TRect{X + 6, Y + 6, X + W, Y + H});
  LKDraw3DRect(Canvas, X + 6, Y + 6, X + W - 1, Y + H - 1, TopLeftColor, BottomRightColor);
  const TBrushStyle keep = Canvas->GetBrush()->GetStyle();
  // A clear brush draws the text without a background, so the filled box shows through.
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->TextOut(X + 9, Y + 9, Text);
  Canvas->GetBrush()->SetStyle(keep);
}
