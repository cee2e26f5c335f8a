// Both morphology engines against their definitions: the grey-level one on
// a rectangle inside the picture, on pictures whose many ties of grey
// between different colours show which position a window chose; the 1-bit
// one on a scattered pattern, with windows whose half and square differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/lkprocutils.h"
#include "processing/lkmorph.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace morph_engines_test {

// Colours in pairs of equal grey, and the grey ends 0 and 255.
const TRGB kMorphPalette[] = {{0, 0, 0},     {1, 0, 0},     {100, 100, 100}, {101, 100, 100},
                              {30, 200, 60}, {157, 157, 157}, {255, 255, 255}, {250, 255, 255}};

// A patch of greys 0 and 1 only (colours differ within grey 0), where a
// maximum must find the first pixel of grey 1.
void FillTies(TLKBitmap* b, Integer seed) {
  const TRGB dark[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 5}};
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) {
      const bool patch = x >= 2 && x <= 6 && y >= 2 && y <= 5;
      b->SetPixels_lk24RGB(x, y, patch ? dark[(x * 2 + y + seed) % 3]
                                       : kMorphPalette[(x * 5 + y * 3 + seed + (x * y) % 7) % 8]);
    }
}

// One pass: each pixel of the rectangle takes the first window position of
// strictly better grey than the best so far (from 0 for a maximum, 255 for a
// minimum), rows top to bottom then columns left to right, all read from
// the picture as the pass found it; the centre when none is better.
void MorphPassByDefinition(TLKBitmap& b, Integer x1, Integer y1, Integer xe, Integer ye, Integer n, bool max) {
  TLKBitmap copy;
  copy.Assign(&b);
  for (Integer r = y1; r <= ye; ++r)
    for (Integer c = x1; c <= xe; ++c) {
      Integer best = max ? 0 : 255, bx = c, by = r;
      for (Integer i = std::max(r - n, y1); i <= std::min(r + n, ye); ++i)
        for (Integer j = std::max(c - n, x1); j <= std::min(c + n, xe); ++j) {
          const Integer g = _RGBToGray(copy.GetPixels(j, i));
          if (max ? g > best : g < best) {
            best = g;
            bx = j;
            by = i;
          }
        }
      b.SetPixels_lk24RGB(c, r, copy.GetPixels(bx, by));
    }
}

void ExpectSamePixels(TLKBitmap& got, TLKBitmap& want, const char* what) {
  for (Integer y = 0; y < want.GetHeight(); ++y)
    for (Integer x = 0; x < want.GetWidth(); ++x)
      ASSERT_EQ(got.GetPixels(x, y), want.GetPixels(x, y)) << what << " at " << x << "," << y;
}

TEST(MorphGrey, EveryOperationOnARectangle) {
  // Maximum, minimum, opening and closing, with the rectangle inside the
  // picture (the rest stays), one reaching past its right and bottom ends,
  // and windows of 1, 2 and more than the rectangle is high.
  struct Case {
    Integer op, n, x1, y1, x2, y2;
  } cases[] = {
      {0, 1, 2, 1, 9, 7}, {1, 1, 3, 2, 12, 9}, {2, 1, 1, 3, 10, 8}, {3, 1, 2, 1, 9, 7},
      {0, 2, 0, 0, 13, 10}, {1, 2, 4, 2, 30, 40}, {2, 2, 2, 1, 9, 7}, {3, 2, 3, 4, 30, 40},
      // A window wider than the rectangle is high but not than it is wide.
      {0, 5, 0, 3, 13, 6}, {1, 6, 0, 0, 13, 4},
  };
  for (const Case& c : cases) {
    TLKBitmap b(13, 10, lk24RGB);
    FillTies(&b, c.op * 3 + c.n);
    TLKBitmap want;
    want.Assign(&b);
    const Integer xe = std::min(c.x2, 13) - 1, ye = std::min(c.y2, 10) - 1;
    const bool first[4] = {true, false, false, true};
    MorphPassByDefinition(want, c.x1, c.y1, xe, ye, c.n, first[c.op]);
    if (c.op >= 2) MorphPassByDefinition(want, c.x1, c.y1, xe, ye, c.n, !first[c.op]);
    std::vector<Integer> progress;
    _MorphFilter(&b, c.n, c.op, c.x1, c.y1, c.x2, c.y2, [&](TObject*, Integer p) { progress.push_back(p); },
                 nullptr);
    ExpectSamePixels(b, want, ("op " + std::to_string(c.op) + " n " + std::to_string(c.n)).c_str());
    // One report per row and pass: Trunc((r + 1 + p x rows) x f), f being
    // 100 / ((ye - y1) + 0.5), halved for two passes.
    const Integer rows = ye - c.y1 + 1, passes = c.op >= 2 ? 2 : 1;
    const double f = 100.0 / ((ye - c.y1) + 0.5) / passes;
    std::vector<Integer> expected;
    for (Integer p = 0; p < passes; ++p)
      for (Integer r = 0; r < rows; ++r) expected.push_back(static_cast<Integer>((r + 1 + p * rows) * f));
    EXPECT_EQ(progress, expected) << "op " << c.op;
  }
}

