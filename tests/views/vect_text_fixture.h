// A vector view for text objects: a text object in black at height -20
// without a box outline, and the dark pixels the view shows in a rectangle.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "views/vect_fixture.h"

class VectTextTest : public VectTest {
 protected:
  Integer Text(TRect R, const std::string& S) {
    const Integer h = Add(lkkTEXT, R);
    v_->SetObjKind(h, lkkTEXT);
    v_->SetObjText(h, S);
    v_->SetObjFontHeight(h, -20);
    v_->SetObjPenColor(h, clBlack);
    v_->SetObjPenStyle(h, psClear);
    return h;
  }
  /// Dark pixels of the back buffer inside R, after a repaint.
  Integer Ink(TRect R) {
    Pixel(0, 0);
    Integer n = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x) {
        const Byte* p = static_cast<const Byte*>(v_->GetBackBufferLK()->GetScanLine(y)) + x * 3;
        if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++n;
      }
    return n;
  }
};
