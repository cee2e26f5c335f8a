// The GIF picture class: files made by a peer decode to the peer's pixels,
// pictures built from bitmaps are written so the peer reads them back, the
// coder's edge cases, damaged files, the block rules of the format, the
// animation timer and the clipboard form.
#include "app/RxGIF.h"

#include "app/RxReduce.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <thread>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>

#include "app/app_kit.h"
#include "platform/forms.h"
#include "platform/imagecontrol.h"
#include "platform/testhooks.h"
#include "tests/common/file_kit.h"

namespace {

bool HavePeer() { return filekit::HaveImageMagick(); }

bool RunPeer(const std::string& Command) { return std::system((Command + " 2>/dev/null").c_str()) == 0; }

/// The peer's decoding of frame Frame as RGB bytes.
std::vector<Byte> PeerRGB(const std::string& File, int Frame) {
  std::vector<Byte> out;
  const std::string cmd =
      filekit::ImageMagick() + " '" + File + "[" + std::to_string(Frame) + "]' -coalesce -depth 8 rgb:- 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  Byte buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

/// A GIF picture's coded data written code by code, as the decoder reads
/// it: codes packed from the least significant bit at the widths the
/// decoder's table reaches, minimum code size 8, in sub-blocks of 255.
struct LiteralCodes {
  std::vector<Byte> block;
  std::uint32_t acc = 0;
  int have = 0, next = 256 + 2;
  /// The width the decoder reads the next code at.
  int Width() const {
    int w = 1;
    while ((1 << w) <= next) ++w;
    return std::min(w, 12);
  }
  void Emit(int Code, int W) {
    acc |= std::uint32_t(Code) << have;
    for (have += W; have >= 8; have -= 8, acc >>= 8) block.push_back(Byte(acc));
  }
  /// A clear code, then each pixel as a literal; after each literal from
  /// the second on the decoder adds a table entry, up to code 4095.
  void Literals(const std::vector<Byte>& Pixels) {
    Emit(256, 9);
    for (std::size_t i = 0; i < Pixels.size(); ++i) {
      Emit(Pixels[i], Width());
      if (i > 0 && next < 4096) ++next;
    }
  }
  /// The minimum code size, the sub-blocks and the terminator.
  std::vector<Byte> Stream() {
    std::vector<Byte> zip = {8}, data = block;
    if (have) data.push_back(Byte(acc));
    for (std::size_t i = 0; i < data.size(); i += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - i);
      zip.push_back(Byte(n));
      zip.insert(zip.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    zip.push_back(0);
    return zip;
  }
};

/// A bitmap's pixels as RGB bytes.
std::vector<Byte> RGBOf(TBitmap* B) {
  std::vector<Byte> out;
  for (Integer y = 0; y < B->GetHeight(); ++y)
    for (Integer x = 0; x < B->GetWidth(); ++x) {
      const TColor c = B->GetCanvas()->GetPixel(x, y);
      out.push_back(GetRValue(c));
      out.push_back(GetGValue(c));
      out.push_back(GetBValue(c));
    }
  return out;
}

std::vector<Byte> Bytes(TGIFImage& G) {
  TMemoryStream m;
  G.SaveToStream(&m);
  const Byte* p = static_cast<const Byte*>(m.GetMemory());
  return std::vector<Byte>(p, p + m.GetSize());
}

void LoadBytes(TGIFImage& G, const std::vector<Byte>& B) {
  TMemoryStream m;
  m.WriteBuffer(B.data(), Int64(B.size()));
  m.SetPosition(0);
  G.LoadFromStream(&m);
}

/// A 24-bit bitmap of few colours: Colors distinct ones in bands.
std::unique_ptr<TBitmap> Bands(Integer W, Integer H, int Colors, int Seed) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const int k = (x + y * 3 + Seed) % Colors;
      b->GetCanvas()->SetPixel(x, y, RGB(Byte(k * 37 + Seed), Byte(255 - k * 11), Byte(k * 5)));
    }
  return b;
}

/// Header, a global map of 2^Bits entries (none for Bits 0), then Body and ";".
std::vector<Byte> GifFile(Integer W, Integer H, int Bits, const std::vector<Byte>& Body) {
  std::vector<Byte> f = {'G', 'I', 'F', '8', '9', 'a', Byte(W), Byte(W >> 8), Byte(H), Byte(H >> 8),
                         Byte(Bits ? 0x80 | (Bits - 1) << 4 | (Bits - 1) : 0), 0, 0};
  for (int i = 0; Bits && i < (1 << Bits); ++i) f.insert(f.end(), {Byte(i * 40), Byte(i * 20), Byte(255 - i)});
  f.insert(f.end(), Body.begin(), Body.end());
  f.push_back(';');
  return f;
}

/// An image descriptor (with a local map of 2^LocalBits entries) and its data.
std::vector<Byte> Image(Integer W, Integer H, int LocalBits, const std::vector<Byte>& Zip) {
  std::vector<Byte> b = {',', 0, 0, 0, 0, Byte(W), Byte(W >> 8), Byte(H), Byte(H >> 8),
                         Byte(LocalBits ? 0x80 | (LocalBits - 1) : 0)};
  for (int i = 0; LocalBits && i < (1 << LocalBits); ++i) b.insert(b.end(), {Byte(i * 60), 0, Byte(i)});
  b.insert(b.end(), Zip.begin(), Zip.end());
  return b;
}

/// Two frames: red, Side x Side, then a blue 2 x 2 square at (1, 1).
void RedThenBlueSquare(TGIFImage& G, Integer Side) {
  TBitmap red(Side, Side, pf24bit), blue(2, 2, pf24bit);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, Side, Side});
  blue.GetCanvas()->GetBrush()->SetColor(clBlue);
  blue.GetCanvas()->FillRect(TRect{0, 0, 2, 2});
  G.AppendFrame(&red);
  G.AppendFrame(&blue);
  G.GetFrame(1)->SetOrigin(TPoint{1, 1});
}

}  // namespace

TEST(RxGIFTest, PeerMadeFilesDecodeToThePeersPixels) {
  if (!HavePeer()) GTEST_SKIP() << "ImageMagick is not installed";
  appkit::TScratch dir;
  const std::string& peer = filekit::ImageMagick();
  const char* makes[] = {
      "-size 40x30 gradient:red-blue -colors 64",
      "-size 40x30 gradient:red-blue -colors 64 -interlace GIF",
      "-size 33x17 pattern:checkerboard",
      "-size 31x9 gradient:yellow-navy -colors 13",
      // Noise in 256 colours fills the coder's table many times over.
      "-size 200x150 xc: +noise Random -colors 256",
  };
  for (const char* make : makes) {
    SCOPED_TRACE(make);
    const std::string file = dir / "peer.gif";
    // Without dithering (set before the picture, so that it reaches the
    // writer's own colour reduction too) the peer makes each file in a
    // tenth of a second instead of two.
    ASSERT_TRUE(RunPeer(peer + " +dither " + make + " " + file));
    TGIFImage g;
    g.LoadFromFile(file);
    ASSERT_EQ(g.GetCount(), 1);
    EXPECT_FALSE(g.GetFrame(0)->GetCorrupted());
    EXPECT_EQ(RGBOf(g.GetFrame(0)->GetBitmap()), PeerRGB(file, 0));
  }
}

TEST(RxGIFTest, PicturesBuiltFromBitmapsAreReadByThePeer) {
  TGIFImage g;
  auto first = Bands(23, 11, 7, 0);
  auto second = Bands(23, 11, 40, 9);
  auto third = Bands(17, 5, 3, 2);
  EXPECT_EQ(g.AppendFrame(first.get()), 0);
  EXPECT_EQ(g.GetVersion(), 1);
  // The logical screen takes the first frame's size at once.
  EXPECT_EQ(g.GetScreenWidth(), 23);
  EXPECT_EQ(g.GetScreenHeight(), 11);
  g.AppendFrame(second.get());
  EXPECT_EQ(g.GetVersion(), 2) << "two frames need the 89a form";
  g.AppendFrame(third.get());
  EXPECT_EQ(g.GetVersion(), 2);
  g.GetFrame(1)->SetAnimateInterval(75);
  g.GetFrame(2)->SetInterlaced(true);
  const std::vector<Byte> bytes = Bytes(g);
  // "89a", a global map from the first frame, a local one for the second.
  ASSERT_GT(bytes.size(), 13u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(bytes[10] & 0x80, 0x80);
  {
    TGIFImage back;
    LoadBytes(back, bytes);
    ASSERT_EQ(back.GetCount(), 3);
    // 75 ms are stored as 7 hundredths and read back as 70 ms.
    EXPECT_EQ(back.GetFrame(1)->GetAnimateInterval(), 70);
    EXPECT_TRUE(back.GetFrame(2)->GetInterlaced());
    EXPECT_EQ(RGBOf(back.GetFrame(0)->GetBitmap()), RGBOf(first.get()));
    EXPECT_EQ(RGBOf(back.GetFrame(1)->GetBitmap()), RGBOf(second.get()));
    EXPECT_EQ(RGBOf(back.GetFrame(2)->GetBitmap()), RGBOf(third.get()));
  }
  // The graphic control of the second frame: delay 7, no transparency.
  const Byte control[] = {0x21, 0xF9, 4, 0, 7, 0, 0, 0};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), control, control + 8), bytes.end());

  if (!HavePeer()) return;
  appkit::TScratch dir;
  const std::string file = dir / "ours.gif";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  EXPECT_EQ(PeerRGB(file, 0), RGBOf(first.get()));
  const std::vector<Byte> peer1 = PeerRGB(file, 1);
  EXPECT_EQ(peer1, RGBOf(second.get()));
  // The third frame lies over the second on the peer's canvas: compare its
  // top-left corner.
  const std::vector<Byte> peer2 = PeerRGB(file, 2);
  const std::vector<Byte> want = RGBOf(third.get());
  ASSERT_EQ(peer2.size(), std::size_t(23 * 11 * 3));
  for (Integer y = 0; y < 5; ++y)
    EXPECT_TRUE(std::equal(want.begin() + 17 * 3 * y, want.begin() + 17 * 3 * (y + 1), peer2.begin() + 23 * 3 * y))
        << "row " << y;
}

