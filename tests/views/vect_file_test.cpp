// The vector view's object stream: the block's layout, round trips of every
// object kind, shared pictures, older record versions, and damaged or
// hostile blocks that must leave the view's objects as they were.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/lkallocgate.h"
#include "core/lkbytereader.h"
#include "platform/classes.h"
#include "common/file_kit.h"
#include "tests/codecs/codec_kit.h"
#include "views/vect_fixture.h"

namespace {

std::vector<Byte> VectBytes(TMemoryStream& S) {
  const Byte* p = static_cast<const Byte*>(S.GetMemory());
  return std::vector<Byte>(p, p + S.GetSize());
}

std::vector<Byte> Inflate(const Byte* P, std::size_t N) {
  std::vector<Byte> out(1 << 20);
  uLongf len = out.size();
  EXPECT_EQ(uncompress(out.data(), &len, P, static_cast<uLong>(N)), Z_OK);
  out.resize(len);
  return out;
}

std::unique_ptr<TLKBitmap> VectPicture(Integer W, Integer H, Byte V, bool Alpha = false) {
  auto b = std::make_unique<TLKBitmap>(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) b->SetPixels_lk24RGB(x, y, TRGB{V, Byte(x * 7), Byte(y * 11)});
  if (Alpha) {
    TLKBitmap* a = b->GetAlphaChannel();
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) static_cast<Byte*>(a->GetScanLine(y))[x] = Byte(x * 20 + y);
  }
  return b;
}

// An object of Kind with every stored field set to something other than
// the default.
TLKVObject Rich(TLKVObjectKind Kind, Integer Seed) {
  TLKVObject o;
  o.Kind = Kind;
  o.X1 = 10 + Seed;
  o.Y1 = 20 + Seed;
  o.X2 = 110 + Seed;
  o.Y2 = 90 + Seed;
  o.SoftShadow->Enabled = true;
  o.SoftShadow->Radius = 4.5;
  o.SoftShadow->OffsetX = -3;
  o.SoftShadow->OffsetY = 7;
  o.Name = "obj" + std::to_string(Seed);
  o.ID = 1000 + Seed;
  o.PenColor = RGB(1, 2, Byte(Seed));
  o.PenStyle = psDashDot;
  o.PenWidth = 3;
  o.BrushColor = RGB(9, 8, 7);
  o.BrushStyle = bsCross;
  o.Style = TLKVStyle{lkvsSelectable, lkvsVisible};
  o.Transparency = 128;
  o.BoxHighLight = true;
  o.TextEditable = false;
  TLKLogFont f;
  f.lfHeight = -17;
  f.lfWeight = 700;
  f.lfItalic = 1;
  std::strcpy(f.lfFaceName, "Liberation Serif");
  switch (Kind) {
    case lkkLINELABEL:
      o.LabelBrushColor = RGB(50, 60, 70);
      o.LabelBrushStyle = bsDiagCross;
      o.LabelPos = lklBegin;
      [[fallthrough]];
    case lkkTEXT:
      o.TextAlign = lkjCenter;
      o.TextAutoSize = true;
      o.Text = "caf\xe9 " + std::to_string(Seed);  // Windows-1252 bytes
      o.LogFont = f;
      o.CurvePoints = {{1.5, 2.25}, {30, 40.125}, {90, 10}};
      o.CurveCharRot = 45;
      if (Kind == lkkTEXT) break;
      [[fallthrough]];
    case lkkLINE:
      o.BeginShape = lksINARROW;
      o.EndShape = lksOUTARROW;
      o.ShapeWidth = 12;
      o.ShapeHeight = 24;
      break;
    case lkkARC:
      o.ArcStartingAngle = 0.5;
      o.ArcEndingAngle = 2.75;
      break;
    case lkkMEMO: {
      o.Text = "ab\ncd";
      o.LogFont = f;
      o.MemoCharIndex = {0, 1, 1, 0, 1};
      TLKCharInfo a{}, b{};
      a[0] = 3;
      b[0] = 2;
      b[279] = 0x5a;
      o.MemoCharInfos = {a, b};
      o.HasMemoCharInfos = true;
      o.FontLocked = false;
      o.TextAutoSize = true;
      o.MemoLineSpace = 4;
      o.MemoBorderColor = RGB(3, 4, 5);
      o.MemoBorderStyle = psDot;
      o.TextAlign = lkjJustify;
      o.MemoFixedHeight = 77;
      o.MemoMarginLeft = 1.5;
      o.MemoMarginTop = 2.5;
      o.MemoMarginRight = 3.5;
      o.MemoMarginBottom = 4.5;
      break;
    }
    case lkkRULER:
      o.RulerUnit = lkuMILLIMETERS;
      o.RulerType = lkrtQUOTEEND;
      o.LogFont = f;
      break;
    case lkkPOLYLINE:
      o.PolyPoints = {{0, 0}, {40, 5}, {20, 30}};
      o.PolyBox = TRect{0, 0, 40, 30};
      o.PolylineClosed = true;
      break;
    case lkkANGLE:
      o.AnglePoints[0] = {5, 6};
      o.AnglePoints[1] = {50, 60};
      o.AnglePoints[2] = {90, 10};
      o.LogFont = f;
      break;
    default:
      break;
  }
  return o;
}

// Every stored field of two records, with a message naming the field.
void ExpectSameStored(const TLKVObject& A, const TLKVObject& B) {
  SCOPED_TRACE("kind " + std::to_string(A.Kind));
  EXPECT_EQ(A.Kind, B.Kind);
  EXPECT_EQ((TRect{A.X1, A.Y1, A.X2, A.Y2}), (TRect{B.X1, B.Y1, B.X2, B.Y2}));
  EXPECT_EQ(A.SoftShadow->Enabled, B.SoftShadow->Enabled);
  EXPECT_EQ(A.SoftShadow->Radius, B.SoftShadow->Radius);
  EXPECT_EQ(A.SoftShadow->OffsetX, B.SoftShadow->OffsetX);
  EXPECT_EQ(A.SoftShadow->OffsetY, B.SoftShadow->OffsetY);
  EXPECT_EQ(A.Name.value_or(""), B.Name.value_or(""));
  EXPECT_EQ(A.ID, B.ID);
  EXPECT_EQ(A.PenColor, B.PenColor);
  EXPECT_EQ(A.PenStyle, B.PenStyle);
  EXPECT_EQ(A.PenWidth, B.PenWidth);
  EXPECT_EQ(A.BrushColor, B.BrushColor);
  EXPECT_EQ(A.BrushStyle, B.BrushStyle);
  EXPECT_TRUE(A.Style == B.Style);
  EXPECT_EQ(A.Transparency, B.Transparency);
  EXPECT_EQ(A.BoxHighLight, B.BoxHighLight);
  EXPECT_EQ(A.TextEditable, B.TextEditable);
  EXPECT_EQ(A.UserDataLength, B.UserDataLength);
  if (A.UserDataLength > 0 && B.UserDataLength == A.UserDataLength)
    EXPECT_EQ(std::memcmp(A.UserData, B.UserData, A.UserDataLength), 0);
  const TLKVObjectKind k = A.Kind;
  if (k == lkkLINE || k == lkkLINELABEL) {
    EXPECT_EQ(A.BeginShape, B.BeginShape);
    EXPECT_EQ(A.EndShape, B.EndShape);
    EXPECT_EQ(A.ShapeWidth, B.ShapeWidth);
    EXPECT_EQ(A.ShapeHeight, B.ShapeHeight);
  }
  if (k == lkkLINELABEL) {
    EXPECT_EQ(A.LabelBrushColor, B.LabelBrushColor);
    EXPECT_EQ(A.LabelBrushStyle, B.LabelBrushStyle);
    EXPECT_EQ(A.LabelPos, B.LabelPos);
  }
  if (k == lkkARC) {
    EXPECT_EQ(A.ArcStartingAngle, B.ArcStartingAngle);
    EXPECT_EQ(A.ArcEndingAngle, B.ArcEndingAngle);
  }
  if (k == lkkTEXT || k == lkkLINELABEL || k == lkkMEMO) {
    EXPECT_EQ(A.Text.value_or(""), B.Text.value_or(""));
    EXPECT_EQ(A.TextAlign, B.TextAlign);
    EXPECT_EQ(A.TextAutoSize, B.TextAutoSize);
  }
  if (k == lkkTEXT || k == lkkLINELABEL) {
    ASSERT_EQ(A.CurvePoints.size(), B.CurvePoints.size());
    for (std::size_t i = 0; i < A.CurvePoints.size(); ++i) {
      EXPECT_EQ(A.CurvePoints[i].X, B.CurvePoints[i].X);
      EXPECT_EQ(A.CurvePoints[i].Y, B.CurvePoints[i].Y);
    }
    EXPECT_EQ(A.CurveCharRot, B.CurveCharRot);
  }
  if (k == lkkTEXT || k == lkkLINELABEL || k == lkkMEMO || k == lkkRULER || k == lkkANGLE) {
    ASSERT_EQ(A.LogFont.has_value(), B.LogFont.has_value());
    if (A.LogFont) EXPECT_EQ(std::memcmp(&*A.LogFont, &*B.LogFont, sizeof(TLKLogFont)), 0);
  }
  if (k == lkkMEMO) {
    EXPECT_EQ(A.MemoCharIndex, B.MemoCharIndex);
    EXPECT_EQ(A.MemoCharInfos, B.MemoCharInfos);
    EXPECT_EQ(A.FontLocked, B.FontLocked);
    EXPECT_EQ(A.MemoLineSpace, B.MemoLineSpace);
    EXPECT_EQ(A.MemoBorderColor, B.MemoBorderColor);
    EXPECT_EQ(A.MemoBorderStyle, B.MemoBorderStyle);
    EXPECT_EQ(A.MemoFixedHeight, B.MemoFixedHeight);
    EXPECT_EQ(A.MemoHasBitmap, B.MemoHasBitmap);
    EXPECT_EQ(A.MemoMarginLeft, B.MemoMarginLeft);
    EXPECT_EQ(A.MemoMarginTop, B.MemoMarginTop);
    EXPECT_EQ(A.MemoMarginRight, B.MemoMarginRight);
    EXPECT_EQ(A.MemoMarginBottom, B.MemoMarginBottom);
  }
  if (k == lkkRULER) {
    EXPECT_EQ(A.RulerUnit, B.RulerUnit);
    EXPECT_EQ(A.RulerType, B.RulerType);
  }
  if (k == lkkPOLYLINE) {
    EXPECT_EQ(A.PolyPoints, B.PolyPoints);
    EXPECT_EQ(A.PolyBox, B.PolyBox);
    EXPECT_EQ(A.PolylineClosed, B.PolylineClosed);
  }
  if (k == lkkANGLE)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(A.AnglePoints[i], B.AnglePoints[i]);
  if (k == lkkBITMAP) EXPECT_EQ(A.BitmapBorder, B.BitmapBorder);
}

