// The multi-image component's files: which formats take pages is what the
// format rows say, every failure carries its reason, and no failure of a
// temporary file ends the process or leaves the file behind.
#include <gtest/gtest.h>

#include <QWidget>

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lkmio.h"
#include "io/lkmultipage.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "views/lumerakmview.h"

namespace {

class MioFiles : public testing::Test {
 protected:
  void SetUp() override {
    LKInstallDefaultLZW();
    form_.resize(500, 400);
    // Every temporary file of the view and the component lands here; the
    // format registry starts first, since its start empties the folder.
    LKIOModuleStart();
    DefTEMPPATH = tmp_.path.string() + "/";
    view_ = new TLumerakMView();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    mio_ = view_->GetLumerakMIO();
  }
  void TearDown() override {
    delete view_;
    DefTEMPPATH.clear();
  }
  // Appends N entries of Side x Side pixels, entry i of grey 40 * (i + 1).
  void AddPages(Integer N, Integer Side = 24) {
    for (Integer i = 0; i < N; ++i) {
      TLKBitmap b(Side, Side, lk24RGB);
      b.Fill(0x010101 * (40 * (i + 1)));
      view_->SetLKBitmap(view_->AppendImage(), &b);
    }
  }
  QWidget form_;
  filekit::TempDir out_{"mio_files_out"};
  filekit::TempDir tmp_{"mio_files_tmp"};
  TLumerakMView* view_ = nullptr;
  TLumerakMIO* mio_ = nullptr;
};

// Every extension a row lists for a format of pages saves as that format
// and loads back page by page (".xif" is a TIFF name); names of formats of
// one picture, and of nothing, fail with a reason and write nothing.
TEST_F(MioFiles, ExtensionsSaveAndLoadAsTheirRowsSay) {
  AddPages(3);
  for (const char* ext : {".tif", ".xif", ".fax", ".gif", ".dcx"}) {
    SCOPED_TRACE(ext);
    const std::string name = out_ / (std::string("pages") + ext);
    mio_->SaveToFile(name);
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    EXPECT_TRUE(mio_->GetAbortReason().empty());
    TLumerakMView back;
    back.SetParentWindow(&form_);
    back.GetLumerakMIO()->LoadFromFile(name);
    ASSERT_FALSE(back.GetLumerakMIO()->GetAborted()) << back.GetLumerakMIO()->GetAbortReason();
    ASSERT_EQ(back.GetImageCount(), 3);
    // Each page in its place, its record saying what it was read as (the
    // bilevel fax pages have no grey to tell them apart).
    for (Integer i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const TIOParamsVals* rec = back.GetLumerakMIO()->GetParams(i);
      EXPECT_EQ(rec->FILETYPE, LKFormatRowOfExtension(ext)->Type);
      EXPECT_EQ(rec->GIF_IMAGEINDEX, i);
      if (std::string(ext) == ".fax") continue;
      TLKBitmap page;
      back.CopyToLKBitmap(i, &page);
      EXPECT_EQ(page.GetPixels_lk24RGB(3, 3).g, 40 * (i + 1));
    }
  }
  for (const char* ext : {".png", ".jpg", ".nothing", ""}) {
    SCOPED_TRACE(ext);
    const std::string name = out_ / (std::string("one") + ext);
    mio_->SaveToFile(name);
    EXPECT_TRUE(mio_->GetAborted());
    EXPECT_FALSE(mio_->GetAbortReason().empty());
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

// A file loads by its content (LoadFromFileAuto) or by the type given
// (LoadFromFileFormat), whatever its name says: pages one entry each, a
// picture of one page as one entry at the selected index.
TEST_F(MioFiles, FilesLoadByTheirContentOrTheTypeGiven) {
  AddPages(3);
  const std::string pages = out_ / "pages.tif", hidden = out_ / "pages.bin", one = out_ / "one.bin";
  mio_->SaveToFile(pages);
  std::filesystem::copy_file(pages, hidden);
  {
    TLKBitmap b(10, 10, lk24RGB);
    b.Fill(0x0000FF);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.SaveToFilePNG(one);
    ASSERT_FALSE(io.GetAborted());
    io.SetAttachedLKBitmap(nullptr);
  }
  const std::string png = out_ / "one.png";
  std::filesystem::copy_file(one, png);
  // Selected: the entry selected of the two there (-1: none).
  struct Case {
    const char* Name;
    std::function<void()> Load;
    Integer Added, Selected;
  } cases[] = {
      {"pages by content", [&] { mio_->LoadFromFileAuto(hidden); }, 3, 1},
      {"pages by type", [&] { mio_->LoadFromFileFormat(hidden, lkftTIFF); }, 3, 1},
      {"pages by name, the first entry selected", [&] { mio_->LoadFromFile(pages); }, 3, 0},
      {"a picture by content", [&] { mio_->LoadFromFileAuto(one); }, 1, 1},
      {"a picture by type", [&] { mio_->LoadFromFileFormat(one, lkftPNG); }, 1, 0},
      {"a picture by name, nothing selected", [&] { mio_->LoadFromFile(png); }, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    AddPages(2);
    if (c.Selected < 0)
      view_->Deselect();
    else
      view_->SetSelectedItem(c.Selected);
    mio_->SetAborted(true);  // every road clears the flag of the failure before
    c.Load();
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    ASSERT_EQ(view_->GetImageCount(), 2 + c.Added);
    ASSERT_EQ(mio_->GetParamsCount(), 2 + c.Added);
    const Integer at = c.Selected < 0 ? 2 : c.Selected;
    // The entries before the file's, the file's first page, and the
    // entry that was selected, after the file's.
    for (Integer i = 0; i < at; ++i) {
      TLKBitmap before;
      view_->CopyToLKBitmap(i, &before);
      EXPECT_EQ(before.GetPixels_lk24RGB(3, 3).g, 40 * (i + 1));
    }
    TLKBitmap first;
    view_->CopyToLKBitmap(at, &first);
    EXPECT_EQ(first.GetPixels_lk24RGB(3, 3).g, c.Added == 1 ? 0 : 40);
    if (at < 2) {
      TLKBitmap after;
      view_->CopyToLKBitmap(at + c.Added, &after);
      EXPECT_EQ(after.GetPixels_lk24RGB(3, 3).g, 40 * (at + 1));
    }
  }
  // A picture that cannot be read leaves no entry behind and says why.
  const std::string damaged = out_ / "damaged.png";
  filekit::SaveFile(damaged, {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
  view_->Clear();
  AddPages(1);
  view_->Deselect();
  mio_->LoadFromFile(damaged);
  EXPECT_TRUE(mio_->GetAborted());
  EXPECT_FALSE(mio_->GetAbortReason().empty());
  EXPECT_EQ(view_->GetImageCount(), 1);
}

// A component attached to a view gets a record per entry and follows the
// view's insertions; detached it keeps its records; a view that goes is
// forgotten, and what the component does then fails with its reason.
TEST_F(MioFiles, AttachingGivesARecordPerEntryAndAViewThatGoesIsForgotten) {
  TLumerakMIO own;
  auto other = std::make_unique<TLumerakMView>();
  for (Integer i = 0; i < 3; ++i) other->AppendImage();
  own.SetAttachedMView(other.get());
  EXPECT_EQ(own.GetParamsCount(), 3);
  other->InsertImage(1);
  EXPECT_EQ(own.GetParamsCount(), 4);
  own.SetAttachedMView(nullptr);
  other->AppendImage();
  EXPECT_EQ(own.GetParamsCount(), 4);  // detached: the records stay as they were
  AddPages(6);
  own.SetAttachedMView(view_);
  EXPECT_EQ(own.GetParamsCount(), 6);  // filled up to the view's entries
  own.SetAttachedMView(other.get());
  other.reset();
  EXPECT_EQ(own.GetAttachedMView(), nullptr);
  own.LoadFromFileTIFF(out_ / "none.tif");
  EXPECT_TRUE(own.GetAborted());
  EXPECT_FALSE(own.GetAbortReason().empty());
}

// Loads that fail say why, and a success clears the reason of the failure
// before it.
TEST_F(MioFiles, EveryFailedLoadHasItsReason) {
  const std::string damaged = out_ / "damaged.tif";
  filekit::SaveFile(damaged, {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF});
  // Each says its own reason, not the one of the failure before.
  const std::vector<std::pair<const char*, std::function<void()>>> failures = {
      {"missing", [&] { mio_->LoadFromFile(out_ / "missing.gif"); }},
      {"missing pages", [&] { mio_->LoadFromFileGIF(out_ / "missing.gif"); }},
      {"damaged", [&] { mio_->LoadFromFile(damaged); }},
      {"no name", [&] { mio_->LoadFromFile("  "); }},
      {"no stream", [&] { mio_->SaveToStreamTIFF(nullptr); }},
      {"no format of pages", [&] { mio_->SaveToFile(out_ / "one.nothing"); }},
  };
  for (const auto& [what, fail] : failures) {
    SCOPED_TRACE(what);
    mio_->SetAborted(false);
    mio_->SetAborted(true);
    fail();
    EXPECT_TRUE(mio_->GetAborted());
    EXPECT_FALSE(mio_->GetAbortReason().empty());
    EXPECT_NE(mio_->GetAbortReason(), "stopped by the caller");
  }
  // A stream load clears the flag of the failure before.
  {
    AddPages(2);
    const std::string two = out_ / "two.tif";
    mio_->SaveToFile(two);
    view_->Clear();
    mio_->SetAborted(true);
    TFileStream f(two, fmOpenRead);
    mio_->LoadFromStreamTIFF(&f);
    EXPECT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    EXPECT_EQ(view_->GetImageCount(), 2);
    view_->Clear();
  }
  TLumerakMIO lone;
  lone.LoadFromFileTIFF(damaged);
  EXPECT_TRUE(lone.GetAborted());
  EXPECT_FALSE(lone.GetAbortReason().empty());

  AddPages(2);
  const std::string good = out_ / "good.tif";
  mio_->SaveToFile(good);
  mio_->LoadFromFile(good);
  EXPECT_FALSE(mio_->GetAborted());
  EXPECT_TRUE(mio_->GetAbortReason().empty());
}

// A document takes its head and its closing information from the first
// entry's record, whatever the later pages' records say.
TEST_F(MioFiles, DocumentsTakeTheirHeadAndInformationFromTheFirstRecord) {
  AddPages(3);
  const char* titles[] = {"First page title", "Second page title", ""};
  for (Integer i = 0; i < 3; ++i) {
    mio_->GetParams(i)->PS_TITLE = titles[i];
    mio_->GetParams(i)->PDF_TITLE = titles[i];
  }
  for (const char* ext : {".ps", ".pdf"}) {
    SCOPED_TRACE(ext);
    const std::string name = out_ / (std::string("titled") + ext);
    mio_->SaveToFile(name);
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    const filekit::Bytes b = filekit::LoadFile(name);
    const std::string text(b.begin(), b.end());
    EXPECT_NE(text.find("First page title"), std::string::npos);
    EXPECT_EQ(text.find("Second page title"), std::string::npos);
    EXPECT_EQ(text.find("No Title"), std::string::npos);
  }
}

// Resolutions below 2 become the defaults, each axis on its own; others stay.
TEST_F(MioFiles, CheckDPIGivesImplausibleResolutionsTheDefault) {
  struct Case {
    Integer X, Y, WantX, WantY;
  } cases[] = {{0, 0, gDefaultDPIX, gDefaultDPIY}, {1, 300, gDefaultDPIX, 300}, {72, -5, 72, gDefaultDPIY},
               {300, 1, 300, gDefaultDPIY}, {2, 2, 2, 2}};
  for (const Case& c : cases) {
    TIOParamsVals p;
    p.SetDpiX(c.X);
    p.SetDpiY(c.Y);
    TLumerakMIO::CheckDPI(&p);
    EXPECT_EQ(p.DPIX, c.WantX) << c.X;
    EXPECT_EQ(p.DPIY, c.WantY) << c.Y;
  }
  TLumerakMIO::CheckDPI(nullptr);
}

// The records follow the list operations: an inserted record takes the
// encoding options of the record it goes before (of the last one when it
// is appended), a move to the count or past it goes to the end, and
// operations on indexes outside the list change nothing. Records 0..2
// start with the JPEG qualities 10, 20 and 30.
TEST_F(MioFiles, RecordsFollowInsertionsMovesSwapsAndRemovals) {
  struct Case {
    const char* Name;
    std::function<void(TLumerakMIO&)> Op;
    std::vector<Integer> Want;
  } cases[] = {
      {"insert at 0", [](TLumerakMIO& m) { m.InsertIOParam(0); }, {10, 10, 20, 30}},
      {"insert at 1", [](TLumerakMIO& m) { m.InsertIOParam(1); }, {10, 20, 20, 30}},
      {"insert at the count", [](TLumerakMIO& m) { m.InsertIOParam(3); }, {10, 20, 30, 30}},
      {"insert at -1", [](TLumerakMIO& m) { m.InsertIOParam(-1); }, {10, 20, 30, 30}},
      {"move 0 to 1", [](TLumerakMIO& m) { m.MoveIOParams(0, 1); }, {20, 10, 30}},
      {"move 0 to 2", [](TLumerakMIO& m) { m.MoveIOParams(0, 2); }, {20, 30, 10}},
      {"move 2 to 0", [](TLumerakMIO& m) { m.MoveIOParams(2, 0); }, {30, 10, 20}},
      {"move 1 past the end", [](TLumerakMIO& m) { m.MoveIOParams(1, 7); }, {10, 30, 20}},
      {"move 1 onto itself", [](TLumerakMIO& m) { m.MoveIOParams(1, 1); }, {10, 20, 30}},
      {"move from -1", [](TLumerakMIO& m) { m.MoveIOParams(-1, 0); }, {10, 20, 30}},
      {"move from the count", [](TLumerakMIO& m) { m.MoveIOParams(3, 0); }, {10, 20, 30}},
      {"move 1 to -1", [](TLumerakMIO& m) { m.MoveIOParams(1, -1); }, {10, 20, 30}},
      {"move 1 to 0", [](TLumerakMIO& m) { m.MoveIOParams(1, 0); }, {20, 10, 30}},
      {"swap 0 and 2", [](TLumerakMIO& m) { m.SwapIOParams(0, 2); }, {30, 20, 10}},
      {"swap 2 and 0", [](TLumerakMIO& m) { m.SwapIOParams(2, 0); }, {30, 20, 10}},
      {"swap with -1", [](TLumerakMIO& m) { m.SwapIOParams(-1, 0); }, {10, 20, 30}},
      {"swap with -1 second", [](TLumerakMIO& m) { m.SwapIOParams(1, -1); }, {10, 20, 30}},
      {"swap with the count", [](TLumerakMIO& m) { m.SwapIOParams(3, 0); }, {10, 20, 30}},
      {"swap with the count second", [](TLumerakMIO& m) { m.SwapIOParams(0, 3); }, {10, 20, 30}},
      {"remove 1", [](TLumerakMIO& m) { m.RemoveIOParam(1); }, {10, 30}},
      {"remove 0", [](TLumerakMIO& m) { m.RemoveIOParam(0); }, {20, 30}},
      {"remove the count", [](TLumerakMIO& m) { m.RemoveIOParam(3); }, {10, 20, 30}},
      {"remove -1", [](TLumerakMIO& m) { m.RemoveIOParam(-1); }, {10, 20, 30}},
      {"duplicate", [](TLumerakMIO& m) { m.DuplicateCompressionInfo(); }, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLumerakMIO mio;
    for (Integer i = 0; i < 3; ++i) mio.InsertIOParam(i);
    for (Integer i = 0; i < 3; ++i) mio.GetParams(i)->JPEG_QUALITY = 10 * (i + 1);
    c.Op(mio);
    std::vector<Integer> got;
    for (Integer i = 0; i < mio.GetParamsCount(); ++i) got.push_back(mio.GetParams(i)->JPEG_QUALITY);
    EXPECT_EQ(got, c.Want);
    EXPECT_EQ(mio.GetParams(-1), nullptr);
    EXPECT_EQ(mio.GetParams(mio.GetParamsCount()), nullptr);
  }
  // Record 0's options reach records nobody asked for yet; an empty list
  // has nothing to spread.
  TLumerakMIO mio;
  for (Integer i = 0; i < 3; ++i) mio.InsertIOParam(i);
  mio.GetParams(0)->JPEG_QUALITY = 15;
  mio.DuplicateCompressionInfo();
  EXPECT_EQ(mio.GetParams(2)->JPEG_QUALITY, 15);
  TLumerakMIO empty;
  empty.DuplicateCompressionInfo();
  EXPECT_EQ(empty.GetParamsCount(), 0);
}

// Pages written with fewer colours than they hold are reduced with the
// component's dither method: each bilevel page is what saving it alone
// with that method gives, and the two methods give different pages.
TEST_F(MioFiles, PagesAreReducedWithTheComponentsDitherMethod) {
  TLKBitmap ramp(32, 8, lk24RGB);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 32; ++x) static_cast<TRGB*>(ramp.GetScanLine(y))[x] = TRGB{Byte(x * 8), Byte(x * 8), Byte(x * 8)};
  for (Integer i = 0; i < 2; ++i) {
    view_->SetLKBitmap(view_->AppendImage(), &ramp);
    mio_->GetParams(i)->BITSPERSAMPLE = 1;
    mio_->GetParams(i)->SAMPLESPERPIXEL = 1;
  }
  std::vector<filekit::Bytes> rows;
  for (const TLKDitherMethod method : {lkOrdered, lkThreshold}) {
    SCOPED_TRACE(int(method));
    mio_->DefaultDitherMethod = method;
    const std::string pages = out_ / "pages.tif", alone = out_ / "alone.tif";
    mio_->SaveToFile(pages);
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    TLumerakIO io;
    TLKBitmap own;
    own.Assign(&ramp);
    io.SetAttachedLKBitmap(&own);
    io.SetDefaultDitherMethod(method);
    io.GetIOParams()->BITSPERSAMPLE = 1;
    io.GetIOParams()->SAMPLESPERPIXEL = 1;
    io.SaveToFile(alone);
    io.SetAttachedLKBitmap(nullptr);
    filekit::Bytes want;
    for (Integer page = 0; page < 2; ++page) {
      TLKBitmap back, single;
      TLumerakIO reader;
      reader.SetAttachedLKBitmap(&back);
      reader.GetIOParams()->SetImageIndex(page);
      reader.LoadFromFile(pages);
      reader.SetAttachedLKBitmap(&single);
      reader.GetIOParams()->SetImageIndex(0);
      reader.LoadFromFile(alone);
      reader.SetAttachedLKBitmap(nullptr);
      ASSERT_EQ(back.GetPixelFormat(), lk1g);
      ASSERT_EQ(single.GetPixelFormat(), lk1g);
      filekit::Bytes got;
      for (Integer y = 0; y < 8; ++y) {
        const auto* a = static_cast<const Byte*>(back.GetScanLine(y));
        const auto* b = static_cast<const Byte*>(single.GetScanLine(y));
        got.insert(got.end(), a, a + 4);
        if (page == 0) want.insert(want.end(), b, b + 4);
      }
      EXPECT_EQ(got, want) << "page " << page;
    }
    rows.push_back(want);
  }
  EXPECT_NE(rows[0], rows[1]);
}

// Records nobody holds are kept whole only up to the limit (16 without a
// view) and packed beyond it, with their values; a record handed out
// stays at its address, holding its values, until it is given back. A
// record of defaults can be packed and given back alone.
TEST_F(MioFiles, RecordsAreHeldWholeUpToTheLimitAndHandedOutOnesStay) {
  TLumerakMIO mio;
  ASSERT_EQ(mio.GetLiveParamsLimit(), 16);
  mio.InsertIOParam(0);
  mio.PackIOParam(0);  // never made
  mio.ReleaseIOParam(0);
  TIOParamsVals* held = mio.GetParams(0);
  held->JPEG_QUALITY = 7;
  TIOParamsVals q;
  q.JPEG_QUALITY = 50;
  mio.AssignParams(1, &q);  // outside: nothing
  mio.AssignParams(-1, &q);
  for (Integer i = 1; i <= 40; ++i) {
    mio.InsertIOParam(i);  // a copy of the record before: made, whole
    q.JPEG_QUALITY = 50 + i;
    mio.AssignParams(i, &q);
  }
  EXPECT_EQ(mio.GetParamsCount(), 41);
  EXPECT_EQ(mio.GetLiveParamsCount(), 16);
  EXPECT_EQ(mio.GetHeldParamsCount(), 1);
  mio.PackIOParam(0);  // handed out: stays
  EXPECT_EQ(mio.GetParams(0), held);
  EXPECT_EQ(held->JPEG_QUALITY, 7);
  EXPECT_EQ(mio.GetHeldParamsCount(), 1);
  for (Integer i = 1; i <= 40; ++i) EXPECT_EQ(mio.GetParams(i)->JPEG_QUALITY, 50 + i) << i;
  // Given back: packed, nothing whole and nothing held.
  for (Integer i = -1; i <= 41; ++i) mio.ReleaseIOParam(i);
  EXPECT_EQ(mio.GetLiveParamsCount(), 0);
  EXPECT_EQ(mio.GetHeldParamsCount(), 0);
  EXPECT_EQ(mio.GetParams(0)->JPEG_QUALITY, 7);
  // Made whole again one after another, they are held whole to the limit.
  for (Integer i = 1; i <= 40; ++i) mio.AssignParams(i, &q);
  EXPECT_EQ(mio.GetLiveParamsCount(), 16);
  mio.PackIOParam(-1);
  mio.PackIOParam(41);
  mio.PackIOParam(40);
  EXPECT_EQ(mio.GetLiveParamsCount(), 15);
  for (Integer i = 1; i <= 40; ++i) mio.ReleaseIOParam(i);
  // A record whole and unheld that is given back is packed once.
  mio.ReleaseIOParam(0);
  mio.AssignParams(0, &q);
  EXPECT_EQ(mio.GetLiveParamsCount(), 1);
  mio.ReleaseIOParam(0);
  EXPECT_EQ(mio.GetLiveParamsCount(), 0);
  mio.AssignParams(0, &q);
  mio.PackIOParam(0);
  EXPECT_EQ(mio.GetLiveParamsCount(), 0);
  EXPECT_EQ(mio.GetParams(0)->JPEG_QUALITY, q.JPEG_QUALITY);
}

// What a read finds goes into a record: one not made yet takes the file's
// options and type too; one made keeps its write options, and its type
// unless it has none. Nothing happens out of range or without a record.
TEST_F(MioFiles, ReadsKeepTheWriteOptionsOfRecordsAlreadyMade) {
  TLumerakMIO mio;
  for (Integer i = 0; i < 3; ++i) mio.InsertIOParam(i);
  mio.GetParams(1)->JPEG_QUALITY = 10;
  mio.GetParams(1)->FILETYPE = lkftTIFF;
  mio.GetParams(2)->JPEG_QUALITY = 20;
  TIOParamsVals read;
  read.JPEG_QUALITY = 33;
  read.FILETYPE = lkftJPEG;
  read.WIDTH = 77;
  for (Integer i : {-1, 0, 1, 2, 3}) mio.TakeReadParams(i, &read);
  mio.TakeReadParams(0, nullptr);
  struct Want {
    Integer Quality, Type;
  } want[] = {{33, lkftJPEG}, {10, lkftTIFF}, {20, lkftJPEG}};
  for (Integer i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mio.GetParams(i)->WIDTH, 77);
    EXPECT_EQ(mio.GetParams(i)->JPEG_QUALITY, want[i].Quality);
    EXPECT_EQ(mio.GetParams(i)->FILETYPE, want[i].Type);
  }
  EXPECT_EQ(mio.GetParamsCount(), 3);
}

// A backup keeps each record's write options and type; restoring puts
// them back (defaults for a record not made then), while a record first
// made by a read meanwhile gets the options the file gave it. A backup
// outlives its component, and the component its backups, quietly.
TEST_F(MioFiles, RestoredRecordsGetBackTheOptionsKept) {
  auto mio = std::make_unique<TLumerakMIO>();
  for (Integer i = 0; i < 4; ++i) mio->InsertIOParam(i);
  mio->GetParams(0)->JPEG_QUALITY = 10;
  mio->GetParams(0)->FILETYPE = lkftTIFF;
  TLumerakMIO::TRecordsBackup backup;
  mio->BackupRecords(backup);
  mio->BackupRecords(backup);  // taken again: once among the component's
  TIOParamsVals read;
  read.JPEG_QUALITY = 33;
  read.FILETYPE = lkftJPEG;
  mio->TakeReadParams(2, &read);
  for (Integer i = 0; i < 4; ++i) {
    mio->GetParams(i)->JPEG_QUALITY = 60 + i;
    mio->GetParams(i)->FILETYPE = lkftGIF;
  }
  mio->InsertIOParam(4);  // after the backup: left alone
  mio->GetParams(4)->JPEG_QUALITY = 64;
  mio->GetParams(4)->FILETYPE = lkftGIF;
  const TIOParamsVals defaults;
  mio->RestoreRecords(backup);
  struct Want {
    Integer Quality, Type;
  } want[] = {{10, lkftTIFF}, {defaults.JPEG_QUALITY, defaults.FILETYPE}, {33, lkftJPEG},
              {defaults.JPEG_QUALITY, defaults.FILETYPE}, {64, lkftGIF}};
  for (Integer i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mio->GetParams(i)->JPEG_QUALITY, want[i].Quality);
    EXPECT_EQ(mio->GetParams(i)->FILETYPE, want[i].Type);
  }
  // Used up: a second restore changes nothing.
  mio->GetParams(0)->JPEG_QUALITY = 90;
  mio->RestoreRecords(backup);
  EXPECT_EQ(mio->GetParams(0)->JPEG_QUALITY, 90);
  {
    TLumerakMIO::TRecordsBackup gone;
    mio->BackupRecords(gone);
  }
  // Another component's backup restores nothing here.
  TLumerakMIO other;
  other.InsertIOParam(0);
  other.GetParams(0)->JPEG_QUALITY = 5;
  TLumerakMIO::TRecordsBackup foreign;
  other.BackupRecords(foreign);
  mio->RestoreRecords(foreign);
  EXPECT_EQ(mio->GetParams(0)->JPEG_QUALITY, 90);
  for (Integer i = 4; i >= 0; --i) mio->RemoveIOParam(i);
  mio->InsertIOParam(0);  // not made: a read would note it in a backup
  mio->TakeReadParams(0, &read);
  EXPECT_EQ(mio->GetParams(0)->JPEG_QUALITY, 33);
  TLumerakMIO::TRecordsBackup last;
  mio->BackupRecords(last);
  mio.reset();
}

// Pages whose resolutions differ are resampled on load as the component
// asks: by nearest pixels (only the page's own grey levels) or filtered
// (levels between them), and a transparent page keeps its transparency.
TEST_F(MioFiles, PagesOfUnequalResolutionsAreResampledAsAskedAndKeepTheirAlpha) {
  // A 4 x 2 page at 300 x 150 dpi: a black row over a white one, its left
  // half transparent. It loads 4 x 4.
  TLKBitmap page(4, 2, lk24RGB);
  page.Fill(0xFFFFFF);
  for (Integer x = 0; x < 4; ++x) {
    TRGB* black = page.GetPPixels_lk24RGB(x, 0);
    black->r = black->g = black->b = 0;
  }
  page.GetAlphaChannel()->Fill(255);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 2; ++x) page.GetAlphaChannel()->SetPixels_lk8(x, y, 0);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&page);
  io.GetIOParams()->SetDpiX(300);
  io.GetIOParams()->SetDpiY(150);
  const std::string file = out_ / "unequal.tif";
  io.SaveToFileTIFF(file);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  io.SetAttachedLKBitmap(nullptr);

  mio_->AutoAdjustDPI = true;
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "nearest pixels");
    view_->Clear();
    mio_->FilteredAdjustDPI = filtered;
    mio_->LoadFromFileTIFF(file);
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    ASSERT_EQ(view_->GetImageCount(), 1);
    TLKBitmap got;
    view_->CopyToLKBitmap(0, &got);
    ASSERT_EQ(got.GetWidth(), 4);
    ASSERT_EQ(got.GetHeight(), 4);
    EXPECT_EQ(mio_->GetParams(0)->DPIY, 300);
    bool between = false;
    for (Integer y = 0; y < 4; ++y) {
      const Byte g = got.GetPixels_lk24RGB(3, y).g;
      between = between || (g != 0 && g != 255);
    }
    EXPECT_EQ(between, filtered);
    ASSERT_TRUE(got.GetHasAlphaChannel());
    EXPECT_EQ(got.GetAlphaChannel()->GetPixels_lk8(0, 3), 0);
    EXPECT_EQ(got.GetAlphaChannel()->GetPixels_lk8(3, 3), 255);
  }
}

