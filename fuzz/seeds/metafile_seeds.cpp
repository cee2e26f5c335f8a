// Writes the seed corpus of metafile_play_fuzz: small files of both kinds
// that reach text, bitmaps (JPEG and PNG ones too), blends, masks,
// clipping, regions, saved states, transforms, curves and paths, built with
// the test kit.
// Usage: metafile_seeds <directory>
#include <string>
#include <utility>
#include <vector>

#include "write_seeds.h"

#include "common/metafile_kit.h"

using namespace mfkit;

namespace {

// Pixel (X, Y) of this 4 x 3 bitmap gets red 60 * X and green 80 * Y, so the corner (3, 2) comes
// out as Rgb(180, 160, 200); the later records cut it into its first 40 bytes and the rest.
const std::string kDib = Dib(4, 3, [](int X, int Y) { return Rgb(60 * X, 80 * Y, 200); });
// At 8 bits each pixel holds an index X % 3 into a three-entry palette, so column 4 uses index 1
// (green) and no index falls outside the palette.
const std::string kDib8 = Dib(5, 2, [](int X, int) { return Cardinal(X % 3); }, 8, {Rgb(255, 0, 0), Rgb(0, 255, 0), 0});

std::string EmfText() {
  Emf e;
  e.Rec(82, EmfFont(1, -12, 450, 700, u"DejaVu Sans"));
  e.Rec(37, {1});
  e.Rec(24, {Rgb(200, 0, 0)});
  e.Rec(25, {Rgb(0, 200, 0)});
  e.Rec(22, {6 | 24 | 1});
  e.Rec(84, mfkit::EmfText(20, 20, u"Ab\xE9", {7, 7, 7}, 6, 0, 0, 30, 30));
  e.Rec(18, {1});
  e.Rec(84, mfkit::EmfText(5, 30, u"x"));
  return e.Bytes(40, 40);
}

std::string EmfBitmaps() {
  Emf e;
  e.Rec(81, EmfStretchDib(0, 0, 20, -15, kDib, 4, 3));
  e.Rec(81, EmfStretchDib(20, 20, 10, 10, kDib8, 5, 2, 0x008800C6));
  // fixed is 8 plus the 100 bytes of the three Le32 groups written ahead of kDib (11, 6 and 8
  // words); the offsets fixed and fixed + 40 then land on kDib's first 40 bytes and on its
  // remaining kDib.size() - 40 bytes.
  const Cardinal fixed = 8 + 100;
  // 0x3F800000 is the IEEE bit pattern of 1.0f, so the six-word block is an identity transform
  // written as raw words.
  e.Rec(77, Le32({0, 0, 0, 0, 5, 5, 8, 8, 0x00CC0020, 1, 1}) + Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) +
                Le32({0, 0, fixed, 40, fixed + 40, Cardinal(kDib.size() - 40), 3, 2}) + kDib);
  e.Rec(76, Le32({0, 0, 0, 0, 1, 1, 6, 6, 0x00F00021, 0, 0}) + Le32({0, 0, 0, 0, 0, 0}) + Le32({0, 0, 0, 0, 0, 0}));
  // The offsets start at 8 + 24 because six 32-bit words (24 bytes) come before kDib in this
  // record.
  e.Rec(94, Le32({3, 0, 8 + 24, 40, 8 + 24 + 40, Cardinal(kDib.size() - 40)}) + kDib);
  e.Rec(37, {3});
  e.Rec(42, {2, 2, 30, 30});
  // Run-coded bitmaps of 8 and 4 bits (a run, a literal, a skip, the end)
  // and a fill mixed by exclusive or.
  for (const Cardinal bits : {8u, 4u}) {
    // The length is passed explicitly because the runs hold zero bytes, which would end a plain C
    // string early.
    const std::string runs = std::string("\x03\x01\x00\x03\x02\x00\x01\x00\x00\x02\x01\x01\x00\x00\x00\x01", 16);
    // The header is 40 bytes (three words, two half-words, six words); bits picks the coding value
    // 1 or 2, the size field holds runs.size() = 16, and the 3 matches the three palette entries
    // appended next.
    std::string dib = Le32({40, 4, 3}) + Le16({1, int(bits)}) + Le32({bits == 8 ? 1u : 2u, Cardinal(runs.size()), 0, 0, 3, 0});
    dib += Le32({0x0000FF, 0x00FF00, 0xFF0000}) + runs;
    e.Rec(81, EmfStretchDib(4, 24, 12, 9, dib, 4, 3));
  }
  e.Rec(20, {7});
  e.Rec(43, {0, 0, 20, 20});
  return e.Bytes(40, 40);
}

