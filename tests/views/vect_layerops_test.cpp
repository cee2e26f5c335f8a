// Operations of the vector view on the layer as a whole, in the cases the
// first tests of the view's operations leave open: handle 0 as a reference,
// the settings' repaints, rotation of each kind, copies and Assign, the
// feathered and smoothed alpha of a bitmap object cut from the selection,
// and the clipboard holding nothing but the objects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/clipboard.h"
#include "views/vect_fixture.h"

namespace vect_layerops_test {

class VectLayerOps : public VectTest {
 protected:
  std::vector<Integer> Order() {
    std::vector<Integer> o;
    for (Integer i = 0; i < v_->GetObjectCount(); ++i) o.push_back(v_->GetObjectAt(i));
    return o;
  }
  std::vector<std::vector<int>> Alpha(TLKBitmap* B) {
    std::vector<std::vector<int>> rows;
    for (Integer y = 0; y < B->GetHeight(); ++y) {
      const Byte* r = static_cast<const Byte*>(B->GetAlphaChannel()->GetScanLine(y));
      rows.emplace_back(r, r + B->GetWidth());
    }
    return rows;
  }
};

TEST_F(VectLayerOps, ExtentsTakeEachAxisFromItsOwnCoordinates) {
  struct Case {
    std::vector<TRect> Objects;
    TRect Want;
  };
  const Case cases[] = {
      {{{0, 0, 5, 500}, {3, 1, 2, 4}}, {0, 0, 6, 501}},
      {{{0, 0, 500, 5}, {1, 3, 2, 4}}, {0, 0, 501, 6}},
      {{{300, 1, 2, 4}}, {0, 0, 301, 5}},
      // Objects on the top or left edge, or off it, still give one pixel.
      {{{-5, -5, 0, 0}}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    v_->RemoveAllObjects();
    for (const TRect& r : c.Objects) Add(lkkLINE, r);
    EXPECT_EQ(v_->GetObjectsExtents(), c.Want);
  }
}

// Handle 0 is an object like any other, not "no reference".
TEST_F(VectLayerOps, HandleZeroIsAReferenceForTheOrder) {
  const Integer a = Add(lkkBOX, {0, 0, 5, 5}), b = Add(lkkBOX, {0, 0, 5, 5}), c = Add(lkkBOX, {0, 0, 5, 5});
  ASSERT_EQ(a, 0);
  v_->Updates = 0;
  v_->SetObjFrontOf(c, a);
  EXPECT_EQ(Order(), (std::vector<Integer>{a, c, b}));
  EXPECT_EQ(v_->Updates, 1);
  v_->SetObjBackTo(b, a);
  EXPECT_EQ(Order(), (std::vector<Integer>{b, a, c}));
  EXPECT_EQ(v_->Updates, 2);
}

// A reference that names no object sends the object to the top or the
// bottom; handle 0 above the bottom is a reference like any other.
TEST_F(VectLayerOps, AReferenceNotInTheDrawingAndHandleZeroOnTop) {
  const Integer a = Add(lkkBOX, {0, 0, 5, 5}), b = Add(lkkBOX, {0, 0, 5, 5}), c = Add(lkkBOX, {0, 0, 5, 5}),
                d = Add(lkkBOX, {0, 0, 5, 5});
  ASSERT_EQ(a, 0);
  v_->SetObjFrontOf(a, 99);
  EXPECT_EQ(Order(), (std::vector<Integer>{b, c, d, a}));
  v_->SetObjBackTo(c, a);
  EXPECT_EQ(Order(), (std::vector<Integer>{b, d, c, a}));
  v_->SetObjBackTo(a, 99);
  EXPECT_EQ(Order(), (std::vector<Integer>{a, b, d, c}));
}

// Some settings repaint only when they change, the others every time.
TEST_F(VectLayerOps, SettingsRepaintAsTheyShould) {
  struct Case {
    const char* Name;
    std::function<void(bool)> Set;
    bool OnlyOnChange;
  };
  const Case cases[] = {
      {"hidden", [&](bool v) { v_->SetAllObjectsHidden(v); }, true},
      {"antialias", [&](bool v) { v_->SetObjAntialias(v); }, true},
      {"zoom width", [&](bool v) { v_->SetZoomObjectsWidth(v); }, false},
      {"graphic render", [&](bool v) { v_->SetObjGraphicRender(v); }, false},
      {"filter", [&](bool v) { v_->SetBitmapResampleFilter(v ? rfTriangle : rfNone); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set(false);
    v_->Updates = 0;
    c.Set(true);
    EXPECT_EQ(v_->Updates, 1);
    c.Set(true);
    EXPECT_EQ(v_->Updates, c.OnlyOnChange ? 1 : 2);
    c.Set(false);
  }
  v_->SetBitmapResampleFilter(rfTriangle);
  EXPECT_EQ(v_->GetBitmapResampleFilter(), rfTriangle);
}

// Boxes are ordered after a turn on whichever axis reversed; lines keep
// their direction; polylines and angles turn their points.
TEST_F(VectLayerOps, RotationOfEachKind) {
  Load(200, 100);
  struct Case {
    TLKVObjectKind Kind;
    TRect R;
    double Angle;
    TRect Want;
  };
  const Case cases[] = {
      {lkkBOX, {100, 10, 140, 20}, 270, {115, -5, 125, 35}},
      {lkkBOX, {10, 100, 20, 140}, 90, {-5, 115, 35, 125}},
      {lkkLINE, {100, 10, 140, 20}, 270, {125, -5, 115, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Angle);
    const Integer h = Add(c.Kind, c.R);
    v_->Updates = 0;
    v_->RotateObject(h, c.Angle, TLumerakVect::lkrObject);
    EXPECT_EQ(v_->GetObjRect(h), c.Want);
    EXPECT_EQ(v_->Updates, 1);
  }

  // About the picture at 90: (x, y) goes to (y, 200 - x).
  const Integer poly = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(poly, {{10, 20}, {50, 20}, {50, 60}});
  v_->RotateObject(poly, 90, TLumerakVect::lkrImage);
  ASSERT_EQ(v_->GetObjPolylinePointsCount(poly), 3);
  EXPECT_EQ(v_->GetObjPolylinePoints(poly, 0), (TPoint{20, 190}));
  EXPECT_EQ(v_->GetObjPolylinePoints(poly, 1), (TPoint{20, 150}));
  EXPECT_EQ(v_->GetObjPolylinePoints(poly, 2), (TPoint{60, 150}));

  const Integer angle = Add(lkkANGLE, {0, 0, 50, 50});
  v_->SetObjAnglePoints(angle, {10, 20}, {30, 40}, {LKAngleUnset, 0});
  v_->RotateObject(angle, 90, TLumerakVect::lkrImage);
  EXPECT_EQ(v_->GetObj(angle)->AnglePoints[0], (TPoint{20, 190}));
  EXPECT_EQ(v_->GetObj(angle)->AnglePoints[1], (TPoint{40, 170}));
  EXPECT_EQ(v_->GetObj(angle)->AnglePoints[2].X, LKAngleUnset);

  // Only a text turns its font.
  const Integer label = Add(lkkLINELABEL, {10, 10, 30, 20});
  v_->SetObjKind(label, lkkLINELABEL);
  ASSERT_TRUE(v_->GetObj(label)->LogFont.has_value());
  v_->RotateObject(label, 30, TLumerakVect::lkrObject);
  EXPECT_EQ(v_->GetObj(label)->LogFont->lfEscapement, 0);

  // Turning all: each about its own centre, one repaint.
  v_->RemoveAllObjects();
  const Integer a = Add(lkkLINE, {10, 10, 30, 20}), b = Add(lkkLINE, {100, 50, 120, 50});
  v_->Updates = 0;
  v_->RotateAllObjects(180, TLumerakVect::lkrObject);
  EXPECT_EQ(v_->GetObjRect(a), (TRect{30, 20, 10, 10}));
  EXPECT_EQ(v_->GetObjRect(b), (TRect{120, 50, 100, 50}));
  EXPECT_EQ(v_->Updates, 1);
}

// A picture of its own turns in place; a shared one is copied for the
// object that turns, and the other keeps the count of the old slot.
TEST_F(VectLayerOps, TurningPicturesKeepsTheTableInStep) {
  Load(200, 100);
  auto pic = std::make_unique<TLKBitmap>(6, 2, lk24RGB);
  const Integer alone = Add(lkkBITMAP, {0, 0, 5, 1});
  v_->SetObjBitmap(alone, pic.get());
  const Integer slot = v_->GetObjBitmapIdx(alone), tableSize = v_->GetBitmapTableCount();
  v_->RotateObject(alone, 90, TLumerakVect::lkrObject);
  EXPECT_EQ(v_->GetObjBitmapIdx(alone), slot);
  EXPECT_EQ(v_->GetBitmapTableCount(), tableSize);
  EXPECT_EQ(v_->GetObjBitmap(alone)->GetWidth(), 2);

  pic->Allocate(8, 3, lk24RGB);
  const Integer a = Add(lkkBITMAP, {0, 0, 7, 2}), b = Add(lkkBITMAP, {0, 0, 7, 2});
  v_->SetObjBitmap(a, pic.get());
  v_->SetObjBitmap(b, pic.get());
  ASSERT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(b)), 2);
  v_->RotateObject(a, 90, TLumerakVect::lkrObject);
  EXPECT_NE(v_->GetObjBitmapIdx(a), v_->GetObjBitmapIdx(b));
  EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(b)), 1);
  EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(a)), 1);

  // After turning all, a single turn turns its picture again.
  v_->RotateAllObjects(90, TLumerakVect::lkrObject);
  EXPECT_EQ(v_->GetObjBitmap(alone)->GetWidth(), 6);
  v_->RotateObject(alone, 90, TLumerakVect::lkrObject);
  EXPECT_EQ(v_->GetObjBitmap(alone)->GetWidth(), 2);
}