// A save, and a load of the file it wrote, report after each page the
// share of the pages before it, and the finish 100 (an AVI save, which
// reports no finish, the share with the page just written).
TEST_F(MioFiles, SavesAndLoadsReportTheShareOfPagesDoneBeforeEachPage) {
  for (const char* ext : {".tif", ".gif", ".dcx", ".pdf", ".avi"}) {
    SCOPED_TRACE(ext);
    view_->Clear();
    AddPages(4);
    const std::string file = out_ / (std::string("progress") + ext);
    std::vector<Integer> seen;
    mio_->OnProgress = [&](TObject*, Integer Percent) { seen.push_back(Percent); };
    mio_->SaveToFile(file);
    EXPECT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    if (std::string(ext) == ".avi")
      EXPECT_EQ(seen, (std::vector<Integer>{25, 50, 75, 100}));
    else
      EXPECT_EQ(seen, (std::vector<Integer>{0, 25, 50, 75, 100}));
    // A document is written, not read back.
    if (std::string(ext) == ".pdf") continue;
    view_->Clear();
    seen.clear();
    int finishes = 0;
    mio_->OnFinishWork = [&](TObject*) { ++finishes; };
    mio_->LoadFromFile(file);
    mio_->OnFinishWork = nullptr;
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    EXPECT_EQ(view_->GetImageCount(), 4);
    EXPECT_EQ(seen, (std::vector<Integer>{0, 25, 50, 75, 100}));
  }
  mio_->OnProgress = nullptr;
}

