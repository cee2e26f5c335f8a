// AVI files frame by frame, step by step: what opening puts in the
// parameters, a file being written that is finished before another is
// opened, frame indexes outside the file, the slowest rate, the start of
// the AVI file library, and a file that cannot be finished.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/hylkdefs.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/avilib.h"
#include "tests/io/io_kit.h"

namespace avi_steps_test {

void Grey(TLKBitmap& B, Integer W, Integer H, Byte Value) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) std::memset(B.GetScanLine(y), Value, size_t(W) * 3);
}

TEST(AviSteps, OpeningFinishesAWriteAndSetsTheRecord) {
  iokit::TempDir dir;
  const String file = dir.File("two.avi");
  TLumerakIO io;
  io.CreateAVIFile(file, 5, "");
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  for (Byte v : {Byte(40), Byte(200)}) {
    Grey(*io.GetLKBitmap(), 8, 6, v);
    io.SaveToAVI();
  }
  // No close: the open finishes the file being written first.
  TIOParamsVals& p = *io.GetIOParams();
  p.FILETYPE = 3;
  p.AVI_FrameDelayTime = 55;
  ASSERT_EQ(io.OpenAVIFile(file), 2) << io.GetAbortReason();
  EXPECT_EQ(p.FILENAME, file);
  EXPECT_EQ(p.FILETYPE, 0);
  EXPECT_EQ(p.AVI_FrameCount, 2);
  EXPECT_EQ(p.AVI_FrameDelayTime, 0);

  // One past the last frame loads nothing and still finishes once.
  Grey(*io.GetLKBitmap(), 3, 3, 0);
  Integer finishes = 0;
  io.OnFinishWork = [&](TObject*) { ++finishes; };
  io.LoadFromAVI(2);
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 3);
  io.LoadFromAVI(1);
  EXPECT_EQ(finishes, 2);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 8);
  io.CloseAVIFile();

  // A file that cannot be opened: its name and no frames.
  const String missing = dir.File("missing.avi");
  p.AVI_FrameCount = 9;
  p.FILETYPE = 3;
  EXPECT_EQ(io.OpenAVIFile(missing), 0);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_EQ(p.FILENAME, missing);
  EXPECT_EQ(p.FILETYPE, 0);
  EXPECT_EQ(p.AVI_FrameCount, 0);

  // One frame a second is a rate.
  io.CreateAVIFile(dir.File("slow.avi"), 1, "");
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  Grey(*io.GetLKBitmap(), 4, 4, 9);
  io.SaveToAVI();
  io.CloseAVIFile();
  EXPECT_EQ(io.OpenAVIFile(dir.File("slow.avi")), 1) << io.GetAbortReason();
}

// Frames outside the file load nothing and say which frame of how many was
// asked for; the first frame loads; a component without a bitmap loads
// nothing and says so; a file dropped without finishing is closed.
TEST(AviSteps, FramesOutsideTheFileAndNoBitmapLoadNothing) {
  iokit::TempDir dir;
  const String file = dir.File("three.avi");
  TLumerakIO io;
  EXPECT_EQ(io.GetAVIPictureOf(0), -1);  // nothing open
  io.CreateAVIFile(file, 5, "");
  for (Byte v : {Byte(10), Byte(120), Byte(230)}) {
    Grey(*io.GetLKBitmap(), 7, 5, v);
    io.SaveToAVI();
  }
  io.CloseAVIFile();
  ASSERT_EQ(io.OpenAVIFile(file), 3) << io.GetAbortReason();
  struct Case {
    Integer Index;
    const char* Reason;  // "" when the frame loads
    Byte Grey;
  };
  for (const Case& c : {Case{-1, "frame -1 asked of an AVI file of 3", 0}, Case{3, "frame 3 asked of an AVI file of 3", 0},
                        Case{0, "", 10}, Case{2, "", 230}}) {
    SCOPED_TRACE(c.Index);
    Grey(*io.GetLKBitmap(), 2, 2, 77);
    io.GetIOParams()->AVI_FrameCount = 0;
    io.LoadFromAVI(c.Index);
    TLKBitmap& b = *io.GetLKBitmap();
    if (*c.Reason) {
      EXPECT_TRUE(io.GetAborted());
      EXPECT_NE(io.GetAbortReason().find(c.Reason), String::npos) << io.GetAbortReason();
      EXPECT_EQ(b.GetWidth(), 2);
    } else {
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      ASSERT_EQ(b.GetWidth(), 7);
      EXPECT_EQ(io.GetIOParams()->AVI_FrameCount, 3);
      EXPECT_EQ(static_cast<const Byte*>(b.GetScanLine(4))[20], c.Grey);
    }
  }
  EXPECT_EQ(io.GetAVIPictureOf(2), 2);

  TLumerakIO bare;
  ASSERT_EQ(bare.OpenAVIFile(file), 3);
  bare.SetLKBitmap(nullptr);
  bare.LoadFromAVI(0);
  EXPECT_TRUE(bare.GetAborted());
  EXPECT_NE(bare.GetAbortReason().find("no bitmap"), String::npos) << bare.GetAbortReason();

  io.AbandonAVIFile();
  EXPECT_FALSE(io.IsOpenAVI());
  EXPECT_EQ(io.GetAVIPictureOf(0), -1);
}

