// The cursor registry: the image views' 33 screen cursors come from the
// program's resources with their hot spots; standard cursors map to Qt's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/cursors.h"
#include "platform/forms.h"

// Each row gives a screen cursor number, the resource it loads, its monochrome hot spot, and the
// colour hot spot where the resource has a colour image.
TEST(Cursors, TheViewCursorsLoadWithTheirHotSpots) {
  struct TRow {
    TCursor Id;
    const char* Resource;
    TPoint Mono;
    std::optional<TPoint> Colour;
  };
  // Screen cursors 1778..1810 as the single-image view registers them.
  const TRow rows[] = {
      {1778, "ZOOMMENO", {10, 10}, {}}, {1779, "ZOOMPIU", {10, 10}, {}},  {1780, "CROCE", {16, 15}, {}},
      {1781, "GOMMA", {10, 7}, {}},     {1782, "MANO", {8, 7}, {}},       {1783, "PENNA", {2, 29}, {}},
      {1784, "CROCE1", {16, 15}, {}},   {1785, "CROCE3", {16, 15}, {}},   {1786, "MOVE2", {15, 15}, {}},
      {1787, "MOVEY", {15, 15}, {}},    {1788, "MOVE1", {15, 15}, {}},    {1789, "MOVEX", {15, 15}, {}},
      {1790, "MOVE", {10, 10}, {}},     {1791, "CROCE3+", {16, 15}, {}},  {1792, "CROCE3-", {16, 15}, {}},
      {1793, "CROCE2", {16, 15}, {}},   {1794, "CROCE2+", {16, 15}, {}},  {1795, "CROCE2-", {15, 16}, {}},
      {1796, "CROCE2-", {15, 16}, {}},  {1797, "1795", {0, 15}, TPoint{2, 14}},
      {1798, "1796", {1, 15}, TPoint{1, 14}},   {1799, "1797", {13, 14}, TPoint{15, 14}},
      {1800, "1798", {8, 15}, TPoint{8, 13}},   {1801, "1799", {8, 8}, TPoint{8, 7}},
      {1802, "1800", {3, 3}, TPoint{3, 3}},     {1803, "1801", {1, 1}, TPoint{1, 2}},
      {1804, "1802", {1, 1}, TPoint{0, 0}},     {1805, "1803", {0, 0}, {}},
      {1806, "1803", {0, 0}, {}},               {1807, "1805", {6, 7}, TPoint{7, 7}},
      {1808, "1806", {1, 1}, TPoint{0, 0}},     {1809, "1807", {7, 0}, TPoint{7, 0}},
      {1810, "1808", {11, 11}, TPoint{6, 5}},
  };
  QWidget w;
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Resource);
    // The cursor loaded through Screen must then be found by its number through GetScreenCursor.
    ASSERT_TRUE(Screen->LoadCursor(r.Id, r.Resource));
    const TCursorResource* c = GetScreenCursor(r.Id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Monochrome.HotSpot, r.Mono);
    EXPECT_EQ(c->Colour.has_value(), r.Colour.has_value());
    if (r.Colour) EXPECT_EQ(c->Colour->HotSpot, *r.Colour);
    // Every view cursor is shown as a 32 by 32 picture, with one pixel entry per point, which
    // makes 1024 entries.
    EXPECT_EQ(c->Shown().Width, 32);
    EXPECT_EQ(c->Shown().Pixels.size(), 32u * 32u);
    // The screen shows the colour image's hot spot where there is one.
    ApplyCursor(&w, r.Id);
    // For 1797, say, the widget must show the colour hot spot {2, 14}, not the monochrome {0, 15}.
    const TPoint shown = r.Colour ? *r.Colour : r.Mono;
    EXPECT_EQ(w.cursor().hotSpot(), QPoint(shown.X, shown.Y));
    EXPECT_FALSE(w.cursor().pixmap().isNull());
  }
}

