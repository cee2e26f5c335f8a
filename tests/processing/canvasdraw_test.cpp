// Drawing a bitmap onto a canvas: the filtered road in strips, its gamma
// table and the resampler each format takes; the sizes that draw nothing;
// one strip placed on its own; a packed bitmap stretched onto a canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkdibcopy.h"
#include "platform/graphics.h"
#include "processing/lkcanvasdraw.h"
#include "testview.h"

namespace canvasdraw_test {

// A white 24-bit page of W x H.
std::unique_ptr<TBitmap> Page(Integer W, Integer H) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y) std::memset(b->ScanLine(y), 0xFF, static_cast<size_t>(W) * 3);
  return b;
}

// Every byte of the page, row by row.
std::vector<Byte> Bytes(TBitmap& P) {
  std::vector<Byte> v;
  for (Integer y = 0; y < P.GetHeight(); ++y) v.insert(v.end(), P.ScanLine(y), P.ScanLine(y) + P.GetWidth() * 3);
  return v;
}

TRGB At(TBitmap& P, Integer x, Integer y) {
  const Byte* p = P.ScanLine(y) + 3 * x;
  return TRGB{p[0], p[1], p[2]};
}

const TRGB kWhite{255, 255, 255};

// A 7 x 9 picture of distinct colours, kept whole in memory.
void Picture(TLKBitmap& B) {
  B.Allocate(7, 9, lk24RGB);
  FillDistinct(&B);
  B.SetMinFileSize(1 << 30);
}

// The filtered road draws the picture resized once, strip by strip: in
// strips of three rows, above the page's top, inside a clip or in another
// copy mode, every pixel is the one a single strip draws.
TEST(CanvasDraw, FilteredStripsDrawWhatOneStripDraws) {
  TLKBitmap pic;
  Picture(pic);
  auto whole = Page(16, 16);
  pic.RenderToCanvas(whole->GetCanvas(), 2, 1, 11, 13, rfBilinear, 1);
  // 11 pixels: rows of 36 bytes; a quarter of the threshold holds 3 rows.
  ASSERT_EQ(LKPrintStripHeight(11, 13, 4 * 36 * 3, pic.GetBitAlignment()), 3);
  const struct {
    const char* Name;
    Integer Y;
    TCopyMode Mode;
    Integer ClipTop, ClipBottom;  // none when equal
  } cases[] = {
      {"strips of three rows", 1, cmSrcCopy, 0, 0},
      {"above the page", -4, cmSrcCopy, 0, 0},
      {"another copy mode", 1, cmNotSrcCopy, 0, 0},
      {"clipped to rows 5..9", 1, cmSrcCopy, 5, 10},
  };
  for (const auto& c : cases) {
    pic.SetMinFileSize(4 * 36 * 3);
    auto page = Page(16, 16);
    page->GetCanvas()->SetCopyMode(c.Mode);
    if (c.ClipTop != c.ClipBottom) page->GetCanvas()->SetClipRect(TRect{0, c.ClipTop, 16, c.ClipBottom});
    pic.RenderToCanvas(page->GetCanvas(), 2, c.Y, 11, 13, rfBilinear, 1);
    pic.SetMinFileSize(1 << 30);
    for (Integer y = 0; y < 16; ++y)
      for (Integer x = 0; x < 16; ++x) {
        const Integer wy = y - c.Y + 1;  // the row of `whole` drawn here
        const bool clipped = c.ClipTop != c.ClipBottom && (y < c.ClipTop || y >= c.ClipBottom);
        const TRGB want = clipped || wy < 0 || wy >= 16 ? kWhite : At(*whole, x, wy);
        // Rows of `whole` past its picture are white, as here.
        ASSERT_EQ(At(*page, x, y), want) << c.Name << " at " << x << "," << y;
      }
  }
}

