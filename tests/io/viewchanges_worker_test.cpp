// A worker loading into a view's picture has it until it ends, whatever the
// view or another component attached to it does meanwhile: the view's own
// changes of its picture and of its layers, its end, and a second
// component's text, print and preview roads all let the worker finish
// first. Each worker is held in the middle of its read by the stream it
// reads; a partner registered on the view lets it go only when the view asks
// its partners to finish, so a call that does not wait returns with the
// worker still held (and, under the sanitizers, the worker then writes into
// what the call freed).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>

#include "core/lkbitmap.h"
#include "common/held_worker_kit.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "platform/printers.h"
#include "platform/threads.h"
#include "views/lumerakview.h"

namespace {

constexpr Integer kVCSide = 256;

// The picture the held workers load: noise of kVCSide x kVCSide.
TLKBitmap& VCLoaded() {
  static TLKBitmap* b = [] {
    auto* p = new TLKBitmap();
    heldkit::Noise(*p, kVCSide, kVCSide, 78);
    return p;
  }();
  return *b;
}

const std::string& VCLoadedPng() {
  static const std::string png = heldkit::Png(VCLoaded());
  return png;
}

// Every pixel of B is C (blue, green, red).
bool VCAll(TLKBitmap& B, TRGB C) {
  for (Integer y = 0; y < B.GetHeight(); ++y)
    for (Integer x = 0; x < B.GetWidth(); ++x)
      if (!(B.GetPixels_lk24RGB(x, y) == C)) return false;
  return B.GetWidth() > 0;
}

// Lets the posted calls of finished workers run.
void VCRunPosted() {
  CheckSynchronize(10);
  QApplication::processEvents();
}

}  // namespace

