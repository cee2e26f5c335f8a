// The vector view's object store at its lowest level: the shared picture
// table (entries, references, sharing by content, the alpha channel),
// freeing what records own, the drawing-order list, polyline points, the
// selection list's removals, and opening the in-place editor directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "io/lumerakio.h"
#include "platform/classes.h"
#include "platform/graphics.h"
#include "tests/core/bitmap_fixtures.h"
#include "views/lkedit.h"
#include "views/vect_fixture.h"

namespace vect_store_test {

class VectStore : public VectTest {
 protected:
  // A W x H lk24RGB picture of one grey.
  static void Grey(TLKBitmap& B, Integer W, Integer H, Byte G) {
    B.Allocate(W, H, lk24RGB);
    B.Fill(RGB(G, G, G));
  }
};

TEST_F(VectStore, PictureTableCountsReferencesAndSharesByContent) {
  Load(100, 80);
  const Integer a = Add(lkkBITMAP, {0, 0, 9, 9}), b = Add(lkkBITMAP, {0, 0, 9, 9}), c = Add(lkkBITMAP, {0, 0, 9, 9});
  TLKBitmap p, q;
  Grey(p, 6, 4, 10);
  Grey(q, 6, 4, 200);
  v_->SetShareBitmaps(true);
  v_->SetObjBitmapNU(a, &p);
  v_->SetObjBitmapNU(b, &p);  // same content: one entry, two references
  const Integer ia = v_->GetObjBitmapIdx(a);
  EXPECT_EQ(v_->GetObjBitmapIdx(b), ia);
  EXPECT_EQ(v_->GetBitmapRefCount(ia), 2);
  EXPECT_EQ(v_->FindBitmap(&p), ia);
  EXPECT_EQ(v_->FindBitmap(&q), -1);
  EXPECT_EQ(v_->FindBitmap(nullptr), -1);
  // Without sharing an equal picture gets an entry of its own.
  v_->SetShareBitmaps(false);
  v_->SetObjBitmapNU(c, &p);
  const Integer ic = v_->GetObjBitmapIdx(c);
  EXPECT_NE(ic, ia);
  EXPECT_EQ(v_->GetBitmapRefCount(ic), 1);
  // The last equal entry is the one found.
  EXPECT_EQ(v_->FindBitmap(&p), std::max(ia, ic));
  // Freeing counts down, then empties the entry, which is reused first.
  v_->FreeBitmap(ia);
  EXPECT_EQ(v_->GetBitmapRefCount(ia), 1);
  EXPECT_NE(v_->GetBitmap(ia), nullptr);
  v_->FreeBitmap(ia);
  EXPECT_EQ(v_->GetBitmapRefCount(ia), 0);
  EXPECT_EQ(v_->GetBitmap(ia), nullptr);
  const Integer tableSize = v_->GetBitmapTableCount();
  EXPECT_EQ(v_->AllocBitmap(), ia);
  v_->FreeBitmap(-1);  // nothing
  v_->FreeBitmap(tableSize + 5);
  EXPECT_EQ(v_->GetBitmapTableCount(), tableSize);
  // With no free entry a new one is appended.
  v_->SetShareBitmaps(false);
  v_->SetObjBitmapNU(a, &q);
  EXPECT_EQ(v_->GetObjBitmapIdx(a), ia);
  EXPECT_EQ(v_->AllocBitmap(), tableSize);
}

TEST_F(VectStore, PicturesFromClassLibraryBitmapsFilesAndAlpha) {
  Load(100, 80);
  const Integer a = Add(lkkBITMAP, {10, 10, 29, 29}), b = Add(lkkBITMAP, {40, 10, 59, 29});
  TBitmap t(8, 5, pf24bit);
  t.GetCanvas()->GetBrush()->SetColor(RGB(0, 0, 255));
  t.GetCanvas()->FillRect(TRect{0, 0, 8, 5});
  const Integer updates = v_->Updates;
  v_->ObjSetTBitmap(a, &t);
  ASSERT_NE(v_->GetObjBitmap(a), nullptr);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetWidth(), 8);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetPixels_lk24RGB(3, 2).b, 255);
  EXPECT_GT(v_->Updates, updates);
  // The alpha channel goes to the table's picture, shared by its users.
  v_->SetShareBitmaps(true);
  v_->SetObjBitmapNU(b, v_->GetObjBitmap(a));
  ASSERT_EQ(v_->GetObjBitmapIdx(b), v_->GetObjBitmapIdx(a));
  TLKBitmap alpha;
  alpha.Allocate(8, 5, lk8g);
  alpha.Fill(77);
  v_->SetObjBitmapAlpha(a, &alpha);
  ASSERT_TRUE(v_->GetObjBitmap(b)->GetHasAlphaChannel());
  EXPECT_EQ(v_->GetObjBitmap(b)->GetAlphaChannel()->GetPixels_lk8(4, 4), 77);
  const Integer none = Add(lkkBOX, {0, 0, 5, 5});
  v_->SetObjBitmapAlpha(none, &alpha);  // no picture: ignored
  EXPECT_EQ(v_->GetObjBitmapIdx(none), -1);
  // From a file; a failed load changes nothing.
  bitmap_test::TempFolder temp;
  const String file = String(temp.path()) + "o.png";
  {
    TLKBitmap g;
    Grey(g, 12, 7, 90);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&g);
    io.SaveToFile(file);
    io.SetAttachedLKBitmap(nullptr);
  }
  EXPECT_TRUE(v_->SetObjBitmapFromFile(none, file));
  ASSERT_NE(v_->GetObjBitmap(none), nullptr);
  EXPECT_EQ(v_->GetObjBitmap(none)->GetWidth(), 12);
  const Integer before = v_->GetObjBitmapIdx(none);
  EXPECT_FALSE(v_->SetObjBitmapFromFile(none, String(temp.path()) + "missing.png"));
  EXPECT_EQ(v_->GetObjBitmapIdx(none), before);
  EXPECT_EQ(v_->GetObjBitmap(none)->GetWidth(), 12);
}

