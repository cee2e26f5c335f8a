// How the thumbnail view has its entries read: what it asks of a read (the
// cell's size, its reduction rules, embedded thumbnails, orientation, the
// entry's background) on each of its roads (the workers, the paint's own
// read, a frame of a file), which entries go to the workers and which are
// read at once, and what it asks again of a read under way.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "tests/views/held_format.h"
#include "tests/views/mview_fixture.h"
#include "views/lkmloader.h"

namespace mview_reads_test {

class MViewReads : public ShownThumbView {
 protected:
  void SetUp() override {
    ShownThumbView::SetUp();
    ASSERT_TRUE(held_.Made());
    held_.SetOpen(true);
  }
  // Paints the whole view once (reads start or run), then waits for the
  // workers and stores what they read.
  void PaintAndWait() {
    view_->Deselect();
    TBitmap screen(440, 330, pf24bit);
    view_->PaintTo(&screen);
    ASSERT_TRUE(view_->WaitLoaded(60000));
  }
  // A file of the format's folder; a name ending in "::n" is a frame of it.
  String FileOf(const String& Name) const {
    const size_t frame = Name.find("::");
    return held_.File(Name.substr(0, frame).c_str()) + (frame == String::npos ? String() : Name.substr(frame));
  }
  heldformat::HeldFormat held_;
};

// Each road of a read asks the same of it and stores the same: the picture
// (60 x 40, or 40 x 60 turned) fitted to the cell as the view's rules say,
// the embedded thumbnail's colours where asked, the size in the file and
// the entry's background.
TEST_F(MViewReads, EveryRoadAsksTheReadWhatTheViewsRulesSay) {
  struct Case {
    const char* Name;
    bool Thumb;
    Integer W, H;
    bool Minor;
    TResampleFilter Filter;
    bool Exif, Turn;
    Integer EW, EH;
    bool Red;    // the light columns came red (the embedded thumbnail)
    bool Greys;  // a filter mixed the columns
  };
  const Case cases[] = {
      {"fits an oblong cell, kept", true, 80, 50, false, rfNone, false, false, 60, 40, false, false},
      {"the same cell the other way", true, 50, 80, false, rfNone, false, false, 50, 33, false, false},
      {"enlarged to the cell", true, 80, 50, true, rfNone, false, false, 75, 50, false, false},
      {"halved with the filter", true, 30, 30, false, rfFastLinear, false, false, 30, 20, false, true},
      {"halved, nearest pixels", true, 30, 30, false, rfNone, false, false, 30, 20, false, false},
      {"embedded thumbnail asked", true, 80, 50, false, rfNone, true, false, 60, 40, true, false},
      {"embedded thumbnail, cell too large for it", true, 201, 50, false, rfNone, true, false, 60, 40, false, false},
      {"turned", true, 80, 50, false, rfNone, false, true, 33, 50, false, false},
      {"stored whole", false, 30, 30, true, rfNone, true, false, 60, 40, false, false},
  };
  const TColor back = RGB(10, 120, 230);
  for (Integer road = 0; road < 3; ++road) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Name << ", road " << road);
      view_->Clear();
      view_->StoreType = c.Thumb ? lktThumb : lktNormal;
      SetGrid(c.W, c.H, 4, 4, -1);
      view_->SetThreadPoolSize(road == 0 ? 2 : 0);
      view_->EnableResamplingOnMinor = c.Minor;
      view_->StoreResampleFilter = c.Filter;
      view_->LoadExifThumbnails = c.Exif;
      view_->AdjustOrientation = c.Turn;
      const Integer idx = view_->AppendImage();
      view_->SetImageFileName(idx, road == 2 ? held_.File() + "::0" : held_.File());
      view_->SetImageBackground(idx, back);
      PaintAndWait();
      ASSERT_TRUE(view_->HasStoredImage(idx));
      TLKBitmap b;
      view_->CopyToLKBitmap(idx, &b);
      ASSERT_EQ(b.GetWidth(), c.EW);
      ASSERT_EQ(b.GetHeight(), c.EH);
      EXPECT_EQ(view_->GetImageOriginalWidth(idx), c.Turn ? 40 : 60);
      EXPECT_EQ(view_->GetImageOriginalHeight(idx), c.Turn ? 60 : 40);
      EXPECT_EQ(view_->GetImageBackground(idx), back);
      b.SetPixelFormat(lk24RGB);
      bool red = false, greys = false;
      for (Integer y = 0; y < b.GetHeight(); ++y)
        for (Integer x = 0; x < b.GetWidth(); ++x) {
          const TRGB p = b.GetPixels_lk24RGB(x, y);
          red = red || (p.r > 200 && p.g < 60);
          greys = greys || (p.r > 40 && p.r < 215);
        }
      EXPECT_EQ(red, c.Red);
      EXPECT_EQ(greys, c.Greys);
    }
  }
}

