// A memo editor control without a window, in DejaVu Sans of height -16,
// black on a white fill, and a 400 x 300 surface to lay it out on.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "views/lkrichedit.h"

class RichEditControlTest : public testing::Test {
 protected:
  void SetUp() override {
    c_ = std::make_unique<TLKTextControl>();
    c_->GetDefaultFont()->SetName("DejaVu Sans");
    c_->GetDefaultFont()->SetHeight(-16);
    c_->GetDefaultFont()->SetColor(clBlack);
    c_->GetControlBrush()->SetColor(clWhite);
    surface_.SetSize(400, 300);
  }
  std::unique_ptr<TLKTextControl> c_;
  TBitmap surface_{1, 1, pf24bit};
};
