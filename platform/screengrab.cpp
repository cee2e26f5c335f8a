// Screen copies through Qt's screen grab; the foreground window is the X
// session's active one, which the window manager names on the root window.
#include "platform/screengrab.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// A property of Window as 32-bit items (at most Count of them).
std::vector<uint32_t> Property32(xcb_connection_t* C, xcb_window_t Window, const char* Name, xcb_atom_t Type,
                                 uint32_t Count) {
  std::vector<uint32_t> Items;
  xcb_intern_atom_reply_t* Atom =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
  if (!Atom) return Items;
  const xcb_atom_t Id = Atom->atom;
  free(Atom);
  if (Id == XCB_ATOM_NONE) return Items;
  xcb_get_property_reply_t* R = xcb_get_property_reply(C, xcb_get_property(C, 0, Window, Id, Type, 0, Count), nullptr);
  if (!R) return Items;
  if (R->format == 32 && R->type == Type) {
    const int N = xcb_get_property_value_length(R) / 4;
    const auto* V = static_cast<const uint32_t*>(xcb_get_property_value(R));
    Items.assign(V, V + std::min<int>(N, static_cast<int>(Count)));
  }
  free(R);
  return Items;
}

// The X session's active window (any program's), through the window
// manager's _NET_ACTIVE_WINDOW: its client area, and its whole window with
// the frame the manager draws (_NET_FRAME_EXTENTS). False without an X
// connection or a manager that names one.
bool ActiveXWindow(QRect& Client, QRect& Whole) {
  auto* X = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* C = X ? X->connection() : nullptr;
  if (!C) return false;
  const xcb_setup_t* Setup = xcb_get_setup(C);
  xcb_screen_iterator_t It = xcb_setup_roots_iterator(Setup);
  if (!It.rem) return false;
  const xcb_window_t Root = It.data->root;
  const std::vector<uint32_t> Active = Property32(C, Root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1);
  if (Active.empty() || Active[0] == 0) return false;
  const xcb_window_t Window = Active[0];
  xcb_get_geometry_reply_t* G = xcb_get_geometry_reply(C, xcb_get_geometry(C, Window), nullptr);
  if (!G) return false;
  const int W = G->width, H = G->height;
  free(G);
  xcb_translate_coordinates_reply_t* T =
      xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Window, Root, 0, 0), nullptr);
  if (!T) return false;
  Client = QRect(T->dst_x, T->dst_y, W, H);
  free(T);
  const std::vector<uint32_t> Frame = Property32(C, Window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
  Whole = Frame.size() == 4 ? Client.adjusted(-int(Frame[0]), -int(Frame[2]), int(Frame[1]), int(Frame[3])) : Client;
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
