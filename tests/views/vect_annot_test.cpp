// The vector view's objects with imaging annotations (TIFF tag 32932), with
// the layers in one combined stream, and in a private tag of a TIFF page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/file_kit.h"
#include "core/lkscreen.h"
#include "io/lkimagingannot.h"
#include "io/lkmultipage.h"
#include "io/lkparams.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"
#include "views/vect_fixture.h"

namespace {

// Stores the colour in blue, green, red order, the byte layout the mark colours use here;
// Colour(C, 255, 0, 0) leaves C = {0, 0, 255}, and RGB(10, 20, 30) reads back below as {30, 20,
// 10, 0}.
void Colour(Byte* C, Byte R, Byte G, Byte B) {
  C[0] = B;
  C[1] = G;
  C[2] = R;
}

// Files of this process go into a folder of its own.
std::string TempPath(const char* Name) {
  // The function-local static is built on the first call only, so every file of the process shares
  // one folder.
  static const filekit::TempDir dir("vect_annot_");
  return dir / Name;
}

// A TIFF file of two grey 16 x 8 pages.
bool WriteTwoPages(const std::string& Path) {
  // One page object serves both writes: the save creates the file with it, the insert adds it
  // again as a second page.
  TLKBitmap page(16, 8, lk24RGB);
  page.Fill(90);
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(&page);
  io.SaveToFileTIFF(Path);
  io.InsertToFileTIFF(Path);
  // Only the reader's aborted flag after both calls is reported.
  return !io.GetAborted();
}

using VectAnnot = VectTest;

// A line drawn from (100, 50) to (20, 10) becomes a type 3 mark with points
// relative to its bounds, and comes back as the same line.
TEST_F(VectAnnot, ObjectsBecomeMarksAndComeBack) {
  // The rectangle runs from right-bottom to left-top: the mark's bounds come out ordered as {20,
  // 10, 100, 50}, and its points are relative to them, (100-20, 50-10) = (80, 40) and (20-20,
  // 10-10) = (0, 0).
  const Integer line = Add(lkkLINE, {100, 50, 20, 10});
  v_->SetObjPenWidth(line, 3);
  v_->SetObjTransparency(line, 127);
  // Having no mark, the ellipse shifts the indices: the memo becomes mark 1 and the box mark 2.
  Add(lkkELLIPSE, {0, 0, 9, 9});  // no mark
  const Integer memo = Add(lkkMEMO, {5, 6, 80, 40});
  v_->SetObjKind(memo, lkkMEMO);
  v_->SetObjText(memo, "first\nsecond");
  v_->SetObjFontHeight(memo, 16);
  v_->SetObjFontStyles(memo, TFontStyles{fsBold, fsUnderline});
  v_->SetObjBrushStyle(memo, bsClear);
  const Integer box = Add(lkkBOX, {30, 30, 10, 10});
  v_->SetObjBrushStyle(box, bsSolid);
  v_->SetObjBrushColor(box, RGB(10, 20, 30));

  TLKImagingAnnot annot;
  annot.CopyFromTLumerakVect(v_);
  ASSERT_EQ(annot.GetObjectsCount(), 3);
  const TLKAnnotMarkAttributes& l = annot.GetObject(0)->Attributes;
  EXPECT_EQ(l.MarkType, 3);
  EXPECT_EQ((TRect{l.Left, l.Top, l.Right, l.Bottom}), (TRect{20, 10, 100, 50}));
  EXPECT_EQ(annot.GetObject(0)->Points, (std::vector<TPoint>{{80, 40}, {0, 0}}));
  EXPECT_EQ(l.LineWidth, 3);
  // A transparency of 127 turns into a non-zero highlighting flag, and the other view gets 127
  // back from it.
  EXPECT_NE(l.Highlighting, 0);
  EXPECT_EQ(l.Permissions, 0xFF83Fu);
  const TLKImagingObject& t = *annot.GetObject(1);
  EXPECT_EQ(t.Attributes.MarkType, 7);
  // Line breaks become CR LF in the mark and plain LF again in the view.
  EXPECT_EQ(t.Text, "first\r\nsecond");
  // The pixel height becomes a negative point size through the screen's DPI; at 96 DPI, 16 px
  // gives 16 / 96 * 72 = 12 and so -12.
  EXPECT_EQ(t.Attributes.Font.Height, -LKRound(16.0 / gSystemDPIY * 72));
  EXPECT_EQ(t.Attributes.Font.Weight, 700);
  EXPECT_EQ(t.Attributes.Font.Underline, 1);
  const TLKAnnotMarkAttributes& b = annot.GetObject(2)->Attributes;
  EXPECT_EQ(b.MarkType, 6);
  EXPECT_EQ((std::vector<Byte>(b.Color1, b.Color1 + 4)), (std::vector<Byte>{30, 20, 10, 0}));

  // Through the tag's bytes and back into another view.
  std::vector<Byte> buffer;
  Integer length = 0;
  // The length comes back through the second argument, and loading is handed that count, not the
  // vector's size.
  annot.SaveToStandardBuffer(buffer, length);
  TLKImagingAnnot read;
  ASSERT_TRUE(read.LoadFromStandardBuffer(buffer.data(), length));
  TLumerakVect other;
  read.CopyToTLumerakVect(&other);
  ASSERT_EQ(other.GetObjectCount(), 3);
  EXPECT_EQ(other.GetObjKind(0), lkkLINE);
  EXPECT_EQ(other.GetObjRect(0), (TRect{100, 50, 20, 10}));
  EXPECT_EQ(other.GetObjTransparency(0), 127);
  EXPECT_EQ(other.GetObjKind(1), lkkMEMO);
  EXPECT_EQ(other.GetObjText(1), "first\nsecond");
  EXPECT_EQ(other.GetObjFontHeight(1), 16);
  EXPECT_TRUE(other.GetObjFontStyles(1).Contains(fsBold));
  EXPECT_EQ(other.GetObjBrushColor(2), RGB(10, 20, 30));
  EXPECT_EQ(other.GetObjBrushStyle(2), bsSolid);

  // Without a view and without a reader holding one, the conversion throws.
  EXPECT_THROW(annot.CopyToTLumerakVect(nullptr), EInvalidOperation);
}

// The styles a font record carries: bold from weight 700 up, the other
// three from any non-zero byte; none without a record.
TEST(VectAnnotFont, StylesFromALogFont) {
  // No record gives an empty set.
  EXPECT_TRUE(LKExtractStylesFromLogFont(nullptr) == TFontStyles{});
  struct Row {
    Integer Weight;
    Byte Italic, Underline, StrikeOut;
    TFontStyles Expected;
  } rows[] = {
      {699, 0, 0, 0, {}},
      {700, 0, 0, 0, {fsBold}},
      {900, 0, 0, 0, {fsBold}},
      {400, 2, 0, 0, {fsItalic}},
      {0, 0, 1, 0, {fsUnderline}},
      {0, 0, 0, 255, {fsStrikeOut}},
      {700, 1, 1, 1, {fsBold, fsItalic, fsUnderline, fsStrikeOut}},
  };
  for (const Row& r : rows) {
    // The braces zero every field, so only the four set below can add a style.
    TLKLogFont f{};
    f.lfWeight = r.Weight;
    f.lfItalic = r.Italic;
    f.lfUnderline = r.Underline;
    f.lfStrikeOut = r.StrikeOut;
    // Rows 699 and 700 mark the bold boundary; italic 2 and strike-out 255 show that any non-zero
    // byte counts.
    EXPECT_TRUE(LKExtractStylesFromLogFont(&f) == r.Expected) << "weight " << r.Weight;
  }
}

// Without a view named, the marks of a reader's parameters convert to and
// from the view the reader is attached to.
TEST_F(VectAnnot, NoViewNamedMeansTheReadersAttachedView) {
  // A reader built with nullptr has no view attached, so the first conversion throws.
  TLumerakIO io(nullptr);
  TLKImagingAnnot& annot = *io.GetIOParams()->GetImagingAnnot();
  AddMark(annot, 6, {10, 10, 29, 19});
  EXPECT_THROW(annot.CopyToTLumerakVect(nullptr), EInvalidOperation);
  io.SetAttachedLumerak(v_);
  annot.CopyToTLumerakVect(nullptr);
  ASSERT_EQ(v_->GetObjectCount(), 1);
  EXPECT_EQ(v_->GetObjRect(0), (TRect{10, 10, 29, 19}));
  Add(lkkLINE, {0, 0, 5, 5});
  // The view holds the box from the mark and the added line, which give two marks, the line second
  // as type 3.
  annot.CopyFromTLumerakVect(nullptr);
  ASSERT_EQ(annot.GetObjectsCount(), 2);
  EXPECT_EQ(annot.GetObject(1)->Attributes.MarkType, 3);
  io.SetAttachedLumerak(nullptr);
  // Once the reader drops the view, the conversion throws again.
  EXPECT_THROW(annot.CopyFromTLumerakVect(nullptr), EInvalidOperation);
}

TEST_F(VectAnnot, MarksOfEveryTypeBecomeTheirObjects) {
  TLKImagingAnnot a;
  // A type 1 mark with a picture becomes a bitmap object of its bounds.
  TLKImagingObject& pic = AddMark(a, 1, {1, 2, 4, 3});
  pic.Picture = std::make_unique<TLKBitmap>(4, 2, lk24RGB);
  pic.Picture->Fill(RGB(0, 200, 0));
  TLKImagingObject& free = AddMark(a, 4, {10, 10, 30, 40});
  // Points are relative to the bounds: the third, (10, 30), lands at (10+10, 10+30) = (20, 40).
  free.Points = {{0, 0}, {20, 5}, {10, 30}};
  Colour(free.Attributes.Color1, 255, 0, 0);
  // Line width and highlighting carry over to a box with a clear brush.
  TLKImagingObject& hollow = AddMark(a, 5, {0, 0, 50, 50});
  hollow.Attributes.LineWidth = 4;
  hollow.Attributes.Highlighting = 1;
  TLKImagingObject& note = AddMark(a, 10, {5, 5, 60, 30});
  Colour(note.Attributes.Color1, 255, 255, 0);
  Colour(note.Attributes.Color2, 0, 0, 255);
  // Points become pixels through the DPI: at 96 DPI, -12 / 72 * 96 = -16, stored as 16.
  note.Attributes.Font.Height = -12;
  std::strcpy(note.Attributes.Font.FaceName, "Liberation Sans");
  note.Attributes.Font.Italic = 1;
  note.Text = "a\r\nb";
  AddMark(a, 11, {0, 0, 5, 5});  // kept, no object
  a.CopyToTLumerakVect(v_);
  ASSERT_EQ(v_->GetObjectCount(), 4);
  EXPECT_EQ(v_->GetObjKind(0), lkkBITMAP);
  EXPECT_EQ(v_->GetObjRect(0), (TRect{1, 2, 4, 3}));
  ASSERT_NE(v_->GetObjBitmap(0), nullptr);
  // (3, 1) is the last column and row of the 4 x 2 picture.
  EXPECT_EQ(v_->GetObjBitmap(0)->GetPixels_lk24RGB(3, 1).g, 200);
  EXPECT_EQ(v_->GetObjKind(1), lkkPOLYLINE);
  EXPECT_EQ(v_->GetObjPolylinePoints(1, 2), (TPoint{20, 40}));
  EXPECT_EQ(v_->GetObjPenColor(1), clRed);
  EXPECT_EQ(v_->GetObjKind(2), lkkBOX);
  EXPECT_EQ(v_->GetObjPenWidth(2), 4);
  EXPECT_EQ(v_->GetObjBrushStyle(2), bsClear);
  EXPECT_TRUE(v_->GetObjBoxHighLight(2));
  EXPECT_EQ(v_->GetObjKind(3), lkkMEMO);
  EXPECT_EQ(v_->GetObjPenColor(3), clBlue);
  EXPECT_EQ(v_->GetObjBrushColor(3), clYellow);
  EXPECT_EQ(v_->GetObjFontName(3), "Liberation Sans");
  EXPECT_EQ(v_->GetObjFontHeight(3), -LKRound(-12 / 72.0 * gSystemDPIY));
  EXPECT_TRUE(v_->GetObjFontStyles(3).Contains(fsItalic));
  EXPECT_EQ(v_->GetObjText(3), "a\nb");
  // Every mark stays in the annotation, so five marks stand against four objects.
  EXPECT_EQ(a.GetObjectsCount(), 5);
  // The note's box is filled with its colour.
  TLKBitmap drawn(70, 40, lk24RGB);
  drawn.Fill(clWhite);
  v_->DrawObjectsToBitmap(&drawn, false);
  // (55, 26) lies inside the note's box {5, 5, 60, 30}; a blue of 0 shows the yellow fill and not
  // the white background.
  const TRGB inside = drawn.GetPixels_lk24RGB(55, 26);
  EXPECT_EQ(inside.r, 255);
  EXPECT_EQ(inside.g, 255);
  EXPECT_EQ(inside.b, 0);
}

// Annotations of a TIFF page are shown as objects and can be burnt in.
TEST_F(VectAnnot, TiffAnnotationsBurnIntoThePicture) {
  // The writer lives in the inner block, so it is gone before the file is read back.
  const std::string path = TempPath("vect_annot_burn.tif");
  {
    TLKBitmap page(60, 40, lk24RGB);
    page.Fill(clWhite);
    TLumerakIO io(nullptr);
    io.SetAttachedLKBitmap(&page);
    // The mark attached to the reader's parameters is written with the page.
    TLKImagingObject& box = AddMark(*io.GetIOParams()->GetImagingAnnot(), 6, {10, 10, 29, 19});
    Colour(box.Attributes.Color1, 0, 0, 255);
    io.SaveToFileTIFF(path);
    ASSERT_FALSE(io.GetAborted());
  }
  TLKBitmap picture;
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(&picture);
  io.LoadFromFileTIFF(path);
  ASSERT_FALSE(io.GetAborted());
  TLKImagingAnnot* annot = io.GetIOParams()->GetImagingAnnot();
  ASSERT_EQ(annot->GetObjectsCount(), 1);
  annot->CopyToTLumerakVect(v_);
  ASSERT_EQ(v_->GetObjectCount(), 1);
  EXPECT_EQ(v_->GetObjRect(0), (TRect{10, 10, 29, 19}));
  annot->DrawToBitmap(&picture, false);
  const TRGB burnt = picture.GetPixels_lk24RGB(15, 15);  // through the smoothed layer
  // Ranges rather than exact values allow for the smoothing at the box's edges.
  EXPECT_GE(burnt.b, 250);
  EXPECT_LE(burnt.r + burnt.g, 4);
  EXPECT_EQ(picture.GetPixels_lk24RGB(5, 5), (TRGB{255, 255, 255}));
  std::remove(path.c_str());
}

TEST_F(VectAnnot, CombinedStreamKeepsLayersAndObjects) {
  Load(30, 20, TRGB{1, 2, 3});
  Add(lkkBOX, {1, 2, 3, 4});
  Add(lkkLINE, {5, 6, 7, 8});
  // Writing after 0 and then 100 bytes of filler shows that the stream is read from where it was
  // saved, not from its start.
  for (Int64 before : {Int64{0}, Int64{100}}) {
    SCOPED_TRACE(before);
    TMemoryStream s;
    std::vector<Byte> junk(static_cast<std::size_t>(before), 0xAB);
    s.WriteBuffer(junk.data(), before);
    v_->SaveToStreamAll(&s, -1);
    // The save leaves the position at the stream's end.
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    TLumerakVect other;
    s.SetPosition(before);
    ASSERT_TRUE(other.LoadFromStreamAll(&s)) << other.GetLastLKVError();
    EXPECT_EQ(other.GetObjectCount(), 2);
    EXPECT_EQ(other.GetObjRect(1), (TRect{5, 6, 7, 8}));
    EXPECT_EQ(other.GetLKBitmap()->GetWidth(), 30);
    EXPECT_EQ(other.GetLKBitmap()->GetPixels_lk24RGB(4, 4), (TRGB{1, 2, 3}));
    // The filler in front of the saved data is left untouched.
    if (!junk.empty()) EXPECT_EQ(std::memcmp(s.GetMemory(), junk.data(), junk.size()), 0);
    if (before == 0) continue;
    // Moved elsewhere, the absolute position no longer fits.
    TMemoryStream moved;
    moved.WriteBuffer(static_cast<Byte*>(s.GetMemory()) + before, s.GetSize() - before);
    moved.SetPosition(0);
    EXPECT_FALSE(other.LoadFromStreamAll(&moved));
  }
  // A rejected layers part leaves the objects.
  TMemoryStream bad;
  // The string holds zero bytes, so its length is given as 30 rather than taken up to the first
  // zero.
  bad.WriteBuffer("\0\0\0\0NOTLAYERS.................", 30);
  bad.SetPosition(0);
  EXPECT_FALSE(v_->LoadFromStreamAll(&bad));
  // The objects loaded before stay after the failed load.
  EXPECT_EQ(v_->GetObjectCount(), 2);

  const std::string path = TempPath("vect_annot_all.bin");
  v_->SaveToFileAll(path, -1);
  TLumerakVect other;
  ASSERT_TRUE(other.LoadFromFileAll(path));
  EXPECT_EQ(other.GetObjectCount(), 2);
  std::remove(path.c_str());
}

TEST_F(VectAnnot, ObjectsInAPrivateTagOfATiffPage) {
  const std::string path = TempPath("vect_annot_pages.tif");
  ASSERT_TRUE(WriteTwoPages(path));
  const Integer h = Add(lkkTEXT, {1, 1, 40, 20});
  v_->SetObjKind(h, lkkTEXT);
  v_->SetObjText(h, "caf\xe9");
  // The objects go to the second page, index 1.
  v_->SaveObjectsToTIFF(path, 1);

  TLKTIFFHandler tiff;
  ASSERT_TRUE(tiff.ReadFile(path));
  ASSERT_EQ(tiff.GetPagesCount(), 2);
  // FindTag gives a negative index when the page lacks the tag, as the check on page 0 shows.
  const Integer tag = tiff.FindTag(1, 40101);
  ASSERT_GE(tag, 0);
  // In the TIFF standard, type 1 stores plain bytes.
  EXPECT_EQ(tiff.GetTagType(1, tag), 1);
  EXPECT_EQ(std::memcmp(tiff.GetValueRAW(1, tag, 0), "LKV\x4b", 4), 0);
  EXPECT_LT(tiff.FindTag(0, 40101), 0);
  // The pages still read.
  for (Integer page : {0, 1}) {
    TLKBitmap b;
    TLumerakIO io(nullptr);
    io.SetAttachedLKBitmap(&b);
    // TIFF_IMAGEINDEX picks the page; both still load at their width of 16 after the tag was
    // added.
    io.GetIOParams()->TIFF_IMAGEINDEX = page;
    io.LoadFromFileTIFF(path);
    EXPECT_FALSE(io.GetAborted());
    EXPECT_EQ(b.GetWidth(), 16);
  }

  TLumerakVect other;
  // A failed load leaves this object in place; the successful one replaces it, so the count stays
  // 1 both times.
  other.AddVObject(TLKVObject{});
  EXPECT_FALSE(other.LoadObjectsFromTIFF(path, 0));
  EXPECT_EQ(other.GetObjectCount(), 1);
  ASSERT_TRUE(other.LoadObjectsFromTIFF(path, 1));
  ASSERT_EQ(other.GetObjectCount(), 1);
  EXPECT_EQ(other.GetObjText(0), "caf\xe9");

  // Another tag number moves the objects there.
  lkgObjectsTIFFTag = 40200;
  v_->SaveObjectsToTIFF(path, 0);
  EXPECT_TRUE(other.LoadObjectsFromTIFF(path, 0));
  lkgObjectsTIFFTag = 40101;
  EXPECT_FALSE(other.LoadObjectsFromTIFF(path, 0));

  // A file that is not a TIFF file is left as it was.
  const std::string text = TempPath("vect_annot_not.tif");
  // The temporary stream writes and closes at the end of this statement, before the save tries the
  // file.
  std::ofstream(text) << "not a picture";
  EXPECT_THROW(v_->SaveObjectsToTIFF(text, 0), EReadError);
  std::ifstream in(text);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "not a picture");
  // A page index beyond the two pages throws the same error.
  EXPECT_THROW(v_->SaveObjectsToTIFF(path, 5), EReadError);
  std::remove(text.c_str());
  std::remove(path.c_str());
}

