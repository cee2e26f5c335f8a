// The document writer's bytes read back by a strict walker of the format:
// header and colour-mode data, resources in their order, layer records with
// their channel lists, mask data, names and padding, every channel's row
// table against its packed rows, and the merged picture's channels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/psd/psdfilt.h"
#include "core/lkbitmap.h"
#include "core/lkicc.h"
#include "core/lklayer.h"
#include "tests/codecs/codec_kit.h"

namespace psd_write_test {

using codeckit::Bytes;
using codeckit::Progress;

// One channel entry of a layer record: its signed id, the byte length the record gives for its
// data, and its rows. Rows is filled only in the second pass of Parse, once the channel data after
// all the records is reached.
struct Channel {
  Integer Id = 0;
  Cardinal Length = 0;
  std::vector<Bytes> Rows;  // unpacked
};

// A layer record's fields in file order. MaskTail holds the 4 bytes after the mask rectangle.
// Padding holds the bytes between the end of the name and the end of the extra data.
struct Record {
  Integer Top = 0, Left = 0, Bottom = 0, Right = 0;
  std::vector<Channel> Channels;
  std::string Key;
  Integer Opacity = 0, Clipping = 0, Flags = 0, Filler = 0;
  Cardinal MaskLength = 0;
  Integer MaskTop = 0, MaskLeft = 0, MaskBottom = 0, MaskRight = 0;
  Bytes MaskTail;
  std::string Name;
  Bytes Padding;
};

// An image resource's id and its data. The pad byte that follows odd sizes is not included.
struct Resource {
  Integer Id = 0;
  Bytes Data;
};

// A written document taken apart; every inconsistency is a test failure.
struct Doc {
  // Header values as stored; the file holds height before width.
  Integer Channels = 0, Height = 0, Width = 0, Depth = 0, Mode = 0;
  Bytes ColourData;
  std::vector<Resource> Resources;
  Integer LayerCount = 0;
  std::vector<Record> Layers;
  // Starts at 0xFFFFFFFF, so it keeps that value only when Parse returns before reaching the layer
  // section; the writer stores 0 there.
  Cardinal GlobalMask = 0xFFFFFFFF;
  // Row y of channel c is at index c * Height + y.
  std::vector<Bytes> Merged;  // channels x height rows, channel by channel
  // -1 until Parse reads the merged picture's compression word.
  Integer MergedCompression = -1;

  // Returns the first resource with that id, or nullptr when there is none.
  const Resource* Find(Integer Id) const {
    for (const Resource& r : Resources)
      if (r.Id == Id) return &r;
    return nullptr;
  }
};

// A big-endian cursor over B. Once a read would pass the end, Ok turns false for good, and later
// reads return 0 or nothing without moving At.
struct Walker {
  const Bytes& B;
  size_t At = 0;
  bool Ok = true;

