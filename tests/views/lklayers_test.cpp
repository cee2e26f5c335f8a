// Layers: list operations keeping mask pairs, switching, hit testing,
// synchronisation, and the layers stream (every version, hostile streams).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "platform/classes.h"
#include "views/view_fixture.h"

namespace {

// Names the layers by their user data (one byte), bottom to top.
std::string Order(TLumerakView* V) {
  std::string s;
  for (Integer i = 0; i < V->GetLayersCount(); ++i) {
    TLKLayer* l = V->GetLayer(i);
    s += l->GetUserDataLength() > 0 ? static_cast<char>(l->GetUserData()[0]) : '0';
  }
  return s;
}

// Builds a stack from a description: one letter per layer above the
// background; a lower-case letter is the mask of the layer below it.
void Stack(TLumerakView* V, const std::string& Layers) {
  V->LayersClear();
  for (char c : Layers) {
    const Integer i = V->LayersAdd();
    V->GetLayer(i)->SetUserData(&c, 1);
    V->GetLayer(i)->IsMask = std::islower(static_cast<unsigned char>(c)) != 0;
  }
}

}  // namespace

TEST_F(ViewTest, LayerListOperationsKeepMaskPairsTogether) {
  Load(40, 30);
  struct Row {
    const char* name;
    const char* stack;
    std::function<void(TLumerakView*)> op;
    const char* expected;
  };
  const Row rows[] = {
      {"move up past another layer", "AaBC", [](TLumerakView* v) { v->LayersMove(1, 3); }, "0BAaC"},
      {"move onto its own mask goes past it", "AaBC", [](TLumerakView* v) { v->LayersMove(1, 2); }, "0BAaC"},
      {"pair at the top cannot move up", "Aa", [](TLumerakView* v) { v->LayersMove(1, 2); }, "0Aa"},
      {"moved under another layer's mask", "ABb", [](TLumerakView* v) { v->LayersMove(1, 2); }, "0BAb"},
      {"move down", "ABbC", [](TLumerakView* v) { v->LayersMove(2, 1); }, "0BbAC"},
      {"remove takes the mask along", "AaB", [](TLumerakView* v) { v->LayersRemove(1); }, "0B"},
      {"remove of the only layer does nothing", "", [](TLumerakView* v) { v->LayersRemove(0); }, "0"},
      {"insert at a mask goes below the pair", "Aa", [](TLumerakView* v) { v->LayersInsert(2); }, "00Aa"},
  };
  for (const Row& r : rows) {
    Stack(view_, r.stack);
    r.op(view_);
    EXPECT_EQ(Order(view_), r.expected) << r.name;
  }
}

// A move keeps the current layer current at its new index, and every
// layer keeps its own picture.
TEST_F(ViewTest, MovingLayersKeepsTheCurrentOneAndEachPicture) {
  Load(40, 30);
  struct Row {
    Integer current, from, to;
    const char* expected;
    Integer now;
  };
  const Row rows[] = {
      {3, 1, 3, "0BCA", 2},  // the current layer slides down
      {1, 1, 3, "0BCA", 3},  // the current layer is the one moved
      {2, 3, 1, "0CAB", 3},  // the current layer slides up
      {0, 2, 3, "0ACB", 0},  // the background stays current
  };
  for (const Row& r : rows) {
    Stack(view_, "ABC");
    for (Integer i = 1; i <= 3; ++i) view_->GetLayer(i)->Bitmap->Fill(10 * i);
    view_->SetLayersCurrent(r.current);
    view_->LayersMove(r.from, r.to);
    ASSERT_EQ(Order(view_), r.expected) << r.current << ": " << r.from << " to " << r.to;
    EXPECT_EQ(view_->GetLayersCurrent(), r.now) << r.expected;
    EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(r.now)->Bitmap) << r.expected;
    for (Integer i = 1; i <= 3; ++i) {
      const Byte fill = static_cast<Byte>(10 * (r.expected[i] - 'A' + 1));
      EXPECT_EQ(view_->GetLayer(i)->Bitmap->GetPixels_lk24RGB(5, 5), (TRGB{0, 0, fill})) << r.expected << " " << i;
    }
  }
}

TEST_F(ViewTest, RemovingTheCurrentTopPairMakesTheNewTopCurrent) {
  Load(40, 30);
  Stack(view_, "ABb");
  view_->SetLayersCurrent(3);
  view_->LayersRemove(2);
  EXPECT_EQ(Order(view_), "0A");
  EXPECT_EQ(view_->GetLayersCurrent(), 1);
  EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(1)->Bitmap);
}

