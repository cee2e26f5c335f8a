// PNG writer, checked in the file's own chunks and read back: the
// background in the file's own terms, sources of every pixel format,
// texts, the row filter asked, progress and stopping, and what it refuses
// or leaves out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/png/pngfilt.h"

namespace pngwrite_test {

using codeckit::Bytes;
using codeckit::Progress;

Integer BE32(const Bytes& F, size_t At) {
  return Integer(F[At]) << 24 | Integer(F[At + 1]) << 16 | Integer(F[At + 2]) << 8 | Integer(F[At + 3]);
}

// The data of every chunk of Type, in file order.
std::vector<Bytes> Chunks(const Bytes& F, const char* Type) {
  std::vector<Bytes> out;
  for (size_t at = 8; at + 12 <= F.size();) {
    const size_t n = size_t(BE32(F, at));
    if (std::memcmp(&F[at + 4], Type, 4) == 0) out.emplace_back(F.begin() + at + 8, F.begin() + at + 8 + n);
    at += n + 12;
  }
  return out;
}

Bytes Chunk(const Bytes& F, const char* Type) {
  const std::vector<Bytes> c = Chunks(F, Type);
  return c.empty() ? Bytes{} : c[0];
}

Bytes Write(TLKBitmap& B, TIOParamsVals& P, TLKMask* Mask = nullptr) {
  Progress pr;
  TMemoryStream m;
  WritePNGStream(&m, &B, P, pr.rec, Mask);
  EXPECT_FALSE(pr.Aborted());
  return codeckit::BytesOf(m);
}

bool Read(const Bytes& Data, TLKBitmap& B, TIOParamsVals& P) {
  auto s = codeckit::StreamOf(Data);
  Progress pr;
  ReadPNGStream(s.get(), &B, P, false, pr.rec);
  return !pr.Aborted();
}

// An 8-bit mask of W x H, opaque but for the pixels whose (x + y) % 5 is 0
// (those get (x * 40) % 255, never 255).
void MakeMask(TLKMask& M, Integer W, Integer H) {
  M.AllocateBits(W, H, 8);
  M.Fill(255);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      if ((x + y) % 5 == 0) M.SetPixel(x, y, (x * 40) % 255);
  M.SetFull(false);
}

// Sources of each kind: the colour of pixel (X, Y), 16 wide and 9 high.
constexpr Integer kW = 16, kH = 9;
TRGB PaletteEntry(Integer I) { return TRGB{Byte(I), Byte(254 - I), Byte(I * 7)}; }
Byte GreyAt(Integer X, Integer Y) { return Byte(X * 15 + Y * 3); }

void MakeSource(TLKBitmap& B, TLKPixelFormat F) {
  B.Allocate(kW, kH, F);
  if (F == lk8p)
    for (Integer i = 0; i < 256; ++i) B.SetPalette(i, PaletteEntry(i));
  for (Integer y = 0; y < kH; ++y)
    for (Integer x = 0; x < kW; ++x) {
      const Byte g = GreyAt(x, y);
      switch (F) {
        case lk8p: B.SetPixels_lk8(x, y, Byte((x * 16 + y * 29) % 255)); break;  // indices 0..254
        case lk8g: B.SetPixels_lk8(x, y, g); break;
        case lk16g: B.SetPixels_lk16g(x, y, Word(g << 8 | (x * 9 & 255))); break;
        case lk1g: B.SetPixels_lk1g(x, y, (x ^ y) & 1); break;
        default: B.SetPixels_lk24RGB(x, y, TRGB{g, Byte(x * 9), Byte(255 - y * 20)}); break;
      }
    }
}

// The background goes into the file in its own terms: the colour itself,
// a grey level (an eighth-bit weighting of red, green and blue) at the
// file's sample size, the quantiser's index of it, or entry 0 of a palette
// written with a mask, which holds the background and is the transparent
// one.
TEST(PngWriteTest, BackgroundIsWrittenInTheFilesOwnTerms) {
  const TRGB bg{150, 180, 200};  // blue 150, green 180, red 200: grey level 181
  struct Case {
    const char* Name;
    TLKPixelFormat Source;
    Integer Samples, Bits;
    bool Mask;
    Byte ColourType;
    Bytes Background;  // the bKGD chunk, empty when it names a palette entry
  } cases[] = {
      {"RGB", lk24RGB, 3, 8, false, 2, {0, 200, 0, 180, 0, 150}},
      {"RGBA", lk24RGB, 3, 8, true, 6, {0, 200, 0, 180, 0, 150}},
      {"8-bit grey", lk8g, 1, 8, false, 0, {0, 181}},
      {"16-bit grey", lk16g, 1, 16, false, 0, {181, 181}},
      {"1-bit grey", lk1g, 1, 1, false, 0, {0, 1}},
      {"palette", lk24RGB, 1, 8, false, 3, {}},
      {"palette with a mask", lk24RGB, 1, 8, true, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap src;
    MakeSource(src, c.Source);
    if (c.ColourType == 3) src.SetPixels_lk24RGB(3, 3, bg);  // the background is one of the picture's colours
    TLKMask mask;
    MakeMask(mask, kW, kH);
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = c.Samples;
    p.BITSPERSAMPLE = c.Bits;
    p.PNG_BACKGROUND = bg;
    const Bytes f = Write(src, p, c.Mask ? &mask : nullptr);
    ASSERT_GT(f.size(), 26u);
    EXPECT_EQ(f[25], c.ColourType);
    const Bytes bkgd = Chunk(f, "bKGD");
    if (c.ColourType != 3) {
      EXPECT_EQ(bkgd, c.Background);
      continue;
    }
    ASSERT_EQ(bkgd.size(), 1u);
    const Bytes plte = Chunk(f, "PLTE");
    ASSERT_GT(plte.size(), size_t(bkgd[0]) * 3 + 2);
    const Byte* e = &plte[size_t(bkgd[0]) * 3];
    EXPECT_EQ((Bytes{e[0], e[1], e[2]}), (Bytes{200, 180, 150})) << "entry " << int(bkgd[0]);
    if (c.Mask) {
      EXPECT_EQ(bkgd[0], 0);
      EXPECT_EQ(Chunk(f, "tRNS"), Bytes{0});
    }
  }
}

// Each source format writes its own pixels: palette pictures with and
// without a mask (transparent pixels become the transparent entry), grey
// of 8 and 16 bits in the sample size asked, and grey with a mask, which
// becomes a palette.
TEST(PngWriteTest, SourcesOfEveryFormatWriteTheirPixels) {
  struct Case {
    const char* Name;
    TLKPixelFormat Source;
    Integer Bits;
    bool Mask;
    Byte ColourType, Depth;
  } cases[] = {
      {"palette", lk8p, 8, false, 3, 8},       {"palette with a mask", lk8p, 8, true, 3, 8},
      {"8-bit grey", lk8g, 8, false, 0, 8},    {"8-bit grey with a mask", lk8g, 8, true, 3, 8},
      {"16-bit grey", lk16g, 16, false, 0, 16}, {"8-bit grey asked in 16 bits", lk8g, 16, false, 0, 16},
      {"16-bit grey asked in 8 bits", lk16g, 8, false, 0, 8},
  };
  for (const Case& c : cases)
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << (interlaced ? ", interlaced" : ""));
      TLKBitmap src;
      MakeSource(src, c.Source);
      TLKMask mask;
      MakeMask(mask, kW, kH);
      TIOParamsVals p;
      p.SAMPLESPERPIXEL = 1;
      p.BITSPERSAMPLE = c.Bits;
      p.PNG_INTERLACED = interlaced;
      const Bytes f = Write(src, p, c.Mask ? &mask : nullptr);
      ASSERT_GT(f.size(), 26u);
      EXPECT_EQ(f[25], c.ColourType);
      EXPECT_EQ(f[24], c.Depth);
      TLKBitmap back;
      TIOParamsVals q;
      ASSERT_TRUE(Read(f, back, q));
      ASSERT_EQ(back.GetWidth(), kW);
      ASSERT_EQ(back.GetHasAlphaChannel(), c.Mask);
      Integer wrong = 0;
      for (Integer y = 0; y < kH; ++y)
        for (Integer x = 0; x < kW; ++x) {
          const Byte a = c.Mask ? back.GetAlphaChannel()->GetPixels_lk8(x, y) : 255;
          const bool opaque = !c.Mask || mask.GetPixel(x, y) == 255;
          if (!opaque) {
            wrong += a != 0;
            continue;
          }
          const Byte g = GreyAt(x, y);
          const TRGB want = c.Source == lk8p ? src.GetPalette(src.GetPixels_lk8(x, y)) : TRGB{g, g, g};
          wrong += !(back.GetPixels(x, y) == want) || a != 255;
        }
      EXPECT_EQ(wrong, 0);
      if (c.Source != lk8p || c.Mask) continue;
      // A palette picture keeps its own indices and palette.
      TLKBitmap native;
      TIOParamsVals n;
      n.ISNATIVEPIXELFORMAT = true;
      ASSERT_TRUE(Read(f, native, n));
      ASSERT_EQ(native.GetPixelFormat(), lk8p);
      for (Integer y = 0; y < kH; ++y)
        for (Integer x = 0; x < kW; ++x) wrong += native.GetPixels_lk8(x, y) != src.GetPixels_lk8(x, y);
      for (Integer i = 0; i < 256; ++i) wrong += !(native.GetPalette(i) == src.GetPalette(i));
      EXPECT_EQ(wrong, 0);
    }
}

