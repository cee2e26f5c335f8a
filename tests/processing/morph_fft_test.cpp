// Morphology of 24-bit and 1-bit pictures and the Fourier-transform image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "processing/lkfft.h"
#include "processing/lkmorph.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

constexpr TRGB kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(Morph, GreyOrderMovesWholePixels) {
  // Maximum of a single white pixel: a 3x3 white square; minimum of a black
  // one in white: a 3x3 black square. A window wider than any integer sum
  // takes the whole picture.
  constexpr Integer kHuge = std::numeric_limits<Integer>::max();
  for (const auto& [ground, dot, op, n] :
       {std::tuple{kBlack, kWhite, 0, 1}, std::tuple{kWhite, kBlack, 1, 1}, std::tuple{kBlack, kWhite, 0, kHuge}}) {
    TLKBitmap b(7, 7, lk24RGB);
    b.Fill(TRGB2TColor(ground));
    b.SetPixels_lk24RGB(3, 3, dot);
    _MorphFilter(&b, n, op, 0, 0, 7, 7, {}, nullptr);
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 7; ++x)
        ASSERT_EQ(b.GetPixels(x, y), (std::abs(x - 3) <= n && std::abs(y - 3) <= n) ? dot : ground) << n;
  }
  // Ties go to the first pixel met, upper row first, then left column:
  // two colours of the same grey level at (2, 0) and (0, 1).
  TLKBitmap t(3, 3, lk24RGB);
  t.Fill(0);
  const TRGB p{100, 100, 100}, q{101, 100, 100};
  ASSERT_EQ(_RGBToGray(p), _RGBToGray(q));
  t.SetPixels_lk24RGB(2, 0, p);
  t.SetPixels_lk24RGB(0, 1, q);
  _MorphFilter(&t, 1, 0, 0, 0, 3, 3, {}, nullptr);
  EXPECT_EQ(t.GetPixels(1, 1), p);
  EXPECT_EQ(t.GetPixels(0, 2), q);
  // Grey all 0 although the colours differ: every centre wins; op 4 and a
  // negative window do nothing.
  TLKBitmap z(4, 3, lk24RGB);
  z.Fill(0);
  z.SetPixels_lk24RGB(1, 1, TRGB{0, 0, 1});
  TLKBitmap before;
  before.Assign(&z);
  _MorphFilter(&z, 1, 0, 0, 0, 4, 3, {}, nullptr);
  _MorphFilter(&z, 1, 4, 0, 0, 4, 3, {}, nullptr);
  _MorphFilter(&z, -1, 1, 0, 0, 4, 3, {}, nullptr);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 4; ++x) ASSERT_EQ(z.GetPixels(x, y), before.GetPixels(x, y));
}


TEST(Morph, OneBitComponentOperations) {
  const std::vector<std::string> speck = {"#####...", "#####...", "#####...", "#####.#.", "#####...", "........"};
  const std::vector<std::string> hole = {"........", "........", "..####..", "..#.##..", "..####..", "........", "........"};
  struct Case {
    const char* name;
    void (TLumerakProc::*op)(Integer);
    Integer n;
    std::vector<std::string> in, out;
  } cases[] = {
      // Window 0: nothing changes, not even the picture's edge.
      {"Maximum 0", &TLumerakProc::Maximum, 0, speck, speck},
      // Opening removes the speck, the black block touching the edge stays.
      {"Opening 3", &TLumerakProc::Opening, 3, speck,
       {"#####...", "#####...", "#####...", "#####...", "#####...", "........"}},
      // Closing fills the hole.
      {"Closing 3", &TLumerakProc::Closing, 3, hole,
       {"........", "........", "..####..", "..####..", "..####..", "........", "........"}},
      // Ink at the picture's edge is not eaten away by erosion.
      {"Minimum 3", &TLumerakProc::Minimum, 3, {"####", "####", "####"}, {"####", "####", "####"}},
  };
  for (const Case& c : cases) {
    TLKBitmap b;
    DrawBits(&b, c.in);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    (proc.*c.op)(c.n);
    EXPECT_EQ(BitsText(&b), c.out) << c.name;
    EXPECT_EQ(proc.GetUndoCaptions(0), c.name);
  }
  // Other formats: only the undo entry.
  TLKBitmap g(5, 5, lk8g);
  FillDistinct(&g);
  TLKBitmap before;
  before.Assign(&g);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&g);
  proc.Maximum(3);
  EXPECT_EQ(g.GetPixelFormat(), lk8g);
  EXPECT_EQ(PixelBytes(&g, 2, 2), PixelBytes(&before, 2, 2));
  EXPECT_EQ(proc.GetUndoCaptions(0), "Maximum 3");
}

