// The single-image view changing its layers and pictures under its own
// transitions, renders and navigator: a pan-zoom (timed, or frame by frame)
// and a navigator go on over the new picture instead of the one freed, and
// a background, box or grip handler that removes or clears layers during a
// render ends that render; the next one draws the layers as the handler
// left them.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics.h"
#include "processing/lktransitions.h"
#include "view_fixture.h"

namespace {

constexpr TRGB kPCBlue{200, 0, 0}, kPCGreen{0, 200, 0}, kPCRed{0, 0, 200};

void PCFill(TLKBitmap* B, Integer W, Integer H, TRGB C) {
  B->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) static_cast<TRGB*>(B->GetScanLine(y))[x] = C;
}

class PictureChangesTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    engine_ = view_->GetTransitionEngine();
    engine_->Clock = [this] { return now_; };
    // No scroll bar comes or goes (a resize would stop a running transition).
    view_->SetScrollBars(ssNone);
  }
  // One timer tick at time T (ms).
  void Tick(DWORD T) {
    now_ = T;
    engine_->GetTimer()->Timer();
  }
  // Layer 0 blue, layer 1 green and current, both W x H.
  TLKLayer* TwoLayers(Integer W, Integer H) {
    PCFill(view_->GetLKBitmap(), W, H, kPCBlue);
    view_->LayersAdd();
    PCFill(view_->GetLKBitmap(), W, H, kPCGreen);
    view_->Update();
    return view_->GetLayer(1);
  }
  TLKTransitionEffects* engine_ = nullptr;
  DWORD now_ = 5000;
};

}  // namespace

// Whatever frees or replaces the current picture while a pan-zoom reads it,
// the pan-zoom's next frame is drawn from the view's picture as it is now.
TEST_F(PictureChangesTest, APanZoomFollowsTheViewsNewPicture) {
  TLKBitmap red;
  PCFill(&red, 300, 200, kPCRed);
  const std::pair<const char*, std::function<void(TLumerakView&)>> acts[] = {
      {"LayersRemove", [](TLumerakView& v) { v.LayersRemove(1); }},
      {"LayersClear", [](TLumerakView& v) { v.LayersClear(); }},
      {"LayersMerge", [](TLumerakView& v) { v.LayersMerge(0, 1, true); }},
      {"SetExternalBitmap", [&](TLumerakView& v) { v.SetExternalBitmap(&red); }},
      {"SetExternalBitmap(nil)", [](TLumerakView& v) { v.SetExternalBitmap(nullptr); }},
  };
  for (const auto& [name, act] : acts) {
    for (const bool timed : {true, false}) {
      SCOPED_TRACE(std::string(name) + (timed ? ", timed" : ", frame by frame"));
      while (view_->GetLayersCount() > 1) view_->LayersRemove(view_->GetLayersCount() - 1);
      view_->SetExternalBitmap(nullptr);
      TwoLayers(300, 200);
      view_->SetTransitionStartRect({0, 0, 300, 200});
      view_->SetTransitionEndRect({100, 50, 200, 150});
      TBitmap start(40, 30, pf24bit), target(40, 30, pf24bit), frame;
      if (timed) {
        view_->PrepareTransition();
        view_->RunTransition(lkttPanZoom, 1000);
        ASSERT_TRUE(view_->GetTransitionRunning());
        Tick(now_ + 100);
      } else {
        view_->PrepareTransitionBitmap(&start, &target, lkttPanZoom);
      }
      act(*view_);
      EXPECT_EQ(engine_->SourceImage, view_->GetLKBitmap());
      TLKBitmap* now = view_->GetLKBitmap();
      const bool shows = now->GetWidth() > 0;
      const TRGB colour = shows ? now->GetPixels_lk24RGB(0, 0) : TRGB{};
      if (timed) {
        ASSERT_TRUE(view_->GetTransitionRunning());
        Tick(now_ + 400);  // a frame read from the picture
        if (shows) EXPECT_EQ(Screen(view_->GetClientWidth() / 2, view_->GetClientHeight() / 2), colour);
        view_->AbortTransition();
      } else {
        view_->CreateTransitionBitmapFrame(500, &frame);
        ASSERT_EQ(frame.GetWidth(), 40);
        const Byte* p = frame.ScanLine(15) + 3 * 20;
        if (shows) EXPECT_EQ((TRGB{p[0], p[1], p[2]}), colour);
      }
    }
  }
  view_->SetExternalBitmap(nullptr);
}

