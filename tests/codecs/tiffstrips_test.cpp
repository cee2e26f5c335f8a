// The TIFF strip reader on pages made in code: fax-coded pages must be
// bilevel, a fax page's size is judged by what its coding can really
// reach, separate-plane LZW pages decode cleanly, and rows the strips do
// not reach end black.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tifflzw.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Loaded {
  TLKBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  TLKMask* Mask = nullptr;
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  Integer Pages = 0;
  ~Loaded() { delete Mask; }
};

void Load(const Bytes& Data, Loaded& L) {
  TMemoryStream s;
  s.Write(Data.data(), static_cast<Integer>(Data.size()));
  s.SetPosition(0);
  TProgressRec pr;
  pr.AbortFlag = &L.Abort;
  pr.AbortNote = &L.Note;
  L.Params.TIFF_LZWDecompressor = TIFFLZWDecompress;
  TIFFReadStream(&L.Bitmap, &s, L.Pages, &L.Params, pr, false, &L.Mask, false, false, false);
}

Bytes FaxPage(uint32_t Width, uint32_t Height, uint16_t Bits, uint16_t Compression, const Bytes& Coded) {
  tiffkit::Builder tb;
  const int d = tb.AddIfd();
  tb.Long(d, 256, {Width});
  tb.Long(d, 257, {Height});
  tb.Short(d, 258, {Bits});
  tb.Short(d, 259, {Compression});
  tb.Short(d, 262, {0});
  const int blob = tb.AddBlob(Coded);
  tb.BlobOffset(d, 273, blob);
  tb.Long(d, 279, {static_cast<uint32_t>(Coded.size())});
  return tb.Build();
}

TEST(TiffStrips, FaxPagesOfMoreThanOneBitAreRefused) {
  // The fax decoders give one bit per pixel; a page claiming more bits per
  // sample used to be read a byte per pixel, past the decoded row.
  struct Size {
    uint32_t w, h;
  };
  for (uint16_t compression : {2, 3, 4})
    for (uint16_t bits : {2, 3, 4, 5, 6, 7, 8})
      for (Size size : {Size{100, 1}, Size{1000000, 8}}) {
        SCOPED_TRACE("compression " + std::to_string(compression) + ", " + std::to_string(bits) + " bits, width " +
                     std::to_string(size.w));
        const Bytes file = FaxPage(size.w, size.h, bits, compression, Bytes(16, 0xFF));
        if (size.w == 100) EXPECT_LE(file.size(), 200u);
        Loaded l;
        Load(file, l);
        EXPECT_TRUE(l.Abort.load());
        EXPECT_NE(l.Note.Get().find("bilevel"), std::string::npos) << l.Note.Get();
        EXPECT_TRUE(l.Bitmap.IsEmpty());
      }
}

TEST(TiffStrips, LargeWhiteG4PageIsNotRefusedForItsSize) {
  // Under an all-white reference row an all-white row codes as one vertical
  // code of one bit: 20000 such rows take 2500 bytes.
  const uint32_t side = 20000;
  const Bytes file = FaxPage(side, side, 1, 4, Bytes(side / 8, 0xFF));
  EXPECT_LT(file.size(), 2700u);
  Loaded l;
  Load(file, l);
  ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
  ASSERT_EQ(l.Bitmap.GetWidth(), Integer(side));
  ASSERT_EQ(l.Bitmap.GetHeight(), Integer(side));
  for (Integer y : {0, 9999, 19999})
    for (Integer x : {0, 12345, 19999}) EXPECT_EQ(l.Bitmap.GetPixels(x, y).r, 255) << x << "," << y;

  // The bound is still a bound: fewer bytes than one bit per row is refused.
  Loaded shortPage;
  Load(FaxPage(side, side, 1, 4, Bytes(side / 8 / 2, 0xFF)), shortPage);
  EXPECT_TRUE(shortPage.Abort.load());
}

Bytes LzwStrip(const std::vector<Bytes>& Rows) {
  TMemoryStream out;
  std::intptr_t state = 0;
  for (const Bytes& r : Rows) TIFFLZWCompress(r.data(), static_cast<Integer>(r.size()), &out, state);
  TIFFLZWCompress(nullptr, 0, &out, state);
  const Byte* p = static_cast<const Byte*>(out.GetMemory());
  return Bytes(p, p + out.GetSize());
}

