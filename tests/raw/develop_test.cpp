#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "raw/lkrawcoeff.h"
#include "raw/rawfiles.h"
#include "raw/lkrawdevelop.h"

namespace {

using RGB = std::array<int, 3>;
using Picture = std::function<RGB(int row, int col)>;

constexpr Cardinal kRGGB = 0x94949494u;
/// The four phases of a three-colour 2 × 2 filter tile.
constexpr Cardinal kBayerPhases[] = {0x94949494u, 0x61616161u, 0x16161616u, 0x49494949u};

/// A decoded picture of h × w cells, as a loader leaves it.
std::unique_ptr<TRAWDecoderState> make_state(int h, int w, Cardinal filters = kRGGB, int colors = 3) {
  auto s = std::make_unique<TRAWDecoderState>();
  s->height = s->iheight = s->raw_height = h;
  s->width = s->iwidth = s->raw_width = w;
  s->filters = filters;
  s->colors = colors;
  alloc_image(*s);
  return s;
}

TRAWCell& cell(TRAWDecoderState& s, int row, int col) { return s.image[size_t(row) * size_t(s.width) + size_t(col)]; }

/// Stores in every cell the sample of its filter colour taken from `pic`.
void mosaic(TRAWDecoderState& s, const Picture& pic) {
  for (int r = 0; r < s.height; ++r)
    for (int c = 0; c < s.width; ++c) {
      const int col = cell_color(s, r, c);
      cell(s, r, c)[col] = Word(pic(r, c)[col]);
    }
}

/// PSNR (peak 4095) of the demosaiced cells against `pic` over the cells at
/// least `border` away from the edge.
double psnr(TRAWDecoderState& s, const Picture& pic, int border) {
  double err = 0;
  int n = 0;
  for (int r = border; r < s.height - border; ++r)
    for (int c = border; c < s.width - border; ++c)
      for (int k = 0; k < 3; ++k) {
        const double d = double(cell(s, r, c)[k]) - pic(r, c)[k];
        err += d * d;
        ++n;
      }
  return err == 0 ? 200 : 10 * std::log10(4095.0 * 4095.0 * n / err);
}

RGB smooth(int r, int c) {
  return {int(2000 + 900 * std::sin(c / 9.0) * std::cos(r / 11.0)), int(2000 + 800 * std::cos((r + c) / 13.0)),
          int(1800 + 700 * std::sin(r / 8.0 + 1))};
}

/// Two colours split by a slanted edge.
RGB edge(int r, int c) { return 3 * c + r < 90 ? RGB{3200, 900, 400} : RGB{500, 2600, 3500}; }

void develop(TRAWDecoderState& s, bool quick) {
  s.maximum = 4095;
  s.quick_interpolate = quick;
  vng_interpolate(s);
}

/// Develops the state at 48 or 24 bits and gives the first pixel, red first
/// (24-bit rows are stored blue first).
RGB first_pixel(TRAWDecoderState& s, bool wide, TIOParamsVals& params) {
  TLKBitmap bmp;
  if (wide) {
    write_ppm16(s, bmp, params);
    const TRGB48 px = *static_cast<TRGB48*>(bmp.GetScanLine(0));
    return {px.r, px.g, px.b};
  }
  write_ppm(s, bmp, params);
  const Byte* p = static_cast<Byte*>(bmp.GetScanLine(0));
  return {p[2], p[1], p[0]};
}

}  // namespace

// ---- White balance --------------------------------------------------------------

// Hand-worked balance: black 100, white 4195. Red, green and blue sit at
// 1000, 2000 and 500 above black; one red sample within 100 of white is not
// counted, one green sample at black counts as 0. Averages: red 1000, green
// 7 × 2000 / 8 = 1750, blue 500, so the multipliers are 1.75, 1, 3.5, and
// the red scale 1.5 makes red 2.625.
TEST(RawWhiteBalanceTest, AutomaticBalanceWorkedNumbers) {
  auto s = make_state(4, 4);
  s->black = 100;
  s->maximum = 4195;
  s->use_auto_wb = true;
  s->red_scale = 1.5f;
  mosaic(*s, [](int, int) { return RGB{1100, 2100, 600}; });
  cell(*s, 2, 2)[0] = 4100;  // near white: left out of the average, clipped
  cell(*s, 0, 1)[1] = 100;   // at black: becomes 0
  apply_white_balance(*s);
  EXPECT_EQ(s->maximum, 4095);
  EXPECT_FLOAT_EQ(s->pre_mul[0], 2.625f);
  EXPECT_FLOAT_EQ(s->pre_mul[1], 1.0f);
  EXPECT_FLOAT_EQ(s->pre_mul[2], 3.5f);
  EXPECT_EQ(cell(*s, 0, 0)[0], 2625);
  EXPECT_EQ(cell(*s, 1, 0)[1], 2000);
  EXPECT_EQ(cell(*s, 1, 1)[2], 1750);
  EXPECT_EQ(cell(*s, 2, 2)[0], 4095);
  EXPECT_EQ(cell(*s, 0, 1)[1], 0);
  EXPECT_EQ(cell(*s, 0, 0)[1], 0);  // missing colours stay 0
}

// Multipliers from each source of balance; colours without a usable average
// get 1 instead of a division by zero.
TEST(RawWhiteBalanceTest, MultiplierSources) {
  struct Case {
    const char* name;
    std::function<void(TRAWDecoderState&)> setup;
    std::array<float, 3> mul;
  };
  const Case cases[] = {
      {"defaults with scales", [](TRAWDecoderState& s) {
         s.pre_mul[0] = 1.5f; s.pre_mul[2] = 1.25f; s.red_scale = 2; s.blue_scale = 0.5f;
       }, {3.0f, 1.0f, 0.625f}},
      {"matrix leaves scales to the matrix", [](TRAWDecoderState& s) {
         s.use_coeff = true; s.red_scale = 2; s.blue_scale = 3;
       }, {1, 1, 1}},
      {"camera white block", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.black = 10;
         // RGGB block: red 410, green 210, blue 110 -> averages 400, 200, 100.
         for (int r = 0; r < 8; ++r)
           for (int c = 0; c < 8; ++c) s.white[r][c] = SmallInt(410 - 200 * cell_color(s, r, c) + (cell_color(s, r, c) == 2 ? 100 : 0));
       }, {1, 2, 4}},
      {"camera white block with cells at or below black", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.black = 10;
         // Half the red cells lie below black: they add nothing but still
         // count, so red averages 200, not 400 -> averages 200, 200, 100.
         for (int r = 0; r < 8; ++r)
           for (int c = 0; c < 8; ++c)
             s.white[r][c] = SmallInt(cell_color(s, r, c) == 0 ? (r < 4 ? 410 : 5) : cell_color(s, r, c) == 2 ? 110 : 210);
       }, {1, 1, 2}},
      {"automatic: a sample exactly 100 below white counts", [](TRAWDecoderState& s) {
         s.use_auto_wb = true;
         // Red 1000, 1000, 1000 and 3995 (the limit): average 1748.75.
         cell(s, 0, 0)[0] = 3995;
       }, {1, 3.4975f, 6.995f}},
      {"camera multipliers when the block is empty", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.camera_red = 1.8f; s.camera_blue = 1.2f;
       }, {1.8f, 1, 1.2f}},
      {"unusable camera balance falls back to automatic", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.camera_red = -1;
       }, {1, 2, 4}},
      {"all samples near white: nothing counted", [](TRAWDecoderState& s) {
         s.use_auto_wb = true;
         for (auto& c : s.image) for (auto& v : c) if (v) v = 4090;
       }, {1, 1, 1}},
      {"all samples at black: zero averages", [](TRAWDecoderState& s) {
         s.use_auto_wb = true; s.black = 5000;
       }, {1, 1, 1}},
      {"automatic: a sample 99 below white does not count", [](TRAWDecoderState& s) {
         s.use_auto_wb = true;
         cell(s, 0, 0)[0] = 3996;  // red averages its three others: 1000
       }, {1, 2, 4}},
      {"automatic: averages below one", [](TRAWDecoderState& s) {
         // Black 999: red one cell at 1 above black and three at 0 (0.25),
         // green half at 1 (0.5), blue nothing above black (0).
         s.use_auto_wb = true; s.black = 999;
         for (int r = 0; r < 4; ++r)
           for (int c = 0; c < 4; ++c) cell(s, r, c)[cell_color(s, r, c)] = 999;
         cell(s, 0, 0)[0] = 1000;
         for (int r = 0; r < 4; ++r)
           for (int c = 0; c < 4; ++c)
             if (cell_color(s, r, c) == 1 && r < 2) cell(s, r, c)[1] = 1000;
       }, {2, 1, 1}},
      {"camera white block: every row and column of the block counts", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.black = 10;
         for (int r = 0; r < 8; ++r)
           for (int c = 0; c < 8; ++c) s.white[r][c] = SmallInt(410 - 200 * cell_color(s, r, c) + (cell_color(s, r, c) == 2 ? 100 : 0));
         // One red cell in the first column, one blue in the last row and
         // column: red averages 500, green 200, blue 200.
         s.white[0][0] += 1600;
         s.white[7][7] += 1600;
       }, {1, 2.5f, 2.5f}},
      {"camera white block: a cell one above black", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.black = 10;
         // Red averages exactly 1, green 200, blue 100.
         for (int r = 0; r < 8; ++r)
           for (int c = 0; c < 8; ++c) s.white[r][c] = SmallInt(cell_color(s, r, c) == 0 ? 11 : cell_color(s, r, c) == 1 ? 210 : 110);
       }, {200, 1, 2}},
      {"camera multipliers of 1 are used", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.camera_red = 1; s.camera_blue = 1.2f;
       }, {1, 1, 1.2f}},
      {"camera blue of 1 is used", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.camera_red = 1.8f; s.camera_blue = 1;
       }, {1.8f, 1, 1}},
      {"camera multipliers need both values", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.camera_red = 1.8f;
       }, {1, 1, 1}},
      {"camera values unused without camera balance", [](TRAWDecoderState& s) {
         s.camera_red = 1.8f; s.camera_blue = 1.2f;
       }, {1, 1, 1}},
      {"unusable camera balance with a blue value falls back to automatic", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.camera_red = -1; s.camera_blue = 1.2f;
       }, {1, 2, 4}},
      {"automatic: a colour with one counted sample", [](TRAWDecoderState& s) {
         s.use_auto_wb = true;
         for (int r = 0; r < 4; ++r)
           for (int c = 0; c < 4; ++c)
             if (cell_color(s, r, c) == 2 && (r != 1 || c != 1)) cell(s, r, c)[2] = 4000;
       }, {1, 2, 4}},
      {"automatic: a colour with nothing counted keeps 1", [](TRAWDecoderState& s) {
         s.use_auto_wb = true;
         for (auto& c : s.image) if (c[2]) c[2] = 4000;
       }, {1, 2, 1}},
      {"camera white block: averages below one", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.black = 10;
         // Every colour has half its cells 1 above black: averages 0.5.
         for (int r = 0; r < 8; ++r)
           for (int c = 0; c < 8; ++c) s.white[r][c] = SmallInt(r < 4 ? 11 : 10);
       }, {1, 1, 1}},
      {"camera multipliers replace the model's defaults", [](TRAWDecoderState& s) {
         s.use_camera_wb = true; s.camera_red = 1.8f; s.camera_blue = 1.2f;
         s.pre_mul[0] = 2; s.pre_mul[1] = 3; s.pre_mul[2] = 4; s.pre_mul[3] = 5;
       }, {1.8f, 1, 1.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_state(4, 4);
    s->maximum = 4095;
    mosaic(*s, [](int, int) { return RGB{1000, 500, 250}; });
    c.setup(*s);
    apply_white_balance(*s);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s->pre_mul[k], c.mul[k]) << k;
    if (s->use_camera_wb && s->camera_red > 0) EXPECT_FLOAT_EQ(s->pre_mul[3], 1) << "fourth";
    for (const auto& cl : s->image)
      for (int k = 0; k < 3; ++k) EXPECT_LE(cl[k], std::max(s->maximum, 0));
  }
}

