// The scanner and camera object over scripted devices (a manager whose
// devices record every call and answer from a script), over cameras given
// as scripted storage, and over SANE's test device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "acquisition/imscan.h"
#include "acquisition/lktwsane.h"
#include "acquisition/lkwia.h"
#include "acquisition/lkwiasystem.h"
#include "codecs/jpeg/jpegfilt.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/threads.h"
#include "platform/treeview.h"
#include "tests/acquisition/wia_kit.h"
#include "tests/common/file_kit.h"

namespace {

const bool kWiaConfigured = [] {
  setenv("SANE_CONFIG_DIR", LUMERAK_TESTS_DIR "/acquisition/sane", 0);
  return true;
}();

using namespace wiakit;

// One page a scripted item sends: its format and bytes.
struct TPage {
  TLKGuid Format;
  std::vector<Byte> Data;
};

// A raw callback message of a script: message, length, bytes.
struct TRaw {
  Integer Message;
  Integer Length;
  std::vector<Byte> Bytes;
};

class TFakeItem : public TLKWiaDeviceItem {
 public:
  TFakeItem(std::shared_ptr<TLog> Log, String Name, Cardinal Flags) : Log(std::move(Log)), Name(std::move(Name)), Flags(Flags) {
    Props[WIA_IPA_ITEM_NAME] = this->Name;
  }
  bool GetItemType(Cardinal& F) override {
    F = Flags;
    return TypeKnown;
  }
  bool EnumChildItems(std::vector<std::shared_ptr<TLKWiaDeviceItem>>& C) override {
    C.assign(Kids.begin(), Kids.end());
    return true;
  }
  bool ReadProperty(Cardinal Id, TLKWiaVariant& V) override {
    auto It = Props.find(Id);
    if (It == Props.end()) return false;
    V = It->second;
    return true;
  }
  bool WriteProperty(Cardinal Id, const TLKWiaVariant& V) override {
    std::string T = std::holds_alternative<TLKGuid>(V) ? "guid " + std::get<TLKGuid>(V).ToText()
                    : std::holds_alternative<Integer>(V) ? "int " + std::to_string(std::get<Integer>(V))
                    : std::holds_alternative<String>(V) ? "text " + std::get<String>(V)
                                                        : "other";
    Log->push_back(Name + " write " + std::to_string(Id) + " " + T);
    if (Id == WIA_IPA_TYMED && RefuseMultiPage && V == TLKWiaVariant(TYMED_MULTIPAGE_CALLBACK)) return false;
    Props[Id] = V;
    return true;
  }
  bool GetPropertyAttributes(Cardinal Id, Cardinal& F, TLKWiaVariant& V) override {
    auto It = Attributes.find(Id);
    if (It == Attributes.end()) return false;
    F = It->second.first;
    V = It->second.second;
    return true;
  }
  bool DeviceCommand(const TLKGuid& Cmd, std::shared_ptr<TLKWiaDeviceItem>& New) override {
    Log->push_back(Name + (Cmd == WIA_CMD_TAKE_PICTURE ? " take-picture" : Cmd == WIA_CMD_SYNCHRONIZE ? " synchronize" : " command"));
    if (Cmd == WIA_CMD_TAKE_PICTURE && OnTakePicture) return OnTakePicture(New);
    if (Cmd == WIA_CMD_SYNCHRONIZE && OnSynchronize) OnSynchronize();
    return false;
  }
  bool DeleteItem() override {
    Log->push_back(Name + " delete");
    Flags |= WiaItemTypeDeleted;
    return true;
  }
  bool CanTransfer() override { return (Flags & WiaItemTypeImage) != 0; }
  Integer GetBandedData(const TLKWiaBandedData& R) override {
    Log->push_back(Name + " transfer");
    if (!Raw.empty()) {
      for (const TRaw& M : Raw)
        if (R(M.Message, 0, 50, 0, M.Length, M.Bytes.empty() ? nullptr : M.Bytes.data()) != LK_S_OK) return LK_S_FALSE;
      return LK_S_OK;
    }
    for (size_t p = 0; p < Pages.size(); ++p) {
      TLKWiaDataHeader H;
      H.guidFormatID = Pages[p].Format;
      if (R(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof H, reinterpret_cast<const Byte*>(&H)) != LK_S_OK) return LK_S_FALSE;
      const auto& D = Pages[p].Data;
      for (size_t At = 0; At < D.size(); At += 100) {
        const size_t N = std::min<size_t>(100, D.size() - At);
        if (R(IT_MSG_DATA, 0, Integer((p * 100 + (At + N) * 100 / D.size()) / Pages.size()), Integer(At), Integer(N),
              D.data() + At) != LK_S_OK)
          return LK_S_FALSE;
      }
      if (R(p + 1 < Pages.size() ? IT_MSG_NEW_PAGE : IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr) != LK_S_OK)
        return LK_S_FALSE;
    }
    return LK_S_OK;
  }

  std::shared_ptr<TLog> Log;
  String Name;
  Cardinal Flags;
  std::map<Cardinal, TLKWiaVariant> Props;
  std::map<Cardinal, std::pair<Cardinal, TLKWiaVariant>> Attributes;
  std::vector<std::shared_ptr<TFakeItem>> Kids;
  std::vector<TPage> Pages;
  std::vector<TRaw> Raw;
  bool RefuseMultiPage = false;
  bool TypeKnown = true;  // whether the item tells its type
  std::function<bool(std::shared_ptr<TLKWiaDeviceItem>&)> OnTakePicture;
  std::function<void()> OnSynchronize;
};


// A 4x3 picture with distinct pixels, as top-down RGB rows.
std::vector<Byte> Pattern(Byte Seed) {
  std::vector<Byte> P(4 * 3 * 3);
  for (size_t i = 0; i < P.size(); ++i) P[i] = Byte(Seed + i * 7);
  return P;
}

// The pixel (red, green, blue) of a 24-bit bitmap.
std::array<Byte, 3> PixelRgb(TLKBitmap& B, int x, int y) {
  const Byte* Row = static_cast<const Byte*>(B.GetScanLine(y));
  return {Row[x * 3 + 2], Row[x * 3 + 1], Row[x * 3]};
}

void ExpectPattern(TLKBitmap& B, Byte Seed) {
  ASSERT_EQ(B.GetWidth(), 4);
  ASSERT_EQ(B.GetHeight(), 3);
  const auto P = Pattern(Seed);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const size_t i = size_t(y * 4 + x) * 3;
      EXPECT_EQ(PixelRgb(B, x, y), (std::array<Byte, 3>{P[i], P[i + 1], P[i + 2]})) << x << "," << y;
    }
}

TPage BitmapPage(Byte Seed, Integer Dpi = 150) {
  return {WiaImgFmt_MEMORYBMP, LKWiaMakeMemoryBitmap(4, 3, 3, Dpi, Pattern(Seed))};
}


