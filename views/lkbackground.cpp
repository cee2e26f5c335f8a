/*
 * Paints a view's background into a canvas in one of several styles, then lays an optional
 * wallpaper picture over it. LKDrawBackground picks the style: solid, hatched, chessboard, crossed
 * diagonals, cropped frame, cropped shadow or vertical gradient, the last going through
 * LKDrawGradient. Solid fills go through a helper that sets the brush to solid, and the hatch and
 * chessboard branches set it back to solid when done. A chessboard on a 24-bit bitmap with a solid
 * brush is written straight into the bitmap's rows instead of square by square.
 */
#include "views/lkbackground.h"

#include <algorithm>

#include "core/lkdrawhelpers.h"
#include "views/lkview.h"

namespace {

// XOR with 0x00FFFFFF inverts each 8-bit channel; e.g. RGB(255,0,16) becomes RGB(0,255,239).
TColor Complement(TColor Color) { return ColorToRGB(Color) ^ 0x00FFFFFF; }

void FillBackgroundSolid(TCanvas* Canvas, TColor Color, const TRect& R) {
  TBrush* brush = Canvas->GetBrush();
  brush->SetStyle(bsSolid);
  brush->SetColor(Color);
  Canvas->FillRect(R);
}

// When A and B do not overlap, the result has Right <= Left or Bottom <= Top, which callers must
// test.
TRect Intersect(const TRect& A, const TRect& B) {
  return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
               std::min(A.Bottom, B.Bottom)};
}

// Squares of SquareSize starting at the area's top-left corner; the first
// square is First, colours alternate along a band and between bands.
void ChessboardRows(TCanvas* Canvas, TBitmap* Bitmap, const TRect& Area, Integer Size, TColor First,
                    TColor Second) {
  const TColor a = ColorToRGB(First), b = ColorToRGB(Second);
  const Byte pa[3] = {GetBValue(a), GetGValue(a), GetRValue(a)};
  const Byte pb[3] = {GetBValue(b), GetGValue(b), GetRValue(b)};
  // Only the part inside both the clip rect and the bitmap is touched, so every ScanLine row and
  // byte offset stays in bounds.
  TRect r = Intersect(Area, Canvas->GetClipRect());
  r = Intersect(r, TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()});
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  for (Integer y = r.Top; y < r.Bottom; ++y) {
    Byte* row = Bitmap->ScanLine(y);
    // Bands and columns count from Area's corner, not the clipped rect, so a partial repaint
    // matches the full pattern: Area.Left 10, Size 8, x = 25 gives column 15/8 = 1.
    const Integer band = (y - Area.Top) / Size;
    for (Integer x = r.Left; x < r.Right; ++x) {
      const Integer col = (x - Area.Left) / Size;
      const Byte* p = ((band + col) & 1) == 0 ? pa : pb;
      // Three bytes per pixel in blue, green, red order, matching pa and pb.
      Byte* d = row + static_cast<std::size_t>(x) * 3;
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
  }
  Bitmap->SurfaceChanged();
}

}  // namespace

