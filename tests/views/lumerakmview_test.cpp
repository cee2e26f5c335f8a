#include "views/lumerakmview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <random>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/controls.h"
#include "tests/core/bitmap_fixtures.h"
#include "tests/views/mview_fixture.h"
#include "tests/views/view_fixture.h"
#include "io/lkmio.h"
#include "views/lkmloader.h"
#include "views/lkpresetim.h"
#include "views/lumerakvect.h"
#include "processing/lkcompare.h"
#include "core/lkprocutils.h"
#include "processing/lktransitions.h"
#include "processing/lumerakproc.h"

namespace {

namespace fs = std::filesystem;
using bitmap_test::TempFolder;

void WritePicture(const String& Name, Integer W, Integer H, Byte Grey);

// A thumbnail view in a shown top-level window.
class MViewTest : public ShownThumbView {
 protected:
  void SetUp() override {
    LKInstallDefaultLZW();
    ShownThumbView::SetUp();
  }

  // Appends N entries holding small pictures of distinct colours.
  void AddPictures(Integer N) {
    for (Integer i = 0; i < N; ++i) {
      const Integer idx = view_->AppendImage();
      TLKBitmap b(20 + i, 10, lk24RGB);
      b.Fill(i * 10);
      view_->SetLKBitmap(idx, &b);
    }
  }

  std::vector<Integer> Listed() {
    std::vector<Integer> out;
    for (Integer i = 0; i < view_->MultiSelectedImagesCount(); ++i) out.push_back(view_->MultiSelectedImages(i));
    return out;
  }

  // Stores cells as thumbnails and appends N entries naming one 30 x 20
  // picture, written in the folder Sub of the test's folder.
  void AddCopies(const String& Sub, Integer N) {
    const String dir = String(temp_.path()) + Sub + "/";
    fs::create_directories(dir);
    WritePicture(dir + "x.png", 30, 20, 50);
    view_->StoreType = lktThumb;
    view_->SetGridWidth(-1);
    for (Integer i = 0; i < N; ++i) view_->SetImageFileName(view_->AppendImage(), dir + "x.png");
  }

  Integer StoredCount() {
    Integer n = 0;
    for (Integer i = 0; i < view_->GetImageCount(); ++i) n += view_->HasStoredImage(i);
    return n;
  }

  // Client point inside the cell of entry Idx.
  TPoint CellPoint(Integer Idx) {
    return TPoint{view_->GetImageX(Idx) - view_->GetViewX() + 10, view_->GetImageY(Idx) - view_->GetViewY() + 10};
  }

  void Click(Integer Idx, TShiftState Shift = {}) {
    const TPoint p = CellPoint(Idx);
    view_->SetUserAction(true);
    view_->SelectAtPos(p.X, p.Y, Shift);
    view_->SetUserAction(false);
  }

  TempFolder temp_;
};

// Writes a W x H picture of colour Grey to Name with our own writer.
void WritePicture(const String& Name, Integer W, Integer H, Byte Grey) {
  TLKBitmap b(W, H, lk24RGB);
  b.Fill(Grey);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&b);
  io.SaveToFile(Name);
  io.SetAttachedLKBitmap(nullptr);
}

TEST_F(MViewTest, ListOperationsKeepTheSelectionAndTheRecords) {
  AddPictures(5);
  TLumerakMIO* mio = view_->GetLumerakMIO();
  ASSERT_EQ(mio->GetParamsCount(), 5);
  for (Integer i = 0; i < 5; ++i) mio->GetParams(i)->GIF_DELAYTIME = i;  // tag each record
  // Deleting an entry before the selected one keeps the same image selected.
  view_->SetSelectedItem(3);
  view_->DeleteImage(1);
  EXPECT_EQ(view_->GetSelectedImage(), 2);
  EXPECT_EQ(mio->GetParams(1)->GIF_DELAYTIME, 2);
  // Deleting the selected last entry selects the new last entry.
  view_->SetSelectedItem(3);
  view_->DeleteImage(3);
  EXPECT_EQ(view_->GetSelectedImage(), 2);
  EXPECT_EQ(mio->GetParamsCount(), 3);
  // Moving the selected entry past the end moves it there and selects nothing.
  view_->SetSelectedItem(0);
  view_->MoveImage(0, 10);
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  EXPECT_EQ(mio->GetParams(2)->GIF_DELAYTIME, 0);
  // Sorting keeps the selected position and every record with its image.
  view_->SetSelectedItem(0);
  view_->Sort([&](Integer a, Integer b) { return view_->GetImageWidth(a) - view_->GetImageWidth(b); });
  EXPECT_EQ(view_->GetSelectedImage(), 0);
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(mio->GetParams(i)->GIF_DELAYTIME, view_->GetImageWidth(i) - 20) << i;
  // Inserting copies the encoding options of the record it goes before.
  mio->GetParams(1)->JPEG_QUALITY = 33;
  view_->InsertImageEx(1);
  EXPECT_EQ(mio->GetParamsCount(), 4);
  EXPECT_EQ(mio->GetParams(1)->JPEG_QUALITY, 33);
}

// Stored as thumbnails, the fully transparent pixels of a picture turn
// grey only when the picture is reduced; a picture stored as it is keeps
// its colours, the caller's bitmap too. A reduced one keeps its alpha.
TEST_F(MViewTest, TransparentPixelsTurnGreyOnlyWhenThePictureIsReduced) {
  view_->StoreType = lktThumb;
  view_->SetThumbWidth(100);
  view_->SetThumbHeight(100);
  const auto transparentCorner = [](Integer Side) {
    auto b = std::make_unique<TLKBitmap>(Side, Side, lk24RGB);
    b->Fill(0x0000FF);
    b->GetAlphaChannel()->Fill(255);
    for (Integer y = 0; y < Side / 2; ++y)
      for (Integer x = 0; x < Side / 2; ++x) b->GetAlphaChannel()->SetPixels_lk8(x, y, 0);
    return b;
  };
  const TRGB red = transparentCorner(2)->GetPixels_lk24RGB(0, 0);
  for (const bool minor : {false, true}) {
    SCOPED_TRACE(minor ? "small pictures enlarged" : "small pictures kept");
    view_->SetEnableResamplingOnMinor(minor);
    auto small = transparentCorner(40);
    const Integer idx = view_->AppendImage();
    view_->SetLKBitmap(idx, small.get());
    const TRGB callers = small->GetPixels_lk24RGB(0, 0);
    TLKBitmap* stored = view_->GetTLKBitmap(idx);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetWidth(), minor ? 100 : 40);
    const TRGB corner = stored->GetPixels_lk24RGB(0, 0);
    EXPECT_TRUE(stored->GetHasAlphaChannel());
    view_->ReleaseBitmap(idx);
    if (minor) {
      EXPECT_EQ(callers.r, 128);
      EXPECT_EQ(corner.g, 128);
    } else {
      EXPECT_EQ(callers.r, red.r);
      EXPECT_EQ(callers.g, red.g);
      EXPECT_EQ(corner.r, red.r);
      EXPECT_EQ(corner.g, red.g);
    }
  }
}

TEST_F(MViewTest, EntryFieldsAndOutOfRangeAnswers) {
  AddPictures(1);
  view_->SetImageID(0, 7);
  view_->SetImageFileName(0, "/x/a.jpg");
  EXPECT_EQ(view_->GetImageID(0), -1);
  view_->SetImageID(0, 9);
  EXPECT_EQ(view_->GetImageFileName(0), "");
  // Out of range, below and past the end, each field answers its neutral
  // value.
  view_->SetImageDelayTime(0, 40);
  view_->SetImageBackground(0, clRed);
  view_->SetImageFileName(0, "/x/a.jpg");
  view_->SetGridWidth(1);
  AddPictures(1);
  ASSERT_EQ(view_->GetImageY(1), 108);
  for (Integer i : {-1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view_->GetImageID(i), -1);
    EXPECT_EQ(view_->GetImageFileName(i), "");
    EXPECT_EQ(view_->GetImageBackground(i), 0);
    EXPECT_EQ(view_->GetImageDelayTime(i), 0);
    EXPECT_EQ(view_->GetImageX(i), 0);
    EXPECT_EQ(view_->GetImageY(i), 0);
    EXPECT_EQ(view_->GetImageRow(i), 0);
    EXPECT_EQ(view_->GetImageCol(i), 0);
    EXPECT_EQ(view_->GetImageWidth(i), 0);
    EXPECT_EQ(view_->GetImageTopText(i), nullptr);
    EXPECT_EQ(view_->GetImageBottomText(i), nullptr);
    EXPECT_EQ(view_->GetImageInfoText(i), nullptr);
  }
  EXPECT_FALSE(view_->DeleteImageNU(4));
  view_->MoveImage(-1, 0);
  EXPECT_EQ(view_->GetImageCount(), 2);
}

TEST_F(MViewTest, CaptionsRaiseTheGapsAndNeverLowerThem) {
  AddPictures(1);
  view_->Style = lkmsACD;
  TLKMText* bottom = view_->GetImageBottomText(0);
  bottom->GetFont()->SetHeight(16);
  const Integer h = bottom->GetFont()->GetHeight();
  bottom->SetCaption("Caption");
  EXPECT_GE(view_->GetBottomGap(), h);
  const Integer gap = view_->GetBottomGap();
  bottom->GetFont()->SetHeight(8);
  bottom->SetCaption("small");
  EXPECT_EQ(view_->GetBottomGap(), gap);
  TLKMText* top = view_->GetImageTopText(0);
  top->GetFont()->SetHeight(16);
  top->SetCaption("Top");
  // Text height + 2 on top; + 4 below with three-dimensional frames.
  EXPECT_EQ(view_->GetUpperGap(), gap - 2);
}