  // Only the first overrun adds a failure, so a truncated document gives one message, not a
  // cascade. After that, Need returns false for any N, even 0.
  bool Need(size_t N) {
    if (At + N > B.size()) {
      if (Ok) ADD_FAILURE() << "document ends at " << B.size() << ", " << N << " more bytes wanted at " << At;
      Ok = false;
    }
    return Ok;
  }
  Cardinal U8() { return Need(1) ? B[At++] : 0; }
  Cardinal U16() {
    if (!Need(2)) return 0;
    // Big-endian: bytes 0x12 0x34 give 0x1234.
    const Cardinal v = Cardinal(B[At]) << 8 | B[At + 1];
    At += 2;
    return v;
  }
  Cardinal U32() { return U16() << 16 | U16(); }
  // Reinterprets the 16-bit value as signed, so 0xFFFF gives -1 (transparency) and 0xFFFE gives -2
  // (user mask). It is also used for the layer count.
  Integer S16() { return Integer(int16_t(uint16_t(U16()))); }
  // When too few bytes are left, returns an empty vector and leaves At where it was.
  Bytes Take(size_t N) {
    if (!Need(N)) return {};
    Bytes r(B.begin() + Integer(At), B.begin() + Integer(At + N));
    At += N;
    return r;
  }
};

// 1-bit rows are padded to whole bytes. For a width of 11, this gives 2 bytes at 1 bit, 11 at 8
// bits and 22 at 16 bits.
Integer RowBytes(Integer W, Integer Depth) { return Depth == 1 ? (W + 7) / 8 : W * Depth / 8; }

// One PackBits row that must give exactly Len bytes from exactly N coded ones.
Bytes Unpack(const Bytes& P, Integer Len) {
  // A header n from 0 to 127 copies the next n + 1 bytes. A header from -1 to -127 repeats the
  // next byte 1 - n times, so 0xFE 7 gives 7 7 7.
  Bytes out;
  size_t i = 0;
  while (i < P.size()) {
    const Integer n = int8_t(P[i++]);
    if (n >= 0) {
      // The literal's n + 1 bytes must lie inside the row. The copy loop still stops at the row's
      // end, so a bad header cannot read past it.
      EXPECT_LE(i + size_t(n) + 1, P.size()) << "literal packet past the row";
      for (Integer k = 0; k <= n && i < P.size(); ++k) out.push_back(P[i++]);
    } else {
      EXPECT_NE(n, -128) << "the writer makes no -128 packets";
      EXPECT_LT(i, P.size()) << "repeat packet without its byte";
      // 1 - n copies: n = -127 gives 128.
      if (i < P.size()) out.insert(out.end(), size_t(1 - n), P[i++]);
    }
  }
  // The loop runs until the whole coded row is used, so this also checks that no coded byte is
  // left over.
  EXPECT_EQ(Integer(out.size()), Len) << "unpacked row length";
  return out;
}

// Channel data at W's position: compression 1, Rows counts, the rows.
std::vector<Bytes> PackedRows(Walker& W, Integer Rows, Integer RowLen) {
  // The whole table of 16-bit packed sizes, one per row, comes before any row data. So every count
  // is read first, and then each row is taken by its count.
  EXPECT_EQ(W.U16(), 1u) << "compression";
  std::vector<Cardinal> counts;
  for (Integer y = 0; y < Rows; ++y) counts.push_back(W.U16());
  std::vector<Bytes> rows;
  for (Cardinal n : counts) rows.push_back(Unpack(W.Take(n), RowLen));
  return rows;
}

// Takes the document apart in section order: header, colour data, resources, layer section,
// channel data, merged picture. After each section, the walker's position is checked against the
// length that section declared.
Doc Parse(const Bytes& B) {
  Doc d;
  // 26 bytes is the fixed header: 4 signature, 2 version, 6 reserved, 2 channels, 4 height, 4
  // width, 2 depth, 2 mode.
  if (B.size() < 26) {
    ADD_FAILURE() << "no header: " << B.size() << " bytes";
    return d;
  }
  Walker w{B};
  EXPECT_EQ(std::string(B.begin(), B.begin() + 4), "8BPS");
  // The signature is compared straight from B, so the cursor moves past it by hand.
  w.At = 4;
  EXPECT_EQ(w.U16(), 1u) << "version";
  EXPECT_EQ(w.Take(6), Bytes(6, 0)) << "reserved";
  d.Channels = Integer(w.U16());
  d.Height = Integer(w.U32());
  d.Width = Integer(w.U32());
  d.Depth = Integer(w.U16());
  d.Mode = Integer(w.U16());
  // A length, then that many bytes: 768 for a palette (256 reds, then greens, then blues),
  // otherwise empty.
  d.ColourData = w.Take(w.U32());

  const size_t resEnd = w.U32() + w.At;
  // Each resource is the signature, the id, an empty name (a zero length byte and its pad, read as
  // one zero word), a 32-bit size and the data. The loop stops early once the walker has failed.
  while (w.Ok && w.At < resEnd) {
    // The header (26 bytes), the even-sized lengths and colour data, and every padded resource
    // keep each resource on an even offset.
    EXPECT_EQ(w.At % 2, 0u) << "a resource at an odd offset";
    const Bytes sig = w.Take(4);
    EXPECT_EQ(std::string(sig.begin(), sig.end()), "8BIM");
    Resource r;
    r.Id = Integer(w.U16());
    EXPECT_EQ(w.U16(), 0u) << "empty name";
    r.Data = w.Take(w.U32());
    // An odd size is followed by one zero. The 7-byte XMP text "<xmp/>" plus its zero is an
    // example.
    if (r.Data.size() % 2) {
      EXPECT_EQ(w.U8(), 0u) << "pad byte of resource " << r.Id;
    }
    d.Resources.push_back(std::move(r));
  }
  EXPECT_EQ(w.At, resEnd) << "resource section length";

  // The section length covers the 4-byte info length, the info, and the 4-byte global mask length;
  // hence info + 8.
  const Cardinal section = w.U32();
  const size_t sectionEnd = w.At + section;
  const Cardinal info = w.U32();
  EXPECT_EQ(section, info + 8) << "layer section holds the layer info and the global mask length";
  EXPECT_EQ(info % 2, 0u) << "layer info length is even";
  const size_t infoEnd = w.At + info;
  // Read signed; a negative count would make the loop below read no records.
  d.LayerCount = w.S16();
  for (Integer i = 0; i < d.LayerCount && w.Ok; ++i) {
    Record r;
    // Stored as 32-bit words; converting through Integer turns 0xFFFFFFFF back into -1, as in a
    // layer placed at x = -1.
    r.Top = Integer(w.U32());
    r.Left = Integer(w.U32());
    r.Bottom = Integer(w.U32());
    r.Right = Integer(w.U32());
    // The channel list (a count, then an id and a data length for each channel) sits in the
    // record; the data itself comes after all the records.
    const Cardinal n = w.U16();
    for (Cardinal k = 0; k < n; ++k) {
      Channel c;
      c.Id = w.S16();
      c.Length = w.U32();
      r.Channels.push_back(c);
    }
    const Bytes sig = w.Take(4);
    EXPECT_EQ(std::string(sig.begin(), sig.end()), "8BIM");
    const Bytes key = w.Take(4);
    r.Key.assign(key.begin(), key.end());
    // Opacity, clipping, flags and filler, one byte each. The tests expect the flags to be 2 for a
    // hidden layer.
    r.Opacity = Integer(w.U8());
    r.Clipping = Integer(w.U8());
    r.Flags = Integer(w.U8());
    r.Filler = Integer(w.U8());
    // The extra data is the mask data, the blending ranges, the Pascal name and its padding, and
    // it must total a multiple of 4.
    const Cardinal extra = w.U32();
    EXPECT_EQ(extra % 4, 0u) << "extra data padded to 4";
    const size_t extraEnd = w.At + extra;
    r.MaskLength = w.U32();
    // 20 bytes is the rectangle (four 32-bit values, 16 bytes) plus 4 more kept in MaskTail. Only
    // 20 and 0 are accepted.
    if (r.MaskLength == 20) {
      r.MaskTop = Integer(w.U32());
      r.MaskLeft = Integer(w.U32());
      r.MaskBottom = Integer(w.U32());
      r.MaskRight = Integer(w.U32());
      r.MaskTail = w.Take(4);
    } else {
      EXPECT_EQ(r.MaskLength, 0u) << "mask data length";
      // The bytes are still skipped, so the walk stays in step for the fields after them.
      w.Take(r.MaskLength);
    }
    EXPECT_EQ(w.U32(), 0u) << "blending ranges";
    // A Pascal string: a length byte, then that many characters.
    const Bytes name = w.Take(w.U8());
    r.Name.assign(name.begin(), name.end());
    // For "Ab" with a mask: 24 mask bytes + 4 blending + 3 name = 31, so 1 byte of padding to
    // reach 32. A name that runs past extraEnd takes no padding, and the check below fails.
    if (w.At <= extraEnd) r.Padding = w.Take(extraEnd - w.At);
    EXPECT_EQ(w.At, extraEnd) << "extra data length of layer " << i;
    d.Layers.push_back(std::move(r));
  }
  // Channel data follows all the records, in record order and then in each record's channel order.
  // A user mask (-2) is sized by the mask rectangle, every other channel by the layer's. For
  // example, a mask at top 2, left 3, bottom 4, right 7 gives 2 rows of 4 columns.
  for (Record& r : d.Layers) {
    for (Channel& c : r.Channels) {
      const size_t start = w.At;
      const bool mask = c.Id == -2;
      const Integer rows = mask ? r.MaskBottom - r.MaskTop : r.Bottom - r.Top;
      const Integer cols = mask ? r.MaskRight - r.MaskLeft : r.Right - r.Left;
      // The row length uses the document's depth, so at 1 bit a mask row is packed bits.
      c.Rows = PackedRows(w, rows, RowBytes(cols, d.Depth));
      // The record's length must equal the bytes walked: 2 for the compression word, 2 per row for
      // the table, plus the packed rows.
      EXPECT_EQ(w.At - start, size_t(c.Length)) << "channel " << c.Id << " length in its record";
    }
  }
  // The info length is even, so at most one zero byte can follow odd-length channel data.
  if (w.At < infoEnd) {
    EXPECT_EQ(w.At + 1, infoEnd) << "at most one pad byte after the layers";
    EXPECT_EQ(w.U8(), 0u) << "pad byte";
  }
  EXPECT_EQ(w.At, infoEnd) << "layer info length";
  d.GlobalMask = w.U32();
  EXPECT_EQ(w.At, sectionEnd) << "layer section length";

  // Only PackBits (1) is unpacked. Its table holds one count for every row of every channel,
  // Channels * Height counts in all, before any row data.
  d.MergedCompression = Integer(w.U16());
  if (w.Ok && d.MergedCompression == 1) {
    std::vector<Cardinal> counts;
    for (Integer k = 0; k < d.Channels * d.Height; ++k) counts.push_back(w.U16());
    for (Cardinal n : counts) d.Merged.push_back(Unpack(w.Take(n), RowBytes(d.Width, d.Depth)));
  }
  // Nothing may follow the merged picture.
  EXPECT_EQ(w.At, B.size()) << "bytes after the merged picture";
  return d;
}

// Writes into a memory stream and returns its bytes. Whether the write was aborted is left in Pr
// for the caller to check.
Bytes Write(TLKBitmap* B, TList* Layers, TIOParamsVals& P, Progress& Pr) {
  TMemoryStream ms;
  LKWritePSD(&ms, P, Pr.rec, B, Layers);
  return codeckit::BytesOf(ms);
}

// A single bitmap with default parameters and no layer list; the write must not be aborted.
Bytes Write(TLKBitmap& B) {
  TIOParamsVals p;
  Progress pr;
  const Bytes d = Write(&B, nullptr, p, pr);
  EXPECT_FALSE(pr.Aborted());
  return d;
}

// Owns the layers it adds and deletes each one when it goes out of scope, so tests can hand list
// to the writer without leaks.
struct OwnedLayers {
  TList list;
  ~OwnedLayers() {
    for (Integer i = 0; i < list.GetCount(); ++i) delete static_cast<TLKLayer*>(list.Get(i));
  }
  TLKLayer* Add(Integer W, Integer H, TLKPixelFormat F) {
    auto* l = new TLKLayer(nullptr, nullptr, false);
    l->Bitmap->Allocate(W, H, F);
    list.Add(l);
    return l;
  }
};

// Channel Id of B's row Y as the file holds it at 8 bits (independent of the
// writer: through the pixel accessors).
Bytes Expected8(TLKBitmap& B, Integer Id, Integer Y) {
  // Id -1 is the alpha; Ids 0 and up are colour components. In the default case (grey or palette
  // index), one byte per pixel.
  Bytes r;
  for (Integer x = 0; x < B.GetWidth(); ++x) {
    if (Id == -1) {
      r.push_back(B.GetAlpha(x, Y));
      continue;
    }
    switch (B.GetPixelFormat()) {
      case lk24RGB: {
        const TRGB c = B.GetPixels_lk24RGB(x, Y);
        r.push_back(Id == 0 ? c.r : Id == 1 ? c.g : c.b);
        break;
      }
      case lkCMYK: {
        const TCMYK c = B.GetPixels_lkCMYK(x, Y);
        r.push_back(Id == 0 ? c.c : Id == 1 ? c.m : Id == 2 ? c.y : c.k);
        break;
      }
      case lkCIELab: {
        const TCIELab c = B.GetPixels_lkCIELab(x, Y);
        // Lab's a and b are signed, and the file stores them offset by 128, so a = -60 is stored
        // as 68.
        r.push_back(Id == 0 ? c.l : Byte(Integer(Id == 1 ? c.a : c.b) + 128));
        break;
      }
      default: r.push_back(B.GetPixels_lk8(x, Y));
    }
  }
  return r;
}

// Turns each 8-bit value v into the 16-bit big-endian sample v * 257: 0x40 becomes 0x40 0x40.
Bytes Widen(const Bytes& R) {
  Bytes w;
  for (Byte v : R) w.insert(w.end(), {v, v});
  return w;
}

// A layered RGB document: the merged picture as the first layer, a hidden
// layer with transparency, a user mask, a clamped opacity and an odd name,
// and every field and channel where the format puts it.
TEST(PsdWrite, LayerRecordsChannelsAndMergedPictureInPlace) {
  TLKBitmap merged;
  codeckit::MakePicture(merged, 10, 6);
  OwnedLayers in;
  TLKLayer* l0 = in.Add(10, 6, lk24RGB);
  l0->Bitmap->Assign(&merged);
  l0->Name = "Background";
  TLKLayer* l1 = in.Add(5, 3, lk24RGB);
  codeckit::MakePicture(*l1->Bitmap, 5, 3, 4);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) l1->Bitmap->SetAlpha(x, y, Byte(40 * x + y));
  l1->PosX = 2;
  l1->PosY = 1;
  // Out of range: 300 must be stored as 255, and l2's -5 as 0.
  l1->Opacity = 300;
  l1->Visible = false;
  l1->Name = "Ab";
  // The mask follows l1 in the list, so it becomes l1's -2 channel. Its rectangle is top 2 and
  // left 3 from its position, and bottom 4 and right 7 from its 2 rows and 4 columns.
  TLKLayer* m = in.Add(4, 2, lk8g);
  m->IsMask = true;
  m->PosX = 3;
  m->PosY = 2;
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 4; ++x) m->Bitmap->SetPixels_lk8(x, y, Byte(60 * x + 7 * y));
  TLKLayer* l2 = in.Add(3, 4, lk24RGB);
  codeckit::MakePicture(*l2->Bitmap, 3, 4, 2);
  l2->Opacity = -5;
  // 300 characters. The record keeps 255 of them, 254 'n' and the 'x': 4 + 4 + 1 + 255 = 264
  // bytes, already a multiple of 4.
  l2->Name = std::string(254, 'n') + "xy" + std::string(44, 'z');  // cut to 255 characters
  // A 3 x 4 layer at x = -1, y = 3 gives left -1, right 2, top 3, bottom 7.
  l2->PosX = -1;
  l2->PosY = 3;

  TIOParamsVals p;
  p.DPIX = 72;
  // Resolution is stored as 16.16 fixed point. 72 gives 0 72 0 0, and 40000 comes out as 0x7FFF
  // 0x0000, the largest whole value stored.
  p.DPIY = 40000;
  Progress pr;
  const Bytes bytes = Write(&merged, &in.list, p, pr);
  ASSERT_FALSE(pr.Aborted());
  const Doc d = Parse(bytes);

  EXPECT_EQ(d.Channels, 3);
  EXPECT_EQ(d.Width, 10);
  EXPECT_EQ(d.Height, 6);
  EXPECT_EQ(d.Depth, 8);
  EXPECT_EQ(d.Mode, 3);
  EXPECT_TRUE(d.ColourData.empty());
  ASSERT_EQ(d.Resources.size(), 1u);
  EXPECT_EQ(d.Resources[0].Id, 1005);
  const Bytes res = {0, 72, 0, 0, 0, 1, 0, 1, 0x7F, 0xFF, 0, 0, 0, 1, 0, 1};
  EXPECT_EQ(d.Resources[0].Data, res);

  // Four layers give three records, because the mask layer is folded into the record of the layer
  // before it.
  ASSERT_EQ(d.LayerCount, 3);
  ASSERT_EQ(d.Layers.size(), 3u);
  const Record& r0 = d.Layers[0];
  EXPECT_EQ(r0.Name, "Background");
  // 4 mask length + 4 blending + 11 name bytes (a length byte and 10 characters) = 19, padded to
  // 20.
  EXPECT_EQ(r0.Padding, Bytes(1, 1));  // 4 + 4 + 11 bytes, padded to 20
  ASSERT_EQ(r0.Channels.size(), 3u);
  for (Integer c = 0; c < 3; ++c) EXPECT_EQ(r0.Channels[size_t(c)].Id, c);
  EXPECT_EQ(r0.Opacity, 255);
  EXPECT_EQ(r0.Flags, 0);

  const Record& r1 = d.Layers[1];
  EXPECT_EQ(std::vector<Integer>({r1.Top, r1.Left, r1.Bottom, r1.Right}), std::vector<Integer>({1, 2, 4, 7}));
  ASSERT_EQ(r1.Channels.size(), 5u);
  // Transparency first, then the colours in order, then the user mask last.
  const Integer ids[] = {-1, 0, 1, 2, -2};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(r1.Channels[k].Id, ids[k]);
  EXPECT_EQ(r1.Key, "norm");
  EXPECT_EQ(r1.Opacity, 255);
  EXPECT_EQ(r1.Clipping, 0);
  EXPECT_EQ(r1.Flags, 2);
  EXPECT_EQ(r1.Filler, 0);
  EXPECT_EQ(r1.MaskLength, 20u);
  EXPECT_EQ(std::vector<Integer>({r1.MaskTop, r1.MaskLeft, r1.MaskBottom, r1.MaskRight}),
            std::vector<Integer>({2, 3, 4, 7}));
  EXPECT_EQ(r1.MaskTail, Bytes(4, 0));
  EXPECT_EQ(r1.Name, "Ab");
  EXPECT_EQ(r1.Padding, Bytes(1, 1));  // 24 + 4 + 3 bytes, padded to 32
  for (size_t k = 0; k < 4; ++k)
    for (Integer y = 0; y < 3; ++y)
      EXPECT_EQ(r1.Channels[k].Rows[size_t(y)], Expected8(*l1->Bitmap, ids[k], y)) << ids[k] << " row " << y;
  for (Integer y = 0; y < 2; ++y) EXPECT_EQ(r1.Channels[4].Rows[size_t(y)], Expected8(*m->Bitmap, 0, y));

  const Record& r2 = d.Layers[2];
  EXPECT_EQ(std::vector<Integer>({r2.Top, r2.Left, r2.Bottom, r2.Right}), std::vector<Integer>({3, -1, 7, 2}));
  EXPECT_EQ(r2.Opacity, 0);
  EXPECT_EQ(r2.Flags, 0);
  EXPECT_EQ(r2.MaskLength, 0u);
  EXPECT_EQ(r2.Name, std::string(254, 'n') + "x");
  EXPECT_TRUE(r2.Padding.empty());  // 4 + 4 + 256 bytes
  ASSERT_EQ(r2.Channels.size(), 3u);
  for (Integer c = 0; c < 3; ++c)
    for (Integer y = 0; y < 4; ++y) EXPECT_EQ(r2.Channels[size_t(c)].Rows[size_t(y)], Expected8(*l2->Bitmap, c, y));

  EXPECT_EQ(d.GlobalMask, 0u);
  EXPECT_EQ(d.MergedCompression, 1);
  // 3 channels x 6 rows; row y of channel c is at c * 6 + y.
  ASSERT_EQ(d.Merged.size(), 18u);
  for (Integer c = 0; c < 3; ++c)
    for (Integer y = 0; y < 6; ++y) {
      EXPECT_EQ(d.Merged[size_t(c * 6 + y)], Expected8(merged, c, y)) << "merged " << c << " row " << y;
      EXPECT_EQ(r0.Channels[size_t(c)].Rows[size_t(y)], Expected8(merged, c, y));
    }
}

