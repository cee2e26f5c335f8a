// Editing a whole TIFF file in memory: pages taken from files of any format
// and from pictures of any size, the header step of loading, emptying the
// handler, tag removal, renaming and ordering, raw element addresses, a
// tag's data saved to a file, and the typed reads of small and indexed
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"

namespace tiffhandler_edit {

// A picture whose row y has every byte equal to y + 1.
void FillRows(TLKBitmap& B, Integer Width, Integer Height) {
  B.Allocate(Width, Height, lk24RGB);
  for (Integer y = 0; y < Height; ++y) std::memset(B.GetScanLine(y), y + 1, static_cast<size_t>(Width) * 3);
}

// The uncompressed TIFF of such a picture, in a handler.
void LoadRows(TLKTIFFHandler& H, Integer Width, Integer Height) {
  TLumerakIO io;
  FillRows(*io.GetLKBitmap(), Width, Height);
  io.GetIOParams()->TIFF_COMPRESSION = ioTIFF_UNCOMPRESSED;
  TMemoryStream s;
  io.SaveToStreamTIFF(&s);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  s.SetPosition(0);
  ASSERT_TRUE(H.ReadStream(&s));
}

// Width and height of each page of what the handler writes.
std::vector<std::pair<Integer, Integer>> PageSizes(TLKTIFFHandler& H) {
  TMemoryStream out;
  H.WriteStream(&out);
  std::vector<std::pair<Integer, Integer>> sizes;
  for (Integer i = 0; i < H.GetPagesCount(); ++i) {
    TLKTIFTagsReader r(&out, i);
    sizes.emplace_back(r.GetInteger(256), r.GetInteger(257));
  }
  return sizes;
}

std::vector<Integer> Codes(const TLKTIFFHandler& H, Integer Page) {
  std::vector<Integer> codes;
  for (Integer t = 0; t < H.GetTagsCount(Page); ++t) codes.push_back(H.GetTagCode(Page, t));
  return codes;
}

}  // namespace tiffhandler_edit

// Pages come from a file of another format and from components' pictures
// of different sizes, each page keeping its own size.
TEST(TiffHandlerEdit, PagesOfAnyFormatAndSizeJoinOneFile) {
  iokit::TempDir dir;
  TLumerakIO bmp;
  tiffhandler_edit::FillRows(*bmp.GetLKBitmap(), 12, 9);
  const String bmpFile = dir.File("a.bmp");
  bmp.SaveToFile(bmpFile);
  ASSERT_FALSE(bmp.GetAborted());

  TLKTIFFHandler h;
  EXPECT_FALSE(h.InsertPageAsFile(dir.File("missing.bmp"), 0));
  ASSERT_TRUE(h.InsertPageAsFile(bmpFile, 0));
  TLumerakIO wide, small;
  wide.GetLKBitmap()->Allocate(24, 16, lk24RGB);
  small.GetLKBitmap()->Allocate(8, 8, lk24RGB);
  ASSERT_TRUE(h.InsertPageAsImage(&wide, 1));
  ASSERT_TRUE(h.InsertPageAsImage(&small, 2)) << "a smaller page after a larger one";
  ASSERT_TRUE(h.InsertPageAsImage(&wide, 0)) << "and before the others";
  using Sizes = std::vector<std::pair<Integer, Integer>>;
  EXPECT_EQ(tiffhandler_edit::PageSizes(h), (Sizes{{24, 16}, {12, 9}, {24, 16}, {8, 8}}));

  // The written file is read page by page with the pictures it was given.
  const String tif = dir.File("b.tif");
  h.WriteFile(tif);
  TLumerakIO back;
  back.GetIOParams()->TIFF_IMAGEINDEX = 1;
  back.LoadFromFile(tif);
  ASSERT_FALSE(back.GetAborted()) << back.GetAbortReason();
  EXPECT_EQ(static_cast<const Byte*>(back.GetLKBitmap()->GetScanLine(4))[0], 5);

  // Emptied, it writes a header that leads nowhere.
  h.FreeData();
  EXPECT_EQ(h.GetPagesCount(), 0);
  TMemoryStream empty;
  h.WriteStream(&empty);
  EXPECT_EQ(empty.GetSize(), 12);
}

TEST(TiffHandlerEdit, TheHeaderSetsTheByteOrderAndFindsTheFirstDirectory) {
  struct TCase {
    const char* Bytes;
    bool Accepted, BigEndian;
    Int64 Position;
  } cases[] = {
      {"II*\0\x10\0\0\0", true, false, 16},
      {"MM\0*\0\0\0\x20", true, true, 32},
      {"MM\0\0\0\0\0\x20", true, true, 32},  // the magic number is not asked for
      {"PK\3\4\0\0\0\0", false, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Bytes, 2));
    TMemoryStream s;
    s.Write(c.Bytes, 8);
    s.SetSize(64);
    s.SetPosition(0);
    TLKTIFFHandler h;
    EXPECT_EQ(h.ReadHeader(&s), c.Accepted);
    EXPECT_EQ(h.GetBigEndian(), c.BigEndian);
    if (c.Accepted) EXPECT_EQ(s.GetPosition(), c.Position);
  }
}