TEST(MorphGrey, WindowZeroEmptyRectangleAndUnknownCodes) {
  // A window of 0 keeps every pixel; an empty rectangle and codes outside
  // 0..3 change nothing.
  TLKBitmap b(9, 7, lk24RGB);
  FillTies(&b, 1);
  TLKBitmap original;
  original.Assign(&b);
  for (Integer op : {0, 1, 2, 3}) {
    // Window 0 still makes its passes, reporting each row.
    std::vector<Integer> progress;
    _MorphFilter(&b, 0, op, 0, 0, 9, 7, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
    EXPECT_EQ(progress.size(), static_cast<size_t>(op >= 2 ? 14 : 7)) << op;
  }
  _MorphFilter(&b, 1, 0, 4, 0, 4, 7, {}, nullptr);
  _MorphFilter(&b, 1, 1, 0, 3, 9, 3, {}, nullptr);
  _MorphFilter(&b, 1, -1, 0, 0, 9, 7, {}, nullptr);
  _MorphFilter(&b, 1, 4, 0, 0, 9, 7, {}, nullptr);
  ExpectSamePixels(b, original, "unchanged");
  // Another format is not touched.
  TLKBitmap g(12, 5, lk8g);
  FillDistinct(&g, 6);
  TLKBitmap g0;
  g0.Assign(&g);
  _MorphFilter(&g, 1, 0, 0, 0, 12, 5, {}, nullptr);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 12; ++x) ASSERT_EQ(PixelBytes(&g, x, y), PixelBytes(&g0, x, y)) << x << "," << y;
}

TEST(MorphGrey, ComponentRunsTheGreyEngineOnColourPictures) {
  // The four methods on a 24-bit picture: the grey engine with the method's
  // code, the window as given, the caption with the value.
  struct Case {
    void (TLumerakProc::*op)(Integer);
    Integer code;
    const char* caption;
  } cases[] = {{&TLumerakProc::Maximum, 0, "Maximum 1"},
               {&TLumerakProc::Minimum, 1, "Minimum 1"},
               {&TLumerakProc::Opening, 2, "Opening 1"},
               {&TLumerakProc::Closing, 3, "Closing 1"}};
  for (const Case& c : cases) {
    TLKBitmap b(11, 8, lk24RGB);
    FillTies(&b, c.code);
    TLKBitmap want;
    want.Assign(&b);
    _MorphFilter(&want, 1, c.code, 0, 0, 11, 8, {}, nullptr);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    (proc.*c.op)(1);
    EXPECT_EQ(proc.GetUndoCaptions(0), c.caption);
    ExpectSamePixels(b, want, c.caption);
  }
}