// Removing a layer keeps the current one where it can: a current layer
// below stays, one above moves down by the layers removed (two with a
// mask), and a removed current layer gives way to the one now at its place,
// or the top one. The view shows the current layer's picture.
TEST_F(ViewTest, RemovingALayerKeepsTheCurrentOneWhereItCan) {
  Load(40, 30);
  struct Row {
    const char* stack;
    Integer current, removed;
    const char* order;
    Integer now;
  } rows[] = {
      {"ABC", 3, 1, "0BC", 2},  {"AaBC", 4, 1, "0BC", 2}, {"ABC", 2, 2, "0AC", 2},
      {"ABC", 3, 3, "0AB", 2},  {"ABC", 1, 3, "0AB", 1},  {"ABC", 3, 4, "0ABC", 3},
      {"ABC", 3, -1, "0ABC", 3}, {"AaBC", 0, 1, "0BC", 0}, {"ABC", 2, 1, "0BC", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.stack) + " remove " + std::to_string(r.removed));
    Stack(view_, r.stack);
    view_->SetLayersCurrent(r.current);
    view_->LayersRemove(r.removed);
    EXPECT_EQ(Order(view_), r.order);
    EXPECT_EQ(view_->GetLayersCurrent(), r.now);
    EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(view_->GetLayersCurrent())->Bitmap);
  }
}

TEST_F(ViewTest, CurrentLayerSkipsUnselectableOnesDownwards) {
  Load(40, 30);
  Stack(view_, "ABC");
  view_->GetLayer(3)->Selectable = false;
  view_->GetLayer(2)->Selectable = false;
  Integer calls = 0;
  const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) { ++calls; });
  view_->SetLayersCurrent(0);
  view_->SetLayersCurrent(3);
  EXPECT_EQ(view_->GetLayersCurrent(), 1);
  EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(1)->Bitmap);
  EXPECT_EQ(calls, 2);
  view_->RemoveBitmapChangeEvent(handle);
}

TEST_F(ViewTest, ClearResetsTheBackgroundLayerOnlyWhenThereWereOthers) {
  Load(40, 30);
  view_->LayersClear();
  EXPECT_FALSE(view_->GetLayer(0)->BoxVisible);
  view_->LayersAdd();
  view_->LayersClear();
  EXPECT_EQ(view_->GetLayersCount(), 1);
  EXPECT_TRUE(view_->GetLayer(0)->BoxVisible);
  EXPECT_FALSE(view_->GetLayer(0)->Locked);
}

TEST_F(ViewTest, LayersSyncGrowsEveryLayerWithTransparentArea) {
  Load(100, 50);
  const Integer i = view_->LayersAdd();
  view_->GetLayer(i)->Bitmap->Allocate(80, 120, lk24RGB);
  view_->SetLayersSync(true);
  for (Integer k = 0; k < 2; ++k) {
    TLKBitmap* b = view_->GetLayer(k)->Bitmap;
    EXPECT_EQ(b->GetWidth(), 100);
    EXPECT_EQ(b->GetHeight(), 120);
  }
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetAlpha(10, 100), 0);
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetAlpha(10, 10), 255);
}

TEST_F(ViewTest, FindLayerAtLooksThroughTransparentPixels) {
  Load(40, 30);
  const Integer top = view_->LayersAdd();
  TLKLayer* l = view_->GetLayer(top);
  l->Bitmap->GetAlphaChannel()->Fill(0);
  view_->PaintNow();
  const TRect r = l->ClientRect;
  EXPECT_EQ(view_->FindLayerAt(r.Left + 3, r.Top + 3), 0);
  l->Bitmap->SetAlpha(3, 3, 200);
  EXPECT_EQ(view_->FindLayerAt(r.Left + 3, r.Top + 3), top);
}

TEST_F(ViewTest, PositionedLayerWithOpacityBlendsOverTheBackground) {
  Load(40, 30);
  view_->GetLKBitmap()->Fill(0);  // black background layer
  const Integer i = view_->LayersAdd();
  TLKLayer* l = view_->GetLayer(i);
  l->Bitmap->Allocate(10, 10, lk24RGB);
  l->Bitmap->Fill(clWhite);
  l->PosX = 5;
  l->PosY = 4;
  l->Opacity = 128;
  view_->PaintNow();
  const TLKViewGeometry& g = view_->GetGeometry();
  EXPECT_EQ(l->ClientRect.Left, g.OffX + 5);
  const TRGB inside = Back(g.OffX + 6, g.OffY + 5), outside = Back(g.OffX + 2, g.OffY + 2);
  EXPECT_NEAR(inside.r, 128, 2);
  EXPECT_EQ(outside.r, 0);
}

