// The content probes of the PNG, PSD, TGA and portable-map codecs: which
// headers they take, and that each leaves the stream where it found it.
#include <gtest/gtest.h>

#include <string>

#include "codecs/codec_kit.h"
#include "codecs/png/pngfilt.h"
#include "codecs/pnm/pxmfilt.h"
#include "codecs/psd/psdfilt.h"
#include "codecs/tga/tgafilt.h"

namespace {

using codeckit::Bytes;

Bytes ProbeText(const std::string& S) { return Bytes(S.begin(), S.end()); }

// A PSD header: signature, version, six reserved bytes, channels, height,
// width, depth and mode, big-endian.
Bytes Psd(Word Version, Word Channels, Word Depth, Word Mode) {
  Bytes b = ProbeText("8BPS");
  auto be16 = [&](Word v) { b.insert(b.end(), {Byte(v >> 8), Byte(v)}); };
  be16(Version);
  b.insert(b.end(), 6, 0);
  be16(Channels);
  b.insert(b.end(), {0, 0, 0, 7, 0, 0, 0, 9});
  be16(Depth);
  be16(Mode);
  return b;
}

// A TGA header of 18 bytes.
Bytes Tga(Byte MapType, Byte Type, Word Width, Word Height, Byte Depth) {
  Bytes b(18, 0);
  b[1] = MapType;
  b[2] = Type;
  b[12] = Byte(Width), b[13] = Byte(Width >> 8);
  b[14] = Byte(Height), b[15] = Byte(Height >> 8);
  b[16] = Depth;
  return b;
}

TEST(CodecProbes, TakeTheirHeadersAndRestoreThePosition) {
  struct Case {
    const char* name;
    bool (*probe)(TStream*);
    Bytes data;
    bool expected;
  };
  const Case cases[] = {
      {"png signature", IsPNGStream, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, true},
      {"png: the first four bytes decide", IsPNGStream, {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, true},
      {"png: another signature", IsPNGStream, {0x89, 'P', 'N', 'H', 0x0D, 0x0A, 0x1A, 0x0A}, false},
      {"psd", LKTryPSD, Psd(1, 3, 8, 3), true},
      {"psd of 24 channels and 16 bits, mode 9", LKTryPSD, Psd(1, 24, 16, 9), true},
      {"psd version 2", LKTryPSD, Psd(2, 3, 8, 3), false},
      {"psd of 25 channels", LKTryPSD, Psd(1, 25, 8, 3), false},
      {"psd of depth 0", LKTryPSD, Psd(1, 3, 0, 3), false},
      {"psd of depth 17", LKTryPSD, Psd(1, 3, 17, 3), false},
      {"psd mode 10", LKTryPSD, Psd(1, 3, 8, 10), false},
      {"tga true colour", TryTGA, Tga(0, 2, 4, 3, 24), true},
      {"tga mapped, run-length", TryTGA, Tga(1, 9, 4, 3, 8), true},
      {"tga grey run-length", TryTGA, Tga(0, 11, 4, 3, 8), true},
      {"tga type 4", TryTGA, Tga(0, 4, 4, 3, 24), false},
      {"tga depth 15", TryTGA, Tga(0, 2, 4, 3, 15), false},
      {"tga map type 2", TryTGA, Tga(2, 2, 4, 3, 24), false},
      {"tga width 0", TryTGA, Tga(0, 2, 0, 3, 24), false},
      {"ppm with a comment", TryPXM, ProbeText("P6\n# made here\n3 2\n255\n"), true},
      {"pbm stops after the height", TryPXM, ProbeText("P1 3 2"), true},
      {"pam is not one", TryPXM, ProbeText("P7 3 2 255"), false},
      {"width 0", TryPXM, ProbeText("P5 0 2 255"), false},
      {"a height that is no number", TryPXM, ProbeText("P5 3 x 255"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Behind a few bytes of something else, as in a stream of several files.
    TMemoryStream s;
    const Bytes lead = {1, 2, 3};
    s.Write(lead.data(), 3);
    s.Write(c.data.data(), Integer(c.data.size()));
    s.Write(lead.data(), 3);
    s.SetPosition(3);
    EXPECT_EQ(c.probe(&s), c.expected);
    EXPECT_EQ(s.GetPosition(), 3);
  }
}

}  // namespace
