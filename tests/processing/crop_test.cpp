// Crop to a rectangle or to the selection, auto crop, fill, marks, tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

class Crop : public ::testing::TestWithParam<bool> {};

TEST_P(Crop, RectangleKeepsPixelsAndAlpha) {
  StorageScope storage(GetParam());
  TLKBitmap b(40, 40, lk24RGB);
  ASSERT_EQ(b.GetLocation(), GetParam() ? lkFile : lkMemory);
  FillDistinct(&b);
  b.SetAlpha(12, 13, 33);
  TLKBitmap before;
  before.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.Crop(10, 10, 19, 29);
  ASSERT_EQ(b.GetWidth(), 10);
  ASSERT_EQ(b.GetHeight(), 20);
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 10; ++x) ASSERT_EQ(PixelBytes(&b, x, y), PixelBytes(&before, x + 10, y + 10));
  ASSERT_TRUE(b.GetHasAlphaChannel());
  EXPECT_EQ(b.GetAlphaChannel()->GetWidth(), 10);
  EXPECT_EQ(b.GetAlpha(2, 3), 33);
  EXPECT_EQ(b.GetAlpha(0, 0), 255);
  EXPECT_EQ(proc.GetUndoCaptions(0), "Crop");
  proc.Undo();
  EXPECT_EQ(b.GetWidth(), 40);
}