TEST(LayerObject, AssignCopiesUserDataAsItsOwnBlock) {
  TLKLayer a(nullptr, nullptr, false), b(nullptr, nullptr, false);
  const char data[10] = "123456789";
  a.SetUserData(data, 10);
  a.Name = "top";
  a.PosX = 7;
  b.Assign(a);
  a.SetUserData(nullptr, 0);
  ASSERT_EQ(b.GetUserDataLength(), 10);
  EXPECT_EQ(std::memcmp(b.GetUserData(), data, 10), 0);
  EXPECT_EQ(b.Name, "top");
  EXPECT_EQ(b.PosX, 7);
}

// Layer conversions use the effective size: a layer without a display size
// converts at its bitmap's size (it used to give 0 for every point).
TEST_F(ViewTest, LayerConversionsWithoutDisplaySize) {
  Load(100, 80);
  const Integer i = view_->LayersAdd();
  TLKLayer* l = view_->GetLayer(i);
  l->PosX = 10;
  view_->SetZoom(200);
  view_->PaintNow();
  const Integer sx = l->ConvXBmp2Scr(5);
  EXPECT_EQ(l->ConvXScr2Bmp(sx), 5);
  EXPECT_NE(l->ConvXScr2Bmp(sx + 10), 0);
  l->DisplayWidth = 50;  // half the bitmap's width: two bitmap pixels per layer pixel
  EXPECT_EQ(l->ConvXScr2Bmp(l->ConvXBmp2Scr(40)), 40);
}

// ---------------------------------------------------------------------------
// The layers stream
// ---------------------------------------------------------------------------

namespace {

struct LayerSpec {
  Integer w, h;
  Byte fill;
  Integer posX;
  std::string name;
  bool mask, selectable, drawOuter;
};

void LayersPut32(std::string& S, int32_t V) {
  for (int i = 0; i < 4; ++i) S.push_back(static_cast<char>((static_cast<uint32_t>(V) >> (8 * i)) & 0xFF));
}

// A layers stream of the given version written field by field, each image
// in the raw form through zlib.
std::string BuildStream(Integer Version, const std::vector<LayerSpec>& Layers) {
  std::string s = "LUMERAKLAYERS";
  LayersPut32(s, Version);
  LayersPut32(s, -1);
  LayersPut32(s, static_cast<int32_t>(Layers.size()));
  std::vector<std::size_t> places;
  for (const LayerSpec& l : Layers) {
    s += '\1';  // visible
    s += '\1';  // box visible
    LayersPut32(s, 200);  // opacity
    LayersPut32(s, l.posX);
    LayersPut32(s, 0);
    s += '\0';  // cropped
    s += '\0';  // locked
    s += '\0';  // magnification
    const double rate = 3.0;
    s.append(reinterpret_cast<const char*>(&rate), 8);
    s += '\1';  // source: canvas
    if (Version >= 3) s += '\0';  // style: rectangle
    s += '\4';  // operation: multiply
    LayersPut32(s, 0);
    LayersPut32(s, 0);
    if (Version >= 3) {
      s += '\x09';  // rfFastLinear
      s += '\1';
      LayersPut32(s, static_cast<int32_t>(l.name.size()));
      s += l.name;
      LayersPut32(s, 2);
      s += "ud";
      s += l.mask ? '\1' : '\0';
    }
    if (Version >= 4) s += l.selectable ? '\1' : '\0';
    if (Version >= 6) s += l.drawOuter ? '\1' : '\0';
    places.push_back(s.size());
    s.append(8, '\0');
  }
  for (std::size_t i = 0; i < Layers.size(); ++i) {
    const uint64_t pos = s.size();
    std::memcpy(&s[places[i]], &pos, 8);
    TLKBitmap b(Layers[i].w, Layers[i].h, lk24RGB);
    b.Fill(RGB(Layers[i].fill, Layers[i].fill, Layers[i].fill));
    std::vector<Byte> raw(static_cast<std::size_t>(b.CalcRAWSize()));
    b.SaveRAWToBufferOrStream(raw.data(), nullptr);
    uLongf n = compressBound(raw.size());
    std::vector<Byte> packed(n);
    compress2(packed.data(), &n, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION);
    LayersPut32(s, static_cast<int32_t>(n));
    s.append(reinterpret_cast<const char*>(packed.data()), n);
  }
  return s;
}

bool LoadBytes(TLumerakView* V, const std::string& Bytes) {
  TMemoryStream m;
  m.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  m.SetPosition(0);
  return V->LayersLoadFromStream(&m);
}

}  // namespace

