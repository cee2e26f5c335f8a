#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "io/lkmarkers.h"

namespace {

using Bytes = std::vector<Byte>;

Bytes MarkersStreamBytes(TMemoryStream& s) {
  const auto* p = static_cast<const Byte*>(s.GetMemory());
  return Bytes(p, p + s.GetSize());
}

void MarkersFill(TMemoryStream& s, const Bytes& b) {
  s.Clear();
  if (!b.empty()) s.WriteBuffer(b.data(), static_cast<Int64>(b.size()));
  s.SetPosition(0);
}

String Payload(const TLKMarkerList& l, Integer i) {
  return String(reinterpret_cast<const char*>(l.GetMarkerData(i)), static_cast<std::size_t>(l.GetMarkerLength(i)));
}

void AppendInt(Bytes& b, Integer v) {
  const auto* p = reinterpret_cast<const Byte*>(&v);
  b.insert(b.end(), p, p + 4);
}

TEST(LKMarkerListTest, SortOrdersByCodeAndKeepsEqualCodesInSequence) {
  TLKMarkerList l;
  // Two APP1 blocks (EXIF, then XMP) and two APP2 chunks of one ICC
  // profile must stay in their order.
  const char* data[] = {"iptc", "jfif", "exif", "icc1", "xmp", "icc2", "comment"};
  const Byte codes[] = {0xED, 0xE0, 0xE1, 0xE2, 0xE1, 0xE2, 0xFE};
  for (int i = 0; i < 7; ++i) l.AddMarker(codes[i], data[i], static_cast<Integer>(std::strlen(data[i])));
  l.Sort();
  const Byte wantCodes[] = {0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xED, 0xFE};
  const char* wantData[] = {"jfif", "exif", "xmp", "icc1", "icc2", "iptc", "comment"};
  ASSERT_EQ(l.GetCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(l.GetMarkerType(i), wantCodes[i]) << i;
    EXPECT_EQ(Payload(l, i), wantData[i]) << i;
  }
  EXPECT_EQ(l.IndexOf(0xE1), 1);
  EXPECT_EQ(l.IndexOf(0xDB), -1);
}

TEST(LKMarkerListTest, PayloadAboveSegmentLimitIsRefused) {
  TLKMarkerList l;
  Bytes big(LKMaxMarkerPayload + 1, 0x55);
  EXPECT_EQ(l.AddMarker(0xE1, big.data(), LKMaxMarkerPayload + 1), -1);
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.AddMarker(0xE1, big.data(), LKMaxMarkerPayload), 0);
  EXPECT_EQ(l.GetMarkerLength(0), LKMaxMarkerPayload);
  EXPECT_FALSE(l.InsertMarker(0, big.data(), 0xE0, 65535));
  EXPECT_FALSE(l.SetMarker(0, 0xE2, big.data(), 65534));
  EXPECT_EQ(l.GetCount(), 1);
  EXPECT_EQ(l.GetMarkerType(0), 0xE1);
  EXPECT_EQ(l.GetMarkerLength(0), LKMaxMarkerPayload);
  EXPECT_EQ(l.AddMarker(0xE1, big.data(), -1), -1);
}

TEST(LKMarkerListTest, EditsAssignAndPayloadStream) {
  TLKMarkerList l;
  l.AddMarker(0xE0, "aa", 2);
  l.AddMarker(0xE2, "cc", 2);
  EXPECT_TRUE(l.InsertMarker(1, "bbb", 0xE1, 3));
  EXPECT_TRUE(l.SetMarker(2, 0xEE, "d", 1));
  EXPECT_EQ(Payload(l, 1), "bbb");
  EXPECT_EQ(l.GetMarkerType(2), 0xEE);
  TMemoryStream* s = l.GetMarkerStream(1);
  s->SetPosition(2);
  EXPECT_EQ(l.GetMarkerStream(1)->GetPosition(), 0);
  TLKMarkerList copy;
  copy.AddMarker(0xFE, "x", 1);
  copy.Assign(&l);
  l.DeleteMarker(0);
  ASSERT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(Payload(copy, 0), "aa");
  copy.Assign(nullptr);
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_THROW(l.DeleteMarker(5), EListError);
}

