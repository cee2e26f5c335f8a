// Stored selections read back in their edge cases: a stream of no mask at
// all (and the heights and depths refused), masks of eight bits, of a single
// row or column, and of the whole picture, or cut down to it; carried across
// layers or merged when taller than wide; and a selection held by its mask
// alone moved in to end at the edges of a smaller picture.
#include <cstring>
#include <vector>

#include "core/lkmask.h"
#include "interact_fixture.h"
#include "platform/classes.h"

namespace selstream_place_test {

// A stream with no mask rows (width or height 0): the 58 bytes of the fixed
// fields after N points, exactly, with the empty mask box.
std::vector<Byte> NoMaskStream(const std::vector<TPoint>& Points, int32_t W = 0, int32_t H = 0, int32_t Depth = 1) {
  std::vector<Byte> b;
  const auto put = [&](int32_t v) {
    Byte c[4];
    std::memcpy(c, &v, 4);
    b.insert(b.end(), c, c + 4);
  };
  put(W);
  put(H);
  put(static_cast<int32_t>(Points.size()));
  for (const TPoint& p : Points) {
    put(p.X);
    put(p.Y);
  }
  for (int32_t v : {0, 0, 0, 0}) put(v);  // outline box
  b.push_back(0);                          // not selected
  put(0);                                  // layer position
  put(0);
  put(Depth);
  for (int32_t v : {2147483647, 2147483647, 0, 0}) put(v);
  b.push_back(0);  // not full
  return b;
}

bool LoadBytes(TLumerakView* V, const std::vector<Byte>& B, TLKRSOptions Options) {
  TMemoryStream s;
  s.WriteBuffer(B.data(), static_cast<Int64>(B.size()));
  s.SetPosition(0);
  return V->LoadSelectionFromStream(&s, Options);
}

TEST_F(InteractTest, AStoredSelectionWithoutAMaskReadsAsNoSelection) {
  Load(30, 20);
  view_->SetSelectionBase(lksbBitmap);
  for (const std::vector<TPoint>& points : {std::vector<TPoint>{}, std::vector<TPoint>{{3, 4}, {9, 4}}}) {
    view_->Select(2, 2, 8, 8, lkspReplace);
    EXPECT_TRUE(LoadBytes(view_, NoMaskStream(points), lkrsNone)) << points.size();
    EXPECT_FALSE(view_->GetSelected()) << points.size();
    // The mask is the picture's size again, empty.
    EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), 30);
    EXPECT_EQ(view_->GetSelectionMask()->GetHeight(), 20);
    EXPECT_TRUE(view_->GetSelectionMask()->IsEmpty());
  }
  // The view updates again afterwards.
  Load(31, 20);
  EXPECT_EQ(view_->GetGeometry().BmpW, 31);
  // A negative height, a depth other than 1 and 8, or a stream ending before
  // its counts is refused, and the selection stays.
  view_->Select(2, 2, 8, 8, lkspReplace);
  const std::vector<Byte> whole = NoMaskStream({});
  const std::vector<Byte> cut(whole.begin(), whole.begin() + 8);  // ends inside the point count
  for (const std::vector<Byte>& b : {NoMaskStream({}, 0, -1), NoMaskStream({}, 0, 0, 2), cut}) {
    EXPECT_FALSE(LoadBytes(view_, b, lkrsNone));
    EXPECT_TRUE(view_->GetSelected());
    EXPECT_EQ(MaskBox(), (TRect{2, 2, 7, 7}));
  }
}

