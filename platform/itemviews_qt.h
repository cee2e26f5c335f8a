// The platform's item views (the list view, the tree view) as the desktop
// draws them: a view without the keyboard focus shows its selection in the
// weaker inactive colours (SetWeakInactiveSelection), so the user sees
// which view the keys go to. Qt inside the platform only.
#pragma once

#include <QFocusEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "platform/controls.h"

template <class View>
class TFocusSelectionView : public View {
 public:
  TFocusSelectionView() { SetWeakInactiveSelection(this); }

 protected:
  void initViewItemOption(QStyleOptionViewItem* Option) const override {
    View::initViewItemOption(Option);
    if (!this->hasFocus()) Option->state &= ~QStyle::State_Active;
  }
  void focusInEvent(QFocusEvent* Event) override {
    View::focusInEvent(Event);
    this->viewport()->update();
  }
  void focusOutEvent(QFocusEvent* Event) override {
    View::focusOutEvent(Event);
    this->viewport()->update();
  }
};
