// TGA reading and writing step by step on hand-made files: the extension
// area's fields and dates, colour maps with a first entry and with alpha,
// 16-bit pixels, right-to-left rows, raw packets across rows; and what the
// writer puts in its header, packets, extension area and footer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/tga/tgafilt.h"
#include "platform/sysutils.h"

namespace tga_steps_test {

using codeckit::Bytes;
using codeckit::Progress;

struct Read {
  bool ok = false;
  TLKBitmap b;
  TIOParamsVals p;
  TLKMask* mask = nullptr;
  ~Read() { delete mask; }
};

// Parameters left by an earlier read, which a read must not keep.
void Stale(TIOParamsVals& P) {
  P.TGA_AUTHOR = "stale";
  P.TGA_IMAGENAME = "stale";
  P.TGA_DATE = EncodeDate(1999, 1, 1);
  P.TGA_BACKGROUND = TRGB{9, 9, 9};
  P.TGA_ASPECTRATIO = 7;
  P.TGA_GAMMA = 7;
  P.TGA_COMPRESSED = true;
  P.DPIX = P.DPIY = 1;
}

// Reads Data placed After bytes into a stream, from there.
void ReadTga(const Bytes& Data, Read& R, size_t After = 0, bool ParamsOnly = false) {
  Bytes all(After, 0xEE);
  all.insert(all.end(), Data.begin(), Data.end());
  auto s = codeckit::StreamOf(all);
  s->SetPosition(Int64(After));
  Progress pr;
  ReadTGAStream(s.get(), &R.b, R.p, pr.rec, ParamsOnly, R.mask, false);
  R.ok = !pr.Aborted();
}

void Put16(Bytes& B, size_t At, unsigned V) {
  B[At] = Byte(V), B[At + 1] = Byte(V >> 8);
}

Bytes Header(Byte Type, Byte Depth, Byte Desc, Integer W, Integer H) {
  Bytes b(18, 0);
  b[2] = Type;
  Put16(b, 12, unsigned(W));
  Put16(b, 14, unsigned(H));
  b[16] = Depth;
  b[17] = Desc;
  return b;
}

// Appends a 495-byte extension area and the footer pointing at it.
struct Extension {
  std::string author = "An Author", job = "A Job";
  unsigned month = 7, day = 14, year = 2021, hour = 13, minute = 45, second = 30;
  Byte key[4] = {0, 200, 100, 50};
  unsigned aspect[2] = {3, 2}, gamma[2] = {18, 10};
};
Bytes WithExtension(Bytes B, const Extension& E) {
  Bytes ext(495, 0);
  Put16(ext, 0, 495);
  std::memcpy(&ext[2], E.author.data(), E.author.size());
  const unsigned when[6] = {E.month, E.day, E.year, E.hour, E.minute, E.second};
  for (int i = 0; i < 6; ++i) Put16(ext, size_t(367 + 2 * i), when[i]);
  std::memcpy(&ext[379], E.job.data(), E.job.size());
  std::memcpy(&ext[470], E.key, 4);
  Put16(ext, 474, E.aspect[0]), Put16(ext, 476, E.aspect[1]);
  Put16(ext, 478, E.gamma[0]), Put16(ext, 480, E.gamma[1]);
  const size_t at = B.size();
  B.insert(B.end(), ext.begin(), ext.end());
  Bytes foot(26, 0);
  foot[0] = Byte(at), foot[1] = Byte(at >> 8);
  std::memcpy(&foot[8], "TRUEVISION-XFILE.", 18);
  B.insert(B.end(), foot.begin(), foot.end());
  return B;
}

unsigned Le(const Byte* B, size_t At) { return B[At] | B[At + 1] << 8; }
unsigned Le(const Bytes& B, size_t At) { return Le(B.data(), At); }

bool SameDay(TDateTime A, TDateTime B) { return std::fabs(A - B) < 1.0; }

TEST(TgaSteps, ExtensionAreaFieldsAndDatesTheCalendarTakes) {
  Bytes px = Header(2, 24, 0x20, 1, 1);
  px.insert(px.end(), {1, 2, 3});
  {
    Read r;
    ReadTga(WithExtension(px, Extension{}), r, 5);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.p.TGA_AUTHOR, "An Author");
    EXPECT_EQ(r.p.TGA_IMAGENAME, "A Job");
    EXPECT_EQ(r.p.TGA_BACKGROUND, (TRGB{50, 100, 200})) << "key colour bytes 1-3 are red, green, blue";
    EXPECT_DOUBLE_EQ(r.p.TGA_ASPECTRATIO, 1.5);
    EXPECT_DOUBLE_EQ(r.p.TGA_GAMMA, 1.8);
    EXPECT_DOUBLE_EQ(r.p.TGA_DATE, EncodeDate(2021, 7, 14) + EncodeTime(13, 45, 30, 0));
  }
  // Ratios with a zero part keep their defaults; dates out of range or
  // not on the calendar leave today.
  struct Case {
    const char* name;
    unsigned month, day, year, hour, minute, second;
  } dates[] = {{"month 0", 0, 1, 2000, 0, 0, 0},     {"month 13", 13, 1, 2000, 0, 0, 0},
               {"day 0", 1, 0, 2000, 0, 0, 0},       {"day 32", 1, 32, 2000, 0, 0, 0},
               {"year 0", 1, 1, 0, 0, 0, 0},         {"year 2500", 1, 1, 2500, 0, 0, 0},
               {"hour 24", 1, 1, 2000, 24, 0, 0},    {"minute 60", 1, 1, 2000, 0, 60, 0},
               {"second 60", 1, 1, 2000, 0, 0, 60},  {"30 February", 2, 30, 2001, 0, 0, 0}};
  for (const Case& c : dates) {
    Extension e;
    e.month = c.month, e.day = c.day, e.year = c.year, e.hour = c.hour, e.minute = c.minute, e.second = c.second;
    e.aspect[1] = 0;
    e.gamma[0] = 0;
    Read r;
    Stale(r.p);
    ReadTga(WithExtension(px, e), r);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_TRUE(SameDay(r.p.TGA_DATE, Now())) << c.name;
    EXPECT_DOUBLE_EQ(r.p.TGA_ASPECTRATIO, 1.0) << c.name;
    EXPECT_DOUBLE_EQ(r.p.TGA_GAMMA, 2.2) << c.name;
  }
  // No extension area read: no footer, a footer whose signature lacks its
  // zero, an extension offset of 0 or one whose area would run past the end.
  const Bytes withArea = WithExtension(px, Extension{});
  const size_t foot = withArea.size() - 26;
  Bytes noZero = withArea, atZero = withArea, inFooter = withArea;
  noZero.back() = 'X';
  atZero[foot] = 0, atZero[foot + 1] = 0;
  inFooter[foot] = Byte(foot + 6), inFooter[foot + 1] = Byte((foot + 6) >> 8);
  const std::pair<const char*, const Bytes*> unread[] = {
      {"no footer", &px}, {"no zero", &noZero}, {"offset 0", &atZero}, {"area past the end", &inFooter}};
  for (const auto& [name, f] : unread) {
    SCOPED_TRACE(name);
    Read r;
    Stale(r.p);
    ReadTga(*f, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.p.TGA_AUTHOR, "");
    EXPECT_EQ(r.p.TGA_IMAGENAME, "");
    EXPECT_TRUE(SameDay(r.p.TGA_DATE, Now()));
    EXPECT_EQ(r.p.TGA_BACKGROUND, (TRGB{0, 0, 0}));
    EXPECT_DOUBLE_EQ(r.p.TGA_ASPECTRATIO, 1.0);
    EXPECT_DOUBLE_EQ(r.p.TGA_GAMMA, 2.2);
    EXPECT_FALSE(r.p.TGA_COMPRESSED);
    EXPECT_EQ(r.p.DPIX, gDefaultDPIX);
    EXPECT_EQ(r.p.DPIY, gDefaultDPIY);
  }
  // The edges that are still dates.
  Extension last;
  last.month = 12, last.day = 31, last.year = 2499, last.hour = 23, last.minute = 59, last.second = 59;
  Read r;
  ReadTga(WithExtension(px, last), r);
  EXPECT_DOUBLE_EQ(r.p.TGA_DATE, EncodeDate(2499, 12, 31) + EncodeTime(23, 59, 59, 0));
  Extension first;
  first.month = 1, first.day = 1, first.year = 1, first.hour = 0, first.minute = 0, first.second = 0;
  ReadTga(WithExtension(px, first), r);
  EXPECT_DOUBLE_EQ(r.p.TGA_DATE, EncodeDate(1, 1, 1));
}