TEST_F(ViewTest, LayersStreamsOfEveryVersionLoad) {
  const std::vector<LayerSpec> layers = {{20, 10, 50, 0, "bg", false, true, false},
                                         {8, 6, 200, 4, "top", false, false, true}};
  for (Integer version : {1, 2, 3, 4, 5, 6, 9}) {
    Load(5, 5);
    ASSERT_TRUE(LoadBytes(view_, BuildStream(version, layers))) << version << ": " << view_->GetLastLayersError();
    ASSERT_EQ(view_->GetLayersCount(), 2) << version;
    TLKLayer* top = view_->GetLayer(1);
    EXPECT_EQ(top->Bitmap->GetWidth(), 8) << version;
    EXPECT_EQ(top->Bitmap->GetPixels_lk24RGB(1, 1).r, 200) << version;
    EXPECT_EQ(top->Opacity, 200);
    EXPECT_EQ(top->PosX, 4);
    EXPECT_EQ(top->Operation, lklMul);
    EXPECT_EQ(top->Magnify.Source, lkmCanvas);
    EXPECT_DOUBLE_EQ(top->Magnify.Rate, 3.0);
    // Fields a version lacks keep their defaults.
    EXPECT_EQ(top->Name, version >= 3 ? "top" : "") << version;
    EXPECT_EQ(top->GetUserDataLength(), version >= 3 ? 2 : 0) << version;
    EXPECT_EQ(top->Magnify.Style, version >= 3 ? lkmRectangle : lkmEllipse) << version;
    EXPECT_EQ(top->UseResampleFilter, version >= 3) << version;
    EXPECT_EQ(top->Selectable, version < 4) << version;
    EXPECT_EQ(top->DrawOuter, version >= 6) << version;
    EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 20);
  }
}

TEST_F(ViewTest, LayersStreamRoundTripsRawAndThroughACodec) {
  struct Row {
    const char* name;
    Integer compression, storedAs;
    Integer tolerance;
  };
  const Row rows[] = {{"raw form through zlib", -1, -1, 0}, {"JPEG", 3, 3, 12}};
  for (const Row& r : rows) {
    view_->LayersClear();
    Load(64, 48);
    const Integer i = view_->LayersAdd();
    TLKLayer* l = view_->GetLayer(i);
    l->Bitmap->Allocate(32, 16, lk24RGB);
    l->Bitmap->Fill(RGB(10, 120, 230));
    l->Name = "not selectable";
    l->Selectable = false;
    l->PosX = 9;
    view_->SetLayersCurrent(0);
    TMemoryStream m;
    view_->LayersSaveToStream(&m, r.compression);
    int32_t stored;
    std::memcpy(&stored, static_cast<const char*>(m.GetMemory()) + 17, 4);
    EXPECT_EQ(stored, r.storedAs) << r.name;
    view_->LayersClear();
    m.SetPosition(0);
    ASSERT_TRUE(view_->LayersLoadFromStream(&m)) << r.name << ": " << view_->GetLastLayersError();
    ASSERT_EQ(view_->GetLayersCount(), 2);
    TLKLayer* back = view_->GetLayer(1);
    EXPECT_EQ(back->Name, "not selectable");
    EXPECT_FALSE(back->Selectable);
    EXPECT_EQ(back->PosX, 9);
    // The layer that cannot become current was stored with its own image.
    ASSERT_EQ(back->Bitmap->GetWidth(), 32) << r.name;
    const TRGB p = back->Bitmap->GetPixels_lk24RGB(5, 5);
    EXPECT_NEAR(p.r, 10, r.tolerance) << r.name;
    EXPECT_NEAR(p.b, 230, r.tolerance) << r.name;
    EXPECT_NEAR(view_->GetLayer(0)->Bitmap->GetPixels_lk24RGB(3, 2).r, 5, r.tolerance) << r.name;
    EXPECT_NEAR(view_->GetLayer(0)->Bitmap->GetPixels_lk24RGB(30, 20).b, 30, r.tolerance) << r.name;
  }
}

