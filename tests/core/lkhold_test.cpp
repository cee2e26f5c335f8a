// A picture held for a worker's job: calls from other threads wait at the
// picture until the job ends, the main thread serving the worker's calls
// meanwhile and making what the job names once it has ended; the holder
// itself and a picture nobody holds pass at once.
#include "core/lkhold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/threads.h"

namespace {

// A worker running Body, built suspended so that its id is known before
// it starts (a job takes its holds before its worker runs).
class THoldWorker : public TThread {
 public:
  explicit THoldWorker(std::function<void()> Body) : TThread(true), FBody(std::move(Body)) {}
  ~THoldWorker() override {
    Terminate();
    if (!GetFinished() && !GetSuspended()) WaitFor();
  }

 protected:
  void Execute() override { FBody(); }

 private:
  std::function<void()> FBody;
};

// A gate a worker stops at until the test opens it.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Reached = false, Open = false;
  void Pass() {
    std::unique_lock<std::mutex> lk(Lock);
    Reached = true;
    Changed.notify_all();
    Changed.wait(lk, [this] { return Open; });
  }
  void WaitReached() {
    std::unique_lock<std::mutex> lk(Lock);
    Changed.wait(lk, [this] { return Reached; });
  }
  void Let() {
    std::lock_guard<std::mutex> lk(Lock);
    Open = true;
    Changed.notify_all();
  }
};

// The main thread's call waits for the job, serves the Synchronize call
// the worker makes before it can end, sees the picture the job left, and
// then (not before, and once) makes what the job names.
TEST(PictureHold, AMainThreadCallWaitsServesTheWorkerAndSettlesAfterwards) {
  TLKBitmap picture(8, 4, lk8g);
  picture.Fill(0);
  TGate started;
  std::vector<std::string> log;
  std::unique_ptr<TLKHoldJob> job;
  THoldWorker worker([&] {
    started.Pass();
    EXPECT_FALSE(picture.GetHeld().HeldByOther()) << "the holder's own calls pass";
    picture.Fill(200);
    TThread::Synchronize(nullptr, [&] { log.push_back("served"); });
    picture.SetPixels_lk8(3, 2, 7);
    job->Release();
  });
  job = std::make_unique<TLKHoldJob>(worker.GetThreadID(), [&] { log.push_back("settled"); });
  job->Take(&picture.GetHeld());
  worker.Start();
  started.WaitReached();
  EXPECT_TRUE(picture.GetHeld().HeldByOther());
  started.Let();
  EXPECT_EQ(picture.GetPixels_lk8(3, 2), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"served", "settled"}));
  EXPECT_FALSE(picture.GetHeld().HeldByOther());
  // A call made once the job has ended waits for nobody and settles nothing.
  EXPECT_EQ(picture.GetPixels_lk8(0, 0), 200);
  EXPECT_EQ(log.size(), 2u);
  worker.WaitFor();
}

// Jobs hold a picture in the order they were queued: a later job's worker
// waits at the picture until the earlier one has released it, even when it
// runs first.
TEST(PictureHold, WorkersTakeThePictureInTheOrderTheirJobsWereQueued) {
  TLKBitmap picture(4, 4, lk8g);
  picture.Fill(0);
  TGate firstGate;
  std::mutex logLock;
  std::vector<std::string> log;
  const auto note = [&](const std::string& s) {
    std::lock_guard<std::mutex> lk(logLock);
    log.push_back(s);
  };
  std::unique_ptr<TLKHoldJob> firstJob, secondJob;
  THoldWorker first([&] {
    firstGate.Pass();
    picture.Fill(10);
    note("first");
    firstJob->Release();
  });
  THoldWorker second([&] {
    const Byte seen = picture.GetPixels_lk8(1, 1);
    note("second saw " + std::to_string(seen));
    secondJob->Release();
  });
  firstJob = std::make_unique<TLKHoldJob>(first.GetThreadID());
  secondJob = std::make_unique<TLKHoldJob>(second.GetThreadID());
  firstJob->Take(&picture.GetHeld());
  secondJob->Take(&picture.GetHeld());
  first.Start();
  firstGate.WaitReached();
  second.Start();
  firstGate.Let();
  first.WaitFor();
  second.WaitFor();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second saw 10"}));
}