TEST(LKMarkerListTest, StreamFormIsByteExactAndRoundTrips) {
  TLKMarkerList l;
  l.AddMarker(0xED, "abc", 3);
  l.AddMarker(0xE0, nullptr, 0);
  TMemoryStream s;
  l.SaveToStream(&s);
  Bytes want = {0};
  AppendInt(want, 2);
  want.push_back(0xED);
  AppendInt(want, 3);
  want.insert(want.end(), {'a', 'b', 'c'});
  want.push_back(0xE0);
  AppendInt(want, 0);
  EXPECT_EQ(MarkersStreamBytes(s), want);

  s.SetPosition(0);
  TLKMarkerList back;
  back.AddMarker(0x01, "old", 3);
  back.LoadFromStream(&s);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetMarkerType(0), 0xED);
  EXPECT_EQ(Payload(back, 0), "abc");
  EXPECT_EQ(back.GetMarkerLength(1), 0);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST(LKMarkerListTest, HostileStreamsAreRefusedAndLeaveTheList) {
  TLKMarkerList l;
  l.AddMarker(0xE1, "payload", 7);
  l.AddMarker(0xE2, "xy", 2);
  TMemoryStream s;
  l.SaveToStream(&s);
  const Bytes good = MarkersStreamBytes(s);
  // Every proper prefix of a good stream is cut short.
  for (std::size_t n = 0; n < good.size(); ++n) {
    MarkersFill(s, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    TLKMarkerList t;
    t.AddMarker(0xFE, "keep", 4);
    EXPECT_THROW(t.LoadFromStream(&s), EReadError) << n;
    ASSERT_EQ(t.GetCount(), 1);
    EXPECT_EQ(Payload(t, 0), "keep");
  }
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b = {0};
    AppendInt(b, 0x7FFFFFFF);  // a count no stream of this size can hold
    cases.push_back({"huge count", b});
  }
  {
    Bytes b = {0};
    AppendInt(b, -1);
    cases.push_back({"negative count", b});
  }
  {
    Bytes b = {0};
    AppendInt(b, 1);
    b.push_back(0xE1);
    AppendInt(b, -5);
    cases.push_back({"negative length", b});
  }
  {
    Bytes b = {0};
    AppendInt(b, 1);
    b.push_back(0xE1);
    AppendInt(b, 70000);  // longer than a JPEG segment, although present
    b.resize(b.size() + 70000, 0);
    cases.push_back({"oversized payload", b});
  }
  for (const Case& c : cases) {
    MarkersFill(s, c.bytes);
    TLKMarkerList t;
    EXPECT_THROW(t.LoadFromStream(&s), EReadError) << c.name;
    EXPECT_EQ(t.GetCount(), 0) << c.name;
  }
}

TEST(LKIPTCInfoListTest, StandardBufferWithAndWithoutHeader) {
  TLKIPTCInfoList l;
  l.AddStringItem(2, 120, "abc");
  const Bytes plain = l.SaveToStandardBuffer(false);
  const Bytes wantPlain = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02, 0x1C, 0x02, 0x78, 0x00, 0x03, 'a', 'b', 'c', 0x00};
  EXPECT_EQ(plain, wantPlain);

  const Bytes withHeader = l.SaveToStandardBuffer(true);
  ASSERT_EQ(withHeader.size(), 34u);
  const char head[] = "Photoshop 3.0\0" "8BIM";
  EXPECT_EQ(std::memcmp(withHeader.data(), head, 18), 0);
  const Bytes rest(withHeader.begin() + 18, withHeader.end());
  const Bytes wantRest = {0x04, 0x04, 0, 0, 0, 0, 0, 8, 0x1C, 0x02, 0x78, 0x00, 0x03, 'a', 'b', 'c'};
  EXPECT_EQ(rest, wantRest);

  EXPECT_TRUE(TLKIPTCInfoList().SaveToStandardBuffer(true).empty());
}

TEST(LKIPTCInfoListTest, LongItemUsesExtendedLengthAndParsesBack) {
  TLKIPTCInfoList l;
  String big(40000, 'q');
  big[0] = 'A';
  big[39999] = 'Z';
  l.AddStringItem(2, 25, big);
  const Bytes b = l.SaveToStandardBuffer(false);
  ASSERT_GE(b.size(), 7u + 9u + 40000u);
  const Bytes itemHead(b.begin() + 7, b.begin() + 16);
  EXPECT_EQ(itemHead, (Bytes{0x1C, 0x02, 25, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40}));
  TLKIPTCInfoList back;
  back.LoadFromStandardBuffer(b.data(), static_cast<Integer>(b.size()));
  // The record-version item comes back too, then the long item.
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetDataSet(0), 0);
  EXPECT_EQ(back.GetStrings(1), big);
  EXPECT_FALSE(back.GetChangedSinceRead());
}