TEST_P(Crop, BadRectanglesRefusedOrClipped) {
  StorageScope storage(GetParam());
  TLKBitmap b(20, 10, lk8g);
  FillDistinct(&b);
  TLKBitmap before;
  before.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  // Reversed corners and rectangles beside the picture: no change, no undo.
  for (auto r : {std::array<Integer, 4>{5, 0, 4, 9}, std::array<Integer, 4>{0, 5, 9, 4},
                 std::array<Integer, 4>{30, 0, 40, 5}, std::array<Integer, 4>{-9, -9, -1, -1}}) {
    proc.Crop(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(b.GetWidth(), 20);
    EXPECT_EQ(b.GetHeight(), 10);
  }
  EXPECT_EQ(proc.GetUndoCount(), 0);
  // Partly outside: only the part inside is kept, never unwritten pixels.
  proc.Crop(15, -3, 25, 4);
  ASSERT_EQ(b.GetWidth(), 5);
  ASSERT_EQ(b.GetHeight(), 5);
  EXPECT_EQ(PixelBytes(&b, 4, 4), PixelBytes(&before, 19, 4));
}

TEST_P(Crop, CropSelOfNonRectangularSelection) {
  StorageScope storage(GetParam());
  TTestView view(30, 20, lk24RGB);
  FillDistinct(view.GetLKBitmap());
  TLKBitmap before;
  before.Assign(view.GetLKBitmap());
  // A diamond inside the box (10, 5)-(16, 11).
  view.Mask.Empty();
  for (Integer d = 0; d <= 3; ++d) {
    view.Mask.DrawHorizontalLine(1, 13 - d, 13 + d, 5 + d);
    view.Mask.DrawHorizontalLine(1, 13 - d, 13 + d, 11 - d);
  }
  view.Mask.SyncRect();
  view.Selected = true;
  view.SetBackGround(0x0000FF);  // red
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  std::vector<std::string> events;
  proc.OnFinishWork = [&](TObject*) { events.push_back("finish"); };
  proc.CropSel();
  TLKBitmap* b = view.GetLKBitmap();
  ASSERT_EQ(b->GetWidth(), 7);
  ASSERT_EQ(b->GetHeight(), 7);
  EXPECT_EQ(b->GetPixels_lk24RGB(0, 0), (TRGB{0, 0, 255}));  // corner: background
  EXPECT_EQ(PixelBytes(b, 3, 3), PixelBytes(&before, 13, 8));
  ASSERT_TRUE(b->GetHasAlphaChannel());
  EXPECT_EQ(b->GetAlpha(0, 0), 0);
  EXPECT_EQ(b->GetAlpha(3, 3), 255);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(proc.GetUndoCaptions(0), "CropSel");
}

TEST_P(Crop, CropSelRectangleLeavesNoAlphaAndNoSelectionChangesNothing) {
  StorageScope storage(GetParam());
  TTestView view(12, 9, lk8g);
  FillDistinct(view.GetLKBitmap());
  TLKBitmap before;
  before.Assign(view.GetLKBitmap());
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  std::vector<std::string> events;
  proc.OnFinishWork = [&](TObject*) { events.push_back("finish"); };
  proc.CropSel();  // no selection
  EXPECT_EQ(view.GetLKBitmap()->GetWidth(), 12);
  EXPECT_EQ(proc.GetUndoCount(), 1);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ((std::vector<std::string>{"Update", "ImageChange"}), view.Calls);

  view.SelectRect(2, 3, 5, 4);
  proc.CropSel();
  TLKBitmap* b = view.GetLKBitmap();
  ASSERT_EQ(b->GetWidth(), 4);
  ASSERT_EQ(b->GetHeight(), 2);
  EXPECT_EQ(PixelBytes(b, 3, 1), PixelBytes(&before, 5, 4));
  EXPECT_FALSE(b->GetHasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, Crop, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(AutoCrop, DotAndPlainImage) {
  TLKBitmap b(12, 10, lk24RGB);
  b.Fill(0xFFFFFF);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.AutoCrop(0, TRGB{255, 255, 255});  // all background: unchanged
  EXPECT_EQ(b.GetWidth(), 12);
  EXPECT_EQ(b.GetHeight(), 10);
  EXPECT_EQ(proc.GetUndoCount(), 0);
  b.SetPixels_lk24RGB(5, 7, TRGB{0, 0, 0});
  b.SetPixels_lk24RGB(8, 3, TRGB{250, 250, 250});  // within tolerance 5
  proc.AutoCrop(5, TRGB{255, 255, 255});
  EXPECT_EQ(b.GetWidth(), 1);
  EXPECT_EQ(b.GetHeight(), 1);
  EXPECT_EQ(b.GetPixels_lk24RGB(0, 0), (TRGB{0, 0, 0}));
}

TEST(AutoCrop, BoxOfSeveralPixels) {
  TLKBitmap b(12, 10, lk24RGB);
  b.Fill(0xFFFFFF);
  b.SetPixels_lk24RGB(6, 2, TRGB{0, 0, 0});
  b.SetPixels_lk24RGB(3, 5, TRGB{0, 0, 0});
  b.SetPixels_lk24RGB(9, 8, TRGB{0, 0, 0});
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.AutoCrop(0, TRGB{255, 255, 255});
  EXPECT_EQ(b.GetWidth(), 7);   // columns 3..9
  EXPECT_EQ(b.GetHeight(), 7);  // rows 2..8
}

TEST(AutoCrop, ForegroundOnEveryEdgeAndWithinTheTolerance) {
  // Black pixels on a white 6 x 5 picture, and the box they span.
  const struct {
    std::vector<std::array<Integer, 2>> black;
    Integer left, top, right, bottom;
  } cases[] = {
      {{{0, 0}}, 0, 0, 0, 0},
      {{{5, 4}}, 5, 4, 5, 4},
      {{{0, 4}, {5, 0}}, 0, 0, 5, 4},
      {{{2, 0}, {0, 3}}, 0, 0, 2, 3},
      {{{3, 1}, {5, 2}}, 3, 1, 5, 2},
      {{{4, 2}, {1, 3}}, 1, 2, 4, 3},
      {{{2, 1}, {4, 1}, {3, 3}}, 2, 1, 4, 3},
  };
  for (const auto& c : cases) {
    TLKBitmap b(6, 5, lk24RGB);
    b.Fill(0xFFFFFF);
    for (const auto& p : c.black) b.SetPixels_lk24RGB(p[0], p[1], TRGB{0, 0, 0});
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.AutoCrop(0, TRGB{255, 255, 255});
    SCOPED_TRACE(::testing::PrintToString(c.black));
    ASSERT_EQ(b.GetWidth(), c.right - c.left + 1);
    ASSERT_EQ(b.GetHeight(), c.bottom - c.top + 1);
    for (const auto& p : c.black) EXPECT_EQ(b.GetPixels_lk24RGB(p[0] - c.left, p[1] - c.top), (TRGB{0, 0, 0}));
  }
  // A channel exactly Tolerance away is background; one step more is not.
  for (const TRGB off : {TRGB{249, 255, 255}, TRGB{255, 249, 255}, TRGB{255, 255, 249}}) {
    TLKBitmap b(6, 5, lk24RGB);
    b.Fill(0xFFFFFF);
    b.SetPixels_lk24RGB(1, 1, TRGB{250, 250, 250});
    b.SetPixels_lk24RGB(4, 3, off);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.AutoCrop(5, TRGB{255, 255, 255});
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(b.GetPixels_lk24RGB(0, 0), off);
  }
}

TEST(FillAndMarks, FillAndClearOfASelectionAndOfTheWholePicture) {
  // A box right of the picture's height, its left edge beyond its bottom
  // row, its right edge (exclusive) past the picture in the second case. A
  // 24-bit box takes the colour; a 1-bit box is set, its red not being 0.
  // Then a box whose right edge lies left of its top row; last, boxes
  // beside the picture, which fill nothing.
  for (const auto [left, top, right, bottom] :
       {std::array<Integer, 4>{6, 1, 10, 3}, std::array<Integer, 4>{6, 1, 99, 3}, std::array<Integer, 4>{0, 2, 2, 4},
        std::array<Integer, 4>{20, 1, 30, 3}, std::array<Integer, 4>{1, 9, 3, 12}}) {
    auto inBox = [left = left, top = top, right = right, bottom = bottom](Integer x, Integer y) { return x >= left && x < std::min(right, 12) && y >= top && y < bottom; };
    for (TLKPixelFormat f : {lk1g, lk24RGB}) {
      TLKBitmap box(12, 4, f);
      box.Fill(0);
      _Fill(&box, left, top, right, bottom, TRGB{7, 8, 9}, {}, nullptr);
      for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 12; ++x)
          EXPECT_EQ(box.GetPixels(x, y), (inBox(x, y) ? (f == lk1g ? TRGB{255, 255, 255} : TRGB{7, 8, 9})
                                                     : TRGB{0, 0, 0}))
              << x << "," << y << " right " << right;
    }
  }
  TTestView view(12, 4, lk24RGB);
  TLKBitmap* b = view.GetLKBitmap();
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  proc.SetReBackground(RGB2TColor(30, 20, 10));
  proc.Clear();
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 12; ++x) ASSERT_EQ(b->GetPixels_lk24RGB(x, y), (TRGB{10, 20, 30})) << x << "," << y;
  EXPECT_EQ(proc.GetUndoCaptions(0), "Clear");
  EXPECT_EQ((std::vector<std::string>{"Update", "ImageChange"}), view.Calls);
  // A crop tells the view and finishes its work too.
  view.Calls.clear();
  Integer finished = 0;
  proc.OnFinishWork = [&](TObject*) { ++finished; };
  proc.Crop(1, 1, 4, 2);
  EXPECT_EQ(b->GetWidth(), 4);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ((std::vector<std::string>{"Update", "ImageChange"}), view.Calls);
}

TEST(FillAndMarks, FillPerFormat) {
  TLKBitmap grey(4, 4, lk8g);
  FillDistinct(&grey);
  TLKBitmap before;
  before.Assign(&grey);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&grey);
  proc.Fill(TRGB{9, 9, 9});
  EXPECT_EQ(PixelBytes(&grey, 2, 2), PixelBytes(&before, 2, 2));  // lk8g: unchanged

  TLKBitmap bw(10, 3, lk1g);
  bw.Fill(1);
  proc.SetAttachedLKBitmap(&bw);
  proc.Fill(TRGB{255, 255, 0});  // red 0 clears, whatever green and blue
  for (Integer x = 0; x < 10; ++x) EXPECT_FALSE(bw.GetPixels_lk1g(x, 2));
}