// A scanner: root with one image item "Scan".
struct TScanner {
  std::shared_ptr<TFakeManager> M = std::make_shared<TFakeManager>();
  std::shared_ptr<TFakeItem> Root, Scan;
  TScanner() {
    Root = std::make_shared<TFakeItem>(M->Log, "root", WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice);
    Scan = std::make_shared<TFakeItem>(M->Log, "scan", WiaItemTypeImage | WiaItemTypeFile);
    Root->Kids.push_back(Scan);
    TLKWiaDeviceProperties D;
    D.Id = "dev0";
    D.Name = "Flatbed";
    M->Devices.push_back(D);
    M->Roots["dev0"] = Root;
  }
};

}  // namespace

// A memory bitmap is made only of a positive size, one or three channels
// and rows holding every pixel; anything else gives no bytes at all.
TEST(Wia, MemoryBitmapsOnlyOfWholeRows) {
  struct {
    Integer Width, Height, Channels;
    size_t RowBytes;
    bool Made;
  } const Cases[] = {
      {3, 2, 3, 18, true},  {3, 2, 1, 6, true},  {1, 1, 1, 1, true},  {2, 3, 3, 18, true},
      {3, 2, 3, 17, false},  // one byte short
      {3, 2, 1, 5, false},   {0, 2, 1, 6, false}, {-1, 2, 1, 6, false}, {3, 0, 1, 6, false},
      {3, -1, 1, 6, false},  {3, 2, 2, 12, false}, {3, 2, 0, 6, false}, {3, 2, 4, 24, false},
  };
  for (const auto& C : Cases) {
    const std::vector<Byte> Dib = LKWiaMakeMemoryBitmap(C.Width, C.Height, C.Channels, 150,
                                                         std::vector<Byte>(C.RowBytes, 0x40));
    EXPECT_EQ(!Dib.empty(), C.Made) << C.Width << "x" << C.Height << "x" << C.Channels << ", " << C.RowBytes;
  }
}

TEST(Wia, WithoutTheServiceEverythingAnswersEmpty) {
  TManagerScope Scope(nullptr);
  TLKWia W(nullptr);
  EXPECT_FALSE(W.Available());
  EXPECT_FALSE(W.Transfer(nullptr, false));
  EXPECT_FALSE(W.GetLastError().empty());
  EXPECT_EQ(W.GetDevicesInfoCount(), 0);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(W.GetDeviceProperty(WIA_DIP_DEV_NAME)));
}

TEST(Wia, KindsAndCaptions) {
  TLKWiaItem Item;
  auto Log = std::make_shared<TLog>();
  auto Fake = std::make_shared<TFakeItem>(Log, "Camera", WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice);
  Item.ItemInterface = Fake;
  Item.Kinds = WiaItemTypeToSet(WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice | 0x20000);
  // The pass-through kind and the mask add no word.
  EXPECT_TRUE(Item.Kinds.Contains(witTwainCapabilityPassThrough));
  EXPECT_TRUE(Item.Kinds.Contains(witMask));
  EXPECT_FALSE(Item.Kinds.Contains(witFree));
  EXPECT_EQ(WiaItemCaption(&Item, true), "Camera (  Folder Root Device )");
  EXPECT_EQ(WiaItemCaption(&Item, false), "Camera");
  EXPECT_TRUE(WiaItemTypeToSet(WiaItemTypeRemoved).Contains(witRemoved));
  Item.Kinds = WiaItemTypeToSet(WiaItemTypeImage | WiaItemTypeRemoved);
  EXPECT_EQ(WiaItemCaption(&Item, true), "Camera (  Image Removed )");
}

TEST(Wia, ConnectingListsTheTreeAndPropertiesKeepTheirShape) {
  TScanner S;
  TManagerScope Scope(S.M);
  TLKWia W(nullptr);
  // Counting devices connects to the first one on the way.
  EXPECT_EQ(W.GetDevicesInfoCount(), 1);
  ASSERT_NE(W.GetRoot(), nullptr);
  EXPECT_EQ(std::count(S.M->Log->begin(), S.M->Log->end(), "create dev0"), 1);
  ASSERT_EQ(W.GetRoot()->SubItems.size(), 1u);
  EXPECT_TRUE(W.GetRoot()->SubItems[0]->Kinds.Contains(witImage));
  EXPECT_EQ(W.GetDevicesInfo(0)->DeviceType, lkwScanner);
  EXPECT_EQ(W.GetDevicesInfo(1), nullptr);

  struct {
    TLKWiaVariant Value;
    std::string Logged;
  } Rows[] = {
      {String("{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}"), "guid {B96B3CAE-0728-11D3-9D7B-0000F81EF32E}"},
      {String("B96B3CAE-0728-11D3-9D7B-0000F81EF32E"), "text B96B3CAE-0728-11D3-9D7B-0000F81EF32E"},
      // Of an identifier's length and digits, but not braced, or with a
      // dash out of place: written as the text it is.
      {String("(B96B3CAE-0728-11D3-9D7B-0000F81EF32E}"), "text (B96B3CAE-0728-11D3-9D7B-0000F81EF32E}"},
      {String("{B96B3CAE-0728-11D3-9D7B-0000F81EF32E)"), "text {B96B3CAE-0728-11D3-9D7B-0000F81EF32E)"},
      {String("{B96B3CAE0-728-11D3-9D7B-0000F81EF32E}"), "text {B96B3CAE0-728-11D3-9D7B-0000F81EF32E}"},
      {String("{B96B3CAE-0728-11D3-9D7B0-000F81EF32E}"), "text {B96B3CAE-0728-11D3-9D7B0-000F81EF32E}"},
      {Integer(300), "int 300"},
  };
  for (const auto& R : Rows) {
    S.M->Log->clear();
    EXPECT_TRUE(W.SetItemProperty(WIA_IPS_XRES, R.Value, nullptr));
    ASSERT_FALSE(S.M->Log->empty());
    EXPECT_EQ(S.M->Log->back(), "scan write 6147 " + R.Logged);
  }
  // An identifier reads back as its braced text.
  W.SetItemProperty(WIA_IPA_FORMAT, String("{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}"), nullptr);
  EXPECT_EQ(std::get<String>(W.GetItemProperty(WIA_IPA_FORMAT, nullptr)), "{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}");

  // Allowed values: a list that claims more values than it holds is held
  // to what is there; a range fills its four values.
  S.Scan->Attributes[1] = {WIA_PROP_READ | WIA_PROP_LIST, std::vector<Integer>{10, 150, 75, 150, 300}};
  S.Scan->Attributes[2] = {WIA_PROP_RANGE | WIA_PROP_CACHEABLE, std::vector<Integer>{50, 100, 1200, 25}};
  TLKWiaAttrib A;
  std::unique_ptr<TLKWiaValues> V;
  W.GetItemPropertyAttrib(1, nullptr, A, V);
  EXPECT_TRUE(A.Contains(lkwaList) && A.Contains(lkwaRead) && !A.Contains(lkwaWrite));
  EXPECT_EQ(V->Count, 3);
  EXPECT_EQ(std::get<Integer>(V->GetValues(2)), 300);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(V->GetValues(3)));
  W.GetItemPropertyAttrib(2, nullptr, A, V);
  EXPECT_TRUE(A.Contains(lkwaRange) && A.Contains(lkwaCacheable));
  EXPECT_EQ(std::get<Integer>(V->RangeMin), 50);
  EXPECT_EQ(std::get<Integer>(V->Nominal), 100);
  EXPECT_EQ(std::get<Integer>(V->RangeMax), 1200);
  EXPECT_EQ(std::get<Integer>(V->RangeStep), 25);
  W.GetItemPropertyAttrib(99, nullptr, A, V);
  ASSERT_NE(V, nullptr);
  EXPECT_TRUE(A.Empty());
}

