// Embedded colour profiles of grey TIFF pages, old-style JPEG TIFF pages and
// PSD documents: with colour management on, the pictures come out in the
// sRGB colours that LittleCMS's tificc and ImageMagick give for the same
// files (made here at test time), within one level; a profile that cannot
// be used leaves the stored colours. Peer cases skip when the tools or the
// installed profiles are absent.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/psd/psdfilt.h"
#include "codecs/tiff/tiffilt.h"
#include "common/file_kit.h"
#include "common/icc_fixtures.h"
#include "common/tiff_builder.h"
#include "core/lkbitmap.h"
#include "core/lkicc.h"
#include "io/lkconvertcolor.h"
#include "io/lkparams.h"

namespace fs = std::filesystem;
using filekit::Bytes;
using filekit::HaveTool;
using filekit::RunTool;

namespace {


// Colour management on for one scope.
struct Managed {
  Managed() { lkgEnableCMS = true; }
  ~Managed() { lkgEnableCMS = false; }
};

// A profile file of the system's collection, empty when not installed.
Bytes Installed(const std::string& Name) {
  const std::string path = "/usr/share/color/icc/" + Name;
  return fs::exists(path) ? filekit::LoadFile(path) : Bytes{};
}

// An RGB picture as rows of red, green, blue bytes.
struct Rgb {
  Integer W = 0, H = 0;
  Bytes Px;
  const Byte* At(Integer X, Integer Y) const { return &Px[(size_t(Y) * W + X) * 3]; }
};

// Our 24-bit bitmap as red, green, blue rows.
Rgb RgbOf(TLKBitmap& B) {
  Rgb out{B.GetWidth(), B.GetHeight(), {}};
  for (Integer y = 0; y < out.H; ++y)
    for (Integer x = 0; x < out.W; ++x) {
      const TRGB c = B.GetPixels(x, y);
      out.Px.insert(out.Px.end(), {c.r, c.g, c.b});
    }
  return out;
}

// A 16-bit sample rounded to 8 bits, as the colour library rounds.
Byte Round8(long V) { return Byte(std::lround(V / 257.0)); }

// A 16-bit P6 file at maximum 65535 as 8-bit red, green, blue rows.
Rgb ParsePPM16(const Bytes& D) {
  Rgb out;
  size_t i = 2;
  auto token = [&] {
    while (i < D.size() && std::isspace(D[i])) ++i;
    long v = 0;
    while (i < D.size() && std::isdigit(D[i])) v = v * 10 + (D[i++] - '0');
    return v;
  };
  if (D.size() < 2 || D[0] != 'P' || D[1] != '6') return out;
  out.W = Integer(token());
  out.H = Integer(token());
  if (token() != 65535) return out;
  ++i;
  const size_t n = size_t(out.W) * out.H * 3;
  if (D.size() < i + 2 * n) return out;
  for (size_t k = 0; k < n; ++k) out.Px.push_back(Round8((D[i + 2 * k] << 8) | D[i + 2 * k + 1]));
  return out;
}

// The largest difference of two pictures in any sample; 256 when their
// sizes differ.
int MaxDifference(const Rgb& A, const Rgb& B) {
  if (A.W != B.W || A.H != B.H || A.Px.size() != B.Px.size() || A.Px.empty()) return 256;
  int d = 0;
  for (size_t i = 0; i < A.Px.size(); ++i) d = std::max(d, std::abs(A.Px[i] - B.Px[i]));
  return d;
}

// Reads the first page of a TIFF file (its alpha into a mask unless
// NoMask); false when the reader aborted.
bool ReadTiff(const Bytes& Data, TLKBitmap& B, bool Native = false, bool NoMask = false) {
  TMemoryStream s;
  s.Write(Data.data(), Integer(Data.size()));
  s.SetPosition(0);
  TIOParamsVals p(nullptr);
  p.ISNATIVEPIXELFORMAT = Native;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TLKMask* mask = nullptr;
  Integer pages = 0;
  TIFFReadStream(&B, &s, pages, &p, pr, false, NoMask ? nullptr : &mask, false, false, false);
  delete mask;
  return !abort.load() && !B.IsEmpty();
}

// What tificc makes of a TIFF file, converted to sRGB from its embedded
// profile with 16-bit output, rounded to 8 bits. Without Grid it works
// every pixel out exactly; with it, it samples the transform on the
// high-resolution grid, as ours does for colour (not grey) input.
Rgb Tificc(const filekit::TempDir& Dir, const std::string& Name, const Bytes& File, bool Grid = false) {
  const std::string in = Dir / (Name + ".tif"), out = Dir / (Name + ".peer.tif"), srgb = Dir / "srgb.icc";
  filekit::SaveFile(srgb, icctest::SRGB());
  filekit::SaveFile(in, File);
  const std::string precalc = Grid ? "-c2" : "-c0";
  if (!RunTool("tificc " + precalc + " -w16 -o '" + srgb + "' '" + in + "' '" + out + "'")) return {};
  TLKBitmap b;
  if (!ReadTiff(filekit::LoadFile(out), b, true) || b.GetPixelFormat() != lk48RGB) return {};
  Rgb r{b.GetWidth(), b.GetHeight(), {}};
  for (Integer y = 0; y < r.H; ++y) {
    const Word* w = static_cast<const Word*>(b.GetScanLine(y));
    for (Integer i = 0; i < 3 * r.W; ++i) r.Px.push_back(Round8(w[i]));
  }
  return r;
}

// A grey sample of 16 bits at (X, Y) of the test pages: a full ramp, a
// ramp through the deep shadows in fine steps, and a falling ramp.
long GreySample(Integer X, Integer Y) {
  switch (Y % 3) {
    case 0: return X * 257;
    case 1: return X * 16 + X % 16;
    default: return 65535 - X * 97;
  }
}

// An uncompressed grey page 256 x 3 of Bits bits in the given byte order
// and photometric interpretation, with Profile embedded; with Alpha, each
// grey sample is followed by an alpha sample.
Bytes GreyTiff(int Bits, bool LittleEndian, int Photometric, const Bytes& Profile, bool Alpha = false) {
  constexpr uint32_t W = 256, H = 3;
  tiffkit::Builder b(LittleEndian);
  std::vector<uint8_t> px;
  auto put = [&](long V) {
    if (Bits == 8) px.push_back(uint8_t(V >> 8));
    else b.Put16(px, uint16_t(V));
  };
  for (Integer y = 0; y < Integer(H); ++y)
    for (Integer x = 0; x < Integer(W); ++x) {
      put(GreySample(x, y));
      if (Alpha) put(x * 97 % 65536);
    }
  const uint32_t count = uint32_t(px.size());
  const int blob = b.AddBlob(std::move(px));
  const int ifd = b.AddIfd();
  b.Long(ifd, 256, {W});
  b.Long(ifd, 257, {H});
  if (Alpha) b.Short(ifd, 258, {uint16_t(Bits), uint16_t(Bits)});
  else b.Short(ifd, 258, {uint16_t(Bits)});
  b.Short(ifd, 259, {1});
  b.Short(ifd, 262, {uint16_t(Photometric)});
  b.BlobOffset(ifd, 273, blob);
  b.Short(ifd, 277, {uint16_t(Alpha ? 2 : 1)});
  if (Alpha) b.Short(ifd, 338, {2});
  b.Long(ifd, 278, {H});
  b.Long(ifd, 279, {count});
  b.Short(ifd, 284, {1});
  if (!Profile.empty()) b.Bytes(ifd, 34675, 7, Profile);
  return b.Build();
}

TEST(EmbeddedProfiles, GreyTiffPagesMatchTificc) {
  if (!HaveTool("tificc")) GTEST_SKIP() << "no tificc";
  filekit::TempDir dir("lk_greyicc");
  struct Profile {
    const char* Name;
    Bytes Data;
  };
  const Profile profiles[] = {
      {"gamma 1.8", icctest::Gray(1.8)},
      {"dot gain 20%", icctest::DotGainGray(0.2)},
      {"installed linear grey", Installed("Gray.icc")},
  };
  struct Page {
    int Bits;
    bool LittleEndian;
    int Photometric;
  } const pages[] = {{8, true, 1}, {8, false, 0}, {16, true, 1}, {16, false, 1}, {16, true, 0}};
  for (const Profile& prof : profiles) {
    if (prof.Data.empty()) continue;
    for (const Page& pg : pages) {
      const std::string name = std::string(prof.Name) + ", " + std::to_string(pg.Bits) + " bits, " +
                               (pg.LittleEndian ? "II" : "MM") + ", photometric " + std::to_string(pg.Photometric);
      SCOPED_TRACE(name);
      const Bytes file = GreyTiff(pg.Bits, pg.LittleEndian, pg.Photometric, prof.Data);
      const Rgb peer = Tificc(dir, "grey" + std::to_string(&pg - pages), file);
      ASSERT_FALSE(peer.Px.empty());
      TLKBitmap stored, managed;
      ASSERT_TRUE(ReadTiff(file, stored));
      {
        Managed on;
        ASSERT_TRUE(ReadTiff(file, managed));
      }
      ASSERT_EQ(managed.GetPixelFormat(), lk24RGB);
      EXPECT_LE(MaxDifference(RgbOf(managed), peer), 1);
      // The profile really changed the picture (it used to keep the stored
      // grey).
      EXPECT_GT(MaxDifference(RgbOf(stored), peer), 3);
    }
  }
}

// Our TIFF writer's page of Picture in Compression with Profile embedded.
Bytes SaveTiff(TLKBitmap& Picture, TIOTIFFCompression Compression, const Bytes& Profile, Integer Bits = 8,
               Integer Samples = 3) {
  TMemoryStream s;
  TIOParamsVals p(nullptr);
  p.TIFF_COMPRESSION = Compression;
  p.BITSPERSAMPLE = Bits;
  p.SAMPLESPERPIXEL = Samples;
  p.TIFF_JPEGQUALITY = 90;
  p.GetInputICC()->LoadFromBuffer(Profile.data(), Integer(Profile.size()));
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TIFFWriteStream(&s, false, &Picture, p, pr);
  EXPECT_FALSE(abort.load());
  const Byte* d = static_cast<const Byte*>(s.GetMemory());
  return Bytes(d, d + s.GetSize());
}

// A picture with ramps and mixed colours, W x H.
void Ramps(TLKBitmap& B, Integer W, Integer H) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    Byte* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[3 * x] = Byte(x * 255 / (W - 1));
      row[3 * x + 1] = Byte(y * 255 / (H - 1));
      row[3 * x + 2] = Byte((x * 7 + y * 13) & 255);
    }
  }
}