// Fills one pixel line per step, rows top to bottom when Vertical, otherwise columns left to
// right; returns false only for a null Canvas, and an empty rect counts as success.
bool LKDrawGradient(const TRect& Rect, TCanvas* Canvas, TColor Color1, TColor Color2, bool Vertical) {
  if (Canvas == nullptr) return false;
  const TColor a = ColorToRGB(Color1), b = ColorToRGB(Color2);
  const Integer n = Vertical ? Rect.Bottom - Rect.Top : Rect.Right - Rect.Left;
  if (n <= 0 || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return true;
  // k = 0 gives from and k = n - 1 gives to exactly: n = 5, from 0, to 100, k = 2 gives 100*2/4 =
  // 50. The n == 1 case avoids dividing by zero.
  const auto lerp = [n](Byte from, Byte to, Integer k) {
    return n == 1 ? from : static_cast<Byte>(from + (static_cast<Integer>(to) - from) * k / (n - 1));
  };
  for (Integer k = 0; k < n; ++k) {
    const TColor c =
        RGB(lerp(GetRValue(a), GetRValue(b), k), lerp(GetGValue(a), GetGValue(b), k), lerp(GetBValue(a), GetBValue(b), k));
    const TRect line = Vertical ? TRect{Rect.Left, Rect.Top + k, Rect.Right, Rect.Top + k + 1}
                                : TRect{Rect.Left + k, Rect.Top, Rect.Left + k + 1, Rect.Bottom};
    FillBackgroundSolid(Canvas, c, line);
  }
  return true;
}

void LKDrawBackground(bool Designing, TCanvas* Canvas, TBitmap* Bitmap, TLKBackgroundStyle Style, TColor Color,
                      Integer X, Integer Y, Integer Width, Integer Height, Integer ImageX1, Integer ImageY1,
                      Integer ImageX2, Integer ImageY2, Integer SquareSize, TBrushStyle BrushStyle, TColor Color2,
                      TPicture* WallPaper, TLKWallPaperStyle WallPaperStyle) {
  if (Canvas == nullptr) return;
  const TRect area{X, Y, X + Width, Y + Height};
  TBrush* brush = Canvas->GetBrush();
  switch (Style) {
    case lkbsSolid:
      FillBackgroundSolid(Canvas, Color, area);
      break;
    case lkbsHorizontal:
    case lkbsVertical:
    case lkbsFDiagonal:
    case lkbsBDiagonal:
    case lkbsCross:
    case lkbsDiagCross: {
      // Hatch lines in Color over the gap colour.
      FillBackgroundSolid(Canvas, LKHatchGapColor, area);
      // Indexed by Style - lkbsHorizontal, so the six hatch styles must stay consecutive in the
      // enumeration in this order.
      static constexpr TBrushStyle hatch[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
      brush->SetColor(Color);
      brush->SetStyle(hatch[Style - lkbsHorizontal]);
      Canvas->FillRect(area);
      brush->SetStyle(bsSolid);
      break;
    }
    case lkbsChessboard: {
      // At least 1, so the fallback loops advance and ChessboardRows never divides by zero.
      const Integer size = std::max(SquareSize, 1);
      if (Bitmap != nullptr && BrushStyle == bsSolid && Bitmap->GetPixelFormat() == pf24bit) {
        ChessboardRows(Canvas, Bitmap, area, size, Color, Complement(Color));
        break;
      }
      for (Integer top = Y, band = 0; top < Y + Height; top += size, ++band) {
        for (Integer left = X, col = 0; left < X + Width; left += size, ++col) {
          brush->SetStyle(BrushStyle);
          brush->SetColor(((band + col) & 1) == 0 ? Complement(Color) : Color);
          // Edge squares are cut at the area's right and bottom: Width 20 with size 8 gives
          // squares at 0, 8 and 16, the last 4 pixels wide.
          Canvas->FillRect(TRect{left, top, std::min(left + size, X + Width), std::min(top + size, Y + Height)});
        }
      }
      brush->SetStyle(bsSolid);
      break;
    }
    case lkbsDiagonals: {
      FillBackgroundSolid(Canvas, Color, area);
      TPen* pen = Canvas->GetPen();
      pen->SetStyle(psSolid);
      pen->SetMode(pmCopy);
      pen->SetWidth(1);
      pen->SetColor(Complement(Color));
      Canvas->MoveTo(X, Y);
      Canvas->LineTo(X + Width, Y + Height);
      Canvas->MoveTo(X + Width, Y);
      Canvas->LineTo(X, Y + Height);
      break;
    }
    case lkbsCropped:
      if (Designing) {
        FillBackgroundSolid(Canvas, Color, area);
        break;
      }
      FillBackgroundSolid(Canvas, clBtnFace, area);
      // The frame is drawn only when the image rect is at least 2 pixels each way.
      if (ImageX2 - ImageX1 >= 2 && ImageY2 - ImageY1 >= 2) {
        const Integer ex = gEdgeX, ey = gEdgeY;
        TRect edge{ImageX1 - ex, ImageY1 - ey, ImageX2 + ex, ImageY2 + ey};
        DrawEdge(Canvas, edge, EDGE_SUNKEN, BF_RECT);
      }
      break;
    case lkbsCropShadow:
      FillBackgroundSolid(Canvas, Color, area);
      if (!Designing && ImageX2 - ImageX1 >= 2 && ImageY2 - ImageY1 >= 2) {
        LKRightShadow(Canvas, ImageX2, ImageY1, ImageX2 + 5, ImageY2 + 3, lkstSmooth1, Color);
        LKBottomShadow(Canvas, ImageX1, ImageY2, ImageX2 + 4, ImageY2 + 5, lkstSmooth1, Color);
      }
      break;
    case lkbsGradient:
      // Color at the top row, Color2 at the bottom.
      LKDrawGradient(area, Canvas, Color, Color2, true);
      break;
  }
  if (WallPaper == nullptr || WallPaper->GetGraphic() == nullptr || WallPaper->GetGraphic()->GetEmpty()) return;
  TGraphic* g = WallPaper->GetGraphic();
  const Integer gw = g->GetWidth(), gh = g->GetHeight();
  // A zero-size graphic would keep the tiling loop from advancing.
  if (gw <= 0 || gh <= 0) return;
  switch (WallPaperStyle) {
    case lkwoNormal:
      // Wallpaper positions use the canvas origin, not X and Y.
      Canvas->Draw(0, 0, g);
      break;
    case lkwoStretch:
      Canvas->StretchDraw(TRect{0, 0, Width, Height}, g);
      break;
    case lkwoTile:
      for (Integer top = 0; top < Height; top += gh)
        for (Integer left = 0; left < Width; left += gw) Canvas->Draw(left, top, g);
      break;
  }
}
