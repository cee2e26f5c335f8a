// Background styles, the gradient and the wallpaper, on plain bitmaps and
// inside the view's render.
#include "views/lkbackground.h"

#include <gtest/gtest.h>

#include "core/lkdrawhelpers.h"
#include "views/view_fixture.h"

namespace {

TColor At(TBitmap& B, Integer X, Integer Y) {
  const Byte* p = B.ScanLine(Y) + X * 3;
  return RGB(p[2], p[1], p[0]);
}

struct Board {
  TBitmap bmp;
  TCanvas canvas{&bmp};
  Board(Integer W, Integer H) {
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(W, H);
  }
  void Draw(TLKBackgroundStyle Style, TColor Color, bool Fast, TColor Color2 = clBlue, TPicture* Wall = nullptr,
            TLKWallPaperStyle WallStyle = lkwoNormal, TRect Image = TRect{}) {
    LKDrawBackground(false, &canvas, Fast ? &bmp : nullptr, Style, Color, 0, 0, bmp.GetWidth(), bmp.GetHeight(),
                     Image.Left, Image.Top, Image.Right, Image.Bottom, 16, bsSolid, Color2, Wall, WallStyle);
  }
};

constexpr TColor kColor = RGB(10, 20, 30);
constexpr TColor kComplement = RGB(245, 235, 225);

}  // namespace

TEST(Background, ChessboardPhasesDependOnThePath) {
  struct Row {
    const char* name;
    bool fast;
    TColor origin, next;
  };
  const Row rows[] = {{"rows written directly start with the colour", true, kColor, kComplement},
                      {"the canvas path starts with the complement", false, kComplement, kColor}};
  for (const Row& r : rows) {
    Board b(40, 40);
    b.Draw(lkbsChessboard, kColor, r.fast);
    EXPECT_EQ(At(b.bmp, 0, 0), r.origin) << r.name;
    EXPECT_EQ(At(b.bmp, 16, 0), r.next) << r.name;
    EXPECT_EQ(At(b.bmp, 0, 16), r.next) << r.name;
    EXPECT_EQ(At(b.bmp, 16, 16), r.origin) << r.name;
    // The narrower last column of squares.
    EXPECT_EQ(At(b.bmp, 39, 0), r.origin) << r.name;
  }
}

TEST(Background, GradientRunsFromTopToBottomColour) {
  Board b(4, 50);
  b.Draw(lkbsGradient, clBlack, false, clWhite);
  EXPECT_EQ(At(b.bmp, 2, 0), clBlack);
  EXPECT_EQ(At(b.bmp, 2, 49), clWhite);
  EXPECT_GT(GetRValue(At(b.bmp, 2, 30)), GetRValue(At(b.bmp, 2, 20)));
}

