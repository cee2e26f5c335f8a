// One pass and one learning step of a small network checked weight by weight
// against the same sums written out in doubles, and the stored layout read
// back byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "processing/lkneurnet.h"

namespace neurnet_learning_test {

constexpr int kIn = 2, kHidden = 2, kOut = 2;

// A network of 2 inputs, 2 hidden units and 2 outputs with fixed weights.
struct Weights {
  double w1[kHidden][kIn + 1] = {{0.3, -0.2, 0.1}, {-0.4, 0.25, -0.15}};
  double w2[kOut][kHidden + 1] = {{0.35, -0.45, 0.2}, {-0.3, 0.5, 0.05}};
};

void Put(TLKNeurNet& n, const Weights& w) {
  for (int i = 0; i < kHidden; ++i)
    for (int j = 0; j <= kIn; ++j) n.FirstWeight(i, j) = static_cast<float>(w.w1[i][j]);
  for (int k = 0; k < kOut; ++k)
    for (int j = 0; j <= kHidden; ++j) n.SecondWeight(k, j) = static_cast<float>(w.w2[k][j]);
}

double Sigmoid(double s) { return 1 / (1 + std::exp(-s)); }

TEST(NeurNetSteps, RunAndOneLearningStepMatchTheWrittenOutSums) {
  Weights w;
  const double in[kIn + 1] = {0.6, 0.9, 1};  // the last is the bias input
  const double target[kOut] = {0.8, 0.05};
  const double rate = 0.7;

  // The forward pass, by hand.
  double h[kHidden + 1], o[kOut];
  for (int i = 0; i < kHidden; ++i) {
    double s = 0;
    for (int j = 0; j <= kIn; ++j) s += w.w1[i][j] * in[j];
    h[i] = Sigmoid(s);
  }
  h[kHidden] = 1;
  for (int k = 0; k < kOut; ++k) {
    double s = 0;
    for (int j = 0; j <= kHidden; ++j) s += w.w2[k][j] * h[j];
    o[k] = Sigmoid(s);
  }

  TLKNeurNet n(kIn, kHidden, kOut);
  Put(n, w);
  n.SetInput(0, in[0]);
  n.SetInput(1, in[1]);
  n.Run();
  for (int k = 0; k < kOut; ++k) EXPECT_NEAR(n.GetOutput(k), o[k], 1e-6) << "output " << k;

  // One step: the hidden deltas gather every output's error through the
  // second weights as they were before the step changed them.
  double delta[kHidden + 1] = {0, 0, 0}, worst = 0;
  Weights after = w;
  for (int k = 0; k < kOut; ++k) {
    const double e = target[k] - o[k], d = o[k] * e * (1 - o[k]);
    worst = std::max(worst, std::fabs(e));
    for (int j = 0; j <= kHidden; ++j) {
      delta[j] += d * w.w2[k][j];
      after.w2[k][j] += rate * d * h[j];
    }
  }
  for (int i = 0; i < kHidden; ++i) {
    const double c = rate * delta[i] * h[i] * (1 - h[i]);
    for (int j = 0; j <= kIn; ++j) after.w1[i][j] += in[j] * c;
  }

  n.SetCmp(0, target[0]);
  n.SetCmp(1, target[1]);
  // The second output is further from its target, and below it.
  ASSERT_GT(std::fabs(target[1] - o[1]), std::fabs(target[0] - o[0]));
  EXPECT_NEAR(n.Learn(rate), worst, 1e-6);
  for (int i = 0; i < kHidden; ++i)
    for (int j = 0; j <= kIn; ++j)
      EXPECT_NEAR(n.FirstWeight(i, j), after.w1[i][j], 1e-6) << "first layer " << i << ", " << j;
  for (int k = 0; k < kOut; ++k)
    for (int j = 0; j <= kHidden; ++j)
      EXPECT_NEAR(n.SecondWeight(k, j), after.w2[k][j], 1e-6) << "second layer " << k << ", " << j;
  // Each weight moved: a step that left one layer alone would show here too.
  EXPECT_GT(std::fabs(after.w1[1][2] - w.w1[1][2]), 1e-4);
  EXPECT_GT(std::fabs(after.w2[1][2] - w.w2[1][2]), 1e-4);
}

TEST(NeurNetSteps, StreamHoldsTheCountsThenBothLayersInOrder) {
  TLKNeurNet n(kIn, kHidden, kOut);
  Weights w;
  Put(n, w);
  TMemoryStream ms;
  n.SaveToStream(&ms);
  ASSERT_EQ(ms.GetSize(), 12 + (3 * 2 + 3 * 2) * 4);
  std::vector<Byte> bytes(static_cast<size_t>(ms.GetSize()));
  ms.SetPosition(0);
  ms.ReadBuffer(bytes.data(), ms.GetSize());
  const Byte counts[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), counts, 12), 0);
  auto floatAt = [&](size_t i) {
    float f;
    std::memcpy(&f, bytes.data() + 12 + 4 * i, 4);
    return f;
  };
  size_t at = 0;
  for (int i = 0; i < kHidden; ++i)
    for (int j = 0; j <= kIn; ++j) EXPECT_EQ(floatAt(at++), static_cast<float>(w.w1[i][j])) << at;
  for (int k = 0; k < kOut; ++k)
    for (int j = 0; j <= kHidden; ++j) EXPECT_EQ(floatAt(at++), static_cast<float>(w.w2[k][j])) << at;

  // Loaded into a network of other sizes, it computes what the saved one
  // does: the bias entries are set again.
  TLKNeurNet back(5, 1, 3);
  ms.SetPosition(0);
  back.LoadFromStream(&ms);
  ASSERT_EQ(back.GetOutputCount(), kOut);
  for (TLKNeurNet* m : {&n, &back}) {
    m->SetInput(0, 0.25);
    m->SetInput(1, -0.5);
    m->Run();
  }
  for (int k = 0; k < kOut; ++k) EXPECT_EQ(back.GetOutput(k), n.GetOutput(k));
}