// A block with no pictures whose object section holds Records (already
// including the object count).
std::vector<Byte> Block(Integer Version, const std::vector<Byte>& Records) {
  std::vector<Byte> b = {'L', 'K', 'V', Byte(Version), 0, 0, 0, 0};
  const double scale = 1;
  Byte s[8];
  std::memcpy(s, &scale, 8);
  b.insert(b.end(), s, s + 8);
  b.insert(b.end(), {0, 0, 0, 0});
  uLongf len = compressBound(static_cast<uLong>(Records.size()));
  std::vector<Byte> z(len);
  compress2(z.data(), &len, Records.data(), static_cast<uLong>(Records.size()), Z_DEFAULT_COMPRESSION);
  b.insert(b.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(len));
  LKPutLE32(b.data() + 4, static_cast<Cardinal>(b.size()));
  return b;
}

void PutI32(std::vector<Byte>& B, Integer V) {
  Byte b[4];
  LKPutLE32(b, static_cast<Cardinal>(V));
  B.insert(B.end(), b, b + 4);
}

// The records of the objects of View as the writer writes them.
std::vector<Byte> RecordsOf(TLumerakVect& View) {
  TMemoryStream s;
  Byte n[4];
  LKPutLE32(n, static_cast<Cardinal>(View.GetObjectCount()));
  s.WriteBuffer(n, 4);
  View.SaveObj(&s, LKVAll);
  return VectBytes(s);
}

// The record of one empty group (its count of members 0, in the record's
// fifth byte from its end), without the list's count before it.
std::vector<Byte> GroupRecord() {
  TLKVObject group;
  group.Kind = lkkNONE;
  TLumerakVect g;
  g.AddVObject(group);
  std::vector<Byte> one = RecordsOf(g);
  one.erase(one.begin(), one.begin() + 4);
  return one;
}

class VectFile : public VectTest {
 protected:
  void SetUp() override {
    VectTest::SetUp();
    other_ = std::make_unique<TLumerakVect>();
  }
  void TearDown() override {
    other_.reset();
    VectTest::TearDown();
  }
  /// Saves v_ and loads the block into other_.
  std::vector<Byte> RoundTrip(Integer Version = TLumerakVect::LKVVER) {
    TMemoryStream s;
    v_->SaveToStreamLKVVersion(&s, Version);
    s.SetPosition(0);
    EXPECT_TRUE(other_->LoadFromStreamLKV(&s)) << other_->GetLastLKVError();
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    return VectBytes(s);
  }
  /// Loads Data into a view holding one box; the load must fail and leave
  /// the box.
  void ExpectRefused(const std::vector<Byte>& Data, const char* Why) {
    SCOPED_TRACE(Why);
    other_->RemoveAllObjects();
    TLKVObject box;
    box.Kind = lkkBOX;
    box.ID = 4242;
    other_->AddVObject(box);
    TMemoryStream s;
    s.WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
    s.SetPosition(0);
    EXPECT_FALSE(other_->LoadFromStreamLKV(&s));
    EXPECT_FALSE(other_->GetLastLKVError().empty());
    ASSERT_EQ(other_->GetObjectCount(), 1);
    EXPECT_EQ(other_->GetObjID(other_->GetObjectAt(0)), 4242);
  }
  std::unique_ptr<TLumerakVect> other_;
};

TEST_F(VectFile, EmptyViewWritesHeaderTemplateEntryAndZeroCount) {
  v_->SetScale(2.5);
  TMemoryStream s;
  v_->SaveToStreamLKV(&s);
  const std::vector<Byte> b = VectBytes(s);
  ASSERT_GE(b.size(), 28u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "LKV");
  EXPECT_EQ(b[3], 75);
  EXPECT_EQ(LKGetLE32(&b[4]), b.size());
  double scale;
  std::memcpy(&scale, &b[8], 8);
  EXPECT_EQ(scale, 2.5);
  EXPECT_EQ(LKGetLE32(&b[16]), 1u);  // the template's entry...
  EXPECT_EQ(LKGetLE32(&b[20]), 0u);  // ...without its picture
  const std::vector<Byte> section = Inflate(&b[24], b.size() - 24);
  EXPECT_EQ(section, (std::vector<Byte>{0, 0, 0, 0}));
}

TEST_F(VectFile, EveryKindRoundTripsWithUserDataAndOrder) {
  std::vector<TLKVObjectKind> kinds = {lkkLINE, lkkBOX,      lkkELLIPSE, lkkARC,  lkkBITMAP,
                                       lkkTEXT, lkkRULER,    lkkPOLYLINE, lkkANGLE, lkkMEMO, lkkLINELABEL};
  auto pic = VectPicture(8, 6, 200, true);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const Integer h = v_->AddVObject(Rich(kinds[i], Integer(i)));
    if (kinds[i] == lkkBITMAP) {
      v_->SetObjBitmap(h, pic.get());
      v_->SetObjBitmapBorder(h, true);
    }
    if (kinds[i] == lkkMEMO) {
      v_->SetObjMemoHasBitmap(h, true);
      v_->SetObjBitmap(h, pic.get());
    }
  }
  // User data on one object.
  const char data[] = "user\0data";
  TLKVObject& box = *v_->GetObj(1);
  box.UserData = std::malloc(sizeof data);
  std::memcpy(box.UserData, data, sizeof data);
  box.UserDataLength = sizeof data;
  v_->SetScale(0.125);

  RoundTrip();
  ASSERT_EQ(other_->GetObjectCount(), v_->GetObjectCount());
  EXPECT_EQ(other_->GetScale(), 0.125);
  for (Integer i = 0; i < v_->GetObjectCount(); ++i)
    ExpectSameStored(*v_->GetObj(v_->GetObjectAt(i)), *other_->GetObj(other_->GetObjectAt(i)));
  // The picture, its alpha included, is shared by the bitmap and the memo.
  const Integer bmp = other_->GetObjectAt(4), memo = other_->GetObjectAt(9);
  ASSERT_NE(other_->GetObjBitmap(bmp), nullptr);
  EXPECT_EQ(other_->GetObjBitmapIdx(bmp), other_->GetObjBitmapIdx(memo));
  EXPECT_EQ(other_->GetBitmapRefCount(other_->GetObjBitmapIdx(bmp)), 2);
  TLKBitmap* got = other_->GetObjBitmap(bmp);
  ASSERT_TRUE(got->GetHasAlphaChannel());
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 8; ++x) {
      EXPECT_EQ(got->GetPixels_lk24RGB(x, y).r, pic->GetPixels_lk24RGB(x, y).r);
      EXPECT_EQ(static_cast<Byte*>(got->GetAlphaChannel()->GetScanLine(y))[x], Byte(x * 20 + y));
    }
  // The template keeps its own picture.
  EXPECT_EQ(other_->GetObjBitmap(LKVTemplate)->GetWidth(), 64);
}

TEST_F(VectFile, SharedPictureIsStoredOnceAndCountedAgain) {
  auto pic = VectPicture(5, 5, 90);
  for (int i = 0; i < 2; ++i) {
    const Integer h = Add(lkkBITMAP, {0, 0, 20, 20});
    v_->SetObjBitmap(h, pic.get());
  }
  const std::vector<Byte> b = RoundTrip();
  EXPECT_EQ(LKGetLE32(&b[16]), 2u);  // template entry and the shared one
  EXPECT_EQ(LKGetLE32(&b[20]), 0u);
  EXPECT_EQ(LKGetLE32(&b[24]), 2u);
  EXPECT_EQ(std::memcmp(&b[28], "\x89PNG", 4), 0);
  const Integer idx = other_->GetObjBitmapIdx(other_->GetObjectAt(0));
  EXPECT_EQ(idx, other_->GetObjBitmapIdx(other_->GetObjectAt(1)));
  EXPECT_EQ(other_->GetBitmapRefCount(idx), 2);
}

// The load shares pictures among the objects it reads, but the template's
// picture is given back under the view's own sharing setting: with sharing
// off it keeps an entry of its own even when a loaded object has an equal
// picture.
TEST_F(VectFile, TemplatePictureFollowsTheViewsSharingAfterALoad) {
  auto pic = VectPicture(5, 5, 90);
  const Integer h = Add(lkkBITMAP, {0, 0, 20, 20});
  v_->SetObjBitmap(h, pic.get());
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share ? "sharing on" : "sharing off");
    other_->RemoveAllObjects();
    other_->SetShareBitmaps(share);
    other_->SetObjBitmap(LKVTemplate, pic.get());
    RoundTrip();
    EXPECT_EQ(other_->GetShareBitmaps(), share);
    const Integer objIdx = other_->GetObjBitmapIdx(other_->GetObjectAt(0));
    const Integer tplIdx = other_->GetObjBitmapIdx(LKVTemplate);
    ASSERT_GE(objIdx, 0);
    ASSERT_GE(tplIdx, 0);
    EXPECT_EQ(objIdx == tplIdx, share);
    EXPECT_EQ(other_->GetBitmapRefCount(objIdx), share ? 2 : 1);
  }
}

// The pictures of a block are held together until the objects take them:
// each fits the allocation limit alone, all of them do not, and the block
// is refused with the objects kept.
TEST_F(VectFile, PicturesAreCountedTogetherAgainstTheLimit) {
  std::vector<std::unique_ptr<TLKBitmap>> pics;
  for (Byte v : {Byte(10), Byte(20), Byte(30)}) {
    pics.push_back(VectPicture(300, 300, v));
    v_->SetObjBitmap(Add(lkkBITMAP, {0, 0, 30, 30}), pics.back().get());
  }
  // PNG entries, and the BMP files of version 50.
  for (const Integer version : {TLumerakVect::LKVVER, 50})
    for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "limit above the three" : "limit above one, below the three");
    SCOPED_TRACE(version);
    TMemoryStream s;
    v_->SaveToStreamLKVVersion(&s, version);
    const std::vector<Byte> b = VectBytes(s);
    const Int64 one = LKPictureBytes(300, 300, 32);
    LKSetAllocationLimit(fits ? 4 * one : one + one / 2);
    if (fits) {
      TMemoryStream m;
      m.WriteBuffer(b.data(), static_cast<Int64>(b.size()));
      m.SetPosition(0);
      EXPECT_TRUE(other_->LoadFromStreamLKV(&m)) << other_->GetLastLKVError();
      EXPECT_EQ(other_->GetObjectCount(), 3);
    } else {
      ExpectRefused(b, "pictures together");
      EXPECT_NE(other_->GetLastLKVError().find("allocation limit"), std::string::npos) << other_->GetLastLKVError();
    }
    LKSetAllocationLimit(0);
  }
}

TEST_F(VectFile, BlockAtAnOffsetCarriesItsOwnLengthAndFileRoundTrips) {
  Add(lkkBOX, {1, 2, 3, 4});
  TMemoryStream s;
  s.WriteBuffer("prefix", 6);
  v_->SaveToStreamLKV(&s);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  const std::vector<Byte> b = VectBytes(s);
  EXPECT_EQ(LKGetLE32(&b[10]), b.size() - 6);
  s.WriteBuffer("tail", 4);
  s.SetPosition(6);
  ASSERT_TRUE(other_->LoadFromStreamLKV(&s));
  EXPECT_EQ(s.GetPosition(), static_cast<Int64>(b.size()));  // just after the block
  EXPECT_EQ(other_->GetObjRect(other_->GetObjectAt(0)), (TRect{1, 2, 3, 4}));

  const filekit::TempDir dir("vect_file_");
  const std::string path = dir / "objects.lkv";
  v_->SaveToFileLKV(path);
  other_->RemoveAllObjects();
  ASSERT_TRUE(other_->LoadFromFileLKV(path));
  EXPECT_EQ(other_->GetObjectCount(), 1);
  std::remove(path.c_str());
  EXPECT_THROW(other_->LoadFromFileLKV(path), EFOpenError);
}