TEST(RxGIFTest, TrueColourFramesAreReducedAndSurviveAReload) {
  // 1000 colours, each once: the exact-colour reduction keeps the first 256
  // met, and the other pixels take the nearest of those.
  TBitmap rich(50, 20, pf24bit);
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 50; ++x) rich.GetCanvas()->SetPixel(x, y, RGB(Byte(x * 5), Byte(y * 12), 128));
  TGIFImage g;
  g.Assign(&rich);
  TGIFImage back;
  LoadBytes(back, Bytes(g));
  TBitmap* b = back.GetFrame(0)->GetBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 50);
  EXPECT_EQ(b->GetPixelFormat(), pf8bit);
  int exact = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 50; ++x) exact += b->GetCanvas()->GetPixel(x, y) == rich.GetCanvas()->GetPixel(x, y);
  EXPECT_EQ(exact, 256);
  EXPECT_EQ(b->GetCanvas()->GetPixel(5, 5), rich.GetCanvas()->GetPixel(5, 5));
}

TEST(RxGIFTest, CoderEdgeCases) {
  std::mt19937 rng(7);
  // Round trips at every depth, plain and interlaced.
  for (Integer bits : {1, 2, 4, 8})
    for (bool interlaced : {false, true}) {
      std::vector<Byte> px(97 * 41);
      for (Byte& p : px) p = Byte(rng() % (1u << bits));
      const std::vector<Byte> zip = gifcoder::Encode(px, 97, 41, bits, interlaced);
      std::vector<Byte> back;
      EXPECT_TRUE(gifcoder::Decode(zip, 97, 41, bits, interlaced, back)) << bits;
      EXPECT_EQ(back, px) << bits << " " << interlaced;
    }

  // 6000 literal codes without a clear: the table fills at 4096 entries and
  // stays full, and decoding goes on at 12 bits.
  std::vector<Byte> px(6000);
  for (Byte& p : px) p = Byte(rng());
  LiteralCodes codes;
  codes.Literals(px);
  codes.Emit(257, codes.Width());
  const std::vector<Byte> zip = codes.Stream();
  std::vector<Byte> back;
  EXPECT_TRUE(gifcoder::Decode(zip, 100, 60, 8, false, back));
  EXPECT_EQ(back, px);

  // Damaged streams stop without reading outside the data. Codes of 3 bits
  // at minimum code size 2: 4 is the clear code, 5 the end code.
  auto pack = [](std::initializer_list<int> Codes, Byte MinSize = 2) {
    std::vector<Byte> z = {MinSize}, data;
    std::uint32_t a = 0;
    int n = 0;
    for (int c : Codes) {
      a |= std::uint32_t(c) << n;
      for (n += 3; n >= 8; n -= 8, a >>= 8) data.push_back(Byte(a));
    }
    if (n) data.push_back(Byte(a));
    z.push_back(Byte(data.size()));
    z.insert(z.end(), data.begin(), data.end());
    z.push_back(0);
    return z;
  };
  const std::vector<std::vector<Byte>> damaged = {
      pack({4, 6}),           // a table code right after a clear refers to nothing
      pack({4, 1, 7}),        // a code beyond the next free one
      pack({4, 1, 1}),        // the data ends before the picture is full
      pack({4, 1, 5}, 12),    // a code size outside 2 to 9
      {},
  };
  for (const auto& z : damaged) {
    std::vector<Byte> out;
    EXPECT_FALSE(gifcoder::Decode(z, 5, 5, 2, false, out));
    EXPECT_EQ(out.size(), 25u);
  }
  // An end code before the picture is full ends the frame without damage;
  // the pixels it never reached are 0.
  std::vector<Byte> out;
  EXPECT_TRUE(gifcoder::Decode(pack({4, 1, 2, 5}), 5, 5, 2, false, out));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[24], 0);
}

namespace {

/// The codes of coded data, read at the widths a decoder reads them.
std::vector<int> Codes(const std::vector<Byte>& Zip) {
  std::vector<Byte> data;
  for (std::size_t i = 1; i < Zip.size() && Zip[i] != 0; i += 1 + Zip[i])
    data.insert(data.end(), Zip.begin() + long(i + 1), Zip.begin() + long(std::min(Zip.size(), i + 1 + Zip[i])));
  const int clear = 1 << Zip[0];
  std::vector<int> codes;
  int width = Zip[0] + 1, next = clear + 2;
  bool first = true;
  std::uint32_t acc = 0;
  int have = 0;
  for (std::size_t i = 0;;) {
    while (have < width && i < data.size()) acc |= std::uint32_t(data[i++]) << have, have += 8;
    if (have < width) break;
    const int code = int(acc & ((1u << width) - 1));
    acc >>= width;
    have -= width;
    codes.push_back(code);
    if (code == clear + 1) break;
    if (code == clear) {
      width = Zip[0] + 1, next = clear + 2, first = true;
      continue;
    }
    if (!first && next < 4096 && ++next == (1 << width) && width < 12) ++width;
    first = false;
  }
  return codes;
}

}  // namespace

// The encoder starts with a clear code, gives 1-bit pictures a minimum code
// size of 2, and when it has given code 4094 sends the next pixel on its
// own and a clear code: a table never grows past 4094 entries.
TEST(RxGIFTest, EncoderClearsItsTableAfterCode4094) {
  std::mt19937 rng(11);
  struct Case {
    Integer Bits;
    int MinSize;
  };
  for (const Case c : {Case{1, 2}, Case{4, 4}, Case{8, 8}}) {
    SCOPED_TRACE(c.Bits);
    std::vector<Byte> px(600 * 400);
    for (Byte& p : px) p = Byte(rng() % (1u << c.Bits));
    const std::vector<Byte> zip = gifcoder::Encode(px, 600, 400, c.Bits, false);
    ASSERT_EQ(zip[0], c.MinSize);
    const std::vector<int> codes = Codes(zip);
    const int clear = 1 << c.MinSize;
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), clear);
    EXPECT_EQ(codes.back(), clear + 1);
    std::vector<std::size_t> clears;
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == clear) clears.push_back(i);
    ASSERT_GE(clears.size(), 3u);
    // Each run: codes giving entries clear + 2 to 4094, then the pixel.
    std::vector<std::size_t> runs;
    for (std::size_t k = 1; k < clears.size(); ++k) runs.push_back(clears[k] - clears[k - 1] - 1);
    EXPECT_EQ(runs, std::vector<std::size_t>(runs.size(), std::size_t(4094 - clear)));
    EXPECT_LT(codes[clears[1] - 1], clear);
    std::vector<Byte> back;
    EXPECT_TRUE(gifcoder::Decode(zip, 600, 400, c.Bits, false, back));
    EXPECT_EQ(back, px);
  }
}

namespace rxgif_test {

// The codes plain LZW gives Pixels at minimum code size MinSize: a clear
// code first, the longest known string each time, the end code last (for
// pictures too small to fill the table).
std::vector<int> ReferenceCodes(const std::vector<Byte>& Pixels, int MinSize) {
  const int clear = 1 << MinSize;
  std::map<std::pair<int, int>, int> table;
  int next = clear + 2, cur = -1;
  std::vector<int> codes{clear};
  for (Byte p : Pixels) {
    if (cur < 0) {
      cur = p;
      continue;
    }
    const auto it = table.find({cur, p});
    if (it != table.end()) {
      cur = it->second;
      continue;
    }
    codes.push_back(cur);
    table[{cur, p}] = next++;
    cur = p;
  }
  if (cur >= 0) codes.push_back(cur);
  codes.push_back(clear + 1);
  return codes;
}

// The bits Codes take at the widths a decoder reads them, and whether the
// coded data holds just those bits in full sub-blocks of 255 bytes (the
// last one shorter, none empty) followed by the terminator alone.
std::size_t BitsAsRead(const std::vector<int>& Codes, int MinSize) {
  const int clear = 1 << MinSize;
  int width = MinSize + 1, next = clear + 2;
  bool first = true;
  std::size_t bits = 0;
  for (int code : Codes) {
    bits += std::size_t(width);
    if (code == clear) {
      width = MinSize + 1, next = clear + 2, first = true;
      continue;
    }
    if (!first && next < 4096 && ++next == (1 << width) && width < 12) ++width;
    first = false;
  }
  return bits;
}

::testing::AssertionResult SubBlocksHold(const std::vector<Byte>& Zip, std::size_t Bits) {
  std::size_t at = 1, data = 0;
  std::vector<std::size_t> lengths;
  while (at < Zip.size() && Zip[at] != 0) {
    lengths.push_back(Zip[at]);
    data += Zip[at];
    at += 1 + Zip[at];
  }
  if (at != Zip.size() - 1) return ::testing::AssertionFailure() << "the terminator is not the last byte";
  for (std::size_t k = 0; k + 1 < lengths.size(); ++k)
    if (lengths[k] != 255) return ::testing::AssertionFailure() << "sub-block " << k << " holds " << lengths[k];
  if (data != (Bits + 7) / 8) return ::testing::AssertionFailure() << data << " bytes for " << Bits << " bits";
  return ::testing::AssertionSuccess();
}

}  // namespace rxgif_test