// Every call of the view that frees, reallocates, moves or replaces a layer's
// bitmap first lets the attached component's worker finish its load, with
// the view's own component and with one from outside: the call then acts
// on the loaded picture, and nothing writes into a freed one.
TEST(ViewChangesUnderAWorker, ThePicturesChangesWaitForTheLoad) {
  TLKBitmap outside;
  heldkit::Noise(outside, 5, 4, 3);
  const TRGB green{0, 200, 0};
  struct Row {
    const char* Name;
    bool TwoLayers;  // the worker loads into layer 1, over a green layer 0
    std::function<void(TLumerakView&)> Act;
    std::function<void(TLumerakView&)> Check;
  };
  const Row rows[] = {
      {"SetExternalBitmap", false, [&](TLumerakView& v) { v.SetExternalBitmap(&outside); },
       [&](TLumerakView& v) {
         EXPECT_EQ(v.GetLKBitmap(), &outside);
         EXPECT_EQ(outside.GetWidth(), 5) << "the outside bitmap was not written";
       }},
      {"SetExternalBitmap(nil)", false, [](TLumerakView& v) { v.SetExternalBitmap(nullptr); },
       [](TLumerakView& v) { EXPECT_TRUE(v.GetLKBitmap()->IsEmpty()); }},
      {"Blank", false, [](TLumerakView& v) { v.Blank(); },
       [](TLumerakView& v) {
         EXPECT_EQ(v.GetLKBitmap()->GetWidth(), 1);
         EXPECT_EQ(v.GetLKBitmap()->GetHeight(), 1);
       }},
      {"SetLegacyBitmap", false, [](TLumerakView& v) { v.SetLegacyBitmap(!v.GetLegacyBitmap()); },
       [](TLumerakView& v) { EXPECT_TRUE(heldkit::Same(*v.GetLKBitmap(), VCLoaded())) << "the load, moved whole"; }},
      {"Clear", false, [](TLumerakView& v) { v.Clear(); },
       [](TLumerakView& v) {
         EXPECT_EQ(v.GetLKBitmap()->GetWidth(), kVCSide) << "the loaded picture was cleared";
         EXPECT_TRUE(VCAll(*v.GetLKBitmap(), TRGB{0x20, 0x30, 0x40}));
       }},
      {"Assign(nil)", false, [](TLumerakView& v) { v.Assign(nullptr); },
       [](TLumerakView& v) {
         EXPECT_EQ(v.GetLKBitmap()->GetWidth(), kVCSide);
         EXPECT_TRUE(VCAll(*v.GetLKBitmap(), TRGB{0x20, 0x30, 0x40}));
       }},
      {"LayersRemove of the current layer", true, [](TLumerakView& v) { v.LayersRemove(1); },
       [&](TLumerakView& v) {
         EXPECT_EQ(v.GetLayersCount(), 1);
         EXPECT_TRUE(VCAll(*v.GetLKBitmap(), green));
       }},
      {"LayersClear", true, [](TLumerakView& v) { v.LayersClear(); },
       [](TLumerakView& v) {
         EXPECT_EQ(v.GetLayersCount(), 1);
         EXPECT_TRUE(VCAll(*v.GetLKBitmap(), TRGB{0x20, 0x30, 0x40}));
       }},
      {"LayersMerge", true, [](TLumerakView& v) { v.LayersMerge(0, 1, true); },
       [](TLumerakView& v) {
         EXPECT_EQ(v.GetLayersCount(), 1);
         EXPECT_TRUE(heldkit::Same(*v.GetLKBitmap(), VCLoaded())) << "the merge took the whole load";
       }},
  };
  for (const Row& r : rows) {
    for (const bool own : {true, false}) {
      SCOPED_TRACE(std::string(r.Name) + (own ? ", the view's own component" : ", a component from outside"));
      auto held = heldkit::HeldSource(VCLoadedPng());
      TLumerakIO outsider;
      {
        TLumerakView view;
        view.SetBackGround(static_cast<TColor>(0x203040));  // red 0x40, green 0x30, blue 0x20
        view.GetLKBitmap()->Allocate(kVCSide / 4, kVCSide / 4, lk24RGB);
        view.GetLKBitmap()->Fill(static_cast<double>(0x00C800));
        if (r.TwoLayers) {
          view.LayersAdd();
          view.GetLKBitmap()->Allocate(20, 20, lk24RGB);
        }
        heldkit::ReleaseOnViewNews(view, *held);
        TLumerakIO& io = own ? *view.GetLumerakIO() : outsider;
        if (!own) io.SetAttachedLumerak(&view);
        io.SetAsyncEnabled(true);
        io.LoadFromStream(held.get());
        ASSERT_TRUE(held->WaitHeld());
        r.Act(view);
        EXPECT_EQ(io.GetAsyncRunning(), 0) << "the call returned while the worker still loaded";
        held->Release();
        io.WaitThreads(false);
        EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
        VCRunPosted();
        r.Check(view);
        EXPECT_EQ(io.GetLKBitmap(), view.GetLKBitmap()) << "the component follows the view's picture";
        if (!own) io.SetAttachedLumerak(nullptr);
      }
    }
  }
}

// A view destroyed while a component loads into one of its synchronised
// layers lets the worker finish before the last sync resizes that layer to
// the others (the resize reallocated the rows the worker was writing). The
// layer shows a bitmap kept outside the view, so the load can be seen
// afterwards: whole, in the top-left corner of the grown picture.
TEST(ViewChangesUnderAWorker, AViewsEndSyncsItsLayersOnlyAfterTheLoad) {
  auto held = heldkit::HeldSource(VCLoadedPng());
  TLKBitmap kept;
  TLumerakIO io;
  auto* view = new TLumerakView();
  view->LayersAdd();
  view->GetLKBitmap()->Allocate(kVCSide + 44, kVCSide + 44, lk24RGB);
  view->SetLayersCurrent(0);
  view->SetExternalBitmap(&kept);
  view->SetLayersSync(true);
  heldkit::ReleaseOnViewNews(*view, *held);
  io.SetAttachedLumerak(view);
  io.SetAsyncEnabled(true);
  io.LoadFromStream(held.get());
  ASSERT_TRUE(held->WaitHeld());
  delete view;
  EXPECT_EQ(io.GetAsyncRunning(), 0);
  held->Release();
  io.WaitThreads(false);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetAttachedLumerak(), nullptr);
  VCRunPosted();
  ASSERT_EQ(kept.GetWidth(), kVCSide + 44);
  TLKBitmap corner(kVCSide, kVCSide, lk24RGB);
  kept.CopyRectTo(&corner, 0, 0, 0, 0, kVCSide, kVCSide);
  EXPECT_TRUE(heldkit::Same(corner, VCLoaded()));
}

