// The hint window: its defaults and window parameters, the size that
// follows its text, the raised frame of its non-client paint, the text in
// the client image, and the pop-up window that Qt shows, input-transparent.
#include "platform/hint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <QWindow>

namespace {

class THintProbe : public TLKHint {
 public:
  using TLKHint::GetNonClientInsets;
};

TColor At(TBitmap* B, Integer X, Integer Y) { return B->GetCanvas()->GetPixel(X, Y); }

TEST(Hint, DefaultsAndWindowParameters) {
  THintProbe h;
  EXPECT_FALSE(h.GetVisible());
  EXPECT_EQ(h.GetColor(), RGB(255, 255, 224));
  EXPECT_EQ(h.GetFont()->GetColor(), clBlack);
  EXPECT_EQ(h.GetCanvas()->GetBrush()->GetStyle(), bsClear);
  const TCreateParams& p = h.GetWindowParams();
  EXPECT_EQ(p.Style, WS_POPUP | WS_BORDER);
  EXPECT_EQ(p.ExStyle, WS_EX_TOOLWINDOW);
  EXPECT_TRUE(p.WindowClassStyle & CS_SAVEBITS);
  EXPECT_EQ(h.Perform(WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTTRANSPARENT);
  EXPECT_EQ(h.GetNonClientInsets(), (TRect{1, 1, 1, 1}));
}

TEST(Hint, TextSizesTheWindowAndIsDrawnInsideARaisedFrame) {
  THintProbe h;
  h.SetText("7.11 cm");
  TCanvas* c = h.GetCanvas();
  const Integer tw = c->TextWidth("7.11 cm"), th = c->TextHeight("7.11 cm");
  ASSERT_GT(tw, 10);
  EXPECT_EQ(h.GetWidth(), tw + 4);
  EXPECT_EQ(h.GetHeight(), th + 4);
  EXPECT_EQ(h.GetClientWidth(), tw + 2);

  // The frame is there at once, before any paint: light at the top and
  // left, dark at the bottom and right, the far corners dark.
  TBitmap* w = h.GetWindowImage();
  ASSERT_EQ(w->GetWidth(), h.GetWidth());
  const TColor light = ColorToRGB(cl3DLight), dark = ColorToRGB(cl3DDkShadow);
  EXPECT_EQ(At(w, 0, 0), light);
  EXPECT_EQ(At(w, 5, 0), light);
  EXPECT_EQ(At(w, 0, 5), light);
  EXPECT_EQ(At(w, h.GetWidth() - 1, 0), dark);
  EXPECT_EQ(At(w, 5, h.GetHeight() - 1), dark);
  EXPECT_EQ(At(w, h.GetWidth() - 1, h.GetHeight() - 1), dark);

  // The client image: pale yellow, with black text from (1, 1).
  ProcessPendingPaints();
  TBitmap* s = h.GetSurface();
  EXPECT_EQ(At(s, 0, 0), RGB(255, 255, 224));
  Integer dark_pixels = 0;
  for (Integer y = 0; y < s->GetHeight(); ++y)
    for (Integer x = 0; x < s->GetWidth(); ++x) dark_pixels += At(s, x, y) == clBlack;
  EXPECT_GT(dark_pixels, 10);

  // Another font: ignored when absent, else the size follows it.
  h.SetFont(nullptr);
  TFont big;
  big.SetSize(24);
  h.SetFont(&big);
  EXPECT_EQ(h.GetFont()->GetSize(), 24);
  h.SetText("7.11 cm");
  EXPECT_GT(h.GetHeight(), th + 4);
  EXPECT_EQ(h.GetWindowImage()->GetHeight(), h.GetHeight());
}

TEST(Hint, ShowsAsAnInputTransparentPopupOnTheScreen) {
  THintProbe h;
  h.SetText("12.5 mm");
  h.SetBounds(140, 90, h.GetWidth(), h.GetHeight());
  h.Show();
  QWidget* peer = h.GetPeer();
  EXPECT_TRUE(peer->isWindow());
  EXPECT_TRUE(peer->isVisible()) << "a pop-up shows without a parent window";
  EXPECT_TRUE(peer->windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_EQ(peer->windowType(), Qt::ToolTip);
  EXPECT_EQ(peer->geometry(), QRect(140, 90, h.GetWidth(), h.GetHeight()));
  h.Hide();
  EXPECT_FALSE(peer->isVisible());
}

// The client image is the text at (1, 1) on pale yellow in the hint's font,
// drawn again after each change of text or font even when the size stays;
// the frame is drawn again to the new size.
TEST(Hint, TheClientShowsTheLatestTextAndFont) {
  THintProbe h;
  TFont big;
  big.SetSize(20);
  struct TStep {
    const char* Text;
    const TFont* Font;
  };
  const TStep steps[] = {{"7.11 cm", nullptr}, {"7.17 cm", nullptr}, {"7.17 cm", &big}, {"0.5 in", nullptr}, {"12.5 mm", nullptr}};
  for (const TStep& st : steps) {
    SCOPED_TRACE(st.Text);
    if (st.Font != nullptr) {
      h.SetFont(st.Font);
    } else {
      h.SetText(st.Text);
    }
    ProcessPendingPaints();
    TBitmap* s = h.GetSurface();
    ASSERT_GT(s->GetWidth(), 0);
    TBitmap want(s->GetWidth(), s->GetHeight(), pf24bit);
    TCanvas* c = want.GetCanvas();
    c->GetBrush()->SetColor(RGB(255, 255, 224));
    c->FillRect(TRect{0, 0, want.GetWidth(), want.GetHeight()});
    c->GetBrush()->SetStyle(bsClear);
    c->SetFont(h.GetFont());
    c->TextOut(1, 1, st.Text);
    Integer differ = 0;
    for (Integer y = 0; y < s->GetHeight(); ++y)
      for (Integer x = 0; x < s->GetWidth(); ++x) differ += At(s, x, y) != At(&want, x, y);
    EXPECT_EQ(differ, 0);
    // The frame follows the window's new size (the width alone changes
    // between the last two steps).
    TBitmap* frame = h.GetWindowImage();
    ASSERT_EQ(frame->GetWidth(), h.GetWidth());
    ASSERT_EQ(frame->GetHeight(), h.GetHeight());
    EXPECT_EQ(At(frame, h.GetWidth() - 1, 1), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(At(frame, 1, h.GetHeight() - 1), ColorToRGB(cl3DDkShadow));
  }
  // A window made taller alone: the next frame paint follows the height.
  h.SetBounds(h.GetLeft(), h.GetTop(), h.GetWidth(), h.GetHeight() + 5);
  h.Perform(WM_NCPAINT, 0, 0);
  EXPECT_EQ(h.GetWindowImage()->GetWidth(), h.GetWidth());
  EXPECT_EQ(h.GetWindowImage()->GetHeight(), h.GetHeight());
}

// What Qt shows of the window: the raised frame round its edge, the client
// image inside it; the window never takes the focus when it shows.
TEST(Hint, TheWindowShowsTheFrameRoundTheClientImage) {
  THintProbe h;
  h.SetText("12.5 mm");
  h.SetBounds(30, 40, h.GetWidth(), h.GetHeight());
  h.Show();
  ProcessPendingPaints();
  QWidget* peer = h.GetPeer();
  EXPECT_TRUE(peer->testAttribute(Qt::WA_ShowWithoutActivating));
  ASSERT_NE(peer->windowHandle(), nullptr);
  EXPECT_TRUE(peer->windowHandle()->flags() & Qt::WindowTransparentForInput);
  const QImage shown = peer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const Integer w = h.GetWidth(), ht = h.GetHeight();
  ASSERT_EQ(shown.width(), w);
  ASSERT_EQ(shown.height(), ht);
  auto rgb = [](TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); };
  const QRgb light = rgb(ColorToRGB(cl3DLight)), dark = rgb(ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(shown.pixel(0, 0), light);
  EXPECT_EQ(shown.pixel(0, ht - 2), light);
  EXPECT_EQ(shown.pixel(w - 2, 0), light);
  EXPECT_EQ(shown.pixel(w - 1, 0), dark);
  EXPECT_EQ(shown.pixel(0, ht - 1), dark);
  EXPECT_EQ(shown.pixel(w - 1, ht - 1), dark);
  TBitmap* s = h.GetSurface();
  ASSERT_EQ(s->GetWidth(), w - 2);
  ASSERT_EQ(s->GetHeight(), ht - 2);
  Integer differ = 0;
  for (Integer y = 0; y < s->GetHeight(); ++y)
    for (Integer x = 0; x < s->GetWidth(); ++x) differ += shown.pixel(x + 1, y + 1) != rgb(At(s, x, y));
  EXPECT_EQ(differ, 0);
  h.Hide();
}

}  // namespace