// Four sensor colours are balanced each on its own.
TEST(RawWhiteBalanceTest, FourColours) {
  auto s = make_state(4, 4, 0x1E1E1E1Eu, 4);
  s->maximum = 4095;
  s->use_auto_wb = true;
  const int level[4] = {500, 1000, 250, 125};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cell(*s, r, c)[cell_color(*s, r, c)] = Word(level[cell_color(*s, r, c)]);
  apply_white_balance(*s);
  const float mul[4] = {2, 1, 4, 8};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(s->pre_mul[k], mul[k]) << k;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(cell(*s, r, c)[cell_color(*s, r, c)], 1000) << r << "," << c;
}

// The balance keeps the whole 16-bit range: with a white level of 65535 the
// values 1 and 65535 stay as they are. A white level at or below black
// leaves every sample 0.
TEST(RawWhiteBalanceTest, RangeEnds) {
  auto s = make_state(2, 2);
  s->maximum = 65535;
  mosaic(*s, [](int r, int c) { return r == c ? RGB{65535, 65535, 65535} : RGB{1, 1, 1}; });
  apply_white_balance(*s);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(cell(*s, r, c)[cell_color(*s, r, c)], r == c ? 65535 : 1) << r << "," << c;

  // A white level above 16 bits clips at 65535, never wraps to 0.
  auto high = make_state(2, 2);
  high->maximum = 70000;
  high->pre_mul[0] = 2;
  mosaic(*high, [](int, int) { return RGB{65535, 65535, 65535}; });
  apply_white_balance(*high);
  EXPECT_EQ(cell(*high, 0, 0)[0], 65535);

  auto low = make_state(2, 2);
  low->maximum = 4095;
  low->black = 5000;
  mosaic(*low, [](int, int) { return RGB{6000, 6000, 6000}; });
  apply_white_balance(*low);
  for (const auto& cl : low->image)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cl[k], 0);
}

// ---- Colour matrices -------------------------------------------------------------

