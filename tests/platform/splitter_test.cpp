// The splitter resizes the control aligned before it, live, within limits.
#include <gtest/gtest.h>

#include <vector>

#include "platform/splitter.h"
#include "window_kit.h"

using namespace window_kit;

namespace {

/// Makes Form a borderless 300 x 100 window with a panel of 100 at its left
/// edge (Left) and a splitter aligned after it.
TSplitter* SplitterAfterLeftPanel(TForm& Form, TCustomControl*& Left) {
  Form.SetBorderStyle(bsNone);
  Form.SetBounds(0, 0, 300, 100);
  Left = Make<TCustomControl>(Form);
  Left->SetWidth(100);
  Left->SetAlign(alLeft);
  auto* splitter = Make<TSplitter>(Form);
  splitter->SetLeft(150);  // to the right of the panel: aligned after it
  return splitter;
}

}  // namespace

TEST(Splitter, DraggingResizesTheNeighbourWithinMinSize) {
  TForm form;
  TCustomControl* left = nullptr;
  TSplitter* splitter = SplitterAfterLeftPanel(form, left);
  auto* client = Make<TCustomControl>(form);
  client->SetAlign(alClient);
  ASSERT_EQ(splitter->GetLeft(), 100);
  ASSERT_EQ(splitter->FindControl(), left);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };

  QWidget* peer = splitter->GetPeer();
  const QPoint down = peer->mapToGlobal(QPoint(1, 5));
  Mouse(peer, QEvent::MouseButtonPress, QPoint(1, 5));
  struct TStep {
    int Dx;
    Integer Width;
  };
  for (TStep s : {TStep{40, 140}, TStep{-90, 30}, TStep{500, 300 - 3 - 30}, TStep{10, 110}}) {
    // Positions relative to where the splitter is now, as the window
    // system reports them, with the left button held.
    QMouseEvent e(QEvent::MouseMove, QPointF(peer->mapFromGlobal(down + QPoint(s.Dx, 0))),
                  QPointF(down + QPoint(s.Dx, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &e);
    EXPECT_EQ(left->GetWidth(), s.Width) << "dragged by " << s.Dx;
    EXPECT_EQ(splitter->GetLeft(), s.Width) << "the splitter follows";
    EXPECT_EQ(client->GetLeft(), s.Width + 3);
  }
  EXPECT_EQ(moved, 0);
  Mouse(peer, QEvent::MouseButtonRelease, QPoint(1, 5));
  EXPECT_EQ(moved, 1);
}

// At every edge the splitter finds the control aligned before it, drags it
// larger towards the inside and smaller towards the edge, keeps MinSize to
// it and to what the other strips leave, shows the cursor of its axis and
// hands its mouse events on with their own coordinates.
TEST(Splitter, EachEdgeResizesItsOwnNeighbour) {
  struct TRow {
    TAlign Align;
    QPoint Drag;   // pointer movement while the left button is held
    Integer Size;  // the neighbour's width or height after it
  };
  const std::vector<TRow> rows = {
      {alLeft, {25, 7}, 125},    {alLeft, {-200, 0}, 30},  {alLeft, {500, 0}, 300 - 3 - 20 - 20 - 30},
      {alRight, {-25, 7}, 125},  {alRight, {25, 0}, 75},   {alRight, {-500, 0}, 300 - 3 - 20 - 20 - 30},
      {alTop, {7, 25}, 125},     {alTop, {0, -200}, 30},   {alTop, {0, 500}, 200 - 3 - 10 - 20 - 30},
      {alBottom, {7, -25}, 125}, {alBottom, {0, 25}, 75},  {alBottom, {0, -500}, 200 - 3 - 10 - 20 - 30},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "align " << int(r.Align) << " drag " << r.Drag.x() << "," << r.Drag.y());
    const bool across = r.Align == alLeft || r.Align == alRight;
    TForm form;
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 300, 200);
    // A strip at the far edge of the same axis and one of the other axis:
    // only the first takes room from the drag.
    auto* far = Make<TCustomControl>(form);
    far->SetBounds(0, 0, 20, 10);
    far->SetAlign(r.Align == alLeft ? alRight : r.Align == alRight ? alLeft : r.Align == alTop ? alBottom : alTop);
    auto* other = Make<TCustomControl>(form);
    other->SetBounds(0, 0, 20, 10);
    other->SetAlign(across ? alTop : alLeft);
    // A strip of the same edge nearer to it: not the splitter's neighbour.
    auto* outer = Make<TCustomControl>(form);
    outer->SetBounds(0, 0, 20, 20);
    outer->SetAlign(r.Align);
    auto* panel = Make<TCustomControl>(form);
    panel->SetBounds(r.Align == alRight ? 200 : 0, r.Align == alBottom ? 100 : 0, 100, 100);
    panel->SetAlign(r.Align);
    auto* splitter = Make<TSplitter>(form);
    splitter->SetAlign(r.Align);
    splitter->SetBounds(across ? 150 : 0, across ? 0 : 150, across ? 3 : 300, across ? 200 : 3);
    auto* client = Make<TCustomControl>(form);
    client->SetAlign(alClient);
    ASSERT_EQ(splitter->FindControl(), panel);
    std::vector<std::string> log;
    auto at = [&](const char* What, Integer X, Integer Y) {
      log.push_back(std::string(What) + " " + std::to_string(X) + "," + std::to_string(Y));
    };
    splitter->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { at("down", X, Y); };
    splitter->OnMouseMove = [&](TObject*, TShiftState, Integer X, Integer Y) { at("move", X, Y); };
    splitter->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { at("up", X, Y); };

    splitter->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(splitter->GetCursor(), across ? crHSplit : crVSplit);
    QWidget* peer = splitter->GetPeer();
    const QPoint press = across ? QPoint(1, 2) : QPoint(2, 1);
    const QPoint down = peer->mapToGlobal(press);
    Mouse(peer, QEvent::MouseButtonPress, press);
    QMouseEvent e(QEvent::MouseMove, QPointF(peer->mapFromGlobal(down + r.Drag)), QPointF(down + r.Drag),
                  Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &e);
    EXPECT_EQ(across ? panel->GetWidth() : panel->GetHeight(), r.Size);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "down " + std::to_string(press.x()) + "," + std::to_string(press.y()));
    const QPoint to = press + r.Drag;
    EXPECT_EQ(log[1], "move " + std::to_string(to.x()) + "," + std::to_string(to.y()));
    Mouse(peer, QEvent::MouseButtonRelease, press);
    EXPECT_EQ(log.back(), "up " + std::to_string(press.x()) + "," + std::to_string(press.y()));
  }
}