// Items below 32768 bytes take a 2-byte length, longer ones the extended
// form (0x80 0x04 and four bytes, big-endian); the resource header's size
// counts each item's header and bytes.
TEST(LKIPTCInfoListTest, LengthFormsAtTheirBoundaryAndInTheResourceSize) {
  struct Case {
    std::size_t n;
    Bytes head;  // the item's header after 0x1C, record and dataset
  } const cases[] = {
      {32767, {0x7F, 0xFF}},
      {32768, {0x80, 0x04, 0x00, 0x00, 0x80, 0x00}},
      {70000, {0x80, 0x04, 0x00, 0x01, 0x11, 0x70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TLKIPTCInfoList l;
    l.AddStringItem(2, 120, String(c.n, 'w'));
    const Bytes b = l.SaveToStandardBuffer(true);
    ASSERT_GE(b.size(), 29 + c.head.size());
    EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 29 + static_cast<std::ptrdiff_t>(c.head.size())), c.head);
    const std::size_t total = 3 + c.head.size() + c.n;
    EXPECT_EQ(Bytes(b.begin() + 22, b.begin() + 26),
              (Bytes{static_cast<Byte>(total >> 24), static_cast<Byte>(total >> 16), static_cast<Byte>(total >> 8),
                     static_cast<Byte>(total)}));
    TLKIPTCInfoList back;
    back.LoadFromStandardBuffer(b.data(), static_cast<Integer>(b.size()));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetStrings(0).size(), c.n);
  }
}

TEST(LKIPTCInfoListTest, RecordVersionItemIsSkippedOnWriteButParsed) {
  TLKIPTCInfoList l;
  l.AddStringItem(2, 0, "vv");
  l.AddStringItem(2, 5, "");  // empty items are not written either
  l.AddStringItem(2, 5, "title");
  const Bytes b = l.SaveToStandardBuffer(true);
  TLKIPTCInfoList back;
  back.LoadFromStandardBuffer(b.data(), static_cast<Integer>(b.size()));
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetStrings(0), "title");

  const Byte withVersion[] = {'x', 0x1C, 0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04};
  back.LoadFromStandardBuffer(withVersion, sizeof withVersion);
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetRecordNumber(0), 2);
  EXPECT_EQ(back.GetDataSet(0), 0);
  EXPECT_EQ(back.GetStrings(0), String("\x00\x04", 2));
}

TEST(LKIPTCInfoListTest, ChangedFlagFollowsEditsAndParsing) {
  TLKIPTCInfoList l;
  EXPECT_FALSE(l.GetChangedSinceRead());
  l.LoadFromStandardBuffer(nullptr, 0);
  EXPECT_TRUE(l.GetChangedSinceRead());
  EXPECT_EQ(l.GetCount(), 0);
  const Byte one[] = {0x1C, 0x02, 0x05, 0x00, 0x01, 'x'};
  l.LoadFromStandardBuffer(one, sizeof one);
  EXPECT_FALSE(l.GetChangedSinceRead());
  EXPECT_EQ(l.GetCount(), 1);

  l.AddStringItem(2, 10, "b");
  l.InsertStringItem(0, 2, 5, "text");
  EXPECT_EQ(l.GetDataSet(0), 5);
  EXPECT_EQ(l.GetStrings(0), "text");
  EXPECT_EQ(l.GetStrings(1), "x");
  EXPECT_EQ(l.IndexOf(2, 10), 2);
  EXPECT_EQ(l.GetStrings(7), "");
  EXPECT_EQ(l.GetStrings(-1), "");

  struct Edit {
    const char* name;
    std::function<void(TLKIPTCInfoList&)> run;
  };
  const Edit edits[] = {
      {"SetRecordNumber", [](TLKIPTCInfoList& x) { x.SetRecordNumber(0, 1); }},
      {"SetDataSet", [](TLKIPTCInfoList& x) { x.SetDataSet(0, 1); }},
      {"SetStrings", [](TLKIPTCInfoList& x) { x.SetStrings(0, "y"); }},
      {"AddBufferItem", [](TLKIPTCInfoList& x) { x.AddBufferItem(2, 1, "z", 1); }},
      {"DeleteItem", [](TLKIPTCInfoList& x) { x.DeleteItem(0); }},
      {"Clear", [](TLKIPTCInfoList& x) { x.Clear(); }},
      {"Assign", [](TLKIPTCInfoList& x) { TLKIPTCInfoList o; x.Assign(&o); }},
  };
  for (const Edit& e : edits) {
    TLKIPTCInfoList x;
    x.LoadFromStandardBuffer(one, sizeof one);
    ASSERT_FALSE(x.GetChangedSinceRead());
    e.run(x);
    EXPECT_TRUE(x.GetChangedSinceRead()) << e.name;
  }
}