std::string EmfClipAndTransform() {
  Emf e;
  // An empty Cardinal list is spelled out because a bare {} would not pick one overload of Rec.
  e.Rec(33, std::initializer_list<Cardinal>{});
  e.Rec(30, {2, 2, 30, 30});
  e.Rec(29, {10, 10, 20, 20});
  e.Rec(75, Le32({48, 1}) + Le32({32, 1, 1, 16, 0, 0, 40, 40}) + Le32({0, 0, 25, 25}));
  // The words are float bit patterns: 1.0f, 0.25f, 0, 1.0f, 2.0f and 0, followed by a plain 2.
  e.Rec(36, {0x3F800000, 0x3E800000, 0, 0x3F800000, 0x40000000, 0, 2});
  e.Rec(17, {8});
  e.Rec(9, {100, 100});
  e.Rec(11, {40, Cardinal(-40)});
  e.Rec(12, {0, 40});
  e.Rec(39, {1, 2, Rgb(0, 0, 255), 3});
  e.Rec(37, {1});
  e.Rec(43, {0, 0, 90, 90});
  e.Rec(34, {Cardinal(-1)});
  e.Rec(17, {3});
  e.Rec(44, {0, 0, 500, Cardinal(-500), 100, 100});
  return e.Bytes(40, 40);
}

std::string EmfCurvesAndPaths() {
  Emf e;
  e.Rec(95, Le32({1, 0, 0, 0, 0, 0x10000 | 0x200 | 0x1000 | 1, 3, 0, Rgb(0, 0, 0), 0, 0}));
  e.Rec(37, {1});
  e.Rec(57, {2});
  e.Rec(45, {0, 0, 30, 30, 30, 15, 15, 0});
  e.Rec(46, {5, 5, 35, 25, 0, 0, 40, 40});
  e.Rec(47, {10, 10, 30, 30, 30, 20, 20, 30});
  e.Rec(27, {0, 0});
  e.Rec(55, {0, 0, 20, 20, 20, 10, 10, 0});
  // 0x42B40000 is the bit pattern of 90.0f, following four integer words.
  e.Rec(41, {20, 20, 10, 0, 0x42B40000});
  e.Rec(59, std::initializer_list<Cardinal>{});
  // The 3 is the point count, and it matches the six 16-bit values (three x, y pairs) that follow;
  // the next record has 2 points and four values.
  e.Rec(88, Le32({0, 0, 0, 0, 3}) + Le16({10, 0, 20, 40, 30, 0}));
  e.Rec(89, Le32({0, 0, 0, 0, 2}) + Le16({35, 35, 0, 35}));
  e.Rec(61, std::initializer_list<Cardinal>{});
  // Two polygons of 3 points each: the counts 2, 6, 3, 3 are followed by 12 half-words, i.e. 6
  // points.
  e.Rec(91, Le32({0, 0, 0, 0, 2, 6, 3, 3}) + Le16({1, 1, 9, 1, 1, 9, 20, 20, 30, 20, 20, 30}));
  e.Rec(60, std::initializer_list<Cardinal>{});
  e.Rec(66, std::initializer_list<Cardinal>{});
  e.Rec(63, {0, 0, 0, 0});
  e.Rec(59, std::initializer_list<Cardinal>{});
  e.Rec(42, {0, 0, 20, 20});
  e.Rec(60, std::initializer_list<Cardinal>{});
  e.Rec(67, {4});
  e.Rec(2, {0, 0, 0, 0, 4, 0, 40, 0, 0, 40, 0, 40, 40});
  e.Rec(15, {3, 3, Rgb(255, 0, 255)});
  e.Rec(71, Le32({0, 0, 0, 0, 48, 1}) + Le32({32, 1, 1, 16, 0, 0, 4, 4}) + Le32({0, 0, 4, 4}));
  return e.Bytes(40, 40);
}