TEST(TgaSteps, HeadersTheProbeAndTheReaderTake) {
  // The header alone gives the parameters (the pixels it lacks are read
  // only for the picture); the probe wants a size.
  struct Case {
    const char* name;
    Bytes header;
    bool probe, params;
  } cases[] = {
      {"256 x 1", Header(2, 24, 0, 256, 1), true, true}, {"1 x 256", Header(2, 24, 0, 1, 256), true, true},
      {"no width", Header(2, 24, 0, 0, 1), false, true}, {"no height", Header(2, 24, 0, 1, 0), false, true},
      {"4 bits", Header(3, 4, 0, 1, 1), true, true},    {"map type 2", Header(2, 24, 0, 1, 1), false, false},
  };
  cases[5].header[1] = 2;
  // One bit a pixel: rows of whole bytes copied as they are, bottom-up.
  {
    Bytes f = Header(3, 1, 0, 9, 2);
    f.insert(f.end(), {0xF0, 0x80, 0x0F, 0x00});
    Read r;
    ReadTga(f, r);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.b.GetPixelFormat(), lk1g);
    EXPECT_TRUE(r.b.GetPixels_lk1g(0, 1));
    EXPECT_FALSE(r.b.GetPixels_lk1g(4, 1));
    EXPECT_TRUE(r.b.GetPixels_lk1g(8, 1));
    EXPECT_FALSE(r.b.GetPixels_lk1g(0, 0));
    EXPECT_TRUE(r.b.GetPixels_lk1g(7, 0));
    EXPECT_FALSE(r.b.GetPixels_lk1g(8, 0));
    EXPECT_EQ(r.p.BITSPERSAMPLE, 1);
  }
  // Pictures the reader refuses once it has given their parameters:
  // run-length one-bit data and no width.
  for (const Bytes& f : {Header(11, 1, 0, 8, 1), Header(2, 24, 0, 0, 1)}) {
    Bytes data = f;
    data.resize(data.size() + 64, 0x01);
    Read r;
    ReadTga(data, r);
    EXPECT_FALSE(r.ok) << int(f[2]);
    EXPECT_TRUE(r.b.IsEmpty()) << int(f[2]);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = codeckit::StreamOf(c.header);
    EXPECT_EQ(TryTGA(s.get()), c.probe);
    EXPECT_EQ(s->GetPosition(), 0);
    Read r;
    ReadTga(c.header, r, 0, true);
    EXPECT_EQ(r.ok, c.params);
    if (!c.params) continue;
    EXPECT_EQ(r.p.WIDTH, Integer(Le(c.header, 12)));
    EXPECT_EQ(r.p.HEIGHT, Integer(Le(c.header, 14)));
  }
}