TEST(EmbeddedProfiles, OldStyleJpegPagesTakeTheirProfile) {
  // A wide-gamut gradient page coded in the old JPEG form (the JPEG
  // interchange stream), and its decoded colours as an uncompressed page
  // with the same profile: with colour management on both must come out in
  // the same sRGB colours (old-form pages used to keep their stored
  // colours).
  const Bytes wide = icctest::WideRGB();
  TLKBitmap picture;
  Ramps(picture, 64, 40);
  const Bytes jpeg = SaveTiff(picture, ioTIFF_OLDJPEG, wide);
  TLKBitmap stored;
  ASSERT_TRUE(ReadTiff(jpeg, stored));
  const Bytes plain = SaveTiff(stored, ioTIFF_UNCOMPRESSED, wide);
  TLKBitmap fromJpeg, fromPlain;
  {
    Managed on;
    ASSERT_TRUE(ReadTiff(jpeg, fromJpeg));
    ASSERT_TRUE(ReadTiff(plain, fromPlain));
  }
  EXPECT_EQ(MaxDifference(RgbOf(fromJpeg), RgbOf(fromPlain)), 0);
  EXPECT_GT(MaxDifference(RgbOf(fromJpeg), RgbOf(stored)), 3);
}

TEST(EmbeddedProfiles, OldStyleJpegPageTallerThanMemoryIsRefused) {
  // The page's height comes from its tags; the JPEG stream holds 16 rows.
  // A height of two billion rows used to be allocated as it stood (and then
  // converted row by row).
  TLKBitmap picture;
  Ramps(picture, 24, 16);
  Bytes file = SaveTiff(picture, ioTIFF_OLDJPEG, icctest::WideRGB());
  ASSERT_EQ(file[0], 'I');
  const size_t ifd = file[4] | file[5] << 8 | file[6] << 16 | size_t(file[7]) << 24;
  bool patched = false;
  for (size_t e = 0; e < size_t(file[ifd] | file[ifd + 1] << 8); ++e) {
    Byte* entry = &file[ifd + 2 + 12 * e];
    if ((entry[0] | entry[1] << 8) != 257) continue;
    entry[2] = 4;  // LONG
    entry[3] = 0;
    const uint32_t tall = 2000000000;
    for (int k = 0; k < 4; ++k) entry[8 + k] = Byte(tall >> (8 * k));
    patched = true;
  }
  ASSERT_TRUE(patched);
  TLKBitmap b;
  Managed on;
  EXPECT_FALSE(ReadTiff(file, b));
  EXPECT_LE(Int64(b.GetWidth()) * b.GetHeight(), 24 * 16);
}