// The device list is read again on request, leaving out devices whose
// properties cannot be read and kept when the enumeration cannot start; an
// item's children are read with their kinds, folders recursively; the
// tree-changed event reaches its handler.
TEST(Wia, FillDevicesFillItemChildrenAndTreeUpdates) {
  TScanner S;
  TLKWiaDeviceProperties Hidden, Camera;
  Hidden.Id = "dev1";
  Hidden.Readable = false;
  Camera.Id = "cam";
  Camera.Name = "Camera";
  Camera.Type = 0x00020000;
  Camera.PortName = "usb:001";
  S.M->Devices.push_back(Hidden);
  S.M->Devices.push_back(Camera);
  TManagerScope Scope(S.M);
  TLKWia W(nullptr);
  W.FillDevices();
  ASSERT_NE(W.GetDevicesInfo(1), nullptr);
  EXPECT_EQ(W.GetDevicesInfo(2), nullptr);
  EXPECT_EQ(W.GetDevicesInfo(0)->Name, "Flatbed");
  EXPECT_EQ(W.GetDevicesInfo(1)->DeviceID, "cam");
  EXPECT_EQ(W.GetDevicesInfo(1)->DeviceType, lkwDigitalCamera);
  EXPECT_EQ(W.GetDevicesInfo(1)->PortName, "usb:001");
  S.M->Devices.pop_back();
  W.FillDevices();  // read again, not kept from before
  EXPECT_EQ(W.GetDevicesInfo(1), nullptr);
  S.M->EnumFails = true;
  W.FillDevices();  // the list stays when the enumeration cannot start
  EXPECT_NE(W.GetDevicesInfo(0), nullptr);

  auto Folder = std::make_shared<TFakeItem>(S.M->Log, "folder", WiaItemTypeFolder);
  Folder->Kids.push_back(std::make_shared<TFakeItem>(S.M->Log, "deep", WiaItemTypeImage | WiaItemTypeFile));
  S.Root->Kids.push_back(Folder);
  TLKWiaItem Item;
  Item.ItemInterface = S.Root;
  W.FillItemChildren(&Item);
  EXPECT_TRUE(Item.Kinds.Contains(witRoot));
  ASSERT_EQ(Item.SubItems.size(), 2u);
  EXPECT_TRUE(Item.SubItems[0]->Kinds.Contains(witImage));
  EXPECT_TRUE(Item.SubItems[0]->SubItems.empty());
  EXPECT_TRUE(Item.SubItems[1]->Kinds.Contains(witFolder));
  ASSERT_EQ(Item.SubItems[1]->SubItems.size(), 1u);
  EXPECT_TRUE(Item.SubItems[1]->SubItems[0]->Kinds.Contains(witImage));

  W.DoItemsTreeUpdated();  // without a handler: nothing
  int Changes = 0;
  W.OnTreeChanged = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &W);
    ++Changes;
  };
  W.DoItemsTreeUpdated();
  EXPECT_EQ(Changes, 1);
}

// The scanner, installed, and a component that transfers its pages into
// B as bitmaps.
struct TBitmapScan {
  TScanner S;
  TManagerScope Scope{S.M};
  TLumerakIO IO{nullptr};
  TLKWia W{&IO};
  TLKBitmap B;
  explicit TBitmapScan(TPage Page) {
    S.Scan->Pages = {std::move(Page)};
    W.TargetBitmap = &B;
    W.ImageFormat = lktfBitmap;
  }
};

TEST(Wia, ScannerTransferAsksForAPictureThenTakesTheImageItem) {
  TBitmapScan T(BitmapPage(10, 200));
  auto& [S, Scope, IO, W, B] = T;
  ASSERT_TRUE(W.CaptureOnTransfer);
  ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
  ExpectPattern(B, 10);
  const TLog Want = {"root take-picture", "scan write 4108 int 128",
                     "scan write 4106 guid " + WiaImgFmt_MEMORYBMP.ToText(), "scan transfer"};
  TLog Got(S.M->Log->end() - 4, S.M->Log->end());
  EXPECT_EQ(Got, Want);
  EXPECT_EQ(W.PageInfo.DPIX, 200);
  EXPECT_EQ(IO.GetIOParams()->DPIX, 200);
  EXPECT_EQ(IO.GetIOParams()->WIDTH, 4);
}

// The dump of the last page is replaced whole or not at all: one that
// cannot be written (a full disk) leaves the one before, and the page still
// arrives.
TEST(Wia, ADumpThatCannotBeWrittenKeepsTheLastOne) {
  filekit::TempDir dir("lkwiadump");
  TBitmapScan T(BitmapPage(10));
  auto& [S, Scope, IO, W, B] = T;
  W.DumpFileName = dir / "page.dump";
  ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
  const filekit::Bytes first = filekit::LoadFile(W.DumpFileName);
  ASSERT_EQ(first.size(), S.Scan->Pages[0].Data.size());
  S.Scan->Pages = {BitmapPage(90)};
  {
    LKSetAllocationLimit(Int64{1} << 30);  // not the file-size limit below
    filekit::FileSizeLimit full(20);
    EXPECT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
  }
  LKSetAllocationLimit(0);
  ExpectPattern(B, 90);
  EXPECT_EQ(filekit::LoadFile(W.DumpFileName), first);
  EXPECT_EQ(dir.Files(), 1u);
  // A page that cannot be read is dumped all the same, down to one byte.
  TLKWiaDataHeader H;
  H.guidFormatID = WiaImgFmt_JPEG;
  S.Scan->Raw = {{IT_MSG_DATA_HEADER, Integer(sizeof H),
                  std::vector<Byte>(reinterpret_cast<const Byte*>(&H), reinterpret_cast<const Byte*>(&H) + sizeof H)},
                 {IT_MSG_DATA, 1, {0x5A}},
                 {IT_MSG_TERMINATION, 0, {}}};
  EXPECT_FALSE(W.Transfer(nullptr, false));
  EXPECT_EQ(filekit::LoadFile(W.DumpFileName), filekit::Bytes{0x5A});
}