TEST(TgaSteps, MapsPixelsAndRowOrdersDecode) {
  for (Byte entryBits : {Byte(15), Byte(16)}) {
    // A map of two 15- or 16-bit entries placed from entry 2: index 2 and
    // 3 are its colours, the rest of the palette the 3-3-2 cube.
    Bytes f = Header(1, 8, 0x20, 5, 1);
    f[0] = 2;                           // image ID "ab"
    f[1] = 1;
    Put16(f, 3, 2), Put16(f, 5, 2);
    f[7] = entryBits;
    Put16(f, 8, 11), Put16(f, 10, 22);  // origin
    f.insert(f.end(), {'a', 'b'});
    f.insert(f.end(), {0x1F, 0x00, 0x00, 0x7C});  // blue, red
    f.insert(f.end(), {2, 3, 0x25, 0, 255});
    Read r;
    ReadTga(f, r);
    SCOPED_TRACE(int(entryBits));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.b.GetPixels(0, 0), (TRGB{255, 0, 0}));
    EXPECT_EQ(r.b.GetPixels(1, 0), (TRGB{0, 0, 255}));
    // Entry 0x25 = j 1, k 1, l 1 of the cube: red 60, green 60, blue 124;
    // its first and last entries.
    EXPECT_EQ(r.b.GetPixels(2, 0), (TRGB{124, 60, 60}));
    EXPECT_EQ(r.b.GetPixels(3, 0), (TRGB{60, 28, 28}));
    EXPECT_EQ(r.b.GetPixels(4, 0), (TRGB{252, 252, 252}));
    EXPECT_EQ(r.p.COLORMAPCOUNT, 2);
    EXPECT_FALSE(r.p.TGA_GRAYLEVEL);
    EXPECT_EQ(r.p.TGA_DESCRIPTOR, "ab");
    EXPECT_EQ(r.p.TGA_XPOS, 11);
    EXPECT_EQ(r.p.TGA_YPOS, 22);
    EXPECT_EQ(r.mask, nullptr);
  }
  {
    // A 24-bit map from entry 254: its third entry lies past the palette.
    Bytes f = Header(1, 8, 0x20, 2, 1);
    f[1] = 1;
    Put16(f, 3, 254), Put16(f, 5, 3);
    f[7] = 24;
    f.insert(f.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    f.insert(f.end(), {254, 255});
    Read r;
    ReadTga(f, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.b.GetPixels(0, 0), (TRGB{1, 2, 3}));
    EXPECT_EQ(r.b.GetPixels(1, 0), (TRGB{4, 5, 6}));
  }
  {
    // A map that ends the file: its entries, the last one too, are the
    // parameters' colour map.
    Bytes f = Header(1, 8, 0x20, 2, 1);
    f[1] = 1;
    Put16(f, 5, 2);
    f[7] = 24;
    f.insert(f.end(), {1, 2, 3, 4, 5, 6});
    Read r;
    ReadTga(f, r, 0, true);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.p.COLORMAPCOUNT, 2);
    EXPECT_EQ(r.p.ColorMap[0], (TRGB{1, 2, 3}));
    EXPECT_EQ(r.p.ColorMap[1], (TRGB{4, 5, 6}));
    // One of 300 entries gives the 256 the palette holds.
    Put16(f, 5, 300);
    f.resize(18 + 900, 7);
    Read big;
    ReadTga(f, big, 0, true);
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.p.COLORMAPCOUNT, 256);
    EXPECT_EQ(big.p.ColorMap[255], (TRGB{7, 7, 7}));
  }
  {
    // 32-bit map entries carry alpha into the mask.
    Bytes f = Header(1, 8, 0x20, 2, 1);
    f[1] = 1;
    Put16(f, 5, 2);
    f[7] = 32;
    f.insert(f.end(), {10, 20, 30, 0, 40, 50, 60, 128});
    f.insert(f.end(), {1, 0});
    Read r;
    ReadTga(f, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.b.GetPixels(0, 0), (TRGB{40, 50, 60}));
    ASSERT_NE(r.mask, nullptr);
    EXPECT_EQ(r.mask->GetPixel(0, 0), 128);
    EXPECT_EQ(r.mask->GetPixel(1, 0), 0);
  }
  {
    // 16-bit pixels: 5 bits each, red highest; two rows bottom-up.
    Bytes f = Header(2, 16, 0, 2, 2);
    f.insert(f.end(), {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F});
    Read r;
    ReadTga(f, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.b.GetPixels(0, 1), (TRGB{255, 0, 0}));
    EXPECT_EQ(r.b.GetPixels(1, 1), (TRGB{0, 255, 0}));
    EXPECT_EQ(r.b.GetPixels(0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(r.b.GetPixels(1, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(r.p.BITSPERSAMPLE, 5);
    EXPECT_EQ(r.p.SAMPLESPERPIXEL, 3);
  }
  // Alpha from 32-bit pixels only with descriptor bit 3 (8 attribute bits).
  for (const auto& [depth, desc, masked] : {std::tuple{Byte(32), Byte(0x28), true}, std::tuple{Byte(32), Byte(0x21), false},
                                            std::tuple{Byte(24), Byte(0x28), false}}) {
    Bytes f = Header(2, depth, desc, 1, 1);
    f.insert(f.end(), {1, 2, 3, 100});
    Read r;
    ReadTga(f, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.mask != nullptr, masked) << int(depth) << " bits, descriptor " << int(desc);
  }
  {
    // 32 bits right to left, top-down: pixels and their alpha reversed.
    Bytes f = Header(2, 32, 0x38, 3, 1);
    f.insert(f.end(), {1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30});
    Read r;
    ReadTga(f, r);
    ASSERT_TRUE(r.ok);
    ASSERT_NE(r.mask, nullptr);
    EXPECT_EQ(r.b.GetPixels(0, 0), (TRGB{3, 3, 3}));
    EXPECT_EQ(r.mask->GetPixel(0, 0), 30);
    EXPECT_EQ(r.mask->GetPixel(2, 0), 10);
    EXPECT_EQ(r.p.BITSPERSAMPLE, 8);
    EXPECT_EQ(r.p.SAMPLESPERPIXEL, 4);
  }
  {
    // A raw packet of three in rows of two goes on reading values in the
    // next row, then a run packet.
    Bytes f = Header(11, 8, 0x20, 2, 2);
    f.insert(f.end(), {0x02, 10, 20, 30, 0x80, 40});
    Read r;
    ReadTga(f, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.b.GetPixels(0, 1), (TRGB{30, 30, 30}));
    EXPECT_EQ(r.b.GetPixels(1, 1), (TRGB{40, 40, 40}));
    EXPECT_TRUE(r.p.TGA_GRAYLEVEL);
    EXPECT_TRUE(r.p.TGA_COMPRESSED);
  }
}

TEST(TgaSteps, CutDataAndStoppedReadsKeepTheRowsBefore) {
  // Data that ends early: the abort flag, the pixels read before the cut
  // kept, the rest zero.
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"raw, cut in the second pixel", Header(2, 24, 0x20, 2, 2)},
      {"run packet without its pixel", Header(10, 24, 0x20, 2, 2)},
      {"raw packet cut", Header(10, 24, 0x20, 2, 2)},
      {"no packet header left", Header(10, 24, 0x20, 2, 2)},
      {"one bit, cut in the second row", Header(3, 1, 0x20, 16, 2)},
  };
  const Bytes tails[] = {{9, 8, 7, 1, 2}, {0x00, 9, 8, 7, 0x81}, {0x00, 9, 8, 7, 0x01, 1, 2, 3, 4}, {0x00, 9, 8, 7},
                         {0xFF, 0xFF, 0x81}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    Bytes f = cases[i].file;
    f.insert(f.end(), tails[i].begin(), tails[i].end());
    Read r;
    ReadTga(f, r);
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.b.IsEmpty());
    if (i == 4) {
      EXPECT_TRUE(r.b.GetPixels_lk1g(0, 1));
      EXPECT_FALSE(r.b.GetPixels_lk1g(8, 1));
      EXPECT_FALSE(r.b.GetPixels_lk1g(15, 1));
    } else {
      EXPECT_EQ(r.b.GetPixels(0, 0), (TRGB{9, 8, 7}));
      EXPECT_EQ(r.b.GetPixels(1, 1), (TRGB{0, 0, 0}));
    }
  }
  // A read stopped after its first row leaves the others as they were made.
  Bytes f = Header(2, 24, 0x20, 1, 3);
  f.insert(f.end(), {1, 1, 1, 2, 2, 2, 3, 3, 3});
  auto s = codeckit::StreamOf(f);
  std::atomic<bool> stop{false};
  TProgressRec rec;
  rec.AbortFlag = &stop;
  rec.OnProgress = [&](TObject*, Integer) { stop = true; };
  TLKBitmap b;
  TIOParamsVals p;
  TLKMask* mask = nullptr;
  ReadTGAStream(s.get(), &b, p, rec, false, mask, true);
  EXPECT_TRUE(stop.load());
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{1, 1, 1}));
  EXPECT_EQ(b.GetPixels(0, 2), (TRGB{0, 0, 0}));
  // 32-bit pixels stay in their own place: rows of four read in either
  // order leave the row read before them as it was.
  for (Byte desc : {Byte(0x08), Byte(0x28)}) {
    Bytes four = Header(2, 32, desc, 4, 2);
    for (int i = 0; i < 8; ++i) four.insert(four.end(), {Byte(10 + i), Byte(20 + i), Byte(30 + i), Byte(200 + i)});
    Read r;
    ReadTga(four, r);
    ASSERT_TRUE(r.ok);
    for (Integer i = 0; i < 8; ++i) {
      const Integer y = desc == 0x28 ? i / 4 : 1 - i / 4;
      EXPECT_EQ(r.b.GetPixels(i % 4, y), (TRGB{Byte(10 + i), Byte(20 + i), Byte(30 + i)})) << int(desc) << " " << i;
    }
  }
}

