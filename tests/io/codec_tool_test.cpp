// A tool that reads, writes and processes pictures links lumerak_core
// alone: it runs with no application object and maps no library of windows,
// printing or Qt (tests/io/helpers/codec_tool.cpp does the work and reads its
// own memory map). It starts small: a stale picture buffer of a killed
// process stays in the temporary folder until the tool makes a temporary
// file of its own, which sweeps it away.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "common/built_kit.h"
#include "common/file_kit.h"

TEST(CodecTool, WorksOnTheLibraryWithoutWindows) {
#ifndef LK_CODEC_TOOL_HELPER
  GTEST_SKIP() << "the helper program is not built";
#else
  filekit::TempDir Dir("lkcodectool-"), Temp("lkcodectooltmp-");
  const std::string Stale = Temp / "IMG-0000ABCD.tmp";
  { std::ofstream(Stale) << "left behind"; }
  const timeval Old[2] = {{time(nullptr) - 1200, 0}, {time(nullptr) - 1200, 0}};
  ASSERT_EQ(::utimes(Stale.c_str(), Old), 0);
  const std::string Command = "TMPDIR=" + Temp.path.string() + " " + std::string(LK_CODEC_TOOL_HELPER) + " " +
                              Dir.path.string() + " " + Stale + " 2>&1";
  FILE* Out = popen(Command.c_str(), "r");
  ASSERT_NE(Out, nullptr);
  std::string Said;
  char Line[4096];
  while (std::fgets(Line, sizeof Line, Out)) Said += Line;
  const int Status = pclose(Out);
  ASSERT_TRUE(WIFEXITED(Status)) << "the tool crashed: " << Said;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << Said;
  EXPECT_EQ(Said, "ok\n");
  EXPECT_EQ(Dir.Files(), 3u);
#endif
}