// Through PNG, a layer whose alpha is not full keeps every alpha level and
// its colours, whatever its format: one bit and grey layers are not reduced
// to a palette with one transparent entry or to no alpha at all.
TEST_F(ViewTest, LayersStreamThroughPngKeepsEachLayersAlpha) {
  for (TLKPixelFormat f : {lk1g, lk8g, lk24RGB}) {
    SCOPED_TRACE(static_cast<int>(f));
    view_->LayersClear();
    Load(64, 48);
    const Integer i = view_->LayersAdd();
    TLKBitmap* b = view_->GetLayer(i)->Bitmap;
    b->Allocate(17, 9, f);
    for (Integer y = 0; y < 9; ++y)
      for (Integer x = 0; x < 17; ++x) {
        if (f == lk1g)
          b->SetPixels_lk1g(x, y, (x + y) % 2 == 0);
        else if (f == lk8g)
          b->SetPixels_lk8(x, y, static_cast<Byte>(x * 15));
        else
          b->SetPixels_lk24RGB(x, y, TRGB{static_cast<Byte>(x * 15), static_cast<Byte>(y * 28), 99});
        b->SetAlpha(x, y, static_cast<Byte>((x * 37 + y * 11) % 256));
      }
    b->GetAlphaChannel()->SetFull(false);
    TLKBitmap want;
    want.Assign(b);
    TMemoryStream m;
    view_->LayersSaveToStream(&m, 8);
    view_->LayersClear();
    m.SetPosition(0);
    ASSERT_TRUE(view_->LayersLoadFromStream(&m)) << view_->GetLastLayersError();
    ASSERT_EQ(view_->GetLayersCount(), 2);
    TLKBitmap* back = view_->GetLayer(1)->Bitmap;
    ASSERT_EQ(back->GetWidth(), 17);
    ASSERT_TRUE(back->GetHasAlphaChannel());
    for (Integer y = 0; y < 9; ++y)
      for (Integer x = 0; x < 17; ++x) {
        ASSERT_EQ(back->GetAlpha(x, y), want.GetAlpha(x, y)) << x << "," << y;
        const TRGB p = back->GetPixels(x, y), q = want.GetPixels(x, y);
        ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b) << x << "," << y;
      }
  }
}

TEST_F(ViewTest, HostileLayersStreamsAreRefusedAndTheLayersKept) {
  const std::string good = BuildStream(6, {{20, 10, 50, 0, "bg", false, true, false}});
  // Offsets into the single record of `good`.
  constexpr std::size_t kCount = 21, kRecord = 25, kNameLen = kRecord + 38, kDataPos = kRecord + 53,
                        kImageLen = kDataPos + 8;
  const auto with = [&](std::size_t at, int32_t v) {
    std::string s = good;
    std::memcpy(&s[at], &v, 4);
    return s;
  };
  struct Row {
    const char* name;
    std::string bytes;
    const char* error;  // part of the message
  };
  const Row rows[] = {
      {"wrong magic", "LUMERAKLAYERX" + good.substr(13), "Not a layers stream"},
      {"version 0", with(13, 0), "Not a layers stream"},
      {"header cut short", good.substr(0, 20), "ends inside the header"},
      {"negative layer count", with(kCount, -1), "layer count"},
      {"layer count the stream cannot hold", with(kCount, 1000000), "layer count"},
      {"name longer than the stream", with(kNameLen, 0x7FFFFFF0), "name length"},
      {"negative name length", with(kNameLen, -5), "name length"},
      {"image placed past the end", with(kDataPos, 0x7FFFFFF0), "outside the stream"},
      {"image placed inside the header", with(kDataPos, 3), "outside the stream"},
      {"image placed at the stream's end", with(kDataPos, static_cast<int32_t>(good.size())), "outside the stream"},
      {"image placed right after the header", with(kDataPos, 25), "image length"},
      {"negative display width", with(kRecord + 28, -1), "negative display size"},
      {"negative display height", with(kRecord + 32, -1), "negative display size"},
      {"negative user data length", with(kRecord + 44, -1), "user data length"},
      {"user data longer than the stream", with(kRecord + 44, 0x7FFFFFF0), "user data length"},
      {"image of no bytes", with(kImageLen, 0), "zlib"},
      {"image length past the end", with(kImageLen, 0x7FFFFFF0), "image length"},
      {"negative image length", with(kImageLen, -1), "image length"},
      {"record cut short", good.substr(0, kRecord + 50), "ends inside"},
      {"image bytes damaged", good.substr(0, good.size() - 6) + std::string(6, '\x55'), "image"},
      {"image cut short", good.substr(0, good.size() - 10), "image length"},
  };
  for (const Row& r : rows) {
    view_->LayersClear();
    Load(7, 5);
    view_->LayersAdd();
    EXPECT_FALSE(LoadBytes(view_, r.bytes)) << r.name;
    EXPECT_NE(view_->GetLastLayersError().find(r.error), std::string::npos)
        << r.name << ": " << view_->GetLastLayersError();
    ASSERT_EQ(view_->GetLayersCount(), 2) << r.name;
    EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 7) << r.name;
  }
}