TEST(Wia, MultiPageTransferDecodesEachPageFromItsOwnData) {
  TScanner S;
  S.Scan->Pages = {BitmapPage(10), BitmapPage(90), BitmapPage(170)};
  TManagerScope Scope(S.M);
  TLKWia W(nullptr);
  std::vector<Byte> Seeds = {10, 90, 170};
  size_t Page = 0;
  TIOParamsVals Record;
  W.OnPage = [&](TLKBitmap* B, TObject*& Params) {
    ASSERT_LT(Page, Seeds.size());
    ExpectPattern(*B, Seeds[Page++]);
    Params = &Record;
  };
  ASSERT_TRUE(W.Transfer(nullptr, true));
  EXPECT_EQ(Page, 3u);
  EXPECT_EQ(Record.WIDTH, 4);
  EXPECT_NE(std::find(S.M->Log->begin(), S.M->Log->end(), "scan write 4108 int 512"), S.M->Log->end());

  // A device that refuses multi-page transfers is asked for a single one.
  S.Scan->RefuseMultiPage = true;
  S.M->Log->clear();
  Page = 0;
  ASSERT_TRUE(W.Transfer(nullptr, true));
  EXPECT_NE(std::find(S.M->Log->begin(), S.M->Log->end(), "scan write 4108 int 128"), S.M->Log->end());
}

TEST(Wia, ProgressAnsweringFalseStopsAfterThePagesDelivered) {
  TScanner S;
  S.Scan->Pages = {BitmapPage(10), BitmapPage(90)};
  TManagerScope Scope(S.M);
  TLKWia W(nullptr);
  int Pages = 0;
  W.OnPage = [&](TLKBitmap*, TObject*&) { ++Pages; };
  W.OnTransferProgress = [&](Integer) { return Pages == 0; };
  EXPECT_FALSE(W.Transfer(nullptr, true));
  EXPECT_EQ(Pages, 1);
  EXPECT_EQ(W.GetLastError(), "the transfer was stopped");
}

// A device tree that never ends is cut at its bounds: a folder answering
// itself as its child gives 64 levels below the root, a folder of more
// items than any device holds gives 100000 of them.
TEST(Wia, EndlessTreesAreCutAtTheirBounds) {
  {
    TScanner S;
    auto Loop = std::make_shared<TFakeItem>(S.M->Log, "loop", WiaItemTypeFolder);
    Loop->Kids = {Loop};
    S.Root->Kids = {Loop};
    {
      TManagerScope Scope(S.M);
      TLKWia W(nullptr);
      ASSERT_TRUE(W.ConnectTo(0));
      int Levels = 0;
      for (TLKWiaItem* I = W.GetRoot(); !I->SubItems.empty(); I = I->SubItems[0].get()) ++Levels;
      EXPECT_EQ(Levels, 64);
    }
    Loop->Kids.clear();  // the item holds itself no longer
  }
  TScanner S;
  S.Root->Kids.assign(100001, S.Scan);
  TManagerScope Scope(S.M);
  TLKWia W(nullptr);
  ASSERT_TRUE(W.ConnectTo(0));
  EXPECT_EQ(W.GetRoot()->SubItems.size(), 100000u);
}

TEST(Wia, HostileDevicesGiveAClearErrorAndNoPage) {
  TLKWiaDataHeader H;
  H.guidFormatID = WiaImgFmt_MEMORYBMP;
  const std::vector<Byte> HeaderBytes(reinterpret_cast<const Byte*>(&H), reinterpret_cast<const Byte*>(&H) + sizeof H);
  const auto Good = BitmapPage(10).Data;
  TLKWiaDataHeader J;
  J.guidFormatID = WiaImgFmt_JPEG;
  const std::vector<Byte> JpegHeader(reinterpret_cast<const Byte*>(&J), reinterpret_cast<const Byte*>(&J) + sizeof J);
  struct {
    const char* Fault;
    std::vector<TRaw> Script;
  } Rows[] = {
      // a band with a negative length
      {"impossible length", {{IT_MSG_DATA_HEADER, 28, HeaderBytes}, {IT_MSG_DATA, -5, {1}}, {IT_MSG_TERMINATION, 0, {}}}},
      // a header shorter than 28 bytes
      {"short data header", {{IT_MSG_DATA_HEADER, 10, std::vector<Byte>(10)}, {IT_MSG_TERMINATION, 0, {}}}},
      // a memory bitmap cut in half
      {"could not be read",
       {{IT_MSG_DATA_HEADER, 28, HeaderBytes},
        {IT_MSG_DATA, Integer(Good.size() / 2), std::vector<Byte>(Good.begin(), Good.begin() + Good.size() / 2)},
        {IT_MSG_TERMINATION, 0, {}}}},
      // a JPEG page holding noise
      {"could not be read",
       {{IT_MSG_DATA_HEADER, 28, JpegHeader}, {IT_MSG_DATA, 64, std::vector<Byte>(64, 0x5A)}, {IT_MSG_TERMINATION, 0, {}}}},
      // a transfer that ends without a page
      {"no picture", {{IT_MSG_TERMINATION, 0, {}}}},
      // a header without its bytes
      {"short data header", {{IT_MSG_DATA_HEADER, 28, {}}, {IT_MSG_TERMINATION, 0, {}}}},
      // a band of one byte without its bytes
      {"impossible length", {{IT_MSG_DATA_HEADER, 28, HeaderBytes}, {IT_MSG_DATA, 1, {}}, {IT_MSG_TERMINATION, 0, {}}}},
  };
  for (const auto& R : Rows) {
    TScanner S;
    S.Scan->Raw = R.Script;
    TManagerScope Scope(S.M);
    TLKWia W(nullptr);
    int Pages = 0;
    W.OnPage = [&](TLKBitmap*, TObject*&) { ++Pages; };
    EXPECT_FALSE(W.Transfer(nullptr, false)) << R.Fault;
    EXPECT_EQ(Pages, 0) << R.Fault;
    EXPECT_NE(W.GetLastError().find(R.Fault), String::npos) << W.GetLastError();
  }

  // More data than one picture may take stops the device; a page of just
  // that much, sent with empty bands between, arrives.
  TScanner S;
  S.Scan->Pages = {BitmapPage(10)};
  TManagerScope Scope(S.M);
  LKSetAllocationLimit(50);
  TLKWia W(nullptr);
  EXPECT_FALSE(W.Transfer(nullptr, false));
  LKSetAllocationLimit(0);
  EXPECT_NE(W.GetLastError().find("more data"), String::npos);
  S.Scan->Raw = {{IT_MSG_DATA_HEADER, 28, HeaderBytes},
                 {IT_MSG_DATA, 0, {}},
                 {IT_MSG_DATA, Integer(Good.size()), Good},
                 {IT_MSG_DATA, 0, {}},
                 {IT_MSG_TERMINATION, 0, {}}};
  TLKBitmap B;
  W.TargetBitmap = &B;
  LKSetAllocationLimit(Int64(Good.size()));
  EXPECT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
  LKSetAllocationLimit(0);
  ExpectPattern(B, 10);
}

TEST(Wia, TheComponentKeepsItsPictureWhenATransferFails) {
  TScanner S;
  S.Scan->Raw = {{IT_MSG_DATA_HEADER, 28, std::vector<Byte>(28, 0)}, {IT_MSG_TERMINATION, 0, {}}};
  TManagerScope Scope(S.M);
  TLumerakIO IO(nullptr);
  IO.GetLKBitmap()->Allocate(2, 2, lk24RGB);
  EXPECT_FALSE(IO.Acquire(lkaWIA));
  EXPECT_TRUE(IO.GetAborted());
  EXPECT_NE(IO.GetAbortReason().find("format"), String::npos) << IO.GetAbortReason();
  EXPECT_EQ(IO.GetLKBitmap()->GetWidth(), 2);

  S.Scan->Raw.clear();
  S.Scan->Pages = {BitmapPage(30, 300)};
  ASSERT_TRUE(IO.Acquire(lkaWIA)) << IO.GetAbortReason();
  EXPECT_FALSE(IO.GetAborted());
  ExpectPattern(*IO.GetLKBitmap(), 30);
  EXPECT_EQ(IO.GetIOParams()->DPIX, 300);
}

