// Compression streams step by step: whole streams coded piece by piece
// across every boundary of their buffers, wrapped streams moved by others
// between calls, progress once a buffer, and the seeks of the reading side.
#include <gtest/gtest.h>

#include "codecs/zlib/lkzlib.h"
#include "tests/codecs/codec_kit.h"

namespace zstream_steps_test {

using codeckit::Bytes;

// Bytes that deflate can hardly shorten, so that output buffers fill.
Bytes Noise(size_t N, uint32_t Seed = 1) {
  Bytes b(N);
  for (Byte& v : b) {
    Seed = Seed * 1664525u + 1013904223u;
    v = Byte(Seed >> 24);
  }
  return b;
}

Bytes Packed(const Bytes& Data, TZCompressionLevel Level) {
  std::vector<Byte> out;
  ZCompress(Data.data(), Integer(Data.size()), out, Level);
  return Bytes(out.begin(), out.end());
}

// Packed, read piece by piece by the stream decoder, gives Data.
void ExpectStreamDecodes(const Bytes& Packed, const Bytes& Data) {
  TMemoryStream in, out;
  in.Write(Packed.data(), Integer(Packed.size()));
  in.SetPosition(0);
  ASSERT_NO_THROW(ZDecompressStream(&in, &out));
  EXPECT_EQ(codeckit::BytesOf(out), Data);
}

// Whole streams through the stream coders at every level, at sizes around
// their 32768-byte pieces: stored data fills the output piece exactly where
// an input piece ends, which leaves the decoder nothing to do until the next
// piece is read.
TEST(ZStreamSteps, WholeStreamsAtEveryLevelAndPieceBoundary) {
  for (TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
    for (size_t n : {size_t(0), size_t(1), size_t(32768), size_t(65536), size_t(65536 + 7), size_t(200000)}) {
      SCOPED_TRACE(testing::Message() << "level " << Integer(level) << ", " << n << " bytes");
      const Bytes data = Noise(n);
      TMemoryStream src, mid, out;
      if (n) src.Write(data.data(), Integer(n));
      src.SetPosition(0);
      ZCompressStream(&src, &mid, level);
      mid.SetPosition(0);
      ASSERT_NO_THROW(ZDecompressStream(&mid, &out));
      EXPECT_EQ(codeckit::BytesOf(out), data);
      std::vector<Byte> back;
      ZDecompress(mid.Memory(), Integer(mid.Size()), back, 0);
      EXPECT_EQ(Bytes(back.begin(), back.end()), data);
      // The block coder's stream (its own block layout) read piece by piece.
      ExpectStreamDecodes(Packed(data, level), data);
    }
  }
}

// Data that expand to far more than a piece, and a stream whose last piece
// is a single byte.
TEST(ZStreamSteps, PiecesThatExpandAndALastPieceOfOneByte) {
  const Bytes zeros(100000, 0);
  ExpectStreamDecodes(Packed(zeros, zcMax), zeros);

  Bytes data, stream;
  for (size_t n = 65500; n < 65540 && stream.size() != 65537; ++n) {
    data = Noise(n, 11);
    stream = Packed(data, zcNone);
  }
  ASSERT_EQ(stream.size(), 65537u);
  ExpectStreamDecodes(stream, data);
}

// The compressing side: writes of one byte, of none and of a negative
// count, the finish filling a whole buffer, the only seek it takes, and the
// rate.
TEST(ZStreamSteps, CompressionWritesSeeksAndRate) {
  const Bytes data = Noise(65530, 5);
  TMemoryStream m;
  {
    TZCompressionStream z(&m, zcNone);
    EXPECT_EQ(z.GetCompressionRate(), 0.0f);
    EXPECT_EQ(z.Write(data.data(), 1), 1);
    EXPECT_EQ(z.Write(data.data() + 1, 0), 0);
    EXPECT_EQ(z.Write(data.data() + 1, -1), 0);
    EXPECT_EQ(z.Write(data.data() + 1, Integer(data.size()) - 1), Integer(data.size()) - 1);
    EXPECT_EQ(z.Seek(0, soCurrent), Int64(data.size()));
    EXPECT_THROW(z.Seek(0, soBeginning), EZCompressionError);
    EXPECT_THROW(z.Seek(5, soCurrent), EZCompressionError);
  }
  std::vector<Byte> back;
  ZDecompress(m.Memory(), Integer(m.Size()), back, 0);
  EXPECT_EQ(Bytes(back.begin(), back.end()), data);
  // Sizes whose finish crosses the end of the output buffer.
  for (size_t n = 65400; n < 65540; n += 3) {
    const Bytes d = Noise(n, 9);
    TMemoryStream f;
    { TZCompressionStream z(&f, zcNone); z.Write(d.data(), Integer(n)); }
    ZDecompress(f.Memory(), Integer(f.Size()), back, 0);
    EXPECT_EQ(Bytes(back.begin(), back.end()), d) << n;
  }

  const Bytes zeros(100000, 0);
  TMemoryStream sink;
  TZCompressionStream z(&sink, zcMax);
  z.Write(zeros.data(), Integer(zeros.size()));
  const float rate = z.GetCompressionRate();
  EXPECT_GT(rate, 90.0f);
  EXPECT_LE(rate, 100.0f);
}

// Other code may move the wrapped stream between calls: the compressing
// side goes back to where it left its output, the reading side to where it
// left its input. Progress fires once a full buffer.
TEST(ZStreamSteps, WrappedStreamsMovedBetweenCallsAndProgress) {
  const Bytes data = Noise(150000, 7);
  TMemoryStream m;
  const Byte lead[3] = {9, 8, 7};
  m.Write(lead, 3);
  Integer writes = 0;
  {
    TZCompressionStream z(&m, zcNone);
    z.OnProgress = [&](TObject*) { ++writes; };
    z.Write(data.data(), 100000);
    EXPECT_EQ(writes, 1);  // one full buffer of 65536 bytes so far
    m.SetPosition(0);
    z.Write(data.data() + 100000, 50000);
    EXPECT_EQ(writes, 2);
    m.SetPosition(1);
  }
  const Bytes all = codeckit::BytesOf(m);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 3), Bytes(lead, lead + 3));
  std::vector<Byte> whole;
  ZDecompress(all.data() + 3, Integer(all.size() - 3), whole, 0);
  EXPECT_EQ(Bytes(whole.begin(), whole.end()), data);

  m.SetPosition(3);
  TZDecompressionStream d(&m);
  Integer reads = 0;
  d.OnProgress = [&](TObject*) { ++reads; };
  Bytes back(data.size());
  EXPECT_EQ(d.Read(back.data(), 70000), 70000);
  EXPECT_EQ(reads, 2);
  m.SetPosition(0);
  EXPECT_EQ(d.Read(back.data() + 70000, 80000), 80000);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(back, data);
  EXPECT_EQ(m.Position(), m.Size());
}