// The encoder gives plain LZW's codes, at the widths a decoder reads them
// (the end code too, after the last entry widens the codes), in 255-byte
// sub-blocks holding no more bytes than the bits need, for every length of
// picture up to a few hundred pixels.
TEST(RxGIFTest, EncoderGivesPlainLZWCodesInFullSubBlocks) {
  std::mt19937 rng(5);
  for (Integer bits : {1, 2, 8}) {
    const int minSize = std::max<int>(2, bits);
    for (Integer n = 1; n <= 400; ++n) {
      std::vector<Byte> px(static_cast<std::size_t>(n));
      for (Byte& p : px) p = Byte(rng() % (bits == 8 ? 7u : 1u << bits));  // runs for the table to find
      if (bits == 8 && n % 2) px.back() = Byte(rng());
      const std::vector<Byte> zip = gifcoder::Encode(px, n, 1, bits, false);
      const std::vector<int> want = rxgif_test::ReferenceCodes(px, minSize);
      ASSERT_EQ(zip[0], minSize);
      ASSERT_EQ(Codes(zip), want) << bits << " bits, " << n << " pixels";
      ASSERT_TRUE(rxgif_test::SubBlocksHold(zip, rxgif_test::BitsAsRead(want, minSize))) << bits << " bits, " << n;
    }
  }
  // Longer pictures of all 256 values, in many sub-blocks: among them ones
  // whose last entry is 2047, so that the end code goes out at 12 bits.
  std::vector<Byte> px;
  for (int i = 0; i < 1980; ++i) px.push_back(Byte(rng()));
  bool widened = false;
  for (Integer n = 1780; n <= 1980; ++n) {
    const std::vector<Byte> part(px.begin(), px.begin() + n);
    const std::vector<Byte> zip = gifcoder::Encode(part, n, 1, 8, false);
    const std::vector<int> want = rxgif_test::ReferenceCodes(part, 8);
    ASSERT_EQ(Codes(zip), want) << n << " pixels";
    const std::size_t bits = rxgif_test::BitsAsRead(want, 8);
    ASSERT_TRUE(rxgif_test::SubBlocksHold(zip, bits)) << n;
    widened = widened || want.size() == 1791 + 2;  // entries up to 2047, then the end code
  }
  EXPECT_TRUE(widened);
}

// The decoder's table takes entries up to code 4095, the last one there is.
TEST(RxGIFTest, DecoderTableFillsToCode4095) {
  std::mt19937 rng(3);
  std::vector<Byte> px(4000);
  for (Byte& p : px) p = Byte(rng());
  // Literals only: after literal i (from the second on) the decoder adds
  // entry 258 + i - 1, so literal 3838 gives code 4095: its previous literal
  // followed by it.
  LiteralCodes codes;
  codes.Literals(px);
  codes.Emit(4095, 12);
  codes.Emit(257, 12);
  const std::vector<Byte> zip = codes.Stream();
  std::vector<Byte> want = px;
  want.push_back(px[3837]);
  want.push_back(px[3838]);
  std::vector<Byte> back;
  EXPECT_TRUE(gifcoder::Decode(zip, 2001, 2, 8, false, back));
  EXPECT_EQ(back, want);
}

// Decoding every frame leaves the bitmaps already there: one decoded before
// and one assigned from a bitmap (which has no coded data yet).
TEST(RxGIFTest, DecodingAllFramesKeepsTheBitmapsThere) {
  TGIFImage g;
  LoadBytes(g, GifFile(3, 1, 2, Image(3, 1, 0, {2, 2, 4 | 1 << 3 | (2 & 3) << 6, 2 >> 2 | 3 << 1, 0})));
  TBitmap* decoded = g.GetFrame(0)->GetBitmap();
  ASSERT_NE(decoded, nullptr);
  TBitmap red(2, 2, pf24bit);
  g.AppendFrame(&red);
  TBitmap* assigned = g.GetFrame(1)->GetBitmap();
  ASSERT_NE(assigned, nullptr);
  g.DecodeAllFrames();
  EXPECT_EQ(g.GetFrame(0)->GetBitmap(), decoded);
  EXPECT_EQ(g.GetFrame(1)->GetBitmap(), assigned);
  EXPECT_EQ(RGBOf(decoded), (std::vector<Byte>{40, 20, 254, 80, 40, 253, 120, 60, 252}));
}

// A frame larger than its coded data could ever fill is refused before its
// pixels are allocated, however far it stays under the size bound; a frame
// without a picture to tell its progress to decodes all the same.
TEST(RxGIFTest, FramesBeyondTheirDataAreRefusedAndOwnerlessFramesDecode) {
  TGIFImage big;
  EXPECT_THROW(LoadBytes(big, GifFile(4000, 4000, 2, Image(4000, 4000, 0, {2, 2, 4 | 1 << 3, 0, 0}))), std::exception);
  const std::vector<Byte> zip = {2, 2, 4 | 1 << 3 | (2 & 3) << 6, 2 >> 2 | 3 << 1, 0};
  TGIFImage g;
  std::vector<Byte> two = Image(3, 1, 0, zip);
  const std::vector<Byte> second = Image(3, 1, 0, zip);
  two.insert(two.end(), second.begin(), second.end());
  LoadBytes(g, GifFile(3, 1, 2, two));
  ASSERT_EQ(g.GetCount(), 2);
  TGIFFrame alone(nullptr);
  alone.Assign(g.GetFrame(1));  // not decoded yet
  TBitmap* b = alone.GetBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(RGBOf(b), (std::vector<Byte>{40, 20, 254, 80, 40, 253, 120, 60, 252}));
  // A new picture given one frame holds that frame alone, shown, on a
  // screen of its size.
  TGIFImage one;
  int changes = 0;
  one.OnChange = [&](TObject*) { ++changes; };
  one.Assign(g.GetFrame(1));
  EXPECT_GT(changes, 0);
  EXPECT_EQ(one.GetCount(), 1);
  EXPECT_EQ(one.GetFrameIndex(), 0);
  EXPECT_EQ(one.GetVersion(), 1);
  EXPECT_EQ(one.GetScreenWidth(), 3);
  EXPECT_EQ(one.GetScreenHeight(), 1);
}

namespace {

struct Told {
  TObject* Sender;
  TProgressStage Stage;
  int Percent;
  TRect R;
  String Msg;
  bool operator==(const Told&) const = default;
};

TProgressEvent Record(std::vector<Told>& Into) {
  return [&Into](TObject* Sender, TProgressStage Stage, Byte Percent, bool RedrawNow, const TRect& R,
                 const String& Msg) {
    EXPECT_FALSE(RedrawNow);
    Into.push_back(Told{Sender, Stage, Percent, R, Msg});
  };
}

}  // namespace