// Entries named by a file go to the workers; entries an ID event serves, a
// frame of a file, and entries with nothing to read are answered at once.
// Read at once, an entry served by an event or with nothing to read
// answers true; a file that gives no picture answers false and stores the
// placeholder.
TEST_F(MViewReads, WhichEntriesTheWorkersReadAndWhatAReadAtOnceAnswers) {
  enum Events { kNone, kClass, kLibrary };
  struct Case {
    const char* Name;
    Integer ID;
    const char* File;  // in the format's folder; empty: no file name
    Events Ev;
    bool Threaded;     // the workers take it
    bool Now;          // what a read at once answers
    Integer Width;     // of what is stored at once; 0: nothing
  };
  const Case cases[] = {
      {"a file", -1, "p.hld", kNone, true, true, 60},
      {"a file, the ID event not for it", -1, "p.hld", kLibrary, true, true, 60},
      {"ID 0 (it takes the place of the file name)", 0, "p.hld", kLibrary, false, true, 50},
      {"ID with the class library's event", 3, "", kClass, false, true, 50},
      {"ID with our bitmap's event", 3, "", kLibrary, false, true, 50},
      {"ID nobody serves", 3, "", kNone, false, true, 0},
      {"nothing to read", -1, "", kNone, false, true, 0},
      {"a file with no picture", -1, "empty.hld", kNone, true, false, 70},
      {"a frame of a file", -1, "p.hld::0", kNone, false, true, 60},
      {"a frame that is no number: the first", -1, "p.hld::x", kNone, false, true, 60},
      {"a frame the file does not have", -1, "p.hld::1", kNone, false, false, 70},
  };
  SetGrid(70, 70, 4, 4, -1);
  view_->SetThreadPoolSize(2);
  std::vector<Integer> asked;
  TLKBitmap served(50, 40, lk24RGB);
  TBitmap servedClass(50, 40, pf24bit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->OnImageIDRequest = nullptr;
    view_->OnImageIDRequestEx = nullptr;
    if (c.Ev == kClass)
      view_->OnImageIDRequest = [&](TObject*, Integer ID, TBitmap*& B) {
        asked.push_back(ID);
        B = &servedClass;
      };
    if (c.Ev == kLibrary)
      view_->OnImageIDRequestEx = [&](TObject*, Integer ID, TLKBitmap*& B) {
        asked.push_back(ID);
        B = &served;
      };
    for (bool now : {false, true}) {
      view_->Clear();
      asked.clear();
      const Integer idx = view_->AppendImage();
      if (*c.File) view_->SetImageFileName(idx, FileOf(c.File));
      if (c.ID >= 0) view_->SetImageID(idx, c.ID);
      view_->Deselect();
      if (!now) {
        EXPECT_EQ(view_->ObtainImageThreaded(idx), c.Threaded);
        ASSERT_TRUE(view_->WaitLoaded(60000));
        EXPECT_EQ(view_->HasStoredImage(idx), c.Threaded);
        EXPECT_TRUE(asked.empty());
        continue;
      }
      EXPECT_EQ(view_->ObtainImageNow(idx), c.Now);
      EXPECT_EQ(view_->GetImageWidth(idx), c.Width);
      // Only frames of files are read through a reader of their file.
      EXPECT_EQ(view_->GetOnDemandIOCount(), String(c.File).find("::") != String::npos ? 1 : 0);
      EXPECT_EQ(asked, c.ID >= 0 && c.Ev != kNone ? std::vector<Integer>{c.ID} : std::vector<Integer>{});
    }
  }
  // Indexes off the list: nothing to read, nothing done.
  view_->Clear();
  view_->AppendImage();
  for (Integer idx : {-1, 1}) {
    EXPECT_TRUE(view_->ObtainImageThreaded(idx)) << idx;
    EXPECT_TRUE(view_->ObtainImageNow(idx)) << idx;
    view_->ReloadImage(idx);
  }
  EXPECT_EQ(view_->GetJobsWaiting() + view_->GetJobsRunning(), 0);
}