TEST(FillAndMarks, PaintMarkGrid) {
  TLKBitmap b(7, 7, lk24RGB);
  b.Fill(0);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.PaintMark(2, TRGB{0, 0, 255});
  Integer marked = 0;
  for (Integer y = 0; y < 7; ++y)
    for (Integer x = 0; x < 7; ++x) {
      const bool on = b.GetPixels_lk24RGB(x, y).r == 255;
      EXPECT_EQ(on, x % 3 == 0 && y % 3 == 0) << x << "," << y;
      marked += on;
    }
  EXPECT_EQ(marked, 9);
  EXPECT_EQ(proc.GetUndoCaptions(0), "PaintMark");
}

TEST(FillAndMarks, MakeTile) {
  TLKBitmap b(4, 5, lk24RGB);
  FillDistinct(&b);
  TLKBitmap before;
  before.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.MakeTile(0, 3);
  proc.MakeTile(2, -1);
  proc.MakeTile(2, 0);
  EXPECT_EQ(b.GetWidth(), 4);
  EXPECT_EQ(b.GetHeight(), 5);
  proc.MakeTile(2, 3);
  ASSERT_EQ(b.GetWidth(), 8);
  ASSERT_EQ(b.GetHeight(), 15);
  for (Integer y = 0; y < 15; ++y)
    for (Integer x = 0; x < 8; ++x) ASSERT_EQ(PixelBytes(&b, x, y), PixelBytes(&before, x % 4, y % 5));
  EXPECT_EQ(proc.GetUndoCount(), 0);
}

