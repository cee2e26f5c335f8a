// A thumbnail view of 440 x 330 shown in a top-level Qt window.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include "views/lumerakmview.h"

class ShownThumbView : public testing::Test {
 protected:
  void SetUp() override {
    form_.resize(700, 500);
    view_ = new TLumerakMView();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    form_.show();
  }
  void TearDown() override { delete view_; }
  QWidget form_;
  TLumerakMView* view_ = nullptr;
};
