// The layers stream field by field: every setting of a layer comes back as
// it was written, a request for TIFF stores PNG, a stream of no layers leaves
// the background alone, a layer image announcing a huge picture is refused
// by the allocation gate, and the error of a refused stream names its cause
// and is forgotten by the next load that succeeds.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/classes.h"
#include "views/view_fixture.h"

namespace layers_stream_test {

std::string Bytes(TMemoryStream& M) {
  return std::string(static_cast<const char*>(M.GetMemory()), static_cast<std::size_t>(M.GetSize()));
}

bool LoadString(TLumerakView* V, const std::string& S) {
  TMemoryStream m;
  m.WriteBuffer(S.data(), static_cast<Int64>(S.size()));
  m.SetPosition(0);
  return V->LayersLoadFromStream(&m);
}

int32_t Int32At(const std::string& S, std::size_t At) {
  int32_t v;
  std::memcpy(&v, S.data() + At, 4);
  return v;
}

// Header offsets.
constexpr std::size_t kVersion = 13, kCompression = 17, kCount = 21, kHeader = 25;

// Where the last layer's image starts (its packed length) in a stream of
// raw images: the image is the stream's last part.
std::size_t LastImageAt(const std::string& S) {
  std::size_t at = kHeader;
  for (; at + 4 <= S.size(); ++at) {
    const int32_t len = Int32At(S, at);
    if (len > 0 && at + 4 + static_cast<std::size_t>(len) == S.size()) break;
  }
  EXPECT_LT(at + 4, S.size());
  return at;
}

// S up to At, then Raw packed as the image there: its length and the bytes.
std::string WithImage(const std::string& S, std::size_t At, const std::vector<Byte>& Raw) {
  std::vector<Byte> packed(compressBound(static_cast<uLong>(Raw.size())));
  uLongf packedLen = packed.size();
  EXPECT_EQ(compress(packed.data(), &packedLen, Raw.data(), static_cast<uLong>(Raw.size())), Z_OK);
  const int32_t len = static_cast<int32_t>(packedLen);
  std::string out = S.substr(0, At);
  out.append(reinterpret_cast<const char*>(&len), 4);
  out.append(reinterpret_cast<const char*>(packed.data()), packedLen);
  return out;
}


TEST_F(ViewTest, LayersStreamKeepsEverySettingOfALayer) {
  // Each setting differs from its default and from its neighbours in the
  // record (x from y, width from height), and the user data is a single
  // byte, the shortest block that is written.
  for (const bool legacy : {true, false}) {
    SCOPED_TRACE(legacy ? "class-library storage" : "memory storage");
    view_->LayersClear();
    view_->SetLegacyBitmap(legacy);
    Load(30, 20);
    TLKLayer* l = view_->GetLayer(view_->LayersAdd());
    l->Bitmap->Allocate(6, 4, lk24RGB);
    l->Bitmap->Fill(RGB(40, 50, 60));
    l->Visible = false;
    l->BoxVisible = false;
    l->Opacity = 77;
    l->PosX = 9;
    l->PosY = 17;
    l->Cropped = true;
    l->Locked = true;
    l->Magnify = TLKLayerMagnification{true, 3.25, lkmCanvas, lkmRectangle};
    l->Operation = lklMul;
    l->DisplayWidth = 40;
    l->DisplayHeight = 25;
    l->ResampleFilter = rfFastLinear;
    l->UseResampleFilter = true;
    l->Name = "upper";
    const char data = 'q';
    l->SetUserData(&data, 1);
    l->DrawOuter = true;
    TMemoryStream m;
    view_->LayersSaveToStream(&m, -1);
    view_->LayersClear();
    m.SetPosition(0);
    ASSERT_TRUE(view_->LayersLoadFromStream(&m)) << view_->GetLastLayersError();
    ASSERT_EQ(view_->GetLayersCount(), 2);
    const TLKLayer* b = view_->GetLayer(1);
    EXPECT_FALSE(b->Visible);
    EXPECT_FALSE(b->BoxVisible);
    EXPECT_EQ(b->Opacity, 77);
    EXPECT_EQ(b->PosX, 9);
    EXPECT_EQ(b->PosY, 17);
    EXPECT_TRUE(b->Cropped);
    EXPECT_TRUE(b->Locked);
    EXPECT_TRUE(b->Magnify.Enabled);
    EXPECT_DOUBLE_EQ(b->Magnify.Rate, 3.25);
    EXPECT_EQ(b->Magnify.Source, lkmCanvas);
    EXPECT_EQ(b->Magnify.Style, lkmRectangle);
    EXPECT_EQ(b->Operation, lklMul);
    EXPECT_EQ(b->DisplayWidth, 40);
    EXPECT_EQ(b->DisplayHeight, 25);
    EXPECT_EQ(b->ResampleFilter, rfFastLinear);
    EXPECT_TRUE(b->UseResampleFilter);
    EXPECT_EQ(b->Name, "upper");
    ASSERT_EQ(b->GetUserDataLength(), 1);
    EXPECT_EQ(b->GetUserData()[0], 'q');
    EXPECT_TRUE(b->DrawOuter);
    ASSERT_EQ(b->Bitmap->GetWidth(), 6);
    EXPECT_EQ(b->Bitmap->GetPixels_lk24RGB(2, 2).r, 40);
    // The layers read take the view's storage.
    EXPECT_EQ(b->Bitmap->GetLocation(), legacy ? lkTBitmap : lkMemory);
    EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetLocation(), legacy ? lkTBitmap : lkMemory);
  }
}

