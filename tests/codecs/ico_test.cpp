// Icon and cursor codec tests: our icons read back and by peers, cursor hot
// spots, the transparency rules and hostile directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "codecs/codec_kit.h"
#include "codecs/ico/icofilt.h"
#include "codecs/lkcodecutil.h"
#include "codecs/png/pngfilt.h"
#include "io/lumerakio.h"

namespace {

using codeckit::Bytes;
using codeckit::Progress;
using filekit::HaveTool;

TEST(IcoCodecTest, WrittenSizesAndDepthsReadBackAndByPeers) {
  TLKBitmap src;
  codeckit::MakePicture(src, 48, 48, 9);
  for (Integer x = 0; x < 48; ++x) src.SetAlpha(x, 0, x < 24 ? 0 : 255);
  TIOParamsVals p;
  Progress pr;
  TMemoryStream m;
  const std::vector<TSize> sizes = {{16, 16}, {32, 32}, {48, 48}, {24, 24}};
  const std::vector<Integer> depths = {4, 32, 8, 1};
  // Without sizes there is no icon to write: refused, nothing written.
  ICOWriteStream(&m, &src, p, pr.rec, {}, {});
  EXPECT_TRUE(pr.Aborted());
  EXPECT_EQ(m.GetSize(), 0);
  pr.abort = false;
  // Sizes outside 1 to 256 are written clamped, and so named in the
  // directory.
  for (const TSize asked : {TSize{26, -16}, TSize{300, 40}}) {
    TMemoryStream odd;
    ICOWriteStream(&odd, &src, p, pr.rec, {asked}, {24});
    ASSERT_FALSE(pr.Aborted());
    odd.SetPosition(0);
    TIOParamsVals q;
    TLKBitmap back;
    TLKMask* mask = nullptr;
    ICOReadStream(&odd, &back, q, false, pr.rec, mask, true);
    delete mask;
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(back.GetWidth(), std::clamp(asked.cx, 1, 256));
    EXPECT_EQ(back.GetHeight(), std::clamp(asked.cy, 1, 256));
  }
  ICOWriteStream(&m, &src, p, pr.rec, sizes, depths);
  ASSERT_FALSE(pr.Aborted());
  m.SetPosition(0);
  EXPECT_EQ(_EnumICOImStream(&m), 4);
  EXPECT_TRUE(ICOTryStream(&m));
  EXPECT_FALSE(CURTryStream(&m));
  for (Integer i = 0; i < 4; ++i) {
    TIOParamsVals q;
    q.ICO_IMAGEINDEX = i;
    q.ICO_BACKGROUND = TRGB{0, 0, 255};
    TLKBitmap back;
    TLKMask* mask = nullptr;
    m.SetPosition(0);
    ICOReadStream(&m, &back, q, false, pr.rec, mask, false);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(back.GetWidth(), sizes[size_t(i)].cx);
    EXPECT_EQ(q.ICO_PageSizes[i], sizes[size_t(i)]);
    EXPECT_EQ(q.ICO_PageBitCounts[i], depths[size_t(i)]);
    if (depths[size_t(i)] == 4 || depths[size_t(i)] == 8) {
      // The top-left pixel is transparent: red background there, mask 0.
      ASSERT_NE(mask, nullptr);
      EXPECT_EQ(mask->GetPixel(0, 0), 0);
      EXPECT_EQ(back.GetPixels(0, 0), (TRGB{0, 0, 255}));
    }
    delete mask;
  }
  // The 8-bit image keeps the picture's colours (nine, so exact).
  if (filekit::HaveImageMagick()) {
    filekit::TempDir dir("lkico_");
    filekit::SaveFile(dir / "a.ico", codeckit::BytesOf(m));
    for (Integer i = 0; i < 4; ++i) {
      Integer w = 0, h = 0;
      EXPECT_FALSE(codeckit::PeerRGBA(dir / "a.ico", w, h, std::to_string(i)).empty()) << i;
      EXPECT_EQ(w, sizes[size_t(i)].cx);
    }
    // A peer-made icon reads like the peer decodes it.
    ASSERT_TRUE(filekit::RunTool(filekit::ImageMagick() + " -size 32x32 gradient:red-blue -alpha set -channel A -fx 'i>8?1:0' " + dir / "p.ico"));
    TLKBitmap b;
    TIOParamsVals q;
    TLKMask* mask = nullptr;
    auto s = codeckit::StreamOf(filekit::LoadFile(dir / "p.ico"));
    ICOReadStream(s.get(), &b, q, false, pr.rec, mask, false);
    ASSERT_FALSE(pr.Aborted());
    Integer w = 0, h = 0;
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(b, mask), codeckit::PeerRGBA(dir / "p.ico", w, h), 0, true), 0);
    delete mask;
  }
}