std::string WmfAll() {
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {40, 40});
  w.Rec(0x001E, {});
  w.Rec(0x0416, {30, 30, 2, 2});
  w.Rec(0x0415, {20, 20, 10, 10});
  w.Rec(0x02FB, WmfFont(-10, 900, 400, "DejaVu Sans"));
  w.Rec(0x012D, {0});
  w.Rec(0x0209, Le32({Rgb(0, 0, 200)}));
  w.Rec(0x012E, {24});
  w.Rec(0x0521, Le16({3}) + "abc" + Le16({20, 5}));
  w.Rec(0x0A32, Le16({30, 5, 2, 6, 0, 25, 40, 40}) + "xy" + Le16({6, 6}));
  w.Rec(0x0127, {-1});
  w.Rec(0x02FC, Le16({2}) + Le32({Rgb(0, 128, 0)}) + Le16({5}));
  w.Rec(0x012D, {1});
  // The WMF form of two three-point polygons: 2 polygons, counts 3 and 3, then six x, y pairs.
  w.Rec(0x0538, {2, 3, 3, 1, 1, 9, 1, 1, 9, 20, 20, 30, 20, 20, 30});
  w.Rec(0x081A, {0, 20, 20, 40, 40, 40, 0, 0});
  w.Rec(0x0830, {30, 0, 0, 30, 30, 30, 0, 0});
  w.Rec(0x0817, {10, 0, 0, 10, 20, 20, 0, 0});
  w.Rec(0x061C, {8, 8, 35, 35, 25, 25});
  w.Rec(0x0142, Le16({5, 0}) + kDib);
  w.Rec(0x012D, {2});
  w.Rec(0x041F, Le32({Rgb(1, 2, 3)}) + Le16({4, 4}));
  w.Rec(0x0B41, Le32({0x00CC0020}) + Le16({3, 4, 0, 0, 20, 20, 0, 0}) + kDib);
  w.Rec(0x0F43, Le32({0x00EE0086}) + Le16({0, 2, 5, 0, 0, 10, 10, 30, 30}) + kDib8);
  w.Rec(0x0940, Le32({0x00CC0020}) + Le16({0, 0, 3, 4, 2, 2}) + kDib);
  w.Rec(0x0D33, Le16({0, 3, 0, 0, 0, 3, 4, 35, 0}) + kDib);
  w.Rec(0x061D, Le32({0x00550009}) + Le16({5, 5, 0, 0}));
  w.Rec(0x0410, {1, 2, 1, 2});
  w.Rec(0x020F, {3, 3});
  w.Rec(0x0418, {10, 10, 0, 0});
  return w.Bytes(40, 40);
}