TEST_F(ViewTest, LayersStreamAskedForTiffStoresPng) {
  Load(12, 8);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  l->Bitmap->Allocate(5, 3, lk24RGB);
  l->Bitmap->Fill(RGB(200, 100, 7));
  // A mask layer comes back as the grey picture it was.
  TLKLayer* mask = view_->GetLayer(view_->LayersAdd());
  mask->Bitmap->Allocate(5, 3, lk8g);
  for (Integer x = 0; x < 5; ++x)
    for (Integer y = 0; y < 3; ++y) mask->Bitmap->SetPixels_lk8(x, y, static_cast<Byte>(x * 60));
  mask->IsMask = true;
  TMemoryStream m;
  view_->LayersSaveToStream(&m, 1);
  const std::string s = Bytes(m);
  EXPECT_EQ(Int32At(s, kCompression), 8);
  EXPECT_NE(s.find("\x89PNG"), std::string::npos);
  EXPECT_EQ(s.find("II*"), std::string::npos);
  view_->LayersClear();
  ASSERT_TRUE(LoadString(view_, s)) << view_->GetLastLayersError();
  ASSERT_EQ(view_->GetLayersCount(), 3);
  const TRGB p = view_->GetLayer(1)->Bitmap->GetPixels_lk24RGB(4, 2);
  EXPECT_EQ(p.r, 200);
  EXPECT_EQ(p.g, 100);
  EXPECT_EQ(p.b, 7);
  TLKBitmap* back = view_->GetLayer(2)->Bitmap;
  EXPECT_TRUE(view_->GetLayer(2)->IsMask);
  ASSERT_EQ(back->GetPixelFormat(), lk8g);
  EXPECT_EQ(back->GetPixels_lk8(4, 1), 240);
}

TEST_F(ViewTest, LayersStreamOfNoLayersKeepsOnlyTheBackground) {
  Load(10, 10);
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  std::string none = Bytes(m).substr(0, kHeader);
  const int32_t zero = 0;
  std::memcpy(&none[kCount], &zero, 4);

  Load(14, 9);
  view_->GetLayer(view_->LayersAdd())->Bitmap->Allocate(5, 5, lk24RGB);
  view_->GetLayer(view_->LayersAdd())->Bitmap->Allocate(6, 6, lk24RGB);
  // A refused stream leaves its reason; the next load that succeeds
  // forgets it.
  EXPECT_FALSE(LoadString(view_, "LUMERAKLAYERX" + none.substr(13)));
  EXPECT_FALSE(view_->GetLastLayersError().empty());
  ASSERT_TRUE(LoadString(view_, none)) << view_->GetLastLayersError();
  EXPECT_EQ(view_->GetLastLayersError(), "");
  ASSERT_EQ(view_->GetLayersCount(), 1);
  EXPECT_EQ(view_->GetCurrentLayer(), view_->GetLayer(0));
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 14);
}

