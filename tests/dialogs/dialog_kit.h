// Pictures the dialog tests load into the I/O component before a dialog
// shows or saves them.
#pragma once

#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "dialogs/lkopensavedlg.h"
#include "io/lkiodialogs.h"
#include "platform/testhooks.h"

namespace dialogkit {

/// A test with the library's own file dialogs installed, and the test hooks
/// and dialogs taken away again at its end.
class InstalledDialogs : public ::testing::Test {
 protected:
  void SetUp() override { LKInstallLumerakDialogs(); }
  void TearDown() override {
    TestHooks::Reset();
    LKSetIODialogs(nullptr);
  }
};

/// A picture with smooth areas and detail, so that JPEG sizes follow the
/// quality.
inline void FillPicture(TLKBitmap& B, Integer W, Integer H) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[x * 3] = Byte(x * 4);
      row[x * 3 + 1] = Byte((x * y) ^ (y * 3));
      row[x * 3 + 2] = Byte(y * 5 + (x % 7) * 20);
    }
  }
}

}  // namespace dialogkit