// Icons written from several pictures, each at its own size and at the depth
// its parameters give, read back by us and by ImageMagick.
TEST(IcoCodecTest, ImagesFromViewsKeepTheirSizesAndDepths) {
  TLKBitmap two, rgba, nibbles, palette;
  codeckit::MakePicture(two, 24, 20, 2);
  two.SetPixelFormat(lk1g);
  codeckit::MakePicture(rgba, 32, 32);
  for (Integer y = 0; y < 32; ++y)
    for (Integer x = 0; x < 32; ++x) rgba.SetAlpha(x, y, Byte(x * 8));
  codeckit::MakePicture(nibbles, 13, 7, 9);  // odd width: the last byte holds one pixel
  for (Integer x = 0; x < 13; ++x) nibbles.SetAlpha(x, 0, x < 5 ? 0 : 255);
  codeckit::MakePicture(palette, 16, 16, 9);
  palette.SetPixelFormat(lk8p);
  struct Case {
    TLKBitmap* Bitmap;
    Integer Samples, Bits, Depth;
  };
  // The two-level picture is 1 bit whatever its parameters said; the
  // palette picture stays 8 bits rather than being thresholded.
  const std::vector<Case> cases = {{&two, 3, 8, 1}, {&rgba, 4, 8, 32}, {&nibbles, 1, 4, 4}, {&palette, 1, 8, 8}};
  std::vector<TIOParamsVals> params(cases.size());
  std::vector<TLKIconImage> images;
  TLKBitmap empty;
  images.push_back({&empty, nullptr});  // skipped
  for (size_t i = 0; i < cases.size(); ++i) {
    params[i].SAMPLESPERPIXEL = cases[i].Samples;
    params[i].BITSPERSAMPLE = cases[i].Bits;
    images.push_back({cases[i].Bitmap, &params[i]});
  }
  Progress pr;
  TMemoryStream m;
  ICOWriteStream2(&m, images, pr.rec);
  ASSERT_FALSE(pr.Aborted());
  EXPECT_EQ(params[0].SAMPLESPERPIXEL, 1);
  EXPECT_EQ(params[0].BITSPERSAMPLE, 1);
  m.SetPosition(0);
  ASSERT_EQ(_EnumICOImStream(&m), Integer(cases.size()));
  std::vector<Bytes> ours;
  for (size_t i = 0; i < cases.size(); ++i) {
    TIOParamsVals q;
    q.ICO_IMAGEINDEX = Integer(i);
    TLKBitmap back;
    TLKMask* mask = nullptr;
    m.SetPosition(0);
    ICOReadStream(&m, &back, q, false, pr.rec, mask, false);
    ASSERT_FALSE(pr.Aborted());
    TLKBitmap& src = *cases[i].Bitmap;
    EXPECT_EQ(q.ICO_PageSizes[i], (TSize{src.GetWidth(), src.GetHeight()})) << i;
    EXPECT_EQ(q.ICO_PageBitCounts[i], cases[i].Depth) << i;
    // Every picture has at most 256 colours (the palette ones nine), so each
    // reads back exactly, with its transparency.
    TLKBitmap want;
    want.Assign(cases[i].Bitmap);
    if (want.GetPixelFormat() != lk24RGB) want.SetPixelFormat(lk24RGB);
    if (back.GetPixelFormat() != lk24RGB) back.SetPixelFormat(lk24RGB);
    ours.push_back(codeckit::RGBAOf(back, mask));
    Bytes expected = codeckit::RGBAOf(want);
    if (cases[i].Depth == 4) // transparency of palette images is all or nothing
      for (size_t k = 3; k < expected.size(); k += 4) expected[k] = expected[k] < 255 ? 0 : 255;
    EXPECT_EQ(codeckit::Differences(ours.back(), expected, 0, true), 0) << i;
    delete mask;
  }
  const std::string im = "/usr/bin/identify-im6.q16";
  if (!HaveTool(im.c_str())) GTEST_SKIP() << "no ImageMagick";
  filekit::TempDir dir("lkico2_");
  const std::string file = dir / "v.ico";
  filekit::SaveFile(file, codeckit::BytesOf(m));
  FILE* p = popen((im + " -format '%w %h\\n' '" + file + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string listed;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) listed += buf;
  pclose(p);
  EXPECT_EQ(listed, "24 20\n32 32\n13 7\n16 16\n");
  for (size_t i = 0; i < cases.size(); ++i) {
    Integer w = 0, h = 0;
    const Bytes peer = codeckit::PeerRGBA(file, w, h, std::to_string(i));
    EXPECT_EQ(codeckit::Differences(ours[i], peer, 0, true), 0) << i;
  }
}

// The icon save of several pictures: an I/O component gives its picture with
// its parameters, a bare bitmap goes by its pixel format; nothing to write
// leaves no file.
TEST(IcoCodecTest, IconOfComponentsAndBitmaps) {
  filekit::TempDir dir("lkico3_");
  TLumerakIO io;
  codeckit::MakePicture(*io.GetLKBitmap(), 20, 10, 9);
  io.GetIOParams()->SAMPLESPERPIXEL = 1;
  io.GetIOParams()->BITSPERSAMPLE = 4;
  TLKBitmap bare;
  codeckit::MakePicture(bare, 8, 8);
  TObject* none = nullptr;
  ASSERT_TRUE(LKWriteICOImages(dir / "a.ico", {&io, none, &bare}));
  auto s = codeckit::StreamOf(filekit::LoadFile(dir / "a.ico"));
  TIOParamsVals q;
  TLKBitmap back;
  TLKMask* mask = nullptr;
  Progress pr;
  ICOReadStream(s.get(), &back, q, true, pr.rec, mask, true);
  EXPECT_EQ(_EnumICOImStream(s.get()), 2);
  EXPECT_EQ(q.ICO_PageSizes[0], (TSize{20, 10}));
  EXPECT_EQ(q.ICO_PageBitCounts[0], 4);
  EXPECT_EQ(q.ICO_PageSizes[1], (TSize{8, 8}));
  EXPECT_EQ(q.ICO_PageBitCounts[1], 24);
  TLKAbortNote why;
  EXPECT_FALSE(LKWriteICOImages(dir / "b.ico", {none}, &why));
  EXPECT_EQ(why.Get().rfind("ICO: ", 0), 0u) << why.Get();
  EXPECT_FALSE(std::filesystem::exists(dir / "b.ico"));
}

// An icon directory with one 2 x 2 4-bit image; Type 2 makes it a cursor.
Bytes MakeIcon(Word Type, Byte EntryW, Integer HeaderW, Word Planes, Word Bits) {
  Bytes b = {0, 0, Byte(Type), 0, 1, 0, EntryW, 2, 16, 0};
  b.insert(b.end(), {Byte(Planes), Byte(Planes >> 8), Byte(Bits), Byte(Bits >> 8)});
  const size_t sizeAt = b.size();
  b.insert(b.end(), {0, 0, 0, 0, 22, 0, 0, 0});
  Bytes h(40, 0);
  lkcodec::PutLe32(&h[0], 40);
  lkcodec::PutLe32(&h[4], DWORD(HeaderW));
  lkcodec::PutLe32(&h[8], 4);
  h[12] = 1;
  h[14] = 4;
  b.insert(b.end(), h.begin(), h.end());
  for (int i = 0; i < 16; ++i) b.insert(b.end(), {Byte(i * 16), Byte(i * 8), Byte(i), 0});
  b.insert(b.end(), {0x12, 0, 0, 0, 0x34, 0, 0, 0});        // rows bottom-up
  b.insert(b.end(), {0x40, 0, 0, 0, 0x00, 0, 0, 0});        // AND mask: bottom-right... pixel (1, 1)
  lkcodec::PutLe32(&b[sizeAt], DWORD(b.size() - 22));
  return b;
}

// An icon with one 8 x 2 1-bit image of the palette First, Second; the
// pixel at the top left is transparent.
Bytes MakeOneBitIcon(TRGB First, TRGB Second, const Bytes& Rows) {
  Bytes b = {0, 0, 1, 0, 1, 0, 8, 2, 2, 0, 1, 0, 1, 0};
  const size_t sizeAt = b.size();
  b.insert(b.end(), {0, 0, 0, 0, 22, 0, 0, 0});
  Bytes h(40, 0);
  lkcodec::PutLe32(&h[0], 40);
  lkcodec::PutLe32(&h[4], 8);
  lkcodec::PutLe32(&h[8], 4);
  h[12] = 1;
  h[14] = 1;
  b.insert(b.end(), h.begin(), h.end());
  b.insert(b.end(), {First.b, First.g, First.r, 0, Second.b, Second.g, Second.r, 0});
  b.insert(b.end(), Rows.begin(), Rows.end());
  b.insert(b.end(), {0, 0, 0, 0, 0x80, 0, 0, 0});  // AND mask, bottom-up: pixel (0, 0)
  lkcodec::PutLe32(&b[sizeAt], DWORD(b.size() - 22));
  return b;
}

// 1-bit images follow the rule of 1-bit BMP files: black and white in
// either order make a bilevel picture that looks as stored, any other two
// colours read through the palette.
TEST(IcoCodecTest, OneBitImagesReadThroughTheirPalette) {
  const Bytes rows = {0xA5, 0, 0, 0, 0x3C, 0, 0, 0};  // bottom-up
  const TRGB black{0, 0, 0}, white{255, 255, 255};
  const struct {
    const char* Name;
    TRGB First, Second;
    TLKPixelFormat Format;
  } cases[] = {{"black, white", black, white, lk1g},
               {"white, black", white, black, lk1g},
               {"light, dark", {230, 230, 230}, {20, 20, 20}, lk24RGB},
               {"red, blue", {0, 0, 255}, {255, 0, 0}, lk24RGB},
               {"white, red", white, {0, 0, 255}, lk24RGB},
               {"black, red", black, {0, 0, 255}, lk24RGB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto s = codeckit::StreamOf(MakeOneBitIcon(c.First, c.Second, rows));
    TLKBitmap b;
    TIOParamsVals p;
    p.ICO_BACKGROUND = TRGB{255, 255, 255};
    TLKMask* mask = nullptr;
    Progress pr;
    ICOReadStream(s.get(), &b, p, false, pr.rec, mask, false);
    std::unique_ptr<TLKMask> holder(mask);
    ASSERT_FALSE(pr.Aborted());
    ASSERT_EQ(b.GetPixelFormat(), c.Format);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 8; ++x) {
        if (x == 0 && y == 0) continue;  // transparent
        const bool one = (rows[size_t(1 - y) * 4] >> (7 - x)) & 1;
        EXPECT_EQ(b.GetPixels(x, y), one ? c.Second : c.First) << x << ", " << y;
      }
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetPixel(0, 0), 0);
    EXPECT_EQ(mask->GetPixel(1, 0), 255);
  }
}