// An item goes in at its index, the end included; an index outside the
// list is refused and leaves it as it was.
TEST(LKIPTCInfoListTest, InsertsGoAtTheirIndexAndOnlyWithinTheList) {
  TLKIPTCInfoList l;
  l.AddStringItem(2, 5, "a");
  l.AddStringItem(2, 6, "b");
  l.InsertStringItem(1, 2, 7, "mid");
  l.InsertStringItem(3, 2, 8, "end");
  ASSERT_EQ(l.GetCount(), 4);
  const char* order[] = {"a", "mid", "b", "end"};
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(l.GetStrings(i), order[i]) << i;
  for (const Integer bad : {5, -1}) {
    EXPECT_THROW(l.InsertStringItem(bad, 2, 9, "x"), EListError) << bad;
    EXPECT_EQ(l.GetCount(), 4) << bad;
  }
}

// A marker of one byte keeps its byte.
TEST(LKMarkerListTest, AOneByteMarkerKeepsItsByte) {
  TLKMarkerList l;
  l.AddMarker(0xE1, "z", 1);
  EXPECT_EQ(l.GetMarkerLength(0), 1);
  EXPECT_EQ(Payload(l, 0), "z");
}

TEST(LKIPTCInfoListTest, HostileStandardBuffersStopQuietly) {
  TLKIPTCInfoList l;
  l.AddStringItem(2, 5, "first");
  l.AddStringItem(2, 120, String(40000, 'c'));
  const Bytes good = l.SaveToStandardBuffer(true);
  // Any cut keeps a prefix of the items and never reads past the end.
  for (std::size_t n = 0; n <= good.size(); n += (n < 64 ? 1 : 997)) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    TLKIPTCInfoList t;
    t.LoadFromStandardBuffer(cut.data(), static_cast<Integer>(cut.size()));
    EXPECT_LE(t.GetCount(), 2);
    if (t.GetCount() >= 1) EXPECT_EQ(t.GetStrings(0), "first");
  }
  // An extended length is a signed number whose size is its absolute value
  // (-1 is one byte); the smallest one has no such value in 32 bits and
  // ends the parse without a negative size or a huge allocation.
  const Byte minusOne[] = {0x1C, 0x02, 0x05, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
  TLKIPTCInfoList t;
  t.LoadFromStandardBuffer(minusOne, sizeof minusOne);
  ASSERT_EQ(t.GetCount(), 1);
  EXPECT_EQ(t.GetStrings(0), "a");
  const Byte smallest[] = {0x1C, 0x02, 0x05, 0x80, 0x04, 0x80, 0x00, 0x00, 0x00, 'a', 'b'};
  t.LoadFromStandardBuffer(smallest, sizeof smallest);
  EXPECT_EQ(t.GetCount(), 0);
  const Byte shortLen[] = {0x1C, 0x02, 0x05, 0x00, 0x09, 'a'};
  t.LoadFromStandardBuffer(shortLen, sizeof shortLen);
  EXPECT_EQ(t.GetCount(), 0);
}

TEST(LKIPTCInfoListTest, StreamFormRoundTripsAndRefusesBadCounts) {
  TLKIPTCInfoList l;
  l.AddStringItem(2, 5, "title");
  l.AddBufferItem(1, 90, "\x1b%G", 3);
  TMemoryStream s;
  l.SaveToStream(&s);
  Bytes want;
  AppendInt(want, 0);
  AppendInt(want, 2);
  AppendInt(want, 2);
  AppendInt(want, 5);
  AppendInt(want, 5);
  want.insert(want.end(), {'t', 'i', 't', 'l', 'e'});
  AppendInt(want, 1);
  AppendInt(want, 90);
  AppendInt(want, 3);
  want.insert(want.end(), {0x1b, '%', 'G'});
  EXPECT_EQ(MarkersStreamBytes(s), want);

  s.SetPosition(0);
  TLKIPTCInfoList back;
  back.LoadFromStream(&s);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetStrings(1), "\x1b%G");
  EXPECT_TRUE(back.GetChangedSinceRead());

  for (std::size_t n = 0; n < want.size(); ++n) {
    MarkersFill(s, Bytes(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n)));
    TLKIPTCInfoList t;
    t.AddStringItem(9, 9, "keep");
    EXPECT_THROW(t.LoadFromStream(&s), EReadError) << n;
    EXPECT_EQ(t.GetStrings(0), "keep");
  }
  Bytes huge;
  AppendInt(huge, 0);
  AppendInt(huge, 0x10000000);
  MarkersFill(s, huge);
  EXPECT_THROW(back.LoadFromStream(&s), EReadError);
  EXPECT_EQ(back.GetCount(), 2);
}