TEST_F(VectStore, FreeingRecordsAndTheOrderList) {
  Load(100, 80);
  const Integer a = Add(lkkPOLYLINE, {0, 0, 0, 0}), b = Add(lkkTEXT, {0, 0, 30, 20});
  TLKBitmap p;
  Grey(p, 4, 4, 50);
  v_->SetShareBitmaps(true);
  v_->SetObjBitmapNU(a, &p);
  v_->SetObjBitmapNU(b, &p);
  const Integer entry = v_->GetObjBitmapIdx(a);
  v_->SetObjName(a, "outline");
  v_->SetObjText(a, "t");
  void* data = std::malloc(16);
  v_->SetObjUserData(a, data);
  v_->SetObjUserDataLength(a, 16);
  v_->AddPolyLinePoint(a, 3, 4);
  v_->AddPolyLinePoint(a, 8, 1);
  TLKVObject& rec = *v_->GetObj(a);
  rec.MemoCharIndex = {0, 0};
  rec.MemoCharInfos.resize(1);
  v_->RemoveVObjData(rec);
  EXPECT_EQ(rec.BitmapIdx, -1);
  EXPECT_EQ(v_->GetBitmapRefCount(entry), 1);  // b still uses it
  EXPECT_FALSE(rec.Name.has_value());
  EXPECT_FALSE(rec.Text.has_value());
  EXPECT_TRUE(rec.MemoCharIndex.empty());
  EXPECT_TRUE(rec.MemoCharInfos.empty());
  EXPECT_TRUE(rec.PolyPoints.empty());
  EXPECT_EQ(rec.PolyBox, (TRect{0, 0, 0, 0}));
  EXPECT_EQ(rec.UserData, nullptr);  // freed by the store
  EXPECT_EQ(rec.UserDataLength, 0);
  // The text and memo data alone.
  TLKVObject memo;
  memo.Text = "x";
  memo.MemoCharIndex = {0};
  memo.MemoCharInfos.resize(2);
  memo.Name = "kept";
  TLumerakVect::RemoveMemoTextData(memo);
  EXPECT_FALSE(memo.Text.has_value());
  EXPECT_TRUE(memo.MemoCharIndex.empty());
  EXPECT_TRUE(memo.MemoCharInfos.empty());
  EXPECT_EQ(memo.Name, "kept");
  // The order list loses a handle's first occurrence only, or nothing.
  ASSERT_EQ(v_->GetObjectCount(), 2);
  v_->RemoveVObject(99);
  EXPECT_EQ(v_->GetObjectCount(), 2);
  v_->RemoveVObject(a);
  EXPECT_EQ(v_->GetObjectCount(), 1);
  EXPECT_EQ(v_->GetObjectAt(0), b);
  // Every listed object's data goes and the list empties.
  v_->RemoveVObjDataAll();
  EXPECT_EQ(v_->GetObjectCount(), 0);
  EXPECT_EQ(v_->GetBitmapRefCount(entry), 0);
  EXPECT_EQ(v_->GetBitmap(entry), nullptr);
  EXPECT_FALSE(v_->GetObj(b)->Text.has_value());
}

