// The vector view's object store: handles and vacant slots, the template,
// deep copies, the selection list (its box, selecting all, removing
// objects), the shared bitmap table and the accessors that repaint.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/icon.h"
#include "views/vect_fixture.h"

namespace {

std::unique_ptr<TLKBitmap> ModelPicture(Integer W, Integer H, Byte V) {
  auto b = std::make_unique<TLKBitmap>(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) b->SetPixels_lk24RGB(x, y, TRGB{V, V, V});
  return b;
}

using VectModel = VectTest;

TEST_F(VectModel, NewViewHasTemplatePictureAndNoObjects) {
  EXPECT_EQ(v_->GetObjectCount(), 0);
  EXPECT_EQ(v_->GetBitmapTableCount(), 1);
  EXPECT_EQ(v_->GetBitmapRefCount(0), 1);
  EXPECT_EQ(v_->GetObjBitmapIdx(LKVTemplate), 0);
  EXPECT_EQ(v_->GetObjBitmap(LKVTemplate)->GetWidth(), 64);
  EXPECT_EQ(v_->GetObjFontName(LKVTemplate), "Arial");
  EXPECT_EQ(v_->GetObjRect(LKVTemplate), (TRect{0, 0, 63, 63}));
  EXPECT_EQ(v_->GetObjBrushStyle(LKVTemplate), bsClear);
  // Grips are drawn solid black.
  EXPECT_EQ(v_->GetGripPen()->GetColor(), clBlack);
  EXPECT_EQ(v_->GetGripBrush()->GetColor(), clBlack);
  EXPECT_EQ(v_->GetGripBrush()->GetStyle(), bsSolid);
  Add(lkkBOX, {0, 0, 5, 5});
  v_->RemoveAllObjects();
  EXPECT_EQ(v_->GetObjectCount(), 0);
  EXPECT_EQ(v_->GetBitmapTableCount(), 1);
  EXPECT_EQ(v_->GetObjBitmap(LKVTemplate)->GetWidth(), 64);
}

TEST_F(VectModel, StockIconPicturesAtTheGivenSize) {
  // Counts of white and of strongly red pixels of an object's picture.
  auto census = [&](Integer h) {
    TLKBitmap* b = v_->GetObjBitmap(h);
    Integer white = 0, red = 0;
    for (Integer y = 0; y < b->GetHeight(); ++y)
      for (Integer x = 0; x < b->GetWidth(); ++x) {
        const TRGB c = b->GetPixels_lk24RGB(x, y);
        white += c.r == 255 && c.g == 255 && c.b == 255;
        red += c.r > 150 && c.g < 100 && c.b < 100;
      }
    return std::pair{white, red};
  };
  // The template's picture is the error sign at 64 x 64: the same picture
  // again shares its table entry.
  const Integer a = Add(lkkBITMAP, {0, 0, 10, 10});
  const Integer updates = v_->Updates;
  v_->SetObjBitmapICO(a, LKIconError, 64, 64);
  EXPECT_EQ(v_->Updates, updates + 1);
  EXPECT_EQ(v_->GetObjBitmapIdx(a), 0);
  EXPECT_EQ(v_->GetBitmapRefCount(0), 2);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetPixelFormat(), lk24RGB);
  const auto [white, red] = census(a);
  EXPECT_GT(red, 64 * 64 / 10);  // a red sign, on white where it is transparent
  EXPECT_GT(white, 0);
  // Another icon at another size, and a number that names none: white.
  v_->SetObjBitmapICO(a, LKIconInformation, 32, 16);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetWidth(), 32);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetHeight(), 16);
  EXPECT_LT(census(a).first, 32 * 16);
  EXPECT_EQ(v_->GetBitmapRefCount(0), 1);
  v_->SetObjBitmapICO(a, 4711, 8, 8);
  EXPECT_EQ(census(a), (std::pair<Integer, Integer>{64, 0}));
  // Setting the template repaints nothing.
  const Integer before = v_->Updates;
  v_->SetObjBitmapICO(LKVTemplate, LKIconWarning, 48, 48);
  EXPECT_EQ(v_->Updates, before);
  EXPECT_EQ(v_->GetObjBitmap(LKVTemplate)->GetWidth(), 48);
  // Sizes out of range and unknown handles are refused, the object kept.
  for (const auto& [w, h] :
       {std::pair{0, 8}, std::pair{8, -1}, std::pair{8, 0}, std::pair{1025, 8}, std::pair{8, 100000}})
    EXPECT_THROW(v_->SetObjBitmapICO(a, LKIconError, w, h), EInvalidGraphic) << w << " x " << h;
  EXPECT_EQ(v_->GetObjBitmap(a)->GetWidth(), 8);
  // The largest and the smallest side allowed are still drawn.
  v_->SetObjBitmapICO(a, LKIconError, 1024, 1);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetWidth(), 1024);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetHeight(), 1);
  EXPECT_THROW(v_->SetObjBitmapICO(99, LKIconError, 8, 8), EListError);
}