// Asked again for an entry whose picture is stored, being read, or read and
// waiting to be stored, the view answers that it is on its way and asks
// the workers for nothing more.
TEST_F(MViewReads, AnEntryOnItsWayIsNotAskedForAgain) {
  const heldformat::HeldFormat::OpenAtEnd opener{held_};
  view_->SetThreadPoolSize(2);
  for (Integer i = 0; i < 300; ++i) view_->SetImageFileName(view_->AppendImage(), held_.File());
  PaintAndWait();
  ASSERT_TRUE(view_->HasStoredImage(0));
  ASSERT_FALSE(view_->IsVisible(250));
  held_.SetOpen(false);
  // Stored.
  EXPECT_TRUE(view_->ObtainImageThreaded(0));
  EXPECT_EQ(view_->GetJobsWaiting() + view_->GetJobsRunning(), 0);
  // Being read.
  const int entered = held_.Entered();
  EXPECT_TRUE(view_->ObtainImageThreaded(250));
  ASSERT_EQ(view_->GetJobsWaiting() + view_->GetJobsRunning(), 1);
  ASSERT_TRUE(heldformat::WaitFor([&] { return held_.Entered() > entered; }));
  ASSERT_EQ(view_->GetJobsRunning(), 1);
  EXPECT_TRUE(view_->ObtainImageThreaded(250));
  EXPECT_EQ(view_->GetJobsWaiting() + view_->GetJobsRunning(), 1);
  // A wait for the loads gives up while the read is held.
  EXPECT_FALSE(view_->WaitLoaded(50));
  // Read, and left waiting: a cell off the screen with no time to store it.
  held_.SetOpen(true);
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(60000));
  view_->TakeDueImages(0);
  ASSERT_EQ(view_->GetResultsWaiting(), 1);
  ASSERT_FALSE(view_->HasStoredImage(250));
  held_.SetOpen(false);
  EXPECT_TRUE(view_->ObtainImageThreaded(250));
  EXPECT_EQ(view_->GetJobsWaiting() + view_->GetJobsRunning(), 0);
  // Taking everything stores it, and counts it.
  EXPECT_EQ(view_->TakeLoadedImages(), 1);
  EXPECT_TRUE(view_->HasStoredImage(250));
  EXPECT_EQ(view_->TakeDueImages(0), 0);
  // Cancelling drops what waits to be stored as well.
  held_.SetOpen(true);
  EXPECT_TRUE(view_->ObtainImageThreaded(260));
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(60000));
  EXPECT_EQ(view_->TakeDueImages(0), 0);
  ASSERT_EQ(view_->GetResultsWaiting(), 1);
  // So does a result still in the loader's hands.
  EXPECT_TRUE(view_->ObtainImageThreaded(270));
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(60000));
  view_->ClearThreadsAndRequests();
  EXPECT_EQ(view_->GetResultsWaiting(), 0);
  EXPECT_EQ(view_->TakeLoadedImages(), 0);
  EXPECT_FALSE(view_->HasStoredImage(260));
  EXPECT_FALSE(view_->HasStoredImage(270));
}