// Each builder installs its matrix and sets the matrix flag; the four-colour
// matrix built from the response table undoes that table: matrix x table
// is diagonal.
TEST(RawMatrixTest, BuildersGiveTheirMatrices) {
  using M = std::array<std::array<float, 4>, 3>;
  auto check = [](const TRAWDecoderState& s, const M& want) {
    EXPECT_TRUE(s.use_coeff);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(s.coeff[r][c], want[r][c]) << r << "," << c;
  };
  {
    auto s = make_state(2, 2);
    kodak_dc20_coeff(*s, 0.5f);
    check(*s, M{{{1.625f, 0.375f, -0.875f, -0.125f}, {-0.125f, 0.625f, 0.625f, -0.125f}, {-0.125f, -0.875f, 0.375f, 1.625f}}});
    kodak_dc20_coeff(*s, 0.0f);
    check(*s, M{{{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}}});
  }
  {
    auto s = make_state(2, 2);
    sony_coeff(*s);
    check(*s, M{{{1.321918f, 0, 0.149829f, -0.471747f}, {-0.288764f, 1.129213f, -0.486517f, 0.646067f},
                 {0.061336f, -0.199343f, 1.138007f, 0}}});
    nikon_coolpix_coeff(*s);
    check(*s, M{{{-1.93628f, 1.800443f, -1.448486f, 2.584324f}, {1.405365f, -0.524955f, -0.28909f, 0.40868f},
                 {-1.204965f, 1.082304f, 2.941367f, -1.818705f}}});
  }
  {
    auto s = make_state(2, 2);
    s->pre_mul[0] = 2;
    s->pre_mul[1] = 1;
    s->pre_mul[2] = 0.5f;
    foveon_coeff(*s);
    check(*s, M{{{2 * 2.0343955f, 2 * -0.727533f, 2 * -0.3067457f, 0}, {-0.2287194f, 1.231793f, -0.0028293f, 0},
                 {0.5f * -0.0086152f, 0.5f * -0.153336f, 0.5f * 1.1617814f, 0}}});
  }
  {
    auto s = make_state(2, 2);
    cmyg_coeff_from_table(*s);
    EXPECT_TRUE(s->use_coeff);
    const double table[4][3] = {{0.11, 0.86, 0.08}, {0.5, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};
    for (int r = 0; r < 3; ++r) {
      double rowSum = 0;
      for (int c = 0; c < 4; ++c) rowSum += s->coeff[r][c];
      EXPECT_NEAR(rowSum, 1.0, 1e-5);
      for (int j = 0; j < 3; ++j) {
        double v = 0;
        for (int c = 0; c < 4; ++c) v += s->coeff[r][c] * table[c][j];
        if (r == j)
          EXPECT_GT(v, 0.01) << r;
        else
          EXPECT_NEAR(v, 0.0, 1e-5) << r << "," << j;
      }
    }
  }
}

// ---- Demosaicing ----------------------------------------------------------------

namespace {

/// A noisy picture: every cell's colours unrelated to its neighbours', so
/// the refinement changes almost every cell it reaches.
RGB noise(int r, int c) {
  const unsigned v = unsigned(r) * 2654435761u ^ unsigned(c) * 40503u;
  return {int(500 + (v >> 7) % 3000), int(500 + (v >> 13) % 3000), int(500 + (v >> 19) % 3000)};
}

}  // namespace

// The refinement's codes are built for every row of the pattern's 8-row
// tile: a picture moved down by 2, 4 or 6 rows (the same two-row pattern)
// gives the same cells wherever both pictures refine them from bilinear
// values.
TEST(RawDemosaicTest, RefinementIsTheSameOnEveryRowOfTheTile) {
  const int h = 24, w = 12;
  auto base = make_state(h, w);
  mosaic(*base, noise);
  develop(*base, false);
  for (int shift : {2, 4, 6}) {
    SCOPED_TRACE(shift);
    auto moved = make_state(h - shift, w);
    mosaic(*moved, [&](int r, int c) { return noise(r + shift, c); });
    develop(*moved, false);
    int bad = 0;
    for (int r = 4; r < h - shift; ++r)
      for (int c = 0; c < w; ++c)
        for (int k = 0; k < 3; ++k)
          if (cell(*moved, r, c)[k] != cell(*base, r + shift, c)[k] && bad++ < 5)
            ADD_FAILURE() << "(" << r << "," << c << ") colour " << k;
    EXPECT_EQ(bad, 0);
  }
}

namespace {

/// The demosaic worked cell by cell, plainly, as its steps read: the
/// bilinear pass in place, then each refined cell from the bilinear
/// picture. Used as the reference for the table-driven, lane-wise pass.
std::vector<TRAWCell> PlainDemosaic(const TRAWDecoderState& in, bool quick) {
  static const int terms[64][6] = {
      {-2, -2, 0, -1, 0, 1}, {-2, -2, 0, 0, 1, 1},  {-2, -1, -1, 0, 0, 1}, {-2, -1, 0, -1, 0, 2}, {-2, -1, 0, 0, 0, 3},
      {-2, -1, 0, 1, 1, 1},  {-2, 0, 0, -1, 0, 6},  {-2, 0, 0, 0, 1, 2},   {-2, 0, 0, 1, 0, 3},   {-2, 1, -1, 0, 0, 4},
      {-2, 1, 0, -1, 1, 4},  {-2, 1, 0, 0, 0, 6},   {-2, 1, 0, 1, 0, 2},   {-2, 2, 0, 0, 1, 4},   {-2, 2, 0, 1, 0, 4},
      {-1, -2, -1, 0, 0, 128}, {-1, -2, 0, -1, 0, 1}, {-1, -2, 1, -1, 0, 1}, {-1, -2, 1, 0, 1, 1}, {-1, -1, -1, 1, 0, 136},
      {-1, -1, 1, -2, 0, 64}, {-1, -1, 1, -1, 0, 34}, {-1, -1, 1, 0, 0, 51}, {-1, -1, 1, 1, 1, 17}, {-1, 0, -1, 2, 0, 8},
      {-1, 0, 0, -1, 0, 68}, {-1, 0, 0, 1, 0, 17},  {-1, 0, 1, -2, 1, 64},  {-1, 0, 1, -1, 0, 102}, {-1, 0, 1, 0, 1, 34},
      {-1, 0, 1, 1, 0, 51},  {-1, 0, 1, 2, 1, 16},  {-1, 1, 1, -1, 1, 68},  {-1, 1, 1, 0, 0, 102}, {-1, 1, 1, 1, 0, 34},
      {-1, 1, 1, 2, 0, 16},  {-1, 2, 0, 1, 0, 4},   {-1, 2, 1, 0, 1, 4},   {-1, 2, 1, 1, 0, 4},   {0, -2, 0, 0, 1, 128},
      {0, -1, 0, 1, 1, 136}, {0, -1, 1, -2, 0, 64}, {0, -1, 1, 0, 0, 17},  {0, -1, 2, -2, 0, 64},  {0, -1, 2, -1, 0, 32},
      {0, -1, 2, 0, 0, 48},  {0, -1, 2, 1, 1, 16},  {0, 0, 0, 2, 1, 8},    {0, 0, 2, -2, 1, 64},  {0, 0, 2, -1, 0, 96},
      {0, 0, 2, 0, 1, 32},   {0, 0, 2, 1, 0, 48},   {0, 0, 2, 2, 1, 16},   {0, 1, 1, 0, 0, 68},   {0, 1, 1, 2, 0, 16},
      {0, 1, 2, -1, 1, 64},  {0, 1, 2, 0, 0, 96},   {0, 1, 2, 1, 0, 32},   {0, 1, 2, 2, 0, 16},   {1, -2, 1, 0, 0, 128},
      {1, -1, 1, 1, 0, 136}, {1, 0, 1, 2, 0, 8},    {1, 0, 2, -1, 0, 64},  {1, 0, 2, 1, 0, 16}};
  static const int dirs[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
  const int h = in.height, w = in.width, colors = in.colors;
  std::vector<TRAWCell> img(in.image.begin(), in.image.end());
  auto at = [&](int r, int c) -> TRAWCell& { return img[size_t(r) * size_t(w) + size_t(c)]; };
  auto color = [&](int r, int c) { return cell_color(in.filters, r + 8, c + 8); };
  for (int r = 1; r < h - 1; ++r)
    for (int c = 1; c < w - 1; ++c) {
      long sum[4] = {}, weight[4] = {};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!dy && !dx) continue;
          const int k = color(r + dy, c + dx), shift = dy == 0 || dx == 0 ? 1 : 0;
          sum[k] += long(at(r + dy, c + dx)[k]) << shift;
          weight[k] += 1 << shift;
        }
      for (int k = 0; k < colors; ++k)
        if (k != color(r, c) && weight[k]) at(r, c)[k] = Word(sum[k] / weight[k]);
    }
  if (quick) return img;
  const std::vector<TRAWCell> bilinear = img;
  auto before = [&](int r, int c) { return bilinear[size_t(r) * size_t(w) + size_t(c)]; };
  for (int r = 2; r < h - 2; ++r)
    for (int c = 2; c < w - 2; ++c) {
      const int own = color(r, c);
      long grad[8] = {};
      for (const auto& t : terms) {
        const int k = color(r + t[0], c + t[1]);
        if (color(r + t[2], c + t[3]) != k) continue;
        const int diag = color(r, c + 1) == k && color(r + 1, c) == k ? 2 : 1;
        if (std::abs(t[0] - t[2]) == diag && std::abs(t[1] - t[3]) == diag) continue;
        const long d = std::abs(long(before(r + t[0], c + t[1])[k]) - long(before(r + t[2], c + t[3])[k])) << t[4];
        for (int dir = 0; dir < 8; ++dir)
          if (t[5] >> dir & 1) grad[dir] += d;
      }
      const long gmin = *std::min_element(grad, grad + 8), gmax = *std::max_element(grad, grad + 8);
      if (gmax == 0) continue;
      const long thold = gmin + gmax / 2;
      long sum[4] = {};
      int num = 0;
      for (int dir = 0; dir < 8; ++dir) {
        if (grad[dir] > thold) continue;
        const int dy = dirs[dir][0], dx = dirs[dir][1];
        for (int k = 0; k < colors; ++k)
          if (k == own && color(r + dy, c + dx) != own && color(r + 2 * dy, c + 2 * dx) == own)
            sum[k] += (long(before(r, c)[k]) + before(r + 2 * dy, c + 2 * dx)[k]) / 2;
          else
            sum[k] += before(r + dy, c + dx)[k];
        ++num;
      }
      for (int k = 0; k < colors; ++k) {
        if (k == own) continue;
        const long v = long(before(r, c)[own]) + (sum[k] - sum[own]) / num;
        at(r, c)[k] = Word(std::clamp<long>(v, 0, in.maximum));
      }
    }
  return img;
}

}  // namespace

// Every cell of noisy mosaics, in every phase of the three- and four-colour
// tiles, at odd and even sizes and with a white level that the refinement
// reaches, against the plain model of both passes.
TEST(RawDemosaicTest, EveryCellAgreesWithThePlainModel) {
  struct Case {
    Cardinal filters;
    int colors, h, w;
    Integer maximum;
  };
  std::vector<Case> cases;
  for (Cardinal f : kBayerPhases) {
    cases.push_back({f, 3, 11, 13, 4095});
    cases.push_back({f, 3, 12, 10, 2600});
  }
  for (Cardinal f : {0xb4b4b4b4u, 0xe1e4e1e4u, 0x1e4e1e4eu}) {
    cases.push_back({f, 4, 11, 13, 4095});
    cases.push_back({f, 4, 18, 10, 2600});
  }
  for (const Case& k : cases)
    for (bool quick : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.filters << std::dec << " " << k.h << "x" << k.w
                                      << (quick ? " quick" : ""));
      auto s = make_state(k.h, k.w, k.filters, k.colors);
      for (int r = 0; r < k.h; ++r)
        for (int c = 0; c < k.w; ++c) {
          const unsigned v = unsigned(r * 7919 + c) * 2654435761u;
          cell(*s, r, c)[cell_color(*s, r, c)] = Word(200 + (v >> 9) % 3000);
        }
      s->maximum = k.maximum;
      s->quick_interpolate = quick;
      const std::vector<TRAWCell> want = PlainDemosaic(*s, quick);
      vng_interpolate(*s);
      int bad = 0;
      for (int r = 0; r < k.h; ++r)
        for (int c = 0; c < k.w; ++c)
          if (cell(*s, r, c) != want[size_t(r) * size_t(k.w) + size_t(c)] && bad++ < 3)
            ADD_FAILURE() << "(" << r << "," << c << ")";
      EXPECT_EQ(bad, 0);
    }
}

