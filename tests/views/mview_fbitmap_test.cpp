// The thumbnail view's selection in its class-library form: the lent
// bitmap's own (what is drawn on it reaches the entry, what is written
// through the lent bitmap shows in it), none for a pixel format it cannot
// hold, and an I/O component attached to the view takes the lent bitmap
// itself, whatever its format.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "views/lumerakmview.h"

TEST(MViewFBitmap, TheSelectionsClassLibraryFormSharesItsPixels) {
  struct Row {
    TLKPixelFormat Format;
    bool HasForm;
  };
  const Row rows[] = {{lk24RGB, true},  {lk8g, true},    {lk1g, true},   {lkCMYK, false},
                      {lk48RGB, false}, {lkCIELab, false}, {lk32f, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.Format));
    TLumerakMView view;
    view.AppendImage2(9, 7, r.Format);
    view.AppendImage2(5, 5, lk24RGB);
    view.SetSelectedItem(0);
    TBitmap* form = nullptr;
    ASSERT_NO_THROW(form = view.GetFBitmap());
    if (!r.HasForm) {
      EXPECT_EQ(form, nullptr);
      // Nothing kept of the refusal: asked again, the same answer; the
      // entry keeps its picture as it was.
      EXPECT_EQ(view.GetFBitmap(), nullptr);
      ASSERT_NE(view.GetLKBitmap(), nullptr);
      EXPECT_EQ(view.GetLKBitmap()->GetPixelFormat(), r.Format);
      EXPECT_EQ(view.GetLKBitmap()->GetWidth(), 9);
      continue;
    }
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetWidth(), 9);
    TLKBitmap* lent = view.GetLKBitmap();
    lent->Fill(0);
    // Drawn on the form: seen in the lent bitmap.
    form->GetCanvas()->SetPixel(2, 3, clWhite);
    EXPECT_EQ(lent->GetPixels(2, 3).r, 255);
    EXPECT_EQ(lent->GetPixels(3, 3).r, 0);
    // Written through the lent bitmap: seen in the form.
    if (r.Format == lk1g)
      lent->SetPixels_lk1g(4, 1, true);
    else if (r.Format == lk8g)
      lent->SetPixels_lk8(4, 1, 255);
    else
      lent->SetPixels_lk24RGB(4, 1, TRGB{255, 255, 255});
    EXPECT_EQ(Integer(ColorToRGB(form->GetCanvas()->GetPixel(4, 1)) & 0xFF), 0xFF);
    EXPECT_EQ(view.GetFBitmap(), form);
    // Given back, the entry holds both.
    view.SetSelectedItem(1);
    TLKBitmap stored;
    view.CopyToLKBitmap(0, &stored);
    EXPECT_EQ(stored.GetPixels(2, 3).r, 255);
    EXPECT_EQ(stored.GetPixels(4, 1).r, 255);
    EXPECT_EQ(stored.GetPixels(5, 1).r, 0);
  }
}

// Selecting a picture of a format without class-library form while an I/O
// component is attached: no raise inside the change, and the component
// works on the lent bitmap itself.
TEST(MViewFBitmap, AComponentTakesASelectionOfAnyFormat) {
  for (const TLKPixelFormat f : {lkCMYK, lk48RGB, lkCIELab, lk32f, lk24RGB}) {
    SCOPED_TRACE(int(f));
    TLumerakMView view;
    view.AppendImage2(6, 4, lk24RGB);
    view.AppendImage2(8, 5, f);
    TLumerakIO io;
    io.SetAttachedLumerak(&view.GetViewLink());
    view.SetSelectedItem(0);
    ASSERT_NO_THROW(view.SetSelectedItem(1));
    EXPECT_EQ(io.GetLKBitmap(), view.GetLKBitmap());
    EXPECT_EQ(io.GetLKBitmap()->GetPixelFormat(), f);
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 8);
    ASSERT_NO_THROW(view.SetSelectedItem(0));
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 6);
    io.SetAttachedLumerak(nullptr);
  }
}
