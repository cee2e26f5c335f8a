// The I/O component's dispatch: what each road reports when the format is
// not there, the extension table of the saves, the registry road (with the
// default resolution and the alpha drop of every load), the parameter
// reads, the camera RAW road, the Save As road to JPEG through the real
// codec, the dialogs through a scripted stand-in and the resolution fixes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/lkbitmap.h"
#include "io/lkiodialogs.h"
#include "io/lkformatrow.h"
#include "io/lkfileformats.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "platform/graphics.h"
#include "tests/io/io_kit.h"

using namespace iokit;

namespace {

// ---------------------------------------------------------------------------
// A registered format that is not built in ("FAK", type 5000): its reader
// makes a 2 x 2 picture without resolution and notes whether the picture
// it was handed still had an alpha channel; its writer writes "REG"; its
// probe accepts streams starting with "FAK!".

constexpr Integer kFake = 5000;
// Set to true before each load in the resolution test, so reading false afterwards proves FakeRead
// ran and was handed a picture whose alpha channel was already dropped.
bool gReaderSawAlpha = false;
// Keeps the Preview flag of FakeRead's last call; the stream parameter read expects it true for
// the registered type, which is how a registry reader learns that only parameters are wanted.
bool gReaderPreview = false;
// When set, FakeRead throws before it touches the picture or the parameters, so the exception
// tests see a load that produced nothing.
bool gReaderThrows = false;
// Counts DispatchFakeWrite calls; the extension table test reports "registry" whenever this is
// non-zero, ahead of any built-in name recorded in gCalls.
int gRegistryWrites = 0;

// Throws first when asked to, then records the preview flag and the incoming alpha state, and only
// then replaces the picture with a 2 x 2 24-bit one. DPIX 0 and DPIY 1 are both below two, so both
// must be replaced by the defaults for the resolution test to pass. Progress 50 goes through the
// handler only if one is set.
void FakeRead(TStream&, TLKBitmap& B, TIOParamsVals& P, TProgressRec& Pr, bool Preview) {
  if (gReaderThrows) throw std::runtime_error("reader failed");
  gReaderPreview = Preview;
  gReaderSawAlpha = B.GetHasAlphaChannel();
  B.Allocate(2, 2, lk24RGB);
  P.WIDTH = 2;
  P.HEIGHT = 2;
  P.DPIX = 0;
  P.DPIY = 1;
  if (Pr.OnProgress) Pr.OnProgress(Pr.Sender, 50);
}

// The three bytes it writes are what the extension table test reads back from a.fak to show the
// registry writer produced the file.
void DispatchFakeWrite(TStream& S, TLKBitmap&, TIOParamsVals&, TProgressRec&) {
  ++gRegistryWrites;
  S.WriteBuffer("REG", 3);
}

// Reads four bytes and always seeks back to where it started, so a probe leaves the stream for the
// reader exactly where it found it. A short stream fails the length check before any comparison;
// the type argument is ignored.
bool FakeProbe(TStream& S, Integer) {
  const Int64 pos = S.Position();
  char b[4] = {};
  const bool ok = S.Read(b, 4) == 4 && std::string(b, 4) == "FAK!";
  S.Seek(pos, soBeginning);
  return ok;
}

// Passing false leaves ReadProc or WriteProc null, which is how the missing-format test gets a
// record that can neither read nor write. The probe is installed in every case, so content
// detection still finds such a record.
void RegisterFake(bool CanRead = true, bool CanWrite = true, const char* Exts = "FAK", Integer Type = kFake) {
  TLKFileFormatInfo info;
  info.FormatType = Type;
  info.FormatName = "Fake";
  info.ExtensionList = Exts;
  info.ReadProc = CanRead ? FakeRead : nullptr;
  info.WriteProc = CanWrite ? DispatchFakeWrite : nullptr;
  info.ProbeProc = FakeProbe;
  LKFileFormatAdd(info);
}

// Built-in codecs standing in: every reader and writer notes its name.
std::vector<std::string> gCalls;

// Clears both entries of every row first, so any type not named in the switch has neither reader
// nor writer while this table is in force. Each writer only appends its name to gCalls; the
// readers append a name and allocate a small picture so the load succeeds.
void NamingEntries(TLKFormatRow& R) {
  R.Read = nullptr;
  R.Write = nullptr;
  switch (R.Type) {
    case lkftJPEG:
      // A parameters-only job gets no allocation, which keeps the picture empty; both resolutions
      // are zeroed so the default fill after the load can be observed.
      R.Read = [](TLKFormatJob& J) {
        gCalls.push_back(J.ParamsOnly ? "jpeg params" : "jpeg read");
        if (!J.ParamsOnly) J.Bitmap->Allocate(2, 2, lk24RGB);
        J.Params.DPIX = J.Params.DPIY = 0;
      };
      R.Write = [](TLKFormatJob&) { gCalls.push_back("jpeg"); };
      break;
    case lkftTIFF: R.Write = [](TLKFormatJob&) { gCalls.push_back("tiff"); }; break;
    case lkftTGA: R.Write = [](TLKFormatJob&) { gCalls.push_back("tga"); }; break;
    case lkftJP2: R.Write = [](TLKFormatJob&) { gCalls.push_back("jp2"); }; break;
    case lkftJ2K: R.Write = [](TLKFormatJob&) { gCalls.push_back("j2k"); }; break;
    case lkftPXM: R.Write = [](TLKFormatJob&) { gCalls.push_back("pxm"); }; break;
    case lkftPNG: R.Write = [](TLKFormatJob&) { gCalls.push_back("png"); }; break;
    case lkftWBMP:
      // WBMP reads give a 1-bit gray picture, the only reader here that does not produce 24-bit
      // RGB.
      R.Read = [](TLKFormatJob& J) {
        gCalls.push_back("wbmp read");
        J.Bitmap->Allocate(2, 2, lk1g);
      };
      break;
    case lkftRAW:
      // Adds an alpha channel and reports 40 percent, so the RAW test can expect p40 before the
      // final p100 and the finish; DPI 0 again exercises the default fill.
      R.Read = [](TLKFormatJob& J) {
        gCalls.push_back("raw read");
        J.Bitmap->Allocate(2, 2, lk24RGB);
        J.Bitmap->GetAlphaChannel();
        J.Params.DPIX = J.Params.DPIY = 0;
        if (J.Progress.OnProgress) J.Progress.OnProgress(J.Progress.Sender, 40);
      };
      break;
    default: break;
  }
}

// The g-prefixed globals outlive a single test, so SetUp resets every one of them; each test also
// gets its own registry and dir members.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gReaderSawAlpha = false;
    gReaderPreview = false;
    gReaderThrows = false;
    gRegistryWrites = 0;
  }
  FreshRegistry registry;
  TempDir dir;
};