// A handler that draws a layer's box or grips and removes or clears layers
// meanwhile: the render touches no layer it freed and calls no handler with
// one, and the next render draws what is left.
TEST_F(PictureChangesTest, AHandlerThatChangesTheLayersEndsTheRender) {
  enum TWhere { kBoxOfAnotherLayer, kBoxOfTheCurrentLayer, kGrips };
  struct Row {
    const char* Name;
    TWhere Where;
    bool Clear;  // LayersClear instead of removing the layer drawn
  };
  const Row rows[] = {
      {"the box of a layer with a mask layer removes it", kBoxOfAnotherLayer, false},
      {"the box of the current layer, dimmed outside, clears the layers", kBoxOfTheCurrentLayer, true},
      {"a grip of the current layer removes it", kGrips, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Load(100, 80);
    TLKLayer* drawn = TwoLayers(100, 80);
    drawn->BoxVisible = true;
    if (r.Where == kBoxOfAnotherLayer) {
      // A mask layer above it: the layer is rendered through the mask, whose
      // values are put back after the render.
      const Integer m = view_->LayersAdd();
      view_->GetLayer(m)->IsMask = true;
      view_->GetLKBitmap()->Allocate(100, 80, lk8g);
      view_->GetLKBitmap()->Fill(255);
      view_->SetLayersCurrent(0);
      view_->SetLayersDrawBox(true);
    } else if (r.Where == kBoxOfTheCurrentLayer) {
      drawn->DrawOuter = true;
      view_->SetMouseInteract({miMoveLayers});
    } else {
      drawn->Locked = false;
      view_->SetMouseInteract({miResizeLayers});
    }
    Integer calls = 0;
    const auto change = [&](TLKLayer* Layer) {
      if (Layer->PosX != 0) return;  // reads the layer handed over
      ++calls;
      if (r.Clear)
        view_->LayersClear();
      else if (Layer == drawn)
        view_->LayersRemove(1);
    };
    if (r.Where == kGrips)
      view_->OnDrawLayerGrip = [&](TObject*, TBitmap*, TLKLayer* L, Integer, const TRect&) { change(L); };
    else
      view_->OnDrawLayerBox = [&](TObject*, TBitmap*, TLKLayer* L) {
        if (L == drawn) change(L);
      };
    const Integer renders = view_->GetRenderCount();
    view_->PaintNow();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view_->GetLayersCount(), 1);
    EXPECT_TRUE(view_->GetBackBufferDirty()) << "a render made from the old layers stays owed";
    view_->OnDrawLayerBox = nullptr;
    view_->OnDrawLayerGrip = nullptr;
    view_->PaintNow();
    EXPECT_GT(view_->GetRenderCount(), renders + 1);
    EXPECT_FALSE(Back(view_->XBmp2Scr(50), view_->YBmp2Scr(40)) == kPCGreen) << "the removed layer is not shown";
    EXPECT_EQ(Back(view_->XBmp2Scr(50), view_->YBmp2Scr(40)), view_->GetLKBitmap()->GetPixels_lk24RGB(50, 40));
    view_->SetMouseInteract({});
    view_->SetLayersDrawBox(false);
  }
}

// A background handler that removes the layer about to be drawn over it, or
// another one: the render reads no layer it freed, draws no layer past the
// end of the list, and leaves the buffer owed; the next render draws what is
// left.
TEST_F(PictureChangesTest, ABackgroundHandlerThatChangesTheLayersEndsTheRender) {
  const struct {
    const char* Name;
    Integer Removed;
    bool Mask;  // a mask layer over the first layer
  } rows[] = {
      {"removes the first layer, about to be drawn", 0, false},
      {"removes the layer above it", 1, false},
      {"removes the first layer, drawn through a mask", 0, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    while (view_->GetLayersCount() > 1) view_->LayersRemove(view_->GetLayersCount() - 1);
    // The view is larger than the layers: the background is drawn.
    Load(100, 80);
    TwoLayers(100, 80);
    if (r.Mask) {
      view_->LayersInsert(1);
      view_->GetLayer(1)->IsMask = true;
      PCFill(view_->GetLayer(1)->Bitmap, 100, 80, kPCRed);
      view_->GetLayer(1)->Bitmap->ConvertToPixelFormat(lk8g);
      view_->Update();
    }
    Integer calls = 0;
    view_->OnDrawBackground = [&](TObject*, TCanvas*, TRect, bool&) {
      if (calls++ == 0) view_->LayersRemove(r.Removed);
    };
    view_->PaintNow();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view_->GetLayersCount(), 1);
    EXPECT_TRUE(view_->GetBackBufferDirty()) << "a render made from the old layers stays owed";
    view_->OnDrawBackground = nullptr;
    const Integer renders = view_->GetRenderCount();
    view_->PaintNow();
    EXPECT_GT(view_->GetRenderCount(), renders);
    EXPECT_EQ(Back(view_->XBmp2Scr(50), view_->YBmp2Scr(40)), view_->GetLKBitmap()->GetPixels_lk24RGB(50, 40));
  }
}

