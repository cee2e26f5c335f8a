// The thumbnail view's single-entry operations: selecting and unselecting
// one entry, centring, the display copies, reads into one entry, the
// placeholder of unreadable pictures, frames read on demand, cancelling
// the loader and storing what its workers finished; what the paint pass
// reports, where a cell's captions and frames go, and transparent pictures
// drawn alike from their display copy; how long what the view hands out
// (lent bitmaps, the selected image's bitmap, parameter records, captions)
// stays valid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "processing/lkcompare.h"
#include "tests/core/bitmap_fixtures.h"
#include "views/lkmloader.h"
#include "views/lumerakmview.h"
#include "tests/views/mview_fixture.h"

namespace mview_ops_test {

namespace fs = std::filesystem;

// A thumbnail view in a shown top-level window, with a folder for files.
class MViewOpsTest : public ShownThumbView {
 protected:

  // Appends N entries holding 20 x 10 pictures of grey 10 i.
  void AddPictures(Integer N) {
    for (Integer i = 0; i < N; ++i) {
      const Integer idx = view_->AppendImage();
      TLKBitmap b(20, 10, lk24RGB);
      b.Fill(static_cast<Byte>(i * 10));
      view_->SetLKBitmap(idx, &b);
    }
  }

  // Writes a W x H picture of grey Grey to the test's folder.
  String Picture(const String& Name, Integer W, Integer H, Byte Grey) {
    const String path = String(temp_.path()) + Name;
    TLKBitmap b(W, H, lk24RGB);
    b.Fill(Grey);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.SaveToFile(path);
    io.SetAttachedLKBitmap(nullptr);
    return path;
  }

  void Paint() {
    TBitmap screen(440, 330, pf24bit);
    view_->PaintTo(&screen);
  }