// A JPEG of a 16 x 8 gradient made by the library's own writer.
std::string DispatchJpeg() {
  // Fills a 16 x 8 RGB picture where each byte is x * 5 + y * 20 cut to a Byte, e.g. x 47 in row 7
  // gives 375, stored as 119. The bytes come from the real JPEG writer, and the save must not
  // abort.
  TLumerakIO io;
  TLKBitmap* b = io.GetLKBitmap();
  b->Allocate(16, 8, lk24RGB);
  for (Integer y = 0; y < 8; ++y) {
    auto* row = static_cast<Byte*>(b->GetScanLine(y));
    for (Integer x = 0; x < 16 * 3; ++x) row[x] = Byte(x * 5 + y * 20);
  }
  TMemoryStream s;
  io.SaveToStreamJpeg(&s);
  EXPECT_FALSE(io.GetAborted());
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// ---------------------------------------------------------------------------
// What each road reports when the format is not available: a load that
// loads nothing never leaves the abort flag clear, also where it starts
// nothing (no progress, no finish)

TEST_F(Dispatch, EachRoadReportsAMissingFormatAsItShould) {
  // Type 20 is the camera RAW record (the RAW test expects FILETYPE 20), so the RAW rows below
  // find no record that lists RAW.
  LKFileFormatRemove(20);
  RegisterFake(false, false, "NRD");  // a record that can neither read nor write
  const String some = dir.File("some.nrd");
  // The content starts with FAK!, so probing matches the NRD record even though it has no reader.
  WriteAll(some, "FAK! data");
  WriteAll(dir.File("plain.xyz"), "xyz");
  WriteAll(dir.File("c.raw"), "raw");
  // Aborted and Finishes give what each road must report; Finishes also stands for the progress
  // count, since the only progress expected is the finish's 100.
  struct Row {
    const char* Situation;
    std::function<void(TLumerakIO&)> Act;
    bool Aborted;
    int Finishes;
  };
  // The same two memory streams are shared by several rows, which is why rows that read by content
  // seek back to the start before loading.
  TMemoryStream unknown;
  unknown.WriteBuffer("nothing known", 13);
  TMemoryStream fakeContent;
  fakeContent.WriteBuffer("FAK! data", 9);
  // Rows expecting one finish are roads that started a load or parameter read and then failed;
  // rows expecting none refused before starting anything.
  const std::vector<Row> rows = {
      {"LoadFromFile: extension not registered",
       [&](TLumerakIO& io) { io.LoadFromFile(dir.File("plain.xyz")); }, true, 0},
      {"LoadFromFile: empty name", [](TLumerakIO& io) { io.LoadFromFile(""); }, true, 1},
      {"LoadFromFile: record without reader", [&](TLumerakIO& io) { io.LoadFromFile(some); }, true, 1},
      {"LoadFromFileFormat: record without reader", [&](TLumerakIO& io) { io.LoadFromFileFormat(some, kFake); },
       true, 1},
      {"LoadFromStream: record without reader",
       [&](TLumerakIO& io) {
         fakeContent.Seek(0, soBeginning);
         io.LoadFromStream(&fakeContent);
       },
       true, 1},
      {"LoadFromStreamFormat: record without reader",
       [&](TLumerakIO& io) { io.LoadFromStreamFormat(&fakeContent, kFake); }, true, 1},
      {"LoadFromFileFormat: type not registered", [&](TLumerakIO& io) { io.LoadFromFileFormat(some, 7777); },
       true, 0},
      {"LoadFromStreamFormat: type not registered", [&](TLumerakIO& io) { io.LoadFromStreamFormat(&unknown, 7777); },
       true, 0},
      {"LoadFromBuffer: type not registered", [](TLumerakIO& io) { io.LoadFromBuffer("abc", 3, 7777); }, true, 0},
      {"LoadFromFileFormat: headerless raw pixels are not registered",
       [&](TLumerakIO& io) { io.LoadFromFileFormat(some, lkftBMPRAW); }, true, 0},
      {"LoadFromStream: no stream", [](TLumerakIO& io) { io.LoadFromStream(nullptr); }, true, 0},
      {"LoadFromFileAuto: neither content nor extension known",
       [&](TLumerakIO& io) { io.LoadFromFileAuto(dir.File("plain.xyz")); }, true, 0},
      {"LoadFromStream: content not recognised",
       [&](TLumerakIO& io) {
         unknown.Seek(0, soBeginning);
         io.LoadFromStream(&unknown);
       },
       true, 0},
      {"SyncLoadFromStreamRAW: no record lists RAW", [&](TLumerakIO& io) { io.SyncLoadFromStreamRAW(&unknown); },
       true, 0},
      {"LoadFromFileRAW: no record lists RAW", [&](TLumerakIO& io) { io.LoadFromFileRAW(dir.File("c.raw")); },
       true, 0},
      {"SaveToFile: empty name", [](TLumerakIO& io) { io.SaveToFile(""); }, true, 0},
      {"SaveToFile: extension nobody writes", [&](TLumerakIO& io) { io.SaveToFile(dir.File("out.xyz")); }, true, 0},
      {"SaveToFile: no extension", [&](TLumerakIO& io) { io.SaveToFile(dir.File("noext")); }, true, 0},
      {"SaveToFile: registered without writer", [&](TLumerakIO& io) { io.SaveToFile(dir.File("out.nrd")); }, true,
       0},
      {"SaveToStream: type nobody writes", [&](TLumerakIO& io) { io.SaveToStream(&unknown, 7777); }, true, 0},
      {"SaveToStream: camera RAW has no writer", [&](TLumerakIO& io) { io.SaveToStream(&unknown, 20); }, true, 0},
      {"ParamsFromFile: unreadable file", [&](TLumerakIO& io) { io.ParamsFromFile(dir.File("absent.jpg")); }, true,
       1},
      {"ParamsFromStream: unrecognised content",
       [&](TLumerakIO& io) {
         unknown.Seek(0, soBeginning);
         io.ParamsFromStream(&unknown);
       },
       false, 1},
  };
  // Each row gets a new component and Recorder so the counts start from zero. FILETYPE is set to
  // 42 beforehand but is not checked afterwards.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Situation);
    TLumerakIO io;
    io.GetIOParams()->FILETYPE = 42;
    Recorder rec(io);
    row.Act(io);
    // The parameter read of unrecognised stream content is the only row that finishes without
    // aborting.
    EXPECT_EQ(io.GetAborted(), row.Aborted);
    EXPECT_EQ(rec.Finishes, row.Finishes);
    // Progress is reported only as the finish's 100.
    EXPECT_EQ(rec.Progresses(), row.Finishes);
    // A road that started nothing still says why it refused.
    if (row.Aborted && row.Finishes == 0) EXPECT_FALSE(io.GetAbortReason().empty());
  }
  // Nothing was created by the refused saves.
  for (const String& n : dir.Names()) EXPECT_TRUE(n == "some.nrd" || n == "plain.xyz" || n == "c.raw") << n;
}