TEST(Background, HatchGapsAreFilledSoNothingOldShowsThrough) {
  Board b(16, 16);
  b.Draw(lkbsSolid, clRed, false);
  b.Draw(lkbsHorizontal, clBlack, false);
  Integer lines = 0, gaps = 0;
  for (Integer y = 0; y < 16; ++y) {
    const TColor c = At(b.bmp, 5, y);
    lines += c == clBlack;
    gaps += c == LKHatchGapColor;
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(lines + gaps, 16);
}

TEST(Background, CroppedEdgeOnlyAroundAPictureOfTwoPixelsOrMore) {
  for (Integer w : {1, 10}) {
    Board b(40, 40);
    b.Draw(lkbsCropped, kColor, false, clBlue, nullptr, lkwoNormal, TRect{10, 10, 10 + w, 30});
    const bool edge = At(b.bmp, 8, 20) != ColorToRGB(clBtnFace);
    EXPECT_EQ(edge, w >= 2) << w;
  }
}

TEST(Background, TheDropShadowIsTheSmoothShadowOfTheDrawingHelpers) {
  // The picture at (10, 10)-(50, 40): the shadow fades from a dark share of
  // the background colour next to its right and bottom edges.
  const TColor Back = RGB(200, 180, 160);
  Board drawn(70, 60), want(70, 60);
  drawn.Draw(lkbsCropShadow, Back, false, clBlue, nullptr, lkwoNormal, TRect{10, 10, 50, 40});
  want.canvas.GetBrush()->SetColor(Back);
  want.canvas.FillRect(TRect{0, 0, 70, 60});
  LKRightShadow(&want.canvas, 50, 10, 55, 43, lkstSmooth1, Back);
  LKBottomShadow(&want.canvas, 10, 40, 54, 45, lkstSmooth1, Back);
  Integer differ = 0, dark = 0;
  for (Integer y = 0; y < 60; ++y)
    for (Integer x = 0; x < 70; ++x) {
      differ += At(drawn.bmp, x, y) != At(want.bmp, x, y);
      dark += At(drawn.bmp, x, y) != Back;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(dark, 50);
  EXPECT_NE(At(drawn.bmp, 50, 30), Back);  // right next to the right edge
  EXPECT_EQ(At(drawn.bmp, 5, 5), Back);    // away from the picture
}

TEST(Background, DiagonalsCrossTheArea) {
  Board b(20, 20);
  b.Draw(lkbsDiagonals, kColor, false);
  EXPECT_EQ(At(b.bmp, 5, 5), kComplement);
  EXPECT_EQ(At(b.bmp, 15, 5), kComplement);
  EXPECT_EQ(At(b.bmp, 10, 2), kColor);
}

TEST(Background, WallpaperTilesFromTheOrigin) {
  TPicture wall;
  TBitmap tile;
  tile.SetPixelFormat(pf24bit);
  tile.SetSize(30, 40);
  TCanvas tc(&tile);
  tc.GetBrush()->SetColor(clWhite);
  tc.FillRect(TRect{0, 0, 30, 40});
  tc.GetBrush()->SetColor(clRed);
  tc.FillRect(TRect{0, 0, 1, 1});  // marks each copy's corner
  wall.SetGraphic(&tile);
  Board b(100, 100);
  b.Draw(lkbsSolid, clBlack, false, clBlue, &wall, lkwoTile);
  for (Integer y : {0, 40, 80})
    for (Integer x : {0, 30, 60, 90}) EXPECT_EQ(At(b.bmp, x, y), clRed) << x << "," << y;
  EXPECT_EQ(At(b.bmp, 1, 1), clWhite);
  // A graphic without width is skipped.
  TPicture empty;
  TBitmap none;
  empty.SetGraphic(&none);
  b.Draw(lkbsSolid, clBlack, false, clBlue, &empty, lkwoTile);
  EXPECT_EQ(At(b.bmp, 0, 0), clBlack);
}

TEST_F(ViewTest, BackgroundIsSkippedUnderAnOpaquePictureCoveringTheBuffer) {
  Load(2000, 2000);
  view_->SetBackgroundStyle(lkbsChessboard);
  Integer handled = 0;
  TRect area{};
  view_->OnDrawBackground = [&](TObject*, TCanvas*, TRect R, bool& Handled) {
    ++handled;
    area = R;
    Handled = true;
  };
  view_->PaintNow();
  EXPECT_EQ(handled, 0);
  Load(20, 20);
  view_->PaintNow();
  EXPECT_EQ(handled, 1);
  // The handler is given the whole back buffer.
  EXPECT_EQ(area, (TRect{0, 0, view_->GetClientWidth(), view_->GetClientHeight()}));
  // A hidden only layer: just the background.
  view_->GetLayer(0)->Visible = false;
  view_->Update();
  view_->PaintNow();
  EXPECT_EQ(handled, 2);
}

// The shadow of the cropped-shadow style falls beside the picture where the
// view shows it: right of and below a 100 x 60 picture centred at
// (160, 130) in the 420 x 320 client, and nowhere further.
TEST_F(ViewTest, TheShadowFallsBesideThePictureWhereItIsShown) {
  ClientSize(420, 320);
  Load(100, 60);
  view_->SetBackGround(clWhite);
  view_->SetBackgroundStyle(lkbsCropShadow);
  view_->Update();
  view_->PaintNow();
  ASSERT_EQ(view_->GetGeometry().OffX, 160);
  ASSERT_EQ(view_->GetGeometry().OffY, 130);
  const TRGB white{255, 255, 255};
  EXPECT_NE(Back(261, 160), white);  // right of the picture
  EXPECT_NE(Back(210, 191), white);  // below it
  for (const TPoint p : {TPoint{270, 160}, TPoint{210, 200}, TPoint{150, 160}, TPoint{210, 120}, TPoint{140, 191}})
    EXPECT_EQ(Back(p.X, p.Y), white) << p.X << "," << p.Y;
}

TEST_F(ViewTest, ChessboardInTheBackBufferStartsWithTheColour) {
  Load(4, 4);
  view_->SetBackGround(kColor);
  view_->SetBackgroundStyle(lkbsChessboard);
  view_->PaintNow();
  EXPECT_EQ(Back(0, 0), (TRGB{30, 20, 10}));
  EXPECT_EQ(Back(16, 0), (TRGB{225, 235, 245}));
}

// A picture freed from the view leaves the background behind, not the last
// picture drawn into the back buffer.
TEST_F(ViewTest, AnEmptiedViewShowsItsBackground) {
  Load(20, 20);
  view_->SetBackGround(kColor);
  view_->PaintNow();
  // The small picture sits in the middle of the view.
  const Integer cx = view_->GetClientWidth() / 2, cy = view_->GetClientHeight() / 2;
  ASSERT_NE(Back(cx, cy), (TRGB{30, 20, 10}));
  view_->GetLKBitmap()->FreeImage();
  view_->Update();
  view_->PaintNow();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{cx, cy}, std::pair{2 * cx - 1, 2 * cy - 1}})
    EXPECT_EQ(Back(x, y), (TRGB{30, 20, 10})) << x << "," << y;
  EXPECT_EQ(Screen(cx, cy), (TRGB{30, 20, 10}));
}