// A class-library picture gives the mean of its three channels per pixel,
// row by row; the inputs past its pixels are left alone.
TEST(NeurNetSteps, InputsFromAClassLibraryPicture) {
  TBitmap bmp(2, 2, pf24bit);
  const Byte px[2][2][3] = {{{30, 60, 90}, {255, 255, 255}}, {{0, 0, 3}, {10, 20, 0}}};
  for (Integer y = 0; y < 2; ++y) std::memcpy(bmp.ScanLine(y), px[y], 6);
  TLKNeurNet n(5, 1, 1);
  n.SetInput(4, 0.75);
  n.SetInputAsBitmap(&bmp);
  const double want[4] = {60 / 255.0, 1.0, 1 / 255.0, 10 / 255.0};
  for (Integer i = 0; i < 4; ++i) EXPECT_NEAR(n.GetInput(i), want[i], 1e-6) << i;
  EXPECT_FLOAT_EQ(n.GetInput(4), 0.75f);

  // More pixels than inputs: the first ones are taken, and the bias input
  // stays 1 (with every input weight 0 the output is the bias weight's).
  TLKNeurNet small(3, 1, 1);
  for (Integer j = 0; j <= 3; ++j) small.FirstWeight(0, j) = j == 3 ? 3.0f : 0.0f;
  small.SecondWeight(0, 0) = 1;
  small.SecondWeight(0, 1) = 0;
  small.Run();
  const double before = small.GetOutput(0);
  small.SetInputAsBitmap(&bmp);
  EXPECT_NEAR(small.GetInput(2), 1 / 255.0, 1e-6);
  small.Run();
  EXPECT_EQ(small.GetOutput(0), before);

  // Wider than high, row by row; no bitmap, or one of 8 bits, stores nothing.
  TBitmap wide(3, 2, pf24bit);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 9; ++x) wide.ScanLine(y)[x] = Byte(30 * y + 3 * (x / 3));
  TLKNeurNet w(8, 1, 1);
  w.SetInput(6, 0.25);
  w.SetInputAsBitmap(&wide);
  for (Integer i = 0; i < 6; ++i) EXPECT_NEAR(w.GetInput(i), (30 * (i / 3) + 3 * (i % 3)) / 255.0, 1e-6) << i;
  EXPECT_FLOAT_EQ(w.GetInput(6), 0.25f);
  TBitmap eight(3, 2, pf8bit);
  for (Integer y = 0; y < 2; ++y) std::memset(eight.ScanLine(y), 200, 3);
  w.SetInputAsBitmap(&eight);
  w.SetInputAsBitmap(static_cast<TBitmap*>(nullptr));
  EXPECT_NEAR(w.GetInput(0), 0, 1e-6);
  EXPECT_FLOAT_EQ(w.GetInput(6), 0.25f);
}