// An entry's captions keep the view's font and background of the moment the
// entry was inserted, however late they are first asked for and whatever the
// view changes afterwards: they raise the gap, and are drawn, with those.
TEST_F(MViewTest, CaptionsKeepTheFontAndBackgroundOfTheirEntrysInsertion) {
  view_->Style = lkmsFlat;
  const TColor first = RGB(250, 200, 0), second = RGB(0, 0, 250);
  view_->SetBackGround(first);
  view_->GetFont()->SetHeight(-10);
  AddPictures(1);
  view_->SetBackGround(second);
  view_->GetFont()->SetHeight(-30);
  AddPictures(1);
  view_->SetBackGround(RGB(0, 250, 0));
  view_->GetFont()->SetHeight(-50);
  view_->GetImageBottomText(0)->SetCaption("first");
  EXPECT_LT(view_->GetBottomGap(), 20);
  view_->GetImageBottomText(1)->SetCaption("second");
  EXPECT_GE(view_->GetBottomGap(), 30);
  EXPECT_LT(view_->GetBottomGap(), 50);
  EXPECT_EQ(view_->GetImageBottomText(0)->GetBackground(), first);
  EXPECT_EQ(view_->GetImageBottomText(1)->GetBackground(), second);

  // On screen: the caption bar of each cell, along the cell's left column.
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  const auto barRows = [&](Integer Idx, TColor Colour) {
    const Integer x = view_->GetImageX(Idx) + 1, y0 = view_->GetImageY(Idx);
    Integer rows = 0;
    for (Integer y = y0; y < y0 + view_->GetThumbHeight(); ++y) {
      const Byte* p = screen.ScanLine(y) + x * 3;
      rows += RGB(p[2], p[1], p[0]) == Colour;
    }
    return rows;
  };
  const Integer small = barRows(0, first), large = barRows(1, second);
  EXPECT_GT(small, 8);
  EXPECT_GT(large, small + 15);
  EXPECT_EQ(barRows(0, second), 0);
  EXPECT_EQ(barRows(1, first), 0);
}

TEST_F(MViewTest, ShiftCtrlAndRegionSelection) {
  AddPictures(12);
  view_->SetGridWidth(4);
  view_->EnableMultiSelect = true;
  struct Case {
    const char* name;
    bool region;
    Integer from, to;
    std::vector<Integer> expect;
  } cases[] = {
      {"range up", false, 2, 7, {2, 3, 4, 5, 6, 7}},
      {"range down", false, 7, 2, {7, 6, 5, 4, 3, 2}},
      {"region", true, 1, 10, {1, 2, 5, 6, 9, 10}},
  };
  for (const Case& c : cases) {
    view_->MultiSelectionOptions = c.region ? TLKMultiSelectionOptions{lkmoRegion} : TLKMultiSelectionOptions{};
    view_->Deselect();
    Click(c.from);
    Click(c.to, TShiftState{ssShift});
    EXPECT_EQ(Listed(), c.expect) << c.name;
    EXPECT_EQ(view_->GetSelectedImage(), c.to) << c.name;
  }
  // Ctrl-click on a listed image removes it and leaves no selected index;
  // a second one adds it back.
  std::vector<Integer> deselected;
  view_->OnImageDeselect = [&](TObject*, Integer i) { deselected.push_back(i); };
  Click(5, TShiftState{ssCtrl});
  EXPECT_FALSE(view_->IsSelected(5));
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  EXPECT_EQ(deselected, std::vector<Integer>{5});
  Click(5, TShiftState{ssCtrl});
  EXPECT_TRUE(view_->IsSelected(5));
  EXPECT_EQ(view_->GetSelectedImage(), 5);
  // Events fire for the user only.
  deselected.clear();
  view_->Deselect();
  EXPECT_TRUE(deselected.empty());
  // Select all lists everything with the last selected.
  view_->SelectAll();
  EXPECT_EQ(view_->MultiSelectedImagesCount(), 12);
  EXPECT_EQ(view_->GetSelectedImage(), 11);
  view_->DeleteSelectedImages();
  EXPECT_EQ(view_->GetImageCount(), 0);
}

TEST_F(MViewTest, WithoutMultiSelectClicksSelectSingleImages) {
  AddPictures(6);
  Click(1);
  Click(4, TShiftState{ssShift});
  EXPECT_EQ(view_->GetSelectedImage(), 4);
  EXPECT_FALSE(view_->IsSelected(4));
  view_->DeleteSelectedImages();
  EXPECT_EQ(view_->GetImageCount(), 6);
}

TEST_F(MViewTest, SeekKeys) {
  AddPictures(20);
  struct Case {
    Integer grid, from;
    TLKSeek seek;
    Integer expect;
  } cases[] = {
      {4, -1, iskRight, 0}, {4, -1, iskDown, 3}, {0, -1, iskDown, 0}, {4, -1, iskLeft, -1}, {4, -1, iskUp, -1},
      {4, 5, iskUp, 1},     {4, 5, iskDown, 9},  {0, 5, iskUp, 4},    {4, 5, iskLast, 19},  {4, 5, iskFirst, 0},
      {4, 18, iskDown, 19}, {4, 2, iskUp, 0},
  };
  for (const Case& c : cases) {
    view_->SetGridWidth(c.grid);
    view_->Deselect();
    if (c.from >= 0) view_->SetSelectedItem(c.from);
    view_->SelectSeek(c.seek);
    EXPECT_EQ(view_->GetSelectedImage(), c.expect) << c.grid << " " << c.from << " " << int(c.seek);
  }
  // The last entry is scrolled into view.
  view_->SetGridWidth(4);
  view_->SetSelectedItem(0);
  view_->SelectSeek(iskLast);
  EXPECT_EQ(view_->GetImageVisibility(19), 2);
  EXPECT_GT(view_->GetViewY(), 0);
}

TEST_F(MViewTest, MousePressDragAndRelease) {
  AddPictures(8);
  view_->SetGridWidth(4);
  view_->EnableMultiSelect = true;
  Integer selects = 0;
  view_->OnImageSelect = [&](TObject*, Integer) { ++selects; };
  TPoint p = CellPoint(1);
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  view_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(view_->GetSelectedImage(), 1);
  EXPECT_GE(selects, 1);
  // Pressing on an already listed image and releasing collapses to it.
  Click(3, TShiftState{ssShift});
  EXPECT_EQ(view_->MultiSelectedImagesCount(), 3);
  p = CellPoint(2);
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(view_->MultiSelectedImagesCount(), 3);
  view_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(Listed(), std::vector<Integer>{2});
  // With only scrolling, a drag moves the view and never the selection.
  view_->SetThumbHeight(200);
  view_->MouseInteract = TLKMMouseInteract{mmiScroll};
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 150));
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 100));
  view_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(50, 100));
  EXPECT_EQ(view_->GetViewY(), 50);
  EXPECT_EQ(Listed(), std::vector<Integer>{2});
}

TEST_F(MViewTest, CellsDrawFittedAndTheDisplayCopyLooksTheSame) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  view_->Style = lkmsFlat;
  view_->ThumbnailsBackground = clWhite;
  const Integer idx = view_->AppendImage();
  view_->Deselect();
  TLKBitmap b(400, 300, lk24RGB);
  b.Fill(0);  // black picture in a white cell
  view_->SetLKBitmap(idx, &b);
  TBitmap first(440, 330, pf24bit), second(440, 330, pf24bit);
  view_->PaintTo(&first);
  ASSERT_TRUE(view_->HasDisplayCopy(idx));
  view_->PaintTo(&second);
  // 100 x 75 at (0, 12): white above, black inside, white below.
  auto at = [](TBitmap& bm, Integer x, Integer y) { return bm.ScanLine(y)[x * 3]; };
  EXPECT_EQ(at(first, 50, 11), 255);
  EXPECT_EQ(at(first, 50, 12), 0);
  EXPECT_EQ(at(first, 50, 86), 0);
  EXPECT_EQ(at(first, 50, 87), 255);
  for (Integer y = 0; y < 100; ++y)
    for (Integer x = 0; x < 100; ++x) ASSERT_EQ(at(first, x, y), at(second, x, y)) << x << "," << y;
}

TEST_F(MViewTest, PlayingUsesEachFramesDelay) {
  AddPictures(3);
  view_->SetImageDelayTime(0, 0);
  view_->SetImageDelayTime(1, 50);
  view_->SetImageDelayTime(2, 200);
  view_->SetPlaying(true);
  EXPECT_EQ(view_->GetDisplayMode(), mdSingle);
  std::vector<Cardinal> periods{view_->GetPlayInterval()};
  for (int i = 0; i < 3; ++i) {
    view_->GetPlayTimer()->Timer();
    periods.push_back(view_->GetPlayInterval());
  }
  EXPECT_EQ(periods, (std::vector<Cardinal>{10, 50, 200, 10}));
  view_->SetPlaying(false);
  EXPECT_EQ(view_->GetDisplayMode(), mdGrid);
  // An empty view plays nothing and plays again once it has entries.
  view_->Clear();
  view_->SetPlaying(true);
  view_->SetPlaying(false);
  AddPictures(2);
  view_->SetPlaying(true);
  EXPECT_GT(view_->GetPlayInterval(), 0u);
  view_->SetPlaying(false);
}

TEST_F(MViewTest, FolderLoadsThroughTheWorkersWithPlaceholdersForBadFiles) {
  const String dir = String(temp_.path()) + "pics/";
  fs::create_directories(dir);
  for (int i = 0; i < 12; ++i) WritePicture(dir + "p" + std::to_string(10 + i) + ".png", 60 + i, 40, Byte(i * 20));
  WritePicture(dir + "a.jpg", 300, 200, 90);
  {
    std::ofstream bad(dir + "bad.jpg", std::ios::binary);  // random bytes with a picture extension
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) bad.put(static_cast<char>(rng()));
    std::ofstream(dir + "notes.txt") << "not a picture";
  }
  view_->StoreType = lktThumb;
  view_->SetThreadPoolSize(2);
  view_->SetGridWidth(-1);
  view_->FillFromDirectory(dir);
  ASSERT_EQ(view_->GetImageCount(), 14);
  EXPECT_EQ(view_->GetImageBottomText(0)->GetCaption(), "a.jpg");
  bool all = false;
  view_->OnAllDisplayed = [&](TObject*) { all = true; };
  view_->Deselect();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  EXPECT_FALSE(all);
  ASSERT_TRUE(view_->WaitLoaded(20000));
  EXPECT_LE(view_->GetLoader()->GetPeakRunning(), 2);
  view_->PaintTo(&screen);
  EXPECT_TRUE(all);
  // The JPEG keeps its file's size as original size; thumbnails fit the cell.
  EXPECT_EQ(view_->GetImageOriginalWidth(0), 300);
  EXPECT_LE(view_->GetImageWidth(0), 100);
  // The damaged file shows the placeholder: a white cell with a blue mark.
  ASSERT_TRUE(view_->HasStoredImage(1));
  TLKBitmap placeholder;
  view_->CopyToLKBitmap(1, &placeholder);
  EXPECT_EQ(placeholder.GetWidth(), 100);
  const TRGB corner = placeholder.GetPixels_lk24RGB(1, 1);
  EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255);
  bool blue = false;
  for (Integer y = 0; y < 100 && !blue; ++y)
    for (Integer x = 0; x < 100 && !blue; ++x) {
      const TRGB p = placeholder.GetPixels_lk24RGB(x, y);
      blue = p.b > 200 && p.r < 60 && p.g < 60;
    }
  EXPECT_TRUE(blue);
  // The records of the component hold each read's parameters.
  EXPECT_EQ(view_->GetLumerakMIO()->GetParams(0)->JPEG_ORIGINALWIDTH, 300);
}