// A palette written with a mask has room for 255 colours beside the
// background: a picture of exactly 255 keeps every one.
TEST(PngWriteTest, PaletteWithAMaskKeeps255Colours) {
  TLKBitmap src;
  src.Allocate(256, 1, lk24RGB);
  auto colour = [](Integer I) { return TRGB{Byte(I), Byte(255 - I), Byte(I * 3)}; };
  for (Integer x = 0; x < 256; ++x) src.SetPixels_lk24RGB(x, 0, colour(x % 255));
  TLKMask mask;
  mask.AllocateBits(256, 1, 8);
  mask.Fill(255);
  mask.SetPixel(255, 0, 0);
  mask.SetFull(false);
  TIOParamsVals p;
  p.SAMPLESPERPIXEL = 1;
  p.BITSPERSAMPLE = 8;
  const Bytes f = Write(src, p, &mask);
  TLKBitmap back;
  TIOParamsVals q;
  ASSERT_TRUE(Read(f, back, q));
  ASSERT_EQ(back.GetWidth(), 256);
  Integer wrong = 0;
  for (Integer x = 0; x < 255; ++x) wrong += !(back.GetPixels(x, 0) == colour(x));
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(back.GetAlphaChannel()->GetPixels_lk8(255, 0), 0);
}

// Texts: as many chunks as the shorter list holds, each with its keyword
// (at most 79 characters) and its whole text, read back in order.
TEST(PngWriteTest, TextsAreWrittenAsManyAsBothListsHold) {
  const std::string longKey(100, 'k');
  struct Case {
    std::vector<std::string> Keys, Texts;
    size_t Written;
  } cases[] = {
      {{"Title", "Author", "Extra"}, {"a picture", "us"}, 2},
      {{"Title"}, {"only one", "and more"}, 1},
      {{longKey}, {"long key"}, 1},
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    TLKBitmap src;
    MakeSource(src, lk24RGB);
    TIOParamsVals p;
    for (const std::string& k : c.Keys) p.PNG_TextKeywords.Add(k);
    for (const std::string& t : c.Texts) p.PNG_TextStrings.Add(t);
    const Bytes f = Write(src, p);
    EXPECT_EQ(Chunks(f, "tEXt").size(), c.Written);
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(f, back, q));
    ASSERT_EQ(q.PNG_TextKeywords.Count(), Integer(c.Written));
    ASSERT_EQ(q.PNG_TextStrings.Count(), Integer(c.Written));
    for (size_t i = 0; i < c.Written; ++i) {
      EXPECT_EQ(q.PNG_TextKeywords.Strings(Integer(i)), c.Keys[i].substr(0, 79));
      EXPECT_EQ(q.PNG_TextStrings.Strings(Integer(i)), c.Texts[i]);
    }
  }
}