// An 8-bit RGB page of LZW strips (Planar 2: one plane after the other),
// the strips last in one block; the strip at Outside, if any, is pointed
// past the end of the file.
Bytes LzwRgbPage(uint32_t W, uint32_t H, uint16_t Planar, uint32_t RowsPerStrip, const std::vector<Bytes>& Coded,
                 size_t Outside = SIZE_MAX) {
  Bytes strips;
  std::vector<uint32_t> starts, counts;
  for (const Bytes& b : Coded) {
    starts.push_back(static_cast<uint32_t>(strips.size()));
    counts.push_back(static_cast<uint32_t>(b.size()));
    strips.insert(strips.end(), b.begin(), b.end());
  }
  // The first build finds where the block lands.
  auto build = [&](uint32_t Base) {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    tb.Long(d, 256, {W});
    tb.Long(d, 257, {H});
    tb.Short(d, 258, {8, 8, 8});
    tb.Short(d, 259, {5});
    tb.Short(d, 262, {2});
    tb.Short(d, 277, {3});
    tb.Short(d, 284, {Planar});
    tb.Long(d, 278, {RowsPerStrip});
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < starts.size(); ++i) offsets.push_back(i == Outside ? 1u << 30 : Base + starts[i]);
    tb.Long(d, 273, offsets);
    tb.Long(d, 279, counts);
    tb.AddBlob(strips);
    return tb.Build();
  };
  return build(static_cast<uint32_t>(build(0).size() - strips.size() - (strips.size() & 1)));
}

TEST(TiffStrips, SeparatePlaneLzwPageDecodes) {
  // Three planes of 7 x 5, each one LZW strip: red rises along x, green
  // along y, blue is constant.
  const uint32_t w = 7, h = 5;
  std::vector<Bytes> planes[3];
  for (uint32_t y = 0; y < h; ++y) {
    Bytes r(w), g(w), b(w, 200);
    for (uint32_t x = 0; x < w; ++x) r[x] = uint8_t(x * 30), g[x] = uint8_t(y * 40);
    planes[0].push_back(r);
    planes[1].push_back(g);
    planes[2].push_back(b);
  }
  Loaded l;
  Load(LzwRgbPage(w, h, 2, h, {LzwStrip(planes[0]), LzwStrip(planes[1]), LzwStrip(planes[2])}), l);
  ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
  ASSERT_EQ(l.Bitmap.GetWidth(), Integer(w));
  for (Integer y = 0; y < Integer(h); ++y)
    for (Integer x = 0; x < Integer(w); ++x) {
      const TRGB c = l.Bitmap.GetPixels(x, y);
      EXPECT_EQ(c.r, x * 30);
      EXPECT_EQ(c.g, y * 40);
      EXPECT_EQ(c.b, 200);
    }
}

TEST(TiffStrips, RowsTheStripsDoNotReachEndBlack) {
  // A 5 x 5 RGB page in strips of two rows (rows of 15 bytes, 16 in the
  // bitmap). The bitmap is the page's size already and full of other bytes,
  // so every byte the reader leaves unset shows.
  const uint32_t w = 5, h = 5;
  auto pixel = [](uint32_t x, uint32_t y) { return Bytes{uint8_t(10 * x + y), uint8_t(50 + y), 7}; };
  std::vector<Bytes> rows;
  for (uint32_t y = 0; y < h; ++y) {
    Bytes r;
    for (uint32_t x = 0; x < w; ++x) {
      const Bytes p = pixel(x, y);
      r.insert(r.end(), p.begin(), p.end());
    }
    rows.push_back(r);
  }
  struct Case {
    const char* name;
    uint32_t secondStripRows;  // rows the second strip's data holds
    bool thirdStripOutside;    // the third strip's offset is past the end
    uint32_t rowsDecoded;
  };
  for (const Case& c : {Case{"whole page", 2, false, 5}, Case{"second strip ends early", 1, false, 3},
                        Case{"third strip outside the file", 2, true, 4}}) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> coded = {LzwStrip({rows[0], rows[1]}),
                                      LzwStrip(c.secondStripRows == 2 ? std::vector<Bytes>{rows[2], rows[3]}
                                                                      : std::vector<Bytes>{rows[2]}),
                                      LzwStrip({rows[4]})};
    Loaded l;
    l.Bitmap.Allocate(w, h, lk24RGB);
    for (Integer y = 0; y < Integer(h); ++y) std::memset(l.Bitmap.GetScanLine(y), 0xAB, l.Bitmap.GetRowLen());
    l.Bitmap.SetFull(true);
    Load(LzwRgbPage(w, h, 1, 2, coded, c.thirdStripOutside ? 2 : SIZE_MAX), l);
    EXPECT_EQ(l.Abort.load(), c.rowsDecoded < h);
    ASSERT_EQ(l.Bitmap.GetHeight(), Integer(h));
    ASSERT_EQ(l.Bitmap.GetRowLen(), 16);
    EXPECT_FALSE(l.Bitmap.GetFull());
    for (uint32_t y = 0; y < h; ++y) {
      Bytes want(16, 0);
      if (y < c.rowsDecoded)
        for (uint32_t x = 0; x < w; ++x) {
          const Bytes p = pixel(x, y);
          want[3 * x] = p[2], want[3 * x + 1] = p[1], want[3 * x + 2] = p[0];
        }
      const Byte* got = static_cast<const Byte*>(l.Bitmap.GetScanLine(Integer(y)));
      EXPECT_EQ(Bytes(got, got + 16), want) << "row " << y;
    }
  }
}

}  // namespace