TEST(IcoCodecTest, CursorHotSpotNibbleOrderAndTransparency) {
  auto s = codeckit::StreamOf(MakeIcon(2, 2, 2, 5, 7));
  EXPECT_TRUE(CURTryStream(s.get()));
  TLKBitmap b;
  TIOParamsVals p;
  p.CUR_BACKGROUND = TRGB{1, 2, 3};
  TLKMask* mask = nullptr;
  Progress pr;
  CURReadStream(s.get(), &b, p, false, pr.rec, mask, false);
  ASSERT_FALSE(pr.Aborted());
  EXPECT_EQ(p.CUR_XHOTSPOT, 5);
  EXPECT_EQ(p.CUR_YHOTSPOT, 7);
  // Top row (stored last) 3, 4; bottom row 1, 2 with pixel (1, 1) transparent.
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{48, 24, 3}));
  EXPECT_EQ(b.GetPixels(1, 0), (TRGB{64, 32, 4}));
  EXPECT_EQ(b.GetPixels(0, 1), (TRGB{16, 8, 1}));
  EXPECT_EQ(b.GetPixels(1, 1), (TRGB{1, 2, 3}));
  ASSERT_NE(mask, nullptr);  // cursors always return their mask
  EXPECT_EQ(mask->GetPixel(1, 1), 0);
  delete mask;
}