// Every colour mode at its depth: the header, the palette, and the channels
// of the layer and the merged picture in the file's byte order, with an
// alpha channel first in the layer.
TEST(PsdWrite, EveryModeStoresItsChannelsInTheFilesOrder) {
  const struct {
    TLKPixelFormat Format;
    Integer Channels, Depth, Mode;
  } cases[] = {{lk1g, 1, 1, 0},   {lk8g, 1, 8, 1},   {lk16g, 1, 16, 1},     {lk8p, 1, 8, 2},
               {lk24RGB, 3, 8, 3}, {lk48RGB, 3, 16, 3}, {lkCMYK, 4, 8, 4}, {lkCIELab, 3, 8, 9}};
  const Integer w = 11, h = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(Integer(c.Format));
    TLKBitmap b;
    codeckit::MakePicture(b, w, h, c.Format == lk8p ? 6 : 0);
    b.ConvertToPixelFormat(c.Format);
    if (c.Format == lk8p) {  // every entry of a full palette set
      ASSERT_EQ(b.GetPaletteLen(), 256);
      for (Integer i = 0; i < 256; ++i) b.SetPalette(i, TRGB{Byte(i), Byte(255 - i), Byte(i * 7 + 1)});
    }
    if (c.Format == lk48RGB)
      for (Integer x = 0; x < w; ++x) b.SetPixels_lk48RGB(x, 1, TRGB48{Word(x * 1000 + 1), Word(x * 300 + 2), Word(65535 - x)});
    if (c.Format == lk16g)
      for (Integer x = 0; x < w; ++x) b.SetPixels_lk16g(x, 2, Word(x * 5000 + 3));
    if (c.Format == lkCIELab)
      for (Integer x = 0; x < w; ++x) b.SetPixels_lkCIELab(x, 0, TCIELab{Byte(x * 20), ShortInt(x * 11 - 60), ShortInt(50 - x * 9)});
    // RGB pictures with transparency are merged over white (tested apart).
    const bool rgb = c.Format == lk24RGB || c.Format == lk48RGB;
    // Outside RGB, the alpha at x = 0 and x = 1 is 127 and 128, either side of the 1-bit
    // threshold. At 1 bit, 127 sets the bit and 128 leaves it clear.
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) b.SetAlpha(x, y, rgb ? 255 : x < 2 ? Byte(127 + x) : Byte(x * 23 + y * 64));
    b.GetAlphaChannel()->SetFull(false);
    const Doc d = Parse(Write(b));
    EXPECT_EQ(d.Channels, c.Channels);
    EXPECT_EQ(d.Depth, c.Depth);
    EXPECT_EQ(d.Mode, c.Mode);
    if (c.Format == lk8p) {
      ASSERT_EQ(d.ColourData.size(), 768u);
      for (Integer i = 0; i < 256; ++i) {
        // Palette entries past the bitmap's palette length are expected as zeros.
        const TRGB e = i < b.GetPaletteLen() ? b.GetPalette(i) : TRGB{0, 0, 0};
        EXPECT_EQ(d.ColourData[size_t(i)], e.r) << i;
        EXPECT_EQ(d.ColourData[size_t(256 + i)], e.g) << i;
        EXPECT_EQ(d.ColourData[size_t(512 + i)], e.b) << i;
      }
    } else {
      EXPECT_TRUE(d.ColourData.empty());
    }
    // The file's rows of channel Id, made from the pixels.
    auto expected = [&](Integer Id, Integer y) {
      Bytes r;
      if (c.Depth == 1) {
        r.assign(size_t(RowBytes(w, 1)), 0);
        // Bits run most significant first, and a bit is set for values below 128, so a white 1-bit
        // pixel (255) leaves its bit clear. Pixel x = 9 is bit 0x40 of byte 1.
        for (Integer x = 0; x < w; ++x)
          if ((Id == -1 ? b.GetAlpha(x, y) : b.GetPixels_lk1g(x, y) ? 255 : 0) < 128) r[size_t(x / 8)] |= Byte(0x80 >> (x % 8));
        // With w = 11, 11 % 8 = 3, so the mask is 0xE0 and keeps the three bits of the last byte
        // that hold pixels.
        r.back() &= Byte(0xFF << (8 - w % 8));  // the bits of the row only
        return r;
      }
      // 16-bit colour samples come straight from the pixels, high byte first. The 16-bit alpha
      // goes through Expected8 and Widen.
      if (c.Depth == 16 && Id >= 0) {
        for (Integer x = 0; x < w; ++x) {
          const Word v = c.Format == lk16g ? b.GetPixels_lk16g(x, y)
                                           : (Id == 0 ? b.GetPixels_lk48RGB(x, y).r
                                                      : Id == 1 ? b.GetPixels_lk48RGB(x, y).g : b.GetPixels_lk48RGB(x, y).b);
          r.insert(r.end(), {Byte(v >> 8), Byte(v)});
        }
        return r;
      }
      r = Expected8(b, Id, y);
      return c.Depth == 16 ? Widen(r) : r;
    };
    // The written row's unused trailing bits are cleared too, so only pixel bits are compared at 1
    // bit.
    auto got = [&](Bytes r) {
      if (c.Depth == 1) r.back() &= Byte(0xFF << (8 - w % 8));
      return r;
    };
    ASSERT_EQ(d.Layers.size(), 1u);
    const Record& l = d.Layers[0];
    // One channel more than the colours: the alpha (id -1) first, then ids 0 upward, which is why
    // channel k has id k - 1.
    ASSERT_EQ(Integer(l.Channels.size()), c.Channels + 1);
    for (Integer k = 0; k <= c.Channels; ++k) {
      EXPECT_EQ(l.Channels[size_t(k)].Id, k - 1);
      for (Integer y = 0; y < h; ++y) EXPECT_EQ(got(l.Channels[size_t(k)].Rows[size_t(y)]), expected(k - 1, y)) << "layer channel " << k - 1 << " row " << y;
    }
    // The merged picture has no alpha rows: Channels * h rows in all.
    ASSERT_EQ(Integer(d.Merged.size()), c.Channels * h);
    for (Integer k = 0; k < c.Channels; ++k)
      for (Integer y = 0; y < h; ++y) EXPECT_EQ(got(d.Merged[size_t(k * h + y)]), expected(k, y)) << "merged channel " << k << " row " << y;
  }
}