Bytes Write(TLKBitmap& B, TIOParamsVals& P, TLKMask* Mask = nullptr, size_t After = 0) {
  TMemoryStream m;
  const Bytes lead(After, 0xEE);
  if (After) m.Write(lead.data(), Integer(After));
  Progress pr;
  WriteTGAStream(&m, &B, P, pr.rec, Mask);
  EXPECT_FALSE(pr.Aborted());
  const Bytes all = codeckit::BytesOf(m);
  return Bytes(all.begin() + long(After), all.end());
}

// Writer parameters: 8 bits, Samples samples, grey levels and run-length
// coding as asked.
void Coding(TIOParamsVals& q, Integer Samples, bool Grey, bool Rle) {
  q.BITSPERSAMPLE = 8;
  q.SAMPLESPERPIXEL = Samples;
  q.TGA_GRAYLEVEL = Grey;
  q.TGA_COMPRESSED = Rle;
}

// A mask gives 32-bit pixels only when it covers the picture both ways and
// has 8 bits a pixel; a mask short of the picture's height or width, though
// long enough the other way round, leaves the pixels at 24 bits.
TEST(TgaSteps, AMaskThatCoversThePictureGivesItsAlpha) {
  const struct {
    const char* What;
    Integer W, H, MaskW, MaskH;
    Byte Depth;
  } cases[] = {
      {"the picture's size", 2, 3, 2, 3, 32},
      {"larger both ways", 2, 3, 4, 4, 32},
      {"wide but short", 2, 3, 3, 2, 24},
      {"tall but narrow", 3, 2, 2, 3, 24},
  };
  for (const auto& c : cases) {
    TLKBitmap b(c.W, c.H, lk24RGB);
    b.Fill(double(0x102030));
    TLKMask mask;
    mask.AllocateBits(c.MaskW, c.MaskH, 8);
    mask.Fill(255);
    mask.SetPixel(0, 0, 7);
    mask.SetFull(false);
    TIOParamsVals p;
    Coding(p, 3, false, false);
    const Bytes f = Write(b, p, &mask);
    ASSERT_GT(f.size(), 18u) << c.What;
    EXPECT_EQ(f[16], c.Depth) << c.What;
  }
}