// A frame that loads updates the attached view and gives the record what a
// frame has (the default resolution whatever its JPEG data says, its size,
// no colour map, the AVI file's name with no type); a frame that cannot be
// decoded leaves the view and the record alone.
TEST(AviSteps, AFrameThatLoadsUpdatesTheViewAndOneThatFailsDoesNot) {
  iokit::TempDir dir;
  const String good = dir.File("good.avi"), bad = dir.File("bad.avi");
  {
    TLumerakIO io;
    io.GetIOParams()->DPIX = io.GetIOParams()->DPIY = gDefaultDPIX + 200;
    io.CreateAVIFile(good, 5, "MJPG");
    Grey(*io.GetLKBitmap(), 16, 8, 90);
    io.SaveToAVI();
    io.CloseAVIFile();
  }
  // The same file with its frames' JPEG start markers broken.
  std::string bytes = iokit::ReadAll(good);
  for (size_t p = bytes.find("\xFF\xD8\xFF"); p != std::string::npos; p = bytes.find("\xFF\xD8\xFF", p))
    bytes.replace(p, 3, "XXX");
  iokit::WriteAll(bad, bytes);
  for (const auto& [file, loads] : {std::pair{good, true}, std::pair{bad, false}}) {
    SCOPED_TRACE(file);
    iokit::StubView view(3, 2);
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    ASSERT_EQ(io.OpenAVIFile(file), 1) << io.GetAbortReason();
    view.Calls.clear();
    TIOParamsVals& p = *io.GetIOParams();
    p.WIDTH = p.HEIGHT = 1;
    p.SetColorMapCount(4);
    io.LoadFromAVI(0);
    EXPECT_EQ(io.GetAborted(), !loads) << io.GetAbortReason();
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), loads ? 1 : 0);
    EXPECT_EQ(view.Picture.GetWidth(), loads ? 16 : 3);
    EXPECT_EQ(p.WIDTH, loads ? 16 : 1);
    EXPECT_EQ(p.HEIGHT, loads ? 8 : 1);
    EXPECT_EQ(p.COLORMAPCOUNT, loads ? 0 : 4);
    EXPECT_EQ(p.FILENAME, file);
    EXPECT_EQ(p.FILETYPE, 0);
    if (loads) {
      EXPECT_EQ(p.DPIX, gDefaultDPIX);
      EXPECT_EQ(p.DPIY, gDefaultDPIY);
    }
    io.SetAttachedLumerak(nullptr);
  }
}

