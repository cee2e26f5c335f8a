// Document reader on small files made byte by byte: the layer records it
// refuses and reads, layer channels cut short or followed by spare bytes,
// mask records, palette layers, and the merged picture's transparency
// channel in every colour mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/psd/psdfilt.h"
#include "core/lklayer.h"
#include "tests/codecs/codec_kit.h"

namespace psd_layers_test {

using codeckit::Bytes;
using codeckit::Progress;
using codeckit::StreamOf;

void Be16(Bytes& D, Word V) { D.insert(D.end(), {Byte(V >> 8), Byte(V)}); }
void Be32(Bytes& D, Cardinal V) { D.insert(D.end(), {Byte(V >> 24), Byte(V >> 16), Byte(V >> 8), Byte(V)}); }

struct Channel {
  Integer Id;
  Bytes Data;         // compression and rows as stored
  Int64 Length = -1;  // the length the record gives (-1: the data's)
};

struct Record {
  Int64 Top = 0, Left = 0, Bottom = 1, Right = 1;
  std::vector<Channel> Channels;
  std::string Signature = "8BIM";
  Integer MaskLength = 0;  // 0, or the mask data's length (at least 16: the rectangle first)
  Int64 MTop = 0, MLeft = 0, MBottom = 0, MRight = 0;
};

// An uncoded channel: compression 0 and the bytes of its rows.
Bytes Raw(const Bytes& Rows) {
  Bytes d = {0, 0};
  d.insert(d.end(), Rows.begin(), Rows.end());
  return d;
}

// The layer section of Records (count negated when NegativeCount).
Bytes LayerSection(const std::vector<Record>& Records, bool NegativeCount = false) {
  Bytes info;
  Be16(info, Word(NegativeCount ? -Integer(Records.size()) : Integer(Records.size())));
  for (const Record& r : Records) {
    for (Int64 v : {r.Top, r.Left, r.Bottom, r.Right}) Be32(info, Cardinal(v));
    Be16(info, Word(r.Channels.size()));
    for (const Channel& c : r.Channels) {
      Be16(info, Word(c.Id));
      Be32(info, Cardinal(c.Length < 0 ? Int64(c.Data.size()) : c.Length));
    }
    info.insert(info.end(), r.Signature.begin(), r.Signature.end());
    info.insert(info.end(), {'n', 'o', 'r', 'm', 255, 0, 0, 0});
    Bytes extra;
    Be32(extra, Cardinal(r.MaskLength));
    if (r.MaskLength > 0) {
      for (Int64 v : {r.MTop, r.MLeft, r.MBottom, r.MRight}) Be32(extra, Cardinal(v));
      extra.resize(extra.size() + size_t(r.MaskLength - 16), 0);
    }
    Be32(extra, 0);  // blending ranges
    extra.insert(extra.end(), {1, 'L'});
    while (extra.size() % 4) extra.push_back(0);
    Be32(info, Cardinal(extra.size()));
    info.insert(info.end(), extra.begin(), extra.end());
  }
  for (const Record& r : Records)
    for (const Channel& c : r.Channels) info.insert(info.end(), c.Data.begin(), c.Data.end());
  if (info.size() % 2) info.push_back(0);
  Bytes s;
  Be32(s, Cardinal(info.size() + 8));
  Be32(s, Cardinal(info.size()));
  s.insert(s.end(), info.begin(), info.end());
  Be32(s, 0);  // global mask information
  return s;
}

// A document of W x H pixels in Mode at Depth with Channels channels, the
// colour-mode data, resources, layer section and merged data given.
Bytes Document(Integer W, Integer H, Integer Mode, Integer Depth, Integer Channels, const Bytes& ModeData,
               const Bytes& Resources, const Bytes& Layers, const Bytes& Merged) {
  Bytes d = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  Be16(d, Word(Channels));
  Be32(d, Cardinal(H));
  Be32(d, Cardinal(W));
  Be16(d, Word(Depth));
  Be16(d, Word(Mode));
  Be32(d, Cardinal(ModeData.size()));
  d.insert(d.end(), ModeData.begin(), ModeData.end());
  Be32(d, Cardinal(Resources.size()));
  d.insert(d.end(), Resources.begin(), Resources.end());
  d.insert(d.end(), Layers.begin(), Layers.end());
  d.insert(d.end(), Merged.begin(), Merged.end());
  return d;
}

// A 2 x 2 grey document (merged picture all zero) with the layers given.
Bytes GreyWithLayers(const std::vector<Record>& Records) {
  return Document(2, 2, 1, 8, 1, {}, {}, LayerSection(Records), Raw({0, 0, 0, 0}));
}

struct Read {
  TList List;
  TLKBitmap Merged;
  TIOParamsVals P;
  bool Aborted = false;
  Read(const Bytes& File, bool LoadLayers = true, bool Native = true, bool WithList = true) {
    P.ISNATIVEPIXELFORMAT = Native;
    Progress pr;
    auto s = StreamOf(File);
    LKReadPSD(s.get(), &Merged, P, pr.rec, LoadLayers, WithList ? &List : nullptr);
    Aborted = pr.Aborted();
  }
  ~Read() {
    for (Integer i = 0; i < List.GetCount(); ++i) delete At(i);
  }
  TLKLayer* At(Integer I) { return static_cast<TLKLayer*>(List.Get(I)); }
};

// A grey layer of W x H whose rows hold Rows.
Record GreyLayer(Int64 W, Int64 H, const Bytes& Rows) {
  Record r;
  r.Bottom = H, r.Right = W;
  r.Channels = {{0, Raw(Rows)}};
  return r;
}

// Records the reader refuses (the abort flag, no layers) and the ones next
// to them that it reads: channel counts, signatures, rectangles, masks and
// channel lengths past the section.
TEST(PsdLayers, RecordsRefusedAndReadAtTheirLimits) {
  struct Case {
    const char* Name;
    Record R;
    bool Refused;
  };
  std::vector<Case> cases;
  const Record good = GreyLayer(1, 1, {9});
  auto with = [&](const char* Name, bool Refused, auto Change) {
    Record r = good;
    Change(r);
    cases.push_back({Name, r, Refused});
  };
  with("one channel", false, [](Record&) {});
  with("56 channels", false, [](Record& r) { r.Channels.resize(56, Channel{1, Raw({0})}); });
  with("57 channels", true, [](Record& r) { r.Channels.resize(57, Channel{1, Raw({0})}); });
  with("8B64", false, [](Record& r) { r.Signature = "8B64"; });
  for (const char* sig : {"8BIX", "8BIN", "8B65", "8B6X", "XBIM"})
    with(sig, true, [sig](Record& r) { r.Signature = sig; });
  with("upside down", true, [](Record& r) { r.Top = 5, r.Bottom = 2; });
  with("right to left", true, [](Record& r) { r.Left = 5, r.Right = 2; });
  with("taller than the largest side", true, [](Record& r) { r.Bottom = 300001; });
  with("no pixels, the largest side tall", false, [](Record& r) { r.Bottom = 300000, r.Right = 0, r.Channels.clear(); });
  with("far from the corner", false, [](Record& r) { r.Top = 200000, r.Bottom = 200001, r.Left = 250000, r.Right = 250001; });
  with("mask upside down", true, [](Record& r) { r.MaskLength = 20, r.MTop = 4, r.MBottom = 1, r.MRight = 1; });
  with("mask right to left", true, [](Record& r) { r.MaskLength = 20, r.MLeft = 4, r.MRight = 1, r.MBottom = 1; });
  with("a channel longer than the section", true, [](Record& r) { r.Channels[0].Length = 1000; });
  with("more pixels than its channel data can hold", true, [](Record& r) { r.Bottom = 1000, r.Right = 1000; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Read r(GreyWithLayers({c.R}));
    EXPECT_EQ(r.Aborted, c.Refused);
    if (c.Refused || c.R.Channels.empty()) {
      EXPECT_EQ(r.List.GetCount(), 0);  // a layer without pixels is dropped too
    } else {
      ASSERT_EQ(r.List.GetCount(), 1);
      EXPECT_EQ(r.At(0)->Bitmap->GetPixels_lk8(0, 0), 9);
      EXPECT_EQ(r.At(0)->PosY, Integer(c.R.Top));
    }
  }
}

// Layer channels as stored: rows of one pixel, rows past a channel's data
// are zero (not the row before, not the next channel's), spare bytes after a
// channel's rows are passed over, and a mask record too short for its
// rectangle gives no mask layer.
TEST(PsdLayers, ChannelsCutShortOrLongAndShortMasks) {
  Record thin = GreyLayer(1, 2, {5, 6});
  Record flat = GreyLayer(2, 1, {7, 8});
  Record cut = GreyLayer(2, 2, {11, 12});  // one row of two
  cut.Channels[0].Data = Raw({11, 12});
  cut.Channels.push_back({-1, Raw({200, 201, 202, 203})});
  Record spare = GreyLayer(2, 2, {21, 22, 23, 24});
  spare.Channels[0].Data.insert(spare.Channels[0].Data.end(), {99, 99});  // inside the channel's length
  spare.Channels.push_back({-1, Raw({100, 101, 102, 103})});
  Record shortMask = GreyLayer(1, 1, {3});
  shortMask.MaskLength = 19;
  shortMask.MBottom = 1, shortMask.MRight = 1;
  shortMask.Channels.push_back({-2, Raw({255})});
  Record masked = GreyLayer(1, 1, {4});
  masked.MaskLength = 20;
  masked.MTop = 1, masked.MBottom = 2, masked.MRight = 1;
  masked.Channels.push_back({-2, Raw({77})});
  Record maskFirst = masked;
  maskFirst.Channels = {{-2, Raw({88})}, {0, Raw({6})}};
  // Packed rows of three: the second row's data gives one byte, the rest of
  // the row is zero (not the row before).
  Record packed = GreyLayer(3, 2, {});
  packed.Channels[0].Data = {0, 1, 0, 4, 0, 2, 0x02, 11, 21, 31, 0x00, 12};
  Read r(GreyWithLayers({thin, flat, cut, spare, shortMask, masked, maskFirst, packed}));
  ASSERT_FALSE(r.Aborted);
  ASSERT_EQ(r.List.GetCount(), 10);
  TLKBitmap& p = *r.At(9)->Bitmap;
  EXPECT_EQ(p.GetPixels_lk8(2, 0), 31);
  EXPECT_EQ(p.GetPixels_lk8(0, 1), 12);
  EXPECT_EQ(p.GetPixels_lk8(1, 1), 0);
  EXPECT_EQ(p.GetPixels_lk8(2, 1), 0);
  TLKBitmap& t = *r.At(0)->Bitmap;
  EXPECT_EQ(t.GetPixels_lk8(0, 0), 5);
  EXPECT_EQ(t.GetPixels_lk8(0, 1), 6);
  TLKBitmap& f = *r.At(1)->Bitmap;
  EXPECT_EQ(f.GetPixels_lk8(0, 0), 7);
  EXPECT_EQ(f.GetPixels_lk8(1, 0), 8);
  TLKBitmap& c = *r.At(2)->Bitmap;
  EXPECT_EQ(c.GetPixels_lk8(1, 0), 12);
  EXPECT_EQ(c.GetPixels_lk8(0, 1), 0);
  EXPECT_EQ(c.GetPixels_lk8(1, 1), 0);
  EXPECT_EQ(c.GetAlphaChannel()->GetPixels_lk8(1, 1), 203);
  TLKBitmap& s = *r.At(3)->Bitmap;
  EXPECT_EQ(s.GetPixels_lk8(1, 1), 24);
  EXPECT_EQ(s.GetAlphaChannel()->GetPixels_lk8(0, 0), 100);
  EXPECT_EQ(s.GetAlphaChannel()->GetPixels_lk8(1, 1), 103);
  EXPECT_FALSE(r.At(4)->IsMask);
  EXPECT_EQ(r.At(4)->Bitmap->GetPixels_lk8(0, 0), 3);
  // Each mask layer right after its layer, at the mask's rectangle.
  const int wantMask[4] = {0, 1, 0, 1}, wantPixel[4] = {4, 77, 6, 88};
  for (Integer i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TLKLayer& l = *r.At(5 + i);
    EXPECT_EQ(l.IsMask, bool(wantMask[i]));
    EXPECT_EQ(l.PosY, wantMask[i]);
    EXPECT_EQ(l.Bitmap->GetPixels_lk8(0, 0), wantPixel[i]);
  }
}

// A palette document: its layers take the document's palette, and a
// transparency index of 0 makes exactly the pixels of entry 0 clear.
TEST(PsdLayers, PaletteLayersAndTransparencyIndexZero) {
  Bytes palette(768, 0);
  for (Integer i = 0; i < 256; ++i) {
    palette[size_t(i)] = Byte(i);               // red
    palette[size_t(256 + i)] = Byte(255 - i);   // green
    palette[size_t(512 + i)] = Byte(i / 2);     // blue
  }
  Bytes resources = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0, 0, 0, 0, 2, 0, 0};  // 1047: index 0
  Record layer = GreyLayer(3, 1, {0, 40, 255});
  const Bytes file = Document(3, 1, 2, 8, 1, palette, resources, LayerSection({layer}), Raw({0, 40, 255}));
  {
    Read r(file, true, false);
    ASSERT_FALSE(r.Aborted);
    ASSERT_EQ(r.List.GetCount(), 1);
    TLKBitmap& b = *r.At(0)->Bitmap;
    ASSERT_EQ(b.GetPixelFormat(), lk24RGB);
    EXPECT_EQ(b.GetPixels_lk24RGB(0, 0), (TRGB{0, 255, 0}));  // blue, green, red of entry 0
    EXPECT_EQ(b.GetPixels_lk24RGB(1, 0), (TRGB{20, 215, 40}));
    EXPECT_EQ(b.GetPixels_lk24RGB(2, 0), (TRGB{127, 0, 255}));
    ASSERT_EQ(r.P.ColorMap.size(), 256u);
    EXPECT_EQ(r.P.ColorMap[40], (TRGB{20, 215, 40}));
    EXPECT_TRUE(r.P.XMP_INFO.empty());  // the index resource is no packet
    EXPECT_TRUE(r.Merged.IsEmpty());     // the layers were read instead
  }
  Read m(file, false, true);
  ASSERT_FALSE(m.Aborted);
  ASSERT_EQ(m.Merged.GetPixelFormat(), lk8p);
  ASSERT_TRUE(m.Merged.GetHasAlphaChannel());
  EXPECT_EQ(m.Merged.GetAlphaChannel()->GetPixels_lk8(0, 0), 0);
  EXPECT_EQ(m.Merged.GetAlphaChannel()->GetPixels_lk8(1, 0), 255);
  EXPECT_EQ(m.Merged.GetAlphaChannel()->GetPixels_lk8(2, 0), 255);
  EXPECT_EQ(m.Merged.GetPalette(0), (TRGB{0, 255, 0}));
  EXPECT_EQ(m.Merged.GetPalette(40), (TRGB{20, 215, 40}));
  EXPECT_EQ(m.Merged.GetPalette(255), (TRGB{127, 0, 255}));
  // An index past the palette is no transparency.
  resources[12] = 1;  // 256
  Read none(Document(3, 1, 2, 8, 1, palette, resources, {0, 0, 0, 0}, Raw({0, 40, 255})), false, true, false);
  ASSERT_FALSE(none.Aborted);
  EXPECT_FALSE(none.Merged.GetHasAlphaChannel());
}

// Headers the reader refuses before reading anything else.
TEST(PsdLayers, HeadersOutsideTheFormatAreRefused) {
  struct Case {
    const char* Name;
    size_t At;
    Bytes Value;
  };
  const Case cases[] = {{"signature", 3, {'X'}},  {"version 2", 5, {2}},   {"no channels", 13, {0}},
                        {"25 channels", 13, {25}}, {"depth 0", 23, {0}},    {"depth 17", 23, {17}},
                        {"mode 10", 25, {10}}};
  const Bytes good = Document(1, 1, 1, 8, 1, {}, {}, {0, 0, 0, 0}, Raw({5}));
  {
    Read r(good, false, true, false);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Merged.GetPixels_lk8(0, 0), 5);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes d = good;
    std::copy(c.Value.begin(), c.Value.end(), d.begin() + Int64(c.At));
    auto s = StreamOf(d);
    EXPECT_FALSE(LKTryPSD(s.get()));
    Read r(d, false, true, false);
    EXPECT_TRUE(r.Aborted);
    EXPECT_TRUE(r.Merged.IsEmpty());
  }
  // Within the header's ranges but not read: grey of 4 bits, and a merged
  // picture of compression 2.
  Read grey4(Document(1, 1, 1, 4, 1, {}, {}, {0, 0, 0, 0}, Raw({5})), false, true, false);
  EXPECT_TRUE(grey4.Aborted);
  Read zip(Document(1, 1, 1, 8, 1, {}, {}, {0, 0, 0, 0}, {0, 2, 5}), false, true, false);
  EXPECT_TRUE(zip.Aborted);
  // A multichannel document reads its first channel as grey.
  Read multi(Document(2, 1, 7, 8, 2, {}, {}, {0, 0, 0, 0}, Raw({30, 40, 50, 60})), false, true, false);
  ASSERT_FALSE(multi.Aborted);
  EXPECT_EQ(multi.Merged.GetPixels_lk8(1, 0), 40);
}