// The objects' tag stays with its page through the page operations:
// inserting a page before it, deleting one before it, extracting it.
TEST_F(VectAnnot, ObjectsTagFollowsItsPageThroughPageOperations) {
  const std::string path = TempPath("vect_annot_pageops.tif");
  const std::string single = TempPath("vect_annot_single.tif");
  ASSERT_TRUE(WriteTwoPages(path));
  const Integer h = Add(lkkBOX, {2, 3, 12, 7});
  v_->SetObjName(h, "kept");
  v_->SaveObjectsToTIFF(path, 1);

  // True only when exactly one object loads and it carries the name "kept".
  const auto objectsOn = [](const std::string& File, Integer Page) {
    TLumerakVect other;
    if (!other.LoadObjectsFromTIFF(File, Page) || other.GetObjectCount() != 1) return false;
    return other.GetObjName(0) == "kept";
  };
  ASSERT_TRUE(objectsOn(path, 1));
  TLKBitmap first(16, 8, lk24RGB);
  first.Fill(30);
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(&first);
  io.GetIOParams()->TIFF_IMAGEINDEX = 0;
  // Inserting at index 0 moves the tagged page from index 1 to 2.
  io.InsertToFileTIFF(path);  // a new first page
  ASSERT_FALSE(io.GetAborted());
  ASSERT_EQ(EnumTIFFIm(path), 3);
  EXPECT_FALSE(objectsOn(path, 1));
  EXPECT_TRUE(objectsOn(path, 2));
  // The result is the number of pages left; removing the first brings the tagged page back to
  // index 1.
  ASSERT_EQ(DeleteTIFFIm(path, 0), 2);
  EXPECT_TRUE(objectsOn(path, 1));
  // The extracted page becomes index 0 of its own file, its tag with it.
  ASSERT_TRUE(ExtractTIFFImageFile(path, single, 1));
  EXPECT_TRUE(objectsOn(single, 0));
  std::remove(single.c_str());
  std::remove(path.c_str());
}

}  // namespace
