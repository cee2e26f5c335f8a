// TIFF pages against the peer tools: files made by tiffcp, ImageMagick and
// vips in every coding decode to the pixels tiff2rgba gives; pages our
// writer makes pass tiffinfo and decode the same in the peers; pages are
// added at their index; hostile files are refused or cut with the abort
// flag. Peer-tool cases skip when the tools are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tifwrite_exif.h"
#include "common/file_kit.h"
#include "common/icc_fixtures.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "core/lkicc.h"
#include "core/lktiffdir.h"
#include "io/lkconvertcolor.h"
#include "io/lkparams.h"

namespace fs = std::filesystem;
using filekit::Bytes;
using filekit::HaveTool;
using filekit::RunTool;

namespace {

struct PeerLoaded {
  TLKBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  TLKMask* Mask = nullptr;
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  Integer Pages = 0;
  ~PeerLoaded() { delete Mask; }
};

void PeerLoad(const Bytes& Data, PeerLoaded& L, Integer Page = 0, bool Native = false) {
  TMemoryStream s;
  if (!Data.empty()) s.Write(Data.data(), static_cast<Integer>(Data.size()));
  s.SetPosition(0);
  TProgressRec pr;
  pr.AbortFlag = &L.Abort;
  pr.AbortNote = &L.Note;
  L.Params.TIFF_IMAGEINDEX = Page;
  L.Params.ISNATIVEPIXELFORMAT = Native;
  TIFFReadStream(&L.Bitmap, &s, L.Pages, &L.Params, pr, false, &L.Mask, false, false, false);
}

Bytes Save(TLKBitmap& B, TIOParamsVals& P, bool& Aborted, const Bytes& AppendTo = {}) {
  TMemoryStream s;
  if (!AppendTo.empty()) s.Write(AppendTo.data(), static_cast<Integer>(AppendTo.size()));
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TIFFWriteStream(&s, !AppendTo.empty(), &B, P, pr);
  Aborted = abort.load();
  const Byte* p = static_cast<const Byte*>(s.GetMemory());
  return Bytes(p, p + s.GetSize());
}

// The peers' picture of a file: tiff2rgba's uncompressed RGBA, read by us
// (a plain 8-bit layout).
bool PeerPixels(const std::string& File, const filekit::TempDir& Dir, PeerLoaded& Out) {
  const std::string rgba = Dir / "peer-rgba.tif";
  if (!RunTool("tiff2rgba -c none '" + File + "' '" + rgba + "'")) return false;
  PeerLoad(filekit::LoadFile(rgba), Out);
  return !Out.Abort.load();
}

// Largest channel difference over pixels the peer shows opaque.
int Difference(TLKBitmap& Ours, PeerLoaded& Peer) {
  if (Ours.GetWidth() != Peer.Bitmap.GetWidth() || Ours.GetHeight() != Peer.Bitmap.GetHeight()) return 999;
  int worst = 0;
  for (Integer y = 0; y < Ours.GetHeight(); ++y)
    for (Integer x = 0; x < Ours.GetWidth(); ++x) {
      if (Peer.Mask && Peer.Mask->GetScanLine(y)[x] != 255) continue;
      const TRGB a = Ours.GetPixels(x, y), b = Peer.Bitmap.GetPixels(x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  return worst;
}

fs::path TestData() { return fs::path(LUMERAK_TESTDATA_DIR) / "tiff"; }

struct TiffPeerCase {
  std::string source, tool, options;
  int tolerance;
};

// Makes each case's file with its tool and compares our decode with the
// peers' (tiff2rgba).
void CheckPeerCases(const std::vector<TiffPeerCase>& Cases) {
  filekit::TempDir dir("tiffpeer");
  int n = 0;
  for (const TiffPeerCase& c : Cases) {
    SCOPED_TRACE(c.source + " " + c.tool + " " + c.options);
    std::string file = c.source;
    if (!c.tool.empty()) {
      file = dir / ("case" + std::to_string(n++) + ".tif");
      std::string cmd;
      if (c.tool == "tiffcp") cmd = "tiffcp " + c.options + " '" + c.source + "' '" + file + "'";
      if (c.tool == "vips") cmd = "vips tiffsave '" + c.source + "' '" + file + "' " + c.options;
      if (c.tool == "convert") cmd = filekit::Magick("convert '" + c.source + "' " + c.options + " 'TIFF:" + file + "'");
      ASSERT_TRUE(RunTool(cmd)) << cmd;
    }
    PeerLoaded ours, peer;
    PeerLoad(filekit::LoadFile(file), ours);
    ASSERT_FALSE(ours.Abort.load()) << ours.Note.Get();
    ASSERT_TRUE(PeerPixels(file, dir, peer));
    EXPECT_LE(Difference(ours.Bitmap, peer), c.tolerance);
  }
}

std::string PeerSample(const char* Name) { return (TestData() / (std::string(Name) + ".tiff")).string(); }

TEST(TiffPeers, TestPicturesDecodeAsTiff2rgbaShowsThem) {
  if (!fs::exists(TestData()) || !HaveTool("tiff2rgba")) GTEST_SKIP() << "no test data or tiff2rgba";
  std::vector<TiffPeerCase> cases;
  // quad-lzw-compat: old-style LZW whose code table fills up without a
  // clear code.
  for (const char* f : {"minisblack-1c-8b", "minisblack-1c-16b", "miniswhite-1c-1b", "palette-1c-1b",
                        "palette-1c-4b", "palette-1c-8b", "rgb-3c-16b", "rgb-3c-8b", "minisblack-2c-8b-alpha",
                        "quad-lzw-compat"})
    cases.push_back({PeerSample(f), "", "", 1});
  CheckPeerCases(cases);
}

TEST(TiffPeers, TiffcpCodingsAndLayouts) {
  if (!fs::exists(TestData()) || !HaveTool("tiffcp") || !HaveTool("tiff2rgba")) GTEST_SKIP() << "no tiffcp";
  const std::string rgb = PeerSample("rgb-3c-8b"), bw = PeerSample("miniswhite-1c-1b");
  CheckPeerCases({{rgb, "tiffcp", "-c none -t", 0},
                  {rgb, "tiffcp", "-c lzw", 0},
                  {rgb, "tiffcp", "-c lzw:2 -B -r 16", 0},
                  {rgb, "tiffcp", "-c lzw:2 -t -B", 0},
                  {rgb, "tiffcp", "-c packbits -p separate", 0},
                  {rgb, "tiffcp", "-c lzw:2 -p separate -B -r 32", 0},
                  {rgb, "tiffcp", "-c jpeg -r 16", 3},
                  {rgb, "tiffcp", "-c jpeg:r -t", 3},
                  {bw, "tiffcp", "-c g3:1d", 0},
                  {bw, "tiffcp", "-c g3:2d -f lsb2msb", 0},
                  {bw, "tiffcp", "-c g4 -B -r 7", 0},
                  {bw, "tiffcp", "-c packbits -f lsb2msb", 0},
                  {PeerSample("minisblack-1c-16b"), "tiffcp", "-c lzw:2 -B", 1}});
}

TEST(TiffPeers, VipsFiles) {
  if (!fs::exists(TestData()) || !HaveTool("tiff2rgba") || !HaveTool("vips")) GTEST_SKIP() << "no vips";
  CheckPeerCases({{PeerSample("rgb-3c-8b"), "vips", "--tile --tile-width 32 --tile-height 32", 0},
                  {PeerSample("rgb-3c-8b"), "vips", "--compression lzw --predictor horizontal", 0},
                  {PeerSample("rgb-3c-16b"), "vips", "--tile --tile-width 64 --tile-height 64 --compression lzw", 1}});
}

TEST(TiffPeers, ConvertFiles) {
  if (!fs::exists(TestData()) || !HaveTool("tiff2rgba") || !filekit::HaveImageMagick()) GTEST_SKIP() << "no convert";
  const std::string rgb = PeerSample("rgb-3c-8b");
  CheckPeerCases({{rgb, "convert", "-colorspace CMYK", 2},
                  {rgb, "convert", "-compress Group4 -monochrome", 0},
                  {rgb, "convert", "-depth 4 -colorspace gray", 1},
                  {rgb, "convert", "-colors 16 -type palette -depth 4 -define tiff:endian=msb", 1}});
}

// A small picture with edges and a gradient in every pixel format (only
// the gradient for the lossy codings).
void Picture(TLKBitmap& B, TLKPixelFormat Pf, bool Smooth, Integer W = 67, Integer H = 45) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      TRGB* p = static_cast<TRGB*>(B.GetScanLine(y)) + x;
      const bool edge = !Smooth && (x / 9 + y / 7) % 2 == 0;
      *p = TRGB{Byte(edge ? 250 : x * 3), Byte(y * 5), Byte(edge ? 20 : 255 - x * 3)};
    }
  if (Pf != lk24RGB) B.ConvertToPixelFormat(Pf);
}

// Saves B with P and reads the file back in its own pixel format into
// Back: the file's bytes, none when the save failed.
Bytes SaveAndLoad(TLKBitmap& B, TIOParamsVals& P, PeerLoaded& Back) {
  bool aborted = true;
  Bytes file = Save(B, P, aborted);
  if (aborted) return {};
  PeerLoad(file, Back, 0, true);
  return file;
}

TEST(TiffWriter, PagesReadBackAndPassThePeers) {
  const bool peers = HaveTool("tiffinfo") && HaveTool("tiff2rgba");
  filekit::TempDir dir("tiffwrite");
  struct Case {
    const char* name;
    TLKPixelFormat pf;
    TIOTIFFCompression compression;
    Integer bits, samples;
    int tolerance;
    Integer expectCompression;  // the Compression tag written
  };
  const Case cases[] = {
      {"rgb none", lk24RGB, ioTIFF_UNCOMPRESSED, 8, 3, 0, 1},
      {"rgb lzw+predictor", lk24RGB, ioTIFF_LZW, 8, 3, 0, 5},
      {"rgb packbits", lk24RGB, ioTIFF_PACKBITS, 8, 3, 0, 32773},
      {"rgb jpeg", lk24RGB, ioTIFF_JPEG, 8, 3, 12, 7},
      {"rgb old jpeg", lk24RGB, ioTIFF_OLDJPEG, 8, 3, 12, 6},
      {"rgb asked for g4", lk24RGB, ioTIFF_G4FAX, 8, 3, 0, 1},
      {"bilevel g4", lk1g, ioTIFF_G4FAX, 1, 1, 0, 4},
      {"bilevel g3 1-d", lk1g, ioTIFF_G3FAX1D, 1, 1, 0, 3},
      {"bilevel g3 2-d", lk1g, ioTIFF_G3FAX2D, 1, 1, 0, 3},
      {"bilevel modified huffman", lk1g, ioTIFF_CCITT1D, 1, 1, 0, 2},
      {"bilevel lzw", lk1g, ioTIFF_LZW, 1, 1, 0, 5},
      {"grey 8 packbits", lk8g, ioTIFF_PACKBITS, 8, 1, 0, 32773},
      {"grey 16 lzw", lk16g, ioTIFF_LZW, 16, 1, 1, 5},
      {"rgb 48 lzw", lk48RGB, ioTIFF_LZW, 16, 3, 1, 5},
      {"cmyk lzw", lkCMYK, ioTIFF_LZW, 8, 4, 2, 5},
      {"palette of 16 asked with jpeg", lk24RGB, ioTIFF_JPEG, 4, 1, 64, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap src;
    Picture(src, c.pf, c.tolerance > 2, 64, 48);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = c.compression;
    p.BITSPERSAMPLE = c.bits;
    p.SAMPLESPERPIXEL = c.samples;
    p.TIFF_JPEGQUALITY = 90;
    PeerLoaded back;
    const Bytes file = SaveAndLoad(src, p, back);
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(back.Abort.load());
    EXPECT_EQ(back.Params.TIFF_COMPRESSION == ioTIFF_UNCOMPRESSED ? 1 : 0, c.expectCompression == 1 ? 1 : 0);
    TLKBitmap ref;
    ref.Assign(&src);
    if (ref.GetPixelFormat() != lk24RGB) ref.ConvertToPixelFormat(lk24RGB);
    PeerLoaded refL;
    refL.Bitmap.Assign(&ref);
    EXPECT_LE(Difference(back.Bitmap, refL), c.tolerance);
    if (!peers) continue;
    const std::string name = dir / (std::string("w") + std::to_string(&c - cases) + ".tif");
    filekit::SaveFile(name, file);
    // tiffinfo reads every strip and reports any fault on its error output
    // (old-style JPEG pages always draw its warning about the coding).
    const std::string log = dir / "tiffinfo.txt";
    EXPECT_EQ(std::system(("tiffinfo -D '" + name + "' >/dev/null 2> '" + log + "'").c_str()), 0);
    const Bytes text = filekit::LoadFile(log);
    const std::string complaints(text.begin(), text.end());
    if (c.expectCompression != 6) {
      EXPECT_EQ(complaints, "");
    }
    PeerLoaded peer;
    ASSERT_TRUE(PeerPixels(name, dir, peer));
    EXPECT_LE(Difference(ref, peer), c.tolerance);
  }
}

// A bilevel save (one sample of one bit) of a colour, CIELab or float
// picture goes through more than one converted copy, each made from the
// one before; with every coding the page reads back as the picture in black
// and white. A two-colour GIF or PNG loads with these parameters.
TEST(TiffWriter, BilevelSavesOfEveryPictureAndCodingReadBack) {
  const TIOTIFFCompression codings[] = {ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D,
                                        ioTIFF_G4FAX,        ioTIFF_LZW,     ioTIFF_OLDJPEG, ioTIFF_JPEG,
                                        ioTIFF_PACKBITS};
  // Blocks of 16 pixels, black or white, so that JPEG codes them almost
  // exactly.
  TLKBitmap ref;
  ref.Allocate(64, 48, lk24RGB);
  for (Integer y = 0; y < 48; ++y)
    for (Integer x = 0; x < 64; ++x) {
      const Byte v = (x / 16 + y / 16) % 2 ? 255 : 0;
      static_cast<TRGB*>(ref.GetScanLine(y))[x] = TRGB{v, v, v};
    }
  PeerLoaded refL;
  refL.Bitmap.Assign(&ref);
  for (const TLKPixelFormat pf : {lk24RGB, lkCIELab, lk32f}) {
    for (const TIOTIFFCompression coding : codings) {
      SCOPED_TRACE(std::to_string(static_cast<int>(pf)) + " coding " + std::to_string(static_cast<int>(coding)));
      TLKBitmap src;
      src.Assign(&ref);
      src.ConvertToPixelFormat(pf);
      TIOParamsVals p(nullptr);
      p.TIFF_COMPRESSION = coding;
      p.BITSPERSAMPLE = 1;
      p.SAMPLESPERPIXEL = 1;
      p.TIFF_JPEGQUALITY = 90;
      PeerLoaded back;
      ASSERT_FALSE(SaveAndLoad(src, p, back).empty());
      ASSERT_FALSE(back.Abort.load()) << back.Note.Get();
      const bool jpeg = coding == ioTIFF_OLDJPEG || coding == ioTIFF_JPEG;
      EXPECT_LE(Difference(back.Bitmap, refL), jpeg ? 8 : 0);
      EXPECT_EQ(src.GetPixelFormat(), pf);
    }
  }
  // Two dark colours: the darker black, the other white; one colour keeps
  // its brightness.
  // Dark blue (blue, green, red) is darker than dark red.
  for (const auto& [a, b] : {std::pair<TRGB, TRGB>{{120, 0, 0}, {0, 0, 100}}, {{250, 250, 250}, {250, 250, 250}}}) {
    TLKBitmap src;
    src.Allocate(16, 4, lk24RGB);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 16; ++x) static_cast<TRGB*>(src.GetScanLine(y))[x] = x < 8 ? a : b;
    TIOParamsVals p(nullptr);
    p.BITSPERSAMPLE = 1;
    p.SAMPLESPERPIXEL = 1;
    p.TIFF_COMPRESSION = ioTIFF_G4FAX;
    PeerLoaded back;
    ASSERT_FALSE(SaveAndLoad(src, p, back).empty());
    ASSERT_FALSE(back.Abort.load());
    const bool oneColour = a.r == b.r;
    EXPECT_EQ(back.Bitmap.GetPixels(0, 2).r, oneColour ? 255 : 0);
    EXPECT_EQ(back.Bitmap.GetPixels(15, 2).r, 255);
  }
}

// The parameters keep the layout the page took.
TEST(TiffWriter, ParametersKeepThePagesLayout) {
  struct Case {
    const char* name;
    TLKPixelFormat pf;
    bool grey;
    TIOTIFFCompression compression;
    Integer bits, samples;
    TIOTIFFCompression wantCompression;
    TIOTIFFPhotometInterpret wantPhotometric;
    Integer wantBits, wantSamples;
  };
  const Case cases[] = {
      {"palette of 16 asked with jpeg", lk24RGB, false, ioTIFF_JPEG, 4, 1, ioTIFF_UNCOMPRESSED, ioTIFF_RGBPALETTE, 4, 1},
      {"palette of 16 bits", lk24RGB, false, ioTIFF_LZW, 16, 1, ioTIFF_LZW, ioTIFF_RGBPALETTE, 8, 1},
      {"grey of 8 bits", lk24RGB, true, ioTIFF_PACKBITS, 8, 1, ioTIFF_PACKBITS, ioTIFF_BLACKISZERO, 8, 1},
      {"48-bit colour", lk48RGB, false, ioTIFF_LZW, 8, 1, ioTIFF_LZW, ioTIFF_RGB, 16, 3},
      {"cmyk", lkCMYK, false, ioTIFF_UNCOMPRESSED, 8, 3, ioTIFF_UNCOMPRESSED, ioTIFF_CMYK, 8, 4},
      {"rgb of 16 bits asked", lk24RGB, false, ioTIFF_UNCOMPRESSED, 16, 3, ioTIFF_UNCOMPRESSED, ioTIFF_RGB, 8, 3},
      {"jpeg grey keeps what was asked", lk24RGB, false, ioTIFF_JPEG, 8, 3, ioTIFF_JPEG, ioTIFF_RGB, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap src;
    Picture(src, lk24RGB, true, 32, 16);
    if (c.grey)
      for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 32; ++x) static_cast<TRGB*>(src.GetScanLine(y))[x] = TRGB{Byte(x * 8), Byte(x * 8), Byte(x * 8)};
    if (c.pf != lk24RGB) src.ConvertToPixelFormat(c.pf);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = c.compression;
    p.BITSPERSAMPLE = c.bits;
    p.SAMPLESPERPIXEL = c.samples;
    if (c.compression == ioTIFF_JPEG) p.TIFF_JPEGCOLORSPACE = ioJPEG_GRAYLEV;
    PeerLoaded back;
    ASSERT_FALSE(SaveAndLoad(src, p, back).empty());
    EXPECT_EQ(p.TIFF_COMPRESSION, c.wantCompression);
    EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, c.wantPhotometric);
    EXPECT_EQ(p.BITSPERSAMPLE, c.wantBits);
    EXPECT_EQ(p.SAMPLESPERPIXEL, c.wantSamples);
    EXPECT_EQ(back.Params.BITSPERSAMPLE, c.wantBits);
  }
}

