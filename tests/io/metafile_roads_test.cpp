// Metafiles through the format rows: every load road finds them (by name,
// by content, by type, from a stream, in the parameters), the frame limit
// of pictures drawn at their own size, hostile files of both kinds, each
// refused or drawn within a second and 100 MB, and every road failing with
// its reason when the player's module is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/built_kit.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkdetect.h"
#include "io/lkformatrow.h"
#include "io/lkmetafile.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "tests/common/metafile_kit.h"
#include "common/peak_kit.h"
#include "tests/io/io_kit.h"

using namespace iokit;
using namespace mfkit;

namespace {

TRGB RoadPixel(TLKBitmap& B, Integer X, Integer Y) { return static_cast<TRGB*>(B.GetScanLine(Y))[X]; }
Byte AlphaAt(TLKBitmap& B, Integer X, Integer Y) {
  return static_cast<Byte*>(B.GetAlphaChannel()->GetScanLine(Y))[X];
}

struct MetafileRoads : ::testing::Test {
  TempDir dir;
  TLumerakIO io;
};

// Each road reaches both kinds through their rows: the rectangle drawn over
// the background, the blank parts transparent, the type of the row.
TEST_F(MetafileRoads, EveryLoadRoadDrawsBothKinds) {
  struct Kind {
    const char* Ext;
    std::string Bytes;
    TRGB Fill;
    Integer Type;
  };
  const TRGB white{255, 255, 255};
  const Kind kinds[] = {{"emf", RedEmf(), TRGB{0, 0, 255}, lkftEMF}, {"wmf", BlueWmf(), TRGB{255, 0, 0}, lkftWMF}};
  struct Road {
    const char* Name;
    std::function<void(TLumerakIO&, const String& File, Integer Type)> Load;
    bool Named;  // the file keeps the metafile's extension
  };
  const Road roads[] = {
      {"LoadFromFile", [](TLumerakIO& IO, const String& F, Integer) { IO.LoadFromFile(F); }, true},
      {"LoadFromFileAuto, found by content",
       [](TLumerakIO& IO, const String& F, Integer) { IO.LoadFromFileAuto(F); }, false},
      {"LoadFromFileFormat", [](TLumerakIO& IO, const String& F, Integer T) { IO.LoadFromFileFormat(F, T); }, false},
      {"LoadFromStream",
       [](TLumerakIO& IO, const String& F, Integer) {
         TFileStream s(F, fmOpenRead);
         IO.LoadFromStream(&s);
       },
       false},
  };
  for (const Kind& k : kinds)
    for (const Road& r : roads) {
      SCOPED_TRACE(std::string(k.Ext) + ", " + r.Name);
      const String file = dir.File(std::string("m.") + (r.Named ? k.Ext : "dat"));
      WriteAll(file, k.Bytes);
      io.SetReBackground(0x00FFFFFF);
      r.Load(io, file, k.Type);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      TLKBitmap& b = *io.GetLKBitmap();
      ASSERT_EQ(b.GetWidth(), 40);
      ASSERT_EQ(b.GetHeight(), 30);
      EXPECT_EQ(RoadPixel(b, 20, 15), k.Fill);
      EXPECT_EQ(RoadPixel(b, 2, 2), white);
      ASSERT_TRUE(b.GetHasAlphaChannel());
      EXPECT_EQ(AlphaAt(b, 20, 15), 255);
      EXPECT_EQ(AlphaAt(b, 2, 2), 0);
      EXPECT_EQ(io.GetIOParams()->FILETYPE, k.Type);
      EXPECT_EQ(io.GetIOParams()->DPIX, gDefaultDPIX);
    }
}

TEST_F(MetafileRoads, ParametersAndDetectionComeFromTheRows) {
  const String emf = dir.File("p.bin"), wmf = dir.File("q.bin");
  WriteAll(emf, RedEmf());
  WriteAll(wmf, BlueWmf());
  EXPECT_EQ(FindFileFormat(emf, false), lkftEMF);
  EXPECT_EQ(FindFileFormat(wmf, false), lkftWMF);
  const String named = dir.File("p.emf");
  WriteAll(named, RedEmf());
  io.ParamsFromFile(named);
  EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftEMF);
  EXPECT_EQ(io.GetIOParams()->WIDTH, 40);
  EXPECT_EQ(io.GetIOParams()->HEIGHT, 30);
}