TEST_F(ViewTest, LayersStreamTooShortForItsLayerCountIsRefusedForThatCount) {
  // One layer more than the bytes after the header can hold at the
  // shortest record: refused for the count before any record is read.
  Load(10, 10);
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  std::string s = Bytes(m);
  const int32_t count = static_cast<int32_t>((s.size() - kHeader) / 43 + 1);
  std::memcpy(&s[kCount], &count, 4);
  Load(14, 9);
  view_->LayersAdd();
  EXPECT_FALSE(LoadString(view_, s));
  EXPECT_NE(view_->GetLastLayersError().find("layer count of " + std::to_string(count)), std::string::npos)
      << view_->GetLastLayersError();
  EXPECT_EQ(view_->GetLayersCount(), 2);
}

TEST_F(ViewTest, ALayerImageAnnouncingAHugePictureIsRefusedBeforeItIsRead) {
  // A 37 x 29 layer stored raw; its image then says 60000 x 60000.
  Load(37, 29);
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  std::string s = Bytes(m);
  // The image is the stream's last part: its packed length, then the bytes.
  const std::size_t at = LastImageAt(s);
  ASSERT_LT(at + 4, s.size());
  std::vector<Byte> raw(4096);
  uLongf rawLen = raw.size() * 4;
  raw.resize(rawLen);
  ASSERT_EQ(uncompress(raw.data(), &rawLen, reinterpret_cast<const Byte*>(s.data() + at + 4),
                       static_cast<uLong>(s.size() - at - 4)),
            Z_OK);
  raw.resize(rawLen);
  std::size_t dims = 0;
  for (; dims + 8 <= raw.size(); ++dims) {
    int32_t w, h;
    std::memcpy(&w, &raw[dims], 4);
    std::memcpy(&h, &raw[dims + 4], 4);
    if (w == 37 && h == 29) break;
  }
  ASSERT_LT(dims + 8, raw.size());
  const int32_t huge = 60000;
  std::memcpy(&raw[dims], &huge, 4);
  std::memcpy(&raw[dims + 4], &huge, 4);
  Load(14, 9);
  EXPECT_FALSE(LoadString(view_, WithImage(s, at, raw)));
  EXPECT_EQ(view_->GetLastLayersError().rfind("Layer image of", 0), 0u) << view_->GetLastLayersError();
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 14);
}

// A layer's image placed inside the header, at the stream's end, or past
// 4 GiB or before the stream by the high half of its position is refused
// for that position, the high half counted at its weight; the stream is
// written at version 6.
TEST_F(ViewTest, ALayerImagePositionOutsideTheStreamIsRefusedForIt) {
  Load(10, 10);
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  const std::string s = Bytes(m);
  EXPECT_EQ(Int32At(s, kVersion), 6);
  // One layer: its record's position, low half then high half, lies just
  // before its image.
  const std::size_t at = LastImageAt(s);
  ASSERT_EQ(static_cast<std::size_t>(Int32At(s, at - 8)), at);
  ASSERT_EQ(Int32At(s, at - 4), 0);
  struct Place {
    int32_t Low, High;
  };
  const int32_t low = static_cast<int32_t>(at), end = static_cast<int32_t>(s.size());
  for (const Place p : {Place{24, 0}, Place{end, 0}, Place{low, 1}, Place{low, 2}, Place{low, -1}}) {
    SCOPED_TRACE(testing::Message() << p.Low << ", " << p.High);
    std::string bad = s;
    std::memcpy(&bad[at - 8], &p.Low, 4);
    std::memcpy(&bad[at - 4], &p.High, 4);
    Load(14, 9);
    EXPECT_FALSE(LoadString(view_, bad));
    const Int64 pos = Int64{p.Low} + Int64{p.High} * (Int64{1} << 32);
    EXPECT_EQ(view_->GetLastLayersError(),
              "The layers stream places a layer image at " + std::to_string(pos) + ", outside the stream");
    EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 14);
  }
}