TEST_F(VectLayerOps, BurningInOneObjectAndDrawingIntoEveryStorage) {
  Load(40, 30, TRGB{255, 255, 255});
  const Integer first = Add(lkkBOX, {2, 2, 8, 8}), second = Add(lkkBOX, {20, 20, 28, 28});
  ASSERT_EQ(first, 0);
  for (Integer h : {first, second}) {
    v_->SetObjBrushColor(h, clRed);
    v_->SetObjBrushStyle(h, bsSolid);
  }
  Integer changes = 0;
  v_->OnImageChange = [&](TObject*) { ++changes; };
  v_->Updates = 0;
  v_->CopyObjectToBack(first, false);
  EXPECT_EQ(v_->GetLKBitmap()->GetPixels_lk24RGB(5, 5), (TRGB{0, 0, 255}));
  EXPECT_EQ(v_->GetLKBitmap()->GetPixels_lk24RGB(24, 24), (TRGB{255, 255, 255}));
  EXPECT_EQ(changes, 1);
  EXPECT_GE(v_->Updates, 1);
  v_->Updates = 0;
  v_->CopyObjectsToBack(false);
  EXPECT_EQ(v_->GetLKBitmap()->GetPixels_lk24RGB(24, 24), (TRGB{0, 0, 255}));
  EXPECT_EQ(changes, 2);
  EXPECT_GE(v_->Updates, 1);

  // One object into pictures held in memory or in a TBitmap, 24 bits or grey.
  struct Case {
    TLKPixelFormat Format;
    TLKLocation Location;
  };
  const Case cases[] = {{lk24RGB, lkMemory}, {lk24RGB, lkTBitmap}, {lk8g, lkMemory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    TLKBitmap b(40, 30, c.Format);
    b.Fill(c.Format == lk8g ? 255 : clWhite);
    b.SetLocation(c.Location);
    v_->DrawObjectsToBitmapEx(&b, false, first);
    b.SetLocation(lkMemory);
    TLKBitmap rgb;
    rgb.Assign(&b);
    rgb.ConvertToPixelFormat(lk24RGB);
    EXPECT_NE(rgb.GetPixels_lk24RGB(5, 5), (TRGB{255, 255, 255}));
    EXPECT_EQ(rgb.GetPixels_lk24RGB(24, 24), (TRGB{255, 255, 255}));
    EXPECT_EQ(b.GetPixelFormat(), c.Format);
  }

  // Antialiased drawing blends the edge of a slanted line, and leaves the
  // view's own rendering setting as it was.
  v_->RemoveAllObjects();
  Add(lkkLINE, {0, 0, 39, 13});
  TLKBitmap b(40, 30, lk24RGB);
  b.Fill(clWhite);
  v_->DrawObjectsToBitmap(&b, true);
  bool blended = false;
  for (Integer y = 0; y < 30; ++y)
    for (Integer x = 0; x < 40; ++x) {
      const Byte g = b.GetPixels_lk24RGB(x, y).g;
      blended = blended || (g > 20 && g < 235);
    }
  EXPECT_TRUE(blended);
  EXPECT_FALSE(v_->GetObjGraphicRender());
}

TEST_F(VectLayerOps, CopiesAndAssign) {
  Load(30, 20, TRGB{1, 2, 3});
  const Integer line = Add(lkkLINE, {1, 2, 3, 4});
  TTestVect other;
  other.Updates = 0;
  const Integer copy = v_->CopyObjectTo(line, &other);
  EXPECT_EQ(other.GetObjBitmapIdx(copy), -1);
  EXPECT_GE(other.Updates, 1);

  // Assigning a view to itself keeps everything.
  v_->Assign(v_);
  EXPECT_EQ(v_->GetObjectCount(), 1);

  // A plain view hands over its picture and leaves the objects alone.
  TLumerakView plain;
  plain.GetLKBitmap()->Allocate(7, 5, lk24RGB);
  v_->Assign(&plain);
  EXPECT_EQ(v_->GetLKBitmap()->GetWidth(), 7);
  EXPECT_EQ(v_->GetObjectCount(), 1);

  // A vector view hands over picture and objects; the change is announced
  // once the objects are there.
  Add(lkkBOX, {5, 5, 9, 9});
  std::vector<Integer> countsSeen;
  other.OnVectorialChanged = [&](TObject*) { countsSeen.push_back(other.GetObjectCount()); };
  other.Assign(v_);
  EXPECT_EQ(other.GetLKBitmap()->GetWidth(), 7);
  EXPECT_EQ(other.GetObjectCount(), 2);
  ASSERT_FALSE(countsSeen.empty());
  EXPECT_EQ(countsSeen.back(), 2);
}

// Burning in "no object" changes nothing; a memo's picture goes with its
// copy, and a copy takes no reference on the picture the other view keeps
// in its first slot.
TEST_F(VectLayerOps, BurningInNoObjectAndCopiesOfPictures) {
  Load(30, 20, TRGB{255, 255, 255});
  const Integer box = Add(lkkBOX, {2, 2, 20, 15});
  v_->SetObjBrushColor(box, clRed);
  v_->SetObjBrushStyle(box, bsSolid);
  v_->CopyObjectToBack(-1, false);
  EXPECT_EQ(v_->GetLKBitmap()->GetPixels_lk24RGB(10, 10), (TRGB{255, 255, 255}));

  auto pic = std::make_unique<TLKBitmap>(4, 3, lk24RGB);
  auto own = std::make_unique<TLKBitmap>(2, 2, lk24RGB);
  const Integer memo = Add(lkkMEMO, {1, 1, 9, 9}), bitmap = Add(lkkBITMAP, {1, 1, 5, 4});
  v_->SetObjMemoHasBitmap(memo, true);
  v_->SetObjBitmap(memo, pic.get());
  v_->SetObjBitmap(bitmap, pic.get());
  TTestVect other;
  other.SetObjBitmap(LKVTemplate, nullptr);  // the first slot is free
  const Integer kept = other.AddVObject(VectRecord(lkkBITMAP, {0, 0, 2, 2}));
  other.SetObjBitmap(kept, own.get());
  ASSERT_EQ(other.GetObjBitmapIdx(kept), 0);
  ASSERT_EQ(other.GetBitmapRefCount(0), 1);
  const Integer memoCopy = v_->CopyObjectTo(memo, &other), bitmapCopy = v_->CopyObjectTo(bitmap, &other);
  ASSERT_NE(other.GetObjBitmap(memoCopy), nullptr);
  EXPECT_EQ(other.GetObjBitmap(memoCopy)->GetWidth(), 4);
  ASSERT_NE(other.GetObjBitmap(bitmapCopy), nullptr);
  EXPECT_EQ(other.GetObjBitmap(bitmapCopy)->GetWidth(), 4);
  EXPECT_EQ(other.GetBitmapRefCount(0), 1);
  EXPECT_EQ(other.GetObjBitmap(kept)->GetWidth(), 2);
}

// Turning every object turns a shared picture once, in the first slot too;
// turning one of them afterwards splits the picture off as at any other
// time.
TEST_F(VectLayerOps, TurningOneObjectAfterTurningAll) {
  Load(200, 100);
  v_->SetObjBitmap(LKVTemplate, nullptr);  // the first slot is free
  auto pic = std::make_unique<TLKBitmap>(6, 2, lk24RGB);
  const Integer a = Add(lkkBITMAP, {0, 0, 5, 1}), b = Add(lkkBITMAP, {0, 0, 5, 1});
  v_->SetObjBitmap(a, pic.get());
  v_->SetObjBitmap(b, pic.get());
  ASSERT_EQ(v_->GetObjBitmapIdx(a), 0);
  ASSERT_EQ(v_->GetObjBitmapIdx(b), 0);
  v_->RotateAllObjects(90, TLumerakVect::lkrObject);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetWidth(), 2);
  v_->RotateObject(a, 90, TLumerakVect::lkrObject);
  EXPECT_EQ(v_->GetObjBitmap(a)->GetWidth(), 6);
  EXPECT_EQ(v_->GetObjBitmap(b)->GetWidth(), 2);
  ASSERT_NE(v_->GetObjBitmapIdx(a), v_->GetObjBitmapIdx(b));
  EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(a)), 1);
  EXPECT_EQ(v_->GetBitmapRefCount(v_->GetObjBitmapIdx(b)), 1);
}