// A frame far larger than a desktop's picture is drawn scaled down to the
// frame limit at its own size, keeping its proportions; a size asked for
// keeps the 16000 limit.
TEST_F(MetafileRoads, HugeFramesAreDrawnWithinTheFrameLimit) {
  mfkit::Wmf w;
  const std::string bytes = w.Bytes(20000, 10000);
  const String file = dir.File("huge.wmf");
  WriteAll(file, bytes);
  EXPECT_EQ(LKMetafileFrameLimit(), 8192);
  io.ParamsFromFile(file);
  EXPECT_EQ(io.GetIOParams()->WIDTH, 8192);
  EXPECT_EQ(io.GetIOParams()->HEIGHT, 4096);
  LKSetMetafileFrameLimit(1000);
  io.LoadFromFile(file);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 1000);
  EXPECT_EQ(io.GetLKBitmap()->GetHeight(), 500);
  io.ImportMetafile(file, 2000, -1, false);
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 2000);
  LKSetMetafileFrameLimit(0);
  EXPECT_EQ(LKMetafileFrameLimit(), 8192);
}

// ---------------------------------------------------------------------------
// Hostile files

// A run-coded 8-bit bitmap of Side x Side pixels held in two bytes: the end
// of the bitmap, every pixel left at colour 0 (green).
std::string RunCodedDib(int Side) {
  return Le32({40, Cardinal(Side), Cardinal(Side)}) + Le16({1, 8}) + Le32({1, 2, 0, 0, 1, 0}) +
         Le32({0x00C000}) + std::string("\0\1", 2);
}

// An enhanced pattern brush of the bitmap Dib (a header and one colour).
std::string EmfPatternBrush(Cardinal Handle, const std::string& Dib) {
  const Cardinal fixed = 8 + 24, info = 44;
  return Le32({Handle, 0, fixed, info, fixed + info, Cardinal(Dib.size() - info)}) + Dib;
}

// An enhanced MASKBLT of Dib (44 bytes of header) into (X, Y, Cx, Cy) with
// no mask.
std::string EmfMaskBlt(int X, int Y, int Cx, int Cy, const std::string& Dib) {
  const Cardinal fixed = 8 + 120, info = 44;
  return Le32({0, 0, 0, 0, Cardinal(X), Cardinal(Y), Cardinal(Cx), Cardinal(Cy), 0x00CC0020, 0, 0}) +
         Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) +
         Le32({0, 0, fixed, info, fixed + info, Cardinal(Dib.size() - info), 0, 0, 0, 0, 0, 0, 0}) + Dib;
}