// An RGB picture with transparency: its layer keeps the colours and the
// alpha channel, the merged picture holds the colours over white.
TEST(PsdWrite, TransparentRgbIsMergedOverWhite) {
  for (TLKPixelFormat f : {lk24RGB, lk48RGB}) {
    SCOPED_TRACE(Integer(f));
    const Integer w = 7, h = 2;
    TLKBitmap b(w, h, f);
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) {
        // At (1, 0) an alpha of 1 over 127 and 128: the rounding's edges.
        // The last row is opaque.
        const bool edge = x == 1 && y == 0;
        if (f == lk24RGB)
          b.SetPixels_lk24RGB(x, y, edge ? TRGB{30, 128, 127} : TRGB{Byte(200 - x * 20), Byte(y * 90), Byte(x * 30 + 5)});
        else
          b.SetPixels_lk48RGB(x, y, edge ? TRGB48{127, 128, 30} : TRGB48{Word(x * 9000 + 11), Word(y * 30000), Word(60000 - x * 7000)});
        // In row 0, alpha is x * 40, so x = 0 is fully clear and comes out pure white in the
        // merged picture.
        b.SetAlpha(x, y, Byte(y == 1 ? 255 : edge ? 1 : x * 40));
      }
    b.GetAlphaChannel()->SetFull(false);
    const Doc d = Parse(Write(b));
    ASSERT_EQ(d.Layers.size(), 1u);
    const Record& l = d.Layers[0];
    ASSERT_EQ(l.Channels.size(), 4u);
    ASSERT_EQ(d.Merged.size(), 6u);
    for (Integer c = 0; c < 3; ++c)
      for (Integer y = 0; y < h; ++y) {
        Bytes own, over;
        for (Integer x = 0; x < w; ++x) {
          const Cardinal a = b.GetAlpha(x, y);
          if (f == lk24RGB) {
            const TRGB p = b.GetPixels_lk24RGB(x, y);
            const Cardinal v = c == 0 ? p.r : c == 1 ? p.g : p.b;
            own.push_back(Byte(v));
            // Rounded blend over white: v * a + 255 * (255 - a), plus 127, divided by 255.
            over.push_back(Byte((v * a + 255 * (255 - a) + 127) / 255));
          } else {
            const TRGB48 p = b.GetPixels_lk48RGB(x, y);
            const Cardinal v = c == 0 ? p.r : c == 1 ? p.g : p.b;
            // At 16 bits white is 65535; the alpha stays 8-bit, so the divisor is still 255.
            const Cardinal o = (v * a + 65535 * (255 - a) + 127) / 255;
            own.insert(own.end(), {Byte(v >> 8), Byte(v)});
            over.insert(over.end(), {Byte(o >> 8), Byte(o)});
          }
        }
        // Layer channel c + 1, because channel 0 of the layer is the alpha.
        EXPECT_EQ(l.Channels[size_t(c + 1)].Rows[size_t(y)], own) << c << " row " << y;
        EXPECT_EQ(d.Merged[size_t(c * h + y)], over) << c << " row " << y;
      }
  }
}