// An empty picture is no frame; a picture of one pixel is.
TEST(AviSteps, AnEmptyPictureIsNoFrameAndOnePixelIs) {
  iokit::TempDir dir;
  const String file = dir.File("tiny.avi");
  TLumerakIO io;
  io.CreateAVIFile(file, 5, "");
  io.GetLKBitmap()->Allocate(0, 0, lk24RGB);
  io.SaveToAVI();
  EXPECT_TRUE(io.GetAborted());
  EXPECT_NE(io.GetAbortReason().find("empty picture"), String::npos) << io.GetAbortReason();
  Grey(*io.GetLKBitmap(), 1, 1, 200);
  io.SetAborted(false);  // a frame save does not clear it
  io.SaveToAVI();
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  io.CloseAVIFile();
  ASSERT_EQ(io.OpenAVIFile(file), 1) << io.GetAbortReason();
  io.LoadFromAVI(0);
  ASSERT_EQ(io.GetLKBitmap()->GetWidth(), 1);
  EXPECT_EQ(static_cast<const Byte*>(io.GetLKBitmap()->GetScanLine(0))[0], 200);
}

// With no AVI file being written, a frame save does nothing and fails
// nothing.
TEST(AviSteps, AFrameWithNoFileOpenIsNoSave) {
  TLumerakIO io;
  Grey(*io.GetLKBitmap(), 4, 4, 20);
  io.SaveToAVI();
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
}

// A frame its coder refuses by raising (wider than a JPEG frame can be)
// sets the abort flag with the coder's words before the exception goes on.
TEST(AviSteps, AFrameItsCoderRefusesSetsTheFlagAndRaises) {
  iokit::TempDir dir;
  const String file = dir.File("wide.avi");
  TLumerakIO io;
  io.CreateAVIFile(file, 5, "MJPG");
  Grey(*io.GetLKBitmap(), 70000, 1, 90);
  EXPECT_ANY_THROW(io.SaveToAVI());
  EXPECT_TRUE(io.GetAborted());
  EXPECT_FALSE(io.GetAbortReason().empty());
  io.CloseAVIFile();
}

// The stream's format as other readers take it: a 40-byte bitmap header
// with the frame size, one plane, the bit count, no compression and the
// rows' size, and for 256-colour frames the palette after it; a frame read
// back has its grey and no colour map.
TEST(AviSteps, TheStreamFormatIsABitmapHeader) {
  struct Case {
    bool Palette;
    Integer Width;
    Cardinal Size, Bits, Stride, Colours;  // Stride: rows padded to 4 bytes
  };
  for (const Case& c : {Case{false, 3, 40, 24, 12, 0}, Case{false, 4, 40, 24, 12, 0}, Case{false, 5, 40, 24, 16, 0},
                        Case{true, 4, 40 + 1024, 8, 4, 256}, Case{true, 5, 40 + 1024, 8, 8, 256}}) {
    SCOPED_TRACE(String(c.Palette ? "palette " : "24 bits ") + std::to_string(c.Width));
    iokit::TempDir dir;
    const String file = dir.File("f.avi");
    TLumerakIO io;
    io.GetIOParams()->BITSPERSAMPLE = 8;
    io.GetIOParams()->SAMPLESPERPIXEL = c.Palette ? 1 : 3;
    io.CreateAVIFile(file, 5, "");
    Grey(*io.GetLKBitmap(), c.Width, 5, 100);
    io.SaveToAVI();
    io.CloseAVIFile();
    const std::string b = iokit::ReadAll(file);
    const size_t at = b.find("strf");
    ASSERT_NE(at, std::string::npos);
    const auto le32 = [&](size_t Offset) {
      Cardinal v = 0;
      std::memcpy(&v, b.data() + at + 8 + Offset, 4);
      return v;
    };
    Cardinal chunk = 0;
    std::memcpy(&chunk, b.data() + at + 4, 4);
    EXPECT_EQ(chunk, c.Size);
    EXPECT_EQ(le32(0), 40u);
    EXPECT_EQ(le32(4), Cardinal(c.Width));
    EXPECT_EQ(le32(8), 5u);
    EXPECT_EQ(le32(12), 1u | (c.Bits << 16));  // planes, bit count
    EXPECT_EQ(le32(16), 0u);                   // no compression
    EXPECT_EQ(le32(20), c.Stride * 5);
    EXPECT_EQ(le32(32), c.Colours);
    if (c.Palette) {
      // The format's palette is the frame's: its grey is among the entries
      // (readers that take no palette changes show the frame from it).
      bool grey = false;
      for (size_t i = 0; i < 256; ++i)
        grey = grey || (le32(40 + 4 * i) == 0x646464u);
      EXPECT_TRUE(grey);
    }
    // Read back, a frame keeps no colour map of its own.
    ASSERT_EQ(io.OpenAVIFile(file), 1) << io.GetAbortReason();
    io.LoadFromAVI(0);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(io.GetIOParams()->COLORMAPCOUNT, 0);
    EXPECT_EQ(static_cast<const Byte*>(io.GetLKBitmap()->GetScanLine(4))[0], 100);
    io.CloseAVIFile();
  }
}

