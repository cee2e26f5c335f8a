// The loader's workers with reads the test holds (held_format.h): what is
// pending while a read runs, how many run at once, which reads Retain
// stops and what they leave, what the results limit lets start, and what
// a finished read hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/lkbitmap.h"
#include "tests/views/held_format.h"
#include "views/lkmloader.h"

namespace mview_loader_reads_test {

using heldformat::WaitFor;

class LoaderReads : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(held_.Made()); }
  TLKMLoadRequest Held(Int64 Key, const char* Name = "p.hld") {
    TLKMLoadRequest r;
    r.Key = Key;
    r.FileName = held_.File(Name);
    return r;
  }
  int Entered() { return held_.Entered(); }
  int Aborted() { return held_.Aborted(); }
  void OpenGate() { held_.SetOpen(true); }
  using OpenAtEnd = heldformat::HeldFormat::OpenAtEnd;
  heldformat::HeldFormat held_;
};

std::vector<Int64> KeysOf(const std::vector<TLKMLoadResult>& Results) {
  std::vector<Int64> out;
  for (const TLKMLoadResult& r : Results) out.push_back(r.Key);
  return out;
}

// Reads under way are pending and not asked for twice; at most the pool's
// size of them run, and the loader remembers the most that did.
TEST_F(LoaderReads, RunningReadsArePendingAndBoundedByThePool) {
  TLKMLoader loader(nullptr);
  const OpenAtEnd opener{held_};
  loader.SetPoolSize(2);
  for (Int64 key : {1, 2, 3}) loader.Request(Held(key));
  ASSERT_TRUE(WaitFor([&] { return Entered() == 2; }));
  EXPECT_EQ(loader.GetJobsRunning(), 2);
  EXPECT_EQ(loader.GetJobsWaiting(), 1);
  EXPECT_EQ(loader.GetPeakRunning(), 2);
  for (Int64 key : {1, 2, 3}) EXPECT_TRUE(loader.IsPending(key)) << key;
  EXPECT_FALSE(loader.IsPending(4));
  // Asked again while it is read, a key is not queued a second time.
  for (Int64 key : {1, 2}) EXPECT_TRUE(loader.Request(Held(key)));
  EXPECT_EQ(loader.GetJobsWaiting(), 1);
  OpenGate();
  ASSERT_TRUE(loader.WaitIdle(60000));
  std::vector<Int64> keys = KeysOf(loader.TakeResults());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<Int64>{1, 2, 3}));
  EXPECT_FALSE(loader.IsPending(1));
  EXPECT_EQ(loader.GetPeakRunning(), 2);
}

// Retain stops the running reads it does not want, through their reader's
// abort flag, and keeps the others; a stopped read hands back nothing and
// is not announced, and its key may be asked for again at once.
TEST_F(LoaderReads, RetainStopsUnwantedRunningReadsAndDropsWhatTheyRead) {
  TLKMLoader* self = nullptr;
  std::mutex notesLock;
  std::vector<bool> notes;  // per announcement: was key 2 still pending
  TLKMLoader loader([&] {
    const bool pending = self->IsPending(2);
    std::lock_guard<std::mutex> g(notesLock);
    notes.push_back(pending);
  });
  self = &loader;
  const OpenAtEnd opener{held_};
  const auto noteCount = [&] {
    std::lock_guard<std::mutex> g(notesLock);
    return notes.size();
  };
  loader.SetPoolSize(1);
  loader.Request(Held(1));
  loader.Request(Held(2));
  ASSERT_TRUE(WaitFor([&] { return Entered() == 1; }));
  EXPECT_TRUE(loader.IsPending(1));
  // Wanted, the running read goes on.
  loader.Retain([](Int64) { return true; });
  EXPECT_TRUE(loader.IsPending(1));
  EXPECT_EQ(loader.GetJobsWaiting(), 1);
  loader.Retain([](Int64 key) { return key != 1; });
  EXPECT_FALSE(loader.IsPending(1));
  EXPECT_TRUE(loader.IsPending(2));
  EXPECT_TRUE(loader.Request(Held(1)));
  // (The one worker may already have left the stopped read and taken key 2.)
  EXPECT_TRUE(loader.IsPending(1));
  EXPECT_TRUE(loader.IsPending(2));
  // The one worker leaves the stopped read for the next one.
  ASSERT_TRUE(WaitFor([&] { return Entered() == 2; }));
  EXPECT_EQ(Aborted(), 1);
  EXPECT_EQ(noteCount(), 0u);
  OpenGate();
  ASSERT_TRUE(loader.WaitIdle(60000));
  const std::vector<TLKMLoadResult> results = loader.TakeResults();
  EXPECT_EQ(KeysOf(results), (std::vector<Int64>{2, 1}));
  for (const TLKMLoadResult& r : results) EXPECT_FALSE(r.Failed) << r.Key;
  ASSERT_TRUE(WaitFor([&] { return noteCount() == 2; }));
  std::lock_guard<std::mutex> g(notesLock);
  EXPECT_FALSE(notes[0]);  // announced once key 2 was read, not for the stopped read
}