// A second component on the view reads the picture only once the first
// one's worker has loaded it: the ASCII art, the prints and their preview
// are made from the whole loaded picture, the options dialog waits too, and
// so does another view copying the picture.
TEST(ViewChangesUnderAWorker, ASecondComponentWaitsForTheFirstOnesLoad) {
  iokit::TempDir dir;
  struct Row {
    const char* Name;
    std::function<void(TLumerakIO& Second, TLumerakView& View)> Act;
  };
  // A white 300 x 300 page; after the print, more colours than a handful
  // show that the noise was printed, not the small green picture before
  // the load.
  auto page = std::make_shared<TBitmap>(300, 300, pf24bit);
  const auto whitePage = [page] {
    page->GetCanvas()->GetBrush()->SetColor(clWhite);
    page->GetCanvas()->FillRect(TRect{0, 0, 300, 300});
  };
  const Row rows[] = {
      {"SaveToText, ASCII art",
       [&](TLumerakIO& io, TLumerakView&) {
         io.SaveToText(dir.File("art.txt"), lkftPNG, lktfASCIIArt);
         TLumerakIO alone;
         alone.SetAttachedLKBitmap(&VCLoaded());
         alone.SaveToText(dir.File("loaded.txt"), lkftPNG, lktfASCIIArt);
         EXPECT_EQ(iokit::ReadAll(dir.File("art.txt")), iokit::ReadAll(dir.File("loaded.txt")))
             << "the art of the loaded picture";
       }},
      {"PrintImage",
       [&](TLumerakIO& io, TLumerakView&) {
         whitePage();
         io.PrintImage(page->GetCanvas(), 0, 0, 0, 0, lkvpTOP, lkhpLEFT, lksFITTOPAGE, 0, 0, 1);
         EXPECT_GT(heldkit::Colours(*page), 200u);
       }},
      {"PrintImagePos",
       [&](TLumerakIO& io, TLumerakView&) {
         whitePage();
         io.PrintImagePosEx(page->GetCanvas(), 100, 100, 0, 0, 2.5, 2.5, 1);
         EXPECT_GT(heldkit::Colours(*page), 200u);
       }},
      {"PreviewPrintImage",
       [&](TLumerakIO& io, TLumerakView&) {
         TPrinter printer;
         printer.SetOutputFileName("/dev/null");
         printer.SetResolution(100);
         printer.SetPaperSizeMM(215.9, 279.4);
         TBitmap preview;
         io.PreviewPrintImage(&preview, 175, 400, &printer, 0, 0, 0, 0, lkvpTOP, lkhpLEFT, lksFITTOPAGE, 0, 0, 1);
         EXPECT_GT(heldkit::Colours(preview), 200u);
       }},
      {"DoPreviews", [&](TLumerakIO& io, TLumerakView&) { io.DoPreviews(PreviewPage(ppAUTO)); }},
      {"another view's Assign",
       [&](TLumerakIO&, TLumerakView& view) {
         TLumerakView copy;
         copy.Assign(&view);
         EXPECT_TRUE(heldkit::Same(*copy.GetLKBitmap(), VCLoaded()));
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    auto held = heldkit::HeldSource(VCLoadedPng());
    TLumerakView view;
    view.GetLKBitmap()->Allocate(12, 12, lk24RGB);
    view.GetLKBitmap()->Fill(static_cast<double>(0x00C800));
    heldkit::ReleaseOnViewNews(view, *held);
    TLumerakIO first, second;
    first.SetAttachedLumerak(&view);
    second.SetAttachedLumerak(&view);
    first.SetAsyncEnabled(true);
    first.LoadFromStream(held.get());
    ASSERT_TRUE(held->WaitHeld());
    r.Act(second, view);
    EXPECT_EQ(first.GetAsyncRunning(), 0) << "the call returned while the other component's worker still loaded";
    held->Release();
    first.WaitThreads(false);
    EXPECT_FALSE(first.GetAborted()) << first.GetAbortReason();
    VCRunPosted();
    first.SetAttachedLumerak(nullptr);
    second.SetAttachedLumerak(nullptr);
  }
}