// The weights a new network draws are the 99 values -0.50, -0.49 .. 0.49
// without 0; ten thousand draws show every one of them.
TEST(NeurNetSteps, NewWeightsTakeEveryHundredthButZero) {
  TLKNeurNet n(99, 100, 1);
  std::set<int> seen;
  for (Integer i = 0; i < 100; ++i)
    for (Integer j = 0; j <= 99; ++j) seen.insert(static_cast<int>(std::lround(n.FirstWeight(i, j) * 100)));
  std::set<int> want;
  for (int v = -50; v <= 49; ++v)
    if (v != 0) want.insert(v);
  EXPECT_EQ(seen, want);
  EXPECT_THROW(TLKNeurNet(0, 1, 1), Exception);
  EXPECT_THROW(TLKNeurNet(1, 0, 1), Exception);
  EXPECT_THROW(TLKNeurNet(1, 1, 0), Exception);
}

// The bias input is not one of the inputs: indexes past the inputs,
// outputs and targets read 0 and write nothing.
TEST(NeurNetSteps, IndexesPastTheLayersTouchNothing) {
  TLKNeurNet n(kIn, kHidden, kOut);
  Put(n, Weights{});
  n.SetInput(0, 0.5);
  n.SetInput(1, 0.25);
  n.Run();
  const double before = n.GetOutput(0);
  EXPECT_EQ(n.GetInput(kIn), 0);
  EXPECT_EQ(n.GetInput(-1), 0);
  n.SetInput(kIn, 7);  // would be the bias
  n.SetInput(-1, 7);
  n.Run();
  EXPECT_EQ(n.GetOutput(0), before);
  n.SetCmp(kOut, 0.5);
  n.SetOutput(kOut, 0.5);
  EXPECT_EQ(n.GetCmp(kOut), 0);
  EXPECT_EQ(n.GetOutput(kOut), 0);
  EXPECT_EQ(n.GetCmp(-1), 0);

  // Layer sizes that differ from each other come back as saved.
  TLKNeurNet odd(3, 4, 2);
  TMemoryStream ms;
  odd.SaveToStream(&ms);
  ms.SetPosition(0);
  TLKNeurNet back(1, 1, 1);
  back.LoadFromStream(&ms);
  EXPECT_EQ(back.GetInputCount(), 3);
  EXPECT_EQ(back.GetHiddenCount(), 4);
  EXPECT_EQ(back.GetOutputCount(), 2);
  // A layer of no units is refused even when the stream holds the weights
  // the other counts call for; so is a stream too short for the counts.
  const struct {
    Integer Counts[3];
    Integer Bytes;
  } refused[] = {{{0, 3, 1}, 64}, {{2, 3, 0}, 64}, {{2, 0, 1}, 64}, {{2, 3, 1}, -7}};
  for (const auto& r : refused) {
    TMemoryStream s;
    s.WriteBuffer(r.Counts, r.Bytes < 0 ? -r.Bytes : 12);
    std::vector<Byte> zeros(static_cast<size_t>(std::max(r.Bytes, 0)), 0);
    s.WriteBuffer(zeros.data(), Int64(zeros.size()));
    s.SetPosition(0);
    EXPECT_THROW(back.LoadFromStream(&s), EReadError) << r.Counts[0] << " " << r.Counts[1] << " " << r.Counts[2];
    EXPECT_EQ(back.GetInputCount(), 3);
  }
}

// A 4 x 3 picture whose every byte differs: red 10x + y + 1, green
// 50 + 10x + y, blue 100 + 10x + y.
void Distinct(TLKBitmap& b) {
  b.Allocate(4, 3, lk24RGB);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 4; ++x) {
      TRGB c{};
      c.r = Byte(10 * x + y + 1), c.g = Byte(50 + 10 * x + y), c.b = Byte(100 + 10 * x + y);
      b.SetPixels_lk24RGB(x, y, c);
    }
}

Byte ChannelOf(const TRGB& c, Integer ch) { return ch == 0 ? c.r : ch == 1 ? c.g : c.b; }

