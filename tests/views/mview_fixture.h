// A thumbnail view of 440 x 330 shown in a top-level Qt window.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include "core/lkbitmap.h"
#include "views/lumerakmview.h"

// The view with its pending repaint area open to the tests.
class RepaintThumbView : public TLumerakMView {
 public:
  using TControl::TakeInvalidRect;
};

class ShownThumbView : public testing::Test {
 protected:
  void SetUp() override {
    form_.resize(700, 500);
    view_ = new RepaintThumbView();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    form_.show();
  }
  void TearDown() override { delete view_; }
  // Whether anything asked for a repaint since the last call (or the start).
  bool RepaintAsked() {
    const TRect r = static_cast<RepaintThumbView*>(view_)->TakeInvalidRect();
    return r.Right > r.Left && r.Bottom > r.Top;
  }
  // Cells of W x H with the borders given, in Columns columns.
  void SetGrid(Integer W, Integer H, Integer HorizBorder, Integer VertBorder, Integer Columns) {
    view_->SetThumbWidth(W);
    view_->SetThumbHeight(H);
    view_->SetHorizBorder(HorizBorder);
    view_->SetVertBorder(VertBorder);
    view_->SetGridWidth(Columns);
  }
  // Appends N entries holding 20 x 10 pictures of levels 0, Step, 2 Step...
  void AddLevels(Integer N, Integer Step) {
    for (Integer i = 0; i < N; ++i) {
      const Integer idx = view_->AppendImage();
      TLKBitmap b(20, 10, lk24RGB);
      b.Fill(i * Step);
      view_->SetLKBitmap(idx, &b);
    }
  }
  QWidget form_;
  TLumerakMView* view_ = nullptr;
};
