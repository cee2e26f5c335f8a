// The red sharpening and the chroma smoothing of three-colour-per-cell
// development, each on its own, against values worked out by hand on 5 × 5
// and 5 × 6 pictures (only the cells two or more from every edge change).
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace foveon_stages_test