// Both the detected form and the typed form (type 3, which the JPEG tests report as FILETYPE)
// leave type 0 when the file cannot be opened, while the typed form still records the name it was
// given.
TEST_F(Dispatch, ParameterReadsGiveTypeZeroWhenTheFileIsUnreadable) {
  TLumerakIO io;
  io.ParamsFromFile(dir.File("absent.jpg"));
  EXPECT_EQ(io.GetIOParams()->FILETYPE, 0);
  io.ParamsFromFileFormat(dir.File("absent.jpg"), 3);
  EXPECT_EQ(io.GetIOParams()->FILETYPE, 0);
  EXPECT_EQ(io.GetIOParams()->FILENAME, dir.File("absent.jpg"));
}

// ---------------------------------------------------------------------------
// Saves by extension

TEST_F(Dispatch, SaveToFileChoosesTheWriterByTheLowerCasedExtension) {
  // With NamingEntries in force, a built-in save leaves only its name in gCalls, so each row shows
  // which writer the extension reached.
  CodecSwap swap(NamingEntries);
  RegisterFake();
  struct Row {
    const char* Name;
    const char* Writer;  // "" : none ran
    bool Aborted;
    int Finishes;
  } rows[] = {
      {"a.JPG", "jpeg", false, 1},  {"a.jpeg", "jpeg", false, 1}, {"a.Jif", "jpeg", false, 1},
      {"a.jp2", "jp2", false, 1},   {"a.j2c", "j2k", false, 1},   {"a.TIFF", "tiff", false, 1},
      {"a.g3n", "tiff", false, 1},  {"a.win", "tga", false, 1},   {"a.pgm", "pxm", false, 1},
      {"a.png", "png", false, 1},
      // Extensions of built-in records missing from the fixed rows go to
      // their own format's save, never into an empty file.
      {"a.xif", "tiff", false, 1},  {"a.pix", "tga", false, 1},
      // PostScript and PDF output is not part of this build.
      {"a.ps", "", true, 1},        {"a.pdf", "", true, 1},
      // A registered format: its own writer.
      {"a.fak", "registry", false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    gCalls.clear();
    gRegistryWrites = 0;
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(2, 2, lk24RGB);
    Recorder rec(io);
    io.SaveToFile(dir.File(r.Name));
    // Registry writes win over built-in names; with neither, the result is "" and matches the rows
    // where no writer ran.
    const std::string ran = gRegistryWrites ? "registry" : gCalls.empty() ? "" : gCalls[0];
    EXPECT_EQ(ran, r.Writer);
    EXPECT_EQ(io.GetAborted(), r.Aborted);
    EXPECT_EQ(rec.Finishes, r.Finishes);
    // The file name is checked only on successful saves; aborted rows make no claim about it.
    if (!r.Aborted) EXPECT_EQ(io.GetIOParams()->FILENAME, dir.File(r.Name));
  }
  // Shows that the registry writer's output reached the file it was asked to write.
  EXPECT_EQ(ReadAll(dir.File("a.fak")), "REG");
}

TEST_F(Dispatch, SaveToStreamGoesByTypeAndThenThroughTheRegistry) {
  CodecSwap swap(NamingEntries);
  RegisterFake();
  TLumerakIO io;
  // An 8-bit gray picture: the registry save is expected to leave it converted to 24-bit RGB.
  io.GetLKBitmap()->Allocate(2, 2, lk8g);
  TMemoryStream s;
  // Type 11 reaches the TGA writer, as the recorded name shows.
  io.SaveToStream(&s, 11);
  EXPECT_EQ(gCalls, std::vector<std::string>{"tga"});
  // The registry road records the written type in FILETYPE and calls the writer exactly once.
  io.SaveToStream(&s, kFake);
  EXPECT_FALSE(io.GetAborted());
  EXPECT_EQ(io.GetIOParams()->FILETYPE, kFake);
  EXPECT_EQ(io.GetLKBitmap()->GetPixelFormat(), lk24RGB);
  EXPECT_EQ(gRegistryWrites, 1);
}

// ---------------------------------------------------------------------------
// Loads by extension, type and content

TEST_F(Dispatch, LoadsReachTheBuiltInOperationOfTheType) {
  CodecSwap swap(NamingEntries);
  // An upper-case JPG extension still reaches the JPEG reader; both files hold only "x" because
  // the readers in NamingEntries ignore the stream.
  WriteAll(dir.File("a.JPG"), "x");
  WriteAll(dir.File("w.wbmp"), "x");
  TLumerakIO io;
  io.LoadFromFile(dir.File("a.JPG"));
  io.LoadFromFile(dir.File("w.wbmp"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"jpeg read", "wbmp read"}));
  // 16 is the type the WBMP load leaves, the same number used below to load WBMP by type.
  EXPECT_EQ(io.GetIOParams()->FILETYPE, 16);

  // WBMP is never found by content, only by type.
  gCalls.clear();
  TMemoryStream s;
  // Six bytes with nothing a probe recognises; the stream is not rewound before the typed load
  // because the WBMP reader in NamingEntries never reads it.
  s.WriteBuffer("\0\0\2\2\0\0", 6);
  s.Seek(0, soBeginning);
  io.LoadFromStream(&s);
  EXPECT_TRUE(gCalls.empty());
  io.LoadFromStreamFormat(&s, 16);
  EXPECT_EQ(gCalls, std::vector<std::string>{"wbmp read"});
}