// Filling from a folder appends one entry per picture file, named by its
// path and captioned with its name, up to the limit; other files and
// folders are left out.
TEST_F(MViewTest, FillingFromAFolderNamesAndCaptionsUpToTheLimit) {
  const String dir = String(temp_.path()) + "fill";
  fs::create_directories(dir + "/d.png");
  for (const char* name : {"a.png", "b.png", "c.png"}) WritePicture(dir + "/" + name, 4, 4, 90);
  std::ofstream(dir + "/notes.txt") << "not a picture";
  struct Case {
    const char* name;
    String folder;
    Integer limit, count;
  } cases[] = {
      {"no limit", dir, -1, 3},
      {"with a separator", dir + "/", -1, 3},
      {"limit", dir, 2, 2},
      {"none", dir, 0, 0},
  };
  view_->SetThreadPoolSize(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->Clear();
    view_->FillFromDirectory(c.folder, c.limit);
    ASSERT_EQ(view_->GetImageCount(), c.count);
    for (Integer i = 0; i < c.count; ++i) {
      const String name = String(1, char('a' + i)) + ".png";
      EXPECT_EQ(view_->GetImageFileName(i), dir + "/" + name);
      EXPECT_EQ(view_->GetImageBottomText(i)->GetCaption(), name);
    }
    // The layout was made once the painting lock was let go.
    if (c.count > 1) {
      EXPECT_EQ(view_->GetImageX(1), 108);
    }
  }
}

TEST_F(MViewTest, ScrollingAwayDropsRequestsAndFarImagesAreReleased) {
  const String dir = String(temp_.path()) + "many/";
  fs::create_directories(dir);
  WritePicture(dir + "x.png", 30, 20, 50);
  view_->StoreType = lktThumb;
  view_->SetGridWidth(-1);
  view_->OnDemandKeepRange = 2;
  for (int i = 0; i < 300; ++i) {
    const Integer idx = view_->AppendImage();
    view_->SetImageFileName(idx, dir + "x.png");
  }
  view_->Deselect();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  // Jump to the end before the first screen finished: early requests go.
  view_->SetViewY(view_->GetMaximumViewY());
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->WaitLoaded(20000));
  view_->PaintTo(&screen);
  EXPECT_FALSE(view_->HasStoredImage(0));
  EXPECT_TRUE(view_->HasStoredImage(299));
  TLumerakMIO* mio = view_->GetLumerakMIO();
  EXPECT_EQ(mio->GetParams(299)->WIDTH, 30);
  mio->GetParams(299)->JPEG_QUALITY = 42;  // a caller's choice for that entry
  // Going back reads the first ones again; the far end is released, its
  // records packed but the one handed out: every read and every choice
  // stays.
  view_->SetViewY(0);
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->WaitLoaded(20000));
  view_->PaintTo(&screen);
  EXPECT_TRUE(view_->HasStoredImage(0));
  EXPECT_FALSE(view_->HasStoredImage(299));
  EXPECT_LE(mio->GetLiveParamsCount(), mio->GetLiveParamsLimit());
  EXPECT_EQ(mio->GetParams(299)->WIDTH, 30);
  EXPECT_EQ(mio->GetParams(299)->JPEG_QUALITY, 42);
  EXPECT_LE(mio->GetLiveParamsCount(), mio->GetLiveParamsLimit());
}

TEST_F(MViewTest, ResultsOfVisibleCellsAreStoredBeforeTheOthers) {
  AddCopies("due", 300);
  view_->SetThreadPoolSize(3);
  view_->LookAhead = 40;
  view_->Deselect();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(20000));
  // With no time to spare, only the cells on the screen are stored; the
  // look-ahead reads wait and are not asked for again.
  view_->TakeDueImages(0);
  Integer visible = 0;
  for (Integer i = 0; i < view_->GetImageCount(); ++i) {
    EXPECT_EQ(view_->HasStoredImage(i), view_->IsVisible(i)) << i;
    visible += view_->IsVisible(i);
  }
  EXPECT_GT(visible, 0);
  EXPECT_EQ(view_->GetResultsWaiting(), 40);
  for (Integer i = 0; i < view_->GetImageCount(); ++i)
    if (!view_->HasStoredImage(i) && view_->IsLookAhead(i)) view_->ObtainImageThreaded(i);
  EXPECT_EQ(view_->GetJobsWaiting() + view_->GetJobsRunning(), 0);
  // A budget stores the rest, and so does taking everything.
  view_->TakeDueImages(1000);
  EXPECT_EQ(view_->GetResultsWaiting(), 0);
  EXPECT_EQ(view_->TakeLoadedImages(), 0);
  EXPECT_EQ(StoredCount(), visible + 40);
}

TEST_F(MViewTest, ReadsWaitWhileTheLimitOfResultsWaitsToBeStored) {
  AddCopies("limit", 300);
  view_->SetThumbWidth(200);
  view_->SetThumbHeight(200);
  view_->SetThreadPoolSize(3);
  view_->LookAhead = 200;
  view_->Deselect();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  // Nothing is stored yet: the readers stop once the limit of results waits.
  EXPECT_FALSE(view_->GetLoader()->WaitIdle(20000));
  view_->TakeDueImages(0);
  const Integer visible = StoredCount();  // the cells on the screen only
  EXPECT_GT(visible, 0);
  EXPECT_LE(visible + view_->GetResultsWaiting(), view_->LoadResultsLimit());
  EXPECT_GT(view_->GetJobsWaiting(), 0);
  // Storing them lets the reads go on to the end.
  ASSERT_TRUE(view_->WaitLoaded(20000));
  EXPECT_EQ(StoredCount(), visible + 200);
}

TEST_F(MViewTest, PackedRecordsFollowTheListOperations) {
  for (Integer i = 0; i < 200; ++i) view_->AppendImage();
  TLumerakMIO* mio = view_->GetLumerakMIO();
  // Each record is given back once written: only those used last stay whole.
  for (Integer i = 0; i < 200; ++i) {
    TIOParamsVals one;
    one.JPEG_QUALITY = i;
    one.FILENAME = "f" + std::to_string(i);
    mio->AssignParams(i, &one);
  }
  EXPECT_EQ(mio->GetLiveParamsCount(), mio->GetLiveParamsLimit());
  EXPECT_EQ(mio->GetHeldParamsCount(), 0);
  std::vector<Integer> want(200);
  for (Integer i = 0; i < 200; ++i) want[i] = i;
  view_->DeleteImage(0);
  want.erase(want.begin());
  view_->MoveImage(5, 150);
  const Integer moved = want[5];
  want.erase(want.begin() + 5);
  want.insert(want.begin() + 150, moved);
  view_->SwapImages(1, 190);
  std::swap(want[1], want[190]);
  // A new entry takes the encoding options of the packed record it goes
  // before.
  view_->InsertImageEx(100);
  want.insert(want.begin() + 100, want[100]);
  ASSERT_EQ(mio->GetParamsCount(), static_cast<Integer>(want.size()));
  for (Integer i = 0; i < mio->GetParamsCount(); ++i) {
    EXPECT_EQ(mio->GetParams(i)->JPEG_QUALITY, want[i]) << i;
    if (i != 100) {
      EXPECT_EQ(mio->GetParams(i)->FILENAME, "f" + std::to_string(want[i])) << i;
    }
  }
  EXPECT_EQ(mio->GetParams(100)->FILENAME, "");
  // Records handed out stay whole; given back, they are packed again.
  EXPECT_EQ(mio->GetHeldParamsCount(), mio->GetParamsCount());
  for (Integer i = 0; i < mio->GetParamsCount(); ++i) mio->ReleaseIOParam(i);
  EXPECT_EQ(mio->GetHeldParamsCount(), 0);
  EXPECT_EQ(mio->GetLiveParamsCount(), 0);
  // The limit follows the view's image cache.
  view_->SetImageCacheSize(40);
  mio->DuplicateCompressionInfo();  // goes through every record
  EXPECT_EQ(mio->GetLiveParamsCount(), 40);
  // Spreading record 0's options reaches the packed records too.
  mio->GetParams(0)->JPEG_QUALITY = 77;
  mio->DuplicateCompressionInfo();
  for (Integer i = 0; i < mio->GetParamsCount(); i += 17) EXPECT_EQ(mio->GetParams(i)->JPEG_QUALITY, 77) << i;
}

TEST_F(MViewTest, WholeRecordsStayWithinTheCacheWhenEveryCellIsRead) {
  const Integer n = 600;
  AddCopies("all", n);
  view_->LookAhead = n;
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->WaitLoaded(60000));
  // Scrolling to the end and back, a page at a time.
  for (Integer y = 0; y <= view_->GetMaximumViewY(); y += 300) {
    view_->SetViewY(y);
    view_->PaintTo(&screen);
  }
  view_->SetViewY(0);
  view_->PaintTo(&screen);
  TLumerakMIO* mio = view_->GetLumerakMIO();
  EXPECT_LE(mio->GetLiveParamsCount(), mio->GetLiveParamsLimit());
  for (Integer i = 0; i < n; ++i) {
    ASSERT_TRUE(view_->HasStoredImage(i)) << i;
    const TIOParamsVals* p = mio->GetParams(i);
    EXPECT_EQ(p->WIDTH, 30) << i;
    EXPECT_EQ(p->HEIGHT, 20) << i;
  }
  EXPECT_LE(mio->GetLiveParamsCount(), mio->GetLiveParamsLimit());
}