TEST(FillAndMarks, MakeTileOfOneColumnOrRowTilesTheAlphaAndTellsTheView) {
  TLKBitmap dot(1, 1, lk24RGB);
  dot.SetPixels_lk24RGB(0, 0, TRGB{1, 2, 3});
  TLumerakProc dotProc;
  dotProc.SetAttachedLKBitmap(&dot);
  dotProc.MakeTile(2, 3);  // a one-pixel picture tiles too
  ASSERT_EQ(dot.GetWidth(), 2);
  ASSERT_EQ(dot.GetHeight(), 3);
  EXPECT_EQ(dot.GetPixels_lk24RGB(1, 2), (TRGB{1, 2, 3}));

  for (const auto& [columns, rows] : {std::pair{1, 3}, std::pair{3, 1}}) {
    TTestView view(4, 5, lk24RGB);
    TLKBitmap* b = view.GetLKBitmap();
    FillDistinct(b);
    b->SetAlpha(1, 2, 40);
    TLKBitmap before;
    before.Assign(b);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    Integer finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    proc.MakeTile(columns, rows);
    ASSERT_EQ(b->GetWidth(), 4 * columns);
    ASSERT_EQ(b->GetHeight(), 5 * rows);
    for (Integer y = 0; y < 5 * rows; ++y)
      for (Integer x = 0; x < 4 * columns; ++x) {
        ASSERT_EQ(PixelBytes(b, x, y), PixelBytes(&before, x % 4, y % 5)) << x << "," << y;
        ASSERT_EQ(b->GetAlpha(x, y), x % 4 == 1 && y % 5 == 2 ? 40 : 255) << x << "," << y;
      }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ((std::vector<std::string>{"Update", "ImageChange"}), view.Calls);
  }
}

// Without an alpha channel too the view hears of the tiled picture.
TEST(FillAndMarks, MakeTileWithoutAlphaTellsTheView) {
  TTestView view(2, 2, lk24RGB);
  FillDistinct(view.GetLKBitmap());
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  proc.MakeTile(2, 2);
  EXPECT_EQ(view.GetLKBitmap()->GetWidth(), 4);
  EXPECT_FALSE(view.GetLKBitmap()->GetHasAlphaChannel());
  EXPECT_EQ((std::vector<std::string>{"Update", "ImageChange"}), view.Calls);
}

}  // namespace

namespace {

TEST(PenMarker, DiscOfMatchingPixelsAndRepaintRectangle) {
  TTestView view(20, 20, lk24RGB);
  TLKBitmap* b = view.GetLKBitmap();
  b->Fill(0x000000);
  b->SetPixels_lk24RGB(11, 10, TRGB{0, 0, 100});  // too far from the source colour
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  std::vector<std::string> events;
  proc.OnFinishWork = [&](TObject*) { events.push_back("finish"); };

  proc.PaintPenMarker(10, 10, 1, 0x0000FF, 0x000000, 10);  // width 1: the centre only
  Integer changed = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 20; ++x) changed += b->GetPixels_lk24RGB(x, y).r == 255;
  EXPECT_EQ(changed, 1);

