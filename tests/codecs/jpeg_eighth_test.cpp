// The eighth-size decode from the DC coefficients: what it reads is the
// library's own eighth-size decode to the sample, it takes the codings it
// should, and damaged data comes out as the library makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "codecs/jpeg/jpeg_pvt.h"
#include "codecs/jpeg/jpegfilt.h"
#include "codecs/codec_kit.h"
#include "codecs/jpeglib_kit.h"
#include "core/lkbitmap.h"
#include "tests/common/file_kit.h"

namespace {

using codeckit::Bytes;

using jpegkit::Coding;
using jpegkit::EighthEncode;

struct EighthRead {
  bool aborted = false;
  TLKBitmap bmp;
  TIOParamsVals params;
};

// Through the reader: at the size a small cell asks for, or at one eighth
// as the library decodes it. Rows that a damaged scan leaves undecoded keep
// what the bitmap held before, the same for both.
void ReadAt(const Bytes& data, const Coding& c, bool forCell, EighthRead& r) {
  const auto ms = codeckit::StreamOf(data);
  codeckit::Progress pr;
  r.bmp.Allocate((c.width + 7) / 8, (c.height + 7) / 8, lk24RGB);
  r.bmp.Fill(7);
  if (forCell) {
    r.params.JPEG_SCALE = ioJPEG_AUTOCALC;
    r.params.WIDTH = 1;
    r.params.HEIGHT = 1;
  } else {
    r.params.JPEG_SCALE = ioJPEG_EIGHTH;
  }
  ReadJPegStream(ms.get(), nullptr, &r.bmp, r.params, pr.rec, false, false, true, false, true, true, -1);
  r.aborted = pr.Aborted();
}

// The mean difference of the samples of two pictures; 999 when their
// sizes or formats differ.
double MeanDiff(TLKBitmap& a, TLKBitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
    return 999;
  const Integer bytes = a.GetWidth() * (a.GetPixelFormat() == lk8g ? 1 : 3);
  double sum = 0;
  for (Integer y = 0; y < a.GetHeight(); ++y) {
    const auto* ra = static_cast<const Byte*>(a.GetScanLine(y));
    const auto* rb = static_cast<const Byte*>(b.GetScanLine(y));
    for (Integer i = 0; i < bytes; ++i) sum += std::abs(int(ra[i]) - int(rb[i]));
  }
  return bytes * a.GetHeight() > 0 ? sum / double(bytes * a.GetHeight()) : 0;
}

// Whether the decode from the DC coefficients takes the picture, and how
// it ends, straight through the library's memory source.
TLKJpegEighthResult DecodeAside(const Bytes& data, bool& Fits) {
  jpegkit::LibraryReader reader(data);
  jpeg_decompress_struct& ci = reader.ci;
  ci.scale_num = 1;
  ci.scale_denom = 8;
  if (ci.jpeg_color_space == JCS_YCbCr) ci.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&ci);
  Fits = LKJpegEighthFits(ci);
  TLKJpegEighthResult result = TLKJpegEighthResult::GaveUp;
  if (Fits) {
    TLKBitmap bmp;
    bmp.Allocate(Integer(ci.output_width), Integer(ci.output_height),
                 ci.out_color_space == JCS_GRAYSCALE ? lk8g : lk24RGB);
    std::atomic<bool> abort{false};
    result = LKJpegDecodeEighth(ci, &bmp, false, &abort, nullptr);
  }
  return result;
}