// One pass of the 1-bit engine over set bits: the window clamped to the
// picture; for erosion the pixels beyond the picture count as set.
std::vector<std::string> OneBitPass(const std::vector<std::string>& in, Integer windowSize, bool dilate, char set) {
  const Integer H = static_cast<Integer>(in.size()), W = static_cast<Integer>(in[0].size());
  const Integer half = windowSize / 2, area = (2 * half + 1) * (2 * half + 1);
  std::vector<std::string> out = in;
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      Integer count = 0, inside = 0;
      for (Integer i = std::max(y - half, 0); i <= std::min(y + half, H - 1); ++i)
        for (Integer j = std::max(x - half, 0); j <= std::min(x + half, W - 1); ++j) {
          ++inside;
          count += in[static_cast<size_t>(i)][static_cast<size_t>(j)] == set;
        }
      char& o = out[static_cast<size_t>(y)][static_cast<size_t>(x)];
      if (dilate && count > 0) o = set;
      if (!dilate && count + (area - inside) < windowSize * windowSize) o = set == '.' ? '#' : '.';
    }
  return out;
}

// Set pixels in blocks and scattered, or (sparse) only a few lone ones, so
// that several passes still tell dilation from erosion.
std::vector<std::string> ScatteredBits(Integer w, Integer h, Integer seed, bool sparse = false) {
  std::vector<std::string> rows;
  for (Integer y = 0; y < h; ++y) {
    std::string r;
    for (Integer x = 0; x < w; ++x)
      r += (sparse ? (x * 7 + y * 13 + seed) % 23 == 0 : (x * 7 + y * 13 + seed) % 11 < 4 || (x / 4 + y / 3) % 3 == 0)
               ? '.'
               : '#';
    rows.push_back(r);
  }
  return rows;
}

TEST(MorphOneBit, PassesByDefinition) {
  // Codes 1 to 4 with one to three passes, windows 3, 4 (half 2 but a
  // threshold of 16 of 25) and 5, on set bits and, inverted, on clear ones.
  struct Case {
    Integer iterations, op, windowSize;
    bool invert, sparse;
  } cases[] = {
      {1, 1, 5, false, false}, {1, 2, 4, false, false}, {1, 2, 5, true, false}, {2, 3, 3, false, false},
      {3, 4, 4, true, false},  {2, 4, 5, false, false}, {3, 3, 4, false, false}, {2, 1, 3, true, false},
      {3, 3, 3, false, true},  {4, 4, 3, true, true},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> in = ScatteredBits(13, 11, c.op + c.windowSize, c.sparse);
    const char set = c.invert ? '#' : '.';
    std::vector<std::string> want = in;
    Integer op = c.op;
    for (Integer i = 0; i < c.iterations; ++i) {
      want = OneBitPass(want, c.windowSize, op == 1 || op == 3, set);
      op = op == 3 ? 4 : op == 4 ? 3 : op;
    }
    TLKBitmap b;
    DrawBits(&b, in);
    std::vector<Integer> progress;
    LKmorph1bit(&b, c.iterations, c.op, c.windowSize, c.invert, [&](TObject*, Integer p) { progress.push_back(p); },
                nullptr);
    EXPECT_EQ(BitsText(&b), want) << "op " << c.op << " window " << c.windowSize << " passes " << c.iterations;
    ASSERT_EQ(progress.size(), static_cast<size_t>(11 * c.iterations));
    for (Integer y = 0; y < 11; ++y) EXPECT_EQ(progress[static_cast<size_t>(y)], y * 100 / 11);
  }
  // Codes 0 and 5, and another format (every byte kept), do nothing.
  const std::vector<std::string> in = ScatteredBits(13, 11, 2);
  for (Integer op : {0, 5}) {
    TLKBitmap b;
    DrawBits(&b, in);
    LKmorph1bit(&b, 1, op, 3, false, nullptr, nullptr);
    EXPECT_EQ(BitsText(&b), in) << op;
  }
  TLKBitmap g(10, 6, lk8g);
  FillDistinct(&g, 4);
  TLKBitmap g0;
  g0.Assign(&g);
  LKmorph1bit(&g, 1, 1, 3, false, nullptr, nullptr);
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 10; ++x) ASSERT_EQ(PixelBytes(&g, x, y), PixelBytes(&g0, x, y)) << x << "," << y;
}

}  // namespace morph_engines_test
