#include "core/lkfilebuffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/lkioglobals.h"
#include "tests/core/bitmap_fixtures.h"
#include "tests/common/sanitizer_kit.h"
#include "common/file_kit.h"

namespace {

namespace fs = std::filesystem;
using namespace bitmap_test;

// True when name is folder + prefix + "-" + 8 upper-case hex digits + ".tmp".
bool IsTempName(const std::string& name, const std::string& folder, const std::string& prefix) {
  const std::string head = folder + prefix + "-";
  if (name.size() != head.size() + 12 || name.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < head.size() + 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'A' || name[i] > 'F')) return false;
  return name.compare(head.size() + 8, 4, ".tmp") == 0;
}

std::vector<char> ReadFile(const std::string& name) {
  return filekit::ReadWhole<std::vector<char>>(name);
}

TEST(TempFileName, PatternAndUniqueness) {
  TempFolder dir;
  for (int i = 0; i < 50; ++i) {
    const std::string name = LKGetTempFileName("IMG", dir.path());
    ASSERT_TRUE(IsTempName(name, dir.path(), "IMG")) << name;
    EXPECT_FALSE(fs::exists(name));
    std::ofstream(name).put('x');  // later names must avoid this one
  }
  EXPECT_EQ(dir.FileCount(), 50u);
  const std::string name2 = LKGetTempFileName2();
  EXPECT_TRUE(IsTempName(name2, dir.path(), "lktemp")) << name2;
}

// The owner of a temporary file after another file was renamed over its
// name: the handle then holds the new file, locked, and the old handle is
// closed. While the handle still holds the file under the name, or when the
// name is gone, nothing changes.
TEST(TempFileName, RelockTakesTheFileRenamedOverTheName) {
  TempFolder dir;
  String name;
  int handle = LKCreateTempFile("GAT", dir.path(), name);
  ASSERT_GE(handle, 0);
  const auto inode = [](int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : ino_t{0};
  };
  const int first = handle;
  const ino_t firstInode = inode(first);
  const int probe = ::dup(first);  // the lowest free number: the one Relock's own open takes
  ::close(probe);
  LKRelockTempFile(handle, name);
  EXPECT_EQ(handle, first);
  EXPECT_EQ(::fcntl(probe, F_GETFD), -1);  // opened to compare, and closed again

  const std::string written = dir.path() + "written";
  std::ofstream(written) << "new content";
  ASSERT_EQ(std::rename(written.c_str(), name.c_str()), 0);
  LKRelockTempFile(handle, name);
  struct stat now {};
  ASSERT_EQ(::stat(name.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, firstInode);
  EXPECT_NE(handle, first);
  EXPECT_EQ(inode(handle), now.st_ino);
  EXPECT_EQ(::fcntl(first, F_GETFD), -1);  // the old file's handle is closed
  const int other = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // locked by the handle
  ::close(other);

  // No handle yet: the file under the name is opened.
  int none = -1;
  LKRelockTempFile(none, name);
  EXPECT_EQ(inode(none), now.st_ino);
  ::close(none);

  const int held = handle;
  ASSERT_EQ(::unlink(name.c_str()), 0);
  LKRelockTempFile(handle, name);  // the name is gone: the handle stays
  EXPECT_EQ(handle, held);
  EXPECT_EQ(inode(handle), now.st_ino);
  ::close(handle);
}

TEST(FileBuffer, AllocateCreatesPrivateSizedFileAndDeAllocateDeletesIt) {
  TempFolder dir;
  TLKFileBuffer fb;
  EXPECT_FALSE(fb.IsAllocated());
  EXPECT_FALSE(fb.DeAllocate());  // nothing allocated: false, nothing done
  ASSERT_TRUE(fb.AllocateFile(12345, "IMG"));
  EXPECT_TRUE(fb.IsAllocated());
  EXPECT_TRUE(IsTempName(fb.GetFileName(), dir.path(), "IMG"));
  struct stat st;
  ASSERT_EQ(::stat(fb.GetFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 12345);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // never readable by other users
  const std::string name = fb.GetFileName();
  EXPECT_TRUE(fb.DeAllocate());
  EXPECT_FALSE(fs::exists(name));
  EXPECT_FALSE(fb.IsAllocated());
}

// A file past the process's file-size limit is not made at all (its first
// write would end the process); one of exactly the limit is.
TEST(FileBuffer, AllocateRefusesAFilePastTheFileSizeLimit) {
  TempFolder dir;
  constexpr rlim_t kLimit = rlim_t{1} << 20;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < kLimit) GTEST_SKIP() << "a lower limit is already set";
  rlimit lowered = saved;
  lowered.rlim_cur = kLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_FSIZE, &limit); }
  } const restore{saved};
  TLKFileBuffer fb;
  EXPECT_FALSE(fb.AllocateFile(static_cast<Int64>(kLimit) + 1, "IMG"));
  EXPECT_FALSE(fb.IsAllocated());
  EXPECT_EQ(dir.FileCount(), 0u);
  EXPECT_TRUE(fb.AllocateFile(static_cast<Int64>(kLimit), "IMG"));
  EXPECT_TRUE(fb.IsAllocated());
}

