// Operations run over the ends of their ranges: every pixel format, with
// and without a partial alpha channel, the smallest pictures and odd row
// lengths. Each keeps the promises that hold for every input: the result
// has the format and size the operation gives, an alpha channel has the
// picture's size, colour counts stay within what was asked.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "core/lkbitmap.h"
#include "processing/lkcolorreduce.h"
#include "processing/lkrotate.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

constexpr TLKPixelFormat kRangeFormats[] = {lk1g, lk8g, lk8p, lk16g, lk24RGB, lk32f, lkCMYK, lk48RGB, lkCIELab};
constexpr std::pair<Integer, Integer> kRangeSizes[] = {{1, 1}, {2, 1}, {1, 3}, {9, 7}};

// A w x h picture of the format with distinct samples, a palette for lk8p
// and, when asked, a partial alpha channel.
std::unique_ptr<TLKBitmap> RangePicture(TLKPixelFormat f, Integer w, Integer h, bool alpha) {
  auto b = std::make_unique<TLKBitmap>(w, h, f);
  if (f == lk8p)
    for (Integer i = 0; i < b->GetPaletteLen(); ++i) b->SetPalette(i, TRGB{Byte(i), Byte(255 - i), Byte(i * 7)});
  if (f == lk32f) {
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) static_cast<float*>(b->GetScanLine(y))[x] = float(x + y) / float(w + h);
  } else {
    FillDistinct(b.get(), 3);
  }
  if (alpha) {
    TLKBitmap* a = b->GetAlphaChannel();
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) a->SetPixels_lk8(x, y, static_cast<Byte>(x * 60 + y * 20));
    a->SetFull(false);
  }
  return b;
}

std::string RangeName(TLKPixelFormat f, Integer w, Integer h, bool alpha) {
  return "format " + std::to_string(static_cast<int>(f)) + ", " + std::to_string(w) + " x " + std::to_string(h) +
         (alpha ? ", alpha" : "");
}

// A 24-bit copy of a picture made pixel by pixel through GetPixels, its
// alpha channel copied.
std::unique_ptr<TLKBitmap> RangeAs24(TLKBitmap& B) {
  auto c = std::make_unique<TLKBitmap>(B.GetWidth(), B.GetHeight(), lk24RGB);
  for (Integer y = 0; y < B.GetHeight(); ++y)
    for (Integer x = 0; x < B.GetWidth(); ++x) c->SetPixels_lk24RGB(x, y, B.GetPixels(x, y));
  if (B.GetHasAlphaChannel()) {
    TLKBitmap* a = c->GetAlphaChannel();
    for (Integer y = 0; y < B.GetHeight(); ++y)
      for (Integer x = 0; x < B.GetWidth(); ++x) a->SetPixels_lk8(x, y, B.GetAlpha(x, y));
    a->SetFull(B.GetAlphaChannel()->GetFull());
  }
  return c;
}