// OnCanResize may change the new size or refuse it; a move with the button
// up, or a splitter with nothing beside it, resizes nothing and reports no
// move.
TEST(Splitter, ResizingCanBeChangedOrRefused) {
  TForm form;
  TCustomControl* left = nullptr;
  TSplitter* splitter = SplitterAfterLeftPanel(form, left);
  QWidget* peer = splitter->GetPeer();
  auto drag = [&](int Dx, Qt::MouseButtons Held) {
    const QPoint down = peer->mapToGlobal(QPoint(1, 5));
    Mouse(peer, QEvent::MouseButtonPress, QPoint(1, 5));
    QMouseEvent e(QEvent::MouseMove, QPointF(peer->mapFromGlobal(down + QPoint(Dx, 0))), QPointF(down + QPoint(Dx, 0)),
                  Qt::NoButton, Held, Qt::NoModifier);
    QApplication::sendEvent(peer, &e);
    Mouse(peer, QEvent::MouseButtonRelease, peer->mapFromGlobal(down + QPoint(Dx, 0)));
  };
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };
  splitter->OnCanResize = [&](TObject*, Integer& NewSize, bool& Accept) {
    if (NewSize > 150) Accept = false;
    NewSize = NewSize / 10 * 10;
  };
  drag(17, Qt::LeftButton);
  EXPECT_EQ(left->GetWidth(), 110) << "the handler's size";
  drag(100, Qt::LeftButton);
  EXPECT_EQ(left->GetWidth(), 110) << "refused";
  drag(-30, Qt::NoButton);
  EXPECT_EQ(left->GetWidth(), 110) << "no button held";
  EXPECT_EQ(moved, 3);
  left->SetVisible(false);
  ASSERT_EQ(splitter->FindControl(), nullptr);
  EXPECT_EQ(TSplitter().FindControl(), nullptr) << "no parent";
  drag(-30, Qt::LeftButton);
  EXPECT_EQ(moved, 3) << "nothing to move";
}