TEST(NeurNetSteps, ChannelHelpersTakeTheirPixelsAndRefuseTheRest) {
  TLKBitmap b;
  Distinct(b);
  TLKNeurNet n(8, 1, 1);
  // Columns 2..3 of rows 0..2: six inputs, row by row.
  for (Integer ch = 0; ch < 3; ++ch) {
    n.SetInput(6, 0.5);
    n.SetInputAsBitmap(&b, 2, 0, 3, 2, ch);
    for (Integer y = 0; y <= 2; ++y)
      for (Integer x = 2; x <= 3; ++x)
        EXPECT_NEAR(n.GetInput((x - 2) + y * 2), ChannelOf(b.GetPixels_lk24RGB(x, y), ch) / 255.0, 1e-6)
            << ch << " at " << x << "," << y;
    EXPECT_FLOAT_EQ(n.GetInput(6), 0.5f);
    n.SetLearnAsRGB(&b, 3, ch, 1);
    EXPECT_NEAR(n.GetCmp(0), ChannelOf(b.GetPixels_lk24RGB(3, 1), ch) / 255.0, 1e-6) << ch;
    n.SetLearnAsRGB(&b, 0, ch, 0);
    EXPECT_NEAR(n.GetCmp(0), ChannelOf(b.GetPixels_lk24RGB(0, 0), ch) / 255.0, 1e-6) << ch;
  }
  // One pixel, and rows 1..2 whole, which fill the eight inputs.
  n.SetInputAsBitmap(&b, 3, 1, 3, 1, 2);
  EXPECT_NEAR(n.GetInput(0), b.GetPixels_lk24RGB(3, 1).b / 255.0, 1e-6);
  n.SetInputAsBitmap(&b, 0, 1, 3, 2, 0);
  for (Integer i = 0; i < 8; ++i) EXPECT_NEAR(n.GetInput(i), b.GetPixels_lk24RGB(i % 4, 1 + i / 4).r / 255.0, 1e-6) << i;
  n.SetInputAsBitmap(&b, 0, 2, 1, 2, 1);  // ends left of its first row's number
  EXPECT_NEAR(n.GetInput(1), b.GetPixels_lk24RGB(1, 2).g / 255.0, 1e-6);
  // Writing the first output back into one channel of one pixel: its byte
  // is the output times 255, cut toward 0 and held to 0..255.
  const struct {
    double Out;
    Byte Want;
  } outs[] = {{0.5, 127}, {0.999, 254}, {-0.3, 0}, {1.0045, 255}, {1.7, 255}};
  for (const auto& o : outs)
    for (Integer ch = 0; ch < 3; ++ch) {
      TLKBitmap w;
      Distinct(w);
      n.SetOutput(0, o.Out);
      n.GetOutputAsRGB(&w, 1, ch, 2);
      n.GetOutputAsRGB(&w, 0, ch, 0);
      n.GetOutputAsRGB(&w, 3, ch, 1);  // the last column, past the height
      for (const auto& [x, y] : {std::pair{1, 2}, std::pair{0, 0}, std::pair{3, 1}})
        for (Integer c = 0; c < 3; ++c)
          EXPECT_EQ(ChannelOf(w.GetPixels_lk24RGB(x, y), c),
                    c == ch ? o.Want : ChannelOf(b.GetPixels_lk24RGB(x, y), c))
              << o.Out << " into " << ch << ", channel " << c << " at " << x << "," << y;
      EXPECT_EQ(w.GetPixels_lk24RGB(2, 1), b.GetPixels_lk24RGB(2, 1));
    }

  // What the helpers refuse: a channel or pixel outside, a rectangle
  // outside or larger than the inputs, another format, no bitmap.
  TLKBitmap grey(4, 3, lk8g);
  const struct {
    const char* Name;
    TLKBitmap* B;
    Integer X1, Y1, X2, Y2, Ch;
  } rects[] = {
      {"channel 3", &b, 2, 0, 3, 2, 3},
      {"channel -1", &b, 2, 0, 3, 2, -1},
      {"left of the picture", &b, -1, 0, 0, 1, 0},
      {"above it", &b, 2, -1, 3, 0, 0},
      {"right of it", &b, 3, 0, 4, 1, 0},
      {"below it", &b, 2, 1, 3, 3, 0},
      {"x2 before x1", &b, 3, 0, 2, 1, 0},
      {"y2 before y1", &b, 2, 2, 3, 1, 0},
      {"more pixels than inputs", &b, 0, 0, 3, 2, 0},
      {"8-bit picture", &grey, 2, 0, 3, 2, 0},
      {"no picture", nullptr, 2, 0, 3, 2, 0},
  };
  for (const auto& r : rects) {
    for (Integer i = 0; i < 8; ++i) n.SetInput(i, 0.5);
    n.SetInputAsBitmap(r.B, r.X1, r.Y1, r.X2, r.Y2, r.Ch);
    for (Integer i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(n.GetInput(i), 0.5f) << r.Name << ", input " << i;
  }
  const struct {
    const char* Name;
    TLKBitmap* B;
    Integer X, Y, Ch;
  } pixels[] = {
      {"channel 3", &b, 3, 1, 3}, {"channel -1", &b, 3, 1, -1}, {"x -1", &b, -1, 1, 0},
      {"y -1", &b, 3, -1, 0},     {"x past", &b, 4, 1, 0},      {"y past", &b, 3, 3, 0},
      {"8-bit picture", &grey, 3, 1, 0}, {"no picture", nullptr, 3, 1, 0},
  };
  for (const auto& p : pixels) {
    n.SetCmp(0, 0.5);
    n.SetLearnAsRGB(p.B, p.X, p.Ch, p.Y);
    EXPECT_FLOAT_EQ(n.GetCmp(0), 0.5f) << p.Name;
    n.SetOutput(0, 0.9);
    if (p.B != &b) {
      n.GetOutputAsRGB(p.B, p.X, p.Ch, p.Y);
      continue;
    }
    TLKBitmap w;
      Distinct(w);
    n.GetOutputAsRGB(&w, p.X, p.Ch, p.Y);
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < 4; ++x) ASSERT_EQ(w.GetPixels_lk24RGB(x, y), b.GetPixels_lk24RGB(x, y)) << p.Name;
  }
}

