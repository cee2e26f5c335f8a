// Tone routines: the worked values of each curve, rectangles, the automatic
// equalisation against a whole-picture reference, gamma per format, and the
// operations through the frame in memory and in temporary files.
#include "processing/lktone.h"

#include <gtest/gtest.h>

#include <cmath>

#include "color_fixtures.h"
#include "core/lkbwconv.h"
#include "processing/lkhistogram.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"

namespace {

using namespace color_test;

struct ToneCase {
  const char* name;
  TRGB before;
  std::function<void(TLKBitmap*)> run;
  TRGB after;
};

// Each case paints a uniform 3 by 2 picture and runs its routine over the rectangle 0,0 to 9,9,
// which is larger than the picture and is cut to it. Pixel (2,1), the last one, is then checked,
// so the cut edge is covered as well.
TEST(Tone, WorkedValues) {
  const TRGB white = CreateRGB(255, 255, 255), black = CreateRGB(0, 0, 0);
  // Worked numbers for contrast 10 with centres 100,50,30: red 200 lies 100 above its centre,
  // doubles to 300 and clamps to 255. Green 60 lies 10 above, so it ends at 70. Blue 0 lies 30
  // below, doubles to 60 below and clamps to 0. For gamma 2, 64 becomes 255 * sqrt(64 / 255),
  // about 127.7, which rounds to 128.
  const ToneCase cases[] = {
      {"contrast 0 is the identity", CreateRGB(12, 200, 99),
       [](TLKBitmap* b) { _ContrastRGB(b, 0, 100, 50, 30, 0, 0, 9, 9, nullptr, nullptr); }, CreateRGB(12, 200, 99)},
      {"contrast -100 paints the centres", CreateRGB(12, 200, 99),
       [](TLKBitmap* b) { _ContrastRGB(b, -100, 100, 50, 30, 0, 0, 9, 9, nullptr, nullptr); },
       CreateRGB(100, 50, 30)},
      {"contrast 10 doubles the distance, clamped", CreateRGB(200, 60, 0),
       [](TLKBitmap* b) { _ContrastRGB(b, 10, 100, 50, 30, 0, 0, 9, 9, nullptr, nullptr); },
       CreateRGB(255, 70, 0)},
      {"contrast -25 truncates toward zero", CreateRGB(101, 99, 30),
       [](TLKBitmap* b) { _ContrastRGB(b, -25, 100, 100, 30, 0, 0, 9, 9, nullptr, nullptr); },
       CreateRGB(100, 100, 30)},
      {"offsets +300", CreateRGB(1, 2, 3),
       [](TLKBitmap* b) { _IntensityRGBall(b, 300, 300, 300, 0, 0, 9, 9, nullptr, nullptr); }, white},
      {"offsets -300", CreateRGB(250, 2, 3),
       [](TLKBitmap* b) { _IntensityRGBall(b, -300, -300, -300, 0, 0, 9, 9, nullptr, nullptr); }, black},
      {"offsets per channel", CreateRGB(10, 20, 30),
       [](TLKBitmap* b) { _IntensityRGBall(b, 5, -5, 0, 0, 0, 9, 9, nullptr, nullptr); }, CreateRGB(15, 15, 30)},
      {"threshold limits black and white change nothing", CreateRGB(50, 150, 250),
       [&](TLKBitmap* b) { _Threshold(b, black, white, white, black, 0, 0, 9, 9, nullptr, nullptr); },
       CreateRGB(50, 150, 250)},
      // Limits of black and white are no threshold at all: 0 and 255 stay
      // too. Either limit alone still applies.
      {"threshold limits black and white leave 0 and 255", CreateRGB(0, 255, 0),
       [&](TLKBitmap* b) { _Threshold(b, black, white, CreateRGB(9, 9, 9), CreateRGB(7, 7, 7), 0, 0, 9, 9, nullptr, nullptr); },
       CreateRGB(0, 255, 0)},
      {"threshold from a black low limit", CreateRGB(0, 150, 250),
       [&](TLKBitmap* b) {
         // With a black low limit and a high limit of 200, the red value 0 still takes the low
         // colour 9, and blue 250 takes the high colour 7.
         _Threshold(b, black, CreateRGB(200, 200, 200), CreateRGB(9, 9, 9), CreateRGB(7, 7, 7), 0, 0, 9, 9, nullptr, nullptr);
       },
       CreateRGB(9, 150, 7)},
      {"threshold up to a white high limit", CreateRGB(50, 150, 255),
       [&](TLKBitmap* b) {
         // With a white high limit, the blue value 255 keeps its value, while red 50, below the
         // limit of 100, takes the low colour 9.
         _Threshold(b, CreateRGB(100, 100, 100), white, CreateRGB(9, 9, 9), CreateRGB(7, 7, 7), 0, 0, 9, 9, nullptr, nullptr);
       },
       CreateRGB(9, 150, 255)},
      {"threshold low and high", CreateRGB(50, 150, 250),
       [&](TLKBitmap* b) {
         const TRGB lo = CreateRGB(100, 100, 100), hi = CreateRGB(200, 200, 200);
         _Threshold(b, lo, hi, black, white, 0, 0, 9, 9, nullptr, nullptr);
       },
       CreateRGB(0, 150, 255)},
      {"threshold low colour above the high limit ends high", CreateRGB(50, 150, 250),
       [&](TLKBitmap* b) {
         const TRGB lo = CreateRGB(100, 100, 100), hi = CreateRGB(200, 200, 200);
         // The limits apply one after the other. Red 50 first takes the low colour 220, which is
         // above the high limit 200, so it is replaced again by the high colour 7.
         _Threshold(b, lo, hi, CreateRGB(220, 0, 0), CreateRGB(7, 7, 7), 0, 0, 9, 9, nullptr, nullptr);
       },
       CreateRGB(7, 150, 7)},
      {"stretch with equal levels after raising 0 to 1", CreateRGB(50, 150, 250),
       [](TLKBitmap* b) {
         // A high level of 0 is raised to 1, which makes both levels equal, and the picture stays
         // as it was.
         _HistEqualize(b, CreateRGB(1, 1, 1), CreateRGB(0, 0, 0), 0, 0, 9, 9, nullptr, nullptr);
       },
       CreateRGB(50, 150, 250)},
      {"stretch 0..255 is the identity", CreateRGB(50, 150, 250),
       [&](TLKBitmap* b) { _HistEqualize(b, black, white, 0, 0, 9, 9, nullptr, nullptr); },
       CreateRGB(50, 150, 250)},
      {"stretch low 50 high 200", CreateRGB(50, 100, 250),
       [](TLKBitmap* b) {
         // Traced through those two formulas in order: 50 gives 0 and then 0. 100 gives 62 and
         // then 79.05, which rounds to 79. 250 gives 248.78, which rounds to 249, and then 317,
         // which clamps to 255.
         _HistEqualize(b, CreateRGB(50, 50, 50), CreateRGB(200, 200, 200), 0, 0, 9, 9, nullptr, nullptr);
       },
       // first: round((v - 50) / 205 * 255); second: round(v / 200 * 255).
       CreateRGB(0, 79, 255)},
      {"gamma 1 is the identity", CreateRGB(3, 128, 250),
       [](TLKBitmap* b) { _LKGammaCorrect(b, 1, {lkcRed, lkcGreen, lkcBlue}, nullptr, nullptr); },
       CreateRGB(3, 128, 250)},
      {"gamma 2 on red only", CreateRGB(64, 64, 64),
       [](TLKBitmap* b) { _LKGammaCorrect(b, 2, {lkcRed}, nullptr, nullptr); }, CreateRGB(128, 64, 64)},
      {"gamma 0 changes nothing", CreateRGB(64, 64, 64),
       [](TLKBitmap* b) { _LKGammaCorrect(b, 0, {lkcRed}, nullptr, nullptr); }, CreateRGB(64, 64, 64)},
  };
  // Every case runs twice, once with pictures kept in memory and once in temporary files. The
  // StorageScope that is alive for the loop body makes that choice.
  for (bool file : {false, true}) {
    StorageScope storage(file);
    for (const ToneCase& c : cases) {
      auto b = Uniform(3, 2, c.before);
      c.run(b.get());
      EXPECT_EQ(b->GetPixels_lk24RGB(2, 1), c.after) << c.name << (file ? " (file)" : "");
    }
  }
}

TEST(Tone, RectangleIsCutAndOnlyItChanges) {
  auto b = std::make_unique<TLKBitmap>(6, 5, lk24RGB);
  Paint(b.get(), Varied);
  // Keeps an untouched copy, so that each pixel can be compared after the routine writes into b.
  TLKBitmap before;
  before.Assign(b.get());
  std::vector<Integer> progress;
  // Starts below 0 count as 0; ends past the picture are cut.
  _IntensityRGBall(b.get(), 1, 1, 1, -3, 2, 4, 99, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  // The rectangle cuts to x 0..3 and y 2..4. Only red is checked; it is raised by 1 inside and
  // capped at 255.
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 6; ++x) {
      const TRGB o = before.GetPixels_lk24RGB(x, y), n = b->GetPixels_lk24RGB(x, y);
      const bool inside = x < 4 && y >= 2;
      EXPECT_EQ(n.r, inside ? std::min(o.r + 1, 255) : o.r) << x << "," << y;
    }
  EXPECT_EQ(progress, (std::vector<Integer>{40, 80, 120}));  // 3 rows: 100 / 2.5 per row
}

// None of the three RGB routines touches an 8-bit grey picture, so the filled value 77 must
// survive all of them.
TEST(Tone, OtherFormatsAreLeftAlone) {
  TLKBitmap b(4, 4, lk8g);
  b.Fill(77);
  _ContrastRGB(&b, -100, 0, 0, 0, 0, 0, 4, 4, nullptr, nullptr);
  _IntensityRGBall(&b, 9, 9, 9, 0, 0, 4, 4, nullptr, nullptr);
  _HistAutoEqualize(&b, 0, 0, 4, 4, nullptr, nullptr);
  EXPECT_EQ(b.GetPixels_lk8(3, 3), 77);
}

// The automatic equalisation as written for the whole picture at once: a
// full work copy, decisions on the unchanged source.
void ReferenceAutoEqualize(TLKBitmap* b, Integer x1, Integer y1, Integer x2, Integer y2) {
  const Integer w = b->GetWidth(), h = b->GetHeight();
  THistogram hist;
  // The histogram covers the whole picture even when only a rectangle is changed, so the level
  // tables do not depend on the rectangle.
  _GetHistogram(b, hist, 0, 0, w, h, nullptr);
  // The step is the pixel count of one output level. For 23 by 17 pixels it is 391 / 256, about
  // 1.53.
  const double step = double(w) * h / 256;
  Integer low[256], high[256], k = 0;
  double sum = 0;
  // low[g] is the number of whole steps passed before bin g, and high[g] is the number passed
  // after it. The test is strictly greater, so a sum equal to one step does not advance yet. With
  // a step of 1 and 3 pixels in bin 0, low[0] is 0 and high[0] is 2, with 1 left over.
  for (int g = 0; g < 256; ++g) {
    low[g] = std::min(k, 255);
    sum += hist.Items[g].Gray;
    while (sum > step) sum -= step, ++k;
    high[g] = std::min(k, 255);
  }
  // Neighbours are read from this copy. Reading them from b would feed pixels already written into
  // the later means.
  TLKBitmap src;
  src.Assign(b);
  // The weights add up to 100, so the grey of any colour stays within 0..255 and can index the
  // tables.
  auto grey = [](Integer r, Integer g, Integer bl) { return (r * 21 + g * 71 + bl * 8) / 100; };
  for (Integer y = y1; y < y2; ++y)
    for (Integer x = x1; x < x2; ++x) {
      Integer s[3] = {0, 0, 0};
      // The 3 by 3 window is clamped to the picture, not to the rectangle. Edge pixels are
      // therefore counted more than once, while the sum is still divided by 9.
      for (Integer dy = -1; dy <= 1; ++dy)
        for (Integer dx = -1; dx <= 1; ++dx) {
          const TRGB c = src.GetPixels_lk24RGB(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
          s[0] += c.r, s[1] += c.g, s[2] += c.b;
        }
      const TRGB p = src.GetPixels_lk24RGB(x, y);
      const TRGB mean = CreateRGB(Byte(s[0] / 9), Byte(s[1] / 9), Byte(s[2] / 9));
      const Integer g = grey(p.r, p.g, p.b), a = grey(mean.r, mean.g, mean.b);
      TRGB out;
      // The decision uses the grey of the pixel and of its mean, but the output maps each channel
      // through the table. A grey level that covers no whole step, where low equals high, always
      // takes the low table.
      if (low[g] == high[g] || a < low[g])
        out = CreateRGB(Byte(low[p.r]), Byte(low[p.g]), Byte(low[p.b]));
      else if (a > high[g])
        out = CreateRGB(Byte(high[p.r]), Byte(high[p.g]), Byte(high[p.b]));
      else
        out = mean;
      b->SetPixels_lk24RGB(x, y, out);
    }
}

TEST(Tone, AutoEqualizeMatchesWholePictureReference) {
  for (bool file : {false, true}) {
    StorageScope storage(file);
    TLKBitmap a(23, 17, lk24RGB), r(23, 17, lk24RGB);
    auto colour = [](Integer x, Integer y) {
      return CreateRGB(Byte((x * x + y * 7) % 256), Byte((x * 31 + y * y) % 200), Byte((x + y) * 5));
    };
    Paint(&a, colour);
    Paint(&r, colour);
    // Only columns 2..19 change, yet the histogram and the neighbours outside the rectangle still
    // come from the whole picture.
    _HistAutoEqualize(&a, 2, 0, 20, 17, nullptr, nullptr);
    ReferenceAutoEqualize(&r, 2, 0, 20, 17);
    EXPECT_EQ(Pixels(&a), Pixels(&r)) << (file ? "file" : "memory");
  }
  // 256 pixels, so that the running sum meets the step of one pixel exactly;
  // smooth enough for the local means to decide, with white in a corner, from
  // the first column; progress by the rectangle's rows.
  auto smooth = [](Integer x, Integer y) {
    return x >= 13 && y >= 13 ? CreateRGB(255, 255, 255) : CreateRGB(Byte(x * 15), Byte(x * 7 + y * 8), Byte(y * 15));
  };
  // Once the whole picture and once an inner box whose left edge touches column 0, as in the
  // reference.
  for (const TRect rect : {TRect{0, 0, 16, 16}, TRect{0, 3, 14, 9}}) {
    TLKBitmap s(16, 16, lk24RGB), sr(16, 16, lk24RGB);
    Paint(&s, smooth);
    Paint(&sr, smooth);
    std::vector<Integer> progress;
    _HistAutoEqualize(&s, rect.Left, rect.Top, rect.Right, rect.Bottom,
                      [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
    ReferenceAutoEqualize(&sr, rect.Left, rect.Top, rect.Right, rect.Bottom);
    EXPECT_EQ(Pixels(&s), Pixels(&sr)) << rect.Top;
    std::vector<Integer> rows;
    for (Integer y = rect.Top; y < rect.Bottom; ++y)
      rows.push_back(static_cast<Integer>((y - rect.Top + 1) * 100 / (rect.Bottom - 1 - rect.Top + 0.5)));
    EXPECT_EQ(progress, rows) << rect.Top;
  }
  // One colour: every pixel becomes its local mean, itself.
  auto one = Uniform(5, 4, CreateRGB(90, 10, 200));
  // The grey is (1890 + 710 + 1600) / 100 = 42. All 20 pixels fall in bin 42, so low[42] is 0 and
  // high[42] is 255. The local grey of 42 lies between them, and the mean is kept.
  _HistAutoEqualize(one.get(), 0, 0, 5, 4, nullptr, nullptr);
  EXPECT_EQ(one->GetPixels_lk24RGB(4, 3), CreateRGB(90, 10, 200));
}

// 16384 becomes sqrt(16384 / 65535) * 65535, about 32767.8, which rounds to 32768. This applies to
// green only, since only green is asked for.
TEST(Tone, GammaOnEachCorrectedFormat) {
  TLKBitmap wide(2, 2, lk48RGB);
  wide.SetPixels_lk48RGB(1, 1, TRGB48{16384, 16384, 16384});
  _LKGammaCorrect(&wide, 2, {lkcGreen}, nullptr, nullptr);
  const TRGB48 p = wide.GetPixels_lk48RGB(1, 1);
  EXPECT_EQ(p.r, 16384);
  EXPECT_EQ(p.g, std::lround(std::sqrt(16384 / 65535.0) * 65535));
  EXPECT_EQ(p.b, 16384);

  // On a palette picture the palette entries are corrected. 64 becomes 128 as in 8 bits, while 0
  // and 255 are fixed points of the curve.
  TLKBitmap pal(2, 2, lk8p);
  pal.SetPalette(0, CreateRGB(64, 64, 64));
  pal.SetPalette(1, CreateRGB(0, 255, 64));
  _LKGammaCorrect(&pal, 2, {lkcRed, lkcGreen, lkcBlue}, nullptr, nullptr);
  EXPECT_EQ(pal.GetPalette(0), CreateRGB(128, 128, 128));
  EXPECT_EQ(pal.GetPalette(1), CreateRGB(0, 255, 128));

  // A 16-bit grey picture is corrected even though only blue is asked for.
  TLKBitmap grey(2, 2, lk16g);
  grey.Fill(16384);
  _LKGammaCorrect(&grey, 2, {lkcBlue}, nullptr, nullptr);
  EXPECT_EQ(grey.GetPixels_lk16g(0, 0), std::lround(std::sqrt(16384 / 65535.0) * 65535));
}

TEST(Tone, OperationsThroughTheFrame) {
  for (bool file : {false, true}) {
    StorageScope storage(file);
    ProcOnView s(8, 6);
    auto& [view, before, proc, ev] = s;
    view.SelectRect(2, 1, 5, 3);
    // Green -300 clamps every selected pixel to 0. Red gains 10, capped at 255, and blue stays.
    proc.IntensityRGBall(10, -300, 0);
    // The undo caption carries the operation's name and its arguments joined by commas.
    EXPECT_EQ(proc.GetUndoCaptions(0), "IntensityRGBall 10,-300,0");
    TLKBitmap* b = view.GetLKBitmap();
    for (Integer y = 0; y < 6; ++y)
      for (Integer x = 0; x < 8; ++x) {
        const TRGB o = before.GetPixels_lk24RGB(x, y), n = b->GetPixels_lk24RGB(x, y);
        // Pixels outside the selection mask must be exactly as before.
        if (view.Mask.IsPointInside(x, y))
          EXPECT_EQ(n, CreateRGB(Byte(std::min(o.r + 10, 255)), 0, o.b)) << x << "," << y;
        else
          EXPECT_EQ(n, o) << x << "," << y;
      }
    // The box is 3 rows: 40, 80, 120, then the finishing 100.
    EXPECT_EQ(ev.progress, (std::vector<Integer>{40, 80, 120, 100}));
    EXPECT_EQ(ev.finished, 1);

    // Contrast takes its centres from the whole picture, not the box.
    Integer r, g, bl;
    // The centres are read after the intensity step and before contrast, so they match what
    // Contrast itself sees.
    _GetMediaContrastRGB(b, r, g, bl);
    proc.Contrast(-100);
    EXPECT_EQ(proc.GetUndoCaptions(0), "Contrast -100");
    // Pixel (3,2) lies inside the selection, and contrast -100 paints it with the centres.
    EXPECT_EQ(b->GetPixels_lk24RGB(3, 2), CreateRGB(Byte(r), Byte(g), Byte(bl)));
  }
}

TEST(Tone, FormatsOfTheOperations) {
  // Gamma corrects a 48-bit picture in its own depth.
  TTestView view(3, 3, lk48RGB);
  view.GetLKBitmap()->SetPixels_lk48RGB(0, 0, TRGB48{100, 200, 300});
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  // Gamma 1 on a 48-bit picture keeps both its format and its exact values.
  proc.GammaCorrect(1, {lkcRed, lkcGreen, lkcBlue});
  EXPECT_EQ(view.GetLKBitmap()->GetPixelFormat(), lk48RGB);
  EXPECT_EQ(view.GetLKBitmap()->GetPixels_lk48RGB(0, 0), (TRGB48{100, 200, 300}));
  // A palette picture with a selection: the palette changes.
  TTestView palView(4, 4, lk8p);
  palView.GetLKBitmap()->SetPalette(0, CreateRGB(64, 0, 0));
  // Even with a small selection the palette entry changes, and it changes for the whole picture.
  palView.SelectRect(1, 1, 2, 2);
  proc.SetAttachedLumerak(&palView);
  proc.GammaCorrect(2, {lkcRed});
  EXPECT_EQ(palView.GetLKBitmap()->GetPalette(0), CreateRGB(128, 0, 0));
  // The two-level curve: levels 100 and 200 on red only.
  TTestView v24(2, 2, lk24RGB);
  v24.GetLKBitmap()->SetPixels_lk24RGB(0, 0, CreateRGB(50, 50, 250));
  proc.SetAttachedLumerak(&v24);
  proc.Threshold2(100, 200, true, false, false);
  // v = Trunc((255 - 50) / 2.55 + 50) = 130 > 100: Trunc(130 / 1.275) = 101.
  EXPECT_EQ(v24.GetLKBitmap()->GetPixels_lk24RGB(0, 0), CreateRGB(101, 50, 250));
  // Unlike IntensityRGBall, this caption carries no arguments.
  EXPECT_EQ(proc.GetUndoCaptions(0), "Threshold2");
}

}  // namespace