// The gamma table of the filtered road reaches every byte of every row.
TEST(CanvasDraw, FilteredGammaReachesEveryByte) {
  TLKBitmap pic;
  Picture(pic);
  pic.SetPixels_lk24RGB(0, 0, TRGB{255, 0, 128});
  auto plain = Page(9, 11), bright = Page(9, 11);
  // At 1:1 the resampler keeps the bytes.
  pic.RenderToCanvas(plain->GetCanvas(), 1, 1, 7, 9, rfBilinear, 1);
  pic.RenderToCanvas(bright->GetCanvas(), 1, 1, 7, 9, rfBilinear, 2);
  const std::vector<Byte> a = Bytes(*plain), b = Bytes(*bright);
  for (size_t i = 0; i < a.size(); ++i) {
    const Byte want = static_cast<Byte>(std::nearbyint(std::sqrt(a[i] / 255.0) * 255));
    ASSERT_EQ(b[i], want) << "byte " << i << " of " << int(a[i]);
  }
  EXPECT_EQ(At(*bright, 1, 1), (TRGB{255, 0, 181}));
  // A gamma of 0 or below is no gamma on the filtered road; the unfiltered
  // road applies any gamma but 1 and 0.
  auto none = Page(9, 11);
  pic.RenderToCanvas(none->GetCanvas(), 1, 1, 7, 9, rfBilinear, 0);
  EXPECT_EQ(Bytes(*none), a);
  none = Page(9, 11);
  pic.RenderToCanvas(none->GetCanvas(), 1, 1, 7, 9, rfNone, 0);
  EXPECT_EQ(Bytes(*none), a);
  auto unfiltered = Page(9, 11);
  pic.RenderToCanvas(unfiltered->GetCanvas(), 1, 1, 7, 9, rfNone, 2);
  EXPECT_EQ(At(*unfiltered, 1, 1), (TRGB{255, 0, 181}));
}

// 24-bit pictures are resampled with the filter; pictures of other formats
// are stretched without filtering, with their palette; 1-bit pictures
// through the 1-bit resampler, black and white for the projection filters.
TEST(CanvasDraw, EachFormatTakesItsResampler) {
  // Black then white, enlarged four times: the filter makes greys between.
  TLKBitmap two(2, 1, lk24RGB);
  two.SetPixels_lk24RGB(0, 0, TRGB{0, 0, 0});
  two.SetPixels_lk24RGB(1, 0, kWhite);
  auto page = Page(8, 1);
  two.RenderToCanvas(page->GetCanvas(), 0, 0, 8, 1, rfBilinear, 1);
  Integer greys = 0;
  for (Integer x = 0; x < 8; ++x) greys += At(*page, x, 0).g > 0 && At(*page, x, 0).g < 255;
  EXPECT_GT(greys, 0);

  // A palette picture of two colours, twice its size: blocks of 2 x 2.
  TLKBitmap pal(2, 2, lk8p);
  pal.SetPalette(0, TRGB{10, 20, 200});
  pal.SetPalette(1, TRGB{200, 100, 0});
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 2; ++x) pal.SetPixels_lk8(x, y, Byte((x + y) & 1));
  page = Page(4, 4);
  pal.RenderToCanvas(page->GetCanvas(), 0, 0, 4, 4, rfBilinear, 1);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x)
      ASSERT_EQ(At(*page, x, y), ((x / 2 + y / 2) & 1) ? (TRGB{200, 100, 0}) : (TRGB{10, 20, 200})) << x << "," << y;

  // A 1-bit picture of alternate columns, halved: grey with a smoothing
  // filter, only black and white with a projection filter.
  TLKBitmap bits(8, 4, lk1g);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 8; ++x) bits.SetPixels_lk1g(x, y, x & 1);
  for (const auto& [filter, grey] : {std::pair{rfBilinear, true}, std::pair{rfProjectBW, false}}) {
    page = Page(4, 2);
    bits.RenderToCanvas(page->GetCanvas(), 0, 0, 4, 2, filter, 1);
    bool anyGrey = false;
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 4; ++x) {
        const Byte v = At(*page, x, y).g;
        anyGrey = anyGrey || (v != 0 && v != 255);
      }
    EXPECT_EQ(anyGrey, grey) << (grey ? "smoothing" : "projection");
  }
}

