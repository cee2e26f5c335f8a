// Memo objects drawn with no window: a table of memos (faces, sizes,
// character styles, the four alignments, word wrap, paragraphs, spacing,
// margins, borders, clear and filled backgrounds, locked fonts, zooms, the
// alpha pass) gives the pixels recorded when they were drawn through the
// memo editor's control; and drawing them makes no widget: a process with
// no widget application draws them as this one does.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/built_kit.h"
#include "core/lkbitmap.h"
#include "views/lkrichtext.h"
#include "views/lkvectdrawing.h"
#include "views/lkviewgeometry.h"
#include "views/memo_scene.h"

namespace {

constexpr Integer kMemoW = 240, kMemoH = 150;

// A picture whose pixels all differ from their neighbours, so a clear
// background, a shifted glyph or a missed pixel shows.
void MemoBackground(TLKBitmap& B) {
  B.Allocate(kMemoW, kMemoH, lk24RGB);
  for (Integer y = 0; y < kMemoH; ++y)
    for (Integer x = 0; x < kMemoW; ++x)
      B.SetPixels_lk24RGB(x, y,
                          TRGB{static_cast<Byte>(x * 3 + y), static_cast<Byte>(y * 5 + x), static_cast<Byte>(x ^ y)});
}

void Select(TLKRichText& R, Integer From, Integer To) {
  R.SelStart = From;
  R.SelEnd = To;
  R.Caret = To;
}

struct Case {
  const char* Name;
  std::function<void(TLKVectDrawing&, Integer)> Setup;
};

const char* const kLong = "The quick brown fox jumps over the lazy dog while five boxing wizards jump quickly.";

std::vector<Case> Cases() {
  return {
      {"plain", [](TLKVectDrawing&, Integer) {}},
      {"serif bold", [](TLKVectDrawing& d, Integer h) {
         d.SetObjFontName(h, "DejaVu Serif");
         d.SetObjFontStyles(h, TFontStyles{fsBold});
         d.SetObjFontHeight(h, -20);
       }},
      {"italic underline filled", [](TLKVectDrawing& d, Integer h) {
         d.SetObjFontStyles(h, TFontStyles{fsItalic, fsUnderline});
         d.SetObjBrushStyle(h, bsSolid);
         d.SetObjBrushColor(h, RGB(250, 240, 200));
         d.SetObjPenColor(h, clNavy);
       }},
      {"centred, border", [](TLKVectDrawing& d, Integer h) {
         d.SetObjTextAlign(h, lkjCenter);
         d.SetObjMemoBorderColor(h, clRed);
       }},
      {"right, dotted border", [](TLKVectDrawing& d, Integer h) {
         d.SetObjTextAlign(h, lkjRight);
         d.SetObjMemoBorderColor(h, clBlue);
         d.SetObjMemoBorderStyle(h, psDot);
       }},
      {"justified", [](TLKVectDrawing& d, Integer h) {
         d.SetObjTextAlign(h, lkjJustify);
         d.SetObjBrushStyle(h, bsSolid);
         d.SetObjBrushColor(h, clWhite);
       }},
      {"paragraphs, spacing, margins", [](TLKVectDrawing& d, Integer h) {
         d.SetObjText(h, "First paragraph here.\n\nThird one, after an empty line,\nand the last.");
         d.SetObjMemoLineSpace(h, 4);
         d.SetObjMemoMarginLeft(h, 10);
         d.SetObjMemoMarginTop(h, 8);
         d.SetObjMemoMarginRight(h, 5);
         d.SetObjMemoMarginBottom(h, 3);
       }},
      {"fixed line height, overflowing", [](TLKVectDrawing& d, Integer h) {
         d.SetObjMemoFixedHeight(h, 22);
         d.SetObjText(h, std::string(kLong) + " " + kLong);
       }},
      {"auto size, lines overlapping", [](TLKVectDrawing& d, Integer h) {
         d.SetObjTextAutoSize(h, true);
         d.SetObjMemoLineSpace(h, -7);
         d.SetObjText(h, std::string(kLong) + "\n" + kLong);
       }},
      {"styled characters", [](TLKVectDrawing& d, Integer h) {
         d.SetObjText(h, "Bold italic under\nsmall BIG colour\nback");
         memoscene::Styled(*d.GetObj(h), [](TLKRichText& r) {
           Select(r, 0, 4);
           r.SwitchFontStyle(fsBold);
           Select(r, 5, 11);
           r.SwitchFontStyle(fsItalic);
           Select(r, 12, 17);
           r.SwitchFontStyle(fsUnderline);
           Select(r, 18, 23);
           r.DecFontSize();
           r.DecFontSize();
           Select(r, 24, 27);
           TFont big;
           big.SetName("DejaVu Serif");
           big.SetHeight(-24);
           big.SetColor(clGreen);
           r.SetXFont(big);
           Select(r, 35, 39);
           r.SetXBackColor(clYellow);
         });
       }},
      {"paragraph alignments", [](TLKVectDrawing& d, Integer h) {
         // Every line of a paragraph takes the paragraph's alignment, its
         // last too (the line feed ending it keeps the left alignment).
         d.SetObjRect(h, TRect{6, 5, 130, 140});
         d.SetObjText(h, "centred words that wrap over lines\nright words that wrap over lines\n"
                         "justified words that wrap over lines\nleft");
         memoscene::Styled(*d.GetObj(h), [](TLKRichText& r) {
           r.Caret = 1;
           r.InsertAlign(lkjCenter);
           r.Caret = 40;
           r.InsertAlign(lkjRight);
           r.Caret = 70;
           r.InsertAlign(lkjJustify);
         });
       }},
      {"styles under a locked font", [](TLKVectDrawing& d, Integer h) {
         d.SetObjText(h, "locked: styles ignored");
         memoscene::Styled(*d.GetObj(h), [](TLKRichText& r) {
           Select(r, 0, 6);
           r.SwitchFontStyle(fsBold);
           r.IncFontSize();
         });
         d.SetObjFontLocked(h, true);
       }},
      {"control characters, code page", [](TLKVectDrawing& d, Integer h) {
         d.SetObjText(h, "tab\there \x80 caf\xE9 \x01 end");
       }},
      {"empty", [](TLKVectDrawing& d, Integer h) {
         d.SetObjText(h, "");
         d.SetObjBrushStyle(h, bsSolid);
         d.SetObjBrushColor(h, clSilver);
       }},
  };
}

Integer AddMemo(TLKVectDrawing& D, const Case& C) {
  const Integer h = D.AddNewObject();
  D.SetObjKind(h, lkkMEMO);
  D.SetObjRect(h, TRect{6, 5, 110, 70});
  D.SetObjText(h, kLong);
  D.SetObjFontName(h, "DejaVu Sans");
  D.SetObjFontHeight(h, -13);
  D.SetObjPenColor(h, clBlack);
  D.SetObjBrushStyle(h, bsClear);
  D.SetObjMemoBorderStyle(h, psClear);
  C.Setup(D, h);
  return h;
}

// Every case drawn at three zooms and in the alpha pass, each digest
// recorded from the drawing through the editor's control (but for the
// paragraph alignments, whose last lines now align too, and the three cases
// with a space that does not fit, which now ends its line instead of
// sending the word before it down). The digests hold
// for the fonts and rasteriser of the build machine (DejaVu through Qt 6 on
// Debian 12); a case that differs prints its new digest.
TEST(MemoDrawing, PixelsAsRecorded) {
  if (QFontInfo(QFont("DejaVu Sans")).family() != "DejaVu Sans" ||
      QFontInfo(QFont("DejaVu Serif")).family() != "DejaVu Serif")
    GTEST_SKIP() << "the DejaVu fonts the digests were recorded with are missing";
  struct Pass {
    double Zoom;
    bool Alpha;
  };
  const Pass passes[] = {{0.5, false}, {1.0, false}, {2.0, false}, {1.0, true}};
  const std::vector<Case> cases = Cases();
  const uint64_t recorded[][4] = {
      {0xd03538fedaef726e, 0xbca49e5da0076894, 0xd68a47dbff3ffd52, 0x8fa34efa80a8631e},
      {0xe1c2b616cd617f72, 0xb5553d282af2dd07, 0xbd8fff7cbf7c47d, 0x4bbcd511a5037152},
      {0xf89b095b70984c19, 0xf53753b021f5c800, 0xa556a1eb40baa7ad, 0x63ba30057d3daabb},
      {0x9e7e90d90a339591, 0x294d3773de9c0f80, 0x45937ce5f906ac76, 0xabeabda5f4606752},
      {0x6d43a1d5e9edff43, 0x7b635f7fd7eaaa5, 0x334b7748b4928112, 0x777eca31333ff12b},
      {0xb5ae772003a2bed8, 0x215fe73e6ca3fa5a, 0xad6ca7e38cbef7c8, 0x50ba83db9208d90e},
      {0xe48062ee96d1a8e8, 0x376013142c6bcc95, 0x94d063f08bd76800, 0x9eb4e0114e18f113},
      {0x53585b1b9e95b198, 0x61caac53ad064bb7, 0xb7e8dfcd80b0a9a4, 0xe117f51598664208},
      {0x2dc63a2c42571648, 0xf73015fc9e3edfb6, 0x69630b7bc821e50d, 0x9bcc759b21506973},
      {0xa17d1d827aed9b22, 0xdeecdc8ea946b49a, 0x7056dba5010b08b2, 0xeb95c5712e337f31},
      {0x7442247035e5a0cd, 0x1297768b982253f4, 0x1a4ef527fbfaf229, 0xbee2683f0f5a410},
      {0x5f6a23c76b422691, 0x8774d856d0a7dcdf, 0xc0f351cb90ff56d8, 0xca23eb4c414b1748},
      {0x6a0d99d82cc588ca, 0xa8f4534a4f93e3cd, 0xc4cc76a0e9b31c24, 0xc277037d53c43717},
      {0xb494155c319372b, 0x23ca4aa8d63a8afe, 0x92de405ca2f3855f, 0x23ca4aa8d63a8afe},
  };
  ASSERT_EQ(std::size(recorded), cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].Name);
    TLKVectDrawing drawing;
    const Integer h = AddMemo(drawing, cases[c]);
    for (std::size_t p = 0; p < std::size(passes); ++p) {
      SCOPED_TRACE(p);
      TLKBitmap target;
      MemoBackground(target);
      TCanvas* canvas = target.GetCanvas();
      if (passes[p].Alpha) {
        canvas->GetFont()->SetColor(clWhite);
        canvas->GetBrush()->SetColor(clWhite);
      }
      drawing.DrawMemo(*drawing.GetObj(h), h, canvas, 6, 5, passes[p].Zoom, passes[p].Alpha);
      const uint64_t got = memoscene::Digest(target);
      EXPECT_EQ(got, recorded[c][p]) << "0x" << std::hex << got;
    }
  }
}

