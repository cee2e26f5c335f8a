// What a TIFF page costs before it is decoded: the bytes of its picture in
// the pixel format it reads into, and the least bytes its coded rows take
// in the file. The pages of one file read through the page source are
// weighed together before the first is decoded, and data that several
// pages point at is paid for by each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "codecs/zlib/lkzlib.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"

namespace tiffpagecost {

using Bytes = std::vector<uint8_t>;

// The tags of a page that decide its pixel format and its coded size.
struct Layout {
  uint32_t W = 0, H = 0;
  std::vector<uint16_t> Bits = {8};
  uint16_t Samples = 1, Photometric = 1, Compression = 1, Planar = 1;
  std::vector<uint16_t> Subsampling = {};  // tag 530; absent when empty
  uint16_t SampleFormat = 0;          // tag 339; absent when 0
  uint16_t TileWidth = 0, TileLength = 0;
  bool Palette = false;
  uint32_t T4Options = 0, JpegInterchange = 0;  // tags 292 and 513; absent when 0
  uint16_t JpegProcess = 0;                     // tag 512; absent when 0
};

// The uncoded bytes of the page's rows (a row of samples rounded up to a
// byte).
uint32_t RawBytes(const Layout& L) { return (L.W * L.Samples * L.Bits.front() + 7) / 8 * L.H; }

// Adds a page of layout L to T whose strips (or tiles) are all Count bytes
// at offset Offset, or at data block Blob when that is not negative.
void AddPage(tiffkit::Builder& T, const Layout& L, int Blob, uint32_t Offset, uint32_t Count) {
  const int d = T.AddIfd();
  T.Long(d, 256, {L.W});
  T.Long(d, 257, {L.H});
  T.Short(d, 258, L.Bits);
  T.Short(d, 259, {L.Compression});
  T.Short(d, 262, {L.Photometric});
  T.Short(d, 277, {L.Samples});
  if (L.Planar != 1) T.Short(d, 284, {L.Planar});
  if (!L.Subsampling.empty()) T.Short(d, 530, L.Subsampling);
  if (L.SampleFormat) T.Short(d, 339, {L.SampleFormat});
  if (L.Palette) T.Short(d, 320, std::vector<uint16_t>(3u << L.Bits.front(), 0x8000));
  if (L.T4Options) T.Long(d, 292, {L.T4Options});
  if (L.JpegProcess) T.Short(d, 512, {L.JpegProcess});
  if (L.JpegInterchange) T.Long(d, 513, {L.JpegInterchange});
  const bool tiled = L.TileWidth > 0;
  const uint32_t blocks = tiled ? (L.W + L.TileWidth - 1) / L.TileWidth * ((L.H + L.TileLength - 1) / L.TileLength)
                                : (L.Planar == 2 ? L.Samples : 1u);
  if (tiled) {
    T.Short(d, 322, {L.TileWidth});
    T.Short(d, 323, {L.TileLength});
  }
  const uint16_t offsets = tiled ? 324 : 273, counts = tiled ? 325 : 279;
  if (Blob >= 0 && blocks == 1) T.BlobOffset(d, offsets, Blob);
  else T.Long(d, offsets, std::vector<uint32_t>(blocks, Offset));
  T.Long(d, counts, std::vector<uint32_t>(blocks, Count));
}

// Reads the pages of File one after another through the TIFF page source
// until one fails; the reason of the failure stays in Note.
struct SourceRead {
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  TLKPixelFormat Format = lknull;  // of the last page read
  Integer Pages = 0;               // of the file