TEST_F(VectModel, HandlesStayStableAndOnlyTheLastSlotIsReused) {
  const Integer a = Add(lkkLINE, {0, 0, 10, 10}), b = Add(lkkBOX, {1, 1, 5, 5}), c = Add(lkkBOX, {2, 2, 6, 6});
  EXPECT_EQ((std::vector<Integer>{a, b, c}), (std::vector<Integer>{0, 1, 2}));
  v_->RemoveObject(c);
  EXPECT_EQ(Add(lkkELLIPSE, {0, 0, 1, 1}), 2);  // the last slot came back
  v_->RemoveObject(a);
  EXPECT_EQ(v_->GetObj(a), nullptr);  // vacant
  EXPECT_EQ(v_->GetObjKind(b), lkkBOX);
  EXPECT_EQ(v_->GetStoreCount(), 3);
  EXPECT_EQ(v_->GetObjectCount(), 2);
  EXPECT_EQ(v_->GetObjKind(LKVLast), lkkELLIPSE);
  // A handle that names no object is refused, not read.
  EXPECT_THROW(v_->GetObjKind(a), EListError);
  EXPECT_THROW(v_->SetObjPenWidth(99, 3), EListError);
  EXPECT_EQ(v_->GetObj(LKVAll), nullptr);
  EXPECT_EQ(v_->GetObj(LKVNone), nullptr);
}

TEST_F(VectModel, CopiesOwnTheirDataAndOrderTheirRectangle) {
  TLKVObject src;
  src.Kind = lkkTEXT;
  src.X1 = 50, src.Y1 = 40, src.X2 = 10, src.Y2 = 5;
  src.Text = "hello";
  src.LogFont = TLKLogFont{};
  src.PolyPoints = {{1, 1}, {2, 2}};
  src.SoftShadow->Enabled = true;
  const Integer h = v_->AddVObject(src);
  TLKVObject* o = v_->GetObj(h);
  EXPECT_EQ(v_->GetObjRect(h), (TRect{10, 5, 50, 40}));
  EXPECT_EQ(v_->GetObjText(h), "hello");
  EXPECT_TRUE(o->PolyPoints.empty());  // only polylines keep points
  EXPECT_EQ(v_->GetObjName(h), "");
  EXPECT_NE(o->SoftShadow.get(), src.SoftShadow.get());
  EXPECT_TRUE(o->SoftShadow->Enabled);
  src.Text = "changed";
  EXPECT_EQ(v_->GetObjText(h), "hello");
  // Lines keep their direction; a line copies no text.
  src.Kind = lkkLINE;
  const Integer l = v_->AddVObject(src);
  EXPECT_EQ(v_->GetObjRect(l), (TRect{50, 40, 10, 5}));
  EXPECT_FALSE(v_->GetObj(l)->Text.has_value());
  // A polyline keeps its points and point box.
  src.Kind = lkkPOLYLINE;
  src.PolyBox = TRect{1, 1, 2, 2};
  EXPECT_EQ(v_->GetObjPolylinePointsCount(v_->AddVObject(src)), 2);
}