// The 1-bit engine called directly, without inversion, so that it works on
// the set (white) pixels: the codes, the alternation of 3 and 4 between
// passes, the iteration count and the per-row progress.
TEST(Morph, OneBitEngineCodesAndPasses) {
  const std::vector<std::string> dot = {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"};
  const std::vector<std::string> square = {"#######", "#######", "##...##", "##...##", "##...##", "#######",
                                           "#######"};
  const std::vector<std::string> black(7, "#######");
  struct Case {
    const char* name;
    Integer iterations, op;
    std::vector<std::string> in, out;
  } cases[] = {
      {"dilation grows the dot", 1, 1, dot, square},
      {"two dilations grow it twice", 2, 1, dot,
       {"#######", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#######"}},
      {"erosion of the square keeps its centre", 1, 2, square, dot},
      {"code 3: dilation then erosion restores the dot", 2, 3, dot, dot},
      {"code 4: erosion then dilation loses the dot", 2, 4, dot, black},
      {"no pass", 0, 1, dot, dot},
      {"unknown code", 1, 5, dot, dot},
  };
  for (const Case& c : cases) {
    TLKBitmap b;
    DrawBits(&b, c.in);
    std::vector<Integer> progress;
    LKmorph1bit(&b, c.iterations, c.op, 3, false, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
    EXPECT_EQ(BitsText(&b), c.out) << c.name;
    EXPECT_EQ(progress.size(), static_cast<size_t>(c.op <= 4 ? 7 * c.iterations : 0)) << c.name;
    if (!progress.empty()) {
      EXPECT_EQ(progress[0], 0) << c.name;
      EXPECT_EQ(progress[6], 85) << c.name;  // 6 x 100 / 7
    }
  }
  // With inversion the black pixels are worked on: a black dot grows.
  TLKBitmap b;
  DrawBits(&b, {".......", ".......", ".......", "...#...", ".......", ".......", "......."});
  LKmorph1bit(&b, 1, 1, 3, true, nullptr, nullptr);
  EXPECT_EQ(BitsText(&b), (std::vector<std::string>{".......", ".......", "..###..", "..###..", "..###..",
                                                    ".......", "......."}));
  // Another format is left alone.
  TLKBitmap g(3, 3, lk8g);
  g.Fill(0);
  LKmorph1bit(&g, 1, 1, 3, false, nullptr, nullptr);
  EXPECT_EQ(PixelBytes(&g, 1, 1), PixelBytes(&g, 0, 0));
}

TEST(FtImage, SizesOffsetsAndRoundTrip) {
  TLKBitmap big(300, 200, lk24RGB);
  big.Fill(0);
  TLKFtImage ft;
  ft.BuildFT(&big, lkitGrayscale);
  EXPECT_EQ(ft.GetSize(), 512);
  EXPECT_EQ(ft.GetOffsetX(), 106);
  EXPECT_EQ(ft.GetOffsetY(), 156);

  // Forward then inverse: each channel stretched over the square, so a
  // channel reaching 0 (the border) and 255 comes back within one level.
  TLKBitmap b(13, 9, lk24RGB);
  FillDistinct(&b, 4);
  b.SetPixels_lk24RGB(0, 0, kWhite);
  TLKBitmap before;
  before.Assign(&b);
  for (TLKFtImageType type : {lkitRGB, lkitGrayscale}) {
    TLKFtImage f;
    std::vector<Integer> progress;
    f.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
    f.BuildFT(&before, type);
    ASSERT_EQ(f.GetSize(), 16);
    f.BuildBitmap(&b);
    ASSERT_EQ(b.GetWidth(), 13);
    ASSERT_EQ(b.GetHeight(), 9);
    for (Integer y = 0; y < 9; ++y)
      for (Integer x = 0; x < 13; ++x) {
        const TRGB s = before.GetPixels(x, y), r = b.GetPixels(x, y);
        if (type == lkitRGB) {
          EXPECT_NEAR(r.r, s.r, 1);
          EXPECT_NEAR(r.g, s.g, 1);
          EXPECT_NEAR(r.b, s.b, 1);
        } else {
          EXPECT_NEAR(r.g, LKTrunc(_RGBToGray(s) * 255.0 / 255), 1);
        }
      }
    EXPECT_FALSE(progress.empty());
    TLKBitmap spectrum;
    f.GetFTImage(&spectrum);
    EXPECT_EQ(spectrum.GetWidth(), 16);
    EXPECT_EQ(spectrum.GetPixelFormat(), lk24RGB);
  }
}

// Freed planes are gone for every plane operation: none reads or writes
// them, the pictures asked for are left as they are, and a new build works.
TEST(FtImage, FreedPlanesAreLeftAlone) {
  TLKBitmap b(8, 6, lk24RGB);
  FillDistinct(&b);
  for (TLKFtImageType type : {lkitRGB, lkitGrayscale}) {
    TLKFtImage ft;
    ft.BuildFT(&b, type);
    ASSERT_NE(ft.GetComplexImage(1, 1).GreenRe == nullptr, ft.GetComplexImage(1, 1).GrayRe == nullptr);
    ft.FreeAll();
    const TLKComplexPixel c = ft.GetComplexImage(1, 1);
    for (float* p : {c.RedRe, c.RedIm, c.GreenRe, c.GreenIm, c.BlueRe, c.BlueIm, c.GrayRe, c.GrayIm})
      EXPECT_EQ(p, nullptr);
    ft.ClearZone(0, 0, 3, 3);
    ft.HiPass(2);
    ft.LoPass(2);
    TLKBitmap picture(3, 2, lk8g);
    picture.Fill(9);
    ft.BuildBitmap(&picture);
    ft.GetFTImage(&picture);
    EXPECT_EQ(picture.GetPixelFormat(), lk8g);
    EXPECT_EQ(picture.GetWidth(), 3);
    TLKFtImage copy;
    copy.Assign(&ft);
    copy.BuildBitmap(&picture);
    EXPECT_EQ(picture.GetWidth(), 3);
    ft.BuildFT(&b, type);
    ft.BuildBitmap(&picture);
    EXPECT_EQ(picture.GetWidth(), 8);
    EXPECT_EQ(picture.GetPixelFormat(), lk24RGB);
  }
}

TEST(FtImage, PassFiltersAndZones) {
  TLKBitmap b(8, 8, lk24RGB);
  FillDistinct(&b);
  TLKFtImage ft;
  ft.BuildFT(&b, lkitGrayscale);
  auto nonzero = [](TLKFtImage& f) {
    Integer n = 0;
    for (Integer y = 0; y < f.GetSize(); ++y)
      for (Integer x = 0; x < f.GetSize(); ++x) {
        const TLKComplexPixel c = f.GetComplexImage(x, y);
        n += *c.GrayRe != 0 || *c.GrayIm != 0;
        EXPECT_EQ(c.RedRe, nullptr);
      }
    return n;
  };
  TLKFtImage hi, lo;
  hi.Assign(&ft);
  lo.Assign(&ft);
  const Integer all = nonzero(ft);
  hi.HiPass(0);
  lo.LoPass(0);
  EXPECT_EQ(nonzero(hi), all - 1);
  EXPECT_EQ(nonzero(lo), 1);
  EXPECT_NE(*lo.GetComplexImage(4, 4).GrayRe, 0.0f);  // the mean, at the centre
  // Zones are cut to the square; outside it there is no coefficient.
  ft.ClearZone(-5, -5, 100, 1);
  EXPECT_EQ(nonzero(ft), all - 16);
  EXPECT_EQ(ft.GetComplexImage(8, 0).GrayRe, nullptr);
  ft.ClearZone(3, 3, 2, 2);
  EXPECT_EQ(nonzero(ft), all - 16);
}

TEST(FtImage, MemoryIsCheckedBeforeAnyWork) {
  // 24 MP: N = 8192, 512 MiB per plane, planes plus one working copy.
  EXPECT_EQ(TLKFtImage::BytesNeeded(6000, 4000, lkitRGB), Int64{4} * 512 * 1024 * 1024);
  EXPECT_EQ(TLKFtImage::BytesNeeded(6000, 4000, lkitGrayscale), Int64{2} * 512 * 1024 * 1024);
  EXPECT_EQ(TLKFtImage::BytesNeeded(6000, 4000, lkitUnknown), 0);
  // Up to a side of 2^28 the count is exact; past it (and wherever the
  // planes would overflow it) it is the largest value, "more than the
  // address space".
  constexpr Int64 kMost = std::numeric_limits<Int64>::max();
  const struct {
    Integer w;
    TLKFtImageType type;
    Int64 bytes;
  } sides[] = {{1 << 28, lkitRGB, Int64{1} << 61},
               {1 << 28, lkitGrayscale, Int64{1} << 60},
               {(1 << 28) + 1, lkitGrayscale, kMost},
               {(1 << 28) + 1, lkitRGB, kMost},
               {(1 << 30) + 1, lkitGrayscale, kMost}};
  for (const auto& c : sides) {
    EXPECT_EQ(TLKFtImage::BytesNeeded(c.w, 1, c.type), c.bytes) << c.w << " type " << int(c.type);
    EXPECT_EQ(TLKFtImage::BytesNeeded(1, c.w, c.type), c.bytes) << c.w << " type " << int(c.type);
  }
  // A thin picture whose square no machine here holds is refused with the
  // figures, and the image stays empty.
  TLKBitmap thin(100000, 1, lk24RGB);
  thin.Fill(0);
  TLKFtImage ft;
  try {
    ft.BuildFT(&thin, lkitRGB);
    ADD_FAILURE() << "accepted";
  } catch (const EOutOfMemory& e) {
    EXPECT_NE(std::string(e.what()).find("131072 x 131072"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ft.GetImageType(), lkitUnknown);
  TLKBitmap out;
  ft.BuildBitmap(&out);
  EXPECT_TRUE(out.IsEmpty());
}

TEST(FtImage, ComponentCalls) {
  TLKBitmap b(400, 300, lk8g);
  FillDistinct(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  std::unique_ptr<TLKFtImage> ft(proc.FTCreateImage(lkitRGB, 128, -1));
  ASSERT_TRUE(ft);
  EXPECT_EQ(ft->GetPictureWidth(), 128);
  EXPECT_EQ(ft->GetPictureHeight(), 96);
  EXPECT_EQ(proc.GetUndoCount(), 0);
  proc.FTDisplayFrom(ft.get());
  EXPECT_EQ(b.GetWidth(), 128);
  EXPECT_EQ(b.GetHeight(), 128);
  proc.FTConvertFrom(ft.get());
  EXPECT_EQ(b.GetWidth(), 128);
  EXPECT_EQ(b.GetHeight(), 96);
  // Only a negative side is taken from the other in proportion; a side of
  // 0 is not negative and gives a single pixel.
  const struct {
    Integer w, h, pictureW, pictureH;
  } sizes[] = {{-1, 96, 128, 96}, {-5, 30, 40, 30}, {0, 50, 1, 50}, {50, 0, 50, 1}, {20, 10, 20, 10}};
  for (const auto& c : sizes) {
    TLKBitmap source(400, 300, lk24RGB);
    FillDistinct(&source);
    proc.SetAttachedLKBitmap(&source);
    std::unique_ptr<TLKFtImage> made(proc.FTCreateImage(lkitGrayscale, c.w, c.h));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetPictureWidth(), c.pictureW) << c.w << " x " << c.h;
    EXPECT_EQ(made->GetPictureHeight(), c.pictureH) << c.w << " x " << c.h;
  }
  proc.SetAttachedLKBitmap(&b);
  proc.SetAutoConvertFormat(false);
  b.SetPixelFormat(lk8g);
  EXPECT_EQ(proc.FTCreateImage(lkitRGB, -1, -1), nullptr);
}

// A copy transforms back and shows its spectrum as the original does,
// whatever the copy held before: its tables follow the copied size and the
// picture's place on the square comes with it.
TEST(FtImage, CopyWorksAsTheOriginal) {
  TLKBitmap tall(3, 6, lk24RGB);  // N = 8 at offsets (2, 1)
  FillDistinct(&tall, 3);
  TLKBitmap other(16, 16, lk24RGB);
  FillDistinct(&other, 5);
  auto same = [](TLKBitmap* a, TLKBitmap* b, const char* what) {
    ASSERT_EQ(a->GetWidth(), b->GetWidth()) << what;
    ASSERT_EQ(a->GetHeight(), b->GetHeight()) << what;
    for (Integer y = 0; y < a->GetHeight(); ++y)
      for (Integer x = 0; x < a->GetWidth(); ++x)
        ASSERT_EQ(PixelBytes(a, x, y), PixelBytes(b, x, y)) << what << " at " << x << "," << y;
  };
  for (TLKFtImageType type : {lkitRGB, lkitGrayscale}) {
    TLKFtImage ft;
    ft.BuildFT(&tall, type);
    ASSERT_EQ(ft.GetOffsetX(), 2);
    ASSERT_EQ(ft.GetOffsetY(), 1);
    TLKBitmap back, shown;
    ft.BuildBitmap(&back);
    ft.GetFTImage(&shown);
    TLKFtImage fresh, used;
    used.BuildFT(&other, type);
    for (TLKFtImage* copy : {&fresh, &used}) {
      copy->Assign(&ft);
      EXPECT_EQ(copy->GetOffsetX(), 2);
      EXPECT_EQ(copy->GetOffsetY(), 1);
      TLKBitmap b;
      copy->BuildBitmap(&b);
      same(&b, &back, "inverse");
      copy->GetFTImage(&b);
      same(&b, &shown, "spectrum");
    }
    // A new build at another size into an image already built.
    TLKFtImage rebuilt;
    rebuilt.BuildFT(&other, type);
    rebuilt.BuildFT(&tall, type);
    TLKBitmap b;
    rebuilt.BuildBitmap(&b);
    same(&b, &back, "rebuilt inverse");
    // A copy of an empty image is empty, placed at 0, 0 like a new one.
    TLKFtImage empty;
    used.Assign(&empty);
    EXPECT_EQ(used.GetSize(), 0);
    EXPECT_EQ(used.GetOffsetX(), 0);
    EXPECT_EQ(used.GetOffsetY(), 0);
  }
  // A one-pixel picture's square of one: its copy works without tables of
  // another size.
  TLKBitmap dot(1, 1, lk24RGB);
  dot.SetPixels_lk24RGB(0, 0, TRGB{10, 20, 30});
  TLKFtImage one, copy;
  one.BuildFT(&dot, lkitRGB);
  copy.Assign(&one);
  TLKBitmap a, b;
  one.BuildBitmap(&a);
  copy.BuildBitmap(&b);
  ASSERT_EQ(b.GetWidth(), 1);
  EXPECT_EQ(PixelBytes(&b, 0, 0), PixelBytes(&a, 0, 0));
}

}  // namespace