// A picture whose pixels all differ from one another (rows by green,
// columns by red), in Format.
void Distinct(TLKBitmap& B, Integer W, Integer H, TLKPixelFormat Format) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      Byte* p = static_cast<Byte*>(B.GetScanLine(y)) + 3 * x;
      if (Format == lk8g) {
        std::memset(p, 20 * x + 70 * y + 5, 3);
      } else if (Format == lk1g) {
        std::memset(p, (x + y) % 2 ? 255 : 0, 3);
      } else {
        p[0] = Byte(17 * x + 29 * y + 3), p[1] = Byte(60 * y + 11), p[2] = Byte(40 * x + 7);
      }
    }
  if (Format != lk24RGB) B.ConvertToPixelFormat(Format);
}

// Frames read back pixel for pixel: rows of every width modulo four (padded
// or not), bottom-up, pictures of other pixel formats, 256-colour frames
// with their own palette, and PNG frames.
TEST(AviSteps, FramesReadBackPixelForPixel) {
  struct Case {
    const char* Name;
    const char* Codec;
    bool Palette;  // 8 bits a sample, 1 sample a pixel: 256-colour frames
    TLKPixelFormat Format;
  };
  const Case cases[] = {{"24 bits", "", false, lk24RGB},
                        {"grey picture", "", false, lk8g},
                        {"1-bit picture", "", false, lk1g},
                        {"256 colours", "", true, lk24RGB},
                        {"PNG frames", "MPNG", false, lk24RGB}};
  for (const Case& c : cases)
    for (Integer w : {3, 4, 5, 6}) {
      SCOPED_TRACE(String(c.Name) + ", width " + std::to_string(w));
      iokit::TempDir dir;
      const String file = dir.File("f.avi");
      TLumerakIO io;
      io.GetIOParams()->BITSPERSAMPLE = 8;
      io.GetIOParams()->SAMPLESPERPIXEL = c.Palette ? 1 : 3;
      io.CreateAVIFile(file, 5, c.Codec);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      Distinct(*io.GetLKBitmap(), w, 3, c.Format);
      std::vector<TRGB> want;
      for (Integer y = 0; y < 3; ++y)
        for (Integer x = 0; x < w; ++x) want.push_back(io.GetLKBitmap()->GetPixels(x, y));
      io.SaveToAVI();
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      io.CloseAVIFile();
      ASSERT_EQ(io.OpenAVIFile(file), 1) << io.GetAbortReason();
      io.LoadFromAVI(0);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      TLKBitmap* b = io.GetLKBitmap();
      ASSERT_EQ(b->GetWidth(), w);
      ASSERT_EQ(b->GetHeight(), 3);
      for (Integer y = 0; y < 3; ++y)
        for (Integer x = 0; x < w; ++x) {
          const TRGB got = b->GetPixels(x, y), at = want[size_t(y * w + x)];
          EXPECT_TRUE(got.r == at.r && got.g == at.g && got.b == at.b)
              << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " for "
              << int(at.r) << " " << int(at.g) << " " << int(at.b);
        }
      io.CloseAVIFile();
    }
}

// Motion-JPEG frames are coded with the record's quality: a low quality
// takes fewer bytes than a high one.
TEST(AviSteps, MotionJpegFramesTakeTheRecordsQuality) {
  iokit::TempDir dir;
  const auto frameBytes = [&](const char* Name, Integer Quality) {
    const String file = dir.File(Name);
    TLumerakIO io;
    io.GetIOParams()->JPEG_QUALITY = Quality;
    io.CreateAVIFile(file, 5, "MJPG");
    Distinct(*io.GetLKBitmap(), 64, 48, lk24RGB);
    io.SaveToAVI();
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    io.CloseAVIFile();
    return std::filesystem::file_size(file);
  };
  EXPECT_LT(frameBytes("low.avi", 10), frameBytes("high.avi", 95));
}