// Loads without a view fail with a reason and report no finish; saves
// without a view report the finish.
TEST_F(MioFiles, LoadsWithoutAViewReportNoFinish) {
  AddPages(2);
  const std::string good = out_ / "pages.tif";
  mio_->SaveToFile(good);
  ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
  TLumerakMIO lone;
  Integer finishes = 0;
  lone.OnFinishWork = [&](TObject*) { ++finishes; };
  const std::vector<std::pair<const char*, std::function<void()>>> loads = {
      {"file of pages", [&] { lone.LoadFromFileTIFF(good); }},
      {"by name", [&] { lone.LoadFromFile(good); }},
      {"by format", [&] { lone.LoadFromFileFormat(good, lkftTIFF); }},
      {"by content", [&] { lone.LoadFromFileAuto(good); }},
      {"stream", [&] {
         TFileStream f(good, fmOpenRead);
         lone.LoadFromStreamTIFF(&f);
       }},
      {"AVI", [&] { lone.LoadFromFileAVI(out_ / "none.avi"); }},
      {"media", [&] { lone.LoadFromMediaFile(out_ / "none.mp4"); }},
  };
  // Each failure says its own reason, not the one of the failure before.
  const String stopped = "stopped by the caller";
  for (const auto& [what, load] : loads) {
    SCOPED_TRACE(what);
    finishes = 0;
    lone.SetAborted(false);
    lone.SetAborted(true);
    ASSERT_EQ(lone.GetAbortReason(), stopped);
    load();
    EXPECT_TRUE(lone.GetAborted());
    EXPECT_FALSE(lone.GetAbortReason().empty());
    EXPECT_NE(lone.GetAbortReason(), stopped);
    EXPECT_EQ(finishes, 0);
  }
  for (const char* ext : {".tif", ".pdf"}) {
    SCOPED_TRACE(ext);
    finishes = 0;
    lone.SetAborted(false);
    lone.SetAborted(true);
    const std::string name = out_ / (std::string("nothing") + ext);
    lone.SaveToFile(name);
    EXPECT_TRUE(lone.GetAborted());
    EXPECT_NE(lone.GetAbortReason(), stopped);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(std::filesystem::exists(name));
  }
  lone.SetAborted(false);
  EXPECT_FALSE(lone.GetAborted());
  EXPECT_TRUE(lone.GetAbortReason().empty());
}