// The smallest pictures the refinement works on: 5 rows or columns give one
// refined row or column (the centre), 6 give two. Rows and columns are
// treated alike: the transposed mosaic (RGGB turns into itself) gives the
// transposed picture, and the refined cells differ from the bilinear ones.
TEST(RawDemosaicTest, NarrowPicturesAreRefinedInTheirCentre) {
  for (auto [h, w] : {std::pair{5, 5}, std::pair{5, 6}, std::pair{6, 5}, std::pair{6, 6}, std::pair{5, 9}}) {
    SCOPED_TRACE(::testing::Message() << h << "x" << w);
    auto quick = make_state(h, w), full = make_state(h, w), turned = make_state(w, h);
    mosaic(*quick, noise);
    mosaic(*full, noise);
    mosaic(*turned, [](int r, int c) { return noise(c, r); });
    develop(*quick, true);
    develop(*full, false);
    develop(*turned, false);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const bool inner = r >= 2 && r <= h - 3 && c >= 2 && c <= w - 3;
        int differ = 0;
        for (int k = 0; k < 3; ++k) {
          differ += cell(*quick, r, c)[k] != cell(*full, r, c)[k];
          EXPECT_EQ(cell(*full, r, c)[k], cell(*turned, c, r)[k]) << r << "," << c << " colour " << k;
        }
        if (inner)
          EXPECT_GT(differ, 0) << r << "," << c;
        else
          EXPECT_EQ(differ, 0) << r << "," << c;
      }
  }
}

// The refinement has no favoured direction: a noisy square mosaic turned or
// mirrored in any of the seven ways (with the filter phase that lands on the
// moved cells) gives the moved picture, cell for cell. A gradient term
// counted for a wrong direction, or a term missing from one side, breaks it.
TEST(RawDemosaicTest, TurnedOrMirroredMosaicGivesTheMovedPicture) {
  const int n = 14;
  using Move = std::pair<int, int> (*)(int, int);
  const Move moves[] = {
      [](int r, int c) { return std::pair{r, n - 1 - c}; },         [](int r, int c) { return std::pair{n - 1 - r, c}; },
      [](int r, int c) { return std::pair{c, r}; },                 [](int r, int c) { return std::pair{n - 1 - c, n - 1 - r}; },
      [](int r, int c) { return std::pair{c, n - 1 - r}; },         [](int r, int c) { return std::pair{n - 1 - r, n - 1 - c}; },
      [](int r, int c) { return std::pair{n - 1 - c, r}; }};
  for (Cardinal filters : kBayerPhases) {
    auto base = make_state(n, n, filters);
    mosaic(*base, noise);
    const auto measured = base->image;
    develop(*base, false);
    for (size_t m = 0; m < std::size(moves); ++m) {
      SCOPED_TRACE(testing::Message() << std::hex << filters << std::dec << " move " << m);
      // The phase whose colours sit where the move puts the cells.
      Cardinal moved = 0;
      for (Cardinal f : kBayerPhases) {
        bool fits = true;
        for (int r = 0; r < 2; ++r)
          for (int c = 0; c < 2; ++c) {
            const auto [mr, mc] = moves[m](r, c);
            fits = fits && cell_color(f, mr, mc) == cell_color(filters, r, c);
          }
        if (fits) moved = f;
      }
      ASSERT_NE(moved, 0u);
      auto turned = make_state(n, n, moved);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          const auto [mr, mc] = moves[m](r, c);
          cell(*turned, mr, mc) = measured[size_t(r) * n + size_t(c)];
        }
      develop(*turned, false);
      int bad = 0;
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          const auto [mr, mc] = moves[m](r, c);
          if (cell(*turned, mr, mc) != cell(*base, r, c) && bad++ < 3) ADD_FAILURE() << "(" << r << "," << c << ")";
        }
      EXPECT_EQ(bad, 0);
    }
  }
}

// A smooth picture mosaicked in every phase of the filter tile comes back
// close to the original from both passes; a wrong phase or colour code
// would fall far below these bounds.
TEST(RawDemosaicTest, SmoothPictureEveryPhase) {
  for (Cardinal filters : kBayerPhases)
    for (bool quick : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << filters << (quick ? " quick" : " refined"));
      auto s = make_state(41, 37, filters);
      mosaic(*s, smooth);
      develop(*s, quick);
      EXPECT_GT(psnr(*s, smooth, 2), 50.0);
    }
}

// Across a sharp edge the refinement does no worse than the bilinear pass,
// in every phase, and the refinement changes the bilinear result there.
TEST(RawDemosaicTest, RefinementAtEdges) {
  for (Cardinal filters : kBayerPhases) {
    SCOPED_TRACE(testing::Message() << std::hex << filters);
    auto quick = make_state(40, 40, filters), full = make_state(40, 40, filters);
    mosaic(*quick, edge);
    mosaic(*full, edge);
    develop(*quick, true);
    develop(*full, false);
    const double pq = psnr(*quick, edge, 2), pf = psnr(*full, edge, 2);
    EXPECT_GE(pf, pq);
    EXPECT_NE(quick->image, full->image);
  }
}

// The outermost ring keeps only its measured colour; the ring inside it is
// filled by the bilinear pass; a uniform picture is left as it is, for
// three-colour and four-colour tiles.
TEST(RawDemosaicTest, BordersAndUniformField) {
  struct Case {
    Cardinal filters;
    int colors;
  };
  const Case cases[] = {{kRGGB, 3}, {0xe1e4e1e4u, 4}, {0xb4b4b4b4u, 4}, {0x1e4e1e4eu, 4}};
  const TRAWCell field = {700, 900, 1100, 1300};
  for (const Case& k : cases)
    for (bool quick : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.filters << (quick ? " quick" : ""));
      auto s = make_state(10, 9, k.filters, k.colors);
      for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 9; ++c) cell(*s, r, c)[cell_color(*s, r, c)] = field[cell_color(*s, r, c)];
      develop(*s, quick);
      TRAWCell corner{};
      corner[cell_color(*s, 9, 8)] = field[cell_color(*s, 9, 8)];
      EXPECT_EQ(cell(*s, 9, 8), corner);
      TRAWCell inner = field;
      if (k.colors == 3) inner[3] = 0;
      for (int r = 1; r < 9; ++r)
        for (int c = 1; c < 8; ++c) ASSERT_EQ(cell(*s, r, c), inner) << r << "," << c;
    }
}

// ---- Conversion and output ------------------------------------------------------