// A create finishes the file being written and closes the one being read.
TEST(AviSteps, ACreateClosesWhatIsOpen) {
  iokit::TempDir dir;
  const String first = dir.File("first.avi");
  TLumerakIO io;
  io.CreateAVIFile(first, 5, "");
  Grey(*io.GetLKBitmap(), 4, 4, 20);
  io.SaveToAVI();
  io.CreateAVIFile(dir.File("second.avi"), 5, "");
  TLumerakIO reader;
  EXPECT_EQ(reader.OpenAVIFile(first), 1) << reader.GetAbortReason();
  reader.CreateAVIFile(dir.File("third.avi"), 5, "");
  EXPECT_FALSE(reader.IsOpenAVI());
  io.AbandonAVIFile();
  reader.AbandonAVIFile();
}

// The AVI file library is started by the first open or create of the
// process, also one that fails, and once.
TEST(AviSteps, TheFirstOpenOrCreateStartsTheLibraryOnce) {
  iokit::TempDir dir;
  struct Road {
    const char* Name;
    std::function<void(TLumerakIO&, const String&)> Run;
  };
  const Road roads[] = {
      {"open of a missing file", [](TLumerakIO& io, const String& f) { io.OpenAVIFile(f + ".missing"); }},
      {"open", [](TLumerakIO& io, const String& f) { io.OpenAVIFile(f); }},
      {"create", [](TLumerakIO& io, const String& f) { io.CreateAVIFile(f + ".new", 5, ""); }},
  };
  const String file = dir.File("one.avi");
  {
    TLumerakIO io;
    io.CreateAVIFile(file, 5, "");
    Grey(*io.GetLKBitmap(), 4, 4, 50);
    io.SaveToAVI();
    io.CloseAVIFile();
  }
  for (const Road& r : roads) {
    SCOPED_TRACE(r.Name);
    // As a process that has not started it yet.
    while (AVIFileStarts() > 0) AVIFileExit();
    gAVIFILEinit = false;
    TLumerakIO first, second;
    r.Run(first, file);
    EXPECT_TRUE(gAVIFILEinit);
    EXPECT_EQ(AVIFileStarts(), 1);
    r.Run(second, file);
    EXPECT_EQ(AVIFileStarts(), 1);
  }
}

// A frame or an index that cannot be written (a full disk): the call
// raises, the flag names the cause in the system's words, and the file that
// was there stays.
TEST(AviSteps, AWriteThatFailsRaisesAndSaysWhy) {
  struct Case {
    const char* Name;
    bool FailsAtClose;  // else at the second frame
  };
  for (const Case& c : {Case{"a frame", false}, Case{"the index", true}}) {
    SCOPED_TRACE(c.Name);
    iokit::TempDir dir;
    const String file = dir.File("full.avi");
    iokit::WriteAll(file, "OLD FILE");
    TLumerakIO io;
    io.CreateAVIFile(file, 5, "");
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    Grey(*io.GetLKBitmap(), 256, 256, 60);
    io.SaveToAVI();
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    // The limit: what is on the disk beside the file now.
    std::uintmax_t written = 0;
    for (const String& n : dir.Names())
      if (n != "full.avi") written = std::max(written, std::filesystem::file_size(dir.File(n)));
    ASSERT_GT(written, 0u);
    bool raised = false;
    {
      filekit::FileSizeLimit limit(written);
      try {
        if (!c.FailsAtClose) {
          Grey(*io.GetLKBitmap(), 256, 256, 61);
          io.SaveToAVI();
        }
        io.CloseAVIFile();
      } catch (const Exception&) {
        raised = true;
      }
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_NE(io.GetAbortReason().find(std::strerror(EFBIG)), String::npos) << io.GetAbortReason();
    io.AbandonAVIFile();
    EXPECT_EQ(iokit::ReadAll(file), "OLD FILE");
    EXPECT_EQ(dir.Names().size(), 1u);
  }
}

}  // namespace avi_steps_test
