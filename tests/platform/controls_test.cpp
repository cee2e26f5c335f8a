// Window controls: geometry from create parameters and metrics, the size
// message, window re-creation, the paint pump and the retained client image,
// messages sent and posted (also from other threads), parents and children,
// and the timer.
#include "platform/controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "tests/common/env_kit.h"

namespace {

// A custom control whose styles the test chooses; it records the messages
// and paints it gets.
class TProbe : public TCustomControl {
 public:
  // Style and ExStyle are OR-ed into the create parameters. Redraw false strips CS_HREDRAW and
  // CS_VREDRAW from the class style. All three are read only when CreateParams runs, so changing
  // FExStyle on a live window has no effect until it is re-created.
  explicit TProbe(DWORD Style = 0, DWORD ExStyle = 0, bool Redraw = true)
      : FStyle(Style), FExStyle(ExStyle), FRedraw(Redraw) {}
  // Sets the caller's flag after the probe is gone, so a test can see that a parent or a delete
  // really freed it without touching the freed object.
  ~TProbe() override { if (Destroyed) *Destroyed = true; }

  // Messages and Params run in step: one entry each per message in the WM_USER to CM_BASE range,
  // in the order the probe handled them.
  std::vector<Cardinal> Messages;
  std::vector<WPARAM> Params;
  // Width comes from the low word of LParam and height from the high word, so each entry is the
  // client size the window reported.
  std::vector<TSize> Sizes;       // from WM_SIZE
  std::vector<TRect> PaintClips;  // canvas clip during each Paint
  // One handled scroll message: Code is the low word of WParam and Pos the high word. The
  // defaulted comparison lets whole vectors of these be compared in one expectation.
  struct Scroll {
    Cardinal Msg;
    Word Code, Pos;
    LPARAM From = 0;  // 0: the control's own bar
    bool operator==(const Scroll&) const = default;
  };
  std::vector<Scroll> Scrolls;  // WM_HSCROLL and WM_VSCROLL
  // When false, the probe only records scroll messages and the bar's thumb stays put. The tests
  // rely on this to tell a reported position apart from a moved thumb.
  bool ThumbFollows = false;    // the control moves its thumb where the bar says
  // Makes Paint throw after it has recorded its clip, so a failed paint still shows up in
  // PaintClips.
  bool PaintThrows = false;
  // Not owned: it points at a flag in the test and is written only by the destructor.
  bool* Destroyed = nullptr;
  DWORD FStyle, FExStyle;
  bool FRedraw;
  // The default clNone paints nothing, so the pixels show only what the erase and earlier drawings
  // left.
  TColor PaintColor = clNone;  // fills the clip in Paint when set