TEST_F(VectStore, PolylinePointsWidenTheBox) {
  Load(100, 80);
  const Integer h = Add(lkkPOLYLINE, {1000000, 1000000, -1000000, -1000000});
  EXPECT_EQ(v_->AddPolyLinePoint(h, 10, 20), 1);
  EXPECT_EQ(v_->AddPolyLinePoint(h, 10, 20), 1);  // the same point again
  EXPECT_EQ(v_->AddPolyLinePoint(h, 30, 5), 2);
  EXPECT_EQ(v_->AddPolyLinePoint(h, 10, 20), 3);  // equal to an earlier one only
  EXPECT_EQ(v_->GetObjRect(h), (TRect{10, 5, 30, 20}));
  EXPECT_EQ(v_->GetObj(h)->PolyBox, (TRect{10, 5, 30, 20}));
  EXPECT_EQ(v_->GetObjPolylinePoints(h, 1), (TPoint{30, 5}));
}

TEST_F(VectStore, UnselectingObjects) {
  Load(100, 80);
  const Integer a = Add(lkkBOX, {0, 0, 9, 9}), b = Add(lkkBOX, {20, 0, 29, 9});
  v_->AddSelObject(a);
  v_->AddSelObject(b);
  Integer events = 0;
  v_->OnSelectObject = [&](TObject*) { ++events; };
  v_->UnSelObject(a);
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(v_->IsSelObject(a));
  EXPECT_TRUE(v_->IsSelObject(b));
  v_->UnSelObject(a);  // not selected: nothing
  EXPECT_EQ(events, 1);
  v_->UnSelObject(LKVLast);  // the last slot
  EXPECT_EQ(v_->GetSelObjectCount(), 0);
  EXPECT_EQ(events, 2);
  v_->AddSelObject(a);
  const Integer updates = v_->Updates;
  v_->UnSelAllObjectsNU();
  EXPECT_EQ(v_->GetSelObjectCount(), 0);
  EXPECT_EQ(events, 4);  // the selection's and the unselection's
  EXPECT_EQ(v_->Updates, updates);  // no repaint
}

TEST_F(VectStore, CurveCharacterRotationInTenthsOfADegree) {
  Load(100, 80);
  const Integer h = Add(lkkTEXT, {0, 0, 40, 20});
  struct Case {
    double Set, Get;
  };
  for (const Case& c : {Case{12.34, 12.3}, Case{-7.06, -7.0}, Case{0.0, 0.0}, Case{359.99, 359.9}}) {
    v_->SetObjTextCurveCharRot(h, c.Set);
    EXPECT_DOUBLE_EQ(v_->GetObjTextCurveCharRot(h), c.Get) << c.Set;
  }
}

