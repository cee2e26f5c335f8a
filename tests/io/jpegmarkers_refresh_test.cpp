// The metadata markers a JPEG save brings up to date: the IPTC records go
// into the first APP13 marker only when they changed since they were read or
// when there are records and no markers at all, so a block read with the
// picture and left alone is written back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/exif/lkexif.h"
#include "io/lkmarkers.h"
#include "io/lkparams.h"

namespace refreshmarkers {

using Bytes = std::vector<Byte>;

constexpr Byte kApp1 = 0xE1, kApp13 = 0xED;

// A resource block holding one IPTC resource of Items.
Bytes ResourceBlock(const Bytes& Items) {
  const std::string head("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 22);
  Bytes b(head.begin(), head.end());
  for (int shift : {24, 16, 8, 0}) b.push_back(Byte(Items.size() >> shift));
  b.insert(b.end(), Items.begin(), Items.end());
  if (Items.size() & 1) b.push_back(0);
  return b;
}

// The record version item and a caption, as other programs write them.
Bytes VersionAndCaption(const std::string& Caption) {
  Bytes items = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1C, 0x02, 0x78, 0x00, Byte(Caption.size())};
  items.insert(items.end(), Caption.begin(), Caption.end());
  return items;
}

Bytes MarkerBytes(const TLKMarkerList& M, Integer Index) {
  const Byte* d = M.GetMarkerData(Index);
  return Bytes(d, d + M.GetMarkerLength(Index));
}

Bytes App13Of(const TLKMarkerList& M) {
  const Integer at = M.IndexOf(kApp13);
  return at < 0 ? Bytes() : MarkerBytes(M, at);
}

}  // namespace refreshmarkers

TEST(RefreshMarkers, IptcGoesInOnlyWhenChangedOrWhenThereAreNoMarkers) {
  using Bytes = refreshmarkers::Bytes;
  using refreshmarkers::App13Of, refreshmarkers::kApp1, refreshmarkers::kApp13, refreshmarkers::MarkerBytes,
      refreshmarkers::ResourceBlock, refreshmarkers::VersionAndCaption;
  const Bytes read = ResourceBlock(VersionAndCaption("a caption"));
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0};

  // Read with the picture and left alone: the block stays as it was read,
  // whatever else the file holds.
  {
    TIOParamsVals p;
    p.JPEG_Markers.AddMarker(kApp1, exif.data(), Integer(exif.size()));
    p.JPEG_Markers.AddMarker(kApp13, read.data(), Integer(read.size()));
    p.IPTC_Records.LoadFromStandardBuffer(read.data(), Integer(read.size()));
    ASSERT_EQ(p.IPTC_Records.GetCount(), p.IPTC_Records.IndexOf(2, 120) + 1);
    ASSERT_TRUE(LKRefreshJpegMarkers(p));
    EXPECT_EQ(App13Of(p.JPEG_Markers), read);
    EXPECT_EQ(p.JPEG_Markers.GetCount(), 2);
  }
  // A record read elsewhere (another file's) and no markers at all: it goes
  // in as a new APP13 marker.
  {
    TIOParamsVals p;
    const std::string text = "a caption";
    Bytes item = {0x1C, 0x02, 0x78, 0x00, Byte(text.size())};
    item.insert(item.end(), text.begin(), text.end());
    const Bytes one = ResourceBlock(item);
    p.IPTC_Records.LoadFromStandardBuffer(one.data(), Integer(one.size()));
    ASSERT_EQ(p.IPTC_Records.GetCount(), 1);
    ASSERT_FALSE(p.IPTC_Records.GetChangedSinceRead());
    ASSERT_TRUE(LKRefreshJpegMarkers(p));
    TLKIPTCInfoList back;
    const Bytes written = App13Of(p.JPEG_Markers);
    ASSERT_FALSE(written.empty());
    back.LoadFromStandardBuffer(written.data(), Integer(written.size()));
    const Integer caption = back.IndexOf(2, 120);
    ASSERT_GE(caption, 0);
    EXPECT_EQ(back.GetStrings(caption), "a caption");
  }
  // Changed records and a first APP13 that is no resource block, first or
  // behind an APP1: the records' own block replaces it, or with no records
  // left it goes.
  for (const bool behind : {false, true})
    for (const bool none : {false, true}) {
      SCOPED_TRACE(std::string(behind ? "behind an APP1" : "first") + (none ? ", no records" : ""));
      TIOParamsVals p;
      const Bytes other = {'A', 'd', 'o', 'b', 'e', '_', 'C', 'M', 0, 1, 2, 3};
      if (behind) p.JPEG_Markers.AddMarker(kApp1, exif.data(), Integer(exif.size()));
      p.JPEG_Markers.AddMarker(kApp13, other.data(), Integer(other.size()));
      p.IPTC_Records.AddStringItem(2, 120, "new");
      if (none) p.IPTC_Records.DeleteItem(0);
      ASSERT_TRUE(LKRefreshJpegMarkers(p));
      const Integer at = behind ? 1 : 0;
      ASSERT_EQ(p.JPEG_Markers.GetCount(), at + (none ? 0 : 1));
      if (behind) EXPECT_EQ(MarkerBytes(p.JPEG_Markers, 0), exif);
      if (!none) EXPECT_EQ(MarkerBytes(p.JPEG_Markers, at), p.IPTC_Records.SaveToStandardBuffer(true));
    }
  // Two resource blocks: the first takes the records, the second stays.
  {
    TIOParamsVals p;
    const Bytes second = ResourceBlock(VersionAndCaption("second"));
    p.JPEG_Markers.AddMarker(kApp13, read.data(), Integer(read.size()));
    p.JPEG_Markers.AddMarker(kApp13, second.data(), Integer(second.size()));
    p.IPTC_Records.AddStringItem(2, 120, "new");
    ASSERT_TRUE(LKRefreshJpegMarkers(p));
    ASSERT_EQ(p.JPEG_Markers.GetCount(), 2);
    EXPECT_NE(MarkerBytes(p.JPEG_Markers, 0), read);
    EXPECT_EQ(MarkerBytes(p.JPEG_Markers, 1), second);
  }
}

// Records too long for one marker fail the refresh and leave the markers as
// they were.
TEST(RefreshMarkers, IptcTooLongForAMarkerFailsAndChangesNothing) {
  using Bytes = refreshmarkers::Bytes;
  using refreshmarkers::App13Of, refreshmarkers::kApp1, refreshmarkers::kApp13, refreshmarkers::MarkerBytes,
      refreshmarkers::ResourceBlock, refreshmarkers::VersionAndCaption;
  const Bytes read = ResourceBlock(VersionAndCaption("a caption"));
  TIOParamsVals p;
  p.JPEG_Markers.AddMarker(kApp13, read.data(), Integer(read.size()));
  p.IPTC_Records.AddStringItem(2, 120, String(30000, 'a'));
  p.IPTC_Records.AddStringItem(2, 25, String(30000, 'b'));
  p.IPTC_Records.AddStringItem(2, 25, String(30000, 'c'));
  EXPECT_FALSE(LKRefreshJpegMarkers(p));
  ASSERT_EQ(p.JPEG_Markers.GetCount(), 1);
  EXPECT_EQ(App13Of(p.JPEG_Markers), read);
}