TEST_F(VectModel, AccessorsRepaintUnlessTemplate) {
  const Integer h = Add(lkkBOX, {5, 5, 20, 20});
  v_->Updates = 0;
  v_->SetObjPenWidth(LKVTemplate, 3);
  v_->SetObjMemoFixedHeight(h, 7);
  EXPECT_EQ(v_->Updates, 0);
  v_->SetObjPenWidth(h, 3);
  EXPECT_EQ(v_->Updates, 1);
  EXPECT_EQ(v_->GetObjPenWidth(Add(lkkBOX, {0, 0, 1, 1})), 1);  // Add copies its own record
  EXPECT_EQ(v_->GetObjPenWidth(v_->AddNewObject()), 3);          // new objects copy the template
}

TEST_F(VectModel, GeometryAccessors) {
  const Integer h = Add(lkkBOX, {5, 5, 20, 20});
  v_->SetObjWidth(h, 10);
  EXPECT_EQ(v_->GetObjRect(h).Right, 14);
  EXPECT_EQ(v_->GetObjWidth(h), 10);
  v_->SetObjLeft(h, 100);
  v_->SetObjTop(h, 50);
  EXPECT_EQ(v_->GetObjRect(h), (TRect{100, 50, 109, 65}));
  v_->SetObjHeight(h, 1);
  EXPECT_EQ(v_->GetObjHeight(h), 1);
}

TEST_F(VectModel, TextFontAndKind) {
  const Integer h = Add(lkkBOX, {0, 0, 10, 10});
  v_->SetObjText(h, "a\r\nb");
  EXPECT_EQ(v_->GetObjText(h), "a\nb");
  EXPECT_EQ(v_->GetObjFontHeight(h), 0);  // no font record yet
  v_->SetObjKind(h, lkkTEXT);
  EXPECT_EQ(v_->GetObjFontName(h), "Arial");
  v_->SetObjFontName(h, std::string(40, 'x'));
  EXPECT_EQ(v_->GetObjFontName(h), std::string(31, 'x'));
  v_->SetObjFontStyles(h, TFontStyles{fsBold, fsUnderline});
  EXPECT_EQ(v_->GetObj(h)->LogFont->lfWeight, 700);
  EXPECT_TRUE(v_->GetObjFontStyles(h) == (TFontStyles{fsBold, fsUnderline}));
  v_->SetObjFontAngle(h, 45.67);
  EXPECT_DOUBLE_EQ(v_->GetObjFontAngle(h), 45.6);
  TFont red;
  red.SetColor(clRed);
  v_->SetObjFont(h, &red);
  EXPECT_EQ(v_->GetObjPenColor(h), clRed);
  const Integer r = Add(lkkLINE, {0, 0, 1, 1});
  v_->SetObjKind(r, lkkRULER);
  EXPECT_TRUE(v_->GetObj(r)->LogFont.has_value());
  EXPECT_FALSE(v_->GetObj(r)->Text.has_value());
}

TEST_F(VectModel, SelectionList) {
  Load(100, 100);
  const Integer a = Add(lkkBOX, {0, 0, 10, 10}), b = Add(lkkBOX, {20, 20, 30, 30}), c = Add(lkkLINE, {5, 40, 1, 60});
  Integer events = 0;
  v_->OnSelectObject = [&](TObject*) { ++events; };
  v_->AddSelObject(a);
  v_->AddSelObject(a);  // already selected: nothing
  EXPECT_EQ(v_->GetSelObjectCount(), 1);
  EXPECT_EQ(events, 1);
  v_->AddSelObjectNS(a);  // NS does not check
  EXPECT_EQ(v_->GetSelObjectCount(), 2);
  v_->RemoveObject(a);  // every occurrence goes with the object
  EXPECT_EQ(v_->GetSelObjectCount(), 0);
  v_->SetObjStyle(b, TLKVStyle{lkvsVisible});
  v_->AddSelObject(b);
  EXPECT_EQ(v_->GetSelObjectCount(), 0);
  v_->SetObjStyle(b, TLKVStyle{lkvsSelectable, lkvsVisible});
  v_->AddSelObjectEx(b);
  v_->AddSelObjectEx(c);
  EXPECT_EQ(v_->GetSelectedObjectsRect(), (TRect{1, 20, 30, 60}));  // from (100, 100, 0, 0)
  v_->SetObjStyle(b, TLKVStyle{lkvsVisible});  // losing selectable unselects
  EXPECT_FALSE(v_->IsSelObject(b));
  EXPECT_EQ(v_->GetSelObjects(5), 0);
  v_->SelAllObjects();
  EXPECT_EQ(v_->GetSelObjectCount(), 1);  // b is not selectable
  v_->SelInRect(LKVAll, 0, 0, 100, 100);   // already selected: not added again
  EXPECT_EQ(v_->GetSelObjectCount(), 1);
}