// Every load fills in a missing resolution, the registry's roads included
// (a picture from a plug-in without resolution would otherwise show at 0
// dpi), and drops an alpha channel the previous picture had.
TEST_F(Dispatch, EveryLoadRoadFillsInTheDefaultResolutionAndDropsTheOldAlpha) {
  CodecSwap swap(NamingEntries);
  RegisterFake();
  const String fak = dir.File("p.fak");
  WriteAll(fak, "FAK! data");
  const std::string fakBytes = "FAK! data";
  struct Row {
    const char* Road;
    std::function<void(TLumerakIO&)> Load;
    bool Registry;
  };
  // Registry rows go through FakeRead; the two built-in rows use the NamingEntries readers, which
  // also leave DPI 0. The typed stream load and LoadFromBuffer with type 0 show that a typed call
  // needs no data and an untyped buffer is found by the FAK! probe.
  const std::vector<Row> rows = {
      {"LoadFromFile", [&](TLumerakIO& io) { io.LoadFromFile(fak); }, true},
      {"LoadFromFileFormat", [&](TLumerakIO& io) { io.LoadFromFileFormat(fak, kFake); }, true},
      {"LoadFromFileAuto", [&](TLumerakIO& io) { io.LoadFromFileAuto(fak); }, true},
      {"LoadFromStream",
       [&](TLumerakIO& io) {
         TMemoryStream s;
         s.WriteBuffer(fakBytes.data(), Integer(fakBytes.size()));
         s.Seek(0, soBeginning);
         io.LoadFromStream(&s);
       },
       true},
      {"LoadFromStreamFormat",
       [&](TLumerakIO& io) {
         TMemoryStream s;
         io.LoadFromStreamFormat(&s, kFake);
       },
       true},
      {"LoadFromBuffer", [&](TLumerakIO& io) { io.LoadFromBuffer(fakBytes.data(), 9, 0); }, true},
      {"built-in JPEG",
       [&](TLumerakIO& io) {
         TMemoryStream s;
         io.LoadFromStreamJpeg(&s);
       },
       false},
      {"built-in camera RAW",
       [&](TLumerakIO& io) {
         TMemoryStream s;
         io.SyncLoadFromStreamRAW(&s);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Road);
    // Reset to true each row so a stale false from a previous row cannot satisfy the check.
    gReaderSawAlpha = true;
    TLumerakIO io;
    // The previous picture has an alpha channel, which every load road must drop before the reader
    // sees the bitmap.
    io.GetLKBitmap()->Allocate(4, 4, lk24RGB);
    io.GetLKBitmap()->GetAlphaChannel();
    Recorder rec(io);
    row.Load(io);
    EXPECT_FALSE(io.GetAborted());
    EXPECT_EQ(rec.Finishes, 1);
    // FakeRead leaves 0 and 1 and the built-in readers leave 0, so equality with the defaults
    // proves the fill ran on every road.
    EXPECT_EQ(io.GetIOParams()->DPIX, gDefaultDPIX);
    EXPECT_EQ(io.GetIOParams()->DPIY, gDefaultDPIY);
    if (row.Registry) {
      EXPECT_FALSE(gReaderSawAlpha);
      EXPECT_EQ(io.GetIOParams()->FILETYPE, kFake);
    }
  }
}

TEST_F(Dispatch, RegistryReaderExceptionsAbortOnTheFileRoadAndPassElsewhere) {
  RegisterFake();
  const String fak = dir.File("p.fak");
  WriteAll(fak, "FAK!");
  gReaderThrows = true;
  {
    TLumerakIO io;
    Recorder rec(io);
    EXPECT_NO_THROW(io.LoadFromFile(fak));
    EXPECT_TRUE(io.GetAborted());
    EXPECT_EQ(rec.Finishes, 1);
  }
  {
    // The typed file load lets the same exception through, but only after it has reported the
    // finish and set the abort flag.
    TLumerakIO io;
    Recorder rec(io);
    EXPECT_THROW(io.LoadFromFileFormat(fak, kFake), std::runtime_error);
    EXPECT_EQ(rec.Finishes, 1);
    EXPECT_TRUE(io.GetAborted());
  }
  {
    // On a worker the exception ends there, the component aborted with its
    // message and one line on the debug output.
    TLKBitmap outside;
    // Async loading is used together with an attached outside bitmap here; WaitThreads(false)
    // joins the worker before stderr is read.
    TLumerakIO io;
    io.SetAttachedLKBitmap(&outside);
    io.SetAsyncEnabled(true);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(io.LoadFromFileFormat(fak, kFake));
    io.WaitThreads(false);
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(io.GetAborted());
    EXPECT_EQ(io.GetAbortReason(), "reader failed");
    const std::string line = "Exception in TLKIOThread.Execute\n";
    // Searching again from just after the first hit shows the line is written only once.
    const auto at = debug.find(line);
    EXPECT_NE(at, std::string::npos) << debug;
    EXPECT_EQ(debug.find(line, at + 1), std::string::npos) << debug;
  }
}

// The memory block may be freed as soon as the call returns, also when the
// load runs on a worker.
TEST_F(Dispatch, AnAsynchronousBufferLoadNeverReadsTheCallersBlockLater) {
  const std::string jpeg = DispatchJpeg();
  TLKBitmap outside;
  TLumerakIO io;
  io.SetAttachedLKBitmap(&outside);
  io.SetAsyncEnabled(true);
  {
    // The block is overwritten with zeros right after the call and freed at the closing brace,
    // before the worker is joined; a correct 16 x 8 result shows the data was taken during the
    // call.
    auto block = std::make_unique<std::string>(jpeg);
    io.LoadFromBuffer(block->data(), Integer(block->size()), 3);
    block->assign(block->size(), '\0');
  }
  io.WaitThreads(false);
  EXPECT_FALSE(io.GetAborted());
  EXPECT_EQ(outside.GetWidth(), 16);
  EXPECT_EQ(outside.GetHeight(), 8);
}

// ---------------------------------------------------------------------------
// Parameter reads

TEST_F(Dispatch, ParameterReadsCompareContentWithTheExtension) {
  // The same JPEG bytes are written under two extensions: the .png one must give type 0, showing
  // that content is checked against the extension rather than trusted.
  const std::string jpeg = DispatchJpeg();
  WriteAll(dir.File("p.jpg"), jpeg);
  WriteAll(dir.File("p.png"), jpeg);
  TLumerakIO io;
  Recorder rec(io);
  io.ParamsFromFile(dir.File("p.jpg"));
  EXPECT_EQ(io.GetIOParams()->FILETYPE, 3);
  EXPECT_EQ(io.GetIOParams()->WIDTH, 16);
  // A parameter read leaves the picture empty while WIDTH still reports 16.
  EXPECT_TRUE(io.GetLKBitmap()->IsEmpty());  // only the parameters were read
  io.ParamsFromFile(dir.File("p.png"));
  EXPECT_EQ(io.GetIOParams()->FILETYPE, 0);
  // Both reads report a finish, the failed one included.
  EXPECT_EQ(rec.Finishes, 2);
}

// The stream form reads from the stream's position with the type it is
// given: the flag cleared first, the file name left, a type that does not
// fit the data giving type 0, a registered reader asked for parameters.
TEST_F(Dispatch, AStreamParameterReadTakesTheTypeItIsGiven) {
  RegisterFake();
  const std::string jpeg = DispatchJpeg();
  TMemoryStream s;
  // Six bytes of prefix come before the JPEG, so the reads must start at the stream position
  // rather than at the start.
  s.WriteBuffer("prefix", 6);
  s.WriteBuffer(jpeg.data(), static_cast<Int64>(jpeg.size()));
  struct Row {
    const char* Situation;
    Integer Type;
    Integer TypeAfter, Width;  // width 0: not looked at
    bool Aborted;
  } rows[] = {
      {"its own type", 3, 3, 16, false},
      {"a type the data is not", 5, 0, 0, true},
      {"a registered format", kFake, kFake, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Situation);
    TLumerakIO io;
    Recorder rec(io);
    // Aborted is preset true and WIDTH -1 so that a successful read must clear the one and
    // overwrite the other; the file name must survive untouched.
    io.SetAborted(true);
    io.GetIOParams()->FILENAME = "kept.name";
    io.GetIOParams()->WIDTH = -1;
    // The shared stream is moved back to the JPEG start for every row, whatever the previous read
    // consumed.
    s.SetPosition(6);
    io.ParamsFromStreamFormat(&s, row.Type);
    EXPECT_EQ(io.GetAborted(), row.Aborted);
    EXPECT_EQ(io.GetIOParams()->FILETYPE, row.TypeAfter);
    if (row.Width) EXPECT_EQ(io.GetIOParams()->WIDTH, row.Width);
    EXPECT_EQ(io.GetIOParams()->FILENAME, "kept.name");
    // Only the parameters are read: the registered reader is told so.
    if (row.Type == kFake)
      EXPECT_TRUE(gReaderPreview);
    else
      EXPECT_TRUE(io.GetLKBitmap()->IsEmpty());
    EXPECT_EQ(rec.Finishes, 1);
  }
}

// ---------------------------------------------------------------------------
// Camera RAW

TEST_F(Dispatch, TheBuiltInCameraRAWRoadNamesTheFileAndTheType) {
  CodecSwap swap(NamingEntries);
  WriteAll(dir.File("c.nef"), "raw");
  TLumerakIO io;
  // Automatic DPI adjustment is on, yet the recorded events are only the reader's 40, the final
  // 100 and the finish.
  io.SetAutoAdjustDPI(true);
  Recorder rec(io);
  io.LoadFromFile(dir.File("c.nef"));
  EXPECT_EQ(gCalls, std::vector<std::string>{"raw read"});
  EXPECT_EQ(io.GetIOParams()->FILETYPE, 20);
  EXPECT_EQ(io.GetIOParams()->FILENAME, dir.File("c.nef"));
  EXPECT_EQ(io.GetIOParams()->DPIX, gDefaultDPIX);
  EXPECT_EQ(rec.Events, (std::vector<std::string>{"p40", "p100", "finish"}));
}

TEST_F(Dispatch, WithoutTheBuiltInRecordTheRAWRoadTakesTheFormatListingRAW) {
  CodecSwap swap(NamingEntries);
  const String name = dir.File("c.raw");
  WriteAll(name, "raw");
  // With the built-in RAW record removed, LoadFromFileRAW can only use a registered format whose
  // extension list contains RAW.
  LKFileFormatRemove(20);
  {
    // Nobody lists "RAW": the file is opened and named, nothing else.
    TLumerakIO io;
    // A 3 x 3 picture placed beforehand must still be there, showing that nothing was loaded and
    // nothing was reset.
    io.GetLKBitmap()->Allocate(3, 3, lk24RGB);
    Recorder rec(io);
    io.LoadFromFileRAW(name);
    EXPECT_TRUE(rec.Events.empty());
    EXPECT_EQ(io.GetIOParams()->FILENAME, name);
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 3);
  }
  // A read-only record with extension RAW and type 4096: the RAW road must pick it, and the
  // registry result is seen in FILETYPE.
  RegisterFake(true, false, "RAW", 4096);
  {
    TLumerakIO io;
    Recorder rec(io);
    io.LoadFromFileRAW(name);
    EXPECT_TRUE(gCalls.empty());  // not the built-in reader
    EXPECT_EQ(io.GetIOParams()->FILETYPE, 4096);
    EXPECT_EQ(io.GetIOParams()->FILENAME, name);
    EXPECT_EQ(rec.Finishes, 1);
  }
}