// What the view stores of the workers' results, and counts: with no time to
// spare, those of the cells on the screen, asking for a paint; with time,
// the others in the order they came (the first entry among them), asking
// for none; a result whose entry went is dropped. Taking everything asks
// for a paint only when it stored something.
TEST_F(MViewReads, TakingResultsCountsWhatItStores) {
  const heldformat::HeldFormat::OpenAtEnd opener{held_};
  // Few cells and a short look-ahead: every result fits under the limit.
  SetGrid(200, 150, 4, 4, 2);
  view_->SetThreadPoolSize(3);
  view_->LookAhead = 2;
  for (Integer i = 0; i < 300; ++i) view_->SetImageFileName(view_->AppendImage(), held_.File());
  view_->Deselect();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(60000));
  Integer visible = 0;
  for (Integer i = 0; i < 300; ++i) visible += view_->IsVisible(i);
  ASSERT_GT(visible, 0);
  ASSERT_LE(visible + 2, view_->LoadResultsLimit());
  RepaintAsked();
  EXPECT_EQ(view_->TakeDueImages(0), visible);
  EXPECT_TRUE(RepaintAsked());
  EXPECT_EQ(view_->GetResultsWaiting(), 2);
  RepaintAsked();
  EXPECT_EQ(view_->TakeDueImages(1000), 2);
  EXPECT_FALSE(RepaintAsked());
  EXPECT_EQ(view_->GetResultsWaiting(), 0);
  EXPECT_EQ(view_->TakeDueImages(1000), 0);

  // The view at the list's end: the first entry and one that goes are read
  // off the screen.
  view_->SetViewY(view_->GetImageY(290));
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->WaitLoaded(60000));
  ASSERT_FALSE(view_->IsVisible(0));
  view_->ReloadImage(0);
  ASSERT_FALSE(view_->HasStoredImage(0));
  ASSERT_FALSE(view_->HasStoredImage(100));
  EXPECT_TRUE(view_->ObtainImageThreaded(0));
  EXPECT_TRUE(view_->ObtainImageThreaded(100));
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(60000));
  view_->DeleteImage(100);
  EXPECT_EQ(view_->TakeDueImages(1000), 1);
  EXPECT_TRUE(view_->HasStoredImage(0));
  EXPECT_EQ(view_->GetResultsWaiting(), 0);

  EXPECT_TRUE(view_->ObtainImageThreaded(150));
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(60000));
  RepaintAsked();
  EXPECT_EQ(view_->TakeLoadedImages(), 1);
  EXPECT_TRUE(RepaintAsked());
  RepaintAsked();
  EXPECT_EQ(view_->TakeLoadedImages(), 0);
  EXPECT_FALSE(RepaintAsked());
}

// The look-ahead lists the entries just after the last visible one that
// have no picture yet, as the latest paint found them.
TEST_F(MViewReads, TheLookAheadListsTheNextEntriesWithoutAPicture) {
  const heldformat::HeldFormat::OpenAtEnd opener{held_};
  SetGrid(200, 150, 4, 4, 2);
  view_->SetThreadPoolSize(3);
  view_->LookAhead = 2;
  view_->OnDemandKeepRange = -1;
  for (Integer i = 0; i < 300; ++i) view_->SetImageFileName(view_->AppendImage(), held_.File());
  const auto lastVisible = [&] {
    Integer last = -1;
    for (Integer i = 0; i < 300; ++i)
      if (view_->IsVisible(i)) last = i;
    return last;
  };
  PaintAndWait();
  const Integer top = lastVisible();
  ASSERT_GE(top, 0);
  EXPECT_TRUE(view_->IsLookAhead(top + 1));
  EXPECT_TRUE(view_->IsLookAhead(top + 2));
  EXPECT_FALSE(view_->IsLookAhead(top + 3));
  view_->SetViewY(view_->GetImageY(100));
  PaintAndWait();
  const Integer middle = lastVisible();
  ASSERT_GT(middle, top + 3);
  EXPECT_TRUE(view_->IsLookAhead(middle + 1));
  EXPECT_FALSE(view_->IsLookAhead(top + 1));
  // Back at the top, the entries after it were read already.
  view_->SetViewY(0);
  PaintAndWait();
  ASSERT_EQ(lastVisible(), top);
  ASSERT_TRUE(view_->HasStoredImage(top + 1));
  EXPECT_FALSE(view_->IsLookAhead(top + 1));
  EXPECT_FALSE(view_->IsLookAhead(middle + 1));
}