// Our PSD writer's document of B with Profile as its ICC resource.
Bytes SavePsd(TLKBitmap& B, const Bytes& Profile) {
  TMemoryStream s;
  TIOParamsVals p(nullptr);
  p.GetInputICC()->LoadFromBuffer(Profile.data(), Integer(Profile.size()));
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  LKWritePSD(&s, p, pr, &B, nullptr);
  EXPECT_FALSE(abort.load());
  const Byte* d = static_cast<const Byte*>(s.GetMemory());
  return Bytes(d, d + s.GetSize());
}

// Reads a PSD document's merged picture; false when the reader aborted.
bool ReadPsd(const Bytes& Data, TLKBitmap& B, TIOParamsVals& P) {
  TMemoryStream s;
  s.Write(Data.data(), Integer(Data.size()));
  s.SetPosition(0);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  LKReadPSD(&s, &B, P, pr, false, nullptr);
  return !abort.load() && !B.IsEmpty();
}

TEST(EmbeddedProfiles, PsdDocumentsMatchThePeers) {
  if (!filekit::HaveImageMagick() || !HaveTool("tificc")) GTEST_SKIP() << "no ImageMagick or tificc";
  filekit::TempDir dir("lk_psdicc");
  const std::string srgb = dir / "srgb.icc";
  filekit::SaveFile(srgb, icctest::SRGB());
  // ImageMagick converts the document itself, working every pixel out
  // exactly. 16-bit RGB and CMYK go through the transform's grid, whose
  // sampling near the edge of the gamut and of a press profile's table is
  // more than a level from the exact colours: those are held against tificc
  // with the same grid on a TIFF page of the same samples and profile.
  struct Case {
    const char* Name;
    TLKPixelFormat Format;
    Bytes Profile;
    bool Grid;
    Integer Bits, Samples;
  } const cases[] = {
      {"RGB 8, wide gamut", lk24RGB, icctest::WideRGB(), false, 8, 3},
      {"RGB 8, installed Adobe RGB", lk24RGB, Installed("compatibleWithAdobeRGB1998.icc"), false, 8, 3},
      {"RGB 16, wide gamut", lk48RGB, icctest::WideRGB(1.8), true, 16, 3},
      {"CMYK 8, installed press profile", lkCMYK, Installed("ghostscript/default_cmyk.icc"), true, 8, 4},
      {"grey 8, gamma 1.8", lk8g, icctest::Gray(1.8), false, 8, 1},
      {"grey 16, dot gain 20%", lk16g, icctest::DotGainGray(0.2), false, 16, 1},
  };
  for (const Case& c : cases) {
    if (c.Profile.empty()) continue;
    SCOPED_TRACE(c.Name);
    TLKBitmap b;
    Ramps(b, 64, 48);
    b.ConvertToPixelFormat(c.Format);
    const Bytes file = SavePsd(b, c.Profile);
    Rgb peer;
    if (c.Grid) {
      peer = Tificc(dir, "twin", SaveTiff(b, ioTIFF_UNCOMPRESSED, c.Profile, c.Bits, c.Samples), true);
    } else {
      const std::string in = dir / "in.psd", out = dir / "peer.ppm";
      filekit::SaveFile(in, file);
      ASSERT_TRUE(RunTool(filekit::ImageMagick() + " '" + in + "[0]' -profile '" + srgb +
                          "' -depth 16 -type TrueColor '" + out + "'"));
      peer = ParsePPM16(filekit::LoadFile(out));
    }
    TLKBitmap stored, managed;
    TIOParamsVals ps(nullptr), pm(nullptr);
    ASSERT_TRUE(ReadPsd(file, stored, ps));
    {
      Managed on;
      ASSERT_TRUE(ReadPsd(file, managed, pm));
    }
    ASSERT_EQ(managed.GetPixelFormat(), lk24RGB);
    EXPECT_LE(MaxDifference(RgbOf(managed), peer), 1);
    EXPECT_GT(MaxDifference(RgbOf(stored), peer), 3);
    // Applied once: the profile is marked so that nothing converts again.
    EXPECT_TRUE(pm.InputICC->IsApplied());
  }
}

