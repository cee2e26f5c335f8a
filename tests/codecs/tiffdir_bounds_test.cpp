// Values of TIFF entries are sized from their declared count only once the
// data is known to be in the stream: a small block whose string and array
// entries each claim a megabyte allocates nothing of that size.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/lktiffdir.h"
#include "platform/classes.h"

#include "tests/common/sanitizer_kit.h"

namespace {

std::atomic<bool> gTracking{false};
std::atomic<size_t> gLargest{0};
void OnMalloc(const volatile void*, size_t size) {
  if (!gTracking.load(std::memory_order_relaxed)) return;
  size_t seen = gLargest.load(std::memory_order_relaxed);
  while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
  }
}
void OnFree(const volatile void*) {}

// "II", one directory at 8 with entries of type Type and Count values at
// offset 26, then a few bytes.
std::vector<Byte> Claiming(Word Type, Cardinal Count) {
  std::vector<Byte> b = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
  auto entry = [&](Word Tag) {
    const Byte e[12] = {Byte(Tag), Byte(Tag >> 8), Byte(Type), Byte(Type >> 8), Byte(Count), Byte(Count >> 8),
                        Byte(Count >> 16), Byte(Count >> 24), 50, 0, 0, 0};
    b.insert(b.end(), e, e + 12);
  };
  entry(270);
  entry(305);
  entry(315);
  b.insert(b.end(), {0, 0, 0, 0});
  b.resize(b.size() + 300, 'x');
  return b;
}

TEST(TIFFValueBounds, DeclaredSizesPastTheStreamAreNotAllocated) {
  static const bool installed = sankit::InstallAllocationHooks(OnMalloc, OnFree);
  if (!installed) GTEST_SKIP() << "allocation sizes are tracked under AddressSanitizer only";
  for (Word type : {Word(2), Word(1), Word(3)}) {
    SCOPED_TRACE(type);
    const std::vector<Byte> bytes = Claiming(type, 1000000);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), Integer(bytes.size()));
    s.Seek(0, soBeginning);
    TTIFFEnv env;
    Integer count = 0;
    ASSERT_TRUE(TIFFLoadTags(&s, count, 0, env));
    gLargest = 0;
    gTracking = true;
    String text = "kept";
    std::u16string wide = u"kept";
    std::vector<Byte> raw;
    std::vector<Integer> values;
    TIFFReadString(env, 270, text);
    TIFFReadWideString(env, 305, wide);
    TIFFReadRawData(env, 315, raw);
    TIFFReadArrayIntegers(env, values, 315);
    gTracking = false;
    EXPECT_LT(gLargest.load(), size_t{65536});
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(raw.empty());
    EXPECT_TRUE(values.empty());
    TIFFFreeTags(env);
  }
}

}  // namespace

#undef LK_TRACK_ALLOCATIONS
#undef LK_ASAN