TEST(FileBuffer, AllocateFailsCleanlyInMissingFolder) {
  TempFolder dir;
  DefTEMPPATH = dir.path() + "missing/";
  TLKFileBuffer fb;
  EXPECT_FALSE(fb.AllocateFile(100, "IMG"));
  EXPECT_FALSE(fb.IsAllocated());
  DefTEMPPATH = dir.path();
}

TEST(FileBuffer, DestructorDeletesFile) {
  TempFolder dir;
  std::string name;
  {
    TLKFileBuffer fb;
    ASSERT_TRUE(fb.AllocateFile(10, "IMG"));
    name = fb.GetFileName();
    fb.Map(0, 10, TLKDataAccess{lkdRead, lkdWrite});  // still mapped at destruction
  }
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(dir.FileCount(), 0u);
}

TEST(FileBuffer, MapAccessDecidesReadAndWriteBack) {
  TempFolder dir;
  TLKFileBuffer fb;
  ASSERT_TRUE(fb.AllocateFile(64, "IMG"));
  const TLKDataAccess rw{lkdRead, lkdWrite};

  auto* a = static_cast<Byte*>(fb.Map(8, 16, rw));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], 0) << i;  // new file space is zero
  std::memset(a, 0xAB, 16);
  EXPECT_EQ(fb.IndexOf(a), 0);
  fb.UnMap(a);
  EXPECT_EQ(fb.IndexOf(a), -1);

  auto* r = static_cast<Byte*>(fb.Map(0, 32, TLKDataAccess{lkdRead}));
  EXPECT_EQ(r[7], 0);
  EXPECT_EQ(r[8], 0xAB);
  EXPECT_EQ(r[23], 0xAB);
  EXPECT_EQ(r[24], 0);
  std::memset(r, 0x11, 32);  // mapped without lkdWrite: never reaches the file
  fb.UnMap(r);

  auto* w = static_cast<Byte*>(fb.Map(0, 4, TLKDataAccess{lkdWrite}));
  std::memset(w, 0x22, 4);
  fb.UnMap(w);
  fb.Flush();

  const std::vector<char> bytes = ReadFile(fb.GetFileName());
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(static_cast<Byte>(bytes[0]), 0x22);
  EXPECT_EQ(static_cast<Byte>(bytes[4]), 0);
  EXPECT_EQ(static_cast<Byte>(bytes[8]), 0xAB);

  // A range past the end of the file reads what there is and zeroes the rest.
  auto* tail = static_cast<Byte*>(fb.Map(60, 10, rw));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tail[i], 0) << i;
  fb.UnMap(tail);
  fb.UnMap(reinterpret_cast<void*>(0x1234));  // not mapped: ignored
}

TEST(FileBuffer, UnMapAllWritesNewestFirst) {
  TempFolder dir;
  TLKFileBuffer fb;
  ASSERT_TRUE(fb.AllocateFile(4, "IMG"));
  const TLKDataAccess rw{lkdRead, lkdWrite};
  auto* older = static_cast<Byte*>(fb.Map(0, 4, rw));
  auto* newer = static_cast<Byte*>(fb.Map(0, 4, rw));
  std::memset(older, 1, 4);
  std::memset(newer, 2, 4);
  EXPECT_EQ(fb.GetMapCount(), 2);
  fb.UnMapAll();
  EXPECT_EQ(fb.GetMapCount(), 0);
  EXPECT_EQ(ReadFile(fb.GetFileName())[0], 1);  // the oldest is written last
}

