#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkcolorspace.h"
#include "core/lkioglobals.h"
#include "core/lkrender.h"
#include "platform/graphics.h"
#include "core/lkfilterresample.h"
#include "core/lkresample.h"
#include "tests/core/bitmap_fixtures.h"

namespace {

using bitmap_test::MinFileSizeGuard;

constexpr TRGB kSentinel{1, 2, 3};

std::unique_ptr<TLKBitmap> RenderNewBitmap(Integer w, Integer h, TLKPixelFormat f) {
  MinFileSizeGuard memory(INT_MAX);
  return std::make_unique<TLKBitmap>(w, h, f);
}

// A 24-bit picture where every pixel is distinct: blue x, green y, red
// (x * 7 + y * 13) mod 256.
TRGB PatternAt(Integer x, Integer y) {
  return TRGB{static_cast<Byte>(x), static_cast<Byte>(y), static_cast<Byte>((x * 7 + y * 13) & 255)};
}
void RenderFillPattern(TLKBitmap& b) {
  for (Integer y = 0; y < b.GetHeight(); ++y)
    for (Integer x = 0; x < b.GetWidth(); ++x) b.SetPixels_lk24RGB(x, y, PatternAt(x, y));
}
std::unique_ptr<TLKBitmap> RenderPattern(Integer w, Integer h) {
  auto b = RenderNewBitmap(w, h, lk24RGB);
  RenderFillPattern(*b);
  return b;
}
void FillWith(TLKBitmap& b, TRGB c) {
  for (Integer y = 0; y < b.GetHeight(); ++y)
    for (Integer x = 0; x < b.GetWidth(); ++x) b.SetPixels_lk24RGB(x, y, c);
}
std::unique_ptr<TLKBitmap> Canvas(Integer w, Integer h, TRGB c = kSentinel) {
  auto b = RenderNewBitmap(w, h, lk24RGB);
  FillWith(*b, c);
  return b;
}
std::vector<Byte> RenderBytes(TLKBitmap& b) {
  std::vector<Byte> out;
  const auto len = static_cast<size_t>(b.GetWidth()) * (b.GetBitCount() / 8 ? b.GetBitCount() / 8 : 1);
  for (Integer y = 0; y < b.GetHeight(); ++y) {
    const auto* row = static_cast<const Byte*>(b.GetScanLine(y));
    out.insert(out.end(), row, row + len);
  }
  return out;
}

// Plain call with fresh tables freed on return.
void Render(TLKBitmap& src, TLKBitmap& dst, Integer dx, Integer dy, Integer dw, Integer dh, Integer sx, Integer sy,
            Integer sw, Integer sh, Integer transparency = 255, TResampleFilter filter = rfNone,
            TLKRenderOperation op = lklNormal, bool enableAlpha = false, const TRect* update = nullptr,
            bool solidBackground = false) {
  void** rows = nullptr;
  Integer* cols = nullptr;
  Integer* rowIdx = nullptr;
  src.RenderToTLKBitmap(&dst, rows, cols, rowIdx, update, dx, dy, dw, dh, sx, sy, sw, sh, enableAlpha,
                        solidBackground, transparency, filter, true, op);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(cols, nullptr);
  EXPECT_EQ(rowIdx, nullptr);
}

// ---------------------------------------------------------------------------
// Clipping: each case names the source pixel expected at every destination
// pixel (or none: the sentinel stays).

struct ClipCase {
  const char* name;
  Integer sw, sh;                   // source bitmap
  Integer dx, dy, dw, dh;           // destination rectangle in a 40 x 30 bitmap
  Integer rsx, rsy, rsw, rsh;       // source rectangle
  bool (*expect)(Integer x, Integer y, Integer& sx, Integer& sy);  // false: untouched
};

TEST(RenderToTLKBitmap, ClipCasesReadOnlyTheSourceAndWriteOnlyInside) {
  const ClipCase cases[] = {
      {"negative x origin skips the first source columns", 40, 30, -10, 0, 40, 30, 0, 0, 40, 30,
       [](Integer x, Integer y, Integer& sx, Integer& sy) { sx = x + 10; sy = y; return x < 30; }},
      {"negative y origin skips the first source rows", 40, 30, 0, -7, 40, 30, 0, 0, 40, 30,
       [](Integer x, Integer y, Integer& sx, Integer& sy) { sx = x; sy = y + 7; return y < 23; }},
      {"right overhang is cut", 40, 30, 30, 0, 20, 30, 0, 0, 20, 30,
       [](Integer x, Integer y, Integer& sx, Integer& sy) { sx = x - 30; sy = y; return x >= 30; }},
      {"zoom in by 2", 10, 10, 0, 0, 20, 20, 0, 0, 10, 10,
       [](Integer x, Integer y, Integer& sx, Integer& sy) { sx = x / 2; sy = y / 2; return x < 20 && y < 20; }},
      {"zoom out by 2", 40, 30, 0, 0, 20, 15, 0, 0, 40, 30,
       [](Integer x, Integer y, Integer& sx, Integer& sy) { sx = 2 * x; sy = 2 * y; return x < 20 && y < 15; }},
      {"zoom in with negative origin", 10, 10, -5, -3, 40, 40, 0, 0, 10, 10,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         // The clipped origin moves the source by whole pixels only:
         // trunc(5 * 0.25) = 1 column and trunc(3 * 0.25) = 0 rows.
         sx = x / 4 + 1;
         sy = y / 4;
         return x < 35;  // the rectangle ends at -5 + 40
       }},
      {"1x1 source fills the rectangle", 1, 1, 5, 5, 10, 10, 0, 0, 1, 1,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = sy = 0;
         return x >= 5 && x < 15 && y >= 5 && y < 15;
       }},
      {"source rectangle past the source edge stops drawing there", 40, 30, 0, 0, 20, 10, 30, 25, 20, 10,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = x + 30;
         sy = y + 25;
         return x < 10 && y < 5;
       }},
      {"scaled source rectangle past the source edge stops drawing there", 40, 30, 0, 0, 40, 20, 30, 20, 20, 10,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = x / 2 + 30;
         sy = y / 2 + 20;
         return x < 20 && y < 20;
       }},
      {"huge zoom and far negative origin", 4, 4, -2000000000, -2000000000, 2100000000, 2100000000, 0, 0, 4, 4,
       [](Integer, Integer, Integer& sx, Integer& sy) {
         sx = sy = 3;
         return true;
       }},
      {"origin right of the destination draws nothing", 40, 30, 40, 0, 10, 10, 0, 0, 10, 10,
       [](Integer, Integer, Integer&, Integer&) { return false; }},
      {"origin below the destination draws nothing", 40, 30, 0, INT_MAX, 10, 10, 0, 0, 10, 10,
       [](Integer, Integer, Integer&, Integer&) { return false; }},
      {"rectangle wholly left of the destination draws nothing", 40, 30, -100, 0, 50, 10, 0, 0, 50, 10,
       [](Integer, Integer, Integer&, Integer&) { return false; }},
      {"most negative origin draws nothing", 40, 30, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 40, 30,
       [](Integer, Integer, Integer&, Integer&) { return false; }},
      {"zero source width draws nothing", 40, 30, 0, 0, 10, 10, 0, 0, 0, 10,
       [](Integer, Integer, Integer&, Integer&) { return false; }},
      {"inner rectangle copied 1:1", 40, 30, 5, 4, 10, 8, 3, 2, 10, 8,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = x - 2;
         sy = y - 2;
         return x >= 5 && x < 15 && y >= 4 && y < 12;
       }},
      {"inner rectangle enlarged by 2", 40, 30, 5, 4, 20, 16, 3, 2, 10, 8,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = 3 + (x - 5) / 2;
         sy = 2 + (y - 4) / 2;
         return x >= 5 && x < 25 && y >= 4 && y < 20;
       }},
      {"rectangle from the last column and row", 40, 30, 39, 29, 10, 10, 0, 0, 10, 10,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = sy = 0;
         return x == 39 && y == 29;
       }},
      {"first column only", 40, 30, 0, 0, 1, 30, 0, 0, 1, 30,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = 0;
         sy = y;
         return x == 0;
       }},
      {"first row only", 40, 30, 0, 0, 40, 1, 0, 0, 40, 1,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = x;
         sy = 0;
         return y == 0;
       }},
      {"source origin past the source is clamped to its last pixel", 40, 30, 0, 0, 2, 2, 100, 100, 1, 1,
       [](Integer x, Integer y, Integer& sx, Integer& sy) {
         sx = 39;
         sy = 29;
         return x < 2 && y < 2;
       }},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = RenderPattern(c.sw, c.sh);
    const std::vector<Byte> before = RenderBytes(*src);
    for (TLKRenderOperation op : {lklNormal, lklAdd}) {  // direct copy and table-driven blend
      auto dst = Canvas(40, 30, TRGB{0, 0, 0});
      Render(*src, *dst, c.dx, c.dy, c.dw, c.dh, c.rsx, c.rsy, c.rsw, c.rsh, 255, rfNone, op);
      int wrong = 0;
      for (Integer y = 0; y < 30; ++y)
        for (Integer x = 0; x < 40; ++x) {
          Integer sx = 0, sy = 0;
          const TRGB want = c.expect(x, y, sx, sy) ? PatternAt(sx, sy) : TRGB{0, 0, 0};
          if (!(dst->GetPixels_lk24RGB(x, y) == want) && wrong++ < 3)
            ADD_FAILURE() << "op " << int(op) << " pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(RenderBytes(*src), before);
  }
}