// ---------------------------------------------------------------------------
// Save As to JPEG through the real codec

TEST_F(Dispatch, SaveAsJpegWritesAPictureThatLoadsBack) {
  TLumerakIO io;
  TLKBitmap* b = io.GetLKBitmap();
  // Gray rows valued 40 + y * 20, so row 7 is 180; the file already exists, so the save has to
  // replace it.
  b->Allocate(8, 8, lk8g);
  for (Integer y = 0; y < 8; ++y) std::memset(b->GetScanLine(y), 40 + y * 20, 8);
  const String name = dir.File("out.JPG");
  WriteAll(name, "previous");
  Recorder rec(io);
  io.SaveToFile(name);
  EXPECT_FALSE(io.GetAborted());
  EXPECT_EQ(rec.Events.back(), "finish");
  // JPEG output needs 24-bit RGB here and the conversion stays on the picture after the save.
  EXPECT_EQ(b->GetPixelFormat(), lk24RGB);  // converted for good
  EXPECT_EQ(io.GetIOParams()->FILENAME, name);
  // Only the final file remains in the directory, with no leftover side file from the write.
  EXPECT_EQ(dir.Names(), std::vector<String>{"out.JPG"});

  TLumerakIO back;
  back.LoadFromFile(name);
  ASSERT_FALSE(back.GetAborted());
  EXPECT_EQ(back.GetIOParams()->FILETYPE, 3);
  ASSERT_EQ(back.GetLKBitmap()->GetWidth(), 8);
  for (Integer y = 0; y < 8; ++y) {
    const Byte* row = static_cast<const Byte*>(back.GetLKBitmap()->GetScanLine(y));
    // Checks byte 12 of each row, the red byte of pixel 4, against the gray value written,
    // allowing 6 for JPEG loss.
    EXPECT_NEAR(row[3 * 4], 40 + y * 20, 6) << "row " << y;
  }
}

