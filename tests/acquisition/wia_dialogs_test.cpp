// The picture-acquisition object's dialogs: the device choice over every
// device (SANE's test scanners here), a camera's pictures to pick from with
// their previews, and a scanner's own dialog before its transfer. The
// user's part is scripted (the modal steps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "acquisition/lktwsane.h"
#include "acquisition/lkwia.h"
#include "core/lkmsg.h"
#include "dialogs/lkscandlg.h"
#include "platform/comctrls.h"
#include "platform/listview.h"
#include "platform/testhooks.h"
#include "tests/acquisition/wia_kit.h"
#include "views/lumerakmview.h"

using namespace wiakit;

namespace {

const bool kWiaDialogsConfigured = [] {
  setenv("SANE_CONFIG_DIR", LUMERAK_TESTS_DIR "/acquisition/sane", 0);
  return true;
}();

// The scripted manager with the system's dialogs.
class TDialogManager : public TFakeManager {
 public:
  bool SelectDevice(String& Id) override {
    std::vector<TLKWiaDeviceProperties> D;
    return EnumDevices(D) && LKWiaChooseDevice(D, Id);
  }
  bool DeviceDialog(TLKWiaDeviceItem& Root, bool, std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Chosen) override {
    return LKWiaAcquireDialog(Root, Chosen);
  }
};

struct THooksReset {
  ~THooksReset() {
    TestHooks::Reset();
    LKSaneSetExtraOptions({});
  }
};

}  // namespace

TEST(WiaDialogs, TheDeviceChoiceListsEveryDeviceAndConnectsTheChosenOne) {
  LK_DRIVERS_KEEP_MEMORY;
  THooksReset Reset;
  TManagerScope Scope(LKWiaSystemManager());
  TLKWia W(nullptr);
  ASSERT_GE(W.GetDevicesInfoCount(), 2) << "SANE lists no test devices";
  std::vector<String> Names, Models;
  Integer NameWidth = 0;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    auto* D = dynamic_cast<TLKScanSourceDialog*>(F);
    ASSERT_NE(D, nullptr);
    TListItems* Items = D->GetList()->GetItems();
    for (Integer i = 0; i < Items->GetCount(); ++i) {
      Names.push_back(Items->GetItem(i)->GetCaption());
      Models.push_back(Items->GetItem(i)->GetSubItems()->Get(1));
      EXPECT_EQ(Items->GetItem(i)->GetSubItems()->Get(2), lkmsg(LKMSG_SCANNER, msSystem));
    }
    NameWidth = D->GetList()->GetColumn(0).Width;
    D->GetList()->SetSelected(Items->GetItem(1));
    F->SetModalResult(mrOk);
  });
  ASSERT_TRUE(W.ConnectToUsingDialog());
  EXPECT_EQ(W.GetConnectedDevice(), 1);
  ASSERT_EQ(Names.size(), size_t(W.GetDevicesInfoCount()));
  // SANE's two test devices have one name: each row tells its port, and
  // the model column holds the model.
  EXPECT_EQ(Names[1], W.GetDevicesInfo(1)->Name + " (test:1)");
  EXPECT_NE(Names[0], Names[1]);
  EXPECT_EQ(Models[1], "frontend-tester");
  EXPECT_GT(NameWidth, 140);  // the whole name, not cut before its port
  // Cancel: no device.
  TestHooks::PushModalStep([](TCustomForm* F) { F->SetModalResult(mrCancel); });
  EXPECT_FALSE(W.ConnectToUsingDialog());
  EXPECT_EQ(W.GetRoot(), nullptr);
}

// A device whose name no other device shares is listed by its name alone.
TEST(WiaDialogs, ADeviceOfItsOwnNameIsListedWithoutItsPort) {
  THooksReset Reset;
  std::vector<TLKWiaDeviceProperties> D(2);
  D[0].Id = "a", D[0].Name = "Flatbed", D[0].PortName = "usb:1", D[0].Type = 0x00010000;
  D[1].Id = "b", D[1].Name = "Camera", D[1].PortName = "usb:2", D[1].Type = 0x00020000;
  std::vector<String> Names;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    auto* Dialog = dynamic_cast<TLKScanSourceDialog*>(F);
    ASSERT_NE(Dialog, nullptr);
    TListItems* Items = Dialog->GetList()->GetItems();
    for (Integer i = 0; i < Items->GetCount(); ++i) Names.push_back(Items->GetItem(i)->GetCaption());
    F->SetModalResult(mrCancel);
  });
  String Id;
  EXPECT_FALSE(LKWiaChooseDevice(D, Id));
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<String>{"Camera", "Flatbed"}));
}