// A view without entries saves nothing and reports the finish without a
// failure; one entry makes a file of one page in every format.
TEST_F(MioFiles, AnEmptyViewSavesNothingAndOneEntryOnePage) {
  Integer finishes = 0;
  mio_->OnFinishWork = [&](TObject*) { ++finishes; };
  for (const Integer entries : {0, 1}) {
    if (entries == 1) AddPages(1);
    for (const char* ext : {".tif", ".gif", ".dcx", ".ps", ".pdf"}) {
      SCOPED_TRACE(std::string(ext) + " of " + std::to_string(entries));
      const std::string name = out_ / (std::to_string(entries) + ext);
      finishes = 0;
      mio_->SetAborted(true);
      mio_->SaveToFile(name);
      EXPECT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
      EXPECT_EQ(finishes, 1);
      EXPECT_EQ(std::filesystem::exists(name), entries == 1);
    }
  }
  mio_->OnFinishWork = nullptr;
}

// Under a file-size limit (a full disk) saves fail with a reason, the old
// file stays, and no gathering file is left; a view whose image list can no
// longer be written is destroyed without ending the process.
TEST_F(MioFiles, AFullDiskFailsSavesCleanlyAndDestroysViewsQuietly) {
  AddPages(4, 200);
  const std::string before = "the old file";
  for (const char* ext : {".tif", ".gif", ".dcx", ".ps", ".pdf"}) {
    SCOPED_TRACE(ext);
    const std::string name = out_ / (std::string("full") + ext);
    filekit::SaveFile(name, filekit::Bytes(before.begin(), before.end()));
    {
      filekit::FileSizeLimit limit(4096);
      mio_->SaveToFile(name);
    }
    EXPECT_TRUE(mio_->GetAborted());
    EXPECT_FALSE(mio_->GetAbortReason().empty());
    // The write error's own reason, not a word on the pictures.
    EXPECT_EQ(mio_->GetAbortReason().find("damaged or unsupported"), String::npos) << mio_->GetAbortReason();
    // Where the new file is what runs out of room, the system's word for
    // it; the list's own temporary file may run out first (it does when
    // pictures are kept on the heap), and then says it could not write.
    if (std::string(ext) == ".gif" || std::string(ext) == ".tif")
      EXPECT_TRUE(mio_->GetAbortReason().find(std::strerror(EFBIG)) != String::npos ||
                  mio_->GetAbortReason().find("Cannot write temporary file") != String::npos)
          << mio_->GetAbortReason();
    EXPECT_EQ(filekit::LoadFile(name), filekit::Bytes(before.begin(), before.end()));
  }
  // Only the view's own list files are left.
  for (const auto& e : std::filesystem::directory_iterator(tmp_.path))
    EXPECT_EQ(e.path().filename().string().rfind("IMG-", 0), std::string::npos) << e.path();

  // Pictures written into the list and then a limit below its size: the
  // write-backs the destructor would do cannot land.
  TLumerakMView* full = new TLumerakMView();
  full->SetParentWindow(&form_);
  for (Integer i = 0; i < 6; ++i) {
    TLKBitmap b(400, 400, lk24RGB);
    b.Fill(0x203040 * (i + 1));
    full->SetLKBitmap(full->AppendImage(), &b);
  }
  full->SetSelectedItem(2);
  ASSERT_NE(full->GetLKBitmap(), nullptr);
  {
    filekit::FileSizeLimit limit(1024);
    EXPECT_NO_THROW(delete full);
  }
}

