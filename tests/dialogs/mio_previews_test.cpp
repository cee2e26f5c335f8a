// The multi-image component's format-options form over a long thumbnail
// list: the record it edits stays alive while the view repaints under the
// open form.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>

#include "core/lkbitmap.h"
#include "dialogs/lkopensavedlg.h"
#include "io/lkfileformats.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/forms.h"
#include "platform/graphics.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "tests/core/bitmap_fixtures.h"
#include "views/lumerakmview.h"

namespace mio_previews_test {

// The button of that caption anywhere inside Parent.
TButton* FindButtonIn(TWinControl* Parent, const String& Caption) {
  for (Integer i = 0; i < Parent->GetControlCount(); ++i) {
    TControl* c = Parent->GetControl(i);
    if (auto* b = dynamic_cast<TButton*>(c); b != nullptr && b->GetCaption() == Caption) return b;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (TButton* found = FindButtonIn(w, Caption)) return found;
  }
  return nullptr;
}

// Sixty PNG entries read on demand, the last selected and scrolled to: the
// options form for every entry edits record 0, whose image the repaint
// under the open form releases as far from the screen. OK writes the
// form's choices into that record, which is still the entry's.
TEST(MIOPreviewsForm, RecordEditedByTheFormOutlivesARepaintUnderIt) {
  LKInstallLumerakDialogs();
  bitmap_test::TempFolder temp;
  const String name = String(temp.path()) + "p.png";
  {
    TLKBitmap b(30, 20, lk24RGB);
    b.Fill(90);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.SaveToFile(name);
    io.SetAttachedLKBitmap(nullptr);
  }
  QWidget window;
  window.resize(700, 500);
  TLumerakMView view;
  view.SetParentWindow(&window);
  view.SetBounds(0, 0, 440, 330);
  window.show();
  view.SetGridWidth(-1);
  view.OnDemandKeepRange = 2;
  for (Integer i = 0; i < 60; ++i) view.SetImageFileName(view.AppendImage(), name);
  view.Deselect();
  TBitmap screen(440, 330, pf24bit);
  view.PaintTo(&screen);
  ASSERT_TRUE(view.WaitLoaded(30000));
  ASSERT_TRUE(view.HasStoredImage(0));
  TLumerakMIO* mio = view.GetLumerakMIO();
  mio->GetParams(0)->PNG_COMPRESSION = 2;
  view.SetSelectedItem(59);
  view.SetViewY(view.GetMaximumViewY());
  bool released = false, clicked = false;
  TestHooks::PushModalStep([&](TCustomForm* Form) {
    view.PaintTo(&screen);
    ASSERT_TRUE(view.WaitLoaded(30000));
    view.PaintTo(&screen);
    released = !view.HasStoredImage(0);
    if (TButton* ok = FindButtonIn(Form, "OK")) {
      ok->Click();
      clicked = true;
    }
  });
  EXPECT_TRUE(mio->DoPreviews(-1, PreviewPage(ppAUTO)));
  TestHooks::Reset();
  EXPECT_TRUE(released);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(mio->GetParams(0)->PNG_COMPRESSION, 2);
  EXPECT_EQ(mio->GetParams(59)->PNG_COMPRESSION, 2);
  EXPECT_EQ(mio->GetParams(0)->WIDTH, 30);
}

}  // namespace mio_previews_test
