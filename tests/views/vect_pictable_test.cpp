// The picture table seen from the objects: the entry an object lets go of
// when it is given another picture, another entry or none; the template's
// own entry, freed and reused and renumbered by packing; the table's edges.
#include <gtest/gtest.h>

#include <functional>

#include "views/vect_fixture.h"

namespace vect_pictable_test {

class VectPicTable : public VectTest {
 protected:
  static void Grey(TLKBitmap& B, Byte G) {
    B.Allocate(5, 4, lk24RGB);
    B.Fill(RGB(G, G, G));
  }
};

TEST_F(VectPicTable, AnObjectLetsGoOfItsEntryWhateverItGetsNext) {
  // Entry 0 is the template's picture. Each row puts the object on entry 0
  // beside the template, then gives it something else: entry 0 must be
  // back to the template's one reference.
  TLKBitmap other;
  Grey(other, 90);
  const Integer holder = Add(lkkBITMAP, {0, 0, 9, 9});
  v_->SetObjBitmapNU(holder, &other);
  const Integer otherIdx = v_->GetObjBitmapIdx(holder);
  ASSERT_GT(otherIdx, 0);
  struct Case {
    const char* What;
    std::function<void(Integer)> Give;
    Integer Idx;
  };
  const Case cases[] = {
      {"no entry", [&](Integer h) { v_->SetObjBitmapIdxNU(h, -1); }, -1},
      {"another entry", [&](Integer h) { v_->SetObjBitmapIdxNU(h, otherIdx); }, otherIdx},
      {"no picture", [&](Integer h) { v_->SetObjBitmapNU(h, nullptr); }, -1},
      {"another picture", [&](Integer h) { v_->SetObjBitmapNU(h, &other); }, otherIdx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Integer h = Add(lkkBITMAP, {0, 0, 9, 9});
    v_->SetObjBitmapIdxNU(h, 0);
    ASSERT_EQ(v_->GetBitmapRefCount(0), 2);
    const Integer entries = v_->GetBitmapTableCount();
    c.Give(h);
    EXPECT_EQ(v_->GetObjBitmapIdx(h), c.Idx);
    EXPECT_EQ(v_->GetBitmapRefCount(0), 1);
    EXPECT_EQ(v_->GetBitmapTableCount(), entries);
    v_->RemoveObject(h);
  }
  EXPECT_EQ(v_->GetBitmapRefCount(otherIdx), 1);
}

TEST_F(VectPicTable, WithoutSharingAnEntryIsCopiedIntoOneOfItsOwn) {
  v_->SetShareBitmaps(false);
  const Integer h = Add(lkkBITMAP, {0, 0, 9, 9});
  v_->SetObjBitmapIdxNU(h, 0);
  const Integer i = v_->GetObjBitmapIdx(h);
  EXPECT_NE(i, 0);
  EXPECT_EQ(v_->GetBitmapRefCount(0), 1);
  EXPECT_EQ(v_->GetBitmapRefCount(i), 1);
  ASSERT_NE(v_->GetBitmap(i), nullptr);
  EXPECT_NE(v_->GetBitmap(i), v_->GetBitmap(0));
  EXPECT_EQ(v_->GetBitmap(i)->GetWidth(), v_->GetBitmap(0)->GetWidth());
  EXPECT_EQ(v_->FindBitmap(v_->GetBitmap(0)), i);  // equal content, the last entry
}

TEST_F(VectPicTable, TheTemplatesEntryIsFreedReusedAndRenumbered) {
  // Taking the template's picture away empties entry 0, the first a new
  // picture then takes.
  v_->SetObjBitmapNU(LKVTemplate, nullptr);
  EXPECT_EQ(v_->GetBitmap(0), nullptr);
  EXPECT_EQ(v_->AllocBitmap(), 0);
  // Entries: 0 empty, 1 object a, 2 object b and the template.
  TLKBitmap pa, pb;
  Grey(pa, 10);
  Grey(pb, 200);
  const Integer a = Add(lkkBITMAP, {0, 0, 9, 9}), b = Add(lkkBITMAP, {0, 0, 9, 9});
  v_->SetObjBitmapNU(LKVTemplate, &pa);  // takes entry 0 again
  v_->SetObjBitmapNU(a, &pb);            // entry 1
  v_->SetObjBitmapNU(b, &pa);            // shares entry 0
  v_->SetObjBitmapNU(LKVTemplate, &pb);  // entry 0 drops to b alone; template shares 1
  v_->SetObjBitmapNU(b, nullptr);        // entry 0 empty
  ASSERT_EQ(v_->GetBitmap(0), nullptr);
  ASSERT_EQ(v_->GetObjBitmapIdx(LKVTemplate), 1);
  v_->PackBMP();
  EXPECT_EQ(v_->GetBitmapTableCount(), 1);
  EXPECT_EQ(v_->GetObjBitmapIdx(a), 0);
  EXPECT_EQ(v_->GetObjBitmapIdx(LKVTemplate), 0);
  ASSERT_NE(v_->GetObjBitmap(LKVTemplate), nullptr);
  EXPECT_EQ(v_->GetObjBitmap(LKVTemplate)->GetPixels_lk24RGB(0, 0).r, 200);
  EXPECT_EQ(v_->GetBitmapRefCount(0), 2);
}

TEST_F(VectPicTable, IndicesAtTheTablesEndNameNoEntry) {
  const Integer n = v_->GetBitmapTableCount();
  EXPECT_EQ(v_->GetBitmap(n), nullptr);
  EXPECT_EQ(v_->GetBitmapAlpha(n), nullptr);
  v_->FreeBitmap(n);
  EXPECT_EQ(v_->GetBitmapTableCount(), n);
  EXPECT_EQ(v_->GetBitmapRefCount(0), 1);
}

}  // namespace vect_pictable_test