// The filter asked for is the one every row carries (after the first,
// which has no row above it).
TEST(PngWriteTest, RowsCarryTheFilterAsked) {
  struct Case {
    TIOPNGFilter Filter;
    Byte Type;
  } cases[] = {{ioPNG_FILTER_NONE, 0}, {ioPNG_FILTER_SUB, 1}, {ioPNG_FILTER_PAETH, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Type));
    TLKBitmap src;
    MakeSource(src, lk24RGB);
    TIOParamsVals p;
    p.PNG_FILTER = c.Filter;
    const Bytes f = Write(src, p);
    Bytes z;
    for (const Bytes& d : Chunks(f, "IDAT")) z.insert(z.end(), d.begin(), d.end());
    const size_t stride = size_t(kW) * 3 + 1;
    Bytes rows(stride * kH);
    uLongf n = uLongf(rows.size());
    ASSERT_EQ(uncompress(rows.data(), &n, z.data(), uLong(z.size())), Z_OK);
    ASSERT_EQ(n, rows.size());
    for (Integer y = 1; y < kH; ++y) EXPECT_EQ(rows[size_t(y) * stride], c.Type) << "row " << y;
  }
}

// Every row of every pass counts: the share per row is 100 / (height x
// passes), truncated; the abort flag set from the progress event stops the
// write at that row.
TEST(PngWriteTest, ProgressCountsEveryRowOfEveryPassAndAbortStops) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const int rows = kH * (interlaced ? 7 : 1);
    TLKBitmap src;
    MakeSource(src, lk24RGB);
    TIOParamsVals p;
    p.PNG_INTERLACED = interlaced;
    {
      Progress pr;
      TMemoryStream m;
      WritePNGStream(&m, &src, p, pr.rec, nullptr);
      ASSERT_FALSE(pr.Aborted());
      ASSERT_EQ(pr.reports.size(), size_t(rows));
      for (int i = 0; i < rows; ++i) EXPECT_EQ(pr.reports[size_t(i)], Integer((i + 1) * (100.0 / rows))) << i;
    }
    Progress pr;
    pr.rec.OnProgress = [&pr](TObject*, Integer v) {
      pr.reports.push_back(v);
      if (pr.reports.size() == 2) pr.abort = true;
    };
    TMemoryStream m;
    WritePNGStream(&m, &src, p, pr.rec, nullptr);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(pr.reports.size(), 2u);
  }
}