// Each older version keeps what it stores and gives the table's values to
// what it does not.
TEST_F(VectFile, OlderVersionsReadWhatTheyCarry) {
  struct Case {
    Integer Version;
    bool Shadow, Align, AutoSize, Curve, PolyPoints, Closed, Angle, Editable, Margins, UserData, MemoIndexFlag;
  };
  const Case cases[] = {
      {49, false, false, false, false, false, false, false, false, false, false, false},
      {51, false, false, false, false, false, false, false, false, false, false, false},
      {55, false, true, false, false, false, false, false, false, false, false, false},
      {60, false, true, true, false, true, true, true, false, false, false, false},
      {61, true, true, true, false, true, true, true, false, false, false, false},
      {67, true, true, true, true, true, true, true, false, false, false, true},
      {73, true, true, true, true, true, true, true, false, true, true, true},
      {75, true, true, true, true, true, true, true, true, true, true, true},
  };
  const TLKVObject text = Rich(lkkTEXT, 1), poly = Rich(lkkPOLYLINE, 2), angle = Rich(lkkANGLE, 3),
                   memo = Rich(lkkMEMO, 4);
  v_->AddVObject(text);
  v_->AddVObject(poly);
  v_->AddVObject(angle);
  v_->AddVObject(memo);
  TLKVObject& first = *v_->GetObj(0);
  first.UserData = std::malloc(3);
  std::memcpy(first.UserData, "abc", 3);
  first.UserDataLength = 3;
  v_->SetScale(3);
  const TLKVObject& tpl = *v_->GetObj(LKVTemplate);
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.Version));
    const std::vector<Byte> b = RoundTrip(c.Version);
    EXPECT_EQ(b[3], c.Version);
    ASSERT_EQ(other_->GetObjectCount(), 4);
    EXPECT_EQ(other_->GetScale(), 3.0);
    const TLKVObject &t = *other_->GetObj(0), &p = *other_->GetObj(1), &a = *other_->GetObj(2),
                     &m = *other_->GetObj(3);
    EXPECT_EQ(t.Text, text.Text);
    EXPECT_EQ(t.Name, text.Name);
    EXPECT_EQ(t.SoftShadow->Enabled, c.Shadow);
    EXPECT_EQ(t.SoftShadow->OffsetX, c.Shadow ? -3 : 2);
    EXPECT_EQ(t.Transparency, c.Shadow ? 128 : 255);
    EXPECT_EQ(t.TextAlign, c.Align ? text.TextAlign : tpl.TextAlign);
    EXPECT_EQ(t.TextAutoSize, c.AutoSize ? text.TextAutoSize : tpl.TextAutoSize);
    EXPECT_EQ(t.CurvePoints.size(), c.Curve ? 3u : 0u);
    EXPECT_EQ(t.CurveCharRot, c.Curve ? 45 : -10);
    EXPECT_EQ(t.UserDataLength, c.UserData ? 3 : 0);
    EXPECT_EQ(t.TextEditable, !c.Editable);  // the source says false
    EXPECT_EQ(p.PolyPoints.size(), c.PolyPoints ? 3u : 0u);
    EXPECT_EQ(p.PolylineClosed, c.Closed);
    EXPECT_EQ(a.AnglePoints[1], c.Angle ? angle.AnglePoints[1] : tpl.AnglePoints[1]);
    ASSERT_TRUE(a.LogFont.has_value());
    EXPECT_EQ(a.LogFont->lfHeight, c.Editable ? -17 : 10);  // stored font from 75 on
    EXPECT_EQ(m.Text, memo.Text);
    EXPECT_EQ(m.MemoCharIndex, memo.MemoCharIndex);
    EXPECT_EQ(m.MemoCharInfos, memo.MemoCharInfos);
    EXPECT_EQ(m.MemoMarginRight, c.Margins ? 3.5 : 0.0);
    (void)c.MemoIndexFlag;
  }
}

// Versions 55 to 60 store a picture's alpha as a block after it; a picture
// without alpha carries an opaque block, without which the file could not
// be read back. Versions 49 and 50 store BMP files, which keep no alpha;
// 51 to 54 and 61 on keep it in the PNG. Pictures wider than high and
// higher than wide.
TEST_F(VectFile, SeparateAlphaBlocksOfVersions55To60) {
  struct Shape {
    Integer W, H;
  };
  for (const Shape sh : {Shape{7, 3}, Shape{3, 7}})
    for (bool alpha : {true, false})
      for (Integer version : {49, 50, 51, 54, 55, 60, 61}) {
        SCOPED_TRACE(::testing::Message() << sh.W << " x " << sh.H << ", version " << version
                                          << (alpha ? ", with alpha" : ", without alpha"));
        v_->RemoveAllObjects();
        auto pic = VectPicture(sh.W, sh.H, 10, alpha);
        const Integer h = Add(lkkBITMAP, {0, 0, sh.W, sh.H});
        v_->SetObjBitmap(h, pic.get());
        const std::vector<Byte> b = RoundTrip(version);
        // The stored picture (after the template's entry and its own count)
        // keeps its alpha only where no block follows it: a 24-bit BMP, a
        // PNG of colour type 2 (colour) or 6 (colour and alpha).
        const std::size_t at = version == 49 ? 24 : 28;  // an int32 scale in 49
        if (version <= 50)
          EXPECT_EQ(b[at + 28], 24);
        else
          EXPECT_EQ(b[at + 25], alpha && (version < 55 || version > 60) ? 6 : 2);
        ASSERT_EQ(other_->GetObjectCount(), 1);
        TLKBitmap* got = other_->GetObjBitmap(other_->GetObjectAt(0));
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->GetWidth(), sh.W);
        ASSERT_EQ(got->GetHeight(), sh.H);
        for (Integer y = 0; y < sh.H; ++y)
          for (Integer x = 0; x < sh.W; ++x) ASSERT_EQ(got->GetPixels_lk24RGB(x, y), pic->GetPixels_lk24RGB(x, y));
        if (!alpha || version <= 50) {
          if (got->GetHasAlphaChannel())
            for (Integer y = 0; y < sh.H; ++y)
              for (Integer x = 0; x < sh.W; ++x) EXPECT_EQ(got->GetAlphaChannel()->GetPixels_lk8(x, y), 255);
          continue;
        }
        ASSERT_TRUE(got->GetHasAlphaChannel());
        for (Integer y = 0; y < sh.H; ++y)
          for (Integer x = 0; x < sh.W; ++x)
            EXPECT_EQ(static_cast<Byte*>(got->GetAlphaChannel()->GetScanLine(y))[x], Byte(x * 20 + y));
      }
}

// Grey and one-bit pictures come back with their own pixels, from PNG and
// from BMP entries; a one-bit picture stays one bit.
TEST_F(VectFile, GreyAndOneBitPicturesKeepTheirFormat) {
  for (const TLKPixelFormat format : {lk8g, lk1g})
    for (Integer version : {50, 58, 75}) {
      SCOPED_TRACE(::testing::Message() << (format == lk8g ? "grey" : "one bit") << ", version " << version);
      v_->RemoveAllObjects();
      TLKBitmap pic(9, 5, format);
      for (Integer y = 0; y < 5; ++y)
        for (Integer x = 0; x < 9; ++x)
          if (format == lk8g)
            static_cast<Byte*>(pic.GetScanLine(y))[x] = Byte(x * 25 + y * 3);
          else
            pic.SetPixels_lk1g(x, y, (x + y) % 3 == 0);
      v_->SetObjBitmap(Add(lkkBITMAP, {0, 0, 9, 5}), &pic);
      RoundTrip(version);
      ASSERT_EQ(other_->GetObjectCount(), 1);
      ASSERT_NE(other_->GetObjBitmap(other_->GetObjectAt(0)), nullptr);
      TLKBitmap copy;
      copy.Assign(other_->GetObjBitmap(other_->GetObjectAt(0)));
      TLKBitmap* got = &copy;
      if (format == lk1g)
        EXPECT_EQ(got->GetPixelFormat(), lk1g);
      else if (got->GetPixelFormat() != lk8g)
        got->ConvertToPixelFormat(lk8g);
      ASSERT_EQ(got->GetWidth(), 9);
      for (Integer y = 0; y < 5; ++y)
        for (Integer x = 0; x < 9; ++x)
          if (format == lk8g)
            EXPECT_EQ(static_cast<Byte*>(got->GetScanLine(y))[x], Byte(x * 25 + y * 3)) << x << "," << y;
          else
            EXPECT_EQ(got->GetPixels_lk1g(x, y), (x + y) % 3 == 0) << x << "," << y;
    }
}

TEST_F(VectFile, WrongMagicOrVersionIsRefusedAfterFourBytes) {
  Add(lkkBOX, {0, 0, 5, 5});
  TMemoryStream good;
  v_->SaveToStreamLKV(&good);
  std::vector<Byte> b = VectBytes(good);
  const std::string notLKV = "Not a vector object stream (no \"LKV\" header)";
  for (Byte version : {Byte(48), Byte(76)}) {
    b[3] = version;
    ExpectRefused(b, "version");
    EXPECT_EQ(other_->GetLastLKVError(),
              "The vector object stream has version " + std::to_string(version) + ", not 49 to 75");
  }
  b[3] = 75;
  b[2] = 'X';
  ExpectRefused(b, "magic's last letter");
  EXPECT_EQ(other_->GetLastLKVError(), notLKV);
  b[2] = 'V';
  b[0] = 'X';
  ExpectRefused(b, "magic");
  EXPECT_EQ(other_->GetLastLKVError(), notLKV);
  TMemoryStream s;
  s.WriteBuffer(b.data(), 10);
  s.SetPosition(0);
  EXPECT_FALSE(other_->LoadFromStreamLKV(&s));
  EXPECT_EQ(s.GetPosition(), 4);
}

// Cut short anywhere, or with one byte changed in the header and picture
// table, a block is refused and the objects stay; never a crash.
TEST_F(VectFile, TruncatedOrDamagedBlocksKeepTheObjects) {
  auto pic = VectPicture(4, 4, 1);
  v_->AddVObject(Rich(lkkMEMO, 1));
  v_->AddVObject(Rich(lkkTEXT, 2));
  const Integer h = Add(lkkBITMAP, {0, 0, 4, 4});
  v_->SetObjBitmap(h, pic.get());
  TMemoryStream s;
  v_->SaveToStreamLKV(&s);
  const std::vector<Byte> b = VectBytes(s);
  for (std::size_t n = 0; n < b.size(); ++n)
    ExpectRefused(std::vector<Byte>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)), "truncated");
  std::vector<Byte> damaged = b;
  LKPutLE32(&damaged[16], 0x7FFFFFFF);
  ExpectRefused(damaged, "picture count");
  damaged = b;
  damaged[b.size() - 10] ^= 0x55;
  ExpectRefused(damaged, "zlib check");
}