TEST_F(Dispatch, AFailedOrAbortedJpegSaveLeavesTheFileByteForByte) {
  const String name = dir.File("keep.jpg");
  const std::string old = DispatchJpeg();
  WriteAll(name, old);
  {
    // An empty picture cannot be written.
    TLumerakIO io;
    Recorder rec(io);
    io.SaveToFile(name);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_EQ(rec.Finishes, 1);
  }
  {
    // Stopped half-way by the progress handler.
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(64, 64, lk24RGB);
    // Aborts at the first progress strictly between 0 and 100, so the write stops part-way.
    io.OnProgress = [&io](TObject*, Integer per) {
      if (per > 0 && per < 100) io.SetAborted(true);
    };
    io.SaveToFileJpeg(name);
    EXPECT_TRUE(io.GetAborted());
  }
  // After both failures the file holds the old JPEG byte for byte and no other file was created.
  EXPECT_EQ(ReadAll(name), old);
  EXPECT_EQ(dir.Names(), std::vector<String>{"keep.jpg"});
}

TEST_F(Dispatch, TheJpegSaveRefreshesTheIPTCMarkerOnlyWhenTheRecordsChanged) {
  // 0xED is APP13, the JPEG marker that holds the IPTC records.
  constexpr Byte kAPP13 = 0xED;
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(8, 8, lk24RGB);
  TIOParamsVals& p = *io.GetIOParams();
  // A record with number 120 in group 2, written as a string.
  p.IPTC_Records.AddStringItem(2, 120, "caption one");
  const String name = dir.File("iptc.jpg");
  io.SaveToFile(name);
  ASSERT_FALSE(io.GetAborted());
  // The save itself adds the APP13 marker to the component's own marker list, not only to the
  // file.
  ASSERT_GE(p.JPEG_Markers.IndexOf(kAPP13), 0);

  TLumerakIO back;
  back.LoadFromFile(name);
  TIOParamsVals& q = *back.GetIOParams();
  ASSERT_EQ(q.IPTC_Records.IndexOf(2, 120), 0);
  EXPECT_EQ(q.IPTC_Records.GetStrings(0), "caption one");
  // Read and unchanged: the marker stays as it was read, once.
  const Integer at = q.JPEG_Markers.IndexOf(kAPP13);
  ASSERT_GE(at, 0);
  const std::string before(reinterpret_cast<const char*>(q.JPEG_Markers.GetMarkerData(at)),
                           size_t(q.JPEG_Markers.GetMarkerLength(at)));
  TMemoryStream s;
  back.SaveToStreamJpeg(&s);
  Integer count = 0;
  // Counts every APP13 in the list, so a second copy added by the save would show up here.
  for (Integer i = 0; i < q.JPEG_Markers.GetCount(); ++i) count += q.JPEG_Markers.GetMarkerType(i) == kAPP13;
  EXPECT_EQ(count, 1);
  const Integer now = q.JPEG_Markers.IndexOf(kAPP13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(q.JPEG_Markers.GetMarkerData(now)),
                        size_t(q.JPEG_Markers.GetMarkerLength(now))),
            before);
  // Every record deleted: the marker goes.
  q.IPTC_Records.Clear();
  back.SaveToStreamJpeg(&s);
  EXPECT_LT(q.JPEG_Markers.IndexOf(kAPP13), 0);
}

// APP1 markers that CheckKind accepts.
int CountAPP1(const TLKMarkerList& M, const char* Prefix) {
  int n = 0;
  // Checks the length first so memcmp never reads past a marker shorter than the prefix.
  for (Integer i = 0; i < M.GetCount(); ++i)
    if (M.GetMarkerType(i) == 0xE1 && M.GetMarkerLength(i) >= Integer(std::strlen(Prefix)) &&
        std::memcmp(M.GetMarkerData(i), Prefix, std::strlen(Prefix)) == 0)
      ++n;
  return n;
}

TEST_F(Dispatch, TheJpegSaveReplacesTheEXIFAndXMPBlocksInsteadOfAddingThem) {
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(8, 8, lk24RGB);
  TIOParamsVals& p = *io.GetIOParams();
  p.EXIF_HASEXIF = true;
  p.EXIF_MAKE = "Maker";
  p.XMP_INFO = "<x:xmpmeta/>";
  TMemoryStream s;
  // Saving twice with the same metadata must leave one EXIF and one XMP APP1 marker, not two of
  // each.
  io.SaveToStreamJpeg(&s);
  io.SaveToStreamJpeg(&s);
  EXPECT_EQ(CountAPP1(p.JPEG_Markers, "Exif"), 1);
  EXPECT_EQ(CountAPP1(p.JPEG_Markers, "http://ns.adobe.com/xap/1.0/"), 1);

  const String name = dir.File("meta.jpg");
  io.SaveToFile(name);
  ASSERT_FALSE(io.GetAborted());
  TLumerakIO back;
  back.LoadFromFile(name);
  TIOParamsVals& q = *back.GetIOParams();
  EXPECT_EQ(q.EXIF_MAKE, "Maker");
  EXPECT_EQ(q.XMP_INFO, "<x:xmpmeta/>");

  // With the flag off the EXIF block read with the picture stays as it was.
  q.EXIF_HASEXIF = false;
  q.EXIF_MAKE = "Other";
  TMemoryStream again;
  back.SaveToStreamJpeg(&again);
  again.Seek(0, soBeginning);
  TLumerakIO third;
  third.LoadFromStreamJpeg(&again);
  EXPECT_EQ(third.GetIOParams()->EXIF_MAKE, "Maker");
  EXPECT_EQ(CountAPP1(third.GetIOParams()->JPEG_Markers, "Exif"), 1);
}

// A block no JPEG marker can hold fails the save: the old file and the
// marker list stay as they were.
TEST_F(Dispatch, AMetadataBlockTooLongForAMarkerFailsTheSave) {
  const String name = dir.File("big.jpg");
  WriteAll(name, "previous");
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(8, 8, lk24RGB);
  // 70000 bytes is more than a JPEG segment can carry, since a segment's length field is 16 bits;
  // the save aborts, the marker list stays empty and the old file keeps its contents.
  io.GetIOParams()->XMP_INFO = std::string(70000, 'x');
  Recorder rec(io);
  io.SaveToFile(name);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_EQ(rec.Finishes, 1);
  EXPECT_EQ(io.GetIOParams()->JPEG_Markers.GetCount(), 0);
  EXPECT_EQ(ReadAll(name), "previous");
}