const Coding kCodings[] = {
    {"4:4:4", 3, 1, 1, 0, false, false, 203, 157, true},
    {"4:4:4 with optimal tables", 3, 1, 1, 0, true, false, 203, 157, true},
    {"4:2:2", 3, 2, 1, 0, false, false, 203, 157, true},
    {"4:4:0", 3, 1, 2, 0, false, false, 203, 157, true},
    {"4:1:1", 3, 4, 1, 0, false, false, 203, 157, true},
    {"grey", 1, 1, 1, 0, false, false, 203, 157, true},
    {"4:4:4 restart every MCU", 3, 1, 1, 1, false, false, 203, 157, true},
    {"4:2:2 restart every 5 MCUs", 3, 2, 1, 5, true, false, 203, 157, true},
    {"grey restart every 7 MCUs", 1, 1, 1, 7, false, false, 64, 64, true},
    {"partial blocks at the edges", 3, 1, 1, 0, false, false, 17, 9, true},
    // Chroma halved both ways: the library scales it up by its 2 x 2
    // inverse transform.
    {"4:2:0", 3, 2, 2, 0, false, false, 203, 157, true},
    {"4:2:0 restart every 3 MCUs", 3, 2, 2, 3, true, false, 203, 157, true},
    // Grey frames whose one component states sampling factors above 1 (as
    // some tools write for 4:2:0 asked of a grey picture): the scan of one
    // component is not interleaved, one block a unit, whatever the factors.
    {"grey 2 x 2, whole units", 1, 2, 2, 0, false, false, 256, 192, true},
    {"grey 2 x 2, partial units", 1, 2, 2, 0, false, false, 203, 157, true},
    {"grey 3 x 3", 1, 3, 3, 0, true, false, 240, 144, true},
    {"grey 1 x 4 restart every 5 blocks", 1, 1, 4, 5, false, false, 203, 157, true},
    {"grey 4 x 1", 1, 4, 1, 0, false, false, 128, 40, true},
    {"grey 4 x 4 restart every block", 1, 4, 4, 1, false, false, 67, 33, true},
    // Luma sampled three times: chroma repeated where the library repeats it.
    {"luma 3 x 1", 3, 3, 1, 0, false, false, 203, 157, true},
    {"luma 3 x 2", 3, 3, 2, 0, false, false, 203, 157, true},
    // Chroma the library scales up by the transform and then smooths, and
    // progressive scans: left to the library.
    {"4:1:0", 3, 4, 2, 0, false, false, 203, 157, false},
    {"progressive", 3, 2, 2, 0, false, true, 203, 157, false},
};

}  // namespace

TEST(JpegEighthTest, CellSizedReadsMatchTheLibrarysEighthSize) {
  for (const Coding& c : kCodings) {
    SCOPED_TRACE(c.name);
    const Bytes data = EighthEncode(c);
    bool fits = false;
    const TLKJpegEighthResult aside = DecodeAside(data, fits);
    EXPECT_EQ(fits, c.aside);
    if (c.aside) {
      EXPECT_EQ(aside, TLKJpegEighthResult::Done);
    }
    EighthRead cell, library;
    ReadAt(data, c, true, cell);
    ReadAt(data, c, false, library);
    ASSERT_FALSE(cell.aborted);
    ASSERT_FALSE(library.aborted);
    EXPECT_EQ(cell.params.JPEG_SCALE_USED, 8);
    EXPECT_EQ(cell.bmp.GetWidth(), (c.width + 7) / 8);
    EXPECT_EQ(cell.bmp.GetHeight(), (c.height + 7) / 8);
    EXPECT_EQ(cell.params.WIDTH, cell.bmp.GetWidth());
    EXPECT_EQ(cell.params.HEIGHT, cell.bmp.GetHeight());
    EXPECT_EQ(MeanDiff(cell.bmp, library.bmp), 0);
  }
}

// Files as a common image tool writes them, grey ones among them with the
// sampling factors asked for a colour picture: read for a small cell, they
// give the samples the JPEG library's own tool gives at one eighth, over a
// table of samplings and sizes (whole units and partial ones).
TEST(JpegEighthTest, CellSizedReadsOfToolFilesMatchThePeerAtOneEighth) {
  if (!filekit::HaveImageMagick() || !filekit::HaveTool("djpeg")) GTEST_SKIP() << "ImageMagick or djpeg missing";
  filekit::TempDir dir("lkjpeg8_");
  // The luma's factors (a colour picture's chroma 1 x 1; its units hold at
  // most ten blocks).
  const std::vector<const char*> greySamplings = {"1x1", "2x1", "2x2", "3x3", "1x4", "4x1", "4x4"};
  const std::vector<const char*> colourSamplings = {"1x1", "2x1", "1x2", "2x2", "3x1", "1x4", "4x1", "4x2"};
  const std::pair<int, int> sizes[] = {{256, 192}, {203, 157}, {96, 40}};
  for (const bool grey : {true, false}) {
    for (const char* sampling : grey ? greySamplings : colourSamplings) {
      for (const auto& [w, h] : sizes) {
        const std::string name = std::string(grey ? "grey " : "colour ") + sampling + " " + std::to_string(w) + "x" +
                                 std::to_string(h);
        SCOPED_TRACE(name);
        const std::string file = dir / "in.jpg";
        ASSERT_TRUE(codeckit::Run(filekit::ImageMagick() + " -seed 7 -size " + std::to_string(w) + "x" + std::to_string(h) +
                                  " plasma:fractal -attenuate 0.5 +noise Gaussian " +
                                  (grey ? "-colorspace Gray " : "") + "-sampling-factor " + sampling +
                                  " -quality 85 '" + file + "'"));
        Integer pw = 0, ph = 0;
        const Bytes peer = codeckit::PeerPNM("djpeg -scale 1/8 -pnm", "", file, pw, ph);
        ASSERT_FALSE(peer.empty());
        const Coding c{"", grey ? 1 : 3, 1, 1, 0, false, false, w, h, true};
        EighthRead cell;
        ReadAt(filekit::LoadFile(file), c, true, cell);
        ASSERT_FALSE(cell.aborted);
        EXPECT_EQ(cell.params.JPEG_SCALE_USED, 8);
        ASSERT_EQ(cell.bmp.GetWidth(), pw);
        ASSERT_EQ(cell.bmp.GetHeight(), ph);
        EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(cell.bmp), peer, 0, false), 0);
      }
    }
  }
}