// A stream save gathers its pages in a file of the component's, which the
// save by name replaces with its new file: the gathering file stays locked
// while the pages are written, so an old name of it is left alone by the
// sweep while the save runs and swept once its owner is gone. A second name
// of the same file stands for one a killed save would leave.
TEST_F(MioFiles, GatheringFilesOfStreamSavesStayLockedWhileTheyAreWritten) {
  AddPages(3);
  const std::string leftOver = tmp_ / "IMG-0000BEEF.tmp";
  const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const Integer type : {lkftGIF, lkftTIFF}) {
    SCOPED_TRACE(type);
    std::filesystem::remove(leftOver);
    Integer calls = 0, checked = 0;
    mio_->OnProgress = [&](TObject*, Integer) {
      if (++calls > 3) return;  // the finish, the new file in place
      std::vector<std::string> gathering;
      for (const auto& e : std::filesystem::directory_iterator(tmp_.path)) {
        const std::string file = e.path().filename().string();
        // The save's new file beside it is named after it.
        if (file.rfind("IMG-", 0) == 0 && file.find(".~") == std::string::npos && e.path() != leftOver)
          gathering.push_back(e.path().string());
      }
      ASSERT_EQ(gathering.size(), 1u);
      std::filesystem::remove(leftOver);
      std::filesystem::create_hard_link(gathering[0], leftOver);
      ::utimes(leftOver.c_str(), old);
      EXPECT_EQ(LKRemoveStaleTempFiles(DefTEMPPATH, 600), 0);
      EXPECT_TRUE(std::filesystem::exists(gathering[0]));
      ++checked;
    };
    TMemoryStream saved;
    if (type == lkftGIF)
      mio_->SaveToStreamGIF(&saved);
    else
      mio_->SaveToStreamTIFF(&saved);
    mio_->OnProgress = nullptr;
    EXPECT_EQ(checked, 3);
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    saved.SetPosition(0);
    EXPECT_EQ(LKPageOpsOf(type)->Count(saved), 3);
    EXPECT_EQ(LKRemoveStaleTempFiles(DefTEMPPATH, 600), 1);
    EXPECT_FALSE(std::filesystem::exists(leftOver));
  }
}