// Whatever its text, styles and zoom, a memo paints nothing outside its box
// (a line's last space may reach past the usable width, never past the box):
// nor does a character wider than the box, aligned left or right, nor the
// descenders of a last line whose baseline stays inside.
TEST(MemoDrawing, NothingOutsideTheBox) {
  std::vector<Case> cases = Cases();
  for (const TLKAlignment align : {lkjLeft, lkjRight})
    cases.push_back({align == lkjLeft ? "a character wider than the box" : "a character wider than the box, right",
                     [align](TLKVectDrawing& d, Integer h) {
                       d.SetObjRect(h, TRect{6, 5, 26, 100});
                       d.SetObjText(h, "W");
                       d.SetObjFontHeight(h, -60);
                       d.SetObjTextAlign(h, align);
                     }});
  // Boxes 16 to 40 pixels high: for some the last line's descenders reach
  // past the bottom edge.
  std::vector<std::string> names;
  for (Integer high = 16; high <= 40; ++high) names.push_back("descenders, " + std::to_string(high) + " high");
  for (Integer high = 16; high <= 40; ++high)
    cases.push_back({names[static_cast<std::size_t>(high - 16)].c_str(), [high](TLKVectDrawing& d, Integer h) {
                       d.SetObjRect(h, TRect{6, 5, 110, 5 + high - 1});
                       d.SetObjText(h, "gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy");
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (double zoom : {1.0, 2.0}) {
      SCOPED_TRACE(zoom);
      TLKVectDrawing drawing;
      const Integer h = AddMemo(drawing, c);
      const TLKVObject& o = *drawing.GetObj(h);
      if (o.TextAutoSize) continue;  // a self-sizing memo asks for more room instead
      TLKBitmap target, before;
      MemoBackground(target);
      MemoBackground(before);
      drawing.DrawMemo(*drawing.GetObj(h), h, target.GetCanvas(), 6, 5, zoom, false);
      const Integer right = 6 + LKRoundEven((o.X2 - o.X1 + 1) * zoom);
      const Integer bottom = 5 + LKRoundEven((o.Y2 - o.Y1 + 1) * zoom);
      Integer outside = 0;
      for (Integer y = 0; y < kMemoH; ++y)
        for (Integer x = 0; x < kMemoW; ++x) {
          if (x >= 6 && x < right && y >= 5 && y < bottom) continue;
          outside += !(target.GetPixels_lk24RGB(x, y) == before.GetPixels_lk24RGB(x, y));
        }
      EXPECT_EQ(outside, 0);
    }
  }
}

// Fonts whose ascent passes their height less the internal leading (the
// URW sans at 16 pixels and up) put a first line's cells above the box: the
// picture there stays, and a clip the canvas had before is kept.
TEST(MemoDrawing, NothingAboveTheBoxInTallAscentFonts) {
  for (const char* face : {"DejaVu Sans", "Nimbus Sans"})
    for (Integer height : {-13, -16, -20, -30}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
      TLKVectDrawing drawing;
      const Integer h = AddMemo(drawing, {"filled", [&](TLKVectDrawing& d, Integer hh) {
                                            d.SetObjText(hh, "A memo object");
                                            d.SetObjFontName(hh, face);
                                            d.SetObjFontHeight(hh, height);
                                            d.SetObjBrushStyle(hh, bsSolid);
                                            d.SetObjBrushColor(hh, clWhite);
                                          }});
      TLKBitmap target, before;
      MemoBackground(target);
      MemoBackground(before);
      TCanvas* canvas = target.GetCanvas();
      const bool clipFirst = height == -20;
      if (clipFirst) canvas->SetClipRect(TRect{0, 0, 200, 140});
      drawing.DrawMemo(*drawing.GetObj(h), h, canvas, 6, 5, 1.0, false);
      EXPECT_EQ(canvas->HasClipRect(), clipFirst);
      if (clipFirst) EXPECT_EQ(canvas->GetClipRect(), (TRect{0, 0, 200, 140}));
      Integer above = 0, top = 0;
      for (Integer x = 0; x < kMemoW; ++x) {
        above += !(target.GetPixels_lk24RGB(x, 4) == before.GetPixels_lk24RGB(x, 4));
        top += !(target.GetPixels_lk24RGB(x, 5) == before.GetPixels_lk24RGB(x, 5));
      }
      EXPECT_EQ(above, 0);
      EXPECT_GT(top, 100);  // the box's own first row is painted
    }
}

// Qt makes no widget without the widget application; the helper has only
// the graphics one, so a memo drawn through a widget would end it.
TEST(MemoDrawing, DrawsWithNoWidgetApplication) {
#ifndef LK_MEMO_WINDOWLESS_HELPER
  GTEST_SKIP() << "the helper program is not built";
#else
  FILE* p = popen((std::string("QT_QPA_PLATFORM=offscreen ") + LK_MEMO_WINDOWLESS_HELPER + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  EXPECT_EQ(pclose(p), 0) << out;
  char expected[40];
  std::snprintf(expected, sizeof expected, "digest %016llx\n",
                static_cast<unsigned long long>(memoscene::DrawDigest()));
  EXPECT_NE(out.find(expected), std::string::npos) << out;
#endif
}

}  // namespace