TEST_F(InteractTest, StoredSelectionsRoundTripWhateverTheirShape) {
  struct Row {
    const char* name;
    Integer W, H;     // picture
    TRect Sel;        // Select's corners
    Integer Depth;    // mask bits
    TRect Box;        // mask box read back
    bool Full;
  };
  const Row rows[] = {
      {"one row", 20, 1, {3, 0, 9, 1}, 1, {3, 0, 8, 0}, false},
      {"one column", 1, 20, {0, 4, 1, 12}, 1, {0, 4, 0, 11}, false},
      {"eight bits", 30, 20, {5, 6, 17, 9}, 8, {5, 6, 16, 8}, false},
      {"whole picture", 12, 7, {0, 0, 12, 7}, 1, {0, 0, 11, 6}, true},
      {"whole picture, eight bits", 12, 7, {0, 0, 12, 7}, 8, {0, 0, 11, 6}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Load(r.W, r.H);
    view_->SetSelectionBase(lksbBitmap);
    view_->SetSelectionMaskDepth(r.Depth);
    view_->Select(r.Sel.Left, r.Sel.Top, r.Sel.Right, r.Sel.Bottom, lkspReplace);
    ASSERT_EQ(MaskBox(), r.Box);
    TMemoryStream s;
    view_->SaveSelectionToStream(&s);
    view_->DeSelect();
    s.SetPosition(0);
    ASSERT_TRUE(view_->LoadSelectionFromStream(&s, lkrsNone));
    EXPECT_TRUE(view_->GetSelected());
    EXPECT_EQ(MaskBox(), r.Box);
    EXPECT_EQ(view_->GetSelectionMaskDepth(), r.Depth);
    EXPECT_EQ(view_->GetSelectionMask()->GetFull(), r.Full);
    EXPECT_EQ(view_->GetSelectionMask()->GetPixel(r.Box.Right, r.Box.Bottom), r.Depth == 8 ? 255 : 1);
  }
}

TEST_F(InteractTest, ATallSelectionCarriedAcrossLayersKeepsEveryRow) {
  Load(60, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->GetLayer(0)->PosX = 4;
  // Taller than wide and lower than its right edge: rows and columns cannot
  // stand in for each other.
  view_->Select(10, 5, 20, 70, lkspReplace);
  TMemoryStream s;
  view_->SaveSelectionToStream(&s);
  view_->GetLayer(0)->PosX = 0;
  s.SetPosition(0);
  ASSERT_TRUE(view_->LoadSelectionFromStream(&s, lkrsSyncLayers));
  EXPECT_EQ(MaskBox(), (TRect{14, 5, 23, 69}));
  EXPECT_FALSE(view_->GetSelectionMask()->GetFull());
  EXPECT_EQ(view_->GetPolySelCount(), 0);  // the old outline is not carried
  // The whole picture carried by no distance stays full.
  view_->Select(0, 0, 60, 80, lkspReplace);
  TMemoryStream all;
  view_->SaveSelectionToStream(&all);
  all.SetPosition(0);
  ASSERT_TRUE(view_->LoadSelectionFromStream(&all, lkrsSyncLayers));
  EXPECT_TRUE(view_->GetSelectionMask()->GetFull());
  EXPECT_EQ(MaskBox(), (TRect{0, 0, 59, 79}));
}

TEST_F(InteractTest, AMaskHeldSelectionIsMovedInToEndAtTheEdges) {
  // A selection held by its mask alone (merged, no outline) is moved by
  // the exact distance; its box is lower than wide and away from the
  // corner, so no axis can stand in for the other.
  struct Row {
    const char* name;
    Integer SW, SH;  // the picture it was stored from
    TRect Sel;       // Select's corners there
    Integer W, H;    // the picture it is read into
    TRect Box;       // the box read back
  };
  const Row rows[] = {
      {"narrower", 100, 80, {70, 20, 100, 35}, 90, 80, {60, 20, 89, 34}},
      {"ends just past the right edge", 100, 80, {70, 20, 100, 35}, 99, 80, {69, 20, 98, 34}},
      {"lower", 100, 80, {70, 20, 100, 35}, 100, 30, {70, 15, 99, 29}},
      {"ends just past the bottom edge", 100, 80, {70, 20, 100, 35}, 100, 34, {70, 19, 99, 33}},
      {"narrower and lower", 100, 80, {70, 20, 100, 35}, 90, 30, {60, 15, 89, 29}},
      // Square pictures, where the size differs on one axis only.
      {"from a wider picture", 120, 100, {95, 20, 115, 35}, 100, 100, {80, 20, 99, 34}},
      {"from a taller picture", 100, 120, {70, 95, 100, 110}, 100, 100, {70, 85, 99, 99}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Load(r.SW, r.SH);
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(r.Sel.Left, r.Sel.Top, r.Sel.Right, r.Sel.Bottom, lkspReplace);
    TMemoryStream rect;
    view_->SaveSelectionToStream(&rect);
    view_->DeSelect();
    rect.SetPosition(0);
    ASSERT_TRUE(view_->MergeSelectionFromStream(&rect));
    ASSERT_EQ(view_->GetPolySelCount(), 0);
    TMemoryStream s;
    view_->SaveSelectionToStream(&s);
    Load(r.W, r.H);
    s.SetPosition(0);
    ASSERT_TRUE(view_->LoadSelectionFromStream(&s, lkrsMoveToAdapt));
    EXPECT_EQ(MaskBox(), r.Box);
    EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), r.W);
    EXPECT_EQ(view_->GetSelectionMask()->GetHeight(), r.H);
  }
}

TEST_F(InteractTest, AStoredSelectionCutToTheWholePictureIsFull) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(0, 0, 60, 50, lkspReplace);
  TMemoryStream s;
  view_->SaveSelectionToStream(&s);
  Load(60, 50);
  s.SetPosition(0);
  ASSERT_TRUE(view_->LoadSelectionFromStream(&s, lkrsNone));
  EXPECT_TRUE(view_->GetSelectionMask()->GetFull());
  EXPECT_EQ(MaskBox(), (TRect{0, 0, 59, 49}));
}

TEST_F(InteractTest, AMergedTallSelectionKeepsEveryRowAndColumn) {
  // Lower than wide and starting further down than right: neither axis's
  // bounds can stand in for the other's.
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(10, 30, 20, 70, lkspReplace);
  TMemoryStream s;
  view_->SaveSelectionToStream(&s);
  view_->DeSelect();
  s.SetPosition(0);
  ASSERT_TRUE(view_->MergeSelectionFromStream(&s));
  for (const TPoint p : {TPoint{10, 30}, TPoint{19, 30}, TPoint{10, 69}, TPoint{19, 69}})
    EXPECT_TRUE(view_->IsPointInsideSelection(p.X, p.Y)) << p;
  for (const TPoint p : {TPoint{20, 69}, TPoint{19, 70}, TPoint{9, 30}, TPoint{10, 29}})
    EXPECT_FALSE(view_->IsPointInsideSelection(p.X, p.Y)) << p;
}

}  // namespace selstream_place_test