TEST_F(MetafileRoads, HostileFilesAreRefusedOrDrawnCheaply) {
  LKSetAllocationLimit(0);
  // A program may set the frame limit; with the default, a picture of 8192
  // square with its alpha channel alone takes a quarter of a gigabyte.
  LKSetMetafileFrameLimit(2048);
  const std::string huge = RunCodedDib(8192);
  struct Case {
    const char* Name;
    const char* Ext;
    std::string Bytes;
    bool Refused;
  };
  std::vector<Case> cases;
  {
    Emf e;  // text in a font whose escapement is the most negative value
    e.Rec(82, EmfFont(1, -12, INT_MIN, 400, u"Sans"));
    e.Rec(37, {1});
    e.Rec(84, EmfText(5, 5, u"x"));
    cases.push_back({"font escapement INT_MIN", "emf", e.Bytes(40, 30), false});
  }
  {
    mfkit::Wmf w;
    w.Rec(0x02FB, WmfFont(-12, -32768, 400, "Sans"));
    w.Rec(0x012D, {0});
    w.Rec(0x0521, Le16({1}) + std::string("x\0", 2) + Le16({5, 5}));
    cases.push_back({"16-bit font escapement -32768", "wmf", w.Bytes(40, 30), false});
  }
  {
    Emf e;  // sixteen pattern brushes of 8192 square, each filling the page
    for (Cardinal i = 1; i <= 16; ++i) {
      e.Rec(94, EmfPatternBrush(i, huge));
      e.Rec(37, {i});
      e.Rec(43, {0, 0, 40, 30});
    }
    cases.push_back({"EMF pattern brushes of 8192 square", "emf", e.Bytes(40, 30), false});
  }
  {
    mfkit::Wmf w;
    for (int i = 0; i < 16; ++i) {
      w.Rec(0x0142, Le16({3, 0}) + huge);
      w.Rec(0x012D, {0});
      w.Rec(0x041B, {30, 40, 0, 0});
      w.Rec(0x01F0, {0});
    }
    cases.push_back({"WMF pattern brushes of 8192 square", "wmf", w.Bytes(40, 30), false});
  }
  {
    Emf e;  // thirty blits of a bitmap of 8192 square into a corner
    for (int i = 0; i < 30; ++i) e.Rec(81, EmfStretchDib(4, 4, 16, 16, huge, 8192, 8192));
    cases.push_back({"EMF blits of 8192 square", "emf", e.Bytes(40, 30), false});
  }
  {
    mfkit::Wmf w;
    for (int i = 0; i < 40; ++i)
      w.Rec(0x0B41, Le32({0x00CC0020}) + Le16({8192, 8192, 0, 0, 16, 16, 4, 4}) + huge);
    cases.push_back({"WMF blits of 8192 square", "wmf", w.Bytes(40, 30), false});
  }
  {
    Emf e;  // a masked blit needs the whole bitmap: more than the page may cost
    e.Rec(98, EmfMaskBlt(0, 0, 40, 30, huge));
    cases.push_back({"EMF masked blit of 8192 square", "emf", e.Bytes(40, 30), true});
  }
  {
    Emf e;  // 108 bytes stating a frame of 30000 square
    cases.push_back({"EMF frame of 30000 square", "emf", e.Bytes(30000, 30000), false});
  }
  {
    mfkit::Wmf w;
    cases.push_back({"WMF frame of 30000 square", "wmf", w.Bytes(30000, 30000, 96), false});
  }
  const std::string emf = RedEmf(), wmf = BlueWmf();
  cases.push_back({"EMF cut short", "emf", emf.substr(0, emf.size() - 20), true});
  cases.push_back({"EMF cut inside a record", "emf", emf.substr(0, emf.size() - 26), true});
  cases.push_back({"WMF cut short", "wmf", wmf.substr(0, wmf.size() - 6), true});
  cases.push_back({"WMF cut inside a record", "wmf", wmf.substr(0, wmf.size() - 10), true});
  {
    Emf e;  // EMF+ drawing alone: the page stays blank
    e.Rec(70, Le32({16, 0x2B464D45u, 0x00014001u, 16, 4}));
    cases.push_back({"EMF+ records only", "emf", e.Bytes(40, 30), true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_LT(c.Bytes.size(), 4096u);
    const String file = dir.File(std::string("h.") + c.Ext);
    WriteAll(file, c.Bytes);
    TLKBitmap b;
    TLumerakIO reader(nullptr);
    reader.SetAttachedLKBitmap(&b);
    // Timed by this thread's processor time, so a busy machine does not fail it.
    const double start = peakkit::ThreadSeconds();
    const Int64 growth = peakkit::PeakGrowth([&] { reader.LoadFromFile(file); });
    const double seconds = peakkit::ThreadSeconds() - start;
    EXPECT_EQ(reader.GetAborted(), c.Refused) << reader.GetAbortReason();
    if (c.Refused) EXPECT_FALSE(reader.GetAbortReason().empty());
    // The thread sanitizer watches every access and keeps shadow memory
    // for every byte touched: its bounds are widened as TimeBound and
    // SanitizerShadow say. The other builds keep the plain ones.
    const bool tsan = peakkit::kThreadSanitizer;
    EXPECT_LT(seconds, tsan ? peakkit::TimeBound(1.0) : 1.0);
    EXPECT_LT(growth, peakkit::MemoryBound(Int64{100} << 20));
  }
  LKSetMetafileFrameLimit(0);
}

// A metafile drawn at its own size, the frame limit's square, takes its
// picture and one playback buffer that gives its pages back as the picture
// is made from it: the peak stays near the picture's own size, alpha
// channel or not (the two buffers whole together took twice as much).
TEST_F(MetafileRoads, DrawingAtTheFrameLimitTakesLittleBeyondThePicture) {
  LKSetAllocationLimit(0);
  LKSetMetafileFrameLimit(4096);
  Emf e;  // 108 bytes stating a frame of 30000 square
  const String file = dir.File("square.emf");
  WriteAll(file, e.Bytes(30000, 30000));
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
    TLKBitmap b;
    TLumerakIO reader(nullptr);
    reader.SetAttachedLKBitmap(&b);
    const Int64 growth = peakkit::PeakGrowth([&] { reader.ImportMetafile(file, -1, -1, alpha); });
    ASSERT_FALSE(reader.GetAborted()) << reader.GetAbortReason();
    ASSERT_GT(b.GetWidth(), 4000);
    ASSERT_GT(b.GetHeight(), 4000);
    EXPECT_EQ(b.GetHasAlphaChannel(), alpha);
    const Int64 picture = LKPictureBytes(b.GetWidth(), b.GetHeight(), alpha ? 32 : 24);
    const Int64 playback = Int64(b.GetWidth()) * b.GetHeight() * 4;
    EXPECT_LT(growth, picture * 3 / 2 + peakkit::SanitizerShadow(picture + playback));
  }
  LKSetMetafileFrameLimit(0);
}

// A few bytes declaring a frame of about a million pixels square, drawing
// nothing or one small rectangle: the picture is the frame limit's square,
// the ground and blank wherever nothing was drawn, the rectangle where the
// records put it. Only the part the records reach is played into pixels, so
// such a file costs its picture and little more: 8192 square took 6 to 7 s
// of processor time and 350 MB (the playback buffer filled twice over the
// whole frame, both passes converted).
TEST_F(MetafileRoads, HugeFramesDrawingLittleCostTheirPictureAlone) {
  LKSetAllocationLimit(0);
  LKSetMetafileFrameLimit(0);  // the default
  ASSERT_EQ(LKMetafileFrameLimit(), 8192);
  struct Kind {
    const char* Name;
    const char* Ext;
    std::string Bytes;
    bool Drawn;
    Integer W, H;          // of the picture
    Integer RectX, RectY;  // a pixel inside the rectangle
  };
  std::vector<Kind> kinds;
  for (const bool drawn : {false, true}) {
    Emf e;  // a header and the end record: 108 bytes
    if (drawn) {
      e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});
      e.Rec(37, {1});
      e.Rec(37, {0x80000008u});  // the null pen
      e.Rec(43, {500000, 600000, 510000, 610000});
    }
    // The frame: 999 758 by 1 000 993 device pixels, taken to 8181 x 8192.
    kinds.push_back({drawn ? "EMF, a rectangle" : "EMF, empty", "emf", e.Bytes(1000000, 1000000), drawn, 8181, 8192,
                     4132, 4951});
    mfkit::Wmf w;  // placeable bounds of 32767 units at 3 an inch: 1 048 544 pixels
    w.Rec(0x020C, {32767, 32767});  // the window
    if (drawn) {
      w.Rec(0x02FC, Le16({0}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));
      w.Rec(0x012D, {0});
      w.Rec(0x02FA, {5, 0, 0, 0, 0});
      w.Rec(0x012D, {1});
      w.Rec(0x041B, {20500, 10500, 20000, 10000});
    }
    kinds.push_back({drawn ? "WMF, a rectangle" : "WMF, empty", "wmf", w.Bytes(32767, 32767, 3), drawn, 8192, 8192,
                     2563, 5063});
  }
  struct Road {
    const char* Name;
    std::function<void(TLumerakIO&, const String&)> Load;
  };
  const Road roads[] = {
      {"ImportMetafile", [](TLumerakIO& IO, const String& F) { IO.ImportMetafile(F, -1, -1, true); }},
      {"LoadFromFile", [](TLumerakIO& IO, const String& F) { IO.LoadFromFile(F); }},
  };
  for (const Kind& k : kinds)
    for (const Road& r : roads) {
      SCOPED_TRACE(std::string(k.Name) + ", " + r.Name);
      if (!k.Drawn) EXPECT_EQ(k.Bytes.size(), k.Ext == std::string("emf") ? 108u : 56u);
      const String file = dir.File(std::string("claim.") + k.Ext);
      WriteAll(file, k.Bytes);
      TLKBitmap b;
      TLumerakIO reader(nullptr);
      reader.SetAttachedLKBitmap(&b);
      reader.SetReBackground(0x00FFFFFF);
      const double start = peakkit::ThreadUserSeconds();
      const Int64 growth = peakkit::PeakGrowth([&] { r.Load(reader, file); });
      const double seconds = peakkit::ThreadUserSeconds() - start;
      ASSERT_FALSE(reader.GetAborted()) << reader.GetAbortReason();
      ASSERT_EQ(b.GetWidth(), k.W);
      ASSERT_EQ(b.GetHeight(), k.H);
      ASSERT_TRUE(b.GetHasAlphaChannel());
      const TRGB white{255, 255, 255}, red{0, 0, 255};
      for (const auto& [x, y] : {std::pair{0, 0}, {k.W - 1, k.H - 1}, {k.W - 1, 0}, {0, k.H / 2}, {k.W / 2, k.H / 2}}) {
        EXPECT_EQ(RoadPixel(b, x, y), white) << x << "," << y;
        EXPECT_EQ(AlphaAt(b, x, y), 0) << x << "," << y;
      }
      if (k.Drawn) {
        EXPECT_EQ(RoadPixel(b, k.RectX, k.RectY), red);
        EXPECT_EQ(AlphaAt(b, k.RectX, k.RectY), 255);
      }
      // The picture and its alpha channel, a few MB beside them; the
      // processor time of the work itself, without the system's faulting
      // the picture's pages in, which the memory bound holds.
      const Int64 picture = LKPictureBytes(k.W, k.H, 24) + LKPictureBytes(k.W, k.H, 8);
      EXPECT_LT(growth, peakkit::MemoryBound(picture + (Int64{24} << 20)) + peakkit::SanitizerShadow(picture));
      // Under the thread sanitizer the one pass that writes the picture's
      // background and alpha (268 MB) is itself watched byte by byte, which
      // on a loaded machine took it past the widened bound: it gets the
      // same share again for each of the two planes.
      EXPECT_LT(seconds, peakkit::kThreadSanitizer ? 3 * peakkit::TimeBound(0.6) : peakkit::TimeBound(0.6));
    }
}