TEST(CanvasDraw, SizesThatDrawNothingAndSmallestThatDraw) {
  TLKBitmap pic;
  Picture(pic);
  TLKBitmap empty;
  const struct {
    const char* Name;
    TLKBitmap* B;
    Integer W, H;
  } nothing[] = {{"no width", &pic, 0, 3}, {"no height", &pic, 3, 0}, {"empty picture", &empty, 3, 3}};
  for (const auto& c : nothing)
    for (const TResampleFilter f : {rfNone, rfBilinear}) {
      auto page = Page(6, 6);
      c.B->RenderToCanvas(page->GetCanvas(), 1, 1, c.W, c.H, f, 1);
      for (Integer y = 0; y < 6; ++y)
        for (Integer x = 0; x < 6; ++x) ASSERT_EQ(At(*page, x, y), kWhite) << c.Name << " " << f;
    }
  pic.RenderToCanvas(nullptr, 0, 0, 3, 3, rfBilinear, 1);
  pic.RenderToCanvas(nullptr, 0, 0, 3, 3, rfNone, 1);

  // A picture one pixel wide and a target of one pixel are drawn; an
  // unfiltered picture wider than high is drawn whole at 1:1.
  TLKBitmap column(1, 3, lk24RGB);
  FillDistinct(&column);
  TLKBitmap wide(4, 2, lk24RGB);
  FillDistinct(&wide);
  for (const TResampleFilter f : {rfNone, rfBilinear}) {
    auto page = Page(6, 6);
    column.RenderToCanvas(page->GetCanvas(), 2, 1, 1, 3, f, 1);
    for (Integer y = 0; y < 3; ++y) EXPECT_EQ(At(*page, 2, y + 1), column.GetPixels_lk24RGB(0, y)) << f;
    page = Page(6, 6);
    column.RenderToCanvas(page->GetCanvas(), 0, 0, 1, 1, f, 1);
    EXPECT_NE(At(*page, 0, 0), kWhite) << f;
    page = Page(6, 6);
    wide.RenderToCanvas(page->GetCanvas(), 1, 2, 4, 2, f, 1);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 4; ++x) EXPECT_EQ(At(*page, x + 1, y + 2), wide.GetPixels_lk24RGB(x, y)) << f;
  }
}

// One strip of columns from FirstCol on, in 24 bits straight from the rows
// and in 8 bits through a packed bitmap, lands with its first column at X.
TEST(CanvasDraw, OneStripFromAnyColumn) {
  for (const TLKPixelFormat f : {lk24RGB, lk8g}) {
    TLKBitmap pic(5, 4, f);
    FillDistinct(&pic);
    TLKBitmap as24;
    as24.Assign(&pic);
    as24.SetPixelFormat(lk24RGB);
    auto page = Page(8, 8);
    PrintPict(page->GetCanvas(), 3, 1, &pic, 1, 2, 3, 2);
    for (Integer y = 0; y < 8; ++y)
      for (Integer x = 0; x < 8; ++x) {
        const Integer sx = x - 3 + 1, sy = y - 1;
        const bool inside = sx >= 1 && sx < 4 && sy >= 2 && sy < 4;
        ASSERT_EQ(At(*page, x, y), inside ? as24.GetPixels_lk24RGB(sx, sy) : kWhite) << f << " at " << x << "," << y;
      }
  }
}

TEST(CanvasDraw, PackedBitmapIsDrawnOnlyWithSomethingToDraw) {
  TLKBitmap dot(1, 1, lk24RGB);
  dot.SetPixels_lk24RGB(0, 0, TRGB{1, 2, 3});
  const std::vector<Byte> dib = _CopyBitmaptoDIBEx(&dot, 0, 0, 1, 1);
  const struct {
    const char* Name;
    bool Empty;
    Integer SrcW, SrcH, DstW, DstH;
    bool Drawn;
  } cases[] = {
      {"one pixel", false, 1, 1, 2, 2, true},  {"no source width", false, 0, 1, 2, 2, false},
      {"no source height", false, 1, 0, 2, 2, false}, {"no target width", false, 1, 1, 0, 2, false},
      {"no target height", false, 1, 1, 2, 0, false}, {"no bitmap", true, 1, 1, 2, 2, false},
  };
  for (const auto& c : cases) {
    auto page = Page(3, 3);
    _DIBDrawTo(page->GetCanvas(), c.Empty ? std::vector<Byte>{} : dib, 0, 0, c.SrcW, c.SrcH, 1, 1, c.DstW, c.DstH);
    EXPECT_EQ(At(*page, 1, 1), c.Drawn ? (TRGB{1, 2, 3}) : kWhite) << c.Name;
    EXPECT_EQ(At(*page, 2, 2), c.Drawn ? (TRGB{1, 2, 3}) : kWhite) << c.Name;
    EXPECT_EQ(At(*page, 0, 0), kWhite) << c.Name;
  }
  // A target one pixel wide and high is drawn.
  auto page = Page(3, 3);
  _DIBDrawTo(page->GetCanvas(), dib, 0, 0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(At(*page, 1, 1), (TRGB{1, 2, 3}));
  EXPECT_EQ(At(*page, 2, 2), kWhite);
  _DIBDrawTo(nullptr, dib, 0, 0, 1, 1, 0, 0, 1, 1);
}

}  // namespace canvasdraw_test