namespace wia_test {

TRGB Colour(Byte R, Byte G, Byte B) { return TRGB{B, G, R}; }

// A memory bitmap of 4 x 2 pixels the way a device may send one: an info
// header of HeaderSize bytes, the bit-field masks (inside a longer header,
// after a 40-byte one), Palette, then Rows (top-down, packed) stored
// bottom-up and padded to 4 bytes.
struct TDib {
  Cardinal HeaderSize = 40;
  Integer Bits = 24;
  Cardinal Compression = 0;
  Cardinal Used = 0;
  std::vector<Cardinal> Masks;
  std::vector<TRGB> Palette;
  std::vector<std::vector<Byte>> Rows;
  Integer DpiX = 72, DpiY = 72;

  std::vector<Byte> Bytes() const {
    std::vector<Byte> Out(HeaderSize, 0);
    auto Put32 = [](std::vector<Byte>& B, size_t At, Cardinal V) {
      for (int k = 0; k < 4; ++k) B[At + size_t(k)] = Byte(V >> (8 * k));
    };
    Put32(Out, 0, HeaderSize);
    Put32(Out, 4, 4);
    Put32(Out, 8, Cardinal(Rows.size()));
    Out[12] = 1;
    Out[14] = Byte(Bits);
    Put32(Out, 16, Compression);
    Put32(Out, 24, Cardinal(DpiX * 39.3701 + 0.5));
    Put32(Out, 28, Cardinal(DpiY * 39.3701 + 0.5));
    Put32(Out, 32, Used);
    for (size_t k = 0; k < Masks.size(); ++k) {
      if (HeaderSize == 40) Out.resize(Out.size() + 4);
      Put32(Out, HeaderSize == 40 ? Out.size() - 4 : 40 + 4 * k, Masks[k]);
    }
    for (const TRGB& C : Palette) Out.insert(Out.end(), {C.b, C.g, C.r, 0});
    for (size_t y = Rows.size(); y-- > 0;) {
      std::vector<Byte> Row = Rows[y];
      Row.resize((Row.size() + 3) / 4 * 4, 0);
      Out.insert(Out.end(), Row.begin(), Row.end());
    }
    return Out;
  }
};

}  // namespace wia_test

// A memory bitmap is a BMP file without its file header: the header put
// back must point at the rows after whatever palette and masks the info
// header announces, for every depth and header a device may send.
TEST(Wia, MemoryBitmapsOfEveryShapeDecode) {
  using wia_test::Colour;
  std::vector<TRGB> Grey256;
  for (int i = 0; i < 256; ++i) Grey256.push_back(Colour(Byte(i ^ 0x55), Byte(255 - i), Byte(i)));
  const TRGB Red = Colour(255, 0, 0), Green = Colour(0, 255, 0), Blue = Colour(0, 0, 255),
             White = Colour(255, 255, 255), Black = Colour(0, 0, 0);
  struct {
    const char* What;
    wia_test::TDib Dib;
    std::vector<TRGB> Want;  // the eight pixels, row by row
  } const Rows[] = {
      {"8 bits, a palette of 256 implied by a count of 0",
       {40, 8, 0, 0, {}, Grey256, {{1, 2, 3, 4}, {250, 251, 252, 253}}},
       {Grey256[1], Grey256[2], Grey256[3], Grey256[4], Grey256[250], Grey256[251], Grey256[252], Grey256[253]}},
      {"8 bits, a count past 256 held to 256",
       {40, 8, 0, 300, {}, Grey256, {{1, 2, 3, 4}, {250, 251, 252, 253}}},
       {Grey256[1], Grey256[2], Grey256[3], Grey256[4], Grey256[250], Grey256[251], Grey256[252], Grey256[253]}},
      {"4 bits, three colours stated",
       {40, 4, 0, 3, {}, {Red, Green, Blue}, {{0x01, 0x22}, {0x21, 0x00}}},
       {Red, Green, Blue, Blue, Blue, Green, Red, Red}},
      {"1 bit, two colours implied",
       {40, 1, 0, 0, {}, {Red, Blue}, {{0xA0}, {0x50}}},
       {Blue, Red, Blue, Red, Red, Blue, Red, Blue}},
      {"32 bits, masks after a 40-byte header",
       {40, 32, 3, 0, {0x000000FF, 0x0000FF00, 0x00FF0000}, {},
        {{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0}, {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0}}},
       {Red, Green, Blue, White, Black, Red, Black, Blue}},
      {"16 bits, masks inside a 108-byte header",
       {108, 16, 3, 0, {0xF800, 0x07E0, 0x001F}, {},
        {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, {0, 0, 0x00, 0xF8, 0, 0, 0x1F, 0x00}}},
       {Red, Green, Blue, White, Black, Red, Black, Blue}},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.What);
    const std::vector<Byte> Data = R.Dib.Bytes();
    TLKBitmap B;
    TIOParamsVals P;
    String Why;
    ASSERT_TRUE(LKWiaDecodePage(WiaImgFmt_MEMORYBMP, Data.data(), Int64(Data.size()), &B, P, Why)) << Why;
    ASSERT_EQ(B.GetWidth(), 4);
    ASSERT_EQ(B.GetHeight(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const TRGB Got = B.GetPixels(x, y), Want = R.Want[size_t(y * 4 + x)];
        EXPECT_TRUE(Got == Want) << x << "," << y << ": " << int(Got.r) << " " << int(Got.g) << " " << int(Got.b);
      }
  }

  // Blocks that cannot hold their header are refused before the BMP reader
  // sees them; a whole header without rows is the reader's to refuse.
  std::vector<Byte> Plain = wia_test::TDib{40, 24, 0, 0, {}, {}, {std::vector<Byte>(12, 9)}}.Bytes();
  auto WithHeaderSize = [&](Cardinal Size) {
    std::vector<Byte> D = Plain;
    D[0] = Byte(Size), D[1] = Byte(Size >> 8);
    return D;
  };
  struct {
    const char* What;
    std::vector<Byte> Data;
    const char* Why;  // what the reason says; nullptr: not the header
  } const Bad[] = {
      {"39 bytes", std::vector<Byte>(Plain.begin(), Plain.begin() + 39), "shorter than its header"},
      {"a header of 12 bytes", WithHeaderSize(12), "broken header"},
      {"a header of 39 bytes", WithHeaderSize(39), "broken header"},
      {"a header longer than the block", WithHeaderSize(Cardinal(Plain.size() + 1)), "broken header"},
      {"a header and no rows", std::vector<Byte>(Plain.begin(), Plain.begin() + 40), nullptr},
  };
  for (const auto& R : Bad) {
    SCOPED_TRACE(R.What);
    TLKBitmap B;
    TIOParamsVals P;
    String Why;
    EXPECT_FALSE(LKWiaDecodePage(WiaImgFmt_MEMORYBMP, R.Data.data(), Int64(R.Data.size()), &B, P, Why));
    if (R.Why) EXPECT_NE(Why.find(R.Why), String::npos) << Why;
    else EXPECT_EQ(Why.find("header"), String::npos) << Why;
  }
}