  Integer Run(const Bytes& File, bool Native) {
    TMemoryStream s;
    s.Write(File.data(), static_cast<Integer>(File.size()));
    s.SetPosition(0);
    const auto source = LKReadTIFFPages(s);
    Pages = source->Count();
    TProgressRec pr;
    pr.AbortFlag = &Abort;
    pr.AbortNote = &Note;
    Integer read = 0;
    for (; read < Pages; ++read) {
      TLKBitmap b;
      TIOParamsVals p(nullptr);
      p.ISNATIVEPIXELFORMAT = Native;
      TLKFormatJob job(*LKFormatRowOf(lkftTIFF), s, &b, p, pr, false);
      source->ReadNext(job);
      delete job.Mask;
      if (Abort.load()) break;
      Format = b.GetPixelFormat();
    }
    return read;
  }
};

struct LimitScope {
  explicit LimitScope(Int64 Bytes) { LKSetAllocationLimit(Bytes); }
  ~LimitScope() { LKSetAllocationLimit(0); }
};

// Three pages of one layout in a file, with the allocation limit (which
// bounds what a file's pages may fill together) at the bytes of their three
// pictures: all three are read; one byte less and the first is refused
// before anything is decoded. A picture takes the bytes of the pixel format
// the page reads into, whatever its samples.
TEST(TiffPageCost, PicturesAreWeighedInThePixelFormatTheyReadInto) {
  const Layout grey{256, 512};
  auto with = [&](auto Change) {
    Layout l = grey;
    Change(l);
    return l;
  };
  struct Case {
    const char* Name;
    Layout L;
    bool Native;
    TLKPixelFormat Format;
    Integer Bits;
  } cases[] = {
      {"bilevel", with([](Layout& l) { l.Bits = {1}; }), true, lk1g, 1},
      {"bilevel palette", with([](Layout& l) { l.Bits = {1}, l.Photometric = 3, l.Palette = true; }), true, lk24RGB,
       24},
      {"palette", with([](Layout& l) { l.Photometric = 3, l.Palette = true; }), true, lk8p, 8},
      {"grey", grey, true, lk8g, 8},
      {"grey, not native", grey, false, lk24RGB, 24},
      {"16-bit RGB of one sample", with([](Layout& l) { l.Bits = {16}, l.Photometric = 2; }), true, lk24RGB, 24},
      {"16-bit grey", with([](Layout& l) { l.Bits = {16}; }), true, lk16g, 16},
      {"RGB", with([](Layout& l) { l.Bits = {8, 8, 8}, l.Samples = 3, l.Photometric = 2; }), true, lk24RGB, 24},
      {"CMYK", with([](Layout& l) { l.Bits = {8, 8, 8, 8}, l.Samples = 4, l.Photometric = 5; }), true, lkCMYK, 32},
      {"48-bit RGB", with([](Layout& l) { l.Bits = {16, 16, 16}, l.Samples = 3, l.Photometric = 2; }), true,
       lk48RGB, 48},
      {"64-bit floating-point grey", with([](Layout& l) { l.Bits = {64}, l.SampleFormat = 3, l.Compression = 8; }),
       true, lk16g, 16},
  };
  constexpr uint32_t kPages = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint32_t raw = RawBytes(c.L);
    tiffkit::Builder t(true);
    Bytes file;
    if (c.L.Compression == 8) {
      // Zero rows deflated, shared by the pages; the file holds what their
      // coded rows take at least.
      std::vector<Byte> coded;
      ZCompress(Bytes(raw, 0).data(), static_cast<Integer>(raw), coded, zcMax);
      const int blob = t.AddBlob(coded);
      for (uint32_t i = 0; i < kPages; ++i) AddPage(t, c.L, blob, 0, static_cast<uint32_t>(coded.size()));
      file = t.Build();
      file.resize(file.size() + kPages * (raw / 1032 + 1), 0);
    } else {
      // Uncompressed rows read from the file's own first bytes.
      for (uint32_t i = 0; i < kPages; ++i) AddPage(t, c.L, -1, 0, raw);
      file = t.Build();
      file.resize(std::max<size_t>(file.size(), size_t{kPages} * raw), 0);
    }
    const Int64 pictures = kPages * LKPictureBytes(c.L.W, c.L.H, c.Bits);
    {
      LimitScope limit(pictures);
      SourceRead r;
      EXPECT_EQ(r.Run(file, c.Native), Integer(kPages)) << r.Note.Get();
      EXPECT_EQ(r.Format, c.Format);
    }
    LimitScope limit(pictures - 1);
    SourceRead r;
    EXPECT_EQ(r.Run(file, c.Native), 0);
    EXPECT_NE(r.Note.Get().find("as pictures"), std::string::npos) << r.Note.Get();
  }
}

