// The thumbnail view's selection in its class-library form: the lent
// bitmap's own (what is drawn on it reaches the entry, what is written
// through the lent bitmap shows in it), none for a pixel format it cannot
// hold, and an I/O component attached to the view takes the lent bitmap
// itself, whatever its format.
#include <gtest/gtest.h>

#include <algorithm>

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

// An entry of a palette or 16-bit grey picture, stored whole or as a
// thumbnail, through both class-library roads (the selection's form and
// an entry's lent bitmap by index). A palette picture is lent with its
// indices and colours, which the form shows and which are given back as
// they were; 16-bit grey has no class-library form that keeps it (one of
// 8 bits is all it would keep): none is lent, and the entry keeps its
// samples.
TEST(MViewFBitmap, PaletteAndSixteenBitGreyEntriesKeepTheirPixels) {
  for (const TLKStoreType store : {lktNormal, lktThumb})
    for (const TLKPixelFormat f : {lk8p, lk16g}) {
      SCOPED_TRACE(int(f) * 10 + int(store));
      TLKBitmap pic(9, 7, f);
      for (Integer i = 0; f == lk8p && i < 256; ++i) pic.SetPalette(i, TRGB{Byte(i), Byte(255 - i), Byte(7 * i)});
      for (Integer y = 0; y < 7; ++y)
        for (Integer x = 0; x < 9; ++x)
          if (f == lk8p)
            pic.SetPixels_lk8(x, y, Byte(30 * x + y + 1));
          else
            pic.SetPixels_lk16g(x, y, Word(7000 * x + 300 * y + 1));
      TLumerakMView view;
      view.StoreType = store;
      view.AppendImage2(9, 7, lk24RGB);
      view.AppendImage2(5, 5, lk24RGB);
      view.SetLKBitmap(0, &pic);
      // The entry as stored (a thumbnail has the box's size).
      TLKBitmap entry, stored;
      view.CopyToLKBitmap(0, &entry);
      ASSERT_EQ(entry.GetPixelFormat(), f);
      if (store == lktNormal) ASSERT_EQ(entry.GetWidth(), 9);
      auto same = [&](TLKBitmap& B) {
        ASSERT_EQ(B.GetPixelFormat(), f);
        ASSERT_EQ(B.GetWidth(), entry.GetWidth());
        ASSERT_EQ(B.GetHeight(), entry.GetHeight());
        for (Integer y = 0; y < B.GetHeight(); ++y)
          for (Integer x = 0; x < B.GetWidth(); ++x)
            if (f == lk8p) {
              ASSERT_EQ(B.GetPixels_lk8(x, y), entry.GetPixels_lk8(x, y)) << x << "," << y;
              ASSERT_EQ(B.GetPalette(B.GetPixels_lk8(x, y)), pic.GetPalette(entry.GetPixels_lk8(x, y)));
            } else {
              ASSERT_EQ(B.GetPixels_lk16g(x, y), entry.GetPixels_lk16g(x, y)) << x << "," << y;
            }
      };
      same(entry);
      view.SetSelectedItem(0);
      TBitmap* form = nullptr;
      ASSERT_NO_THROW(form = view.GetFBitmap());
      if (f == lk8p) {
        ASSERT_NE(form, nullptr);
        const TRGB c = pic.GetPalette(entry.GetPixels_lk8(4, 2));
        EXPECT_EQ(ColorToRGB(form->GetCanvas()->GetPixel(4, 2)), TColor(c.r | c.g << 8 | c.b << 16));
      } else {
        EXPECT_EQ(form, nullptr);
      }
      view.SetSelectedItem(1);
      view.CopyToLKBitmap(0, &stored);
      same(stored);
      // By index: lent and given back.
      if (f == lk8p) {
        TBitmap* lent = nullptr;
        ASSERT_NO_THROW(lent = view.GetBitmap(0));
        ASSERT_NE(lent, nullptr);
        view.ReleaseBitmap(0);
      } else {
        EXPECT_ANY_THROW(view.GetBitmap(0));
      }
      view.CopyToLKBitmap(0, &stored);
      same(stored);
    }
}

// An appended picture is blank in every format, whatever the memory under
// it held before (a picture of the same size freed just before).
TEST(MViewFBitmap, AnAppendedPictureIsBlank) {
  for (TLKPixelFormat f : {lk24RGB, lk8g, lk1g, lk48RGB}) {
    SCOPED_TRACE(int(f));
    {
      TLKBitmap dirty(64, 48, f);
      for (Integer y = 0; y < 48; ++y)
        std::fill_n(static_cast<Byte*>(dirty.GetScanLine(y)), dirty.GetRowLen(), Byte{0xA5});
    }
    TLumerakMView view;
    view.AppendImage2(64, 48, f);
    view.SetSelectedItem(0);
    TLKBitmap* b = view.GetLKBitmap();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetPixelFormat(), f);
    Integer nonzero = 0;
    for (Integer y = 0; y < 48; ++y) {
      const Byte* row = static_cast<const Byte*>(b->GetScanLine(y));
      nonzero += Integer(std::count_if(row, row + (b->GetBitCount() * 64 + 7) / 8, [](Byte v) { return v != 0; }));
    }
    EXPECT_EQ(nonzero, 0);
  }
}