  proc.PaintPenMarker(10, 10, 5, 0x0000FF, 0x000000, 10);
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 20; ++x) {
      const Integer d2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
      if (b->GetPixels_lk24RGB(x, y).r == 255) EXPECT_LE(d2, 5) << x << "," << y;
    }
  for (TPoint p : {TPoint{9, 10}, TPoint{10, 9}, TPoint{10, 11}, TPoint{12, 10}, TPoint{8, 10}, TPoint{10, 12}})
    EXPECT_EQ(b->GetPixels_lk24RGB(p.X, p.Y).r, 255) << p.X << "," << p.Y;
  EXPECT_EQ(b->GetPixels_lk24RGB(11, 10).r, 100);  // outside the tolerance
  // Centre at client (10, 0), zoom 200: half-size Round(3 * 2) = 6.
  ASSERT_EQ(view.Repainted.size(), 2u);
  EXPECT_EQ(view.Repainted[1], Rect(4, -6, 17, 7));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(view.Calls.empty());
  EXPECT_EQ(proc.GetUndoCount(), 0);

  proc.PaintPenMarker(-1, 3, 5, 0x0000FF, 0x000000, 10);  // outside: nothing
  proc.PaintPenMarker(3, 20, 5, 0x0000FF, 0x000000, 10);
  EXPECT_EQ(view.Repainted.size(), 2u);
  // The widest pen: the half-size stops at the integer range and the
  // rectangle's far sides at its end, without overflowing.
  constexpr Integer kMax = std::numeric_limits<Integer>::max();
  proc.PaintPenMarker(10, 10, kMax, 0x0000FF, 0x000000, 10);
  ASSERT_EQ(view.Repainted.size(), 3u);
  EXPECT_EQ(view.Repainted[2], Rect(10 - kMax, 0 - kMax, kMax, kMax));
}

TEST(PenMarker, EdgesTheToleranceAndTheAlphaChannel) {
  // Where the pen lands on a 6 x 4 picture: the four edges are inside, one
  // step beyond each is not.
  const struct {
    Integer x, y;
    bool paints;
  } places[] = {{0, 0, true},  {5, 3, true},  {0, 3, true},   {5, 0, true},
                {-1, 0, false}, {0, -1, false}, {6, 0, false}, {0, 4, false}};
  for (const auto& p : places) {
    TTestView view(6, 4, lk24RGB);
    TLKBitmap* b = view.GetLKBitmap();
    b->Fill(0);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    proc.PaintPenMarker(p.x, p.y, 1, 0x0000FF, 0x000000, 0);
    Integer painted = 0;
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 6; ++x) painted += b->GetPixels_lk24RGB(x, y).r == 255;
    EXPECT_EQ(painted, p.paints ? 1 : 0) << p.x << "," << p.y;
    EXPECT_EQ(view.Repainted.size(), p.paints ? 1u : 0u) << p.x << "," << p.y;
  }
  // Each channel may differ by the tolerance, not by one more; the painted
  // pixel turns opaque.
  const struct {
    TRGB pixel;
    bool paints;
  } colours[] = {{TRGB{13, 20, 30}, true},  {TRGB{10, 23, 30}, true},  {TRGB{10, 20, 33}, true},
                 {TRGB{14, 20, 30}, false}, {TRGB{10, 24, 30}, false}, {TRGB{10, 20, 34}, false},
                 {TRGB{7, 17, 27}, true},   {TRGB{6, 20, 30}, false}};
  for (const auto& c : colours) {
    TLKBitmap b(3, 3, lk24RGB);
    b.Fill(0);
    b.SetPixels_lk24RGB(1, 1, c.pixel);
    b.SetAlpha(1, 1, 9);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.PaintPenMarker(1, 1, 1, RGB2TColor(200, 200, 200), RGB2TColor(30, 20, 10), 3);
    SCOPED_TRACE(::testing::PrintToString(c.paints));
    EXPECT_EQ(b.GetPixels_lk24RGB(1, 1), (c.paints ? TRGB{200, 200, 200} : c.pixel));
    EXPECT_EQ(b.GetAlpha(1, 1), c.paints ? 255 : 9);
  }
}

TEST(PenMarker, AWidePenAtACornerOfAnOblongPictureCoversIt) {
  // The farthest pixel lies along the picture's long side.
  const struct {
    Integer w, h, x, y;
  } pens[] = {{3, 12, 0, 0}, {12, 3, 0, 0}, {3, 12, 2, 11}, {12, 3, 11, 2}};
  for (const auto& p : pens) {
    TLKBitmap b(p.w, p.h, lk24RGB);
    b.Fill(0x000000);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.PaintPenMarker(p.x, p.y, 60, 0x0000FF, 0x000000, 10);
    for (Integer y = 0; y < p.h; ++y)
      for (Integer x = 0; x < p.w; ++x)
        ASSERT_EQ(b.GetPixels_lk24RGB(x, y).r, 255) << p.w << "x" << p.h << " pen " << p.x << "," << p.y << ": " << x
                                                    << "," << y;
  }
}