// Image resources: the section ends at a resource whose signature is not
// "8BIM", whose size is 0 or larger than what is left; a resolution
// resource needs its 16 bytes.
TEST(PsdLayers, ResourceSectionEndsAtAResourceItCannotTake) {
  // One resource: signature, id, empty name, size, then its data.
  auto res = [](const char* Sig, Word Id, Cardinal Size, const Bytes& Data) {
    Bytes d(Sig, Sig + 4);
    Be16(d, Id);
    Be16(d, 0);
    Be32(d, Size);
    d.insert(d.end(), Data.begin(), Data.end());
    if (d.size() % 2) d.push_back(0);
    return d;
  };
  Bytes dpi72;
  for (int k = 0; k < 2; ++k) {
    Be32(dpi72, 72u << 16);
    Be16(dpi72, 1);
    Be16(dpi72, 1);
  }
  const Bytes resolution = res("8BIM", 1005, 16, dpi72);
  struct Case {
    const char* Name;
    Bytes Before;  // resources before the resolution
    Integer Dpi;
  };
  const Case cases[] = {
      {"alone", {}, 72},
      {"after another resource", res("8BIM", 1000, 2, {1, 2}), 72},
      {"after another signature", res("8BIX", 1000, 2, {1, 2}), 96},
      {"after a resource of no bytes", res("8BIM", 1000, 0, {}), 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes resources = c.Before;
    resources.insert(resources.end(), resolution.begin(), resolution.end());
    Read r(Document(1, 1, 1, 8, 1, {}, resources, {0, 0, 0, 0}, Raw({5})), false, true, false);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.P.DPIX, c.Dpi);
    EXPECT_EQ(r.P.DPIY, c.Dpi);
    EXPECT_EQ(r.P.IPTC_Records.GetCount(), 0);  // the resolution is no IPTC record
  }
  // A resolution of 15 bytes, or one claiming more than the section holds,
  // is not taken.
  Bytes shortOne = res("8BIM", 1005, 15, Bytes(dpi72.begin(), dpi72.begin() + 15));
  Bytes longOne = res("8BIM", 1005, 40, dpi72);
  for (const Bytes* resources : {&shortOne, &longOne}) {
    Read r(Document(1, 1, 1, 8, 1, {}, *resources, {0, 0, 0, 0}, Raw({5})), false, true, false);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.P.DPIX, 96);
  }
}