TEST_F(Dispatch, TwoJpegsWithStreamHeadersLoadBackOneAfterTheOther) {
  TLumerakIO io;
  // With stream headers on, each save records enough for a load to stop exactly at the end of its
  // picture, so the two pictures can be loaded one after the other from the same stream.
  io.SetStreamHeaders(true);
  TMemoryStream s;
  io.GetLKBitmap()->Allocate(8, 4, lk24RGB);
  io.SaveToStreamJpeg(&s);
  io.GetLKBitmap()->Allocate(16, 8, lk24RGB);
  io.SaveToStreamJpeg(&s);
  s.Seek(0, soBeginning);
  TLumerakIO back;
  back.LoadFromStreamJpeg(&s);
  EXPECT_EQ(back.GetLKBitmap()->GetWidth(), 8);
  back.LoadFromStreamJpeg(&s);
  EXPECT_FALSE(back.GetAborted());
  EXPECT_EQ(back.GetLKBitmap()->GetWidth(), 16);
  // The second load ends at the end of the stream, so neither load consumed more or less than its
  // own picture.
  EXPECT_EQ(s.Position(), s.Size());
}

// ---------------------------------------------------------------------------
// Dialogs through a scripted stand-in

struct ScriptedFileDialog : TLKFileDialog {
  // Execute returns false without touching the dialog when Confirm is off; otherwise it sets
  // FileName and SelectedImage to the scripted values.
  bool Confirm = true;
  String Chosen;
  Integer Page = 0;
  TLKFileDialog* Seen = nullptr;
  bool Execute() override {
    if (!Confirm) return false;
    FileName = Chosen;
    SelectedImage = Page;
    return true;
  }
};

// Records each call in the shared log, so the tests can check the order in which the options form
// is driven; SetPreviewParams returns Accept and ShowModal returns Ok.
struct DispatchScriptedForm : TLKPreviewsForm {
  bool Accept = true;
  bool Ok = true;
  std::vector<std::string>* Log;
  explicit DispatchScriptedForm(std::vector<std::string>* L) : Log(L) {}
  void SetLanguage(TMsgLanguage) override { Log->push_back("language"); }
  void ShowPicture(TLKBitmap*) override { Log->push_back("show"); }
  void ReleasePicture() override { Log->push_back("release"); }
  bool SetPreviewParams(TPreviewParams) override { return Accept; }
  bool ShowModal() override {
    Log->push_back("modal");
    return Ok;
  }
};

// Every dialog it creates answers with Chosen and page 4; Last keeps a copy of what the component
// set on the dialog at the moment Execute ran.
struct ScriptedDialogs : TLKIODialogs {
  bool Confirm = true;
  bool FormAccepts = true;
  bool NoForm = false;  // the form cannot be made
  String Chosen = "/tmp/chosen.jpg";
  ScriptedFileDialog Last;  // settings of the last file dialog shown
  std::vector<std::string> Log;
  std::unique_ptr<TLKFileDialog> Make() {
    auto d = std::make_unique<Recording>(this);
    d->Confirm = Confirm;
    d->Chosen = Chosen;
    d->Page = 4;
    return d;
  }
  struct Recording : ScriptedFileDialog {
    ScriptedDialogs* Owner;
    explicit Recording(ScriptedDialogs* O) : Owner(O) {}
    bool Execute() override {
      // Assigning through the base type copies only the TLKFileDialog part, and it happens before
      // the scripted answer is applied, so Last shows the settings the component set rather than
      // the choice.
      static_cast<TLKFileDialog&>(Owner->Last) = *this;
      return ScriptedFileDialog::Execute();
    }
  };
  std::unique_ptr<TLKFileDialog> CreateOpenDialog(TComponent*) override { return Make(); }
  std::unique_ptr<TLKFileDialog> CreateSaveDialog(TComponent*) override { return Make(); }
  std::unique_ptr<TLKPreviewsForm> CreatePreviewsForm(TComponent*) override {
    // NoForm makes creation return null, which LKRunPreviewsForm must treat as "no form" and not
    // log anything.
    if (NoForm) return nullptr;
    auto f = std::make_unique<DispatchScriptedForm>(&Log);
    f->Accept = FormAccepts;
    return f;
  }
};

// Installs the scripted dialogs for the scope and removes them again, so later tests run with no
// dialogs installed.
struct InstalledDialogs {
  ScriptedDialogs D;
  InstalledDialogs() { LKSetIODialogs(&D); }
  ~InstalledDialogs() { LKSetIODialogs(nullptr); }
};

TEST_F(Dispatch, TheSaveDialogGetsTheComponentsSettingsAndReturnsTheChoice) {
  InstalledDialogs dialogs;
  TLumerakIO io;
  io.SetAutoAdjustDPI(true);
  io.SetMsgLanguage(static_cast<TMsgLanguage>(3));
  // The initial file name comes from the file name argument, and the filter index, sizing, border
  // style, DPI option, extra filters, attached component and language are all passed on to the
  // dialog.
  EXPECT_EQ(io.ExecuteSaveDialog("", "/photos/a.nef", false, 3, "Extra|*.ext"), "/tmp/chosen.jpg");
  const TLKFileDialog& seen = dialogs.D.Last;
  EXPECT_EQ(seen.FileName, "/photos/a.nef");
  EXPECT_EQ(seen.FilterIndex, 3);
  EXPECT_TRUE(seen.EnableSizing);
  EXPECT_EQ(seen.PreviewBorderStyle, lkpsCropShadow);
  EXPECT_TRUE(seen.AutoAdjustDPI);
  EXPECT_EQ(seen.ExtendedFilters, "Extra|*.ext");
  EXPECT_EQ(seen.AttachedLumerakIO, &io);
  EXPECT_EQ(seen.MsgLanguage, static_cast<TMsgLanguage>(3));

  dialogs.D.Confirm = false;
  // A cancelled dialog gives the empty string.
  EXPECT_EQ(io.ExecuteSaveDialog("", "x", false, 3, ""), "");
}

TEST_F(Dispatch, TheOpenDialogSetsThePageChosenInItsPreview) {
  InstalledDialogs dialogs;
  TLumerakIO io;
  EXPECT_EQ(io.ExecuteOpenDialog("/photos", "", true, 1, ""), "/tmp/chosen.jpg");
  // The page chosen in the preview becomes IMAGEINDEX; the open dialog, unlike the save dialog,
  // gets no attached component.
  EXPECT_EQ(io.GetIOParams()->IMAGEINDEX, 4);
  EXPECT_EQ(dialogs.D.Last.AttachedLumerakIO, nullptr);
  LKSetIODialogs(nullptr);
  // With the dialogs uninstalled, the open dialog returns "" without showing anything.
  EXPECT_EQ(io.ExecuteOpenDialog("/photos", "", true, 1, ""), "");
}

