// A tool that reads, writes and processes pictures links lumerak_core
// alone: it runs with no application object and maps no library of windows,
// printing or Qt (tests/io/helpers/codec_tool.cpp does the work and reads its
// own memory map).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "common/file_kit.h"

TEST(CodecTool, WorksOnTheLibraryWithoutWindows) {
#ifndef LK_CODEC_TOOL_HELPER
  GTEST_SKIP() << "the helper program is not built";
#else
  filekit::TempDir Dir("lkcodectool-");
  const std::string Command = std::string(LK_CODEC_TOOL_HELPER) + " " + Dir.path.string() + " 2>&1";
  FILE* Out = popen(Command.c_str(), "r");
  ASSERT_NE(Out, nullptr);
  std::string Said;
  char Line[4096];
  while (std::fgets(Line, sizeof Line, Out)) Said += Line;
  const int Status = pclose(Out);
  ASSERT_TRUE(WIFEXITED(Status)) << "the tool crashed: " << Said;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << Said;
  EXPECT_EQ(Said, "ok\n");
  EXPECT_EQ(Dir.Files(), 2u);
#endif
}
