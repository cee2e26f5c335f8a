// What a new object takes over from the record it is copied from: by kind,
// the text, font, curve, memo character styles, points and picture; never
// the source's screen points or user data block; which kinds get their
// rectangle ordered; and what removing every object ends besides.
#include <gtest/gtest.h>

#include <memory>

#include "views/vect_fixture.h"

namespace vect_objstore_test {

using VectObjCopy = VectTest;

/// A record of Kind that carries every part a copy could take over.
TLKVObject LoadedRecord(TLKVObjectKind Kind) {
  static char block[4] = {1, 2, 3, 4};
  TLKVObject o;
  o.Kind = Kind;
  o.X1 = 0, o.Y1 = 0, o.X2 = 40, o.Y2 = 30;
  o.Text = "ab";
  TLKLogFont f{};
  f.lfHeight = 17;
  o.LogFont = f;
  o.CurvePoints = {{1.5, 2.5}, {3.5, 4.5}};
  o.MemoCharIndex = {0, 0};
  o.MemoCharInfos = {TLKCharInfo{}};
  o.HasMemoCharInfos = true;
  o.ScreenPoints = {{7, 7}, {8, 8}};
  o.PolyPoints = {{0, 0}, {40, 30}};
  o.PolyBox = TRect{0, 0, 40, 30};
  o.UserData = block;
  o.UserDataLength = 0;  // a block the view does not own
  o.Name = "n";
  return o;
}

TEST_F(VectObjCopy, EachKindTakesOverOnlyItsOwnParts) {
  struct Case {
    TLKVObjectKind Kind;
    bool Text, Font, Curve, MemoStyles, Points;
  };
  const Case cases[] = {
      {lkkBOX, false, false, false, false, false},   {lkkLINE, false, false, false, false, false},
      {lkkTEXT, true, true, true, false, false},     {lkkLINELABEL, true, true, true, false, false},
      {lkkMEMO, true, true, false, true, false},     {lkkRULER, false, true, false, false, false},
      {lkkANGLE, false, true, false, false, false},  {lkkPOLYLINE, false, false, false, false, true},
      {lkkELLIPSE, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    const TLKVObject src = LoadedRecord(c.Kind);
    const TLKVObject& o = *v_->GetObj(v_->AddVObject(src));
    EXPECT_EQ(o.Text.has_value(), c.Text);
    EXPECT_EQ(o.LogFont.has_value(), c.Font);
    if (c.Font) EXPECT_EQ(o.LogFont->lfHeight, 17);
    EXPECT_EQ(o.CurvePoints.size(), c.Curve ? 2u : 0u);
    EXPECT_EQ(o.MemoCharIndex.size(), c.MemoStyles ? 2u : 0u);
    EXPECT_EQ(o.MemoCharInfos.size(), c.MemoStyles ? 1u : 0u);
    EXPECT_EQ(o.HasMemoCharInfos, c.MemoStyles);
    EXPECT_EQ(o.PolyPoints.size(), c.Points ? 2u : 0u);
    EXPECT_EQ(o.PolyBox, c.Points ? (TRect{0, 0, 40, 30}) : (TRect{0, 0, 0, 0}));
    // Screen points are made by drawing, the user block belongs to the
    // source's owner: a copy starts without either.
    EXPECT_TRUE(o.ScreenPoints.empty());
    EXPECT_EQ(o.UserData, nullptr);
    EXPECT_EQ(o.UserDataLength, 0);
    EXPECT_EQ(*o.Name, "n");
  }
}

TEST_F(VectObjCopy, OnlyBitmapsAndPictureMemosShareTheSourcePicture) {
  // Entry 0 is the template's picture; the flag of a memo's picture means
  // nothing to other kinds.
  struct Case {
    TLKVObjectKind Kind;
    bool MemoHasBitmap, Shares;
  };
  const Case cases[] = {{lkkBITMAP, false, true},
                        {lkkMEMO, true, true},
                        {lkkMEMO, false, false},
                        {lkkBOX, true, false},
                        {lkkTEXT, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    TLKVObject src = LoadedRecord(c.Kind);
    src.MemoHasBitmap = c.MemoHasBitmap;
    src.BitmapIdx = 0;
    const Integer before = v_->GetBitmapRefCount(0);
    const Integer h = v_->AddVObject(src);
    EXPECT_EQ(v_->GetObjBitmapIdx(h), c.Shares ? 0 : -1);
    EXPECT_EQ(v_->GetBitmapRefCount(0), before + (c.Shares ? 1 : 0));
    v_->RemoveObject(h);
    EXPECT_EQ(v_->GetBitmapRefCount(0), before);
  }
}

TEST_F(VectObjCopy, RectangleIsOrderedExceptForDirectedKinds) {
  struct Case {
    TLKVObjectKind Kind;
    TRect In, Out;
  };
  const Case cases[] = {
      {lkkBOX, {30, 5, 20, 8}, {20, 5, 30, 8}},    // only X reversed
      {lkkBOX, {0, 50, 10, 60}, {0, 50, 10, 60}},  // ordered, Y beyond X
      {lkkBOX, {3, 60, 9, 50}, {3, 50, 9, 60}},    // only Y reversed
      {lkkMEMO, {40, 30, 0, 0}, {0, 0, 40, 30}},
      {lkkLINE, {30, 8, 20, 5}, {30, 8, 20, 5}},
      {lkkRULER, {30, 8, 20, 5}, {30, 8, 20, 5}},
      {lkkLINELABEL, {30, 8, 20, 5}, {30, 8, 20, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    EXPECT_EQ(v_->GetObjRect(v_->AddVObject(VectRecord(c.Kind, c.In))), c.Out);
  }
}

TEST_F(VectObjCopy, RemovingEveryObjectEndsSelectionAndClickedPolyline) {
  Load(200, 150);
  Integer changes = 0;
  v_->OnVectorialChanged = [&](TObject*) { ++changes; };
  const Integer box = Add(lkkBOX, {10, 10, 40, 40});
  v_->SetMouseInteractVt(TLKMouseInteractVt{miPutPolyLine});
  Click(50, 50);
  Click(90, 60);  // a polyline being clicked in
  v_->AddSelObject(box);
  ASSERT_EQ(v_->GetSelObjectCount(), 1);
  changes = 0;
  const Integer updates = v_->Updates;
  v_->RemoveAllObjects();
  EXPECT_EQ(v_->GetObjectCount(), 0);
  EXPECT_EQ(v_->GetSelObjectCount(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_GT(v_->Updates, updates);
  // The next click starts a polyline of its own.
  Click(100, 100);
  Click(120, 110);
  EXPECT_EQ(v_->GetObjectCount(), 1);
  EXPECT_EQ(v_->GetObjPolylinePointsCount(0), 2);
}

}  // namespace vect_objstore_test