namespace {

// A one-layer stream whose image is the raw form of a small picture with
// its header's width and height replaced; the pixels after the header stay
// those of the small picture.
std::string StreamAnnouncing(int32_t Width, int32_t Height) {
  TLKBitmap b(4, 3, lk24RGB);
  b.Fill(RGB(1, 2, 3));
  std::vector<Byte> raw(static_cast<std::size_t>(b.CalcRAWSize()));
  b.SaveRAWToBufferOrStream(raw.data(), nullptr);
  std::memcpy(&raw[20], &Width, 4);  // after magic, version and palette count
  std::memcpy(&raw[24], &Height, 4);
  uLongf n = compressBound(raw.size());
  std::vector<Byte> packed(n);
  compress2(packed.data(), &n, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION);
  std::string s = BuildStream(6, {{4, 3, 9, 0, "bg", false, true, false}});
  s.resize(86);  // the record up to the image's length
  LayersPut32(s, static_cast<int32_t>(n));
  s.append(reinterpret_cast<const char*>(packed.data()), n);
  return s;
}

struct TLayersAllocationLimit {
  explicit TLayersAllocationLimit(Int64 Bytes) { LKSetAllocationLimit(Bytes); }
  ~TLayersAllocationLimit() { LKSetAllocationLimit(0); }
};

}  // namespace

// A raw layer image is judged by the size its header announces before it
// is inflated: the whole picture, at its own depth, beside the inflated
// form, against the bytes the stream holds for it.
TEST_F(ViewTest, LayerImagesAreJudgedByTheSizeTheyAnnounce) {
  struct Row {
    const char* name;
    int32_t width, height;
    const char* error;
  };
  const Row rows[] = {
      {"far more pixels than its bytes hold", 30000, 20000, "Layer image of 30000 x 20000: the input holds"},
      {"one column", 1, 40000000, "Layer image of 1 x 40000000: the input holds"},
      {"one row", 40000000, 1, "Layer image of 40000000 x 1: the input holds"},
  };
  for (const Row& r : rows) {
    view_->LayersClear();
    Load(7, 5);
    EXPECT_FALSE(LoadBytes(view_, StreamAnnouncing(r.width, r.height))) << r.name;
    EXPECT_NE(view_->GetLastLayersError().find(r.error), std::string::npos)
        << r.name << ": " << view_->GetLastLayersError();
    EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 7) << r.name;
  }

  // A 1000 x 1000 colour layer takes 3 MB and as much again inflated: past
  // a limit of 5 MB, though the picture alone, or at 8 bits, would fit.
  view_->LayersClear();
  Load(7, 5);
  const Integer i = view_->LayersAdd();
  TLKBitmap* b = view_->GetLayer(i)->Bitmap;
  b->Allocate(1000, 1000, lk24RGB);
  uint32_t seed = 12345;
  for (Integer y = 0; y < 1000; ++y) {
    Byte* row = static_cast<Byte*>(b->GetScanLine(y));
    for (Integer x = 0; x < 3000; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[x] = static_cast<Byte>(seed >> 24);
    }
  }
  TMemoryStream m;
  view_->LayersSaveToStream(&m, -1);
  {
    const TLayersAllocationLimit limit(5 << 20);
    m.SetPosition(0);
    EXPECT_FALSE(view_->LayersLoadFromStream(&m));
    EXPECT_NE(view_->GetLastLayersError().find("Layer image of 1000 x 1000: "), std::string::npos)
        << view_->GetLastLayersError();
    EXPECT_NE(view_->GetLastLayersError().find("allocation limit"), std::string::npos)
        << view_->GetLastLayersError();
  }
  m.SetPosition(0);
  ASSERT_TRUE(view_->LayersLoadFromStream(&m)) << view_->GetLastLayersError();
  EXPECT_EQ(view_->GetLayer(1)->Bitmap->GetWidth(), 1000);
  EXPECT_EQ(view_->GetLayersCurrent(), 1);  // the top layer
  // A layer without pixels announces nothing to judge: it comes back with
  // its sides.
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
    view_->GetLayer(1)->Bitmap->Allocate(w, h, lk24RGB);
    TMemoryStream e;
    view_->LayersSaveToStream(&e, -1);
    e.SetPosition(0);
    ASSERT_TRUE(view_->LayersLoadFromStream(&e)) << w << "x" << h << ": " << view_->GetLastLayersError();
    EXPECT_EQ(view_->GetLayer(1)->Bitmap->GetWidth(), w);
    EXPECT_EQ(view_->GetLayer(1)->Bitmap->GetHeight(), h);
  }
}