// Decoding tells "starting", "running" after each code with the share of
// the frame's coded data read, and "ending"; encoding tells "running" after
// each row. A picture object passes the progress of its GIF on, also while
// the file loads.
TEST(RxGIFTest, DecodingAndEncodingTellTheirProgress) {
  // A 3 x 1 frame: clear, 1, 2, 3 in 3-bit codes, two bytes in one
  // sub-block: the coded data is 5 bytes, the first two codes are read once
  // 3 of them are, the last two once 4 are.
  const std::vector<Byte> zip = {2, 2, 4 | 1 << 3 | (2 & 3) << 6, 2 >> 2 | 3 << 1, 0};
  const std::vector<Byte> file = GifFile(3, 1, 2, Image(3, 1, 0, zip));
  std::vector<Told> told;
  TGIFImage g;
  g.OnProgress = Record(told);
  LoadBytes(g, file);
  const TRect frame{0, 0, 3, 1};
  const std::vector<Told> decoding = {{&g, psStarting, 0, frame, ""},  {&g, psRunning, 60, frame, ""},
                                      {&g, psRunning, 60, frame, ""},  {&g, psRunning, 80, frame, ""},
                                      {&g, psRunning, 80, frame, ""},  {&g, psEnding, 100, frame, ""}};
  EXPECT_EQ(told, decoding);
  EXPECT_EQ(RGBOf(g.GetFrame(0)->GetBitmap()), (std::vector<Byte>{40, 20, 254, 80, 40, 253, 120, 60, 252}));

  // Encoding a 4 x 5 frame placed at (3, 2): a fifth of the rows at a time.
  TGIFImage e;
  auto b = Bands(4, 5, 3, 0);
  e.AppendFrame(b.get());
  e.GetFrame(0)->SetOrigin(TPoint{3, 2});
  told.clear();
  e.OnProgress = Record(told);
  const std::vector<Byte> bytes = Bytes(e);
  const TRect placed{3, 2, 7, 7};
  std::vector<Told> encoding = {{&e, psStarting, 0, placed, ""}};
  for (int p : {20, 40, 60, 80, 100}) encoding.push_back({&e, psRunning, p, placed, ""});
  encoding.push_back({&e, psEnding, 100, placed, ""});
  EXPECT_EQ(told, encoding);

  // A handler that stops the work: "ending" carries the reason, and a frame
  // whose encoding stopped is encoded anew on the next save.
  told.clear();
  TGIFImage stopped;
  stopped.AppendFrame(b.get());
  stopped.OnProgress = [&](TObject* Sender, TProgressStage Stage, Byte Percent, bool RedrawNow, const TRect& R,
                           const String& Msg) {
    Record(told)(Sender, Stage, Percent, RedrawNow, R, Msg);
    if (Stage == psRunning) throw EAbort("stopped");
  };
  EXPECT_THROW(Bytes(stopped), EAbort);
  const TRect at{0, 0, 4, 5};
  EXPECT_EQ(told, (std::vector<Told>{{&stopped, psStarting, 0, at, ""},
                                     {&stopped, psRunning, 20, at, ""},
                                     {&stopped, psEnding, 100, at, "stopped"}}));
  EXPECT_FALSE(stopped.GetFrame(0)->HasData());
  stopped.OnProgress = nullptr;
  TGIFImage again;
  LoadBytes(again, Bytes(stopped));
  EXPECT_EQ(RGBOf(again.GetFrame(0)->GetBitmap()), RGBOf(b.get()));
  told.clear();
  TGIFImage refused;
  refused.OnProgress = [&](TObject* Sender, TProgressStage Stage, Byte Percent, bool RedrawNow, const TRect& R,
                           const String& Msg) {
    Record(told)(Sender, Stage, Percent, RedrawNow, R, Msg);
    if (Stage == psRunning) throw EAbort("stopped");
  };
  EXPECT_THROW(LoadBytes(refused, file), EAbort);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), (Told{&refused, psEnding, 100, frame, "stopped"}));
  EXPECT_EQ(refused.GetCount(), 0);

  // Through a picture object: the picture's handler hears the GIF loading.
  RegisterGIFGraphic();
  appkit::TScratch dir;
  std::ofstream(dir / "p.gif", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  TPicture pic;
  told.clear();
  pic.OnProgress = Record(told);
  pic.LoadFromFile(dir / "p.gif");
  ASSERT_EQ(told.size(), decoding.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].Sender, pic.GetGraphic());
    EXPECT_EQ(told[i].Stage, decoding[i].Stage);
    EXPECT_EQ(told[i].Percent, decoding[i].Percent);
  }
}

// A frame whose pixels are all 0 looks whole when its data is cut: the
// data breaking off before the last pixel marks it, plain and interlaced,
// with the pixels it never reached left 0.
TEST(RxGIFTest, DecoderCodeSizesFrameSizesAndMask) {
  // Codes of Width bits packed least significant bit first into one
  // sub-block after the minimum code size byte.
  auto stream = [](int MinSize, const std::vector<int>& Codes) {
    const int width = MinSize + 1;
    std::vector<Byte> bytes;
    std::uint32_t acc = 0;
    int have = 0;
    for (int c : Codes) {
      acc |= std::uint32_t(c) << have;
      for (have += width; have >= 8; have -= 8, acc >>= 8) bytes.push_back(Byte(acc));
    }
    if (have) bytes.push_back(Byte(acc));
    std::vector<Byte> zip = {Byte(MinSize), Byte(bytes.size())};
    zip.insert(zip.end(), bytes.begin(), bytes.end());
    zip.push_back(0);
    return zip;
  };
  // Each stream: a clear code, the value First, 1 and the end code, coded
  // with the stored minimum code size.
  struct Case {
    int MinSize, First;
    Integer W, H, Bits;
    bool Ok;
    std::vector<Byte> Pixels;
  };
  const Case cases[] = {
      {2, 3, 1, 2, 2, true, {3, 1}},
      {9, 200, 1, 2, 8, true, {200, 1}},
      // Out of range: limited to 2 or 9, damaged, stopped at the first code.
      {1, 1, 1, 2, 2, false, {0, 0}},
      {10, 3, 1, 2, 8, false, {0, 0}},
      // Values are masked to the bits per pixel.
      {2, 3, 2, 1, 1, true, {1, 1}},
      // No rows or no columns: nothing to decode.
      {2, 3, 1, 0, 2, false, {}},
      {2, 3, 0, 2, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.MinSize << " " << c.W << "x" << c.H << " " << c.Bits);
    const int clear = 1 << c.MinSize;
    const std::vector<Byte> zip = stream(c.MinSize, {clear, c.First, 1, clear + 1});
    std::vector<Byte> back;
    EXPECT_EQ(gifcoder::Decode(zip, c.W, c.H, c.Bits, false, back), c.Ok);
    EXPECT_EQ(back, c.Pixels);
  }
}

TEST(RxGIFTest, CutFrameOfZerosIsIncomplete) {
  const std::vector<Byte> zeros(40 * 30, 0);
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    const std::vector<Byte> zip = gifcoder::Encode(zeros, 40, 30, 2, interlaced);
    std::vector<Byte> back;
    EXPECT_TRUE(gifcoder::Decode(zip, 40, 30, 2, interlaced, back));
    EXPECT_EQ(back, zeros);
    ASSERT_GT(zip.size(), 6u);
    std::vector<Byte> cut(zip.begin(), zip.begin() + 4);
    cut[1] = 2;
    EXPECT_FALSE(gifcoder::Decode(cut, 40, 30, 2, interlaced, back));
    EXPECT_EQ(back, zeros);
  }
}

TEST(RxGIFTest, DamagedAndUnusualFiles) {
  std::vector<Byte> px(12 * 6);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = Byte(i % 4);
  const std::vector<Byte> zip = gifcoder::Encode(px, 12, 6, 2, false);

  // Data ending early: loaded, the frame flagged.
  std::vector<Byte> cut = GifFile(12, 6, 2, Image(12, 6, 0, zip));
  cut.resize(cut.size() - 6);
  TGIFImage g;
  EXPECT_NO_THROW(LoadBytes(g, cut));
  ASSERT_EQ(g.GetCount(), 1);
  EXPECT_TRUE(g.GetFrame(0)->GetCorrupted());
  EXPECT_TRUE(g.GetCorrupted());
  EXPECT_EQ(g.GetWidth(), 12);

  // Only a local map (no global one), and no map at all: both load.
  TGIFImage local;
  LoadBytes(local, GifFile(12, 6, 0, Image(12, 6, 2, zip)));
  ASSERT_EQ(local.GetCount(), 1);
  EXPECT_EQ(local.GetFrame(0)->GetBitmap()->GetCanvas()->GetPixel(1, 0), RGB(60, 0, 1));
  TGIFImage none;
  LoadBytes(none, GifFile(12, 6, 0, Image(12, 6, 0, zip)));
  EXPECT_EQ(none.GetWidth(), 12);

  // A frame without width or height on a screen without size decodes to
  // an empty picture.
  for (const auto& [W, H] : {std::pair<Integer, Integer>{0, 6}, {12, 0}}) {
    TGIFImage z;
    LoadBytes(z, GifFile(0, 0, 0, Image(W, H, 2, zip)));
    ASSERT_EQ(z.GetCount(), 1);
    TBitmap* b = z.GetFrame(0)->GetBitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth() * b->GetHeight(), 0);
  }

  // A frame that claims 65535 x 65535 pixels is refused, not allocated.
  TGIFImage huge;
  EXPECT_THROW(LoadBytes(huge, GifFile(10, 10, 2, Image(65535, 65535, 0, zip))), EInvalidGraphicOperation);
  // So is one just past 2^26 pixels (8192 x 8193) whose data could fill it.
  std::vector<Byte> lots = {8};
  for (int block = 0; block < 95; ++block) {
    lots.push_back(255);
    for (int i = 0; i < 255; ++i) lots.push_back(Byte(block * 31 + i * 7));
  }
  lots.push_back(0);
  TGIFImage past;
  try {
    LoadBytes(past, GifFile(10, 10, 2, Image(8192, 8193, 0, lots)));
    ADD_FAILURE() << "8192 x 8193 taken";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(String(e.what()), "GIF image is too large");
  }

  // Structure errors raise the format's texts.
  struct Bad {
    std::vector<Byte> File;
    const char* Text;
  };
  std::vector<Byte> badExt = GifFile(4, 4, 1, {0x21, 0x07, 0});
  const Bad bads[] = {
      {{'G', 'I', 'F', '9', '0', 'a', 4, 0, 4, 0, 0, 0, 0}, "Unknown GIF version"},
      {{'P', 'N', 'G', '8', '9', 'a'}, "Unknown GIF version"},
      {{'G', 'I', 'X', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0}, "Unknown GIF version"},
      {{'G', 'I', 'F', '8', '7', 'b', 4, 0, 4, 0, 0, 0, 0}, "Unknown GIF version"},
      {{'G', 'I', 'F', '8', '9', 'b', 4, 0, 4, 0, 0, 0, 0}, "Unknown GIF version"},
      {{'G'}, "Unknown GIF version"},
      {GifFile(4, 4, 1, {0x21, 0}), "Unrecognized extension block: 00"},
      {{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, '!'}, "Stream read error"},
      {badExt, "Unrecognized extension block: 07"},
      {{'G', 'I', 'F', '8', '7', 'a', 4, 0}, "Stream read error"},
  };
  for (const Bad& b : bads) {
    TGIFImage t;
    try {
      LoadBytes(t, b.File);
      ADD_FAILURE() << b.Text;
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_EQ(String(e.what()), b.Text);
    }
  }
  EXPECT_THROW(g.SetWidth(3), EInvalidGraphicOperation);
  TGIFImage empty;
  EXPECT_TRUE(empty.GetEmpty());
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_THROW(Bytes(empty), EInvalidGraphicOperation);
}