TEST_F(MViewTest, SynchronousReadsWithoutWorkers) {
  const String name = String(temp_.path()) + "s.png";
  WritePicture(name, 30, 20, 70);
  view_->SetThreadPoolSize(0);
  view_->AppendImage();
  view_->SetImageFileName(0, name);
  view_->AppendImage();
  view_->SetImageFileName(1, String(temp_.path()) + "gone.png");  // vanished file
  view_->Deselect();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  EXPECT_TRUE(view_->HasStoredImage(0));
  EXPECT_TRUE(view_->HasStoredImage(1));
  EXPECT_EQ(view_->GetJobsRunning() + view_->GetJobsWaiting(), 0);
  EXPECT_EQ(view_->GetImageOriginalWidth(0), 30);
  // With RemoveCorrupted the unreadable entry goes instead.
  view_->ReloadImage(1);
  view_->RemoveCorrupted = true;
  view_->PaintTo(&screen);
  EXPECT_EQ(view_->GetImageCount(), 1);
}

TEST_F(MViewTest, MultiPageFilesRoundTripThroughTheComponent) {
  AddPictures(3);
  view_->SetImageDelayTime(0, 70);
  view_->SetImageDelayTime(1, 0);
  view_->SetImageDelayTime(2, 120);
  TLumerakMIO* mio = view_->GetLumerakMIO();
  const String tif = String(temp_.path()) + "m.tif", gif = String(temp_.path()) + "m.gif";
  mio->SaveToFile(tif);
  EXPECT_FALSE(mio->GetAborted());
  mio->SaveToFile(gif);
  EXPECT_FALSE(mio->GetAborted());
  EXPECT_EQ(LKMGetFileFramesCount(tif), 3);
  EXPECT_EQ(LKMGetFileFramesCount(gif), 3);
  // Pages go in at the selected index.
  view_->SetSelectedItem(1);
  mio->LoadFromFile(tif);
  EXPECT_FALSE(mio->GetAborted());
  ASSERT_EQ(view_->GetImageCount(), 6);
  EXPECT_EQ(view_->GetImageWidth(1), 20);
  EXPECT_EQ(view_->GetImageWidth(2), 21);
  EXPECT_EQ(view_->GetImageWidth(3), 22);
  EXPECT_EQ(mio->GetParamsCount(), 6);
  for (Integer i = 1; i <= 3; ++i) EXPECT_EQ(view_->GetImageDelayTime(i), 100) << i;  // pages play at 100 ms
  // GIF frames come with their delays; a frame without one keeps the last.
  // Each takes the file's background colour.
  view_->Clear();
  view_->SetBackGround(clRed);
  mio->LoadFromFile(gif);
  ASSERT_EQ(view_->GetImageCount(), 3);
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_NE(view_->GetImageBackground(i), clRed) << i;
    EXPECT_EQ(view_->GetImageBackground(i), TRGB2TColor(mio->GetParams(i)->GIF_BACKGROUND)) << i;
  }
  EXPECT_EQ(view_->GetImageDelayTime(0), 70);
  EXPECT_EQ(view_->GetImageDelayTime(1), 70);
  EXPECT_EQ(view_->GetImageDelayTime(2), 120);
  EXPECT_EQ(mio->GetParams(1)->GIF_XPOS, 0);
  // Frames on demand: "name::i" entries read when drawn, one reader per file.
  view_->LoadFromFileOnDemand(tif);
  ASSERT_EQ(view_->GetImageCount(), 3);
  EXPECT_EQ(view_->GetImageFileName(2), tif + "::2");
  EXPECT_FALSE(view_->ObtainImageThreaded(2));
  EXPECT_TRUE(view_->ObtainImageNow(2));
  EXPECT_EQ(view_->GetImageWidth(2), 22);
  // One reader per file, found by the file part of the name.
  Integer frame = -1;
  TLumerakIO* reader = view_->GetOnDemandIO(tif + "::1", frame);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(reader->GetIOParams()->FILENAME, tif);
  EXPECT_EQ(view_->GetOnDemandIO(tif + "::0", frame), reader);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(view_->GetOnDemandIOCount(), 1);
  EXPECT_NE(view_->GetOnDemandIO(gif + "::7", frame), reader);
  EXPECT_EQ(frame, 7);
  EXPECT_EQ(view_->GetOnDemandIOCount(), 2);
  view_->ClearOnDemandIOList();
  EXPECT_EQ(view_->GetOnDemandIOCount(), 0);
  // Frames of an animation read on demand take their own delays.
  view_->LoadFromFileOnDemand(gif);
  ASSERT_EQ(view_->GetImageCount(), 3);
  EXPECT_TRUE(view_->ObtainImageNow(2));
  EXPECT_EQ(view_->GetImageDelayTime(2), 120);
  // Documents of all pages.
  const String ps = String(temp_.path()) + "m.ps", pdf = String(temp_.path()) + "m.pdf";
  mio->SaveToFile(ps);
  mio->SaveToFile(pdf);
  std::ifstream a(ps), b(pdf);
  std::string la, lb;
  std::getline(a, la);
  std::getline(b, lb);
  EXPECT_EQ(la.rfind("%!PS", 0), 0u);
  EXPECT_EQ(lb.rfind("%PDF", 0), 0u);
}

TEST_F(MViewTest, DocumentsOfAllPagesGoIntoStreams) {
  TLumerakMIO* mio = view_->GetLumerakMIO();
  TMemoryStream nothing;
  mio->SaveToStreamTIFF(&nothing);  // no entries: nothing written
  EXPECT_EQ(nothing.GetSize(), 0);
  AddPictures(3);
  using Save = void (TLumerakMIO::*)(TStream*);
  using Load = void (TLumerakMIO::*)(TStream*);
  struct Case {
    const char* Name;
    Save Write;
    Load Read;  // nil: a document checked by its first bytes
    const char* Head;
  } cases[] = {
      {"gif", &TLumerakMIO::SaveToStreamGIF, &TLumerakMIO::LoadFromStreamGIF, "GIF8"},
      {"tiff", &TLumerakMIO::SaveToStreamTIFF, &TLumerakMIO::LoadFromStreamTIFF, "II*"},
      {"dcx", &TLumerakMIO::SaveToStreamDCX, &TLumerakMIO::LoadFromStreamDCX, "\xB1\x68\xDE\x3A"},
      {"ps", &TLumerakMIO::SaveToStreamPS, nullptr, "%!PS"},
      {"pdf", &TLumerakMIO::SaveToStreamPDF, nullptr, "%PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream m;
    m.Write("head", 4);  // written at the stream's position
    (mio->*c.Write)(&m);
    ASSERT_FALSE(mio->GetAborted());
    const std::string bytes(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
    EXPECT_EQ(bytes.substr(0, 4), "head");
    EXPECT_EQ(bytes.substr(4, std::strlen(c.Head)), c.Head);
    if (c.Read == nullptr) continue;
    // Read back on its own (TIFF offsets count from the stream's start).
    TMemoryStream doc;
    doc.Write(bytes.data() + 4, static_cast<Integer>(bytes.size() - 4));
    doc.SetPosition(0);
    TLumerakMView other;
    TLumerakMIO* back = other.GetLumerakMIO();
    (back->*c.Read)(&doc);
    ASSERT_EQ(other.GetImageCount(), 3);
    EXPECT_EQ(other.GetImageWidth(2), 22);
  }
}

TEST_F(MViewTest, IconImagesLoadAsEntriesThatPlay) {
  // One icon file of three sizes, from our own writer.
  const String ico = String(temp_.path()) + "three.ico";
  TLKBitmap b(48, 48, lk24RGB);
  b.Fill(0x3080C0);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&b);
  const Integer sizes[] = {16, 32, 48};
  for (Integer i = 0; i < 3; ++i) {
    io.GetIOParams()->ICO_PageSizes[i] = TSize{sizes[i], sizes[i]};
    io.GetIOParams()->ICO_PageBitCounts[i] = 24;
  }
  io.SaveToFile(ico);
  io.SetAttachedLKBitmap(nullptr);
  ASSERT_FALSE(io.GetAborted());
  TLumerakMIO* mio = view_->GetLumerakMIO();
  mio->LoadFromFile(ico);
  ASSERT_FALSE(mio->GetAborted());
  ASSERT_EQ(view_->GetImageCount(), 3);
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(view_->GetImageWidth(i), sizes[i]) << i;
    EXPECT_EQ(view_->GetImageDelayTime(i), 100) << i;
    EXPECT_EQ(mio->GetParams(i)->FILETYPE, lkftICO) << i;
  }
}

TEST_F(MViewTest, AVideoThatYieldsNoFrameGetsAPlaceholderCell) {
  // A file of a video kind whose frames nothing installed decodes: the view
  // keeps a cell for it, drawn as a broken picture's. Its captions are the
  // program's: the failed read writes none of them, whether the program
  // wrote there or not.
  const String video = String(temp_.path()) + "clip.mp4";
  std::ofstream(video, std::ios::binary) << std::string("\0\0\0\x18" "ftypqqqq", 12) << std::string(300, '\x5a');
  ASSERT_EQ(LKMGetFileFramesCount(video), 0);
  view_->SetThumbWidth(80);
  view_->SetThumbHeight(60);
  for (const String note : {"", "the program's note"}) {
    SCOPED_TRACE(note);
    view_->Clear();
    view_->LoadFromFileOnDemand(video);
    ASSERT_EQ(view_->GetImageCount(), 1);
    view_->GetImageInfoText(0)->SetCaption(note);
    EXPECT_FALSE(view_->ObtainImageNow(0));
    ASSERT_TRUE(view_->HasStoredImage(0));
    EXPECT_EQ(view_->GetImageWidth(0), 80);
    EXPECT_EQ(view_->GetImageHeight(0), 60);
    EXPECT_EQ(view_->GetImageInfoText(0)->GetCaption(), note);
    EXPECT_EQ(view_->GetImageTopText(0)->GetCaption(), "");
  }
  // A name of no file has nothing to show.
  view_->LoadFromFileOnDemand(String(temp_.path()) + "missing.mp4");
  EXPECT_EQ(view_->GetImageCount(), 0);
}