// Through PNG a layer keeps its own depth (one bit, grey, colour) while its
// alpha is full or absent; one pixel of its alpha below 255, wherever it
// is, makes it colour with alpha.
TEST_F(ViewTest, LayersThroughPngAreStoredAtTheirOwnDepthUnlessTheirAlphaIsNotFull) {
  enum Alpha { kNone, kFull, kOnePixel };
  struct Row {
    TLKPixelFormat format;
    Integer w, h;
    Alpha alpha;
    Integer x, y;  // the pixel whose alpha is 200
    Byte depth, colourType;
  };
  // A grey layer with an alpha channel goes out with a grey palette (type
  // 3) rather than as grey (type 0), at its own depth all the same.
  const Row rows[] = {
      {lk1g, 5, 3, kNone, 0, 0, 1, 0},     {lk8g, 5, 3, kNone, 0, 0, 8, 0},     {lk24RGB, 5, 3, kNone, 0, 0, 8, 2},
      {lk1g, 5, 3, kFull, 0, 0, 1, 0},     {lk8g, 3, 5, kFull, 0, 0, 8, 3},     {lk1g, 5, 3, kOnePixel, 0, 0, 8, 6},
      {lk8g, 5, 3, kOnePixel, 4, 2, 8, 6}, {lk8g, 5, 3, kOnePixel, 4, 0, 8, 6}, {lk1g, 3, 5, kOnePixel, 0, 4, 8, 6},
      {lk8g, 3, 5, kOnePixel, 2, 4, 8, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(r.format) << ", " << r.w << "x" << r.h
                                    << ", alpha " << r.alpha << " at " << r.x << "," << r.y);
    view_->LayersClear();
    Load(6, 4);
    const Integer i = view_->LayersAdd();
    TLKBitmap* b = view_->GetLayer(i)->Bitmap;
    b->Allocate(r.w, r.h, r.format);
    if (r.alpha == kNone) {
      b->RemoveAlphaChannel();
    } else {
      b->GetAlphaChannel()->Fill(255);
      if (r.alpha == kOnePixel) b->SetAlpha(r.x, r.y, 200);
      b->GetAlphaChannel()->SetFull(false);
    }
    ASSERT_EQ(b->GetHasAlphaChannel(), r.alpha != kNone);
    TMemoryStream m;
    view_->LayersSaveToStream(&m, 8);
    const std::string s(static_cast<const char*>(m.GetMemory()), static_cast<std::size_t>(m.GetSize()));
    const std::size_t first = s.find("\x89PNG"), second = s.find("\x89PNG", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(static_cast<Byte>(s[second + 24]), r.depth);
    EXPECT_EQ(static_cast<Byte>(s[second + 25]), r.colourType);
  }
}

TEST_F(ViewTest, LayersFileIsWrittenAndReadBack) {
  Load(16, 12);
  view_->LayersAdd();
  const std::string path = testing::TempDir() + "/view_layers.lyr";
  view_->LayersSaveToFile(path, -1);
  Load(3, 3);
  view_->LayersClear();
  ASSERT_TRUE(view_->LayersLoadFromFile(path));
  EXPECT_EQ(view_->GetLayersCount(), 2);
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 16);
  std::remove(path.c_str());
}

TEST_F(ViewTest, EllipseMagnifierShowsTheBackgroundEnlargedWithClearCorners) {
  Load(200, 150);
  view_->SetEnableAlphaChannel(true);
  const Integer i = view_->LayersAdd();
  TLKLayer* l = view_->GetLayer(i);
  l->Bitmap->Allocate(40, 40, lk24RGB);
  l->PosX = 60;
  l->PosY = 50;
  l->Magnify.Enabled = true;
  l->Magnify.Rate = 2;
  view_->PaintNow();
  TLKBitmap* alpha = l->Bitmap->GetAlphaChannel();
  EXPECT_EQ(alpha->GetPixels_lk8(0, 0), 0);
  EXPECT_EQ(alpha->GetPixels_lk8(39, 39), 0);
  EXPECT_EQ(alpha->GetPixels_lk8(20, 20), 255);
  // The layer's centre shows the background around its own centre,
  // (80, 70), at twice the size: blue is the column, green the row.
  const TRGB c = l->Bitmap->GetPixels_lk24RGB(20, 20);
  EXPECT_NEAR(c.b, 80, 2);
  EXPECT_NEAR(c.g, 70, 2);
  const TRGB c2 = l->Bitmap->GetPixels_lk24RGB(30, 20);
  EXPECT_NEAR(c2.b - c.b, 5, 1);  // ten magnifier pixels are five background pixels
}

