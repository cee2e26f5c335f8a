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
constexpr std::size_t kCompression = 17, kCount = 21, kHeader = 25;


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
  std::size_t at = kHeader;
  for (; at + 4 <= s.size(); ++at) {
    const int32_t len = Int32At(s, at);
    if (len > 0 && at + 4 + static_cast<std::size_t>(len) == s.size()) break;
  }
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
  std::vector<Byte> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packedLen = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedLen, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  const int32_t len = static_cast<int32_t>(packedLen);
  s.resize(at);
  s.append(reinterpret_cast<const char*>(&len), 4);
  s.append(reinterpret_cast<const char*>(packed.data()), packedLen);
  Load(14, 9);
  EXPECT_FALSE(LoadString(view_, s));
  EXPECT_EQ(view_->GetLastLayersError().rfind("Layer image of", 0), 0u) << view_->GetLastLayersError();
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 14);
}

}  // namespace layers_stream_test