// A bitmap page gives the component its size, depth and both resolutions,
// and leaves its other parameters as they were; the last page's resolution
// is kept in PageInfo.
TEST(Wia, ABitmapPageGivesTheComponentItsSizeDepthAndResolution) {
  wia_test::TDib Dib{40, 4, 0, 2, {}, {wia_test::Colour(0, 0, 0), wia_test::Colour(9, 9, 9)}, {{0x01, 0x01}, {0x10, 0x10}}};
  Dib.DpiX = 200;
  Dib.DpiY = 100;
  TBitmapScan T({WiaImgFmt_MEMORYBMP, Dib.Bytes()});
  auto& [S, Scope, IO, W, B] = T;
  IO.GetIOParams()->JPEG_COLORSPACE = ioJPEG_GRAYLEV;
  IO.GetIOParams()->HEIGHT = 77;
  ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
  const TIOParamsVals& P = *IO.GetIOParams();
  EXPECT_EQ(P.DPIX, 200);
  EXPECT_EQ(P.DPIY, 100);
  EXPECT_EQ(P.BITSPERSAMPLE, 4);
  EXPECT_EQ(P.SAMPLESPERPIXEL, 1);
  EXPECT_EQ(P.WIDTH, 4);
  EXPECT_EQ(P.HEIGHT, 2);
  EXPECT_EQ(P.JPEG_COLORSPACE, ioJPEG_GRAYLEV);
  EXPECT_EQ(W.PageInfo.DPIX, 200);
  EXPECT_EQ(W.PageInfo.DPIY, 100);
}

// Only the three device events of the tree are stored and reach
// OnTreeChanged; any other event is ignored.
TEST(Wia, OnlyTheTreeEventsAreStoredAndTold) {
  TScanner S;
  TManagerScope Scope(S.M);
  TLKWia W(nullptr);
  ASSERT_TRUE(S.M->Sink);
  int Changes = 0;
  W.OnTreeChanged = [&](TObject*) { ++Changes; };
  TLKGuid Other = WIA_EVENT_ITEM_CREATED;
  Other.Bytes[0] ^= 1;
  S.M->Sink(Other);
  CheckSynchronize();
  EXPECT_EQ(W.GetLatestEvent(), lkeNone);
  EXPECT_EQ(Changes, 0);
  const std::pair<TLKGuid, TLKWiaEvent> Known[] = {{WIA_EVENT_TREE_UPDATED, lkeTreeUpdated},
                                                    {WIA_EVENT_ITEM_CREATED, lkeItemCreated},
                                                    {WIA_EVENT_ITEM_DELETED, lkeItemDeleted}};
  for (const auto& [Event, Kind] : Known) {
    S.M->Sink(Event);
    EXPECT_EQ(W.GetLatestEvent(), Kind);
  }
  CheckSynchronize();
  EXPECT_EQ(Changes, 3);
}

// Taking a picture on a scripted device: the item the command returns is
// transferred (a scanner's or any device's), a camera's new item is found
// in the tree again once its event has come, and only a camera's captured
// picture is deleted, and only when asked.
TEST(Wia, TakingAPictureTransfersTheNewItem) {
  for (const bool TypeKnown : {true, false}) {
    // A device without image items whose command returns a new one (taken
    // whether it tells its type or not).
    SCOPED_TRACE(TypeKnown ? "type known" : "type unknown");
    TScanner S;
    S.Root->Kids.clear();
    auto New = std::make_shared<TFakeItem>(S.M->Log, "new", WiaItemTypeImage | WiaItemTypeFile);
    New->TypeKnown = TypeKnown;
    New->Pages = {BitmapPage(60)};
    S.Root->OnTakePicture = [&](std::shared_ptr<TLKWiaDeviceItem>& Out) {
      Out = New;
      return true;
    };
    TManagerScope Scope(S.M);
    TLKWia W(nullptr);
    W.DeleteCapturedPicture = true;  // a scanner's picture is never deleted
    TLKBitmap B;
    W.TargetBitmap = &B;
    ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
    ExpectPattern(B, 60);
    EXPECT_NE(std::find(S.M->Log->begin(), S.M->Log->end(), "new write 4108 int 128"), S.M->Log->end());
    EXPECT_EQ(std::find(S.M->Log->begin(), S.M->Log->end(), "new delete"), S.M->Log->end());
  }
  for (const bool Delete : {false, true}) {
    // A camera whose command returns nothing: its event tells that the new
    // picture is there (at once, or at the first synchronising request,
    // an event from before not counting), and the last image item of the
    // tree is taken.
    SCOPED_TRACE(Delete ? "deleted" : "kept");
    TScanner S;
    S.M->Devices[0].Type = 0x00020000;
    S.Scan->Pages = {BitmapPage(10)};
    auto New = std::make_shared<TFakeItem>(S.M->Log, "new", WiaItemTypeImage | WiaItemTypeFile);
    New->Pages = {BitmapPage(120)};
    S.Root->OnTakePicture = [&](std::shared_ptr<TLKWiaDeviceItem>&) {
      S.Root->Kids.push_back(New);
      if (!Delete) S.M->Sink(WIA_EVENT_ITEM_CREATED);
      return true;
    };
    S.Root->OnSynchronize = [&] { S.M->Sink(WIA_EVENT_ITEM_CREATED); };
    TManagerScope Scope(S.M);
    TLKWia W(nullptr);
    ASSERT_TRUE(W.ConnectTo(0));
    S.M->Sink(WIA_EVENT_TREE_UPDATED);  // an event of before
    W.CaptureOnTransfer = true;
    W.DeleteCapturedPicture = Delete;
    TLKBitmap B;
    W.TargetBitmap = &B;
    ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
    ExpectPattern(B, 120);
    EXPECT_EQ(std::count(S.M->Log->begin(), S.M->Log->end(), "root synchronize"), Delete ? 1 : 0);
    EXPECT_EQ(std::count(S.M->Log->begin(), S.M->Log->end(), "new delete"), Delete ? 1 : 0);
    CheckSynchronize();
  }
  {
    // Nothing to transfer after the command, or an item that cannot
    // transfer: a clear error.
    TScanner S;
    S.Root->Kids.clear();
    auto Folder = std::make_shared<TFakeItem>(S.M->Log, "folder", WiaItemTypeFolder);
    bool GiveFolder = false;
    S.Root->OnTakePicture = [&](std::shared_ptr<TLKWiaDeviceItem>& Out) {
      if (GiveFolder) Out = Folder;
      return GiveFolder;
    };
    TManagerScope Scope(S.M);
    TLKWia W(nullptr);
    EXPECT_FALSE(W.Transfer(nullptr, false));
    EXPECT_EQ(W.GetLastError(), "the device has no picture to transfer");
    W.CaptureOnTransfer = false;  // and none is taken
    EXPECT_FALSE(W.Transfer(nullptr, false));
    EXPECT_EQ(W.GetLastError(), "the device has no picture to transfer");
    EXPECT_EQ(std::count(S.M->Log->begin(), S.M->Log->end(), "root take-picture"), 1);
    W.CaptureOnTransfer = true;
    GiveFolder = true;
    EXPECT_FALSE(W.Transfer(nullptr, false));
    EXPECT_EQ(W.GetLastError(), "the item cannot transfer data");
  }
  {
    // A manager that lists no device.
    auto M = std::make_shared<TFakeManager>();
    TManagerScope Scope(M);
    TLKWia W(nullptr);
    EXPECT_FALSE(W.Transfer(nullptr, false));
    EXPECT_EQ(W.GetLastError(), "no scanner or camera could be opened");
  }
}

