// The red sharpening and the chroma smoothing of three-colour-per-cell
// development, each on its own, against values worked out by hand on 5 × 5
// and 5 × 6 pictures (only the cells two or more from every edge change).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "raw/lkrawdevelop.h"
#include "raw/lkrawdevelop_internal.h"

namespace foveon_stages_test {

std::unique_ptr<TRAWDecoderState> FlatCells(int h, int w, TRAWCell c) {
  auto s = std::make_unique<TRAWDecoderState>();
  s->height = s->iheight = s->raw_height = h;
  s->width = s->iwidth = s->raw_width = w;
  s->filters = 0;
  s->colors = 3;
  alloc_image(*s);
  for (auto& cl : s->image) cl = c;
  return s;
}

TRAWCell& At(TRAWDecoderState& s, int row, int col) { return s.image[size_t(row) * size_t(s.width) + size_t(col)]; }

// Every cell other than those listed keeps its value.
void ExpectOthersKept(TRAWDecoderState& s, const TRAWCell& flat, std::initializer_list<std::pair<int, int>> changed) {
  for (int r = 0; r < s.height; ++r)
    for (int c = 0; c < s.width; ++c) {
      bool listed = false;
      for (const auto& [lr, lc] : changed) listed = listed || (lr == r && lc == c);
      if (!listed) EXPECT_EQ(At(s, r, c), flat) << r << "," << c;
    }
}

struct SharpenCase {
  const char* what;
  int w;
  Word bright;  // red of cell (2, w - 3); every other red is 1000
  Word want2, want3;  // red of (2, 2) and, on 6-wide pictures, (2, 3)
};

TEST(FoveonStages, RedSharpeningNumbers) {
  const SharpenCase cases[] = {
      // Column 2: row filters 1000 except 1250 on row 2 -> smred 1094, t
      // 1094, 1000 + (-94) / 4 = 977 (the quarter truncates towards zero).
      // Column 3: row 2 filters to 1375 -> smred 1141, t = (7 * 1141 +
      // 1094) >> 3 = 1135, 2000 + 865 / 4 = 2216.
      {"a bright cell right of the first sharpened column", 6, 2000, 977, 2216},
      // One cell: row 2 filters to 1375, smred 1141, 2000 + 859 / 4.
      {"one sharpened cell", 5, 2000, 2214, 0},
      // 9000: row filter 4000, smred 2125, 9000 + 6875 / 4 = 10718, held
      // to 10000.
      {"a bright cell held to the ceiling", 5, 9000, 10000, 0},
  };
  for (const SharpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TRAWCell flat{1000, 700, 400, 0};
    auto s = FlatCells(5, c.w, flat);
    At(*s, 2, c.w - 3)[0] = c.bright;
    foveon_sharpen_red(*s);
    TRAWCell want2 = flat;
    want2[0] = c.want2;
    EXPECT_EQ(At(*s, 2, 2), want2);
    if (c.w == 6) {
      TRAWCell want3 = flat;
      want3[0] = c.want3;
      EXPECT_EQ(At(*s, 2, 3), want3);
      ExpectOthersKept(*s, flat, {{2, 2}, {2, 3}});
    } else {
      ExpectOthersKept(*s, flat, {{2, 2}});
    }
  }
  // Too small a picture is left alone.
  auto small = FlatCells(4, 8, TRAWCell{1000, 700, 400, 0});
  At(*small, 2, 3)[0] = 3000;
  const auto before = small->image;
  foveon_sharpen_red(*small);
  EXPECT_EQ(small->image, before);
}

// The horizontal filter adds 8 before its shift: with reds of 1007 in the
// last column (weight 1) the flat rows filter to (16007 + 8) >> 4 = 1000
// (one more would give 1001) and the centre row, red 992, to 997; smred
// is 999 and the centre becomes 992 + (-7) / 4 = 991 (990 from a smred of
// 1000).
TEST(FoveonStages, RedSharpeningRounding) {
  const TRAWCell flat{1000, 700, 400, 0};
  auto s = FlatCells(5, 5, flat);
  for (int r = 0; r < 5; ++r) At(*s, r, 4)[0] = 1007;
  At(*s, 2, 2)[0] = 992;
  foveon_sharpen_red(*s);
  EXPECT_EQ(At(*s, 2, 2), (TRAWCell{991, 700, 400, 0}));
}

struct ChromaCase {
  const char* what;
  TRAWCell flat, centre, want;
};

TEST(FoveonStages, ChromaSmoothingNumbers) {
  const ChromaCase cases[] = {
      // Sums 25000 each: u = 3060 * 65536 / 76500 = 2621, a = 999, curve A
      // of -1 is -1, z = 986 (985 for green), d = z - 8 = (978, 977, 978),
      // m = 3910 >> 2 = 977, result d - curve B(d - m) = 977 each.
      {"grey", {1000, 1000, 1000, 0}, {1000, 1000, 1000, 0}, {977, 977, 977, 0}},
      // u = 3560 * 65536 / 89000 = 2621; a = (1999, 999, 499); z = (1986,
      // 985, 486); d = (1978, 977, 478); m = 4410 >> 2 = 1102; curve B of
      // (876, -125, -624) is (8, -8, -8).
      {"colour", {2000, 1000, 500, 0}, {2000, 1000, 500, 0}, {1970, 985, 486, 0}},
      // A redder centre: sums (25030, 25000, 25000), u = 3090 * 65536 /
      // 76530 = 2646, a = (1010, 1009, 1009); curve A of (-20, 9, 9) is
      // (-14, 7, 7); z = (1003, 993, 994); d = (995, 985, 986); m = 3951
      // >> 2 = 987; curve B of (8, -2, -1) is (5, -1, -1).
      {"redder centre", {1000, 1000, 1000, 0}, {1030, 1000, 1000, 0}, {990, 986, 987, 0}},
  };
  for (const ChromaCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = FlatCells(5, 5, c.flat);
    At(*s, 2, 2) = c.centre;
    foveon_smooth_chroma(*s);
    EXPECT_EQ(At(*s, 2, 2), c.want);
    ExpectOthersKept(*s, c.flat, {{2, 2}});
  }
}

// The de-haze alone on 8 x 4 cells (two block rows of one block): red
// 3000 + 37 row + 53 col, green 8000 + 71 row + 29 col, blue 12000 + 13 row
// + 89 col, against values from a separate model of the stage: the block
// grid, the running filters up the rows, right to left and left to right,
// and the curve corrections.
TEST(FoveonStages, DehazeNumbers) {
  const char* const want[] = {
      "3017/7990/11976 3069/8021/12065 3115/8070/12152 3153/8102/12242",
      "3050/8061/11989 3102/8091/12079 3143/8130/12168 3186/8172/12256",
      "3078/8134/12004 3129/8163/12093 3174/8194/12183 3224/8231/12271",
      "3106/8206/12018 3158/8235/12107 3209/8264/12196 3261/8294/12285",
      "3141/8277/12031 3193/8306/12120 3246/8335/12210 3298/8364/12298",
      "3177/8348/12044 3230/8377/12134 3282/8406/12224 3335/8435/12312",
      "3214/8419/12057 3267/8448/12148 3319/8477/12242 3372/8506/12330",
      "3250/8490/12070 3302/8518/12170 3353/8545/12273 3406/8574/12359",
  };
  auto s = FlatCells(8, 4, TRAWCell{});
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 4; ++c)
      At(*s, r, c) = {Word(3000 + 37 * r + 53 * c), Word(8000 + 71 * r + 29 * c), Word(12000 + 13 * r + 89 * c), 0};
  foveon_dehaze(*s);
  for (int r = 0; r < 8; ++r) {
    std::string got;
    for (int c = 0; c < 4; ++c) {
      const TRAWCell& v = At(*s, r, c);
      got += (c ? " " : "") + std::to_string(v[0]) + "/" + std::to_string(v[1]) + "/" + std::to_string(v[2]);
      EXPECT_EQ(v[3], 0);
    }
    EXPECT_EQ(got, want[r]) << "row " << r;
  }
}

