/*
 * Tests of the list classes, the byte array, the string-stream helpers and two streams. Each test
 * builds an object, runs a sequence of calls and checks items, change flags, capacities or exact
 * byte forms. Most also check the edge cases: indices out of range, negative sizes and counts,
 * null streams, and malformed input that must throw while leaving the target as it was.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/lklists.h"

namespace {

// Copies GetSize bytes from the start of the stream's memory, whatever the current position, so
// tests can compare the exact written form.
std::vector<Byte> ListBytes(TMemoryStream& s) {
  const auto* p = static_cast<const Byte*>(s.GetMemory());
  return std::vector<Byte>(p, p + s.GetSize());
}

// The caller owns the returned stream; the tests wrap it in unique_ptr. An empty vector skips the
// write, and the seek back to 0 lets a reader start at the first byte.
TMemoryStream* StreamOf(const std::vector<Byte>& bytes) {
  auto* s = new TMemoryStream;
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  s->Seek(0, soBeginning);
  return s;
}

// Out-of-range SetItem and Delete are silently ignored, and Insert past the count appends. GetItem
// past the end and a negative Insert index throw EListError instead.
TEST(LKListTest, IntegerListItemsAndChangeFlags) {
  TLKIntegerList list;
  EXPECT_EQ(list.GetItemSize(), 4);
  EXPECT_TRUE(list.GetChanges().Empty());
  EXPECT_EQ(list.Add(5), 0);
  EXPECT_EQ(list.GetChanges(), TLKListChanges({lklItems}));

  list.SetItem(3, 7);  // beyond the count: nothing
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetItem(0), 5);
  EXPECT_EQ(list.IndexOf(6), -1);
  list.Delete(-1);
  list.Delete(1);
  EXPECT_EQ(list.GetCount(), 1);
  list.Insert(5, 9);  // beyond the count: appends
  list.Insert(0, 1);
  list.Insert(1, 3);
  std::vector<Integer> items;
  for (Integer i = 0; i < list.GetCount(); ++i) items.push_back(list.GetItem(i));
  // Traced: Insert(5, 9) on {5} gives {5, 9}, Insert(0, 1) gives {1, 5, 9}, and Insert(1, 3) gives
  // {1, 3, 5, 9}.
  EXPECT_EQ(items, (std::vector<Integer>{1, 3, 5, 9}));
  EXPECT_EQ(list.IndexOf(9), 3);
  // Removing 3 leaves {1, 5, 9}, so index 3 is now past the end and GetItem(3) throws.
  list.Delete(1);
  EXPECT_EQ(list.GetItem(1), 5);
  EXPECT_THROW(list.GetItem(3), EListError);
  EXPECT_THROW(list.Insert(-1, 0), EListError);

  list.SetRangeMin(0);
  EXPECT_EQ(list.GetChanges(), TLKListChanges({lklItems, lklRange}));
  list.SetCurrentValue(list.GetCurrentValue());  // the same value still counts as a change
  EXPECT_EQ(list.GetChanges(), TLKListChanges({lklItems, lklRange, lklCurrentValue}));

  list.SetRangeMax(10);
  list.SetRangeStep(2);
  // Clear resets the items, the range values and the change flags, but not the item size.
  list.Clear();
  EXPECT_TRUE(list.GetChanges().Empty());
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetRangeMax(), 0);
  EXPECT_EQ(list.GetRangeStep(), 0);
  EXPECT_EQ(list.GetItemSize(), 4);

  // Only lklItems is recorded, because Clear emptied the flags just before.
  list.SetCount(3);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetChanges(), TLKListChanges({lklItems}));
  EXPECT_THROW(list.SetCount(-1), EListError);
}

// IndexOf matches on the item bytes: -0.0 and 0.0 compare equal as doubles but differ in their
// sign bit, so only -0.0 is found.
TEST(LKListTest, DoubleListComparesBytesExactly) {
  TLKDoubleList list;
  EXPECT_EQ(list.GetItemSize(), 8);
  list.Add(-0.0);
  list.Add(2.5);
  EXPECT_EQ(list.IndexOf(0.0), -1);
  EXPECT_EQ(list.IndexOf(-0.0), 0);
  EXPECT_EQ(list.IndexOf(2.5), 1);
}

// Assign copies the items, range, current value and change flags; a null source or the list itself
// leaves the list unchanged.
TEST(LKListTest, AssignCopiesItemsRangeAndFlags) {
  TLKDoubleList src;
  src.Add(1.5);
  src.Add(2.5);
  src.SetRangeMin(-1);
  src.SetRangeMax(4);
  src.SetRangeStep(0.5);
  src.SetCurrentValue(2);

  TLKDoubleList dst;
  dst.Add(9);
  dst.Assign(&src);
  EXPECT_EQ(dst.GetCount(), 2);
  EXPECT_EQ(dst.GetItem(1), 2.5);
  EXPECT_EQ(dst.GetRangeMin(), -1);
  EXPECT_EQ(dst.GetRangeStep(), 0.5);
  EXPECT_EQ(dst.GetCurrentValue(), 2);
  EXPECT_EQ(dst.GetChanges(), src.GetChanges());
  dst.Assign(nullptr);
  dst.Assign(&dst);
  EXPECT_EQ(dst.GetCount(), 2);

  // Another class: the items come across, then the cast fails.
  TLKIntegerList ints;
  // The count of 2 after the throw shows the items were already copied when the exception was
  // raised.
  EXPECT_THROW(ints.Assign(&src), EConvertError);
  EXPECT_EQ(ints.GetCount(), 2);
}

// Records are copied in from the pointers given, and IndexOf compares whole records, so a after
// being overwritten by d is no longer found.
TEST(LKListTest, RecordList) {
  struct Rec { Integer x, y; };
  TLKRecordList list(sizeof(Rec));
  EXPECT_EQ(list.GetItemSize(), 8);
  const Rec a{1, 2}, b{3, 4}, c{5, 6};
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&c), 1);
  list.Insert(1, &b);
  EXPECT_EQ(list.IndexOf(&c), 2);
  const Rec d{7, 8};
  list.SetItem(0, &d);
  Rec got;
  std::memcpy(&got, list.GetItem(0), sizeof got);
  EXPECT_EQ(got.x, 7);
  EXPECT_EQ(list.IndexOf(&a), -1);
  EXPECT_THROW(list.GetItem(3), EListError);
  EXPECT_THROW(TLKRecordList(-1), EListError);
}

TEST(LKListTest, BaseOperationsWorkOnWholeRecordsOfAnySize) {
  using Rec = std::array<Byte, 3>;  // an odd size: no alignment to lean on
  TLKRecordList list(sizeof(Rec));
  const auto items = [&] {
    std::vector<Rec> v;
    for (Integer i = 0; i < list.GetCount(); ++i) {
      Rec r;
      std::memcpy(r.data(), list.BaseGetItem(i), sizeof r);
      v.push_back(r);
    }
    return v;
  };
  const Rec a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, d{10, 11, 12};
  list.InsertItem(0, &b);    // into an empty list: appended
  list.InsertItem(0, &a);    // before the first
  list.InsertItem(9, &d);    // beyond the count: appended
  list.InsertItem(2, &c);    // between b and d
  list.InsertItem(1, &d);    // a second d, before b
  EXPECT_EQ(items(), (std::vector<Rec>{a, d, b, c, d}));
  EXPECT_TRUE(list.GetChanges().Contains(lklItems));
  EXPECT_THROW(list.InsertItem(-1, &a), EListError);

  EXPECT_EQ(list.IndexOfItem(&d), 1);  // the first of equal records
  EXPECT_EQ(list.IndexOfItem(&c), 3);
  const Rec none{1, 2, 4};
  EXPECT_EQ(list.IndexOfItem(&none), -1);

  // Flags are cleared first so that the ignored out-of-range sets can be seen to record nothing.
  list.SetChanges(TLKListChanges());
  list.BaseSetItem(5, &a);   // at the count: ignored, nothing recorded
  list.BaseSetItem(-1, &a);
  EXPECT_EQ(items(), (std::vector<Rec>{a, d, b, c, d}));
  EXPECT_FALSE(list.GetChanges().Contains(lklItems));
  list.BaseSetItem(4, &a);
  EXPECT_EQ(items(), (std::vector<Rec>{a, d, b, c, a}));
  EXPECT_TRUE(list.GetChanges().Contains(lklItems));
  EXPECT_EQ(list.IndexOfItem(&d), 1);
  EXPECT_THROW(list.BaseGetItem(5), EListError);
}

// Each sequence starts from a new array with capacity 8192. The expected numbers follow one rule:
// growing past the capacity gives size + 8192, and shrinking reallocates only when size + 8192
// falls below the capacity. For example, 8999 + 8192 = 17191 < 17192 reallocates, while 10000 +
// 8192 = 18192 keeps the 17192 block.
TEST(LKByteArrayTest, GrowsAndShrinksInSteps) {
  struct Step { Integer size, capacity; };
  const std::vector<std::vector<Step>> sequences = {
      {{100000, 108192}, {10, 8202}},
      {{9000, 17192}, {9000, 17192}, {8999, 17191}},
      {{8192, 8192}, {0, 8192}},  // a new array never reallocates up to one step
      {{8193, 16385}, {8193, 16385}, {8194, 16385}, {8193, 16385}},
      {{9000, 17192}, {12000, 17192}, {10000, 17192}},  // shrinking within a step keeps the block
  };
  for (const auto& seq : sequences) {
    TLKByteArray a;
    EXPECT_EQ(a.GetCapacity(), 8192);
    for (const Step& s : seq) {
      a.SetSize(s.size);
      EXPECT_EQ(a.GetSize(), s.size);
      EXPECT_EQ(a.GetCapacity(), s.capacity) << "after SetSize(" << s.size << ")";
    }
  }
  // The first 10 bytes must survive the shrink from 100000 to 10, which reallocates to 8202.
  TLKByteArray a;
  a.SetSize(100000);
  for (Integer i = 0; i < 10; ++i) a.GetData()[i] = static_cast<Byte>(i + 1);
  a.SetSize(10);
  EXPECT_EQ(a.GetData()[9], 10);  // the kept bytes survive the reallocation
  TLKByteArray single;
  single.SetSize(1);
  single.GetData()[0] = 7;
  single.SetSize(9000);  // past the first block
  EXPECT_EQ(single.GetData()[0], 7);
  EXPECT_THROW(a.SetSize(-1), EListError);
  // The largest Integer size is refused with EOutOfMemory rather than attempted.
  EXPECT_THROW(a.SetSize(2147483647), EOutOfMemory);

  TLKByteArray bytes;
  // 20000 single-byte appends cross two capacity steps; each byte is i truncated to 8 bits, and
  // Clear returns the capacity to 8192.
  for (int i = 0; i < 20000; ++i) bytes.AddByte(static_cast<Byte>(i));
  EXPECT_EQ(bytes.GetSize(), 20000);
  EXPECT_EQ(bytes.GetData()[19999], static_cast<Byte>(19999));
  bytes.Clear();
  EXPECT_EQ(bytes.GetSize(), 0);
  EXPECT_EQ(bytes.GetCapacity(), 8192);
}

// The stream sits at offset 2 of 12, so a request for 1000 yields only the 10 remaining bytes,
// appended after 0xAA. An exhausted stream, a negative count and a null stream each return 0 and
// leave the size alone.
TEST(LKByteArrayTest, AppendFromStreamTakesWhatArrives) {
  std::unique_ptr<TMemoryStream> s(StreamOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  s->Seek(2, soBeginning);
  TLKByteArray a;
  a.AddByte(0xAA);
  EXPECT_EQ(a.AppendFromStream(s.get(), 1000), 10);
  EXPECT_EQ(a.GetSize(), 11);
  EXPECT_EQ(a.GetData()[0], 0xAA);
  EXPECT_EQ(a.GetData()[1], 3);
  EXPECT_EQ(a.GetData()[10], 12);
  EXPECT_EQ(a.GetCapacity(), 8192);  // a huge count does not grow the block
  EXPECT_EQ(a.AppendFromStream(s.get(), 5), 0);
  EXPECT_EQ(a.AppendFromStream(s.get(), -5), 0);
  EXPECT_EQ(a.AppendFromStream(nullptr, 5), 0);
  EXPECT_EQ(a.GetSize(), 11);
}

// A string is written as a 4-byte little-endian length followed by its bytes, with no terminator,
// so an embedded zero survives. A list is a 4-byte count followed by each string in that form.
// Loading replaces the earlier contents ("old") and leaves the position at the end.
TEST(LKStringStreamTest, ByteExactForm) {
  TMemoryStream s;
  SaveStringToStream(&s, "");
  SaveStringToStream(&s, "ab");
  EXPECT_EQ(ListBytes(s), (std::vector<Byte>{0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}));

  TMemoryStream l;
  TStringList empty;
  SaveStringListToStream(&l, &empty);
  EXPECT_EQ(ListBytes(l), (std::vector<Byte>{0, 0, 0, 0}));

  TMemoryStream m;
  TStringList list;
  list.Add("x");
  list.Add("");
  list.Add(std::string("y\0z", 3));
  SaveStringListToStream(&m, &list);
  EXPECT_EQ(ListBytes(m), (std::vector<Byte>{3, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 0, 3, 0, 0, 0, 'y', 0, 'z'}));

  m.Seek(0, soBeginning);
  TStringList back;
  back.Add("old");
  LoadStringListFromStream(&m, &back);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Strings(0), "x");
  EXPECT_EQ(back.Strings(1), "");
  EXPECT_EQ(back.Strings(2), std::string("y\0z", 3));
  EXPECT_EQ(m.GetPosition(), m.GetSize());

  s.Seek(0, soBeginning);
  String a = "old", b;
  LoadStringFromStream(&s, a);
  LoadStringFromStream(&s, b);
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "ab");
}

TEST(LKStringStreamTest, ReadersRefuseCountsBeyondTheStream) {
  struct Case { const char* name; std::vector<Byte> bytes; };
  // Each of these once made a reader allocate or read past what was there.
  const Case strings[] = {
      {"no length", {}},
      {"short length", {5, 0}},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"length past the end", {5, 0, 0, 0, 'a', 'b'}},
      {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
  };
  // Each bad length must throw EReadError and leave the target string at "kept"; the huge case
  // claims 0x7FFFFFFF bytes but holds one.
  for (const auto& c : strings) {
    std::unique_ptr<TMemoryStream> s(StreamOf(c.bytes));
    String text = "kept";
    EXPECT_THROW(LoadStringFromStream(s.get(), text), EReadError) << c.name;
    EXPECT_EQ(text, "kept") << c.name;
  }
  const Case lists[] = {
      {"no count", {1, 0}},
      {"negative count", {0xFE, 0xFF, 0xFF, 0xFF}},
      {"count past the end", {3, 0, 0, 0, 0, 0, 0, 0}},
      {"huge count", {0xFF, 0xFF, 0xFF, 0x7F}},
      {"bad string inside", {2, 0, 0, 0, 1, 0, 0, 0, 'x', 9, 0, 0, 0, 'y'}},
  };
  // In "bad string inside" the first string is valid, yet the list still holds only "kept", so a
  // failed load changes none of the list.
  for (const auto& c : lists) {
    std::unique_ptr<TMemoryStream> s(StreamOf(c.bytes));
    TStringList list;
    list.Add("kept");
    EXPECT_THROW(LoadStringListFromStream(s.get(), &list), EReadError) << c.name;
    ASSERT_EQ(list.Count(), 1) << c.name;
    EXPECT_EQ(list.Strings(0), "kept");
  }
}

// The stream tracks a position and a size but stores nothing: Read reports the count without
// touching the buffer. soEnd subtracts the offset, so 100 - 10 = 90 and 120 - 500 = -380. An
// unknown origin leaves the position as it was, and a negative or overflowing write returns 0.
TEST(LKNulStreamTest, CountsWithoutStoring) {
  TNulStream s;
  std::vector<Byte> buf(100, 0x5A);
  EXPECT_EQ(s.Write(buf.data(), 100), 100);
  EXPECT_EQ(s.Seek(0, soEnd), 100);
  EXPECT_EQ(s.Seek(10, soEnd), 90);  // counts backwards from the end
  EXPECT_EQ(s.Seek(50, soBeginning), 50);
  EXPECT_EQ(s.GetSize(), 100);
  EXPECT_EQ(s.Read(buf.data(), 10), 10);
  EXPECT_EQ(buf, std::vector<Byte>(100, 0x5A));
  EXPECT_EQ(s.GetPosition(), 60);
  EXPECT_EQ(s.Seek(60, soCurrent), 120);  // seeking past the end raises the size
  EXPECT_EQ(s.GetSize(), 120);
  EXPECT_EQ(s.Seek(500, soEnd), -380);  // from the end the size stays
  EXPECT_EQ(s.GetSize(), 120);
  EXPECT_EQ(s.Seek(3, static_cast<TSeekOrigin>(9)), -380);
  EXPECT_EQ(s.Write(buf.data(), -4), 0);
  EXPECT_EQ(s.GetPosition(), -380);
  EXPECT_EQ(s.Seek(std::numeric_limits<Int64>::max(), soBeginning), std::numeric_limits<Int64>::max());
  EXPECT_EQ(s.Write(buf.data(), 1), 0);  // would overflow: refused
}

// The stream reads the caller's block but never writes it: Write returns 0 and SetSize is ignored.
// Seek(-2, soEnd) gives 6 - 2 = 4, so the next read of 4 returns only bytes 5 and 6.
TEST(LKMemStreamTest, ReadOnlyViewOfCallerMemory) {
  Byte block[6] = {1, 2, 3, 4, 5, 6};
  TLKMemStream s(block, sizeof block);
  EXPECT_EQ(s.GetSize(), 6);
  Byte out[4] = {};
  EXPECT_EQ(s.Read(out, 4), 4);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(s.Seek(-2, soEnd), 4);  // the platform's rule: size + offset
  EXPECT_EQ(s.Read(out, 4), 2);
  EXPECT_EQ(out[1], 6);
  const Byte zeros[3] = {};
  s.Seek(0, soBeginning);
  EXPECT_EQ(s.Write(zeros, 3), 0);
  s.SetSize(1);
  EXPECT_EQ(s.GetSize(), 6);
  EXPECT_EQ(block[0], 1);

  // A null block gives an empty stream whatever size is passed.
  TLKMemStream none(nullptr, 10);
  EXPECT_EQ(none.GetSize(), 0);
  EXPECT_EQ(none.Read(out, 4), 0);
}

}  // namespace