TEST(Cursors, RegistrationReplacesAndStandardCursorsMapToShapes) {
  // An unknown resource name fails to load and leaves the number unregistered.
  EXPECT_FALSE(LoadScreenCursor(4000, "NO SUCH CURSOR"));
  EXPECT_EQ(GetScreenCursor(4000), nullptr);
  TCursorResource mine;
  mine.Monochrome.Pixels.assign(32 * 32, 0xFF000000u);
  mine.Monochrome.HotSpot = TPoint{4, 5};
  RegisterCursorResource("MINE", mine);
  ASSERT_TRUE(LoadScreenCursor(4000, "MINE"));
  // Registering MINE again with a new hot spot does not reach the cursor already loaded under
  // 4000, which keeps {4, 5} until it is loaded again.
  mine.Monochrome.HotSpot = TPoint{6, 7};
  RegisterCursorResource("MINE", mine);
  EXPECT_EQ(GetScreenCursor(4000)->Monochrome.HotSpot, (TPoint{4, 5})) << "the screen keeps its copy";
  ASSERT_TRUE(LoadScreenCursor(4000, "MINE"));
  EXPECT_EQ(GetScreenCursor(4000)->Monochrome.HotSpot, (TPoint{6, 7})) << "a second load replaces the first";

  TCustomControl c;
  // A standard cursor constant maps to a Qt shape, while a registered number shows a bitmap whose
  // hot spot comes from the loaded resource.
  c.SetCursor(crSizeWE);
  EXPECT_EQ(c.GetPeer()->cursor().shape(), Qt::SizeHorCursor);
  c.SetCursor(4000);
  EXPECT_EQ(c.GetPeer()->cursor().hotSpot(), QPoint(6, 7));
  c.SetCursor(12345);  // nobody registered it
  EXPECT_EQ(c.GetPeer()->cursor().shape(), Qt::ArrowCursor);
  c.SetCursor(crDefault);
  EXPECT_EQ(c.GetPeer()->cursor().shape(), Qt::ArrowCursor);
}

// A registered picture is shown pixel for pixel with its own width, height
// and hot spot; a picture whose size and pixels disagree (or that has no
// pixels) shows the arrow instead of being read past its end.
TEST(Cursors, APictureIsShownAsItIsOrAsTheArrowWhenItsSizeIsWrong) {
  // Each row gives the picture's claimed width and height, how many pixels it really holds, and
  // whether it is shown as a bitmap or replaced by the arrow.
  struct TRow {
    const char* What;
    Integer Width, Height;
    size_t Pixels;
    bool Shown;
  };
  const TRow rows[] = {
      {"one pixel", 1, 1, 1, true},
      {"wider than tall", 5, 3, 15, true},
      {"taller than wide", 3, 5, 15, true},
      {"one row", 7, 1, 7, true},
      {"one column", 1, 7, 7, true},
      {"no width", 0, 4, 0, false},
      {"no height", 4, 0, 0, false},
      {"negative sides", -1, -1, 1, false},
      {"negative width", -2, 3, 6, false},
      {"a pixel short", 5, 3, 14, false},
      {"a pixel over", 5, 3, 16, false},
      {"a row short", 3, 5, 12, false},
      {"no pixels", 4, 4, 0, false},
  };
  QWidget w;
  TCursor id = 4100;
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    TCursorResource res;
    res.Monochrome.Width = r.Width;
    res.Monochrome.Height = r.Height;
    // Each pixel gets its own opaque colour, 0xFF000007 for the first and 0xFF01030C for the
    // second, so a pixel drawn in the wrong place shows up as a mismatch.
    for (size_t i = 0; i < r.Pixels; ++i) res.Monochrome.Pixels.push_back(0xFF000000u | Cardinal(i * 0x010305u + 7));
    // The hot spot stays inside the picture: the 5 by 3 picture gets {1, 2}, while the 7 by 1 row
    // gets {1, 0}.
    res.Monochrome.HotSpot = TPoint{r.Width > 1 ? 1 : 0, r.Height > 2 ? 2 : 0};
    RegisterCursorResource("SIZED", res);
    ASSERT_TRUE(LoadScreenCursor(++id, "SIZED"));
    ApplyCursor(&w, id);
    const QCursor c = w.cursor();
    if (!r.Shown) {
      EXPECT_EQ(c.shape(), Qt::ArrowCursor);
      continue;
    }
    ASSERT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(res.Monochrome.HotSpot.X, res.Monochrome.HotSpot.Y));
    const QImage shown = c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.width(), r.Width);
    ASSERT_EQ(shown.height(), r.Height);
    for (Integer y = 0; y < r.Height; ++y)
      for (Integer x = 0; x < r.Width; ++x)
        EXPECT_EQ(shown.pixel(x, y), res.Monochrome.Pixels[size_t(y * r.Width + x)]) << x << "," << y;
  }
}