// A load on demand inside the caller's paint lock leaves the lock to the
// caller: nothing is drawn anew until the caller lets it go. Both for a
// file of one frame and for one that yields none (which still gets a cell).
TEST_F(MViewTest, ALoadOnDemandKeepsTheCallersPaintLock) {
  const String video = String(temp_.path()) + "locked.mp4", picture = String(temp_.path()) + "locked.png";
  std::ofstream(video, std::ios::binary) << std::string("\0\0\0\x18" "ftypqqqq", 12) << std::string(300, '\x5a');
  WritePicture(picture, 6, 4, 70);
  for (const String& file : {video, picture}) {
    SCOPED_TRACE(file);
    view_->LockPaint();
    RepaintAsked();
    view_->LoadFromFileOnDemand(file);
    ASSERT_EQ(view_->GetImageCount(), 1);
    EXPECT_FALSE(RepaintAsked());
    EXPECT_EQ(view_->UnLockPaint(), 0);
    EXPECT_TRUE(RepaintAsked());
  }
}

// A page of a file that cannot be read goes by the file's registered
// extension: a missing TIFF is read (and fails) as a picture, never
// handed to the media framework as a video.
TEST_F(MViewTest, AMissingPageFileIsReadAsAPictureNotPlayedAsAVideo) {
  Integer frame = 0;
  TLumerakIO* reader = view_->GetOnDemandIO(String(temp_.path()) + "missing.tif::1", frame);
  ASSERT_EQ(frame, 1);
  Integer delay = -1;
  view_->LoadMultiOnDemand(reader, frame, delay);
  EXPECT_TRUE(reader->GetAborted());
  EXPECT_FALSE(reader->IsOpenVideo());
  // The page asked for went to the picture's reader.
  EXPECT_EQ(reader->GetIOParams()->TIFF_IMAGEINDEX, 1);
  EXPECT_EQ(delay, 0);
}

TEST_F(MViewTest, BadMultiPageInputFailsCleanly) {
  TLumerakMIO* mio = view_->GetLumerakMIO();
  const String bad = String(temp_.path()) + "bad.tif";
  std::ofstream(bad, std::ios::binary) << "II*\0garbage that is no TIFF";
  struct Case {
    String name;
  } cases[] = {{""}, {"   "}, {bad}, {String(temp_.path()) + "missing.gif"}, {String(temp_.path()) + "v.avi"}};
  for (const Case& c : cases) {
    mio->LoadFromFile(c.name);
    EXPECT_TRUE(mio->GetAborted()) << c.name;
    EXPECT_EQ(view_->GetImageCount(), 0) << c.name;
  }
  // A damaged video counts no frames.
  std::ofstream(String(temp_.path()) + "v.avi") << "RIFF";
  EXPECT_EQ(LKMGetFileFramesCount(String(temp_.path()) + "v.avi"), 0);
  // A save to an extension without a multi-page writer fails.
  AddPictures(1);
  mio->SaveToFile(String(temp_.path()) + "x.bmp");
  EXPECT_TRUE(mio->GetAborted());
  // So does one to a video kind the library does not write.
  mio->SaveToFile(String(temp_.path()) + "x.mp4");
  EXPECT_TRUE(mio->GetAborted());
  EXPECT_FALSE(std::filesystem::exists(String(temp_.path()) + "x.mp4"));
}

}  // namespace

namespace {

TEST_F(MViewTest, PresetFramesTintTheirWhitePartsAndHoldTheCell) {
  ASSERT_EQ(LKPresetImages().size(), 4u);
  const Integer sizes[4][2] = {{162, 159}, {112, 100}, {163, 108}, {150, 150}};
  for (size_t i = 0; i < 4; ++i) {
    const TLKPresetImage& p = LKPresetImages()[i];
    EXPECT_EQ(std::memcmp(p.Data, "\x89PNG", 4), 0);
    TLKBitmap b;
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.LoadFromBuffer(p.Data, p.Size, p.FileType);
    io.SetAttachedLKBitmap(nullptr);
    EXPECT_EQ(b.GetWidth(), sizes[i][0]);
    EXPECT_EQ(b.GetHeight(), sizes[i][1]);
    EXPECT_LT(p.Inner.Right, sizes[i][0]);
    // Each frame is a complete file: a background colour and a resolution
    // (72 dpi, not the reader's 300 for a file without one) before the data.
    EXPECT_EQ(io.GetIOParams()->DPIX, 72) << i;
    EXPECT_EQ(io.GetIOParams()->DPIY, 72) << i;
    const std::string bytes(static_cast<const char*>(p.Data), static_cast<std::size_t>(p.Size));
    EXPECT_LT(bytes.find("bKGD"), bytes.find("IDAT")) << i;
  }
  view_->SetPresetThumbnailFrame(9, clRed, clRed);  // out of range: nothing
  EXPECT_EQ(view_->GetThumbWidth(), 100);
  AddPictures(2);
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  // The frame takes over the look of the cells.
  view_->EnableAlphaChannel = false;
  view_->FillThumbnail = true;
  view_->SelectionWidth = 4;
  view_->Style = lkmsACD;
  view_->DrawImageBackground = true;
  view_->SetPresetThumbnailFrame(3, clWhite, clRed);
  EXPECT_EQ(view_->GetThumbWidth(), 150);
  EXPECT_EQ(view_->GetThumbHeight(), 150);
  EXPECT_FALSE(view_->ShowText);
  EXPECT_TRUE(view_->EnableAlphaChannel);
  EXPECT_FALSE(view_->FillThumbnail);
  EXPECT_EQ(view_->SelectionWidth, 0);
  EXPECT_EQ(view_->Style, lkmsFlat);
  EXPECT_FALSE(view_->DrawImageBackground);
  view_->SetSelectedItem(1);
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  auto at = [&](Integer x, Integer y) {
    const Byte* p = screen.ScanLine(y) + x * 3;
    return TRGB{p[0], p[1], p[2]};
  };
  // Frame 3 is white between its outer and inner outlines: white around the
  // first cell, red around the selected second one.
  const TRGB plain = at(8, 75), red = at(150 + 8, 75);
  EXPECT_GE(plain.r + plain.g + plain.b, 3 * 250);
  EXPECT_GE(red.r, 250);
  EXPECT_EQ(red.g, 0);
  EXPECT_EQ(red.b, 0);
  // The picture lies inside the inner rectangle.
  const TRGB inside = at(150 + 74, 75);
  EXPECT_EQ(inside.r, 10);
}

}  // namespace

namespace {

TEST_F(MViewTest, ScrollBarsFollowTheGrid) {
  view_->SetScrollBars(ssHorizontal);
  view_->SetThumbHeight(109);
  view_->SetBounds(0, 0, 210, 250);
  AddPictures(3);
  EXPECT_TRUE(view_->GetScrollBarState(SB_HORZ).Shown);
  EXPECT_FALSE(view_->GetScrollBarState(SB_VERT).Shown);
  view_->SetViewX(10000);
  EXPECT_EQ(view_->GetViewX(), view_->GetMaximumViewX());
  EXPECT_GT(view_->GetViewX(), 0);
  view_->DeleteImage(2);
  view_->DeleteImage(1);
  EXPECT_FALSE(view_->GetScrollBarState(SB_HORZ).Shown);
  EXPECT_EQ(view_->GetViewX(), 0);
}

}  // namespace

namespace {

TEST_F(MViewTest, EntriesNamedByAnIdAreServedByTheEventWhenShown) {
  std::vector<Integer> asked;
  TLKBitmap served(50, 40, lk24RGB);
  served.Fill(200);
  view_->OnImageIDRequestEx = [&](TObject*, Integer ID, TLKBitmap*& B) {
    asked.push_back(ID);
    B = ID == 2 ? nullptr : &served;  // the handler keeps its bitmap
  };
  for (Integer id = 0; id < 3; ++id) view_->SetImageID(view_->AppendImage(), id);
  view_->Deselect();
  EXPECT_FALSE(view_->ObtainImageThreaded(0));  // served at once, not by the workers
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  EXPECT_EQ(asked, (std::vector<Integer>{0, 1, 2}));
  EXPECT_EQ(view_->GetImageWidth(1), 50);
  EXPECT_FALSE(view_->HasStoredImage(2));  // nothing handed back: nothing stored
}

}  // namespace

