// PostScript documents page by page, step by step: a page or a close with no
// document open does nothing, a second document of the kind finishes the
// first one, the calls clear the flag, and writes that fail (a full disk)
// keep the old file and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/lkbitmap.h"
#include "io/lkparams.h"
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

// A create and a page that succeed clear the flag an earlier call raised.
TEST(DocumentSteps, CreateAndPagesClearTheFlag) {
  iokit::TempDir dir;
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(6, 4, lk24RGB);
  for (Integer type : {lkftPS, lkftPDF}) {
    SCOPED_TRACE(type);
    const String file = dir.File(type == lkftPS ? "f.ps" : "f.pdf");
    io.SetAbortedWith("an earlier failure");
    io.CreateDocumentFile(file, type);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    io.SetAbortedWith("an earlier failure");
    io.SaveToDocument(type);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    io.CloseDocumentFile(type);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_NE(iokit::ReadAll(file).find("%%EOF"), String::npos);
  }
}

// A document's head, page or end that cannot be written (a full disk): the
// call that wrote it raises the flag with the cause in the system's words,
// no call raises, the file that was there stays and nothing is left beside
// it.
TEST(DocumentSteps, WritesThatFailKeepTheOldFileAndSayWhy) {
  enum TStage { kCreate, kPage, kClose };
  struct Case {
    const char* Name;
    Integer Type;
    rlim_t Room;  // bytes the disk takes; 0: what the head took
    TStage Fails;
  };
  for (const Case& c : {Case{"PostScript head", lkftPS, 16, kCreate}, Case{"PostScript page", lkftPS, 0, kPage},
                        Case{"PDF end", lkftPDF, 64, kClose}}) {
    SCOPED_TRACE(c.Name);
    iokit::TempDir dir;
    const String file = dir.File(c.Type == lkftPS ? "full.ps" : "full.pdf");
    iokit::WriteAll(file, "OLD FILE");
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(64, 64, lk24RGB);
    for (Integer y = 0; y < 64; ++y)
      for (Integer x = 0; x < 64 * 3; ++x) static_cast<Byte*>(io.GetLKBitmap()->GetScanLine(y))[x] = Byte(x * y + x);
    io.GetIOParams()->PS_COMPRESSION = ioPS_RLE;
    std::unique_ptr<filekit::FileSizeLimit> limit;
    if (c.Room) limit = std::make_unique<filekit::FileSizeLimit>(c.Room);
    const auto failedAt = [&](TStage Stage) {
      EXPECT_EQ(io.GetAborted(), Stage == c.Fails) << Stage << ": " << io.GetAbortReason();
      if (Stage == c.Fails)
        EXPECT_NE(io.GetAbortReason().find(std::strerror(EFBIG)), String::npos) << io.GetAbortReason();
      return Stage == c.Fails;
    };
    EXPECT_NO_THROW(io.CreateDocumentFile(file, c.Type));
    if (!failedAt(kCreate)) {
      if (!c.Room) {
        std::uintmax_t head = 0;
        for (const String& n : dir.Names())
          if (n != "full.ps") head = std::max(head, std::filesystem::file_size(dir.File(n)));
        limit = std::make_unique<filekit::FileSizeLimit>(head);
      }
      EXPECT_NO_THROW(io.SaveToDocument(c.Type));
      if (!failedAt(kPage)) {
        EXPECT_NO_THROW(io.CloseDocumentFile(c.Type));
        failedAt(kClose);
      }
    }
    // Whatever failed, the document is gone: further calls do nothing.
    EXPECT_NO_THROW(io.CloseDocumentFile(c.Type));
    limit.reset();
    EXPECT_EQ(iokit::ReadAll(file), "OLD FILE");
    EXPECT_EQ(dir.Names().size(), 1u);
  }
}

// A document dropped without finishing leaves the file that was there and
// nothing beside it; the pages and the close after it find no document, and
// a drop with none open does nothing.
TEST(DocumentSteps, AnAbandonedDocumentLeavesTheOldFile) {
  for (Integer type : {lkftPS, lkftPDF}) {
    SCOPED_TRACE(type);
    iokit::TempDir dir;
    const String file = dir.File(type == lkftPS ? "old.ps" : "old.pdf");
    iokit::WriteAll(file, "OLD FILE");
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(6, 4, lk24RGB);
    io.AbandonDocumentFile(type);
    io.CreateDocumentFile(file, type);
    io.SaveToDocument(type);
    io.AbandonDocumentFile(type);
    io.SaveToDocument(type);
    io.CloseDocumentFile(type);
    io.AbandonDocumentFile(type);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(iokit::ReadAll(file), "OLD FILE");
    EXPECT_EQ(dir.Names().size(), 1u);
  }
}

}  // namespace document_steps_test