TEST(TiffHandlerEdit, TagsAreRemovedRenamedOrderedAndSavedToFiles) {
  iokit::TempDir dir;
  TLKTIFFHandler h;
  tiffhandler_edit::LoadRows(h, 10, 6);
  const Integer before = h.GetTagsCount(0);

  // Raw addresses: a small value lies in the entry, a larger one in its
  // block, each element at its size's step.
  Integer type = 0;
  const Byte* width = h.GetValueRAWEx(0, h.FindTag(0, 256), 0, type);
  ASSERT_NE(width, nullptr);
  EXPECT_TRUE(type == 3 || type == 4);
  EXPECT_EQ(width[0], 10);
  const DWORD pair[4] = {1, 2, 3, 4};
  h.SetValueRAW(0, 50001, 5, 2, pair);
  const Integer rational = h.FindTag(0, 50001);
  const Byte* second = h.GetValueRAWEx(0, rational, 1, type);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(second - h.GetValueRAW(0, rational, 0), 8);
  DWORD numerator;
  std::memcpy(&numerator, second, 4);
  EXPECT_EQ(numerator, 3u);

  // A tag's data to a file: the strips of the picture one after another,
  // or a value's bytes as held; a negative index writes nothing.
  const String strips = dir.File("strips"), rationalFile = dir.File("width"), none = dir.File("none");
  h.SaveTagToFile(0, h.FindTag(0, 273), strips);
  std::string expected;
  for (Integer y = 0; y < 6; ++y) expected += std::string(30, char(y + 1));
  EXPECT_EQ(iokit::ReadAll(strips), expected);
  h.SaveTagToFile(0, rational, rationalFile);
  EXPECT_EQ(iokit::ReadAll(rationalFile).size(), 16u);
  h.SaveTagToFile(0, -1, none);
  EXPECT_FALSE(std::filesystem::exists(none));

  // Removal: a negative index removes nothing; both removals take one
  // entry and leave the picture whole.
  h.DeleteTag(0, -1);
  EXPECT_EQ(h.GetTagsCount(0), before + 1);
  h.DeleteTag(0, rational);
  h.SimpleDeleteTag(0, h.FindTag(0, 283));
  EXPECT_EQ(h.GetTagsCount(0), before - 1);
  EXPECT_EQ(h.FindTag(0, 50001), -1);
  EXPECT_EQ(h.FindTag(0, 283), -1);

  // Renaming keeps the entry's place until the page is sorted.
  const Integer compression = h.FindTag(0, 259);
  h.ChangeTagCode(0, compression, 60000);
  EXPECT_EQ(h.FindTag(0, 60000), compression);
  EXPECT_EQ(h.FindTag(0, 259), -1);
  h.SortTags(0);
  const std::vector<Integer> codes = tiffhandler_edit::Codes(h, 0);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_EQ(codes.back(), 60000);
  EXPECT_THROW(h.ChangeTagCode(0, 999, 1), EListError);

  // The edited file still holds the picture.
  h.ChangeTagCode(0, h.FindTag(0, 60000), 259);
  TMemoryStream out;
  h.WriteStream(&out);
  out.SetPosition(0);
  TLumerakIO back;
  back.LoadFromStreamTIFF(&out);
  ASSERT_FALSE(back.GetAborted()) << back.GetAbortReason();
  EXPECT_EQ(static_cast<const Byte*>(back.GetLKBitmap()->GetScanLine(5))[29], 6);
}

TEST(TiffHandlerEdit, TypedReadsOfIndexedAndShortValues) {
  TLKTIFFHandler h;
  tiffhandler_edit::LoadRows(h, 4, 2);
  const DWORD pair[4] = {1, 2, 3, 4};
  h.SetValueRAW(0, 50001, 5, 2, pair);
  h.SetValue(0, 50002, 2, String("ab"));
  h.SetValue(0, 50003, 2, String("longer"));
  TMemoryStream out;
  h.WriteStream(&out);
  TLKTIFTagsReader r(&out, 0);

  EXPECT_DOUBLE_EQ(r.GetRationalIndexed(50001, 0), 0.5);
  EXPECT_DOUBLE_EQ(r.GetRationalIndexed(50001, 1), 0.75);
  EXPECT_EQ(r.GetRationalIndexed(50001, 2), 0) << "past the count";
  EXPECT_EQ(r.GetRationalIndexed(50099, 0), 0) << "missing";
  EXPECT_EQ(r.GetMiniString(50002), String("ab\0", 3));
  EXPECT_EQ(r.GetMiniString(50099), String());
  EXPECT_EQ(r.GetString(50003), String("longer"));
  EXPECT_EQ(r.TagLength(50001), 2);
  EXPECT_EQ(r.TagLength(50003), 7);
  EXPECT_EQ(r.TagLength(50099), 0);
}