// The resources a document gets from the parameters, in their order, with
// the resolution clamped, the thumbnail's header, the XMP text ended by a
// zero, and odd sizes padded; the transparency index only for a palette
// picture transparent on its last entry.
TEST(PsdWrite, ResourcesInTheirOrderWithTheirContents) {
  TLKBitmap b;
  codeckit::MakePicture(b, 6, 3, 5);
  b.ConvertToPixelFormat(lk8p);
  b.SetPixels_lk8(2, 1, 255);
  b.GetAlphaChannel()->Fill(255);
  b.SetAlpha(2, 1, 0);
  b.GetAlphaChannel()->SetFull(false);
  TIOParamsVals p;
  // -3 must be stored as 0, and 32767 is kept, as 0x7FFF.
  p.DPIX = -3;
  p.DPIY = 32767;
  p.IPTC_Records.AddStringItem(2, 5, "Quay");
  const Byte icc[] = {1, 2, 3, 4, 5};
  p.GetInputICC()->LoadFromBuffer(icc, 5);
  TLKBitmap* t = p.GetEXIF_ThumbnailImage();
  t->Allocate(9, 4, lk24RGB);
  t->Fill(0.5);
  p.XMP_INFO = "<xmp/>";
  Progress pr;
  const Doc d = Parse(Write(&b, nullptr, p, pr));
  ASSERT_FALSE(pr.Aborted());
  std::vector<Integer> ids;
  for (const Resource& r : d.Resources) ids.push_back(r.Id);
  // The order expected: resolution, transparency index, IPTC, ICC profile, thumbnail, XMP.
  EXPECT_EQ(ids, std::vector<Integer>({1005, 1047, 1028, 1039, 1036, 1060}));
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(d.Resources[0].Data, Bytes({0, 0, 0, 0, 0, 1, 0, 1, 0x7F, 0xFF, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(d.Resources[1].Data, Bytes({0, 255}));
  EXPECT_EQ(d.Resources[2].Data, p.IPTC_Records.SaveToStandardBuffer(false));
  EXPECT_EQ(d.Resources[3].Data, Bytes(icc, icc + 5));
  const Bytes& th = d.Resources[4].Data;
  ASSERT_GT(th.size(), 30u);
  // The thumbnail data is a 28-byte header followed by the JPEG. In the header, 27 = 9 pixels x 3
  // bytes per row, and 108 = 27 x 4 rows.
  const Cardinal jpeg = Cardinal(th.size() - 28);
  const Bytes head = {0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 27, 0, 0, 0, 108,
                      Byte(jpeg >> 24), Byte(jpeg >> 16), Byte(jpeg >> 8), Byte(jpeg), 0, 24, 0, 1};
  EXPECT_EQ(Bytes(th.begin(), th.begin() + 28), head);
  // The JPEG must begin with its start-of-image marker FF D8.
  EXPECT_EQ(th[28], 0xFF);
  EXPECT_EQ(th[29], 0xD8);
  // The text plus its zero is 7 bytes, so Parse also checks the pad byte after it.
  const Bytes xmp = {'<', 'x', 'm', 'p', '/', '>', 0};
  EXPECT_EQ(d.Resources[5].Data, xmp);

  // Without them only the resolution; no index for a picture with
  // transparency elsewhere too (in the first row or column alone), nor for
  // one without transparency or that is not a palette picture.
  TIOParamsVals none;
  // The copy keeps the clear last entry at (2, 1) and adds a clear pixel whose index is not 255
  // (asserted below), so no single index covers all transparency.
  for (const TPoint at : {TPoint{3, 0}, TPoint{0, 1}}) {
    TLKBitmap c;
    c.Assign(&b);
    c.SetAlpha(at.X, at.Y, 0);
    ASSERT_NE(c.GetPixels_lk8(at.X, at.Y), 255);
    Progress pr2;
    EXPECT_EQ(Parse(Write(&c, nullptr, none, pr2)).Resources.size(), 1u) << at.X << "," << at.Y;
  }
  TLKBitmap opaque;
  opaque.Assign(&b);
  // Without alpha there is no index resource and the layer has one channel; the bitmap handed to
  // the writer must still have no alpha afterwards.
  opaque.RemoveAlphaChannel();
  const Doc o = Parse(Write(opaque));
  EXPECT_EQ(o.Resources.size(), 1u);
  ASSERT_EQ(o.Layers.size(), 1u);
  EXPECT_EQ(o.Layers[0].Channels.size(), 1u) << "no alpha channel made on the way";
  EXPECT_FALSE(opaque.GetHasAlphaChannel());
  TLKBitmap rgb;
  codeckit::MakePicture(rgb, 3, 2);
  const Doc r = Parse(Write(rgb));
  ASSERT_EQ(r.Layers.size(), 1u);
  EXPECT_EQ(r.Layers[0].Channels.size(), 3u);
  EXPECT_FALSE(rgb.GetHasAlphaChannel());
  // Grey with transparency: the index resource is only written for palette pictures.
  TLKBitmap g(4, 2, lk8g);
  g.Fill(1.0);
  g.SetAlpha(0, 0, 0);
  g.GetAlphaChannel()->SetFull(false);
  EXPECT_EQ(Parse(Write(g)).Resources.size(), 1u);
}

// Layers in another format or size than the document are converted and
// resampled to the layer's size; a mask layer in colour is taken as grey and
// an empty one is left out; the merged picture can come from the first
// layer.
TEST(PsdWrite, LayersAreConvertedToTheDocumentsFormatAndSize) {
  // A grey merged picture makes the document grey, so every layer is converted to 8-bit grey.
  TLKBitmap merged(6, 4, lk8g);
  merged.Fill(64);
  OwnedLayers in;
  // The expected rows use the same ConvertToPixelFormat call on a copy, so this test does not
  // depend on the grey formula.
  TLKLayer* l0 = in.Add(3, 2, lk24RGB);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 3; ++x) l0->Bitmap->SetPixels_lk24RGB(x, y, TRGB{Byte(x * 100), Byte(y * 200), 30});
  TLKLayer* m0 = in.Add(2, 2, lk24RGB);
  m0->IsMask = true;
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 2; ++x) m0->Bitmap->SetPixels_lk24RGB(x, y, TRGB{Byte(x * 250), Byte(x * 250), Byte(x * 250)});
  TLKLayer* l1 = in.Add(2, 1, lk8g);
  l1->Bitmap->Fill(200);
  l1->Bitmap->GetAlphaChannel()->Fill(150);
  // The display size turns the 2 x 1 layer into 5 x 3. Uniform values stay uniform: alpha 150,
  // grey 200.
  l1->DisplayWidth = 5;
  l1->DisplayHeight = 3;
  // A 0 x 0 mask is left out, so l1's record has no mask data and only two channels.
  TLKLayer* m1 = in.Add(0, 0, lk8g);
  m1->IsMask = true;
  TLKLayer* l2 = in.Add(2, 3, lk8g);  // resampled in width alone
  l2->Bitmap->Fill(90);
  l2->DisplayWidth = 4;
  Progress pr;
  TIOParamsVals p;
  const Doc d = Parse(Write(&merged, &in.list, p, pr));
  ASSERT_FALSE(pr.Aborted());
  ASSERT_EQ(d.LayerCount, 3);
  ASSERT_EQ(d.Layers.size(), 3u);
  EXPECT_EQ(d.Layers[2].Right - d.Layers[2].Left, 4);
  EXPECT_EQ(d.Layers[2].Bottom - d.Layers[2].Top, 3);
  for (const Bytes& row : d.Layers[2].Channels[0].Rows) EXPECT_EQ(row, Bytes(4, 90));
  EXPECT_EQ(d.Mode, 1);
  const Record& r0 = d.Layers[0];
  ASSERT_EQ(r0.Channels.size(), 2u);
  TLKBitmap grey;
  grey.Assign(l0->Bitmap);
  grey.ConvertToPixelFormat(lk8g);
  for (Integer y = 0; y < 2; ++y) EXPECT_EQ(r0.Channels[0].Rows[size_t(y)], Expected8(grey, 0, y));
  EXPECT_EQ(r0.Channels[1].Id, -2);
  EXPECT_EQ(r0.Channels[1].Rows[1], Bytes({0, 250}));
  const Record& r1 = d.Layers[1];
  EXPECT_EQ(r1.Right - r1.Left, 5);
  EXPECT_EQ(r1.Bottom - r1.Top, 3);
  ASSERT_EQ(r1.Channels.size(), 2u);
  EXPECT_EQ(r1.MaskLength, 0u);
  for (const Bytes& row : r1.Channels[0].Rows) EXPECT_EQ(row, Bytes(5, 150));
  for (const Bytes& row : r1.Channels[1].Rows) EXPECT_EQ(row, Bytes(5, 200));
  for (Integer y = 0; y < 4; ++y) EXPECT_EQ(d.Merged[size_t(y)], Bytes(6, 64));

  // No merged bitmap: the first layer's picture is the merged picture.
  Progress pr2;
  // Without a merged bitmap, the first layer (3 x 2 RGB) sets the mode and size. Its 3 channels x
  // 2 rows give 6 merged rows; row 1 is channel 0's second row.
  const Doc e = Parse(Write(nullptr, &in.list, p, pr2));
  ASSERT_FALSE(pr2.Aborted());
  EXPECT_EQ(e.Mode, 3);
  EXPECT_EQ(e.Width, 3);
  EXPECT_EQ(e.Height, 2);
  ASSERT_EQ(e.Merged.size(), 6u);
  EXPECT_EQ(e.Merged[1], Expected8(*l0->Bitmap, 0, 1));
  // So it is for a list of one layer.
  OwnedLayers one;
  TLKLayer* only = one.Add(3, 1, lk8g);
  only->Bitmap->Fill(77);
  Progress pr3;
  const Doc f = Parse(Write(nullptr, &one.list, p, pr3));
  ASSERT_FALSE(pr3.Aborted());
  EXPECT_EQ(f.Merged, std::vector<Bytes>({Bytes(3, 77)}));
}

// A channel whose packed rows outgrow the writer's buffer of a megabyte
// comes out whole.
TEST(PsdWrite, ChannelsLongerThanTheWriteBuffer) {
  // Random bytes barely pack, so one channel is over 1,100,000 bytes plus packet headers, more
  // than a megabyte.
  const Integer w = 1100, h = 1000;
  TLKBitmap b(w, h, lk8g);
  uint32_t seed = 5;
  for (Integer y = 0; y < h; ++y) {
    Byte* row = static_cast<Byte*>(b.GetScanLine(y));
    for (Integer x = 0; x < w; ++x) {
      // A linear congruential step; only its top byte is kept for each pixel.
      seed = seed * 1664525u + 1013904223u;
      row[x] = Byte(seed >> 24);
    }
  }
  const Doc d = Parse(Write(b));
  ASSERT_EQ(d.Layers.size(), 1u);
  ASSERT_EQ(d.Merged.size(), size_t(h));
  // Every 7th row is checked, and the layer's channel must equal the merged one.
  for (Integer y = 0; y < h; y += 7) {
    const Byte* row = static_cast<const Byte*>(b.GetScanLine(y));
    EXPECT_EQ(d.Merged[size_t(y)], Bytes(row, row + w)) << "row " << y;
    EXPECT_EQ(d.Layers[0].Channels[0].Rows[size_t(y)], d.Merged[size_t(y)]) << "row " << y;
  }
}

// A user mask is stored at the document's depth: 8-bit values doubled into
// 16-bit samples, and set bits for the values below 128 at 1 bit.
TEST(PsdWrite, MasksAtEveryDepth) {
  // Depths 8, 16 and 1 in turn.
  for (TLKPixelFormat f : {lk8g, lk48RGB, lk1g}) {
    SCOPED_TRACE(Integer(f));
    TLKBitmap merged(5, 2, f);
    OwnedLayers in;
    TLKLayer* l = in.Add(5, 2, f);
    l->Bitmap->Assign(&merged);
    // The mask is 9 x 3, larger than the 5 x 2 layer; it keeps its own rectangle and size.
    TLKLayer* m = in.Add(9, 3, lk8g);
    m->IsMask = true;
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < 9; ++x) m->Bitmap->SetPixels_lk8(x, y, Byte(x * 31 + y * 3));
    TIOParamsVals p;
    Progress pr;
    const Doc d = Parse(Write(&merged, &in.list, p, pr));
    ASSERT_EQ(d.Layers.size(), 1u);
    const Channel& c = d.Layers[0].Channels.back();
    ASSERT_EQ(c.Id, -2);
    ASSERT_EQ(c.Rows.size(), 3u);
    for (Integer y = 0; y < 3; ++y) {
      Bytes e = Expected8(*m->Bitmap, 0, y);
      if (f == lk48RGB) e = Widen(e);
      if (f == lk1g) {
        // 9 pixels fill 2 bytes; x = 8 is bit 0x80 of the second byte. The trailing bits are not
        // masked here, so they must be written as zero.
        Bytes bits(2, 0);
        for (Integer x = 0; x < 9; ++x)
          if (m->Bitmap->GetPixels_lk8(x, y) < 128) bits[size_t(x / 8)] |= Byte(0x80 >> (x % 8));
        e = bits;
      }
      EXPECT_EQ(c.Rows[size_t(y)], e) << "row " << y;
    }
  }
}