 protected:
  // The base parameters come first and the probe's bits are OR-ed on top. Styles can be added this
  // way but never removed, except the two redraw class styles.
  void CreateParams(TCreateParams& Params) override {
    TCustomControl::CreateParams(Params);
    Params.Style |= FStyle;
    Params.ExStyle |= FExStyle;
    if (!FRedraw) Params.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
  }
  // User-range messages never reach the base class. Each is answered with WParam + 1, so the
  // result of Perform proves the probe handled it: Perform(WM_USER + 3, 30, 0) answers 31.
  void WndProc(TMessage& M) override {
    if (M.Msg >= WM_USER && M.Msg < CM_BASE) {
      Messages.push_back(M.Msg);
      Params.push_back(M.WParam);
      M.Result = static_cast<LRESULT>(M.WParam) + 1;
      return;
    }
    // WM_SIZE is only recorded here and then falls through to the base handler like any other
    // message.
    if (M.Msg == WM_SIZE) Sizes.push_back(TSize{LOWORD(M.LParam), HIWORD(M.LParam)});
    // Scroll messages return without reaching the base handler. The thumb moves only if
    // ThumbFollows asks for it, with the position the bar reported and redraw on.
    if (M.Msg == WM_HSCROLL || M.Msg == WM_VSCROLL) {
      Scrolls.push_back({M.Msg, LOWORD(M.WParam), HIWORD(M.WParam), M.LParam});
      if (ThumbFollows) SetScrollPos(M.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, HIWORD(M.WParam), true);
      return;
    }
    // Every message not answered above goes to the base class. That includes WM_SIZE, WM_PAINT and
    // WM_ERASEBKGND.
    TCustomControl::WndProc(M);
  }
  // The clip is taken before anything can throw, so each entry is the rectangle the pump asked to
  // be painted.
  void Paint() override {
    PaintClips.push_back(GetCanvas()->GetClipRect());
    if (PaintThrows) throw std::runtime_error("paint failed");
    // The fill uses the clip, so only the invalid part changes colour.
    if (PaintColor != clNone) {
      GetCanvas()->GetBrush()->SetColor(PaintColor);
      GetCanvas()->FillRect(GetCanvas()->GetClipRect());
    }
  }
};

// Clears every metric override when the scope ends, also when an ASSERT leaves a test early, so
// the next test reads the default metrics.
struct MetricsScope {
  ~MetricsScope() { ClearSystemMetricsOverrides(); }
};

// Reads through the control's canvas, which draws into the retained client image rather than onto
// the screen.
TColor SurfacePixel(TCustomControl& c, Integer x, Integer y) { return c.GetCanvas()->GetPixel(x, y); }

// The Qt bar that shows a control's own scroll bar of that orientation.
QScrollBar* BarWidget(TControl& c, Qt::Orientation o) {
  // Only direct children count, so a bar that belongs to a child control's peer is never returned.
  // The first bar with the right orientation wins, and nullptr means no bar of that orientation
  // was ever made.
  for (QScrollBar* bar : c.GetPeer()->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
    if (bar->orientation() == o) return bar;
  return nullptr;
}

// A plain windowed control with the frame styles the test chooses.
class TFrameProbe : public TWinControl {
 public:
  // Unlike TProbe it is a TWinControl with no Paint of its own, so a grabbed image shows only the
  // frame and the control's colour.
  TFrameProbe(DWORD Style, DWORD ExStyle) : FStyle(Style), FExStyle(ExStyle) {}
  DWORD FStyle, FExStyle;

 protected:
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    Params.Style |= FStyle;
    Params.ExStyle |= FExStyle;
  }
};

// Counts the paint events Qt delivers to a widget.
struct PaintCounter : QObject {
  // Counts every paint event, including ones Qt makes on its own, so tests compare against a value
  // read just before.
  int Paints = 0;
  // Returning false lets the widget still get the event; the filter only observes.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
  // Lets Qt run until a paint event beyond Before arrived.
  bool WaitBeyond(int Before) {
    // Polls in 20 ms slices for at most 5 s. A missing paint makes the function return false and
    // the expectation fail, rather than hang.
    QElapsedTimer clock;
    clock.start();
    while (Paints <= Before && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Paints > Before;
  }
};

// System colour constants go through ColorToRGB first, then split into channels, so they compare
// with grabbed pixels.
QColor SysRgb(TColor c) {
  const TColor v = ColorToRGB(c);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

}  // namespace

// The client rectangle always starts at 0, 0. The frame only shrinks it and moves its place inside
// the outer rectangle. With WS_BORDER and WS_EX_CLIENTEDGE, edge 2 and border 1 give 3 per side:
// 100 - 6 = 94 and 80 - 6 = 74, at offset 3, 3.
TEST(Controls, ClientAreaIsTheOuterBoundsLessTheFrameOfTheStyles) {
  MetricsScope restore;
  struct Case {
    DWORD style, exStyle;
    Integer edge, border;
    TRect client;     // expected client rect of a 100 x 80 control
    TPoint offset;    // where it starts in the outer rectangle
  };
  // With the injected edge of 3, the client edge alone takes 3 per side: 100 - 6 = 94 and 80 - 6 =
  // 74.
  const Case cases[] = {
      {0, WS_EX_CLIENTEDGE, 2, 1, {0, 0, 96, 76}, {2, 2}},
      {0, WS_EX_CLIENTEDGE, 3, 1, {0, 0, 94, 74}, {3, 3}},  // injected edge metric
      {WS_BORDER, 0, 2, 1, {0, 0, 98, 78}, {1, 1}},
      {WS_BORDER, WS_EX_CLIENTEDGE, 2, 1, {0, 0, 94, 74}, {3, 3}},
      {0, 0, 2, 1, {0, 0, 100, 80}, {0, 0}},
  };
  // The overrides are set before each probe exists, so its geometry is worked out with them.
  for (const Case& c : cases) {
    SetSystemMetricsOverride(SM_CXEDGE, c.edge);
    SetSystemMetricsOverride(SM_CYEDGE, c.edge);
    SetSystemMetricsOverride(SM_CXBORDER, c.border);
    SetSystemMetricsOverride(SM_CYBORDER, c.border);
    TProbe p(c.style, c.exStyle);
    // Left 5 and Top 6 do not move the client rectangle, which stays at 0, 0.
    p.SetBounds(5, 6, 100, 80);
    EXPECT_EQ(p.GetClientRect(), c.client) << "style " << c.style << " ex " << c.exStyle << " edge " << c.edge;
    EXPECT_EQ(p.GetClientOffset(), c.offset);
    // The retained image is exactly the client size, so it resizes with every frame or bounds
    // change.
    EXPECT_EQ(p.GetSurface()->GetWidth(), c.client.Right);
    EXPECT_EQ(p.GetSurface()->GetHeight(), c.client.Bottom);
  }
}

// With the default edge of 2, a 50 x 40 control has a client area of 50 - 4 by 40 - 4, that is 46
// x 36.
TEST(Controls, SizeMessageIsSentSynchronouslyWhenTheClientSizeChanges) {
  TProbe p(0, WS_EX_CLIENTEDGE);
  p.SetBounds(0, 0, 50, 40);
  // Without a window there is nothing to send a WM_SIZE to, even though the bounds changed.
  EXPECT_TRUE(p.Sizes.empty()) << "no window yet, no size message";
  p.HandleNeeded();
  ASSERT_EQ(p.Sizes.size(), 1u) << "a new window learns its size";
  EXPECT_EQ(p.Sizes[0], (TSize{46, 36}));

  // A pure move keeps the client size, so no second WM_SIZE is sent.
  p.SetBounds(10, 10, 50, 40);  // moved only
  EXPECT_EQ(p.Sizes.size(), 1u);
  // The message arrives before SetBounds returns, even though Qt delays resizing hidden widgets.
  p.SetBounds(10, 10, 60, 40);  // the control is hidden: Qt would defer this
  ASSERT_EQ(p.Sizes.size(), 2u);
  EXPECT_EQ(p.Sizes[1], (TSize{56, 36}));
  EXPECT_EQ(p.GetSurface()->GetWidth(), 56);

  // A negative width clamps to 0, and the client width clamps too: 0 - 4 is reported as 0, not -4.
  p.SetBounds(10, 10, -5, 40);
  EXPECT_EQ(p.GetWidth(), 0);
  EXPECT_EQ(p.GetClientWidth(), 0) << "a frame wider than the control leaves no client area";
}

// The generation counts windows created: 0 before the first, then up by one on each re-creation.
TEST(Controls, RecreateCountsGenerationsAndReadsTheParametersAgain) {
  TProbe p;
  p.SetBounds(0, 0, 30, 20);
  // RecreateWnd on a control with no window neither creates one nor counts.
  p.RecreateWnd();
  EXPECT_EQ(p.GetHandleGeneration(), 0) << "nothing to re-create before the window exists";
  EXPECT_FALSE(p.HandleAllocated());

  p.HandleNeeded();
  EXPECT_EQ(p.GetHandleGeneration(), 1);
  EXPECT_EQ(p.GetClientWidth(), 30);

  // Only the field changes; CreateParams is not run again until the window is re-created.
  p.FExStyle = WS_EX_CLIENTEDGE;
  p.HandleNeeded();  // the window exists: no new parameters
  EXPECT_EQ(p.GetHandleGeneration(), 1);
  EXPECT_EQ(p.GetClientWidth(), 30);
  p.RecreateWnd();
  EXPECT_EQ(p.GetHandleGeneration(), 2);
  EXPECT_TRUE(p.GetWindowParams().ExStyle & WS_EX_CLIENTEDGE);
  // The new client edge takes 2 per side: 30 - 4 = 26 wide and 20 - 4 = 16 high. The re-created
  // window reports this in a WM_SIZE.
  EXPECT_EQ(p.GetClientWidth(), 26);
  EXPECT_EQ(p.Sizes.back(), (TSize{26, 16})) << "the frame change resized the client area";
}

// A window's first paint covers its whole client area; later paints cover the union of what was
// invalidated since the last pump.
TEST(Controls, InvalidRectanglesArePaintedOnceByThePump) {
  TProbe p;
  p.SetBounds(0, 0, 40, 30);
  p.HandleNeeded();
  // Without this flush, the new window's full-area paint would merge with the rectangles below.
  ProcessPendingPaints();  // the new window's first paint
  ASSERT_EQ(p.PaintClips.size(), 1u);
  EXPECT_EQ(p.PaintClips[0], (TRect{0, 0, 40, 30}));

  p.InvalidateRect(TRect{2, 3, 5, 6});
  p.InvalidateRect(TRect{10, 1, 12, 4});
  // Clipped to the client area this is 35, 25, 40, 30. The union of all three is left 2, top 1,
  // right 40, bottom 30.
  p.InvalidateRect(TRect{35, 25, 90, 90});  // cut to the client area
  EXPECT_EQ(p.GetInvalidRect(), (TRect{2, 1, 40, 30}));
  ProcessPendingPaints();
  ASSERT_EQ(p.PaintClips.size(), 2u);
  EXPECT_EQ(p.PaintClips[1], (TRect{2, 1, 40, 30})) << "one paint, clipped to the union";
  // During the paint the clip was the union. Afterwards it is back to the whole client area, so
  // canvas drawing is not cut short.
  EXPECT_EQ(p.GetCanvas()->GetClipRect(), (TRect{0, 0, 40, 30})) << "the clip ends with the paint";

  // After a pump the invalid area is empty, so Update has nothing to paint.
  ProcessPendingPaints();
  p.Update();
  EXPECT_EQ(p.PaintClips.size(), 2u) << "nothing pending, nothing painted";

  // Repaint paints without waiting for the pump, while the invalid area is empty.
  p.Repaint();
  EXPECT_EQ(p.PaintClips.size(), 3u) << "Repaint paints at once";
}

// Rectangles with no area, turned over or wholly outside the client area add nothing. Each real
// one widens the single invalid rectangle to the smallest rectangle that holds them all.
TEST(Controls, InvalidRectanglesGatherIntoOneAndEmptyOnesAddNothing) {
  // A 40 x 30 client area; each row invalidates its rectangles in order.
  struct Case {
    const char* name;
    std::vector<TRect> rects;
    TRect invalid;
  };
  const std::vector<Case> cases = {
      {"no width", {{5, 5, 5, 9}}, {}},
      {"no height", {{5, 5, 9, 5}}, {}},
      {"turned over", {{9, 5, 5, 9}, {5, 9, 9, 5}}, {}},
      {"outside", {{50, 5, 60, 9}, {5, -9, 9, -1}}, {}},
      {"an empty one after a real one", {{1, 2, 3, 4}, {5, 5, 5, 9}}, {1, 2, 3, 4}},
      {"the later one left of and above the first", {{20, 10, 30, 25}, {2, 3, 5, 6}}, {2, 3, 30, 25}},
      {"the later one right of and below the first", {{2, 3, 5, 6}, {20, 10, 30, 25}}, {2, 3, 30, 25}},
      {"one inside the other", {{2, 3, 30, 25}, {5, 6, 7, 8}}, {2, 3, 30, 25}},
  };
  // Each row gets a fresh probe whose first full paint is flushed, so the invalid area starts
  // empty and PaintClips holds one entry.
  for (const Case& c : cases) {
    TProbe p;
    p.SetBounds(0, 0, 40, 30);
    p.HandleNeeded();
    ProcessPendingPaints();
    for (const TRect& r : c.rects) p.InvalidateRect(r);
    EXPECT_EQ(p.GetInvalidRect(), c.invalid) << c.name;
    ProcessPendingPaints();
    // An empty union makes the pump paint nothing, so only the first paint is counted.
    EXPECT_EQ(p.PaintClips.size(), c.invalid == TRect{} ? 1u : 2u) << c.name;
  }
}

// The erase fills the invalid area with the control's colour before Paint runs, and leaves
// everything else in the retained image alone.
TEST(Controls, PaintErasesOnlyInsideTheInvalidRectangle) {
  TProbe p;
  p.SetColor(clRed);
  p.SetBounds(0, 0, 20, 10);
  // With no window yet, Repaint neither paints nor erases.
  p.Repaint();
  EXPECT_TRUE(p.PaintClips.empty()) << "no window, nothing to paint";
  p.HandleNeeded();
  p.Repaint();
  // The bottom-right pixel of the 20 x 10 area is red, so the erase covered the whole client area.
  EXPECT_EQ(SurfacePixel(p, 19, 9), clRed);
  // SetColor marks the whole area invalid. The pump repaints it blue, and the next SetColor plus
  // Update erase it again in lime.
  p.SetColor(clBlue);  // invalidates everything
  ProcessPendingPaints();
  p.SetColor(clLime);
  p.Update();
  EXPECT_EQ(SurfacePixel(p, 0, 0), clLime);

  // This yellow is drawn outside any paint, straight into the retained image.
  p.GetCanvas()->GetBrush()->SetColor(clYellow);
  p.GetCanvas()->FillRect(TRect{0, 0, 20, 10});
  p.InvalidateRect(TRect{5, 5, 7, 7});
  p.Update();
  // The rectangle's right and bottom edges are exclusive, so pixels 5 and 6 are erased to lime
  // while 7 and 4 stay yellow.
  EXPECT_EQ(SurfacePixel(p, 5, 5), clLime);
  EXPECT_EQ(SurfacePixel(p, 6, 6), clLime);
  EXPECT_EQ(SurfacePixel(p, 7, 7), clYellow) << "outside the invalid rectangle the image is kept";
  EXPECT_EQ(SurfacePixel(p, 4, 5), clYellow);
  // The erase uses its own colour and does not change the brush the canvas holds.
  EXPECT_EQ(p.GetCanvas()->GetBrush()->GetColor(), clYellow) << "erasing leaves the canvas brush alone";
}

// Without the redraw class styles, growing invalidates only the strip the new size uncovers; the
// old pixels are kept.
TEST(Controls, GrowingWithoutRedrawStylesInvalidatesOnlyTheUncoveredStrip) {
  TProbe p(0, 0, /*Redraw=*/false);
  p.SetBounds(0, 0, 50, 40);
  p.HandleNeeded();
  ProcessPendingPaints();
  p.SetBounds(0, 0, 70, 40);
  // Growing from 50 to 70 wide uncovers x 50 to 70 over the whole height of 40.
  EXPECT_EQ(p.GetInvalidRect(), (TRect{50, 0, 70, 40}));
  ProcessPendingPaints();
  p.SetBounds(0, 0, 60, 30);
  EXPECT_EQ(p.GetInvalidRect(), (TRect{})) << "shrinking uncovers nothing";

  // The default probe keeps CS_HREDRAW and CS_VREDRAW, so a shrink still invalidates the whole new
  // area.
  TProbe q;  // with the redraw styles every size change repaints it all
  q.SetBounds(0, 0, 50, 40);
  q.HandleNeeded();
  ProcessPendingPaints();
  q.SetBounds(0, 0, 60, 30);
  EXPECT_EQ(q.GetInvalidRect(), (TRect{0, 0, 60, 30}));
}

// From 50 x 40 to 70 x 60 without redraw, the right strip 50, 0, 70, 60 and the bottom strip 0,
// 40, 70, 60 unite to the whole area. From 50 x 40 to 40 x 60 only the bottom strip remains.
TEST(Controls, SizeChangesInvalidateByTheRedrawStyles) {
  // Rows: redraw class styles, the size before and after (Width, Height in
  // Right, Bottom of a rectangle at 0, 0), the rectangle left invalid.
  struct Case {
    bool redraw;
    TSize from, to;
    TRect invalid;
  };
  const Case cases[] = {
      {false, {50, 40}, {50, 60}, {0, 40, 50, 60}},  // taller only: the strip below
      {false, {50, 40}, {70, 60}, {0, 0, 70, 60}},   // both strips
      {false, {50, 40}, {40, 60}, {0, 40, 40, 60}},
      {true, {50, 40}, {60, 40}, {0, 0, 60, 40}},  // wider only: all of it
      {true, {50, 40}, {50, 30}, {0, 0, 50, 30}},  // lower only: all of it
      {true, {50, 40}, {50, 40}, {}},
  };
  for (const Case& c : cases) {
    TProbe p(0, 0, c.redraw);
    p.SetBounds(0, 0, c.from.cx, c.from.cy);
    p.HandleNeeded();
    ProcessPendingPaints();
    // The move to 5, 5 adds no invalid area, as the last row shows: the same size with redraw
    // styles leaves nothing invalid.
    p.SetBounds(5, 5, c.to.cx, c.to.cy);
    EXPECT_EQ(p.GetInvalidRect(), c.invalid) << c.redraw << " " << c.to.cx << "x" << c.to.cy;
  }
}

// Canvas drawing with no paint pending goes straight into the retained image, and the peer shows
// that image inside the control's frame.
TEST(Controls, CanvasDrawingOutsidePaintShowsOnTheScreen) {
  TWinControl form;
  form.SetBounds(0, 0, 120, 90);
  QWidget window;
  form.SetParentWindow(&window);
  // Created with new because the form owns it after SetParent and frees it with itself.
  auto* p = new TProbe(0, WS_EX_CLIENTEDGE);
  p->SetParent(&form);
  p->SetBounds(10, 20, 60, 40);
  p->SetColor(clWhite);
  window.resize(120, 90);
  window.show();
  p->HandleNeeded();
  ProcessPendingPaints();

  TCanvas* canvas = p->GetCanvas();
  canvas->GetBrush()->SetColor(clRed);
  // The fill's right and bottom edges are exclusive, so it covers x 3 to 7 and y 4 to 8.
  canvas->FillRect(TRect{3, 4, 8, 9});  // no paint pending: straight into the image
  EXPECT_EQ(p->GetInvalidRect(), (TRect{}));
  EXPECT_EQ(p->GetSurface()->GetCanvas()->GetPixel(3, 4), clRed);

  const QImage shot = p->GetPeer()->grab().toImage();
  ASSERT_EQ(shot.width(), 60);
  // The image starts inside the 2-pixel client edge, so client pixel 3, 4 is peer pixel 5, 6.
  // Client pixel 8, 9 lies just outside the fill and keeps the white of the control's colour.
  EXPECT_EQ(shot.pixelColor(2 + 3, 2 + 4), QColor(255, 0, 0)) << "client image drawn inside the edge";
  EXPECT_EQ(shot.pixelColor(2 + 8, 2 + 9), QColor(255, 255, 255));
  const QImage whole = window.grab().toImage();
  // In the window the control sits at 10, 20, plus the edge, so the same client pixel is at 15,
  // 26.
  EXPECT_EQ(whole.pixelColor(10 + 2 + 3, 20 + 2 + 4), QColor(255, 0, 0)) << "placed in the parent's client area";
}

// When the host window is destroyed first, the controls lose that parent window but get new peers.
// Geometry, children and scroll-bar state survive on the new peers.
TEST(Controls, AParentWindowDeletedFirstLeavesTheControlsWhole) {
  TWinControl form;
  form.SetBounds(5, 6, 70, 50);
  auto* child = new TProbe;
  child->SetParent(&form);
  child->SetBounds(2, 3, 30, 20);
  // Its bar has range 0 to 9, so position 5 set later is kept as it is.
  TProbe direct;  // with a bar of its own, straight in the window
  direct.ShowScrollBar(SB_VERT, true);
  direct.SetScrollRange(SB_VERT, 0, 9, true);
  {
    QWidget window;
    form.SetParentWindow(&window);
    direct.SetParentWindow(&window);
    window.show();
    EXPECT_TRUE(form.GetShowing());
  }  // Qt deletes the window's children, our peers among them
  EXPECT_EQ(form.GetParentWindow(), nullptr);
  EXPECT_FALSE(form.HasParentWindow());
  EXPECT_FALSE(WindowHasParent(form.GetHandle()));
  ASSERT_NE(form.GetPeer(), nullptr);
  EXPECT_EQ(child->GetPeer()->parentWidget(), form.GetPeer());
  // The new peer takes the stored bounds, so it lands where the old one was.
  EXPECT_EQ(form.GetPeer()->geometry(), QRect(5, 6, 70, 50)) << "the new peer is placed";
  EXPECT_EQ(child->GetPeer()->geometry(), QRect(2, 3, 30, 20));
  // The scroll state outlived the old peer; setting the position makes the bar exist again on the
  // new peer.
  direct.SetScrollPos(SB_VERT, 5, true);
  QScrollBar* bar = BarWidget(direct, Qt::Vertical);
  ASSERT_NE(bar, nullptr) << "the bar is made again on the new peer";
  EXPECT_EQ(bar->value(), 5);
  // The form can be placed in another window, and its child becomes visible with it.
  QWidget again;
  form.SetParentWindow(&again);
  again.show();
  EXPECT_TRUE(child->GetPeer()->isVisible());
  child->Repaint();  // still usable; freed with the form (checked by the address sanitizer)
}

// Perform runs the handler at once and returns its answer. Posted messages wait until the queue is
// drained, then run in the order they were posted.
TEST(Controls, PerformIsSynchronousAndPostedMessagesFollowInOrder) {
  TProbe p;
  EXPECT_TRUE(PostMessage(p.GetHandle(), WM_USER + 1, 10, 0));
  EXPECT_TRUE(PostMessage(p.GetHandle(), WM_USER + 2, 20, 0));
  EXPECT_EQ(p.Perform(WM_USER + 3, 30, 0), 31) << "the handler's answer comes back";
  ASSERT_EQ(p.Messages, (std::vector<Cardinal>{WM_USER + 3})) << "posted messages wait for the queue";
  // Drains the queue: the two posted messages follow the one already performed.
  CheckSynchronize();
  EXPECT_EQ(p.Messages, (std::vector<Cardinal>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(p.Params, (std::vector<WPARAM>{30, 10, 20}));
  // Both messages lie outside the range the probe answers, so they reach the base handler, which
  // answers 0.
  EXPECT_EQ(p.Perform(WM_SIZE + 0x100, 0, 0), 0) << "unhandled messages answer 0";
  EXPECT_EQ(p.Perform(WM_USER - 1, 0, 0), 0);
}

// Deleting a control invalidates its handle, releases its mouse capture and drops anything still
// queued for it.
TEST(Controls, MessagesPostedToADestroyedControlAreDropped) {
  bool destroyed = false;
  auto* p = new TProbe;
  p->Destroyed = &destroyed;
  // The handle is kept after the delete to check that it no longer finds a control.
  const TWindowHandle handle = p->GetHandle();
  EXPECT_TRUE(IsWindow(handle));
  EXPECT_FALSE(WindowHasParent(handle)) << "a new control has no parent";
  TProbe other;
  // Handles compare by the control they name. Two default handles are equal, and no live control's
  // handle equals the default one.
  EXPECT_TRUE(handle == p->GetHandle());
  EXPECT_FALSE(handle == other.GetHandle());
  EXPECT_FALSE(handle == TWindowHandle());
  EXPECT_TRUE(TWindowHandle() == TWindowHandle());
  // Capture is taken so the delete can be seen to release it.
  p->SetMouseCapture(true);
  EXPECT_TRUE(PostMessage(handle, WM_USER + 1, 0, 0));
  int calls = 0;
  EXPECT_TRUE(PostWindowCall(handle, [&](TControl*) { ++calls; }));
  delete p;
  ASSERT_TRUE(destroyed);
  EXPECT_EQ(GetCaptureControl(), nullptr) << "a control gone holds no capture";
  EXPECT_FALSE(IsWindow(handle));
  // The posted message and the posted call both find no control, so neither runs.
  CheckSynchronize();  // the queued message finds no control: nothing runs
  EXPECT_EQ(calls, 0);
  // Posting to a handle whose control is gone, or to a default handle, is refused with false.
  EXPECT_FALSE(PostMessage(handle, WM_USER + 2, 0, 0));
  EXPECT_FALSE(PostMessage(TWindowHandle(), WM_USER + 2, 0, 0));
  EXPECT_FALSE(WindowHasParent(handle));
}

// Messages posted from another thread keep their posting order, and everything posted runs on the
// main thread.
TEST(Controls, WorkerThreadsPostInOrderAndNothingRunsOffTheMainThread) {
  TProbe p;
  std::vector<bool> onMain;
  const TWindowHandle handle = p.GetHandle();
  // Captures only the handle by value, so the worker never touches the probe itself.
  std::thread worker([handle] {
    for (WPARAM i = 0; i < 200; ++i) PostMessage(handle, WM_USER + 7, i, 0);
  });
  // This call may land anywhere among the worker's messages; the test checks only which thread
  // runs it, not its place.
  PostWindowCall(handle, [&](TControl*) { onMain.push_back(IsMainThread()); });
  worker.join();
  PostWindowCall(handle, [&](TControl*) { onMain.push_back(IsMainThread()); });
  // The Qt event loop drains the queue as well.
  QApplication::processEvents();
  CheckSynchronize();
  ASSERT_EQ(p.Params.size(), 200u);
  for (WPARAM i = 0; i < 200; ++i) ASSERT_EQ(p.Params[i], i);
  EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

// Qt enter and leave events on the peer reach the control as CM_MOUSEENTER and CM_MOUSELEAVE, in
// the order they were sent.
TEST(Controls, MouseEnterAndLeaveFromQtBecomeMessages) {
  struct TEnterProbe : TCustomControl {
    std::vector<Cardinal> Seen;
    void CMMouseEnter(TMessage&) override { Seen.push_back(CM_MOUSEENTER); }
    void CMMouseLeave(TMessage&) override { Seen.push_back(CM_MOUSELEAVE); }
  } p;
  // The local, scene and global positions only need to be valid; the probe ignores them.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(p.GetPeer(), &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(p.GetPeer(), &leave);
  EXPECT_EQ(p.Seen, (std::vector<Cardinal>{CM_MOUSEENTER, CM_MOUSELEAVE}));
}

// A parent lists its children by index, refuses cycles and itself, shows them through the chain of
// windows and frees them when deleted.
TEST(Controls, ParentsPlaceShowAndFreeTheirChildren) {
  bool childGone = false;
  auto* form = new TWinControl;
  auto* child = new TProbe;
  child->Destroyed = &childGone;
  EXPECT_FALSE(child->HasParentWindow());
  child->SetParent(form);
  EXPECT_TRUE(child->HasParentWindow());
  EXPECT_TRUE(WindowHasParent(child->GetHandle()));
  EXPECT_EQ(form->GetControlCount(), 1);
  EXPECT_EQ(form->GetControl(0), child);
  // With one child, index 1 is out of range and throws instead of returning null.
  EXPECT_THROW(form->GetControl(1), EListError);
  EXPECT_THROW(form->SetParent(form), EInvalidOperation);
  // The extra control style takes effect on re-creation, which adds WS_CLIPCHILDREN to the window
  // style.
  form->SetControlStyle(form->GetControlStyle() + TControlStyle{csAcceptsControls});
  form->RecreateWnd();
  EXPECT_TRUE(form->GetWindowParams().Style & WS_CLIPCHILDREN) << "a parent's window leaves its children out";
  auto* inner = new TWinControl;
  inner->SetParent(form);
  // The form already holds inner, so making inner the form's parent would close a loop.
  EXPECT_THROW(form->SetParent(inner), EInvalidOperation) << "no cycles";

  // Showing needs the whole chain of parents to end in a shown Qt window; a parent control alone
  // is not enough.
  EXPECT_FALSE(child->GetShowing()) << "the chain ends in no window";
  QWidget window;
  form->SetParentWindow(&window);
  window.show();
  EXPECT_TRUE(child->GetShowing());
  EXPECT_TRUE(child->GetPeer()->isVisible());
  child->Hide();
  EXPECT_FALSE(child->GetShowing());
  EXPECT_FALSE(child->GetPeer()->isVisible());

  // The child's peer moves with the parent's frame.
  child->SetBounds(4, 5, 10, 10);
  // With csFramed and Ctl3D off, the form is re-created with a plain border. With the default
  // 1-pixel border, the child at 4, 5 moves to 5, 6.
  form->SetControlStyle(form->GetControlStyle() + TControlStyle{csFramed});
  form->SetCtl3D(false);  // framed: re-created with a plain border
  form->HandleNeeded();
  EXPECT_EQ(child->GetPeer()->geometry().topLeft(), QPoint(5, 6));

  // The child leaves the form; the one remaining entry is inner.
  child->SetParent(nullptr);
  EXPECT_EQ(form->GetControlCount(), 1);
  EXPECT_FALSE(WindowHasParent(child->GetHandle()));
  child->SetParent(form);
  // The form deletes both children, child and inner, which sets childGone.
  delete form;  // frees both children
  EXPECT_TRUE(childGone);
}

// Moving a child to another parent re-aligns the old parent's remaining children at once. The
// child is placed in the new parent's client area and takes its Ctl3D.
TEST(Controls, AChildMovedToAnotherParentLeavesTheOldOneAlignedAndIsPlacedInTheNew) {
  MetricsScope restore;
  // With edge 3 across and 1 down, the target's client area is 60 - 6 = 54 wide and 50 - 2 = 48
  // high, at offset 3, 1.
  SetSystemMetricsOverride(SM_CXEDGE, 3);  // a frame wider than it is tall
  SetSystemMetricsOverride(SM_CYEDGE, 1);
  TWinControl from;
  from.SetBounds(0, 0, 100, 80);
  TProbe to(0, WS_EX_CLIENTEDGE);
  to.SetBounds(0, 0, 60, 50);
  to.SetCtl3D(false);
  to.HandleNeeded();
  auto* moving = new TWinControl;
  auto* staying = new TWinControl;
  auto* rest = new TWinControl;
  // Both are 10 high and aligned to the top: moving at top 0, staying at top 10, and rest fills
  // the 60 pixels below.
  for (TWinControl* c : {moving, staying}) {
    c->SetParent(&from);
    c->SetHeight(10);
    c->SetAlign(alTop);
  }
  rest->SetParent(&from);
  rest->SetAlign(alClient);
  ASSERT_EQ(staying->GetTop(), 10);

  moving->SetParent(&to);
  ASSERT_EQ(from.GetControlCount(), 2);
  EXPECT_EQ(from.GetControl(0), staying);
  EXPECT_EQ(to.GetControlCount(), 1);
  EXPECT_EQ(to.GetControl(0), moving);
  // Once moving has left, staying takes top 0 and rest grows to top 10 and height 80 - 10 = 70.
  EXPECT_EQ(staying->GetTop(), 0) << "the old parent closes the gap at once";
  // The TRect here holds Left, Top, Width and Height rather than edges.
  EXPECT_EQ((TRect{rest->GetLeft(), rest->GetTop(), rest->GetWidth(), rest->GetHeight()}), (TRect{0, 10, 100, 70}));
  EXPECT_EQ(moving->GetWidth(), 54) << "aligned across the new parent's client area";
  EXPECT_FALSE(moving->GetCtl3D()) << "the new parent's look is taken";
  EXPECT_EQ(to.GetClientOffset(), (TPoint{3, 1}));
  // The control's own bounds are 0, 0, 54, 10 in client coordinates. Its peer sits 3, 1 further,
  // past the frame.
  EXPECT_EQ(moving->GetPeer()->geometry(), QRect(3, 1, 54, 10)) << "the peer sits in the client area";

  // Setting the parent a control already has does not move it to the end of the list.
  staying->SetParent(&from);  // the parent it has already: the order stays
  EXPECT_EQ(from.GetControl(0), staying);
  EXPECT_EQ(from.GetControl(1), rest);

  auto* fresh = new TWinControl;  // aligned before it had any parent
  fresh->SetHeight(5);
  fresh->SetAlign(alBottom);
  fresh->SetParent(&to);
  // Aligned to the bottom in a 48-high client area: top 48 - 5 = 43, across the full 54.
  EXPECT_EQ((TRect{fresh->GetLeft(), fresh->GetTop(), fresh->GetWidth(), fresh->GetHeight()}), (TRect{0, 43, 54, 5}));

  auto* plain = new TWinControl;  // not aligned: its peer keeps its own place
  plain->SetBounds(4, 5, 10, 10);
  plain->SetParent(&to);
  // Unaligned bounds stay as they were; the peer adds the client offset: 4 + 3 and 5 + 1.
  EXPECT_EQ(plain->GetPeer()->geometry(), QRect(7, 6, 10, 10));

  // With no parent to align within, Hide still takes effect.
  TWinControl alone;  // an aligned control without a parent shows and hides on its own
  alone.SetAlign(alTop);
  alone.Hide();
  EXPECT_FALSE(alone.GetVisible());
}

// SetBounds keeps each value it is given, except that negative sizes clamp to 0. The client area
// is the size less 2 per side, never below 0.
TEST(Controls, BoundsKeepEachValueAndTheClientAreaFollows) {
  // Each row changes one value to that of another; the client area loses the
  // 2-pixel edge on each side and never goes below zero.
  struct Case {
    TRect start, next;  // Left, Top, Width, Height
    TRect bounds;       // Left, Top, Width, Height after the change
    TSize client;
  };
  // Row five: height 3 leaves 3 - 4, which clamps to 0. Row six: height -5 becomes 0, and the
  // client height stays 0.
  const Case cases[] = {
      {{0, 0, 100, 50}, {0, 0, 50, 50}, {0, 0, 50, 50}, {46, 46}},
      {{0, 0, 50, 100}, {0, 0, 50, 50}, {0, 0, 50, 50}, {46, 46}},
      {{0, 7, 50, 40}, {7, 7, 50, 40}, {7, 7, 50, 40}, {46, 36}},
      {{7, 0, 50, 40}, {7, 7, 50, 40}, {7, 7, 50, 40}, {46, 36}},
      {{0, 0, 40, 30}, {0, 0, 40, 3}, {0, 0, 40, 3}, {36, 0}},
      {{0, 0, 40, 30}, {0, 0, 40, -5}, {0, 0, 40, 0}, {36, 0}},
      {{0, 0, 40, 30}, {0, 0, 3, 30}, {0, 0, 3, 30}, {0, 26}},
      {{0, 0, 40, 30}, {0, 0, -5, 30}, {0, 0, 0, 30}, {0, 26}},
  };
  for (const Case& c : cases) {
    TProbe p(0, WS_EX_CLIENTEDGE);
    p.HandleNeeded();
    // Right and Bottom of each row hold Width and Height, as the struct says.
    p.SetBounds(c.start.Left, c.start.Top, c.start.Right, c.start.Bottom);
    p.SetBounds(c.next.Left, c.next.Top, c.next.Right, c.next.Bottom);
    const TRect got{p.GetLeft(), p.GetTop(), p.GetWidth(), p.GetHeight()};
    EXPECT_EQ(got, c.bounds) << "from " << c.start.Right << "x" << c.start.Bottom;
    EXPECT_EQ(p.GetClientRect(), (TRect{0, 0, c.client.cx, c.client.cy}));
    // The peer's geometry always matches the stored bounds.
    EXPECT_EQ(p.GetPeer()->geometry(), QRect(c.bounds.Left, c.bounds.Top, c.bounds.Right, c.bounds.Bottom));
  }
}

// A control follows its parent's Ctl3D while ParentCtl3D is on. Setting Ctl3D to a new value turns
// following off; setting ParentCtl3D back on takes the parent's current value.
TEST(Controls, Ctl3DFollowsTheParentUntilSetDirectly) {
  TWinControl form;
  auto* a = new TWinControl;
  auto* b = new TWinControl;
  a->SetParent(&form);
  b->SetParent(&form);
  // A direct change to a different value turns following off for b.
  b->SetCtl3D(false);
  EXPECT_FALSE(b->GetParentCtl3D());
  form.SetCtl3D(false);
  EXPECT_FALSE(a->GetCtl3D());
  EXPECT_TRUE(a->GetParentCtl3D());
  b->SetCtl3D(true);
  form.SetCtl3D(true);
  EXPECT_TRUE(a->GetCtl3D());
  // b is set directly again, so toggling the form afterwards leaves b false.
  b->SetCtl3D(false);
  form.SetCtl3D(false);
  form.SetCtl3D(true);
  EXPECT_FALSE(b->GetCtl3D()) << "set directly: no longer follows";
  // Turning following back on makes b take the form's current value, true.
  b->SetParentCtl3D(true);
  EXPECT_TRUE(b->GetCtl3D());

  // Setting the value it already has does not count as a change, so a keeps following.
  a->SetCtl3D(true);  // the value it has: it goes on following
  EXPECT_TRUE(a->GetParentCtl3D());
  form.SetCtl3D(false);
  EXPECT_FALSE(a->GetCtl3D());
  // Turning following off keeps the value a has at that moment, false.
  a->SetParentCtl3D(false);
  form.SetCtl3D(true);
  EXPECT_FALSE(a->GetCtl3D()) << "no longer follows";
  EXPECT_FALSE(a->GetParentCtl3D());

  // With no parent, turning following on leaves the control's own value.
  TWinControl alone;  // nothing to follow
  alone.SetCtl3D(false);
  alone.SetParentCtl3D(true);
  EXPECT_FALSE(alone.GetCtl3D());
}

// Metrics have fixed defaults unless overridden. The screen metrics and device caps come from Qt's
// primary screen, and unknown indices answer 0.
TEST(Controls, SystemMetricsCanBeOverriddenAndRestored) {
  envkit::LocalSession local;  // the remote-session metric reads the session
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CYBORDER), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
  EXPECT_EQ(GetSystemMetrics(SM_REMOTESESSION), 0);
  // An index the table does not know answers 0 rather than failing.
  EXPECT_EQ(GetSystemMetrics(-77), 0);
  {
    MetricsScope restore;
    SetSystemMetricsOverride(SM_CXEDGE, 5);
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 5);
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_GE(GetScreenDeviceCaps(BITSPIXEL), 24);
  EXPECT_GT(GetScreenDeviceCaps(LOGPIXELSX), 0);
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
  EXPECT_EQ(GetScreenDeviceCaps(HORZRES), screen.width());
  EXPECT_EQ(GetScreenDeviceCaps(VERTRES), screen.height());
  EXPECT_EQ(GetScreenDeviceCaps(BITSPIXEL), QGuiApplication::primaryScreen()->depth());
  // The logical DPI is a real number; the cap is that number rounded to the nearest integer.
  EXPECT_EQ(GetScreenDeviceCaps(LOGPIXELSY), std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
  EXPECT_EQ(GetScreenDeviceCaps(-3), 0);
  // The high byte is clear, so no system-colour marker is left after ColorToRGB.
  EXPECT_EQ(ColorToRGB(clBtnFace) & 0xFF000000, 0) << "system colours resolve to plain colours";
}

// A timer is active only while it is enabled, its interval is above 0 and it has a handler.
TEST(Timers, RunOnlyWhenEnabledWithAnIntervalAndAHandler) {
  TTimer t;
  EXPECT_FALSE(t.GetActive()) << "no handler yet";
  int ticks = 0;
  // The handler is given the timer itself as Sender.
  t.SetOnTimer([&](TObject* Sender) {
    EXPECT_EQ(Sender, &t);
    ++ticks;
  });
  EXPECT_TRUE(t.GetActive());
  t.SetInterval(0);
  EXPECT_FALSE(t.GetActive());
  t.SetInterval(5);
  t.SetEnabled(false);
  EXPECT_FALSE(t.GetActive());
  // Calling Timer by hand runs the handler even while the timer is inactive.
  t.Timer();
  EXPECT_EQ(ticks, 1) << "a hand tick always calls the handler";

  t.SetEnabled(true);
  QElapsedTimer clock;
  clock.start();
  while (ticks < 3 && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  EXPECT_GE(ticks, 3) << "the Qt timer drives the ticks";
}

// Bar widths differ across and down from the frame, so a mixed-up axis would show. The 94 x 78
// client area is 100 - 2 * 3 by 80 - 2 * 1.
TEST(ControlScrollBars, ShowingABarNarrowsTheClientAreaAndPlacesTheBarAtItsEdge) {
  MetricsScope restore;
  SetSystemMetricsOverride(SM_CXVSCROLL, 12);  // bars and frame differ by axis
  SetSystemMetricsOverride(SM_CYHSCROLL, 10);
  SetSystemMetricsOverride(SM_CXEDGE, 3);
  SetSystemMetricsOverride(SM_CYEDGE, 1);
  TProbe p(0, WS_EX_CLIENTEDGE);
  p.SetBounds(0, 0, 100, 80);
  p.HandleNeeded();
  ASSERT_EQ(p.GetClientRect(), (TRect{0, 0, 94, 78}));

  p.ShowScrollBar(SB_VERT, true);
  // The 12-pixel vertical bar takes 94 - 12 = 82 of the width.
  EXPECT_EQ(p.GetClientRect(), (TRect{0, 0, 82, 78}));
  EXPECT_EQ(p.Sizes.back(), (TSize{82, 78})) << "sent before the call returns";
  EXPECT_EQ(p.GetSurface()->GetWidth(), 82);
  QScrollBar* v = BarWidget(p, Qt::Vertical);
  ASSERT_NE(v, nullptr);
  // The bar sits right of the client area, inside the frame: x = 3 + 82 = 85, y = 1, 12 wide and
  // as tall as the client area.
  EXPECT_EQ(v->geometry(), QRect(85, 1, 12, 78));
  EXPECT_FALSE(v->isHidden());
  EXPECT_EQ(BarWidget(p, Qt::Horizontal), nullptr);

  p.ShowScrollBar(SB_HORZ, true);
  // The 10-pixel horizontal bar takes 78 - 10 = 68 of the height.
  EXPECT_EQ(p.GetClientRect(), (TRect{0, 0, 82, 68}));
  QScrollBar* h = BarWidget(p, Qt::Horizontal);
  ASSERT_NE(h, nullptr);
  // The horizontal bar starts at 3, 1 + 68 = 69 and spans the client width. The vertical bar
  // shrinks to 68, leaving a corner free at the bottom right.
  EXPECT_EQ(h->geometry(), QRect(3, 69, 82, 10));
  EXPECT_EQ(v->geometry(), QRect(85, 1, 12, 68));

  const size_t sizes = p.Sizes.size();
  // Showing a bar already shown, or naming a bar that does not exist, sends no WM_SIZE and leaves
  // the client area as it was.
  p.ShowScrollBar(SB_HORZ, true);  // shown already
  for (Integer bar : {-1, 2}) p.ShowScrollBar(bar, false);  // no such bar
  EXPECT_EQ(p.Sizes.size(), sizes);
  EXPECT_EQ(p.GetClientRect(), (TRect{0, 0, 82, 68}));

  // Hiding the vertical bar gives its 12 pixels back, and the horizontal bar widens to the full
  // 94.
  p.ShowScrollBar(SB_VERT, false);
  EXPECT_EQ(p.GetClientRect(), (TRect{0, 0, 94, 68}));
  EXPECT_TRUE(v->isHidden());
  EXPECT_EQ(h->geometry(), QRect(3, 69, 94, 10));
  p.SetBounds(0, 0, 120, 80);
  // 120 - 6 = 114: the bar is laid out again whenever the control's size changes.
  EXPECT_EQ(h->geometry(), QRect(3, 69, 114, 10)) << "the bar follows the control's size";
}

// Page is clamped to 0 through Max - Min + 1, and Max is raised to Min when it lies below. Pos is
// kept between Min and the last place a whole page fits, Max - max(Page, 1) + 1. The Qt bar's
// maximum is that last place.
TEST(ControlScrollBars, RangePageAndPositionKeepTheThumbInsideTheRange) {
  // Each row sets the range, then the page, then the position; the Qt bar
  // runs from Min to the last position a whole page fits.
  struct Case {
    const char* name;
    Integer min, max, page, pos;
    Integer wantMax, wantPage, wantPos;
    int barMax;
  };
  // In the first row the last place is 99 - 10 + 1 = 90, so position 95 becomes 90. In the last
  // row it is 20 - 5 + 1 = 16, and -30 rises to Min, -20.
  const Case cases[] = {
      {"a page inside the range", 0, 99, 10, 95, 99, 10, 90, 90},
      {"in the middle", 0, 99, 10, 42, 99, 10, 42, 90},
      {"no page", 0, 99, 0, 120, 99, 0, 99, 99},
      {"a page of one", 0, 99, 1, 120, 99, 1, 99, 99},
      {"a page wider than the range", 0, 9, 50, 5, 9, 10, 0, 0},
      {"negative page and position", 0, 99, -4, -3, 99, 0, 0, 99},
      {"maximum below the minimum", 10, 5, 3, 12, 10, 1, 10, 10},
      {"a range below zero", -20, 20, 5, -30, 20, 5, -20, 16},
  };
  for (const Case& c : cases) {
    TProbe p;
    p.SetBounds(0, 0, 100, 80);
    p.ShowScrollBar(SB_VERT, true);
    p.SetScrollRange(SB_VERT, c.min, c.max, false);
    p.SetScrollPage(SB_VERT, c.page, false);
    p.SetScrollPos(SB_VERT, c.pos, true);
    const TScrollBarState s = p.GetScrollBarState(SB_VERT);
    EXPECT_EQ((std::vector<Integer>{s.Min, s.Max, s.Page, s.Pos}),
              (std::vector<Integer>{c.min, c.wantMax, c.wantPage, c.wantPos}))
        << c.name;
    QScrollBar* bar = BarWidget(p, Qt::Vertical);
    ASSERT_NE(bar, nullptr);
    // A page of 0 still gives the Qt bar a page step of 1.
    EXPECT_EQ((std::vector<int>{bar->minimum(), bar->maximum(), bar->pageStep(), bar->value()}),
              (std::vector<int>{c.min, c.barMax, std::max(c.wantPage, 1), c.wantPos}))
        << c.name;
    EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Max, 0) << c.name << ": the other bar keeps its own";
  }

  // A later range or page moves what no longer fits.
  TProbe p;
  p.SetBounds(0, 0, 100, 80);
  p.ShowScrollBar(SB_HORZ, true);
  p.SetScrollRange(SB_HORZ, 0, 99, false);
  // A new bar has no page until SetScrollPage is called.
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Page, 0) << "no page until one is set";
  p.SetScrollRange(SB_HORZ, 10, 109, false);
  p.SetScrollPage(SB_HORZ, 50, false);
  p.SetScrollRange(SB_HORZ, 10, 19, false);
  // Range 10 to 19 has 10 positions, so the page of 50 shrinks to 10.
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Page, 10) << "the page shrinks with the range";
  p.SetScrollRange(SB_HORZ, 0, 99, false);
  p.SetScrollPage(SB_HORZ, 10, false);
  p.SetScrollPos(SB_HORZ, 80, false);
  // With a page of 10 the new range 0 to 49 ends at 40, so position 80 moves to 40 and the Qt bar
  // follows.
  p.SetScrollRange(SB_HORZ, 0, 49, true);
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Pos, 40);
  QScrollBar* h = BarWidget(p, Qt::Horizontal);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->value(), 40);
  p.SetScrollRange(SB_HORZ, 0, 4, false);
  // Range 0 to 4 holds only 5 positions, so the page of 10 becomes 5 and the last place is 4 - 5 +
  // 1 = 0.
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Page, 5);
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Pos, 0);
  p.SetScrollRange(SB_HORZ, 0, 99, false);
  p.SetScrollPage(SB_HORZ, 1, false);
  p.SetScrollPos(SB_HORZ, 99, false);
  // A page of 3 moves the last place to 99 - 3 + 1 = 97, so the position falls from 99 to 97.
  p.SetScrollPage(SB_HORZ, 3, true);
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Pos, 97);
  EXPECT_EQ(h->value(), 97);

  // For an index that names no bar, the calls change nothing, and the state read back has Max 0
  // and Enabled true.
  for (Integer bar : {-1, 2}) {  // no such bar: nothing changes
    p.SetScrollRange(bar, 5, 500, true);
    p.SetScrollPage(bar, 7, true);
    p.SetScrollPos(bar, 9, true);
    p.EnableScrollBar(bar, false);
    EXPECT_EQ(p.GetScrollBarState(bar).Max, 0);
    EXPECT_TRUE(p.GetScrollBarState(bar).Enabled);
  }
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Max, 99);
  EXPECT_EQ(p.GetScrollBarState(SB_VERT).Max, 0);
  EXPECT_TRUE(p.GetScrollBarState(SB_HORZ).Enabled);

  // Disabling one bar leaves the other enabled.
  p.EnableScrollBar(SB_HORZ, false);
  EXPECT_FALSE(p.GetScrollBarState(SB_HORZ).Enabled);
  EXPECT_FALSE(h->isEnabled());
  EXPECT_TRUE(p.GetScrollBarState(SB_VERT).Enabled);
  p.EnableScrollBar(SB_HORZ, true);
  EXPECT_TRUE(h->isEnabled());
}