// The drawn rectangle always ends with alpha at most the transparency; the
// rest of the destination is not written. Every format draws its colours
// on every road: what it draws is what its 24-bit colour (GetPixels) draws
// (1-bit pictures resampled by a filter take roads of their own), and
// copied 1:1 or without a filter each pixel is one of the picture's.
TEST(FormatRanges, StretchRectToEveryFormatAndFilter) {
  for (TLKPixelFormat f : kRangeFormats)
    for (auto [w, h] : kRangeSizes)
      for (bool alpha : {false, true})
        for (TResampleFilter filter : {rfNone, rfTriangle, rfLanczos3, rfFastLinear, rfBicubic, rfProjectBW})
          for (auto [dw, dh] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{20, 9}, std::pair{w, h}}) {
            SCOPED_TRACE(RangeName(f, w, h, alpha) + " filter " + std::to_string(int(filter)) + " to " +
                         std::to_string(dw) + " x " + std::to_string(dh));
            auto src = RangePicture(f, w, h, alpha);
            auto drawn = [&, dw = dw, dh = dh, w = w, h = h](TLKBitmap& from) {
              auto dst = std::make_unique<TLKBitmap>(24, 12, lk24RGB);
              dst->Fill(0);
              dst->GetAlphaChannel()->Fill(7);
              from.StretchRectTo(dst.get(), 2, 1, dw, dh, 0, 0, w, h, filter, 200);
              return dst;
            };
            auto dst = drawn(*src);
            ASSERT_TRUE(dst->GetHasAlphaChannel());
            for (Integer y = 0; y < 12; ++y)
              for (Integer x = 0; x < 24; ++x) {
                const bool inside = x >= 2 && x < 2 + dw && y >= 1 && y < 1 + dh;
                const Integer a = dst->GetAlpha(x, y);
                if (inside)
                  ASSERT_LE(a, 200) << x << "," << y;
                else
                  ASSERT_EQ(a, 7) << x << "," << y;
              }
            const bool copied = filter == rfNone || (dw == w && dh == h);
            if (f == lk1g && !copied) continue;
            auto ref = RangeAs24(*src);
            auto want = drawn(*ref);
            std::set<std::tuple<Byte, Byte, Byte>> colours;
            for (Integer y = 0; y < h; ++y)
              for (Integer x = 0; x < w; ++x) {
                const TRGB c = ref->GetPixels_lk24RGB(x, y);
                colours.insert({c.r, c.g, c.b});
              }
            for (Integer y = 1; y < 1 + dh; ++y)
              for (Integer x = 2; x < 2 + dw; ++x) {
                const TRGB got = dst->GetPixels_lk24RGB(x, y), w24 = want->GetPixels_lk24RGB(x, y);
                ASSERT_TRUE(got.r == w24.r && got.g == w24.g && got.b == w24.b)
                    << x << "," << y << " drew " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " for "
                    << int(w24.r) << "," << int(w24.g) << "," << int(w24.b);
                if (copied) ASSERT_TRUE(colours.count({got.r, got.g, got.b})) << x << "," << y;
              }
          }
}

// The component's colour reduction, merge, blur and rotation on every
// format: the operation either refuses (the picture unchanged) or leaves a
// picture whose alpha channel, if any, has its size; a reduction to n
// colours leaves at most n.
TEST(FormatRanges, ComponentOperationsOnEveryFormat) {
  for (TLKPixelFormat f : kRangeFormats)
    for (auto [w, h] : kRangeSizes)
      for (bool alpha : {false, true}) {
        SCOPED_TRACE(RangeName(f, w, h, alpha));
        auto check = [](TLKBitmap* b) {
          if (b->GetHasAlphaChannel()) {
            EXPECT_EQ(b->GetAlphaChannel()->GetWidth(), b->GetWidth());
            EXPECT_EQ(b->GetAlphaChannel()->GetHeight(), b->GetHeight());
          }
        };
        for (Integer n : {3, 256, 257, 1024, 1025}) {
          auto b = RangePicture(f, w, h, alpha);
          TLumerakProc proc;
          proc.SetAttachedLKBitmap(b.get());
          proc.ConvertTo(n, lkThreshold);
          check(b.get());
          if (b->GetPixelFormat() == lk24RGB) {
            std::set<std::tuple<Byte, Byte, Byte>> colours;
            for (Integer y = 0; y < h; ++y)
              for (Integer x = 0; x < w; ++x) {
                const TRGB c = b->GetPixels_lk24RGB(x, y);
                colours.insert({c.r, c.g, c.b});
              }
            EXPECT_LE(static_cast<Integer>(colours.size()), n);
          }
        }
        for (TLKPixelFormat other : kRangeFormats) {
          auto b = RangePicture(f, w, h, alpha);
          auto o = RangePicture(other, 3, 2, false);
          TLumerakProc proc;
          proc.SetAttachedLKBitmap(b.get());
          proc.MergeLKBitmap(o.get(), 37);
          check(b.get());
        }
        {
          auto b = RangePicture(f, w, h, alpha);
          TLumerakProc proc;
          proc.SetAttachedLKBitmap(b.get());
          proc.Blur(1.5);
          check(b.get());
          EXPECT_EQ(b->GetWidth(), w);
        }
        for (double angle : {30.0, -90.0, 180.0, 45.5}) {
          for (bool antialias : {false, true}) {
            auto b = RangePicture(f, w, h, alpha);
            TLumerakProc proc;
            proc.SetAttachedLKBitmap(b.get());
            proc.Rotate(angle, antialias, lkrBilinear, 0);
            check(b.get());
            EXPECT_GE(b->GetWidth(), 1) << angle;
          }
        }
      }
}

}  // namespace