namespace {

// Red byte of pixel (X, Y) of a 24-bit bitmap.
Byte RedAt(TBitmap* B, Integer X, Integer Y) { return B->ScanLine(Y)[X * 3 + 2]; }

TEST_F(MViewTest, WallpaperLiesOverTheBackgroundAndUnderTheCells) {
  TBitmap green(16, 16, pf24bit);
  green.GetCanvas()->GetBrush()->SetColor(RGB(0, 200, 0));
  green.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
  TPicture wall;
  wall.SetGraphic(&green);
  view_->SetWallPaper(&wall);
  wall.SetGraphic(nullptr);  // the view keeps its own copy
  view_->SetBackGround(clBlack);
  AddPictures(1);
  struct Case {
    TLKWallPaperStyle Style;
    bool FarCornerGreen;
  };
  for (const Case& c : {Case{lkwoNormal, false}, Case{lkwoTile, true}, Case{lkwoStretch, true}}) {
    SCOPED_TRACE(int(c.Style));
    view_->SetWallPaperStyle(c.Style);
    TBitmap screen(440, 330, pf24bit);
    view_->PaintTo(&screen);
    const Byte* corner = screen.ScanLine(329) + 439 * 3;
    EXPECT_EQ(corner[1], c.FarCornerGreen ? 200 : 0);
    EXPECT_EQ(screen.ScanLine(2)[2 * 3 + 1], 200);  // origin: every style
    // The cell covers the wallpaper.
    EXPECT_NE(screen.ScanLine(50)[50 * 3 + 1], 200);
  }
}

TEST_F(MViewTest, ChangingTheShownFrameRunsTheTransitionOverTheCell) {
  for (Byte grey : {Byte(0), Byte(250)}) {
    TLKBitmap b(100, 100, lk24RGB);
    b.Fill(grey);
    view_->SetLKBitmap(view_->AppendImage(), &b);
  }
  view_->Deselect();
  view_->SetDisplayMode(mdSingle);
  DWORD now = 1000;
  TLKTransitionEffects* engine = view_->GetTransitionEngine();
  engine->Clock = [&] { return now; };

  // Without an effect the frame changes at once.
  view_->SetVisibleFrame(1);
  EXPECT_EQ(view_->GetVisibleFrame(), 1);
  EXPECT_FALSE(view_->GetTransitionRunning());

  view_->TransitionEffect = lkttCrossDissolve;
  view_->TransitionDuration = 1000;
  view_->SetVisibleFrame(0);
  EXPECT_EQ(view_->GetVisibleFrame(), 0);
  ASSERT_TRUE(view_->GetTransitionRunning());
  EXPECT_EQ(view_->GetPaintLock(), 1);
  // The engine holds the cell as it was and as it becomes.
  ASSERT_EQ(engine->FromBitmap->GetWidth(), view_->GetThumbWidth());
  EXPECT_EQ(RedAt(engine->FromBitmap.get(), 50, 50), 250);
  EXPECT_EQ(RedAt(engine->ToBitmap.get(), 50, 50), 0);
  for (DWORD t : {1000u, 1500u, 1600u}) {
    now = t;
    engine->GetTimer()->Timer();
  }
  const Byte halfway = RedAt(view_->GetSurface(), 50, 50);
  EXPECT_GT(halfway, 60);
  EXPECT_LT(halfway, 190);
  now = 2000;
  engine->GetTimer()->Timer();
  EXPECT_FALSE(view_->GetTransitionRunning());
  EXPECT_EQ(view_->GetPaintLock(), 0);
  // Out of range or unchanged: nothing starts.
  for (Integer idx : {0, -1, 2}) {
    view_->SetVisibleFrame(idx);
    EXPECT_FALSE(view_->GetTransitionRunning()) << idx;
  }
}

TEST_F(MViewTest, PlayedFramesChangeThroughTheTransition) {
  for (Byte grey : {Byte(0), Byte(250), Byte(120)}) {
    TLKBitmap b(100, 100, lk24RGB);
    b.Fill(grey);
    view_->SetLKBitmap(view_->AppendImage(), &b);
  }
  DWORD now = 1000;
  TLKTransitionEffects* engine = view_->GetTransitionEngine();
  engine->Clock = [&] { return now; };
  view_->TransitionEffect = lkttCrossDissolve;
  view_->TransitionDuration = 40;
  for (Integer f = 0; f < 3; ++f) view_->SetImageDelayTime(f, 100);
  // The first frame shows at once; each tick after it blends the frame on
  // the screen into the next, wrapping round at the end.
  view_->SetPlaying(true);
  EXPECT_FALSE(view_->GetTransitionRunning());
  const std::vector<std::pair<Byte, Byte>> blends{{0, 250}, {250, 120}, {120, 0}};
  for (const auto& [from, to] : blends) {
    view_->GetPlayTimer()->Timer();
    ASSERT_TRUE(view_->GetTransitionRunning());
    EXPECT_EQ(RedAt(engine->FromBitmap.get(), 50, 50), from);
    EXPECT_EQ(RedAt(engine->ToBitmap.get(), 50, 50), to);
    EXPECT_EQ(view_->GetPlayInterval(), 100u);
    now += 100;
    engine->GetTimer()->Timer();
    EXPECT_FALSE(view_->GetTransitionRunning());
    EXPECT_EQ(RedAt(view_->GetSurface(), 50, 50), to);
  }
  // Stopping in the middle of a blend ends it and gives the paint back.
  view_->GetPlayTimer()->Timer();
  ASSERT_TRUE(view_->GetTransitionRunning());
  view_->SetPlaying(false);
  EXPECT_FALSE(view_->GetTransitionRunning());
  EXPECT_EQ(view_->GetPaintLock(), 0);
  EXPECT_EQ(view_->GetDisplayMode(), mdGrid);
}

TEST_F(MViewTest, FlatScrollBarsKeepTheBarsTheGridNeeds) {
  AddPictures(20);
  ASSERT_TRUE(view_->GetScrollBarState(SB_HORZ).Shown);
  // Turning them on hides both bars; the new client size lays the grid out
  // again at once, which brings back the bar it needs, over the full range.
  view_->SetFlatScrollBars(true);
  EXPECT_TRUE(view_->GetFlatScrollBars());
  EXPECT_TRUE(view_->GetScrollBarState(SB_HORZ).Shown);
  EXPECT_FALSE(view_->GetScrollBarState(SB_VERT).Shown);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Max, 65535);
  view_->SetFlatScrollBars(false);
  view_->Update();
  EXPECT_TRUE(view_->GetScrollBarState(SB_HORZ).Shown);
}

TEST_F(MViewTest, FlatScrollBarsPaintFlat) {
  AddPictures(20);
  ASSERT_TRUE(view_->GetScrollBarState(SB_HORZ).Shown);
  // The horizontal bar as the window paints it.
  auto bar = [&] {
    for (QScrollBar* b : view_->GetPeer()->findChildren<QScrollBar*>())
      if (b->orientation() == Qt::Horizontal && b->isVisible()) return b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return QImage();
  };
  // Colours of the flat look: track, face, outline and arrow.
  const std::set<QRgb> flatInks = {qRgb(200, 200, 200), qRgb(240, 240, 240), qRgb(160, 160, 160), qRgb(0, 0, 0)};
  auto middleRow = [](const QImage& Img) {
    std::set<QRgb> inks;
    for (int x = 0; x < Img.width(); ++x) inks.insert(Img.pixel(x, Img.height() / 2));
    return inks;
  };
  const QImage standard = bar();
  ASSERT_FALSE(standard.isNull());
  view_->SetFlatScrollBars(true);
  const QImage flat = bar();
  ASSERT_EQ(flat.size(), standard.size());
  EXPECT_NE(flat, standard);
  // Flat: nothing but plain fills across the bar, with track, thumb face and
  // arrows all there; the standard look shades its parts.
  const std::set<QRgb> flatRow = middleRow(flat);
  for (QRgb c : flatRow) EXPECT_TRUE(flatInks.count(c)) << std::hex << c;
  for (QRgb c : flatInks) EXPECT_TRUE(flatRow.count(c)) << std::hex << c;
  const std::set<QRgb> standardRow = middleRow(standard);
  EXPECT_TRUE(std::any_of(standardRow.begin(), standardRow.end(), [&](QRgb c) { return !flatInks.count(c); }));
  // Off gives the standard look back, on the flat one again.
  view_->SetFlatScrollBars(false);
  EXPECT_EQ(bar(), standard);
  view_->SetFlatScrollBars(true);
  EXPECT_EQ(bar(), flat);
}

// A vector view holding a W x H picture of one grey and one feature line
// per given rectangle.
std::unique_ptr<TLumerakVect> MorphEnd(Byte Grey, const std::vector<TRect>& Lines,
                                       TLKPixelFormat Format = lk24RGB) {
  auto v = std::make_unique<TLumerakVect>();
  v->GetLKBitmap()->Allocate(40, 30, Format);
  v->GetLKBitmap()->Fill(Grey);
  for (const TRect& r : Lines) v->SetObjRect(v->AddNewObject(), r);
  return v;
}

TEST_F(MViewTest, MorphingSequenceRunsFromSourceToTarget) {
  const std::vector<TRect> line{TRect{5, 5, 30, 20}};
  auto source = MorphEnd(0, line), target = MorphEnd(200, line);
  view_->CreateMorphingSequence(source.get(), target.get(), 4);
  // Source, three pictures between, target; each blend leans less on the
  // source's warp than the one before.
  ASSERT_EQ(view_->GetImageCount(), 5);
  std::vector<Integer> greys;
  for (Integer i = 0; i < 5; ++i) {
    TLKBitmap b;
    view_->CopyToLKBitmap(i, &b);
    ASSERT_EQ(b.GetWidth(), 40);
    greys.push_back(b.GetPixels_lk24RGB(20, 15).r);
  }
  EXPECT_EQ(greys.front(), 0);
  EXPECT_EQ(greys.back(), 200);
  EXPECT_TRUE(std::is_sorted(greys.begin(), greys.end()));
  EXPECT_GT(greys[3], 100);
  // With the same feature line in both views neither warp moves a pixel:
  // step i keeps Trunc((3 - i) / 3 * 100) percent of the source, so 100,
  // 66 and 33 percent of grey 0 over 200.
  const Integer blends[] = {0, 68, 134};
  for (Integer i = 0; i < 3; ++i) EXPECT_NEAR(greys[static_cast<size_t>(i + 1)], blends[i], 1) << i;
  // The grid was laid out once the sequence was in.
  EXPECT_EQ(view_->GetImageX(1), 108);
  // No views, or one missing, add nothing.
  view_->CreateMorphingSequence(nullptr, target.get(), 4);
  view_->CreateMorphingSequence(source.get(), nullptr, 4);
  EXPECT_EQ(view_->GetImageCount(), 5);

  // Pairs that do not match add nothing.
  struct Refused {
    const char* Why;
    std::unique_ptr<TLumerakVect> From, To;
  };
  Refused cases[] = {
      {"no objects", MorphEnd(0, {}), MorphEnd(200, {})},
      {"different counts", MorphEnd(0, line), MorphEnd(200, {line[0], line[0]})},
      {"grey picture", MorphEnd(0, line, lk8g), MorphEnd(200, line)},
  };
  for (Refused& c : cases) {
    view_->CreateMorphingSequence(c.From.get(), c.To.get(), 4);
    EXPECT_EQ(view_->GetImageCount(), 5) << c.Why;
  }
}

}  // namespace