TEST(RxGIFTest, HeaderScreenAndControlFieldsAreRead) {
  const std::vector<Byte> zip = gifcoder::Encode(std::vector<Byte>(4 * 4, 1), 4, 4, 2, false);
  // A graphic control: packed flags, delay in hundredths, transparent index.
  auto control = [](Byte Flags, Word Delay, Byte Index) {
    return std::vector<Byte>{0x21, 0xF9, 4, Flags, Byte(Delay), Byte(Delay >> 8), Index, 0};
  };
  std::vector<Byte> body;
  auto add = [&](const std::vector<Byte>& Part) { body.insert(body.end(), Part.begin(), Part.end()); };
  // Frame 0: transparent index 3, 2.61 s, disposal 2.
  add(control(0x09, 0x0105, 3));
  add(Image(4, 4, 0, zip));
  // Frame 1: two controls, the later one's flags win, the larger delay is
  // kept; placed at (258, 3), interlaced, 0 pixels wide: as wide as the
  // screen.
  add(control(0x0D, 7, 1));
  add(control(0x04, 2, 1));
  add({',', 2, 1, 3, 0, 0, 0, 3, 0, 0x40});
  add(zip);
  // Frame 2: a transparent index past the map, 0 pixels high: as high as
  // the screen. Frame 3: a plain-text block drops the control gathered
  // before it; a comment after it stays with the frame.
  add(control(0x01, 0, 4));
  add(Image(4, 0, 0, zip));
  add(control(0x09, 9, 0));
  add({0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'h', 'i', 0});
  add({0x21, 0xFE, 1, 'c', 0});
  add(Image(4, 4, 0, zip));
  // The comments no image follows become the picture's comment; other
  // extensions among them add nothing.
  add({0x21, 0xFE, 1, 'a', 0});
  add(control(0, 0, 0));
  add({0x21, 0xFE, 1, 'b', 0});
  std::vector<Byte> file = GifFile(6, 4, 2, body);
  // "87a" in other case; colour resolution 3 bits, background index 2,
  // aspect byte 49.
  std::memcpy(file.data(), "gIf87A", 6);
  file[10] = 0x80 | 2 << 4 | 1;
  file[11] = 2;
  file[12] = 49;
  TGIFImage g;
  LoadBytes(g, file);
  EXPECT_EQ(g.GetVersion(), 1);
  EXPECT_EQ(g.GetData().BitsPerPixel, 2);
  EXPECT_EQ(g.GetData().ColorResBits, 3);
  EXPECT_EQ(g.GetData().AspectRatio, 49);
  EXPECT_EQ(g.GetBackgroundColor(), RGB(80, 40, 253));
  EXPECT_EQ(g.GetComment(), (std::vector<String>{"a", "\r\n\r\n", "b"}));
  EXPECT_FALSE(g.GetCorrupted());
  ASSERT_EQ(g.GetCount(), 4);
  struct Want {
    TColor Transparent;
    Integer Delay, Disposal;
    TPoint Origin;
    bool Interlaced;
  };
  const Want wants[] = {
      {RGB(120, 60, 252), 2610, 2, {0, 0}, false},
      {clNone, 70, 1, {258, 3}, true},
      {clNone, 0, 0, {0, 0}, false},
      {clNone, 0, 0, {0, 0}, false},
  };
  for (Integer i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TGIFFrame& f = *g.GetFrame(i);
    EXPECT_EQ(f.GetTransparentColor(), wants[i].Transparent);
    EXPECT_EQ(f.GetAnimateInterval(), wants[i].Delay);
    EXPECT_EQ(f.GetDisposalMethod(), wants[i].Disposal);
    EXPECT_EQ(f.GetOrigin().X, wants[i].Origin.X);
    EXPECT_EQ(f.GetOrigin().Y, wants[i].Origin.Y);
    EXPECT_EQ(f.GetInterlaced(), wants[i].Interlaced);
  }
  EXPECT_EQ(g.GetFrame(1)->GetBitmap()->GetWidth(), 6);
  EXPECT_EQ(g.GetFrame(1)->GetBitmap()->GetHeight(), 3);
  EXPECT_EQ(g.GetFrame(2)->GetBitmap()->GetWidth(), 4);
  EXPECT_EQ(g.GetFrame(2)->GetBitmap()->GetHeight(), 4);
  EXPECT_EQ(g.GetFrame(0)->GetExtensions().size(), 1u);
  ASSERT_EQ(g.GetFrame(3)->GetExtensions().size(), 1u);
  EXPECT_EQ(g.GetFrame(3)->GetExtensions()[0].ExtType, etComment);

  // A background index past the global map gives no background colour.
  file[11] = 4;
  LoadBytes(g, file);
  EXPECT_EQ(g.GetBackgroundColor(), clNone);
  // Loading no bytes at all empties the picture.
  LoadBytes(g, {});
  EXPECT_EQ(g.GetCount(), 0);

  // The loop block: which identifiers and sub-blocks set the repeat count.
  struct Loop {
    const char* Id;
    std::vector<Byte> Block;
    bool Looping;
    Integer Repeat;
  };
  const Loop loops[] = {
      {"ANIMEXTS1.0", {3, 1, 5, 1}, true, 261},
      {"NETSCAPE2.0", {3, 0, 5, 1}, false, 1},
      {"NETSCAPE2.0", {2, 1, 5}, false, 1},
      {"NETSCAPE3.0", {3, 1, 5, 1}, false, 1},
  };
  for (const Loop& l : loops) {
    SCOPED_TRACE(l.Id);
    std::vector<Byte> app = {0x21, 0xFF, 0x0B};
    app.insert(app.end(), l.Id, l.Id + 11);
    app.insert(app.end(), l.Block.begin(), l.Block.end());
    app.push_back(0);
    const std::vector<Byte> img = Image(4, 4, 0, zip);
    app.insert(app.end(), img.begin(), img.end());
    TGIFImage t;
    LoadBytes(t, GifFile(4, 4, 2, app));
    EXPECT_EQ(t.GetVersion(), 2);
    EXPECT_EQ(t.GetLooping(), l.Looping);
    EXPECT_EQ(t.GetRepeatCount(), l.Repeat);
  }
}

TEST(RxGIFTest, SavingWritesTheVersionScreenBackgroundAndBlocks) {
  const std::vector<Byte> zip = gifcoder::Encode(std::vector<Byte>(4 * 3, 1), 4, 3, 2, false);
  // An "87a" file on a 10 x 10 screen: one 4 x 3 frame at (2, 0) without a
  // map of its own.
  std::vector<Byte> one = Image(4, 3, 0, zip);
  one[1] = 2;
  std::vector<Byte> file = GifFile(10, 10, 2, one);
  file[4] = '7';
  auto saved = [&](const std::function<void(TGIFImage&)>& Change) {
    TGIFImage g;
    LoadBytes(g, file);
    Change(g);
    const std::vector<Byte> out = Bytes(g);
    // The screen is recomputed from the frames, on the picture too.
    EXPECT_EQ(g.GetScreenWidth(), 6);
    EXPECT_EQ(g.GetScreenHeight(), 3);
    return out;
  };
  auto has = [](const std::vector<Byte>& Out, const std::vector<Byte>& Run) {
    return std::search(Out.begin(), Out.end(), Run.begin(), Run.end()) != Out.end();
  };

  // Unchanged: "87a", the screen, the global map, no local map, ";".
  std::vector<Byte> out = saved([](TGIFImage&) {});
  ASSERT_GT(out.size(), 13u + 12 + 10);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
  EXPECT_EQ(std::vector<Byte>(out.begin() + 6, out.begin() + 13), (std::vector<Byte>{6, 0, 3, 0, 0x80 | 1 << 4 | 1, 0, 0}));
  EXPECT_EQ(out[13 + 12 + 9], 0);  // the frame's packed byte
  EXPECT_EQ(out.back(), ';');

  // The background index: the map's entry equal to the colour, else 0.
  const std::pair<TColor, Byte> backgrounds[] = {{RGB(80, 40, 253), 2}, {RGB(1, 2, 3), 0}, {clNone, 0}};
  for (const auto& [colour, index] : backgrounds) {
    out = saved([colour = colour](TGIFImage& g) { g.SetBackgroundColor(colour); });
    EXPECT_EQ(out[11], index) << colour;
  }

  // A delay or a comment makes the file "89a"; a frame's comment is written
  // as sub-blocks, its graphic control as its fixed bytes alone.
  out = saved([](TGIFImage& g) { g.GetFrame(0)->SetAnimateInterval(50); });
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");
  EXPECT_TRUE(has(out, {0x21, 0xF9, 4, 0, 5, 0, 0, 0, ','}));
  out = saved([](TGIFImage& g) { g.GetFrame(0)->SetComment({"c"}); });
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");
  EXPECT_TRUE(has(out, {0x21, 0xFE, 1, 'c', 0, ','}));
  out = saved([](TGIFImage& g) { g.SetComment({"pic"}); });
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");
  EXPECT_TRUE(has(out, {0x21, 0xFE, 3, 'p', 'i', 'c', 0, ';'}));

  // The loop block of a picture of two frames carries both bytes of the
  // repeat count.
  std::vector<Byte> two = one;
  two.insert(two.end(), one.begin(), one.end());
  file = GifFile(10, 10, 2, two);
  out = saved([](TGIFImage& g) {
    g.SetLooping(true);
    g.SetRepeatCount(261);
  });
  EXPECT_TRUE(has(out, {'2', '.', '0', 3, 1, 5, 1, 0}));

  // Without a global map the packed byte and the background index are 0
  // and no map follows.
  file = GifFile(10, 10, 0, Image(4, 3, 2, zip));
  file[4] = '7';
  file[13 + 1] = 2;
  out = saved([](TGIFImage&) {});
  EXPECT_EQ(std::vector<Byte>(out.begin() + 10, out.begin() + 14), (std::vector<Byte>{0, 0, 0, ','}));
}