// No stream, no picture or an empty one: the abort flag, nothing written
// and nothing raised. A mask that cannot serve (entirely opaque, smaller
// than the picture, not of 8 bits) is left out: the picture is written as
// plain RGB.
TEST(PngWriteTest, MissingArgumentsAbortAndUnfitMasksAreLeftOut) {
  TLKBitmap src, empty;
  MakeSource(src, lk24RGB);
  {
    TIOParamsVals p;
    Progress pr;
    EXPECT_NO_THROW(WritePNGStream(nullptr, &src, p, pr.rec, nullptr));
    EXPECT_TRUE(pr.Aborted());
  }
  for (TLKBitmap* b : {static_cast<TLKBitmap*>(nullptr), &empty}) {
    TIOParamsVals p;
    Progress pr;
    TMemoryStream m;
    EXPECT_NO_THROW(WritePNGStream(&m, b, p, pr.rec, nullptr));
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(m.Size(), 0);
  }
  struct Case {
    const char* Name;
    Integer W, H, Bits;
    bool Full;
    Byte ColourType;
  } cases[] = {
      {"fit", kW, kH, 8, false, 6},          {"entirely opaque", kW, kH, 8, true, 2},
      {"a row short", kW, kH - 1, 8, false, 2}, {"a column short", kW - 1, kH, 8, false, 2},
      {"of one bit", kW, kH, 1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKMask mask;
    mask.AllocateBits(c.W, c.H, c.Bits);
    mask.Fill(c.Bits == 8 ? 255 : 1);
    if (c.Bits == 8) mask.SetPixel(0, 0, 0);
    mask.SetFull(c.Full);
    TIOParamsVals p;
    const Bytes f = Write(src, p, &mask);
    ASSERT_GT(f.size(), 26u);
    EXPECT_EQ(f[25], c.ColourType);
  }
}

}  // namespace pngwrite_test