// Cursors of every depth decode by their image header: the entry holds the
// hot spot (here 1, 4: a "bit count" of 4 to a reader that looks there)
// where an icon's holds planes and bit count, and its colour count says
// nothing of the palette.
TEST(IcoCodecTest, CursorDepthComesFromTheImageHeader) {
  for (Word bits : {Word(8), Word(24), Word(32)}) {
    Bytes b = {0, 0, 2, 0, 1, 0, 2, 2, 3, 0, 1, 0, 4, 0};  // colour count 3: not the palette's
    const size_t sizeAt = b.size();
    b.insert(b.end(), {0, 0, 0, 0, 22, 0, 0, 0});
    Bytes h(40, 0);
    lkcodec::PutLe32(&h[0], 40);
    lkcodec::PutLe32(&h[4], 2);
    lkcodec::PutLe32(&h[8], 4);
    h[12] = 1;
    h[14] = Byte(bits);
    b.insert(b.end(), h.begin(), h.end());
    // Pixel k (bottom-up) is (blue 10 + k, green 100 + k, red 200 + k).
    if (bits == 8) {
      for (int i = 0; i < 256; ++i) b.insert(b.end(), {Byte(10 + i), Byte(100 + i), Byte(200 + i), 0});
      b.insert(b.end(), {0, 1, 0, 0, 2, 3, 0, 0});
    } else {
      for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < 2; ++x) {
          const int k = r * 2 + x;
          b.insert(b.end(), {Byte(10 + k), Byte(100 + k), Byte(200 + k)});
          if (bits == 32) b.push_back(255);
        }
        if (bits == 24) b.insert(b.end(), {0, 0});  // rows padded to 4 bytes
      }
    }
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // AND mask: all opaque
    lkcodec::PutLe32(&b[sizeAt], DWORD(b.size() - 22));
    auto s = codeckit::StreamOf(b);
    TLKBitmap bmp;
    TIOParamsVals p;
    TLKMask* mask = nullptr;
    Progress pr;
    CURReadStream(s.get(), &bmp, p, false, pr.rec, mask, false);
    delete mask;
    ASSERT_FALSE(pr.Aborted()) << bits;
    EXPECT_EQ(p.CUR_XHOTSPOT, 1);
    EXPECT_EQ(p.CUR_YHOTSPOT, 4);
    EXPECT_EQ(bmp.GetPixels(0, 1), (TRGB{10, 100, 200})) << bits;
    EXPECT_EQ(bmp.GetPixels(1, 0), (TRGB{13, 103, 203})) << bits;
  }
}