// Colour conversion of one cell per sensor kind, brightness included.
TEST(RawConvertTest, SensorKinds) {
  struct Case {
    const char* name;
    int colors;
    bool cmy, matrix;
    TRAWCell in, out;
  };
  const Case cases[] = {
      {"monochrome, clipped to white", 1, false, false, {5000, 0, 0, 0}, {4095, 4095, 4095, 3546}},
      {"CMY", 3, true, false, {1000, 2000, 1500, 0}, {1500, 2500, 500, 1479}},
      {"matrix, negative clipped", 3, false, true, {1000, 2000, 3000, 0}, {2000, 2000, 0, 1414}},
      {"matrix, a result of exactly 1", 3, false, true, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"CMY, negative clipped", 3, true, false, {1000, 100, 3000, 0}, {0, 2100, 3900, 2214}},
      {"four colours, greens averaged", 4, false, false, {100, 200, 300, 400}, {100, 300, 300, 217}},
      {"plain RGB", 3, false, false, {30, 40, 0, 0}, {30, 40, 0, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_state(1, 1, 0, c.colors);
    s->maximum = 4095;
    s->use_cmy = c.cmy;
    if (c.matrix) {
      const float m[3][4] = {{1, 0.5f, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
      std::memcpy(s->coeff, m, sizeof m);
      s->use_coeff = true;
    }
    s->image[0] = c.in;
    convert_colors_to_rgb(*s);
    EXPECT_EQ(s->image[0], c.out);
    EXPECT_EQ(s->histogram[c.out[3] >> 3], 1);
  }

  // Four colours through a matrix: each cell from its own four samples
  // only, never from the next cell's.
  auto s = make_state(1, 2, 0, 4);
  s->maximum = 4095;
  const float m[3][4] = {{1, 0, 0, 0.5f}, {0.5f, 1, 0, 0}, {0, 0, 1, 0.25f}};
  std::memcpy(s->coeff, m, sizeof m);
  s->use_coeff = true;
  s->image[0] = {100, 200, 300, 400};
  s->image[1] = {1000, 0, 0, 0};
  convert_colors_to_rgb(*s);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s->image[0][i], (std::array<int, 3>{300, 250, 400}[i])) << i;
    EXPECT_EQ(s->image[1][i], (std::array<int, 3>{1000, 500, 0}[i])) << i;
  }
}

// A grey field through balance, both demosaic passes, conversion and both
// outputs. Raw red, green, blue 64 + (500, 1000, 250) with black 64 and the
// camera multipliers 2, 1, 4 balance to 1000 everywhere. Brightness
// trunc(√3 × 1000 / 2) = 866 falls in bin 108, so white = 1728 (1 % of 63
// cells is 0). With gamma 0.6 and bright 0.5 the table entry is
// (1732 / 1728)^-0.4 × 221 / 1728, and 1000 × it = 127.775: 127 at 8 bits,
// 32838 at 16 bits (× 65535 / 255). The bitmap drops the one-cell border.
TEST(RawOutputTest, GreyFieldThroughThePipeline) {
  for (bool wide : {false, true})
    for (bool quick : {false, true}) {
      SCOPED_TRACE(testing::Message() << (wide ? "48-bit" : "24-bit") << (quick ? " quick" : " refined"));
      auto s = make_state(9, 7, 0x16161616u);
      s->black = 64;
      s->maximum = 4095 + 64;
      s->pre_mul[0] = 2;
      s->pre_mul[2] = 4;
      s->gamma = 0.6f;
      s->bright = 0.5f;
      s->quick_interpolate = quick;
      mosaic(*s, [](int, int) { return RGB{564, 1064, 314}; });
      apply_white_balance(*s);
      s->trim = true;
      vng_interpolate(*s);
      convert_colors_to_rgb(*s);
      TLKBitmap bmp;
      TIOParamsVals params;
      if (wide) write_ppm16(*s, bmp, params); else write_ppm(*s, bmp, params);
      EXPECT_TRUE(s->image.empty());
      ASSERT_EQ(bmp.GetWidth(), 5);
      ASSERT_EQ(bmp.GetHeight(), 7);
      EXPECT_EQ(params.BITSPERSAMPLE, wide ? 16 : 8);
      EXPECT_EQ(params.SAMPLESPERPIXEL, 3);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
          if (wide) {
            ASSERT_EQ(static_cast<TRGB48*>(bmp.GetScanLine(y))[x], (TRGB48{32838, 32838, 32838}));
          } else {
            ASSERT_EQ(static_cast<TRGB*>(bmp.GetScanLine(y))[x], (TRGB{127, 127, 127}));
          }
        }
    }
}

// The worked output: a cell (4000, 2000, 1000) whose table entry is 0.05
// (gamma 1, bright 0.4, white 221 × 16) gives red 200, green 100, blue 50,
// stored blue first; at 16 bits the entry is 0.05 × 257.
TEST(RawOutputTest, WorkedCellAndSampleOrder) {
  for (bool wide : {false, true}) {
    auto s = make_state(1, 1, 0);
    s->gamma = 1;
    s->bright = 0.4f;
    s->image[0] = {4000, 2000, 30, 1000};  // blue 1.5 at 8 bits: 1
    s->histogram[221] = 1;
    TIOParamsVals params;
    params.SAMPLESPERPIXEL = 1;
    EXPECT_EQ(first_pixel(*s, wide, params), wide ? (RGB{51400, 25700, 385}) : (RGB{200, 100, 1}));
    EXPECT_EQ(params.SAMPLESPERPIXEL, 3);
    EXPECT_EQ(params.BITSPERSAMPLE, wide ? 16 : 8);
  }
}

// The white point: 99.5 % for FUJIFILM, 99 % for other makes, 1 for a
// black picture. 10000 cells: 60 at bin 1000, 60 at bin 500, the rest low.
TEST(RawOutputTest, WhitePoint) {
  struct Case {
    const char* make;
    bool black;
    Byte value;
  };
  const Case cases[] = {
      {"FUJIFILM", false, 27},  // white 16000: 1000 × 442 / 16000 = 27.6
      {"NIKON", false, 55},     // white 8000: 55.25
      {"NIKON", true, 0},       // all black: white 1, black bitmap
      {"", false, 44},          // the walk reaches bin 0: white 1, 0.1 × 442 / 1 = 44.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    auto s = make_state(100, 100, 0);
    set_text(s->make, c.make);
    s->gamma = 1;
    if (!*c.make) {
      // Only 50 cells (of the 100 the 1 % allows) above bin 0.
      s->bright = 0.1f;
      for (auto& cl : s->image) cl = {1, 1, 1, 1};
      s->histogram[500] = 50;
      s->histogram[0] = 10000 - 50;
    } else if (c.black) {
      convert_colors_to_rgb(*s);
      EXPECT_EQ(s->histogram[0], 10000);
    } else {
      for (auto& cl : s->image) cl = {1000, 1000, 1000, 1};
      s->histogram[1000] = 60;
      s->histogram[500] = 60;
      s->histogram[10] = 10000 - 120;
    }
    TLKBitmap bmp;
    TIOParamsVals params;
    write_ppm(*s, bmp, params);
    EXPECT_EQ(static_cast<TRGB*>(bmp.GetScanLine(57))[31], (TRGB{c.value, c.value, c.value}));
  }
}

// Non-square sensors: each pixel is repeated xmag times and each row ymag
// times.
TEST(RawOutputTest, PixelRepetition) {
  auto s = make_state(3, 2, 0);
  s->gamma = 1;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) cell(*s, r, c) = {Word(1000 * (r + 1)), Word(500 * (c + 1)), 0, 1};
  s->histogram[400] = 6;  // white 6400: entry 442 / 6400
  s->xmag = 2;
  s->ymag = 3;
  TLKBitmap bmp;
  TIOParamsVals params;
  write_ppm16(*s, bmp, params);
  ASSERT_EQ(bmp.GetWidth(), 4);
  ASSERT_EQ(bmp.GetHeight(), 9);
  const double t = 442.0 / 6400 * 65535 / 255;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x) {
      const TRGB48 px = static_cast<TRGB48*>(bmp.GetScanLine(y))[x];
      EXPECT_EQ(px.r, Word(1000 * (y / 3 + 1) * t)) << y << "," << x;
      EXPECT_EQ(px.g, Word(500 * (x / 2 + 1) * t)) << y << "," << x;
    }
}

// Every stage on tiny and odd sizes stays inside the image array (checked
// by the address sanitizer) and the bitmap has the trimmed size.
TEST(RawDevelopTest, TinyAndOddSizes) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {2, 2}, {3, 3}, {4, 5}, {5, 4}, {5, 5}, {6, 7}, {9, 3}};
  for (auto [h, w] : sizes)
    for (bool quick : {false, true}) {
      SCOPED_TRACE(testing::Message() << h << "x" << w << (quick ? " quick" : ""));
      auto s = make_state(h, w);
      mosaic(*s, smooth);
      s->maximum = 4095;
      s->use_auto_wb = true;
      s->quick_interpolate = quick;
      apply_white_balance(*s);
      s->trim = true;
      vng_interpolate(*s);
      convert_colors_to_rgb(*s);
      TLKBitmap bmp;
      TIOParamsVals params;
      write_ppm(*s, bmp, params);
      EXPECT_EQ(bmp.GetWidth(), std::max(0, w - 2));
      EXPECT_EQ(bmp.GetHeight(), std::max(0, h - 2));

      auto f = make_state(h, w, 0);
      for (auto& cl : f->image) cl = {1200, 900, 600, 0};
      foveon_interpolate(*f);
      for (const auto& cl : f->image) EXPECT_LE(cl[0], 24000);
    }
}

// A repetition that would make the bitmap wider than 32-bit sizes allow is
// refused before anything is allocated.
// Samples far above the white point clip at the top of the output depth,
// never wrap around.
TEST(RawOutputTest, BrightSamplesClipAtTheTop) {
  for (bool wide : {false, true}) {
    auto s = make_state(1, 1, 0);
    s->gamma = 1;
    s->bright = 1;
    s->image[0] = {65535, 0, 40000, 1000};
    s->histogram[1] = 1;  // white 16
    TIOParamsVals params;
    EXPECT_EQ(first_pixel(*s, wide, params), wide ? (RGB{65535, 0, 65535}) : (RGB{255, 0, 255}));
  }
}

// A picture without cells gives an empty bitmap.
TEST(RawOutputTest, NoCellsGiveAnEmptyBitmap) {
  auto s = make_state(0, 0, 0);
  TLKBitmap bmp;
  TIOParamsVals params;
  write_ppm16(*s, bmp, params);
  EXPECT_EQ(bmp.GetWidth(), 0);
  EXPECT_EQ(bmp.GetHeight(), 0);
}

TEST(RawOutputTest, OversizedRepetitionIsRefused) {
  auto s = make_state(2, 3, 0);
  s->xmag = 0x7FFFFFFF;
  TLKBitmap bmp;
  TIOParamsVals params;
  EXPECT_THROW(write_ppm16(*s, bmp, params), EOutOfMemory);
  EXPECT_EQ(bmp.GetWidth(), 0);
}

// An image array smaller than the picture size is left alone rather than
// read past its end.
TEST(RawDevelopTest, ShortImageArrayIsNotTouched) {
  auto s = make_state(4, 4);
  mosaic(*s, smooth);
  const auto before = s->image;
  s->height = 400;
  s->use_auto_wb = true;
  apply_white_balance(*s);
  vng_interpolate(*s);
  convert_colors_to_rgb(*s);
  foveon_interpolate(*s);
  EXPECT_EQ(s->image, before);
}

// ---- Foveon ------------------------------------------------------------------------