// Hand-made records: huge counts, bad enumerations and deep groups are
// refused; bad indexes become harmless.
TEST_F(VectFile, HostileRecordsAreRefusedOrMadeSafe) {
  TLKVObject memo = Rich(lkkMEMO, 1);
  v_->AddVObject(memo);
  std::vector<Byte> r = RecordsOf(*v_);
  // Locate the memo's text length: after handle, rect, kind, shadow, name,
  // id, pen/brush, style, transparency, highlight, user data.
  const std::size_t nameAt = 4 + 4 + 16 + 1 + 17;
  const std::size_t textAt = nameAt + 4 + memo.Name->size() + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 1 + 4;
  ASSERT_EQ(LKGetLE32(&r[textAt]), 5u);

  struct Patch {
    const char* Why;
    std::size_t At;
    Cardinal Value;
  };
  const Patch patches[] = {
      {"object count", 0, 0x10000000},
      {"name length", nameAt, 0x7FFFFFF0},
      {"negative name length", nameAt, 0xFFFFFFFF},
      {"memo text length", textAt, 0x40000000},
      {"kind", 4 + 4 + 16, 200},
  };
  for (const Patch& p : patches) {
    std::vector<Byte> bad = r;
    if (std::strcmp(p.Why, "kind") == 0)
      bad[p.At] = Byte(p.Value);
    else
      LKPutLE32(&bad[p.At], p.Value);
    ExpectRefused(Block(75, bad), p.Why);
  }

  // Groups nested a thousand deep.
  std::vector<Byte> deep;
  PutI32(deep, 1);
  const std::vector<Byte> one = GroupRecord();
  for (int i = 0; i < 1000; ++i) {
    std::vector<Byte> rec = one;
    LKPutLE32(&rec[rec.size() - 5], 1);  // the group count before row 37
    deep.insert(deep.end(), rec.begin(), rec.end());
  }
  ExpectRefused(Block(75, deep), "deep groups");
  // A box inside 32 groups is read; inside 33 it is refused.
  for (const int depth : {32, 33}) {
    SCOPED_TRACE(depth);
    std::vector<Byte> nest;
    PutI32(nest, 1);
    for (int i = 0; i < depth; ++i) {
      std::vector<Byte> rec = one;
      LKPutLE32(&rec[rec.size() - 5], 1);
      nest.insert(nest.end(), rec.begin(), rec.end());
    }
    TLumerakVect b;
    b.AddVObject(VectRecord(lkkBOX, {1, 2, 3, 4}));
    const std::vector<Byte> box = RecordsOf(b);
    nest.insert(nest.end(), box.begin() + 4, box.end());
    if (depth == 33) {
      ExpectRefused(Block(75, nest), "33 groups deep");
      continue;
    }
    TMemoryStream m;
    const std::vector<Byte> blk = Block(75, nest);
    m.WriteBuffer(blk.data(), static_cast<Int64>(blk.size()));
    m.SetPosition(0);
    ASSERT_TRUE(other_->LoadFromStreamLKV(&m)) << other_->GetLastLKVError();
    ASSERT_EQ(other_->GetObjectCount(), 1);
    EXPECT_EQ(other_->GetObjRect(other_->GetObjectAt(0)), (TRect{1, 2, 3, 4}));
  }

  // A memo style index past the styles becomes 0; a picture index past the
  // table gives no picture.
  TLumerakVect w;
  TLKVObject m2 = memo;
  m2.MemoCharIndex = {0, 1, 7, -3, 2};
  w.AddVObject(m2);
  TLKVObject bmp;
  bmp.Kind = lkkBITMAP;
  const Integer hb = w.AddVObject(bmp);
  w.GetObj(hb)->BitmapIdx = 9;
  TMemoryStream s;
  const std::vector<Byte> rec2 = RecordsOf(w);
  const std::vector<Byte> blk = Block(75, rec2);
  s.WriteBuffer(blk.data(), static_cast<Int64>(blk.size()));
  s.SetPosition(0);
  ASSERT_TRUE(other_->LoadFromStreamLKV(&s)) << other_->GetLastLKVError();
  EXPECT_EQ(other_->GetObj(0)->MemoCharIndex, (std::vector<Integer>{0, 1, 0, 0, 0}));
  EXPECT_EQ(other_->GetObjBitmapIdx(1), -1);
  EXPECT_EQ(other_->GetObjBitmap(1), nullptr);
}

// An object section stating more records than its coded size can hold is
// refused on the count itself, before any record is read: the records
// after the count are bytes that are no record at all, so a reader that
// went on to them would fail on them instead. The count is the list's, or
// a group's (a valid group record first).
TEST_F(VectFile, RecordCountsBeyondTheCodedSizeAreRefusedBeforeReading) {
  const std::vector<Byte> group = GroupRecord();
  // Sixty thousand records' worth of bytes code to some tens of bytes a
  // thousand, far fewer records than stated.
  constexpr Cardinal kStated = 60000;
  const std::vector<Byte> noRecords(std::size_t(kStated) * 40, 0xFF);
  for (const bool inGroup : {false, true}) {
    SCOPED_TRACE(inGroup ? "a group's count" : "the list's count");
    std::vector<Byte> r(4);
    LKPutLE32(r.data(), inGroup ? 1 : kStated);
    if (inGroup) {
      r.insert(r.end(), group.begin(), group.end());
      LKPutLE32(&r[r.size() - 5], kStated);  // the group count before row 37
    }
    r.insert(r.end(), noRecords.begin(), noRecords.end());
    ExpectRefused(Block(75, r), "stated count");
    EXPECT_EQ(other_->GetLastLKVError(), "The vector object section holds more records than its coded size can");
  }
}

// A kind-0 object is written as an empty group, so the block reads back;
// records read one at a time add a group's members and return -4, and
// without picture indexes the members get no picture.
// The records of every kind, written at every version, keep the bytes they
// have always had (the digest pins them), and a block read back and written
// again at its own version gives the same bytes: reading and writing walk
// the same rows.
TEST_F(VectFile, RecordsKeepTheirBytesAtEveryVersion) {
  const TLKVObjectKind kinds[] = {lkkNONE, lkkLINE,  lkkBOX,      lkkELLIPSE, lkkARC,  lkkBITMAP,
                                  lkkTEXT, lkkRULER, lkkPOLYLINE, lkkANGLE,   lkkMEMO, lkkLINELABEL};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    TLKVObject o = Rich(kinds[i], Integer(i));
    if (kinds[i] == lkkBITMAP) o.BitmapBorder = true;
    if (kinds[i] != lkkNONE) v_->AddVObject(o);
  }
  TLKVObject plainMemo = Rich(lkkMEMO, 20);  // no character index
  plainMemo.MemoCharIndex.clear();
  plainMemo.MemoCharInfos.clear();
  plainMemo.HasMemoCharInfos = false;
  v_->AddVObject(plainMemo);
  TLKVObject straight = Rich(lkkTEXT, 21);  // a text on no curve
  straight.CurvePoints.clear();
  v_->AddVObject(straight);
  TLKVObject& first = *v_->GetObj(v_->GetObjectAt(0));
  first.UserData = std::malloc(5);
  std::memcpy(first.UserData, "u\0ser", 5);
  first.UserDataLength = 5;
  v_->SetScale(1.75);

  uint64_t digest = 1469598103934665603ull;  // FNV-1a over the object sections
  for (Integer version = 49; version <= TLumerakVect::LKVVER; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    TMemoryStream s;
    v_->SaveToStreamLKVVersion(&s, version);
    const std::vector<Byte> b = VectBytes(s);
    const std::size_t at = version == 49 ? 20 : 24;  // header, one empty template entry
    ASSERT_GT(b.size(), at);
    for (Byte x : Inflate(&b[at], b.size() - at)) digest = (digest ^ x) * 1099511628211ull;
    s.SetPosition(0);
    ASSERT_TRUE(other_->LoadFromStreamLKV(&s)) << other_->GetLastLKVError();
    TMemoryStream again;
    other_->SaveToStreamLKVVersion(&again, version);
    EXPECT_EQ(VectBytes(again), b);
  }
  EXPECT_EQ(digest, 15992090500840396697ull);
}

TEST_F(VectFile, GroupsReadBackAndPasteDropsTheirPictureIndexes) {
  TLKVObject none;
  none.Kind = lkkNONE;
  v_->AddVObject(none);
  Add(lkkBOX, {1, 1, 2, 2});
  RoundTrip();
  EXPECT_EQ(other_->GetObjectCount(), 1);

  // A group of a line and a bitmap object, by hand.
  auto pic = VectPicture(3, 3, 50);
  TLumerakVect src;
  TLKVObject line = Rich(lkkLINE, 1);
  src.AddVObject(line);
  TLKVObject b;
  b.Kind = lkkBITMAP;
  const Integer hb = src.AddVObject(b);
  src.SetObjBitmap(hb, pic.get());
  std::vector<Byte> members = RecordsOf(src);
  members.erase(members.begin(), members.begin() + 4);
  TLumerakVect g;
  g.AddVObject(none);
  std::vector<Byte> head = RecordsOf(g);
  head.erase(head.begin(), head.begin() + 4);
  LKPutLE32(&head[head.size() - 5], 2);
  TMemoryStream s;
  s.WriteBuffer(head.data(), static_cast<Int64>(head.size()));
  s.WriteBuffer(members.data(), static_cast<Int64>(members.size()));
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    other_->RemoveAllObjects();
    auto target = VectPicture(3, 3, 50);
    const Integer own = other_->AddVObject(b);  // an own picture at entry >= 1
    other_->SetObjBitmap(own, target.get());
    s.SetPosition(0);
    EXPECT_EQ(other_->ReadObj(&s, 75, keep), LKVNone);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    ASSERT_EQ(other_->GetObjectCount(), 3);
    ExpectSameStored(line, *other_->GetObj(other_->GetObjectAt(1)));
    const Integer pasted = other_->GetObjectAt(2);
    if (keep)
      EXPECT_EQ(other_->GetObjBitmapIdx(pasted), src.GetObjBitmapIdx(hb));
    else
      EXPECT_EQ(other_->GetObjBitmap(pasted), nullptr);
  }
  s.SetPosition(0);
  EXPECT_THROW(other_->ReadObj(&s, 76, true), EReadError);
  TMemoryStream cut;
  cut.WriteBuffer(head.data(), static_cast<Int64>(head.size()));
  cut.SetPosition(0);
  const Integer before = other_->GetObjectCount();
  EXPECT_THROW(other_->ReadObj(&cut, 75, true), EReadError);
  EXPECT_EQ(other_->GetObjectCount(), before);

  // A picture record alone keeps its index only when asked.
  TMemoryStream single;
  src.SaveObj(&single, hb);
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "one record, index kept" : "one record");
    single.SetPosition(0);
    const Integer h = other_->ReadObj(&single, 75, keep);
    ASSERT_GE(h, 0);
    EXPECT_EQ(other_->GetObjBitmapIdx(h), keep ? src.GetObjBitmapIdx(hb) : -1);
  }
  // A record of the oldest version.
  TLumerakVect old;
  old.AddVObject(VectRecord(lkkBOX, {1, 2, 3, 4}));
  TMemoryStream oldBlock;
  old.SaveToStreamLKVVersion(&oldBlock, 49);
  const std::vector<Byte> ob = VectBytes(oldBlock);
  ASSERT_EQ(LKGetLE32(&ob[12]), 1u);  // the template's entry, without picture
  const std::vector<Byte> section = Inflate(&ob[20], ob.size() - 20);
  TMemoryStream oldRecord;
  oldRecord.WriteBuffer(section.data() + 4, static_cast<Int64>(section.size() - 4));
  oldRecord.SetPosition(0);
  const Integer h49 = other_->ReadObj(&oldRecord, 49, true);
  ASSERT_GE(h49, 0);
  EXPECT_EQ(other_->GetObjRect(h49), (TRect{1, 2, 3, 4}));

  // Records read one at a time nest groups as deep as a block's: a box
  // inside 32 groups is read, inside 33 refused.
  TLumerakVect boxView;
  boxView.AddVObject(VectRecord(lkkBOX, {5, 6, 7, 8}));
  const std::vector<Byte> box = RecordsOf(boxView);
  for (const int depth : {32, 33}) {
    SCOPED_TRACE(depth);
    TMemoryStream nest;
    for (int i = 0; i < depth; ++i) {
      std::vector<Byte> group = GroupRecord();
      LKPutLE32(&group[group.size() - 5], 1);
      nest.WriteBuffer(group.data(), static_cast<Int64>(group.size()));
    }
    nest.WriteBuffer(box.data() + 4, static_cast<Int64>(box.size() - 4));
    nest.SetPosition(0);
    const Integer count = other_->GetObjectCount();
    if (depth == 33) {
      EXPECT_THROW(other_->ReadObj(&nest, 75, true), EReadError);
      EXPECT_EQ(other_->GetObjectCount(), count);
      continue;
    }
    EXPECT_EQ(other_->ReadObj(&nest, 75, true), LKVNone);
    ASSERT_EQ(other_->GetObjectCount(), count + 1);
    EXPECT_EQ(other_->GetObjRect(other_->GetObjectAt(count)), (TRect{5, 6, 7, 8}));
  }
}

