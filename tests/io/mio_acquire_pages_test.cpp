// The multi-image component's acquisition over a stand-in scanner layer:
// where the pages go and in what order, the records the layer fills, the
// caller's progress and abort, the failures a caller must see with their
// reasons, pages with unequal resolutions (adjusted once the layer has
// written them, also when entries go in the middle of a scan), the modeless
// scan and the source choice.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkacquirehooks.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "views/lumerakmview.h"

namespace mioacquirepages {

// A page the layer gives: Width x 2 pixels (no picture at all when Width is
// 0) at DpiX x DpiY, which it writes into the record the component hands
// back, after the component has taken the page.
struct ScanPage {
  Integer Width;
  Integer DpiX = 100, DpiY = 100;
};

// A scanner layer standing in for the real one while it lives: both kinds
// of source give Pages, each after a progress report, stopping when the
// abort flag is up; Between runs after each page (the layer's own time
// between pages).
struct PagesLayer {
  TLKAcquireHooks Saved = LKAcquireHooks();
  std::vector<ScanPage> Pages;
  bool Throw = false;
  String LastError;  // the scanner settings' last failure
  std::vector<std::string> Calls;
  int WiaObjects = 0;
  std::function<void(size_t Page)> Between;
  // The modeless scan: its callbacks, kept for the test to call.
  std::function<void(TLKBitmap*, TObject*&)> Picture;
  std::function<void()> Closed;
  TIOParamsVals* OpenRecord = nullptr;
  bool OpenFails = false;
  int CloseCalls = 0;

  explicit PagesLayer(bool Twain = true, bool Wia = true) {
    TLKAcquireHooks& h = LKAcquireHooks();
    h = TLKAcquireHooks();
    h.TWainLastError = [this](TObject*) { return LastError; };
    if (Twain) {
      h.CreateTWainPagesParams = [](TComponent*) { return std::make_unique<TObject>(); };
      h.TWainAcquirePages = [this](TObject*, TProgressRec& Pr, bool, auto OnPage, TComponent*) {
        return Scan("twain", Pr, OnPage);
      };
      h.TWainAcquireOpen = [this](TObject*, TIOParamsVals* Record, TComponent*, bool, auto OnPicture,
                                  auto OnClosed) -> void* {
        Calls.push_back("open");
        if (OpenFails) return nullptr;
        OpenRecord = Record;
        Picture = std::move(OnPicture);
        Closed = std::move(OnClosed);
        return this;
      };
      h.TWainAcquireClose = [this](void*) { ++CloseCalls; };
    }
    if (Wia) {
      h.CreateWIAParams = [this](TComponent*) {
        ++WiaObjects;
        return std::make_unique<TObject>();
      };
      h.WiaAcquirePages = [this](TObject*, TProgressRec& Pr, auto OnPage) { return Scan("wia", Pr, OnPage); };
    }
  }
  ~PagesLayer() { LKAcquireHooks() = Saved; }

  // Gives page P to a page callback and then writes its resolution into
  // the record handed back.
  static void Give(const ScanPage& P, const std::function<void(TLKBitmap*, TObject*&)>& OnPage) {
    TLKBitmap B;
    if (P.Width > 0) {
      B.Allocate(P.Width, 2, lk24RGB);
      B.Fill(0x303030);
    }
    TObject* Params = nullptr;
    OnPage(P.Width > 0 ? &B : nullptr, Params);
    if (auto* R = dynamic_cast<TIOParamsVals*>(Params)) {
      R->DPIX = P.DpiX;
      R->DPIY = P.DpiY;
      R->WIDTH = P.Width;
      R->HEIGHT = 2;
    }
  }

  bool Scan(const char* Name, TProgressRec& Pr, const std::function<void(TLKBitmap*, TObject*&)>& OnPage) {
    Calls.push_back(Name);
    if (Throw) throw std::runtime_error("the scanner layer broke");
    size_t given = 0;
    for (size_t i = 0; i < Pages.size(); ++i) {
      if (Pr.OnProgress) Pr.OnProgress(Pr.Sender, Integer(100 * i / Pages.size()));
      if (LKAborted(Pr)) break;
      Give(Pages[i], OnPage);
      ++given;
      if (Between) Between(i);
    }
    return given > 0;
  }
};

// The entries of View as "width@dpiX" (the horizontal resolution of M's
// record), with a "x height" where the height is not 2.
std::vector<std::string> Entries(TLumerakMView& View, TLumerakMIO* M = nullptr) {
  std::vector<std::string> out;
  if (M == nullptr) M = View.GetLumerakMIO();
  for (Integer i = 0; i < View.GetImageCount(); ++i) {
    TLKBitmap B;
    View.CopyToLKBitmap(i, &B);
    std::string e = std::to_string(B.GetWidth());
    if (B.GetHeight() != 2) e += "x" + std::to_string(B.GetHeight());
    out.push_back(e + "@" + std::to_string(M->GetParams(i)->DPIX));
  }
  return out;
}

// A view with two entries there before: 3 and 5 pixels wide (2 high) with
// records of M (the view's own component by default) at 1 dpi.
void TwoEntries(TLumerakMView& View, TLumerakMIO* M = nullptr) {
  if (M == nullptr) M = View.GetLumerakMIO();
  for (Integer Side : {3, 5}) {
    TLKBitmap B(Side, 2, lk24RGB);
    B.Fill(0x101010);
    View.SetLKBitmap(View.AppendImage(), &B);
    M->GetParams(View.GetImageCount() - 1)->DPIX = 1;
  }
}

}  // namespace mioacquirepages