// Pages go into the one new file that replaces the target: each page goes
// into it once, so it keeps its inode and grows page by page, and no
// gathering file is made nor left beside the target. An animation's frames
// too, though inserting one rewrites its file.
TEST_F(MioFiles, PagesGoOnceIntoTheFileThatReplacesTheTarget) {
  AddPages(4);
  for (const char* ext : {".tif", ".dcx", ".gif"}) {
    SCOPED_TRACE(ext);
    const std::string base = std::string("once") + ext;
    const std::string name = out_ / base;
    auto beside = [&] {
      std::vector<std::filesystem::path> found;
      for (const auto& e : std::filesystem::directory_iterator(out_.path))
        if (e.path().filename().string().rfind(base + ".~", 0) == 0) found.push_back(e.path());
      return found;
    };
    std::vector<std::pair<ino_t, std::uintmax_t>> seen;
    mio_->OnProgress = [&](TObject*, Integer) {
      for (const auto& e : std::filesystem::directory_iterator(tmp_.path))
        EXPECT_NE(e.path().filename().string().rfind("IMG-", 0), 0u) << e.path();
      const auto found = beside();
      if (found.empty()) return;  // the finish, the target replaced
      ASSERT_EQ(found.size(), 1u);
      struct stat st {};
      ASSERT_EQ(::stat(found[0].c_str(), &st), 0);
      seen.emplace_back(st.st_ino, std::uintmax_t(st.st_size));
    };
    mio_->SaveToFile(name);
    mio_->OnProgress = nullptr;
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, seen[0].first) << "page " << i + 1;
      EXPECT_GT(seen[i].second, seen[i - 1].second) << "page " << i + 1;
    }
    EXPECT_TRUE(beside().empty());
    TLumerakMView back;
    back.SetParentWindow(&form_);
    back.GetLumerakMIO()->LoadFromFile(name);
    EXPECT_EQ(back.GetImageCount(), 4);
  }
}