// Values at the edges of what a record holds round trip: a style without
// "selectable", one byte of user data (and a length without data, which
// stores none), long texts, character indexes and text curves in the last
// record, a memo without text in a version that always stores its index,
// and shadow radii a reader makes safe.
TEST_F(VectFile, RecordsAtTheEdgesOfTheirRowsRoundTrip) {
  struct Case {
    const char* Name;
    Integer Version;
    std::function<void(TLKVObject&)> Make;
    std::function<void(const TLKVObject&)> Check;
  };
  const std::string longText(1000, 'x');
  const Case cases[] = {
      {"style without selectable", 75, [](TLKVObject& o) { o.Style = TLKVStyle{lkvsVisible}; },
       [](const TLKVObject& o) { EXPECT_TRUE(o.Style == TLKVStyle{lkvsVisible}); }},
      {"one byte of user data", 75,
       [](TLKVObject& o) {
         o.UserData = std::malloc(1);
         *static_cast<Byte*>(o.UserData) = 0xA5;
         o.UserDataLength = 1;
       },
       [](const TLKVObject& o) {
         ASSERT_EQ(o.UserDataLength, 1);
         EXPECT_EQ(*static_cast<const Byte*>(o.UserData), 0xA5);
       }},
      {"user data length without data", 75, [](TLKVObject& o) { o.UserDataLength = 5; },
       [](const TLKVObject& o) { EXPECT_EQ(o.UserDataLength, 0); }},
      {"long text last", 75,
       [&](TLKVObject& o) {
         o.Kind = lkkTEXT;
         o.Text = longText;
       },
       [&](const TLKVObject& o) { EXPECT_EQ(o.Text, longText); }},
      {"long memo with its index last", 75,
       [](TLKVObject& o) {
         o.Kind = lkkMEMO;
         o.Text = std::string(100, 'm');
         o.MemoCharIndex.assign(100, 0);
       },
       [](const TLKVObject& o) {
         EXPECT_EQ(o.Text, std::string(100, 'm'));
         EXPECT_EQ(o.MemoCharIndex.size(), 100u);
       }},
      {"memo without text, index always stored", 66, [](TLKVObject& o) { o.Kind = lkkMEMO; },
       [](const TLKVObject& o) {
         EXPECT_EQ(o.Kind, lkkMEMO);
         EXPECT_TRUE(!o.Text || o.Text->empty());
       }},
      {"text curve of ten points last", 75,
       [](TLKVObject& o) {
         o.Kind = lkkTEXT;
         o.Text = "t";
         for (int i = 0; i < 10; ++i) o.CurvePoints.push_back({double(i), double(2 * i)});
       },
       [](const TLKVObject& o) { EXPECT_EQ(o.CurvePoints.size(), 10u); }},
      {"polyline of twenty points last", 75,
       [](TLKVObject& o) {
         o.Kind = lkkPOLYLINE;
         for (int i = 0; i < 20; ++i) o.PolyPoints.push_back({i, i * i});
         o.PolyBox = TRect{0, 0, 19, 361};
       },
       [](const TLKVObject& o) { EXPECT_EQ(o.PolyPoints.size(), 20u); }},
      {"memo of sixty character styles last", 75,
       [](TLKVObject& o) {
         o.Kind = lkkMEMO;
         o.Text = "s";
         o.MemoCharIndex = {59};
         o.MemoCharInfos.assign(60, TLKCharInfo{});
         o.HasMemoCharInfos = true;
       },
       [](const TLKVObject& o) {
         EXPECT_EQ(o.MemoCharInfos.size(), 60u);
         EXPECT_TRUE(o.HasMemoCharInfos);
       }},
      {"memo showing a picture, with a border", 75,
       [](TLKVObject& o) {
         o.Kind = lkkMEMO;
         o.Text = "p";
         o.MemoHasBitmap = true;
         o.BitmapBorder = true;
       },
       [](const TLKVObject& o) {
         EXPECT_TRUE(o.MemoHasBitmap);
         EXPECT_TRUE(o.BitmapBorder);
       }},
      {"memo without character styles", 75,
       [](TLKVObject& o) {
         o.Kind = lkkMEMO;
         o.Text = "s";
       },
       [](const TLKVObject& o) { EXPECT_FALSE(o.HasMemoCharInfos); }},
      {"shadow radius below a pixel", 75, [](TLKVObject& o) { o.SoftShadow->Radius = 0.5; },
       [](const TLKVObject& o) { EXPECT_EQ(o.SoftShadow->Radius, 0.5); }},
      {"negative shadow radius", 75, [](TLKVObject& o) { o.SoftShadow->Radius = -2; },
       [](const TLKVObject& o) { EXPECT_EQ(o.SoftShadow->Radius, 0); }},
      {"shadow radius not a number", 75, [](TLKVObject& o) { o.SoftShadow->Radius = std::nan(""); },
       [](const TLKVObject& o) { EXPECT_EQ(o.SoftShadow->Radius, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    v_->RemoveAllObjects();
    Add(lkkBOX, {1, 2, 3, 4});
    TLKVObject o = VectRecord(lkkBOX, {5, 6, 7, 8});
    c.Make(o);
    const Integer h = v_->AddVObject(o);
    // The view takes the user data over as it is (and frees it).
    v_->GetObj(h)->UserData = o.UserData;
    v_->GetObj(h)->UserDataLength = o.UserDataLength;
    o.UserData = nullptr;
    RoundTrip(c.Version);
    ASSERT_EQ(other_->GetObjectCount(), 2);
    const TLKVObject& got = *other_->GetObj(other_->GetObjectAt(1));
    EXPECT_EQ(got.X2, 7);
    c.Check(got);
  }
}

// A ruler of a version before rulers stored their font takes the view's
// default font at height 12 in the face "Arial", the rest of the face name
// cleared.
TEST_F(VectFile, OldRulerTakesTheDefaultFontAsArial) {
  TLKLogFont f{};
  f.lfHeight = -30;
  f.lfWeight = 700;
  std::strcpy(f.lfFaceName, "Courier New Condensed");
  other_->GetObj(LKVTemplate)->LogFont = f;
  Add(lkkRULER, {0, 0, 50, 0});
  RoundTrip(64);
  ASSERT_EQ(other_->GetObjectCount(), 1);
  const TLKVObject& r = *other_->GetObj(other_->GetObjectAt(0));
  ASSERT_TRUE(r.LogFont.has_value());
  EXPECT_EQ(r.LogFont->lfHeight, 12);
  EXPECT_EQ(r.LogFont->lfWeight, 700);
  char face[32] = "Arial";
  EXPECT_EQ(std::memcmp(r.LogFont->lfFaceName, face, 32), 0);
}

// Rows a version does not carry take the values the format gives them, not
// the reading view's template: a template rich in every field must not show
// through in an old record.
TEST_F(VectFile, AbsentRowsTakeTheFormatsValuesNotTheTemplates) {
  TLKVObject& tpl = *other_->GetObj(LKVTemplate);
  tpl.Text = "template text";
  TLKLogFont f{};
  f.lfHeight = 33;
  tpl.LogFont = f;
  tpl.MemoCharIndex = {1, 1, 1};
  tpl.MemoCharInfos = {TLKCharInfo{}};
  tpl.HasMemoCharInfos = true;
  tpl.CurvePoints = {{1, 2}, {3, 4}};
  tpl.CurveCharRot = 20;
  tpl.PolyPoints = {{1, 1}, {5, 5}};
  tpl.PolyBox = TRect{1, 2, 3, 4};
  tpl.PolylineClosed = true;
  tpl.FontLocked = false;
  tpl.BitmapBorder = tpl.BoxHighLight = tpl.MemoHasBitmap = true;
  tpl.TextEditable = false;
  tpl.MemoMarginLeft = 1;
  tpl.MemoMarginTop = 2;
  tpl.MemoMarginRight = 3;
  tpl.MemoMarginBottom = 4;
  tpl.SoftShadow->Enabled = true;
  tpl.SoftShadow->Radius = 9;
  tpl.SoftShadow->OffsetX = 7;
  tpl.SoftShadow->OffsetY = 8;
  tpl.Transparency = 100;
  tpl.UserData = std::malloc(2);
  tpl.UserDataLength = 2;
  Add(lkkBOX, {1, 2, 3, 4});
  Add(lkkPOLYLINE, {0, 0, 9, 9});
  for (const Integer version : {49, 55}) {
    SCOPED_TRACE(version);
    RoundTrip(version);
    ASSERT_EQ(other_->GetObjectCount(), 2);
    for (Integer i = 0; i < 2; ++i) {
      const TLKVObject& o = *other_->GetObj(other_->GetObjectAt(i));
      EXPECT_EQ(o.UserData, nullptr);
      EXPECT_EQ(o.UserDataLength, 0);
      EXPECT_EQ(o.BitmapIdx, -1);
      EXPECT_FALSE(o.Text.has_value() && !o.Text->empty());
      EXPECT_FALSE(o.LogFont.has_value());
      EXPECT_TRUE(o.MemoCharIndex.empty());
      EXPECT_TRUE(o.MemoCharInfos.empty());
      EXPECT_FALSE(o.HasMemoCharInfos);
      EXPECT_TRUE(o.CurvePoints.empty());
      EXPECT_EQ(o.CurveCharRot, -10);
      EXPECT_TRUE(o.PolyPoints.empty());
      EXPECT_EQ(o.PolyBox, (TRect{0, 0, 0, 0}));
      EXPECT_FALSE(o.PolylineClosed);
      EXPECT_TRUE(o.FontLocked);
      EXPECT_FALSE(o.BitmapBorder);
      EXPECT_FALSE(o.BoxHighLight);
      EXPECT_FALSE(o.MemoHasBitmap);
      EXPECT_TRUE(o.TextEditable);
      EXPECT_EQ(o.MemoMarginLeft, 0);
      EXPECT_EQ(o.MemoMarginTop, 0);
      EXPECT_EQ(o.MemoMarginRight, 0);
      EXPECT_EQ(o.MemoMarginBottom, 0);
      EXPECT_FALSE(o.SoftShadow->Enabled);
      EXPECT_EQ(o.SoftShadow->Radius, 3.0);
      EXPECT_EQ(o.SoftShadow->OffsetX, 2);
      EXPECT_EQ(o.SoftShadow->OffsetY, 2);
      EXPECT_EQ(o.Transparency, 255);
    }
  }
  // Rows of a kind that a record leaves out: a text's curve before version
  // 63, a memo's character index when its flag says there is none.
  v_->RemoveAllObjects();
  TLKVObject text = VectRecord(lkkTEXT, {1, 2, 3, 4});
  text.Text = "t";
  v_->AddVObject(text);
  TLKVObject memo = VectRecord(lkkMEMO, {1, 2, 3, 4});
  memo.Text = "abc";
  v_->AddVObject(memo);
  for (const Integer version : {62, 75}) {
    SCOPED_TRACE(version);
    RoundTrip(version);
    ASSERT_EQ(other_->GetObjectCount(), 2);
    const TLKVObject &t = *other_->GetObj(other_->GetObjectAt(0)), &m = *other_->GetObj(other_->GetObjectAt(1));
    EXPECT_TRUE(t.CurvePoints.empty());
    const std::vector<Integer> index = version == 75 ? std::vector<Integer>{} : std::vector<Integer>{0, 0, 0};
    EXPECT_EQ(m.MemoCharIndex, index);
  }
}

// The writer takes only the versions the reader knows, packs the picture
// table first (no free entries are written), and a load that follows a
// refused one reports no error. A block followed by one byte leaves the
// stream just after the block.
TEST_F(VectFile, WriterVersionsPackedTableAndTheStreamAfterALoad) {
  TMemoryStream none;
  EXPECT_THROW(v_->SaveToStreamLKVVersion(&none, 48), EWriteError);
  EXPECT_THROW(v_->SaveToStreamLKVVersion(&none, 76), EWriteError);
  // The template and "the last object" are no objects to store.
  Add(lkkBOX, {1, 1, 2, 2});
  v_->SaveObj(&none, LKVTemplate);
  v_->SaveObj(&none, LKVLast);
  EXPECT_EQ(none.GetSize(), 0);
  v_->RemoveAllObjects();
  auto a = VectPicture(4, 4, 10), b = VectPicture(5, 5, 20);
  const Integer first = Add(lkkBITMAP, {0, 0, 4, 4});
  v_->SetObjBitmap(first, a.get());
  v_->SetObjBitmap(Add(lkkBITMAP, {0, 0, 5, 5}), b.get());
  v_->RemoveObject(first);
  v_->SetScale(0.1);  // no zero byte in its low half
  TMemoryStream s;
  v_->SaveToStreamLKV(&s);
  const std::vector<Byte> block = VectBytes(s);
  EXPECT_EQ(LKGetLE32(&block[16]), 2u);  // the template's entry and the one in use
  s.WriteBuffer("!", 1);

  std::vector<Byte> bad = block;
  bad[0] = 'X';
  TMemoryStream m;
  m.WriteBuffer(bad.data(), static_cast<Int64>(bad.size()));
  m.SetPosition(0);
  EXPECT_FALSE(other_->LoadFromStreamLKV(&m));
  EXPECT_FALSE(other_->GetLastLKVError().empty());
  s.SetPosition(0);
  ASSERT_TRUE(other_->LoadFromStreamLKV(&s));
  EXPECT_TRUE(other_->GetLastLKVError().empty());
  EXPECT_EQ(s.GetPosition(), static_cast<Int64>(block.size()));
  ASSERT_EQ(other_->GetObjectCount(), 1);
  EXPECT_EQ(other_->GetObjBitmap(other_->GetObjectAt(0))->GetWidth(), 5);
  EXPECT_EQ(other_->GetScale(), 0.1);
}


// The object section cut or changed at one place, each refused with the
// error that names what is wrong there: a count or length one past what the
// section holds is refused on the count itself (before anything is sized to
// it), one that takes exactly what is left is read and the next row finds
// nothing.
TEST_F(VectFile, DamagedRecordsAreRefusedWithTheirOwnError) {
  TLumerakVect src;
  TLKVObject box = VectRecord(lkkBOX, {1, 2, 3, 4});
  box.Name = "BOXNAME";
  const Integer hbox = src.AddVObject(box);
  TLKVObject& stored = *src.GetObj(hbox);
  stored.UserData = std::malloc(7);
  std::memcpy(stored.UserData, "USRDATA", 7);
  stored.UserDataLength = 7;
  TLKVObject text = Rich(lkkTEXT, 1);
  text.Text = "CURVETEXT";
  src.AddVObject(text);
  TLKVObject poly = Rich(lkkPOLYLINE, 2);
  poly.Name = "POLYNAME";
  src.AddVObject(poly);
  TLKVObject memo = Rich(lkkMEMO, 3);
  const std::string memoText(100, 'm');
  memo.Text = memoText;
  memo.MemoCharIndex.assign(100, 1);
  src.AddVObject(memo);
  TLKVObject group;
  group.Kind = lkkNONE;
  group.Name = "GROUPNAME";
  src.AddVObject(group);
  // A long memo last, so that a count one past what is left is far past
  // what a slightly different item length would allow.
  TLKVObject tail = Rich(lkkMEMO, 4);
  tail.Text = std::string(90000, 'z');
  tail.MemoCharIndex.clear();
  src.AddVObject(tail);
  const std::vector<Byte> r = RecordsOf(src);
  const std::string bytes(r.begin(), r.end());
  const auto at = [&](const std::string& What) {
    const std::size_t p = bytes.find(What);
    EXPECT_NE(p, std::string::npos) << What;
    return p;
  };
  // The rows: each length or count, and the bytes of the section after it.
  const std::size_t nameAt = at("BOXNAME") - 4, dataAt = at("USRDATA") - 4;
  const std::size_t fontLen = 1 + 5 * 4 + 8 + 32;
  const std::size_t curveAt = at("CURVETEXT") + 9 + fontLen;
  const std::size_t polyAt = at("POLYNAME") + 8 + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 1 + 4 + 1;
  const std::size_t indexAt = at(memoText) + memoText.size() + fontLen + 1, stylesAt = indexAt + 400;
  const std::size_t groupAt = at("GROUPNAME") + 9 + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 1 + 4;
  ASSERT_EQ(LKGetLE32(&r[nameAt]), 7u);
  ASSERT_EQ(LKGetLE32(&r[dataAt]), 7u);
  ASSERT_EQ(LKGetLE32(&r[curveAt]), 3u);
  ASSERT_EQ(LKGetLE32(&r[polyAt]), 3u);
  ASSERT_EQ(LKGetLE32(&r[stylesAt]), 2u);
  ASSERT_EQ(LKGetLE32(&r[groupAt]), 0u);
  const auto left = [&](std::size_t At) { return static_cast<Cardinal>(r.size() - At - 4); };

  struct Case {
    const char* Why;
    std::size_t At;  // where the section is changed, or cut when Value is absent
    std::optional<Cardinal> Value;
    std::string Error;     // how the refusal's message ends
    Cardinal Records = 0;  // a cut section's count: up to the record cut
  };
  const Cardinal records = static_cast<Cardinal>((r.size() - 4) / 34);
  // The refusal of a count: its end names the row and the count.
  const auto count = [](const char* What, Cardinal N) {
    return std::string("gives ") + What + " a count of " + std::to_string(N) + " that it does not hold";
  };
  const auto countPast = [&](const char* What, std::size_t At, Cardinal ItemLen) {
    const Cardinal n = left(At) / ItemLen + 1;
    return Case{What, At, n, count(What, n)};
  };
  const Case cases[] = {
      {"the object list", 0, records + 1, count("the object list", records + 1)},
      {"object list of every byte", 0, records, "ends inside an object record"},
      {"an object name", nameAt, left(nameAt) + 1, count("an object name", left(nameAt) + 1)},
      {"name of every byte", nameAt, left(nameAt), "ends inside an object record"},
      {"user data one past the bytes", dataAt, left(dataAt) + 1, "gives a user data length it does not hold"},
      {"user data of every byte", dataAt, left(dataAt), "ends inside an object record"},
      {"cut inside the user data length", dataAt + 2, std::nullopt, "ends inside an object's user data", 1},
      {"cut inside a text's font", curveAt - 10, std::nullopt, "ends inside a font record", 2},
      countPast("a text curve", curveAt, 16),
      countPast("a polyline", polyAt, 8),
      {"cut at the memo's index flag", indexAt - 1, std::nullopt, "ends inside a memo", 4},
      {"cut inside the memo's character index", indexAt + 399, std::nullopt, "ends inside a memo's character index", 4},
      {"cut after the memo's character index", indexAt + 400, std::nullopt, "ends inside a memo's character styles", 4},
      countPast("a memo's character styles", stylesAt, 280),
      countPast("a group", groupAt, 34),
      {"group of every byte", groupAt, left(groupAt) / 34, "ends inside an object record"},
      // The last record's last fixed rows: no record after it finds the cut.
      {"cut in the last record's last row", r.size() - 1, std::nullopt, "ends inside an object record", 6},
      {"cut in the last record's margins", r.size() - 12, std::nullopt, "ends inside an object record", 6},
  };
  for (const Case& c : cases) {
    std::vector<Byte> bad = r;
    if (c.Value) {
      LKPutLE32(&bad[c.At], *c.Value);
    } else {
      bad.resize(c.At);
      LKPutLE32(&bad[0], c.Records);
    }
    ExpectRefused(Block(75, bad), c.Why);
    const std::string& e = other_->GetLastLKVError();
    EXPECT_TRUE(e.size() >= c.Error.size() && e.compare(e.size() - c.Error.size(), c.Error.size(), c.Error) == 0)
        << c.Why << ": " << e;
  }
}

// A picture the output cannot take is refused as the picture it is, at
// every version's picture form (BMP, PNG with a separate alpha block, PNG),
// cut in its header or its pixels.
TEST_F(VectFile, APictureTheOutputCannotTakeIsRefusedAsSuch) {
  auto pic = VectPicture(40, 30, 10, true);
  v_->SetObjBitmap(Add(lkkBITMAP, {0, 0, 40, 30}), pic.get());
  for (Integer version : {50, 58, 75})
    for (Integer limit : {40, 80, 300}) {
      SCOPED_TRACE(::testing::Message() << "version " << version << ", " << limit << " bytes");
      codeckit::TCappedStream s(limit);
      try {
        v_->SaveToStreamLKVVersion(&s, version);
        ADD_FAILURE() << "stored";
      } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "A picture of the vector objects could not be stored");
      }
    }
}

// A value that is no number where drawing needs a number is refused, and so
// the view's objects stay: each of a text curve point's two coordinates,
// each of an arc's two angles and each of a memo's four margins.
TEST_F(VectFile, ValuesThatAreNoNumbersAreRefused) {
  const double nan = std::nan("");
  struct Case {
    const char* Why;
    TLKVObjectKind Kind;
    std::function<void(TLKVObject&)> Make;
    std::string Error;  // how the refusal's message ends
  };
  const std::string curve = "gives a text curve a point that is not a number",
                    arc = "gives an arc an angle that is not a number",
                    margin = "gives a memo a margin that is not a number";
  const Case cases[] = {
      {"a curve point's x", lkkTEXT, [&](TLKVObject& o) { o.CurvePoints = {{1, 2}, {nan, 4}}; }, curve},
      {"a curve point's y", lkkTEXT, [&](TLKVObject& o) { o.CurvePoints = {{1, 2}, {3, nan}}; }, curve},
      {"an arc's first angle", lkkARC, [&](TLKVObject& o) { o.ArcStartingAngle = nan; }, arc},
      {"an arc's last angle", lkkARC, [&](TLKVObject& o) { o.ArcEndingAngle = nan; }, arc},
      {"a memo's left margin", lkkMEMO, [&](TLKVObject& o) { o.MemoMarginLeft = nan; }, margin},
      {"a memo's top margin", lkkMEMO, [&](TLKVObject& o) { o.MemoMarginTop = nan; }, margin},
      {"a memo's right margin", lkkMEMO, [&](TLKVObject& o) { o.MemoMarginRight = nan; }, margin},
      {"a memo's bottom margin", lkkMEMO, [&](TLKVObject& o) { o.MemoMarginBottom = nan; }, margin},
  };
  for (const Case& c : cases) {
    TLumerakVect src;
    TLKVObject o = VectRecord(c.Kind, {5, 6, 7, 8});
    o.Text = "t";
    c.Make(o);
    src.AddVObject(o);
    TMemoryStream s;
    src.SaveToStreamLKV(&s);
    ExpectRefused(VectBytes(s), c.Why);
    const std::string& e = other_->GetLastLKVError();
    EXPECT_TRUE(e.size() >= c.Error.size() && e.compare(e.size() - c.Error.size(), c.Error.size(), c.Error) == 0)
        << c.Why << ": " << e;
  }
}

// The allocation limit for one scope.
struct AllocationLimit {
  explicit AllocationLimit(Int64 Bytes) { LKSetAllocationLimit(Bytes); }
  ~AllocationLimit() { LKSetAllocationLimit(0); }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// The block of one picture object at Version (its picture's entry after the
// template's, at byte 28).
std::vector<Byte> OnePictureBlock(Integer Version, Integer W = 4, Integer H = 300) {
  TLumerakVect src;
  auto pic = VectPicture(W, H, 10, true);
  src.SetObjBitmap(src.AddVObject(VectRecord(lkkBITMAP, {0, 0, W, H})), pic.get());
  TMemoryStream s;
  src.SaveToStreamLKVVersion(&s, Version);
  std::vector<Byte> b = VectBytes(s);
  EXPECT_EQ(LKGetLE32(&b[16]), 2u);  // the template's entry and the picture's
  EXPECT_EQ(LKGetLE32(&b[24]), 1u);
  return b;
}

// The header, the picture table and the pictures cut or changed at one
// place, each refused with the error that names what is wrong there. A
// picture's header is looked at for its sides only when it is one: with
// the allocation limit below any picture (Low), a damaged header must fail
// as a damaged picture, not as one too large.
TEST_F(VectFile, DamagedPictureTablesAreRefusedWithTheirOwnError) {
  const std::vector<Byte> bmp = OnePictureBlock(50), png = OnePictureBlock(75), alpha = OnePictureBlock(58);
  ASSERT_EQ(bmp[28], 'B');
  const std::size_t bmpEnd = 28 + LKGetLE32(&bmp[30]);
  ASSERT_EQ(std::memcmp(&png[28 + 12], "IHDR", 4), 0);
  const std::size_t pngOnlyEnd = std::string(png.begin(), png.end()).find("IEND") + 8;
  const std::string alphaBytes(alpha.begin(), alpha.end());
  const std::size_t pngEnd = alphaBytes.find("IEND") + 8, alphaAt = pngEnd + 4;
  ASSERT_LT(alphaAt, alpha.size());
  const std::size_t alphaEnd = alphaAt + LKGetLE32(&alpha[pngEnd]);
  const Cardinal alphaLeft = static_cast<Cardinal>(alpha.size() - alphaAt);
  // The alpha rows of the 4 x 300 picture, one byte short.
  std::vector<Byte> shortRows(std::size_t(4) * 300 - 1, 255);
  uLongf shortLen = compressBound(static_cast<uLong>(shortRows.size()));
  std::vector<Byte> shortBlock(shortLen);
  ASSERT_EQ(compress2(shortBlock.data(), &shortLen, shortRows.data(), static_cast<uLong>(shortRows.size()), 9), Z_OK);
  shortBlock.resize(shortLen);
  // A table of eight entries without pictures and nothing after it.
  std::vector<Byte> table(png.begin(), png.begin() + 16);
  PutI32(table, 8);
  for (int i = 0; i < 8; ++i) PutI32(table, -1);
  // An object section stating a million records, its check value damaged.
  std::vector<Byte> million;
  PutI32(million, 1000000);
  std::vector<Byte> peek = Block(75, million);
  peek.back() ^= 0xFF;
  // The same behind a table of 25000 empty entries: the section's place in
  // the stream is no part of what it may state.
  std::vector<Byte> longTable(peek.begin(), peek.begin() + 16);
  PutI32(longTable, 25000);
  for (int i = 0; i < 25000; ++i) PutI32(longTable, -1);
  {
    std::vector<Byte> fifty;
    PutI32(fifty, 50000);
    const std::vector<Byte> b = Block(75, fifty);
    longTable.insert(longTable.end(), b.begin() + 20, b.end());
    longTable.back() ^= 0xFF;
  }
  // Pictures one pixel wide or high are asked of the limit too.
  const std::vector<Byte> narrow = OnePictureBlock(75, 1, 300), flat = OnePictureBlock(75, 300, 1);

  using TDamage = std::function<void(std::vector<Byte>&)>;
  const auto cut = [](std::size_t At) { return TDamage([At](std::vector<Byte>& B) { B.resize(At); }); };
  const auto put = [](std::size_t At, Integer V) {
    return TDamage([At, V](std::vector<Byte>& B) { LKPutLE32(&B[At], static_cast<Cardinal>(V)); });
  };
  const auto byte = [](std::size_t At, Byte V) { return TDamage([At, V](std::vector<Byte>& B) { B[At] = V; }); };
  struct Case {
    const char* Why;
    const std::vector<Byte>& Block;
    TDamage Damage;
    bool Low;
    const char* Error;
  };
  const char* notBmp = "is not a BMP file of the size it gives";
  const char* unread = "A picture of the vector object stream could not be read";
  const char* noSection = "ends inside its object section";
  const char* alphaLength = "gives an alpha channel length it does not hold";
  const char* alphaDamaged = "The alpha channel of a vector picture is damaged";
  const Case cases[] = {
      {"a third entry cut after the picture", png,
       [&](std::vector<Byte>& B) {
         LKPutLE32(&B[16], 3);
         B.resize(pngOnlyEnd + 2);
       },
       false, "ends inside its picture table"},
      {"BMP one byte short", bmp, cut(bmpEnd - 1), false, notBmp},
      {"cut after the BMP", bmp, cut(bmpEnd), false, noSection},
      {"BMP magic's first letter", bmp, byte(28, 'X'), true, notBmp},
      {"BMP magic's second letter", bmp, byte(29, 'X'), true, notBmp},
      {"cut 25 bytes into the BMP", bmp, cut(28 + 25), true, notBmp},
      {"BMP stating 25 bytes", bmp, put(30, 25), false, notBmp},
      {"BMP stating 26 bytes", bmp, put(30, 26), false, unread},
      {"PNG cut after its sides", png, cut(28 + 24), true, "past the allocation limit"},
      {"PNG cut inside its height", png, cut(28 + 23), true, unread},
      {"PNG header chunk misnamed", png, byte(28 + 15, 'r'), true, unread},
      {"PNG stating no width", png, put(28 + 16, 0), false, unread},
      {"PNG stating no height", png, put(28 + 20, 0), false, unread},
      {"one pixel wide", narrow, TDamage([](std::vector<Byte>&) {}), true, "past the allocation limit"},
      {"one pixel high", flat, TDamage([](std::vector<Byte>&) {}), true, "past the allocation limit"},
      {"alpha length cut", alpha, cut(pngEnd + 2), false, "ends inside an alpha channel"},
      {"alpha length negative", alpha, put(pngEnd, -1), false, alphaLength},
      {"alpha length one past the stream", alpha, put(pngEnd, Integer(alphaLeft + 1)), false, alphaLength},
      {"alpha length 0", alpha, put(pngEnd, 0), false, alphaDamaged},
      {"cut after the alpha block", alpha, cut(alphaEnd), false, noSection},
      {"alpha check value", alpha, [&](std::vector<Byte>& B) { B[alphaEnd - 1] ^= 1; }, false, alphaDamaged},
      {"alpha rows one byte short", alpha,
       [&](std::vector<Byte>& B) {
         std::vector<Byte> rest(B.begin() + static_cast<std::ptrdiff_t>(alphaEnd), B.end());
         B.resize(pngEnd);
         PutI32(B, static_cast<Integer>(shortBlock.size()));
         B.insert(B.end(), shortBlock.begin(), shortBlock.end());
         B.insert(B.end(), rest.begin(), rest.end());
       },
       false, alphaDamaged},
      {"picture count of every byte", table, TDamage([](std::vector<Byte>&) {}), false, noSection},
      {"picture count one past the bytes", table, put(16, 9), false, "gives a picture count of 9"},
      {"a million records, check value damaged", peek, TDamage([](std::vector<Byte>&) {}), false,
       "holds more records than its coded size can"},
      {"fifty thousand records behind a long table, check value damaged", longTable,
       TDamage([](std::vector<Byte>&) {}), false, "holds more records than its coded size can"},
  };
  for (const Case& c : cases) {
    std::vector<Byte> bad = c.Block;
    c.Damage(bad);
    {
      AllocationLimit limit(c.Low ? 64 : 0);
      ExpectRefused(bad, c.Why);
    }
    EXPECT_NE(other_->GetLastLKVError().find(c.Error), std::string::npos)
        << c.Why << ": " << other_->GetLastLKVError();
  }
}


// A section may state as many records as its budget allows, a few thousand
// and one for each byte it codes to: exactly that many are read, one more
// is refused on the count.
TEST_F(VectFile, ASectionHoldsAsManyRecordsAsItsCodedSizeAllows) {
  TLumerakVect one;
  one.AddVObject(VectRecord(lkkBOX, {1, 2, 3, 4}));
  std::vector<Byte> rec = RecordsOf(one);
  rec.erase(rec.begin(), rec.begin() + 4);
  // N records under a count of Count.
  const auto section = [&](Integer N, Integer Count) {
    std::vector<Byte> r;
    PutI32(r, Count);
    r.reserve(r.size() + rec.size() * static_cast<std::size_t>(N));
    for (Integer i = 0; i < N; ++i) r.insert(r.end(), rec.begin(), rec.end());
    return Block(75, r);
  };
  const auto budget = [](const std::vector<Byte>& B) { return Integer(4096 + B.size() - 20); };
  // The count that is the budget of its own section: a few rounds come near
  // it, the coded size moving less than the count, and it lies among the
  // counts close by.
  Integer guess = 4096;
  for (int i = 0; i < 8; ++i) guess = budget(section(guess, guess));
  Integer n = guess - 20;
  while (n < guess + 20 && n != budget(section(n, n))) ++n;
  ASSERT_EQ(n, budget(section(n, n)));
  const std::vector<Byte> exact = section(n, n);
  TMemoryStream m;
  m.WriteBuffer(exact.data(), static_cast<Int64>(exact.size()));
  m.SetPosition(0);
  ASSERT_TRUE(other_->LoadFromStreamLKV(&m)) << other_->GetLastLKVError();
  EXPECT_EQ(other_->GetObjectCount(), n);
  // The same records stated as one more, the coded size the same.
  const std::vector<Byte> over = section(n, n + 1);
  ASSERT_EQ(budget(over), n);
  // Followed by other bytes, as in a combined stream, the block is judged by
  // its own section: refused all the same.
  std::vector<Byte> followed = over;
  followed.resize(over.size() + 100000, 0x55);
  for (const std::vector<Byte>* b : {&over, static_cast<const std::vector<Byte>*>(&followed)}) {
    ExpectRefused(*b, b == &over ? "one record past the budget" : "the same, followed by other bytes");
    EXPECT_EQ(other_->GetLastLKVError(), "The vector object section holds more records than its coded size can");
  }
  // A group's members spend the same budget as the list's records: the
  // list's one group and its members taking it exactly are read, one member
  // more is refused on the group's count before any member is read.
  const std::vector<Byte> group = GroupRecord();
  const auto grouped = [&](Integer N, Integer Count) {
    std::vector<Byte> r;
    PutI32(r, 1);
    r.insert(r.end(), group.begin(), group.end());
    LKPutLE32(&r[r.size() - 5], static_cast<Cardinal>(Count));  // the group's count
    for (Integer i = 0; i < N; ++i) r.insert(r.end(), rec.begin(), rec.end());
    return Block(75, r);
  };
  Integer g = n - 20;
  while (g < n + 200 && g + 1 != budget(grouped(g, g))) ++g;
  ASSERT_EQ(g + 1, budget(grouped(g, g)));
  const std::vector<Byte> members = grouped(g, g);
  TMemoryStream gm;
  gm.WriteBuffer(members.data(), static_cast<Int64>(members.size()));
  gm.SetPosition(0);
  ASSERT_TRUE(other_->LoadFromStreamLKV(&gm)) << other_->GetLastLKVError();
  const std::vector<Byte> memberOver = grouped(g, g + 1);
  ASSERT_EQ(budget(memberOver), g + 1);
  ExpectRefused(memberOver, "a group's member past the budget");
  EXPECT_EQ(other_->GetLastLKVError(), "The vector object section holds more records than its coded size can");
}

// Each picture is asked of the allocation limit together with the pictures
// read before it, at four bytes a pixel (the picture and its alpha): a
// limit of exactly their bytes reads them, one byte less refuses the last.
// PNG and BMP entries (version 51 the first of PNG), pictures wide, tall
// and wide again.
TEST_F(VectFile, PicturesFitALimitOfExactlyTheirBytes) {
  auto wide = VectPicture(40, 10, 10), tall = VectPicture(10, 40, 20), again = VectPicture(40, 10, 30);
  v_->SetObjBitmap(Add(lkkBITMAP, {0, 0, 40, 10}), wide.get());
  v_->SetObjBitmap(Add(lkkBITMAP, {0, 0, 10, 40}), tall.get());
  v_->SetObjBitmap(Add(lkkBITMAP, {0, 0, 40, 10}), again.get());
  const Int64 both = 2 * LKPictureBytes(40, 10, 32) + LKPictureBytes(10, 40, 32);
  for (const Integer version : {TLumerakVect::LKVVER, 51, 50})
    for (const Int64 limit : {both, both - 1}) {
      SCOPED_TRACE(::testing::Message() << "version " << version << ", limit " << limit);
      TMemoryStream s;
      v_->SaveToStreamLKVVersion(&s, version);
      const std::vector<Byte> b = VectBytes(s);
      AllocationLimit gate(limit);
      if (limit < both) {
        ExpectRefused(b, "one byte short");
        EXPECT_NE(other_->GetLastLKVError().find("allocation limit"), std::string::npos)
            << other_->GetLastLKVError();
        continue;
      }
      s.SetPosition(0);
      ASSERT_TRUE(other_->LoadFromStreamLKV(&s)) << other_->GetLastLKVError();
      ASSERT_EQ(other_->GetObjectCount(), 3);
      EXPECT_EQ(other_->GetObjBitmap(other_->GetObjectAt(1))->GetWidth(), 10);
    }
}


// The clipboard block follows every object that shows a picture (a picture
// object, a memo with one) with it: its own, else the template's, else a
// single pixel, so the block always reads back. Members of a group carry
// none and take no picture index of the view they are pasted into. A paste
// that neither adds nor removes anything keeps no undo snapshot.
TEST_F(VectFile, ClipboardBlockCarriesAPictureForEveryObjectThatShowsOne) {
  auto memoPic = VectPicture(5, 3, 40), tplPic = VectPicture(2, 6, 80);
  TLKVObject memo = Rich(lkkMEMO, 1);
  memo.MemoHasBitmap = true;
  const Integer hm = v_->AddVObject(memo);
  v_->SetObjBitmap(hm, memoPic.get());
  const Integer hb = Add(lkkBITMAP, {0, 0, 9, 9});  // without a picture
  Add(lkkBOX, {1, 1, 4, 4});
  const Integer plain = v_->AddVObject(Rich(lkkMEMO, 2));  // a memo without a picture
  for (const bool templatePicture : {false, true}) {
    SCOPED_TRACE(templatePicture ? "the template has a picture" : "no picture anywhere");
    v_->SetObjBitmap(LKVTemplate, templatePicture ? tplPic.get() : nullptr);
    v_->UnSelAllObjects();
    // The memo without a picture last in the view, first in the block.
    v_->AddSelObject(plain);
    for (Integer i = 0; i < 3; ++i) v_->AddSelObject(v_->GetObjectAt(i));
    const std::vector<Byte> block = v_->SelectedObjectsBlock();
    other_->RemoveAllObjects();
    ASSERT_TRUE(other_->PasteObjectsBlock(block, 0, 0));
    ASSERT_EQ(other_->GetObjectCount(), 4);
    EXPECT_EQ(other_->GetObjBitmap(other_->GetObjectAt(0)), nullptr);
    other_->RemoveObject(other_->GetObjectAt(0));
    TLKBitmap* m = other_->GetObjBitmap(other_->GetObjectAt(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetWidth(), 5);
    EXPECT_EQ(m->GetPixels_lk24RGB(4, 2), memoPic->GetPixels_lk24RGB(4, 2));
    TLKBitmap* b = other_->GetObjBitmap(other_->GetObjectAt(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), templatePicture ? 2 : 1);
    EXPECT_EQ(b->GetHeight(), templatePicture ? 6 : 1);
    EXPECT_EQ(other_->GetObjBitmap(other_->GetObjectAt(2)), nullptr);
  }
  (void)hb;

  // A group in a group holding a picture object whose index names the
  // first picture of the view pasted into.
  std::vector<Byte> block;
  PutI32(block, 1);
  for (int i = 0; i < 2; ++i) {
    std::vector<Byte> group = GroupRecord();
    LKPutLE32(&group[group.size() - 5], 1);
    block.insert(block.end(), group.begin(), group.end());
  }
  TLumerakVect p;
  const Integer hp = p.AddVObject(VectRecord(lkkBITMAP, {0, 0, 5, 5}));
  p.GetObj(hp)->BitmapIdx = 1;
  const std::vector<Byte> memberRecord = RecordsOf(p);
  p.GetObj(hp)->BitmapIdx = -1;
  block.insert(block.end(), memberRecord.begin() + 4, memberRecord.end());
  other_->RemoveAllObjects();
  auto own = VectPicture(3, 3, 1);
  other_->SetObjBitmap(other_->AddVObject(VectRecord(lkkBITMAP, {0, 0, 3, 3})), own.get());
  ASSERT_NE(other_->GetObjBitmapIdx(other_->GetObjectAt(0)), -1);
  ASSERT_TRUE(other_->PasteObjectsBlock(block, 0, 0));
  ASSERT_EQ(other_->GetObjectCount(), 2);
  EXPECT_EQ(other_->GetObjBitmap(other_->GetObjectAt(1)), nullptr);
  EXPECT_EQ(other_->GetObjBitmapIdx(other_->GetObjectAt(1)), -1);

  // Undo snapshots: an empty paste over no selection keeps none, over a
  // selection one, as does a paste that adds objects.
  other_->ObjAutoUndo = true;
  other_->SetObjUndoLimit(5);
  other_->UnSelAllObjects();
  ASSERT_TRUE(other_->PasteObjectsBlock({0, 0, 0, 0}, 0, 0));
  EXPECT_EQ(other_->GetObjUndoCount(), 0);
  other_->AddSelObject(other_->GetObjectAt(0));
  ASSERT_TRUE(other_->PasteObjectsBlock({0, 0, 0, 0}, 0, 0));
  EXPECT_EQ(other_->GetObjUndoCount(), 1);
  ASSERT_TRUE(other_->PasteObjectsBlock(block, 0, 0));
  EXPECT_EQ(other_->GetObjUndoCount(), 2);
  other_->ObjAutoUndo = false;
}

}  // namespace