// Grey pages with an alpha sample take their profile as grey pages
// without one do, read with their mask or without: with colour management
// on, 8- and 16-bit grey and alpha pages come out in the colours of the
// 8-bit grey page (16-bit samples by their high byte), which differ from
// the stored ones.
TEST(EmbeddedProfiles, GreyPagesWithAlphaTakeTheirProfile) {
  const Bytes profile = icctest::Gray(1.8);
  TLKBitmap plain;
  {
    Managed on;
    ASSERT_TRUE(ReadTiff(GreyTiff(8, true, 1, profile), plain));
  }
  ASSERT_EQ(plain.GetPixelFormat(), lk24RGB);
  for (const int bits : {8, 16})
    for (const bool noMask : {false, true}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits" << (noMask ? ", no mask" : ""));
      const Bytes file = GreyTiff(bits, true, 1, profile, true);
      TLKBitmap stored, managed;
      ASSERT_TRUE(ReadTiff(file, stored, false, noMask));
      {
        Managed on;
        ASSERT_TRUE(ReadTiff(file, managed, false, noMask));
      }
      EXPECT_EQ(MaxDifference(RgbOf(managed), RgbOf(plain)), 0);
      EXPECT_GT(MaxDifference(RgbOf(managed), RgbOf(stored)), 3);
    }
}