// One grey cell (1000, 1000, 1000) through the correction (no neighbours:
// x = 1000, w = 61 five times, 3 three times) and the colour matrix; the
// other steps need larger pictures. Hand-computed: correction gives
// (1023, 989, 1101), the matrix (764, 498, 1016).
TEST(RawFoveonTest, SingleCellCorrectionAndMatrix) {
  auto s = make_state(1, 1, 0);
  s->image[0] = {1000, 1000, 1000, 0};
  foveon_interpolate(*s);
  EXPECT_EQ(s->image[0], (TRAWCell{764, 498, 1016, 0}));
}

// Pictures of one row go through the correction and the colour matrix
// only. Bright cells and steep steps, with the values of a separate model
// of both stages: cells whose squares and cubes weigh in, cells the
// correction holds at 0 or 32000 or leaves just below it, cells the
// matrix clips or whose matrix sums fall on its rounding.
TEST(RawFoveonTest, CorrectionOfBrightCellsAndSteps) {
  struct Case {
    std::vector<TRAWCell> in, out;
  };
  const Case cases[] = {
      {{{12235, 11826, 1390, 0}, {2397, 30360, 20653, 0}, {15789, 3975, 733, 0}, {36261, 27338, 20498, 0},
        {282, 38239, 21356, 0}, {35204, 54938, 50517, 0}},
       {{11663, 16378, 0, 0}, {18137, 24000, 0, 0}, {24000, 0, 14389, 0}, {21064, 24000, 0, 0},
        {18137, 24000, 0, 0}, {24000, 0, 15625, 0}}},
      {{{37607, 31694, 21035, 0}}, {{24000, 1492, 0, 0}}},
      {{{28077, 9296, 9208, 0}}, {{24000, 0, 15857, 0}}},
      {{{27967, 33336, 36760, 0}}, {{18500, 5406, 6895, 0}}},
      // Matrix sums one below a rounding step and exactly on one.
      {{{5651, 14738, 11936, 0}}, {{6073, 22736, 0, 0}}},
      {{{3363, 4874, 16218, 0}}, {{7165, 0, 19907, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    auto s = make_state(1, int(c.in.size()), 0);
    std::copy(c.in.begin(), c.in.end(), s->image.begin());
    foveon_interpolate(*s);
    EXPECT_EQ(s->image, c.out);
  }
}

// A dark cell in a grey 3 x 3 picture (too small for the sharpening, the
// chroma smoothing and the de-haze) is lifted to the darkest of its eight
// neighbours after the correction, so it comes out as the grey cells do;
// its right neighbour, corrected from the dark cell before it, is brighter.
TEST(RawFoveonTest, DespeckleLimitsACellToItsNeighbours) {
  auto s = make_state(3, 3, 0);
  for (auto& c : s->image) c = {1000, 1000, 1000, 0};
  s->image[4] = {0, 0, 0, 0};
  foveon_interpolate(*s);
  const TRAWCell grey{764, 498, 1016, 0};
  EXPECT_EQ(s->image[0], grey);
  EXPECT_EQ(s->image[3], grey);
  EXPECT_EQ(s->image[4], grey);
  for (int c = 0; c < 3; ++c) EXPECT_GT(s->image[5][c], grey[c]) << c;
}

// All eight neighbours count, the one to the right too: a dark cell whose
// right neighbour is darker than the grey around it comes out as that
// neighbour does, not as the grey cells.
TEST(RawFoveonTest, DespeckleCountsTheNeighbourToTheRight) {
  auto s = make_state(3, 3, 0);
  for (auto& c : s->image) c = {1000, 1000, 1000, 0};
  s->image[4] = {0, 0, 0, 0};
  s->image[5] = {500, 500, 500, 0};
  foveon_interpolate(*s);
  EXPECT_EQ(s->image[4], s->image[5]);
  EXPECT_NE(s->image[4], s->image[3]);
}

// The de-haze works on whole 4 x 4 blocks: in a grey 5 x 5 picture the
// cells of the fifth row and column come out as a single grey cell does
// (the sharpening and chroma smoothing reach only the centre, the despeckle
// finds nothing to limit), while the block's cells are darkened towards
// the haze the block grid estimates.
TEST(RawFoveonTest, DehazeCoversWholeBlocksOnly) {
  auto s = make_state(5, 5, 0);
  for (auto& c : s->image) c = {1000, 1000, 1000, 0};
  foveon_interpolate(*s);
  const TRAWCell grey{764, 498, 1016, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(cell(*s, 4, k), grey) << "row 4, column " << k;
    EXPECT_EQ(cell(*s, k, 4), grey) << "row " << k << ", column 4";
  }
  for (const auto& [r, c] : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 3}, std::pair{3, 3}})
    for (int k = 0; k < 3; ++k) EXPECT_LT(cell(*s, r, c)[k], grey[k]) << r << "," << c << " channel " << k;
}

// ---- 45-degree layout round the demosaic --------------------------------------------

// Diamonds of stored cells (|row - r| + |column - c| at most 2 round each
// centre) in an empty 13 × 14 picture, cell (r, c) holding
// 1000 + 37 r² + 11 c in its colour. Before the demosaic the empty cells
// take two rings ('2', '3'; '1' is stored): each takes, in its own colour,
// the mean of the cells of that colour two rows and/or columns away that
// are stored (first ring) or stored or in the first ring (second ring); a
// ring never feeds on cells of its own, and cells further out stay empty
// ('.'). Under the four-colour filter the rows two away hold other colours,
// so even rows take their rings from their own row only. After the
// demosaic the stored cells ('S') stay, and so do the cells beside a
// stored cell of another colour ('#') that are not on the picture's
// border; every other cell is black.
TEST(RawTurnedLayoutTest, TwoRingsRoundTheLayoutAndClearedAfter) {
  struct Case {
    Cardinal filters;
    int colors;
    std::vector<std::pair<int, int>> centres;
    std::array<const char*, 13> rings, kept;
  };
  const Case cases[] = {
      {kRGGB, 3, {{6, 7}},
       {"...3.3.3.3.3..", "..33333333333.", ".3333232323333", "..33222222233.", ".3322221222233",
        "..33221112233.", ".3322111112233", "..33221112233.", ".3322221222233", "..33222222233.",
        ".3333232323333", "..33333333333.", "...3.3.3.3.3.."},
       {"..............", "..............", "..............", ".......#......", "......#S#.....",
        ".....#SSS#....", "....#SSSSS#...", ".....#SSS#....", "......#S#.....", ".......#......",
        "..............", "..............", ".............."}},
      {0xe1e4e1e4u, 4, {{6, 7}},
       {"..............", "..33333333333.", "..............", "..33222222233.", "...3.2.1.2.3..",
        "..33221112233.", ".3322111112233", "..33221112233.", "...3.2.1.2.3..", "..33222222233.",
        "..............", "..33333333333.", ".............."},
       {"..............", "..............", "..............", "......###.....", ".....##S##....",
        "....##SSS##...", "....#SSSSS#...", "....##SSS##...", ".....##S##....", "......###.....",
        "..............", "..............", ".............."}},
      // Rings reach the picture's border; there no cell is kept.
      {kRGGB, 3, {{2, 12}, {10, 1}},
       {"......33222212", ".......3322111", "......33221111", ".......3322111", ".3.3.333222212",
        "33333333322222", "32323333332323", "22222333333333", "212222333.3.3.", "1112233.......",
        "11112233......", "1112233.......", "21222233......"},
       {"............S.", ".........##SSS", ".........#SSSS", ".........##SSS", "..........##S.",
        "...........##.", "..............", ".#............", ".S#...........", "SSS#..........",
        "SSSS#.........", "SSS#..........", ".S............"}},
  };
  // Samples of ring cells: case, row, column, colour, value.
  struct Sample {
    int Case, Row, Col, Colour, Value;
  };
  const Sample samples[] = {
      {0, 4, 5, 1, 2155},  // stored (4, 7), (6, 5), (6, 7)
      {0, 8, 9, 1, 2761},  // (6, 7), (6, 9), (8, 7): 8285 / 3, truncated
      {0, 5, 5, 2, 2446},  // (5, 7), (7, 7)
      {0, 2, 3, 1, 2070},  // second ring: first-ring (2, 5), (4, 3), (4, 5)
      {0, 1, 4, 1, 1996},  // second ring: (3, 4), (3, 6)
      {1, 4, 5, 1, 1669},  // (4, 7) only: the odd columns of rows 2 and 6 hold colour 0
      {1, 7, 9, 3, 2446},  // (5, 7), (7, 7)
      {2, 0, 10, 0, 1223}, // (0, 12), (2, 10), (2, 12): the first row counts
      {2, 8, 2, 0, 4711},  // (10, 0), (10, 2): the first column counts
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    auto s = make_state(13, 14, k.filters, k.colors);
    for (int r = 0; r < 13; ++r)
      for (int c = 0; c < 14; ++c)
        for (const auto& [cr, cc] : k.centres)
          if (std::abs(r - cr) + std::abs(c - cc) <= 2) cell(*s, r, c)[cell_color(*s, r, c)] = Word(1000 + 37 * r * r + 11 * c);
    const std::vector<TRAWCell> stored = s->image;
    const std::vector<Byte> mask = extend_turned_layout(*s);
    ASSERT_EQ(mask.size(), size_t(13 * 14));
    const std::vector<TRAWCell> extended = s->image;
    int bad = 0;
    for (int r = 0; r < 13; ++r)
      for (int c = 0; c < 14; ++c) {
        const size_t at = size_t(r) * 14 + size_t(c);
        const int own = cell_color(*s, r, c);
        const char ring = k.rings[size_t(r)][c];
        if (mask[at] != (ring == '.' ? 0 : ring - '0') && bad++ < 5)
          ADD_FAILURE() << "ring of (" << r << "," << c << "): " << int(mask[at]);
        if (ring == '.' && extended[at] != TRAWCell{} && bad++ < 5) ADD_FAILURE() << "(" << r << "," << c << ") not empty";
        for (int n = 0; n < 4; ++n)  // a ring fills only the cell's own colour
          if (n != own && extended[at][n] != stored[at][n] && bad++ < 5)
            ADD_FAILURE() << "(" << r << "," << c << ") sample " << n;
      }
    for (const Sample& v : samples)
      if (v.Case == int(i)) {
        EXPECT_EQ(cell_color(*s, v.Row, v.Col), v.Colour) << v.Row << "," << v.Col;
        EXPECT_EQ(cell(*s, v.Row, v.Col)[v.Colour], v.Value) << v.Row << "," << v.Col;
      }
    clear_outside_turned_layout(*s, mask);
    for (int r = 0; r < 13; ++r)
      for (int c = 0; c < 14; ++c) {
        const size_t at = size_t(r) * 14 + size_t(c);
        const char want = k.kept[size_t(r)][c];
        const TRAWCell expected = want == 'S' ? stored[at] : want == '#' ? extended[at] : TRAWCell{};
        if (s->image[at] != expected && bad++ < 5) ADD_FAILURE() << "cleared (" << r << "," << c << ")";
        if (want == 'S' && (stored[at] == TRAWCell{} || mask[at] != kStoredCell) && bad++ < 5)
          ADD_FAILURE() << "(" << r << "," << c << ") is no stored cell";
      }
    EXPECT_EQ(bad, 0);
  }

  // A picture without a filter has no layout to extend; a map of another
  // size clears nothing.
  auto s = make_state(5, 6, 0, 3);
  cell(*s, 2, 3) = TRAWCell{7, 8, 9, 0};
  EXPECT_TRUE(extend_turned_layout(*s).empty());
  s->filters = kRGGB;
  clear_outside_turned_layout(*s, std::vector<Byte>(29, 0));
  clear_outside_turned_layout(*s, {});
  EXPECT_EQ(cell(*s, 2, 3), (TRAWCell{7, 8, 9, 0}));
  EXPECT_EQ(cell(*s, 0, 0), TRAWCell{});
  clear_outside_turned_layout(*s, std::vector<Byte>(30, 0));
  EXPECT_EQ(cell(*s, 2, 3), TRAWCell{});
}

// ---- SuperCCD turn ------------------------------------------------------------------

// A uniform diamond-shaped layout turns into an upright picture of the same
// colour, 2 × last columns and 2W - 2z - 5 rows (the grid row under the last
// has no cells: it is left out, not left black), with no black pixel at the
// ends of the rows the layout covers; a picture whose first row is black is left as it was.
TEST(RawFujiRotateTest, UprightTurn) {
  const int W = 12, H = 10;
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "48-bit" : "24-bit");
    TLKBitmap bmp(W, H, wide ? lk48RGB : lk24RGB);
    for (int y = 0; y < H; ++y) {
      Byte* row = static_cast<Byte*>(bmp.GetScanLine(y));
      const int bpp = wide ? 6 : 3;
      for (int x = 0; x < W; ++x)
        for (int k = 0; k < bpp; ++k) row[x * bpp + k] = (y == 0 && (x < 2 || x > 9)) ? 0 : Byte(40 + k);
    }
    if (wide) fuji_rotate_48(bmp); else fuji_rotate_24(bmp);
    ASSERT_EQ(bmp.GetWidth(), 18);   // last = 9
    ASSERT_EQ(bmp.GetHeight(), 15);  // 24 - 4 - 4, less the row under the grid
    const int bpp = wide ? 6 : 3;
    const Byte* mid = static_cast<Byte*>(bmp.GetScanLine(7));
    for (int k = 0; k < bpp; ++k) EXPECT_EQ(mid[9 * bpp + k], 40 + k);
    for (int y = 0; y < 14; ++y) {  // the last row holds few cells of this small layout
      const Byte* row = static_cast<Byte*>(bmp.GetScanLine(y));
      for (const int x : {0, 17}) {
        bool black = true;
        for (int k = 0; k < bpp; ++k) black = black && row[x * bpp + k] == 0;
        EXPECT_FALSE(black) << "row " << y << ", column " << x;
      }
    }
  }
  TLKBitmap black(5, 4, lk24RGB);
  for (int y = 0; y < 4; ++y) std::memset(black.GetScanLine(y), y == 0 ? 0 : 9, 15);
  fuji_rotate_24(black);
  EXPECT_EQ(black.GetWidth(), 5);
  EXPECT_EQ(black.GetHeight(), 4);
}