TEST(FileBuffer, GatheredWriteBacksKeepTheirOrderAndAreSeenByReads) {
  TempFolder dir;
  TLKFileBuffer fb;
  ASSERT_TRUE(fb.AllocateFile(40, "IMG"));
  const TLKDataAccess w{lkdWrite};
  auto put = [&](Int64 off, Int64 len, Byte v) {
    void* p = fb.Map(off, len, w);
    std::memset(p, v, static_cast<size_t>(len));
    fb.UnMap(p);
  };
  put(0, 10, 1);
  put(10, 10, 2);  // follows on: gathered with the first
  put(5, 10, 3);   // overlaps: must land after both
  auto* r = static_cast<Byte*>(fb.Map(0, 20, TLKDataAccess{lkdRead}));
  const Byte expected[20] = {1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2};
  EXPECT_EQ(std::memcmp(r, expected, 20), 0);
  fb.UnMap(r);
  put(30, 10, 4);
  fb.Flush();
  const std::vector<char> bytes = ReadFile(fb.GetFileName());
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes[14], 3);
  EXPECT_EQ(bytes[25], 0);
  EXPECT_EQ(bytes[39], 4);
}

TEST(FileBuffer, ReAllocateFileResizesKeepingTheContent) {
  TempFolder dir;
  TLKFileBuffer idle;
  idle.ReAllocateFile(100);  // nothing allocated: nothing to size
  EXPECT_FALSE(idle.IsAllocated());

  TLKFileBuffer fb;
  ASSERT_TRUE(fb.AllocateFile(10, "IMG"));
  auto* b = static_cast<Byte*>(fb.Map(0, 10, TLKDataAccess{lkdWrite}));
  for (int i = 0; i < 10; ++i) b[i] = Byte(i + 1);
  fb.UnMap(b);
  const auto sizeOnDisk = [&] { return fs::file_size(fb.GetFileName()); };
  const auto read = [&](Int64 at, Int64 n) {
    auto* m = static_cast<Byte*>(fb.Map(at, n, TLKDataAccess{lkdRead}));
    std::vector<Byte> v(m, m + n);
    fb.UnMap(m);
    return v;
  };
  fb.ReAllocateFile(5000);
  EXPECT_EQ(sizeOnDisk(), 5000u);
  EXPECT_EQ(read(0, 10), (std::vector<Byte>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(read(4990, 10), std::vector<Byte>(10, 0));  // new space reads as zero
  fb.ReAllocateFile(4);
  EXPECT_EQ(sizeOnDisk(), 4u);
  EXPECT_EQ(read(0, 4), (std::vector<Byte>{1, 2, 3, 4}));
  EXPECT_THROW(fb.ReAllocateFile(-1), EWriteError);
  EXPECT_EQ(sizeOnDisk(), 4u);
}

TEST(FileBuffer, CopyToWholeFileAndPartialRange) {
  TempFolder dir;
  const Int64 size = 2500000;  // more than two 1 MB chunks
  TLKFileBuffer src, dst;
  ASSERT_TRUE(src.AllocateFile(size, "IMG"));
  ASSERT_TRUE(dst.AllocateFile(100, "IMG"));
  auto* p = static_cast<Byte*>(src.Map(0, size, TLKDataAccess{lkdWrite}));
  for (Int64 i = 0; i < size; ++i) p[i] = static_cast<Byte>(i * 7 + i / 1000);
  // Still mapped: CopyTo unmaps first so that the pattern is in the file.
  src.CopyTo(&dst, 0, size);
  EXPECT_EQ(ReadFile(dst.GetFileName()), ReadFile(src.GetFileName()));
  EXPECT_EQ(dst.GetFileSize(), size);

  // Both stay usable.
  auto* q = static_cast<Byte*>(dst.Map(size - 1, 1, TLKDataAccess{lkdRead, lkdWrite}));
  EXPECT_EQ(*q, static_cast<Byte>((size - 1) * 7 + (size - 1) / 1000));
  dst.UnMap(q);

  // A partial copy moves exactly the range, at the same position.
  TLKFileBuffer part;
  ASSERT_TRUE(part.AllocateFile(size, "IMG"));
  src.CopyTo(&part, 1000, 2400000);
  const std::vector<char> a = ReadFile(src.GetFileName()), b = ReadFile(part.GetFileName());
  ASSERT_EQ(b.size(), static_cast<size_t>(size));
  EXPECT_EQ(b[999], 0);
  EXPECT_EQ(b[1000], a[1000]);
  EXPECT_TRUE(std::equal(a.begin() + 1000, a.begin() + 2401000, b.begin() + 1000));
  EXPECT_EQ(b[2401000], 0);

  TLKFileBuffer none;
  src.CopyTo(&none, 0, size);  // destination without a file: nothing
  EXPECT_FALSE(none.IsAllocated());
}

// A file of `size` bytes holding `value` + its offset in every byte.
std::vector<char> Pattern(Int64 size, Byte value) {
  std::vector<char> bytes(static_cast<size_t>(size));
  for (Int64 i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value + i);
  return bytes;
}

void FillFile(TLKFileBuffer& buffer, Int64 size, Byte value) {
  ASSERT_TRUE(buffer.AllocateFile(size, "IMG"));
  const std::vector<char> bytes = Pattern(size, value);
  void* p = buffer.Map(0, size, TLKDataAccess{lkdWrite});
  std::memcpy(p, bytes.data(), bytes.size());
  buffer.UnMap(p);
}

// The file's bytes, written-back blocks included.
std::vector<char> FileBytes(TLKFileBuffer& buffer) {
  buffer.Flush();
  return ReadFile(buffer.GetFileName());
}

TEST(FileBuffer, CopyToWholeFileMakesALargerDestinationIdenticalAndDropsItsMappedBlocks) {
  TempFolder dir;
  TLKFileBuffer src, dst;
  FillFile(src, 4096, 1);
  FillFile(dst, 10000, 100);
  // A block of the destination still mapped for writing: it must reach the
  // file before the copy, not over it afterwards.
  auto* held = static_cast<Byte*>(dst.Map(0, 64, TLKDataAccess{lkdWrite}));
  std::memset(held, 0xEE, 64);
  src.CopyTo(&dst, 0, 4096);
  EXPECT_EQ(dst.GetMapCount(), 0);
  dst.UnMapAll();
  EXPECT_EQ(dst.GetFileSize(), 4096);
  EXPECT_EQ(FileBytes(dst), Pattern(4096, 1));
}

TEST(FileBuffer, CopyToMovesOnlyTheRangeAndRefusesBadArguments) {
  TempFolder dir;
  TLKFileBuffer src;
  FillFile(src, 4096, 1);
  const std::vector<char> from = Pattern(4096, 1);
  struct Case {
    const char* what;
    bool toItself, toNothing;
    Int64 position, size;
    Int64 copiedFrom, copiedTo;  // the bytes of the destination that change
  } cases[] = {
      {"one byte", false, false, 7, 1, 7, 8},
      {"a short range well inside", false, false, 10, 5, 10, 15},
      {"the first bytes", false, false, 0, 16, 0, 16},
      {"the source's size from another position", false, false, 10, 4096, 10, 4096},
      {"a range past the source's end copies what there is", false, false, 4000, 1000, 4000, 4096},
      {"size 0", false, false, 0, 0, 0, 0},
      {"a negative size", false, false, 0, -5, 0, 0},
      {"a negative position", false, false, -1, 10, 0, 0},
      {"onto itself", true, false, 0, 4096, 0, 0},
      {"no destination", false, true, 0, 4096, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLKFileBuffer dst;
    FillFile(dst, 8192, 100);
    std::vector<char> expected = Pattern(8192, 100);
    std::copy(from.begin() + c.copiedFrom, from.begin() + c.copiedTo, expected.begin() + c.copiedFrom);
    EXPECT_NO_THROW(c.toItself ? dst.CopyTo(&dst, c.position, c.size)
                               : src.CopyTo(c.toNothing ? nullptr : &dst, c.position, c.size));
    EXPECT_EQ(FileBytes(dst), expected);
  }
}

TEST(Allocators, AutoAllocBothSidesOfTheLimitAligned) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{1048575}, size_t{1048576}, size_t{3000000}}) {
    void* p = LKAutoAlloc(size);
    ASSERT_NE(p, nullptr);
    // Blocks hold floats and doubles of the work rasters: keep them aligned.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << size;
    // Below 1 MB from the heap (not known to be zero), from 1 MB on from
    // system memory (zero).
    EXPECT_EQ(LKAutoAllocZeroed(p), size >= 1048576) << size;
    std::memset(p, 0x5A, size);
    LKAutoFree(p);
    EXPECT_EQ(p, nullptr);
  }
  void* nil = nullptr;
  LKAutoFree(nil);
  // A size whose header would wrap around is refused, not served small.
  for (size_t size : {SIZE_MAX, SIZE_MAX - 15}) EXPECT_THROW(LKAutoAlloc(size), EOutOfMemory) << size;

  void* s = LKSystemAlloc(4096);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(static_cast<Byte*>(s)[i], 0);  // zero-filled
  LKSystemFree(s);
  EXPECT_EQ(s, nullptr);
}