TEST(EmbeddedProfiles, UnusableProfilesLeaveTheStoredColours) {
  // Bytes no colour library takes as a profile (a header claiming more
  // tags than there are, offsets past the end), and a sound profile of the
  // wrong colour space for the picture: the picture loads, unconverted.
  Bytes hostile = icctest::Gray(1.8);
  hostile[128] = hostile[129] = 0x7F;  // tag count
  Bytes cut = icctest::WideRGB();
  cut.resize(200);
  const Bytes rgb = icctest::WideRGB(), grey = icctest::Gray(1.8);
  TLKBitmap colour;
  Ramps(colour, 32, 16);
  struct Case {
    const char* Name;
    const Bytes& Profile;
  } const broken[] = {{"hostile", hostile}, {"cut short", cut}};
  for (const Case& c : broken) {
    SCOPED_TRACE(c.Name);
    // Grey TIFF page, RGB PSD, old-form JPEG TIFF page.
    const Bytes files[] = {GreyTiff(16, true, 1, c.Profile), SavePsd(colour, c.Profile),
                           SaveTiff(colour, ioTIFF_OLDJPEG, c.Profile)};
    for (size_t f = 0; f < 3; ++f) {
      SCOPED_TRACE(f);
      TLKBitmap stored, managed;
      TIOParamsVals ps(nullptr), pm(nullptr);
      const bool psd = f == 1;
      ASSERT_TRUE(psd ? ReadPsd(files[f], stored, ps) : ReadTiff(files[f], stored));
      {
        Managed on;
        ASSERT_TRUE(psd ? ReadPsd(files[f], managed, pm) : ReadTiff(files[f], managed));
      }
      EXPECT_EQ(MaxDifference(RgbOf(managed), RgbOf(stored)), 0);
    }
  }
  // The wrong space: an RGB profile on a grey page, a grey one on an RGB
  // document, CMYK pixels under an RGB profile.
  TLKBitmap cmyk;
  cmyk.Assign(&colour);
  cmyk.ConvertToPixelFormat(lkCMYK);
  const Bytes files[] = {GreyTiff(8, true, 1, rgb), SavePsd(colour, grey), SavePsd(cmyk, rgb)};
  for (size_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    TLKBitmap stored, managed;
    TIOParamsVals ps(nullptr), pm(nullptr);
    ASSERT_TRUE(f > 0 ? ReadPsd(files[f], stored, ps) : ReadTiff(files[f], stored));
    {
      Managed on;
      ASSERT_TRUE(f > 0 ? ReadPsd(files[f], managed, pm) : ReadTiff(files[f], managed));
    }
    EXPECT_EQ(MaxDifference(RgbOf(managed), RgbOf(stored)), 0);
  }
}

}  // namespace