TEST(PenMarker, APenWiderThanThePictureCoversItAndReturns) {
  // Circles past the picture's farthest corner only meet its border again:
  // the widest pen gives what a pen just wider than the picture gives, and
  // does not spend its time on circles far outside.
  std::vector<TRGB> results[2];
  const Integer widths[2] = {60, std::numeric_limits<Integer>::max()};
  for (int i = 0; i < 2; ++i) {
    TLKBitmap b(12, 9, lk24RGB);
    b.Fill(0x000000);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.PaintPenMarker(3, 2, widths[i], 0x0000FF, 0x000000, 10);
    for (Integer y = 0; y < 9; ++y)
      for (Integer x = 0; x < 12; ++x) results[i].push_back(b.GetPixels_lk24RGB(x, y));
  }
  EXPECT_EQ(results[0], results[1]);
  for (const TRGB& p : results[1]) EXPECT_EQ(p.r, 255);
}

}  // namespace

namespace {

// Red byte of pixel (x, y) of a pf24bit bitmap.
Byte Red(TBitmap& b, Integer x, Integer y) { return b.ScanLine(y)[x * 3 + 2]; }

void CropPaint(TBitmap& b, Byte red) {
  for (Integer y = 0; y < b.GetHeight(); ++y)
    for (Integer x = 0; x < b.GetWidth(); ++x) b.ScanLine(y)[x * 3 + 2] = red;
}

TEST(PolygonCopies, TwoTrianglesToPointAndBack) {
  const TPoint polygon[] = {{0, 0}, {10, 0}, {0, 10}, {1048575, 0}, {20, 20}, {30, 20}, {20, 30}};
  TBitmap source(40, 40, pf24bit);
  CropPaint(source, 200);
  TBitmap dest(10, 10, pf24bit);
  CropPaint(dest, 0);
  _CopyPolygonToPoint(&source, polygon, 7, &dest, TPoint{5, 5});
  // The box (0, 0)-(30, 30) lands at (5, 5): dest grows to 35 x 35.
  ASSERT_EQ(dest.GetWidth(), 35);
  ASSERT_EQ(dest.GetHeight(), 35);
  EXPECT_EQ(Red(dest, 7, 7), 200);    // inside the first triangle
  EXPECT_EQ(Red(dest, 27, 27), 200);  // inside the second
  EXPECT_NE(Red(dest, 20, 20), 200);  // between them
  EXPECT_NE(Red(dest, 13, 13), 200);  // beyond the first one's hypotenuse

  TBitmap back(5, 5, pf24bit);
  CropPaint(back, 0);
  _CopyPointToPolygon(&dest, polygon, 7, &back, TPoint{5, 5});
  ASSERT_EQ(back.GetWidth(), 30);
  EXPECT_EQ(Red(back, 2, 2), 200);
  EXPECT_EQ(Red(back, 22, 22), 200);
  EXPECT_NE(Red(back, 15, 15), 200);

  // Fewer than 3 points: nothing.
  TBitmap same(4, 4, pf24bit);
  _CopyPolygonToPoint(&source, polygon, 2, &same, TPoint{20, 20});
  EXPECT_EQ(same.GetWidth(), 4);
}

// A separator at the start, two together or one at the end make no
// polygon of their own, and a polygon ends at the list's count whatever
// follows it in memory: only the triangles' pixels are copied.
TEST(PolygonCopies, SeparatorsAtTheEndsAndTogether) {
  constexpr TPoint kSep{1048575, 0};
  const struct {
    const char* name;
    std::vector<TPoint> points;
    Integer count;
    bool second;
  } lists[] = {
      {"leading separator", {kSep, {0, 0}, {10, 0}, {0, 10}}, 4, false},
      {"trailing separator", {{0, 0}, {10, 0}, {0, 10}, kSep}, 4, false},
      {"two together", {{0, 0}, {10, 0}, {0, 10}, kSep, kSep, {20, 20}, {30, 20}, {20, 30}}, 8, true},
      {"more points past the count",
       {{0, 0}, {10, 0}, {0, 10}, kSep, {20, 20}, {30, 20}, {20, 30}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
       7,
       true},
  };
  TBitmap source(40, 40, pf24bit);
  CropPaint(source, 200);
  for (const auto& l : lists) {
    SCOPED_TRACE(l.name);
    TBitmap dest(40, 40, pf24bit);
    CropPaint(dest, 0);
    _CopyPolygonToPoint(&source, l.points.data(), l.count, &dest, TPoint{0, 0});
    ASSERT_EQ(dest.GetWidth(), 40);
    EXPECT_EQ(Red(dest, 2, 2), 200);
    EXPECT_EQ(Red(dest, 22, 22), l.second ? 200 : 0);
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{15, 5}, std::pair{15, 17}, std::pair{5, 15}})
      EXPECT_EQ(Red(dest, x, y), 0) << x << "," << y;
  }
}