// A worker's finish posts one call to the view's thread, which stores what
// was read: no paint needs to come first.
TEST_F(MViewReads, FinishedReadsAreStoredByThePostedCallAlone) {
  const heldformat::HeldFormat::OpenAtEnd opener{held_};
  view_->SetThreadPoolSize(3);
  view_->Deselect();
  // Twice: once stored, the next reads post their call again. Three new
  // entries come first each time.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    held_.SetOpen(false);
    for (Integer i = 0; i < 3; ++i) {
      view_->InsertImageEx(0);
      view_->SetImageFileName(0, held_.File());
    }
    // The window's paint asks for the three reads, which wait at the gate.
    ASSERT_TRUE(heldformat::WaitFor([&] {
      QApplication::processEvents();
      const TRect dirty = view_->GetInvalidRect();
      return held_.Entered() == 3 * round && (dirty.Right <= dirty.Left || dirty.Bottom <= dirty.Top);
    }));
    held_.SetOpen(true);
    ASSERT_TRUE(view_->GetLoader()->WaitIdle(60000));
    EXPECT_TRUE(heldformat::WaitFor([&] {
      QApplication::processEvents();
      return view_->HasStoredImage(0) && view_->HasStoredImage(1) && view_->HasStoredImage(2);
    }));
  }
}

// The reader of a frame is found by the file's name, the part before the
// last "::"; the frame is the number after it, of nine digits at most, 0
// when it is no such number.
TEST_F(MViewReads, FrameNamesSplitAtTheirLastSeparator) {
  struct Case {
    String Name, File;
    Integer Frame;
  };
  const String f = held_.File();
  const Case cases[] = {
      {f + "::2", f, 2},           {f + "::x", f, 0},           {f + "::", f, 0},
      {f + "::1234567890", f, 0},  {f, f, 0},                   {f + "::a::3", f + "::a", 3},
      {f + "::123456789", f, 123456789},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Integer frame = 7;
    TLumerakIO* reader = view_->GetOnDemandIO(c.Name, frame);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetIOParams()->FILENAME, c.File);
    EXPECT_EQ(frame, c.Frame);
  }
}

// After a paint, pictures that can be read again are released outside the
// visible cells widened by the larger of the look-ahead and the keep range;
// a keep range below 0 releases nothing.
TEST_F(MViewReads, FarPicturesAreReleasedOutsideTheKeptRange) {
  TLKBitmap served(30, 20, lk24RGB);
  view_->OnImageIDRequestEx = [&](TObject*, Integer, TLKBitmap*& B) { B = &served; };
  SetGrid(100, 100, 4, 4, 1);
  for (Integer i = 0; i < 40; ++i) view_->SetImageID(view_->AppendImage(), i);
  view_->LookAhead = 3;
  view_->OnDemandKeepRange = 2;
  view_->Deselect();
  for (Integer keep : {2, -1}) {
    SCOPED_TRACE(keep);
    view_->OnDemandKeepRange = keep;
    for (Integer i = 0; i < 40; ++i) ASSERT_TRUE(view_->ObtainImageNow(i));
    view_->SetViewY(view_->GetImageY(20));
    TBitmap screen(440, 330, pf24bit);
    view_->PaintTo(&screen);
    Integer first = -1, last = -1;
    for (Integer i = 0; i < 40; ++i)
      if (view_->IsVisible(i)) {
        if (first < 0) first = i;
        last = i;
      }
    ASSERT_EQ(first, 20);
    for (Integer i = 0; i < 40; ++i)
      EXPECT_EQ(view_->HasStoredImage(i), keep < 0 || (i >= first - 3 && i <= last + 3)) << i;
  }
  // Asked straight: no first visible cell releases nothing; cells 10 to 12
  // keep 7 to 15.
  view_->OnDemandKeepRange = 2;
  view_->ReleaseFarImages(-1, 12);
  for (Integer i = 0; i < 40; ++i) EXPECT_TRUE(view_->HasStoredImage(i)) << i;
  view_->ReleaseFarImages(10, 12);
  for (Integer i = 0; i < 40; ++i) EXPECT_EQ(view_->HasStoredImage(i), i >= 7 && i <= 15) << i;
}

}  // namespace mview_reads_test
