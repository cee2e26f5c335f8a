// A view whose mouse and key handlers tests can call, in a shown window, at
// 100 % with the picture at the client origin.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "platform/testhooks.h"
#include "views/lumerakview.h"
#include "views/view_fixture.h"

class TInteractView : public TLumerakView {
 public:
  using TLumerakView::TLumerakView;
  using TLumerakView::GetAnchorPoint;
  using TLumerakView::GetRubberPoint;
  using TLumerakView::KeyDown;
  using TLumerakView::KeyUp;
  using TLumerakView::MouseDown;
  using TLumerakView::MouseMove;
  using TLumerakView::MouseUp;
  using TLumerakView::GetPolygonDrawing;
};

class InteractTest : public testing::Test {
 protected:
  void SetUp() override {
    form_.resize(900, 700);
    view_ = new TInteractView();
    Place(*view_);
    form_.show();
  }

  /// Puts V in the form where the fixture's view sits, not centring.
  void Place(TLumerakView& V) {
    V.SetParentWindow(&form_);
    V.SetBounds(0, 0, 420, 320);
    V.SetCenter(false);
  }

  /// Places V with a W x H test picture, laid out and painted.
  void PlaceLoaded(TLumerakView& V, Integer W, Integer H) {
    Place(V);
    FillTestPicture(V.GetLKBitmap(), W, H);
    V.Update();
    V.PaintNow();
  }
  void TearDown() override {
    TestHooks::Reset();
    delete view_;
  }

  /// A W x H lk24RGB picture of colour (x, y, x + y), then Update and a paint
  /// (which places the layer's client rectangle).
  void Load(Integer W, Integer H) {
    FillTestPicture(view_->GetLKBitmap(), W, H);
    view_->Update();
    view_->PaintNow();
  }

  /// One scripted gesture: press at the first point, move through the
  /// others with the button held, release at the last.
  void Drag(std::initializer_list<TPoint> Points, TShiftState Extra = {}, TMouseButton Button = mbLeft) {
    const TPoint* p = Points.begin();
    const TShiftState held = Extra + TShiftState{Button == mbLeft ? ssLeft : ssRight};
    view_->MouseDown(Button, held, p->X, p->Y);
    for (const TPoint* q = p + 1; q != Points.end(); ++q) view_->MouseMove(held, q->X, q->Y);
    const TPoint last = *(Points.end() - 1);
    view_->MouseUp(Button, Extra, last.X, last.Y);
  }

  /// A new current layer of W x H pixels of value 7 at (X, Y), unlocked,
  /// laid out and painted.
  TLKLayer* AddUnlockedLayer(Integer W, Integer H, Integer X, Integer Y) {
    TLKLayer* L = view_->GetLayer(view_->LayersAdd());
    L->Bitmap->Allocate(W, H, lk24RGB);
    L->Bitmap->Fill(7);
    L->PosX = X;
    L->PosY = Y;
    L->Locked = false;
    view_->Update();
    view_->PaintNow();
    return L;
  }

  TRect MaskBox() {
    TLKMask* m = view_->GetSelectionMask();
    return TRect{m->GetX1(), m->GetY1(), m->GetX2(), m->GetY2()};
  }

  QWidget form_;
  TInteractView* view_ = nullptr;
};

inline std::ostream& operator<<(std::ostream& O, const TRect& R) {
  return O << "(" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << ")";
}
inline std::ostream& operator<<(std::ostream& O, const TPoint& P) { return O << "(" << P.X << ", " << P.Y << ")"; }