// A raw layer image whose zlib data goes on past the most its header
// allows (the picture it announces and an alpha channel of its size) is
// damaged; the same data without the extra bytes loads.
TEST_F(ViewTest, ARawLayerImageHoldingMoreThanItAnnouncesIsRefused) {
  Load(37, 29);
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  const std::string s = Bytes(m);
  const std::size_t at = LastImageAt(s);
  std::vector<Byte> raw(37 * 29 * 3 + 4096);
  uLongf rawLen = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &rawLen, reinterpret_cast<const Byte*>(s.data() + at + 4),
                       static_cast<uLong>(s.size() - at - 4)),
            Z_OK);
  raw.resize(rawLen);
  for (const std::size_t extra : {0, 40 * 29 + 2, 100000}) {
    SCOPED_TRACE(extra);
    std::vector<Byte> more = raw;
    more.insert(more.end(), extra, 7);
    Load(14, 9);
    EXPECT_EQ(LoadString(view_, WithImage(s, at, more)), extra == 0) << view_->GetLastLayersError();
    EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), extra == 0 ? 37 : 14);
    if (extra > 0) EXPECT_EQ(view_->GetLastLayersError(), "The layer image is not a complete zlib stream");
  }
}

// The layer count is judged by the shortest record, 43 bytes: a count the
// bytes after the header could hold at that length passes (and the load
// fails later, on records that are not there), one more is refused for the
// count itself.
TEST_F(ViewTest, ALayerCountIsJudgedAtTheShortestRecord) {
  Load(10, 10);
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  std::string s = Bytes(m);
  // 30 shortest records and 20 bytes after the header.
  ASSERT_LT(s.size(), kHeader + 30 * 43 + 20);
  s.resize(kHeader + 30 * 43 + 20, '\0');
  for (const int32_t count : {30, 31}) {
    SCOPED_TRACE(count);
    std::string c = s;
    std::memcpy(&c[kCount], &count, 4);
    Load(14, 9);
    EXPECT_FALSE(LoadString(view_, c));
    const std::string& e = view_->GetLastLayersError();
    EXPECT_EQ(e.find("layer count of") != std::string::npos, count == 31) << e;
    EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 14);
  }
}

// A layer of 256 palette colours stored raw comes back with every colour:
// its image's header, the whole palette in it, is read to its end.
TEST_F(ViewTest, ARawLayerWithAFullPaletteRoundTrips) {
  TLKBitmap* b = view_->GetLKBitmap();
  b->Allocate(16, 16, lk8p);
  for (Integer i = 0; i < 256; ++i) b->SetPalette(i, TRGB{Byte(i), Byte(255 - i), Byte(i * 7)});
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) static_cast<Byte*>(b->GetScanLine(y))[x] = Byte(y * 16 + x);
  view_->Update();
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  Load(14, 9);
  ASSERT_TRUE(LoadString(view_, Bytes(m))) << view_->GetLastLayersError();
  TLKBitmap* got = view_->GetLayer(0)->Bitmap;
  ASSERT_EQ(got->GetPixelFormat(), lk8p);
  ASSERT_EQ(got->GetWidth(), 16);
  for (Integer i = 0; i < 256; ++i) EXPECT_EQ(got->GetPalette(i), (TRGB{Byte(i), Byte(255 - i), Byte(i * 7)})) << i;
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) EXPECT_EQ(static_cast<Byte*>(got->GetScanLine(y))[x], Byte(y * 16 + x));
}

}  // namespace layers_stream_test