// An icon or cursor directory with one entry whose image is the PNG Png.
Bytes IconWithPNG(Word Type, const Bytes& Png, Byte EntryW) {
  Bytes b = {0, 0, Byte(Type), 0, 1, 0, EntryW, EntryW, 0, 0, 3, 0, 5, 0};
  const DWORD n = DWORD(Png.size());
  b.insert(b.end(), {Byte(n), Byte(n >> 8), Byte(n >> 16), Byte(n >> 24), 22, 0, 0, 0});
  b.insert(b.end(), Png.begin(), Png.end());
  return b;
}

// One whole read of an icon file; the mask goes with it.
struct IconRead {
  TLKBitmap b;
  TIOParamsVals q;
  TLKMask* mask = nullptr;
  Progress pr;
  explicit IconRead(const Bytes& File) {
    auto s = codeckit::StreamOf(File);
    ICOReadStream(s.get(), &b, q, false, pr.rec, mask, false);
  }
  ~IconRead() { delete mask; }
};

Bytes PNGOf(TLKBitmap& Picture, TLKMask* Mask) {
  TIOParamsVals p;
  Progress pr;
  TMemoryStream m;
  WritePNGStream(&m, &Picture, p, pr.rec, Mask);
  return codeckit::BytesOf(m);
}

// Images stored as PNG data (as large icons are) read at their own size with
// their transparency as the mask, in icons and cursors alike; a cut one fails.
TEST(IcoCodecTest, ImagesStoredAsPNGReadWithTheirTransparency) {
  TLKBitmap src;
  codeckit::MakePicture(src, 40, 30);
  TLKMask alpha;
  alpha.AllocateBits(40, 30, 8);
  alpha.Fill(255);
  for (Integer x = 0; x < 40; ++x) alpha.SetPixel(x, 3, Byte(x * 6));
  const Bytes withAlpha = PNGOf(src, &alpha), opaque = PNGOf(src, nullptr);
  struct Case {
    const char* what;
    Bytes file;
    bool cursor, expectMask;
  };
  for (const Case& c : {Case{"icon, partly transparent", IconWithPNG(1, withAlpha, 40), false, true},
                        Case{"icon, opaque: no mask", IconWithPNG(1, opaque, 0), false, false},
                        Case{"cursor, opaque: a mask all the same", IconWithPNG(2, opaque, 40), true, true}}) {
    SCOPED_TRACE(c.what);
    auto s = codeckit::StreamOf(c.file);
    EXPECT_TRUE(c.cursor ? CURTryStream(s.get()) : ICOTryStream(s.get()));
    TIOParamsVals q;
    Progress pr;
    TLKMask* mask = nullptr;
    TLKBitmap none;
    (c.cursor ? CURReadStream : ICOReadStream)(s.get(), &none, q, true, pr.rec, mask, true);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(q.WIDTH, 40);
    EXPECT_EQ(q.HEIGHT, 30);
    EXPECT_TRUE(none.IsEmpty());
    TLKBitmap b;
    s->SetPosition(0);
    q.ISNATIVEPIXELFORMAT = true;  // icons come as 24-bit pictures all the same
    (c.cursor ? CURReadStream : ICOReadStream)(s.get(), &b, q, false, pr.rec, mask, false);
    ASSERT_FALSE(pr.Aborted());
    ASSERT_EQ(b.GetWidth(), 40);
    ASSERT_EQ(b.GetHeight(), 30);
    EXPECT_TRUE(q.ISNATIVEPIXELFORMAT);  // the caller's choice is given back
    EXPECT_EQ(b.GetPixelFormat(), lk24RGB);
    EXPECT_FALSE(b.GetHasAlphaChannel());
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(b), codeckit::RGBAOf(src), 0, false), 0);
    ASSERT_EQ(mask != nullptr, c.expectMask);
    if (c.cursor) {
      EXPECT_EQ(q.CUR_XHOTSPOT, 3);
      EXPECT_EQ(q.CUR_YHOTSPOT, 5);
    }
    if (mask) {
      EXPECT_EQ(mask->GetWidth(), 40);
      EXPECT_EQ(mask->GetHeight(), 30);
      for (Integer x = 0; x < 40; ++x) EXPECT_EQ(mask->GetPixel(x, 3), c.cursor ? 255 : x * 6) << x;
    }
    delete mask;
    // Alpha ignored: no mask, and no alpha channel either.
    TLKBitmap plain;
    TLKMask* none2 = nullptr;
    s->SetPosition(0);
    (c.cursor ? CURReadStream : ICOReadStream)(s.get(), &plain, q, false, pr.rec, none2, true);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(none2, nullptr);
    EXPECT_FALSE(plain.GetHasAlphaChannel());
    delete none2;
  }
  // Cut short, or no PNG after its signature: the read fails.
  Bytes cut = IconWithPNG(1, withAlpha, 40);
  cut.resize(cut.size() / 2);
  Bytes garbage = IconWithPNG(1, Bytes(withAlpha.begin(), withAlpha.begin() + 8), 40);
  garbage.insert(garbage.end(), 64, 0xEE);
  for (const Bytes& bad : {cut, garbage}) EXPECT_TRUE(IconRead(bad).pr.Aborted());
  // A large icon made by a peer stores its image as PNG: it reads as the peer
  // decodes it.
  if (filekit::HaveImageMagick()) {
    filekit::TempDir dir("lkicopng_");
    ASSERT_TRUE(filekit::RunTool(filekit::ImageMagick() + " -size 256x256 gradient:red-blue -alpha set -channel A -fx 'i>8?1:0' " +
                                 dir / "big.ico"));
    const Bytes file = filekit::LoadFile(dir / "big.ico");
    ASSERT_GT(file.size(), 30u);
    ASSERT_EQ(file[22], 0x89);  // the peer stored PNG data
    IconRead r(file);
    ASSERT_FALSE(r.pr.Aborted());
    Integer w = 0, h = 0;
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(r.b, r.mask), codeckit::PeerRGBA(dir / "big.ico", w, h), 0, true),
              0);
    EXPECT_EQ(w, 256);
  }
}

