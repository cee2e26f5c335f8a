/*
 * These tests cover the bridge between the I/O module and external plug-in libraries: registering
 * each format of a library as a file type, reading and writing pictures through it, probing
 * streams, and the host callbacks a plug-in calls. The ExtIO fixture restarts the I/O module
 * around each test and loads the fake libraries, whose call log, fetched through their exported
 * functions, shows the order of init, callbacks, read, write and fin calls the bridge made. Input
 * pictures are built by FakeFile and put into memory streams behind optional prefix bytes, so the
 * tests also show that the bridge counts from the stream position rather than the stream start.
 * Checks cover pixel layout conversion, the parameter record, progress reports, abort flags and
 * the reasons left in the abort note.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/built_kit.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "io/lkextio.h"
#include "io/lkfileformats.h"
#include "io/lkmultipage.h"
#include "io/lkparams.h"
#include "platform/classes.h"

// The fake plug-ins (tests/io/fakeplugin) read and write a made-up format: a
// 24-byte header ("LKXF", width, height, pixel format, options, rows offset)
// and the rows in the exchange layout. They log their calls as words.

namespace {

namespace fs = std::filesystem;

// Name is given without an extension; the test libraries are built as .so files in
// LKX_FAKE_PLUGIN_DIR.
String PluginPath(const char* Name) { return String(LKX_FAKE_PLUGIN_DIR) + "/" + Name + ".so"; }

// These are bits for the header's options field. As the cases below use them, kNoRows gives a file
// with no rows back, kWantExif makes the plug-in ask for the input's EXIF, and kZeroWidth reports
// width 0.
constexpr int32_t kNoRows = 1, kWantExif = 2, kZeroWidth = 4;

// Writes x little-endian at byte offset at of v. It never grows v, so v must already hold at + 4
// bytes.
void ExtPutLE32(std::vector<Byte>& v, size_t at, int32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<Byte>(static_cast<uint32_t>(x) >> (8 * i));
}

// A fake picture: header, the bytes Between, then the rows (exchange layout).
std::vector<Byte> FakeFile(int32_t W, int32_t H, int32_t Pf, const std::vector<Byte>& Rows, int32_t Options = 0,
                           const std::vector<Byte>& Between = {}) {
  // The rows offset written into bytes 20 to 23 is 24 plus the size of Between. For example, 40
  // bytes of Between put the rows at byte 64 of the file.
  std::vector<Byte> v(24);
  std::memcpy(v.data(), "LKXF", 4);
  ExtPutLE32(v, 4, W);
  ExtPutLE32(v, 8, H);
  ExtPutLE32(v, 12, Pf);
  ExtPutLE32(v, 16, Options);
  ExtPutLE32(v, 20, 24 + static_cast<int32_t>(Between.size()));
  v.insert(v.end(), Between.begin(), Between.end());
  v.insert(v.end(), Rows.begin(), Rows.end());
  return v;
}

// A camera-style EXIF TIFF: make, resolution and unit, and a 4 x 3 RGB first
// page (the thumbnail), pixel (x, y) = (50x, 70y, 9).
std::vector<Byte> ExifTiff(uint32_t XRes, uint16_t Unit) {
  // Into ifd0 go the 4 by 3 preview page, two rationals of XRes/1 and one short holding Unit.
  tiffkit::Builder b(true);
  const int ifd0 = b.AddIfd();
  std::vector<Byte> rgb;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) rgb.insert(rgb.end(), {Byte(50 * x), Byte(70 * y), Byte(9)});
  tiffkit::PreviewPage(b, ifd0, rgb);
  b.Rational(ifd0, 282, {{XRes, 1}});
  b.Rational(ifd0, 283, {{XRes, 1}});
  b.Short(ifd0, 296, {Unit});
  return b.Build();
}

// Prefix becomes bytes before the reader's start: the position is left at the first byte of Data.
void ExtFill(TMemoryStream& S, const std::vector<Byte>& Prefix, const std::vector<Byte>& Data) {
  S.Clear();
  if (!Prefix.empty()) S.Write(Prefix.data(), static_cast<Integer>(Prefix.size()));
  S.Write(Data.data(), static_cast<Integer>(Data.size()));
  S.SetPosition(static_cast<Int64>(Prefix.size()));
}

// Copies the first Len bytes of scan line y; Len must not exceed the row's length in bytes.
std::vector<Byte> PixelRow(TLKBitmap& B, Integer y, size_t Len) {
  const auto* p = static_cast<const Byte*>(B.GetScanLine(y));
  return std::vector<Byte>(p, p + Len);
}

// Copies the whole stream content, whatever the current position is.
std::vector<Byte> ExtBytes(TMemoryStream& S) {
  const auto* p = static_cast<const Byte*>(S.GetMemory());
  return std::vector<Byte>(p, p + S.GetSize());
}

// Every test starts with a fresh registry and no plug-in, and leaves none.
class ExtIO : public ::testing::Test {
 protected:
  // End runs before Start so that no plug-in or format registered earlier survives into the test.
  void SetUp() override {
    LKIOModuleEnd();
    LKIOModuleStart();
  }
  void TearDown() override { LKIOModuleEnd(); }

  // Registers lkxfake (types 4096 and 4097) and clears its log.
  void AddFake() {
    // Registration returns the last type it added. lkxfake has two formats, so it takes types 4096
    // and 4097 and returns 4097.
    ASSERT_EQ(LKAddExtIOPlugin(PluginPath("lkxfake")), 4097);
    ClearLog();
  }
  // Both Log and ClearLog look up the library handle of type 4096, so AddFake or a registration of
  // lkxfake must come first.
  static String Log() {
    auto f = reinterpret_cast<const char* (*)()>(GetProcAddress(LKFindExtIOPlugin(4096)->LibHandle, "LKXFake_Log"));
    return f();
  }
  static void ClearLog() {
    reinterpret_cast<void (*)()>(GetProcAddress(LKFindExtIOPlugin(4096)->LibHandle, "LKXFake_ClearLog"))();
  }

  // Reads Data (after Prefix) through the read bridge; returns the abort flag.
  bool Read(const std::vector<Byte>& Data, TLKBitmap& Bitmap, bool Preview = false,
            const std::vector<Byte>& Prefix = {}, Integer Type = 4096) {
    // Each read gets a fresh stream, with the fixture's abort note cleared first so that note
    // holds only this read's reason.
    TMemoryStream s;
    ExtFill(s, Prefix, Data);
    params.FILETYPE = Type;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    note.Clear();
    progress.AbortNote = &note;
    progress.Sender = &sender;
    // The reports accumulate in percents and senders, which are never cleared between reads within
    // one test.
    progress.OnProgress = [this](TObject* Sender, Integer Percent) {
      percents.push_back(Percent);
      senders.push_back(Sender);
    };
    LKExtIOPluginRead(s, Bitmap, params, progress, Preview);
    // The flag's value is the result: true means the read failed.
    return abort;
  }

  // params persists across Read calls within a test, so looping tests set again whatever each case
  // depends on.
  TIOParamsVals params;
  std::vector<Integer> percents;
  TObject sender;                  // the sender Read hands over
  std::vector<TObject*> senders;   // and the ones its progress reports came with
  TLKAbortNote note;  // the reason of Read's last failure
};

// ---------------------------------------------------------------------------
// Registration

TEST_F(ExtIO, RegistersEveryFormatOfALibraryFromTheFirstExternalType) {
  // External types are numbered from 4096, one per format of the library.
  EXPECT_EQ(LKAddExtIOPlugin(PluginPath("lkxfake")), 4097);
  // Each format's instance is closed once its record is made.
  const String log = Log(), closed = "init(0) fin init(1) fin";
  // Only the end of the log is checked: each format's init must be followed by fin once its record
  // is made.
  EXPECT_TRUE(log.size() >= closed.size() && log.compare(log.size() - closed.size(), closed.size(), closed) == 0)
      << log;
  // A second library continues the numbering, at 4098.
  EXPECT_EQ(LKAddExtIOPlugin(PluginPath("lkxfakeone")), 4098);
  // There are three records: one per format, not one per library.
  ASSERT_EQ(lkgExtIOPlugins.GetCount(), 3);

  struct Expected {
    Integer Type, Index;
    const char* Name;
    const char* Exts;
    bool Locked;
  } const rows[] = {{4096, 0, "Fake picture", "fkp;fake", true},
                    {4097, 1, "Fake picture, any thread", "fkt", false},
                    {4098, 0, "Fake picture", "fk1", true}};
  for (const Expected& e : rows) {
    SCOPED_TRACE(e.Type);
    const PLKIOPlugin p = LKFindExtIOPlugin(e.Type);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FormatIndex, e.Index);
    // A format counts as locked when its record has a critical section. Only the any-thread format
    // has none.
    EXPECT_EQ(p->CS != nullptr, e.Locked);
    // Each format also enters the file-format registry as non-built-in, with the bridge's read,
    // write and probe procedures.
    const PLKFileFormatInfo info = LKFileFormatGetInfo(e.Type);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FormatName, e.Name);
    EXPECT_EQ(info->ExtensionList, e.Exts);
    EXPECT_FALSE(info->BuiltIn);
    EXPECT_EQ(info->ReadProc, &LKExtIOPluginRead);
    EXPECT_EQ(info->WriteProc, &LKExtIOPluginWrite);
    EXPECT_EQ(info->ProbeProc, &LKExtIOPluginTry);
  }
  EXPECT_EQ(LKFindExtIOPlugin(4099), nullptr);
  // Lookup by extension reaches the second format of the library.
  EXPECT_EQ(LKExtToFileFormat("fkt"), 4097);
}

TEST_F(ExtIO, ALibraryIsRegisteredOncePerFileNameWithLetterCaseSignificant) {
  // This is a per-process folder holding two copies of the library, one of them under an
  // upper-case name.
  const fs::path dir = fs::path(testing::TempDir()) / ("lkxfake-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(PluginPath("lkxfake"), dir / "lkxfake.so", fs::copy_options::overwrite_existing);
  fs::copy_file(PluginPath("lkxfake"), dir / "LKXFAKE.so", fs::copy_options::overwrite_existing);

  // The plug-in name rule: "x.dll" is found as "x.so" beside the program.
  EXPECT_EQ(LKAddExtIOPlugin("lkxfake.dll"), 4097);
  const Integer registry = lkgFileFormats->GetCount();
  // Registering the same name again adds nothing and returns 0.
  EXPECT_EQ(LKAddExtIOPlugin("lkxfake.dll"), 0);
  // Duplicates are judged by file name, not by folder, so the same name elsewhere is refused.
  EXPECT_EQ(LKAddExtIOPlugin((dir / "lkxfake.dll").string()), 0) << "another folder, same name";
  // lkxfake.so differs from lkxfake.dll as a name, so it registers as types 4098 and 4099.
  EXPECT_EQ(LKAddExtIOPlugin((dir / "lkxfake.so").string()), 4099) << "not the same name: \".dll\" differs";
  EXPECT_EQ(LKAddExtIOPlugin((dir / "lkxfake.so").string()), 0);
  // The loaded check also matches on file name alone, in any folder.
  EXPECT_TRUE(LKIsExtIOPluginLoaded("/elsewhere/lkxfake.so"));
  // Letter case counts, so LKXFAKE.so is not yet loaded.
  EXPECT_FALSE(LKIsExtIOPluginLoaded("LKXFAKE.so"));
  // The upper-case copy registers as types 4100 and 4101.
  EXPECT_EQ(LKAddExtIOPlugin((dir / "LKXFAKE.so").string()), 4101);
  // Two accepted libraries of two formats each add four registry entries.
  EXPECT_EQ(lkgFileFormats->GetCount(), registry + 4);
  fs::remove_all(dir);
}

TEST_F(ExtIO, FailedRegistrationsAddNothing) {
  const Integer registry = lkgFileFormats->GetCount();
  // A missing file and a library lacking one export both return 0.
  EXPECT_EQ(LKAddExtIOPlugin(PluginPath("nosuchplugin")), 0);
  EXPECT_EQ(LKAddExtIOPlugin(PluginPath("lkxfakebroken")), 0) << "one export missing";
  // Neither failure leaves a plug-in record or a registry entry behind.
  EXPECT_EQ(lkgExtIOPlugins.GetCount(), 0);
  EXPECT_EQ(lkgFileFormats->GetCount(), registry);
}

TEST_F(ExtIO, ALibraryReportingNoFormatsRegistersOneAndStops) {
  // A library that reports no formats still gets one record, type 4096, and that type is returned.
  EXPECT_EQ(LKAddExtIOPlugin(PluginPath("lkxfakenone")), 4096);
  EXPECT_EQ(lkgExtIOPlugins.GetCount(), 1);
}

TEST_F(ExtIO, ModuleEndReleasesThePluginsAndTheirRecords) {
  AddFake();
  // After End and Start, the type is gone and the file name no longer counts as loaded, so the
  // same library registers again from 4096.
  LKIOModuleEnd();
  EXPECT_EQ(lkgExtIOPlugins.GetCount(), 0);
  LKIOModuleStart();
  EXPECT_EQ(LKFileFormatGetInfo(4096), nullptr);
  EXPECT_FALSE(LKIsExtIOPluginLoaded("lkxfake.so"));
  EXPECT_EQ(LKAddExtIOPlugin(PluginPath("lkxfake")), 4097);
}

// ---------------------------------------------------------------------------
// Read bridge

TEST_F(ExtIO, ReadTurnsExchangedRowsIntoTheLibrarysLayout) {
  struct Case {
    const char* What;
    int32_t Pf;
    bool Native;
    int32_t W;
    std::vector<Byte> Rows;  // two rows
    TLKPixelFormat Got;
    std::vector<Byte> Row0, Row1;
    Integer Bits, Samples;
  } const cases[] = {
      {"1-bit", 1, false, 10, {0xA5, 0xC0, 0x0F, 0x40}, lk1g, {0xA5, 0xC0}, {0x0F, 0x40}, 1, 1},
      {"24-bit", 5, false, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, lk24RGB,
       {3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}, 8, 3},
      {"24-bit native", 5, true, 1, {1, 2, 3, 4, 5, 6}, lk24RGB, {3, 2, 1}, {6, 5, 4}, 8, 3},
      {"48-bit native", 8, true, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 1, 2, 3, 4, 5, 6}, lk48RGB,
       {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, {2, 1, 4, 3, 6, 5}, 16, 3},
      {"48-bit to 24: high bytes", 8, false, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0, 0x80, 0xFF, 0, 1},
       lk24RGB, {0x9A, 0x56, 0x12}, {0, 0x80, 0xFF}, 16, 3},
      {"8-bit grey to 24", 3, false, 2, {0, 255, 7, 9}, lk24RGB, {0, 0, 0, 255, 255, 255}, {7, 7, 7, 9, 9, 9}, 8, 1},
      {"16-bit grey native", 4, true, 1, {0x10, 0x20, 0x30, 0x40}, lk16g, {0x10, 0x20}, {0x30, 0x40}, 16, 1},
  };
  AddFake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TLKBitmap bitmap;
    // ISNATIVEPIXELFORMAT decides whether 48-bit stays 48-bit or drops to 24-bit.
    params.ISNATIVEPIXELFORMAT = c.Native;
    // A colour map count of 4 is set before every read; each read must leave the count at 0 and
    // the map empty.
    params.SetColorMapCount(4);
    EXPECT_FALSE(Read(FakeFile(c.W, 2, c.Pf, c.Rows), bitmap));
    ASSERT_EQ(bitmap.GetPixelFormat(), c.Got);
    ASSERT_EQ(bitmap.GetWidth(), c.W);
    ASSERT_EQ(bitmap.GetHeight(), 2);
    EXPECT_EQ(PixelRow(bitmap, 0, c.Row0.size()), c.Row0);
    EXPECT_EQ(PixelRow(bitmap, 1, c.Row1.size()), c.Row1);
    EXPECT_EQ(params.WIDTH, c.W);
    EXPECT_EQ(params.HEIGHT, 2);
    EXPECT_EQ(params.BITSPERSAMPLE, c.Bits);
    EXPECT_EQ(params.SAMPLESPERPIXEL, c.Samples);
    EXPECT_EQ(params.COLORMAPCOUNT, 0);
    EXPECT_TRUE(params.ColorMap.empty());
  }
  // The first read's log must be one init, the callback registration, the EXIF question, a read of
  // page 0 and fin, which take exactly 38 characters.
  EXPECT_EQ(Log().substr(0, 38), "init(0) callbacks wantexif read(0) fin");

  // A CIELab picture is one the library holds: it comes over as stored.
  TLKBitmap lab;
  params.ISNATIVEPIXELFORMAT = true;
  // The library's own lkCIELab value goes into the header as the format code. Three bytes per
  // pixel come through unchanged.
  EXPECT_FALSE(Read(FakeFile(1, 2, lkCIELab, {10, 20, 30, 40, 50, 60}), lab));
  ASSERT_EQ(lab.GetPixelFormat(), lkCIELab);
  EXPECT_EQ(PixelRow(lab, 0, 3), (std::vector<Byte>{10, 20, 30}));
  EXPECT_EQ(PixelRow(lab, 1, 3), (std::vector<Byte>{40, 50, 60}));
}

TEST_F(ExtIO, ReadStartsAtTheStreamPositionAndReportsProgress) {
  AddFake();
  TLKBitmap bitmap;
  const std::vector<Byte> junk(100, 0xEE);
  // There are 100 junk bytes before the file and 40 bytes between its header and its rows. The
  // rows offset of 64 must be counted from where the stream stood, not from byte 0.
  EXPECT_FALSE(Read(FakeFile(1, 1, 5, {10, 20, 30}, 0, std::vector<Byte>(40, 0)), bitmap, false, junk));
  ASSERT_EQ(bitmap.GetWidth(), 1);
  EXPECT_EQ(PixelRow(bitmap, 0, 3), (std::vector<Byte>{30, 20, 10}));
  // Two reports, 10 and 100, each arrive with the sender Read handed over.
  EXPECT_EQ(percents, (std::vector<Integer>{10, 100}));
  EXPECT_EQ(senders, (std::vector<TObject*>{&sender, &sender}));
}

TEST_F(ExtIO, ParametersOnlyReadLeavesTheBitmap) {
  AddFake();
  TLKBitmap bitmap(3, 3, lk8g);
  // Preview asks for parameters only. The log shows read(-1), and the 3 by 3 8-bit bitmap is kept,
  // while the header's 7 by 5 size and layout land in params.
  EXPECT_FALSE(Read(FakeFile(7, 5, 8, {}, kNoRows), bitmap, true));
  EXPECT_EQ(Log(), "init(0) callbacks wantexif read(-1) fin");
  EXPECT_EQ(bitmap.GetWidth(), 3);
  EXPECT_EQ(bitmap.GetPixelFormat(), lk8g);
  EXPECT_EQ(params.WIDTH, 7);
  EXPECT_EQ(params.HEIGHT, 5);
  EXPECT_EQ(params.BITSPERSAMPLE, 16);
  EXPECT_EQ(params.SAMPLESPERPIXEL, 3);
}

TEST_F(ExtIO, ReadWithoutAUsablePictureSetsTheAbortFlag) {
  struct Case {
    const char* What;
    std::vector<Byte> Data;
    // Each case starts with a 2 by 1 8-bit bitmap and 77 in both layout fields. A failed read must
    // set the flag, keep the bitmap and leave a reason.
    bool KeepsLayout = false;  // a format without a sample layout leaves the parameters' own
  } const cases[] = {
      {"no rows", FakeFile(1, 1, 5, {1, 2, 3}, kNoRows)},
      {"width 0", FakeFile(1, 1, 5, {1, 2, 3}, kZeroWidth)},
      {"height 0", FakeFile(1, 0, 5, {1, 2, 3})},
      {"palette format", FakeFile(1, 1, 2, {1})},
      {"format 0", FakeFile(1, 1, 0, {1}), true},
      {"format 10", FakeFile(1, 1, 10, {1}), true},
      {"format -1", FakeFile(1, 1, -1, {1}), true},
      {"rows cut short", FakeFile(2, 2, 5, {1, 2, 3})},
      {"CIELab rows cut short", FakeFile(2, 2, 9, {1, 2, 3}), true},
      {"not the plug-in's format", std::vector<Byte>(64, 'x')},
      {"empty input", {}},
  };
  AddFake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TLKBitmap bitmap(2, 1, lk8g);
    params.BITSPERSAMPLE = 77;
    params.SAMPLESPERPIXEL = 77;
    EXPECT_TRUE(Read(c.Data, bitmap));
    EXPECT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(bitmap.GetPixelFormat(), lk8g);
    // Every refusal says why.
    EXPECT_FALSE(note.Get().empty());
    if (c.KeepsLayout) {
      EXPECT_EQ(params.BITSPERSAMPLE, 77);
      EXPECT_EQ(params.SAMPLESPERPIXEL, 77);
    }
  }
  TLKBitmap bitmap;
  // Type 4200 has no plug-in, so the read fails before any plug-in call.
  EXPECT_TRUE(Read(FakeFile(1, 1, 5, {1, 2, 3}), bitmap, false, {}, 4200)) << "no plug-in of that type";
}

TEST_F(ExtIO, ThumbnailRequestWithoutThumbnailReadsThePictureAfterAParametersPass) {
  AddFake();
  TLKBitmap bitmap;
  params.SetGetThumbnail(true);
  EXPECT_FALSE(Read(FakeFile(1, 1, 5, {1, 2, 3}), bitmap, false, std::vector<Byte>(7, 0)));
  // Without an EXIF thumbnail, a parameters pass runs first (read(-1)), then a full read of page
  // 0, and GETTHUMBNAIL stays set.
  EXPECT_EQ(Log(), "init(0) callbacks wantexif read(-1) fin init(0) callbacks wantexif read(0) fin");
  EXPECT_TRUE(params.GETTHUMBNAIL);
  ASSERT_EQ(bitmap.GetWidth(), 1);
  EXPECT_EQ(PixelRow(bitmap, 0, 3), (std::vector<Byte>{3, 2, 1}));
}

TEST_F(ExtIO, AThumbnailInTheInputsExifEndsTheReadAfterTheParametersPass) {
  AddFake();
  TLKBitmap bitmap;
  params.SetGetThumbnail(true);
  const std::vector<Byte> file = FakeFile(1, 1, 5, {1, 2, 3}, kWantExif, ExifTiff(300, 2));
  // The EXIF's first page becomes the picture and only the parameters pass runs. Pixel (2, 1) is
  // (50*2, 70*1, 9) = (100, 70, 9).
  EXPECT_FALSE(Read(file, bitmap, false, std::vector<Byte>(50, 'I')));
  EXPECT_EQ(Log(), "init(0) callbacks wantexif read(-1) fin");
  EXPECT_TRUE(params.GETTHUMBNAIL);
  ASSERT_EQ(bitmap.GetWidth(), 4);
  ASSERT_EQ(bitmap.GetHeight(), 3);
  const TRGB c = bitmap.GetPixels_lk24RGB(2, 1);
  EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{100, 70, 9}));
}

TEST_F(ExtIO, ExifOfTheInputIsReadWhenThePluginAsksForIt) {
  struct Case {
    const char* What;
    int32_t Options;
    std::vector<Byte> Between;
    bool HasExif;
    Integer Dpi;
  } const cases[] = {
      {"pixels per inch", kWantExif, ExifTiff(300, 2), true, 300},
      {"pixels per centimetre", kWantExif, ExifTiff(118, 3), true, 299},
      {"not asked for", 0, ExifTiff(300, 2), false, 11},
      {"none there", kWantExif, std::vector<Byte>(30, 0), false, 11},
  };
  AddFake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TIOParamsVals fresh;
    // params is reset from a default record for each case, so EXIF from an earlier case cannot
    // carry over.
    params.Assign(&fresh);
    params.SetDpiX(11);
    params.SetDpiY(11);
    TLKBitmap bitmap;
    EXPECT_FALSE(Read(FakeFile(1, 1, 5, {1, 2, 3}, c.Options, c.Between), bitmap, false, std::vector<Byte>(9, 0)));
    EXPECT_EQ(params.EXIF_HASEXIF, c.HasExif);
    EXPECT_EQ(params.EXIF_MAKE, c.HasExif ? "Velmoran Optics" : "");
    EXPECT_EQ(params.DPIX, c.Dpi);
    EXPECT_EQ(params.DPIY, c.Dpi);
    ASSERT_EQ(bitmap.GetWidth(), 1) << "the picture is read after the metadata";
    EXPECT_EQ(PixelRow(bitmap, 0, 3), (std::vector<Byte>{3, 2, 1}));
  }
}

// ---------------------------------------------------------------------------
// Parameter and progress callbacks

TEST_F(ExtIO, ParameterValuesAreCutToTheBufferSize) {
  // The tests read the file name back from TIFF_DOCUMENTNAME. Values are cut to 4095 bytes, and a
  // two-byte UTF-8 character that would straddle the limit is dropped whole: 4094 'a's plus é need
  // 4096 bytes, so only the 4094 'a's come through.
  const String a4095(4095, 'a'), a4094(4094, 'a');
  struct Case {
    const char* What;
    String FileName, Seen;
  } const cases[] = {
      {"short", "pic.fkp", "pic.fkp"},
      {"empty", "", ""},
      {"fits exactly", a4095, a4095},
      {"one byte too long", a4095 + "b", a4095},
      {"far too long", String(100000, 'a'), a4095},
      {"no split character", a4094 + "\xC3\xA9", a4094},
  };
  AddFake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TLKBitmap bitmap;
    params.FILENAME = c.FileName;
    params.TIFF_DOCUMENTNAME = "untouched";
    EXPECT_FALSE(Read(FakeFile(1, 1, 1, {0}), bitmap));
    EXPECT_EQ(params.TIFF_DOCUMENTNAME, c.Seen);
  }
}

TEST_F(ExtIO, AThrowingProgressEventDoesNotLeaveTheCallback) {
  AddFake();
  TMemoryStream s;
  ExtFill(s, {}, FakeFile(1, 1, 5, {1, 2, 3}));
  TLKBitmap bitmap;
  params.FILETYPE = 4096;
  // The flag starts true. A progress event that throws must not escape into the plug-in: the read
  // still completes, clears the flag and fills the bitmap.
  std::atomic<bool> abort{true};
  TProgressRec progress;
  progress.AbortFlag = &abort;
  progress.OnProgress = [](TObject*, Integer) { throw Exception("stop"); };
  LKExtIOPluginRead(s, bitmap, params, progress, false);
  EXPECT_FALSE(abort);
  EXPECT_EQ(bitmap.GetWidth(), 1);
}

// ---------------------------------------------------------------------------
// Probe

TEST_F(ExtIO, ProbeRecognisesTheFormatFromTheStreamPositionWithoutARecord) {
  AddFake();
  struct Case {
    const char* What;
    std::vector<Byte> Prefix, Data;
    bool Is;
  } const cases[] = {
      {"at the start", {}, FakeFile(1, 1, 5, {1, 2, 3}), true},
      {"after other bytes", std::vector<Byte>(33, 'L'), FakeFile(1, 1, 5, {1, 2, 3}), true},
      {"other bytes", {}, std::vector<Byte>(40, 'L'), false},
      {"too short", {}, {'L', 'K', 'X', 'F'}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TMemoryStream s;
    ExtFill(s, c.Prefix, c.Data);
    ClearLog();
    // The probe works from the stream position and needs no parameter record. The 4 magic bytes
    // alone are too short to be accepted.
    EXPECT_EQ(LKExtIOPluginTry(s, 4096), c.Is);
    // The parameter getter answers an empty text when there is no record.
    EXPECT_EQ(Log(), "init(0) callbacks try[] fin");
  }
  TMemoryStream s;
  ExtFill(s, {}, FakeFile(1, 1, 5, {1, 2, 3}));
  // Type 4300 was never registered, so the probe answers false.
  EXPECT_FALSE(LKExtIOPluginTry(s, 4300));
}

// A file that only a plug-in reads holds one picture, found by its content
// whatever its name says.
TEST_F(ExtIO, AFileOnlyAPluginReadsCountsOneFrame) {
  AddFake();
  const fs::path dir = fs::path(testing::TempDir()) / ("lkxframes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<Byte> data = FakeFile(1, 1, 5, {1, 2, 3});
  // Both files are recognised by content, one with the plug-in's extension and one with an
  // unrelated one.
  for (const char* name : {"one.fkp", "one.dat"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    {
      // The inner block closes the file before it is counted.
      std::ofstream f(file, std::ios::binary);
      f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    EXPECT_EQ(LKGetFileFramesCount(file.string()), 1);
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Write bridge

TEST_F(ExtIO, WriteHandsTheRowsOverInTheExchangeLayout) {
  struct Case {
    const char* What;
    TLKPixelFormat Pf;
    Integer W;
    std::vector<Byte> Stored0, Stored1, Sent;
  } const cases[] = {
      {"24-bit", lk24RGB, 2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
      {"1-bit", lk1g, 9, {0xA5, 0x80}, {0x5A, 0x00}, {0xA5, 0x80, 0x5A, 0x00}},
      {"48-bit", lk48RGB, 1, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11}},
  };
  AddFake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TLKBitmap bitmap(c.W, 2, c.Pf);
    std::memcpy(bitmap.GetScanLine(0), c.Stored0.data(), c.Stored0.size());
    std::memcpy(bitmap.GetScanLine(1), c.Stored1.data(), c.Stored1.size());
    TMemoryStream s;
    // The existing 4 bytes must stay in front: the plug-in writes after them.
    s.Write("head", 4);
    params.FILETYPE = 4096;
    // The flag starts true and must be cleared by a successful write.
    std::atomic<bool> abort{true};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    // The plug-in's progress reaches the caller's hook with its sender.
    std::vector<std::pair<TObject*, Integer>> reports;
    progress.Sender = &sender;
    progress.OnProgress = [&reports](TObject* Sender, Integer Percent) { reports.emplace_back(Sender, Percent); };
    ClearLog();
    LKExtIOPluginWrite(s, bitmap, params, progress);
    EXPECT_FALSE(abort);
    EXPECT_EQ(reports, (std::vector<std::pair<TObject*, Integer>>{{&sender, 50}}));
    // The log shows four set calls, then a write naming the width, height 2 and the pixel format's
    // own value, which also becomes the format code in the written header.
    EXPECT_EQ(Log(), "init(0) callbacks set(0) set(1) set(2) set(4) write(" + std::to_string(c.W) + ",2," +
                         std::to_string(int(c.Pf)) + ") fin");
    std::vector<Byte> expected = {'h', 'e', 'a', 'd'};
    const std::vector<Byte> file = FakeFile(c.W, 2, c.Pf, c.Sent);
    expected.insert(expected.end(), file.begin(), file.end());
    EXPECT_EQ(ExtBytes(s), expected);

    // And back through the read bridge to the same picture.
    TLKBitmap back;
    // A native read brings 48-bit back as 48-bit, so each case must round-trip to its stored
    // bytes.
    params.ISNATIVEPIXELFORMAT = true;
    EXPECT_FALSE(Read(file, back));
    ASSERT_EQ(back.GetPixelFormat(), c.Pf);
    EXPECT_EQ(PixelRow(back, 0, c.Stored0.size()), c.Stored0);
    EXPECT_EQ(PixelRow(back, 1, c.Stored1.size()), c.Stored1);
  }
}

TEST_F(ExtIO, WriteRefusesWhatItCannotHandOver) {
  AddFake();
  TLKBitmap palette(2, 2, lk8p), empty;
  struct Case {
    const char* What;
    TLKBitmap* Bitmap;
    Integer Type;
  } const cases[] = {{"palette picture", &palette, 4096}, {"empty picture", &empty, 4096}, {"no plug-in", &palette, 4300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TMemoryStream s;
    params.FILETYPE = c.Type;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    ClearLog();
    LKExtIOPluginWrite(s, *c.Bitmap, params, progress);
    EXPECT_TRUE(abort);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(Log(), "");
  }
}

TEST_F(ExtIO, FailedReadsAndWritesSayWhy) {
  AddFake();
  TLKBitmap bitmap;
  EXPECT_TRUE(Read(FakeFile(1, 1, 5, {1, 2, 3}, kNoRows), bitmap));
  // A read that produces no rows and a read of an unknown type each leave their own reason in the
  // note.
  EXPECT_NE(note.Get().find("no picture came back"), String::npos) << note.Get();
  EXPECT_TRUE(Read(FakeFile(1, 1, 5, {1, 2, 3}), bitmap, false, {}, 4200));
  EXPECT_NE(note.Get().find("no plug-in reads file type 4200"), String::npos) << note.Get();

  TLKBitmap palette(2, 2, lk8p);
  // Writes Picture into Target as file type Type; whether that failed, and why.
  auto write = [this](TStream& Target, TLKBitmap& Picture, Integer Type, TLKAbortNote& Reason) {
    params.FILETYPE = Type;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    progress.AbortNote = &Reason;
    LKExtIOPluginWrite(Target, Picture, params, progress);
    return abort.load();
  };
  for (Integer type : {4096, 4300}) {
    TMemoryStream s;
    TLKAbortNote reason;
    EXPECT_TRUE(write(s, palette, type, reason));
    // Each refused write gives a reason starting with "plug-in: ", both for a palette picture and
    // for an unknown type.
    EXPECT_EQ(reason.Get().rfind("plug-in: ", 0), 0u) << reason.Get();
  }
  // A target that takes no bytes: the plug-in wrote nothing.
  TLKBitmap picture(1, 1, lk24RGB);
  const Byte none = 0;
  // A memory stream over zero bytes accepts no writes.
  TLKMemStream target(&none, 0);
  TLKAbortNote reason;
  EXPECT_TRUE(write(target, picture, 4096, reason));
  EXPECT_NE(reason.Get().find("wrote nothing"), String::npos) << reason.Get();
}

// ---------------------------------------------------------------------------
// Lock

TEST_F(ExtIO, FormatsWithoutTheThreadSafeFlagRunOneInstanceAtATime) {
  AddFake();
  struct Case {
    Integer Type;
    bool Serialised;
  } const cases[] = {{4096, true}, {4097, false}};
  const std::vector<Byte> file = FakeFile(1, 1, 5, {1, 2, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    // While the first read is inside the plug-in (in its progress event), a
    // second read of the same format starts on another thread.
    std::future<void> second;
    bool finishedMeanwhile = false;
    auto readOnOtherThread = [&] {
      TMemoryStream s;
      ExtFill(s, {}, file);
      TLKBitmap b;
      TIOParamsVals p;
      p.FILETYPE = c.Type;
      TProgressRec progress;
      LKExtIOPluginRead(s, b, p, progress, false);
    };
    TMemoryStream s;
    ExtFill(s, {}, file);
    TLKBitmap bitmap;
    params.FILETYPE = c.Type;
    TProgressRec progress;
    progress.OnProgress = [&](TObject*, Integer Percent) {
      // Only the first report of 10 starts the second read. The second read has no progress hook,
      // so it cannot start a third.
      if (Percent != 10 || second.valid()) return;
      second = std::async(std::launch::async, readOnOtherThread);
      // A serialised second read cannot finish before this one leaves the
      // plug-in, so a short wait tells; an unserialised one finishes.
      const auto wait = c.Serialised ? std::chrono::milliseconds(100) : std::chrono::seconds(30);
      finishedMeanwhile = second.wait_for(wait) == std::future_status::ready;
    };
    LKExtIOPluginRead(s, bitmap, params, progress, false);
    // The second read must have been started, and get waits for it before the next case reuses the
    // captured variables.
    ASSERT_TRUE(second.valid());
    second.get();
    EXPECT_EQ(finishedMeanwhile, !c.Serialised);
  }
}

// The eight host callbacks on a context of their own: byte access counted
// from the stream position at entry, progress through the context's event,
// and the keyword callbacks only where the context has a parameter record.
TEST(ExtIOCallBacks, EachCallBackWorksOnItsContext) {
  TMemoryStream stream;
  stream.Write("0123456789", 10);
  TObject sender;
  TObject* seenSender = nullptr;
  Integer seenPercent = -1;
  TIOParamsVals params;
  params.SetProperty("TIFF_DOCUMENTNAME", "page one");
  TLKExtIOContext c;
  c.OnProgress = [&](TObject* Sender, Integer Percent) {
    seenSender = Sender;
    seenPercent = Percent;
  };
  c.Sender = &sender;
  c.Stream = &stream;
  c.Params = &params;
  // With base 3 and position 3, the plug-in sees the stream as starting at byte 3: size 10 - 3 = 7
  // and position 0.
  c.Base = 3;
  stream.SetPosition(3);

  LKExtIOProgressCallBack(42, &c);
  EXPECT_EQ(seenSender, &sender);
  EXPECT_EQ(seenPercent, 42);

  EXPECT_EQ(LKExtIOSizeCallBack(&c), 7);
  EXPECT_EQ(LKExtIOGetPosCallBack(&c), 0);
  char buf[8] = {};
  EXPECT_EQ(LKExtIOReadCallBack(buf, 4, &c), 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(LKExtIOGetPosCallBack(&c), 4);
  // Position 5 from the base is stream position 8.
  LKExtIOSetPosCallBack(5, &c);
  EXPECT_EQ(stream.Position(), 8);
  // From position 8 only 2 of the 10 bytes remain.
  EXPECT_EQ(LKExtIOReadCallBack(buf, 8, &c), 2);  // up to Count, as many as there are
  // Writing at byte 10 grows the stream to 12 bytes, so the size seen is 12 - 3 = 9, and Written
  // counts the 2 bytes.
  EXPECT_EQ(LKExtIOWriteCallBack("ab", 2, &c), 2);
  EXPECT_EQ(LKExtIOSizeCallBack(&c), 9);
  EXPECT_EQ(c.Written, 2);
  LKExtIOSetPosCallBack(-4, &c);  // no place before the plug-in's start
  EXPECT_EQ(stream.Position(), 3);

  // The getter writes the value into a buffer of LKX_PARAM_BUFFER_SIZE bytes with a terminating
  // zero.
  std::vector<char> dest(LKX_PARAM_BUFFER_SIZE, 'X');
  LKExtIOGetParamCallBack("TIFF_DOCUMENTNAME", dest.data(), &c);
  EXPECT_STREQ(dest.data(), "page one");
  LKExtIOSetParamCallBack("TIFF_DOCUMENTNAME", "page two", &c);
  EXPECT_EQ(params.GetProperty("TIFF_DOCUMENTNAME"), "page two");

  // A probe's context has no event and no record.
  TLKExtIOContext probe;
  probe.Stream = &stream;
  // The probe context has no event, so this report reaches nothing and seenPercent stays 42.
  LKExtIOProgressCallBack(10, &probe);
  std::fill(dest.begin(), dest.end(), 'X');
  LKExtIOGetParamCallBack("TIFF_DOCUMENTNAME", dest.data(), &probe);
  EXPECT_STREQ(dest.data(), "");
  LKExtIOSetParamCallBack("TIFF_DOCUMENTNAME", "probe", &probe);
  EXPECT_EQ(params.GetProperty("TIFF_DOCUMENTNAME"), "page two");
  EXPECT_EQ(seenPercent, 42);

  // The stop test answers the caller's abort flag; without one, never stop.
  std::atomic<bool> aborted{false};
  c.AbortFlag = &aborted;
  EXPECT_EQ(LKExtIOStopTestCallBack(&c), 0);
  aborted = true;
  EXPECT_EQ(LKExtIOStopTestCallBack(&c), 1);
  EXPECT_EQ(LKExtIOStopTestCallBack(&probe), 0);
  // A null context also reads as "do not stop".
  EXPECT_EQ(LKExtIOStopTestCallBack(nullptr), 0);
}

}  // namespace