TEST(TiffWriter, UncompressedRowsOfEverySizeReadBack) {
  // Uncompressed rows are made straight into blocks of a quarter megabyte
  // that go out whole: rows wider than a block, a page of many strips whose
  // rows straddle the blocks, and a tiny page.
  for (const auto& [w, h] : {std::pair<Integer, Integer>{100000, 3}, {3001, 400}, {7, 5}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TLKBitmap src;
    src.Allocate(w, h, lk24RGB);
    for (Integer y = 0; y < h; ++y) {
      Byte* r = static_cast<Byte*>(src.GetScanLine(y));
      for (Integer i = 0; i < 3 * w; ++i) r[i] = Byte(i * 7 + y * 13 + (i >> 9));
    }
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = ioTIFF_UNCOMPRESSED;
    PeerLoaded back;
    ASSERT_FALSE(SaveAndLoad(src, p, back).empty());
    ASSERT_FALSE(back.Abort.load());
    PeerLoaded ref;
    ref.Bitmap.Assign(&src);
    EXPECT_EQ(Difference(back.Bitmap, ref), 0);
  }
}

// Each fax option goes with its own coding (T4Options with Group 3, T6Options
// with Group 4), and a page position is the rational of its value, a
// negative one signed, so that it reads back as itself.
TEST(TiffWriter, FaxOptionsAndPositionsGoWithTheirOwnTags) {
  struct Case {
    const char* name;
    TIOTIFFCompression compression;
    Integer xpos, ypos;
    Integer t4, t6;  // value written, -1 for no entry
  };
  const Case cases[] = {
      {"g3 1d", ioTIFF_G3FAX1D, 0, 3, 0, -1},       {"g3 2d", ioTIFF_G3FAX2D, 7, 0, 1, -1},
      {"g4", ioTIFF_G4FAX, -5, 12, -1, 0},          {"modified huffman", ioTIFF_CCITT1D, 0, -1, -1, -1},
      {"far", ioTIFF_UNCOMPRESSED, 500000, -300000, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap src;
    Picture(src, lk1g, false, 40, 12);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = c.compression;
    p.BITSPERSAMPLE = p.SAMPLESPERPIXEL = 1;
    p.TIFF_XPOS = c.xpos;
    p.TIFF_YPOS = c.ypos;
    bool aborted = true;
    const Bytes file = Save(src, p, aborted);
    ASSERT_FALSE(aborted);
    TMemoryStream s;
    s.Write(file.data(), static_cast<Integer>(file.size()));
    s.SetPosition(0);
    TTIFFEnv env;
    Integer count = 0;
    ASSERT_TRUE(TIFFLoadTags(&s, count, 0, env));
    auto option = [&](Word tag) { return TIFFFindTAG(tag, env) < 0 ? -1 : TIFFReadSingleValDef(env, tag, -2); };
    EXPECT_EQ(option(292), c.t4);
    EXPECT_EQ(option(293), c.t6);
    for (const auto& [tag, want] : {std::pair<Word, Integer>{286, c.xpos}, {287, c.ypos}}) {
      EXPECT_EQ(TIFFGetDataLength(env, tag), want != 0 ? 1u : 0u) << tag;
      EXPECT_DOUBLE_EQ(TIFFReadSingleRational(env, tag), double(want)) << tag;
    }
    TIFFFreeTags(env);
    EXPECT_TRUE(env.Tags.empty());
    PeerLoaded back;
    PeerLoad(file, back);
    ASSERT_FALSE(back.Abort.load());
    EXPECT_EQ(back.Params.TIFF_XPOS, c.xpos);
    EXPECT_EQ(back.Params.TIFF_YPOS, c.ypos);
  }
}

// The EXIF writer fills the main directory and hangs an EXIF directory
// (and a GPS one when there is a GPS version) from it; the GPS writer alone
// adds just the GPS directory.
TEST(TiffWriter, ExifAndGpsDirectoriesHangFromTheMainOne) {
  TIOParamsVals p(nullptr);
  p.EXIF_MAKE = "Velm";
  p.EXIF_EXPOSURETIME = 0.004;
  p.EXIF_DATETIMEORIGINAL = "2024:03:05 07:08:09";
  p.EXIF_GPSLATITUDEREF = "N";
  p.EXIF_GPSLATITUDEDEGREES = 48;
  enum Kind { ExifAndGps, ExifAlone, GpsAlone };
  for (const Kind k : {ExifAndGps, ExifAlone, GpsAlone}) {
    SCOPED_TRACE(static_cast<int>(k));
    p.EXIF_GPSVERSIONID = k == ExifAlone ? String() : String("\x02\x02\x00\x00", 4);
    TMemoryStream ms;
    const Byte head[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    ms.Write(head, 8);
    std::atomic<bool> abort{false};
    TLKTIFFDirWriter main(&ms, 0, &abort);
    if (k == GpsAlone) TIFFWriteGPS(main, &ms, 0, p, &abort);
    else TIFFWriteEXIF(main, &ms, 0, p, &abort);
    const DWORD at = main.WriteDirectory(0);
    ASSERT_FALSE(abort.load());
    ms.SetPosition(4);
    ms.Write(&at, 4);  // the host is little-endian, as the file
    ms.SetPosition(0);
    TTIFFEnv env, exif, gps;
    Integer count = 0;
    ASSERT_TRUE(TIFFLoadTags(&ms, count, 0, env));
    EXPECT_EQ(TIFFLoadSubIFD(env, 34665, exif), k != GpsAlone);
    EXPECT_EQ(TIFFLoadSubIFD(env, 34853, gps), k != ExifAlone);
    String text;
    TIFFReadString(env, 271, text);
    EXPECT_EQ(text, k == GpsAlone ? "" : "Velm");
    if (k != GpsAlone) {
      EXPECT_NEAR(TIFFReadSingleRational(exif, 33434), 0.004, 1e-9);
      TIFFReadString(exif, 36867, text);
      EXPECT_EQ(text, "2024:03:05 07:08:09");
    }
    if (k != ExifAlone) {
      EXPECT_DOUBLE_EQ(TIFFReadRationalIndex(gps, 2, 0), 48.0);
      TIFFReadString(gps, 1, text);
      EXPECT_EQ(text.substr(0, 1), "N");
    }
  }
}

Integer PeerPageCount(const std::string& File) {
  const std::string out = File + ".info";
  if (std::system(("tiffinfo '" + File + "' > '" + out + "' 2>/dev/null").c_str()) != 0) return -1;
  const Bytes text = filekit::LoadFile(out);
  const std::string s(text.begin(), text.end());
  Integer n = 0;
  for (size_t at = s.find("TIFF Directory"); at != std::string::npos; at = s.find("TIFF Directory", at + 1)) ++n;
  return n;
}

TEST(TiffWriter, AppendPlacesPagesAtTheirIndex) {
  filekit::TempDir dir("tiffpages");
  auto page = [](Byte Shade, TLKBitmap& B) {
    B.Allocate(20, 10, lk24RGB);
    B.Fill(Shade);
  };
  Bytes file;
  bool aborted = false;
  // Pages 10, 20; then 30 at index 0 and 40 at index 5 (after the last).
  const std::pair<Byte, Integer> steps[] = {{10, 0}, {20, 2}, {30, 0}, {40, 5}};
  for (auto [shade, index] : steps) {
    TLKBitmap b;
    page(shade, b);
    TIOParamsVals p(nullptr);
    p.TIFF_IMAGEINDEX = index;
    p.TIFF_COMPRESSION = ioTIFF_LZW;
    file = Save(b, p, aborted, file);
    ASSERT_FALSE(aborted);
  }
  const Byte expected[] = {30, 10, 20, 40};
  for (Integer i = 0; i < 4; ++i) {
    PeerLoaded l;
    PeerLoad(file, l, i);
    ASSERT_FALSE(l.Abort.load());
    EXPECT_EQ(l.Pages, 4);
    EXPECT_EQ(l.Bitmap.GetPixels(3, 3).r, expected[i]) << "page " << i;
  }
  // A stream that is no little-endian TIFF takes no page.
  TLKBitmap b;
  page(1, b);
  TIOParamsVals p(nullptr);
  Save(b, p, aborted, Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0});
  EXPECT_TRUE(aborted);
  if (!HaveTool("tiffinfo")) return;
  filekit::SaveFile(dir / "pages.tif", file);
  EXPECT_EQ(PeerPageCount(dir / "pages.tif"), 4);
}

// A memory stream whose one write that reaches byte At stops short of it,
// as a disk that fills and is freed again; the writes before and after go in.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(Int64 At) : At_(At) {}
  Integer Write(const void* Buffer, Integer Count) override {
    const Int64 pos = GetPosition();
    if (pos <= At_ && pos + Count > At_) {
      const Int64 keep = At_ - pos;
      At_ = -1;
      return TMemoryStream::Write(Buffer, static_cast<Integer>(keep));
    }
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  Int64 At_;
};

TEST(TiffWriter, AWriteThatFallsShortFailsTheSave) {
  // Each coding's rows (the short fax and PackBits rows are gathered into
  // blocks before they are written) against a stream that takes one write
  // short, early, halfway through the pixels, and near the end.
  TLKBitmap bw, rgb;
  bw.Allocate(1000, 600, lk1g);
  rgb.Allocate(300, 200, lk24RGB);
  for (Integer y = 0; y < 600; ++y) {
    Byte* r = static_cast<Byte*>(bw.GetScanLine(y));
    for (Integer i = 0; i < 125; ++i) r[i] = Byte(i * 37 + y * 11);
  }
  for (Integer y = 0; y < 200; ++y) {
    Byte* r = static_cast<Byte*>(rgb.GetScanLine(y));
    for (Integer i = 0; i < 900; ++i) r[i] = Byte(i * 7 + y);
  }
  struct Case {
    TIOTIFFCompression coding;
    TLKBitmap* page;
  };
  for (const Case& c : {Case{ioTIFF_G4FAX, &bw}, Case{ioTIFF_G3FAX2D, &bw}, Case{ioTIFF_CCITT1D, &bw},
                        Case{ioTIFF_PACKBITS, &rgb}, Case{ioTIFF_LZW, &rgb}, Case{ioTIFF_UNCOMPRESSED, &rgb}}) {
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = c.coding;
    if (c.page == &bw) p.BITSPERSAMPLE = 1, p.SAMPLESPERPIXEL = 1;
    bool aborted = true;
    const Int64 whole = static_cast<Int64>(Save(*c.page, p, aborted).size());
    ASSERT_FALSE(aborted) << int(c.coding);
    for (Int64 at : {Int64{100}, whole / 2, whole - 1}) {
      TShortStream s(at);
      std::atomic<bool> abort{false};
      TProgressRec pr;
      pr.AbortFlag = &abort;
      EXPECT_EQ(TIFFWriteStream(&s, false, c.page, p, pr), 0) << int(c.coding) << " short at " << at;
      EXPECT_TRUE(abort.load()) << int(c.coding) << " short at " << at;
    }
  }
}

// Hostile files: refused or cut, with the abort flag, never a crash or a
// runaway allocation.
TEST(TiffWriter, JpegCodedPagesTakeTheirProfileAsUncodedOnesDo) {
  // A wide-gamut gradient page coded as JPEG, and its decoded colours as an
  // uncompressed page with the same profile: with colour management on both
  // must come out in the same sRGB colours (the JPEG page used to keep its
  // stored colours).
  const std::vector<Byte> wide = icctest::WideRGB();
  TLKBitmap picture;
  picture.Allocate(64, 40, lk24RGB);
  for (Integer y = 0; y < 40; ++y) {
    Byte* row = static_cast<Byte*>(picture.GetScanLine(y));
    for (Integer x = 0; x < 64; ++x) {
      row[3 * x] = Byte(x * 4);
      row[3 * x + 1] = Byte(y * 6);
      row[3 * x + 2] = Byte(255 - x * 2);
    }
  }
  auto save = [&](TLKBitmap& B, TIOTIFFCompression Compression) {
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = Compression;
    p.GetInputICC()->LoadFromBuffer(wide.data(), Integer(wide.size()));
    bool aborted = false;
    const Bytes out = Save(B, p, aborted);
    EXPECT_FALSE(aborted);
    return out;
  };
  const Bytes jpeg = save(picture, ioTIFF_JPEG);
  PeerLoaded stored;
  PeerLoad(jpeg, stored);
  ASSERT_FALSE(stored.Abort.load());
  const Bytes plain = save(stored.Bitmap, ioTIFF_UNCOMPRESSED);
  PeerLoaded fromJpeg, fromPlain;
  lkgEnableCMS = true;
  PeerLoad(jpeg, fromJpeg);
  PeerLoad(plain, fromPlain);
  lkgEnableCMS = false;
  ASSERT_FALSE(fromJpeg.Abort.load());
  ASSERT_FALSE(fromPlain.Abort.load());
  ASSERT_EQ(fromJpeg.Bitmap.GetPixelFormat(), lk24RGB);
  ASSERT_EQ(fromPlain.Bitmap.GetPixelFormat(), lk24RGB);
  int changed = 0, differ = 0;
  for (Integer y = 0; y < 40; ++y) {
    const Byte* a = static_cast<const Byte*>(fromJpeg.Bitmap.GetScanLine(y));
    const Byte* b = static_cast<const Byte*>(fromPlain.Bitmap.GetScanLine(y));
    const Byte* s = static_cast<const Byte*>(stored.Bitmap.GetScanLine(y));
    for (Integer i = 0; i < 3 * 64; ++i) {
      differ += a[i] != b[i];
      changed += a[i] != s[i];
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(changed, 64 * 40);  // the profile did change the colours
}

TEST(TiffPeers, HostileFilesAreRefusedOrCut) {
  auto page = [](tiffkit::Builder& tb, int d, uint32_t w, uint32_t h, uint16_t compression) {
    tb.Long(d, 256, {w});
    tb.Long(d, 257, {h});
    tb.Short(d, 258, {8});
    tb.Short(d, 259, {compression});
    tb.Short(d, 262, {1});
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    page(tb, d, 100, 100, 1);
    tb.Long(d, 273, {0x7FFFFFF0});  // strip past the end
    tb.Long(d, 279, {10000});
    cases.push_back({"strip offset past the end", tb.Build()});
  }
  {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    page(tb, d, 100, 100, 1);
    const int blob = tb.AddBlob(Bytes(50, 7));
    tb.BlobOffset(d, 273, blob);
    tb.Long(d, 279, {10000});  // more than the file holds
    cases.push_back({"strip shorter than its rows", tb.Build()});
  }
  {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    page(tb, d, 64, 64, 5);
    const int blob = tb.AddBlob(Bytes{0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF});
    tb.BlobOffset(d, 273, blob);
    tb.Long(d, 279, {7});
    cases.push_back({"LZW stream that runs off", tb.Build()});
  }
  {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    tb.Long(d, 256, {1728});
    tb.Long(d, 257, {200});
    tb.Short(d, 259, {4});
    tb.Short(d, 262, {0});
    const int blob = tb.AddBlob(Bytes{0x12, 0x34, 0xFF});
    tb.BlobOffset(d, 273, blob);
    tb.Long(d, 279, {3});
    cases.push_back({"G4 stream that runs off", tb.Build()});
  }
  {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    page(tb, d, 10, 10, 1);
    tb.Long(d, 322, {0x10000});
    tb.Long(d, 323, {0x10000});
    const int blob = tb.AddBlob(Bytes(100, 1));
    tb.BlobOffset(d, 324, blob);
    tb.Long(d, 325, {100});
    cases.push_back({"tile far larger than the picture", tb.Build()});
  }
  {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    page(tb, d, 60000, 60000, 5);
    const int blob = tb.AddBlob(Bytes(16, 0));
    tb.BlobOffset(d, 273, blob);
    cases.push_back({"huge size over a few bytes", tb.Build()});
  }
  {
    // Rows whose coded size alone passes 64 bits when multiplied out.
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    tb.Long(d, 256, {0x7FFFFFFF});
    tb.Long(d, 257, {0x7FFFFFFF});
    tb.Short(d, 258, std::vector<uint16_t>(64, 64));
    tb.Short(d, 259, {8});
    tb.Short(d, 262, {1});
    tb.Short(d, 277, {64});
    const int blob = tb.AddBlob(Bytes(16, 0));
    tb.BlobOffset(d, 273, blob);
    cases.push_back({"sides and samples past any size", tb.Build()});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeerLoaded l;
    PeerLoad(c.file, l);
    EXPECT_TRUE(l.Abort.load());
    EXPECT_FALSE(l.Note.Get().empty());
    EXPECT_LE(Int64{l.Bitmap.GetWidth()} * l.Bitmap.GetHeight(), Int64{1728} * 200);
  }
}

// A page whose stated width is the largest integer and whose coding this
// reader does not know (taken as old-style JPEG): the room allowed for the
// JPEG's padding is reckoned without overflow (a fuzzer's find; the
// sanitizer build stops on the overflow).
TEST(TiffPeers, ASideOfTheLargestIntegerIsReckonedWithoutOverflow) {
  const Bytes file = {
      0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x01, 0x03, 0x00, 0xe3, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00,
      0x00, 0x03, 0x01, 0x02, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x7a, 0x00, 0x00, 0x00, 0x03, 0x01,
      0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xb2, 0x80, 0x23, 0x00, 0x00, 0xfa, 0xfe, 0xf7, 0x00, 0x01,
      0xda, 0x01, 0x00, 0x01, 0xff, 0xfe, 0x00, 0x01, 0x02, 0xe5, 0xc5, 0x76, 0xb7, 0x3f, 0x41, 0x67,
      0x0c, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x2f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0x2a, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x6f, 0xda, 0xee, 0x78, 0x82, 0x50,
  };
  PeerLoaded l;
  PeerLoad(file, l);
  EXPECT_LE(Int64{l.Bitmap.GetWidth()} * l.Bitmap.GetHeight(), Int64{1728} * 200);
}

}  // namespace