// The tone curves whole, against their entries written out one by one, over
// every argument from one below the negative end to one past the positive
// end: e[i] inside, -e[-i] for negative i, and one step beyond the last
// entry outside.
TEST(FoveonStages, ToneCurves) {
  struct CurveCase {
    const char* what;
    int which;
    size_t entries;
    const char* values;
  };
  const CurveCase cases[] = {
      {"chroma A", 0, 72,
       "0 1 2 2 3 4 5 6 6 7 8 9 9 10 11 11 12 13 13 14 14 15 16 16 17 17 18 18 18 19 19 20 20 20 21 21 "
       "21 22 22 22 23 23 23 23 23 24 24 24 24 24 25 25 25 25 25 25 25 25 26 26 26 26 26 26 26 26 26 26 "
       "26 26 26 26"},
      {"chroma B", 1, 20,
       "0 1 1 2 3 3 4 4 5 5 6 6 6 7 7 7 7 7 7 7"},
      {"de-haze red", 2, 72,
       "0 1 1 2 2 3 4 4 5 5 6 6 7 7 8 8 8 9 9 10 10 10 10 11 11 11 12 12 12 12 12 12 13 13 13 13 13 13 "
       "13 13 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 14 "
       "14 14"},
      {"de-haze green", 3, 36,
       "0 1 1 2 3 3 4 4 5 6 6 7 7 7 8 8 9 9 9 10 10 10 11 11 11 11 11 12 12 12 12 12 12 12 12 12"},
      {"de-haze blue", 4, 110,
       "0 1 1 2 3 3 4 5 6 6 7 7 8 9 9 10 11 11 12 12 13 13 14 14 15 15 16 16 17 17 18 18 18 19 19 19 20 "
       "20 20 21 21 21 21 22 22 22 22 22 23 23 23 23 23 24 24 24 24 24 24 24 24 25 25 25 25 25 25 25 25 "
       "25 25 25 25 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 26 "
       "26 26 26 26 26 26 26 26 26"},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Int64> e;
    std::istringstream in(c.values);
    for (Int64 v; in >> v;) e.push_back(v);
    ASSERT_EQ(e.size(), c.entries);
    const Int64 n = Int64(e.size());
    std::string bad;
    for (Int64 i = -n - 1; i <= n; ++i) {
      const Int64 want = i >= n ? e.back() + 1 : i <= -n ? -e.back() - 1 : i >= 0 ? e[size_t(i)] : -e[size_t(-i)];
      const Int64 got = foveon_curve(c.which, i);
      if (got != want) bad += " " + std::to_string(i) + ":" + std::to_string(got) + "!=" + std::to_string(want);
    }
    EXPECT_EQ(bad, "");
  }
  EXPECT_EQ(foveon_curve(5, 3), 0);
  EXPECT_EQ(foveon_curve(-1, 3), 0);
}

// A white cell in a block of full red: the haze estimate puts its red far
// above the cell's own (curve step 15, green and blue -13 and -27, mean
// -25 / 8 = -3), so the correction takes it to 65535 + 15 + 3, held at
// 65535 rather than wrapping round to a dark value; green and blue come
// down by 10 and 24.
TEST(FoveonStages, DehazeHoldsSamplesAtTheTop) {
  auto s = FlatCells(4, 4, TRAWCell{65535, 0, 0, 0});
  At(*s, 1, 2) = TRAWCell{65535, 65535, 65535, 0};
  foveon_dehaze(*s);
  EXPECT_EQ(At(*s, 1, 2), (TRAWCell{65535, 65525, 65511, 0}));
  EXPECT_EQ(At(*s, 3, 2), (TRAWCell{65517, 10, 24, 0}));
}

}  // namespace foveon_stages_test