// Damage in the scan (a cut, a wrong restart marker, bits that are no code,
// an end of image before the last row): the read gives what the library
// gives, abort flag included.
TEST(JpegEighthTest, DamagedScansComeOutAsTheLibraryMakesThem) {
  const Coding& plain = kCodings[0];
  const Coding& restarts = kCodings[7];
  const Coding& halved = kCodings[11];  // chroma decoded in full
  struct Damage {
    const char* name;
    const Coding* coding;
    int what;  // 0 cut, 1 restart marker renumbered, 2 a run of one bits, 3 end of image inside
  };
  const Damage damages[] = {{"cut in the middle", &plain, 0},
                            {"restart marker out of turn", &restarts, 1},
                            {"bits that are no code", &plain, 2},
                            {"bits that are no code in full blocks", &halved, 2},
                            {"end of image half-way", &plain, 3},
                            {"end of image half-way with restarts", &restarts, 3}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes data = EighthEncode(*d.coding);
    size_t sos = 2;
    while (sos + 4 < data.size() && !(data[sos] == 0xFF && data[sos + 1] == 0xDA)) ++sos;
    const size_t scan = sos + 2 + ((data[sos + 2] << 8) | data[sos + 3]);
    const size_t mid = scan + (data.size() - scan) / 2;
    switch (d.what) {
      case 0: data.resize(mid); break;
      case 1: {
        size_t at = mid;
        while (at + 1 < data.size() && !(data[at] == 0xFF && data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7)) ++at;
        ASSERT_LT(at + 1, data.size());
        data[at + 1] = Byte(0xD0 + ((data[at + 1] - 0xD0 + 3) & 7));
        break;
      }
      case 2:
        // FF 00 stands for eight one bits: forty of them are no code.
        for (size_t i = 0; i < 10; i += 2) {
          data[mid + i] = 0xFF;
          data[mid + i + 1] = 0x00;
        }
        break;
      case 3:
        data[mid] = 0xFF;
        data[mid + 1] = 0xD9;
        data.resize(mid + 2);
        break;
    }
    EighthRead cell, library;
    ReadAt(data, *d.coding, true, cell);
    ReadAt(data, *d.coding, false, library);
    EXPECT_EQ(cell.aborted, library.aborted);
    EXPECT_EQ(cell.params.JPEG_WARNINGTOT, library.params.JPEG_WARNINGTOT);
    EXPECT_EQ(MeanDiff(cell.bmp, library.bmp), 0);
  }
  // Random damage anywhere in the scan: never a crash, and the same picture
  // as the library's wherever the damage shows.
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    const Coding& coding = i % 2 == 0 ? restarts : halved;
    Bytes data = EighthEncode(coding);
    for (int k = 0; k < 3; ++k) data[600 + rng() % (data.size() - 600)] = Byte(rng());
    EighthRead cell, library;
    ReadAt(data, coding, true, cell);
    ReadAt(data, coding, false, library);
    EXPECT_EQ(cell.aborted, library.aborted);
    if (library.params.JPEG_WARNINGTOT > 0) {
      EXPECT_EQ(MeanDiff(cell.bmp, library.bmp), 0);
    }
  }
}