namespace {

TEST_F(MViewTest, DamagedFilesShareOnePlaceholderOfTheCellSize) {
  const String dir = String(temp_.path()) + "bad/";
  fs::create_directories(dir);
  for (const char* name : {"a.jpg", "b.png"}) {
    std::ofstream(dir + name) << "not a picture at all";
  }
  view_->SetThreadPoolSize(0);
  view_->SetGridWidth(-1);
  TBitmap screen(440, 330, pf24bit);
  TLKBitmap first;
  for (Integer cell : {100, 60}) {
    SCOPED_TRACE(cell);
    view_->Clear();
    view_->SetThumbWidth(cell);
    view_->SetThumbHeight(cell);
    view_->FillFromDirectory(dir);
    view_->Deselect();
    view_->PaintTo(&screen);
    TLKBitmap a, b;
    view_->CopyToLKBitmap(0, &a);
    view_->CopyToLKBitmap(1, &b);
    ASSERT_EQ(a.GetWidth(), cell);
    EXPECT_TRUE(_BitmapCompareXEx(&a, &b));
    // A blue mark on white, whatever size it was drawn at.
    bool blue = false;
    for (Integer y = 0; y < cell; ++y)
      for (Integer x = 0; x < cell; ++x) blue = blue || (a.GetPixels_lk24RGB(x, y).b == 255 && a.GetPixels_lk24RGB(x, y).r == 0);
    EXPECT_TRUE(blue);
    EXPECT_TRUE(view_->GetAllDisplayed());
  }
}

}  // namespace

namespace {

TEST_F(MViewTest, IdEntriesAskTheClassLibraryEventBeforeTheOther) {
  std::vector<Integer> asked, askedEx;
  TBitmap served(30, 20, pf24bit);
  TLKBitmap servedEx(50, 40, lk24RGB);
  view_->OnImageIDRequest = [&](TObject*, Integer ID, TBitmap*& B) {
    asked.push_back(ID);
    B = ID == 1 ? nullptr : &served;  // the handler keeps its bitmap
  };
  view_->OnImageIDRequestEx = [&](TObject*, Integer ID, TLKBitmap*& B) {
    askedEx.push_back(ID);
    B = &servedEx;
  };
  for (Integer id = 0; id < 2; ++id) view_->SetImageID(view_->AppendImage(), id);
  view_->Deselect();
  EXPECT_FALSE(view_->ObtainImageThreaded(0));
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  EXPECT_EQ(asked, (std::vector<Integer>{0, 1}));
  EXPECT_TRUE(askedEx.empty());
  EXPECT_EQ(view_->GetImageWidth(0), 30);
  EXPECT_FALSE(view_->HasStoredImage(1));
  // Far entries named by an ID are on demand with either event.
  view_->OnImageIDRequestEx = nullptr;
  view_->OnDemandKeepRange = 0;
  view_->ReleaseFarImages(5, 5);
  EXPECT_FALSE(view_->HasStoredImage(0));
}

TEST_F(MViewTest, BeforeDrawExNarrowsTheCellAndDropsTheSelectionFrame) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  view_->Style = lkmsFlat;
  view_->ThumbnailsBackground = clWhite;
  view_->SetBackGround(clLime);
  view_->SelectionColor = clRed;
  const Integer idx = view_->AppendImage();  // selected
  TLKBitmap b(400, 300, lk24RGB);
  b.Fill(0);
  view_->SetLKBitmap(idx, &b);
  auto at = [](TBitmap& bm, Integer x, Integer y) {
    const Byte* p = bm.ScanLine(y) + x * 3;
    return RGB(p[2], p[1], p[0]);
  };
  TBitmap plain(440, 330, pf24bit);
  view_->PaintTo(&plain);
  EXPECT_EQ(at(plain, 100, 50), clRed);  // the selection frame right of the cell
  std::vector<TRect> given;
  view_->OnBeforeImageDrawEx = [&](TObject*, Integer, Integer, Integer, TBitmap*, TRect& R) {
    given.push_back(R);
    R = TRect{10, 10, 60, 60};
  };
  view_->ClearCache();
  TBitmap narrowed(440, 330, pf24bit);
  view_->PaintTo(&narrowed);
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0], (TRect{0, 0, 100, 100}));
  // The picture fits 50 x 37 at (10, 16); the rest of the cell is untouched.
  EXPECT_EQ(at(narrowed, 35, 15), clWhite);
  EXPECT_EQ(at(narrowed, 35, 16), clBlack);
  EXPECT_EQ(at(narrowed, 59, 52), clBlack);
  EXPECT_EQ(at(narrowed, 60, 30), clLime);
  EXPECT_EQ(at(narrowed, 5, 30), clLime);
  EXPECT_EQ(at(narrowed, 100, 50), clLime);  // no selection frame
  EXPECT_EQ(at(narrowed, 9, 30), clLime);
}

TEST_F(MViewTest, ImageRectStoresThePartUnreduced) {
  view_->StoreType = lktThumb;  // a part is stored as it is all the same
  TBitmap src(300, 200, pf24bit);
  for (Integer y = 0; y < 200; ++y)
    for (Integer x = 0; x < 300; ++x) {
      Byte* p = src.ScanLine(y) + x * 3;
      p[0] = static_cast<Byte>(x);
      p[1] = static_cast<Byte>(y);
      p[2] = 7;
    }
  struct Case {
    Integer X1, Y1, X2, Y2, W, H, FirstX, FirstY;
  };
  const Case cases[] = {
      {2, 3, 11, 8, 10, 6, 2, 3},               // inside, corners included
      {150, 100, 400, 500, 150, 100, 150, 100},  // far corner limited to the bitmap
      {-5, -5, 0, 0, 1, 1, 0, 0},               // near corner limited too
  };
  const Integer idx = view_->AppendImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.X1);
    view_->SetImageRect(idx, &src, c.X1, c.Y1, c.X2, c.Y2);
    TLKBitmap got;
    view_->CopyToLKBitmap(idx, &got);
    ASSERT_EQ(got.GetWidth(), c.W);
    ASSERT_EQ(got.GetHeight(), c.H);
    const TRGB first = got.GetPixels_lk24RGB(0, 0);
    EXPECT_EQ(first.b, c.FirstX);
    EXPECT_EQ(first.g, c.FirstY);
    EXPECT_EQ(view_->GetImageOriginalWidth(idx), 300);
    EXPECT_EQ(view_->GetImageOriginalHeight(idx), 200);
  }
  // The original size can be told apart from the kept part's, each axis on
  // its own; an index past the list changes nothing.
  view_->SetImageOriginalWidth(idx, 640);
  view_->SetImageOriginalHeight(idx, 480);
  view_->SetImageOriginalWidth(idx + 5, 1);
  view_->SetImageOriginalHeight(idx + 5, 1);
  EXPECT_EQ(view_->GetImageOriginalWidth(idx), 640);
  EXPECT_EQ(view_->GetImageOriginalHeight(idx), 480);
  view_->SetImageRect(5, &src, 0, 0, 10, 10);  // out of range: nothing
  EXPECT_EQ(view_->GetImageCount(), 1);
}

TEST_F(MViewTest, ProcessingComponentWorksOnTheSelectedImage) {
  AddPictures(2);
  Integer finished = 0;
  view_->SetOnFinishWork([&](TObject*) { ++finished; });
  TLumerakProc* proc = view_->GetLumerakProc();
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(view_->GetLumerakProc(), proc);
  view_->SetSelectedItem(1);
  proc->Negative();
  EXPECT_GT(finished, 0);
  view_->SetSelectedItem(0);  // gives the changed image back
  TLKBitmap got;
  view_->CopyToLKBitmap(1, &got);
  EXPECT_EQ(got.GetPixels_lk24RGB(0, 0).r, 255 - 10);
  view_->CopyToLKBitmap(0, &got);
  EXPECT_EQ(got.GetPixels_lk24RGB(0, 0).r, 0);
}

}  // namespace

namespace look_test {

struct LookCase {
  const char* name;
  std::function<void(TLumerakMView&)> prepare;  // assigns fields directly, no redraw
  std::function<void(TLumerakMView&)> set;
  bool shows;  // the change is visible in this view's single selected cell
};

}  // namespace look_test

