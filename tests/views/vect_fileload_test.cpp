// Loading an object stream around the loading view's template picture: the
// file's pictures land on its objects whatever entry they take, and the
// template keeps the picture it had.
#include <gtest/gtest.h>

#include "platform/classes.h"
#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_fileload_test {

using VectFileLoad = VectTest;

TEST_F(VectFileLoad, TheTemplateKeepsItsPictureAndTheFilesPicturesStayTheirObjects) {
  // A file whose first picture entry belongs to an object: its template
  // had no picture when it was written.
  TLumerakVect writer;
  writer.SetObjBitmapNU(LKVTemplate, nullptr);
  const Integer h = writer.AddVObject(VectRecord(lkkBITMAP, {5, 5, 24, 14}));
  TLKBitmap q;
  q.Allocate(6, 3, lk24RGB);
  q.Fill(RGB(10, 200, 30));
  writer.SetObjBitmapNU(h, &q);
  ASSERT_EQ(writer.GetObjBitmapIdx(h), 0);
  TMemoryStream s;
  writer.SaveToStreamLKV(&s);

  // The loading view's template has its own picture (the stock sign).
  const Integer templateWidth = v_->GetObjBitmap(LKVTemplate)->GetWidth();
  for (bool share : {true, false}) {
    SCOPED_TRACE(share ? "sharing" : "not sharing");
    v_->SetShareBitmaps(share);
    s.SetPosition(0);
    ASSERT_TRUE(v_->LoadFromStreamLKV(&s));
    ASSERT_EQ(v_->GetObjectCount(), 1);
    const Integer o = v_->GetObjectAt(0);
    TLKBitmap* p = v_->GetObjBitmap(o);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWidth(), 6);
    EXPECT_EQ(p->GetPixels_lk24RGB(1, 1), (TRGB{30, 200, 10}));
    EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(o)), 1);
    ASSERT_NE(v_->GetObjBitmap(LKVTemplate), nullptr);
    EXPECT_EQ(v_->GetObjBitmap(LKVTemplate)->GetWidth(), templateWidth);
    EXPECT_NE(v_->GetObjBitmapIdx(LKVTemplate), v_->GetObjBitmapIdx(o));
  }
}

}  // namespace vect_fileload_test
