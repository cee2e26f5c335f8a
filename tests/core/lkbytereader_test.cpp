// The bounded byte reader over both inputs, and the allocation gate.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <functional>
#include <memory>

#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbytereader.h"
#include "core/lkfilebuffer.h"
#include "platform/classes.h"

namespace {

// Six distinct bytes, so every read shows which offsets it took and in what order.
const Byte kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// The same checks over a memory block and over a stream that starts two
// bytes in (the reader's 0 is the stream's position when it was made).
struct Input {
  const char* Name;
  // The stream belongs to the test body and lives through the whole loop iteration; the memory
  // maker ignores it.
  std::function<std::unique_ptr<TLKByteReader>(TMemoryStream&)> Make;
};

const Input kInputs[] = {
    {"memory", [](TMemoryStream&) { return std::make_unique<TLKByteReader>(kBytes, sizeof kBytes); }},
    {"stream",
     [](TMemoryStream& s) {
       s.WriteBuffer("xy", 2);
       s.WriteBuffer(kBytes, sizeof kBytes);
       // Two filler bytes precede the data and the stream is left at 2, so reader offset 0 is
       // kBytes[0] for both inputs and the same expectations hold.
       s.Seek(2, soBeginning);
       return std::make_unique<TLKByteReader>(s);
     }},
};

TEST(ByteReader, ReadsBothByteOrdersAndFailsStickilyAtTheEnd) {
  for (const Input& in : kInputs) {
    SCOPED_TRACE(in.Name);
    TMemoryStream s;
    auto r = in.Make(s);
    EXPECT_EQ(r->Size(), 6);
    // Bytes 01 02 read little-endian give 0x0201; the next two, 03 04, read big-endian give
    // 0x0304.
    EXPECT_EQ(r->U16LE(), 0x0201);
    EXPECT_EQ(r->U16BE(), 0x0304);
    EXPECT_EQ(r->Remaining(), 2);
    EXPECT_TRUE(r->Ok());
    // Four bytes asked, two there: the value is 0, the reader fails
    // and stays failed; the cursor stops at the end.
    EXPECT_EQ(r->U32LE(), 0u);
    EXPECT_TRUE(r->Failed());
    EXPECT_EQ(r->Remaining(), 0);
    // Seeking still works after a failure and U8 still returns the byte, but Failed stays true:
    // seeking does not clear the failure.
    EXPECT_TRUE(r->Seek(0));
    EXPECT_EQ(r->U8(), 1);
    EXPECT_TRUE(r->Failed());
  }
}

TEST(ByteReader, ReadsAtAnOffsetLeaveTheCursorAndNeverPassTheEnd) {
  for (const Input& in : kInputs) {
    SCOPED_TRACE(in.Name);
    TMemoryStream s;
    auto r = in.Make(s);
    r->Skip(1);
    // At-reads use absolute offsets, not the cursor: offset 2 gives bytes 03 04 05 06 although the
    // cursor is at 1.
    EXPECT_EQ(r->U32BEAt(2), 0x03040506u);
    EXPECT_EQ(r->U32LEAt(0), 0x04030201u);
    EXPECT_EQ(r->Position(), 1);
    EXPECT_TRUE(r->Ok());
    Byte buf[4] = {9, 9, 9, 9};
    // Offset 4 has only 05 06 left of the four bytes asked for: PeekAt returns false, copies what
    // exists and zeroes the rest of the buffer.
    EXPECT_FALSE(r->PeekAt(4, buf, 4));
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(r->U16LEAt(-1), 0);
    // A negative offset and one near the top of Int64 both give 0 rather than reading anything.
    EXPECT_EQ(r->U16LEAt(Int64{1} << 62), 0);
    EXPECT_TRUE(r->Failed());
    // The failed at-reads marked the reader failed but left the cursor where Skip put it.
    EXPECT_EQ(r->Position(), 1);
  }
}

TEST(ByteReader, SeeksAndSkipsOutsideTheInputFail) {
  TLKByteReader r(kBytes, sizeof kBytes);
  // Seeking exactly to the end is allowed and is not a failure.
  EXPECT_TRUE(r.Seek(6));
  EXPECT_EQ(r.Remaining(), 0);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(r.Seek(2));
  // From 2, five bytes would pass the end at 6, so the skip fails and marks the reader.
  EXPECT_FALSE(r.Skip(5));
  EXPECT_TRUE(r.Failed());
  // Fresh readers, so each check starts unfailed.
  TLKByteReader neg(kBytes, sizeof kBytes);
  EXPECT_FALSE(neg.Seek(-1));
  TLKByteReader back(kBytes, sizeof kBytes);
  EXPECT_FALSE(back.Skip(-1));
}

TEST(ByteReader, ALengthBoundsAStreamReader) {
  TMemoryStream s;
  s.WriteBuffer(kBytes, sizeof kBytes);
  s.Seek(0, soBeginning);
  TLKByteReader r(s, 3);
  EXPECT_EQ(r.Size(), 3);
  Byte buf[4];
  // ReadSome returns the count actually read, 3 of the 4 asked, and unlike U32LE this short read
  // is not a failure.
  EXPECT_EQ(r.ReadSome(buf, 4), 3u);
  EXPECT_TRUE(r.Ok());
  // The stream stands after what was read: a new reader starts there.
  TLKByteReader longer(s, 100);
  // Asking for 100 bytes gives only the 3 left in the stream, and the first of them is kBytes[3].
  EXPECT_EQ(longer.Size(), 3);
  EXPECT_EQ(longer.U8(), 4);
}

// ---------------------------------------------------------------------------
// The allocation gate

struct ReaderGateProgress {
  // The gate reports a refusal through these two: it sets the flag and writes a note.
  std::atomic<bool> Flag{false};
  TLKAbortNote Note;
  TProgressRec Rec;
  ReaderGateProgress() {
    Rec.AbortFlag = &Flag;
    Rec.AbortNote = &Note;
  }
};

struct LimitGuard {
  // Setting 0 restores the default limit, even when an assertion ends the test early.
  ~LimitGuard() { LKSetAllocationLimit(0); }
};

TEST(AllocationGate, RefusesWhatPassesTheLimitTheFormatOrTheInput) {
  LimitGuard guard;
  LKSetAllocationLimit(Int64{1} << 20);  // 1 MiB
  struct Case {
    const char* Name;
    TLKPictureRequest Request;
    bool Allowed;
  } cases[] = {
      {"fits", {512, 512, 24, 0, 0, -1}, true},
      {"past the limit", {1024, 1024, 24, 0, 0, -1}, false},
      {"65500 square", {65500, 65500, 24, 0, 0, -1}, false},
      {"no width", {0, 10, 8, 0, 0, -1}, false},
      {"negative height", {10, -1, 8, 0, 0, -1}, false},
      {"past the format's side", {300, 2, 8, 256, 0, -1}, false},
      {"input too short", {100, 100, 8, 0, 10000, 659}, false},
      {"input long enough", {100, 100, 8, 0, 10000, 10000}, true},
      {"wrapping product", {Int64{1} << 40, Int64{1} << 40, 32, 0, 0, -1}, false},
      {"picture and working memory fit", {256, 256, 24, 0, 0, -1, false, 500000}, true},
      {"working memory pushes it past", {512, 512, 24, 0, 0, -1, false, 400000}, false},
  };
  // Worked sums against 1 MiB (1048576): 512*512*3 = 786432 fits; 1024*1024*3 = 3145728 does not;
  // 256*256*3 + 500000 = 696608 fits; 512*512*3 + 400000 = 1186432 does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ReaderGateProgress pr;
    EXPECT_EQ(LKAllowPicture(c.Request, pr.Rec, "Test"), c.Allowed);
    EXPECT_EQ(pr.Flag.load(), !c.Allowed);
    EXPECT_EQ(pr.Note.Get().empty(), c.Allowed);
    if (!c.Allowed) {
      // The note must begin with the name passed to the gate followed by " of ".
      EXPECT_EQ(pr.Note.Get().rfind("Test of ", 0), 0u) << pr.Note.Get();
    }
  }
}

