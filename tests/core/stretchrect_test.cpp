// TLKBitmap::StretchRectTo and the canvas drawing helpers (drop shadows,
// the hint box).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/lkbitmap.h"
#include "core/lkdrawhelpers.h"
#include "core/lkfilterresample.h"
#include "core/lkresample.h"
#include "platform/graphics.h"
#include "processing/lkcanvasdraw.h"

namespace {

// Column x of a W x H lk24RGB picture has blue x, green y, red 7.
void Ramp(TLKBitmap& b, Integer W, Integer H) {
  b.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) b.SetPixels_lk24RGB(x, y, TRGB{Byte(x), Byte(y), 7});
}

TEST(StretchRect, OneToOneCopiesAndFillsAlpha) {
  TLKBitmap src, dst(20, 20, lk24RGB);
  Ramp(src, 10, 8);
  dst.Fill(0);
  ASSERT_FALSE(dst.GetHasAlphaChannel());
  src.StretchRectTo(&dst, 5, 6, 4, 3, 2, 1, 4, 3, rfNone, 255);
  ASSERT_TRUE(dst.GetHasAlphaChannel());
  EXPECT_EQ(dst.GetPixels_lk24RGB(5, 6), (TRGB{2, 1, 7}));
  EXPECT_EQ(dst.GetPixels_lk24RGB(8, 8), (TRGB{5, 3, 7}));
  EXPECT_EQ(dst.GetPixels_lk24RGB(9, 8), (TRGB{0, 0, 0}));
  EXPECT_EQ(dst.GetAlpha(5, 6), 255);
  // A 2:1 reduction takes every second column.
  src.StretchRectTo(&dst, 0, 0, 5, 4, 0, 0, 10, 8, rfNone, 100);
  for (Integer x = 0; x < 5; ++x) EXPECT_EQ(dst.GetPixels_lk24RGB(x, 0).b, 2 * x);
  EXPECT_EQ(dst.GetAlpha(4, 3), 100);
}

TEST(StretchRect, AlphaLimitedByTransparencyAndClipped) {
  TLKBitmap src, dst(6, 6, lk24RGB);
  Ramp(src, 4, 4);
  TLKBitmap* a = src.GetAlphaChannel();
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x) a->SetPixels_lk8(x, y, static_cast<Byte>(x * 80));
  a->SetFull(false);
  // Half off the left and top edges: only what lies inside is written.
  src.StretchRectTo(&dst, -2, -2, 8, 8, 0, 0, 4, 4, rfNone, 200);
  EXPECT_EQ(dst.GetAlpha(0, 0), 80);   // source column 1
  EXPECT_EQ(dst.GetAlpha(5, 0), 200);  // 240 limited to 200
  // A source rectangle reaching past the picture reads its last column.
  src.StretchRectTo(&dst, 0, 0, 6, 1, 2, 0, 6, 1, rfNone, 255);
  EXPECT_EQ(dst.GetPixels_lk24RGB(5, 0).b, 3);
}

// Far from the destination's origin a 1:1 rectangle still steps one source
// pixel per destination pixel: one starting 16390 pixels left of (or above)
// the destination shows the source from pixel 16390 on.
TEST(StretchRect, OneToOneFarOffTheEdgeShowsTheMatchingSourcePixels) {
  constexpr Integer kOff = 16390, kLong = kOff + 10;
  for (const bool across : {true, false}) {
    TLKBitmap src(across ? kLong : 1, across ? 1 : kLong, lk24RGB);
    for (Integer i = 0; i < kLong; ++i)
      src.SetPixels_lk24RGB(across ? i : 0, across ? 0 : i, TRGB{Byte(i), Byte(i >> 8), 7});
    TLKBitmap dst(across ? 10 : 1, across ? 1 : 10, lk24RGB);
    src.StretchRectTo(&dst, across ? -kOff : 0, across ? 0 : -kOff, src.GetWidth(), src.GetHeight(), 0, 0,
                      src.GetWidth(), src.GetHeight(), rfNone, 255);
    for (Integer i = 0; i < 10; ++i)
      EXPECT_EQ(dst.GetPixels_lk24RGB(across ? i : 0, across ? 0 : i), (TRGB{Byte(kOff + i), Byte((kOff + i) >> 8), 7}))
          << (across ? "across " : "down ") << i;
  }
}