TEST(IcoCodecTest, HostileDirectoriesAndBitmapFiles) {
  Bytes huge = MakeIcon(1, 0, 1 << 20, 1, 4);  // entry width 0 takes the header's
  Bytes past = MakeIcon(1, 2, 2, 1, 4);
  lkcodec::PutLe32(&past[18], 0x7FFFFFF0);  // data offset past the end
  Bytes noBits = MakeIcon(1, 2, 2, 1, 0);
  noBits[22 + 14] = 0;
  noBits[8] = 0;  // no colour count either
  // A depth the reader shows blank still needs its transparency rows.
  Bytes blankHuge = MakeIcon(1, 0, 1 << 20, 1, 4);
  blankHuge[22 + 14] = 7;
  // A row of 2^29 pixels at 32 bits is 2 GB: its length must not wrap to
  // something a few bytes of data seem to hold.
  Bytes wideDeep = MakeIcon(1, 0, 1 << 29, 1, 32);
  wideDeep[22 + 14] = 32;
  // And one whose row length times its height passes 2^63.
  Bytes wideTall = MakeIcon(1, 0, 0x7FFF0000, 1, 32);
  wideTall[22 + 14] = 32;
  lkcodec::PutLe32(&wideTall[22 + 8], 0x7FFF0000u);
  wideTall[7] = 0;  // the entry gives no height: the header's half counts
  for (const Bytes& bad : {Bytes{}, Bytes{0, 0, 1}, huge, past, noBits, blankHuge, wideDeep, wideTall}) {
    auto s = codeckit::StreamOf(bad);
    TLKBitmap b;
    TIOParamsVals p;
    TLKMask* mask = nullptr;
    Progress pr;
    ICOReadStream(s.get(), &b, p, false, pr.rec, mask, false);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_TRUE(b.IsEmpty());
    delete mask;
  }
  // An index outside the directory reads nothing and says so.
  auto s = codeckit::StreamOf(MakeIcon(1, 2, 2, 1, 4));
  TLKBitmap b;
  TIOParamsVals p;
  p.ICO_IMAGEINDEX = 3;
  TLKMask* mask = nullptr;
  Progress pr;
  ICOReadStream(s.get(), &b, p, false, pr.rec, mask, false);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_TRUE(b.IsEmpty());
}

}  // namespace
