// Drawing the thumbnail view, pixel by pixel: where a picture goes in its
// cell (from the stored image and from its display copy), the cell colour
// and margins, rounded corners and the soft shadow, captions, the
// three-dimensional frames, the thumbnail border and the selection frame;
// the paint pass (which entry a single cell shows, deleting unreadable
// entries, the all-displayed event), the control's own paint, and playing
// the entries as frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "tests/core/bitmap_fixtures.h"
#include "tests/views/mview_fixture.h"
#include "views/lkpresetim.h"
#include "views/lumerakmview.h"

namespace mview_paint_test {

// Colour of pixel (X, Y) of a 24-bit bitmap.
TColor At(TBitmap& B, Integer X, Integer Y) {
  const Byte* p = B.ScanLine(Y) + X * 3;
  return RGB(p[2], p[1], p[0]);
}

// Smallest rectangle (right and bottom exclusive) holding every pixel of
// Area inside the bitmap whose colour Take takes; empty (all 0) when none.
template <class Pred>
TRect BoundsOf(TBitmap& B, const TRect& Area, Pred Take) {
  TRect r{0, 0, 0, 0};
  bool any = false;
  for (Integer y = std::max<Integer>(Area.Top, 0); y < std::min(Area.Bottom, B.GetHeight()); ++y)
    for (Integer x = std::max<Integer>(Area.Left, 0); x < std::min(Area.Right, B.GetWidth()); ++x) {
      if (!Take(At(B, x, y))) continue;
      if (!any) r = TRect{x, y, x + 1, y + 1};
      any = true;
      r.Left = std::min(r.Left, x);
      r.Top = std::min(r.Top, y);
      r.Right = std::max(r.Right, x + 1);
      r.Bottom = std::max(r.Bottom, y + 1);
    }
  return r;
}

// Where the pixels of Colour lie in Area.
TRect Box(TBitmap& B, const TRect& Area, TColor Colour) {
  return BoundsOf(B, Area, [Colour](TColor C) { return C == Colour; });
}

// Where the pixels that are not Background lie in Area.
TRect InkBox(TBitmap& B, const TRect& Area, TColor Background) {
  return BoundsOf(B, Area, [Background](TColor C) { return C != Background; });
}

// Writes a W x H blue picture to Name.
void WriteBlue(const String& Name, Integer W, Integer H) {
  TLKBitmap b(W, H, lk24RGB);
  b.Fill(clBlue);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&b);
  io.SaveToFile(Name);
  io.SetAttachedLKBitmap(nullptr);
}

// The thumbnail view of 440 x 330 with borders of 4 (across) and 6 (down),
// three columns, white flat cells without captions on a lime background.
class MViewPaint : public ShownThumbView {
 protected:
  void SetUp() override {
    ShownThumbView::SetUp();
    SetGrid(100, 100, 4, 6, 3);
    view_->SetBackGround(clLime);
    view_->ThumbnailsBackground = clWhite;
    view_->Style = lkmsFlat;
    view_->ShowText = false;
  }

  // Appends an entry holding a W x H picture of one colour.
  Integer Add(Integer W, Integer H, TColor Colour) {
    const Integer idx = view_->AppendImage();
    TLKBitmap b(W, H, lk24RGB);
    b.Fill(Colour);
    view_->SetLKBitmap(idx, &b);
    return idx;
  }

  std::unique_ptr<TBitmap> Paint() {
    auto b = std::make_unique<TBitmap>(440, 330, pf24bit);
    view_->PaintTo(b.get());
    return b;
  }

  // Cells of 130 x 110 from the corner, with captions shown.
  void CaptionCells() {
    SetGrid(130, 110, 0, 0, 3);
    view_->ShowText = true;
  }

  // The cell of entry Idx on the screen.
  TRect Cell(Integer Idx) {
    const Integer x = view_->GetImageX(Idx) - view_->GetViewX(), y = view_->GetImageY(Idx) - view_->GetViewY();
    return TRect{x, y, x + view_->GetThumbWidth(), y + view_->GetThumbHeight()};
  }

  // Where the black picture of entry Idx lies, relative to its cell.
  TRect PictureInCell(TBitmap& B, Integer Idx) {
    const TRect c = Cell(Idx);
    const TRect r = Box(B, c, clBlack);
    return TRect{r.Left - c.Left, r.Top - c.Top, r.Right - c.Left, r.Bottom - c.Top};
  }
};