TEST(StretchRect, FilteredAndOneBit) {
  TLKBitmap src, dst(8, 8, lk24RGB);
  Ramp(src, 16, 16);
  src.StretchRectTo(&dst, 0, 0, 8, 8, 0, 0, 16, 16, rfTriangle, 255);
  EXPECT_NEAR(dst.GetPixels_lk24RGB(4, 4).b, 8.5, 1.5);
  EXPECT_EQ(dst.GetAlpha(7, 7), 255);
  TLKBitmap bw(8, 1, lk1g);
  bw.Fill(0);
  bw.SetPixels_lk1g(3, 0, true);
  bw.StretchRectTo(&dst, 0, 0, 8, 1, 0, 0, 8, 1, rfNone, 255);
  EXPECT_EQ(dst.GetPixels_lk24RGB(3, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(dst.GetPixels_lk24RGB(2, 0), (TRGB{0, 0, 0}));
  // Empty rectangles and other destination formats draw nothing.
  TLKBitmap grey(4, 4, lk8g);
  src.StretchRectTo(&grey, 0, 0, 4, 4, 0, 0, 4, 4, rfNone, 255);
  EXPECT_FALSE(grey.GetHasAlphaChannel());
  src.StretchRectTo(&dst, 0, 0, 0, 4, 0, 0, 4, 4, rfNone, 255);
}

// The filtered path resizes the rectangle with the resampler that fits the
// picture and draws the result 1:1: a 1-bit picture without alpha reduced
// across by the share of white pixels (every filter, the projections
// included), other 1-bit pictures by the 1-bit resampler, colour by the
// kernel resampler, and the alpha channel by the alpha resampler. Each case
// compares the destination with what that routine makes of the rectangle.
TEST(StretchRect, FilteredPathUsesTheResamplerOfThePicture) {
  struct Case {
    const char* Name;
    TLKPixelFormat Format;
    bool Alpha;
    Integer DestWidth, DestHeight;
    TResampleFilter Filter;
  } const cases[] = {
      {"1-bit reduced, projection", lk1g, false, 10, 6, rfProjectBW},
      {"1-bit reduced across only", lk1g, false, 10, 12, rfTriangle},
      {"1-bit enlarged", lk1g, false, 50, 12, rfBilinear},
      {"1-bit with alpha, reduced", lk1g, true, 10, 6, rfTriangle},
      {"1-bit with alpha, projection", lk1g, true, 10, 6, rfProjectWB},
      {"colour, bilinear", lk24RGB, true, 10, 6, rfBilinear},
      {"colour, bicubic", lk24RGB, true, 15, 7, rfBicubic},
      {"colour, projection", lk24RGB, true, 10, 6, rfProjectBW},
      {"colour enlarged, Lanczos", lk24RGB, true, 60, 20, rfLanczos3},
      {"grey, triangle", lk8g, false, 10, 6, rfTriangle},
      // One extent kept: the other still goes through the filter.
      {"colour, taller only", lk24RGB, true, 40, 20, rfBilinear},
      {"colour, wider only", lk24RGB, false, 50, 12, rfBilinear},
      {"1-bit lower only", lk1g, false, 40, 6, rfTriangle},
      {"1-bit enlarged, projection", lk1g, false, 50, 12, rfProjectWB},
  };
  // The 40 x 12 rectangle at (3, 2) of a 50 x 20 picture, drawn at (2, 1).
  constexpr Integer SX = 3, SY = 2, SW = 40, SH = 12, DX = 2, DY = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap src(50, 20, c.Format);
    for (Integer y = 0; y < 20; ++y)
      for (Integer x = 0; x < 50; ++x) {
        if (c.Format == lk1g)
          src.SetPixels_lk1g(x, y, (x * 7 + y * 3) % 5 < 2);
        else if (c.Format == lk8g)
          src.SetPixels_lk8(x, y, static_cast<Byte>(x * 5 + y * 9));
        else
          src.SetPixels_lk24RGB(x, y, TRGB{Byte(x * 5), Byte(y * 12), Byte((x * 7 + y * 3) % 5 < 2 ? 250 : 10)});
      }
    if (c.Alpha) {
      TLKBitmap* a = src.GetAlphaChannel();
      for (Integer y = 0; y < 20; ++y)
        for (Integer x = 0; x < 50; ++x) a->SetPixels_lk8(x, y, static_cast<Byte>(x + y < 22 ? 255 : x + y < 32 ? (32 - x - y) * 25 : 0));
      a->SetFull(false);
    }

    // What the routine makes of the rectangle.
    TLKBitmap expected;
    if (c.Format == lk1g && !c.Alpha && c.DestWidth <= SW) {
      expected.Allocate(c.DestWidth, c.DestHeight, lk24RGB);
      _SubResample1bitFilteredEx(&src, SX, SY, SX + SW - 1, SY + SH - 1, &expected);
    } else {
      TLKBitmap part(SW, SH, c.Format);
      src.CopyRectTo(&part, SX, SY, 0, 0, SW, SH);
      const bool project = c.Filter == rfProjectBW || c.Filter == rfProjectWB;
      expected.Allocate(c.DestWidth, c.DestHeight, c.Format == lk1g && project ? lk1g : lk24RGB);
      if (c.Format == lk1g) {
        _Resample1bitEx(&part, &expected, c.Filter);
      } else {
        part.SetPixelFormat(lk24RGB);
        _ResampleEx(&part, &expected, c.Filter);
      }
      if (c.Alpha) {
        TLKBitmap alpha(SW, SH, lk8g);
        src.GetAlphaChannel()->CopyRectTo(&alpha, SX, SY, 0, 0, SW, SH);
        _ResampleAlphaEx(&alpha, expected.GetAlphaChannel(), c.Filter);
      }
    }

    TLKBitmap dst(c.DestWidth + 4, c.DestHeight + 3, lk24RGB);
    dst.Fill(0);
    src.StretchRectTo(&dst, DX, DY, c.DestWidth, c.DestHeight, SX, SY, SW, SH, c.Filter, 255);
    Integer soft = 0;
    for (Integer y = 0; y < c.DestHeight; ++y)
      for (Integer x = 0; x < c.DestWidth; ++x) {
        const TRGB want = expected.GetPixels(x, y);
        ASSERT_EQ(dst.GetPixels_lk24RGB(DX + x, DY + y), want) << x << "," << y;
        const Byte alpha = c.Alpha ? expected.GetAlphaChannel()->GetPixels_lk8(x, y) : 255;
        ASSERT_EQ(dst.GetAlpha(DX + x, DY + y), alpha) << x << "," << y;
        soft += alpha != 0 && alpha != 255;
      }
    // A soft alpha edge stays soft whatever the filter.
    if (c.Alpha) EXPECT_GT(soft, 0);
  }
  // The share of white: alternate white columns reduced 2:1 across are
  // grey, neither black nor white, under the projection filters too.
  TLKBitmap stripes(8, 2, lk1g);
  for (Integer x = 0; x < 8; ++x)
    for (Integer y = 0; y < 2; ++y) stripes.SetPixels_lk1g(x, y, x % 2 == 0);
  TLKBitmap dst(4, 2, lk24RGB);
  for (const TResampleFilter f : {rfProjectBW, rfProjectWB})
    for (Integer x = 0; x < 4; ++x) {
      stripes.StretchRectTo(&dst, 0, 0, 4, 2, 0, 0, 8, 2, f, 255);
      const Byte v = dst.GetPixels_lk24RGB(x, 1).r;
      EXPECT_TRUE(v > 0 && v < 255) << int(f) << " at " << x << ": " << int(v);
    }
}

// A white 24-bit class-library page of W x H.
std::unique_ptr<TBitmap> WhitePage(Integer W, Integer H) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y) std::memset(b->ScanLine(y), 0xFF, static_cast<size_t>(b->RowBytes()));
  return b;
}