// An animated file saved from the view holds what saving its first frame
// and inserting each other frame gives, byte for byte: frames of their own
// sizes and places (the logical screen grows to hold them), each with its
// own colour table, transparency, disposal, interlacing and delay, the
// first frame's comments, and the loop block.
TEST_F(MioFiles, AnimatedSavesWriteWhatFrameByFrameInsertionWrites) {
  struct Frame {
    Integer W, H, X, Y, DelayMs;
    Integer Bits = 8;
    bool Alpha = false;
    bool Interlaced = false;
    TLKGIFAction Disposal = ioGIF_None;
  };
  struct Case {
    const char* Name;
    std::vector<Frame> Frames;
    Integer WinWidth = 0;  // of the second frame's record
    const char* Version = "GIF89a";
  } cases[] = {
      {"one frame", {{30, 20, 0, 0, 70}}, 0, "GIF87a"},
      {"sizes and places",
       {{30, 20, 0, 0, 70}, {12, 40, 25, 3, 0, 4}, {50, 10, 2, 30, 120, 8, false, true}, {8, 8, 60, 60, 30}},
       0,
       "GIF87a"},
      {"transparency and disposal",
       {{24, 24, 0, 0, 50, 8, true, false, ioGIF_DrawBackground},
        {24, 24, 4, 4, 50, 8, true, false, ioGIF_RestorePrev},
        {16, 16, 0, 0, 200, 1}},
       100},
      {"two colours", {{20, 20, 0, 0, 100, 1}, {20, 20, 0, 0, 100, 1}, {20, 20, 0, 0, 100, 2, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    for (size_t i = 0; i < c.Frames.size(); ++i) {
      const Frame& f = c.Frames[i];
      // Colours of each frame's own, more than a table holds.
      TLKBitmap b(f.W, f.H, lk24RGB);
      for (Integer y = 0; y < f.H; ++y)
        for (Integer x = 0; x < f.W; ++x)
          b.SetPixels_lk24RGB(x, y, TRGB{Byte(x * 9 + i * 40), Byte(y * 7), Byte((x + y) * 5 + i * 90)});
      if (f.Alpha)
        for (Integer y = f.H / 4; y < f.H / 2; ++y)
          for (Integer x = 0; x < f.W; ++x) b.GetAlphaChannel()->SetPixels_lk8(x, y, 0);
      const Integer at = view_->AppendImage();
      view_->SetLKBitmap(at, &b);
      view_->SetImageDelayTime(at, f.DelayMs);
      TIOParamsVals* p = mio_->GetParams(at);
      p->GIF_XPOS = f.X;
      p->GIF_YPOS = f.Y;
      p->BITSPERSAMPLE = f.Bits;
      p->GIF_INTERLACED = f.Interlaced;
      p->GIF_Disposal = f.Disposal;
      p->GIF_TRANSPCOLOR = TRGB{0, 0, 255};
      p->GIF_BACKGROUND = TRGB{Byte(i * 60), 200, 10};
      p->GIF_VERSION = c.Version;
      if (i == 0) p->GIF_CommentLines.Add("first");
      if (i == 1) p->GIF_WINWIDTH = c.WinWidth;
      p->GIF_CommentLines.Add("of frame " + IntToStr(Integer(i)));
    }
    const std::string saved = out_ / "saved.gif", inserted = out_ / "inserted.gif";
    mio_->SaveToFile(saved);
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    for (Integer i = 0; i < Integer(c.Frames.size()); ++i) {
      TLKBitmap b;
      view_->CopyToLKBitmap(i, &b);
      ASSERT_EQ(b.GetHasAlphaChannel(), c.Frames[size_t(i)].Alpha) << i;
      TLumerakIO io;
      io.SetAttachedLKBitmap(&b);
      io.GetIOParams()->Assign(mio_->GetParams(i));
      io.GetIOParams()->SetImageIndex(i);
      io.GetIOParams()->GIF_DELAYTIME = view_->GetImageDelayTime(i) / 10;
      if (i == 0)
        io.SaveToFile(inserted);
      else
        io.InsertToFileGIF(inserted);
      io.SetAttachedLKBitmap(nullptr);
      ASSERT_FALSE(io.GetAborted()) << i << ": " << io.GetAbortReason();
    }
    const filekit::Bytes bytes = filekit::LoadFile(saved);
    EXPECT_EQ(bytes, filekit::LoadFile(inserted));
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), c.Frames.size() > 1 ? "GIF89a" : c.Version);
    TLumerakMView back;
    back.SetParentWindow(&form_);
    back.GetLumerakMIO()->LoadFromFile(saved);
    ASSERT_EQ(back.GetImageCount(), Integer(c.Frames.size()));
    for (Integer i = 0; i < back.GetImageCount(); ++i)
      if (c.Frames[size_t(i)].DelayMs > 0) EXPECT_EQ(back.GetImageDelayTime(i), c.Frames[size_t(i)].DelayMs) << i;
  }
}

// A save stopped by its caller after its second page, or whose third frame
// cannot be coded, fails with its reason and leaves the target as it was
// and nothing beside it.
TEST_F(MioFiles, SavesStoppedOrFailingMidwayLeaveTheTarget) {
  AddPages(4);
  static Integer coded = 0;
  const TGIFLZWCompFunc failsThird = [](TStream* S, Integer H, Integer W, bool I, const Byte* P, Integer B) {
    if (++coded == 3) throw EWriteError("the coder failed");
    DefGIF_LZWCOMPFUNC(S, H, W, I, P, B);
  };
  struct Case {
    const char* Name;
    const char* Ext;
    bool Stop;  // else the coder fails
  } cases[] = {{"gif stopped", ".gif", true},
                 {"tif stopped", ".tif", true},
                 {"ps stopped", ".ps", true},
                 {"pdf stopped", ".pdf", true},
                 {"gif failing", ".gif", false}};
  const std::string before = "the old file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string base = std::string("kept") + c.Ext, name = out_ / base;
    filekit::SaveFile(name, filekit::Bytes(before.begin(), before.end()));
    Integer pages = 0;
    mio_->OnProgress = [&](TObject*, Integer) {
      if (++pages == 2 && c.Stop) mio_->SetAborted(true);
    };
    coded = 0;
    for (Integer i = 0; i < 4; ++i) mio_->GetParams(i)->GIF_LZWCompressor = c.Stop ? nullptr : failsThird;
    mio_->SaveToFile(name);
    mio_->OnProgress = nullptr;
    EXPECT_TRUE(mio_->GetAborted());
    // Two pages and the finish: the pages after the stop are not written.
    if (c.Stop) EXPECT_EQ(pages, 3);
    if (!c.Stop) EXPECT_NE(mio_->GetAbortReason().find("page 3 of 4"), String::npos) << mio_->GetAbortReason();
    EXPECT_EQ(filekit::LoadFile(name), filekit::Bytes(before.begin(), before.end()));
    for (const auto& e : std::filesystem::directory_iterator(out_.path))
      EXPECT_EQ(e.path().filename().string().rfind(base + ".~", 0), std::string::npos) << e.path();
  }
}

// Image-list and display-cache files left by a killed process are removed
// by a later start like the picture buffers; those of a living view are
// locked and stay.
TEST_F(MioFiles, StaleListFilesOfKilledViewsAreSwept) {
  AddPages(2);
  const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  std::vector<std::string> ours;
  for (const auto& e : std::filesystem::directory_iterator(tmp_.path)) {
    ours.push_back(e.path().string());
    ::utimes(e.path().c_str(), old);
  }
  ASSERT_FALSE(ours.empty());
  const std::vector<std::string> stale = {tmp_ / "ILIST-0000ABCD.tmp", tmp_ / "ICACHE-0000ABCD.tmp"};
  for (const std::string& name : stale) {
    filekit::SaveFile(name, {1, 2, 3});
    ::utimes(name.c_str(), old);
  }
  filekit::SaveFile(tmp_ / "OTHER-0000ABCD.tmp", {1});
  ::utimes((tmp_ / "OTHER-0000ABCD.tmp").c_str(), old);
  EXPECT_EQ(LKRemoveStaleTempFiles(DefTEMPPATH, 600), 2);
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  for (const std::string& name : ours) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "OTHER-0000ABCD.tmp"));
}

}  // namespace
