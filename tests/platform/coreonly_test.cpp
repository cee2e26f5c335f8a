// The platform's core part in a program that links nothing else: it maps
// no toolkit library, and its threads and timers work as they do in a
// program without an event loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "common/built_kit.h"
#include "platform/system.h"

TEST(CoreOnly, RunsWithoutToolkitOrEventLoop) {
#ifndef LK_CORE_ONLY_HELPER
  GTEST_SKIP() << "the helper program is not built";
#else
  FILE* Out = popen((std::string(LK_CORE_ONLY_HELPER) + " 2>&1").c_str(), "r");
  ASSERT_NE(Out, nullptr);
  std::map<String, String> Lines;
  String All;
  char Line[1024];
  while (std::fgets(Line, sizeof Line, Out)) {
    String L = Line;
    All += L;
    if (!L.empty() && L.back() == '\n') L.pop_back();
    Lines[L.substr(0, L.find(' '))] = L;
  }
  const int Status = pclose(Out);
  ASSERT_TRUE(WIFEXITED(Status)) << "the program crashed:\n" << All;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << All;
  EXPECT_EQ(Lines["toolkit"], "toolkit libraries=0");
  // Synchronize is served while the main thread waits in WaitFor, the queued
  // call there or by the drain after it.
  EXPECT_EQ(Lines["threads"], "threads synchronized=1 queued=1");
  // A timer without an event loop counts as running and never fires.
  EXPECT_EQ(Lines["timer"], "timer active=1 ticks=0");
  EXPECT_EQ(Lines["hand"], "hand tick ticks=1");
#endif
}