// Pixel (x, y) of a 24-bit class-library bitmap as blue, green, red.
TRGB PagePixel(TBitmap& B, Integer x, Integer y) {
  const Byte* p = B.ScanLine(y) + 3 * x;
  return TRGB{p[0], p[1], p[2]};
}

TEST(CanvasDrawing, DrawToCanvasAndPrintPictPlaceThePixelsOneToOne) {
  TLKBitmap src;
  Ramp(src, 3, 4);
  const TRGB white{255, 255, 255};
  struct Case {
    const char* Name;
    Integer X, Y;          // where the picture's top-left lands
    Integer FirstRow, Rows;  // the rows drawn
  } const cases[] = {{"whole picture", 4, 2, 0, 4}, {"one strip", 1, 0, 1, 2}, {"last row", 6, 3, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto page = WhitePage(10, 9);
    if (c.Rows == 4)
      src.DrawToCanvas(page->GetCanvas(), c.X, c.Y);
    else
      PrintPict(page->GetCanvas(), c.X, c.Y, &src, 0, c.FirstRow, 3, c.Rows);
    for (Integer y = 0; y < 9; ++y)
      for (Integer x = 0; x < 10; ++x) {
        const Integer sx = x - c.X, sy = y - c.Y;
        const bool inside = sx >= 0 && sx < 3 && sy >= c.FirstRow && sy < c.FirstRow + c.Rows;
        ASSERT_EQ(PagePixel(*page, x, y), inside ? src.GetPixels_lk24RGB(sx, sy) : white) << x << "," << y;
      }
  }
}

TEST(DrawHelpers, Shadows) {
  TBitmap b(200, 100, pf24bit);
  TCanvas* c = b.GetCanvas();
  // lkstNone and unknown kinds draw nothing.
  for (TLKShadowType t : {lkstNone, static_cast<TLKShadowType>(9)}) {
    LKRightShadow(c, 10, 10, 15, 50, t, clBlack);
    LKBottomShadow(c, 10, 10, 50, 15, t, clBlack);
  }
  EXPECT_EQ(c->GetPixel(10, 20), clWhite);
  // Smooth2 reaches one column beyond the strip and the row below it.
  c->GetBrush()->SetColor(clBlack);
  c->FillRect(TRect{95, 0, 120, 60});
  LKRightShadow(c, 100, 10, 105, 50, lkstSmooth2, clBlack);
  EXPECT_NE(c->GetPixel(106, 30), clBlack);
  EXPECT_NE(c->GetPixel(106, 51), clBlack);
  EXPECT_EQ(c->GetPixel(100, 51), clBlack);  // the lower edge steps in
  EXPECT_EQ(c->GetPixel(107, 30), clBlack);
  // Smooth1: one line per column, darkest next to the object; white gives grey.
  LKBottomShadow(c, 10, 70, 90, 75, lkstSmooth1, clWhite);
  const Byte first = GetRValue(c->GetPixel(40, 70)), last = GetRValue(c->GetPixel(40, 75));
  EXPECT_EQ(first, static_cast<Byte>(255 * std::exp(-0.1 - 9.0 / 6 * (36.0 / 36))));
  EXPECT_LT(first, last);
  // A strip one pixel wide: one line at m = exp(-1.6).
  LKRightShadow(c, 150, 10, 150, 40, lkstSmooth1, clWhite);
  EXPECT_EQ(GetRValue(c->GetPixel(150, 20)), static_cast<Byte>(255 * std::exp(-1.6)));
  // Solid ignores the colour and uses the brush.
  c->GetBrush()->SetColor(clRed);
  LKRightShadow(c, 170, 10, 175, 40, lkstSolid, clBlue);
  EXPECT_EQ(c->GetPixel(172, 20), clRed);
}

// The bottom strip's other two kinds, axes exchanged from the right strip:
// solid fills from h columns in to the strip's right edge, above its bottom
// row, with the brush; Smooth2 shades h + 1 rows, each pixel the lighter of
// its column's and its row's grey, the start row stepping down once per
// column over the last h - 1 columns.
TEST(DrawHelpers, BottomShadowSolidAndSmooth2) {
  TBitmap b(60, 60, pf24bit);
  TCanvas* c = b.GetCanvas();
  c->GetBrush()->SetColor(clBlack);
  c->FillRect(TRect{0, 0, 60, 60});
  c->GetBrush()->SetColor(clRed);
  LKBottomShadow(c, 10, 40, 29, 44, lkstSolid, clBlue);  // w 20, h 5
  EXPECT_EQ(c->GetPixel(15, 40), clRed);
  EXPECT_EQ(c->GetPixel(29, 43), clRed);
  EXPECT_EQ(c->GetPixel(14, 40), clBlack);
  EXPECT_EQ(c->GetPixel(29, 44), clBlack);
  EXPECT_EQ(c->GetPixel(30, 41), clBlack);

  LKBottomShadow(c, 10, 20, 29, 24, lkstSmooth2, clRed);  // w 20, h 5
  const auto level = [](double v) { return std::clamp(static_cast<Integer>(255 * std::exp(v) / std::exp(1.0)), 0, 255); };
  for (Integer i = 0; i <= 5; ++i) {
    const Integer g = std::max(level((20 - 3 * 10) / 20.0), level(i / 5.0));
    EXPECT_EQ(c->GetPixel(20, 20 + i), RGB(g, g, g)) << "row " << i;
  }
  EXPECT_EQ(c->GetPixel(30, 23), clBlack);  // the last column starts four rows down
  EXPECT_NE(c->GetPixel(30, 24), clBlack);
  EXPECT_NE(c->GetPixel(30, 25), clBlack);
  EXPECT_EQ(c->GetPixel(31, 24), clBlack);
  EXPECT_EQ(c->GetPixel(20, 26), clBlack);
}

TEST(DrawHelpers, HintBoxSavesAndStaysInside) {
  TBitmap b(200, 100, pf24bit);
  TCanvas* c = b.GetCanvas();
  c->SetPixel(3, 3, clRed);
  TFont f;
  f.SetColor(clBlack);
  TBrush br;
  br.SetColor(clYellow);
  TBitmap save;
  Integer x = -20, y = 2;
  LKDrawHint(c, x, y, "12.35 cm", &f, &br, &save, 200, 100, clWhite, clGray);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(save.GetCanvas()->GetPixel(3, 1), clRed);  // the covered area was saved
  EXPECT_EQ(c->GetPixel(8, 12), clYellow);
  EXPECT_EQ(c->GetPixel(6, 12), clWhite);  // left frame
  const Integer w = save.GetWidth();
  // Near the right edge the box moves left.
  x = 195;
  LKDrawHint(c, x, y, "12.35 cm", &f, &br, &save, 200, 100, clWhite, clGray);
  EXPECT_EQ(x, 200 - w - 1);
}

// Away from the edges, on a canvas whose every pixel differs: the save
// holds exactly the box's area, the fill and the frame start 6 pixels in,
// and the canvas keeps its brush style.
TEST(DrawHelpers, HintBoxPlacesEachPartAtItsOffset) {
  TBitmap b(120, 80, pf24bit);
  TCanvas* c = b.GetCanvas();
  for (Integer y = 0; y < 80; ++y)
    for (Integer x = 0; x < 120; ++x) c->SetPixel(x, y, RGB(x, y, 7));
  TFont f;
  f.SetColor(clBlack);
  TBrush br;
  br.SetColor(clYellow);
  TBitmap save(4, 4, pf8bit);
  save.GetCanvas()->SetCopyMode(cmNotSrcCopy);
  Integer x = 30, y = 10;
  LKDrawHint(c, x, y, "7", &f, &br, &save, 120, 80, clWhite, clGray);
  ASSERT_EQ(x, 30);
  ASSERT_EQ(y, 10);
  const Integer w = save.GetWidth(), h = save.GetHeight();
  EXPECT_EQ(save.GetPixelFormat(), pf24bit);
  for (Integer j : {0, h - 1})
    for (Integer i : {0, w - 1}) EXPECT_EQ(save.GetCanvas()->GetPixel(i, j), RGB(30 + i, 10 + j, 7)) << i << "," << j;
  EXPECT_EQ(c->GetPixel(35, 20), RGB(35, 20, 7));  // left of the fill
  EXPECT_EQ(c->GetPixel(40, 15), RGB(40, 15, 7));  // above it
  EXPECT_EQ(c->GetPixel(36, 20), clWhite);         // left frame
  EXPECT_EQ(c->GetPixel(40, 16), clWhite);         // top frame
  EXPECT_EQ(c->GetPixel(37, 17), clYellow);        // fill
  EXPECT_EQ(c->GetPixel(30 + w - 1, 10 + h - 3), clGray);  // right frame
  EXPECT_EQ(c->GetPixel(30 + w, 10 + h - 3), RGB(30 + w, 10 + h - 3, 7));
  EXPECT_EQ(c->GetPixel(40, 10 + h), RGB(40, 10 + h, 7));  // below the box
  EXPECT_EQ(c->GetBrush()->GetStyle(), bsSolid);
}

}  // namespace