// An arrow's tip is its hot spot: its shape (the dark pixels, the white
// outline aside) lies right of and below it.
TEST(Cursors, ArrowsPointFromTheirHotSpot) {
  // 1795 is checked in both images, 1800 only in monochrome and 1806 only in colour, read straight
  // from the resource registry.
  const std::pair<const char*, bool> rows[] = {{"1795", false}, {"1795", true}, {"1800", false}, {"1806", true}};
  for (const auto& [name, colour] : rows) {
    SCOPED_TRACE(std::string(name) + (colour ? " colour" : " monochrome"));
    const TCursorResource* res = FindCursorResource(name);
    ASSERT_NE(res, nullptr);
    if (colour) ASSERT_TRUE(res->Colour.has_value());
    const TCursorImage& im = colour ? *res->Colour : res->Monochrome;
    auto dark = [&](Integer x, Integer y) {
      // The lookup assumes a 32 by 32 image, and the outline is left out: a pixel is dark when it
      // is not fully transparent and not pure white.
      const Cardinal p = im.Pixels[size_t(y * 32 + x)];
      return (p >> 24) != 0 && (p & 0xFFFFFFu) != 0xFFFFFFu;
    };
    Integer count = 0;
    for (Integer y = 0; y < 32; ++y)
      for (Integer x = 0; x < 32; ++x) {
        if (!dark(x, y)) continue;
        ++count;
        // A dark pixel above or left of the hot spot would mean the tip is not where the hot spot
        // says.
        EXPECT_GE(x, im.HotSpot.X) << x << "," << y;
        EXPECT_GE(y, im.HotSpot.Y) << x << "," << y;
      }
    // More than 40 dark pixels keep a nearly empty image from passing the position checks.
    EXPECT_GT(count, 40);
    // A dark pixel just below the hot spot, or below and right of it, shows that the shape starts
    // at the tip.
    EXPECT_TRUE(dark(im.HotSpot.X, im.HotSpot.Y + 1) || dark(im.HotSpot.X + 1, im.HotSpot.Y + 1))
        << "the shape reaches its hot spot";
  }
}

// crDefault takes the widget's own cursor away, so that it shows its
// parent's again, whatever was set before.
TEST(Cursors, TheDefaultCursorGivesTheParentsBack) {
  QWidget parent;
  parent.setCursor(Qt::CrossCursor);
  QWidget* child = new QWidget(&parent);
  // Starting both from a set cursor and from crDefault itself shows that the result does not
  // depend on what came before.
  for (TCursor before : {TCursor(crIBeam), TCursor(crDefault)}) {
    SCOPED_TRACE(before);
    ApplyCursor(child, before);
    ApplyCursor(child, crDefault);
    // With WA_SetCursor cleared, the widget no longer has a cursor of its own, so Qt shows the
    // parent's cross.
    EXPECT_FALSE(child->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(child->cursor().shape(), Qt::CrossCursor);
  }
}

// The screen's cursor stands over every window until the next one; one
// override at a time, and crDefault leaves none.
TEST(Cursors, TheScreenCursorOverridesOnceUntilTheDefault) {
  struct TStep {
    TCursor Id;
    std::optional<Qt::CursorShape> Shown;  // none: no override left
  };
  const TStep steps[] = {
      {crHourGlass, Qt::WaitCursor}, {crCross, Qt::CrossCursor}, {crDefault, {}},
      {crDefault, {}},               {crSizeAll, Qt::SizeAllCursor}, {crDefault, {}},
  };
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  for (const TStep& st : steps) {
    SCOPED_TRACE(st.Id);
    SetOverrideCursor(st.Id);
    const QCursor* shown = QApplication::overrideCursor();
    // After the hourglass and then the cross, a single crDefault leaves none, so crDefault clears
    // every override at once, and a repeated crDefault changes nothing.
    ASSERT_EQ(shown != nullptr, st.Shown.has_value()) << "the earlier overrides are all taken away";
    if (shown != nullptr) EXPECT_EQ(shown->shape(), *st.Shown);
  }
}