TEST_F(Dispatch, TheOptionsFormShowsThePictureAndReportsItsOutcome) {
  InstalledDialogs dialogs;
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(2, 2, lk8g);
  // The 8-bit gray picture is converted to 24-bit RGB for the JPEG options page, and that
  // conversion is kept.
  EXPECT_TRUE(io.DoPreviews(PreviewPage(ppJPEG)));
  EXPECT_EQ(dialogs.D.Log, (std::vector<std::string>{"language", "show", "modal", "release"}));
  EXPECT_EQ(io.GetLKBitmap()->GetPixelFormat(), lk24RGB);

  // Nothing to show: no modal run, and false.
  dialogs.D.Log.clear();
  dialogs.D.FormAccepts = false;
  // A form that refuses the preview parameters is still given the language and the picture and is
  // released, but is never run modally.
  EXPECT_FALSE(io.DoPreviews(PreviewPage(ppJPEG)));
  EXPECT_EQ(dialogs.D.Log, (std::vector<std::string>{"language", "show", "release"}));

  // A handler that takes over: true, picture untouched.
  TLumerakIO other;
  other.GetLKBitmap()->Allocate(2, 2, lk8g);
  // A handler that sets Handled replaces the built-in form, so no dialogs are used and the picture
  // keeps its gray format.
  other.OnDoPreviews = [](TObject*, bool& Handled) { Handled = true; };
  EXPECT_TRUE(other.DoPreviews(PreviewPage(ppJPEG)));
  EXPECT_EQ(other.GetLKBitmap()->GetPixelFormat(), lk8g);
}

// The options form runs only with dialogs installed, a record to edit and a
// form made; a caller with nothing to do before the modal run passes
// nothing.
TEST_F(Dispatch, TheOptionsFormNeedsDialogsARecordAndAForm) {
  TLKBitmap picture(2, 2, lk24RGB);
  TIOParamsVals params;
  TLKPreviewsSetup setup;
  setup.Params = &params;
  // With no dialogs installed, the call fails before anything is logged.
  EXPECT_FALSE(LKRunPreviewsForm(nullptr, setup, &picture, PreviewPage(ppJPEG), nullptr)) << "no dialogs";
  InstalledDialogs dialogs;
  TLKPreviewsSetup noRecord = setup;
  noRecord.Params = nullptr;
  // A setup without a parameter record fails before a form is made, which is why the log is still
  // empty after the next check.
  EXPECT_FALSE(LKRunPreviewsForm(nullptr, noRecord, &picture, PreviewPage(ppJPEG), nullptr));
  dialogs.D.NoForm = true;
  EXPECT_FALSE(LKRunPreviewsForm(nullptr, setup, &picture, PreviewPage(ppJPEG), nullptr));
  EXPECT_TRUE(dialogs.D.Log.empty());
  dialogs.D.NoForm = false;
  EXPECT_TRUE(LKRunPreviewsForm(nullptr, setup, &picture, PreviewPage(ppJPEG), nullptr));
  EXPECT_EQ(dialogs.D.Log, (std::vector<std::string>{"language", "show", "modal", "release"}));
  // What the caller does before the modal run comes just before it.
  dialogs.D.Log.clear();
  // The callback runs after the picture is shown and just before the modal run.
  EXPECT_TRUE(LKRunPreviewsForm(nullptr, setup, &picture, PreviewPage(ppJPEG),
                                [&](TLKPreviewsForm*) { dialogs.D.Log.push_back("before"); }));
  EXPECT_EQ(dialogs.D.Log, (std::vector<std::string>{"language", "show", "before", "modal", "release"}));
}

// ---------------------------------------------------------------------------
// Resolution fixes

TEST_F(Dispatch, CheckDPIFillsInOnlyResolutionsBelowTwo) {
  const struct {
    Integer DpiX, DpiY;  // before
    bool FillX, FillY;
  } rows[] = {{1, 72, true, false}, {72, 1, false, true}, {2, 2, false, false}, {0, -5, true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.DpiX) + " x " + std::to_string(r.DpiY));
    TLumerakIO io;
    TIOParamsVals& p = *io.GetIOParams();
    p.DPIX = r.DpiX;
    p.DPIY = r.DpiY;
    io.CheckDPI();
    EXPECT_EQ(p.DPIX, r.FillX ? gDefaultDPIX : r.DpiX);
    EXPECT_EQ(p.DPIY, r.FillY ? gDefaultDPIY : r.DpiY);
  }
}

TEST_F(Dispatch, AdjustDPIResamplesTheShorterSide) {
  struct Case {
    Integer DpiX, DpiY;
    Integer PictureW, PictureH;
    Integer W, H, Dpi;
  } cases[] = {{200, 100, 40, 20, 40, 40, 200}, {100, 200, 40, 20, 40, 10, 100}, {100, 200, 20, 40, 40, 40, 200}};
  for (bool filtered : {false, true})
    for (const Case& c : cases) {
      TLumerakIO io;
      io.SetFilteredAdjustDPI(filtered);
      io.GetLKBitmap()->Allocate(c.PictureW, c.PictureH, lk8g);
      // The alpha channel must follow the resize; it is checked against the new height.
      io.GetLKBitmap()->GetAlphaChannel();
      TIOParamsVals& p = *io.GetIOParams();
      p.WIDTH = c.PictureW;
      p.HEIGHT = c.PictureH;
      p.DPIX = c.DpiX;
      p.DPIY = c.DpiY;
      p.EXIF_XRESOLUTION = 7;
      p.EXIF_YRESOLUTION = 9;
      io.AdjustDPI();
      // The resolution is written as it is: the EXIF one is not told.
      EXPECT_EQ(p.EXIF_XRESOLUTION, 7);
      EXPECT_EQ(p.EXIF_YRESOLUTION, 9);
      EXPECT_EQ(io.GetLKBitmap()->GetWidth(), c.W);
      EXPECT_EQ(io.GetLKBitmap()->GetHeight(), c.H);
      EXPECT_EQ(p.DPIX, c.Dpi);
      EXPECT_EQ(p.DPIY, c.Dpi);
      // The filtered resample leaves a 24-bit RGB picture, while the plain one keeps 8-bit gray.
      EXPECT_EQ(io.GetLKBitmap()->GetPixelFormat(), filtered ? lk24RGB : lk8g);
      ASSERT_TRUE(io.GetLKBitmap()->GetHasAlphaChannel());
      EXPECT_EQ(io.GetLKBitmap()->GetAlphaChannel()->GetHeight(), c.H);
    }
}

}  // namespace