// A picture is fitted into the cell's image area (the cell less the upper
// and bottom gaps), reduced when it does not fit and enlarged only when
// asked, and centred in it; later paints from the display copy put it at
// the same place. Scrolled cells move with the view on each axis.
TEST_F(MViewPaint, PicturesFitAndCentreInTheImageArea) {
  struct Case {
    const char* Name;
    Integer CellW, CellH, Upper, Bottom, RaisedUpper;
    bool ShowText;
    Integer SW, SH;
    bool Enlarge;
    TRect Expected;  // in the cell
  } cases[] = {
      {"reduced", 100, 100, 0, 0, 0, false, 400, 300, true, {0, 12, 100, 87}},
      {"small, kept", 100, 100, 0, 0, 0, false, 40, 30, false, {30, 35, 70, 65}},
      {"small, enlarged", 100, 100, 0, 0, 0, false, 40, 30, true, {0, 12, 100, 87}},
      {"oblong cell, kept", 120, 80, 0, 0, 0, false, 60, 20, false, {30, 30, 90, 50}},
      {"oblong cell, enlarged", 120, 80, 0, 0, 0, false, 60, 20, true, {0, 20, 120, 60}},
      {"as wide as the cell", 100, 100, 0, 0, 0, false, 100, 50, false, {0, 25, 100, 75}},
      {"too wide only", 100, 100, 0, 0, 0, false, 200, 50, false, {0, 37, 100, 62}},
      {"gaps, kept", 100, 100, 10, 20, 0, false, 50, 60, false, {25, 15, 75, 75}},
      {"taller than the image area only", 100, 100, 10, 10, 0, false, 40, 160, false, {40, 10, 60, 90}},
      {"upper gap, enlarged", 100, 100, 20, 0, 0, false, 400, 200, true, {0, 35, 100, 85}},
      {"raised gap, captions hidden", 100, 100, 10, 0, 30, false, 20, 20, false, {40, 45, 60, 65}},
      {"raised gap, captions shown", 100, 100, 10, 0, 30, true, 20, 20, false, {40, 55, 60, 75}},
      {"one pixel", 100, 100, 0, 0, 0, false, 1, 1, false, {49, 49, 50, 50}},
      {"reduced to one row", 100, 100, 0, 0, 0, false, 400, 4, false, {0, 49, 100, 50}},
      {"reduced to one column", 100, 100, 0, 0, 0, false, 4, 400, false, {49, 0, 50, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    view_->SetThumbWidth(c.CellW);
    view_->SetThumbHeight(c.CellH);
    view_->SetUpperGap(c.Upper);
    view_->SetBottomGap(c.Bottom);
    view_->RaiseGaps(c.RaisedUpper, 0);
    view_->ShowText = c.ShowText;
    view_->EnableResamplingOnMinor = c.Enlarge;
    for (int i = 0; i < 5; ++i) Add(c.SW, c.SH, clBlack);
    view_->Deselect();
    view_->GetImageInfoText(4);  // an empty info caption takes no room
    view_->UpdateEx(true);
    // Entry 4 lies in the second row and column.
    auto first = Paint();
    EXPECT_EQ(PictureInCell(*first, 4), c.Expected);
    ASSERT_TRUE(view_->HasDisplayCopy(4));
    auto second = Paint();
    EXPECT_EQ(PictureInCell(*second, 4), c.Expected) << "from the display copy";
    EXPECT_EQ(view_->GetImageRect(4), (TRect{0, 0, c.Expected.Right - c.Expected.Left,
                                             c.Expected.Bottom - c.Expected.Top}));
  }
  // Scrolled on both axes (a smaller view): the cell moves by the view's
  // position, each axis by its own.
  view_->SetBounds(0, 0, 200, 150);
  view_->Clear();
  SetGrid(100, 100, 4, 6, 3);
  view_->SetUpperGap(0);
  view_->SetBottomGap(0);
  for (int i = 0; i < 6; ++i) Add(40, 30, clBlack);
  view_->Deselect();
  view_->EnableResamplingOnMinor = false;
  view_->SetViewXY(30, 20);
  ASSERT_EQ(view_->GetViewX(), 30);
  ASSERT_EQ(view_->GetViewY(), 20);
  for (int pass = 0; pass < 2; ++pass) {
    auto screen = Paint();
    // Entries 1 and 4 lie at (108 - 30, 6 - 20) and (108 - 30, 112 - 20).
    EXPECT_EQ(Cell(4).Left, 78);
    EXPECT_EQ(Cell(4).Top, 92);
    for (const Integer idx : {1, 4}) EXPECT_EQ(PictureInCell(*screen, idx), (TRect{30, 35, 70, 65})) << pass;
  }
}

// A cell in the three-dimensional style frames its picture (grey top and
// left edges, white bottom and right ones) and, when it has gaps, the cell
// (white top and left, black bottom and right); without gaps the cell has
// no frame of its own. A picture without pixels gets no frame.
TEST_F(MViewPaint, ThreeDimensionalFramesOfThePictureAndTheCell) {
  view_->Style = lkmsACD;
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  const TColor grey = RGB(128, 128, 128);
  for (const TPoint gaps : {TPoint{0, 0}, TPoint{10, 10}, TPoint{1, 0}}) {
    const Integer upper = gaps.X, bottom = gaps.Y, gap = upper + bottom;
    SCOPED_TRACE(gap);
    view_->Clear();
    view_->SetUpperGap(upper);
    view_->SetBottomGap(bottom);
    view_->EnableResamplingOnMinor = false;
    Add(40, 30, clBlack);  // at (30, 35) + the upper gap, 40 x 30
    view_->Deselect();
    auto s = Paint();
    const Integer dx = 30, dy = upper + (100 - gap - 30) / 2;
    EXPECT_EQ(At(*s, dx + 20, dy), grey);
    EXPECT_EQ(At(*s, dx, dy + 15), grey);
    EXPECT_EQ(At(*s, dx + 20, dy + 29), clWhite);
    EXPECT_EQ(At(*s, dx + 39, dy + 15), clWhite);
    EXPECT_EQ(At(*s, dx + 20, dy + 1), clBlack);
    EXPECT_EQ(At(*s, dx + 38, dy + 15), clBlack);
    EXPECT_EQ(At(*s, dx + 20, dy + 28), clBlack);
    EXPECT_EQ(At(*s, dx + 40, dy + 15), clWhite);  // the cell right of it
    // The cell's own frame.
    EXPECT_EQ(At(*s, 50, 99), gap > 0 ? clBlack : clWhite);
    EXPECT_EQ(At(*s, 99, 50), gap > 0 ? clBlack : clWhite);
    EXPECT_EQ(At(*s, 98, 50), clWhite);
    EXPECT_EQ(At(*s, 50, 98), clWhite);
  }
  // An empty picture: the cell stays plain.
  view_->Clear();
  view_->SetUpperGap(0);
  view_->SetBottomGap(0);
  const Integer idx = view_->AppendImage();
  TLKBitmap empty;
  view_->SetLKBitmap(idx, &empty);
  view_->Deselect();
  auto s = Paint();
  EXPECT_EQ(Box(*s, TRect{0, 0, 100, 100}, grey), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(Box(*s, TRect{0, 0, 100, 100}, clBlack), (TRect{0, 0, 0, 0}));
  // Pictures one pixel wide or high: the frame's colours cover them.
  view_->Clear();
  Add(1, 30, clBlack);  // at (49, 35)
  Add(30, 1, clBlack);  // at (100 + 35, 49)
  view_->Deselect();
  s = Paint();
  EXPECT_NE(At(*s, 49, 50), clBlack);
  EXPECT_NE(At(*s, 150, 49), clBlack);
}

// The cell's colour (the view's thumbnail background, the entry's own
// background, or the highlight of a selected cell in the highlight style)
// fills all four margins around the picture solid, over a patterned cell
// background (lines of that colour over white); without filling, the
// view's background shows there. Cells of the first and second row.
TEST_F(MViewPaint, MarginsAroundThePictureTakeTheCellColour) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  view_->EnableResamplingOnMinor = false;
  view_->ThumbnailsBackgroundStyle = lkbsFDiagonal;
  struct Case {
    const char* Name;
    bool Fill, OwnBackground, HighlightStyle, Caching;
    TColor Expected;
  } cases[] = {
      {"the view's cell colour", true, false, false, true, clWhite},
      {"the entry's colour", true, true, false, true, RGB(200, 10, 10)},
      {"selected, highlight style", true, true, true, true, ColorToRGB(clHighlight)},
      {"not filled", false, false, false, true, clLime},
      {"without display copies", true, true, false, false, RGB(200, 10, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    view_->FillThumbnail = c.Fill;
    view_->DrawImageBackground = c.OwnBackground;
    view_->SelectionStyle = c.HighlightStyle ? lkssACD : lkssAround;
    view_->SetEnableImageCaching(c.Caching);
    for (int i = 0; i < 4; ++i) view_->SetImageBackground(Add(40, 30, clBlack), RGB(200, 10, 10));
    if (!c.HighlightStyle) view_->Deselect();
    view_->UpdateEx(true);
    for (int pass = 0; pass < 2; ++pass) {
      auto s = Paint();
      // The picture lies at (30, 35), 40 x 30 in its cell; every other
      // pixel of the cell has its colour.
      for (const Integer idx : {0, 1, 3}) {
        if (c.HighlightStyle && idx != 3) continue;
        const TRect cell = Cell(idx);
        Integer other = 0;
        for (Integer y = 0; y < 100; ++y)
          for (Integer x = 0; x < 100; ++x) {
            const bool picture = x >= 30 && x < 70 && y >= 35 && y < 65;
            if (!picture && At(*s, cell.Left + x, cell.Top + y) != c.Expected) ++other;
          }
        EXPECT_EQ(other, 0) << pass << " " << idx;
        EXPECT_EQ(At(*s, cell.Left + 50, cell.Top + 50), clBlack);
      }
    }
  }
}

// A 1-bit picture reduced is mixed into grey (24-bit, linear filter);
// other pictures take the view's display filter (none: nearest pixels).
TEST_F(MViewPaint, ReducedOneBitPicturesTurnGrey) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  for (const TLKPixelFormat f : {lk1g, lk24RGB}) {
    SCOPED_TRACE(int(f));
    view_->Clear();
    TLKBitmap b(200, 200, f);
    for (Integer y = 0; y < 200; ++y)
      for (Integer x = 0; x < 200; ++x)
        if (f == lk1g)
          b.SetPixels_lk1g(x, y, x % 2 == 0);
        else
          b.SetPixels_lk24RGB(x, y, x % 2 == 0 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
    view_->SetLKBitmap(view_->AppendImage(), &b);
    view_->Deselect();
    auto s = Paint();
    const TColor c = At(*s, 50, 50);
    const Integer red = c & 0xFF;
    if (f == lk1g) {
      EXPECT_GT(red, 60);
      EXPECT_LT(red, 200);
    } else {
      EXPECT_TRUE(red == 0 || red == 255) << red;
    }
  }
}

// The internal border outlines the picture (over its outermost pixels),
// one pixel wide; with the soft shadow the picture is drawn smaller in its
// copy and the image rectangle tells where: ox = (sW - fw) div 2 of the
// shadowed width sW, scaled by fw / sW, on each axis.
TEST_F(MViewPaint, InternalBorderAndTheShadowedPicturesPlace) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  view_->EnableResamplingOnMinor = false;
  view_->ThumbnailsInternalBorder = true;
  view_->ThumbnailsInternalBorderColor = clBlue;
  Add(40, 30, clBlack);  // at (30, 35)
  view_->Deselect();
  for (int pass = 0; pass < 2; ++pass) {
    auto s = Paint();
    EXPECT_EQ(At(*s, 50, 35), clBlue) << pass;
    EXPECT_EQ(At(*s, 30, 50), clBlue) << pass;
    EXPECT_EQ(At(*s, 50, 64), clBlue) << pass;
    EXPECT_EQ(At(*s, 69, 50), clBlue) << pass;
    EXPECT_EQ(At(*s, 50, 36), clBlack) << pass;
    EXPECT_EQ(At(*s, 68, 50), clBlack) << pass;
    EXPECT_EQ(At(*s, 50, 34), clWhite) << pass;
  }
  // Radius 2 and offsets 5 and 1 grow a picture by 2 * 5 + 5 * 2 = 20 on
  // each axis: a 70 x 40 picture becomes 90 x 60, drawn back at 70 x 40.
  view_->Clear();
  view_->ThumbnailsInternalBorder = false;
  view_->SetSoftShadow(true, 2.0, 5, 1);
  Add(70, 40, clBlack);
  view_->Deselect();
  Paint();
  // (Trunc(10 * 70 / 90), Trunc(10 * 40 / 60), Trunc(80 * 70 / 90) + 1,
  // Trunc(50 * 40 / 60) + 1).
  EXPECT_EQ(view_->GetImageRect(0), (TRect{7, 6, 63, 34}));
}

// Rounded cells: the picture's corners outside a rounded rectangle of
// radius min(w, h) div the divisor become transparent (the cell shows), and
// the thumbnail border goes round the cell with the same corners.
TEST_F(MViewPaint, RoundedPicturesAndBorders) {
  view_->SetHorizBorder(10);
  view_->SetVertBorder(10);
  view_->SetThumbWidth(120);
  view_->SetThumbHeight(80);
  view_->ThumbnailsBorderColor = clBlue;
  struct Case {
    Integer Divisor, BorderWidth;
    bool CornerRounded;
    Integer EdgeX;  // a top-edge pixel from the left end: inside the rounding or not
    bool EdgeRounded;
  } cases[] = {
      {0, 1, false, 1, false},
      {4, 2, true, 25, false},  // radius 20
      {4, 2, true, 12, true},
      {1, 2, true, 40, true},   // radius 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Divisor * 100 + c.EdgeX);
    view_->Clear();
    view_->RoundRadiusDivisor = c.Divisor;
    view_->ThumbnailsBorderWidth = c.BorderWidth;
    Add(120, 80, clBlack);  // fills the cell at (10, 10)
    view_->Deselect();
    view_->UpdateEx(true);
    auto s = Paint();
    EXPECT_EQ(At(*s, 11, 11), c.CornerRounded ? clWhite : clBlack);
    EXPECT_EQ(At(*s, 10 + c.EdgeX, 10), c.EdgeRounded ? clWhite : clBlack);
    EXPECT_EQ(At(*s, 70, 50), clBlack);
    if (c.Divisor != 1) {
      // The cell's own edges keep the picture: no border on them.
      EXPECT_EQ(At(*s, 10, 50), clBlack);
      EXPECT_EQ(At(*s, 70, 10), clBlack);
    }
    // The border: BorderWidth pixels round the cell on every side.
    for (Integer i = 1; i <= c.BorderWidth; ++i)
      for (const TPoint& p : {TPoint{70, 10 - i}, TPoint{10 - i, 50}, TPoint{70, 89 + i}, TPoint{129 + i, 50}})
        EXPECT_EQ(At(*s, p.X, p.Y), clBlue) << p.X << "," << p.Y;
    const Integer out = c.BorderWidth + 1;
    EXPECT_EQ(At(*s, 70, 10 - out), clLime);
    EXPECT_EQ(At(*s, 129 + out, 50), clLime);
    EXPECT_EQ(At(*s, 10 - out, 50), clLime);
    EXPECT_EQ(At(*s, 70, 89 + out), clLime);
    EXPECT_EQ(At(*s, 8, 8), c.CornerRounded ? clLime : c.BorderWidth == 2 ? clBlue : clLime);
    // A corner ellipse r wide: straight from r / 2 past the corner on.
    if (c.Divisor == 4) EXPECT_EQ(At(*s, 22, 9), clBlue);
  }
}

// The selection frame: SelectionWidth pixels round the selected cell when
// the view has the focus, SelectionWidthNoFocus without; none when the
// selection is hidden or drawn in the highlight style; listed entries of a
// multiple selection get it, others not.
TEST_F(MViewPaint, SelectionFrameWidthsAndWhoGetsIt) {
  view_->SelectionWidth = 3;
  view_->SelectionWidthNoFocus = 1;
  view_->SelectionColor = clRed;
  for (int i = 0; i < 3; ++i) Add(100, 100, clBlack);
  view_->Deselect();
  // Width of the red frame left of cell Idx.
  const auto frame = [&](TBitmap& s, Integer Idx) {
    const TRect c = Cell(Idx);
    Integer n = 0;
    while (n < 4 && At(s, c.Left - 1 - n, c.Top + 50) == clRed) ++n;
    EXPECT_EQ(At(s, c.Left + 50, c.Top - 1 - (n > 0 ? n - 1 : 0)), n > 0 ? clRed : clLime);
    EXPECT_EQ(At(s, c.Left + 50, c.Bottom + (n > 0 ? n - 1 : 0)), n > 0 ? clRed : clLime);
    EXPECT_EQ(At(s, c.Left, c.Top + 50), clBlack);  // the cell itself keeps its picture
    return n;
  };
  view_->SetSelectedItem(1);
  auto s = Paint();
  EXPECT_EQ(frame(*s, 1), 1);
  EXPECT_EQ(frame(*s, 0), 0);
  form_.activateWindow();
  view_->SetFocus();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!view_->Focused() && std::chrono::steady_clock::now() < end) QApplication::processEvents();
  ASSERT_TRUE(view_->Focused());
  s = Paint();
  EXPECT_EQ(frame(*s, 1), 3);
  view_->VisibleSelection = false;
  s = Paint();
  EXPECT_EQ(frame(*s, 1), 0);
  view_->VisibleSelection = true;
  view_->SelectionStyle = lkssACD;
  s = Paint();
  EXPECT_EQ(frame(*s, 1), 0);
  view_->SelectionStyle = lkssAround;
  // Entry 2 joins a multiple selection; entry 0 stays out.
  view_->EnableMultiSelect = true;
  view_->SetUserAction(true);
  const TRect c2 = Cell(2);
  view_->SelectAtPos(c2.Left + 10, c2.Top + 10, TShiftState{ssCtrl});
  view_->SetUserAction(false);
  ASSERT_TRUE(view_->IsSelected(2));
  ASSERT_FALSE(view_->IsSelected(0));
  s = Paint();
  EXPECT_EQ(frame(*s, 2), 3);
  EXPECT_EQ(frame(*s, 0), 0);
}


// Where the ink of Text written at (0, 0) in Font lies.
TRect InkOf(const TFont* Font, const String& Text) {
  TBitmap b(400, 60, pf24bit);
  b.GetCanvas()->GetBrush()->SetStyle(bsSolid);
  b.GetCanvas()->GetBrush()->SetColor(clWhite);
  b.GetCanvas()->FillRect(TRect{0, 0, 400, 60});
  b.GetCanvas()->GetFont()->Assign(Font);
  b.GetCanvas()->GetBrush()->SetStyle(bsClear);
  b.GetCanvas()->TextOut(0, 0, Text);
  return InkBox(b, TRect{0, 0, 400, 60}, clWhite);
}

TRect Shifted(const TRect& R, Integer X, Integer Y) { return TRect{R.Left + X, R.Top + Y, R.Right + X, R.Bottom + Y}; }

// Width and height of Text in Font.
TSize Extent(const TFont* Font, const String& Text) {
  TBitmap b(10, 10, pf24bit);
  b.GetCanvas()->GetFont()->Assign(Font);
  return TSize{b.GetCanvas()->TextWidth(Text), b.GetCanvas()->TextHeight(Text)};
}

// Captions in a cell w wide and h high with gaps upper and bottom: the top
// one centred at the top, (w - tw) div 2; the info one centred on the
// bottom gap, at h - bottom - ih; the bottom one at
// ((w - tw - 2) div 2 + 1, h - bh - 1). A caption wider than the cell is
// cut to it.
TEST_F(MViewPaint, CaptionsSitAtTheirPlaces) {
  CaptionCells();
  view_->EnableResamplingOnMinor = false;
  const Integer idx = Add(10, 10, clBlack);
  view_->Deselect();
  const Integer w = 130, h = 110;
  struct Part {
    TLKMText* Caption;
    String Text;
  } parts[] = {
      {view_->GetImageTopText(idx), "Top line"},
      {view_->GetImageInfoText(idx), "Info"},
      {view_->GetImageBottomText(idx), "Bottom caption"},
  };
  for (Part& p : parts) {
    p.Caption->GetFont()->SetColor(clBlue);
    p.Caption->SetBackgroundStyle(bsClear);
    p.Caption->SetCaption(p.Text);
  }
  view_->UpdateEx(true);
  const Integer upper = view_->GetUpperGap(), bottom = view_->GetBottomGap();
  ASSERT_GT(upper, 0);
  ASSERT_GT(bottom, 0);
  const TSize top = Extent(parts[0].Caption->GetDrawFont(), parts[0].Text),
              info = Extent(parts[1].Caption->GetDrawFont(), parts[1].Text),
              foot = Extent(parts[2].Caption->GetDrawFont(), parts[2].Text);
  auto s = Paint();
  const TRect topInk = InkBox(*s, TRect{0, 0, w, upper}, clWhite);
  EXPECT_EQ(topInk, Shifted(InkOf(parts[0].Caption->GetDrawFont(), parts[0].Text), (w - top.cx) / 2, 0));
  const Integer infoY = h - bottom - info.cy;
  EXPECT_EQ(InkBox(*s, TRect{0, infoY, w, h - bottom}, clWhite),
            Shifted(InkOf(parts[1].Caption->GetDrawFont(), parts[1].Text), (w - info.cx) / 2, infoY));
  const Integer footY = h - foot.cy - 1;
  EXPECT_EQ(InkBox(*s, TRect{0, h - bottom, w, h}, clWhite),
            Shifted(InkOf(parts[2].Caption->GetDrawFont(), parts[2].Text), (w - foot.cx - 2) / 2 + 1, footY));
  // The picture lies in what the captions leave: between the upper gap and
  // the info caption.
  const TRect pic = Box(*s, TRect{0, 0, w, h}, clBlack);
  EXPECT_EQ(pic.Top, upper + (h - bottom - upper - info.cy - 10) / 2);
  // Too wide: cut to the cell, "..." at the end.
  const String wide = "A caption much wider than its cell, by far";
  parts[0].Caption->SetCaption(wide);
  s = Paint();
  const auto width = [&](const String& t) { return Extent(parts[0].Caption->GetDrawFont(), t).cx; };
  const String cut = LKMTruncateCaption(wide, w, lkmtsRight, width);
  ASSERT_NE(cut, wide);
  ASSERT_LE(width(cut), w);
  EXPECT_EQ(InkBox(*s, TRect{0, 0, w, upper}, clWhite),
            Shifted(InkOf(parts[0].Caption->GetDrawFont(), cut), (w - width(cut)) / 2, 0));
}

// What each caption fills with its background: the top one (flat cells,
// a brush that is not solid) its strip of text height across the cell;
// the info one (flat cells, solid brush) its strip above the bottom gap,
// else only behind its text; the bottom one (solid brush, any style) the
// foot of the cell from h - bh - 1. A selected cell in the highlight style
// takes the highlight colour instead.
TEST_F(MViewPaint, CaptionBackgroundsFillTheirStrips) {
  CaptionCells();
  view_->SetBottomGap(8);
  const TColor green = RGB(0, 200, 0);
  enum Which { kTop, kInfo, kBottom };
  struct Case {
    const char* Name;
    Which Caption;
    TBrushStyle Brush;
    TLKMStyle Style;
    bool Highlighted;
  } cases[] = {
      {"top, cross brush, flat", kTop, bsCross, lkmsFlat, false},
      {"top, cross brush, raised", kTop, bsCross, lkmsACD, false},
      {"info, solid, flat", kInfo, bsSolid, lkmsFlat, false},
      {"info, solid, raised", kInfo, bsSolid, lkmsACD, false},
      {"info, solid, flat, highlighted", kInfo, bsSolid, lkmsFlat, true},
      {"bottom, solid, flat", kBottom, bsSolid, lkmsFlat, false},
  };
  const Integer w = 130, h = 110;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    view_->Style = c.Style;
    view_->SelectionStyle = c.Highlighted ? lkssACD : lkssAround;
    // Unfilled cells: the caption's brush is all that paints the strips.
    view_->FillThumbnail = false;
    const Integer idx = Add(10, 10, clBlack);
    if (!c.Highlighted) view_->Deselect();
    TLKMText* t = c.Caption == kTop ? view_->GetImageTopText(idx)
                  : c.Caption == kInfo ? view_->GetImageInfoText(idx)
                                       : view_->GetImageBottomText(idx);
    t->SetBackground(green);
    t->SetBackgroundStyle(c.Brush);
    t->SetCaption("Mid");
    view_->UpdateEx(true);
    const Integer upper = view_->GetUpperGap(), bottom = view_->GetBottomGap();
    const TSize e = Extent(t->GetDrawFont(), "Mid");
    auto s = Paint();
    const TRect box = Box(*s, TRect{0, 0, w, h}, green);
    switch (c.Caption) {
      case kTop:
        if (c.Style == lkmsFlat) {
          EXPECT_LE(box.Left, 4);
          EXPECT_GE(box.Right, w - 4);
          EXPECT_GE(box.Top, 0);
          EXPECT_LE(box.Bottom, e.cy);
          EXPECT_LE(box.Bottom, upper);
        } else {
          EXPECT_EQ(box, (TRect{0, 0, 0, 0}));
        }
        break;
      case kInfo: {
        const Integer y = h - bottom - e.cy;
        if (c.Highlighted) {
          // Highlight behind highlight-coloured text; no green anywhere.
          EXPECT_EQ(box, (TRect{0, 0, 0, 0}));
          EXPECT_EQ(Box(*s, TRect{0, y, w, h - bottom}, ColorToRGB(clHighlight)), (TRect{0, y, w, h - bottom}));
          EXPECT_NE(Box(*s, TRect{0, y, w, h - bottom}, ColorToRGB(clHighlightText)), (TRect{0, 0, 0, 0}));
        } else if (c.Style == lkmsFlat) {
          EXPECT_EQ(box, (TRect{0, y, w, h - bottom}));
        } else {
          // Behind the text only; the cell's frame takes its last row.
          EXPECT_EQ(box, (TRect{(w - e.cx) / 2, y, (w - e.cx) / 2 + e.cx, std::min(y + e.cy, h - 1)}));
        }
        break;
      }
      case kBottom:
        EXPECT_EQ(box, (TRect{0, h - e.cy - 1, w, h}));
        break;
    }
  }
}

// With three-dimensional cells a bottom caption gets its own frame below
// the rest of the cell: grey top and left, white bottom and right, from
// h - u + 2 (u = bh + 3) to the cell's end.
TEST_F(MViewPaint, TheBottomCaptionsFrame) {
  CaptionCells();
  view_->Style = lkmsACD;
  view_->ThumbnailsBackground = clYellow;
  const Integer idx = Add(10, 10, clBlack);
  view_->Deselect();
  TLKMText* t = view_->GetImageBottomText(idx);
  t->SetBackgroundStyle(bsClear);
  t->SetCaption("x");
  view_->UpdateEx(true);
  const Integer bh = Extent(t->GetDrawFont(), "x").cy, u = bh + 3, w = 130, h = 110;
  auto s = Paint();
  const TColor grey = RGB(128, 128, 128);
  EXPECT_EQ(At(*s, 2, h - u + 2), grey);
  EXPECT_EQ(At(*s, 0, h - 3), grey);
  EXPECT_EQ(At(*s, 2, h - 1), clWhite);
  EXPECT_EQ(At(*s, w - 1, h - 3), clWhite);
  EXPECT_EQ(At(*s, w - 2, h - 2), clYellow);
  EXPECT_EQ(At(*s, w - 2, h - 3), clYellow);
  // The frame of the rest ends above it, black at h - u - 1.
  EXPECT_EQ(At(*s, 2, h - u - 1), clBlack);
  EXPECT_EQ(At(*s, w - 1, 20), clBlack);
  // Captions hidden: no frame for the bottom one.
  view_->ShowText = false;
  view_->UpdateEx(true);
  s = Paint();
  EXPECT_EQ(Box(*s, TRect{0, 0, 440, 330}, grey), Box(*s, TRect{0, 0, w, h}, grey));
  EXPECT_NE(At(*s, 2, h - u + 2), grey);
}


// The user's draw events get the cell's corner on the screen: the one
// before with the whole cell, the one after with what a preset frame or
// OnBeforeImageDrawEx left of it.
TEST_F(MViewPaint, DrawEventsGetTheCellsCorner) {
  for (int i = 0; i < 6; ++i) Add(20, 20, clBlack);
  view_->Deselect();
  view_->SetBounds(0, 0, 200, 150);
  view_->SetViewXY(30, 20);
  ASSERT_EQ(view_->GetViewX(), 30);
  ASSERT_EQ(view_->GetViewY(), 20);
  std::vector<std::pair<Integer, TPoint>> before, after;
  view_->OnBeforeImageDraw = [&](TObject*, Integer Idx, Integer X, Integer Y, TCanvas*) {
    before.emplace_back(Idx, TPoint{X, Y});
  };
  view_->OnImageDraw = [&](TObject*, Integer Idx, Integer X, Integer Y, TCanvas*) {
    after.emplace_back(Idx, TPoint{X, Y});
  };
  Paint();
  // Entry 4: second row and column, at (108, 112) in the grid.
  const auto find = [](const std::vector<std::pair<Integer, TPoint>>& v, Integer Idx) {
    for (const auto& [i, p] : v)
      if (i == Idx) return p;
    return TPoint{-999, -999};
  };
  EXPECT_EQ(find(before, 4), (TPoint{108 - 30, 112 - 20}));
  EXPECT_EQ(find(after, 4), (TPoint{108 - 30, 112 - 20}));
  view_->OnBeforeImageDrawEx = [](TObject*, Integer, Integer, Integer, TBitmap*, TRect& R) { R = TRect{7, 5, 60, 70}; };
  before.clear();
  after.clear();
  Paint();
  EXPECT_EQ(find(before, 4), (TPoint{78, 92}));
  EXPECT_EQ(find(after, 4), (TPoint{78 + 7, 92 + 5}));
  view_->OnBeforeImageDrawEx = nullptr;
  view_->OnBeforeImageDraw = nullptr;
  view_->OnImageDraw = nullptr;
}

// A preset frame holds the picture in its inner rectangle: the cell shrinks
// to it, and the picture is fitted and centred there.
TEST_F(MViewPaint, PresetFramesHoldThePictureInTheirInnerRectangle) {
  view_->SetHorizBorder(0);
  view_->SetVertBorder(0);
  view_->SetPresetThumbnailFrame(3, clWhite, clWhite);
  const TRect inner = LKPresetImages()[3].Inner;
  const Integer iw = inner.Right - inner.Left, ih = inner.Bottom - inner.Top;
  ASSERT_GT(iw, 40);
  ASSERT_GT(ih, 40);
  Add(iw * 2, ih, clBlack);  // twice as wide as the inner rectangle
  view_->Deselect();
  auto s = Paint();
  const TRect pic = Box(*s, TRect{0, 0, view_->GetThumbWidth(), view_->GetThumbHeight()}, clBlack);
  EXPECT_EQ(pic.Left, inner.Left);
  EXPECT_EQ(pic.Right, inner.Right);
  const Integer fh = pic.Bottom - pic.Top;
  EXPECT_NEAR(fh, ih / 2, 1);
  EXPECT_EQ(pic.Top, inner.Top + (ih - fh) / 2);
}

// A single cell shows the current frame, kept within the list; an empty
// list in single mode paints only the background. A selected entry shows
// no selection frame there.
TEST_F(MViewPaint, TheSingleCellShowsTheCurrentFrameKeptInRange) {
  Add(100, 100, clRed);
  Add(100, 100, clGreen);
  Add(100, 100, clBlue);
  view_->SetSelectedItem(2);
  view_->SetDisplayMode(mdSingle);
  view_->SetVisibleFrame(2);
  auto s = Paint();
  EXPECT_EQ(At(*s, 50, 50), clBlue);
  EXPECT_EQ(At(*s, 101, 50), clLime);  // no selection frame
  EXPECT_EQ(At(*s, 150, 50), clLime);  // one cell only
  view_->DeleteImage(2);
  view_->DeleteImage(1);
  ASSERT_EQ(view_->GetVisibleFrame(), 2);
  s = Paint();
  EXPECT_EQ(view_->GetVisibleFrame(), 0);
  EXPECT_EQ(At(*s, 50, 50), clRed);
  view_->Clear();
  s = Paint();
  EXPECT_EQ(At(*s, 50, 50), clLime);
  EXPECT_EQ(view_->GetVisibleFrame(), 0);
}

// With RemoveCorrupted, entries that cannot be read go and the pass starts
// again: every readable cell is drawn in the same pass, however many of
// the visible entries went; readable files stay, read now or by workers.
TEST_F(MViewPaint, UnreadableEntriesGoAndTheRestAreDrawnInTheSamePass) {
  bitmap_test::TempFolder temp;
  const String good = String(temp.path()) + "good.bmp", bad = String(temp.path()) + "missing.bmp";
  WriteBlue(good, 100, 100);
  view_->RemoveCorrupted = true;
  view_->SetThreadPoolSize(0);
  struct Case {
    const char* Name;
    std::vector<bool> Readable;
  } cases[] = {
      {"one bad", {true, false, true}},
      {"bad first", {false, true}},
      {"most bad", {false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    Integer kept = 0;
    for (const bool r : c.Readable) {
      view_->SetImageFileName(view_->AppendImage(), r ? good : bad);
      kept += r;
    }
    view_->Deselect();
    auto s = Paint();
    ASSERT_EQ(view_->GetImageCount(), kept);
    for (Integer i = 0; i < kept; ++i) {
      EXPECT_EQ(view_->GetImageFileName(i), good);
      const TRect cell = Cell(i);
      EXPECT_EQ(At(*s, cell.Left + 50, cell.Top + 50), clBlue) << i;
    }
  }
  // Read by the workers: nothing is deleted.
  view_->Clear();
  view_->SetThreadPoolSize(2);
  for (int i = 0; i < 3; ++i) view_->SetImageFileName(view_->AppendImage(), good);
  view_->Deselect();
  Paint();
  EXPECT_EQ(view_->GetImageCount(), 3);
  ASSERT_TRUE(view_->WaitLoaded(30000));
  EXPECT_EQ(view_->GetImageCount(), 3);
}

// OnAllDisplayed fires on the pass that first shows every visible cell
// complete, and not again while nothing new is shown: pictures handed in,
// read on the pass, or coming from the workers.
TEST_F(MViewPaint, AllDisplayedFiresOncePerCompletion) {
  bitmap_test::TempFolder temp;
  const String file = String(temp.path()) + "p.bmp";
  WriteBlue(file, 30, 20);
  Integer fired = 0;
  view_->OnAllDisplayed = [&](TObject* Sender) {
    EXPECT_EQ(Sender, view_);
    ++fired;
  };
  Add(20, 20, clBlack);
  Add(20, 20, clBlack);
  Paint();
  EXPECT_EQ(fired, 1);
  Paint();
  EXPECT_EQ(fired, 1);
  // A new entry read on the pass itself.
  view_->SetThreadPoolSize(0);
  view_->SetImageFileName(view_->AppendImage(), file);
  view_->Deselect();
  Paint();
  EXPECT_EQ(fired, 2);
  Paint();
  EXPECT_EQ(fired, 2);
  // One from the workers: not on the pass that asks, once when it arrived.
  view_->SetThreadPoolSize(1);
  view_->SetImageFileName(view_->AppendImage(), file);
  view_->Deselect();
  Paint();
  EXPECT_EQ(fired, 2);
  ASSERT_TRUE(view_->WaitLoaded(30000));
  Paint();
  EXPECT_EQ(fired, 3);
  Paint();
  EXPECT_EQ(fired, 3);
  view_->OnAllDisplayed = nullptr;
}

// The control's own paint copies a pass of the whole client area to the
// window at its origin, at every client size, and nothing while painting
// is locked.
TEST_F(MViewPaint, TheControlsPaintShowsThePassAtItsOrigin) {
  for (int i = 0; i < 7; ++i) Add(100, 100, i % 2 ? clBlack : clBlue);
  view_->Deselect();
  const std::pair<TSize, TColor> sizes[] = {{TSize{440, 330}, clLime},
                                             {TSize{520, 330}, clAqua},
                                             {TSize{520, 400}, clYellow},
                                             {TSize{430, 520}, clFuchsia}};
  for (const auto& [size, background] : sizes) {
    SCOPED_TRACE(size.cx * 1000 + size.cy);
    view_->SetBounds(0, 0, size.cx, size.cy);
    view_->SetBackGround(background);
    view_->Invalidate();
    view_->TLKView::Update();
    const Integer cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
    TBitmap expected(cw, ch, pf24bit);
    view_->PaintTo(&expected);
    TBitmap* surface = view_->GetSurface();
    ASSERT_GE(surface->GetWidth(), cw);
    ASSERT_GE(surface->GetHeight(), ch);
    Integer differ = 0;
    for (Integer y = 0; y < ch; ++y)
      for (Integer x = 0; x < cw; ++x) differ += At(*surface, x, y) != At(expected, x, y);
    EXPECT_EQ(differ, 0);
  }
  // A pass into a bitmap higher than wide covers all of it.
  TBitmap tall(200, 500, pf24bit);
  view_->PaintTo(&tall);
  EXPECT_EQ(At(tall, 195, 495), clFuchsia);
  // Locked: the window keeps what it shows.
  view_->SetBounds(0, 0, 520, 400);
  view_->SetBackGround(clLime);
  view_->Invalidate();
  view_->TLKView::Update();
  view_->LockPaint();
  view_->SetBackGround(clRed);
  view_->Invalidate();
  view_->TLKView::Update();
  EXPECT_EQ(At(*view_->GetSurface(), 515, 395), clLime);
  view_->NPUnLockPaint();
  view_->Invalidate();
  view_->TLKView::Update();
  EXPECT_EQ(At(*view_->GetSurface(), 515, 395), clRed);
}


// The control's paint stores what the workers finished before it draws.
TEST_F(MViewPaint, ThePaintStoresFinishedReadsFirst) {
  bitmap_test::TempFolder temp;
  const String file = String(temp.path()) + "r.bmp";
  WriteBlue(file, 30, 20);
  view_->SetThreadPoolSize(1);
  for (int i = 0; i < 2; ++i) view_->SetImageFileName(view_->AppendImage(), file);
  view_->Deselect();
  for (Integer i = 0; i < 2; ++i) ASSERT_TRUE(view_->ObtainImageThreaded(i));
  ASSERT_TRUE(view_->GetLoader()->WaitIdle(20000));
  ASSERT_FALSE(view_->HasStoredImage(0));
  view_->Invalidate();
  view_->TLKView::Update();
  EXPECT_TRUE(view_->HasStoredImage(0));
  EXPECT_TRUE(view_->HasStoredImage(1));
  ASSERT_TRUE(view_->WaitLoaded(30000));
}

// Playing: starting twice changes nothing, each frame is shown at once in
// a single cell at the corner, and stopping brings back the grid, the
// selection and no timer.
TEST_F(MViewPaint, PlayingShowsEachFrameAndStoppingBringsTheGridBack) {
  EXPECT_EQ(view_->GetPlayInterval(), 0u);  // never played: no timer
  Add(100, 100, clRed);
  Add(100, 100, clGreen);
  Add(100, 100, clBlue);
  for (Integer i = 0; i < 3; ++i) view_->SetImageDelayTime(i, 40);
  view_->SetSelectedItem(1);
  view_->SetPlaying(true);
  view_->SetPlaying(true);
  EXPECT_EQ(view_->GetImageX(1), 0);
  EXPECT_EQ(At(*view_->GetSurface(), 50, 50), clRed);
  view_->GetPlayTimer()->Timer();
  EXPECT_EQ(At(*view_->GetSurface(), 50, 50), clGreen);
  view_->SetPlaying(false);
  EXPECT_FALSE(view_->GetPlaying());
  EXPECT_EQ(view_->GetDisplayMode(), mdGrid);
  EXPECT_EQ(view_->GetSelectedImage(), 1);
  EXPECT_EQ(view_->GetPlayInterval(), 0u);
  EXPECT_EQ(view_->GetImageX(1), 108);
  // Started from the single mode, it comes back to it.
  view_->SetDisplayMode(mdSingle);
  view_->SetPlaying(true);
  view_->SetPlaying(false);
  EXPECT_EQ(view_->GetDisplayMode(), mdSingle);
}

// Without looping, playing stops after the last frame (the mode stays
// single, no timer left), announcing the return to frame 0 once; with
// looping the announcement comes at each end. A handler that asks for the
// next frame then is not run again inside the current one.
TEST_F(MViewPaint, TheEndOfTheListStopsOrLoops) {
  Add(100, 100, clRed);
  Add(100, 100, clGreen);
  Add(100, 100, clBlue);
  for (Integer i = 0; i < 3; ++i) view_->SetImageDelayTime(i, 40 + 10 * i);
  Integer changes = 0;
  bool nested = false;
  const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) {
    ++changes;
    if (nested) view_->PlayFrame();
  });
  view_->PlayLoop = false;
  view_->SetPlaying(true);
  changes = 0;  // after the change to the single cell's layout
  view_->GetPlayTimer()->Timer();
  EXPECT_EQ(changes, 0);
  view_->GetPlayTimer()->Timer();  // the last frame
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(view_->GetPlaying());
  EXPECT_EQ(view_->GetPlayInterval(), 0u);
  EXPECT_EQ(view_->GetVisibleFrame(), 0);
  EXPECT_EQ(view_->GetDisplayMode(), mdSingle);
  EXPECT_EQ(At(*view_->GetSurface(), 50, 50), clBlue);
  view_->SetPlaying(false);
  view_->PlayLoop = true;
  view_->SetPlaying(true);
  changes = 0;
  nested = true;
  for (int tick = 0; tick < 2; ++tick) view_->GetPlayTimer()->Timer();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(view_->GetPlaying());
  EXPECT_EQ(view_->GetVisibleFrame(), 0);
  EXPECT_EQ(view_->GetPlayInterval(), 60u);  // the last frame's delay
  for (int tick = 0; tick < 3; ++tick) view_->GetPlayTimer()->Timer();
  EXPECT_EQ(changes, 2);
  view_->SetPlaying(false);
  view_->RemoveBitmapChangeEvent(handle);
}

// The frame played first is the current one kept within the list; an empty
// list starts no timer, one entry plays on its own.
TEST_F(MViewPaint, PlayingStartsAtTheCurrentFrameWithinTheList) {
  view_->SetPlaying(true);
  EXPECT_EQ(view_->GetPlayInterval(), 0u);
  view_->SetPlaying(false);
  Add(100, 100, clRed);
  view_->SetImageDelayTime(0, 70);
  view_->SetPlaying(true);
  EXPECT_EQ(view_->GetPlayInterval(), 70u);
  view_->SetPlaying(false);
  Add(100, 100, clGreen);
  Add(100, 100, clBlue);
  view_->SetImageDelayTime(2, 30);
  view_->SetVisibleFrame(2);
  view_->DeleteImage(2);
  view_->DeleteImage(1);
  ASSERT_EQ(view_->GetVisibleFrame(), 2);
  view_->SetPlaying(true);
  EXPECT_EQ(view_->GetPlayInterval(), 70u);  // entry 0's delay
  EXPECT_EQ(At(*view_->GetSurface(), 50, 50), clRed);
  view_->SetPlaying(false);
}

// A new start shows its first frame at once, not through a transition from
// the frame the last play ended on; the transition engine takes the cell's
// own width and height; a change of frame without an effect keeps the
// display copies.
TEST_F(MViewPaint, TransitionsBetweenFramesOfOnePlayOnly) {
  view_->SetThumbWidth(120);
  view_->SetThumbHeight(80);
  Add(120, 80, clRed);
  Add(120, 80, clGreen);
  DWORD now = 1000;
  TLKTransitionEffects* engine = view_->GetTransitionEngine();
  engine->Clock = [&] { return now; };
  view_->TransitionEffect = lkttCrossDissolve;
  view_->TransitionDuration = 40;
  view_->SetPlaying(true);
  view_->GetPlayTimer()->Timer();
  ASSERT_TRUE(view_->GetTransitionRunning());
  EXPECT_EQ(engine->FromBitmap->GetWidth(), 120);
  EXPECT_EQ(engine->FromBitmap->GetHeight(), 80);
  now += 100;
  engine->GetTimer()->Timer();
  ASSERT_FALSE(view_->GetTransitionRunning());
  view_->SetPlaying(false);
  view_->SetPlaying(true);
  EXPECT_FALSE(view_->GetTransitionRunning());
  view_->SetPlaying(false);
  // Nor when the new play starts on another frame than 0.
  view_->TransitionEffect = lkttNone;
  view_->SetVisibleFrame(1);
  view_->TransitionEffect = lkttCrossDissolve;
  view_->SetPlaying(true);
  EXPECT_FALSE(view_->GetTransitionRunning());
  EXPECT_EQ(At(*view_->GetSurface(), 50, 50), clGreen);
  view_->SetPlaying(false);
  view_->TransitionEffect = lkttNone;
  view_->SetDisplayMode(mdSingle);
  view_->SetVisibleFrame(0);
  Paint();
  ASSERT_TRUE(view_->HasDisplayCopy(0));
  view_->TLKView::Update();  // nothing left to paint
  view_->SetVisibleFrame(1);
  EXPECT_EQ(view_->GetVisibleFrame(), 1);
  EXPECT_FALSE(view_->GetTransitionRunning());
  EXPECT_TRUE(view_->HasDisplayCopy(0));
  view_->TLKView::Update();  // what the change left to paint
  EXPECT_EQ(At(*view_->GetSurface(), 50, 50), clGreen);
}

// CenterFrame puts the current frame's cell in the middle of the client
// area on each axis; nothing without a selection.
TEST_F(MViewPaint, CenterFrameCentresTheCurrentFramesCell) {
  SetGrid(100, 80, 4, 6, 10);
  AddLevels(60, 3);
  view_->SetViewXY(0, 0);
  view_->SetSelectedItem(0);
  view_->SetVisibleFrame(35);  // row 3, column 5: at (524, 264)
  view_->SetViewXY(0, 0);
  view_->CenterFrame();
  const Integer cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
  EXPECT_EQ(view_->GetViewX(), 524 - (cw - 100) / 2);
  EXPECT_EQ(view_->GetViewY(), 264 - (ch - 80) / 2);
  view_->Deselect();
  view_->SetViewXY(0, 0);
  view_->CenterFrame();
  EXPECT_EQ(view_->GetViewX(), 0);
  EXPECT_EQ(view_->GetViewY(), 0);
}

}  // namespace mview_paint_test