// A resource of a JPEG's resource block: "8BIM", its id, an empty name, its
// size and its data, padded to an even length.
Bytes MarkersResource(unsigned Id, const Bytes& Data) {
  Bytes r = {'8', 'B', 'I', 'M', static_cast<Byte>(Id >> 8), static_cast<Byte>(Id), 0, 0};
  const std::size_t n = Data.size();
  for (int shift : {24, 16, 8, 0}) r.push_back(static_cast<Byte>(n >> shift));
  r.insert(r.end(), Data.begin(), Data.end());
  if (n % 2 != 0) r.push_back(0);
  return r;
}

// The new items take the IPTC resource's place; items of an odd length are
// padded like any resource, so a reader finds the resources after them, and
// the block reads back as it was written.
TEST(LKIPTCResourceTest, ReplacedItemsArePaddedAndTheBlockReadsBack) {
  const Bytes head = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  const Bytes resolution = MarkersResource(0x03ED, {0, 0x48, 0, 0, 0, 1, 0, 1, 0, 0x48, 0, 0, 0, 1, 0, 1});
  const Bytes note = MarkersResource(0x0428, {'n', 'o', 't', 'e', 0x1C});
  const Bytes oldIptc = MarkersResource(0x0404, {0x1C, 0x02, 0x78, 0x00, 0x03, 'o', 'l', 'd'});
  auto block = [&](const std::vector<Bytes>& Resources) {
    Bytes b = head;
    for (const Bytes& r : Resources) b.insert(b.end(), r.begin(), r.end());
    return b;
  };
  struct Case {
    const char* name;
    std::vector<Bytes> before;  // the block's resources
    String text;                // the caption written
    std::size_t at;             // where the new IPTC resource goes among the others
  } const cases[] = {
      {"odd items before others", {oldIptc, resolution, note}, "abcd", 0},
      {"odd items between others", {resolution, oldIptc, note}, "abcd", 1},
      {"odd items last", {resolution, note, oldIptc}, "abcd", 2},
      {"odd items added to a block without them", {resolution, note}, "abcd", 2},
      {"even items before others", {oldIptc, resolution, note}, "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLKIPTCInfoList iptc;
    iptc.AddStringItem(2, 120, c.text);
    Bytes items = {0x1C, 0x02, 0x78, 0x00, static_cast<Byte>(c.text.size())};
    items.insert(items.end(), c.text.begin(), c.text.end());
    std::vector<Bytes> others;
    for (const Bytes& r : c.before)
      if (r != oldIptc) others.push_back(r);
    std::vector<Bytes> after = others;
    after.insert(after.begin() + static_cast<std::ptrdiff_t>(c.at), MarkersResource(0x0404, items));
    const Bytes in = block(c.before);
    const Bytes out = LKReplaceIptcResource(in.data(), static_cast<Integer>(in.size()), iptc);
    EXPECT_EQ(out, block(after));
    TLKIPTCInfoList back;
    back.LoadFromStandardBuffer(out.data(), static_cast<Integer>(out.size()));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetStrings(0), c.text);
    // Written again the block stays as it is; emptied, it keeps every other
    // resource whole, the ones after the items included.
    EXPECT_EQ(LKReplaceIptcResource(out.data(), static_cast<Integer>(out.size()), iptc), out);
    EXPECT_EQ(LKReplaceIptcResource(out.data(), static_cast<Integer>(out.size()), TLKIPTCInfoList()), block(others));
  }
}

