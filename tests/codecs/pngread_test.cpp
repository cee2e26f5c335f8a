// PNG reader on files made in code with the PNG library: interlaced files
// cut short keep the passes they hold, progress counts every row of every
// pass and the abort flag stops the read, and every kind of text chunk
// comes with its keyword and its text.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <functional>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/png/pngfilt.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"

namespace pngread_test {

using codeckit::Bytes;
using codeckit::Progress;

// A PNG to make: header fields, palette and transparency chunks, texts
// (before the picture data), and the rows as the file packs them.
struct PngSpec {
  int W = 0, H = 0, ColorType = PNG_COLOR_TYPE_GRAY, Depth = 8;
  bool Interlaced = false;
  std::vector<png_color> Palette;
  Bytes Trns;
  bool TrnsColour = false;  // a transparency chunk naming one grey or colour value
  png_color_16 TrnsValue{};
  struct Text {
    int Compression;  // PNG_TEXT_COMPRESSION_NONE, _zTXt, PNG_ITXT_COMPRESSION_NONE, ...
    const char* Key;
    const char* Value;
  };
  std::vector<Text> Texts;
  std::vector<Bytes> Rows;
  int ResUnit = -1;  // a physical-size chunk of this unit, none when -1
  png_uint_32 ResX = 0, ResY = 0;
  int Compression = 0;  // deflate level of the picture data
};

void AppendBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void NoFlush(png_structp) {}

Bytes MakePng(const PngSpec& S) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  // Stored, not deflated (unless asked), in small chunks: the picture data
  // grows with the rows and the reader takes it chunk by chunk, so a cut at
  // a share of the file falls at that share of the rows.
  png_set_compression_level(png, S.Compression);
  png_set_compression_buffer_size(png, 64);
  png_set_IHDR(png, info, png_uint_32(S.W), png_uint_32(S.H), S.Depth, S.ColorType,
               S.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!S.Palette.empty()) png_set_PLTE(png, info, S.Palette.data(), int(S.Palette.size()));
  if (!S.Trns.empty()) png_set_tRNS(png, info, S.Trns.data(), int(S.Trns.size()), nullptr);
  if (S.TrnsColour) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&S.TrnsValue));
  std::vector<png_text> texts;
  for (const PngSpec::Text& t : S.Texts) {
    png_text e{};
    e.compression = t.Compression;
    e.key = const_cast<char*>(t.Key);
    e.text = const_cast<char*>(t.Value);
    e.text_length = std::strlen(t.Value);
    texts.push_back(e);
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
  if (S.ResUnit >= 0) png_set_pHYs(png, info, S.ResX, S.ResY, S.ResUnit);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (const Bytes& row : S.Rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Pixel (X, Y) of the pictures below: an index or grey level of Depth bits.
int Level(int X, int Y, int Depth) { return (X * 7 + Y * 3 + (X ^ Y) + X / 3 + Y / 2) & ((1 << Depth) - 1); }

// Rows of single samples of Depth bits, packed most significant bit first.
std::vector<Bytes> PackedRows(int W, int H, int Depth) {
  std::vector<Bytes> rows;
  for (int y = 0; y < H; ++y) {
    Bytes r(size_t((W * Depth + 7) / 8), 0);
    for (int x = 0; x < W; ++x)
      r[size_t(x * Depth / 8)] |= Byte(Level(x, y, Depth) << (8 - Depth - x * Depth % 8));
    rows.push_back(r);
  }
  return rows;
}

// Red, green, blue and alpha of pixel (X, Y) of the RGBA pictures.
Byte RgbaSample(int X, int Y, int C) { return Byte(X * 8 + Y * 5 + C * 60 + (C == 3 ? X * Y : 0)); }

// The colour and alpha pixel (X, Y) should read as.
struct Want {
  TRGB Colour;
  Byte Alpha;
};

struct CutCase {
  const char* Name;
  PngSpec Spec;
  TLKPixelFormat Format;
  Want (*Pixel)(int X, int Y);
  TRGB None = {0, 0, 0};  // what a pixel the file does not reach shows
};

std::vector<CutCase> CutCases() {
  const int w = 32, h = 32;
  std::vector<CutCase> cases;
  PngSpec rgba;
  rgba.W = w, rgba.H = h, rgba.ColorType = PNG_COLOR_TYPE_RGBA, rgba.Interlaced = true;
  for (int y = 0; y < h; ++y) {
    Bytes r;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) r.push_back(RgbaSample(x, y, c));
    rgba.Rows.push_back(r);
  }
  cases.push_back({"rgba", rgba, lk24RGB, [](int x, int y) {
                     return Want{TRGB{RgbaSample(x, y, 2), RgbaSample(x, y, 1), RgbaSample(x, y, 0)},
                                 RgbaSample(x, y, 3)};
                   }});
  // One bit of palette index: entry 0 dark red, entry 1 light green.
  PngSpec bits;
  bits.W = w, bits.H = h, bits.ColorType = PNG_COLOR_TYPE_PALETTE, bits.Depth = 1, bits.Interlaced = true;
  bits.Palette = {{120, 10, 20}, {30, 220, 90}};
  bits.Rows = PackedRows(w, h, 1);
  cases.push_back({"1-bit palette", bits, lk24RGB, [](int x, int y) {
                     return Level(x, y, 1) ? Want{TRGB{90, 220, 30}, 255} : Want{TRGB{20, 10, 120}, 255};
                   },
                   TRGB{20, 10, 120}});
  // A palette of 16 with a transparency chunk reads with alpha.
  PngSpec pal;
  pal.W = w, pal.H = h, pal.ColorType = PNG_COLOR_TYPE_PALETTE, pal.Depth = 4, pal.Interlaced = true;
  for (int i = 0; i < 16; ++i) pal.Palette.push_back({Byte(i * 16), Byte(255 - i * 9), Byte(i * 5)});
  pal.Trns = {0, 128};
  pal.Rows = PackedRows(w, h, 4);
  cases.push_back({"4-bit palette with transparency", pal, lk24RGB, [](int x, int y) {
                     const int i = Level(x, y, 4);
                     const Byte a = i == 0 ? 0 : i == 1 ? 128 : 255;
                     return Want{TRGB{Byte(i * 5), Byte(255 - i * 9), Byte(i * 16)}, a};
                   }});
  PngSpec grey;
  grey.W = w, grey.H = h, grey.Interlaced = true;
  grey.Rows = PackedRows(w, h, 8);
  cases.push_back({"8-bit grey", grey, lk24RGB, [](int x, int y) {
                     const Byte g = Byte(Level(x, y, 8));
                     return Want{TRGB{g, g, g}, 255};
                   }});
  return cases;
}

// A file cut short keeps the rows it holds: an interlaced one cut in its
// last pass (which holds the odd rows) the even rows the first six passes
// gave, a plain one each row it read whole, whether rows are read straight
// into the picture or through the reader's buffer (alpha, and the palette
// expansion of 1-bit pictures). Pixels the file does not reach are black
// (and transparent), or entry 0 of a 1-bit palette, whatever the bitmap
// held before, also those an early pass leaves between its own; the whole
// file gives every pixel, and one without its end chunk every pixel with
// the abort flag.
TEST(PngReadTest, FilesCutShortKeepTheRowsTheyHoldAndNothingElse) {
  for (const bool interlaced : {true, false})
    for (CutCase c : CutCases()) {
      c.Spec.Interlaced = interlaced;
      SCOPED_TRACE(std::string(c.Name) + (interlaced ? ", interlaced" : ", plain"));
      const Bytes whole = MakePng(c.Spec);
      ASSERT_FALSE(whole.empty());
      // The cuts: none; the end chunk (12 bytes); in the last pass or past
      // half the rows; in the fifth pass or near the top (3/16 of the
      // picture's data).
      struct Cut {
        const char* Name;
        size_t Keep;
        bool EvenRows;  // an interlaced picture keeps its even rows
      };
      const size_t n = whole.size();
      const char tag[] = "IDAT";
      const size_t data0 = size_t(std::search(whole.begin(), whole.end(), tag, tag + 4) - whole.begin());
      for (const Cut cut : {Cut{"whole", n, true}, Cut{"without its end chunk", n - 12, true},
                            Cut{"cut at 4/5", n * 4 / 5, true}, Cut{"cut early", data0 + (n - data0) * 3 / 16, false}}) {
        SCOPED_TRACE(cut.Name);
        const bool isCut = cut.Keep < n, allRows = cut.Keep >= n - 12;
        const Bytes data(whole.begin(), whole.begin() + cut.Keep);
        // A bitmap of the picture's size that holds another picture.
        TLKBitmap b;
        b.Allocate(c.Spec.W, c.Spec.H, c.Format);
        b.Fill(0x5A5A5A);
        TIOParamsVals p;
        Progress pr;
        auto s = codeckit::StreamOf(data);
        ReadPNGStream(s.get(), &b, p, false, pr.rec);
        EXPECT_EQ(pr.Aborted(), isCut);
        // Each row read whole reports (every share of 32 rows differs).
        const Integer rowsRead = Integer(pr.reports.size());
        if (!interlaced && cut.EvenRows) EXPECT_GE(rowsRead, c.Spec.H / 2);
        ASSERT_EQ(b.GetWidth(), c.Spec.W);
        ASSERT_EQ(b.GetPixelFormat(), c.Format);
        TLKBitmap* alpha = b.GetHasAlphaChannel() ? b.GetAlphaChannel() : nullptr;
        Integer strange = 0, wrong = 0, notBlank = 0;
        for (int y = 0; y < c.Spec.H; ++y)
          for (int x = 0; x < c.Spec.W; ++x) {
            const Want want = c.Pixel(x, y);
            const TRGB got = b.GetPixels(x, y);
            const Byte a = alpha ? static_cast<const Byte*>(alpha->GetScanLine(y))[x] : 255;
            const bool right = got == want.Colour && a == want.Alpha;
            const bool none = got == c.None && a == (alpha ? 0 : 255);
            if (!right && !none) ++strange;
            const bool kept = allRows || (interlaced ? cut.EvenRows && y % 2 == 0 : y < rowsRead);
            if (kept && !right) ++wrong;
            if (isCut && !interlaced && y >= rowsRead && !none) ++notBlank;
          }
        EXPECT_EQ(strange, 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(notBlank, 0);
      }
    }
}

// Each row of each pass is counted: the share per row is 100 / (height x
// passes), truncated; the abort flag set from the progress event stops the
// read at that row, says so, and leaves the rows below blank, not holding
// what the bitmap held.
TEST(PngReadTest, ProgressCountsEveryRowOfEveryPassAndAbortStops) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    PngSpec s;
    s.W = 9, s.H = 6, s.ColorType = PNG_COLOR_TYPE_RGBA, s.Interlaced = interlaced;
    s.Rows.assign(6, Bytes(36, 200));
    const Bytes data = MakePng(s);
    const int rows = 6 * (interlaced ? 7 : 1);
    {
      TLKBitmap b;
      TIOParamsVals p;
      Progress pr;
      auto st = codeckit::StreamOf(data);
      ReadPNGStream(st.get(), &b, p, false, pr.rec);
      ASSERT_FALSE(pr.Aborted());
      ASSERT_EQ(pr.reports.size(), size_t(rows));
      for (int i = 0; i < rows; ++i) EXPECT_EQ(pr.reports[size_t(i)], Integer((i + 1) * (100.0 / rows))) << i;
    }
    TLKBitmap b;
    b.Allocate(9, 6, lk24RGB);
    b.Fill(0x5A5A5A);
    TIOParamsVals p;
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    pr.rec.OnProgress = [&pr](TObject*, Integer v) {
      pr.reports.push_back(v);
      if (pr.reports.size() == 2) pr.abort = true;
    };
    auto st = codeckit::StreamOf(data);
    ReadPNGStream(st.get(), &b, p, false, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_NE(note.Get().find("stopped"), String::npos) << note.Get();
    EXPECT_EQ(pr.reports.size(), 2u);
    ASSERT_EQ(b.GetWidth(), 9);
    ASSERT_TRUE(b.GetHasAlphaChannel());
    for (int y = 2; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(b.GetPixels(x, y), (TRGB{0, 0, 0})) << x << "," << y;
        EXPECT_EQ(b.GetAlphaChannel()->GetPixels_lk8(x, y), 0) << x << "," << y;
      }
  }
}

// Plain, compressed and international text chunks each add their keyword
// and their whole text, in file order, and replace what the lists held.
TEST(PngReadTest, EveryKindOfTextChunkGivesItsKeywordAndText) {
  const std::string longText(3000, 'q');
  PngSpec s;
  s.W = 3, s.H = 2;
  s.Rows.assign(2, Bytes(3, 50));
  s.Texts = {{PNG_TEXT_COMPRESSION_NONE, "Title", "a picture"},
             {PNG_TEXT_COMPRESSION_zTXt, "Comment", longText.c_str()},
             {PNG_ITXT_COMPRESSION_NONE, "Author", "Zo\xC3\xAB"},
             {PNG_ITXT_COMPRESSION_zTXt, "Description", "long \xE2\x80\x94 and deflated"}};
  const Bytes data = MakePng(s);
  for (const bool paramsOnly : {false, true}) {
    TLKBitmap b;
    TIOParamsVals p;
    p.PNG_TextKeywords.Add("Old");
    p.PNG_TextStrings.Add("old text");
    Progress pr;
    auto st = codeckit::StreamOf(data);
    ReadPNGStream(st.get(), &b, p, paramsOnly, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    ASSERT_EQ(p.PNG_TextKeywords.Count(), 4);
    ASSERT_EQ(p.PNG_TextStrings.Count(), 4);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(p.PNG_TextKeywords.Strings(Integer(i)), s.Texts[i].Key);
      EXPECT_EQ(p.PNG_TextStrings.Strings(Integer(i)), s.Texts[i].Value) << s.Texts[i].Key;
    }
    EXPECT_EQ(b.IsEmpty(), paramsOnly);
  }
}

// The resolution comes from a physical-size chunk in metres, rounded to
// whole dots per inch; one of no unit, or none at all, gives the defaults.
TEST(PngReadTest, ResolutionComesFromPixelsPerMetreOnly) {
  struct Case {
    int unit;
    png_uint_32 x, y;
    Integer dpiX, dpiY;
  } cases[] = {{PNG_RESOLUTION_METER, 11811, 5906, 300, 150},
               {PNG_RESOLUTION_METER, 2835, 3780, 72, 96},
               {PNG_RESOLUTION_UNKNOWN, 11811, 11811, gDefaultDPIX, gDefaultDPIY},
               {-1, 0, 0, gDefaultDPIX, gDefaultDPIY}};
  for (const Case& c : cases) {
    PngSpec s;
    s.W = 2, s.H = 2;
    s.Rows.assign(2, Bytes(2, 9));
    s.ResUnit = c.unit, s.ResX = c.x, s.ResY = c.y;
    TLKBitmap b;
    TIOParamsVals p;
    p.DPIX = p.DPIY = 1;
    Progress pr;
    auto st = codeckit::StreamOf(MakePng(s));
    ReadPNGStream(st.get(), &b, p, true, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(p.DPIX, c.dpiX) << c.x;
    EXPECT_EQ(p.DPIY, c.dpiY) << c.y;
  }
}

// A transparency chunk makes its colour (or palette entries) transparent at
// every depth and colour type, on both roads; without one the bilevel and
// native roads keep their formats.
TEST(PngReadTest, TransparencyChunksBecomeAlphaAtEveryDepth) {
  const int w = 11, h = 7;
  // The picture's samples: levels of Depth bits from Level, the 16-bit ones
  // repeating their byte (so either way of taking 8 bits reads the same).
  auto greyRows = [&](int Depth) {
    if (Depth < 16) return PackedRows(w, h, Depth);
    std::vector<Bytes> rows;
    for (int y = 0; y < h; ++y) {
      Bytes r;
      for (int x = 0; x < w; ++x) r.push_back(Byte(Level(x, y, 8))), r.push_back(Byte(Level(x, y, 8)));
      rows.push_back(r);
    }
    return rows;
  };
  auto rgb = [](int X, int Y, int C) { return Byte(Level(X + C, Y + 2 * C, 8)); };
  auto rgbRows = [&](int Depth) {
    std::vector<Bytes> rows;
    for (int y = 0; y < h; ++y) {
      Bytes r;
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          r.push_back(rgb(x, y, c));
          if (Depth == 16) r.push_back(rgb(x, y, c));
        }
      rows.push_back(r);
    }
    return rows;
  };
  struct Case {
    const char* Name;
    PngSpec Spec;
    bool Native;
    TLKPixelFormat Format;
    std::function<Want(int, int)> Pixel;
  };
  std::vector<Case> cases;
  const int kx = 3, ky = 2;  // the pixel whose value the chunk names
  for (int depth : {1, 8, 16})
    for (bool trns : {true, false})
      for (bool native : {false, true}) {
        PngSpec g;
        g.W = w, g.H = h, g.Depth = depth, g.Rows = greyRows(depth);
        const int level = Level(kx, ky, depth == 1 ? 1 : 8);
        g.TrnsColour = trns;
        g.TrnsValue.gray = png_uint_16(depth == 16 ? level * 257 : level);
        const TLKPixelFormat f = trns ? lk24RGB : depth == 1 ? lk1g : native && depth == 8 ? lk8g : lk24RGB;
        cases.push_back({"grey", g, native, f, [=](int x, int y) {
                           const int v = Level(x, y, depth == 1 ? 1 : 8);
                           const Byte b = depth == 1 ? Byte(v * 255) : Byte(v);
                           return Want{TRGB{b, b, b}, Byte(trns && v == level ? 0 : 255)};
                         }});
      }
  for (int depth : {8, 16})
    for (bool native : {false, true}) {
      PngSpec c;
      c.W = w, c.H = h, c.ColorType = PNG_COLOR_TYPE_RGB, c.Depth = depth, c.Rows = rgbRows(depth);
      c.TrnsColour = true;
      const int k = depth == 16 ? 257 : 1;
      c.TrnsValue.red = png_uint_16(rgb(kx, ky, 0) * k);
      c.TrnsValue.green = png_uint_16(rgb(kx, ky, 1) * k);
      c.TrnsValue.blue = png_uint_16(rgb(kx, ky, 2) * k);
      cases.push_back({"RGB", c, native, lk24RGB, [=](int x, int y) {
                         const bool t = rgb(x, y, 0) == rgb(kx, ky, 0) && rgb(x, y, 1) == rgb(kx, ky, 1) &&
                                        rgb(x, y, 2) == rgb(kx, ky, 2);
                         return Want{TRGB{rgb(x, y, 2), rgb(x, y, 1), rgb(x, y, 0)}, Byte(t ? 0 : 255)};
                       }});
    }
  for (int depth : {1, 8})
    for (bool trns : {true, false})
      for (bool native : {false, true}) {
        PngSpec p;
        p.W = w, p.H = h, p.ColorType = PNG_COLOR_TYPE_PALETTE, p.Depth = depth, p.Rows = PackedRows(w, h, depth);
        for (int i = 0; i < (1 << depth); ++i) p.Palette.push_back({Byte(200 - i / 2), Byte(i), Byte(30 + i / 3)});
        if (trns) p.Trns = depth == 1 ? Bytes{40, 255} : Bytes{40, 255, 0};
        const TLKPixelFormat f = native && depth == 8 && !trns ? lk8p : lk24RGB;
        cases.push_back({"palette", p, native, f, [=](int x, int y) {
                           const int i = Level(x, y, depth);
                           const Byte a = !trns ? 255 : i == 0 ? 40 : i == 2 ? 0 : 255;
                           return Want{TRGB{Byte(30 + i / 3), Byte(i), Byte(200 - i / 2)}, a};
                         }});
      }
  for (const Case& c : cases)
    for (bool interlaced : {false, true}) {
      PngSpec spec = c.Spec;
      spec.Interlaced = interlaced;
      const bool trns = spec.TrnsColour || !spec.Trns.empty();
      SCOPED_TRACE(testing::Message() << c.Name << " of " << spec.Depth << " bits, " << (trns ? "with" : "without")
                                      << " transparency, " << (c.Native ? "native" : "24-bit")
                                      << (interlaced ? ", interlaced" : ""));
      const Bytes data = MakePng(spec);
      ASSERT_FALSE(data.empty());
      TLKBitmap b;
      TIOParamsVals p;
      p.ISNATIVEPIXELFORMAT = c.Native;
      Progress pr;
      auto st = codeckit::StreamOf(data);
      ReadPNGStream(st.get(), &b, p, false, pr.rec);
      ASSERT_FALSE(pr.Aborted());
      ASSERT_EQ(b.GetPixelFormat(), c.Format);
      ASSERT_EQ(b.GetHasAlphaChannel(), trns);
      Integer wrong = 0, seeThrough = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Want want = c.Pixel(x, y);
          const Byte a = trns ? static_cast<const Byte*>(b.GetAlphaChannel()->GetScanLine(y))[x] : 255;
          wrong += !(b.GetPixels(x, y) == want.Colour) || a != want.Alpha;
          seeThrough += a != 255;
        }
      EXPECT_EQ(wrong, 0);
      if (trns) EXPECT_GT(seeThrough, 0);
    }
}