TEST(RxGIFTest, OneAndFourBitBitmapsAreWrittenAtTheirOwnDepth) {
  // Wide and tall pictures, and one a single pixel wide: each keeps its
  // depth, its map and every pixel through a save and a load.
  struct Case {
    TPixelFormat Format;
    Integer W, H;
    int Bits;
    Byte ScreenPacked;
  };
  const Case cases[] = {{pf1bit, 13, 3, 1, 0x80}, {pf4bit, 3, 13, 4, 0x80 | 3 << 4 | 3}, {pf4bit, 1, 5, 4, 0xB3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bits) + " bits, " + std::to_string(c.W) + " x " + std::to_string(c.H));
    const int colours = 1 << c.Bits;
    TBitmap b(c.W, c.H, c.Format);
    std::vector<TRGBQuad> table(std::size_t(colours), TRGBQuad{});
    for (int i = 0; i < colours; ++i) table[std::size_t(i)] = TRGBQuad{Byte(i * 3 + 1), Byte(255 - i * 9), Byte(i * 16), 0};
    b.SetColorTable(table);
    std::vector<Byte> want;
    for (Integer y = 0; y < c.H; ++y) {
      Byte* row = b.ScanLine(y);
      for (Integer x = 0; x < c.W; ++x) {
        const Byte v = Byte((x * 5 + y * 3 + 1) % colours);
        want.push_back(v);
        if (c.Bits == 1) row[x / 8] = Byte((row[x / 8] & ~(0x80 >> x % 8)) | v << (7 - x % 8));
        else row[x / 2] = Byte((row[x / 2] & (x % 2 ? 0xF0 : 0x0F)) | v << (x % 2 ? 0 : 4));
      }
    }
    TGIFImage g;
    g.AppendFrame(&b);
    const std::vector<Byte> out = Bytes(g);
    // The first frame's map of 2 or 16 colours is the global map, and the
    // screen says so; the frame's data starts at its own minimum code size.
    ASSERT_GT(out.size(), std::size_t(13 + 3 * colours + 11));
    EXPECT_EQ(out[10], c.ScreenPacked);
    const std::size_t at = std::size_t(13 + 3 * colours);
    ASSERT_EQ(out[at], ',');
    EXPECT_EQ(out[at + 9], 0);
    EXPECT_EQ(out[at + 10], std::max(2, c.Bits));
    EXPECT_EQ(g.GetData().BitsPerPixel, c.Bits);

    TGIFImage back;
    LoadBytes(back, out);
    TBitmap* d = back.GetFrame(0)->GetBitmap();
    ASSERT_EQ(d->GetPixelFormat(), c.Format);
    ASSERT_EQ(d->GetWidth(), c.W);
    ASSERT_EQ(d->GetHeight(), c.H);
    EXPECT_EQ(d->GetColorTable(), table);
    std::vector<Byte> got;
    for (Integer y = 0; y < c.H; ++y) {
      const Byte* row = d->ScanLine(y);
      for (Integer x = 0; x < c.W; ++x)
        got.push_back(c.Bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : (row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    }
    EXPECT_EQ(got, want);
  }
}

TEST(RxGIFTest, GraphicControlsAreRebuiltFromTheFrame) {
  const std::vector<Byte> zip = gifcoder::Encode(std::vector<Byte>(4 * 4, 1), 4, 4, 2, false);
  // A loaded frame with a control: disposal 2, 0.07 s, transparent index 3.
  std::vector<Byte> body = {0x21, 0xF9, 4, 0x09, 7, 0, 3, 0};
  const std::vector<Byte> img = Image(4, 4, 0, zip);
  body.insert(body.end(), img.begin(), img.end());
  const std::vector<Byte> file = GifFile(4, 4, 2, body);
  auto controls = [](const std::vector<Byte>& Out) {
    std::vector<std::vector<Byte>> found;
    for (std::size_t i = 0; i + 8 <= Out.size(); ++i)
      if (Out[i] == 0x21 && Out[i + 1] == 0xF9) found.emplace_back(Out.begin() + long(i) + 2, Out.begin() + long(i) + 8);
    return found;
  };
  struct Case {
    const char* What;
    std::function<void(TGIFFrame&)> Change;
    std::vector<std::vector<Byte>> Want;
  };
  auto plain = [](TGIFFrame& F) {
    F.SetAnimateInterval(0);
    F.SetDisposalMethod(0);
    F.SetTransparentColor(clNone);
  };
  const Case cases[] = {
      {"as loaded", [](TGIFFrame&) {}, {{4, 0x09, 7, 0, 3, 0}}},
      {"nothing set", plain, {}},
      {"1 ms", [&](TGIFFrame& F) { plain(F), F.SetAnimateInterval(1); }, {{4, 0, 0, 0, 0, 0}}},
      {"30 s", [&](TGIFFrame& F) { plain(F), F.SetAnimateInterval(3000); }, {{4, 0, 0x2C, 1, 0, 0}}},
      {"disposal 3", [&](TGIFFrame& F) { plain(F), F.SetDisposalMethod(3); }, {{4, 3 << 2, 0, 0, 0, 0}}},
      {"disposal 5", [&](TGIFFrame& F) { plain(F), F.SetDisposalMethod(5); }, {{4, 5 << 2, 0, 0, 0, 0}}},
      {"map colour", [&](TGIFFrame& F) { plain(F), F.SetTransparentColor(RGB(40, 20, 254)); }, {{4, 1, 0, 0, 1, 0}}},
      {"other colour", [&](TGIFFrame& F) { plain(F), F.SetTransparentColor(RGB(41, 20, 254)); }, {{4, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TGIFImage g;
    LoadBytes(g, file);
    c.Change(*g.GetFrame(0));
    // A comment without text is left out.
    g.GetFrame(0)->SetComment({""});
    const std::vector<Byte> out = Bytes(g);
    EXPECT_EQ(controls(out), c.Want);
    const Byte comment[] = {0x21, 0xFE};
    EXPECT_EQ(std::search(out.begin(), out.end(), comment, comment + 2), out.end());
  }
}

TEST(RxGIFTest, FramesAddedToALoadedPictureKeepItsMap) {
  const std::vector<Byte> zip = gifcoder::Encode(std::vector<Byte>{0, 1, 2, 3, 3, 2, 1, 0}, 4, 2, 2, false);
  TGIFImage g;
  LoadBytes(g, GifFile(4, 2, 2, Image(4, 2, 0, zip)));
  // Four colours in a 4-bit bitmap: the rest of its table is grey.
  TBitmap* first = g.GetFrame(0)->GetBitmap();
  const std::vector<TRGBQuad> table = first->GetColorTable();
  ASSERT_EQ(table.size(), 16u);
  EXPECT_EQ(table[3], (TRGBQuad{252, 60, 120, 0}));
  for (std::size_t i = 4; i < 16; ++i) EXPECT_EQ(table[i], (TRGBQuad{128, 128, 128, 0})) << i;

  // A true-colour frame added to it writes a map of its own; the loaded
  // frame keeps the global one.
  const std::vector<Byte> loaded = RGBOf(first);
  auto added = Bands(4, 2, 3, 1);
  g.AppendFrame(added.get());
  TGIFImage back;
  LoadBytes(back, Bytes(g));
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(RGBOf(back.GetFrame(0)->GetBitmap()), loaded);
  EXPECT_EQ(RGBOf(back.GetFrame(1)->GetBitmap()), RGBOf(added.get()));

  // The grey method, when it is the default, marks the frames it made.
  struct Restore {
    TReductionMethod Was = gDefaultReductionMethod;
    ~Restore() { gDefaultReductionMethod = Was; }
  } restore;
  gDefaultReductionMethod = rdGrayscale;
  TGIFImage grey;
  grey.AppendFrame(added.get());
  EXPECT_FALSE(grey.GetFrame(0)->GetGrayScale());
  Bytes(grey);
  EXPECT_TRUE(grey.GetFrame(0)->GetGrayScale());

  // A frame with no picture, or an empty one, has nothing to write.
  auto refusal = [](TGIFImage& G) -> std::string {
    try {
      Bytes(G);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "written";
  };
  TGIFImage none;
  none.AppendFrame(added.get());
  none.GetFrame(0)->Assign(nullptr);
  EXPECT_EQ(refusal(none), "No GIF Data to write");
  TBitmap nothing;
  TGIFImage empty;
  empty.AppendFrame(&nothing);
  EXPECT_EQ(refusal(empty), "No GIF Data to write");
}

TEST(RxGIFTest, LoopBlockAndComments) {
  std::vector<Byte> px(4 * 4, 1);
  const std::vector<Byte> zip = gifcoder::Encode(px, 4, 4, 2, false);
  const Byte app[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1,
                      0x40, 0x9C /* 40000 */, 0};
  std::vector<Byte> body(app, app + sizeof app);
  const std::vector<Byte> img = Image(4, 4, 0, zip);
  body.insert(body.end(), img.begin(), img.end());
  body.insert(body.end(), img.begin(), img.end());
  const Byte comment[] = {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0};
  body.insert(body.end(), comment, comment + sizeof comment);
  TGIFImage g;
  LoadBytes(g, GifFile(4, 4, 2, body));
  EXPECT_TRUE(g.GetLooping());
  EXPECT_EQ(g.GetRepeatCount(), 30000);
  EXPECT_EQ(g.GetCount(), 2);
  EXPECT_EQ(g.GetComment(), std::vector<String>{"hello"});

  // Written again: the loop block and the comment are kept.
  const std::vector<Byte> again = Bytes(g);
  const std::string text(again.begin(), again.end());
  EXPECT_NE(text.find("NETSCAPE2.0"), std::string::npos);
  EXPECT_NE(text.find("hello"), std::string::npos);
  // One frame writes no loop block even while looping.
  g.DeleteFrame(1);
  const std::vector<Byte> single = Bytes(g);
  EXPECT_EQ(std::string(single.begin(), single.end()).find("NETSCAPE2.0"), std::string::npos);

  // The component-streaming form carries the GIF's length first.
  TMemoryStream form;
  g.WriteData(&form);
  form.SetPosition(0);
  TGIFImage back;
  back.ReadData(&form);
  EXPECT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetWidth(), 4);
  // A length past the stream's end is refused before anything is allocated.
  TMemoryStream lie;
  const Byte big[] = {0xFF, 0xFF, 0xFF, 0x7F, 'G', 'I', 'F'};
  lie.WriteBuffer(big, sizeof big);
  lie.SetPosition(0);
  EXPECT_THROW(back.ReadData(&lie), EInvalidGraphicOperation);
  // So is one a byte past it, counted from where the length is read.
  TMemoryStream past;
  const Byte prefix[] = {'x', 'y', 4, 0, 0, 0, 'G', 'I', 'F'};
  past.WriteBuffer(prefix, sizeof prefix);
  past.SetPosition(2);
  EXPECT_THROW(back.ReadData(&past), EInvalidGraphicOperation);
  // A picture is read from the stream's position on.
  TMemoryStream at;
  at.WriteBuffer(prefix, 2);
  at.WriteBuffer(again.data(), Int64(again.size()));
  at.SetPosition(2);
  back.LoadFromStream(&at);
  EXPECT_EQ(back.GetCount(), 2);
}

TEST(RxGIFTest, TransparencyCopiesAndThePictureObject) {
  TBitmap keyed(6, 4, pf24bit);
  keyed.GetCanvas()->GetBrush()->SetColor(clRed);
  keyed.GetCanvas()->FillRect(TRect{0, 0, 6, 4});
  keyed.GetCanvas()->SetPixel(2, 2, clBlue);
  keyed.SetTransparentColor(clRed);
  keyed.SetTransparent(true);
  TGIFImage g;
  g.Assign(&keyed);
  EXPECT_TRUE(g.GetTransparent());
  TGIFImage back;
  LoadBytes(back, Bytes(g));
  EXPECT_EQ(back.GetFrame(0)->GetTransparentColor(), clRed);
  // Drawn over green, the red pixels leave the green showing.
  TBitmap canvas(6, 4, pf24bit);
  canvas.GetCanvas()->GetBrush()->SetColor(clLime);
  canvas.GetCanvas()->FillRect(TRect{0, 0, 6, 4});
  back.Draw(canvas.GetCanvas(), TRect{0, 0, 6, 4});
  EXPECT_EQ(canvas.GetCanvas()->GetPixel(0, 0), clLime);
  EXPECT_EQ(canvas.GetCanvas()->GetPixel(2, 2), clBlue);
  // Into a bitmap: the picture and its transparent colour.
  TBitmap out;
  back.AssignTo(&out);
  EXPECT_EQ(out.GetWidth(), 6);
  EXPECT_TRUE(out.GetTransparent());
  // Copies share the picture data.
  TGIFImage copy;
  copy.Assign(&back);
  EXPECT_TRUE(copy.Equals(&back));
  EXPECT_FALSE(copy.Equals(&g));

  appkit::TScratch dir;
  back.SaveToFile(dir / "k.gif");
  RegisterGIFGraphic();
  TPicture pic;
  pic.LoadFromFile(dir / "k.gif");
  EXPECT_NE(dynamic_cast<TGIFImage*>(pic.GetGraphic()), nullptr);
  EXPECT_EQ(pic.GetWidth(), 6);
}

// The start-up step lets a stream name both classes; a frame is made only
// for the image it belongs to.
TEST(RxGIFTest, StartUpRegistersTheClassesForStreaming) {
  RegisterGIFGraphic();
  RegisterGIFGraphic();  // a second start-up is harmless
  std::unique_ptr<TPersistent> image = FindClass("TGIFImage").Create(nullptr);
  auto* gif = dynamic_cast<TGIFImage*>(image.get());
  ASSERT_NE(gif, nullptr);
  std::unique_ptr<TPersistent> frame = FindClass("tgifframe").Create(gif);
  EXPECT_NE(dynamic_cast<TGIFFrame*>(frame.get()), nullptr);
  EXPECT_EQ(FindClass(ClassNameOf(*frame)).Type, std::type_index(typeid(TGIFFrame)));
  EXPECT_THROW(FindClass("TGIFFrame").Create(nullptr), EInvalidGraphicOperation);
  TBitmap other;
  EXPECT_THROW(FindClass("TGIFFrame").Create(&other), EInvalidGraphicOperation);
}

TEST(RxGIFTest, AnimationStepsByTheFrameDelays) {
  TGIFImage g;
  for (int i = 0; i < 3; ++i) {
    auto b = Bands(5, 5, 2, i * 50);
    g.AppendFrame(b.get());
  }
  g.GetFrame(0)->SetAnimateInterval(50);
  g.GetFrame(2)->SetAnimateInterval(70);
  g.SetFrameIndex(0);
  int changes = 0;
  g.OnChange = [&](TObject*) { ++changes; };
  struct Case {
    bool Looping;
    Integer Repeat;
    std::vector<Integer> Frames;  // the frame after each tick
  };
  const Case cases[] = {
      {false, 1, {1, 2, 2, 2}},           // plays once, stops on the last frame
      {true, 1, {1, 2, 0, 1, 2, 2}},      // once more
      {true, 0, {1, 2, 0, 1, 2, 0, 1}},   // endless
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Repeat);
    g.SetLooping(c.Looping);
    g.SetRepeatCount(c.Repeat);
    g.SetFrameIndex(0);
    g.SetAnimate(true);
    ASSERT_NE(g.GetAnimationTimer(), nullptr);
    EXPECT_EQ(g.GetAnimationTimer()->GetInterval(), 50u);
    changes = 0;
    std::vector<Integer> seen;
    for (std::size_t i = 0; i < c.Frames.size(); ++i) {
      if (g.GetAnimationTimer()->GetEnabled()) g.GetAnimationTimer()->Timer();
      seen.push_back(g.GetFrameIndex());
      if (seen.back() == 1) EXPECT_EQ(g.GetAnimationTimer()->GetInterval(), 100u);  // no delay: 100 ms
    }
    EXPECT_EQ(seen, c.Frames);
    EXPECT_GT(changes, 0);
    g.SetAnimate(false);
    EXPECT_FALSE(g.GetAnimationTimer()->GetEnabled());
  }
  // Started on another frame, it goes on from that one.
  g.SetFrameIndex(1);
  g.SetAnimate(true);
  EXPECT_EQ(g.GetFrameIndex(), 1);
  g.GetAnimationTimer()->Timer();
  EXPECT_EQ(g.GetFrameIndex(), 2);
  g.SetAnimate(false);
}

TEST(RxGIFTest, FramesAreComposedByTheirDisposalAsThePeerCoalescesThem) {
  if (!HavePeer()) GTEST_SKIP() << "ImageMagick is not installed";
  appkit::TScratch dir;
  // Four frames on a 24 x 16 screen: a gradient over all of it, a blue disc
  // with transparent corners, a green and a yellow square, each at its own
  // place; every disposal method in several orders. The peer shows the
  // screen before the first frame in the background colour and the areas a
  // disposal clears as transparent: drawn opaque, both are the background
  // colour here.
  const char* const frames[] = {
      "\\( -size 24x16 gradient:red-yellow \\)",
      "\\( -size 10x8 xc:none -fill blue -draw 'circle 5,4 5,0' -repage 24x16+3+2 \\)",
      "\\( -size 6x6 xc:green -repage 24x16+12+6 \\)",
      "\\( -size 4x4 xc:yellow -repage 24x16+5+3 \\)",
  };
  const std::vector<std::vector<std::string>> orders = {
      {"None", "None", "None", "None"},
      {"None", "Background", "Previous", "Previous"},
      {"Background", "Previous", "None", "Background"},
      {"Previous", "Background", "Background", "None"},
      {"Previous", "Previous", "Previous", "Previous"},
  };
  const TColor outside = RGB(1, 2, 3);  // in no frame's map: shows what is not drawn
  // The frames are made once: the peer reduces the colours of every frame it
  // makes (seconds each on a loaded machine), not those of frames it reads
  // from a GIF file, which it writes again as they are.
  const std::string made = dir / "frames.gif";
  {
    std::string make = filekit::ImageMagick() + " +dither";
    for (const char* frame : frames) make += std::string(" ") + frame;
    ASSERT_TRUE(RunPeer(make + " " + made));
  }
  for (const auto& order : orders) {
    const std::string trace = order[0] + "," + order[1] + "," + order[2] + "," + order[3];
    SCOPED_TRACE(trace);
    const std::string file = dir / "anim.gif";
    std::string make = filekit::ImageMagick();
    for (int i = 0; i < 4; ++i)
      make += " -dispose " + order[std::size_t(i)] + " '" + made + "[" + std::to_string(i) + "]'";
    ASSERT_TRUE(RunPeer(make + " -delay 10 " + file));
    std::vector<Byte> peer;
    {
      FILE* p = popen((filekit::ImageMagick() + " " + file + " -coalesce -depth 8 rgba:- 2>/dev/null").c_str(), "r");
      ASSERT_NE(p, nullptr);
      Byte buf[4096];
      for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) peer.insert(peer.end(), buf, buf + n);
      pclose(p);
    }
    ASSERT_EQ(peer.size(), std::size_t(4 * 24 * 16 * 4));
    TGIFImage g;
    g.LoadFromFile(file);
    ASSERT_EQ(g.GetCount(), 4);
    EXPECT_EQ(g.GetWidth(), 24);
    EXPECT_EQ(g.GetHeight(), 16);
    g.SetTransparent(false);
    const TColor background = g.GetBackgroundColor();
    ASSERT_NE(background, clNone);
    // Forwards (each frame built on the last) and backwards (rebuilt).
    for (const int i : {0, 1, 2, 3, 2, 1, 0, 3}) {
      g.SetFrameIndex(i);
      TBitmap shown(24, 16, pf24bit);
      shown.GetCanvas()->GetBrush()->SetColor(outside);
      shown.GetCanvas()->FillRect(TRect{0, 0, 24, 16});
      g.Draw(shown.GetCanvas(), TRect{0, 0, 24, 16});
      int wrong = 0;
      for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 24; ++x) {
          const Byte* q = peer.data() + ((std::size_t(i) * 16 + std::size_t(y)) * 24 + std::size_t(x)) * 4;
          const TColor want = q[3] == 0 ? background : RGB(q[0], q[1], q[2]);
          if (shown.GetCanvas()->GetPixel(x, y) != want && ++wrong < 4)
            ADD_FAILURE() << "frame " << i << " pixel " << x << "," << y;
        }
      EXPECT_EQ(wrong, 0) << "frame " << i;
    }
  }
}

TEST(RxGIFTest, AFrameChangedAfterDrawingIsComposedAnew) {
  // Two frames, the second a 2 x 2 square restoring the background.
  TGIFImage g;
  RedThenBlueSquare(g, 6);
  TBitmap shown(6, 6, pf24bit);
  auto pixel = [&](Integer Frame, Integer X, Integer Y) {
    g.SetFrameIndex(Frame);
    shown.GetCanvas()->GetBrush()->SetColor(clLime);
    shown.GetCanvas()->FillRect(TRect{0, 0, 6, 6});
    g.Draw(shown.GetCanvas(), TRect{0, 0, 6, 6});
    return shown.GetCanvas()->GetPixel(X, Y);
  };
  EXPECT_EQ(pixel(1, 1, 1), clBlue);
  EXPECT_EQ(pixel(1, 4, 4), clRed);
  // Moved, and the first frame cleared away before it: the screen follows.
  g.GetFrame(1)->SetOrigin(TPoint{4, 4});
  g.GetFrame(0)->SetDisposalMethod(2);
  EXPECT_EQ(pixel(1, 1, 1), clLime);
  EXPECT_EQ(pixel(1, 4, 4), clBlue);
  EXPECT_EQ(pixel(0, 1, 1), clRed);
}

TEST(RxGIFTest, ClipboardCarriesTheGIFAndItsPicture) {
  if (!ClipboardAvailable()) GTEST_SKIP() << "no clipboard";
  TGIFImage g;
  std::vector<Byte> px(8 * 3, 2);
  LoadBytes(g, GifFile(8, 3, 2, Image(8, 3, 0, gifcoder::Encode(px, 8, 3, 2, false))));
  g.SaveToClipboardFormat(*Clipboard());
  EXPECT_TRUE(Clipboard()->HasFormat(CF_GIF()));
  TGIFImage back;
  EXPECT_TRUE(back.LoadFromClipboardFormat(*Clipboard(), CF_GIF()));
  EXPECT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetWidth(), 8);
  // A plain picture on the clipboard becomes one frame.
  TBitmap plain(3, 2, pf24bit);
  Clipboard()->SetBitmap(plain);
  TGIFImage fromBitmap;
  EXPECT_TRUE(fromBitmap.LoadFromClipboardFormat(*Clipboard()));
  EXPECT_EQ(fromBitmap.GetWidth(), 3);
}

