// Backgrounds drawn into an area away from the canvas origin, gradients in
// any rectangle, the edge and shadow around a picture placed off the
// diagonal, and the wallpaper's stretch and tiling.
#include <gtest/gtest.h>

#include "views/lkbackground.h"

namespace {

/// B becomes a W x H 24-bit bitmap of the one colour.
void SolidBitmap(TBitmap& B, Integer W, Integer H, TColor C) {
  B.SetPixelFormat(pf24bit);
  B.SetSize(W, H);
  TCanvas c(&B);
  c.GetBrush()->SetColor(C);
  c.FillRect(TRect{0, 0, W, H});
}

struct AreaCanvas {
  TBitmap bmp;
  TCanvas canvas{&bmp};
  AreaCanvas(Integer W, Integer H, TColor Fill) { SolidBitmap(bmp, W, H, Fill); }
  TColor At(Integer X, Integer Y) {
    const Byte* p = bmp.ScanLine(Y) + X * 3;
    return RGB(p[2], p[1], p[0]);
  }
  /// Style over the area (X, Y, W, H), the picture at Image.
  void Draw(bool Designing, TLKBackgroundStyle Style, TColor Color, bool Fast, Integer X, Integer Y, Integer W,
            Integer H, TRect Image = TRect{}, TPicture* Wall = nullptr, TLKWallPaperStyle WallStyle = lkwoNormal) {
    LKDrawBackground(Designing, &canvas, Fast ? &bmp : nullptr, Style, Color, X, Y, W, H, Image.Left, Image.Top,
                     Image.Right, Image.Bottom, 16, bsSolid, clBlue, Wall, WallStyle);
  }
};

constexpr TColor kAreaColour = RGB(10, 20, 30);
constexpr TColor kAreaComplement = RGB(245, 235, 225);
constexpr TColor kAreaOld = RGB(1, 2, 3);

}  // namespace


// The squares start at the area's top-left corner, on both paths, and
// nothing outside the area is written, even where the area reaches past
// the bitmap.
TEST(BackgroundArea, ChessboardSquaresStartAtTheAreaCorner) {
  struct Row {
    const char* name;
    bool fast;
    TColor first, second;
  };
  for (const Row& r : {Row{"rows written directly", true, kAreaColour, kAreaComplement},
                       Row{"through the canvas", false, kAreaComplement, kAreaColour}}) {
    AreaCanvas c(60, 40, kAreaOld);
    c.Draw(false, lkbsChessboard, kAreaColour, r.fast, 9, 10, 40, 20);
    EXPECT_EQ(c.At(9, 10), r.first) << r.name;
    EXPECT_EQ(c.At(24, 10), r.first) << r.name;
    EXPECT_EQ(c.At(25, 10), r.second) << r.name;
    EXPECT_EQ(c.At(9, 25), r.first) << r.name;
    EXPECT_EQ(c.At(9, 26), r.second) << r.name;
    EXPECT_EQ(c.At(9, 29), r.second) << r.name;
    EXPECT_EQ(c.At(48, 10), r.first) << r.name;  // third column: like the first
    EXPECT_EQ(c.At(49, 10), kAreaOld) << r.name;
    EXPECT_EQ(c.At(9, 30), kAreaOld) << r.name;
    EXPECT_EQ(c.At(8, 10), kAreaOld) << r.name;
    EXPECT_EQ(c.At(9, 9), kAreaOld) << r.name;
  }
  // An area wider than the bitmap is cut at its right edge, not at its
  // height.
  AreaCanvas c(60, 40, kAreaOld);
  c.Draw(false, lkbsChessboard, kAreaColour, true, 0, 0, 100, 20);
  EXPECT_EQ(c.At(50, 5), kAreaComplement);
  EXPECT_EQ(c.At(59, 5), kAreaComplement);
}