TEST(WiaDialogs, ACamerasPicturesArePickedFromTheirPreviews) {
  THooksReset Reset;
  TCameraRig R;
  R.Camera->Files["/store"]["c.jpg"] = {JpegOf(8, 4, 200, 300), JpegOf(6, 3, 200, 72)};
  // More pictures than one row of the dialog holds.
  for (char Name = 'd'; Name <= 'k'; ++Name)
    R.Camera->Files["/store"][String(1, Name) + ".jpg"] = {JpegOf(8, 4, 90, 300), JpegOf(4, 2, 90, 72)};
  auto M = std::make_shared<TDialogManager>();
  M->Devices = R.M->Devices;
  M->Roots = R.M->Roots;
  TManagerScope Scope(M);
  TLKWia W(nullptr);
  std::vector<String> Captions;
  std::vector<Integer> Widths;
  std::vector<TRGB> Corners;
  Integer Rows = 0;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    auto* D = dynamic_cast<TLKCameraPicturesDialog*>(F);
    ASSERT_NE(D, nullptr);
    // Its title says what it is for; the pictures wrap in rows within the
    // view's width.
    EXPECT_EQ(D->GetCaption(), lkmsg(LKMSG_SELECTPICTURES, msSystem));
    TLumerakMView* V = D->GetView();
    for (Integer i = 0; i < V->GetImageCount(); ++i) {
      Rows = std::max(Rows, V->GetImageRow(i) + 1);
      EXPECT_LE(V->GetImageX(i) + V->GetThumbWidth(), V->GetClientWidth()) << i;
    }
    for (Integer i = 0; i < 3; ++i) {
      Captions.push_back(V->GetImageBottomText(i)->GetCaption());
      TLKBitmap* B = V->GetTLKBitmap(i);
      Widths.push_back(B ? B->GetWidth() : -1);
      Corners.push_back(B ? B->GetPixels_lk24RGB(0, 0) : TRGB{});
      V->ReleaseBitmap(i);
    }
    // Two of the three, the first and the last.
    V->BeginSelectImages();
    V->SetSelectedItem(0);
    V->SetSelectedItem(2);
    V->EndSelectImages();
    F->SetModalResult(mrOk);
  });
  ASSERT_TRUE(W.ShowAcquireDialog(false));
  EXPECT_EQ(Captions, (std::vector<String>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_GE(Rows, 2);
  // b has no preview: one made from the picture (it used to be a white
  // blank); a's is the camera's own.
  EXPECT_EQ(Widths, (std::vector<Integer>{4, 8, 6}));
  ASSERT_EQ(Corners.size(), 3u);
  EXPECT_NEAR(Corners[1].g, 120, 2);
  EXPECT_NEAR(Corners[0].g, 40, 2);
  ASSERT_EQ(W.GetRoot()->SubItems.size(), 2u);
  std::vector<String> Picked;
  for (auto& S : W.GetRoot()->SubItems) Picked.push_back(WiaItemCaption(S.get(), false));
  EXPECT_EQ(Picked, (std::vector<String>{"a.jpg", "c.jpg"}));
  // The picked items go to the transfer.
  TLKBitmap B;
  W.TargetBitmap = &B;
  ASSERT_TRUE(W.Transfer(W.GetRoot()->SubItems[1].get(), false)) << W.GetLastError();
  EXPECT_EQ(B.GetWidth(), 8);
  EXPECT_EQ(B.GetScanLine(0) ? static_cast<Byte*>(B.GetScanLine(0))[0] : 0, 200);
  // Cancel, or nothing picked: false.
  TestHooks::PushModalStep([](TCustomForm* F) { F->SetModalResult(mrCancel); });
  EXPECT_FALSE(W.ShowAcquireDialog(false));
}

TEST(WiaDialogs, AScannersDialogRunsBeforeItsTransfer) {
  LK_DRIVERS_KEEP_MEMORY;
  THooksReset Reset;
  LKSaneSetExtraOptions({{"test-picture", "Color pattern"}, {"hand-scanner", "no"}, {"source", "Flatbed"},
                         {"mode", "Gray"}, {"resolution", "50"}, {"tl-x", "0"}, {"tl-y", "0"}, {"br-x", "80"},
                         {"br-y", "100"}});
  TManagerScope Scope(LKWiaSystemManager());
  TLKWia W(nullptr);
  ASSERT_TRUE(W.ConnectTo(0));
  ASSERT_TRUE(W.ShowAcquireDialog(false));  // the scanner's dialog comes with the transfer
  ASSERT_EQ(W.GetRoot()->SubItems.size(), 1u);
  bool Shown = false;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    auto* D = dynamic_cast<TLKScanOptionsDialog*>(F);
    ASSERT_NE(D, nullptr);
    Shown = true;
    D->EditOf("br-x")->SetText("40");
    F->SetModalResult(mrOk);
  });
  TLKBitmap B;
  W.TargetBitmap = &B;
  ASSERT_TRUE(W.Transfer(W.GetRoot()->SubItems[0].get(), false)) << W.GetLastError();
  EXPECT_TRUE(Shown);
  EXPECT_EQ(B.GetWidth(), 78);  // 40 mm at 50 dpi
  // Cancelled: no picture, and the next transfer shows no dialog.
  ASSERT_TRUE(W.ShowAcquireDialog(false));
  TestHooks::PushModalStep([](TCustomForm* F) { F->SetModalResult(mrCancel); });
  TLKBitmap None;
  W.TargetBitmap = &None;
  EXPECT_FALSE(W.Transfer(W.GetRoot()->SubItems[0].get(), false));
  EXPECT_EQ(None.GetWidth(), 0);
  TestHooks::SetModalScripted(true);  // a dialog now would cancel
  ASSERT_TRUE(W.Transfer(W.GetRoot()->SubItems[0].get(), false)) << W.GetLastError();
}