// The format asked of the item: a bitmap, a JPEG, or the device's own (no
// request); a transfer without taking a picture still sets the medium; a
// success after a failure leaves no error.
TEST(Wia, TheFormatAndMediumAskedOfTheItem) {
  const struct {
    TLKTransferFormat Format;
    const char* Written;  // nullptr: no format request
  } Rows[] = {{lktfDefault, nullptr},
              {lktfBitmap, "scan write 4106 guid {B96B3CAA-0728-11D3-9D7B-0000F81EF32E}"},
              {lktfJpeg, "scan write 4106 guid {B96B3CAE-0728-11D3-9D7B-0000F81EF32E}"}};
  for (const auto& R : Rows) {
    TScanner S;
    S.Scan->Pages = {BitmapPage(10)};
    TManagerScope Scope(S.M);
    TLKWia W(nullptr);
    W.ImageFormat = R.Format;
    ASSERT_TRUE(W.ConnectTo(0));
    W.CaptureOnTransfer = false;
    S.Scan->Raw = {{IT_MSG_TERMINATION, 0, {}}};  // first a transfer that fails
    EXPECT_FALSE(W.Transfer(nullptr, false));
    S.Scan->Raw.clear();
    S.M->Log->clear();
    ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
    EXPECT_EQ(W.GetLastError(), "");
    const TLog& L = *S.M->Log;
    EXPECT_EQ(std::count(L.begin(), L.end(), "root take-picture"), 0);
    EXPECT_EQ(std::count(L.begin(), L.end(), "scan write 4108 int 128"), 1);
    EXPECT_EQ(std::count_if(L.begin(), L.end(), [](const std::string& E) { return E.rfind("scan write 4106", 0) == 0; }),
              R.Written ? 1 : 0);
    if (R.Written) EXPECT_NE(std::find(L.begin(), L.end(), R.Written), L.end());
  }
}

// ---------------------------------------------------------------------------
// Cameras

TEST(WiaCamera, TreeThumbnailsAndTransfersOfStoredPictures) {
  TCameraRig R;
  TManagerScope Scope(R.M);
  TLumerakIO IO(nullptr);
  TLKWia W(&IO);
  ASSERT_TRUE(W.ConnectTo(0));
  EXPECT_FALSE(W.CaptureOnTransfer);  // a camera transfers what it holds
  ASSERT_EQ(W.GetRoot()->SubItems.size(), 1u);
  TLKWiaItem* Store = W.GetRoot()->SubItems[0].get();
  EXPECT_TRUE(Store->Kinds.Contains(witFolder));
  ASSERT_EQ(Store->SubItems.size(), 2u);
  TLKWiaItem *First = nullptr, *Last = nullptr;
  ASSERT_TRUE(W.GetDefaultItem(First, false));
  ASSERT_TRUE(W.GetDefaultItem(Last, true));
  EXPECT_EQ(WiaItemCaption(First, false), "a.jpg");
  EXPECT_EQ(WiaItemCaption(Last, true), "b.jpg (  Image File )");

  // The preview arrives bottom row first and comes out the right way up.
  TLKBitmap Thumb;
  ASSERT_TRUE(W.GetItemThumbnail(First, &Thumb));
  EXPECT_EQ(Thumb.GetWidth(), 4);
  EXPECT_EQ(Thumb.GetHeight(), 2);
  EXPECT_NEAR(PixelRgb(Thumb, 0, 0)[0], 40, 3);
  // No preview stored: one is made from the picture.
  ASSERT_TRUE(W.GetItemThumbnail(Last, &Thumb));
  EXPECT_EQ(Thumb.GetWidth(), 8);
  EXPECT_EQ(Thumb.GetHeight(), 4);
  EXPECT_NEAR(PixelRgb(Thumb, 0, 0)[0], 120, 3);

  // A JPEG page's whole parameters reach the component.
  TLKBitmap B;
  W.TargetBitmap = &B;
  IO.GetIOParams()->JPEG_COLORSPACE = ioJPEG_GRAYLEV;
  ASSERT_TRUE(W.Transfer(Last, false)) << W.GetLastError();
  EXPECT_EQ(B.GetWidth(), 8);
  EXPECT_NEAR(PixelRgb(B, 3, 2)[1], 120, 3);
  EXPECT_EQ(IO.GetIOParams()->DPIX, 300);
  EXPECT_EQ(IO.GetIOParams()->JPEG_COLORSPACE, ioJPEG_YCbCr);

  TTreeView View(nullptr);
  TTreeNodes& Nodes = *View.GetItems();
  W.FillTreeView(&Nodes, false);
  ASSERT_EQ(Nodes.GetRootCount(), 1);
  TTreeNode* Top = Nodes.GetFirstNode();
  EXPECT_EQ(Top->GetData(), W.GetRoot());
  ASSERT_EQ(Top->GetCount(), 1);
  EXPECT_EQ(Top->GetItem(0)->GetCount(), 2);
}

TEST(WiaCamera, TakingAPictureTransfersAndDeletesTheNewItem) {
  TCameraRig R;
  TManagerScope Scope(R.M);
  TLKWia W(nullptr);
  ASSERT_TRUE(W.ConnectTo(0));
  int Changes = 0;
  W.OnTreeChanged = [&](TObject*) { ++Changes; };
  W.CaptureOnTransfer = true;
  W.DeleteCapturedPicture = true;
  TLKBitmap B;
  W.TargetBitmap = &B;
  ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
  EXPECT_EQ(B.GetWidth(), 16);
  const std::vector<std::string> Want = {"capture", "get /store/new.jpg", "delete /store/new.jpg"};
  EXPECT_EQ(R.Camera->Log, Want);
  EXPECT_NE(W.GetLatestEvent(), lkeNone);
  // The device events reach OnTreeChanged on the main thread.
  CheckSynchronize();
  EXPECT_EQ(Changes, 2);
}