TEST(PolygonCopies, ATriangleAwayFromTheOriginAndRefusedArguments) {
  // Box (10, 4)-(20, 14).
  const TPoint triangle[] = {{10, 4}, {20, 4}, {10, 14}};
  TBitmap source(40, 40, pf24bit);
  CropPaint(source, 200);
  // To (5, 0), the triangle's corner lands there; back into the box, it is
  // clipped to the unmoved triangle. The clipping ends with the copy: the
  // canvas draws everywhere again.
  using Copy = void (*)(TBitmap*, const TPoint*, Integer, TBitmap*, const TPoint&);
  const struct {
    Copy copy;
    TPoint at;
    Integer width, height;
    TPoint inside, outside;
  } copies[] = {{_CopyPolygonToPoint, {5, 0}, 15, 10, {12, 1}, {12, 8}},
                {_CopyPointToPolygon, {0, 0}, 20, 14, {11, 5}, {18, 12}}};
  for (const auto& c : copies) {
    TBitmap dest(5, 5, pf24bit);
    CropPaint(dest, 0);
    c.copy(&source, triangle, 3, &dest, c.at);
    ASSERT_EQ(dest.GetWidth(), c.width);
    ASSERT_EQ(dest.GetHeight(), c.height);
    EXPECT_EQ(Red(dest, c.inside.X, c.inside.Y), 200);
    EXPECT_NE(Red(dest, c.outside.X, c.outside.Y), 200);
    dest.GetCanvas()->CopyRect(Rect(0, 0, c.width, c.height), source.GetCanvas(), Rect(0, 0, c.width, c.height));
    EXPECT_EQ(Red(dest, c.outside.X, c.outside.Y), 200);
  }

  // Missing bitmaps or points, or too few points: nothing, not even growth.
  TBitmap small(4, 4, pf24bit);
  CropPaint(small, 0);
  for (Integer count : {0, 2}) {
    _CopyPolygonToPoint(&source, triangle, count, &small, TPoint{1, 0});
    _CopyPointToPolygon(&source, triangle, count, &small, TPoint{0, 0});
  }
  _CopyPolygonToPoint(nullptr, triangle, 3, &small, TPoint{1, 0});
  _CopyPolygonToPoint(&source, nullptr, 3, &small, TPoint{1, 0});
  _CopyPointToPolygon(nullptr, triangle, 3, &small, TPoint{0, 0});
  _CopyPointToPolygon(&source, nullptr, 3, &small, TPoint{0, 0});
  _CopyPolygonToPoint(&source, triangle, 3, nullptr, TPoint{1, 0});
  _CopyPointToPolygon(&source, triangle, 3, nullptr, TPoint{0, 0});
  _CopyPolygonBitmap(&small, &source, 0, 0, triangle, 0);
  _CopyPolygonBitmap(nullptr, &source, 0, 0, triangle, 3);
  _CopyPolygonBitmap(&small, nullptr, 0, 0, triangle, 3);
  _CopyPolygonBitmap(&small, &source, 0, 0, nullptr, 3);
  EXPECT_EQ(small.GetWidth(), 4);
  EXPECT_EQ(small.GetHeight(), 4);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x) EXPECT_EQ(Red(small, x, y), 0) << x << "," << y;
}

TEST(PolygonCopies, DrawClippedToPolygon) {
  const TPoint polygon[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
  TBitmap source(10, 10, pf24bit);
  CropPaint(source, 99);
  TBitmap dest(10, 10, pf24bit);
  CropPaint(dest, 0);
  _CopyPolygonBitmap(&dest, &source, 0, 0, polygon, 4);
  EXPECT_EQ(Red(dest, 5, 5), 99);
  EXPECT_EQ(Red(dest, 1, 5), 0);
  EXPECT_EQ(Red(dest, 9, 9), 0);
  dest.GetCanvas()->Draw(0, 0, &source);  // no clipping left behind
  EXPECT_EQ(Red(dest, 9, 9), 99);
}

}  // namespace
