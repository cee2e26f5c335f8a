// Hostile input of every kind a reader, player or paste meets from outside,
// loaded under the default allocation limit (no limit set by the program):
// each is refused or taken within a second and 100 MB, never a crash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/gif/giflzw.h"
#include "common/peak_kit.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/byteorder.h"
#include "platform/classes.h"
#include "platform/graphics.h"
#include "processing/lkcanvasdraw.h"
#include "views/lkrichtext.h"
#include "views/lumerakvect.h"

namespace {

using Bytes = std::vector<Byte>;

void HostilePut16(Bytes& B, unsigned V) { B.insert(B.end(), {Byte(V), Byte(V >> 8)}); }
void HostilePut32(Bytes& B, Cardinal V) { B.insert(B.end(), {Byte(V), Byte(V >> 8), Byte(V >> 16), Byte(V >> 24)}); }

// A packed 24-bit DIB whose stride x rows passes 64 bits: a header check
// that multiplies wraps round and lets the drawing read far outside.
Bytes OverflowingDib() {
  Bytes b;
  HostilePut32(b, 40);
  HostilePut32(b, 0x7FFFFFFF);  // width: a stride of 6 GB
  HostilePut32(b, 0x7FFFFFFF);  // rows: 1.4e19 bytes, which wraps to below 0
  HostilePut16(b, 1);
  HostilePut16(b, 24);
  b.resize(40, 0);
  b.resize(40 + 64, 0x11);
  return b;
}

// A GIF of a 1 x 1 screen whose first frame is Side x 1 and second 1 x
// Side: the frames' union is Side x Side, which the data cannot paint.
Bytes WideThenTallGif(Integer Side) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 200, 10, 10};
  for (const bool tall : {false, true}) {
    const Integer w = tall ? 1 : Side, h = tall ? Side : 1;
    TMemoryStream m;
    const Bytes pixels(size_t(w) * size_t(h), 1);
    GIFLZWCompress(&m, h, w, false, pixels.data(), 1);
    gif.push_back(0x2C);
    HostilePut16(gif, 0);
    HostilePut16(gif, 0);
    HostilePut16(gif, Cardinal(w));
    HostilePut16(gif, Cardinal(h));
    gif.push_back(0);
    const Byte* d = static_cast<const Byte*>(m.GetMemory());
    gif.insert(gif.end(), d, d + m.GetSize());
  }
  gif.push_back(0x3B);
  return gif;
}

// A vector object block whose object section holds Copies copies of one
// record (the same handle and all), which zlib codes to almost nothing.
Bytes RecordFloodLkv(Integer Copies) {
  TLumerakVect v;
  TLKVObject box;
  box.Kind = lkkBOX;
  box.X2 = box.Y2 = 10;
  v.AddVObject(box);
  TMemoryStream one;
  v.SaveObj(&one, LKVAll);
  const Byte* r = static_cast<const Byte*>(one.GetMemory());
  Bytes records;
  HostilePut32(records, Cardinal(Copies));
  for (Integer i = 0; i < Copies; ++i) records.insert(records.end(), r, r + one.GetSize());
  Bytes b = {'L', 'K', 'V', Byte(TLumerakVect::LKVVER), 0, 0, 0, 0};
  const double scale = 1;
  Byte s[8];
  std::memcpy(s, &scale, 8);
  b.insert(b.end(), s, s + 8);
  HostilePut32(b, 0);  // no pictures
  uLongf len = compressBound(uLong(records.size()));
  Bytes z(len);
  compress2(z.data(), &len, records.data(), uLong(records.size()), Z_BEST_COMPRESSION);
  b.insert(b.end(), z.begin(), z.begin() + std::ptrdiff_t(len));
  LKPutLE32(b.data() + 4, Cardinal(b.size()));
  return b;
}

// A memo clipboard block of Count characters, each with a style of its own.
Bytes ManyStylesMemoBlock(Integer Count) {
  Bytes b(size_t(Count), 'x');
  b.push_back(0);
  for (Integer i = 0; i < Count; ++i) {
    TLKCharInfo r{};
    lkcharinfo::SetFace(r, "Face " + std::to_string(i));
    lkcharinfo::SetHeight(r, -12);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

}  // namespace

TEST(HostileInput, RefusedOrTakenQuicklyAndWithinMemory) {
  LKSetAllocationLimit(0);
  struct Case {
    const char* Name;
    Bytes Input;
    // Runs the input; true when it was refused (or, for a paste, taken
    // whole as it should be).
    std::function<bool(const Bytes&)> Run;
  };
  const Case cases[] = {
      {"DIB whose stride times rows passes 64 bits", OverflowingDib(),
       [](const Bytes& In) {
         TBitmap page(16, 16, pf24bit);
         for (Integer y = 0; y < 16; ++y) std::memset(page.ScanLine(y), 0x77, 48);
         _DIBDrawTo(page.GetCanvas(), In, 0, 0, 8, 8, 0, 0, 16, 16);
         // Nothing of the block can be drawn: the page stays as it was.
         bool same = true;
         for (Integer y = 0; y < 16; ++y)
           for (Integer i = 0; i < 48; ++i) same = same && page.ScanLine(y)[i] == 0x77;
         return same;
       }},
      {"GIF frames whose union the data cannot paint", WideThenTallGif(6000),
       [](const Bytes& In) {
         TMemoryStream m;
         m.WriteBuffer(In.data(), Int64(In.size()));
         m.SetPosition(0);
         TLKBitmap b;
         TLumerakIO io(nullptr);
         io.SetAttachedLKBitmap(&b);
         io.GetIOParams()->GIF_IMAGEINDEX = 1;  // the second frame, composed on the first
         io.LoadFromStreamGIF(&m);
         return io.GetAborted();
       }},
      {"LKV object section of 60000 copies of one record", RecordFloodLkv(60000),
       [](const Bytes& In) {
         TMemoryStream m;
         m.WriteBuffer(In.data(), Int64(In.size()));
         m.SetPosition(0);
         TLumerakVect v;
         return !v.LoadFromStreamLKV(&m) && v.GetObjectCount() == 0;
       }},
      {"memo block of 60000 distinct styles", ManyStylesMemoBlock(60000),
       [](const Bytes& In) {
         TLKRichText t;
         t.PasteMemoBlock(In);
         return t.Length() == 60000 && t.Styles.size() == 60000u && lkcharinfo::Face(t.CharInfo(59999)) == "Face 59999";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    bool ok = false;
    // The work runs on this thread: its processor time, not the clock,
    // so that a busy machine does not fail the bound.
    const double start = peakkit::ThreadSeconds();
    const Int64 growth = peakkit::PeakGrowth([&] { ok = c.Run(c.Input); });
    const double seconds = peakkit::ThreadSeconds() - start;
    EXPECT_TRUE(ok);
    EXPECT_LT(seconds, peakkit::TimeBound(1.0));
    EXPECT_LT(growth, peakkit::MemoryBound(Int64{100} << 20));
  }
}