// Each upright pixel comes from the grid the 45-degree rows are laid into:
// source pixel (column c, row r) lands in grid row c + r - last + 5 and
// column (c + last - r - 1) / 2. Where row and column have the same parity
// the pixel is its grid cell; elsewhere it is the mean of the cells above
// and below and of two cells side by side on its row (starting one column
// to the left on odd rows). Worked by hand on a 12 x 10 picture whose
// pixel (c, r) is (20r + c, c, r), its first row black outside 2..9
// (last = 9).
TEST(RawFujiRotateTest, UprightPixelsComeFromTheirGridCells) {
  const int W = 12, H = 10;
  TLKBitmap bmp(W, H, lk24RGB);
  for (int y = 0; y < H; ++y) {
    auto* row = static_cast<TRGB*>(bmp.GetScanLine(y));
    for (int x = 0; x < W; ++x)
      row[x] = (y == 0 && (x < 2 || x > 9)) ? TRGB{0, 0, 0} : TRGB{Byte(y), Byte(x), Byte(20 * y + x)};
  }
  fuji_rotate_24(bmp);
  ASSERT_EQ(bmp.GetWidth(), 18);
  ASSERT_EQ(bmp.GetHeight(), 15);
  struct Want {
    int Row, Col;  // of the upright picture (grid row - 1, column)
    TRGB Pixel;
  };
  const Want wants[] = {
      {7, 8, {6, 6, 126}},   // grid (8, 4): source (6, 6)
      {6, 7, {6, 5, 125}},   // grid (7, 3): source (5, 6)
      {7, 9, {5, 6, 116}},   // grid (7, 4), (9, 4), (8, 4), (8, 5)
      {6, 8, {5, 5, 115}},   // grid (6, 4), (8, 4), (7, 3), (7, 4)
      {0, 8, {2, 2, 52}},    // grid (0, 4), (2, 4), (1, 3), (1, 4): grid row 0 feeds the first row
      {1, 2, {6, 0, 120}},   // grid (2, 1): source (0, 6), the first column
      {3, 0, {8, 0, 160}},   // grid (4, 0): source (0, 8), the grid's first column
      {14, 8, {6, 6, 126}},  // grid (14, 4), (15, 3) (no cell: black), (15, 4): the mean of three
      {1, 17, {0, 6, 6}},    // grid (1, 8), (3, 8): the row's last pixel has no cell to its right
      // Grid (9, 0) has no source pixel (source row 10 would be): the row's
      // first two pixels have no cell inside, are black rather than what the
      // row before held there, and take the colour of the third.
      {8, 1, {9, 3, 183}},
      {12, 17, {5, 11, 121}},  // grid (13, 8) and more: the row's last pixels take the last one's colour
      {14, 0, {0, 0, 0}},      // 8 black pixels at the row's start stay black
  };
  for (const Want& w : wants) {
    const TRGB got = static_cast<const TRGB*>(bmp.GetScanLine(w.Row))[w.Col];
    EXPECT_EQ(got, w.Pixel) << "row " << w.Row << ", column " << w.Col << ": " << int(got.r) << ", " << int(got.g)
                            << ", " << int(got.b);
  }

  // The layout's extent comes from the first row: without black at its
  // ends (z = 0, last = W - 1) a picture of one row turns into 2 (W - 1)
  // columns and 2W - 5 rows.
  TLKBitmap line(12, 1, lk24RGB);
  for (int x = 0; x < 12; ++x) static_cast<TRGB*>(line.GetScanLine(0))[x] = TRGB{0, Byte(x + 1), 0};
  fuji_rotate_24(line);
  EXPECT_EQ(line.GetWidth(), 22);
  EXPECT_EQ(line.GetHeight(), 19);
  // Left as they were: a first row whose only pixel that is not black is
  // its first, a picture without rows, and a picture of the other depth.
  TLKBitmap first(6, 3, lk24RGB);
  for (int y = 0; y < 3; ++y) std::memset(first.GetScanLine(y), y == 0 ? 0 : 9, 18);
  static_cast<TRGB*>(first.GetScanLine(0))[0] = TRGB{0, 5, 0};
  TLKBitmap none(5, 0, lk24RGB), deep(6, 3, lk48RGB);
  for (int y = 0; y < 3; ++y) std::memset(deep.GetScanLine(y), 7, 36);
  for (TLKBitmap* b : {&first, &none, &deep}) {
    const Integer w = b->GetWidth(), h = b->GetHeight();
    fuji_rotate_24(*b);
    EXPECT_EQ(b->GetWidth(), w);
    EXPECT_EQ(b->GetHeight(), h);
  }
  // The smallest layouts: 2W - 2z - 4 grid rows, 2 last columns. No grid
  // row below the first leaves the picture; one gives a one-row picture;
  // a last pixel at column 1 still turns.
  struct Small {
    int W, z, last, w, h;
  };
  for (const Small k : {Small{4, 2, 3, 4, 3}, Small{5, 2, 4, 8, 1}, Small{4, 0, 1, 2, 3}}) {
    SCOPED_TRACE(testing::Message() << k.W << " " << k.z << " " << k.last);
    TLKBitmap small(k.W, 3, lk24RGB);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < k.W; ++x)
        static_cast<TRGB*>(small.GetScanLine(y))[x] = y == 0 && (x < k.z || x > k.last) ? TRGB{0, 0, 0} : TRGB{9, 9, 9};
    fuji_rotate_24(small);
    EXPECT_EQ(small.GetWidth(), k.w);
    EXPECT_EQ(small.GetHeight(), k.h);
  }
}

