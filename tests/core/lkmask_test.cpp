#include "core/lkmask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "tests/core/bitmap_fixtures.h"

namespace {

// The mask as one string per row, '#' for a selected pixel.
std::vector<std::string> MaskPicture(const TLKMask& m) {
  std::vector<std::string> rows;
  for (Integer y = 0; y < m.GetHeight(); ++y) {
    std::string s;
    for (Integer x = 0; x < m.GetWidth(); ++x) s += m.GetPixel(x, y) != 0 ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

struct Box {
  Integer x1, y1, x2, y2;
};

void ExpectBox(const TLKMask& m, Box b) {
  EXPECT_EQ(m.GetX1(), b.x1);
  EXPECT_EQ(m.GetY1(), b.y1);
  EXPECT_EQ(m.GetX2(), b.x2);
  EXPECT_EQ(m.GetY2(), b.y2);
}

constexpr Integer S = TLKMask::PolygonSeparator;
constexpr Box kEmptyBox{TLKMask::EmptyBox, TLKMask::EmptyBox, 0, 0};

struct PolygonCase {
  const char* name;
  std::vector<TPoint> points;
  std::vector<std::string> expected;  // 8 x 8
  Box box;
};

const std::vector<PolygonCase> kPolygons = {
    {"square", {{2, 2}, {6, 2}, {6, 6}, {2, 6}},
     {"........", "........", "..####..", "..####..", "..####..", "..####..", "........", "........"},
     {2, 2, 5, 5}},
    {"right triangle", {{0, 0}, {8, 0}, {0, 8}},
     {"########", "#######.", "######..", "#####...", "####....", "###.....", "##......", "#......."},
     {0, 0, 7, 7}},
    // Both edges start at (0, 0): the vertical one must come first in the
    // active list, or every span is empty.
    {"shared start vertex", {{0, 0}, {4, 8}, {0, 8}},
     {"........", "........", "#.......", "#.......", "##......", "##......", "###.....", "###....."},
     {0, 0, 3, 7}},
    {"shared start vertex, the vertical edge listed first", {{0, 8}, {0, 0}, {4, 8}},
     {"........", "........", "#.......", "#.......", "##......", "##......", "###.....", "###....."},
     {0, 0, 3, 7}},
    // The wide rows lie above the mask; they must not be painted onto row 0.
    {"rows above the mask", {{0, -4}, {8, -4}, {4, 4}},
     {"..####..", "..####..", "...##...", "...##...", "........", "........", "........", "........"},
     {0, 0, 7, 3}},
    {"rows below the mask", {{1, 6}, {3, 6}, {3, 40}, {1, 40}},
     {"........", "........", "........", "........", "........", "........", ".##.....", ".##....."},
     {1, 6, 2, 7}},
    {"concave", {{0, 0}, {2, 0}, {2, 4}, {4, 4}, {4, 0}, {6, 0}, {6, 6}, {0, 6}},
     {"##..##..", "##..##..", "##..##..", "##..##..", "######..", "######..", "........", "........"},
     {0, 0, 5, 5}},
    {"two squares", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {S, 0}, {5, 5}, {8, 5}, {8, 8}, {5, 8}},
     {"##......", "##......", "........", "........", "........", ".....###", ".....###", ".....###"},
     {0, 0, 7, 7}},
    // A leading separator and two in a row hold no polygon between them.
    {"separators leading and doubled", {{S, 0}, {2, 2}, {6, 2}, {6, 6}, {2, 6}, {S, 0}, {S, 0}},
     {"........", "........", "..####..", "..####..", "..####..", "..####..", "........", "........"},
     {2, 2, 5, 5}},
    {"collinear", {{1, 1}, {3, 3}, {5, 5}},
     {"........", "........", "........", "........", "........", "........", "........", "........"},
     kEmptyBox},
};

TEST(LKMaskPolygon, FillsExactPixelsAtBothDepths) {
  for (Integer bpp : {1, 8}) {
    for (const PolygonCase& c : kPolygons) {
      SCOPED_TRACE(std::string(c.name) + " bpp " + std::to_string(bpp));
      TLKMask m;
      m.AllocateBits(8, 8, bpp);
      m.DrawPolygon(bpp == 8 ? 255 : 1, c.points.data(), static_cast<Integer>(c.points.size()));
      EXPECT_EQ(MaskPicture(m), c.expected);
      ExpectBox(m, c.box);
      EXPECT_FALSE(m.GetFull());
    }
  }
}

TEST(LKMaskPolygon, SquareOfTheWholeMaskSetsFull) {
  TLKMask m;
  m.AllocateBits(20, 20, 8);
  const TPoint pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  m.DrawPolygon(255, pts, 4);
  EXPECT_EQ(m.GetPixel(9, 9), 255);
  EXPECT_EQ(m.GetPixel(10, 9), 0);
  EXPECT_EQ(m.GetPixel(9, 10), 0);
  ExpectBox(m, {0, 0, 9, 9});
  const TPoint all[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  m.DrawPolygon(255, all, 4);
  EXPECT_TRUE(m.GetFull());
}

// One polygon on its own: no separators, the box widened by its
// vertices, and Full left to the caller (DrawPolygon syncs it).
TEST(LKMaskPolygon, SinglePolygonFillsWithoutSyncingFull) {
  TLKMask m;
  m.AllocateBits(4, 4, 8);
  const TPoint whole[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  m.DrawSinglePolygon(255, whole, 4);
  ExpectBox(m, {0, 0, 3, 3});
  EXPECT_EQ(MaskPicture(m), (std::vector<std::string>{"####", "####", "####", "####"}));
  EXPECT_FALSE(m.GetFull());
  m.DrawPolygon(255, whole, 4);
  EXPECT_TRUE(m.GetFull());

  // Value 0 clears the triangle's pixels and leaves the box as it was.
  const TPoint tri[] = {{0, 0}, {4, 0}, {0, 4}};
  m.DrawSinglePolygon(0, tri, 3);
  ExpectBox(m, {0, 0, 3, 3});
  EXPECT_EQ(MaskPicture(m), (std::vector<std::string>{"....", "...#", "..##", ".###"}));

  // A point with the separator's x is an ordinary vertex here: the polygon
  // reaches far to the right and is cut at the mask's edge.
  TLKMask n;
  n.AllocateBits(6, 3, 1);
  const TPoint far[] = {{2, 1}, {S, 1}, {S, 2}, {2, 2}};
  n.DrawSinglePolygon(1, far, 4);
  EXPECT_EQ(MaskPicture(n), (std::vector<std::string>{"......", "..####", "......"}));
  ExpectBox(n, {2, 1, 5, 1});
}

TEST(LKMaskPolygon, SinglePolygonWidensTheBoxOnlyPastItsEdgesAndDrawsOnOnePixelMasks) {
  // Vertices on the box's right and bottom edges leave those edges where
  // they are; the vertices left of and above it move its other edges.
  TLKMask m;
  m.AllocateBits(8, 8, 1);
  m.SetPixel(5, 5, 1);
  const TPoint square[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  m.DrawSinglePolygon(1, square, 4);
  ExpectBox(m, {1, 1, 5, 5});

  for (auto [w, h] : {std::pair{1, 1}, {1, 3}, {3, 1}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TLKMask n;
    n.AllocateBits(w, h, 8);
    const TPoint all[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    n.DrawSinglePolygon(255, all, 4);
    EXPECT_EQ(n.GetPixel(w - 1, h - 1), 255);
    ExpectBox(n, {0, 0, w - 1, h - 1});
  }

  TLKMask none;
  none.AllocateBits(4, 4, 1);
  none.DrawSinglePolygon(1, nullptr, 4);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(LKMaskPolygon, DegeneratePolygonKeepsTheExistingBox) {
  TLKMask m;
  m.AllocateBits(8, 8, 1);
  m.SetPixel(6, 6, 1);
  const TPoint line[] = {{1, 1}, {2, 2}, {3, 3}};
  m.DrawPolygon(1, line, 3);
  ExpectBox(m, {6, 6, 6, 6});
  EXPECT_FALSE(m.IsEmpty());
  // Erasing with value 0 clears the pixels and leaves the box alone.
  const TPoint all[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  m.DrawPolygon(0, all, 4);
  EXPECT_EQ(m.GetPixel(6, 6), 0);
  ExpectBox(m, {6, 6, 6, 6});
}

TEST(LKMaskPolygon, HugeCoordinatesCostOnlyTheMaskRows) {
  TLKMask m;
  m.AllocateBits(4, 4, 8);
  const TPoint pts[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000},
                        {-2000000000, 2000000000}};
  m.DrawPolygon(255, pts, 4);
  EXPECT_TRUE(m.GetFull());
  ExpectBox(m, {0, 0, 3, 3});
}

TEST(LKMaskPixels, SetGetBoxAndFull) {
  TLKMask m;
  m.AllocateBits(10, 10, 8);
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.GetFull());
  for (Integer y = 0; y < 10; ++y)
    for (Integer x = 0; x < 10; ++x) ASSERT_EQ(m.GetPixel(x, y), 0);
  m.SetPixel(3, 4, 255);
  ExpectBox(m, {3, 4, 3, 4});
  m.SetPixel(20, 0, 255);
  m.SetPixel(-1, 0, 255);
  ExpectBox(m, {3, 4, 3, 4});
  EXPECT_EQ(m.GetPixel(20, 0), 0);
  EXPECT_EQ(m.GetPixel(3, 4), 255);
  EXPECT_TRUE(m.IsPointInside(3, 4));

  TLKMask b;
  b.AllocateBits(10, 3, 1);
  b.SetPixel(9, 2, 7);
  EXPECT_EQ(b.GetPixel(9, 2), 1);  // 0 or 1, never the bit's weight
  b.Fill(255);
  b.SyncFull();
  EXPECT_TRUE(b.GetFull());
  b.SetPixel(0, 0, 0);
  EXPECT_FALSE(b.GetFull());
  b.Fill(255);
  EXPECT_TRUE(b.GetFull());
  b.Fill(0);
  EXPECT_FALSE(b.GetFull());
}

TEST(LKMaskPixels, SyncRectAndSyncFullIgnoreRowPadding) {
  TLKMask m;
  m.AllocateBits(10, 2, 1);
  m.Fill(255);  // sets the padding bits after pixel 9 as well
  m.SyncRect();
  ExpectBox(m, {0, 0, 9, 1});
  m.SetPixel(9, 1, 0);
  m.SyncFull();
  EXPECT_FALSE(m.GetFull());
  m.Empty();
  m.SetPixel(2, 1, 1);
  m.SetPixel(7, 0, 1);
  m.SyncRect();
  ExpectBox(m, {2, 0, 7, 1});
}

TEST(LKMaskPixels, HorizontalLineClampsColumnsAndSkipsOutsideRows) {
  TLKMask m;
  m.AllocateBits(12, 3, 1);
  EXPECT_EQ(m.DrawHorizontalLine(1, -5, 100, 1), 12);
  EXPECT_EQ(m.DrawHorizontalLine(1, 0, 5, 3), 0);
  EXPECT_EQ(m.DrawHorizontalLine(1, 0, 5, -1), 0);
  EXPECT_EQ(m.DrawHorizontalLine(1, 6, 5, 0), 0);
  EXPECT_EQ(m.DrawHorizontalLine(0, 3, 9, 1), 7);
  EXPECT_EQ(MaskPicture(m), (std::vector<std::string>{"............", "###.......##", "............"}));
  EXPECT_TRUE(m.IsEmpty());  // lines never touch the box
}

struct TranslateCase {
  const char* name;
  bool cut;
  Integer dx, dy;
  Integer dxBack, dyBack;
  std::vector<std::string> expected;  // 6 x 4
  Box box;
};

TEST(LKMaskTranslate, MovesClipsOrReducesAtBothDepths) {
  // Selection: columns 2..3 of rows 1..2.
  const std::vector<TranslateCase> cases = {
      {"inside", false, 1, 1, 1, 1, {"......", "......", "...##.", "...##."}, {3, 2, 4, 3}},
      {"reduced left", false, -5, 0, -2, 0, {"......", "##....", "##....", "......"}, {0, 1, 1, 2}},
      {"reduced right and down", false, 9, 9, 2, 1, {"......", "......", "....##", "....##"}, {4, 2, 5, 3}},
      {"cut left", true, -3, 0, -3, 0, {"......", "#.....", "#.....", "......"}, {0, 1, 0, 2}},
      {"cut down", true, 0, 2, 0, 2, {"......", "......", "......", "..##.."}, {2, 3, 3, 3}},
      {"cut out entirely", true, 10, 0, 10, 0, {"......", "......", "......", "......"}, kEmptyBox},
      {"one to the right", false, 1, 0, 1, 0, {"......", "...##.", "...##.", "......"}, {3, 1, 4, 2}},
      {"reduced up", false, 0, -5, 0, -1, {"..##..", "..##..", "......", "......"}, {2, 0, 3, 1}},
      {"reduced down by one", false, 0, 2, 0, 1, {"......", "......", "..##..", "..##.."}, {2, 2, 3, 3}},
      {"cut up", true, 0, -2, 0, -2, {"..##..", "......", "......", "......"}, {2, 0, 3, 0}},
  };
  for (Integer bpp : {1, 8}) {
    for (const TranslateCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " bpp " + std::to_string(bpp));
      TLKMask m;
      m.AllocateBits(6, 4, bpp);
      for (Integer y = 1; y <= 2; ++y)
        for (Integer x = 2; x <= 3; ++x) m.SetPixel(x, y, bpp == 8 ? 200 : 1);
      Integer dx = c.dx, dy = c.dy;
      m.TranslateBitmap(dx, dy, c.cut);
      EXPECT_EQ(dx, c.dxBack);
      EXPECT_EQ(dy, c.dyBack);
      EXPECT_EQ(MaskPicture(m), c.expected);
      ExpectBox(m, c.box);
      if (bpp == 8 && c.box.x1 != TLKMask::EmptyBox) {
        EXPECT_EQ(m.GetPixel(c.box.x1, c.box.y1), 200);
      }
    }
  }
}

TEST(LKMaskOperations, NegativeIntersectAndCombineWithAlpha) {
  TLKMask m;
  m.AllocateBits(5, 2, 8);
  m.Negative(255);  // empty: nothing happens
  EXPECT_EQ(m.GetPixel(0, 0), 0);
  m.SetPixel(0, 0, 9);
  m.Negative(128);
  EXPECT_EQ(m.GetPixel(0, 0), 0);
  EXPECT_EQ(m.GetPixel(4, 1), 128);
  ExpectBox(m, {0, 0, 4, 1});

  TLKMask b;
  b.AllocateBits(5, 2, 1);
  b.SetPixel(4, 1, 1);
  b.Negative(1);
  EXPECT_EQ(MaskPicture(b), (std::vector<std::string>{"#####", "####."}));
  b.Intersect(1, 0, 3, 0);
  EXPECT_EQ(MaskPicture(b), (std::vector<std::string>{".###.", "....."}));
  ExpectBox(b, {1, 0, 3, 0});

  // Alpha columns 0 and 1 are 0, column 2 is 100.
  TLKBitmap alpha(3, 3, lk8g);
  for (Integer y = 0; y < 3; ++y) {
    auto* row = static_cast<Byte*>(alpha.GetScanLine(y));
    row[0] = 0;
    row[1] = 0;
    row[2] = 100;
  }
  b.CombineWithAlpha(&alpha, 1, 0, true);
  EXPECT_EQ(MaskPicture(b), (std::vector<std::string>{"...#.", "....."}));
  ExpectBox(b, {3, 0, 3, 0});

  m.Fill(255);
  m.CombineWithAlpha(&alpha, 3, -1, false);  // column 2 and row 0 fall outside
  EXPECT_EQ(m.GetPixel(3, 0), 0);
  EXPECT_EQ(m.GetPixel(4, 1), 0);
  EXPECT_EQ(m.GetPixel(2, 0), 255);
  EXPECT_FALSE(m.GetFull());
}

TEST(LKMaskStorage, AssignAndResizeKeepTopLeft) {
  TLKMask m;
  m.AllocateBits(9, 4, 1);
  m.SetPixel(0, 0, 1);
  m.SetPixel(1, 1, 1);  // a second kept row: each row lands in its own place
  m.SetPixel(8, 3, 1);
  TLKMask c;
  c.Assign(&m);
  EXPECT_EQ(MaskPicture(c), MaskPicture(m));
  ExpectBox(c, {0, 0, 8, 3});
  c.Resize(4, 2);
  EXPECT_EQ(MaskPicture(c), (std::vector<std::string>{"#...", ".#.."}));
  ExpectBox(c, {0, 0, 3, 1});
  c.Resize(6, 3);
  EXPECT_EQ(MaskPicture(c), (std::vector<std::string>{"#.....", ".#....", "......"}));
  // Each side of the box is taken from its own side.
  TLKMask off;
  off.AllocateBits(9, 4, 8);
  off.SetPixel(2, 1, 255);
  off.SetPixel(5, 3, 255);
  off.SyncRect();
  c.Assign(&off);
  ExpectBox(c, {2, 1, 5, 3});
}

// Fills a bitmap's rows with a pattern that differs per byte.
void MaskPattern(TLKBitmap& b, Byte seed) {
  for (Integer y = 0; y < b.GetHeight(); ++y) {
    auto* row = static_cast<Byte*>(b.GetScanLine(y));
    for (Integer i = 0; i < b.GetRowLen(); ++i) row[i] = static_cast<Byte>(seed + y * 31 + i * 7);
  }
}

class LKMaskCopy : public bitmap_test::MinFileSizeTest {};

// A 1-bit mask copies exactly the selected samples of every format.
TEST_P(LKMaskCopy, OneBitMaskCopiesSelectedSamplesOfEveryFormat) {
  TLKMask m;
  m.AllocateBits(6, 5, 1);
  const TPoint pts[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  m.DrawPolygon(1, pts, 4);
  m.SetPixel(2, 2, 0);  // a hole inside the box
  for (TLKPixelFormat f : {lk1g, lk8p, lk8g, lk16g, lk24RGB, lk32f, lkCMYK, lk48RGB, lkCIELab}) {
    SCOPED_TRACE(static_cast<int>(f));
    TLKBitmap src(6, 5, f), dst(6, 5, f), before(6, 5, f);
    MaskPattern(src, 1);
    MaskPattern(dst, 100);
    before.Assign(&dst);
    m.CopyLKBitmap(&dst, &src, false, false, false);
    const Integer bits = LKPixelFormatBitCount(f);
    for (Integer y = 0; y < 5; ++y) {
      for (Integer x = 0; x < 6; ++x) {
        const TLKBitmap& expect = m.GetPixel(x, y) ? src : before;
        const auto* e = static_cast<const Byte*>(const_cast<TLKBitmap&>(expect).GetScanLine(y));
        std::vector<Byte> ev(e, e + src.GetRowLen());
        const auto* d = static_cast<const Byte*>(dst.GetScanLine(y));
        if (bits == 1) {
          ASSERT_EQ((d[x / 8] >> (7 - x % 8)) & 1, (ev[x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
        } else {
          const Integer n = bits / 8;
          for (Integer c = 0; c < n; ++c) ASSERT_EQ(d[x * n + c], ev[x * n + c]) << x << "," << y;
        }
      }
    }
  }
}

TEST_P(LKMaskCopy, EightBitMaskBlendsAndWritesAlpha) {
  TLKMask m;
  m.AllocateBits(4, 2, 8);
  m.SetPixel(1, 0, 128);
  m.SetPixel(2, 1, 255);
  TLKBitmap src(4, 2, lk24RGB), dst(4, 2, lk24RGB);
  src.Fill(clWhite);
  dst.Fill(clBlack);
  src.GetAlphaChannel()->Fill(200);
  m.CopyLKBitmap(&dst, &src, false, false, true);
  EXPECT_EQ(dst.GetPixels_lk24RGB(1, 0), (TRGB{127, 127, 127}));
  EXPECT_EQ(dst.GetPixels_lk24RGB(2, 1), (TRGB{254, 254, 254}));  // m/256 never reaches the source
  EXPECT_EQ(dst.GetPixels_lk24RGB(0, 0), (TRGB{0, 0, 0}));
  ASSERT_TRUE(dst.GetHasAlphaChannel());
  EXPECT_EQ(dst.GetAlpha(1, 0), 128);  // min(source alpha 200, mask 128)
  EXPECT_EQ(dst.GetAlpha(2, 1), 200);
  EXPECT_EQ(dst.GetAlpha(2, 0), 0);  // inside the box, not selected
  EXPECT_EQ(dst.GetAlpha(0, 0), 255);  // outside the box: untouched
  EXPECT_FALSE(dst.GetAlphaChannel()->GetFull());
}

TEST_P(LKMaskCopy, CopyWithinOnePictureReadsEachRowBeforeWriting) {
  TLKMask m;
  m.AllocateBits(6, 6, 1);
  const TPoint pts[] = {{2, 3}, {5, 3}, {5, 6}, {2, 6}};
  m.DrawPolygon(1, pts, 4);  // box (2, 3)-(4, 5)
  TLKBitmap img(6, 6, lk8g);
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 6; ++x) img.SetPixels_lk8(x, y, static_cast<Byte>(10 * y + x));
  img.SetAlpha(2, 3, 77);
  m.CopyLKBitmap(&img, &img, true, false, true);
  EXPECT_EQ(img.GetAlpha(0, 0), 77);
  EXPECT_EQ(img.GetAlpha(1, 0), 255);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(img.GetPixels_lk8(x, y), 10 * (y + 3) + x + 2) << x << "," << y;
  EXPECT_EQ(img.GetPixels_lk8(3, 0), 3);
}

// Only the alpha channel is written: selected pixels take the source's
// alpha (255 without one; at most the mask value for an 8-bit mask), the
// rest of the box 0, and the pixels stay as they were.
TEST_P(LKMaskCopy, AlphaCopyWritesOnlyTheAlphaOfTheBox) {
  struct Case {
    const char* Name;
    Integer Depth;
    bool SourceAlpha;
    bool SourceRelative;
    Integer On;           // the selected pixels' mask value
    Byte Selected, Hole;  // alpha expected at (1, 1) and at (2, 1)
  } const cases[] = {
      {"1-bit, source without alpha", 1, false, false, 1, 255, 0},
      {"1-bit, source alpha", 1, true, false, 1, 90, 0},
      {"8-bit, source without alpha", 8, false, false, 160, 160, 0},
      {"8-bit, source alpha below the mask", 8, true, false, 160, 90, 0},
      {"8-bit, source alpha, relative source", 8, true, true, 160, 90, 0},
      {"8-bit, the least mask value", 8, true, false, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKMask m;
    m.AllocateBits(5, 4, c.Depth);
    const Integer on = c.On;
    for (Integer x = 1; x <= 3; ++x) m.SetPixel(x, 1, on);
    m.SetPixel(1, 2, on);
    m.SetPixel(2, 1, 0);  // a hole: box (1, 1)-(3, 2) stays
    TLKBitmap dst(5, 4, lk8g);
    dst.Fill(7);
    const Integer sw = c.SourceRelative ? 3 : 5, sh = c.SourceRelative ? 2 : 4;
    TLKBitmap src(sw, sh, lk8g);
    src.Fill(200);
    if (c.SourceAlpha) src.GetAlphaChannel()->Fill(90);
    m.CopyLKBitmapAlpha(&dst, &src, false, c.SourceRelative);
    ASSERT_TRUE(dst.GetHasAlphaChannel());
    EXPECT_FALSE(dst.GetAlphaChannel()->GetFull());
    EXPECT_EQ(dst.GetAlpha(1, 1), c.Selected);
    EXPECT_EQ(dst.GetAlpha(3, 1), c.Selected);
    EXPECT_EQ(dst.GetAlpha(1, 2), c.Selected);
    EXPECT_EQ(dst.GetAlpha(2, 1), c.Hole);
    EXPECT_EQ(dst.GetAlpha(3, 2), 0);    // in the box, not selected
    EXPECT_EQ(dst.GetAlpha(0, 0), 255);  // outside the box: untouched
    EXPECT_EQ(dst.GetAlpha(4, 3), 255);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 5; ++x) ASSERT_EQ(dst.GetPixels_lk8(x, y), 7) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, LKMaskCopy, ::testing::Values(1 << 30, 1));

TEST(LKMaskCopyRelative, RelativeSidesAndClippingToSmallPictures) {
  TLKMask m;
  m.AllocateBits(10, 10, 1);
  const TPoint pts[] = {{4, 3}, {8, 3}, {8, 6}, {4, 6}};
  m.DrawPolygon(1, pts, 4);  // box (4, 3)-(7, 5)
  TLKBitmap image(10, 10, lk8g), cut(4, 3, lk8g), small(2, 2, lk8g);
  for (Integer y = 0; y < 10; ++y)
    for (Integer x = 0; x < 10; ++x) image.SetPixels_lk8(x, y, static_cast<Byte>(y * 10 + x));
  cut.Fill(0);
  m.CopyLKBitmap(&cut, &image, true, false, false);
  EXPECT_EQ(cut.GetPixels_lk8(0, 0), 34);
  EXPECT_EQ(cut.GetPixels_lk8(3, 2), 57);
  // Back again at absolute positions.
  TLKBitmap back(10, 10, lk8g);
  back.Fill(0);
  m.CopyLKBitmap(&back, &cut, false, true, false);
  EXPECT_EQ(back.GetPixels_lk8(4, 3), 34);
  EXPECT_EQ(back.GetPixels_lk8(7, 5), 57);
  EXPECT_EQ(back.GetPixels_lk8(3, 3), 0);
  // A relative destination smaller than the box only gets what fits.
  small.Fill(1);
  m.CopyLKBitmap(&small, &image, true, false, true);
  EXPECT_EQ(small.GetPixels_lk8(1, 1), 45);
  EXPECT_EQ(small.GetAlpha(1, 1), 255);
}

// The three copies through a 1-bit mask whose box has no two sides alike:
// box (5, 2)-(9, 4) of a 12x7 mask, or its mirror (2, 5)-(4, 9) of a 7x12
// mask, each with one hole, between pictures of the sizes given. A width
// taken for a height (or X for Y) anywhere moves or cuts the copy. Every
// pixel of the destination is checked: the pixel copies take the source's
// pixel where the mask is set; the alpha copy writes the source's alpha there
// and 0 in the rest of the box, and leaves what lies outside the box (or
// outside the source) at 255.
TEST(LKMaskCopyRelative, BoxOfWideAndTallMasksClipsEachCopyToMaskAndPictures) {
  struct Case {
    bool destRelative, sourceRelative;
    Integer srcW, srcH, dstW, dstH;  // for the wide mask; swapped for the tall one
  } const cases[] = {{false, false, 12, 7, 12, 7}, {true, false, 12, 7, 5, 3}, {false, true, 5, 3, 12, 7},
                     {true, false, 12, 7, 3, 5},   {false, true, 3, 5, 12, 7}, {false, false, 12, 7, 7, 12}};
  enum Call { kPixels, kAlpha, kClassBitmap };
  for (const bool tall : {false, true}) {
    const Integer mw = tall ? 7 : 12, mh = tall ? 12 : 7;
    const Box box = tall ? Box{2, 5, 4, 9} : Box{5, 2, 9, 4};
    TLKMask m;
    m.AllocateBits(mw, mh, 1);
    for (Integer y = box.y1; y <= box.y2; ++y) m.DrawHorizontalLine(1, box.x1, box.x2, y);
    m.SetPixel(box.x1 + 1, box.y1 + 1, 0);
    m.SyncRect();
    ExpectBox(m, box);
    for (Case c : cases) {
      if (tall) {
        std::swap(c.srcW, c.srcH);
        std::swap(c.dstW, c.dstH);
      }
      const Integer dox = c.destRelative ? box.x1 : 0, doy = c.destRelative ? box.y1 : 0;
      const Integer sox = c.sourceRelative ? box.x1 : 0, soy = c.sourceRelative ? box.y1 : 0;
      const auto pixel = [](Integer x, Integer y) { return static_cast<Byte>(1 + y * 16 + x); };
      const auto alpha = [](Integer x, Integer y) { return static_cast<Byte>(200 - y * 16 - x); };
      for (const Call call : {kPixels, kAlpha, kClassBitmap}) {
        SCOPED_TRACE(testing::Message() << (tall ? "tall" : "wide") << " call " << call << " relative "
                                        << c.destRelative << c.sourceRelative << " " << c.srcW << "x" << c.srcH
                                        << " to " << c.dstW << "x" << c.dstH);
        TLKBitmap src(c.srcW, c.srcH, lk8g), dst(c.dstW, c.dstH, lk8g);
        TBitmap vsrc(c.srcW, c.srcH, pf24bit), vdst(c.dstW, c.dstH, pf24bit);
        for (Integer y = 0; y < c.srcH; ++y)
          for (Integer x = 0; x < c.srcW; ++x) {
            src.SetPixels_lk8(x, y, pixel(x, y));
            src.SetAlpha(x, y, alpha(x, y));
            std::fill_n(vsrc.ScanLine(y) + 3 * x, 3, pixel(x, y));
          }
        dst.Fill(0);
        for (Integer y = 0; y < c.dstH; ++y) std::fill_n(vdst.ScanLine(y), 3 * c.dstW, Byte{0});
        if (call == kPixels) m.CopyLKBitmap(&dst, &src, c.destRelative, c.sourceRelative, false);
        if (call == kAlpha) m.CopyLKBitmapAlpha(&dst, &src, c.destRelative, c.sourceRelative);
        if (call == kClassBitmap) m.CopyBitmap(&vdst, &vsrc, c.destRelative, c.sourceRelative);
        for (Integer y = 0; y < c.dstH; ++y)
          for (Integer x = 0; x < c.dstW; ++x) {
            const Integer mx = x + dox, my = y + doy, sx = mx - sox, sy = my - soy;
            const bool reached = mx >= box.x1 && mx <= box.x2 && my >= box.y1 && my <= box.y2 && sx >= 0 &&
                                 sy >= 0 && sx < c.srcW && sy < c.srcH;
            const bool selected = reached && m.GetPixel(mx, my) != 0;
            const Byte copied = selected ? pixel(sx, sy) : 0;
            if (call == kPixels) ASSERT_EQ(dst.GetPixels_lk8(x, y), copied) << x << "," << y;
            if (call == kAlpha) ASSERT_EQ(dst.GetAlpha(x, y), !reached ? 255 : selected ? alpha(sx, sy) : 0) << x << "," << y;
            if (call == kClassBitmap) ASSERT_EQ(vdst.ScanLine(y)[3 * x + 1], copied) << x << "," << y;
          }
      }
    }
  }
}

// An 8-bit mask blends each sample by its value, d + (s - d) * m / 256
// (rounded down); a 1-bit mask copies the whole pixel. Only pixel 1 of a
// 3x1 row is selected, and every sample differs from the others, so a
// sample taken from another channel or pixel, or one written too many,
// shows; pixels 0 and 2 stay.
TEST(LKMaskCopyRelative, BlendsOrCopiesEachSampleOfTheSelectedPixelOnly) {
  const auto source = [](Integer x, Integer c) { return static_cast<Byte>(10 + 40 * x + 7 * c); };
  const auto target = [](Integer x, Integer c) { return static_cast<Byte>(230 - 30 * x - 11 * c); };
  for (const Integer depth : {1, 8}) {
    TLKMask m;
    m.AllocateBits(3, 1, depth);
    m.SetPixel(1, 0, depth == 1 ? 1 : 96);
    m.SyncRect();
    const auto expected = [&](Integer x, Integer c) -> Integer {
      if (x != 1) return target(x, c);
      if (depth == 1) return source(x, c);
      const Integer d = target(x, c), s = source(x, c);
      return d + static_cast<Integer>(std::floor((s - d) * 96 / 256.0));
    };
    for (const bool classBitmap : {false, true}) {
      SCOPED_TRACE(testing::Message() << depth << "-bit mask, " << (classBitmap ? "class bitmaps" : "buffers"));
      TLKBitmap src(3, 1, lk24RGB), dst(3, 1, lk24RGB);
      TBitmap vsrc(3, 1, pf24bit), vdst(3, 1, pf24bit);
      auto* s = classBitmap ? vsrc.ScanLine(0) : static_cast<Byte*>(src.GetScanLine(0));
      auto* d = classBitmap ? vdst.ScanLine(0) : static_cast<Byte*>(dst.GetScanLine(0));
      for (Integer x = 0; x < 3; ++x)
        for (Integer c = 0; c < 3; ++c) {
          s[3 * x + c] = source(x, c);
          d[3 * x + c] = target(x, c);
        }
      if (classBitmap) m.CopyBitmap(&vdst, &vsrc, false, false);
      else m.CopyLKBitmap(&dst, &src, false, false, false);
      d = classBitmap ? vdst.ScanLine(0) : static_cast<Byte*>(dst.GetScanLine(0));
      for (Integer x = 0; x < 3; ++x)
        for (Integer c = 0; c < 3; ++c) EXPECT_EQ(d[3 * x + c], expected(x, c)) << x << "," << c;
    }
  }
}

// A null picture or an empty mask changes nothing (the alpha copy makes no
// alpha channel either); a 1x1 mask with its pixel selected, whose box is
// one column and one row, copies that pixel.
TEST(LKMaskCopyRelative, NullPicturesEmptyAndOnePixelMasks) {
  enum Call { kPixels, kAlpha, kClassBitmap };
  for (const Call call : {kPixels, kAlpha, kClassBitmap}) {
    SCOPED_TRACE(testing::Message() << "call " << call);
    TLKBitmap src(1, 1, lk8g), dst(1, 1, lk8g);
    TBitmap vsrc(1, 1, pf24bit), vdst(1, 1, pf24bit);
    src.SetPixels_lk8(0, 0, 77);
    src.SetAlpha(0, 0, 66);
    std::fill_n(vsrc.ScanLine(0), 3, Byte{77});
    const auto copy = [&](TLKMask& m, bool nullDest, bool nullSource) {
      dst.Fill(5);
      dst.RemoveAlphaChannel();
      std::fill_n(vdst.ScanLine(0), 3, Byte{5});
      if (call == kPixels) m.CopyLKBitmap(nullDest ? nullptr : &dst, nullSource ? nullptr : &src, false, false, true);
      if (call == kAlpha) m.CopyLKBitmapAlpha(nullDest ? nullptr : &dst, nullSource ? nullptr : &src, false, false);
      if (call == kClassBitmap) m.CopyBitmap(nullDest ? nullptr : &vdst, nullSource ? nullptr : &vsrc, false, false);
    };
    const auto expectUntouched = [&] {
      EXPECT_EQ(dst.GetPixels_lk8(0, 0), 5);
      EXPECT_FALSE(dst.GetHasAlphaChannel());
      EXPECT_EQ(vdst.ScanLine(0)[1], 5);
    };
    TLKMask one;
    one.AllocateBits(1, 1, 1);
    one.SetPixel(0, 0, 1);
    one.SyncRect();
    copy(one, true, false);
    expectUntouched();
    copy(one, false, true);
    expectUntouched();
    TLKMask empty;
    empty.AllocateBits(2, 2, 1);
    copy(empty, false, false);
    expectUntouched();

    copy(one, false, false);
    EXPECT_EQ(dst.GetPixels_lk8(0, 0), call == kPixels ? 77 : 5);
    if (call != kClassBitmap) EXPECT_EQ(dst.GetAlpha(0, 0), 66);  // the pixel copy takes the alpha too
    EXPECT_EQ(vdst.ScanLine(0)[1], call == kClassBitmap ? 77 : 5);
  }
}

// A 1-bit mask copies between pictures of any one format, an 8-bit mask
// blends only 24-bit, 8-bit and 1-bit ones, and pictures of two formats are
// never copied. The destination stops being full only when a pixel was
// written: not when the box lies outside the pictures.
TEST(LKMaskCopyRelative, FormatsEachMaskCopiesAndTheFullFlag) {
  for (const Integer depth : {1, 8})
    for (const TLKPixelFormat f : bitmap_test::kFormats) {
      SCOPED_TRACE(testing::Message() << depth << "-bit mask, format " << f);
      TLKMask m;
      m.AllocateBits(2, 1, depth);
      m.SetPixel(0, 0, depth == 1 ? 1 : 255);
      m.SyncRect();
      TLKBitmap src(2, 1, f), dst(2, 1, f), other(2, 1, f == lk24RGB ? lk8g : lk24RGB);
      const auto fill = [](TLKBitmap& b, Byte v) {
        std::memset(b.GetScanLine(0), v, static_cast<size_t>(b.GetRowLen()));
      };
      fill(src, 0xFF);
      fill(other, 0xFF);
      const auto first = [&] { return static_cast<const Byte*>(dst.GetScanLine(0))[0]; };
      fill(dst, 0);
      dst.SetFull(true);
      m.CopyLKBitmap(&dst, &other, false, false, false);
      EXPECT_EQ(first(), 0);
      EXPECT_TRUE(dst.GetFull());

      const bool blends = depth == 1 || f == lk24RGB || f == lk8g || f == lk8p || f == lk1g;
      m.CopyLKBitmap(&dst, &src, false, false, false);
      EXPECT_EQ(first() != 0, blends);
      EXPECT_EQ(dst.GetFull(), !blends);

      TLKMask right;  // the box (1, 0) lies past 1x1 pictures
      right.AllocateBits(2, 1, depth);
      right.SetPixel(1, 0, depth == 1 ? 1 : 255);
      right.SyncRect();
      TLKBitmap small(1, 1, f), smallSource(1, 1, f);
      fill(smallSource, 0xFF);
      small.SetFull(true);
      right.CopyLKBitmap(&small, &smallSource, false, false, false);
      EXPECT_TRUE(small.GetFull());
    }
}

TEST(LKMaskCopyTBitmap, Copies24And1BitBitmapsOnly) {
  TLKMask m;
  m.AllocateBits(4, 2, 8);
  m.SetPixel(0, 0, 255);
  m.SetPixel(3, 1, 64);
  TBitmap src(4, 2, pf24bit), dst(4, 2, pf24bit);
  for (Integer y = 0; y < 2; ++y) {
    std::fill_n(src.ScanLine(y), 12, Byte{200});
    std::fill_n(dst.ScanLine(y), 12, Byte{0});
  }
  m.CopyBitmap(&dst, &src, false, false);
  EXPECT_EQ(dst.ScanLine(0)[0], 199);  // 200 * 255 / 256, rounded down
  EXPECT_EQ(dst.ScanLine(1)[9], 50);   // 200 * 64 / 256
  EXPECT_EQ(dst.ScanLine(1)[0], 0);
  TBitmap grey(4, 2, pf8bit);
  std::fill_n(grey.ScanLine(0), 4, Byte{0});
  TBitmap src8(4, 2, pf8bit);
  std::fill_n(src8.ScanLine(0), 4, Byte{9});
  m.CopyBitmap(&grey, &src8, false, false);
  EXPECT_EQ(grey.ScanLine(0)[0], 0);
}

// Through a 1-bit mask the selected pixels are copied whole, 1-bit pictures
// bit by bit, with a relative side indexed from the box's corner (2, 1):
// the pixels of the box that are not selected stay as they were.
TEST(LKMaskCopyTBitmap, OneBitMaskAndRelativeSides) {
  TLKMask m;
  m.AllocateBits(10, 3, 1);
  const std::vector<std::pair<Integer, Integer>> selected = {{2, 1}, {3, 1}, {5, 1}, {6, 2}};
  for (auto [x, y] : selected) m.SetPixel(x, y, 1);
  m.SyncRect();
  ASSERT_EQ(m.GetX1(), 2);
  ASSERT_EQ(m.GetY1(), 1);
  const auto isSelected = [&](Integer x, Integer y) {
    return std::find(selected.begin(), selected.end(), std::pair{x, y}) != selected.end();
  };
  // 1-bit: a white box-sized source onto a black picture.
  TBitmap white(5, 2, pf1bit), page(10, 3, pf1bit);
  for (Integer y = 0; y < 2; ++y) std::fill_n(white.ScanLine(y), white.RowBytes(), Byte{0xFF});
  for (Integer y = 0; y < 3; ++y) std::fill_n(page.ScanLine(y), page.RowBytes(), Byte{0});
  m.CopyBitmap(&page, &white, false, true);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 10; ++x)
      EXPECT_EQ((page.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1, isSelected(x, y) ? 1 : 0) << x << "," << y;
  // A black source clears the same pixels again.
  for (Integer y = 0; y < 2; ++y) std::fill_n(white.ScanLine(y), white.RowBytes(), Byte{0});
  m.CopyBitmap(&page, &white, false, true);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 10; ++x) EXPECT_EQ((page.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1, 0) << x << "," << y;
  // 24-bit: a picture's selected pixels into a box-sized destination.
  TBitmap picture(10, 3, pf24bit), box(5, 2, pf24bit);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 30; ++x) picture.ScanLine(y)[x] = static_cast<Byte>(y * 30 + x);
  for (Integer y = 0; y < 2; ++y) std::fill_n(box.ScanLine(y), 15, Byte{7});
  m.CopyBitmap(&box, &picture, true, false);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 5; ++x)
      EXPECT_EQ(box.ScanLine(y)[x * 3 + 1], isSelected(x + 2, y + 1) ? (y + 1) * 30 + (x + 2) * 3 + 1 : 7)
          << x << "," << y;
}

// A 24-bit bitmap's pixels as one string of hex triples per row.
std::vector<Cardinal> MaskPixels(TBitmap& b) {
  std::vector<Cardinal> v;
  for (Integer y = 0; y < b.GetHeight(); ++y)
    for (Integer x = 0; x < b.GetWidth(); ++x) {
      const Byte* p = b.ScanLine(y) + 3 * x;
      v.push_back(p[0] | (p[1] << 8) | (p[2] << 16));
    }
  return v;
}

// Within one class bitmap, a relative source shifts the selected pixels by
// the box's corner; each row is read whole before it is written, so every
// pixel takes what its source pixel held before the copy.
TEST(LKMaskCopyTBitmap, CopyWithinOneBitmapReadsEachRowBeforeWriting) {
  TLKMask m;
  m.AllocateBits(4, 1, 1);
  for (Integer x = 1; x < 4; ++x) m.SetPixel(x, 0, 1);
  m.SyncRect();  // box (1, 0)-(3, 0)
  TBitmap b(4, 1, pf24bit);
  for (Integer x = 0; x < 4; ++x) std::fill_n(b.ScanLine(0) + 3 * x, 3, static_cast<Byte>(10 * (x + 1)));
  m.CopyBitmap(&b, &b, false, true);
  for (Integer x = 0; x < 4; ++x) EXPECT_EQ(b.ScanLine(0)[3 * x + 1], x == 0 ? 10 : 10 * x) << x;
}

// A bitmap as one string per row, 'o' for a pixel the outer shading greyed.
std::vector<std::string> OuterPicture(TBitmap& b) {
  std::vector<std::string> rows;
  for (Integer y = 0; y < b.GetHeight(); ++y) {
    std::string row;
    for (Integer x = 0; x < b.GetWidth(); ++x) row += b.ScanLine(y)[3 * x] == 97 ? 'o' : '.';
    rows.push_back(row);
  }
  return rows;
}

TBitmap* NewCanvasBitmap(Integer w, Integer h) {
  auto* b = new TBitmap(w, h, pf24bit);
  for (Integer y = 0; y < h; ++y)
    for (Integer i = 0; i < 3 * w; ++i) b->ScanLine(y)[i] = static_cast<Byte>(y * 40 + i * 3);
  return b;
}

TEST(LKMaskDrawing, InvertTwiceRestoresTheCanvas) {
  TLKMask m;
  m.AllocateBits(8, 8, 1);
  const TPoint pts[] = {{1, 1}, {6, 2}, {3, 7}};
  m.DrawPolygon(1, pts, 3);
  std::unique_ptr<TBitmap> b(NewCanvasBitmap(16, 16));
  const std::vector<Cardinal> original = MaskPixels(*b);
  m.InvertCanvas(b->GetCanvas(), 0, 0, 16, 16, 0, 0, 8, 8);
  const std::vector<Cardinal> once = MaskPixels(*b);
  // Mask pixel (3, 3) is selected: its four zoomed pixels are inverted.
  EXPECT_EQ(once[7 * 16 + 6], original[7 * 16 + 6] ^ 0xFFFFFFu);
  EXPECT_EQ(once[0], original[0]);
  m.InvertCanvas(b->GetCanvas(), 0, 0, 16, 16, 0, 0, 8, 8);
  EXPECT_EQ(MaskPixels(*b), original);
  EXPECT_EQ(b->GetCanvas()->GetCopyMode(), cmSrcCopy);
}

TEST(LKMaskDrawing, OutlineIsTheBorderWithMarchingDashes) {
  TLKMask m;
  m.AllocateBits(8, 8, 1);
  const TPoint pts[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  m.DrawPolygon(1, pts, 4);
  const TColor c1 = clRed, c2 = clBlue;
  auto draw = [&](Integer phase) {
    std::unique_ptr<TBitmap> b(new TBitmap(8, 8, pf24bit));
    b->GetCanvas()->GetBrush()->SetColor(clWhite);
    b->GetCanvas()->FillRect(Rect(0, 0, 8, 8));
    m.DrawOutline(b->GetCanvas(), 0, 0, 8, 8, 0, 0, 8, 8, phase, c1, c2);
    std::vector<std::string> rows;
    for (Integer y = 0; y < 8; ++y) {
      std::string s;
      for (Integer x = 0; x < 8; ++x) {
        const TColor c = b->GetCanvas()->GetPixel(x, y);
        s += c == clWhite ? '.' : c == c1 ? '1' : c == c2 ? '2' : '?';
      }
      rows.push_back(s);
    }
    return rows;
  };
  // Colour 2 where (x + y + phase) and 7 is below 4.
  const std::vector<std::string> phase0 = {"........", "........", "..1111..", "..1..2..",
                                           "..1..2..", "..1222..", "........", "........"};
  EXPECT_EQ(draw(0), phase0);
  EXPECT_EQ(draw(8), phase0);
  std::vector<std::string> swapped = phase0;
  for (std::string& r : swapped)
    for (char& ch : r) ch = ch == '1' ? '2' : ch == '2' ? '1' : ch;
  EXPECT_EQ(draw(4), swapped);

  // The same square at half the size drawn at twice the zoom.
  TLKMask half;
  half.AllocateBits(4, 4, 1);
  const TPoint small[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  half.DrawPolygon(1, small, 4);
  std::unique_ptr<TBitmap> b(new TBitmap(8, 8, pf24bit));
  b->GetCanvas()->GetBrush()->SetColor(clWhite);
  b->GetCanvas()->FillRect(Rect(0, 0, 8, 8));
  half.DrawOutline(b->GetCanvas(), 0, 0, 8, 8, 0, 0, 4, 4, 0, c1, c2);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) {
      const TColor c = b->GetCanvas()->GetPixel(x, y);
      const char ch = c == clWhite ? '.' : c == c1 ? '1' : c == c2 ? '2' : '?';
      EXPECT_EQ(ch, phase0[static_cast<size_t>(y)][static_cast<size_t>(x)]) << x << "," << y;
    }
}

TEST(LKMaskDrawing, OuterShadesTheUnselectedHalfAsACheckerboard) {
  TLKMask m;
  m.AllocateBits(8, 4, 8);
  std::unique_ptr<TBitmap> b(new TBitmap(8, 4, pf24bit));
  for (Integer y = 0; y < 4; ++y) std::fill_n(b->ScanLine(y), 24, Byte{255});
  m.DrawOuter(b.get(), 0, 0, 8, 4, 0, 0, 8, 4);  // empty selection: nothing
  for (Integer y = 0; y < 4; ++y)
    for (Integer i = 0; i < 24; ++i) ASSERT_EQ(b->ScanLine(y)[i], 255);
  for (Integer y = 0; y < 4; ++y) m.DrawHorizontalLine(255, 0, 3, y);
  m.SyncRect();
  m.DrawOuter(b.get(), 0, 0, 8, 4, 0, 0, 8, 4);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 8; ++x) {
      const bool grey = x >= 4 && (x + y) % 2 == 0;
      EXPECT_EQ(b->ScanLine(y)[3 * x], grey ? 97 : 255) << x << "," << y;
    }
  // Drawing offset past the bitmap's edges writes nothing outside it.
  m.DrawOuter(b.get(), 5, 2, 8, 4, 0, 0, 8, 4);
  m.DrawOuter(b.get(), -5, -2, 8, 4, 0, 0, 8, 4);

  // A drawing that starts above or left of the bitmap (a layer scrolled
  // partly out of the view) shades it down to its bottom and right edges.
  struct View {
    Integer destX, destY, drawW, drawH;
    std::vector<std::string> outer;
  } const views[] = {
      {-2, -1, 8, 4, {"...o.o..", "..o.o...", "...o.o..", "........"}},
      {0, -2, 8, 8, {"....o.o.", ".....o.o", "....o.o.", ".....o.o"}},   // zoom 1 x 2
      {-3, 0, 16, 4, {".....o.o", "......o.", ".....o.o", "......o."}},  // zoom 2 x 1
      {-5, -3, 16, 8, {"....o.o.", "...o.o.o", "....o.o.", "...o.o.o"}},  // zoom 2 x 2
  };
  for (const View& v : views) {
    SCOPED_TRACE(testing::Message() << "at " << v.destX << "," << v.destY << " size " << v.drawW << "x" << v.drawH);
    for (Integer y = 0; y < 4; ++y) std::fill_n(b->ScanLine(y), 24, Byte{255});
    m.DrawOuter(b.get(), v.destX, v.destY, v.drawW, v.drawH, 0, 0, 8, 4);
    EXPECT_EQ(OuterPicture(*b), v.outer);
  }
}

// A view one pixel wide or tall still draws; a view or source rectangle of
// no width or height draws nothing. The mask selects only its top-left
// pixel, so the outline has that pixel and the shade the pixels beside it.
TEST(LKMaskDrawing, OnePixelViewsDrawAndEmptyViewsDrawNothing) {
  TLKMask m;
  m.AllocateBits(2, 2, 8);
  m.DrawHorizontalLine(255, 0, 0, 0);
  m.SyncRect();
  struct Case {
    bool outline;
    Integer drawW, drawH, srcX, srcY, srcW, srcH;
    bool drawn;
  } const cases[] = {
      {true, 1, 1, 0, 0, 1, 1, true},   {true, 0, 1, 0, 0, 1, 1, false},  {true, 1, 0, 0, 0, 1, 1, false},
      {true, 1, 1, 0, 0, 0, 1, false},  {true, 1, 1, 0, 0, 1, 0, false},  {false, 1, 2, 1, 0, 1, 2, true},
      {false, 2, 1, 0, 1, 2, 1, true},  {false, 0, 2, 1, 0, 1, 2, false}, {false, 1, 0, 1, 0, 1, 2, false},
      {false, 1, 2, 1, 0, 0, 2, false}, {false, 1, 2, 1, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.outline ? "outline " : "outer ") << c.drawW << "x" << c.drawH << " from "
                                    << c.srcX << "," << c.srcY << " " << c.srcW << "x" << c.srcH);
    std::unique_ptr<TBitmap> b(new TBitmap(4, 4, pf24bit));
    for (Integer y = 0; y < 4; ++y) std::fill_n(b->ScanLine(y), 12, Byte{255});
    if (c.outline)
      m.DrawOutline(b->GetCanvas(), 0, 0, c.drawW, c.drawH, c.srcX, c.srcY, c.srcW, c.srcH, 0, clRed, clBlue);
    else
      m.DrawOuter(b.get(), 0, 0, c.drawW, c.drawH, c.srcX, c.srcY, c.srcW, c.srcH);
    Integer changed = 0;
    for (Integer y = 0; y < 4; ++y)
      for (Integer i = 0; i < 12; ++i) changed += b->ScanLine(y)[i] != 255;
    EXPECT_EQ(changed > 0, c.drawn);
  }
  // No canvas, no bitmap, or a bitmap of another depth: nothing is drawn
  // (the sizes are those of a view that draws).
  m.DrawOutline(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0, clRed, clBlue);
  m.DrawOuter(nullptr, 0, 0, 1, 2, 1, 0, 1, 2);
  std::unique_ptr<TBitmap> deep(new TBitmap(4, 4, pf32bit));
  for (Integer y = 0; y < 4; ++y) std::fill_n(deep->ScanLine(y), 16, Byte{255});
  m.DrawOuter(deep.get(), 0, 0, 1, 2, 1, 0, 1, 2);
  for (Integer y = 0; y < 4; ++y)
    EXPECT_EQ(std::count(deep->ScanLine(y), deep->ScanLine(y) + 16, Byte{255}), 16) << y;
}

// A box-shaped selection, columns 3..8 and rows 2..5 of a 12 x 8 mask, seen
// through views that scroll it, zoom it unevenly and change their size
// between draws (the zoomed buffer is built anew for each size).
TEST(LKMaskDrawing, ScrolledAndZoomedViewsDrawOnlyTheVisibleBorderAndShade) {
  struct View {
    const char* name;
    Integer destX, destY, drawW, drawH, srcX, srcY, srcW, srcH;
    std::vector<std::string> outline, outer;  // 14 x 10 pictures
  };
  const View views[] = {
      {"whole mask 1:1", 1, 1, 12, 8, 0, 0, 12, 8,
       {"..............", "..............", "..............", "....122221....", "....2....1....",
        "....2....1....", "....221111....", "..............", "..............", ".............."},
       {"..............", ".o.o.o.o.o.o..", "..o.o.o.o.o.o.", ".o.o.......o..", "..o.......o.o.",
        ".o.o.......o..", "..o.......o.o.", ".o.o.o.o.o.o..", "..o.o.o.o.o.o.", ".............."}},
      // The same size again (the buffer is reused), scrolled so that the box
      // starts at the view's corner and the source reaches past the mask.
      {"scrolled to the box's corner at the same size", 1, 1, 12, 8, 3, 2, 12, 8,
       {"..............", ".221111.......", ".2....2.......", ".1....2.......", ".111222.......",
        "..............", "..............", "..............", "..............", ".............."},
       {"..............", ".......o.o.o..", "........o.o...", ".......o.o.o..", "........o.o...",
        ".o.o.o.o.o.o..", "..o.o.o.o.o...", ".o.o.o.o.o.o..", "..o.o.o.o.o...", ".............."}},
      // Source columns 4..10 and rows 3..7: the box's left and top edges lie
      // outside, so its first visible column and row are not drawn.
      {"scrolled right and down, zoom 2 x 1", 0, 1, 14, 5, 4, 3, 7, 5,
       {"..............", "..............", ".........2....", ".111122221....", "..............",
        "..............", "..............", "..............", "..............", ".............."},
       {"..............", "..........o.o.", "...........o.o", "..........o.o.", ".o.o.o.o.o.o.o",
        "o.o.o.o.o.o.o.", "..............", "..............", "..............", ".............."}},
      // Source columns 2..7 and rows 3..7: only the left and bottom edges show.
      {"scrolled into the box, zoom 1 x 2", 2, 0, 6, 10, 2, 3, 6, 5,
       {"..............", "...1..........", "...1..........", "...1..........", "...1..........",
        "...2222.......", "..............", "..............", "..............", ".............."},
       {"..o...........", "..............", "..o...........", "..............", "..o...........",
        "..............", "..o.o.o.......", "...o.o.o......", "..o.o.o.......", "...o.o.o......"}},
      // Narrower at the same height, then as narrow and lower.
      {"narrower, zoom 1 x 2", 2, 0, 4, 10, 2, 3, 4, 5,
       {"..............", "...1..........", "...1..........", "...1..........", "...1..........",
        "...22.........", "..............", "..............", "..............", ".............."},
       {"..o...........", "..............", "..o...........", "..............", "..o...........",
        "..............", "..o.o.........", "...o.o........", "..o.o.........", "...o.o........"}},
      // At half size, the source starting left of and above the mask and
      // reaching past its far edges: the columns and rows before the mask
      // are left alone.
      {"half size, source around the mask", 0, 0, 14, 10, -2, -1, 28, 20,
       {"..............", "..............", "...111........", "...112........", "..............",
        "..............", "..............", "..............", "..............", ".............."},
       {"..o.o.o.o.....", ".o.o.o.o......", "..o...o.o.....", ".o.....o......", "..o.o.o.o.....",
        ".o.o.o.o......", "..............", "..............", "..............", ".............."}},
      {"as narrow and lower, 1:1", 2, 2, 4, 6, 2, 1, 4, 6,
       {"..............", "..............", "..............", "...11.........", "...1..........",
        "...2..........", "...22.........", "..............", "..............", ".............."},
       {"..............", "..............", "..o.o.........", "..............", "..o...........",
        "..............", "..o...........", "...o.o........", "..............", ".............."}},
  };
  for (Integer bits : {1, 8}) {
    TLKMask m;
    m.AllocateBits(12, 8, bits);
    for (Integer y = 2; y <= 5; ++y) m.DrawHorizontalLine(bits == 1 ? 1 : 255, 3, 8, y);
    m.SyncRect();
    for (const View& v : views) {
      SCOPED_TRACE(std::string(v.name) + (bits == 1 ? " 1-bit" : " 8-bit"));
      std::unique_ptr<TBitmap> b(new TBitmap(14, 10, pf24bit));
      b->GetCanvas()->GetBrush()->SetColor(clWhite);
      b->GetCanvas()->FillRect(Rect(0, 0, 14, 10));
      m.DrawOutline(b->GetCanvas(), v.destX, v.destY, v.drawW, v.drawH, v.srcX, v.srcY, v.srcW, v.srcH, 0, clRed,
                    clBlue);
      std::vector<std::string> outline;
      for (Integer y = 0; y < 10; ++y) {
        std::string row;
        for (Integer x = 0; x < 14; ++x) {
          const TColor c = b->GetCanvas()->GetPixel(x, y);
          row += c == clWhite ? '.' : c == clRed ? '1' : c == clBlue ? '2' : '?';
        }
        outline.push_back(row);
      }
      EXPECT_EQ(outline, v.outline);

      for (Integer y = 0; y < 10; ++y) std::fill_n(b->ScanLine(y), 14 * 3, Byte{255});
      m.DrawOuter(b.get(), v.destX, v.destY, v.drawW, v.drawH, v.srcX, v.srcY, v.srcW, v.srcH);
      EXPECT_EQ(OuterPicture(*b), v.outer);
    }
  }
}

}  // namespace