TEST(Allocators, LargeBlocksAreZeroFilledAndWritableToTheirEnd) {
  // Blocks from 32 MiB on are mapped whole on huge pages: every byte up to
  // the last is there and zero, and both free calls give the block back.
  // One byte past a whole number of huge pages needs one more of them.
  for (size_t size : {size_t{32} << 20, (size_t{32} << 20) + 1, (size_t{32} << 20) + 5, size_t{72000048}}) {
    void* s = LKSystemAlloc(size);
    ASSERT_NE(s, nullptr) << size;
    auto* b = static_cast<Byte*>(s);
    for (size_t i = 0; i < size; i += 4093) ASSERT_EQ(b[i], 0) << size << " at " << i;
    ASSERT_EQ(b[size - 1], 0) << size;
    std::memset(s, 0xA5, size);
    LKSystemFree(s);
    EXPECT_EQ(s, nullptr);

    void* a = LKAutoAlloc(size);
    ASSERT_NE(a, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u) << size;
    EXPECT_EQ(static_cast<Byte*>(a)[size - 1], 0) << size;
    std::memset(a, 0x5A, size);
    LKAutoFree(a);
    EXPECT_EQ(a, nullptr);
  }
}

TEST(Allocators, FreeMemoryIsPositiveAndFitsInteger) {
  const Integer m = LKGetFreeMemory();
  EXPECT_GT(m, 0);  // saturates instead of wrapping negative on big machines
}