// The seeks of the reading side: forward from the current position, forward
// from the beginning past what was read, back to the beginning (the wrapped
// stream's position 0), and a skip the data cannot give.
TEST(ZStreamSteps, DecompressionSeeks) {
  const Bytes data = Noise(5 * 8192 + 1, 3);
  const Bytes packed = Packed(data, zcDefault);
  TMemoryStream m;
  m.Write(packed.data(), Integer(packed.size()));
  m.SetPosition(0);
  TZDecompressionStream d(&m);
  Byte b = 0;
  EXPECT_EQ(d.Seek(10000, soCurrent), 10000);
  d.Read(&b, 1);
  EXPECT_EQ(b, data[10000]);
  EXPECT_EQ(d.Seek(0, soCurrent), 10001);
  EXPECT_EQ(d.Seek(30000, soBeginning), 30000);
  d.Read(&b, 1);
  EXPECT_EQ(b, data[30000]);
  EXPECT_THROW(d.Seek(100, soBeginning), EZDecompressionError);
  EXPECT_THROW(d.Seek(30001, soBeginning), EZDecompressionError);  // where it stands: not past it
  EXPECT_THROW(d.Seek(1, soEnd), EZDecompressionError);
  EXPECT_EQ(d.Seek(0, soBeginning), 0);
  EXPECT_EQ(d.Seek(8193, soCurrent), 8193);
  d.Read(&b, 1);
  EXPECT_EQ(b, data[8193]);
  EXPECT_EQ(d.Seek(0, soBeginning), 0);
  EXPECT_EQ(d.Seek(0, soEnd), Int64(data.size()));
  EXPECT_EQ(d.Seek(0, soBeginning), 0);
  d.Read(&b, 1);
  EXPECT_EQ(b, data[0]);
  EXPECT_EQ(d.Read(&b, 0), 0);
  EXPECT_EQ(d.Read(&b, -1), 0);
  EXPECT_THROW(d.Seek(50000, soCurrent), EReadError);

  // A single byte after the compressed data: the source stands before it.
  TMemoryStream one;
  one.Write(packed.data(), Integer(packed.size()));
  const Byte tail = 0x5A;
  one.Write(&tail, 1);
  one.SetPosition(0);
  TZDecompressionStream e(&one);
  Bytes all(data.size());
  EXPECT_EQ(e.Read(all.data(), Integer(all.size())), Integer(all.size()));
  EXPECT_EQ(e.Read(&b, 1), 0);
  EXPECT_EQ(one.Position(), Int64(packed.size()));

  // A failed block decode leaves no partial output.
  std::vector<Byte> cut = {1, 2, 3};
  EXPECT_THROW(ZDecompress(packed.data(), Integer(packed.size()) - 9, cut, 0), EZDecompressionError);
  EXPECT_TRUE(cut.empty());
}

}  // namespace zstream_steps_test