// A user action on a Qt bar becomes a WM_HSCROLL or WM_VSCROLL with the matching code and the
// position the action would give. The thumb moves only if the control moves it.
TEST(ControlScrollBars, TheUsersActionsBecomeScrollMessagesAndTheControlPlacesTheThumb) {
  TProbe p;
  p.SetBounds(0, 0, 100, 80);
  for (Integer bar : {SB_HORZ, SB_VERT}) {
    p.ShowScrollBar(bar, true);
    p.SetScrollRange(bar, 0, 99, false);
    p.SetScrollPage(bar, 10, false);
    p.SetScrollPos(bar, 20, true);
  }
  QScrollBar* v = BarWidget(p, Qt::Vertical);
  QScrollBar* h = BarWidget(p, Qt::Horizontal);
  ASSERT_TRUE(v != nullptr && h != nullptr);
  using A = QAbstractSlider;
  struct Case {
    QScrollBar* bar;
    A::SliderAction action;
    TProbe::Scroll sent;
  };
  // From position 20 with a page of 10: a line step gives 21 or 19, a page step 30 or 10. The
  // minimum is 0 and the maximum is the bar's last place, 99 - 10 + 1 = 90.
  const Case cases[] = {
      {v, A::SliderSingleStepAdd, {WM_VSCROLL, SB_LINEDOWN, 21}},
      {v, A::SliderSingleStepSub, {WM_VSCROLL, SB_LINEUP, 19}},
      {v, A::SliderPageStepAdd, {WM_VSCROLL, SB_PAGEDOWN, 30}},
      {v, A::SliderPageStepSub, {WM_VSCROLL, SB_PAGEUP, 10}},
      {v, A::SliderToMinimum, {WM_VSCROLL, SB_TOP, 0}},
      {v, A::SliderToMaximum, {WM_VSCROLL, SB_BOTTOM, 90}},
      {h, A::SliderSingleStepAdd, {WM_HSCROLL, SB_LINERIGHT, 21}},
      {h, A::SliderToMaximum, {WM_HSCROLL, SB_RIGHT, 90}},
  };
  for (const Case& c : cases) {
    p.Scrolls.clear();
    c.bar->triggerAction(c.action);
    EXPECT_EQ(p.Scrolls, (std::vector<TProbe::Scroll>{c.sent})) << c.action;
    // ThumbFollows is off, so the probe never moves the thumb and the bar stays at 20.
    EXPECT_EQ(c.bar->value(), 20) << c.action << ": the control did not move the thumb";
  }
  p.Scrolls.clear();
  // No action sends no message.
  v->triggerAction(A::SliderNoAction);
  EXPECT_TRUE(p.Scrolls.empty());

  // Dragging: the thumb is tracked while it moves and placed when let go.
  p.ThumbFollows = true;
  v->setSliderDown(true);
  v->setSliderPosition(64);
  v->setSliderDown(false);
  EXPECT_EQ(p.Scrolls, (std::vector<TProbe::Scroll>{{WM_VSCROLL, SB_THUMBTRACK, 64}, {WM_VSCROLL, SB_THUMBPOSITION, 64}}));
  EXPECT_EQ(p.GetScrollBarState(SB_VERT).Pos, 64);
  EXPECT_EQ(v->value(), 64);
  EXPECT_EQ(p.GetScrollBarState(SB_HORZ).Pos, 20);
}