// The outputs as a grey picture, row by row; pixels past the outputs are 0.
TEST(NeurNetSteps, OutputsAsAGreyPicture) {
  TLKNeurNet n(1, 1, 5);
  for (Integer k = 0; k < 5; ++k) n.SetOutput(k, 0.1 + k / 5.0);
  TLKBitmap out;
  n.GetOutputAsBitmap(&out, 3, 2);
  ASSERT_EQ(out.GetWidth(), 3);
  ASSERT_EQ(out.GetHeight(), 2);
  const Byte want[6] = {25, 76, 127, 178, 229, 0};
  for (Integer i = 0; i < 6; ++i) {
    const TRGB c = out.GetPixels_lk24RGB(i % 3, i / 3);
    EXPECT_EQ(c, (TRGB{want[i], want[i], want[i]})) << i;
  }
  // A size of no pixels, or no bitmap, leaves things as they were.
  for (const auto& [w, h] : {std::pair{0, 2}, std::pair{3, 0}, std::pair{-1, 2}, std::pair{3, -1}}) {
    TLKBitmap keep(2, 2, lk8g);
    n.GetOutputAsBitmap(&keep, w, h);
    EXPECT_EQ(keep.GetPixelFormat(), lk8g) << w << "x" << h;
    EXPECT_EQ(keep.GetWidth(), 2) << w << "x" << h;
  }
  n.GetOutputAsBitmap(nullptr, 3, 2);
  // One pixel is a size.
  n.GetOutputAsBitmap(&out, 1, 1);
  ASSERT_EQ(out.GetWidth(), 1);
  EXPECT_EQ(out.GetPixels_lk24RGB(0, 0), (TRGB{25, 25, 25}));
}