// Every upright pixel whose grid cells lie inside the layout, on a picture
// of unrelated pixels and at both depths: where row and column have the
// same parity the grid cell itself, elsewhere the four cells' sum shifted
// down by 2, per sample.
TEST(RawFujiRotateTest, EveryPixelInsideTheLayout) {
  // Tall enough that the grid's last row holds cells.
  const int W = 21, H = 27, z = 3;
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "48-bit" : "24-bit");
    const int top = wide ? 65535 : 255;
    auto value = [&](int y, int x, int k) {
      if (y == 0 && (x < z || x >= W - 2)) return 0;
      const unsigned v = unsigned(y * 977 + x * 131 + k * 7) * 2654435761u;
      return int(1 + (v >> 11) % unsigned(top));
    };
    TLKBitmap bmp(W, H, wide ? lk48RGB : lk24RGB);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int k = 0; k < 3; ++k) {
          if (wide)
            static_cast<Word*>(bmp.GetScanLine(y))[x * 3 + k] = Word(value(y, x, k));
          else
            static_cast<Byte*>(bmp.GetScanLine(y))[x * 3 + k] = Byte(value(y, x, k));
        }
    auto sample = [&](TLKBitmap& b, int y, int x, int k) {
      return wide ? int(static_cast<const Word*>(b.GetScanLine(y))[x * 3 + k])
                  : int(static_cast<const Byte*>(b.GetScanLine(y))[x * 3 + k]);
    };
    const int last = W - 3, a = 2 * W - 2 * z - 4;
    std::vector<std::array<int, 3>> grid(size_t(a) * size_t(last), {-1, -1, -1});
    for (int r = 0; r < H; ++r)
      for (int j = 0; j < W; ++j) {
        const int e = j + r - last + 5, g = (j + last - r - 1) / 2;
        if (e >= 0 && e < a && g >= 0 && g < last)
          for (int k = 0; k < 3; ++k) grid[size_t(e) * size_t(last) + size_t(g)][size_t(k)] = value(r, j, k);
      }
    auto cellAt = [&](int e, int g) { return grid[size_t(e) * size_t(last) + size_t(g)]; };
    if (wide) fuji_rotate_48(bmp); else fuji_rotate_24(bmp);
    ASSERT_EQ(bmp.GetWidth(), 2 * last);
    ASSERT_EQ(bmp.GetHeight(), a - 1);
    int checked = 0, bad = 0;
    for (int j = 1; j < a; ++j)
      for (int k = 0; k < 2 * last; ++k) {
        std::array<int, 3> want{};
        if ((j + k) % 2 == 0) {
          want = cellAt(j, k / 2);
          if (want[0] < 0) continue;
        } else {
          if (j > a - 2 || k < 1 || k > 2 * last - 2) continue;
          const int lc = (j & 1) ? k / 2 - 1 : k / 2;
          const std::array<int, 3> four[4] = {cellAt(j - 1, k / 2), cellAt(j + 1, k / 2), cellAt(j, lc), cellAt(j, lc + 1)};
          bool inside = true;
          for (const auto& q : four) inside = inside && q[0] >= 0;
          if (!inside) continue;
          for (int c = 0; c < 3; ++c) want[size_t(c)] = (four[0][size_t(c)] + four[1][size_t(c)] + four[2][size_t(c)] + four[3][size_t(c)]) >> 2;
        }
        ++checked;
        for (int c = 0; c < 3; ++c)
          if (sample(bmp, j - 1, k, c) != want[size_t(c)] && bad++ < 5)
            ADD_FAILURE() << "row " << j - 1 << ", column " << k << ", sample " << c;
      }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(checked, 200);
  }
}

// A uniform layout (first row black but for columns 1..14, 20 rows)
// turned upright: inside the layout every pixel is the layout's colour,
// also where some of its four grid cells fall outside, as near a row's
// ends (its first and last 8 pixels) those are left out of the mean; a row
// whose first or last pixels are black takes the colour of its first or
// last other pixel for fewer than 8 of them. Elsewhere an outside cell
// counts as black: the lower slanted edges are half the colour (two of
// four cells inside), the lowest corner a quarter.
TEST(RawFujiRotateTest, UniformLayoutTurnsIntoItsShape) {
  const int W = 20, H = 20;
  const TRGB colour{80, 120, 200}, half{40, 60, 100}, quarter{20, 30, 50}, black{0, 0, 0};
  TLKBitmap bmp(W, H, lk24RGB);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      static_cast<TRGB*>(bmp.GetScanLine(y))[x] = y == 0 && (x < 1 || x > 14) ? black : colour;
  fuji_rotate_24(bmp);
  const char* const want[] = {
      "############################",  // rows 0..22: the whole row
      "###################x........",  // 23: 7 black pixels at its start coloured, 8 at its end left black
      "........x#########x.........",  // 24: 8 black pixels at its start left black
      ".........x#######x..........",  // 25
      "..........x#####x...........",  // 26
      "...........x###x............",  // 27
      "............x#x.............",  // 28
      ".............q..............",  // 29: one cell of four inside
      "............................",  // 30..32: the layout ends
  };
  ASSERT_EQ(bmp.GetWidth(), 28);   // 2 × 14
  ASSERT_EQ(bmp.GetHeight(), 33);  // 40 - 2 - 4, less the row under the grid
  int bad = 0;
  for (int y = 0; y < 33; ++y) {
    const char* line = want[y < 23 ? 0 : y < 30 ? y - 22 : 8];
    for (int x = 0; x < 28; ++x) {
      const TRGB got = static_cast<const TRGB*>(bmp.GetScanLine(y))[x];
      const TRGB expected = line[x] == '#' ? colour : line[x] == 'x' ? half : line[x] == 'q' ? quarter : black;
      if (got != expected && bad++ < 8)
        ADD_FAILURE() << "row " << y << ", column " << x << ": " << int(got.r) << ", " << int(got.g) << ", "
                      << int(got.b);
    }
  }
  EXPECT_EQ(bad, 0);
}

// The turn reports each row it reads and each row of its result; a stop
// raised from a report leaves the picture as it was before the turn.
TEST(RawFujiRotateTest, ARowReportThatRaisesLeavesThePicture) {
  const int W = 12, H = 10;
  TLKBitmap bmp(W, H, lk24RGB);
  for (int y = 0; y < H; ++y) {
    Byte* row = static_cast<Byte*>(bmp.GetScanLine(y));
    for (int x = 0; x < W * 3; ++x) row[x] = (y == 0 && (x < 6 || x > 29)) ? 0 : Byte(40 + x % 3);
  }
  TLKBitmap before;
  before.Assign(&bmp);
  for (const Integer stop : {3, 12, 24}) {  // reading, turning, the last row
    SCOPED_TRACE(stop);
    std::vector<Integer> reports;
    EXPECT_THROW(fuji_rotate_24(bmp,
                                [&](Integer Row, Integer Rows) {
                                  reports.push_back(Row);
                                  EXPECT_EQ(Rows, 10 + 15);  // the rows read and the 15 of the result
                                  if (Row == stop) throw TRAWStopped{};
                                }),
                 TRAWStopped);
    ASSERT_EQ(Integer(reports.size()), stop + 1);
    for (Integer i = 0; i <= stop; ++i) EXPECT_EQ(reports[size_t(i)], i);
    EXPECT_TRUE(rawfiles::SamePixels(bmp, before));
  }
}