TEST(TgaSteps, WrittenHeaderPacketsExtensionAndFooter) {
  // Grey levels, run-length coded: runs of two and more become run
  // packets, other pixels raw packets ending before the next pair.
  const Byte levels[] = {5, 5, 5, 7, 8, 9, 9, 3};
  TLKBitmap g(8, 1, lk24RGB);
  for (Integer x = 0; x < 8; ++x) g.SetPixels_lk24RGB(x, 0, TRGB{levels[x], levels[x], levels[x]});
  TIOParamsVals p;
  Coding(p, 1, true, true);
  p.TGA_XPOS = 300;
  p.TGA_YPOS = 4;
  p.TGA_DESCRIPTOR = "id";
  p.TGA_AUTHOR = "me";
  p.TGA_IMAGENAME = "job";
  p.TGA_BACKGROUND = TRGB{1, 2, 3};
  p.TGA_ASPECTRATIO = 0.123456;
  p.TGA_GAMMA = 2.2;
  p.TGA_DATE = EncodeDate(2020, 2, 29) + EncodeTime(8, 9, 10, 0);
  const Bytes f = Write(g, p, nullptr, 7);
  ASSERT_GT(f.size(), 18u + 3 + 495 + 26);
  EXPECT_EQ(f[0], 3) << "the ID's length counts its zero";
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2], 11);
  EXPECT_EQ(Le(f, 8), 300u);
  EXPECT_EQ(Le(f, 10), 4u);
  EXPECT_EQ(f[16], 8);
  EXPECT_EQ(f[17], 0x20);
  EXPECT_EQ(std::string(f.begin() + 18, f.begin() + 21), std::string("id\0", 3));
  const Bytes packets(f.begin() + 21, f.end() - 495 - 26);
  EXPECT_EQ(packets, (Bytes{0x82, 5, 0x01, 7, 8, 0x81, 9, 0x00, 3}));
  const size_t ext = f.size() - 495 - 26;
  EXPECT_EQ(f[f.size() - 26] | f[f.size() - 25] << 8, int(ext)) << "counted from the TGA's start";
  EXPECT_EQ(std::string(f.end() - 18, f.end()), std::string("TRUEVISION-XFILE.\0", 18));
  const Byte* e = &f[ext];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 2)), "me");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 379)), "job");
  const int when[6] = {2, 29, 2020, 8, 9, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[367 + 2 * i] | e[368 + 2 * i] << 8, when[i]) << i;
  EXPECT_EQ((Bytes{e[470], e[471], e[472], e[473]}), (Bytes{0, 3, 2, 1}));
  EXPECT_EQ(Le(e, 474), 1234u);
  EXPECT_EQ(Le(e, 476), 10000u);
  EXPECT_EQ(Le(e, 478), 22000u);
  EXPECT_EQ(Le(e, 480), 10000u);

  // Raw packets hold 127 pixels, 128 when they reach the end of the row.
  for (Integer w : {128, 129}) {
    TLKBitmap d(w, 1, lk24RGB);
    for (Integer x = 0; x < w; ++x) d.SetPixels_lk24RGB(x, 0, TRGB{Byte(x), Byte(x), Byte(x)});
    TIOParamsVals q;
    Coding(q, 1, true, true);
    const Bytes o = Write(d, q);
    EXPECT_EQ(o[19], w == 128 ? 127 : 126) << w;
    if (w == 129) EXPECT_EQ(o[19 + 1 + 127], 1);
  }

  // Run packets hold at most 128 pixels; raw rows: the footer still points
  // at the extension area, whose size field says 495; ratios above 6.5535
  // are halved to fit 16 bits, a ratio of 0 stays 0.
  {
    TLKBitmap flat(300, 1, lk24RGB);
    for (Integer x = 0; x < 300; ++x) flat.SetPixels_lk24RGB(x, 0, TRGB{6, 6, 6});
    TIOParamsVals q;
    Coding(q, 1, true, true);
    const Bytes o = Write(flat, q);
    EXPECT_EQ(Bytes(o.begin() + 19, o.end() - 495 - 26), (Bytes{0xFF, 6, 0xFF, 6, 0x80 + 43, 6}));
  }
  const std::tuple<double, unsigned, unsigned> ratios[] = {
      {10.0, 50000, 5000}, {0.0, 0, 10000}, {13.10715, 65535, 5000}, {13.10725, 32768, 2500}, {1e9, 39999, 1}};
  for (const auto& [gamma, num, den] : ratios) {
    TLKBitmap one(3, 1, lk24RGB);
    TIOParamsVals q;
    Coding(q, 3, false, false);
    q.TGA_GAMMA = gamma;
    const Bytes o = Write(one, q, nullptr, 5);
    ASSERT_EQ(o.size(), 18u + 1 + 9 + 495 + 26);
    EXPECT_EQ(Le(o, o.size() - 26), 28u);
    const Byte* e = &o[28];
    EXPECT_EQ(Le(e, 0), 495u);
    EXPECT_EQ(Le(e, 478), num) << gamma;
    EXPECT_EQ(Le(e, 480), den) << gamma;
  }
  // Run-length rows of 24 bits: raw packets run to the row's end, runs
  // stop there, and each row has packets of its own.
  {
    TLKBitmap two(3, 2, lk24RGB);
    for (Integer i = 0; i < 6; ++i) two.SetPixels_lk24RGB(i % 3, i / 3, TRGB{0, 0, 0});
    two.SetPixels_lk24RGB(0, 0, TRGB{1, 2, 3});
    two.SetPixels_lk24RGB(1, 0, TRGB{4, 5, 6});
    two.SetPixels_lk24RGB(0, 1, TRGB{7, 8, 9});
    TIOParamsVals q;
    Coding(q, 3, false, true);
    const Bytes o = Write(two, q);
    EXPECT_EQ(Bytes(o.begin() + 19, o.end() - 495 - 26),
              (Bytes{0x02, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0x00, 7, 8, 9, 0x81, 0, 0, 0}));
  }

  // Sizes the header holds are written; larger ones and empty pictures are
  // refused.
  for (const auto& [w, h, ok] : {std::tuple{65535, 1, true}, std::tuple{65536, 1, false}, std::tuple{1, 65536, false},
                                 std::tuple{0, 0, false}}) {
    TLKBitmap big;
    if (w > 0) big.Allocate(w, h, lk24RGB);
    TIOParamsVals q;
    TMemoryStream m;
    Progress pr;
    WriteTGAStream(&m, &big, q, pr.rec, nullptr);
    EXPECT_EQ(!pr.Aborted(), ok) << w << " x " << h;
    EXPECT_EQ(m.GetSize() > 0, ok) << w << " x " << h;
  }

  // A colour map of 16 for 4 bits, written raw with 8-bit indices.
  TLKBitmap c;
  codeckit::MakePicture(c, 6, 2, 5);
  TIOParamsVals q;
  q.BITSPERSAMPLE = 4;
  q.SAMPLESPERPIXEL = 1;
  q.TGA_COMPRESSED = true;
  const Bytes o = Write(c, q);
  EXPECT_EQ(o[1], 1);
  EXPECT_EQ(o[2], 1);
  EXPECT_EQ(Le(o, 3), 0u);
  EXPECT_EQ(Le(o, 5), 16u);
  EXPECT_EQ(o[7], 24);
  EXPECT_EQ(o[16], 8);
  EXPECT_EQ(q.COLORMAPCOUNT, 16);
  EXPECT_FALSE(q.TGA_COMPRESSED);
  Read r;
  ReadTga(o, r);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(r.b), codeckit::RGBAOf(c), 0, false), 0);
}

}  // namespace tga_steps_test