  bitmap_test::TempFolder temp_;
};

// The colour of pixel (X, Y) of a 24-bit bitmap.
TRGB PixelOf(TBitmap& B, Integer X, Integer Y) {
  const Byte* p = B.ScanLine(Y) + X * 3;
  return TRGB{p[0], p[1], p[2]};
}

TEST_F(MViewOpsTest, SelectingOneEntryFiresEventsOnlyForTheUser) {
  AddPictures(4);
  view_->SetEnableMultiSelect(true);
  std::vector<Integer> selected, deselected;
  view_->OnImageSelect = [&](TObject*, Integer i) { selected.push_back(i); };
  view_->OnImageDeselect = [&](TObject*, Integer i) { deselected.push_back(i); };
  // A program's selection is silent; out of range is ignored.
  view_->SetSelectedItemNU(2);
  EXPECT_EQ(view_->GetSelectedImage(), 2);
  view_->SetSelectedItemNU(9);
  view_->SetSelectedItemNU(-1);
  EXPECT_EQ(view_->GetSelectedImage(), 2);
  EXPECT_TRUE(selected.empty());
  EXPECT_TRUE(deselected.empty());
  // The user's: the old list is reported gone, the new image selected.
  view_->SetUserAction(true);
  view_->SetSelectedItemNU(1);
  EXPECT_EQ(selected, (std::vector<Integer>{1}));
  EXPECT_EQ(deselected, (std::vector<Integer>{2}));
  EXPECT_EQ(view_->MultiSelectedImagesCount(), 1);
  view_->DoImageSelect(3);
  EXPECT_EQ(selected, (std::vector<Integer>{1, 3}));
  view_->SetUserAction(false);
  view_->DoImageSelect(0);
  EXPECT_EQ(selected.size(), 2u);
}

TEST_F(MViewOpsTest, UnselectingOneEntry) {
  AddPictures(4);
  view_->SetEnableMultiSelect(true);
  view_->BeginSelectImages();
  view_->SetSelectedItem(0);
  view_->SetSelectedItem(3);
  view_->EndSelectImages();
  ASSERT_EQ(view_->GetSelectedImage(), 3);
  Paint();
  ASSERT_TRUE(view_->HasDisplayCopy(3));
  std::vector<Integer> deselected;
  view_->OnImageDeselect = [&](TObject*, Integer i) { deselected.push_back(i); };
  view_->SetUserAction(true);
  // A listed image that is not the selected one only leaves the list.
  view_->UnSelectImage(0);
  EXPECT_FALSE(view_->IsSelected(0));
  EXPECT_EQ(view_->GetSelectedImage(), 3);
  // The selected one also loses its display copy and the selection.
  view_->UnSelectImage(3);
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  EXPECT_EQ(view_->MultiSelectedImagesCount(), 0);
  EXPECT_FALSE(view_->HasDisplayCopy(3));
  view_->UnSelectImage(7);  // ignored
  // Without the multiple selection nothing is listed; the selected image
  // is told of all the same.
  view_->SetEnableMultiSelect(false);
  view_->SetSelectedItem(2);
  view_->UnSelectImage(2);
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  view_->SetUserAction(false);
  EXPECT_EQ(deselected, (std::vector<Integer>{0, 3, 2}));
}

// The selected image's bitmap, changed by the program, is given back when
// the selection moves on, whichever way it does: the change listeners are
// told, and the cell drops its old display copy and is drawn from the
// changed picture.
TEST_F(MViewOpsTest, EditsOfTheSelectedBitmapReachItsCellWhenTheSelectionMoves) {
  struct Case {
    const char* What;
    std::function<void(TLumerakMView&)> Do;
  } cases[] = {
      {"select another", [](TLumerakMView& v) { v.SetSelectedItem(2); }},
      {"deselect", [](TLumerakMView& v) { v.Deselect(); }},
      {"key", [](TLumerakMView& v) { v.Perform(WM_KEYDOWN, VK_RIGHT, 0); }},
      {"batch", [](TLumerakMView& v) {
         v.BeginSelectImages();
         v.SetSelectedItem(3);
         v.EndSelectImages();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view_->Clear();
    view_->SetEnableMultiSelect(true);
    AddPictures(4);
    view_->SetSelectedItem(0);
    TBitmap screen(440, 330, pf24bit);
    view_->PaintTo(&screen);
    view_->SetSelectedItem(1);
    TLKBitmap* selected = view_->GetLKBitmap();
    ASSERT_NE(selected, nullptr);
    selected->Fill(0xC8C8C8);  // grey 200
    ASSERT_TRUE(view_->HasDisplayCopy(1));
    Integer changes = 0;
    const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) { ++changes; });
    c.Do(*view_);
    view_->RemoveBitmapChangeEvent(handle);
    ASSERT_NE(view_->GetSelectedImage(), 1);
    EXPECT_GE(changes, 1);  // the attached components let go of the picture
    EXPECT_FALSE(view_->HasDisplayCopy(1));
    view_->PaintTo(&screen);
    const Integer x = view_->GetImageX(1) - view_->GetViewX() + view_->GetThumbWidth() / 2;
    const Integer y = view_->GetImageY(1) - view_->GetViewY() + view_->GetThumbHeight() / 2;
    EXPECT_EQ(PixelOf(screen, x, y).g, 200);
    TLKBitmap copy;
    view_->CopyToLKBitmap(1, &copy);
    EXPECT_EQ(copy.GetPixels_lk24RGB(1, 1).g, 200);
  }
}

TEST_F(MViewOpsTest, CenterSelectedPutsTheCellInTheMiddle) {
  view_->SetGridWidth(-1);
  AddPictures(200);
  view_->CenterSelected();  // the last appended entry is selected
  const Integer s = view_->GetSelectedImage();
  ASSERT_EQ(s, 199);
  view_->SetSelectedItem(120);
  view_->CenterSelected();
  const Integer cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
  const Integer x = view_->GetImageX(120) - view_->GetViewX(), y = view_->GetImageY(120) - view_->GetViewY();
  // The columns fit the width, so only the rows scroll.
  EXPECT_EQ(view_->GetViewX(), 0);
  EXPECT_LT(x + view_->GetThumbWidth(), cw);
  EXPECT_NEAR(y + view_->GetThumbHeight() / 2, ch / 2, 1);
  // Without a selection nothing moves.
  view_->Deselect();
  const Integer vy = view_->GetViewY();
  view_->SetViewY(0);
  view_->CenterSelected();
  EXPECT_EQ(view_->GetViewY(), 0);
  EXPECT_NE(vy, 0);
}

TEST_F(MViewOpsTest, DisplayCopiesGoOneByOneOrAll) {
  AddPictures(3);
  view_->Deselect();
  Paint();
  for (Integer i = 0; i < 3; ++i) ASSERT_TRUE(view_->HasDisplayCopy(i));
  view_->ClearImageCache(1);
  EXPECT_TRUE(view_->HasDisplayCopy(0));
  EXPECT_FALSE(view_->HasDisplayCopy(1));
  view_->UpdateImage(2);
  EXPECT_TRUE(view_->HasDisplayCopy(0));
  EXPECT_FALSE(view_->HasDisplayCopy(2));
  EXPECT_TRUE(view_->HasStoredImage(2));
  // Only that cell waits to be painted again.
  const TRect dirty = view_->GetInvalidRect();
  const Integer x = view_->GetImageX(2) - view_->GetViewX(), y = view_->GetImageY(2) - view_->GetViewY();
  EXPECT_LE(dirty.Left, x);
  EXPECT_LE(dirty.Top, y);
  EXPECT_GE(dirty.Right, x + view_->GetThumbWidth());
  EXPECT_GE(dirty.Bottom, y + view_->GetThumbHeight());
  EXPECT_GT(dirty.Left, view_->GetImageX(1) - view_->GetViewX() + view_->GetThumbWidth() / 2);
  EXPECT_LT(dirty.Right - dirty.Left, view_->GetThumbWidth() + 20);
  view_->ClearImageCache(5);  // out of range: nothing
  view_->UpdateImage(-1);
  Paint();
  view_->ClearCache();
  for (Integer i = 0; i < 3; ++i) EXPECT_FALSE(view_->HasDisplayCopy(i));
  // Without caching, drawing keeps no copies.
  view_->SetEnableImageCaching(false);
  Paint();
  for (Integer i = 0; i < 3; ++i) EXPECT_FALSE(view_->HasDisplayCopy(i));
}

// With the view scrolled both ways and oblong cells, UpdateImage leaves
// exactly the cell and its widest frame to paint.
TEST_F(MViewOpsTest, UpdateImageInvalidatesTheCellWhereItIsShown) {
  SetGrid(60, 40, 10, 10, 12);
  AddLevels(120, 2);
  view_->SetThumbnailsBorderWidth(2);
  view_->SetSelectionWidth(4);
  view_->SetSelectionWidthNoFocus(1);
  view_->Deselect();
  Paint();
  view_->SetViewXY(100, 120);
  ASSERT_EQ(view_->GetViewX(), 100);
  ASSERT_EQ(view_->GetViewY(), 120);
  Paint();
  const Integer idx = 4 * 12 + 3;  // row 4, column 3: inside the client area
  const Integer x = view_->GetImageX(idx) - 100, y = view_->GetImageY(idx) - 120;
  ASSERT_GT(x, 5);
  ASSERT_GT(y, 5);
  view_->UpdateImage(idx);
  EXPECT_FALSE(view_->HasDisplayCopy(idx));
  const TRect dirty = view_->GetInvalidRect();
  EXPECT_EQ(dirty.Left, x - 5);
  EXPECT_EQ(dirty.Top, y - 5);
  EXPECT_EQ(dirty.Right, x + 60 + 5);
  EXPECT_EQ(dirty.Bottom, y + 40 + 5);
}

// An entry the program marks as one that cannot be shown gets the
// placeholder of the cell's size and, when it has no caption yet, the
// reason, shortened from its end; a caption of its own stays, no reason
// leaves it empty, and an index off the list changes nothing.
TEST_F(MViewOpsTest, AnEntryMarkedWrongGetsThePlaceholderAndItsReason) {
  AddPictures(3);
  view_->GetImageInfoText(1)->SetCaption("own");
  struct Case {
    Integer Idx;
    const char* Why;
    const char* Caption;
    TLKMTruncSide Side;
  };
  const Case cases[] = {
      {0, "no frames", "no frames", lkmtsLeft},
      {1, "no frames", "own", lkmtsRight},
      {2, "", "", lkmtsRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Idx);
    view_->SetWrongImage(c.Idx, c.Why);
    EXPECT_EQ(view_->GetImageWidth(c.Idx), view_->GetThumbWidth());
    EXPECT_EQ(view_->GetImageHeight(c.Idx), view_->GetThumbHeight());
    EXPECT_EQ(view_->GetImageInfoText(c.Idx)->GetCaption(), c.Caption);
    EXPECT_EQ(view_->GetImageInfoText(c.Idx)->GetTruncSide(), c.Side);
  }
  view_->SetWrongImage(3, "none");
  EXPECT_EQ(view_->GetImageCount(), 3);
}

TEST_F(MViewOpsTest, ReadingAFileIntoAnEntry) {
  const String good = Picture("g.png", 30, 20, 70);
  view_->AppendImage();
  view_->AppendImage();
  EXPECT_TRUE(view_->SetImageFromFile(0, good));
  EXPECT_EQ(view_->GetImageWidth(0), 30);
  EXPECT_EQ(view_->GetImageOriginalWidth(0), 30);
  // An unreadable file stores the placeholder of the cell's size.
  EXPECT_FALSE(view_->SetImageFromFile(1, String(temp_.path()) + "none.png"));
  EXPECT_TRUE(view_->HasStoredImage(1));
  EXPECT_EQ(view_->GetImageWidth(1), view_->GetThumbWidth());
  EXPECT_FALSE(view_->SetImageFromFile(2, good));
  EXPECT_EQ(view_->GetImageCount(), 2);
  // The same from a stream: its picture, or the placeholder for data that
  // is none; no stream, or no entry, is refused.
  TFileStream in(good, fmOpenRead);
  EXPECT_TRUE(view_->SetImageFromStream(1, &in));
  EXPECT_EQ(view_->GetImageWidth(1), 30);
  TMemoryStream junk;
  junk.WriteBuffer("not a picture", 13);
  junk.SetPosition(0);
  EXPECT_FALSE(view_->SetImageFromStream(0, &junk));
  EXPECT_EQ(view_->GetImageWidth(0), view_->GetThumbWidth());
  EXPECT_FALSE(view_->SetImageFromStream(0, nullptr));
  in.SetPosition(0);
  EXPECT_FALSE(view_->SetImageFromStream(2, &in));
  EXPECT_EQ(view_->GetImageCount(), 2);
}

// A read into an entry, from a file or a stream, reports its progress
// through the view's handler, drops that entry's shown copy and no other's,
// and asks for a paint. A file that stops short is a failed read: the
// placeholder, and none of the file's size.
TEST_F(MViewOpsTest, AReadIntoAnEntryDropsOnlyItsShownCopy) {
  const String good = Picture("g.png", 30, 20, 70);
  // A picture of noise, so that half its bytes end inside its pixels.
  const String whole = String(temp_.path()) + "noise.png";
  const String cut = String(temp_.path()) + "cut.png";
  {
    TLKBitmap noise(300, 200, lk24RGB);
    unsigned seed = 1;
    for (Integer y = 0; y < 200; ++y) {
      Byte* row = static_cast<Byte*>(noise.GetScanLine(y));
      for (Integer x = 0; x < 900; ++x) row[x] = static_cast<Byte>((seed = seed * 1103515245u + 12345u) >> 16);
    }
    TLumerakIO io;
    io.SetAttachedLKBitmap(&noise);
    io.SaveToFile(whole);
    io.SetAttachedLKBitmap(nullptr);
  }
  {
    TFileStream in(whole, fmOpenRead);
    std::vector<char> bytes(static_cast<size_t>(in.GetSize()) / 2);
    in.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    TFileStream out(cut, fmCreate);
    out.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  }
  AddPictures(2);
  Integer reports = 0;
  view_->OnIOProgress = [&](TObject*, Integer) { ++reports; };
  struct Unhook {
    TLumerakMView* View;
    ~Unhook() { View->OnIOProgress = nullptr; }
  } unhook{view_};
  struct Case {
    const char* What;
    bool FromStream;
    String File;
    bool Read;
  };
  const Case cases[] = {
      {"file", false, good, true},
      {"stream", true, good, true},
      {"file cut short", false, cut, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Paint();
    ASSERT_TRUE(view_->HasDisplayCopy(0));
    ASSERT_TRUE(view_->HasDisplayCopy(1));
    RepaintAsked();
    reports = 0;
    bool ok = false;
    if (c.FromStream) {
      TFileStream in(c.File, fmOpenRead);
      ok = view_->SetImageFromStream(0, &in);
    } else {
      ok = view_->SetImageFromFile(0, c.File);
    }
    EXPECT_EQ(ok, c.Read);
    EXPECT_GT(reports, 0);
    EXPECT_FALSE(view_->HasDisplayCopy(0));
    EXPECT_TRUE(view_->HasDisplayCopy(1));
    EXPECT_TRUE(RepaintAsked());
    EXPECT_EQ(view_->GetImageWidth(0), c.Read ? 30 : view_->GetThumbWidth());
    // A failed read keeps no size from the file: the placeholder's stands.
    EXPECT_EQ(view_->GetImageOriginalWidth(0), c.Read ? 30 : view_->GetThumbWidth());
    EXPECT_EQ(view_->GetImageOriginalHeight(0), c.Read ? 20 : view_->GetThumbHeight());
  }
}

TEST_F(MViewOpsTest, WrongImageHandlerOrPlaceholder) {
  view_->SetThumbWidth(60);
  view_->SetThumbHeight(50);
  std::vector<Integer> asked;
  bool handle = true;
  view_->OnWrongImage = [&](TObject*, TLKBitmap* b, Integer idx, bool& handled) {
    asked.push_back(idx);
    // The bitmap comes allocated at the cell's size.
    EXPECT_EQ(b->GetWidth(), 60);
    EXPECT_EQ(b->GetHeight(), 50);
    EXPECT_EQ(b->GetPixelFormat(), lk24RGB);
    b->Fill(RGB(33, 33, 33));
    handled = handle;
  };
  TLKBitmap b;
  view_->DoWrongImage(&b, 4);
  EXPECT_EQ(asked, (std::vector<Integer>{4}));
  EXPECT_EQ(b.GetPixels_lk24RGB(30, 25).g, 33);
  // Unhandled: white, with a blue mark over a grey shadow.
  handle = false;
  view_->DoWrongImage(&b, 5);
  ASSERT_EQ(b.GetWidth(), 60);
  const TRGB corner = b.GetPixels_lk24RGB(0, 0);
  EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255);
  // The mark is as large as the cell allows (a font of the cell's height in
  // points) and its shadow reaches 3 pixels further right.
  Integer blueTop = 50, blueBottom = -1, blueRight = -1, greyRight = -1;
  for (Integer y = 0; y < 50; ++y)
    for (Integer x = 0; x < 60; ++x) {
      const TRGB p = b.GetPixels_lk24RGB(x, y);
      if (p.b > 200 && p.r < 60 && p.g < 60) {
        blueTop = std::min(blueTop, y);
        blueBottom = std::max(blueBottom, y);
        blueRight = std::max(blueRight, x);
      }
      if (p.r == 128 && p.g == 128 && p.b == 128) greyRight = std::max(greyRight, x);
    }
  ASSERT_GE(blueBottom, 0);
  ASSERT_GE(greyRight, 0);
  EXPECT_GE(blueBottom - blueTop + 1, 50 * 4 / 5);
  EXPECT_NEAR(greyRight - blueRight, 3, 1);
  // The shadow is the mark moved 3 pixels right and 3 down (the cell cuts
  // both at the foot): the last column fully covered by each, and where
  // that column starts.
  const auto lastColumn = [&](TRGB Colour, Integer& Top) {
    Integer right = -1;
    for (Integer y = 0; y < 50; ++y)
      for (Integer x = 0; x < 60; ++x)
        if (b.GetPixels_lk24RGB(x, y) == Colour && x > right) right = x;
    Top = -1;
    for (Integer y = 0; y < 50 && Top < 0 && right >= 0; ++y)
      if (b.GetPixels_lk24RGB(right, y) == Colour) Top = y;
    return right;
  };
  Integer blueColumnTop = -1, greyColumnTop = -1;
  const Integer fullBlueRight = lastColumn(TRGB{255, 0, 0}, blueColumnTop);
  const Integer fullGreyRight = lastColumn(TRGB{128, 128, 128}, greyColumnTop);
  ASSERT_GE(fullBlueRight, 0);
  EXPECT_EQ(fullGreyRight - fullBlueRight, 3);
  EXPECT_EQ(greyColumnTop - blueColumnTop, 3);
  // A handler that leaves Handled as it came gets the placeholder drawn
  // over its bitmap.
  view_->OnWrongImage = [&](TObject*, TLKBitmap* b, Integer idx, bool&) {
    asked.push_back(idx);
    b->Fill(RGB(33, 33, 33));
  };
  TLKBitmap drawn;
  view_->DoWrongImage(&drawn, 6);
  EXPECT_EQ(asked.back(), 6);
  EXPECT_TRUE(_BitmapCompareXEx(&drawn, &b));
  // The placeholder follows each change of the cell's size, on either side.
  view_->OnWrongImage = nullptr;
  for (auto [w, h] : {std::pair{40, 50}, std::pair{40, 30}, std::pair{40, 30}, std::pair{30, 30}, std::pair{30, 20},
                      std::pair{30, 30}}) {
    view_->SetThumbWidth(w);
    view_->SetThumbHeight(h);
    TLKBitmap sized;
    view_->DoWrongImage(&sized, 0);
    EXPECT_EQ(sized.GetWidth(), w);
    EXPECT_EQ(sized.GetHeight(), h);
  }
}

// A frame read on demand through its file's reader: a frame of an
// animation with its own delay in milliseconds, a page of a TIFF file with
// none, and a file nobody reads or plays as the reader's failure.
TEST_F(MViewOpsTest, FramesAreReadOnDemandThroughTheirFilesReader) {
  AddPictures(3);
  view_->SetImageDelayTime(0, 70);
  view_->SetImageDelayTime(1, 0);
  view_->SetImageDelayTime(2, 120);
  const String gif = String(temp_.path()) + "f.gif", tif = String(temp_.path()) + "f.tif",
               junk = String(temp_.path()) + "f.nothing";
  view_->GetLumerakMIO()->SaveToFile(gif);
  view_->GetLumerakMIO()->SaveToFile(tif);
  std::ofstream(junk) << "neither a picture nor a video";
  struct Case {
    String Name;
    bool Fails;
    Integer Delay;
    Byte Level;  // of the picture's red (AddPictures fills with the value 10 i)
  } cases[] = {{gif + "::2", false, 120, 20}, {gif + "::1", false, 0, 10}, {tif + "::1", false, 0, 10},
               {tif + "::0", false, 0, 0},    {junk + "::0", true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Integer frame = -1;
    TLumerakIO* reader = view_->GetOnDemandIO(c.Name, frame);
    TLKBitmap b;
    reader->SetAttachedLKBitmap(&b);
    Integer delay = -1;
    view_->LoadMultiOnDemand(reader, frame, delay);
    reader->SetAttachedLKBitmap(nullptr);
    EXPECT_EQ(reader->GetAborted(), c.Fails) << reader->GetAbortReason();
    EXPECT_EQ(delay, c.Delay);
    if (c.Fails) continue;
    ASSERT_EQ(b.GetWidth(), 20);
    b.SetPixelFormat(lk24RGB);
    EXPECT_NEAR(b.GetPixels_lk24RGB(5, 5).r, c.Level, 2);
  }
  EXPECT_EQ(view_->GetOnDemandIOCount(), 3);
}

TEST_F(MViewOpsTest, OnDemandEntries) {
  struct Case {
    Integer ID;
    bool HasFileName;
    bool IdEvent;
    bool IdExEvent;
    bool Expected;
  };
  const Case cases[] = {
      {-1, false, true, true, false},  // nothing to read again
      {-1, true, false, false, true},  // a file
      {3, false, true, false, true},   // an ID with its event
      {3, false, false, true, true},   // an ID with the library-bitmap event
      {3, false, false, false, false}, // an ID nobody serves
      {0, true, false, false, true},
  };
  for (const Case& c : cases) {
    view_->OnImageIDRequest = nullptr;
    view_->OnImageIDRequestEx = nullptr;
    if (c.IdEvent) view_->OnImageIDRequest = [](TObject*, Integer, TBitmap*&) {};
    if (c.IdExEvent) view_->OnImageIDRequestEx = [](TObject*, Integer, TLKBitmap*&) {};
    TLKImageInfo info;
    info.ID = c.ID;
    info.HasFileName = c.HasFileName;
    EXPECT_EQ(view_->IsOnDemand(info), c.Expected) << "id " << c.ID << " file " << c.HasFileName;
  }
}

TEST_F(MViewOpsTest, DrawImageFillsTheCellWithTheRightColour) {
  TLKImageInfo info;
  info.X = 10;
  info.Y = 20;
  info.BackColor = RGB(200, 10, 10);
  view_->SetFillThumbnail(true);
  view_->SetThumbnailsBackground(RGB(10, 200, 10));
  TBitmap screen(300, 300, pf24bit);
  const auto at = [&](Integer x, Integer y) { return screen.GetCanvas()->GetPixel(x, y); };
  view_->DrawImage(&screen, info, 0, false);
  EXPECT_EQ(at(15, 25), RGB(10, 200, 10));
  view_->SetDrawImageBackground(true);
  view_->DrawImage(&screen, info, 0, false);
  EXPECT_EQ(at(15, 25), RGB(200, 10, 10));
  // The cell ends at the thumbnail's size.
  EXPECT_NE(at(10 + view_->GetThumbWidth() + 1, 25), RGB(200, 10, 10));
}

TEST_F(MViewOpsTest, PlayingStoresAndBringsBackTheSelection) {
  AddPictures(3);
  view_->SetSelectedItem(1);
  EXPECT_FALSE(view_->GetPlaying());
  view_->SetPlaying(true);
  EXPECT_TRUE(view_->GetPlaying());
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  view_->SetSelectedItem(2);  // ignored while playing
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  view_->SetPlaying(false);
  EXPECT_FALSE(view_->GetPlaying());
  EXPECT_EQ(view_->GetSelectedImage(), 1);
}

TEST_F(MViewOpsTest, FinishedReadsAreStoredOnTheViewsThread) {
  const String file = Picture("t.png", 30, 20, 90);
  view_->SetThreadPoolSize(2);
  for (int i = 0; i < 4; ++i) view_->SetImageFileName(view_->AppendImage(), file);
  view_->Deselect();
  for (Integer i = 0; i < 4; ++i) ASSERT_TRUE(view_->ObtainImageThreaded(i));
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(20000));
  // The workers' finish asked the view's thread to store; nothing is
  // stored until that thread runs its events.
  Integer stored = 0;
  for (Integer i = 0; i < 4; ++i) stored += view_->HasStoredImage(i);
  EXPECT_EQ(stored, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stored < 4 && std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    stored = 0;
    for (Integer i = 0; i < 4; ++i) stored += view_->HasStoredImage(i);
  }
  EXPECT_EQ(stored, 4);
  EXPECT_EQ(view_->GetImageOriginalWidth(3), 30);
  // A finish with nothing waiting stores nothing and does no harm.
  view_->ThreadFinish(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(view_->GetResultsWaiting(), 0);
}

TEST_F(MViewOpsTest, ClearThreadsAndRequestsDropsTheQueueAndTheirResults) {
  const String file = Picture("q.png", 400, 300, 40);
  view_->SetThreadPoolSize(1);
  view_->LookAhead = 5;
  for (int i = 0; i < 30; ++i) view_->SetImageFileName(view_->AppendImage(), file);
  view_->Deselect();
  Paint();
  bool ahead = false;
  for (Integer i = 0; i < 30; ++i) ahead = ahead || view_->IsLookAhead(i);
  EXPECT_TRUE(ahead);
  for (Integer i = 0; i < 30; ++i) view_->ObtainImageThreaded(i);
  EXPECT_GT(view_->GetJobsWaiting(), 0);
  const auto start = std::chrono::steady_clock::now();
  view_->ClearThreadsAndRequests();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(view_->GetJobsWaiting(), 0);
  EXPECT_EQ(view_->GetResultsWaiting(), 0);
  for (Integer i = 0; i < 30; ++i) EXPECT_FALSE(view_->IsLookAhead(i));
  QApplication::processEvents();
  Integer stored = 0;
  for (Integer i = 0; i < 30; ++i) stored += view_->HasStoredImage(i);
  EXPECT_EQ(stored, 0);
}

// Pictures read by the paint pass take the multi-image component's choice
// of square pixels: a 20 x 10 picture at 200 x 100 dpi becomes 20 x 20.
TEST_F(MViewOpsTest, PaintReadsFollowTheComponentsSquarePixels) {
  const String name = String(temp_.path()) + "dpi.bmp";
  {
    TLKBitmap b(20, 10, lk24RGB);
    b.Fill(RGB(90, 90, 90));
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.GetIOParams()->DPIX = 200;
    io.GetIOParams()->DPIY = 100;
    io.SaveToFile(name);
    io.SetAttachedLKBitmap(nullptr);
  }
  view_->SetThreadPoolSize(0);
  for (int i = 0; i < 2; ++i) view_->SetImageFileName(view_->AppendImage(), name);
  view_->Deselect();
  view_->GetLumerakMIO()->AutoAdjustDPI = false;
  ASSERT_TRUE(view_->ObtainImageNow(0));
  EXPECT_EQ(view_->GetImageHeight(0), 10);
  view_->GetLumerakMIO()->AutoAdjustDPI = true;
  ASSERT_TRUE(view_->ObtainImageNow(1));
  EXPECT_EQ(view_->GetImageWidth(1), 20);
  EXPECT_EQ(view_->GetImageHeight(1), 20);
  // A program's own read into an entry keeps the reader's setting.
  EXPECT_TRUE(view_->SetImageFromFile(0, name));
  EXPECT_EQ(view_->GetImageHeight(0), 10);
}

// Each cell of a pass of several cells reports its share and its index,
// the pass ends with 100; one cell, or the single-cell mode, reports
// nothing.
TEST_F(MViewOpsTest, TheDrawProgressFollowsTheCellsOfAPass) {
  std::vector<std::pair<Integer, Integer>> seen;
  view_->OnDrawProgress = [&](TObject* Sender, Integer Per, Integer Idx) {
    EXPECT_EQ(Sender, view_);
    seen.emplace_back(Per, Idx);
  };
  struct Case {
    const char* Name;
    Integer Entries;
    bool Single;
    std::vector<std::pair<Integer, Integer>> Expected;
  } cases[] = {
      {"three cells", 3, false, {{0, 0}, {33, 1}, {66, 2}, {100, 0}}},
      {"two cells", 2, false, {{0, 0}, {50, 1}, {100, 0}}},
      {"one cell", 1, false, {}},
      {"single mode", 3, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    view_->SetDisplayMode(c.Single ? mdSingle : mdGrid);
    AddPictures(c.Entries);
    seen.clear();
    TBitmap screen(440, 330, pf24bit);
    view_->PaintTo(&screen);
    EXPECT_EQ(seen, c.Expected);
  }
}

// With the three-dimensional style a bottom caption of height bh sits at
// the foot of the cell (h - bh - 1) in its own frame (grey top edge), and
// the frame of the part above ends three pixels higher (black bottom edge
// at h - bh - 4).
TEST_F(MViewOpsTest, TheBottomCaptionAndTheFramesSitAtTheFootOfTheCell) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  AddPictures(1);
  view_->ShowText = true;
  view_->Style = lkmsACD;
  TLKMText* caption = view_->GetImageBottomText(0);
  caption->SetCaption("caption");
  caption->SetBackgroundStyle(bsSolid);
  caption->SetBackground(RGB(0, 200, 0));
  view_->Update();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  TBitmap measure(10, 10, pf24bit);
  measure.GetCanvas()->GetFont()->Assign(caption->GetDrawFont());
  const Integer bh = measure.GetCanvas()->TextHeight("caption");
  const Integer h = view_->GetThumbHeight();
  ASSERT_GT(bh, 4);
  const TRGB frameTop = PixelOf(screen, 50, h - bh - 1), upperBottom = PixelOf(screen, 50, h - bh - 4);
  EXPECT_EQ(frameTop.r, 128);
  EXPECT_EQ(frameTop.g, 128);
  EXPECT_EQ(upperBottom.r + upperBottom.g + upperBottom.b, 0);
  // Inside the caption's frame: its solid background (or its text).
  bool green = false;
  for (Integer x = 1; x < view_->GetThumbWidth() - 1; ++x) {
    const TRGB p = PixelOf(screen, x, h - bh);
    green = green || (p.g == 200 && p.r == 0 && p.b == 0);
  }
  EXPECT_TRUE(green);
}

// A picture whose left half is transparent looks the same on the first
// paint (from the stored image) and on later ones (from the display copy):
// with the alpha channel on, the cell shows through its left half; off,
// the picture's colour covers it.
TEST_F(MViewOpsTest, TransparentPicturesDrawTheSameFromTheirDisplayCopy) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  view_->ShowText = false;
  view_->ThumbnailsBackground = clWhite;
  view_->Style = lkmsFlat;
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "alpha channel on" : "alpha channel off");
    view_->Clear();
    view_->SetEnableAlphaChannel(alpha);
    TLKBitmap b(100, 100, lk24RGB);
    b.Fill(0);
    b.GetAlphaChannel()->Fill(255);
    for (Integer y = 0; y < 100; ++y)
      for (Integer x = 0; x < 50; ++x) b.GetAlphaChannel()->SetPixels_lk8(x, y, 0);
    view_->SetLKBitmap(view_->AppendImage(), &b);
    view_->Deselect();
    TBitmap first(440, 330, pf24bit), second(440, 330, pf24bit);
    view_->PaintTo(&first);
    ASSERT_TRUE(view_->HasDisplayCopy(0));
    view_->PaintTo(&second);
    EXPECT_EQ(PixelOf(first, 20, 50).g, alpha ? 255 : 0);
    EXPECT_EQ(PixelOf(first, 80, 50).g, 0);
    for (Integer y = 0; y < 100; ++y)
      for (Integer x = 0; x < 100; ++x) ASSERT_EQ(PixelOf(first, x, y).g, PixelOf(second, x, y).g) << x << "," << y;
  }
}

