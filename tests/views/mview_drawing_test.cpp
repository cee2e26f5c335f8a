// The thumbnail view's drawing: what the paint pass reports while it
// composes the cells, where the captions and the frames of a cell go, and
// transparent pictures drawn alike from the stored image and from the
// display copy.
#include <gtest/gtest.h>

#include <QWidget>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "views/lumerakmview.h"

namespace mview_drawing_test {

// A thumbnail view of 440 x 330 whose first cell sits at (0, 0).
class MViewDrawing : public testing::Test {
 protected:
  void SetUp() override {
    form_.resize(500, 400);
    view_ = new TLumerakMView();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    view_->SetHorizBorder(0);
    view_->SetVertBorder(0);
  }
  void TearDown() override { delete view_; }
  // Appends N black 40 x 30 pictures.
  void AddPictures(Integer N) {
    for (Integer i = 0; i < N; ++i) {
      TLKBitmap b(40, 30, lk24RGB);
      b.Fill(0);
      view_->SetLKBitmap(view_->AppendImage(), &b);
    }
    view_->Deselect();
  }
  static TRGB At(TBitmap& B, Integer X, Integer Y) {
    const Byte* p = B.ScanLine(Y) + X * 3;
    return TRGB{p[0], p[1], p[2]};
  }
  QWidget form_;
  TLumerakMView* view_ = nullptr;
};

// Each cell of a pass of several cells reports its share and its index,
// the pass ends with 100; one cell, or the single-cell mode, reports
// nothing.
TEST_F(MViewDrawing, TheDrawProgressFollowsTheCellsOfAPass) {
  std::vector<std::pair<Integer, Integer>> seen;
  view_->OnDrawProgress = [&](TObject* Sender, Integer Per, Integer Idx) {
    EXPECT_EQ(Sender, view_);
    seen.emplace_back(Per, Idx);
  };
  struct Case {
    const char* Name;
    Integer Entries;
    bool Single;
    std::vector<std::pair<Integer, Integer>> Expected;
  } cases[] = {
      {"three cells", 3, false, {{0, 0}, {33, 1}, {66, 2}, {100, 0}}},
      {"one cell", 1, false, {}},
      {"single mode", 3, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    view_->Clear();
    view_->SetDisplayMode(c.Single ? mdSingle : mdGrid);
    AddPictures(c.Entries);
    seen.clear();
    TBitmap screen(440, 330, pf24bit);
    view_->PaintTo(&screen);
    EXPECT_EQ(seen, c.Expected);
  }
}

// With the three-dimensional style a bottom caption of height bh sits at
// the foot of the cell (h - bh - 1) in its own frame (grey top edge), and
// the frame of the part above ends three pixels higher (black bottom edge
// at h - bh - 4).
TEST_F(MViewDrawing, TheBottomCaptionAndTheFramesSitAtTheFootOfTheCell) {
  AddPictures(1);
  view_->ShowText = true;
  view_->Style = lkmsACD;
  TLKMText* caption = view_->GetImageBottomText(0);
  caption->SetCaption("caption");
  caption->SetBackgroundStyle(bsSolid);
  caption->SetBackground(RGB(0, 200, 0));
  view_->Update();
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  TBitmap measure(10, 10, pf24bit);
  measure.GetCanvas()->GetFont()->Assign(caption->GetDrawFont());
  const Integer bh = measure.GetCanvas()->TextHeight("caption");
  const Integer h = view_->GetThumbHeight();
  ASSERT_GT(bh, 4);
  const TRGB frameTop = At(screen, 50, h - bh - 1), upperBottom = At(screen, 50, h - bh - 4);
  EXPECT_EQ(frameTop.r, 128);
  EXPECT_EQ(frameTop.g, 128);
  EXPECT_EQ(upperBottom.r + upperBottom.g + upperBottom.b, 0);
  // Inside the caption's frame: its solid background (or its text).
  bool green = false;
  for (Integer x = 1; x < view_->GetThumbWidth() - 1; ++x) {
    const TRGB p = At(screen, x, h - bh);
    green = green || (p.g == 200 && p.r == 0 && p.b == 0);
  }
  EXPECT_TRUE(green);
}

// A picture whose left half is transparent looks the same on the first
// paint (from the stored image) and on later ones (from the display copy):
// with the alpha channel on, the cell shows through its left half; off,
// the picture's colour covers it.
TEST_F(MViewDrawing, TransparentPicturesDrawTheSameFromTheirDisplayCopy) {
  view_->ShowText = false;
  view_->ThumbnailsBackground = clWhite;
  view_->Style = lkmsFlat;
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "alpha channel on" : "alpha channel off");
    view_->Clear();
    view_->SetEnableAlphaChannel(alpha);
    TLKBitmap b(100, 100, lk24RGB);
    b.Fill(0);
    b.GetAlphaChannel()->Fill(255);
    for (Integer y = 0; y < 100; ++y)
      for (Integer x = 0; x < 50; ++x) b.GetAlphaChannel()->SetPixels_lk8(x, y, 0);
    view_->SetLKBitmap(view_->AppendImage(), &b);
    view_->Deselect();
    TBitmap first(440, 330, pf24bit), second(440, 330, pf24bit);
    view_->PaintTo(&first);
    ASSERT_TRUE(view_->HasDisplayCopy(0));
    view_->PaintTo(&second);
    EXPECT_EQ(At(first, 20, 50).g, alpha ? 255 : 0);
    EXPECT_EQ(At(first, 80, 50).g, 0);
    for (Integer y = 0; y < 100; ++y)
      for (Integer x = 0; x < 100; ++x) ASSERT_EQ(At(first, x, y).g, At(second, x, y).g) << x << "," << y;
  }
}

}  // namespace mview_drawing_test
