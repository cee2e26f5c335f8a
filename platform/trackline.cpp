/*
 * Builds the drag helpers on Qt. The inverted line is a child widget painted with Difference
 * composition. The key watch is an event filter on the whole application: it hands each key press
 * to the handler as a virtual key code, and the handler's answer decides whether the event is
 * swallowed.
 */
#include "platform/trackline.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

TInvertedLine::TInvertedLine(TWinControl* Parent) : TWinControl(nullptr) {
  QWidget* peer = GetPeer();
  peer->setAttribute(Qt::WA_OpaquePaintEvent, false);
  peer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  SetParent(Parent);
  // The line is raised only after SetParent, because raise orders a widget among its parent's
  // children.
  peer->raise();
}

void TInvertedLine::PaintPeer(QPainter& Painter) {
  Painter.setCompositionMode(QPainter::CompositionMode_Difference);
  Painter.fillRect(0, 0, GetWidth(), GetHeight(), Qt::white);
}

class TKeyWatch::TFilter : public QObject {
 public:
  explicit TFilter(std::function<bool(Word)> OnKey) : FOnKey(std::move(OnKey)) { qApp->installEventFilter(this); }
  ~TFilter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    // The handler may end the watch (Qt allows a filter to go inside its
    // own call): nothing of it is touched afterwards.
    const std::function<bool(Word)> onKey = FOnKey;
    return onKey(KeyToVirtualKey(key->key(), (key->modifiers() & Qt::KeypadModifier) != 0));
  }

 private:
  std::function<bool(Word)> FOnKey;
};

TKeyWatch::TKeyWatch(std::function<bool(Word Key)> OnKey) : FFilter(new TFilter(std::move(OnKey))) {}

TKeyWatch::~TKeyWatch() { delete FFilter; }