// What the view and its multi-image component hand out stays valid as
// long as their headers say, whatever the program does meanwhile. Under
// the sanitizers a freed one is reported where it is touched.

// Appends N on-demand entries naming the picture Name, in a grid as wide as
// the view.
void AddLoanFiles(TLumerakMView& View, const String& Name, Integer N) {
  View.SetGridWidth(-1);
  for (Integer i = 0; i < N; ++i) View.SetImageFileName(View.AppendImage(), Name);
}

// A paint pass, every read it asked for stored, and one more pass (which
// releases the far on-demand images).
void PaintAndSettle(TLumerakMView& View) {
  TBitmap screen(440, 330, pf24bit);
  View.PaintTo(&screen);
  ASSERT_TRUE(View.WaitLoaded(30000));
  View.PaintTo(&screen);
}

Byte GreyOf(TLKBitmap* B) { return B->GetPixels_lk24RGB(1, 1).r; }

// A bitmap lent by GetTLKBitmap stays until ReleaseBitmap while the list is
// scrolled and repainted: the far release skips it (as it skips the
// selected image), and a threaded read of the same entry that finishes
// after it was read synchronously does not replace it.
TEST_F(MViewOpsTest, LentOnDemandBitmapOutlivesScrollingAndLateReads) {
  AddLoanFiles(*view_, Picture("loan.png", 30, 20, 60), 60);
  view_->OnDemandKeepRange = 2;
  view_->SetThreadPoolSize(2);
  view_->Deselect();
  // Cell 1 is asked for on a worker by the paint pass, and read at once by
  // the program before that read is stored.
  Paint();
  TLKBitmap* lent = view_->GetTLKBitmap(1);
  ASSERT_NE(lent, nullptr);
  ASSERT_TRUE(view_->WaitLoaded(30000));
  EXPECT_EQ(lent->GetWidth(), 30);
  // Far away: the other first entries lose their images, the lent one not.
  view_->SetViewY(view_->GetMaximumViewY());
  PaintAndSettle(*view_);
  EXPECT_FALSE(view_->HasStoredImage(0));
  EXPECT_TRUE(view_->HasStoredImage(1));
  EXPECT_EQ(lent->GetWidth(), 30);
  EXPECT_EQ(lent->GetPixels_lk24RGB(2, 2).r, 60);
  lent->SetPixels_lk24RGB(2, 2, TRGB{9, 9, 9});
  view_->ReleaseBitmap(1);
  // Given back, it goes with the next release; its changes went in first.
  TLKBitmap copy;
  view_->CopyToLKBitmap(1, &copy);
  EXPECT_EQ(copy.GetPixels_lk24RGB(2, 2).r, 9);
  Paint();
  EXPECT_FALSE(view_->HasStoredImage(1));
}