// The program's start-up step makes every picture object take GIF files and
// the "GIF Image" clipboard form through the class; an image control holding
// such a picture shows its frames as they play. Without the step a ".gif"
// is an unknown extension and a pasted animation arrives as one bitmap.
TEST(RxGIFTest, StartUpRegistrationServesPictureObjects) {
  UnregisterGIFGraphic();
  EXPECT_FALSE(TPicture::FindFileFormat("gif"));
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(CF_GIF()));
  RegisterGIFGraphic();
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_GIF()));

  TGIFImage g;
  RedThenBlueSquare(g, 4);
  g.GetFrame(0)->SetAnimateInterval(40);
  g.GetFrame(1)->SetAnimateInterval(40);
  g.SetLooping(true);
  g.SetRepeatCount(0);
  appkit::TScratch dir;
  g.SaveToFile(dir / "anim.GIF");

  TForm form;
  form.SetBounds(0, 0, 100, 100);
  TImage* img = new TImage(&form);
  img->SetParent(&form);
  img->SetBounds(0, 0, 8, 8);
  img->SetColor(clWhite);
  img->HandleNeeded();
  img->GetPicture()->LoadFromFile(dir / "anim.GIF");
  auto* shown = dynamic_cast<TGIFImage*>(img->GetPicture()->GetGraphic());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetCount(), 2);
  auto pixel = [&](Integer X, Integer Y) {
    img->Repaint();
    return img->GetSurface()->GetCanvas()->GetPixel(X, Y);
  };
  EXPECT_EQ(pixel(1, 1), clRed);
  // The animation's own timer, run by the event loop.
  auto until = [](const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Done() && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done();
  };
  shown->SetAnimate(true);
  ASSERT_TRUE(until([&] { return shown->GetFrameIndex() == 1; }));
  EXPECT_EQ(pixel(1, 1), clBlue);
  EXPECT_EQ(pixel(0, 0), clRed);
  ASSERT_TRUE(until([&] { return shown->GetFrameIndex() == 0; }));
  EXPECT_EQ(pixel(1, 1), clRed);
  shown->SetAnimate(false);

  if (ClipboardAvailable()) {
    // Copy and paste through picture objects keeps both frames.
    img->GetPicture()->SaveToClipboardFormat(*Clipboard());
    TPicture pasted;
    ASSERT_TRUE(pasted.PasteFromClipboard(*Clipboard()));
    auto* back = dynamic_cast<TGIFImage*>(pasted.GetGraphic());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 2);
    UnregisterGIFGraphic();
    ASSERT_TRUE(pasted.PasteFromClipboard(*Clipboard()));
    EXPECT_NE(dynamic_cast<TBitmap*>(pasted.GetGraphic()), nullptr);
    RegisterGIFGraphic();
  }
}

TEST(RxGIFTest, DeletingTheShownLastFrameShowsTheNewLastOne) {
  TGIFImage g;
  auto b = Bands(4, 4, 2, 0);
  for (int i = 0; i < 3; ++i) g.AppendFrame(b.get());
  ASSERT_EQ(g.GetFrameIndex(), 2);
  int changes = 0;
  g.OnChange = [&](TObject*) { ++changes; };
  g.DeleteFrame(2);
  EXPECT_EQ(g.GetCount(), 2);
  EXPECT_EQ(g.GetFrameIndex(), 1);
  EXPECT_EQ(changes, 1);
  // An index past the list changes nothing; a frame after the shown one
  // goes with one change and the index kept.
  g.DeleteFrame(2);
  EXPECT_EQ(g.GetCount(), 2);
  EXPECT_EQ(changes, 1);
  g.SetFrameIndex(0);
  changes = 0;
  g.DeleteFrame(1);
  EXPECT_EQ(g.GetFrameIndex(), 0);
  EXPECT_EQ(changes, 1);
  g.OnChange = nullptr;
}