// A layer made from a selection holds the selection's box, placed over the
// pixels it was taken from; without a selection it copies the current layer.
TEST_F(ViewTest, LayerFromSelectionTakesTheSelectedBox) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(30, 40, 50, 50, lkspReplace);
  const Integer i = view_->LayersCreateFromSelection();
  EXPECT_EQ(view_->GetLayersCount(), 2);
  EXPECT_EQ(view_->GetLayersCurrent(), i);
  TLKLayer* L = view_->GetLayer(i);
  EXPECT_EQ((std::vector<Integer>{L->Bitmap->GetWidth(), L->Bitmap->GetHeight(), L->PosX, L->PosY}),
            (std::vector<Integer>{20, 10, 30, 40}));
  EXPECT_EQ(L->Bitmap->GetPixels_lk24RGB(0, 0), (TRGB{30, 40, 70}));
  EXPECT_EQ(L->Bitmap->GetPixels_lk24RGB(19, 9), (TRGB{49, 49, 98}));
  // The selection stays on the same pixels: the new layer's whole box.
  TLKMask* m = view_->GetSelectionMask();
  EXPECT_EQ((std::vector<Integer>{m->GetX1(), m->GetY1(), m->GetX2(), m->GetY2()}),
            (std::vector<Integer>{0, 0, 19, 9}));

  // From a positioned layer the new one lands at selection + position, and
  // pixels outside an elliptical mask are the background colour.
  view_->SetBackGround(RGB(1, 2, 3));
  view_->SelectEllipse(10, 5, 12, 6, lkspReplace);
  const Integer x1 = view_->GetSelX1(), y1 = view_->GetSelY1();
  ASSERT_GT(x1, 0);
  const Integer j = view_->LayersCreateFromSelection();
  TLKLayer* E = view_->GetLayer(j);
  EXPECT_NEAR(E->PosX, 30 + x1, 1);
  EXPECT_NEAR(E->PosY, 40 + y1, 1);
  // Its pixels lie over the background pixels they came from.
  const Integer cx = E->Bitmap->GetWidth() / 2, cy = E->Bitmap->GetHeight() / 2;
  const Integer bx = E->PosX + cx, by = E->PosY + cy;
  EXPECT_EQ(E->Bitmap->GetPixels_lk24RGB(cx, cy),
            (TRGB{static_cast<Byte>(bx), static_cast<Byte>(by), static_cast<Byte>(bx + by)}));
  EXPECT_EQ(E->Bitmap->GetPixels_lk24RGB(0, 0), (TRGB{3, 2, 1}));

  // Without a selection: a copy of the current layer at its position.
  view_->DeSelect();
  const Integer k = view_->LayersCreateFromSelection();
  TLKLayer* C = view_->GetLayer(k);
  EXPECT_EQ((std::vector<Integer>{C->Bitmap->GetWidth(), C->Bitmap->GetHeight(), C->PosX, C->PosY}),
            (std::vector<Integer>{E->Bitmap->GetWidth(), E->Bitmap->GetHeight(), E->PosX, E->PosY}));
  EXPECT_EQ(C->Bitmap->GetPixels_lk24RGB(cx, cy), E->Bitmap->GetPixels_lk24RGB(cx, cy));
  EXPECT_EQ(view_->GetSavedSelectionsCount(), 0);
}

// Switching layers carries a selection over, moved by the difference of the
// layers' positions; the list operations switch without carrying.
TEST_F(ViewTest, SwitchingLayersKeepsTheSelectionOnThePicture) {
  Load(200, 100);
  const Integer a = view_->LayersAdd();
  const Integer b = view_->LayersAdd();
  view_->GetLayer(a)->PosX = 10;
  view_->GetLayer(b)->PosX = 30;
  view_->SetLayersCurrent(a);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(40, 10, 60, 20, lkspReplace);
  view_->SetLayersCurrent(b);
  TLKMask* m = view_->GetSelectionMask();
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_EQ((std::vector<Integer>{m->GetX1(), m->GetX2(), m->GetY1(), m->GetY2()}),
            (std::vector<Integer>{20, 39, 10, 19}));
  EXPECT_EQ(view_->GetSavedSelectionsCount(), 0);
  // An insert switches to the new layer (at 0) without moving the selection.
  view_->LayersInsert(1);
  m = view_->GetSelectionMask();
  EXPECT_EQ(view_->GetLayersCurrent(), 1);
  EXPECT_EQ((std::vector<Integer>{m->GetX1(), m->GetX2()}), (std::vector<Integer>{20, 39}));
  EXPECT_EQ(view_->GetSavedSelectionsCount(), 0);
}

// With lksoSelectTranspLayers a layer is found also where it is transparent.
TEST_F(ViewTest, TransparentLayersAreFoundWhenAsked) {
  Load(100, 80);
  const Integer i = view_->LayersAdd();
  TLKLayer* L = view_->GetLayer(i);
  L->Bitmap->GetAlphaChannel()->Fill(0);
  view_->Update();
  view_->PaintNow();
  const TRect r = L->ClientRect;
  EXPECT_EQ(view_->FindLayerAt(r.Left + 5, r.Top + 5), 0);
  TLKSelectionOptions o = view_->GetSelectionOptions();
  o.Include(lksoSelectTranspLayers);
  view_->SetSelectionOptions(o);
  EXPECT_EQ(view_->FindLayerAt(r.Left + 5, r.Top + 5), i);
}
