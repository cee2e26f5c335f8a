// PostScript documents page by page, step by step: a page or a close with no
// document open does nothing, and a second document of the kind finishes the
// first one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "tests/io/io_kit.h"

namespace document_steps_test {

TEST(DocumentSteps, ADocumentIsFinishedByTheNextAndPagesNeedOneOpen) {
  iokit::TempDir dir;
  const String first = dir.File("first.ps"), second = dir.File("second.ps");
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(6, 4, lk24RGB);
  for (Integer y = 0; y < 4; ++y) std::memset(io.GetLKBitmap()->GetScanLine(y), 90, 18);
  // Nothing open: a page and a close do nothing.
  io.SaveToPS();
  io.ClosePSFile();
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_TRUE(dir.Names().empty());

  io.CreatePSFile(first);
  io.SaveToPS();
  io.CreatePSFile(second);  // finishes the first
  ASSERT_TRUE(std::filesystem::exists(first));
  const String one = iokit::ReadAll(first);
  EXPECT_NE(one.find("%%Page: 1 1"), String::npos);
  EXPECT_NE(one.find("%%EOF"), String::npos);
  io.SaveToPS();
  io.ClosePSFile();
  // Closed: the next page and close find no document.
  io.SaveToPS();
  io.ClosePSFile();
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  const String two = iokit::ReadAll(second);
  EXPECT_NE(two.find("%%Page: 1 1"), String::npos);
  EXPECT_EQ(two.find("%%Page: 2 2"), String::npos);
  EXPECT_NE(two.find("%%EOF"), String::npos);
}

}  // namespace document_steps_test