// The run-time heap as the library sets it when it loads: a freed working
// block (a page's buffers in a save of many pages, a print's bands) stays
// in the heap for the next one instead of going back to the system and
// being faulted in again, while what a develop frees in bulk, and every
// block mapped on its own, still goes back. The sanitizers' allocator has
// no such settings.
TEST(Allocators, TheHeapKeepsFreedWorkingBlocksAndGivesBackTheRest) {
  if (sankit::AddressSanitizer()) GTEST_SKIP() << "the sanitizer's allocator";
  (void)LKGetFreeMemory();  // the library is loaded and its settings made
  constexpr size_t MiB = size_t{1} << 20;
  const auto heap = [] { return ::mallinfo2().arena; };
  // A block of a few megabytes at the heap's top, freed: it stays.
  void* block = std::malloc(4 * MiB);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 4 * MiB);
  const size_t holding = heap();
  std::free(block);
  EXPECT_GE(heap() + MiB, holding);
  // A hundred such blocks of a megabyte freed together: all but a few tens
  // of megabytes go back.
  const size_t before = heap();
  std::vector<void*> blocks;
  blocks.reserve(100);  // no list between the blocks, holding the heap's top
  for (int i = 0; i < 100; ++i) {
    blocks.push_back(std::malloc(MiB));
    std::memset(blocks.back(), 1, MiB);
  }
  EXPECT_GE(heap(), before + 80 * MiB);
  for (void* b : blocks) std::free(b);
  EXPECT_LE(heap(), before + 16 * MiB);
  // A block from the mapping threshold on is mapped on its own and given
  // back whole.
  const size_t mapped = ::mallinfo2().hblkhd;
  void* large = std::malloc(64 * MiB);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(::mallinfo2().hblkhd, mapped + 64 * MiB);
  std::free(large);
  EXPECT_EQ(::mallinfo2().hblkhd, mapped);
  // The thresholds stay where they were set: a block under 32 MiB comes
  // from the heap however large, one past it is mapped on its own, and a
  // heap block past 8 MiB freed at the heap's top goes back at once (a
  // sliding heap maps the first such block on its own and keeps the next,
  // freed, at its top).
  const struct {
    size_t size;
    bool mapped;
  } sizes[] = {{12 * MiB, false}, {20 * MiB, false}, {40 * MiB, true}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size);
    const size_t mappedBefore = ::mallinfo2().hblkhd;
    void* b = std::malloc(c.size);
    ASSERT_NE(b, nullptr);
    std::memset(b, 1, c.size);
    if (c.mapped)
      EXPECT_GE(::mallinfo2().hblkhd, mappedBefore + c.size);
    else
      EXPECT_EQ(::mallinfo2().hblkhd, mappedBefore);
    std::free(b);
    EXPECT_EQ(::mallinfo2().hblkhd, mappedBefore);
    EXPECT_LT(::mallinfo2().keepcost, 8 * MiB);
  }
}

}  // namespace