TEST_F(VectStore, OpeningTheEditorDirectly) {
  QApplication::setActiveWindow(&form_);
  Load(300, 200);
  const Integer h = Add(lkkTEXT, {20, 30, 200, 60});
  v_->SetObjText(h, "abc");
  // Zoomed before the editor opens: a change of the client size closes it.
  v_->SetZoom(200);
  v_->SetViewXY(0, 0);
  Integer opened = 0;
  v_->OnActivateTextEdit = [&](TObject*) { ++opened; };
  // An object whose text may not be edited opens nothing.
  v_->SetObjTextEditable(h, false);
  v_->SetObjTextEditMode(h);
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  v_->ActivateTextEdit();
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(v_->GetTextEditor()->GetVisible());
  v_->SetObjTextEditable(h, true);
  v_->SetObjTextEditMode(h);
  ASSERT_EQ(v_->GetObjTextEditMode(), h);
  EXPECT_EQ(opened, 1);
  TLKEdit* e = v_->GetTextEditor();
  EXPECT_TRUE(e->GetVisible());
  EXPECT_EQ(e->GetAnsiText(), "abc");
  EXPECT_EQ(e->GetLeft(), 40);
  // A change of the view places the editor again over its object.
  TLKVObject& rec = *v_->GetObj(h);
  rec.X1 = 50;
  rec.X2 = 230;
  EXPECT_EQ(e->GetLeft(), 40);
  v_->ViewChange(0);
  EXPECT_EQ(e->GetLeft(), 100);
  EXPECT_EQ(e->GetWidth(), 360);
  // A text that sizes itself widens with the editor's text.
  v_->SetObjTextAutoSize(h, true);
  e->SetAnsiText("abcdefghijklmnop");
  v_->TextEditOnChange(e);
  TBitmap scratch(1, 1, pf24bit);
  scratch.GetCanvas()->SetFont(e->GetFont());
  const Integer w = scratch.GetCanvas()->TextWidth("abcdefghijklmnop"), m = scratch.GetCanvas()->TextWidth("M");
  EXPECT_EQ(v_->GetObjRect(h).Right, 50 + (w + m) / 2);
}

}  // namespace vect_store_test

namespace vect_store_test {

TEST_F(VectStore, AnAlphaOfAnotherSizeIsFittedToThePicture) {
  Load(100, 80);
  const Integer h = Add(lkkBITMAP, {10, 10, 49, 49});
  TLKBitmap p;
  Grey(p, 40, 40, 0);
  v_->SetObjBitmapNU(h, &p);
  TLKBitmap alpha;
  alpha.Allocate(2, 1, lk8g);
  alpha.Fill(0);
  alpha.SetPixels_lk8(1, 0, 255);
  v_->SetObjBitmapAlpha(h, &alpha);
  TLKBitmap* b = v_->GetObjBitmap(h);
  ASSERT_TRUE(b->GetHasAlphaChannel());
  TLKBitmap* a = b->GetAlphaChannel();
  ASSERT_EQ(a->GetWidth(), 40);
  ASSERT_EQ(a->GetHeight(), 40);
  EXPECT_LT(a->GetPixels_lk8(0, 39), 64);
  EXPECT_GT(a->GetPixels_lk8(39, 0), 192);
  // Saved and read back with its alpha.
  TMemoryStream m;
  v_->SaveToStreamLKV(&m);
  m.SetPosition(0);
  TTestVect back;
  ASSERT_TRUE(back.LoadFromStreamLKV(&m));
  TLKBitmap* r = back.GetObjBitmap(back.GetObjectAt(0));
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->GetHasAlphaChannel());
  EXPECT_EQ(r->GetAlphaChannel()->GetWidth(), 40);
  EXPECT_GT(r->GetAlphaChannel()->GetPixels_lk8(39, 0), 192);
}

}  // namespace vect_store_test
