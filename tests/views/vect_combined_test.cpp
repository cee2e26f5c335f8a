// The combined layers-and-objects stream and the objects' private TIFF tag
// when the place they point at is not there: a stream too short for its
// header, an objects position outside the stream, a page number one past
// the last or below the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/file_kit.h"
#include "io/lumerakio.h"
#include "views/vect_fixture.h"

namespace vect_combined_test {

std::string TempPath(const char* Name) {
  static const filekit::TempDir dir("vect_combined_");
  return dir / Name;
}

using VectCombined = VectTest;

TEST_F(VectCombined, ObjectsPositionOutsideTheStreamIsRefused) {
  Load(30, 20);
  Add(lkkBOX, {1, 2, 3, 4});
  TMemoryStream s;
  v_->SaveToStreamAll(&s, -1);

  TLumerakVect other;
  other.AddVObject(TLKVObject{});
  TMemoryStream shortStream;
  shortStream.WriteBuffer("\x10\0\0", 3);
  shortStream.SetPosition(0);
  EXPECT_FALSE(other.LoadFromStreamAll(&shortStream));
  EXPECT_EQ(other.GetObjectCount(), 1);

  // Outside the stream the position is refused as such; the stream's first
  // and last places are in it, and what is there is no block of objects.
  const int32_t size = static_cast<int32_t>(s.GetSize());
  const struct {
    int32_t At;
    const char* Error;
  } cases[] = {{-4, "outside"}, {size + 1, "outside"}, {0, "no \"LKV\" header"}, {size, "no \"LKV\" header"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.At);
    TMemoryStream bad;
    bad.WriteBuffer(s.GetMemory(), s.GetSize());
    std::memcpy(bad.GetMemory(), &c.At, 4);
    bad.SetPosition(0);
    EXPECT_FALSE(other.LoadFromStreamAll(&bad));
    EXPECT_NE(other.GetLastLKVError().find(c.Error), std::string::npos) << other.GetLastLKVError();
    EXPECT_EQ(other.GetObjectCount(), 1);
  }
}

TEST_F(VectCombined, PagesPastTheLastAreRefused) {
  const std::string path = TempPath("pages.tif");
  TLKBitmap page(16, 8, lk24RGB);
  page.Fill(90);
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(&page);
  io.SaveToFileTIFF(path);
  io.InsertToFileTIFF(path);
  ASSERT_FALSE(io.GetAborted());
  Add(lkkLINE, {1, 2, 3, 4});
  EXPECT_THROW(v_->SaveObjectsToTIFF(path, 2), EReadError);
  EXPECT_THROW(v_->SaveObjectsToTIFF(path, -1), EReadError);
  v_->SaveObjectsToTIFF(path, 1);
  TLumerakVect other;
  other.AddVObject(TLKVObject{});
  for (Integer p : {-1, 2}) {
    EXPECT_FALSE(other.LoadObjectsFromTIFF(path, p)) << p;
    EXPECT_EQ(other.GetObjectCount(), 1);
  }
  EXPECT_TRUE(other.LoadObjectsFromTIFF(path, 1));
  std::remove(path.c_str());
}

}  // namespace vect_combined_test