// A rectangle, resampled to the layer's size where it differs, in grey.
TEST(NeurNetSteps, GreyRectangleIsResampledToTheLayer) {
  // Left half black, right half white: four columns become two.
  TLKBitmap b(4, 2, lk24RGB);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 4; ++x) b.SetPixels_lk24RGB(x, y, x < 2 ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
  TLKNeurNet n(4, 1, 1);
  n.SetInputAsBitmap(&b, 0, 0, 4, 2, 2, 2);
  EXPECT_LT(n.GetInput(0), 0.3);
  EXPECT_GT(n.GetInput(1), 0.7);
  EXPECT_LT(n.GetInput(2), 0.3);
  EXPECT_GT(n.GetInput(3), 0.7);
  // A tall rectangle of one column, not resampled: three inputs down it.
  TLKBitmap grey(3, 3, lk8g);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 3; ++x) grey.SetPixels_lk8(x, y, Byte(60 * y + 10 * x));
  n.SetInput(3, 0.5);
  n.SetInputAsBitmap(&grey, 1, 0, 1, 3, 1, 3);
  for (Integer y = 0; y < 3; ++y) EXPECT_NEAR(n.GetInput(y), (60 * y + 10) / 255.0, 0.01) << y;
  EXPECT_FLOAT_EQ(n.GetInput(3), 0.5f);
  // A rectangle of one pixel into one input.
  n.SetInputAsBitmap(&grey, 2, 2, 1, 1, 1, 1);
  EXPECT_NEAR(n.GetInput(0), 140 / 255.0, 0.01);
  // Sizes of no pixels store nothing.
  for (Integer i = 0; i < 4; ++i) n.SetInput(i, 0.5);
  const Integer sizes[][4] = {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}, {-1, 1, 1, 1}};
  for (const auto& s : sizes) {
    n.SetInputAsBitmap(&grey, 0, 0, s[0], s[1], s[2], s[3]);
    for (Integer i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(n.GetInput(i), 0.5f) << s[0] << s[1] << s[2] << s[3];
  }
  n.SetInputAsBitmap(static_cast<TLKBitmap*>(nullptr), 0, 0, 1, 1, 1, 1);
  // More pixels than inputs fill the inputs and leave the bias alone: with
  // every input weight 0, the output is the bias weight's alone.
  TLKNeurNet small(2, 1, 1);
  for (Integer j = 0; j <= 2; ++j) small.FirstWeight(0, j) = j == 2 ? 3.0f : 0.0f;
  small.SecondWeight(0, 0) = 1;
  small.SecondWeight(0, 1) = 0;
  small.Run();
  const double before = small.GetOutput(0);
  small.SetInputAsBitmap(&grey, 0, 0, 3, 1, 3, 1);
  small.Run();
  EXPECT_EQ(small.GetOutput(0), before);
}

// The histogram's three counts per level, each / 255, into inputs 3i..3i+2;
// the averages into the first three targets. Nothing past them.
TEST(NeurNetSteps, HistogramAndAveragesFillTheirEntriesOnly) {
  TLKBitmap b(3, 1, lk24RGB);
  b.SetPixels_lk24RGB(0, 0, TRGB{0, 10, 20});     // blue 0, green 10, red 20
  b.SetPixels_lk24RGB(1, 0, TRGB{0, 10, 255});
  b.SetPixels_lk24RGB(2, 0, TRGB{40, 0, 255});
  TLKNeurNet n(770, 1, 4);
  for (Integer i = 0; i < 770; ++i) n.SetInput(i, 0.5);
  n.SetInputAsHistogram(&b);
  const struct {
    Integer Input;
    double Count;
  } want[] = {{0 * 3 + 0, 0}, {0 * 3 + 1, 1}, {0 * 3 + 2, 2},  {10 * 3 + 1, 2}, {20 * 3 + 0, 1},
              {255 * 3 + 0, 2}, {40 * 3 + 2, 1}, {255 * 3 + 2, 0}, {1 * 3 + 0, 0}};
  for (const auto& w : want) EXPECT_NEAR(n.GetInput(w.Input), w.Count / 255, 1e-6) << w.Input;
  EXPECT_FLOAT_EQ(n.GetInput(768), 0.5f);
  EXPECT_FLOAT_EQ(n.GetInput(769), 0.5f);
  n.SetCmp(3, 0.5);
  n.SetLearnAsAverages(&b);
  EXPECT_FLOAT_EQ(n.GetCmp(3), 0.5f);
  n.SetInput(1, 0.5);
  n.SetCmp(0, 0.5);
  n.SetInputAsHistogram(nullptr);
  n.SetLearnAsAverages(nullptr);
  TLKBitmap empty;
  n.SetInputAsHistogram(&empty);
  n.SetLearnAsAverages(&empty);
  EXPECT_FLOAT_EQ(n.GetInput(1), 0.5f);
  EXPECT_FLOAT_EQ(n.GetCmp(0), 0.5f);
  EXPECT_FLOAT_EQ(n.GetInput(768), 0.5f);
}

}  // namespace neurnet_learning_test