// Progress runs through every percentage once, a cancel stops the writer
// short, and what the format cannot hold is refused before a byte is
// written.
TEST(PsdWrite, ProgressCancelAndRefusals) {
  TLKBitmap merged;
  codeckit::MakePicture(merged, 9, 40);
  merged.GetAlphaChannel()->Fill(255);
  OwnedLayers in;
  TLKLayer* l0 = in.Add(9, 40, lk24RGB);
  l0->Bitmap->Assign(&merged);
  TLKLayer* l1 = in.Add(3, 20, lk24RGB);
  TLKLayer* m = in.Add(2, 10, lk8g);
  m->IsMask = true;
  (void)l1;
  TIOParamsVals p;
  Progress pr;
  const Bytes whole = Write(&merged, &in.list, p, pr);
  ASSERT_FALSE(pr.Aborted());
  // Each value from 0 to 99 is reported exactly once.
  std::vector<Integer> all(100);
  for (Integer i = 0; i < 100; ++i) all[size_t(i)] = i;
  EXPECT_EQ(pr.reports, all);

  // Few rows, so that every row counts: a layer of 4 rows, one of 3 rows
  // with alpha, a mask of 2 rows and a merged picture of 4 rows of its own,
  // 16 rows packed twice.
  TLKBitmap small(1, 4, lk8g);
  OwnedLayers few;
  few.Add(1, 4, lk8g)->Bitmap->Assign(&small);
  TLKLayer* withAlpha = few.Add(1, 3, lk8g);
  withAlpha->Bitmap->GetAlphaChannel()->Fill(9);
  few.Add(1, 2, lk8g)->IsMask = true;
  Progress fewPr;
  Write(&small, &few.list, p, fewPr);
  std::vector<Integer> steps;
  // 16 rows (4 for the layer, 3 + 3 for the layer and its alpha, 2 for the mask, 4 for the merged
  // picture) are counted twice, giving 32 steps. Step i reports i * 100 / 32, capped at 99, with
  // repeats dropped: 3, 6, 9 and so on, ending at 99.
  for (Integer i = 1; i <= 32; ++i) {
    const Integer v = std::min(99, i * 100 / 32);
    if (steps.empty() || steps.back() != v) steps.push_back(v);
  }
  EXPECT_EQ(fewPr.reports, steps);

  Progress cancel;
  // Asking to stop once 50 is reached must abort the write and leave less output than the whole
  // document.
  cancel.rec.OnProgress = [&](TObject*, Integer v) {
    if (v >= 50) cancel.abort = true;
  };
  TMemoryStream ms;
  LKWritePSD(&ms, p, cancel.rec, &merged, &in.list);
  EXPECT_TRUE(cancel.Aborted());
  EXPECT_LT(size_t(ms.Size()), whole.size());

  // 30000 is the largest side accepted, and 30001 is refused. An empty bitmap, and a format with
  // no colour mode, are refused before any byte is written.
  const struct {
    const char* Name;
    Integer W, H;
    TLKPixelFormat F;
    bool Written;
  } cases[] = {{"widest", 30000, 1, lk1g, true},
               {"highest", 1, 30000, lk1g, true},
               {"empty", 0, 0, lk24RGB, false},
               {"too wide", 30001, 1, lk1g, false},
               {"too high", 1, 30001, lk1g, false},
               {"no colour mode", 2, 2, lk32f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap b(c.W, c.H, c.F);
    Progress r;
    TMemoryStream out;
    LKWritePSD(&out, p, r.rec, &b, nullptr);
    EXPECT_EQ(r.Aborted(), !c.Written);
    EXPECT_EQ(out.Size() > 0, c.Written);
  }
  Progress r;
  // No stream at all is refused.
  LKWritePSD(nullptr, p, r.rec, &merged, nullptr);
  EXPECT_TRUE(r.Aborted());
  // Neither a bitmap nor a layer.
  TList empty;
  Progress r2;
  TMemoryStream out;
  // Neither a bitmap nor any layer: the write aborts and the stream stays empty.
  LKWritePSD(&out, p, r2.rec, nullptr, &empty);
  EXPECT_TRUE(r2.Aborted());
  EXPECT_EQ(out.Size(), 0);
}

}  // namespace psd_write_test