// The box around the selected objects takes both corners of each, in
// whichever order they are stored, and starts from the picture's size.
TEST_F(VectModel, SelectedObjectsRectTakesEveryCorner) {
  Load(120, 70);
  EXPECT_EQ(v_->GetSelectedObjectsRect(), (TRect{120, 70, 0, 0}));  // nothing selected
  struct Row {
    TRect a, b;
    TRect want;
  };
  const Row rows[] = {
      {{10, 30, 50, 40}, {60, 5, 70, 20}, {10, 5, 70, 40}},       // corners in order
      {{50, 40, 10, 30}, {70, 20, 60, 5}, {10, 5, 70, 40}},       // corners reversed
      {{40, 60, 90, 65}, {45, 62, 100, 66}, {40, 60, 100, 66}},   // the start's far corner is 0, 0
      {{130, 80, 140, 90}, {125, 75, 150, 95}, {120, 70, 150, 95}},  // beyond the picture
  };
  for (const Row& r : rows) {
    v_->RemoveAllObjects();
    // Line objects keep their corners as given.
    v_->AddSelObject(Add(lkkLINE, r.a));
    v_->AddSelObject(Add(lkkLINE, r.b));
    EXPECT_EQ(v_->GetSelectedObjectsRect(), r.want) << r.a.Left << "," << r.a.Top;
  }
  // One past the list, where the handle unselected last still lies in
  // memory: 0.
  ASSERT_EQ(v_->GetSelObjectCount(), 2);
  v_->UnSelObject(v_->GetSelObjects(0));
  EXPECT_EQ(v_->GetSelObjects(1), 0);
}

// Selecting all replaces the selection by the objects lying within 0 ..
// 1000000 on both axes, and announces the selection once it is made.
TEST_F(VectModel, SelectAllTakesTheObjectsWithinItsBoundsOnly) {
  Load(100, 100);
  struct Row {
    TRect r;
    bool selected;
  };
  const Row rows[] = {
      {{0, 0, 10, 10}, true},         {{999990, 999990, 1000000, 1000000}, true},
      {{0, 5, 1000000, 8}, true},     {{5, 0, 8, 1000000}, true},
      {{-1, 5, 10, 8}, false},        {{5, -1, 8, 10}, false},
      {{5, 5, 1000001, 8}, false},    {{5, 5, 8, 1000001}, false},
  };
  std::vector<Integer> handles;
  for (const Row& r : rows) handles.push_back(Add(lkkLINE, r.r));
  v_->AddSelObject(handles[4]);  // selected before, out of bounds
  std::vector<Integer> seen;
  v_->OnSelectObject = [&](TObject*) { seen.push_back(v_->GetSelObjectCount()); };
  v_->SelAllObjects();
  for (std::size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(v_->IsSelObject(handles[i]), rows[i].selected) << i;
  EXPECT_EQ(v_->GetSelObjectCount(), 4);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 4);
}

