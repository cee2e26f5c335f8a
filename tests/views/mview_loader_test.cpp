// The thumbnail loader on its own: how it reduces what a worker read, how it
// queues, holds back and cancels reads, and what it hands back.
#include "views/lkmloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "core/lkbitmap.h"
#include "tests/common/scratch_kit.h"
#include "tests/views/held_format.h"

namespace {

using heldformat::WaitFor;

TLKMLoadRequest RequestFor(Int64 Key, const String& File) {
  TLKMLoadRequest r;
  r.Key = Key;
  r.FileName = File;
  return r;
}

TEST(MViewLoaderReduce, SizesOfTheStoredThumbnail) {
  struct Case {
    Integer bw, bh, w, h;
    bool minor;
    Integer ew, eh;  // 0 x 0: kept as it is
  } cases[] = {
      {400, 300, 100, 100, false, 100, 75}, {300, 400, 100, 100, false, 75, 100},
      {40, 30, 100, 100, false, 0, 0},      {40, 30, 100, 100, true, 100, 75},
      {100, 50, 100, 60, false, 0, 0},      {50, 60, 100, 60, false, 0, 0},
      {150, 50, 200, 100, false, 0, 0},     {50, 150, 100, 200, false, 0, 0},
      {101, 50, 100, 60, false, 100, 49},   {150, 150, 200, 100, false, 100, 100},
      {100, 75, 100, 100, true, 0, 0},      {101, 1, 100, 100, false, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bw << "x" << c.bh << " in " << c.w << "x" << c.h << " " << c.minor);
    TLKBitmap b(c.bw, c.bh, lk24RGB);
    b.Fill(90);
    auto out = LKMReduce(&b, c.w, c.h, c.minor, rfFastLinear);
    EXPECT_EQ(LKMReduces(&b, c.w, c.h, c.minor), out != nullptr);
    if (c.ew == 0) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetWidth(), c.ew);
    EXPECT_EQ(out->GetHeight(), c.eh);
  }
  // A picture with no pixels becomes a white cell where small pictures are
  // enlarged.
  TLKBitmap empty;
  EXPECT_EQ(LKMReduce(&empty, 30, 20, false, rfFastLinear), nullptr);
  auto white = LKMReduce(&empty, 30, 20, true, rfFastLinear);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->GetWidth(), 30);
  EXPECT_EQ(white->GetHeight(), 20);
  EXPECT_EQ(white->GetPixelFormat(), lk24RGB);
  EXPECT_EQ(white->GetPixels_lk24RGB(29, 19), (TRGB{255, 255, 255}));
  // A picture one pixel wide or high is reduced like any other, not taken
  // for an empty one.
  for (auto [w, h] : {std::pair{1, 40}, std::pair{40, 1}}) {
    TLKBitmap thin(w, h, lk24RGB);
    thin.Fill(0);
    auto out = LKMReduce(&thin, 30, 20, false, rfFastLinear);
    ASSERT_NE(out, nullptr) << w << "x" << h;
    EXPECT_EQ(out->GetPixels_lk24RGB(0, 0), (TRGB{0, 0, 0})) << w << "x" << h;
  }
  // What a bitmap with one side 0 is reduced to: a white cell too.
  for (auto [w, h] : {std::pair{0, 40}, std::pair{40, 0}}) {
    TLKBitmap flat(w, h, lk24RGB);
    auto out = LKMReduce(&flat, 30, 20, true, rfFastLinear);
    ASSERT_NE(out, nullptr) << w << "x" << h;
    EXPECT_EQ(out->GetPixels_lk24RGB(0, 0), (TRGB{255, 255, 255})) << w << "x" << h;
  }
}