// Flat bars replace the bar style with one that fills the track, thumb and arrow buttons with
// plain system colours. Switching back restores the style the bars had before.
TEST(ControlScrollBars, FlatBarsDrawPlainFacesOverAPlainTrack) {
  TProbe p;
  p.SetBounds(0, 0, 100, 120);
  p.ShowScrollBar(SB_VERT, true);
  p.SetScrollRange(SB_VERT, 0, 99, false);
  p.SetScrollPage(SB_VERT, 10, true);
  QScrollBar* v = BarWidget(p, Qt::Vertical);
  ASSERT_NE(v, nullptr);
  QStyle* standard = v->style();
  EXPECT_FALSE(p.IsFlatSB());
  // Bars already shown take the flat style at once, and bars shown later take it too.
  p.InitializeFlatSB();
  EXPECT_TRUE(p.IsFlatSB());
  ASSERT_NE(v->style(), standard);
  p.ShowScrollBar(SB_HORZ, true);
  EXPECT_NE(BarWidget(p, Qt::Horizontal)->style(), standard) << "a bar shown later is flat too";

  // Where the style puts the parts of the bar.
  auto partsOf = [&](QScrollBar* v) {
    QStyleOptionSlider o;
    o.initFrom(v);
    o.orientation = v->orientation();
    o.minimum = v->minimum();
    o.maximum = v->maximum();
    o.sliderPosition = o.sliderValue = v->sliderPosition();
    o.singleStep = v->singleStep();
    o.pageStep = v->pageStep();
    o.subControls = QStyle::SC_All;
    std::map<QStyle::SubControl, QRect> r;
    for (auto sc : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSlider,
                    QStyle::SC_ScrollBarAddPage})
      r[sc] = v->style()->subControlRect(QStyle::CC_ScrollBar, &o, sc, v);
    return r;
  };
  auto parts = [&] { return partsOf(v); };
  auto r = parts();
  QImage shot = v->grab().toImage();
  // The track, the thumb, its outline and the arrows are each compared with the system colour
  // expected there.
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarAddPage].center()), SysRgb(clScrollBar)) << "the track";
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarSlider].center()), SysRgb(clBtnFace)) << "the thumb";
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarSlider].topLeft()), SysRgb(clBtnShadow)) << "its outline";
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarSlider].bottomRight()), SysRgb(clBtnShadow));
  for (auto arrow : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
    EXPECT_EQ(shot.pixelColor(r[arrow].center()), SysRgb(clBtnText)) << "an arrow";
    // One pixel in from the button's corner, inside the button, the face colour is expected.
    EXPECT_EQ(shot.pixelColor(r[arrow].topLeft() + QPoint(1, 1)), SysRgb(clBtnFace)) << "its button";
  }

  // The arrows point away from the track: ink at the base of each
  // triangle, the button's face beside its tip.
  QScrollBar* h = BarWidget(p, Qt::Horizontal);
  const auto rh = partsOf(h);
  const QImage hshot = h->grab().toImage();
  // Each offset lies three pixels off the centre across the arrow and one pixel along it. The base
  // side must be ink, the tip side button face.
  struct Arrow {
    const QImage* shot;
    QRect r;
    QPoint base, tip;  // from the centre
  };
  const Arrow arrows[] = {
      {&shot, r[QStyle::SC_ScrollBarSubLine], {-3, 1}, {-3, -1}},
      {&shot, r[QStyle::SC_ScrollBarAddLine], {-3, -1}, {-3, 1}},
      {&hshot, rh.at(QStyle::SC_ScrollBarSubLine), {1, -3}, {-1, -3}},
      {&hshot, rh.at(QStyle::SC_ScrollBarAddLine), {-1, -3}, {1, -3}},
  };
  for (const Arrow& a : arrows) {
    EXPECT_EQ(a.shot->pixelColor(a.r.center() + a.base), SysRgb(clBtnText)) << a.r.x() << "," << a.r.y();
    EXPECT_EQ(a.shot->pixelColor(a.r.center() + a.tip), SysRgb(clBtnFace)) << a.r.x() << "," << a.r.y();
  }

  // A disabled bar shows a button-face track, no thumb and arrows in the grey-text colour.
  p.EnableScrollBar(SB_VERT, false);
  shot = v->grab().toImage();
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarAddPage].center()), SysRgb(clBtnFace)) << "a disabled track";
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarSlider].topLeft()), SysRgb(clBtnFace)) << "no thumb";
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarSubLine].center()), SysRgb(clGrayText)) << "grey arrows";

  p.EnableScrollBar(SB_VERT, true);
  // Range 0 to 9 with page 10 leaves nothing to scroll, so no thumb is drawn. The old thumb
  // rectangle r shows the track colour.
  p.SetScrollRange(SB_VERT, 0, 9, true);  // the page covers the whole range
  shot = v->grab().toImage();
  EXPECT_EQ(shot.pixelColor(r[QStyle::SC_ScrollBarSlider].topLeft()), SysRgb(clScrollBar)) << "nothing to move: no thumb";

  // Both bars return to the style they had before the flat one.
  p.UninitializeFlatSB();
  EXPECT_FALSE(p.IsFlatSB());
  EXPECT_EQ(v->style(), standard);
  EXPECT_EQ(BarWidget(p, Qt::Horizontal)->style(), standard);
}

