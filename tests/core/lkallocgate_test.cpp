// The allocation gate's bound on the pages of one file together: what their
// headers claim before any is decoded, and what pages read one by one under
// a file budget take.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/lkabort.h"
#include "core/lkallocgate.h"

namespace {

constexpr Int64 kMiB = Int64(1) << 20;

// A progress record with its own abort flag and reason.
struct AllocGateProgress {
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  TProgressRec Rec;
  AllocGateProgress() {
    Rec.AbortFlag = &Abort;
    Rec.AbortNote = &Note;
  }
  String Reason() const { return Note.Get(); }
};

// Holds the gate to a limit of its own (far above the pictures asked for)
// so the machine's memory and temporary space do not decide.
struct GateLimit {
  explicit GateLimit(Int64 Bytes) { LKSetAllocationLimit(Bytes); }
  ~GateLimit() { LKSetAllocationLimit(0); }
};

TEST(AllocGatePages, WholeFileIsHeldToWhatItHoldsAndMayFill) {
  const GateLimit limit(Int64(1) << 40);
  struct Case {
    const char* Name;
    TLKPagesRequest Pages;
    const char* Why;  // in the reason; null: allowed
  };
  const Case cases[] = {
      // One page is the picture's own check, however large.
      {"one page", {1, Int64(1) << 36, 1 << 20, 100}, nullptr},
      // A small file may fill 256 MiB, a larger one 2048 bytes a byte.
      {"small file at its floor", {2, 256 * kMiB, 0, 100}, nullptr},
      {"small file past its floor", {2, 256 * kMiB + 1, 0, 100}, "more than the 268435456 a file of 100 bytes"},
      {"file at its ratio", {3, 2048 * 1000 * 1000, 0, 1000 * 1000}, nullptr},
      {"file past its ratio", {3, 2048 * 1000 * 1000 + 1, 0, 1000 * 1000}, "may fill"},
      // Least coded bytes of all pages, shared data counted for each.
      {"coded pages the file holds", {1000, 1000, 8000, 8000}, nullptr},
      {"coded pages past the file", {1000, 1000, 8001, 8000}, "the input holds 8000 bytes, its 1000 pages need"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AllocGateProgress p;
    EXPECT_EQ(LKAllowPages(c.Pages, p.Rec, "TIFF"), c.Why == nullptr) << p.Reason();
    EXPECT_EQ(p.Abort.load(), c.Why != nullptr);
    if (c.Why) EXPECT_NE(p.Reason().find(c.Why), String::npos) << p.Reason();
  }
  // The allocation limit stays the bound when it is lower.
  const GateLimit lower(64 * kMiB);
  AllocGateProgress p;
  EXPECT_FALSE(LKAllowPages({2, 65 * kMiB, 0, 100}, p.Rec, "TIFF"));
  EXPECT_NE(p.Reason().find("67108864"), String::npos) << p.Reason();
}

// Pages read one by one under a budget: the first page takes what any
// picture may; the others only what the file may fill with them.
TEST(AllocGatePages, PagesReadOneByOneFillNoMoreThanTheFileMay) {
  const GateLimit limit(Int64(1) << 40);
  const Int64 before = LKAllowedBytes();
  {
    TLKFileBudget budget(100);
    AllocGateProgress p;
    // 200 MiB, then 56 MiB: the file's 256 MiB.
    EXPECT_TRUE(LKAllowPicture(10 * 1024, 5 * 1024, 32, p.Rec, "page"));
    EXPECT_TRUE(LKAllowPicture(7 * 1024, 2 * 1024, 32, p.Rec, "page"));
    EXPECT_FALSE(LKAllowPicture(1, 1, 32, p.Rec, "page"));
    EXPECT_NE(p.Reason().find("may fill"), String::npos) << p.Reason();
    EXPECT_EQ(budget.PictureBytes(), 256 * kMiB);
  }
  EXPECT_EQ(LKAllowedBytes() - before, 256 * kMiB);
  {
    // A first page past the file's share loads as any picture does; the
    // next page, however small, does not.
    TLKFileBudget budget(100);
    AllocGateProgress p;
    EXPECT_TRUE(LKAllowPicture(32 * 1024, 32 * 1024, 8, p.Rec, "page"));
    EXPECT_FALSE(LKAllowPicture(1, 1, 8, p.Rec, "page"));
  }
}

}  // namespace