// Stripes of one pixel, halved: a filter mixes them into grey, none keeps
// only the two colours. 24-bit pictures take the filter asked for; 1-bit
// ones are always mixed into grey (with no filter too: every cell written);
// a palette picture is resized index by index, its palette with it.
TEST(MViewLoaderReduce, FiltersAndFormatsOfTheReduction) {
  auto greys = [](TLKBitmap& B) {
    std::set<Integer> out;
    for (Integer y = 0; y < B.GetHeight(); ++y)
      for (Integer x = 0; x < B.GetWidth(); ++x) out.insert(B.GetPixels_lk24RGB(x, y).g);
    return out;
  };
  for (TResampleFilter f : {rfFastLinear, rfNone}) {
    SCOPED_TRACE(int(f));
    TLKBitmap rgb(40, 10, lk24RGB), bw(40, 10, lk1g);
    for (Integer y = 0; y < 10; ++y)
      for (Integer x = 0; x < 40; ++x) {
        rgb.SetPixels_lk24RGB(x, y, x % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
        bw.SetPixels_lk1g(x, y, x % 2 != 0);
      }
    for (TLKBitmap* src : {&rgb, &bw}) {
      auto out = LKMReduce(src, 20, 20, false, f);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->GetPixelFormat(), lk24RGB);
      const std::set<Integer> g = greys(*out);
      if (f == rfNone && src == &rgb)
        EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](Integer v) { return v == 0 || v == 255; }));
      else
        EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](Integer v) { return v > 40 && v < 215; }));
    }
  }
  {
    // A 1-bit picture reduced with no filter is the filtered reduction,
    // pixel for pixel.
    TLKBitmap bw(40, 10, lk1g);
    for (Integer y = 0; y < 10; ++y)
      for (Integer x = 0; x < 40; ++x) bw.SetPixels_lk1g(x, y, (x + y) % 3 != 0);
    auto none = LKMReduce(&bw, 20, 20, false, rfNone), mixed = LKMReduce(&bw, 20, 20, false, rfFastLinear);
    ASSERT_TRUE(none && mixed);
    ASSERT_EQ(none->GetWidth(), mixed->GetWidth());
    ASSERT_EQ(none->GetHeight(), mixed->GetHeight());
    for (Integer y = 0; y < none->GetHeight(); ++y)
      for (Integer x = 0; x < none->GetWidth(); ++x)
        ASSERT_EQ(none->GetPixels_lk24RGB(x, y), mixed->GetPixels_lk24RGB(x, y)) << x << "," << y;
  }
  {
    // Other formats keep their own and take the nearest pixels, whatever
    // the filter: 8-bit grey stripes stay black and white.
    TLKBitmap grey(40, 10, lk8g);
    for (Integer y = 0; y < 10; ++y)
      for (Integer x = 0; x < 40; ++x) grey.SetPixels_lk8(x, y, x % 2 ? 255 : 0);
    auto out = LKMReduce(&grey, 20, 20, false, rfFastLinear);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetPixelFormat(), lk8g);
    for (Integer y = 0; y < out->GetHeight(); ++y)
      for (Integer x = 0; x < out->GetWidth(); ++x) {
        const Byte v = out->GetPixels_lk8(x, y);
        ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << ": " << int(v);
      }
  }
  TLKBitmap pal(40, 10, lk8p);
  for (Integer i = 0; i < 256; ++i) pal.SetPalette(i, TRGB{Byte(i), Byte(255 - i), 7});
  for (Integer y = 0; y < 10; ++y)
    for (Integer x = 0; x < 40; ++x) pal.SetPixels_lk8(x, y, x % 2 ? 255 : 0);
  auto out = LKMReduce(&pal, 20, 20, false, rfFastLinear);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->GetPixelFormat(), lk8p);
  EXPECT_EQ(out->GetPalette(0), (TRGB{0, 255, 7}));
  EXPECT_EQ(out->GetPalette(255), (TRGB{255, 0, 7}));
  ASSERT_EQ(out->GetHeight(), 5);
  for (Integer x = 0; x < 20; ++x) {
    const Byte v = out->GetPixels_lk8(x, 2);
    EXPECT_TRUE(v == 0 || v == 255) << x << ": " << int(v);
  }
}

TEST(MViewLoader, PoolSizeIsAtLeastOne) {
  TLKMLoader loader(nullptr);
  loader.SetPoolSize(0);
  EXPECT_EQ(loader.GetPoolSize(), 1);
  loader.SetPoolSize(3);
  EXPECT_EQ(loader.GetPoolSize(), 3);
}

// With the results limit reached, nothing starts: what is queued stays
// queued, once per key, until it is dropped or let go.
TEST(MViewLoader, HeldBackRequestsQueueOncePerKeyAndRetainDropsThem) {
  std::atomic<int> notes{0};
  TLKMLoader loader([&] { ++notes; });
  loader.SetPoolSize(1);
  loader.SetResultsLimit(1);
  loader.SetResultsHeld(1);
  const String missing = scratchkit::TempRoot() + "/lkloader-no-such-file.png";
  for (Int64 key : {1, 2, 3, 2, 1}) EXPECT_TRUE(loader.Request(RequestFor(key, missing)));
  EXPECT_EQ(loader.GetJobsWaiting(), 3);
  EXPECT_EQ(loader.GetJobsRunning(), 0);
  EXPECT_TRUE(loader.IsPending(2));
  EXPECT_FALSE(loader.IsPending(4));
  loader.Retain([](Int64 key) { return key != 2; });
  EXPECT_EQ(loader.GetJobsWaiting(), 2);
  EXPECT_FALSE(loader.IsPending(2));
  // Let go, the two reads fail (no such file) and come back in order.
  loader.SetResultsLimit(0);
  loader.SetResultsHeld(0);
  ASSERT_TRUE(loader.WaitIdle(60000));
  std::vector<TLKMLoadResult> results = loader.TakeResults();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Key, 1);
  EXPECT_EQ(results[1].Key, 3);
  for (const TLKMLoadResult& r : results) {
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Bitmap, nullptr);
  }
  // Each finished read is announced (after it left the running list).
  EXPECT_TRUE(WaitFor([&] { return notes == 2; }));
}

}  // namespace
