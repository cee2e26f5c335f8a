// The folder watch: which changes wake its waiter, what a wake-up and a
// closed watch answer.
#include "platform/dirwatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "common/file_kit.h"
#include "platform/syncobjs.h"

namespace fs = std::filesystem;

namespace {

// Generous bound for waits that only fail when the code under test is broken.
constexpr Cardinal kWatchBound = 10000;

void Touch(const std::string& Name, const char* Text = "x") {
  std::FILE* f = std::fopen(Name.c_str(), "a");
  ASSERT_NE(f, nullptr) << Name;
  std::fputs(Text, f);
  std::fclose(f);
}

TEST(DirChangeWatch, NamesAddedRemovedOrRenamedAreChangesAndEachIsReportedOnce) {
  filekit::TempDir dir("lkdirwatch_");
  const std::string a = dir / "a.txt", b = dir / "b.txt";
  fs::create_directory(dir / "sub");
  TDirChangeWatch w(dir.path.string());
  ASSERT_TRUE(w.Valid());
  EXPECT_EQ(w.Wait(0), TDirWaitResult::TimedOut);
  struct Case {
    const char* What;
    std::function<void()> Do;
    bool Changed;
  } const cases[] = {
      {"file made", [&] { Touch(a); }, true},
      {"file written", [&] { Touch(a, "more"); }, false},
      {"file in a sub-folder made", [&] { Touch(dir / "sub/c.txt"); }, false},
      {"file renamed", [&] { fs::rename(a, b); }, true},
      {"file moved out", [&] { fs::rename(b, dir / "sub/b.txt"); }, true},
      {"file moved in", [&] { fs::rename(dir / "sub/b.txt", a); }, true},
      {"file removed", [&] { fs::remove(a); }, true},
  };
  for (const Case& c : cases) {
    c.Do();
    // An interrupted call made earlier leaves its errno: not to be taken
    // for this wait's.
    errno = EINTR;
    EXPECT_EQ(w.Wait(c.Changed ? kWatchBound : 0), c.Changed ? TDirWaitResult::Changed : TDirWaitResult::TimedOut)
        << c.What;
    // What was reported is consumed.
    EXPECT_EQ(w.Wait(0), TDirWaitResult::TimedOut) << c.What;
  }
  // The folder itself going away is a change too.
  TDirChangeWatch sub(dir / "sub");
  ASSERT_TRUE(sub.Valid());
  fs::remove_all(dir / "sub");
  EXPECT_EQ(sub.Wait(kWatchBound), TDirWaitResult::Changed);
}

std::ptrdiff_t OpenDescriptors() { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); }

TEST(DirChangeWatch, WakeWinsAndAClosedOrMissingWatchFails) {
  filekit::TempDir dir("lkdirwatch_");
  const std::ptrdiff_t openBefore = OpenDescriptors();
  {
    TDirChangeWatch w(dir.path.string()), neverClosed(dir.path.string());
    ASSERT_TRUE(w.Valid());
    // From another thread, with no limit on the wait.
    std::thread waker([&w] { w.Wake(); });
    EXPECT_EQ(w.Wait(INFINITE), TDirWaitResult::Woken);
    waker.join();
    // A change and a wake-up together: the wake-up first, the change after.
    Touch(dir / "a.txt");
    w.Wake();
    EXPECT_EQ(w.Wait(kWatchBound), TDirWaitResult::Woken);
    EXPECT_EQ(w.Wait(kWatchBound), TDirWaitResult::Changed);
    EXPECT_EQ(w.Wait(0), TDirWaitResult::TimedOut);

    w.Close();
    EXPECT_FALSE(w.Valid());
    Touch(dir / "b.txt");
    EXPECT_EQ(w.Wait(0), TDirWaitResult::Failed);
    w.Close();  // twice is harmless
    EXPECT_FALSE(w.Valid());

    for (const std::string& name : {dir / "none", dir / "b.txt"}) {
      TDirChangeWatch missing(name);
      EXPECT_FALSE(missing.Valid()) << name;
      EXPECT_EQ(missing.Wait(0), TDirWaitResult::Failed) << name;
    }
  }
  // Every watch closed what it opened.
  EXPECT_EQ(OpenDescriptors(), openBefore);
}

}  // namespace