// The least bytes the coded rows of a page take (Coded) against a file
// padded to that many bytes for each page pointing at the same data: a
// page alone, and two pages of it, are read (or refused for another
// reason: samples no conversion reads, data that does not decode); one
// byte less and the first page is refused for the file's size.
// Subsampled YCbCr rows hold two samples a pixel, a fax row at least a bit
// (a one-dimensional one 12 bits for each 2560 pixels) in each tile across
// the page, and an old-style JPEG page, decoded into 24-bit pixels, a
// 1024th of three bytes a pixel unless its process is other than baseline.
TEST(TiffPageCost, CodedRowsOfEveryPageMustFitInTheFile) {
  const Layout ycbcr{100, 20, {8, 8, 8}, 3, 6, 1, 1, {2, 1}};
  auto with = [](Layout L, auto Change) {
    Change(L);
    return L;
  };
  const Layout faxTiles = {96, 4000, {1}, 1, 0, 4, 1, {}, 0, 16, 4000};
  const Layout oldJpeg = {1024, 1024, {8}, 1, 1, 6};
  const Layout fax = {5120, 800, {1}, 1, 0, 3};
  struct Case {
    const char* Name;
    Layout L;
    Int64 Coded;
    const char* Fails;  // nil: read; else the reason names it (empty: any reason but the file's size)
    bool Alone;
  } cases[] = {
      {"RGB", {100, 20, {8, 8, 8}, 3, 2}, 6000, nullptr, true},
      {"bilevel rows of 10 pixels", {10, 400, {1}}, 800, nullptr, true},
      {"YCbCr 2 x 1", ycbcr, 4000, nullptr, true},
      {"YCbCr 0 x 1, read as 2 x 1", with(ycbcr, [](Layout& l) { l.Subsampling = {0, 1}; }), 4000, nullptr, true},
      {"YCbCr 1 x 1", with(ycbcr, [](Layout& l) { l.Subsampling = {1, 1}; }), 6000, nullptr, true},
      {"YCbCr 2 x 0, read as 2 x 2", with(ycbcr, [](Layout& l) { l.Subsampling = {2, 0}; }), 6000, "are not read",
       true},
      {"YCbCr 2 x 1 in planes", with(ycbcr, [](Layout& l) { l.Planar = 2; }), 6000, "are not read", true},
      {"YCbCr 2 x 1 deflated", with(ycbcr, [](Layout& l) { l.W = 1032, l.H = 1000, l.Compression = 8; }), 2000,
       nullptr, false},
      {"fax tiles filling the page", faxTiles, 3000, nullptr, true},
      {"fax tiles past the page", with(faxTiles, [](Layout& l) { l.W = 97; }), 3500, nullptr, true},
      {"one-dimensional fax rows", fax, 2400, "", true},
      {"two-dimensional fax rows", with(fax, [](Layout& l) { l.H = 8000, l.T4Options = 1; }), 1000, "", true},
      {"old-style JPEG", oldJpeg, 3072, "", false},
      {"old-style JPEG at its interchange offset", with(oldJpeg, [](Layout& l) { l.JpegInterchange = 8; }), 3072,
       "", false},
      {"old-style JPEG of the baseline process", with(oldJpeg, [](Layout& l) { l.JpegProcess = 1; }), 3072, "",
       false},
      {"old-style JPEG of the lossless process", with(oldJpeg, [](Layout& l) { l.JpegProcess = 14; }), 1024, "",
       false},
  };
  for (const Case& c : cases) {
    Bytes data;  // the page's coded data, none for rows read from the file's first bytes
    if (c.L.Compression == 8) ZCompress(Bytes(RawBytes(c.L), 0).data(), Integer(RawBytes(c.L)), data, zcMax);
    if (c.L.Compression == 4) data.assign(c.L.TileLength / 8, 0xFF);  // white rows of a bit each
    for (const uint32_t pages : {1u, 2u}) {
      if (pages == 1 && !c.Alone) continue;
      // The pages' directories, with their data after them.
      auto build = [&](uint32_t Offset) {
        tiffkit::Builder t(true);
        for (uint32_t i = 0; i < pages; ++i)
          AddPage(t, c.L, -1, Offset,
                  data.empty() ? RawBytes(c.L) / (c.L.Planar == 2 ? c.L.Samples : 1) : uint32_t(data.size()));
        return t.Build();
      };
      const uint32_t at = data.empty() ? 0 : uint32_t(build(0).size());
      for (const Int64 size : {pages * c.Coded, pages * c.Coded - 1}) {
        SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(pages) + " page(s), " + std::to_string(size) +
                     " bytes");
        Bytes file = build(at);
        ASSERT_LE(std::max<size_t>(file.size(), at + data.size()), size_t(size));
        file.resize(size_t(size), 0);
        std::copy(data.begin(), data.end(), file.begin() + at);
        SourceRead r;
        const Integer read = r.Run(file, true);
        if (size < pages * c.Coded) {
          EXPECT_EQ(read, 0);
          EXPECT_NE(r.Note.Get().find("the input holds"), std::string::npos) << r.Note.Get();
        } else if (!c.Fails) {
          EXPECT_EQ(read, Integer(pages)) << r.Note.Get();
        } else {
          EXPECT_EQ(r.Note.Get().find("the input holds"), std::string::npos) << r.Note.Get();
          EXPECT_NE(r.Note.Get().find(c.Fails), std::string::npos) << r.Note.Get();
        }
      }
    }
  }
}

