// The component's side of a modeless scan: each picture passes the
// overridable acquisition hook before it reaches the picture, and a scan
// that ends by itself is forgotten through the overridable close hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lkacquirehooks.h"
#include "io/lumerakio.h"

namespace modelessscan {

// A component that notes what its two hooks see.
class TNotingIO : public TLumerakIO {
 public:
  int Closes = 0;
  std::vector<Integer> Widths;
  void TWCloseCallBack() override {
    ++Closes;
    TLumerakIO::TWCloseCallBack();
  }
  void DoAcquireBitmap(TLKBitmap* Bitmap, bool& Handled) override {
    Widths.push_back(Bitmap->GetWidth());
    TLumerakIO::DoAcquireBitmap(Bitmap, Handled);
  }
};

// A scanner layer standing in for the real one while the guard lives: the
// scan it opens keeps the component's two callbacks for the test to call.
struct TFakeScanner {
  TLKAcquireHooks Saved = LKAcquireHooks();
  std::function<void(TLKBitmap*, TObject*&)> Picture;
  std::function<void()> Closed;
  int Opens = 0, CloseCalls = 0;
  TFakeScanner() {
    TLKAcquireHooks& h = LKAcquireHooks();
    if (!h.CreateTWainParams) h.CreateTWainParams = [](TComponent*) { return std::make_unique<TObject>(); };
    h.TWainAcquireOpen = [this](TObject*, TIOParamsVals*, TComponent*, bool, auto OnPicture, auto OnClosed) -> void* {
      ++Opens;
      Picture = std::move(OnPicture);
      Closed = std::move(OnClosed);
      return this;
    };
    h.TWainAcquireClose = [this](void*) { ++CloseCalls; };
  }
  ~TFakeScanner() { LKAcquireHooks() = Saved; }
};

// The component attached to View, adjusting unequal resolutions, with the
// parameters of a file's picture of 3 x 2 pixels at 300 x 150 dpi.
void AttachAdjusting(TNotingIO& IO, iokit::StubView& View) {
  IO.SetAttachedLumerak(&View);
  IO.SetAutoAdjustDPI(true);
  IO.GetIOParams()->SetDpiX(300);
  IO.GetIOParams()->SetDpiY(150);
  IO.GetIOParams()->WIDTH = 3;
  IO.GetIOParams()->HEIGHT = 2;
}

}  // namespace modelessscan

TEST(ModelessScan, PicturesPassTheAcquisitionHookAndTheScansEndIsHeard) {
  modelessscan::TFakeScanner scanner;
  iokit::StubView view(3, 2);
  modelessscan::TNotingIO io;
  io.SetAttachedLumerak(&view);
  ASSERT_TRUE(io.AcquireOpen()) << io.GetAbortReason();
  EXPECT_TRUE(io.IsAcquireOpen());
  EXPECT_FALSE(io.AcquireOpen()) << "one scan at a time";

  // A picture the program's event takes leaves the view's picture alone.
  io.OnAcquireBitmap = [](TObject*, TLKBitmap*, bool& Handled) { Handled = true; };
  TLKBitmap first(5, 4, lk24RGB);
  TObject* params = nullptr;
  scanner.Picture(&first, params);
  EXPECT_EQ(view.Picture.GetWidth(), 3);
  EXPECT_EQ(params, nullptr);
  // Without the event the picture becomes the view's.
  io.OnAcquireBitmap = nullptr;
  TLKBitmap second(7, 6, lk24RGB);
  scanner.Picture(&second, params);
  EXPECT_EQ(view.Picture.GetWidth(), 7);
  EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), 1) << "the view shows the picture";
  EXPECT_EQ(params, io.GetIOParams());
  EXPECT_EQ(io.Widths, (std::vector<Integer>{5, 7}));

  // The scan ends by itself: the component forgets it and may open another.
  scanner.Closed();
  EXPECT_EQ(io.Closes, 1);
  EXPECT_FALSE(io.IsAcquireOpen());
  ASSERT_TRUE(io.AcquireOpen());
  EXPECT_EQ(scanner.Opens, 2);
  io.AcquireClose();
  EXPECT_EQ(scanner.CloseCalls, 1);
  EXPECT_FALSE(io.IsAcquireOpen());
}

// A component that goes closes the scan it opened: the scanner never calls
// back into it.
TEST(ModelessScan, AComponentThatGoesClosesItsScan) {
  modelessscan::TFakeScanner scanner;
  iokit::StubView view(3, 2);
  {
    modelessscan::TNotingIO io;
    io.SetAttachedLumerak(&view);
    ASSERT_TRUE(io.AcquireOpen()) << io.GetAbortReason();
  }
  EXPECT_EQ(scanner.CloseCalls, 1);
}