// Removing an object: the last one by -2, announcing a change of the
// selection only when it was selected, and a change of the objects always.
TEST_F(VectModel, RemovingAnObjectAnnouncesWhatChanged) {
  Load(100, 100);
  const Integer a = Add(lkkBOX, {0, 0, 10, 10}), b = Add(lkkBOX, {20, 20, 30, 30}), c = Add(lkkBOX, {40, 40, 50, 50});
  v_->AddSelObject(b);
  v_->ObjAutoUndo = true;
  Integer selects = 0, changes = 0;
  v_->OnSelectObject = [&](TObject*) { ++selects; };
  v_->OnVectorialChanged = [&](TObject*) { ++changes; };
  v_->RemoveObject(a);  // not selected, not the last slot
  EXPECT_EQ(v_->GetObj(a), nullptr);
  EXPECT_EQ((std::vector<Integer>{selects, changes, v_->GetObjUndoCount()}), (std::vector<Integer>{0, 1, 1}));
  v_->RemoveObject(b);  // selected
  EXPECT_EQ((std::vector<Integer>{selects, changes, v_->GetSelObjectCount()}), (std::vector<Integer>{1, 2, 0}));
  v_->RemoveObject(LKVLast);
  EXPECT_EQ(v_->GetObj(c), nullptr);
  EXPECT_EQ(changes, 3);
}

TEST_F(VectModel, SharedBitmapTable) {
  const auto p1 = ModelPicture(4, 3, 10), p2 = ModelPicture(4, 3, 200);
  const Integer a = Add(lkkBITMAP, {0, 0, 10, 10}), b = Add(lkkBITMAP, {0, 0, 10, 10});
  v_->SetObjBitmap(a, p1.get());
  v_->SetObjBitmap(b, p1.get());
  EXPECT_EQ(v_->GetObjBitmapIdx(a), v_->GetObjBitmapIdx(b));
  EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(a)), 2);
  v_->RemoveObject(b);
  EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(a)), 1);
  // A copy of a bitmap object shares the entry.
  TLKVObject copy = *v_->GetObj(a);
  const Integer c = v_->AddVObject(copy);
  EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(a)), 2);
  v_->RemoveObject(c);
  // Without sharing, equal pictures take two entries.
  v_->SetShareBitmaps(false);
  const Integer d = Add(lkkBITMAP, {0, 0, 1, 1});
  v_->SetObjBitmap(d, p1.get());
  EXPECT_NE(v_->GetObjBitmapIdx(d), v_->GetObjBitmapIdx(a));
  v_->SetShareBitmaps(true);
  // Pack: entries 0 (template), 1 (a), 2 (d), 3 (e); removing d's user
  // moves e's entry to 2 and renumbers it.
  const Integer e = Add(lkkBITMAP, {0, 0, 1, 1});
  v_->SetObjBitmap(e, p2.get());
  ASSERT_EQ(v_->GetObjBitmapIdx(e), 3);
  v_->RemoveObject(d);
  v_->PackBMP();
  EXPECT_EQ(v_->GetBitmapTableCount(), 3);
  EXPECT_EQ(v_->GetObjBitmapIdx(e), 2);
  EXPECT_EQ(v_->GetObjBitmap(e)->GetPixels_lk24RGB(0, 0).r, 200);
  EXPECT_EQ(v_->GetObjBitmapIdx(LKVTemplate), 0);
  // The caller keeps the picture it passed.
  EXPECT_FALSE(p1->GetHasAlphaChannel());
}

TEST_F(VectModel, PolylinePoints) {
  const Integer h = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(h, {{10, 10}, {10, 10}, {30, 10}, {30, 20}});
  EXPECT_EQ(v_->GetObjPolylinePointsCount(h), 3);  // the repeated point is stored once
  EXPECT_EQ(v_->GetObjRect(h), (TRect{10, 10, 30, 20}));
  // Stretching the rectangle stretches the points.
  v_->SetObjRect(h, TRect{100, 100, 140, 110});
  EXPECT_EQ(v_->GetObjPolylinePoints(h, 1), (TPoint{140, 100}));
  EXPECT_EQ(v_->GetObjPolylinePoints(h, 2), (TPoint{140, 110}));
  EXPECT_EQ(v_->GetObjPolylinePoints(h, 9), (TPoint{0, 0}));
}

}  // namespace