TEST(AllocationGate, TheDefaultHonoursTheFileSizeLimitAndASetLimitReturnsToIt) {
  LimitGuard guard;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit lower = old;
  lower.rlim_cur = rlim_t(512) << 20;
  // The soft limit may not exceed the hard maximum, or setrlimit would fail.
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < lower.rlim_cur) lower.rlim_cur = old.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
  const Int64 limit = LKDefaultAllocationLimit();
  // The file size limit is restored before any further check.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_LE(limit, Int64(lower.rlim_cur));
  EXPECT_GT(limit, 0);

  // Unset, one picture may take half of memory, or half of the temporary
  // folder's free space once it lives in a file; never both added up.
  const Int64 physical = LKPhysicalMemory();
  EXPECT_LE(LKMemoryAllocationLimit(), physical / 2);
  EXPECT_GE(LKDefaultAllocationLimit(), std::min(LKMemoryAllocationLimit(), physical / 2));
  struct statvfs st {};
  ASSERT_EQ(statvfs(LKTempFolder().c_str(), &st), 0);
  // f_frsize can be 0 on some systems, hence the fallback to f_bsize.
  const Int64 tempFree = Int64(st.f_bavail) * Int64(st.f_frsize ? st.f_frsize : st.f_bsize);
  const Int64 slack = Int64{1} << 30;  // other programs write to the same disk
  EXPECT_LE(LKDefaultAllocationLimit(), std::max(physical / 2, tempFree / 2) + slack);
  ReaderGateProgress big;
  TLKPictureRequest inMemory{20000, 20000, 32, 0, 0, -1, true};
  // 20000 rows of 4-byte pixels, 100 columns wider than half of physical memory, capped at 2^30;
  // the request is marked as kept in memory.
  inMemory.Width = std::min<Int64>(physical / 2 / 20000 / 4 + 100, Int64{1} << 30);
  EXPECT_FALSE(LKAllowPicture(inMemory, big.Rec, "Test"));

  LKSetAllocationLimit(4096);
  EXPECT_EQ(LKAllocationLimit(), 4096);
  LKSetAllocationLimit(0);
  // A set limit is returned exactly; 0 goes back to the default, which here is larger.
  EXPECT_GT(LKAllocationLimit(), 4096);
  // 3 pixels at 24 bits give 9 bytes per row, padded to 12; two rows make 24.
  EXPECT_EQ(LKPictureBytes(3, 2, 24), 24);  // rows of 9 bytes padded to 12
}

}  // namespace