// A scan is not opened without a view, without a scanner layer, or when
// the scanner does not start; each says why. One that opens clears the
// flag a former failure left.
TEST(ModelessScan, OpeningFailsWithItsReason) {
  struct Row {
    const char* Name;
    bool View, Layer;
    String LastError;
    bool Opens;
    String Reason;
  };
  const std::vector<Row> rows = {
      {"no view", false, true, "", false, ""},
      {"no layer", true, false, "", false, "no scanner layer is available"},
      {"scanner busy", true, true, "busy", false, "the scanner failed: busy"},
      {"scanner silent", true, true, "", false, "the scanner could not be started"},
      {"opens", true, true, "", true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    modelessscan::TFakeScanner scanner;
    TLKAcquireHooks& h = LKAcquireHooks();
    if (!r.Layer) h.TWainAcquireOpen = nullptr;
    if (r.Layer && !r.Opens) h.TWainAcquireOpen = [](TObject*, TIOParamsVals*, TComponent*, bool, auto, auto) -> void* {
      return nullptr;
    };
    h.TWainLastError = [&r](TObject*) { return r.LastError; };
    iokit::StubView view(3, 2);
    modelessscan::TNotingIO io;
    if (r.View) io.SetAttachedLumerak(&view);
    io.SetAbortedWith("left from before");
    EXPECT_EQ(io.AcquireOpen(), r.Opens);
    EXPECT_EQ(io.IsAcquireOpen(), r.Opens);
    if (!r.View) {
      EXPECT_EQ(scanner.Opens, 0);
    } else {
      EXPECT_EQ(io.GetAborted(), !r.Opens);
      EXPECT_EQ(io.GetAbortReason(), r.Reason);
    }
    io.AcquireClose();
    EXPECT_EQ(scanner.CloseCalls, r.Opens ? 1 : 0);
  }
}

// The scanner layer writes a page's resolution into the parameters only
// after the page callback has returned: the adjustment of unequal
// resolutions must use that page's values, never what the parameters held
// before (here a file's 300 x 150 dpi). A page is adjusted (and shown) when
// the next one arrives, so the program's event sees it adjusted, and the
// last one when the scan ends, by itself or closed by the caller, unless
// the adjustment was switched off meanwhile.
TEST(ModelessScan, UnequalResolutionsAreAdjustedByEachPagesOwnValues) {
  enum TEnding { kByItself, kByTheCaller, kAdjustmentOff };
  for (TEnding ending : {kByItself, kByTheCaller, kAdjustmentOff}) {
    SCOPED_TRACE(ending);
    modelessscan::TFakeScanner scanner;
    iokit::StubView view(3, 2);
    modelessscan::TNotingIO io;
    modelessscan::AttachAdjusting(io, view);
    std::vector<Integer> seen;  // the picture's height as each page arrives
    io.OnAcquireBitmap = [&](TObject*, TLKBitmap*, bool&) { seen.push_back(view.Picture.GetHeight()); };
    ASSERT_TRUE(io.AcquireOpen()) << io.GetAbortReason();
    auto page = [&](Integer DpiX, Integer DpiY) {
      TLKBitmap b(40, 20, lk24RGB);
      TObject* params = nullptr;
      scanner.Picture(&b, params);
      auto* p = dynamic_cast<TIOParamsVals*>(params);
      ASSERT_NE(p, nullptr);
      p->SetDpiX(DpiX);
      p->SetDpiY(DpiY);
      p->WIDTH = 40;
      p->HEIGHT = 20;
    };
    page(200, 100);
    page(100, 100);
    page(200, 100);
    EXPECT_EQ(seen, (std::vector<Integer>{2, 40, 20})) << "the first page adjusted, the second at equal resolutions";
    EXPECT_EQ(view.Picture.GetHeight(), 20);
    const auto updates = std::count(view.Calls.begin(), view.Calls.end(), "Update");
    if (ending == kAdjustmentOff) io.SetAutoAdjustDPI(false);
    if (ending == kByItself)
      scanner.Closed();
    else
      io.AcquireClose();
    const bool adjusted = ending != kAdjustmentOff;
    EXPECT_EQ(view.Picture.GetWidth(), 40);
    EXPECT_EQ(view.Picture.GetHeight(), adjusted ? 40 : 20);
    EXPECT_EQ(io.GetIOParams()->DPIY, adjusted ? 200 : 100);
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), updates + (adjusted ? 1 : 0))
        << "the adjusted page is shown";
  }
}

// A scan that brought no page adjusts nothing: the picture from before it
// (a file's, at 300 x 150 dpi) stays as it was, however the scan ends.
TEST(ModelessScan, AScanWithoutPagesLeavesTheOldPicture) {
  for (const bool byItself : {true, false}) {
    SCOPED_TRACE(byItself);
    modelessscan::TFakeScanner scanner;
    iokit::StubView view(3, 2);
    modelessscan::TNotingIO io;
    modelessscan::AttachAdjusting(io, view);
    ASSERT_TRUE(io.AcquireOpen()) << io.GetAbortReason();
    if (byItself)
      scanner.Closed();
    else
      io.AcquireClose();
    EXPECT_FALSE(io.IsAcquireOpen());
    EXPECT_EQ(view.Picture.GetWidth(), 3);
    EXPECT_EQ(view.Picture.GetHeight(), 2);
    EXPECT_EQ(io.GetIOParams()->DPIY, 150);
  }
}

// A page for a component without a picture to take it is left alone.
TEST(ModelessScan, APageWithoutAPictureToTakeItIsLeft) {
  modelessscan::TNotingIO io;
  io.SetLKBitmap(nullptr);
  TLKBitmap b(4, 4, lk24RGB);
  TObject* params = nullptr;
  io.TWMultiCallBack(&b, params);
  EXPECT_EQ(params, nullptr);
  EXPECT_TRUE(io.Widths.empty());
}