// Files of EMF+ drawing that also carry the plain records are drawn from
// those.
TEST_F(MetafileRoads, EmfPlusFilesAreDrawnFromTheirPlainRecords) {
  Emf e;
  e.Rec(70, Le32({16, 0x2B464D45u, 0x00014001u, 16, 4}));
  e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});
  e.Rec(37, {1});
  e.Rec(37, {0x80000008u});
  e.Rec(43, {10, 5, 30, 25});
  e.Rec(70, Le32({16, 0x2B464D45u, 0x00004002u, 12, 0}));
  const String file = dir.File("plus.emf");
  WriteAll(file, e.Bytes(40, 30));
  io.SetReBackground(0x00FFFFFF);
  io.LoadFromFile(file);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(RoadPixel(*io.GetLKBitmap(), 20, 15), (TRGB{0, 0, 255}));
}

}  // namespace

// The helper draws on each road and prints the answers; where it was built
// the player's module lies beside the libraries, in a folder of copies of
// the program and the libraries alone it does not.
TEST(MetafileModule, EveryRoadDrawsWithTheModuleAndFailsWithItsNameWithout) {
#if !defined(LK_METAFILE_ABSENT_HELPER) || !defined(LK_METAFILE_ABSENT_LIBRARIES)
  GTEST_SKIP() << "the helper program is not built";
#else
  namespace fs = std::filesystem;
  auto run = [](const fs::path& Program, const fs::path& Folder) {
    const std::string Command = Program.string() + " " + Folder.string() + " 2>/dev/null";
    std::map<std::string, std::string> Lines;
    FILE* Out = popen(Command.c_str(), "r");
    if (!Out) return Lines;
    char Line[4096];
    while (std::fgets(Line, sizeof Line, Out)) {
      std::string L = Line;
      if (!L.empty() && L.back() == '\n') L.pop_back();
      Lines[L.substr(0, L.find(' '))] = L;
    }
    const int Status = pclose(Out);
    Lines["status"] = WIFEXITED(Status) ? std::to_string(WEXITSTATUS(Status)) : "crashed";
    return Lines;
  };
  iokit::TempDir Work;
  const fs::path Folder = Work.Path;

  auto drawn = run(LK_METAFILE_ABSENT_HELPER, Folder);
  EXPECT_EQ(drawn["status"], "0");
  EXPECT_EQ(drawn["play"], "play ok=1 centre=255,0,0 error=");
  EXPECT_EQ(drawn["emf"].rfind("emf aborted=0 centre=255,0,0 ", 0), 0u) << drawn["emf"];
  EXPECT_EQ(drawn["wmf"].rfind("wmf aborted=0 centre=0,0,255 ", 0), 0u) << drawn["wmf"];

  const fs::path Alone = Folder / "alone";
  fs::create_directory(Alone);
  fs::copy_file(LK_METAFILE_ABSENT_HELPER, Alone / "metafile_absent");
  std::stringstream Libraries(LK_METAFILE_ABSENT_LIBRARIES);
  for (std::string Library; std::getline(Libraries, Library, ':');)
    fs::copy_file(LKBuilt(Library.c_str()), Alone / Library);
  auto missing = run(Alone / "metafile_absent", Folder);
  ASSERT_EQ(missing["status"], "0") << "the program did not end normally";
  // Nothing drawn: the picture stays as it was (white), and each reason
  // names the module.
  const std::string Reason = "the metafile player cannot be loaded: ";
  EXPECT_EQ(missing["play"].rfind("play ok=0 centre=255,255,255 error=" + Reason, 0), 0u) << missing["play"];
  for (const char* Road : {"emf", "wmf"}) {
    EXPECT_EQ(missing[Road].rfind(std::string(Road) + " aborted=1 ", 0), 0u) << missing[Road];
    EXPECT_NE(missing[Road].find("reason=metafile: " + Reason), std::string::npos) << missing[Road];
  }
  for (const char* Road : {"play", "emf", "wmf"})
    EXPECT_NE(missing[Road].find("lkbackend_metafile.so"), std::string::npos) << missing[Road];
#endif
}