// The merged picture's channel after its colours is its transparency when
// the layer count is negative, in every mode; the colour channels stay in
// place.
TEST(PsdLayers, MergedTransparencyInEveryMode) {
  struct Case {
    const char* Name;
    Integer Mode, Depth, Colours;
  };
  const Case cases[] = {{"grey", 1, 8, 1}, {"RGB", 3, 8, 3}, {"RGB 16", 3, 16, 3}, {"CMYK", 4, 8, 4}, {"Lab", 9, 8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Two pixels: channel k holds 10 + k and 20 + k (16-bit: as high bytes);
    // the last channel 0 and 255.
    Bytes merged = {0, 0};
    for (Integer k = 0; k <= c.Colours; ++k) {
      const Byte a = k == c.Colours ? 0 : Byte(10 + k), b = k == c.Colours ? 255 : Byte(20 + k);
      if (c.Depth == 16) {
        merged.insert(merged.end(), {a, 0, b, 0});
      } else {
        merged.insert(merged.end(), {a, b});
      }
    }
    // A layer section of no records but a negative count (read without a
    // list, so only its count is looked at).
    Bytes section;
    Be32(section, 10);
    Be32(section, 2);
    Be16(section, 0xFFFF);
    Be32(section, 0);
    Read r(Document(2, 1, c.Mode, c.Depth, c.Colours + 1, {}, {}, section, merged), false, true, false);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.P.BITSPERSAMPLE, c.Depth);
    EXPECT_EQ(r.P.SAMPLESPERPIXEL, c.Colours + 1);
    ASSERT_TRUE(r.Merged.GetHasAlphaChannel());
    EXPECT_EQ(r.Merged.GetAlphaChannel()->GetPixels_lk8(0, 0), 0);
    EXPECT_EQ(r.Merged.GetAlphaChannel()->GetPixels_lk8(1, 0), 255);
    // The second pixel's colour, opaque, as stored.
    const Byte* px = static_cast<const Byte*>(r.Merged.GetScanLine(0));
    switch (c.Mode) {
      case 1: EXPECT_EQ(px[1], 20); break;
      case 3:
        if (c.Depth == 8) {
          EXPECT_EQ((std::vector<int>{px[3], px[4], px[5]}), (std::vector<int>{22, 21, 20}));  // blue, green, red
        } else {
          const Word* w = reinterpret_cast<const Word*>(px);
          EXPECT_EQ((std::vector<int>{w[3], w[4], w[5]}), (std::vector<int>{20 << 8, 21 << 8, 22 << 8}));
        }
        break;
      case 4: EXPECT_EQ((std::vector<int>{px[4], px[5], px[6], px[7]}), (std::vector<int>{20, 21, 22, 23})); break;
      case 9: {
        const TCIELab* lab = reinterpret_cast<const TCIELab*>(px);
        EXPECT_EQ((std::vector<int>{lab[1].l, lab[1].a, lab[1].b}), (std::vector<int>{20, 21 - 128, 22 - 128}));
        break;
      }
      default: break;
    }
  }
  // Without a negative count the channel after the colours is no
  // transparency: the picture stays opaque.
  // A transparency index resource outside a palette document gives none either.
  const Bytes index0 = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0, 0, 0, 0, 2, 0, 0};
  Read r(Document(2, 1, 1, 8, 2, {}, index0, {0, 0, 0, 0}, Raw({10, 20, 0, 255})), false, true, false);
  ASSERT_FALSE(r.Aborted);
  EXPECT_FALSE(r.Merged.GetHasAlphaChannel());
  EXPECT_EQ(r.Merged.GetPixels_lk8(1, 0), 20);
  // A half-transparent RGB pixel is stored over white: it reads unblended.
  Bytes section;
  Be32(section, 10);
  Be32(section, 2);
  Be16(section, 0xFFFF);
  Be32(section, 0);
  Read half(Document(1, 1, 3, 8, 4, {}, {}, section, Raw({191, 255, 255, 128})), false, true, false);
  ASSERT_FALSE(half.Aborted);
  EXPECT_NEAR(half.Merged.GetPixels_lk24RGB(0, 0).r, 128, 1);
  EXPECT_EQ(half.Merged.GetPixels_lk24RGB(0, 0).g, 255);
}

}  // namespace psd_layers_test