// Two 3 x 3 squares side by side with a one-pixel gap: the feather ramps
// in from every edge (128 a pixel), the gap stays clear, and smoothing
// works in place from the top left.
TEST_F(VectLayerOps, FeatherAndSmoothOfTheCutAlpha) {
  Load(40, 30);
  v_->Select(10, 5, 13, 8, lkspReplace);
  v_->Select(14, 5, 17, 8, lkspAdd);
  struct Case {
    Integer Feather;
    bool Smooth;
    std::vector<std::vector<int>> Want;
  };
  const Case cases[] = {
      {0, false, {{255, 255, 255, 0, 255, 255, 255}, {255, 255, 255, 0, 255, 255, 255}, {255, 255, 255, 0, 255, 255, 255}}},
      {2, false, {{128, 128, 128, 0, 128, 128, 128}, {128, 255, 128, 0, 128, 255, 128}, {128, 128, 128, 0, 128, 128, 128}}},
      {2, true, {{64, 111, 59, 0, 64, 111, 59}, {111, 119, 76, 0, 111, 119, 76}, {59, 76, 38, 0, 59, 76, 38}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Feather << (c.Smooth ? " smooth" : ""));
    const Integer h = v_->CreateImageFromSelectedArea(c.Feather, c.Smooth);
    ASSERT_GE(h, 0);
    EXPECT_EQ(v_->GetObjRect(h), (TRect{10, 5, 16, 7}));
    EXPECT_EQ(Alpha(v_->GetObjBitmap(h)), c.Want);
  }
  v_->DeSelect();
  EXPECT_EQ(v_->CreateImageFromSelectedArea(2, false), -1);
}

// The clipboard holds the objects' format alone afterwards.
TEST_F(VectLayerOps, CopyLeavesNoOtherFormatOnTheClipboard) {
  ASSERT_TRUE(ClipboardAvailable());
  Clipboard()->SetAsText("before");
  ASSERT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  v_->AddSelObject(Add(lkkLINE, {1, 2, 3, 4}));
  v_->ObjCopyToClipboard();
  EXPECT_TRUE(Clipboard()->HasFormat(LKVECTCLIPFORMAT()));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
}

// A paste moves by each offset on its own axis; a cut with nothing
// selected keeps no undo step but still copies (an empty block), one with
// a selection keeps one.
TEST_F(VectLayerOps, PasteOffsetsAndTheCutsUndoStep) {
  ASSERT_TRUE(ClipboardAvailable());
  v_->ObjAutoUndo = true;
  const Integer a = Add(lkkLINE, {1, 2, 30, 40});
  const Integer before = v_->GetObjUndoCount();
  Clipboard()->SetAsText("plain");
  v_->ObjCutToClipboard();
  EXPECT_EQ(v_->GetObjUndoCount(), before);
  EXPECT_EQ(v_->GetObjectCount(), 1);
  EXPECT_TRUE(Clipboard()->HasFormat(LKVECTCLIPFORMAT()));  // an empty block
  v_->AddSelObject(a);
  v_->ObjCutToClipboard();
  EXPECT_EQ(v_->GetObjUndoCount(), before + 1);
  ASSERT_EQ(v_->GetObjectCount(), 0);
  v_->ObjPasteFromClipboard(5, 70);
  ASSERT_EQ(v_->GetObjectCount(), 1);
  EXPECT_EQ(v_->GetObjRect(v_->GetObjectAt(0)), (TRect{6, 72, 35, 110}));
}

}  // namespace vect_layerops_test