// Puts the Length low bits of Value into the scan, the highest first.
using PutBits = std::function<void(unsigned Value, int Length)>;

// A 4:2:0 picture of Mcus MCUs of 16 x 16 pixels in a row, written bit by
// bit: every factor 16; DC the one code "0" for a difference of 0; AC
// five-bit codes 0, 1, 2.. for the end of block, sixteen zeros, and runs 0
// to 15 of a 6-bit value. The luma blocks are flat; after the DC code of
// each chroma block (component 1 Cb, 2 Cr) Chroma puts its AC codes.
Bytes FullBlocks420(int Mcus, const std::function<void(int Mcu, int Component, const PutBits& Put)>& Chroma) {
  const int width = 16 * Mcus;
  Bytes data = {0xFF, 0xD8};
  auto segment = [&](Byte Code, const Bytes& Body) {
    const size_t len = Body.size() + 2;
    data.insert(data.end(), {0xFF, Code, Byte(len >> 8), Byte(len & 0xFF)});
    data.insert(data.end(), Body.begin(), Body.end());
  };
  Bytes dqt = {0x00};
  dqt.insert(dqt.end(), 64, 16);
  segment(0xDB, dqt);
  segment(0xC0, {8, 0, 16, Byte(width >> 8), Byte(width & 0xFF), 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
  Bytes dht = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 0, 0, 18};
  dht.insert(dht.end(), 11, 0);
  dht.insert(dht.end(), {0x00, 0xF0});
  for (int run = 0; run < 16; ++run) dht.push_back(Byte(run << 4 | 6));
  segment(0xC4, dht);
  segment(0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
  Bytes scan;
  int bits = 0;
  const PutBits put = [&](unsigned Value, int Length) {
    for (int i = Length - 1; i >= 0; --i) {
      if (bits % 8 == 0) scan.push_back(0);
      if ((Value >> i) & 1) scan.back() |= Byte(0x80 >> (bits % 8));
      ++bits;
    }
  };
  for (int m = 0; m < Mcus; ++m) {
    for (int i = 0; i < 4; ++i) put(0, 1), put(0, 5);
    for (int comp = 1; comp <= 2; ++comp) {
      put(0, 1);
      Chroma(m, comp, put);
    }
  }
  put(0x7F, (8 - bits % 8) % 8);  // one bits to the byte
  for (Byte b : scan) {
    data.push_back(b);
    if (b == 0xFF) data.push_back(0x00);
  }
  data.insert(data.end(), {0xFF, 0xD9});
  return data;
}

// A picture of FullBlocks420 of Mcus MCUs, read for a small cell and at one
// eighth by the library: the decode from the DC coefficients takes it and
// ends, and the library reads it whole.
void ReadFullBlocks(const Bytes& Data, int Mcus, EighthRead& Cell, EighthRead& Library) {
  const Coding c{"full blocks", 3, 2, 2, 0, false, false, 16 * Mcus, 16, true};
  bool fits = false;
  EXPECT_EQ(DecodeAside(Data, fits), TLKJpegEighthResult::Done);
  EXPECT_TRUE(fits);
  ReadAt(Data, c, true, Cell);
  ReadAt(Data, c, false, Library);
  EXPECT_FALSE(Library.aborted);
  EXPECT_EQ(Library.params.JPEG_WARNINGTOT, 0);
}

// One MCU for each case: the Cr block flat, the Cb block with a single AC
// coefficient at one coded position, 1 to 63, or two of them, the second
// with a run that goes past the last position (64 to 78), which lands on
// the last one. The chroma blocks go through the library's 2 x 2
// transform, which reads rows and columns 0, 1, 3, 5 and 7: each position
// read there changes the picture, so the decode must put every
// coefficient where the library does.
TEST(JpegEighthTest, EveryCoefficientPositionOfAFullBlock) {
  std::vector<std::vector<int>> cases;  // coded positions of the coefficients
  for (int k = 1; k < 64; ++k) cases.push_back({k});
  for (int past = 64; past <= 78; ++past) cases.push_back({past - 16, past});
  const unsigned endOfBlock = 0, zeros16 = 1;
  const Bytes data = FullBlocks420(static_cast<int>(cases.size()), [&](int Mcu, int Component, const PutBits& put) {
    int k = 1;
    if (Component == 1)
      for (int at : cases[static_cast<size_t>(Mcu)]) {
        for (; at - k > 15; k += 16) put(zeros16, 5);
        put(2 + unsigned(at - k), 5);
        put(at % 2 ? 63u : 0u, 6);  // +63 or -63
        k = at + 1;
      }
    if (k < 64) put(endOfBlock, 5);
  });

  EighthRead cell, library;
  ReadFullBlocks(data, static_cast<int>(cases.size()), cell, library);
  ASSERT_FALSE(library.aborted);
  ASSERT_EQ(cell.bmp.GetWidth(), library.bmp.GetWidth());
  ASSERT_EQ(cell.bmp.GetHeight(), 2);
  for (size_t i = 0; i < cases.size(); ++i)
    for (Integer y = 0; y < 2; ++y) {
      const auto* a = static_cast<const Byte*>(cell.bmp.GetScanLine(y)) + 6 * i;
      const auto* b = static_cast<const Byte*>(library.bmp.GetScanLine(y)) + 6 * i;
      EXPECT_EQ(Bytes(a, a + 6), Bytes(b, b + 6)) << "coded position " << cases[i].back() << " row " << y;
    }
}

// Chroma blocks with every coefficient set to a large value, each drawn at
// random: the 2 x 2 transform's sums then fall near their rounding points
// often enough that a constant of the transform off by one changes some
// samples. The read for a small cell gives the library's samples.
TEST(JpegEighthTest, FullBlocksWithEveryCoefficientSetMatchTheLibrarysTransform) {
  std::mt19937 rng(29);
  const int mcus = 400;
  const Bytes data = FullBlocks420(mcus, [&](int, int, const PutBits& put) {
    for (int k = 1; k < 64; ++k) {
      put(2, 5);  // a run of none
      put(static_cast<unsigned>(rng() % 64), 6);  // -63 .. -32 or 32 .. 63
    }
  });
  EighthRead cell, library;
  ReadFullBlocks(data, mcus, cell, library);
  EXPECT_EQ(MeanDiff(cell.bmp, library.bmp), 0);
}

// A Huffman table holding more codes of some length than that length has
// room for, or a DC table with a size above 15 (on its last code, moved to
// 16 bits, so that every length's codes are counted): the decode from the
// DC coefficients gives up on it before building its lookups, and the read
// fails as the library's does.
TEST(JpegEighthTest, OverfullHuffmanTablesAreRefusedLikeTheLibrarysRead) {
  struct Overfull {
    const char* name;
    int tableClass;  // 0 DC, 1 AC
    int length;      // the code length every code of the table is moved to; 16: the last one only
  };
  const Overfull cases[] = {{"DC codes all two bits long", 0, 2},
                            {"AC codes all one bit long", 1, 1},
                            {"DC size 16 on a 16-bit code", 0, 16}};
  const Coding& grey = kCodings[5];
  for (const Overfull& o : cases) {
    SCOPED_TRACE(o.name);
    Bytes data = EighthEncode(grey);
    int changed = 0;
    for (size_t at = 2; at + 4 < data.size() && data[at] == 0xFF && data[at + 1] != 0xDA;) {
      const size_t end = at + 2 + ((data[at + 2] << 8) | data[at + 3]);
      for (size_t t = at + 4; data[at + 1] == 0xC4 && t + 17 <= end;) {
        int count = 0;
        for (int l = 1; l <= 16; ++l) count += data[t + l];
        if (data[t] >> 4 == o.tableClass && o.length == 16) {
          int last = 16;
          while (data[t + last] == 0) --last;
          --data[t + last];
          ++data[t + 16];
          data[t + 16 + count] = 16;  // the last symbol
          ++changed;
        } else if (data[t] >> 4 == o.tableClass) {
          for (int l = 1; l <= 16; ++l) data[t + l] = l == o.length ? Byte(count) : 0;
          ++changed;
        }
        t += 17 + size_t(count);
      }
      at = end;
    }
    ASSERT_GT(changed, 0);
    bool fits = false;
    EXPECT_EQ(DecodeAside(data, fits), TLKJpegEighthResult::GaveUp);
    EXPECT_TRUE(fits);
    EighthRead cell, library;
    ReadAt(data, grey, true, cell);
    ReadAt(data, grey, false, library);
    EXPECT_TRUE(library.aborted);
    EXPECT_EQ(cell.aborted, library.aborted);
  }
}