// Every look setter redraws the view (with fresh display copies) when its
// value changes, and does nothing when it is set to the value it holds.
TEST_F(MViewTest, LookSettersRedrawOnlyOnAChange) {
  using look_test::LookCase;
  auto none = [](TLumerakMView&) {};
  auto shadow = [](Integer X, Integer Y) {
    return [X, Y](TLumerakMView& v) {
      v.SoftShadowEnabled = true;
      v.SoftShadowOffsetX = X;
      v.SoftShadowOffsetY = Y;
    };
  };
  const std::vector<LookCase> cases = {
      {"Style", none, [](TLumerakMView& v) { v.SetStyle(lkmsFlat); }, true},
      {"SelectionStyle", none, [](TLumerakMView& v) { v.SetSelectionStyle(lkssACD); }, true},
      {"SelectionColor", none, [](TLumerakMView& v) { v.SetSelectionColor(clLime); }, true},
      {"SelectionWidth", none, [](TLumerakMView& v) { v.SetSelectionWidth(1); }, false},
      {"SelectionWidthNoFocus", none, [](TLumerakMView& v) { v.SetSelectionWidthNoFocus(3); }, false},
      {"VisibleSelection", none, [](TLumerakMView& v) { v.SetVisibleSelection(false); }, true},
      {"ThumbnailsBackground", none, [](TLumerakMView& v) { v.SetThumbnailsBackground(clWhite); }, true},
      {"FillThumbnail", none, [](TLumerakMView& v) { v.SetFillThumbnail(false); }, true},
      {"DrawImageBackground", none, [](TLumerakMView& v) { v.SetDrawImageBackground(true); }, true},
      {"ShowText", none, [](TLumerakMView& v) { v.SetShowText(false); }, true},
      {"ThumbnailsBorderWidth", none, [](TLumerakMView& v) { v.SetThumbnailsBorderWidth(2); }, true},
      {"ThumbnailsBorderColor", [](TLumerakMView& v) { v.ThumbnailsBorderWidth = 2; },
       [](TLumerakMView& v) { v.SetThumbnailsBorderColor(clLime); }, true},
      // The three-dimensional frame of lkmsACD lies over the internal border.
      {"ThumbnailsInternalBorder", [](TLumerakMView& v) { v.Style = lkmsFlat; },
       [](TLumerakMView& v) { v.SetThumbnailsInternalBorder(true); }, true},
      {"ThumbnailsInternalBorderColor",
       [](TLumerakMView& v) {
         v.Style = lkmsFlat;
         v.ThumbnailsInternalBorder = true;
       },
       [](TLumerakMView& v) { v.SetThumbnailsInternalBorderColor(clLime); }, true},
      {"ThumbnailsBackgroundStyle", none,
       [](TLumerakMView& v) { v.SetThumbnailsBackgroundStyle(lkbsGradient); }, false},
      {"GradientEndColor", [](TLumerakMView& v) { v.ThumbnailsBackgroundStyle = lkbsGradient; },
       [](TLumerakMView& v) { v.SetGradientEndColor(clLime); }, false},
      {"BackgroundStyle", none, [](TLumerakMView& v) { v.SetBackgroundStyle(lkbsChessboard); }, true},
      // The next three live in the cached display copy: a stale copy would
      // keep the old look.
      {"RoundRadiusDivisor", none, [](TLumerakMView& v) { v.SetRoundRadiusDivisor(3); }, true},
      {"SoftShadow", none, [](TLumerakMView& v) { v.SetSoftShadow(true, 3.0, 3, 3); }, true},
      // A change of one offset counts whichever value the other holds.
      {"SoftShadow offset x", shadow(3, 3), [](TLumerakMView& v) { v.SetSoftShadow(true, 3.0, 5, 3); }, false},
      {"SoftShadow offset y", shadow(3, 3), [](TLumerakMView& v) { v.SetSoftShadow(true, 3.0, 3, 5); }, false},
      {"SoftShadow offset x to y's", shadow(2, 5), [](TLumerakMView& v) { v.SetSoftShadow(true, 3.0, 5, 5); }, false},
      {"SoftShadow offset y to x's", shadow(5, 2), [](TLumerakMView& v) { v.SetSoftShadow(true, 3.0, 5, 5); }, false},
      {"EnableResamplingOnMinor", none, [](TLumerakMView& v) { v.SetEnableResamplingOnMinor(false); }, true},
      {"DisplayResampleFilter", none, [](TLumerakMView& v) { v.SetDisplayResampleFilter(rfTriangle); }, false},
      {"EnableAlphaChannel", none, [](TLumerakMView& v) { v.SetEnableAlphaChannel(false); }, false},
      {"RemoveCorrupted", none, [](TLumerakMView& v) { v.SetRemoveCorrupted(true); }, false},
      {"EnableMultiSelect", none, [](TLumerakMView& v) { v.SetEnableMultiSelect(true); }, false},
      {"ScrollBarsAlwaysVisible", none, [](TLumerakMView& v) { v.SetScrollBarsAlwaysVisible(true); }, false},
      {"WallPaperStyle", none, [](TLumerakMView& v) { v.SetWallPaperStyle(lkwoTile); }, false},
  };
  Integer redraws = 0;  // outlives the views, which call back when destroyed
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    delete view_;
    view_ = new TLumerakMView();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    view_->SetBackGround(clBlack);
    view_->SetBottomGap(20);
    const Integer idx = view_->AppendImage();
    TLKBitmap b(60, 40, lk24RGB);
    b.Fill(100);
    view_->SetLKBitmap(idx, &b);
    view_->GetImageBottomText(idx)->SetCaption("caption");
    c.prepare(*view_);
    view_->Update();
    redraws = 0;
    view_->RegisterBitmapChangeEvent([&](TObject*, bool) { ++redraws; });
    TBitmap before(440, 330, pf24bit), after(440, 330, pf24bit);
    view_->PaintTo(&before);
    ASSERT_TRUE(view_->HasDisplayCopy(idx));
    c.set(*view_);
    EXPECT_GT(redraws, 0);
    view_->PaintTo(&after);
    if (c.shows) {
      bool differs = false;
      for (Integer y = 0; y < 330 && !differs; ++y)
        differs = std::memcmp(before.ScanLine(y), after.ScanLine(y), 440 * 3) != 0;
      EXPECT_TRUE(differs);
    }
    redraws = 0;
    c.set(*view_);
    EXPECT_EQ(redraws, 0);
  }
}


// A pixel changed in the lent class-library bitmap is kept by the entry once
// given back, and the cell is drawn anew; formats the class library cannot
// hold raise and leave the entry usable.
TEST_F(MViewTest, LentClassLibraryBitmapWritesBack) {
  AddPictures(1);
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->HasDisplayCopy(0));
  TBitmap* bm = view_->GetBitmap(0);
  ASSERT_NE(bm, nullptr);
  ASSERT_EQ(bm->GetWidth(), 20);
  EXPECT_EQ(view_->GetBitmap(0), bm);  // the same bitmap while it is lent
  bm->ScanLine(3)[5 * 3 + 1] = 200;
  view_->ReleaseBitmap(0);
  view_->ReleaseBitmap(0);
  EXPECT_FALSE(view_->HasDisplayCopy(0));
  TLKBitmap out;
  view_->CopyToLKBitmap(0, &out);
  const Byte* row = static_cast<const Byte*>(out.GetScanLine(3));
  EXPECT_EQ(row[5 * 3 + 1], 200);
  EXPECT_EQ(row[6 * 3 + 1], 0);

  const Integer cmyk = view_->AppendImage();
  TLKBitmap c(8, 8, lkCMYK);
  view_->SetLKBitmap(cmyk, &c);
  EXPECT_ANY_THROW(view_->GetBitmap(cmyk));
  EXPECT_EQ(view_->GetImageWidth(cmyk), 8);
  EXPECT_ANY_THROW(view_->GetBitmap(view_->GetImageCount()));
  EXPECT_ANY_THROW(view_->GetBitmap(-1));
}

// With dmAutomatic, pressing on an image and moving beyond the drag
// distance drags the selected entries' file names; a press released in
// place stays a click. Without it, moving never drags.
TEST_F(MViewTest, DraggingCarriesTheSelectedFileNames) {
  std::vector<std::vector<String>> drags;
  TDragOperation::SetDragSink([&](const TDragPayload& P) {
    drags.push_back(P.FileNames);
    return true;
  });
  struct SinkReset {
    ~SinkReset() { TDragOperation::SetDragSink(nullptr); }
  } reset;
  for (Integer i = 0; i < 8; ++i) view_->SetImageFileName(view_->AppendImage(), "/pictures/p" + std::to_string(i) + ".png");
  view_->SetGridWidth(4);
  view_->SetEnableMultiSelect(true);
  auto press = [&](Integer Idx) {
    const TPoint p = CellPoint(Idx);
    view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
    return p;
  };
  auto move = [&](TPoint P) { view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(P.X, P.Y)); };
  auto release = [&](TPoint P) { view_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(P.X, P.Y)); };
  const Integer far = 2 * QApplication::startDragDistance() + 2;

  TPoint p = press(1);
  move(TPoint{p.X + far, p.Y});
  release(TPoint{p.X + far, p.Y});
  EXPECT_TRUE(drags.empty());

  view_->DragMode = dmAutomatic;
  Click(3, TShiftState{ssShift});
  ASSERT_EQ(Listed(), (std::vector<Integer>{1, 2, 3}));
  p = press(2);
  EXPECT_TRUE(view_->GetDragging());
  move(TPoint{p.X + 1, p.Y});
  EXPECT_TRUE(drags.empty());
  move(TPoint{p.X, p.Y + far});
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0], (std::vector<String>{"/pictures/p1.png", "/pictures/p2.png", "/pictures/p3.png"}));
  EXPECT_FALSE(view_->GetDragging());
  release(TPoint{p.X, p.Y + far});
  EXPECT_EQ(Listed(), (std::vector<Integer>{1, 2, 3}));  // the drop is not a click

  p = press(6);
  release(p);
  EXPECT_EQ(drags.size(), 1u);
  EXPECT_FALSE(view_->GetDragging());
  EXPECT_EQ(Listed(), std::vector<Integer>{6});

  // Called by the program: ended before the pointer moved, nothing runs;
  // nothing to carry, nothing begins.
  EXPECT_TRUE(view_->LKBeginDrag(false));
  view_->LKEndDrag();
  EXPECT_FALSE(view_->GetDragging());
  EXPECT_TRUE(view_->LKBeginDrag(true));
  ASSERT_EQ(drags.size(), 2u);
  EXPECT_EQ(drags[1], std::vector<String>{"/pictures/p6.png"});
  view_->LKEndDrag();
  // Begun again without ending the last one, a drag carries only the
  // selection of the moment.
  for (Integer idx : {5, 7}) {
    view_->SetSelectedItem(idx);
    EXPECT_TRUE(view_->LKBeginDrag(true));
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back(), std::vector<String>{"/pictures/p" + std::to_string(idx) + ".png"});
  }
  view_->LKEndDrag();
  view_->Deselect();
  EXPECT_FALSE(view_->LKBeginDrag(true));
  EXPECT_FALSE(view_->GetDragging());
  EXPECT_EQ(drags.size(), 4u);
}

namespace lumerakmview_origsize_test {

// A JPEG read as a thumbnail is decoded reduced; the entry records the size
// of the picture in the file, whether it is read as a frame on demand or by
// its plain name.
TEST_F(MViewTest, ReducedJpegReadsRecordTheFilesSize) {
  const String dir = String(temp_.path()) + "origsize/";
  fs::create_directories(dir);
  const String file = dir + "big.jpg";
  WritePicture(file, 800, 600, 90);
  view_->StoreType = lktThumb;
  view_->SetThumbWidth(100);
  view_->SetThumbHeight(75);
  view_->LoadFromFileOnDemand(file);
  ASSERT_EQ(view_->GetImageCount(), 1);
  view_->SetImageFileName(view_->AppendImage(), file);
  for (Integer i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "frame on demand" : "plain name");
    ASSERT_TRUE(view_->ObtainImageNow(i));
    EXPECT_LE(view_->GetImageWidth(i), 200);  // read reduced
    EXPECT_EQ(view_->GetImageOriginalWidth(i), 800);
    EXPECT_EQ(view_->GetImageOriginalHeight(i), 600);
  }
}

}  // namespace lumerakmview_origsize_test
