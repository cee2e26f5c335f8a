// Metafiles through the format rows: every load road finds them (by name,
// by content, by type, from a stream, in the parameters).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/lkbitmap.h"
#include "io/lkdetect.h"
#include "io/lkformatrow.h"
#include "io/lkmetafile.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "tests/common/metafile_kit.h"
#include "tests/io/io_kit.h"

using namespace iokit;
using namespace mfkit;

namespace {

// An enhanced metafile of 40 x 30 pixels: a red rectangle from (10, 5) to
// (30, 25) with no pen.
std::string RedEmf() {
  Emf e;
  e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});  // brush 1: solid red
  e.Rec(37, {1});
  e.Rec(37, {0x80000008u});  // the null pen
  e.Rec(43, {10, 5, 30, 25});
  return e.Bytes(40, 30);
}

// A 16-bit metafile of 40 x 30 units at 96 per inch: a blue rectangle from
// (10, 5) to (30, 25) with no pen.
std::string BlueWmf() {
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {30, 40});
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(0, 0, 255)}) + Le16({0}));  // brush: solid blue
  w.Rec(0x012D, {0});
  w.Rec(0x02FA, {5, 0, 0, 0, 0});  // pen: none
  w.Rec(0x012D, {1});
  w.Rec(0x041B, {25, 30, 5, 10});  // bottom, right, top, left
  return w.Bytes(40, 30);
}

TRGB At(TLKBitmap& B, Integer X, Integer Y) { return static_cast<TRGB*>(B.GetScanLine(Y))[X]; }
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
      EXPECT_EQ(At(b, 20, 15), k.Fill);
      EXPECT_EQ(At(b, 2, 2), white);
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

}  // namespace
