// Metafiles in the thumbnail view: named by their file, read through their
// format rows like any picture, not shown as damaged files.
#include <gtest/gtest.h>

#include <QWidget>

#include "core/lkbitmap.h"
#include "platform/controls.h"
#include "tests/common/metafile_kit.h"
#include "tests/core/bitmap_fixtures.h"
#include "tests/io/io_kit.h"
#include "views/lumerakmview.h"

using namespace mfkit;

namespace {

// Each file holds a 40 x 30 red page; each must be stored, keep its 40-pixel original width and
// show a red centre in its cell.
TEST(MetafileThumbs, BothKindsAreReadIntoTheirCells) {
  bitmap_test::TempFolder temp;
  Emf e;
  e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});  // a red page
  e.Rec(37, {1});
  e.Rec(43, {0, 0, 40, 30});
  Wmf w;
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));
  w.Rec(0x012D, {0});
  w.Rec(0x041B, {30, 40, 0, 0});
  const String emf = String(temp.path()) + "page.emf", wmf = String(temp.path()) + "page.wmf";
  iokit::WriteAll(emf, e.Bytes(40, 30));
  iokit::WriteAll(wmf, w.Bytes(40, 30));
  QWidget form;
  form.resize(700, 500);
  TLumerakMView* view = new TLumerakMView();
  view->SetParentWindow(&form);
  view->SetBounds(0, 0, 440, 330);
  form.show();
  view->SetThreadPoolSize(0);
  for (const String& name : {emf, wmf}) view->SetImageFileName(view->AppendImage(), name);
  view->Deselect();
  TBitmap screen(440, 330, pf24bit);
  // The paint comes before the checks, which expect both entries to hold a stored image by then.
  view->PaintTo(&screen);
  for (Integer i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(view->HasStoredImage(i));
    EXPECT_EQ(view->GetImageOriginalWidth(i), 40);
    TLKBitmap cell;
    view->CopyToLKBitmap(i, &cell);
    // A cell wider than 4 pixels gives the centre sample some room inside the page.
    ASSERT_GT(cell.GetWidth(), 4);
    const TRGB mid = cell.GetPixels_lk24RGB(cell.GetWidth() / 2, cell.GetHeight() / 2);
    // Loose bounds, red above 200 and green plus blue under 80, allow for scaling into the cell.
    EXPECT_GT(mid.r, 200);
    EXPECT_LT(mid.g + mid.b, 80);
  }
  // The view is deleted before form, its parent window, goes out of scope.
  delete view;
}

}  // namespace