// Where the two bars meet, the corner is filled with button face. ScreenToClient measures from the
// client area, inside the frame.
TEST(ControlScrollBars, TheCornerBetweenTwoBarsAndScreenPointsInTheClientArea) {
  MetricsScope restore;
  SetSystemMetricsOverride(SM_CXVSCROLL, 12);
  SetSystemMetricsOverride(SM_CYHSCROLL, 10);
  SetSystemMetricsOverride(SM_CXEDGE, 3);
  SetSystemMetricsOverride(SM_CYEDGE, 1);
  QWidget window;
  window.move(30, 40);
  window.resize(200, 150);
  TWinControl form;
  form.SetBounds(0, 0, 200, 150);
  form.SetParentWindow(&window);
  auto* p = new TProbe(0, WS_EX_CLIENTEDGE);
  p->SetParent(&form);
  p->SetBounds(10, 20, 100, 80);
  p->SetColor(clRed);
  window.show();
  p->ShowScrollBar(SB_VERT, true);
  p->ShowScrollBar(SB_HORZ, true);
  // 100 - 6 - 12 = 82 and 80 - 2 - 10 = 68 with both bars shown.
  ASSERT_EQ(p->GetClientRect(), (TRect{0, 0, 82, 68}));
  ProcessPendingPaints();
  EXPECT_TRUE(BarWidget(*p, Qt::Vertical)->isVisible());
  EXPECT_TRUE(BarWidget(*p, Qt::Horizontal)->isVisible());

  const QImage shot = p->GetPeer()->grab().toImage();
  // The last client pixel, 81, 67, sits at 84, 68 in the peer after the 3, 1 offset.
  EXPECT_EQ(shot.pixelColor(3 + 81, 1 + 67), QColor(255, 0, 0)) << "the client image";
  EXPECT_EQ(shot.pixelColor(3, 1), QColor(255, 0, 0)) << "the client image starts inside the edge";
  // The corner spans x 85 to 96 and y 69 to 78: the 12-pixel bar width by the 10-pixel bar height.
  for (const QPoint& corner : {QPoint(85, 69), QPoint(96, 78), QPoint(85, 78), QPoint(96, 69)})
    EXPECT_EQ(shot.pixelColor(corner), SysRgb(clBtnFace)) << corner.x() << "," << corner.y();
  p->ShowScrollBar(SB_HORZ, false);  // one bar: no corner, the frame below stays
  // Row 79 is the bottom row of the 80-high peer, in the bottom ring of the frame.
  EXPECT_EQ(p->GetPeer()->grab().toImage().pixelColor(90, 79), SysRgb(clBtnHighlight));

  // Client point 5, 7 is peer point 8, 8; mapped to the screen and back, it must come out as 5, 7
  // again.
  const QPoint global = p->GetPeer()->mapToGlobal(QPoint(3 + 5, 1 + 7));
  EXPECT_EQ(p->ScreenToClient(TPoint{global.x(), global.y()}), (TPoint{5, 7}));
}

