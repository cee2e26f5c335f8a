// Screen copies through Qt's screen grab; the foreground window is the X
// session's active one, which the window manager names on the root window
// (asked through the xcb module, loaded on first use).
#include "platform/screengrab.h"

#include <QApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/backendload.h"
#include "platform/backends/xcb_backend.h"

namespace {

// The arrow cursor as an outline with its hot spot at the tip.
void DrawArrow(QPainter& P, QPoint Tip) {
  static const QPoint Shape[] = {{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
  QPolygon Poly;
  for (const QPoint& S : Shape) Poly << Tip + S;
  P.setPen(Qt::white);
  P.setBrush(Qt::black);
  P.drawPolygon(Poly);
}

// The X session's active window (any program's), through the window
// manager's _NET_ACTIVE_WINDOW: its client area, and its whole window with
// the frame the manager draws (_NET_FRAME_EXTENTS). False without an X
// connection, without the xcb module, or without a manager that names one.
bool ActiveXWindow(QRect& Client, QRect& Whole) {
  auto* X = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* C = X ? X->connection() : nullptr;
  if (!C) return false;
  String Why;
  auto* B = static_cast<ILKXcbBackend*>(LKBackendInterface(LK_XCB_BACKEND_FILE, LK_XCB_BACKEND_KIND, kLKXcbBackendVersion, Why));
  TLKXRect InClient, InWhole;
  if (!B || !B->ActiveWindow(C, InClient, InWhole)) return false;
  Client = QRect(InClient.X, InClient.Y, InClient.Width, InClient.Height);
  Whole = QRect(InWhole.X, InWhole.Y, InWhole.Width, InWhole.Height);
  return true;
}

}  // namespace

bool LKGrabScreen(TLKScreenArea Area, bool WithCursor, Integer& Width, Integer& Height, std::vector<Byte>& Pixels) {
  QScreen* Screen = QGuiApplication::primaryScreen();
  if (!Screen) return false;
  QRect Rect = Screen->virtualGeometry();
  if (Area != lksaScreen) {
    QRect Client, Whole;
    if (ActiveXWindow(Client, Whole)) {
      // The server counts device pixels, the grab logical ones.
      const qreal Ratio = Screen->devicePixelRatio();
      const QRect Device = Area == lksaActiveWindow ? Whole : Client;
      Rect = QRect(qRound(Device.x() / Ratio), qRound(Device.y() / Ratio), qRound(Device.width() / Ratio),
                   qRound(Device.height() / Ratio));
    } else {
      // No window manager to ask: the program's own active window.
      QWidget* W = QApplication::activeWindow();
      if (!W) return false;
      Rect = Area == lksaActiveWindow ? W->frameGeometry() : QRect(W->mapToGlobal(QPoint(0, 0)), W->size());
    }
    // A maximised window reaching past the screen's top or left edge is cut
    // to what is visible.
    Rect = Rect.intersected(Screen->virtualGeometry());
  }
  if (Rect.isEmpty()) return false;
  QPixmap Shot = Screen->grabWindow(0, Rect.x(), Rect.y(), Rect.width(), Rect.height());
  if (Shot.isNull()) return false;
  QImage Image = Shot.toImage().convertToFormat(QImage::Format_RGB888);
  if (WithCursor) {
    QPainter P(&Image);
    DrawArrow(P, QCursor::pos(Screen) - Rect.topLeft());
  }
  Width = Image.width();
  Height = Image.height();
  Pixels.resize(size_t(Width) * Height * 3);
  for (Integer y = 0; y < Height; ++y) {
    const uchar* Src = Image.constScanLine(y);
    Byte* Dst = Pixels.data() + size_t(y) * Width * 3;
    for (Integer x = 0; x < Width; ++x) {
      Dst[x * 3] = Src[x * 3 + 2];
      Dst[x * 3 + 1] = Src[x * 3 + 1];
      Dst[x * 3 + 2] = Src[x * 3];
    }
  }
  return true;
}