// With a results limit, finished reads, reads under way and the results the
// caller holds count together; each change of the limit or of the held
// count lets the reads it allows start.
TEST_F(LoaderReads, TheResultsLimitCountsHeldResultsAndLetsReadsGoWhenRaised) {
  OpenGate();
  TLKMLoader loader(nullptr);
  loader.SetPoolSize(2);
  loader.SetResultsLimit(1);
  loader.SetResultsHeld(1);
  for (Int64 key : {1, 2, 3}) loader.Request(Held(key));
  // Held back at once: nothing runs, nothing is idle.
  EXPECT_FALSE(loader.WaitIdle(60000));
  EXPECT_EQ(loader.GetJobsRunning(), 0);
  EXPECT_EQ(loader.GetJobsWaiting(), 3);
  // The caller stored what it held: one read, then the limit holds again.
  loader.SetResultsHeld(0);
  EXPECT_FALSE(loader.WaitIdle(60000));
  EXPECT_EQ(loader.GetJobsWaiting(), 2);
  // Holding the one it takes (said before it takes it, so that no read
  // starts in between), nothing starts until the limit goes.
  loader.SetResultsHeld(1);
  EXPECT_EQ(KeysOf(loader.TakeResults()), (std::vector<Int64>{1}));
  EXPECT_FALSE(loader.WaitIdle(60000));
  EXPECT_EQ(loader.GetJobsWaiting(), 2);
  loader.SetResultsLimit(0);
  ASSERT_TRUE(loader.WaitIdle(60000));
  std::vector<Int64> keys = KeysOf(loader.TakeResults());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<Int64>{2, 3}));
}

// What a finished read hands back: the background asked for, the size in
// the file, the picture reduced as the request says (or whole), the record
// of the read without the embedded thumbnail when the cell came from it,
// and Failed for a read that gave no picture.
TEST_F(LoaderReads, AFinishedReadHandsBackItsPictureAndRecord) {
  OpenGate();
  struct Case {
    const char* Name;
    const char* File;
    bool Thumb;
    Integer W, H;
    bool Minor;
    TResampleFilter Filter;
    bool Exif;
    Integer EW, EH;  // 0 x 0: failed, no picture
    bool Greys;      // the reduction mixed the columns
    bool ExifKept;
  };
  const Case cases[] = {
      {"whole picture", "p.hld", false, 30, 30, true, rfFastLinear, true, 60, 40, false, true},
      {"halved, filtered", "p.hld", true, 30, 30, false, rfFastLinear, false, 30, 20, true, true},
      {"halved, nearest pixels", "p.hld", true, 30, 30, false, rfNone, false, 30, 20, false, true},
      {"cell from the embedded thumbnail", "p.hld", true, 30, 20, false, rfNone, true, 30, 20, false, false},
      {"embedded thumbnails: the cell is too wide", "p.hld", true, 201, 20, false, rfNone, true, 30, 20, false,
       true},
      {"embedded thumbnails: the cell is too high", "p.hld", true, 30, 201, false, rfNone, true, 30, 20, false,
       true},
      {"smaller than the cell, kept", "p.hld", true, 100, 100, false, rfNone, false, 60, 40, false, true},
      {"smaller than the cell, enlarged", "p.hld", true, 90, 90, true, rfNone, false, 90, 60, false, true},
      {"no picture", "empty.hld", true, 30, 30, false, rfNone, false, 0, 0, false, false},
  };
  // No announcement is asked for: the loader runs without one.
  TLKMLoader loader(nullptr);
  Int64 key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKMLoadRequest r = Held(++key, c.File);
    r.Background = TColor{0x123456};
    r.Thumb = c.Thumb;
    r.ThumbWidth = c.W;
    r.ThumbHeight = c.H;
    r.ResampleMinor = c.Minor;
    r.Filter = c.Filter;
    r.ExifThumbnail = c.Exif;
    loader.Request(r);
    ASSERT_TRUE(loader.WaitIdle(60000));
    std::vector<TLKMLoadResult> results = loader.TakeResults();
    ASSERT_EQ(results.size(), 1u);
    const TLKMLoadResult& got = results[0];
    EXPECT_EQ(got.Key, key);
    EXPECT_EQ(got.Background, TColor{0x123456});
    ASSERT_NE(got.Params, nullptr);
    if (c.EW == 0) {
      EXPECT_TRUE(got.Failed);
      EXPECT_EQ(got.Bitmap, nullptr);
      continue;
    }
    EXPECT_FALSE(got.Failed);
    EXPECT_EQ(got.OriginalWidth, 60);
    EXPECT_EQ(got.OriginalHeight, 40);
    EXPECT_EQ(got.Params->EXIF_ThumbnailImage != nullptr, c.ExifKept);
    ASSERT_NE(got.Bitmap, nullptr);
    EXPECT_EQ(got.Bitmap->GetWidth(), c.EW);
    EXPECT_EQ(got.Bitmap->GetHeight(), c.EH);
    if (c.EW * 2 == 60) {
      bool greys = false;
      for (Integer x = 0; x < got.Bitmap->GetWidth(); ++x) {
        const Byte g = got.Bitmap->GetPixels_lk24RGB(x, got.Bitmap->GetHeight() / 2).g;
        greys = greys || (g > 40 && g < 215);
      }
      EXPECT_EQ(greys, c.Greys);
    }
  }
}

}  // namespace mview_loader_reads_test