// The header's size and the file's palette come to the parameters, also
// when only they are read; a native 8-bit palette picture gets each entry
// of the file's palette, and black past its end, whatever palette the
// bitmap had before.
TEST(PngReadTest, SizeAndPaletteOfTheFile) {
  const int w = 13, h = 4;
  for (const int entries : {256, 5}) {
    PngSpec s;
    s.W = w, s.H = h, s.ColorType = PNG_COLOR_TYPE_PALETTE;
    for (int i = 0; i < entries; ++i) s.Palette.push_back({Byte(i), Byte(255 - i), Byte(i * 3)});
    auto index = [&](int x, int y) { return (x + y * w) * 19 % entries; };
    for (int y = 0; y < h; ++y) {
      Bytes r;
      for (int x = 0; x < w; ++x) r.push_back(Byte(x == 0 && y == 0 ? entries - 1 : index(x, y)));
      s.Rows.push_back(r);
    }
    const Bytes data = MakePng(s);
    for (const bool paramsOnly : {true, false}) {
      SCOPED_TRACE(testing::Message() << entries << " entries" << (paramsOnly ? ", parameters only" : ""));
      TLKBitmap b;
      b.Allocate(w, h, lk8p);
      for (Integer i = 0; i < 256; ++i) b.SetPalette(i, TRGB{7, 8, 9});
      TIOParamsVals p;
      p.ISNATIVEPIXELFORMAT = true;
      p.WIDTH = p.HEIGHT = 1;
      Progress pr;
      auto st = codeckit::StreamOf(data);
      ReadPNGStream(st.get(), &b, p, paramsOnly, pr.rec);
      ASSERT_FALSE(pr.Aborted());
      EXPECT_EQ(p.WIDTH, w);
      EXPECT_EQ(p.HEIGHT, h);
      ASSERT_EQ(p.COLORMAPCOUNT, entries);
      for (int i = 0; i < entries; ++i) EXPECT_EQ(p.ColorMap[size_t(i)], (TRGB{Byte(i * 3), Byte(255 - i), Byte(i)})) << i;
      if (paramsOnly) continue;
      ASSERT_EQ(b.GetPixelFormat(), lk8p);
      for (Integer i = 0; i < 256; ++i) {
        const TRGB want = i < entries ? TRGB{Byte(i * 3), Byte(255 - i), Byte(i)} : TRGB{0, 0, 0};
        EXPECT_EQ(b.GetPalette(i), want) << i;
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(b.GetPixels_lk8(x, y), s.Rows[size_t(y)][size_t(x)]) << x << "," << y;
    }
  }
}

// A picture of more than 16 MB read into a bitmap used before keeps what
// it read when the data ends past its first rows, plain or interlaced:
// the reader blanks only the rows it did not reach and never gives up the
// picture for them.
TEST(PngReadTest, LargePicturesCutLateKeepTheirRows) {
  const int w = 1536, h = 4096;  // 18 MiB at three bytes a pixel
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    PngSpec s;
    s.W = w, s.H = h, s.Interlaced = interlaced, s.Compression = 1;
    s.Rows = PackedRows(w, h, 8);
    const Bytes whole = MakePng(s);
    // Half of the rows, or nine tenths of an interlaced file (its last
    // pass, which holds the odd rows).
    const Bytes data(whole.begin(), whole.begin() + whole.size() * (interlaced ? 9 : 5) / 10);
    TLKBitmap b;
    b.Allocate(w, h, lk24RGB);
    b.Fill(0x5A5A5A);
    TIOParamsVals p;
    Progress pr;
    auto st = codeckit::StreamOf(data);
    ReadPNGStream(st.get(), &b, p, false, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    ASSERT_EQ(b.GetWidth(), w);
    ASSERT_EQ(b.GetHeight(), h);
    Integer wrong = 0;
    for (int y = 0; y < h / 4; ++y) {
      const int row = interlaced ? y * 4 : y;
      const auto* px = static_cast<const TRGB*>(b.GetScanLine(row));
      for (int x = 0; x < w; ++x) {
        const Byte g = Byte(Level(x, row, 8));
        wrong += !(px[x] == TRGB{g, g, g});
      }
    }
    EXPECT_EQ(wrong, 0);
    const auto* last = static_cast<const TRGB*>(b.GetScanLine(h - 1));
    EXPECT_EQ(last[0], (TRGB{0, 0, 0}));
  }
}

// The library's own bounds do not apply: a picture wider than a million
// pixels whose rows take more than 16 MB in the library reads whole, and a
// compressed text of more than eight million characters is kept.
TEST(PngReadTest, WidePicturesAndLongTextsPassTheLibrarysDefaults) {
  const int w = 2100000;  // 16-bit RGBA: 16.8 MB a row in the library
  PngSpec s;
  s.W = w, s.H = 1, s.ColorType = PNG_COLOR_TYPE_RGBA, s.Depth = 16, s.Compression = 1;
  Bytes row(size_t(w) * 8);
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 4; ++c) row[size_t(x) * 8 + size_t(c) * 2] = Byte(x / 100000 * 9 + c * 40);
  s.Rows = {row};
  const std::string longText(8500000, 't');
  s.Texts = {{PNG_TEXT_COMPRESSION_zTXt, "Comment", longText.c_str()}};
  TLKBitmap b;
  TIOParamsVals p;
  Progress pr;
  auto st = codeckit::StreamOf(MakePng(s));
  ReadPNGStream(st.get(), &b, p, false, pr.rec);
  ASSERT_FALSE(pr.Aborted());
  ASSERT_EQ(b.GetWidth(), w);
  ASSERT_TRUE(b.GetHasAlphaChannel());
  Integer wrong = 0;
  const auto* px = static_cast<const TRGB*>(b.GetScanLine(0));
  const auto* a = static_cast<const Byte*>(b.GetAlphaChannel()->GetScanLine(0));
  for (int x = 0; x < w; x += 997) {
    auto sample = [&](int c) { return Byte(x / 100000 * 9 + c * 40); };
    wrong += !(px[x] == TRGB{sample(2), sample(1), sample(0)}) || a[x] != sample(3);
  }
  EXPECT_EQ(wrong, 0);
  ASSERT_EQ(p.PNG_TextStrings.Count(), 1);
  EXPECT_EQ(p.PNG_TextStrings.Strings(0).size(), longText.size());
}

// A header that claims far more picture than the data could code is
// refused before anything is allocated: the bitmap stays empty and the
// gate lets nothing through.
TEST(PngReadTest, HeadersClaimingMoreThanTheDataHoldsAreRefusedUnallocated) {
  PngSpec s;
  s.W = 4000, s.H = 4000, s.Depth = 1, s.Compression = 9;
  s.Rows.assign(4000, Bytes(500, 0));
  const Bytes whole = MakePng(s);
  const Bytes data(whole.begin(), whole.begin() + 100);
  TLKBitmap b;
  TIOParamsVals p;
  Progress pr;
  const Int64 allowed = LKAllowedBytes();
  auto st = codeckit::StreamOf(data);
  ReadPNGStream(st.get(), &b, p, false, pr.rec);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(LKAllowedBytes(), allowed);
}

}  // namespace pngread_test