// Blends, colour keys, masks, parallelograms, a PNG bitmap, regions and
// point-typed lines.
std::string EmfBlitsAndRegions() {
  // A 2 x 2 PNG: red, green over blue and a clear pixel.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06"
      "\x00\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x13\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x0c\x81\x34"
      "\x88\x60\x00\x00\x3f\xd2\x05\xfb\xcb\x17\xa6\xce\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      76);
  // Column 0 gets 0xFF00FF00 and the other columns 0x80400000, so the top byte differs between
  // columns (0xFF against 0x80).
  const std::string dib32 = Dib32(3, 2, [](int X, int) { return X == 0 ? 0xFF00FF00u : 0x80400000u; });
  // A checkerboard: (0, 0), (1, 1) and (2, 0) are set, (1, 0) is not.
  const std::string mask = Dib1(4, 3, [](int X, int Y) { return (X + Y) % 2 == 0; });
  Emf e;
  e.Rec(81, EmfStretchDib(0, 0, 10, 10, CodedDib(2, 2, true, png), 2, 2));
  // The value packs 200 into bits 16 to 23 and 1 into bits 24 to 31, giving 0x01C80000.
  e.Rec(114, EmfBlt(true, 10, 0, 10, 10, 200u << 16 | 1u << 24, 0, 0, 3, 2, dib32));
  e.Rec(114, EmfBlt(true, 20, 0, 10, 10, 200u << 16 | 1u << 24, 0, 0, 2, 2, CodedDib(2, 2, true, png)));
  e.Rec(116, EmfBlt(true, 30, 0, 10, 10, Rgb(60, 0, 200), 0, 0, 4, 3, kDib));
  // 8 plus the 120 bytes of the 11, 6 and 13 words written before kDib; the offsets then point at
  // kDib's first 40 bytes, its rest, the mask's first 48 bytes and the mask's rest, in that order.
  const Cardinal fixed = 8 + 120;
  e.Rec(98, Le32({0, 0, 0, 0, 0, 10, 4, 3, 0xAACC0020u, 0, 0}) + Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) +
                Le32({0, 0, fixed, 40, fixed + 40, Cardinal(kDib.size() - 40), 0, 0, 0, fixed + Cardinal(kDib.size()),
                      48, fixed + Cardinal(kDib.size()) + 48, Cardinal(mask.size() - 48)}) +
                kDib + mask);
  // Here 14 + 6 + 13 words (132 bytes) come before kDib, so the offsets start at 8 + 132.
  const Cardinal plg = 8 + 132;
  e.Rec(79, Le32({0, 0, 0, 0, 20, 10, 30, 14, 16, 20, 0, 0, 4, 3}) + Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) +
                Le32({0, 0, plg, 40, plg + 40, Cardinal(kDib.size() - 40), 0, 0, 0, plg + Cardinal(kDib.size()), 48,
                      plg + Cardinal(kDib.size()) + 48, Cardinal(mask.size() - 48)}) +
                kDib + mask);
  // The 2 and the 32 match the two rectangles of four words (32 bytes) after the eight-word head.
  const std::string rgn = Le32({32, 1, 2, 32, 0, 20, 20, 40}) + Le32({0, 20, 20, 30, 0, 30, 10, 40});
  e.Rec(39, {1, 0, Rgb(0, 0, 255), 0});
  e.Rec(72, Le32({0, 0, 0, 0, Cardinal(rgn.size()), 1, 2, 3}) + rgn);
  e.Rec(73, Le32({0, 0, 0, 0, Cardinal(rgn.size())}) + rgn);
  e.Rec(27, {25, 25});
  // Five points (ten words after the count 5) and five type bytes, one for each point.
  e.Rec(56, Le32({0, 0, 0, 0, 5, 30, 30, 35, 25, 38, 35, 30, 38, 25, 39}) + std::string("\x06\x02\x04\x04\x05", 5));
  e.Rec(92, Le32({0, 0, 0, 0, 3}) + Le16({22, 22, 30, 22, 30, 30}) + std::string("\x02\x06\x03", 3));
  return e.Bytes(40, 40);
}

std::string WmfRegions() {
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {40, 40});
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(0, 0, 255)}) + Le16({0}));
  w.Rec(0x012D, {1});
  w.Rec(0x06FF, Le16({0, 6, 0, 0, 0, 2, 4, 5, 5, 30, 30, 2, 5, 15, 5, 30, 2, 2, 15, 30, 5, 15, 2}));
  w.Rec(0x0228, {2, 0});
  w.Rec(0x0429, {2, 0, 2, 3});
  w.Rec(0x012A, {2});
  w.Rec(0x012B, {2});
  w.Rec(0x012C, {2});
  w.Rec(0x041B, {40, 40, 0, 0});
  w.Rec(0x012D, {2});
  return w.Bytes(40, 40);
}

}  // namespace

int main(int argc, char** argv) {
  // Each pair is a file name and the bytes built for it; the extension marks which of the two
  // kinds it is.
  const std::vector<std::pair<const char*, std::string>> seeds = {
      {"text.emf", EmfText()},
      {"bitmaps.emf", EmfBitmaps()},
      {"clip_transform.emf", EmfClipAndTransform()},
      {"curves_paths.emf", EmfCurvesAndPaths()},
      {"all.wmf", WmfAll()},
      {"blits_regions.emf", EmfBlitsAndRegions()},
      {"regions.wmf", WmfRegions()},
  };
  // WriteSeeds gets argc and argv, so the target directory comes from the command line, as the
  // usage line gives it.
  return WriteSeeds(argc, argv, "metafile_seeds", seeds);
}