// A job that frees a picture it holds leaves nothing behind: its release
// and the calls of a new picture at that address wait for nobody.
TEST(PictureHold, AJobMayFreeAPictureItHolds) {
  auto* picture = new TLKBitmap(4, 4, lk8g);
  std::unique_ptr<TLKHoldJob> job;
  THoldWorker worker([&] {
    delete picture;
    job->Release();
  });
  job = std::make_unique<TLKHoldJob>(worker.GetThreadID());
  job->Take(&picture->GetHeld());
  worker.Start();
  worker.WaitFor();
  TLKBitmap next(2, 2, lk8g);
  EXPECT_FALSE(next.GetHeld().HeldByOther());
  next.Fill(1);
  EXPECT_EQ(next.GetPixels_lk8(1, 1), 1);
}

// A held object going away is a last entry: the main thread freeing it
// waits for the job, serving the worker's calls meanwhile, even when the
// object's owner does not enter it first.
TEST(PictureHold, FreeingAHeldObjectWaitsForItsJob) {
  auto* held = new TLKHeld;
  TGate started;
  std::vector<std::string> log;
  std::unique_ptr<TLKHoldJob> job;
  THoldWorker worker([&] {
    started.Pass();
    TThread::Synchronize(nullptr, [&] { log.push_back("served"); });
    TThread::Synchronize(nullptr, [&] { log.push_back("done"); });
    job->Release();
  });
  job = std::make_unique<TLKHoldJob>(worker.GetThreadID());
  job->Take(held);
  worker.Start();
  started.WaitReached();
  started.Let();
  delete held;
  log.push_back("freed");
  worker.WaitFor();
  EXPECT_EQ(log, (std::vector<std::string>{"served", "done", "freed"}));
}

// A worker's call served by a waiting main thread acts for the worker: it
// uses the held picture without waiting, and sees the main thread waiting;
// before and after each wait nobody waits.
TEST(PictureHold, ACallServedDuringTheWaitActsForTheWorker) {
  // Twice: the count of waits is back where it was after each.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TLKBitmap picture(4, 4, lk8g);
    picture.Fill(0);
    TGate started;
    bool seenWaiting = false;
    int seenPixel = -1;
    std::unique_ptr<TLKHoldJob> job;
    THoldWorker worker([&] {
      started.Pass();
      picture.Fill(9);
      TThread::Synchronize(nullptr, [&] {
        seenWaiting = TLKHeld::MainThreadWaits();
        seenPixel = picture.GetPixels_lk8(1, 1);
      });
      job->Release();
    });
    job = std::make_unique<TLKHoldJob>(worker.GetThreadID());
    job->Take(&picture.GetHeld());
    worker.Start();
    started.WaitReached();
    EXPECT_FALSE(TLKHeld::MainThreadWaits());
    started.Let();
    picture.Fill(5);
    EXPECT_TRUE(seenWaiting);
    EXPECT_EQ(seenPixel, 9);
    EXPECT_FALSE(TLKHeld::MainThreadWaits());
    worker.WaitFor();
  }
}

// LUMERAK_GUARD_OFF with a value other than empty or "0" takes the waits
// out: a call on a held picture then returns before the job's worker has
// been served. Each row runs in a process of its own, since the setting is
// read once.
TEST(PictureHold, TheGuardIsTakenOutOnlyByASwitchThatIsOn) {
  struct Row {
    const char* value;
    bool waits;
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Row& r : {Row{"", true}, Row{"0", true}, Row{"1", false}}) {
    const auto callOnAHeldPicture = [&] {
      setenv("LUMERAK_GUARD_OFF", r.value, 1);
      TLKBitmap picture(4, 4, lk8g);
      std::atomic<bool> served{false};
      std::unique_ptr<TLKHoldJob> job;
      THoldWorker worker([&] {
        TThread::Synchronize(nullptr, [&] { served = true; });
        job->Release();
      });
      job = std::make_unique<TLKHoldJob>(worker.GetThreadID());
      job->Take(&picture.GetHeld());
      worker.Start();
      picture.Fill(1);
      std::_Exit(served ? 10 : 20);
    };
    EXPECT_EXIT(callOnAHeldPicture(), ::testing::ExitedWithCode(r.waits ? 10 : 20), "")
        << '"' << r.value << '"';
  }
}

}  // namespace