// A gradient fills exactly its rectangle, from the first colour at its top
// (left) edge to the second at its bottom (right) edge, also when it is one
// or two pixels deep.
TEST(BackgroundArea, GradientFillsItsRectangle) {
  struct Row {
    const char* name;
    TRect rect;
    bool vertical;
    TPoint first, last, outside;
  };
  const Row rows[] = {
      {"down, away from the top", TRect{2, 10, 6, 30}, true, {3, 10}, {3, 29}, {3, 30}},
      {"across, away from the left", TRect{5, 2, 25, 6}, false, {5, 3}, {24, 3}, {25, 3}},
      {"two rows", TRect{0, 0, 4, 2}, true, {1, 0}, {1, 1}, {1, 2}},
  };
  for (const Row& r : rows) {
    AreaCanvas c(40, 40, kAreaOld);
    EXPECT_TRUE(LKDrawGradient(r.rect, &c.canvas, clBlack, clWhite, r.vertical)) << r.name;
    EXPECT_EQ(c.At(r.first.X, r.first.Y), clBlack) << r.name;
    EXPECT_EQ(c.At(r.last.X, r.last.Y), clWhite) << r.name;
    EXPECT_EQ(c.At(r.outside.X, r.outside.Y), kAreaOld) << r.name;
  }
  AreaCanvas one(10, 10, kAreaOld);
  EXPECT_TRUE(LKDrawGradient(TRect{0, 0, 4, 1}, &one.canvas, clBlack, clWhite, true));
  EXPECT_EQ(one.At(1, 0), clBlack);
  EXPECT_EQ(one.At(1, 1), kAreaOld);
}

// The sunken edge and the drop shadow appear around a picture of two
// pixels or more on both axes, and the shadow not while designing.
TEST(BackgroundArea, EdgeAndShadowNeedTwoPixelsOnBothAxes) {
  struct Row {
    Integer w, h;
    bool designing, drawn;
  };
  const Row rows[] = {{1, 20, false, false}, {20, 1, false, false}, {2, 20, false, true},
                      {20, 2, false, true},  {20, 20, false, true}};
  for (const Row& r : rows) {
    const TRect image{20, 8, 20 + r.w, 8 + r.h};
    AreaCanvas cropped(60, 50, kAreaOld), shadow(60, 50, kAreaOld);
    cropped.Draw(r.designing, lkbsCropped, kAreaColour, false, 0, 0, 60, 50, image);
    shadow.Draw(r.designing, lkbsCropShadow, kAreaColour, false, 0, 0, 60, 50, image);
    Integer edge = 0, dark = 0;
    for (Integer y = 0; y < 50; ++y)
      for (Integer x = 0; x < 60; ++x) {
        edge += cropped.At(x, y) != ColorToRGB(clBtnFace);
        dark += shadow.At(x, y) != kAreaColour;
      }
    EXPECT_EQ(edge > 0, r.drawn) << r.w << " x " << r.h;
    EXPECT_EQ(dark > 0, r.drawn) << r.w << " x " << r.h;
  }
  AreaCanvas designed(60, 50, kAreaOld);
  designed.Draw(true, lkbsCropShadow, kAreaColour, false, 0, 0, 60, 50, TRect{20, 8, 40, 28});
  EXPECT_EQ(designed.At(41, 20), kAreaColour);
}

// A stretched wallpaper covers the area from the origin exactly; a tiled
// one repeats down to the area's height, and a one-pixel graphic tiles too.
TEST(BackgroundArea, WallpaperStretchAndTileCoverTheArea) {
  // 2 x 2, red at the bottom right.
  TBitmap quad;
  SolidBitmap(quad, 2, 2, clWhite);
  TCanvas qc(&quad);
  qc.GetBrush()->SetColor(clRed);
  qc.FillRect(TRect{1, 1, 2, 2});
  TPicture wall;
  wall.SetGraphic(&quad);
  AreaCanvas s(30, 20, kAreaOld);
  s.Draw(false, lkbsSolid, clBlack, false, 0, 0, 30, 20, TRect{}, &wall, lkwoStretch);
  EXPECT_EQ(s.At(0, 0), clWhite);
  EXPECT_EQ(s.At(29, 19), clRed);
  EXPECT_EQ(s.At(29, 12), clRed);
  EXPECT_EQ(s.At(29, 8), clWhite);
  EXPECT_EQ(s.At(12, 19), clWhite);

  TBitmap tile;
  SolidBitmap(tile, 30, 40, clRed);
  TPicture tall;
  tall.SetGraphic(&tile);
  AreaCanvas t(50, 100, kAreaOld);
  t.Draw(false, lkbsSolid, clBlack, false, 0, 0, 50, 100, TRect{}, &tall, lkwoTile);
  EXPECT_EQ(t.At(0, 80), clRed);
  EXPECT_EQ(t.At(49, 99), clRed);

  TBitmap dot;
  SolidBitmap(dot, 1, 1, clRed);
  TPicture small;
  small.SetGraphic(&dot);
  AreaCanvas d(10, 10, kAreaOld);
  d.Draw(false, lkbsSolid, clBlack, false, 0, 0, 10, 10, TRect{}, &small, lkwoTile);
  EXPECT_EQ(d.At(9, 9), clRed);
}