// A view in no window renders itself only into a transition's frame: a
// background or box handler that changes the layers ends that render too,
// and is called no more in it.
TEST_F(PictureChangesTest, AHandlerThatChangesTheLayersEndsACaptureInNoWindow) {
  const struct {
    const char* Name;
    bool Box;
  } rows[] = {
      {"the background handler adds a layer", false},
      {"the first layer's box handler adds a layer", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TLumerakView alone;
    // Smaller than the client area: the background is drawn.
    PCFill(alone.GetLKBitmap(), 40, 30, kPCBlue);
    alone.LayersAdd();
    PCFill(alone.GetLKBitmap(), 40, 30, kPCGreen);
    alone.Update();
    ASSERT_GT(alone.GetClientWidth(), 40);
    Integer calls = 0;
    const auto change = [&] {
      if (calls++ == 0) alone.LayersAdd();
    };
    if (r.Box) {
      for (Integer i = 0; i < 2; ++i) alone.GetLayer(i)->BoxVisible = true;
      alone.SetLayersDrawBox(true);
      alone.OnDrawLayerBox = [&](TObject*, TBitmap*, TLKLayer*) { change(); };
    } else {
      alone.OnDrawBackground = [&](TObject*, TCanvas*, TRect, bool&) { change(); };
    }
    alone.PrepareTransition();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(alone.GetLayersCount(), 3);
    alone.OnDrawLayerBox = nullptr;
    alone.OnDrawBackground = nullptr;
  }
}

// The navigator shows the view's current picture whatever replaces or frees
// the one it showed: it paints the picture the view has now, never the one
// freed.
TEST_F(PictureChangesTest, TheNavigatorFollowsTheViewsCurrentPicture) {
  TLKBitmap red;
  PCFill(&red, 120, 90, kPCRed);
  TMemoryStream layersFile;
  {
    TLumerakView other;
    PCFill(other.GetLKBitmap(), 60, 40, kPCBlue);
    other.LayersAdd();
    PCFill(other.GetLKBitmap(), 30, 20, kPCRed);
    other.LayersSaveToStream(&layersFile, -1);
  }
  const std::pair<const char*, std::function<void(TLumerakView&)>> acts[] = {
      {"LayersRemove of the current layer", [](TLumerakView& v) { v.LayersRemove(1); }},
      {"LayersClear", [](TLumerakView& v) { v.LayersClear(); }},
      {"LayersMerge", [](TLumerakView& v) { v.LayersMerge(0, 1, true); }},
      {"SetExternalBitmap", [&](TLumerakView& v) { v.SetExternalBitmap(&red); }},
      {"SetExternalBitmap(nil) after an outside bitmap",
       [&](TLumerakView& v) {
         v.SetExternalBitmap(&red);
         v.SetExternalBitmap(nullptr);
       }},
      {"another current layer", [](TLumerakView& v) { v.SetLayersCurrent(0); }},
      {"a layers file",
       [&](TLumerakView& v) {
         layersFile.SetPosition(0);
         ASSERT_TRUE(v.LayersLoadFromStream(&layersFile));
       }},
  };
  TLumerakView nav;
  nav.SetParentWindow(&form_);
  nav.SetBounds(500, 0, 200, 160);
  for (const auto& [name, act] : acts) {
    SCOPED_TRACE(name);
    while (view_->GetLayersCount() > 1) view_->LayersRemove(view_->GetLayersCount() - 1);
    view_->SetExternalBitmap(nullptr);
    TwoLayers(300, 200);
    view_->SetNavigator(&nav);
    act(*view_);
    EXPECT_EQ(nav.GetLKBitmap(), view_->GetLKBitmap());
    nav.Update();
    nav.PaintNow();
    TLKBitmap* now = view_->GetLKBitmap();
    if (now->GetWidth() > 0) {
      const TLKViewGeometry& g = nav.GetGeometry();
      EXPECT_EQ(nav.GetBackBufferLK()->GetPixels_lk24RGB(g.OffX + g.DW / 2, g.OffY + g.DH / 2),
                now->GetPixels_lk24RGB(now->GetWidth() / 2, now->GetHeight() / 2));
    }
    view_->SetNavigator(nullptr);
  }
  view_->SetExternalBitmap(nullptr);
}
