// Screen copies of the foreground window: the X session's active window as
// the window manager names it, whichever program it belongs to. Needs an X
// display (run under Xvfb with QT_QPA_PLATFORM=xcb); skipped elsewhere.
#include "platform/screengrab.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <qguiapplication_platform.h>

namespace {

QWidget* PaintedWindow(QColor Colour, QRect Where) {
  auto* W = new QWidget;
  W->setAutoFillBackground(true);
  QPalette P = W->palette();
  P.setColor(QPalette::Window, Colour);
  W->setPalette(P);
  W->setGeometry(Where);
  W->show();
  return W;
}

xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
  xcb_intern_atom_reply_t* R =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
  const xcb_atom_t A = R ? R->atom : XCB_ATOM_NONE;
  std::free(R);
  return A;
}

}  // namespace

TEST(ScreenGrab, TheForegroundWindowIsTheOneTheWindowManagerNames) {
  auto* X = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!X || !X->connection()) GTEST_SKIP() << "not on an X display";
  xcb_connection_t* C = X->connection();
  const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
  QWidget* Red = PaintedWindow(QColor(200, 20, 20), QRect(30, 40, 160, 100));
  QWidget* Blue = PaintedWindow(QColor(20, 20, 200), QRect(260, 60, 120, 80));
  Red->activateWindow();
  for (int i = 0; i < 40; ++i) {
    QApplication::processEvents();
    QThread::msleep(20);
  }
  // Another window than the program's active one is named foreground.
  const xcb_atom_t Active = Atom(C, "_NET_ACTIVE_WINDOW");
  const uint32_t Id = static_cast<uint32_t>(Blue->winId());
  xcb_change_property(C, XCB_PROP_MODE_REPLACE, Root, Active, XCB_ATOM_WINDOW, 32, 1, &Id);
  xcb_flush(C);
  Integer W = 0, H = 0;
  std::vector<Byte> Pixels;
  ASSERT_TRUE(LKGrabScreen(lksaActiveWindowClient, false, W, H, Pixels));
  EXPECT_EQ(W, 120);
  EXPECT_EQ(H, 80);
  const Byte* Mid = Pixels.data() + (size_t(H / 2) * W + W / 2) * 3;
  EXPECT_EQ(Mid[0], 200);  // blue first
  EXPECT_EQ(Mid[2], 20);
  // Without a name from the window manager: the program's active window.
  xcb_delete_property(C, Root, Active);
  xcb_flush(C);
  if (QApplication::activeWindow() == Red) {
    ASSERT_TRUE(LKGrabScreen(lksaActiveWindowClient, false, W, H, Pixels));
    EXPECT_EQ(W, 160);
    EXPECT_EQ(Pixels[(size_t(H / 2) * W + W / 2) * 3 + 2], 200);  // red
  }
  delete Blue;
  delete Red;
}