// With border 2 and edge 3 across, the left and right sides are five pixels thick. With border 1
// and edge 2 down, the top and bottom are three.
TEST(Controls, TheFrameIsDrawnInRingsFromTheOutsideIn) {
  MetricsScope restore;
  SetSystemMetricsOverride(SM_CXBORDER, 2);  // five rings across, three down
  SetSystemMetricsOverride(SM_CYBORDER, 1);
  SetSystemMetricsOverride(SM_CXEDGE, 3);
  SetSystemMetricsOverride(SM_CYEDGE, 2);
  TFrameProbe c(WS_BORDER, WS_EX_CLIENTEDGE);
  c.SetColor(clRed);
  c.SetBounds(0, 0, 60, 40);
  c.HandleNeeded();
  const QImage shot = c.GetPeer()->grab().toImage();
  const QColor frame = SysRgb(clWindowFrame), shadow = SysRgb(clBtnShadow), dark = SysRgb(cl3DDkShadow),
               light = SysRgb(clBtnHighlight), light3d = SysRgb(cl3DLight), inside(255, 0, 0);
  struct Pixel {
    int x, y;
    QColor want;
  };
  // On the top and left the outer edge ring is shadow and the inner one dark shadow. On the bottom
  // and right the outer ring is highlight and the inner one 3-D light. The border lies outside
  // both.
  const Pixel pixels[] = {
      // down the middle: border, shadow, dark shadow / highlight, 3-D light, border
      {30, 0, frame}, {30, 1, shadow}, {30, 2, dark}, {30, 3, inside},
      {30, 36, inside}, {30, 37, light3d}, {30, 38, light}, {30, 39, frame},
      // across the middle
      {0, 20, frame}, {1, 20, frame}, {2, 20, shadow}, {3, 20, dark}, {4, 20, dark}, {5, 20, inside},
      {54, 20, inside}, {55, 20, light3d}, {56, 20, light3d}, {57, 20, light}, {58, 20, frame}, {59, 20, frame},
      // corners: each side's ring stops where the inner rings of the other side start
      {0, 0, frame}, {59, 39, frame}, {4, 1, shadow}, {2, 38, light}, {3, 36, dark}, {3, 37, light3d},
      {57, 2, light}, {57, 1, shadow}, {56, 37, light3d}, {56, 3, light3d}, {55, 35, light3d}, {55, 36, inside},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(shot.pixelColor(p.x, p.y), p.want) << p.x << "," << p.y;

  // Without frame styles there are no rings, so even the corner pixels show the control's colour.
  TFrameProbe plain(0, 0);  // no frame: the colour fills it all
  plain.SetColor(clBlue);
  plain.SetBounds(0, 0, 20, 50);
  plain.HandleNeeded();
  const QImage all = plain.GetPeer()->grab().toImage();
  for (const QPoint& at : {QPoint(0, 0), QPoint(19, 49), QPoint(0, 49)})
    EXPECT_EQ(all.pixelColor(at), QColor(0, 0, 255)) << at.x() << "," << at.y();
}

// Erasing fills the invalid area with the control's colour whatever the canvas brush holds. A
// paint that throws leaves the clip restored.
TEST(Controls, PaintsEraseTheWholeInvalidAreaAndAnswerTheirMessages) {
  TProbe p;
  p.SetColor(clRed);
  p.SetBounds(0, 0, 10, 30);  // taller than wide
  p.HandleNeeded();
  ProcessPendingPaints();
  int entered = 0;
  p.OnMouseEnter = [&](TObject*) { ++entered; };

  p.Invalidate();
  EXPECT_EQ(p.GetInvalidRect(), (TRect{0, 0, 10, 30}));
  p.SetColor(clLime);
  // The erase fills lime even though the canvas brush is clear, and afterwards the brush style is
  // still bsClear.
  p.GetCanvas()->GetBrush()->SetStyle(bsClear);  // the erase fills whatever the canvas brush
  p.Update();
  EXPECT_EQ(SurfacePixel(p, 9, 29), clLime);
  EXPECT_EQ(SurfacePixel(p, 0, 0), clLime);
  EXPECT_EQ(p.GetCanvas()->GetBrush()->GetStyle(), bsClear);
  // The base handler answers WM_ERASEBKGND with 1.
  EXPECT_EQ(p.Perform(WM_ERASEBKGND, 0, 0), 1) << "erased";

  p.SetBounds(0, 0, 40, 30);
  // The clip follows the new size before any paint has run, so drawing right after SetBounds
  // reaches the added strip.
  EXPECT_EQ(p.GetCanvas()->GetClipRect(), (TRect{0, 0, 40, 30})) << "the canvas reaches the new size at once";
  ProcessPendingPaints();

  const size_t paints = p.PaintClips.size();
  // WM_PAINT with an empty invalid area does not call Paint.
  p.Perform(WM_PAINT, 0, 0);
  EXPECT_EQ(p.PaintClips.size(), paints) << "nothing invalid, nothing painted";
  p.Repaint();
  EXPECT_EQ(p.PaintClips.size(), paints + 1);
  // OnMouseEnter is set only to show that paints do not fire it.
  EXPECT_EQ(entered, 0) << "a paint is no mouse message";

  p.PaintThrows = true;  // a failing paint leaves the canvas as it found it
  p.InvalidateRect(TRect{1, 1, 3, 3});
  // Paint's exception reaches the caller of Update, and the clip is still put back to the full
  // area.
  EXPECT_THROW(p.Update(), std::runtime_error);
  EXPECT_EQ(p.GetCanvas()->GetClipRect(), (TRect{0, 0, 40, 30}));
  p.PaintThrows = false;
  p.GetCanvas()->GetBrush()->SetColor(clBlue);
  // The pixel 21, 21 lies outside the failed clip 1, 1, 3, 3, and the blue fill reaches it.
  p.GetCanvas()->FillRect(TRect{20, 20, 22, 22});
  EXPECT_EQ(SurfacePixel(p, 21, 21), clBlue) << "drawing goes on outside the failed paint's clip";
}

// Drawing into the retained image outside a paint, and invalidating a rectangle, each make Qt
// deliver a paint event to the peer. This still holds after a paint has thrown.
TEST(Controls, QtIsAskedToShowWhatChangedOutsideItsOwnPaint) {
  QWidget window;
  window.resize(120, 90);
  TWinControl form;
  form.SetBounds(0, 0, 120, 90);
  form.SetParentWindow(&window);
  auto* p = new TProbe;
  p->SetParent(&form);
  p->SetBounds(10, 20, 60, 40);
  PaintCounter counter;
  p->GetPeer()->installEventFilter(&counter);
  window.show();
  ASSERT_TRUE(counter.WaitBeyond(0)) << "the first paint";
  // Flushes what remains after the first paint, so the next count starts from a quiet state.
  QApplication::processEvents();  // what the first paint left

  int before = counter.Paints;
  p->GetCanvas()->GetBrush()->SetColor(clRed);
  p->GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  EXPECT_TRUE(counter.WaitBeyond(before)) << "a drawing outside a paint";

  before = counter.Paints;
  const size_t paints = p->PaintClips.size();
  // Qt's paint event runs the pump: Paint is called once and the invalid area is empty afterwards.
  p->InvalidateRect(TRect{1, 2, 3, 4});
  EXPECT_TRUE(counter.WaitBeyond(before)) << "an invalid rectangle";
  EXPECT_EQ(p->PaintClips.size(), paints + 1) << "painted by Qt's paint event";
  EXPECT_EQ(p->GetInvalidRect(), (TRect{}));

  // The throw from Update must not stop later drawings from reaching the screen.
  p->PaintThrows = true;  // after a failed paint, drawings still reach the screen
  before = counter.Paints;
  p->InvalidateRect(TRect{1, 2, 3, 4});
  EXPECT_THROW(p->Update(), std::runtime_error);
  p->PaintThrows = false;
  EXPECT_TRUE(counter.WaitBeyond(before));
  QApplication::processEvents();
  before = counter.Paints;
  p->GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  EXPECT_TRUE(counter.WaitBeyond(before)) << "a drawing after the failed paint";
}

// Each channel of the inactive highlight is the mean of the active highlight and base: (100 + 200)
// / 2 = 150, (50 + 250) / 2 = 150, (200 + 0) / 2 = 100. The inactive highlighted text takes the
// active text colour, and the active colours stay as they were.
TEST(Controls, TheSelectionOfAnInactiveViewIsTheHighlightHalfMixedIntoTheBase) {
  // A null view is accepted and nothing is changed.
  SetWeakInactiveSelection(nullptr);  // no view: nothing to do
  QWidget view;
  QPalette p = view.palette();
  p.setColor(QPalette::Active, QPalette::Highlight, QColor(100, 50, 200));
  p.setColor(QPalette::Active, QPalette::Base, QColor(200, 250, 0));
  p.setColor(QPalette::Active, QPalette::Text, QColor(10, 20, 30));
  p.setColor(QPalette::Active, QPalette::HighlightedText, QColor(255, 255, 255));
  view.setPalette(p);
  SetWeakInactiveSelection(&view);
  EXPECT_EQ(view.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(150, 150, 100));
  EXPECT_EQ(view.palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(10, 20, 30));
  EXPECT_EQ(view.palette().color(QPalette::Active, QPalette::Highlight), QColor(100, 50, 200));
}

// A coalesced post with the same message as one still waiting replaces its parameters and keeps
// its place. Once it has been delivered, the next post queues anew.
TEST(Controls, CoalescedMessagesKeepOneInTheQueueWithTheLatestParameters) {
  TProbe p;
  const TWindowHandle handle = p.GetHandle();
  // Three posts of WM_USER + 5 leave one message with WParam 3, ahead of WM_USER + 6.
  for (WPARAM i = 1; i <= 3; ++i) EXPECT_TRUE(PostCoalescedMessage(handle, WM_USER + 5, i, 0));
  EXPECT_TRUE(PostCoalescedMessage(handle, WM_USER + 6, 7, 0));
  EXPECT_TRUE(p.Messages.empty()) << "posted, not sent";
  CheckSynchronize();
  EXPECT_EQ(p.Messages, (std::vector<Cardinal>{WM_USER + 5, WM_USER + 6}));
  EXPECT_EQ(p.Params, (std::vector<WPARAM>{3, 7})) << "the latest parameters, once";

  // The earlier one was delivered, so this post adds a third message instead of replacing
  // anything.
  EXPECT_TRUE(PostCoalescedMessage(handle, WM_USER + 5, 9, 0));  // delivered: queued anew
  CheckSynchronize();
  EXPECT_EQ(p.Params.back(), 9u);
  EXPECT_EQ(p.Params.size(), 3u);

  auto* gone = new TProbe;
  const TWindowHandle goneHandle = gone->GetHandle();
  // The waiting message is dropped once its control is deleted, and later posts to that handle
  // return false.
  EXPECT_TRUE(PostCoalescedMessage(goneHandle, WM_USER + 5, 1, 0));
  delete gone;
  CheckSynchronize();  // the waiting one finds no control
  EXPECT_FALSE(PostCoalescedMessage(goneHandle, WM_USER + 5, 1, 0));
  EXPECT_FALSE(PostCoalescedMessage(TWindowHandle(), WM_USER + 5, 1, 0));
}

// RunPostedWindowCalls delivers only the named window's posts, in order, and leaves program events
// and other windows' posts to CheckSynchronize.
TEST(Controls, PostedCallsOfOneWindowRunAheadOfTheRest) {
  TProbe a, b;
  // It returns whether it ran anything; with nothing posted it returns false.
  EXPECT_FALSE(RunPostedWindowCalls(a.GetHandle())) << "nothing posted";
  PostMessage(b.GetHandle(), WM_USER + 2, 20, 0);
  PostMessage(a.GetHandle(), WM_USER + 1, 10, 0);
  PostCoalescedMessage(a.GetHandle(), WM_USER + 3, 30, 0);
  PostMessage(a.GetHandle(), WM_USER + 4, 40, 0, /*ProgramEvent=*/true);
  EXPECT_TRUE(RunPostedWindowCalls(a.GetHandle()));
  // Posts 10 and 30 run in order; 40 was posted as a program event and keeps its place for
  // CheckSynchronize.
  EXPECT_EQ(a.Params, (std::vector<WPARAM>{10, 30})) << "in their order; a program event keeps its turn";
  EXPECT_TRUE(b.Params.empty()) << "another window's wait";
  // A second run finds nothing left for a, and a default handle finds nothing at all.
  EXPECT_FALSE(RunPostedWindowCalls(a.GetHandle()));
  EXPECT_FALSE(RunPostedWindowCalls(TWindowHandle()));
  // CheckSynchronize then delivers a's program event and b's message.
  CheckSynchronize();
  EXPECT_EQ(a.Params, (std::vector<WPARAM>{10, 30, 40}));
  EXPECT_EQ(b.Params, (std::vector<WPARAM>{20}));
}