using namespace mioacquirepages;

// The pages go in at the selected entry (at the end with nothing selected)
// in the order the layer gives them, each with a delay of 100 ms and the
// record the layer filled; a page without a picture, or one a handler takes,
// makes no entry. The caller's progress handler hears the scan with the
// component as sender.
TEST(MioAcquirePages, PagesGoInInOrderWithTheRecordsTheLayerFilled) {
  struct Row {
    const char* Name;
    TLKAcquireApi Api;
    Integer Selected;  // -1: nothing
    std::vector<ScanPage> Pages;
    Integer Taken;  // the page width a handler takes (0: none)
    std::vector<std::string> Want;
  };
  const Row rows[] = {
      {"three pages at the selected entry", lkaTWain, 1, {{10, 70, 70}, {11, 80, 80}, {12, 90, 90}}, 0,
       {"3@1", "10@70", "11@80", "12@90", "5@1"}},
      {"appended with nothing selected", lkaWIA, -1, {{10, 70, 70}, {11, 80, 80}}, 0,
       {"3@1", "5@1", "10@70", "11@80"}},
      {"a page without a picture is left", lkaTWain, 0, {{10, 70, 70}, {0}, {12, 90, 90}}, 0,
       {"10@70", "12@90", "3@1", "5@1"}},
      {"a page the handler takes is left", lkaWIA, 0, {{10, 70, 70}, {11, 80, 80}, {12, 90, 90}}, 11,
       {"10@70", "12@90", "3@1", "5@1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    PagesLayer layer;
    layer.Pages = r.Pages;
    TLumerakMView view;
    TwoEntries(view);
    if (r.Selected >= 0)
      view.SetSelectedItem(r.Selected);
    else
      view.Deselect();
    TLumerakMIO* mio = view.GetLumerakMIO();
    std::vector<Integer> heard;
    mio->OnProgress = [&](TObject* Sender, Integer Percent) {
      EXPECT_EQ(Sender, mio);
      heard.push_back(Percent);
    };
    mio->OnAcquireBitmap = [&](TObject*, TLKBitmap* B, bool& Handled) {
      Handled = B != nullptr && B->GetWidth() == r.Taken;
    };
    EXPECT_TRUE(mio->Acquire(r.Api));
    EXPECT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
    EXPECT_EQ(Entries(view), r.Want);
    for (Integer i = 0; i < view.GetImageCount(); ++i)
      if (mio->GetParams(i)->DPIX != 1) EXPECT_EQ(view.GetImageDelayTime(i), 100) << i;
    EXPECT_EQ(heard.size(), r.Pages.size());
    mio->OnProgress = nullptr;
  }
}

// The caller's abort, from its progress or its page handler, stops the
// pages after the current one; what came stays and the acquisition answers
// true, with the caller's stop as the reason.
TEST(MioAcquirePages, TheCallersAbortStopsThePages) {
  for (const bool fromProgress : {true, false}) {
    SCOPED_TRACE(fromProgress ? "from the progress handler" : "from the page handler");
    PagesLayer layer;
    layer.Pages = {{10}, {11}, {12}, {13}};
    TLumerakMView view;
    TLumerakMIO* mio = view.GetLumerakMIO();
    int pages = 0;
    mio->OnAcquireBitmap = [&](TObject*, TLKBitmap*, bool&) {
      if (++pages == 2 && !fromProgress) mio->SetAborted(true);
    };
    mio->OnProgress = [&](TObject*, Integer) {
      if (pages == 2 && fromProgress) mio->SetAborted(true);
    };
    EXPECT_TRUE(mio->Acquire(lkaTWain));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(Entries(view), (std::vector<std::string>{"10@100", "11@100"}));
    EXPECT_TRUE(mio->GetAborted());
  }
}

// An acquisition that brings nothing answers false with a reason the caller
// can read, and leaves the entries; the next one that brings pages clears
// the failure. Only the source asked for is reached.
TEST(MioAcquirePages, NothingAcquiredFailsWithItsReason) {
  struct Row {
    const char* Name;
    bool Twain, Wia;  // the kinds of source the layer has
    TLKAcquireApi Api;
    bool Throw;
    String LastError;
    std::vector<std::string> Calls;  // what reached the layer
    const char* Reason;              // in the abort reason
  };
  const Row rows[] = {
      {"no scanner layer, scanner asked", false, true, lkaTWain, false, "", {}, "no acquisition source"},
      {"no camera layer, camera asked", true, false, lkaWIA, false, "", {}, "no acquisition source"},
      {"a source of no kind", true, true, static_cast<TLKAcquireApi>(7), false, "", {}, "no acquisition source"},
      {"an empty feeder", true, true, lkaTWain, false, "", {"twain"}, "the source delivered no page"},
      {"the scanner's own reason", true, true, lkaTWain, false, "paper jam", {"twain"}, "paper jam"},
      {"a camera is not asked for the scanner's reason", true, true, lkaWIA, false, "paper jam", {"wia"},
       "the source delivered no page"},
      {"a layer that throws", true, true, lkaWIA, true, "", {"wia"}, "the source delivered no page"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    PagesLayer layer(r.Twain, r.Wia);
    layer.Throw = r.Throw;
    layer.LastError = r.LastError;
    TLumerakMView view;
    TwoEntries(view);
    TLumerakMIO* mio = view.GetLumerakMIO();
    // The scanner's settings exist, so that its last failure can be asked.
    mio->GetTWainSettings();
    EXPECT_FALSE(mio->Acquire(r.Api));
    EXPECT_TRUE(mio->GetAborted());
    EXPECT_NE(mio->GetAbortReason().find(r.Reason), String::npos) << mio->GetAbortReason();
    EXPECT_EQ(layer.Calls, r.Calls);
    EXPECT_EQ(view.GetImageCount(), 2);
    if (r.Throw || r.Calls.empty()) continue;
    layer.Pages = {{10}};
    EXPECT_TRUE(mio->Acquire(r.Api));
    EXPECT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
    EXPECT_EQ(view.GetImageCount(), 3);
  }
}

// Pages whose resolutions differ are resampled by the resolution the layer
// writes after handing each over: every page, the last one at the end of
// the scan; a page of equal resolutions stays as it came. An entry gone
// before its page was adjusted (deleted by the program, or the whole view
// closed) is left alone.
TEST(MioAcquirePages, UnequalResolutionsAreAdjustedOncePerPage) {
  struct Row {
    const char* Name;
    std::vector<ScanPage> Pages;
    std::function<void(TLumerakMView*& View, size_t Page)> Between;
    std::vector<std::string> Want;  // with the two entries before, at the end
  };
  const Row rows[] = {
      {"every page", {{4, 200, 100}, {6, 200, 100}, {8, 100, 100}}, nullptr,
       {"3@1", "5@1", "4x4@200", "6x4@200", "8@100"}},
      {"the last page's entry deleted before the end",
       {{4, 200, 100}, {6, 200, 100}},
       [](TLumerakMView*& View, size_t Page) {
         if (Page == 1) View->DeleteImage(View->GetImageCount() - 1);
       },
       {"3@1", "5@1", "4x4@200"}},
      {"the view emptied in the middle", {{4, 200, 100}, {6, 200, 100}},
       [](TLumerakMView*& View, size_t Page) {
         if (Page == 0) View->Clear();
       },
       {"6x4@200"}},
      {"the view closed in the middle", {{4, 200, 100}, {6, 200, 100}},
       [](TLumerakMView*& View, size_t Page) {
         if (Page != 0) return;
         delete View;
         View = nullptr;
       },
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    PagesLayer layer;
    layer.Pages = r.Pages;
    // A component of its own, which outlives the view.
    auto* view = new TLumerakMView();
    TLumerakMIO mio;
    mio.SetAttachedMView(view);
    TwoEntries(*view, &mio);
    view->Deselect();
    mio.AutoAdjustDPI = true;
    if (r.Between) layer.Between = [&](size_t Page) { r.Between(view, Page); };
    EXPECT_TRUE(mio.Acquire(lkaTWain));
    if (view == nullptr) continue;
    EXPECT_EQ(Entries(*view, &mio), r.Want);
    mio.SetAttachedMView(nullptr);
    delete view;
  }
}

// A modeless scan: its record stands ready before the first page, its
// pages are adjusted when the program closes the scan or the layer ends
// it, and a scan that cannot start fails with the layer's reason; one that
// starts clears an earlier failure.
TEST(MioAcquirePages, AModelessScanOpensAdjustsAndEnds) {
  for (const bool layerEnds : {false, true}) {
    SCOPED_TRACE(layerEnds ? "ended by the layer" : "closed by the program");
    PagesLayer layer;
    TLumerakMView view;
    TwoEntries(view);
    view.Deselect();
    TLumerakMIO* mio = view.GetLumerakMIO();
    mio->AutoAdjustDPI = true;
    layer.OpenFails = true;
    layer.LastError = "busy";
    EXPECT_FALSE(mio->AcquireOpen());
    EXPECT_FALSE(mio->IsAcquireOpen());
    EXPECT_TRUE(mio->GetAborted());
    EXPECT_NE(mio->GetAbortReason().find("busy"), String::npos) << mio->GetAbortReason();
    layer.OpenFails = false;
    ASSERT_TRUE(mio->AcquireOpen());
    EXPECT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
    EXPECT_NE(layer.OpenRecord, nullptr);
    PagesLayer::Give({4, 200, 100}, layer.Picture);
    if (layerEnds)
      layer.Closed();
    else
      mio->AcquireClose();
    EXPECT_FALSE(mio->IsAcquireOpen());
    EXPECT_EQ(layer.CloseCalls, layerEnds ? 0 : 1);
    EXPECT_EQ(Entries(view), (std::vector<std::string>{"3@1", "5@1", "4x4@200"}));
  }
}

// The last page of a modeless scan waits for its adjustment while the user
// works on the view: it follows its entry when entries are inserted,
// deleted, moved or swapped, and goes with its entry; the entry that takes
// its old place (here one whose own resolutions differ) keeps its picture.
TEST(MioAcquirePages, AWaitingPageFollowsItsEntry) {
  struct Row {
    const char* Name;
    std::function<void(TLumerakMView&)> Edit;
    std::vector<std::string> Want;
  };
  const Row rows[] = {
      {"left alone", [](TLumerakMView&) {}, {"3@1", "4x4@200", "5@1"}},
      {"an entry before deleted", [](TLumerakMView& V) { V.DeleteImage(0); }, {"4x4@200", "5@1"}},
      {"an entry inserted before", [](TLumerakMView& V) { V.InsertImage(0); }, {"0x0@0", "3@1", "4x4@200", "5@1"}},
      {"an entry inserted at its place", [](TLumerakMView& V) { V.InsertImage(1); }, {"3@1", "0x0@0", "4x4@200", "5@1"}},
      {"its own entry deleted", [](TLumerakMView& V) { V.DeleteImage(1); }, {"3@1", "5@1"}},
      {"its own entry deleted, the first one's resolutions differing",
       [](TLumerakMView& V) {
         TIOParamsVals* first = V.GetLumerakMIO()->GetParams(0);
         first->DPIY = 2;
         first->WIDTH = 3;
         first->HEIGHT = 2;
         V.DeleteImage(1);
       },
       {"3@1", "5@1"}},
      {"moved to the end", [](TLumerakMView& V) { V.MoveImage(1, 9); }, {"3@1", "5@1", "4x4@200"}},
      {"the one before moved past it", [](TLumerakMView& V) { V.MoveImage(0, 2); }, {"4x4@200", "5@1", "3@1"}},
      {"swapped", [](TLumerakMView& V) { V.SwapImages(0, 1); }, {"4x4@200", "3@1", "5@1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    PagesLayer layer;
    TLumerakMView view;
    TwoEntries(view);
    TLumerakMIO* mio = view.GetLumerakMIO();
    // The second entry's record says 1 x 2 dpi: adjusted by it, a picture
    // would be one row high.
    TIOParamsVals* other = mio->GetParams(1);
    other->DPIY = 2;
    other->WIDTH = 5;
    other->HEIGHT = 2;
    view.SetSelectedItem(1);
    mio->AutoAdjustDPI = true;
    ASSERT_TRUE(mio->AcquireOpen());
    PagesLayer::Give({4, 200, 100}, layer.Picture);
    r.Edit(view);
    mio->AcquireClose();
    EXPECT_EQ(Entries(view), r.Want);
  }
}

// The source choice reaches only a layer that has one; the camera object is
// made once and kept.
TEST(MioAcquirePages, TheSourceChoiceNeedsItsLayer) {
  PagesLayer layer;
  TLumerakMIO mio;
  EXPECT_FALSE(mio.SelectAcquireSource(lkaTWain));
  EXPECT_FALSE(mio.SelectAcquireSource(lkaWIA));
  TObject* wia = mio.GetWIAParams();
  ASSERT_NE(wia, nullptr);
  EXPECT_EQ(mio.GetWIAParams(), wia);
  EXPECT_EQ(layer.WiaObjects, 1);
}