TEST(RenderToTLKBitmap, UpdateRectangleOverTheOverhangDrawsNothing) {
  // Enlarged by 2 from a source rectangle that overhangs the source's right
  // and bottom edges: destination columns from 20 and rows from 10 fall
  // outside it. An update rectangle that covers only those draws nothing.
  auto src = RenderPattern(40, 30);
  const TRect updates[] = {{25, 0, 25, 19}, {0, 15, 39, 15}, {22, 12, 23, 13}};
  for (const TRect& update : updates) {
    SCOPED_TRACE(std::to_string(update.Left) + "," + std::to_string(update.Top));
    auto dst = Canvas(40, 20);
    Render(*src, *dst, 0, 0, 40, 20, 30, 25, 20, 10, 255, rfNone, lklNormal, false, &update);
    for (Integer y = 0; y < 20; ++y)
      for (Integer x = 0; x < 40; ++x) ASSERT_EQ(dst->GetPixels_lk24RGB(x, y), kSentinel) << x << "," << y;
  }
}

TEST(RenderToTLKBitmap, UpdateRectangleLimitsTheDrawnPixels) {
  auto src = RenderPattern(40, 30);
  auto dst = Canvas(40, 30);
  const TRect update{5, 6, 9, 8};  // Right and Bottom inclusive
  Render(*src, *dst, 0, 0, 40, 30, 0, 0, 40, 30, 255, rfNone, lklNormal, false, &update);
  for (Integer y = 0; y < 30; ++y)
    for (Integer x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x <= 9 && y >= 6 && y <= 8;
      EXPECT_EQ(dst->GetPixels_lk24RGB(x, y), inside ? PatternAt(x, y) : kSentinel) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// Tables

TEST(RenderToTLKBitmap, UnscaledOpaqueCopyBuildsNoCoordinateTables) {
  auto src = RenderPattern(20, 10);
  auto dst = Canvas(20, 10);
  void** rows = nullptr;
  Integer* cols = nullptr;
  Integer* rowIdx = nullptr;
  src->RenderToTLKBitmap(dst.get(), rows, cols, rowIdx, nullptr, 0, 0, 20, 10, 0, 0, 20, 10, false, false, 255,
                         rfNone, false, lklNormal);
  EXPECT_EQ(RenderBytes(*dst), RenderBytes(*src));
  ASSERT_NE(rows, nullptr);  // the row table is handed over
  EXPECT_EQ(rows[3], dst->GetScanLine(3));
  EXPECT_EQ(cols, nullptr);
  EXPECT_EQ(rowIdx, nullptr);
  LKFreeRenderTables(rows, cols, rowIdx);
  EXPECT_EQ(rows, nullptr);
}

TEST(RenderToTLKBitmap, HandedOverTablesHoldTheSourceCoordinatesAndRepaintTheSame) {
  auto src = RenderPattern(30, 20);
  auto first = Canvas(40, 30);
  void** rows = nullptr;
  Integer* cols = nullptr;
  Integer* rowIdx = nullptr;
  // 30 source columns over 20 destination columns from x = 4: ratio 1.5.
  src->RenderToTLKBitmap(first.get(), rows, cols, rowIdx, nullptr, 4, 2, 20, 10, 0, 0, 30, 20, false, false, 255,
                         rfNone, false, lklNormal);
  ASSERT_NE(cols, nullptr);
  ASSERT_NE(rowIdx, nullptr);
  EXPECT_EQ(cols[0], 0);
  EXPECT_EQ(cols[1], 1);
  EXPECT_EQ(cols[3], 4);
  EXPECT_EQ(cols[19], 28);
  EXPECT_EQ(rowIdx[9], 18);

  // A repaint of a small update rectangle with the kept tables.
  auto second = Canvas(40, 30);
  void** rows2 = nullptr;
  const TRect update{10, 5, 12, 6};
  src->RenderToTLKBitmap(second.get(), rows2, cols, rowIdx, &update, 4, 2, 20, 10, 0, 0, 30, 20, false, false, 255,
                         rfNone, true, lklNormal);
  for (Integer y = 5; y <= 6; ++y)
    for (Integer x = 10; x <= 12; ++x) EXPECT_EQ(second->GetPixels_lk24RGB(x, y), first->GetPixels_lk24RGB(x, y));
  EXPECT_EQ(second->GetPixels_lk24RGB(13, 5), kSentinel);
  LKFreeRenderTables(rows, cols, rowIdx);
}

TEST(RenderToTLKBitmap, HandedOverTablesOfAnOverhangingSourceRectangleRepaintTheSame) {
  // Source columns 30..49 of a 40-wide source at zoom 2: the right half lies
  // beyond the source and stays undrawn, in the first call and with the
  // kept tables alike (which cover the whole clipped rectangle).
  auto src = RenderPattern(40, 30);
  auto first = Canvas(40, 30);
  void** rows = nullptr;
  Integer* cols = nullptr;
  Integer* rowIdx = nullptr;
  src->RenderToTLKBitmap(first.get(), rows, cols, rowIdx, nullptr, 0, 0, 40, 20, 30, 20, 20, 10, false, false, 255,
                         rfNone, false, lklNormal);
  ASSERT_NE(cols, nullptr);
  EXPECT_EQ(cols[39], 49);
  auto second = Canvas(40, 30);
  void** rows2 = nullptr;
  src->RenderToTLKBitmap(second.get(), rows2, cols, rowIdx, nullptr, 0, 0, 40, 20, 30, 20, 20, 10, false, false, 255,
                         rfNone, true, lklNormal);
  EXPECT_EQ(RenderBytes(*second), RenderBytes(*first));
  EXPECT_EQ(second->GetPixels_lk24RGB(19, 19), PatternAt(39, 29));
  EXPECT_EQ(second->GetPixels_lk24RGB(20, 0), kSentinel);
  LKFreeRenderTables(rows, cols, rowIdx);
}

TEST(RenderToTLKBitmap, CallerTablesPointingOutsideTheSourceAreCutOrClamped) {
  auto src = RenderPattern(8, 6);
  auto dst = Canvas(10, 10);
  void** rows = nullptr;
  // Rows 8 and 9 name source rows past the bottom: those rows are not drawn.
  // A row above the top and one just past the bottom in the middle are held
  // to the source.
  std::vector<Integer> rowIdx = {1, 1, 2, 3, 4, -2, 6, 5, 6, 900};
  // So are a negative column, one just past the right edge and a far one.
  std::vector<Integer> cols = {3, -5, 2, 3, 100, 5, 6, 8, 7, 7};
  Integer* c = cols.data();
  Integer* r = rowIdx.data();
  src->RenderToTLKBitmap(dst.get(), rows, c, r, nullptr, 0, 0, 10, 10, 0, 0, 8, 6, false, false, 255, rfNone, true,
                         lklAdd);
  EXPECT_EQ(c, cols.data());  // caller tables stay the caller's
  for (Integer x = 0; x < 10; ++x) {
    EXPECT_EQ(dst->GetPixels_lk24RGB(x, 8), kSentinel);
    EXPECT_EQ(dst->GetPixels_lk24RGB(x, 9), kSentinel);
  }
  const auto added = [](TRGB s) {
    TRGB d = kSentinel;
    LKBlend(s, d, lklAdd);
    return d;
  };
  EXPECT_EQ(dst->GetPixels_lk24RGB(1, 2), added(PatternAt(0, 2)));  // -5 held to column 0
  EXPECT_EQ(dst->GetPixels_lk24RGB(4, 2), added(PatternAt(7, 2)));  // 100 held to column 7
  EXPECT_EQ(dst->GetPixels_lk24RGB(9, 7), added(PatternAt(7, 5)));
  EXPECT_EQ(dst->GetPixels_lk24RGB(0, 2), added(PatternAt(3, 2)));  // in range, kept among held ones
  EXPECT_EQ(dst->GetPixels_lk24RGB(7, 2), added(PatternAt(7, 2)));  // 8 held to column 7
  EXPECT_EQ(dst->GetPixels_lk24RGB(0, 5), added(PatternAt(3, 0)));  // row -2 held to row 0
  EXPECT_EQ(dst->GetPixels_lk24RGB(2, 6), added(PatternAt(2, 5)));  // row 6 held to row 5
  EXPECT_EQ(dst->GetPixels_lk24RGB(5, 0), added(PatternAt(5, 1)));  // in range, kept among held ones

  // A table whose only stray entry is one past the edge is held as well.
  std::vector<Integer> edgeRows = {0, 6, 2, 3, 4, 5};
  std::vector<Integer> edgeCols = {0, 1, 8, 3, 4, 5, 6, 7};
  Integer* ec = edgeCols.data();
  Integer* er = edgeRows.data();
  auto edge = Canvas(8, 6);
  src->RenderToTLKBitmap(edge.get(), rows, ec, er, nullptr, 0, 0, 8, 6, 0, 0, 8, 6, false, false, 255, rfNone, true,
                         lklAdd);
  EXPECT_EQ(edge->GetPixels_lk24RGB(2, 0), added(PatternAt(7, 0)));
  EXPECT_EQ(edge->GetPixels_lk24RGB(0, 1), added(PatternAt(0, 5)));
}

// ---------------------------------------------------------------------------
// Alpha and constant transparency

TEST(RenderToTLKBitmap, ConstantTransparencyAndAlphaChannelMixByTheirWeight) {
  auto white = Canvas(4, 1, TRGB{255, 255, 255});
  {
    auto dst = Canvas(4, 1, TRGB{0, 0, 0});
    Render(*white, *dst, 0, 0, 4, 1, 0, 0, 4, 1, 128);
    EXPECT_EQ(dst->GetPixels_lk24RGB(0, 0), (TRGB{127, 127, 127}));
  }
  white->SetAlpha(0, 0, 255);
  white->SetAlpha(1, 0, 0);
  white->SetAlpha(2, 0, 128);
  white->GetAlphaChannel()->SetFull(false);
  {
    // Through the alpha path a weight of 255 leaves a trace of the destination.
    auto dst = Canvas(4, 1, TRGB{0, 0, 0});
    Render(*white, *dst, 0, 0, 4, 1, 0, 0, 4, 1, 255, rfNone, lklNormal, true);
    EXPECT_EQ(dst->GetPixels_lk24RGB(0, 0), (TRGB{254, 254, 254}));
    EXPECT_EQ(dst->GetPixels_lk24RGB(1, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(dst->GetPixels_lk24RGB(2, 0), (TRGB{127, 127, 127}));
    // The smaller of transparency and alpha wins.
    auto dst2 = Canvas(4, 1, TRGB{0, 0, 0});
    Render(*white, *dst2, 0, 0, 4, 1, 0, 0, 4, 1, 64, rfNone, lklNormal, true);
    EXPECT_EQ(dst2->GetPixels_lk24RGB(0, 0), (TRGB{63, 63, 63}));
    EXPECT_EQ(dst2->GetPixels_lk24RGB(2, 0), (TRGB{63, 63, 63}));
    // Mixing towards a darker colour floors below the destination.
    auto dst3 = Canvas(4, 1, TRGB{255, 255, 255});
    auto black = Canvas(4, 1, TRGB{0, 0, 0});
    Render(*black, *dst3, 0, 0, 4, 1, 0, 0, 4, 1, 128);
    EXPECT_EQ(dst3->GetPixels_lk24RGB(0, 0), (TRGB{127, 127, 127}));
    // Just below opaque still mixes.
    auto dst5 = Canvas(4, 1, TRGB{0, 0, 0});
    Render(*white, *dst5, 0, 0, 4, 1, 0, 0, 4, 1, 254);
    EXPECT_EQ(dst5->GetPixels_lk24RGB(0, 0), (TRGB{253, 253, 253}));
    // A transparency of 0 (or below) leaves the destination as it was.
    for (const Integer transparency : {0, -5}) {
      auto dst4 = Canvas(4, 1, TRGB{255, 255, 255});
      Render(*black, *dst4, 0, 0, 4, 1, 0, 0, 4, 1, transparency);
      EXPECT_EQ(dst4->GetPixels_lk24RGB(0, 0), (TRGB{255, 255, 255})) << transparency;
    }
  }
  {
    // Without enable alpha, and with a full alpha channel, the colour is exact.
    auto dst = Canvas(4, 1, TRGB{0, 0, 0});
    Render(*white, *dst, 0, 0, 4, 1, 0, 0, 4, 1);
    EXPECT_EQ(dst->GetPixels_lk24RGB(1, 0), (TRGB{255, 255, 255}));
    white->GetAlphaChannel()->SetFull(true);
    auto dst2 = Canvas(4, 1, TRGB{0, 0, 0});
    Render(*white, *dst2, 0, 0, 4, 1, 0, 0, 4, 1, 255, rfNone, lklNormal, true);
    EXPECT_EQ(dst2->GetPixels_lk24RGB(1, 0), (TRGB{255, 255, 255}));
  }
}

TEST(RenderToTLKBitmap, AlphaChannelMixesWideAndTallPictures) {
  // The alpha channel is used whichever side of the picture is longer.
  for (const auto& [w, h] : {std::pair<Integer, Integer>{4, 1}, {1, 4}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    auto white = Canvas(w, h, TRGB{255, 255, 255});
    for (Integer i = 0; i < 4; ++i) white->SetAlpha(w > 1 ? i : 0, h > 1 ? i : 0, i == 1 ? 0 : 255);
    white->GetAlphaChannel()->SetFull(false);
    auto dst = Canvas(w, h, TRGB{0, 0, 0});
    Render(*white, *dst, 0, 0, w, h, 0, 0, w, h, 255, rfNone, lklNormal, true);
    EXPECT_EQ(dst->GetPixels_lk24RGB(w > 1 ? 1 : 0, h > 1 ? 1 : 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(dst->GetPixels_lk24RGB(0, 0), (TRGB{254, 254, 254}));
  }
}

TEST(RenderToTLKBitmap, AlphaSlotsOfOtherFormatsMixTheirColour) {
  auto grey = RenderNewBitmap(2, 1, lk8g);
  grey->SetPixels_lk8(0, 0, 200);
  grey->SetPixels_lk8(1, 0, 200);
  grey->SetAlpha(1, 0, 0);
  grey->GetAlphaChannel()->SetFull(false);
  auto dst = Canvas(2, 1, TRGB{100, 100, 100});
  Render(*grey, *dst, 0, 0, 2, 1, 0, 0, 2, 1, 255, rfNone, lklNormal, true);
  EXPECT_EQ(dst->GetPixels_lk24RGB(0, 0), (TRGB{199, 199, 199}));  // 100 + floor(100 * 255 / 256)
  EXPECT_EQ(dst->GetPixels_lk24RGB(1, 0), (TRGB{100, 100, 100}));
  // 48-bit pixels mix by a constant transparency as well.
  auto wide = RenderNewBitmap(1, 1, lk48RGB);
  wide->SetPixels_lk48RGB(0, 0, TRGB48{200 * 256, 200 * 256, 200 * 256});
  auto dst48 = Canvas(1, 1, TRGB{100, 100, 100});
  Render(*wide, *dst48, 0, 0, 1, 1, 0, 0, 1, 1, 128);
  EXPECT_EQ(dst48->GetPixels_lk24RGB(0, 0), (TRGB{150, 150, 150}));  // 100 + floor(100 * 128 / 256)
}

TEST(RenderToTLKBitmap, RenderingIntoItselfDrawsNothing) {
  auto src = RenderPattern(8, 8);
  const std::vector<Byte> before = RenderBytes(*src);
  Render(*src, *src, 1, 1, 8, 8, 0, 0, 8, 8);
  EXPECT_EQ(RenderBytes(*src), before);
}

// ---------------------------------------------------------------------------
// Per-format colour

TEST(RenderToTLKBitmap, EachFormatDrawsItsColour) {
  struct Case {
    const char* name;
    TLKPixelFormat format;
    void (*setup)(TLKBitmap& b);
    TRGB expect[3];
  } cases[] = {
      {"lk1g bits", lk1g,
       [](TLKBitmap& b) {
         b.SetPixels_lk1g(0, 0, true);
         b.SetPixels_lk1g(1, 0, false);
         b.SetPixels_lk1g(2, 0, true);
       },
       {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}}},
      {"lk8g without a window passes grey through", lk8g,
       [](TLKBitmap& b) {
         b.SetPixels_lk8(0, 0, 0);
         b.SetPixels_lk8(1, 0, 77);
         b.SetPixels_lk8(2, 0, 255);
       },
       {{0, 0, 0}, {77, 77, 77}, {255, 255, 255}}},
      {"lk8g window 100..200", lk8g,
       [](TLKBitmap& b) {
         b.SetBlackValue(100);
         b.SetWhiteValue(200);
         b.SetPixels_lk8(0, 0, 150);
         b.SetPixels_lk8(1, 0, 90);
         b.SetPixels_lk8(2, 0, 230);
       },
       {{127, 127, 127}, {0, 0, 0}, {255, 255, 255}}},
      {"lk16g high byte", lk16g,
       [](TLKBitmap& b) {
         b.SetPixels_lk16g(0, 0, 0x12FF);
         b.SetPixels_lk16g(1, 0, 0);
         b.SetPixels_lk16g(2, 0, 0xFFFF);
       },
       {{0x12, 0x12, 0x12}, {0, 0, 0}, {255, 255, 255}}},
      {"lk16g window 1000..2000", lk16g,
       [](TLKBitmap& b) {
         b.SetBlackValue(1000);
         b.SetWhiteValue(2000);
         b.SetPixels_lk16g(0, 0, 1500);
         b.SetPixels_lk16g(1, 0, 10);
         b.SetPixels_lk16g(2, 0, 60000);
       },
       {{127, 127, 127}, {0, 0, 0}, {255, 255, 255}}},
      {"lk32f without a window takes the low byte", lk32f,
       [](TLKBitmap& b) {
         b.SetPixels_lk32f(0, 0, 1.5f);
         b.SetPixels_lk32f(1, 0, 0.5f);
         b.SetPixels_lk32f(2, 0, 1e30f);  // far out of range: no undefined conversion
       },
       {{126, 126, 126}, {127, 127, 127}, {255, 255, 255}}},
      {"lk32f window 0.25..0.75", lk32f,
       [](TLKBitmap& b) {
         b.SetBlackValue(0.25);
         b.SetWhiteValue(0.75);
         b.SetPixels_lk32f(0, 0, 0.5f);
         b.SetPixels_lk32f(1, 0, 0.0f);
         b.SetPixels_lk32f(2, 0, 3.0f);
       },
       {{127, 127, 127}, {0, 0, 0}, {255, 255, 255}}},
      {"lk8p palette", lk8p,
       [](TLKBitmap& b) {
         b.SetPalette(3, TRGB{1, 2, 3});
         b.SetPalette(9, TRGB{40, 50, 60});
         b.SetPixels_lk8(0, 0, 3);
         b.SetPixels_lk8(1, 0, 9);
         b.SetPixels_lk8(2, 0, 3);
       },
       {{1, 2, 3}, {40, 50, 60}, {1, 2, 3}}},
      {"lk48RGB high bytes", lk48RGB,
       [](TLKBitmap& b) {
         b.SetPixels_lk48RGB(0, 0, TRGB48{0x1100, 0x22FF, 0x3380});
         b.SetPixels_lk48RGB(1, 0, TRGB48{0, 0, 0});
         b.SetPixels_lk48RGB(2, 0, TRGB48{65535, 65535, 65535});
       },
       {{0x33, 0x22, 0x11}, {0, 0, 0}, {255, 255, 255}}},
      {"lkCMYK", lkCMYK,
       [](TLKBitmap& b) {
         for (Integer x = 0; x < 3; ++x) b.SetPixels_lkCMYK(x, 0, TCMYK{255, 127, 63, 200});
       },
       {LKCMYK2RGB(TCMYK{255, 127, 63, 200}), LKCMYK2RGB(TCMYK{255, 127, 63, 200}),
        LKCMYK2RGB(TCMYK{255, 127, 63, 200})}},
      {"lkCIELab", lkCIELab,
       [](TLKBitmap& b) {
         for (Integer x = 0; x < 3; ++x) b.SetPixels_lkCIELab(x, 0, TCIELab{255, 0, 0});
       },
       {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = RenderNewBitmap(3, 1, c.format);
    c.setup(*src);
    // Drawn at 2x so that the table path runs; lklAdd is ignored by every
    // format except the 24- and 48-bit ones.
    auto dst = Canvas(6, 2);
    Render(*src, *dst, 0, 0, 6, 2, 0, 0, 3, 1, 255, rfNone, c.format == lk48RGB ? lklNormal : lklAdd);
    for (Integer x = 0; x < 6; ++x)
      for (Integer y = 0; y < 2; ++y) EXPECT_EQ(dst->GetPixels_lk24RGB(x, y), c.expect[x / 2]) << x << "," << y;
  }
  // A 1-bit row wider than a byte: each pixel reads its bit from its own
  // byte of the row.
  auto wide = RenderNewBitmap(20, 1, lk1g);
  const auto lit = [](Integer x) { return x == 9 || x == 12 || x == 17; };
  for (Integer x = 0; x < 20; ++x) wide->SetPixels_lk1g(x, 0, lit(x));
  auto dst = Canvas(40, 2);
  Render(*wide, *dst, 0, 0, 40, 2, 0, 0, 20, 1);
  for (Integer x = 0; x < 40; ++x)
    EXPECT_EQ(dst->GetPixels_lk24RGB(x, 1), lit(x / 2) ? (TRGB{255, 255, 255}) : (TRGB{0, 0, 0})) << x;
}

TEST(RenderToTLKBitmap, PalettedPictureWithoutPaletteDrawsNothing) {
  TLKBitmap src;
  src.SetMinFileSize(INT_MAX);
  src.Allocate(2, 2, lk8g);  // lk8g has no palette; the 8p slot is reached directly
  auto dst = Canvas(2, 2);
  void** rows = nullptr;
  const Integer cols[2] = {0, 1}, rowIdx[2] = {0, 1};
  void* table[2] = {dst->GetScanLine(0), dst->GetScanLine(1)};
  rows = table;
  src.Render_lk8p(rows, dst.get(), cols, rowIdx, 0, 0, 0, 0, 0, 0, 1, 1, 16384, 16384, false);
  EXPECT_EQ(dst->GetPixels_lk24RGB(1, 1), kSentinel);
}

// ---------------------------------------------------------------------------
// Offsets, contrast and operations of 24- and 48-bit sources

TEST(RenderToTLKBitmap, ContrastAndOffsetsAdjust24And48BitSources) {
  auto src = RenderNewBitmap(3, 1, lk24RGB);
  src->SetPixels_lk24RGB(0, 0, TRGB{192, 64, 128});
  src->SetPixels_lk24RGB(1, 0, TRGB{129, 127, 10});
  src->SetPixels_lk24RGB(2, 0, TRGB{0, 255, 100});
  auto wide = RenderNewBitmap(3, 1, lk48RGB);
  wide->SetPixels_lk48RGB(0, 0, TRGB48{128 * 256, 64 * 256, 192 * 256});
  wide->SetPixels_lk48RGB(1, 0, TRGB48{10 * 256, 127 * 256, 129 * 256});
  wide->SetPixels_lk48RGB(2, 0, TRGB48{100 * 256, 255 * 256, 0});
  struct Case {
    Integer contrast, offsetRed;
    TRGB expect[3];
  } cases[] = {
      {10, 0, {{255, 0, 128}, {130, 126, 0}, {0, 255, 72}}},  // distance from 128 doubled
      {-100, 0, {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}}},
      {0, 20, {{192, 64, 148}, {129, 127, 30}, {0, 255, 120}}},  // red + 20
  };
  for (const Case& c : cases) {
    for (TLKBitmap* b : {src.get(), wide.get()}) {
      SCOPED_TRACE(testing::Message() << "contrast " << c.contrast << " format " << int(b->GetPixelFormat()));
      b->SetContrast(c.contrast);
      b->SetChannelOffset(0, b->GetPixelFormat() == lk48RGB ? c.offsetRed * 256 : c.offsetRed);
      auto dst = Canvas(3, 1);
      Render(*b, *dst, 0, 0, 3, 1, 0, 0, 3, 1);
      for (Integer x = 0; x < 3; ++x) EXPECT_EQ(dst->GetPixels_lk24RGB(x, 0), c.expect[x]) << x;
    }
  }
  // The 24-bit factor is 16.16 fixed point: at contrast -64, K = 13107, and
  // (8 - 128) x 13107 / 65536 = -23.9996 keeps 105 where a divisor of 65535
  // would give exactly -24.
  src->SetChannelOffset(0, 0);
  src->SetContrast(-64);
  src->SetPixels_lk24RGB(0, 0, TRGB{3, 8, 13});
  auto dst = Canvas(1, 1);
  Render(*src, *dst, 0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(dst->GetPixels_lk24RGB(0, 0), (TRGB{104, 105, 106}));
}

TEST(RenderToTLKBitmap, OperationCombinesWithTheDestinationAndMixesByAlpha) {
  auto src = RenderPattern(8, 8);
  auto dst = RenderPattern(8, 8);
  auto ref = RenderPattern(8, 8);
  Render(*src, *dst, 0, 0, 8, 8, 0, 0, 8, 8, 255, rfNone, lklScreen);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) {
      TRGB want = ref->GetPixels_lk24RGB(x, y);
      LKBlend(PatternAt(x, y), want, lklScreen);
      EXPECT_EQ(dst->GetPixels_lk24RGB(x, y), want);
    }
  // Alpha mixing of the blended colour: half way between destination and blend.
  auto half = Canvas(1, 1, TRGB{0, 0, 0});
  auto grey = Canvas(1, 1, TRGB{100, 100, 100});
  Render(*grey, *half, 0, 0, 1, 1, 0, 0, 1, 1, 128, rfNone, lklScreen);
  EXPECT_EQ(half->GetPixels_lk24RGB(0, 0), (TRGB{50, 50, 50}));  // screen gives 101; floor(101 * 128 / 256)
  // The blended colour, not the source colour, is mixed in.
  auto added = Canvas(1, 1, TRGB{100, 100, 100});
  Render(*grey, *added, 0, 0, 1, 1, 0, 0, 1, 1, 128, rfNone, lklAdd);
  EXPECT_EQ(added->GetPixels_lk24RGB(0, 0), (TRGB{150, 150, 150}));  // 100 + floor((200 - 100) * 128 / 256)
}

TEST(RenderToTLKBitmap, SolidBackgroundEnlargementRepeatsRows) {
  auto src = RenderPattern(5, 4);
  auto plain = Canvas(20, 16);
  auto solid = Canvas(20, 16);
  Render(*src, *plain, 0, 0, 20, 16, 0, 0, 5, 4);
  void** rows = nullptr;
  Integer* cols = nullptr;
  Integer* rowIdx = nullptr;
  src->RenderToTLKBitmap(solid.get(), rows, cols, rowIdx, nullptr, 0, 0, 20, 16, 0, 0, 5, 4, false, true, 255,
                         rfNone, true, lklNormal);
  EXPECT_EQ(RenderBytes(*solid), RenderBytes(*plain));
}

// ---------------------------------------------------------------------------
// Filtered path

TEST(RenderToTLKBitmap, SolidBackgroundRepeatsWholeDestinationRows) {
  // A 2 x 2 source enlarged to columns 5..14 of a 20-wide destination: each
  // source row covers four destination rows. Over a solid background a row
  // whose source row repeats is the row above copied whole, the columns
  // outside the drawn rectangle too.
  auto one = RenderNewBitmap(2, 2, lk1g);
  one->SetPixels_lk1g(0, 0, true);
  one->SetPixels_lk1g(1, 1, true);
  auto rgb = RenderPattern(2, 2);
  for (TLKBitmap* src : {one.get(), rgb.get()}) {
    SCOPED_TRACE(src->GetPixelFormat());
    for (const bool blend : {false, true}) {
      const TLKRenderOperation op = blend ? lklAdd : lklNormal;
      auto want = RenderPattern(20, 8);
      Render(*src, *want, 5, 0, 10, 8, 0, 0, 2, 2, 255, rfNone, op);
      for (Integer y = 1; y < 8; ++y)
        if (y % 4 != 0) std::memcpy(want->GetScanLine(y), want->GetScanLine(y - 1), 20 * 3);
      auto solid = RenderPattern(20, 8);
      Render(*src, *solid, 5, 0, 10, 8, 0, 0, 2, 2, 255, rfNone, op, false, nullptr, true);
      EXPECT_EQ(RenderBytes(*solid), RenderBytes(*want)) << "blend " << blend;
    }
  }
}

// Only the 24-bit slots (adjusted ones too) and the 1-bit slots copy a
// repeated row from the row above; the other formats draw every row, so
// the columns outside the drawn rectangle keep their own background.
TEST(RenderToTLKBitmap, OnlyTwentyFourAndOneBitSlotsRepeatRows) {
  const struct {
    TLKPixelFormat format;
    Integer contrast;
    bool repeats;
  } cases[] = {{lk24RGB, 10, true}, {lk48RGB, 0, false}, {lk48RGB, 10, false}, {lk16g, 0, false},
               {lk32f, 0, false},   {lkCMYK, 0, false},  {lkCIELab, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " contrast " << c.contrast);
    auto src = RenderNewBitmap(2, 2, c.format);
    src->SetContrast(c.contrast);
    for (const bool alpha : {false, true}) {
      const Integer transparency = alpha ? 128 : 255;
      auto want = RenderPattern(20, 8);
      Render(*src, *want, 5, 0, 10, 8, 0, 0, 2, 2, transparency);
      if (c.repeats)
        for (Integer y = 1; y < 8; ++y)
          if (y % 4 != 0) std::memcpy(want->GetScanLine(y), want->GetScanLine(y - 1), 20 * 3);
      auto solid = RenderPattern(20, 8);
      Render(*src, *solid, 5, 0, 10, 8, 0, 0, 2, 2, transparency, rfNone, lklNormal, false, nullptr, true);
      EXPECT_EQ(RenderBytes(*solid), RenderBytes(*want)) << "transparency " << transparency;
    }
  }
}

// The short forms and the class-library wrapper draw what the full call
// draws with the same rectangles (enable alpha on, no solid background for
// the short forms); the rectangles differ in every coordinate and the
// source has a partial alpha channel, so no argument can stand in for
// another.
TEST(RenderToTLKBitmap, ShortFormsAndWrapperDrawWhatTheFullCallDraws) {
  auto src = RenderPattern(7, 5);
  for (Integer x = 0; x < 7; ++x) src->SetAlpha(x, 2, static_cast<Byte>(x * 40));
  src->GetAlphaChannel()->SetFull(false);
  const auto asClassBitmap = [](TLKBitmap& from) {
    auto b = std::make_unique<TBitmap>(from.GetWidth(), from.GetHeight(), pf24bit);
    for (Integer y = 0; y < from.GetHeight(); ++y)
      std::memcpy(b->ScanLine(y), from.GetScanLine(y), static_cast<size_t>(from.GetWidth()) * 3);
    return b;
  };
  const auto sameBytes = [](TBitmap& got, TLKBitmap& want) {
    for (Integer y = 0; y < want.GetHeight(); ++y)
      ASSERT_EQ(std::memcmp(got.ScanLine(y), want.GetScanLine(y), static_cast<size_t>(want.GetWidth()) * 3), 0)
          << "row " << y;
  };
  for (const bool alpha : {true, false})
    for (const bool solid : {false, true}) {
      SCOPED_TRACE(testing::Message() << "alpha " << alpha << " solid " << solid);
      auto want = RenderPattern(23, 13);
      Render(*src, *want, 3, 1, 17, 11, 1, 2, 5, 3, 200, rfNone, lklNormal, alpha, nullptr, solid);
      auto back = RenderPattern(23, 13);
      auto bmp = asClassBitmap(*back);
      void** rows = nullptr;
      Integer* cols = nullptr;
      Integer* rowIdx = nullptr;
      src->RenderToTBitmap(bmp.get(), rows, cols, rowIdx, nullptr, 3, 1, 17, 11, 1, 2, 5, 3, alpha, solid, 200, rfNone,
                           true, lklNormal);
      sameBytes(*bmp, *want);
      if (!alpha || solid) continue;
      auto ex = RenderPattern(23, 13);
      src->RenderToTLKBitmapEx(ex.get(), 3, 1, 17, 11, 1, 2, 5, 3, 200, rfNone, lklNormal);
      EXPECT_EQ(RenderBytes(*ex), RenderBytes(*want));
      auto exBmp = asClassBitmap(*back);
      src->RenderToTBitmapEx(exBmp.get(), 3, 1, 17, 11, 1, 2, 5, 3, 200, rfNone, lklNormal);
      sameBytes(*exBmp, *want);
    }
}

TEST(RenderToTLKBitmap, FilteredPathEqualsTheResamplerOnTheSourceRectangle) {
  auto src = RenderPattern(40, 30);
  struct Case {
    const char* name;
    Integer dx, dy, dw, dh, sx, sy, sw, sh;
  };
  const Case cases[] = {
      {"inner rectangle, both axes scaled", 3, 2, 30, 24, 5, 4, 20, 16},
      // Rectangles at the origin that are not the whole source: as wide as
      // the source is high, and as wide as the source but lower.
      {"left part, only the width scaled", 3, 0, 20, 30, 0, 0, 30, 30},
      {"top part, only the height scaled", 0, 2, 40, 10, 0, 0, 40, 20},
      {"a single column", 3, 2, 1, 24, 5, 4, 20, 16},
      {"a single row", 3, 2, 30, 1, 5, 4, 20, 16},
  };
  for (const Case& c : cases) {
    for (TResampleFilter f : {rfFastLinear, rfTriangle, rfBicubic}) {
      SCOPED_TRACE(std::string(c.name) + " filter " + std::to_string(int(f)));
      auto crop = RenderNewBitmap(c.sw, c.sh, lk24RGB);
      src->CopyRectTo(crop.get(), c.sx, c.sy, 0, 0, c.sw, c.sh);
      auto want = RenderNewBitmap(c.dw, c.dh, lk24RGB);
      _ResampleEx(crop.get(), want.get(), f);
      auto dst = Canvas(40, 30);
      Render(*src, *dst, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, 255, f);
      for (Integer y = 0; y < c.dh; ++y)
        for (Integer x = 0; x < c.dw; ++x)
          ASSERT_EQ(dst->GetPixels_lk24RGB(x + c.dx, y + c.dy), want->GetPixels_lk24RGB(x, y)) << x << "," << y;
      if (c.dx > 0) EXPECT_EQ(dst->GetPixels_lk24RGB(c.dx - 1, c.dy), kSentinel);
      if (c.dx + c.dw < 40) EXPECT_EQ(dst->GetPixels_lk24RGB(c.dx + c.dw, c.dy), kSentinel);
    }
  }
  // Whole source, reduced.
  auto want = RenderNewBitmap(13, 9, lk24RGB);
  _ResampleEx(src.get(), want.get(), rfFastLinear);
  auto dst = Canvas(13, 9);
  Render(*src, *dst, 0, 0, 13, 9, 0, 0, 40, 30, 255, rfFastLinear);
  EXPECT_EQ(RenderBytes(*dst), RenderBytes(*want));
}

// The fast linear filter drawn straight into the destination writes only
// the update rectangle, wherever the destination rectangle starts; drawn
// through the temporary (a fourth channel offset changes no colour but
// leaves the straight path) it gives the same picture, every row and
// column of it, wide or tall.
TEST(RenderToTLKBitmap, FastLinearStraightAndThroughTheTemporaryAgree) {
  auto src = RenderPattern(10, 8);
  struct Case {
    Integer dx, dy, dw, dh;
    TRect update;  // right and bottom inclusive
  };
  for (const Case& c : {Case{3, 2, 25, 19, {8, 5, 14, 11}}, Case{2, 3, 19, 25, {4, 9, 10, 20}}}) {
    SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh);
    auto full = Canvas(40, 30);
    Render(*src, *full, c.dx, c.dy, c.dw, c.dh, 0, 0, 10, 8, 255, rfFastLinear);
    auto part = Canvas(40, 30);
    Render(*src, *part, c.dx, c.dy, c.dw, c.dh, 0, 0, 10, 8, 255, rfFastLinear, lklNormal, false, &c.update);
    for (Integer y = 0; y < 30; ++y)
      for (Integer x = 0; x < 40; ++x) {
        const bool inside = x >= c.update.Left && x <= c.update.Right && y >= c.update.Top && y <= c.update.Bottom;
        ASSERT_EQ(part->GetPixels_lk24RGB(x, y), inside ? full->GetPixels_lk24RGB(x, y) : kSentinel) << x << "," << y;
      }
    auto offset = RenderPattern(10, 8);
    offset->SetChannelOffset(3, 5);
    auto through = Canvas(40, 30);
    Render(*offset, *through, c.dx, c.dy, c.dw, c.dh, 0, 0, 10, 8, 255, rfFastLinear);
    EXPECT_EQ(RenderBytes(*through), RenderBytes(*full));
  }
}

TEST(RenderToTLKBitmap, FilteredOneBitReductionUsesTheBoxFilter) {
  auto src = RenderNewBitmap(32, 32, lk1g);
  for (Integer y = 0; y < 32; ++y)
    for (Integer x = 0; x < 32; ++x) src->SetPixels_lk1g(x, y, ((x / 3 + y) & 1) != 0);
  // Also when only the height is reduced.
  for (const Integer w : {8, 32}) {
    SCOPED_TRACE(w);
    auto want = RenderNewBitmap(w, 8, lk24RGB);
    _SubResample1bitFilteredEx(src.get(), 0, 0, 31, 31, want.get());
    auto dst = Canvas(w, 8);
    Render(*src, *dst, 0, 0, w, 8, 0, 0, 32, 32, 255, rfTriangle);
    EXPECT_EQ(RenderBytes(*dst), RenderBytes(*want));
  }
}

TEST(RenderToTLKBitmap, FilteredOneBitEnlargementAndProjectionFollowTheOneBitResampler) {
  auto src = RenderNewBitmap(9, 7, lk1g);
  for (Integer y = 0; y < 7; ++y)
    for (Integer x = 0; x < 9; ++x) src->SetPixels_lk1g(x, y, ((x + 2 * y) % 3) != 0);
  struct Case {
    TResampleFilter filter;
    Integer w, h;
    TLKPixelFormat resampledFormat;
  } cases[] = {{rfFastLinear, 20, 15, lk24RGB}, {rfMitchell, 20, 15, lk24RGB}, {rfProjectBW, 5, 4, lk1g},
               {rfProjectWB, 5, 4, lk1g}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.filter));
    auto want = RenderNewBitmap(c.w, c.h, c.resampledFormat);
    _Resample1bitEx(src.get(), want.get(), c.filter);
    auto dst = Canvas(c.w, c.h);
    Render(*src, *dst, 0, 0, c.w, c.h, 0, 0, 9, 7, 255, c.filter);
    for (Integer y = 0; y < c.h; ++y)
      for (Integer x = 0; x < c.w; ++x) ASSERT_EQ(dst->GetPixels_lk24RGB(x, y), want->GetPixels(x, y)) << x << "," << y;
  }
  // A filter value outside the enumeration draws the nearest pixels.
  auto dst = Canvas(18, 14);
  Render(*src, *dst, 0, 0, 18, 14, 0, 0, 9, 7, 255, static_cast<TResampleFilter>(99));
  EXPECT_EQ(dst->GetPixels_lk24RGB(3, 5), src->GetPixels(1, 2));
}

TEST(RenderToTLKBitmap, FilteredSourceRectangleWithAlphaDrawsLikeACopyOfIt) {
  // Colours and alpha differ everywhere, so drawing from the wrong part of
  // either shows.
  const auto alphaAt = [](Integer x, Integer y) { return static_cast<Byte>((x * 20 + y * 7) & 255); };
  auto src = RenderPattern(12, 10);
  for (Integer y = 0; y < 10; ++y)
    for (Integer x = 0; x < 12; ++x) src->SetAlpha(x, y, alphaAt(x, y));
  src->GetAlphaChannel()->SetFull(false);
  auto copy = RenderNewBitmap(6, 5, lk24RGB);
  src->CopyRectTo(copy.get(), 4, 3, 0, 0, 6, 5);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 6; ++x) copy->SetAlpha(x, y, alphaAt(x + 4, y + 3));
  copy->GetAlphaChannel()->SetFull(false);
  for (TResampleFilter f : {rfFastLinear, rfTriangle}) {
    SCOPED_TRACE(int(f));
    auto want = Canvas(20, 16);
    Render(*copy, *want, 2, 1, 15, 12, 0, 0, 6, 5, 255, f, lklNormal, true);
    auto got = Canvas(20, 16);
    Render(*src, *got, 2, 1, 15, 12, 4, 3, 6, 5, 255, f, lklNormal, true);
    EXPECT_EQ(RenderBytes(*got), RenderBytes(*want));
  }
}

TEST(RenderToTLKBitmap, FilteredPathAdjustsTheResampledPicture) {
  // Channel offsets and contrast apply to the resampled picture as they
  // would to that picture drawn 1:1.
  auto src = RenderPattern(20, 16);
  auto resampled = RenderNewBitmap(30, 24, lk24RGB);
  _ResampleEx(src.get(), resampled.get(), rfTriangle);
  for (const Integer contrast : {5, 0}) {
    SCOPED_TRACE(contrast);
    for (TLKBitmap* b : {src.get(), resampled.get()}) {
      b->SetContrast(contrast);
      b->SetChannelOffset(0, 30);
    }
    auto want = Canvas(30, 24);
    Render(*resampled, *want, 0, 0, 30, 24, 0, 0, 30, 24);
    auto got = Canvas(30, 24);
    Render(*src, *got, 0, 0, 30, 24, 0, 0, 20, 16, 255, rfTriangle);
    EXPECT_EQ(RenderBytes(*got), RenderBytes(*want));
  }
}

TEST(RenderToTLKBitmap, FastLinearAdjustedMixedOrFileDrawsLikeTheResampledPicture) {
  // The fast linear filter draws straight into the destination only when
  // the 1:1 draw would be a plain copy. Anything that makes the 1:1 draw
  // more than a copy must give what the resampled picture drawn 1:1 gives.
  auto src = RenderPattern(10, 8);
  struct Case {
    const char* name;
    Integer offset, contrast, transparency;
    TLKRenderOperation op;
    bool fileDest;
  } cases[] = {
      {"channel offset", 40, 0, 255, lklNormal, false}, {"contrast 1", 0, 1, 255, lklNormal, false},
      {"operation", 0, 0, 255, lklAdd, false},         {"transparency 254", 0, 0, 254, lklNormal, false},
      {"file-backed destination", 0, 0, 255, lklNormal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resampled = RenderNewBitmap(25, 19, lk24RGB);
    LKResampleLinearPart(src.get(), TRect{0, 0, 10, 8}, 25, 19, TRect{0, 0, 25, 19},
                         [&](Integer r) { return static_cast<Byte*>(resampled->GetScanLine(r)); });
    for (TLKBitmap* b : {src.get(), resampled.get()}) {
      b->SetContrast(c.contrast);
      if (c.offset != 0) b->SetChannelOffset(0, c.offset);
    }
    auto want = Canvas(30, 24, TRGB{200, 90, 10});
    Render(*resampled, *want, 3, 2, 25, 19, 0, 0, 25, 19, c.transparency, rfNone, c.op);
    std::unique_ptr<TLKBitmap> got;
    if (c.fileDest) {
      MinFileSizeGuard files(0);
      got = std::make_unique<TLKBitmap>(30, 24, lk24RGB);
      ASSERT_EQ(got->GetLocation(), lkFile);
      FillWith(*got, TRGB{200, 90, 10});
    } else {
      got = Canvas(30, 24, TRGB{200, 90, 10});
    }
    Render(*src, *got, 3, 2, 25, 19, 0, 0, 10, 8, c.transparency, rfFastLinear, c.op);
    EXPECT_EQ(RenderBytes(*got), RenderBytes(*want));
    src->SetContrast(0);
    src->SetChannelOffset(0, 0);
  }
}

TEST(RenderToTLKBitmap, FilteredPathCarriesTheAlphaChannel) {
  auto src = Canvas(8, 8, TRGB{255, 255, 255});
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) src->SetAlpha(x, y, x < 4 ? 0 : 255);
  src->GetAlphaChannel()->SetFull(false);
  auto dst = Canvas(16, 16, TRGB{0, 0, 0});
  Render(*src, *dst, 0, 0, 16, 16, 0, 0, 8, 8, 255, rfFastLinear, lklNormal, true);
  EXPECT_EQ(dst->GetPixels_lk24RGB(0, 5), (TRGB{0, 0, 0}));
  EXPECT_EQ(dst->GetPixels_lk24RGB(15, 5), (TRGB{254, 254, 254}));
  // A full alpha channel stays full through a part of the source: the
  // colour is drawn exactly.
  src->GetAlphaChannel()->Fill(255);
  src->GetAlphaChannel()->SetFull(true);
  auto full = Canvas(16, 16, TRGB{0, 0, 0});
  Render(*src, *full, 0, 0, 16, 16, 2, 2, 4, 4, 255, rfTriangle, lklNormal, true);
  EXPECT_EQ(full->GetPixels_lk24RGB(7, 7), (TRGB{255, 255, 255}));
}

// ---------------------------------------------------------------------------
// Storage, wrappers and threads

TEST(RenderToTLKBitmap, FileBackedSourceAndDestinationDrawLikeMemory) {
  auto memSrc = RenderPattern(30, 20);
  auto want = Canvas(25, 25);
  Render(*memSrc, *want, -3, 2, 45, 30, 0, 0, 30, 20, 200, rfNone, lklAdd);

  MinFileSizeGuard files(0);
  TLKBitmap src(30, 20, lk24RGB);
  TLKBitmap dst(25, 25, lk24RGB);
  ASSERT_EQ(src.GetLocation(), lkFile);
  ASSERT_EQ(dst.GetLocation(), lkFile);
  RenderFillPattern(src);
  FillWith(dst, kSentinel);
  const TLKDataAccess access = src.Access;
  Render(src, dst, -3, 2, 45, 30, 0, 0, 30, 20, 200, rfNone, lklAdd);
  EXPECT_TRUE(src.Access == access);
  EXPECT_EQ(RenderBytes(dst), RenderBytes(*want));
}

TEST(RenderToTLKBitmap, TBitmapWrapperDrawsIntoTheClassLibraryBitmap) {
  auto src = RenderPattern(4, 4);
  TBitmap bmp(8, 8, pf24bit);
  src->RenderToTBitmapEx(&bmp, 0, 0, 8, 8, 0, 0, 4, 4, 255, rfNone, lklNormal);
  const Byte* row = bmp.ScanLine(5);
  const TRGB want = PatternAt(3, 2);
  EXPECT_EQ((TRGB{row[7 * 3], row[7 * 3 + 1], row[7 * 3 + 2]}), want);
}

// Tables built by a call with an update rectangle and handed over are read
// by later calls from the destination origin over the whole destination
// rectangle: they must cover it, not only the updated part.
TEST(RenderToTLKBitmap, TBitmapRenderHandsOverTablesThatCoverTheWholeDestination) {
  auto src = RenderPattern(4, 4);
  const TRGB white{255, 255, 255};
  for (const Integer origin : {0, 2}) {
    SCOPED_TRACE(origin);
    TBitmap bmp(12, 12, pf24bit);
    for (Integer y = 0; y < 12; ++y) std::memset(bmp.ScanLine(y), 0xFF, static_cast<size_t>(bmp.RowBytes()));
    const auto at = [&](Integer x, Integer y) {
      const Byte* p = bmp.ScanLine(y) + 3 * x;
      return TRGB{p[0], p[1], p[2]};
    };
    void** rows = nullptr;
    Integer* cols = nullptr;
    Integer* rowIdx = nullptr;
    const TRect update{origin + 2, origin + 1, origin + 3, origin + 5};  // right and bottom inclusive
    src->RenderToTBitmap(&bmp, rows, cols, rowIdx, &update, origin, origin, 8, 8, 0, 0, 4, 4, true, false, 255,
                         rfNone, false, lklNormal);
    EXPECT_EQ(at(origin + 3, origin + 5), PatternAt(1, 2));
    EXPECT_EQ(at(origin + 2, origin + 1), PatternAt(1, 0));
    EXPECT_EQ(at(origin + 4, origin + 1), white);  // outside the update rectangle
    EXPECT_EQ(at(origin + 2, origin + 6), white);
    EXPECT_EQ(at(origin, origin), white);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(cols, nullptr);
    ASSERT_NE(rowIdx, nullptr);
    EXPECT_EQ(rows[6], bmp.ScanLine(6));  // rows of the class-library bitmap itself
    // Entry k is the source position at destination origin + k, zoom 2.
    for (Integer k = 0; k < 8; ++k) {
      EXPECT_EQ(cols[k], k / 2) << k;
      EXPECT_EQ(rowIdx[k], k / 2) << k;
    }
    // Repainted with them, without an update rectangle, every pixel appears.
    void** rows2 = nullptr;
    src->RenderToTBitmap(&bmp, rows2, cols, rowIdx, nullptr, origin, origin, 8, 8, 0, 0, 4, 4, true, false, 255,
                         rfNone, true, lklNormal);
    for (Integer y = 0; y < 8; ++y)
      for (Integer x = 0; x < 8; ++x) ASSERT_EQ(at(origin + x, origin + y), PatternAt(x / 2, y / 2)) << x << "," << y;
    LKFreeRenderTables(rows, cols, rowIdx);
  }

  // A class-library bitmap that is not 24-bit is left as it is.
  TBitmap grey(8, 8, pf8bit);
  for (Integer y = 0; y < 8; ++y) std::memset(grey.ScanLine(y), 9, static_cast<size_t>(grey.RowBytes()));
  void** r3 = nullptr;
  Integer *c3 = nullptr, *i3 = nullptr;
  src->RenderToTBitmap(&grey, r3, c3, i3, nullptr, 0, 0, 8, 8, 0, 0, 4, 4, true, false, 255, rfNone, true, lklNormal);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) ASSERT_EQ(grey.ScanLine(y)[x], 9) << x << "," << y;
}

TEST(RenderToTLKBitmap, ConcurrentRendersGiveTheSameResult) {
  auto proto = RenderPattern(200, 150);
  auto reference = Canvas(120, 90);
  proto->RenderToTLKBitmapEx(reference.get(), -7, 3, 150, 100, 10, 5, 180, 140, 180, rfNone, lklOverlay);
  auto filteredRef = Canvas(120, 90);
  proto->RenderToTLKBitmapEx(filteredRef.get(), 0, 0, 120, 90, 0, 0, 200, 150, 255, rfFastLinear, lklNormal);
  const auto want = RenderBytes(*reference), wantFiltered = RenderBytes(*filteredRef);

  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<TLKBitmap>> sources, dests, filtered;
  for (int i = 0; i < kThreads; ++i) {
    sources.push_back(RenderPattern(200, 150));
    dests.push_back(Canvas(120, 90));
    filtered.push_back(Canvas(120, 90));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 5; ++k) {
        FillWith(*dests[i], kSentinel);
        sources[i]->RenderToTLKBitmapEx(dests[i].get(), -7, 3, 150, 100, 10, 5, 180, 140, 180, rfNone, lklOverlay);
        sources[i]->RenderToTLKBitmapEx(filtered[i].get(), 0, 0, 120, 90, 0, 0, 200, 150, 255, rfFastLinear,
                                        lklNormal);
      }
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(RenderBytes(*dests[i]), want) << i;
    EXPECT_EQ(RenderBytes(*filtered[i]), wantFiltered) << i;
  }
}

TEST(TLKBitmapChannelOffset, IndexOutsideTheFourIsIgnored) {
  TLKBitmap b;
  b.SetChannelOffset(4, 9);
  b.SetChannelOffset(-1, 9);
  EXPECT_FALSE(b.GetChannelOffsetEnabled());
  EXPECT_EQ(b.GetChannelOffset(4), 0);
  b.SetChannelOffset(3, 9);
  EXPECT_TRUE(b.GetChannelOffsetEnabled());
  b.SetChannelOffset(3, 0);
  EXPECT_FALSE(b.GetChannelOffsetEnabled());
}

// Enabled while any one of the four channels has an offset, of either sign.
TEST(TLKBitmapChannelOffset, EnabledWhileAnyChannelHasAnOffset) {
  for (Integer i = 0; i < 4; ++i)
    for (Integer value : {1, -7}) {
      SCOPED_TRACE(testing::Message() << "channel " << i << " offset " << value);
      const Integer other = (i + 1) % 4;
      TLKBitmap b;
      b.SetChannelOffset(i, value);
      EXPECT_TRUE(b.GetChannelOffsetEnabled());
      b.SetChannelOffset(other, value);
      b.SetChannelOffset(i, 0);
      EXPECT_TRUE(b.GetChannelOffsetEnabled());  // the other channel still has one
      b.SetChannelOffset(other, 0);
      EXPECT_FALSE(b.GetChannelOffsetEnabled());
    }
}

}  // namespace