// The pages of a file weighed together before the first is read: a page
// that will be refused on its own tags (its samples cannot be sized) counts
// for nothing, so the good page before it is read; a page one pixel wide
// or high, or of one bit, 64 samples or 64-bit samples counts, and its
// uncompressed rows are more than the file holds.
TEST(TiffPageCost, PagesRefusedOnTheirTagsCountForNothing) {
  struct Case {
    const char* Name;
    uint32_t W, H;
    uint16_t Samples;
    std::vector<uint16_t> Bits;
    bool Counted;
  } cases[] = {
      {"no samples", 60000, 60000, 0, {8}, false},
      {"65 samples", 60000, 60000, 65, {8}, false},
      {"samples of no bits", 60000, 60000, 1, {0}, false},
      {"samples of 65 bits", 60000, 60000, 1, {65}, false},
      {"samples of two sizes", 60000, 60000, 3, {8, 16, 8}, false},
      {"one pixel wide", 1, 60000, 1, {8}, true},
      {"one row", 60000, 1, 1, {8}, true},
      {"bilevel", 60000, 60000, 1, {1}, true},
      {"64 samples", 60000, 60000, 64, {8}, true},
      {"samples of 64 bits", 60000, 60000, 1, {64}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    tiffkit::Builder t(true);
    AddPage(t, {8, 8}, -1, 0, 64);
    Layout second{c.W, c.H};
    second.Samples = c.Samples;
    second.Bits = c.Bits;
    AddPage(t, second, -1, 0, 64);
    SourceRead r;
    EXPECT_EQ(r.Run(t.Build(), true), c.Counted ? 0 : 1) << r.Note.Get();
    EXPECT_EQ(r.Pages, 2);
    if (c.Counted) EXPECT_NE(r.Note.Get().find("the input holds"), std::string::npos) << r.Note.Get();
  }
}
}  // namespace tiffpagecost