// The resources around the items come out whole and sound: one whose
// padding byte the block lacks at its end gets it, one cut short by the
// block's end keeps the bytes that are there with a size saying so, and
// a block that is not a resource block gives nothing.
TEST(LKIPTCResourceTest, OtherResourcesComeOutWholeAndPadded) {
  const Bytes head = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  const Bytes oldIptc = MarkersResource(0x0404, {0x1C, 0x02, 0x78, 0x00, 0x03, 'o', 'l', 'd'});
  const Bytes resourceHead = {'8', 'B', 'I', 'M', 0x04, 0x28, 0, 0};
  auto claimed = [&](Byte Size, const Bytes& Data) {
    Bytes r = resourceHead;
    r.insert(r.end(), {0, 0, 0, Size});
    r.insert(r.end(), Data.begin(), Data.end());
    return r;
  };
  struct Case {
    const char* name;
    Bytes last;  // the block's last resource as stored
    Bytes kept;  // as it comes out
  } const cases[] = {
      {"odd, its padding byte missing", claimed(3, {1, 2, 3}), MarkersResource(0x0428, {1, 2, 3})},
      {"odd and padded", MarkersResource(0x0428, {1, 2, 3}), MarkersResource(0x0428, {1, 2, 3})},
      {"cut short to an odd length", claimed(10, {1, 2, 3}), MarkersResource(0x0428, {1, 2, 3})},
      {"cut short to an even length", claimed(10, {1, 2, 3, 4}), MarkersResource(0x0428, {1, 2, 3, 4})},
      {"cut short to two bytes", claimed(10, {1, 2}), MarkersResource(0x0428, {1, 2})},
      {"even, ending the block", claimed(2, {1, 2}), MarkersResource(0x0428, {1, 2})},
  };
  TLKIPTCInfoList iptc;
  iptc.AddStringItem(2, 120, "new");
  const Bytes items = {0x1C, 0x02, 0x78, 0x00, 0x03, 'n', 'e', 'w'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in = head;
    in.insert(in.end(), oldIptc.begin(), oldIptc.end());
    in.insert(in.end(), c.last.begin(), c.last.end());
    Bytes want = head;
    const Bytes newIptc = MarkersResource(0x0404, items);
    want.insert(want.end(), newIptc.begin(), newIptc.end());
    want.insert(want.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(LKReplaceIptcResource(in.data(), static_cast<Integer>(in.size()), iptc), want);
  }
  const Byte notABlock[] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '2', '.', '0', 0, '8', 'B', 'I', 'M'};
  EXPECT_TRUE(LKReplaceIptcResource(notABlock, sizeof notABlock, iptc).empty());
}

// Where the parse of a standard buffer starts and stops: after any prefix
// at the first 0x1C (the last of a run), never at an item whose header
// ends the buffer, and an empty buffer keeps the list's changed flag.
TEST(LKIPTCInfoListTest, ParseStartsAtTheFirstItemAndStopsAtTheBuffersEnd) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<String> read;
  } const cases[] = {
      {"a prefix of other bytes", {'a', 'b', 0x1C, 0x02, 0x05, 0x00, 0x01, 'x'}, {"x"}},
      {"a run of 0x1C before the item", {'a', 0x1C, 0x1C, 0x1C, 0x02, 0x05, 0x00, 0x01, 'x'}, {"x"}},
      {"no item at all", {'a', 'b', 'c'}, {}},
      {"one byte", {0x1C}, {}},
      {"an empty item ending the buffer", {0x1C, 0x02, 0x05, 0x00, 0x00}, {}},
      {"an empty item before another", {0x1C, 0x02, 0x05, 0x00, 0x00, 0x1C, 0x02, 0x06, 0x00, 0x01, 'x'}, {"", "x"}},
      {"an empty extended item ending the buffer", {0x1C, 0x02, 0x05, 0x80, 0x04, 0x00, 0x00, 0x00, 0x00}, {""}},
      {"an extended header cut short", {0x1C, 0x02, 0x05, 0x80, 0x04, 0x00, 0x00, 0x00}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLKIPTCInfoList l;
    l.AddStringItem(2, 1, "before");
    l.LoadFromStandardBuffer(c.bytes.data(), static_cast<Integer>(c.bytes.size()));
    ASSERT_EQ(l.GetCount(), static_cast<Integer>(c.read.size()));
    for (std::size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(l.GetStrings(static_cast<Integer>(i)), c.read[i]);
    EXPECT_FALSE(l.GetChangedSinceRead());
  }
  // No bytes, or no buffer: the list is emptied and stays changed.
  const Byte some[] = {0x1C, 0x02, 0x05, 0x00, 0x01, 'x'};
  for (const Byte* buffer : {some, static_cast<const Byte*>(nullptr)}) {
    TLKIPTCInfoList l;
    l.AddStringItem(2, 1, "before");
    l.LoadFromStandardBuffer(buffer, buffer ? 0 : static_cast<Integer>(sizeof some));
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_TRUE(l.GetChangedSinceRead());
  }
}

}  // namespace