TEST(WiaCamera, AFileThatIsNoPictureIsRefused) {
  TCameraRig R;
  R.Camera->Files["/store"]["a.jpg"].first = std::vector<Byte>(50, 7);
  TManagerScope Scope(R.M);
  TLKWia W(nullptr);
  TLKBitmap B;
  W.TargetBitmap = &B;
  EXPECT_FALSE(W.Transfer(nullptr, false));
  EXPECT_NE(W.GetLastError().find("not a picture"), String::npos) << W.GetLastError();
  // Without a preview of the camera's, none is made of it either.
  R.Camera->Files["/store"]["b.jpg"].first = std::vector<Byte>(50, 7);
  TLKWiaItem* Last = nullptr;
  ASSERT_TRUE(W.GetDefaultItem(Last, true));
  EXPECT_FALSE(W.GetItemThumbnail(Last, &B));
}

// ---------------------------------------------------------------------------
// SANE's test device through the system's manager

namespace {

// The same options for every scan: the test device keeps its options from
// one opening to the next within a process.
void TestDeviceOptions(const char* Source) {
  LKSaneSetExtraOptions({{"test-picture", "Color pattern"},
                         {"hand-scanner", "no"},
                         {"source", Source},
                         {"tl-x", "0"},
                         {"tl-y", "0"},
                         {"br-x", "40"},
                         {"br-y", "30"},
                         {"resolution", "50"},
                         {"mode", "Color"},
                         {"depth", "8"}});
}

// The scanners of the system's manager alone (its cameras would start
// libgphoto2's USB probing, whose drivers keep memory past their unloading).
class TSaneOnly : public TLKWiaManager {
 public:
  bool EnumDevices(std::vector<TLKWiaDeviceProperties>& D) override {
    D.clear();
    LKWiaSaneDevices(D);
    return true;
  }
  std::shared_ptr<TLKWiaDeviceItem> CreateDevice(const String& Id) override {
    return Id.rfind("sane:", 0) == 0 ? LKWiaSaneDevice(Id.substr(5)) : nullptr;
  }
};

}  // namespace

TEST(WiaSane, ScansTheSamePixelsAsTheScannerRoad) {
  TestDeviceOptions("Flatbed");
  TManagerScope Scope(std::make_shared<TSaneOnly>());
  TLKWia W(nullptr);
  ASSERT_GT(W.GetDevicesInfoCount(), 0) << "SANE lists no test device";
  EXPECT_EQ(W.GetDevicesInfo(0)->DeviceType, lkwScanner);
  TLKBitmap Wia;
  W.TargetBitmap = &Wia;
  ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();

  TLKTWainParams Settings(nullptr);
  Settings.ShowSourceDialog = false;
  TLKBitmap Twain;
  TIOParamsVals P;
  TProgressRec Pr;
  ASSERT_TRUE(LKTW_Acquire(&Twain, false, nullptr, Settings, &P, &Pr, Settings.Shared(), nullptr, false));
  ASSERT_EQ(Wia.GetWidth(), Twain.GetWidth());
  ASSERT_EQ(Wia.GetHeight(), Twain.GetHeight());
  ASSERT_EQ(Wia.GetPixelFormat(), lk24RGB);
  for (Integer y = 0; y < Wia.GetHeight(); ++y)
    ASSERT_EQ(std::memcmp(Wia.GetScanLine(y), Twain.GetScanLine(y), size_t(Wia.GetWidth()) * 3), 0) << "row " << y;
  EXPECT_EQ(W.PageInfo.DPIX, 50);
  LKSaneSetExtraOptions({});
}

// The scanner's settings are taken only within what it can do, each on the
// device or on its picture item as it belongs, and read back as written; a
// setting it does not know is neither written nor read.
TEST(WiaSane, SettingsAreTakenWithinTheScannersBounds) {
  TManagerScope Scope(std::make_shared<TSaneOnly>());
  TLKWia W(nullptr);
  ASSERT_TRUE(W.ConnectTo(0)) << "SANE lists no test device";
  const struct {
    bool Device;
    Cardinal Id;
    Integer Value;
    bool Taken;
  } Writes[] = {
      {true, WIA_DPS_PAGES, 0, true},          {true, WIA_DPS_PAGES, 3, true},
      {true, WIA_DPS_PAGES, -1, false},        {false, WIA_IPS_XRES, 100000, true},
      {false, WIA_IPS_XRES, 100001, false},    {false, WIA_IPS_YRES, 0, false},
      {false, WIA_IPS_YRES, 1, true},          {true, WIA_IPS_XRES, 300, false},
      {false, WIA_IPA_DATATYPE, 0, true},      {false, WIA_IPA_DATATYPE, 1, false},
      {false, WIA_IPA_DATATYPE, 2, true},      {false, WIA_IPA_DATATYPE, 3, true},
      {false, WIA_IPA_DATATYPE, 4, false},     {true, WIA_IPA_DATATYPE, 2, false},
      {false, WIA_IPC_THUMB_WIDTH, 1, false},
  };
  const auto Read = [&](bool Device, Cardinal Id) {
    return Device ? W.GetDeviceProperty(Id) : W.GetItemProperty(Id, nullptr);
  };
  for (const auto& K : Writes) {
    SCOPED_TRACE(testing::Message() << (K.Device ? "device " : "item ") << K.Id << " = " << K.Value);
    const TLKWiaVariant Before = Read(K.Device, K.Id);
    EXPECT_EQ(K.Device ? W.SetDeviceProperty(K.Id, K.Value) : W.SetItemProperty(K.Id, K.Value, nullptr), K.Taken);
    EXPECT_TRUE(Read(K.Device, K.Id) == (K.Taken ? TLKWiaVariant(K.Value) : Before));
  }
  // Both resolutions are the one the scanner scans at.
  EXPECT_TRUE(Read(false, WIA_IPS_XRES) == TLKWiaVariant(Integer(1)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(Read(false, WIA_IPC_THUMB_WIDTH)));
  // A number with a fraction is taken as its whole part; a text is no number.
  EXPECT_TRUE(W.SetItemProperty(WIA_IPS_YRES, 150.9, nullptr));
  EXPECT_TRUE(Read(false, WIA_IPS_XRES) == TLKWiaVariant(Integer(150)));
  EXPECT_FALSE(W.SetDeviceProperty(WIA_DPS_PAGES, String("0")));
  EXPECT_TRUE(Read(true, WIA_DPS_PAGES) == TLKWiaVariant(Integer(3)));
}

TEST(WiaSane, TheFeederGivesEveryPageOrTheNumberAsked) {
  TestDeviceOptions("Automatic Document Feeder");
  TManagerScope Scope(std::make_shared<TSaneOnly>());
  TLKWia W(nullptr);
  ASSERT_TRUE(W.ConnectTo(0));
  ASSERT_TRUE(W.SetDeviceProperty(WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER));
  for (Integer Asked : {3, 0}) {
    ASSERT_TRUE(W.SetDeviceProperty(WIA_DPS_PAGES, Asked));
    int Pages = 0;
    W.OnPage = [&](TLKBitmap* B, TObject*&) {
      ++Pages;
      EXPECT_GT(B->GetWidth(), 0);
    };
    ASSERT_TRUE(W.Transfer(nullptr, true)) << W.GetLastError();
    EXPECT_EQ(Pages, Asked == 0 ? 10 : 3);
  }
  LKSaneSetExtraOptions({});
}