// The selection's bitmap, once given back (the selection moved on), holds
// its entry no more, also when a list operation came between: scrolled far
// away, the entry loses its image as the others do.
TEST_F(MViewOpsTest, GivenBackSelectedBitmapLetsTheFarReleaseTakeItsImage) {
  const String file = Picture("given.png", 30, 20, 60);
  view_->OnDemandKeepRange = 2;
  view_->SetThreadPoolSize(2);
  // The loan is kept across a list operation that leaves the entry selected.
  struct Case {
    const char* What;
    std::function<void(TLumerakMView&)> Do;
  } cases[] = {
      {"nothing", [](TLumerakMView&) {}},
      {"move another", [](TLumerakMView& v) { v.MoveImage(59, 58); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view_->Clear();
    AddLoanFiles(*view_, file, 60);
    view_->SetSelectedItem(1);
    PaintAndSettle(*view_);
    ASSERT_NE(view_->GetLKBitmap(), nullptr);
    c.Do(*view_);
    ASSERT_EQ(view_->GetSelectedImage(), 1);
    view_->SetSelectedItem(0);
    view_->Deselect();
    view_->SetViewY(view_->GetMaximumViewY());
    PaintAndSettle(*view_);
    EXPECT_FALSE(view_->HasStoredImage(0));
    EXPECT_FALSE(view_->HasStoredImage(1));
  }
}

// A bitmap lent by GetTLKBitmap (and its class-library form) lives until
// ReleaseBitmap whatever the program does to the view or other entries.
TEST_F(MViewOpsTest, LentBitmapOutlivesOperationsOnOtherEntries) {
  struct Case {
    const char* What;
    std::function<void(TLumerakMView&)> Do;
    Integer At;  // where the lent entry is afterwards
  } cases[] = {
      {"select others", [](TLumerakMView& v) { v.SetSelectedItem(0); v.SetSelectedItem(4); v.Deselect(); }, 2},
      {"delete another", [](TLumerakMView& v) { v.DeleteImage(0); }, 1},
      {"move another", [](TLumerakMView& v) { v.MoveImage(0, 4); }, 1},
      {"sort in reverse", [](TLumerakMView& v) { v.Sort([](Integer a, Integer b) { return a < b ? 1 : -1; }); }, 2},
      {"new cell size and cache", [](TLumerakMView& v) {
         v.SetThumbWidth(40);
         v.SetImageCacheSize(1);
         v.ClearCache();
         TBitmap screen(440, 330, pf24bit);
         v.PaintTo(&screen);
       }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view_->Clear();
    view_->SetImageCacheSize(10);
    AddPictures(5);
    view_->SetSelectedItem(2);
    ASSERT_NE(view_->GetLKBitmap(), nullptr);  // the same image lent twice
    TLKBitmap* lent = view_->GetTLKBitmap(2);
    TBitmap* vcl = view_->GetBitmap(2);
    ASSERT_NE(vcl, nullptr);
    c.Do(*view_);
    EXPECT_EQ(GreyOf(lent), 20);
    EXPECT_EQ(vcl->GetWidth(), 20);
    lent->Fill(66);
    view_->ReleaseBitmap(c.At);
    view_->ReleaseBitmap(c.At);  // GetBitmap lent it once more
    view_->Deselect();
    TLKBitmap copy;
    view_->CopyToLKBitmap(c.At, &copy);
    EXPECT_EQ(GreyOf(&copy), 66);
  }
}

// The selected image's bitmap is given back through the entry it was lent
// for: after SwapImages put another entry under the selected index, a
// change of selection leaves that entry's own loan (GetTLKBitmap) alone,
// and the other's changes reach the right entry.
TEST_F(MViewOpsTest, SelectionChangeAfterASwapGivesBackItsOwnBitmap) {
  AddPictures(4);
  view_->SetSelectedItem(0);
  TLKBitmap* selected = view_->GetLKBitmap();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(GreyOf(selected), 0);
  TLKBitmap* lent = view_->GetTLKBitmap(2);
  EXPECT_EQ(GreyOf(lent), 20);
  selected->Fill(77);
  view_->SwapImages(0, 2);  // entry "2" now under the selected index 0
  EXPECT_EQ(view_->GetSelectedImage(), 0);
  view_->SetSelectedItem(1);
  // The lent bitmap of the entry now at 0 is still lent and whole.
  EXPECT_EQ(GreyOf(lent), 20);
  lent->Fill(88);
  view_->ReleaseBitmap(0);
  TLKBitmap copy;
  view_->CopyToLKBitmap(0, &copy);
  EXPECT_EQ(GreyOf(&copy), 88);
  view_->CopyToLKBitmap(2, &copy);
  EXPECT_EQ(GreyOf(&copy), 77);  // the old selection's changes went to its own entry
  // After a swap, the selected index shows the entry now there.
  view_->SetSelectedItem(3);
  EXPECT_EQ(GreyOf(view_->GetLKBitmap()), 30);
  view_->SwapImages(3, 1);
  EXPECT_EQ(GreyOf(view_->GetLKBitmap()), 10);
}

// The selected image lent before anything read it (no workers, never
// drawn) is read then, as GetTLKBitmap reads one by index.
TEST_F(MViewOpsTest, TheSelectedImageIsReadWhenLentUnread) {
  const String path = Picture("unread.png", 9, 7, 60);
  view_->SetThreadPoolSize(0);
  const Integer idx = view_->AppendImage();
  view_->SetImageFileName(idx, path);
  ASSERT_FALSE(view_->HasStoredImage(idx));
  view_->SetSelectedItem(idx);
  TLKBitmap* lent = view_->GetLKBitmap();
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(lent->GetWidth(), 9);
  EXPECT_EQ(GreyOf(lent), 60);
}

// Deleting the listed images deletes those, in whatever order they were
// listed, and keeps the others in their order.
TEST_F(MViewOpsTest, DeletingTheListedImagesTakesThoseInAnyOrder) {
  AddPictures(6);
  view_->EnableMultiSelect = true;
  view_->BeginSelectImages();
  for (Integer i : {4, 1, 3}) view_->SetSelectedItem(i);
  view_->EndSelectImages();
  view_->DeleteSelectedImages();
  std::vector<Integer> greys;
  for (Integer i = 0; i < view_->GetImageCount(); ++i) {
    TLKBitmap copy;
    view_->CopyToLKBitmap(i, &copy);
    greys.push_back(GreyOf(&copy));
  }
  EXPECT_EQ(greys, (std::vector<Integer>{0, 20, 50}));
}

// An entry that shares another's picture gets a copy of its own when its
// bitmap is lent out, by index or as the selected image: what is written
// into the lent bitmap stays with that entry alone.
TEST_F(MViewOpsTest, ALentSharedPictureBecomesTheEntrysOwn) {
  struct Case {
    const char* What;
    std::function<TLKBitmap*(TLumerakMView&)> Lend;
    std::function<void(TLumerakMView&)> GiveBack;
  } cases[] = {
      {"by index", [](TLumerakMView& v) { return v.GetTLKBitmap(1); }, [](TLumerakMView& v) { v.ReleaseBitmap(1); }},
      {"selected",
       [](TLumerakMView& v) {
         v.SetSelectedItem(1);
         return v.GetLKBitmap();
       },
       [](TLumerakMView& v) { v.SetSelectedItem(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view_->Clear();
    AddPictures(3);
    ASSERT_TRUE(view_->ShareImage(1, 0));
    TLKBitmap* lent = c.Lend(*view_);
    ASSERT_NE(lent, nullptr);
    lent->Fill(99);
    c.GiveBack(*view_);
    TLKBitmap copy;
    view_->CopyToLKBitmap(0, &copy);
    EXPECT_EQ(GreyOf(&copy), 0);
    view_->CopyToLKBitmap(1, &copy);
    EXPECT_EQ(GreyOf(&copy), 99);
  }
}

// The selected image's bitmap (and its class-library copy) lives while its
// entry stays selected, whatever happens to other entries; its own entry's
// new picture or deletion ends it.
TEST_F(MViewOpsTest, SelectedBitmapOutlivesOperationsOnOtherEntries) {
  struct Case {
    const char* What;
    std::function<void(TLumerakMView&)> Do;
    Integer SelectedAfter;
  } cases[] = {
      {"delete an entry before it", [](TLumerakMView& v) { v.DeleteImage(0); }, 1},
      {"delete an entry after it", [](TLumerakMView& v) { v.DeleteImage(4); }, 2},
      {"move another entry", [](TLumerakMView& v) { v.MoveImage(4, 3); }, 2},
      {"move it", [](TLumerakMView& v) { v.MoveImage(2, 4); }, 4},
      {"swap two others", [](TLumerakMView& v) { v.SwapImages(0, 4); }, 2},
      {"sort leaving it in place", [](TLumerakMView& v) { v.Sort([](Integer, Integer) { return 0; }); }, 2},
      {"replace another's picture",
       [](TLumerakMView& v) {
         TLKBitmap b(5, 5, lk24RGB);
         v.SetLKBitmap(1, &b);
       },
       2},
      {"insert before it", [](TLumerakMView& v) { v.InsertImageEx(0); }, 3},
      {"another shares its picture, then gets one of its own",
       [](TLumerakMView& v) {
         v.ShareImage(1, 2);
         TLKBitmap b(5, 5, lk24RGB);
         v.SetLKBitmap(1, &b);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    view_->Clear();
    AddPictures(5);
    view_->SetSelectedItem(2);
    TLKBitmap* selected = view_->GetLKBitmap();
    TBitmap* vcl = view_->GetFBitmap();
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(vcl, nullptr);
    selected->Fill(99);
    c.Do(*view_);
    EXPECT_EQ(view_->GetSelectedImage(), c.SelectedAfter);
    EXPECT_EQ(GreyOf(selected), 99);
    EXPECT_EQ(vcl->GetWidth(), 20);
    EXPECT_EQ(view_->GetLKBitmap(), selected);
    EXPECT_EQ(view_->GetFBitmap(), vcl);
    // Given back with the next selection, its changes stay with its entry.
    const Integer at = view_->GetSelectedImage();
    view_->SetSelectedItem(at == 0 ? 1 : 0);
    TLKBitmap copy;
    view_->CopyToLKBitmap(at, &copy);
    EXPECT_EQ(GreyOf(&copy), 99);
  }
  // Its own entry's new picture ends it: the next call lends the new one.
  view_->SetSelectedItem(2);
  ASSERT_NE(view_->GetLKBitmap(), nullptr);
  TLKBitmap b(7, 7, lk24RGB);
  view_->SetLKBitmap(2, &b);
  EXPECT_EQ(view_->GetLKBitmap()->GetWidth(), 7);
}

// A parameter record handed out lives as long as its entry: asking for
// many other records, scrolling its entry far away (which packs the records
// of released images), and list operations on other entries leave it
// where it was, with its values; given back, it is packed like the rest.
TEST_F(MViewOpsTest, HandedOutRecordLivesAsLongAsItsEntry) {
  AddLoanFiles(*view_, Picture("loan.png", 30, 20, 60), 60);
  view_->OnDemandKeepRange = 2;
  view_->Deselect();
  PaintAndSettle(*view_);
  ASSERT_TRUE(view_->HasStoredImage(0));
  TLumerakMIO* mio = view_->GetLumerakMIO();
  TIOParamsVals* rec = mio->GetParams(0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->WIDTH, 30);
  rec->JPEG_QUALITY = 42;
  view_->SetSelectedItem(59);
  view_->SetViewY(view_->GetMaximumViewY());
  PaintAndSettle(*view_);
  EXPECT_FALSE(view_->HasStoredImage(0));
  for (Integer i = 1; i < mio->GetParamsCount(); ++i) mio->AssignParams(i, rec);
  view_->DeleteImage(30);
  view_->MoveImage(10, 40);
  view_->SwapImages(5, 6);
  EXPECT_LE(mio->GetLiveParamsCount(), mio->GetLiveParamsLimit());
  EXPECT_EQ(rec->WIDTH, 30);
  EXPECT_EQ(rec->JPEG_QUALITY, 42);
  rec->JPEG_QUALITY = 43;
  EXPECT_EQ(mio->GetParams(0), rec);
  EXPECT_EQ(mio->GetHeldParamsCount(), 1);
  // Moved itself, it goes along.
  view_->MoveImage(0, 20);
  EXPECT_EQ(mio->GetParams(20), rec);
  // Given back: packed, its values kept, and no longer counted as held.
  mio->ReleaseIOParam(20);
  EXPECT_EQ(mio->GetHeldParamsCount(), 0);
  Paint();
  EXPECT_EQ(mio->GetParams(20)->JPEG_QUALITY, 43);
}

// Captions belong to their entry: other entries' deletion, moves and a
// sort leave them where they were.
TEST_F(MViewOpsTest, CaptionsLiveAsLongAsTheirEntry) {
  AddPictures(6);
  TLKMText* top = view_->GetImageTopText(3);
  TLKMText* info = view_->GetImageInfoText(3);
  top->SetCaption("three");
  view_->DeleteImage(0);
  view_->MoveImage(4, 0);
  view_->Sort([](Integer, Integer) { return 0; });
  view_->SwapImages(0, 1);
  EXPECT_EQ(top->GetCaption(), "three");
  info->SetCaption("still here");
  EXPECT_EQ(view_->GetImageTopText(3), top);
  EXPECT_EQ(view_->GetImageInfoText(3), info);
}

}  // namespace mview_ops_test
