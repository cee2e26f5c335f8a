// The source manager's own dialogs over SANE's virtual test device: the
// choice of a source, and the source's settings built from the device's
// options driving a scan. The user's part is scripted (the modal steps).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/imscan.h"
#include "acquisition/lktwsane.h"
#include "core/lkbitmap.h"
#include "dialogs/lkscandlg.h"
#include "io/lkacquirehooks.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/comctrls.h"
#include "platform/listview.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "views/lumerakview.h"
#include "pump_kit.h"

namespace {

const char* const kSaneConfig = LUMERAK_TESTS_DIR "/acquisition/sane";

const bool kScanDialogsConfigured = [] {
  setenv("SANE_CONFIG_DIR", kSaneConfig, 0);
  return true;
}();

// Width and height of what scanimage delivers from the test device with
// Options (the oracle for the scan's size).
bool ScanimageSize(const std::string& Options, int& W, int& H) {
  const std::string Cmd = std::string("SANE_CONFIG_DIR='") + kSaneConfig + "' scanimage -d test:0 --format=pnm " +
                          Options + " 2>/dev/null";
  FILE* P = popen(Cmd.c_str(), "r");
  if (!P) return false;
  // The header: the magic, comment lines, width and height.
  std::string Head;
  char Line[256];
  int Got = 0;
  while (Got < 3 && std::fgets(Line, sizeof Line, P)) {
    if (Line[0] == '#') continue;
    Head += Line;
    Got = std::sscanf(Head.c_str(), "P%*d %d %d", &W, &H) + 1;
  }
  char Buf[65536];
  while (std::fread(Buf, 1, sizeof Buf, P) > 0) {
  }
  return pclose(P) == 0 && Got == 3;
}

struct TDeviceReset {
  TDeviceReset() {
    // The test device keeps its options within a process: each scan
    // starts from the same area, mode and resolution.
    LKSaneSetExtraOptions({{"test-picture", "Color pattern"}, {"hand-scanner", "no"}, {"source", "Flatbed"},
                           {"mode", "Gray"}, {"depth", "8"}, {"tl-x", "0"}, {"tl-y", "0"}, {"br-x", "80"},
                           {"br-y", "100"}});
  }
  ~TDeviceReset() {
    LKSaneSetExtraOptions({});
    TestHooks::Reset();
  }
};

// The test device with its test options on. The device keeps its options
// for the next tests: those named here get back the values they had, and
// the test options go off again, when this goes.
struct TTestOptionsDevice {
  std::unique_ptr<TSaneDevice> Device;
  std::vector<std::pair<String, std::vector<double>>> Kept;
  explicit TTestOptionsDevice(std::initializer_list<const char*> Options) {
    String Error;
    Device = TSaneDevice::Open("test:0", Error);
    EXPECT_TRUE(Device) << Error;
    if (!Device) return;
    EXPECT_TRUE(Device->SetBool("enable-test-options", true));
    for (const char* O : Options) {
      Kept.emplace_back(O, std::vector<double>());
      EXPECT_TRUE(Device->GetNumbers(O, Kept.back().second)) << O;
    }
  }
  ~TTestOptionsDevice() {
    if (!Device) return;
    for (const auto& [Name, Values] : Kept) Device->SetNumbers(Name, Values);
    Device->SetBool("enable-test-options", false);
  }
  const std::vector<double>& KeptOf(const char* Name) const {
    for (const auto& K : Kept)
      if (K.first == Name) return K.second;
    static const std::vector<double> kNone;
    return kNone;
  }
};

}  // namespace

TEST(ScanSourceDialog, ListsTheDevicesAndTheChoiceBecomesTheSource) {
  TDeviceReset Reset;
  TLKTWainParams P(nullptr);
  ASSERT_GE(P.GetSourceCount(), 2);
  ASSERT_TRUE(P.SelectSourceByName("test:1"));
  const std::vector<TSaneDeviceInfo> Devices = SaneListDevices();

  // Cancel: the selected source was marked, nothing changes.
  std::vector<std::vector<String>> Rows;
  String Marked;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    auto* D = dynamic_cast<TLKScanSourceDialog*>(F);
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->GetCaption(), lkmsg(LKMSG_SELECTSOURCE, msSystem));
    TListItems* Items = D->GetList()->GetItems();
    for (Integer i = 0; i < Items->GetCount(); ++i) {
      TListItem* It = Items->GetItem(i);
      Rows.push_back({It->GetCaption(), It->GetSubItems()->Get(0), It->GetSubItems()->Get(1),
                      It->GetSubItems()->Get(2)});
    }
    if (TListItem* Sel = D->GetList()->GetSelected()) Marked = Sel->GetCaption();
    F->SetModalResult(mrCancel);
  });
  String Name = "anything";
  EXPECT_FALSE(P.ChooseSource(Name));
  EXPECT_EQ(Name, "");
  EXPECT_EQ(Marked, "test:1");
  EXPECT_EQ(P.GetSelectedSource(), 1);
  ASSERT_EQ(Rows.size(), Devices.size());
  for (size_t i = 0; i < Rows.size(); ++i)
    EXPECT_EQ(Rows[i], (std::vector<String>{Devices[i].Name, Devices[i].Vendor, Devices[i].Model, Devices[i].Type}));

  // OK on the first row: that source is selected and becomes the manager's
  // default.
  TestHooks::PushModalStep([](TCustomForm* F) {
    auto* D = static_cast<TLKScanSourceDialog*>(F);
    D->GetList()->SetSelected(D->GetList()->GetItems()->GetItem(0));
    F->SetModalResult(mrOk);
  });
  EXPECT_TRUE(P.ChooseSource(Name));
  EXPECT_EQ(Name, "test:0");
  EXPECT_EQ(P.GetSelectedSource(), 0);
  EXPECT_EQ(LKTW_GetDefaultSource(P.Shared(), nullptr), "test:0");

  // The component's selection goes through the same dialog.
  TLumerakIO IO;
  TestHooks::PushModalStep([](TCustomForm* F) {
    auto* D = static_cast<TLKScanSourceDialog*>(F);
    D->GetList()->SetSelected(D->GetList()->GetItems()->GetItem(1));
    F->SetModalResult(mrOk);
  });
  EXPECT_TRUE(IO.SelectAcquireSource(lkaTWain));
  EXPECT_EQ(dynamic_cast<TLKTWainParams*>(IO.GetTWainParams())->GetSelectedSource(), 1);
  TestHooks::PushModalStep([](TCustomForm* F) { F->SetModalResult(mrCancel); });
  EXPECT_FALSE(IO.SelectAcquireSource(lkaTWain));
  EXPECT_EQ(dynamic_cast<TLKTWainParams*>(IO.GetTWainParams())->GetSelectedSource(), 1);
}

TEST(ScanSourceDialog, TheKeyboardStartsOnTheMarkedSource) {
  // Down then Enter, as a user would press them on the dialog as it opens:
  // the row below the marked one is chosen (the keyboard used to start on
  // OK, where Down went to Cancel and Enter cancelled).
  TDeviceReset Reset;
  TLKTWainParams P(nullptr);
  ASSERT_GE(P.GetSourceCount(), 2);
  ASSERT_TRUE(P.SelectSourceByName("test:0"));
  bool InList = false;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    auto* D = dynamic_cast<TLKScanSourceDialog*>(F);
    ASSERT_NE(D, nullptr);
    QApplication::processEvents();
    InList = D->GetActiveControl() == D->GetList() && D->GetList()->Focused();
    EXPECT_EQ(D->GetList()->GetItemFocused(), 0);
    for (int Key : {Qt::Key_Down, Qt::Key_Return}) {
      QWidget* W = QApplication::focusWidget();
      ASSERT_NE(W, nullptr);
      QKeyEvent Down(QEvent::KeyPress, Key, Qt::NoModifier), Up(QEvent::KeyRelease, Key, Qt::NoModifier);
      QApplication::sendEvent(W, &Down);
      QApplication::sendEvent(W, &Up);
    }
  });
  String Name;
  EXPECT_TRUE(P.ChooseSource(Name));
  EXPECT_TRUE(InList);
  EXPECT_EQ(Name, "test:1");
  EXPECT_EQ(P.GetSelectedSource(), 1);
}

// The row marked as the dialog opens is the current source's, else the
// first; the keyboard starts on it in the list, and OK needs a row.
TEST(ScanSourceDialog, TheMarkedRowIsTheCurrentSourceOrTheFirst) {
  const std::vector<TSaneDeviceInfo> Three = {
      {"alpha", "V", "M", "flatbed"}, {"beta", "V", "M", "flatbed"}, {"gamma", "V", "M", "film"}};
  const struct {
    const char* Case;
    std::vector<TSaneDeviceInfo> Devices;
    String Current;
    std::vector<String> Keys;
    Integer Marked;  // -1: no row
  } Rows[] = {
      {"current in the middle", Three, "beta", {}, 1},
      {"current last", Three, "gamma", {}, 2},
      {"current not listed", Three, "delta", {}, 0},
      {"current by its key", Three, "k2", {"k0", "k1", "k2"}, 2},
      {"one device, not current", {Three[1]}, "alpha", {}, 0},
      {"no device", {}, "alpha", {}, -1},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Case);
    TLKScanSourceDialog D;
    D.SetDevices(R.Devices, R.Current, R.Keys);
    TListView* List = D.GetList();
    TListItem* Sel = List->GetSelected();
    EXPECT_EQ(Sel ? Sel->GetIndex() : -1, R.Marked);
    EXPECT_EQ(List->GetSelCount(), R.Marked < 0 ? 0 : 1);
    EXPECT_EQ(List->GetItemFocused(), R.Marked);
    EXPECT_EQ(D.GetOkButton()->GetEnabled(), R.Marked >= 0);
    EXPECT_EQ(D.GetActiveControl(), List);
  }
}

TEST(ScanOptionsDialog, TheUsersSettingsAreScanned) {
  TDeviceReset Reset;
  int WantW = 0, WantH = 0;
  ASSERT_TRUE(ScanimageSize("--mode Color --resolution 50 -l 10 -x 30 -y 20", WantW, WantH));
  TLKTWainParams S(nullptr);
  ASSERT_TRUE(S.SelectSourceByName("test:0"));
  ASSERT_TRUE(S.ShowSourceDialog);  // the source's dialog is shown unless asked not to
  QWidget Other;
  Other.show();
  bool OtherEnabled = true;
  std::vector<String> Shown;
  String Area;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    auto* D = dynamic_cast<TLKScanOptionsDialog*>(F);
    ASSERT_NE(D, nullptr);
    OtherEnabled = Other.isEnabled();
    Shown = D->OptionNames();
    ASSERT_NE(D->ComboOf("mode"), nullptr);
    ASSERT_NE(D->EditOf("resolution"), nullptr);
    ASSERT_NE(D->EditOf("br-x"), nullptr);
    ASSERT_NE(D->CheckBoxOf("hand-scanner"), nullptr);
    Area = D->EditOf("br-x")->GetText();
    TComboBox* Mode = D->ComboOf("mode");
    for (Integer i = 0; i < Mode->GetItems()->GetCount(); ++i)
      if (Mode->GetItems()->Get(i) == "Color") Mode->SetItemIndex(i);
    D->EditOf("resolution")->SetText("50");
    D->EditOf("tl-x")->SetText("10");
    D->EditOf("br-x")->SetText("40");
    D->EditOf("br-y")->SetText("20");
    F->SetModalResult(mrOk);
  });
  TLKBitmap B;
  TIOParamsVals Params;
  ASSERT_TRUE(LKTW_Acquire(&B, false, nullptr, S, &Params, nullptr, S.Shared(), nullptr, true));
  EXPECT_FALSE(OtherEnabled);
  EXPECT_TRUE(Other.isEnabled());
  // The options the device offers, with their current values.
  for (const char* Want : {"mode", "depth", "resolution", "source", "tl-x", "tl-y", "br-x", "br-y"})
    EXPECT_NE(std::find(Shown.begin(), Shown.end(), Want), Shown.end()) << Want;
  EXPECT_EQ(Area, "80");
  EXPECT_EQ(B.GetPixelFormat(), lk24RGB);
  EXPECT_EQ(B.GetWidth(), WantW);
  EXPECT_EQ(B.GetHeight(), WantH);
  EXPECT_EQ(Params.DPIX, 50);

  // Cancel: nothing scanned, the other window takes input again.
  TestHooks::PushModalStep([&](TCustomForm* F) {
    OtherEnabled = Other.isEnabled();
    F->SetModalResult(mrCancel);
  });
  TLKBitmap None;
  EXPECT_FALSE(LKTW_Acquire(&None, false, nullptr, S, &Params, nullptr, S.Shared(), nullptr, true));
  EXPECT_FALSE(OtherEnabled);
  EXPECT_TRUE(Other.isEnabled());
  EXPECT_EQ(None.GetWidth(), 0);
}

TEST(ScanOptionsDialog, AfterTheScanTheKeyboardIsBackInTheComponentsWindow) {
  // The component shows its scans in a view of the main form; the scan is
  // started while another window has the keyboard. However the scan ends
  // (a picture, a cancel, a failed read), the main form is active again
  // with the keyboard on its control that had it: the windows the scan
  // disabled used to get it back with the keyboard nowhere.
  TDeviceReset Reset;
  TForm Main;
  Main.SetBounds(0, 0, 400, 300);
  auto* View = new TLumerakView(&Main);
  View->SetParent(&Main);
  View->SetBounds(0, 40, 400, 260);
  auto* Button = new TButton(&Main);
  Button->SetParent(&Main);
  Button->SetBounds(10, 5, 80, 25);
  Main.Show();
  Main.GetPeer()->activateWindow();
  Button->SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(Button->Focused());
  TLumerakIO IO;
  IO.SetAttachedLumerak(View);
  auto* S = dynamic_cast<TLKTWainParams*>(IO.GetTWainParams());
  ASSERT_NE(S, nullptr);
  ASSERT_TRUE(S->SelectSourceByName("test:0"));
  const struct {
    const char* Name;
    TModalResult Answer;
    const char* ReadReturns;
    bool Scanned;
  } Rows[] = {{"scanned", mrOk, "Default", true},
              {"cancelled", mrCancel, "Default", false},
              {"failed", mrOk, "SANE_STATUS_IO_ERROR", false}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    LKSaneSetExtraOptions({{"test-picture", "Color pattern"}, {"hand-scanner", "no"}, {"source", "Flatbed"},
                           {"mode", "Gray"}, {"depth", "8"}, {"tl-x", "0"}, {"tl-y", "0"}, {"br-x", "80"},
                           {"br-y", "100"}, {"enable-test-options", "yes"}, {"read-return-value", R.ReadReturns}});
    QWidget Other;
    auto* OtherEdit = new QLineEdit(&Other);
    Other.show();
    Other.activateWindow();
    OtherEdit->setFocus();
    QApplication::processEvents();
    TestHooks::PushModalStep([&](TCustomForm* F) { F->SetModalResult(R.Answer); });
    EXPECT_EQ(IO.Acquire(lkaTWain), R.Scanned) << IO.GetAbortReason();
    // A cancel says so, not what a capability the device refused while the
    // scan was set up left in the settings; a failed read is no cancel.
    if (R.Answer == mrCancel) EXPECT_EQ(IO.GetAbortReason(), kLKScanCancelled);
    else if (!R.Scanned) EXPECT_NE(IO.GetAbortReason(), kLKScanCancelled);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), Main.GetPeer());
    EXPECT_TRUE(Button->Focused());
  }
  // The device keeps its options: back to how the other tests find it.
  String Error;
  auto Device = TSaneDevice::Open("test:0", Error);
  ASSERT_TRUE(Device) << Error;
  EXPECT_TRUE(Device->SetString("read-return-value", "Default"));
  EXPECT_TRUE(Device->SetBool("enable-test-options", false));
  IO.SetAttachedLumerak(nullptr);
}

TEST(ScanOptionsDialog, ValuesOutsideTheRangeAndRefusedOnesAreHandled) {
  TDeviceReset Reset;
  String Error;
  auto Device = TSaneDevice::Open("test:0", Error);
  ASSERT_TRUE(Device) << Error;
  TLKScanOptionsDialog D(*Device, "Test");
  // A number past the range goes to its end; text that is no number leaves
  // the value as it was; an untouched control writes nothing.
  D.EditOf("resolution")->SetText("99999");
  D.EditOf("br-x")->SetText("wide");
  std::vector<String> Refused;
  D.Apply(&Refused);
  double Res = 0, Right = 0;
  ASSERT_TRUE(Device->GetNumber("resolution", Res));
  ASSERT_TRUE(Device->GetNumber("br-x", Right));
  EXPECT_EQ(Res, 1200);
  EXPECT_EQ(Right, 80);
  EXPECT_EQ(Refused, std::vector<String>{"br-x"});
}

TEST(ScanOptionsDialog, ANumberOutsideTheRangeIsHeldToItWhenTheFieldIsLeft) {
  // The field shows what the scan will use: a number outside the range
  // (1 - 1200 dpi) becomes the range's nearest end as the keyboard leaves
  // the field, as a spin edit does; other text stays for Apply to refuse.
  TDeviceReset Reset;
  String Error;
  auto Device = TSaneDevice::Open("test:0", Error);
  ASSERT_TRUE(Device) << Error;
  TLKScanOptionsDialog D(*Device, "Test");
  TEdit* Res = D.EditOf("resolution");
  ASSERT_NE(Res, nullptr);
  D.GetPages()->SetActivePage(static_cast<TTabSheet*>(Res->GetParent()));
  D.Show();
  D.GetPeer()->activateWindow();
  QApplication::processEvents();
  const struct {
    const char* Typed;
    const char* Left;
  } Cases[] = {{"5000", "1200"}, {"0.25", "1"}, {"-3", "1"}, {"300", "300"}, {"wide", "wide"}, {" 1e9 ", "1200"}};
  for (const auto& C : Cases) {
    Res->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Res->Focused()) << "the window took no keyboard";
    Res->SetText(C.Typed);
    D.GetScanButton()->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(Res->GetText(), C.Left) << C.Typed;
  }
  // What the field shows is what the device gets.
  D.Apply();
  double Dpi = 0;
  ASSERT_TRUE(Device->GetNumber("resolution", Dpi));
  EXPECT_EQ(Dpi, 1200);
}

TEST(ScanOptionsDialog, TablesAndButtonsOfTheDeviceAreOffered) {
  TDeviceReset Reset;
  TTestOptionsDevice Test({"gamma-table"});
  ASSERT_TRUE(Test.Device);
  TSaneDevice* Device = Test.Device.get();
  const std::vector<double> Gamma = Test.KeptOf("gamma-table");
  ASSERT_GE(Gamma.size(), 256u);
  TLKScanOptionsDialog D(*Device, "Test");
  // A gamma table: its values on one line, which writes them back.
  TEdit* Table = D.EditOf("gamma-table");
  ASSERT_NE(Table, nullptr);
  String Line;
  for (size_t i = 0; i < Gamma.size(); ++i) Line += (i ? " " : "") + std::to_string(i == 0 ? 300 : 255 - i % 256);
  Table->SetText(Line);  // the first past the range: brought to its end
  // A table given too few values, or a word that is no number, is refused
  // and keeps what it had.
  std::vector<double> Red, Blue;
  ASSERT_TRUE(Device->GetNumbers("red-gamma-table", Red));
  ASSERT_TRUE(Device->GetNumbers("blue-gamma-table", Blue));
  D.EditOf("red-gamma-table")->SetText("1 2 3");
  String Words = D.EditOf("blue-gamma-table")->GetText();
  Words.replace(0, 1, "x");
  D.EditOf("blue-gamma-table")->SetText(Words);
  std::vector<String> Refused;
  D.Apply(&Refused);
  EXPECT_EQ(Refused, (std::vector<String>{"red-gamma-table", "blue-gamma-table"}));
  std::vector<double> Now;
  ASSERT_TRUE(Device->GetNumbers("gamma-table", Now));
  ASSERT_EQ(Now.size(), Gamma.size());
  EXPECT_EQ(Now[0], 255);
  EXPECT_EQ(Now[1], 254);
  EXPECT_EQ(Now[255], 0);
  ASSERT_TRUE(Device->GetNumbers("red-gamma-table", Now));
  EXPECT_EQ(Now, Red);
  ASSERT_TRUE(Device->GetNumbers("blue-gamma-table", Now));
  EXPECT_EQ(Now, Blue);
  // The device's button: pressed at once, and only a button is pressed.
  TButton* Button = D.ButtonOf("button");
  ASSERT_NE(Button, nullptr);
  Button->Click();
  EXPECT_TRUE(Button->GetEnabled());
  EXPECT_FALSE(Device->Press("gamma-table"));
  EXPECT_FALSE(Device->SetNumbers("gamma-table", {1, 2}));
}

// Each number of a table is brought into the option's range when it has
// one (4 - 192 here) and taken as typed when it has none; the first page
// is the one shown.
TEST(ScanOptionsDialog, ATablesNumbersAreHeldToItsRangeOnlyWhenItHasOne) {
  TDeviceReset Reset;
  TTestOptionsDevice Test({"int-constraint-array", "int-constraint-array-constraint-range"});
  ASSERT_TRUE(Test.Device);
  TSaneDevice* Device = Test.Device.get();
  TLKScanOptionsDialog D(*Device, "Test");
  EXPECT_GT(D.GetPages()->GetPageCount(), 1);
  EXPECT_EQ(D.GetPages()->GetActivePageIndex(), 0);
  const struct {
    const char* Option;
    int First, Last;          // typed; the numbers between are 8
    int WantFirst, WantLast;  // written
  } Cases[] = {{"int-constraint-array", -5, 100000, -5, 100000},
               {"int-constraint-array-constraint-range", 1, 500, 4, 192}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Option);
    const size_t N = Test.KeptOf(C.Option).size();
    ASSERT_GE(N, 2u);
    TEdit* Edit = D.EditOf(C.Option);
    ASSERT_NE(Edit, nullptr);
    String Line = std::to_string(C.First);
    for (size_t i = 1; i + 1 < N; ++i) Line += " 8";
    Edit->SetText(Line + " " + std::to_string(C.Last));
  }
  std::vector<String> Refused;
  D.Apply(&Refused);
  EXPECT_EQ(Refused, std::vector<String>{});
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Option);
    std::vector<double> Now;
    ASSERT_TRUE(Device->GetNumbers(C.Option, Now));
    ASSERT_EQ(Now.size(), Test.KeptOf(C.Option).size());
    EXPECT_EQ(Now.front(), C.WantFirst);
    EXPECT_EQ(Now.back(), C.WantLast);
    EXPECT_EQ(std::count(Now.begin(), Now.end(), 8.0), std::ptrdiff_t(Now.size() - 2));
  }
}

// A switch the user turns makes the device's dependent options settable or
// inactive at once: the dialog shows what the device now offers (the test
// device's "Read limit" makes "Read limit size" settable), keeps what the
// user typed elsewhere and has not yet written, and a cancel puts the
// switches back.
TEST(ScanOptionsDialog, ASwitchShowsTheOptionsItMakesSettableAndHidesThoseItEnds) {
  TDeviceReset Reset;
  TTestOptionsDevice Test({"resolution"});
  ASSERT_TRUE(Test.Device);
  TSaneDevice* Device = Test.Device.get();
  ASSERT_TRUE(Device->SetBool("read-limit", false));
  ASSERT_TRUE(Device->SetBool("read-delay", false));
  TLKScanOptionsDialog D(*Device, "Test");
  auto Shows = [&](const char* Name) {
    const std::vector<String> Names = D.OptionNames();
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
  };
  bool Stepped = false;
  TestHooks::PushModalStep([&](TCustomForm*) {
    Stepped = true;
    ASSERT_NE(D.CheckBoxOf("read-limit"), nullptr);
    EXPECT_FALSE(Shows("read-limit-size"));
    EXPECT_FALSE(Shows("read-delay-duration"));
    D.CheckBoxOf("read-limit")->SetChecked(true);
    ASSERT_TRUE(PumpUntil([&] { return Shows("read-limit-size"); }, 20000)) << "the size never became settable";
    ASSERT_NE(D.EditOf("read-limit-size"), nullptr);
    // Typed, not yet written: it survives the next rebuild.
    D.EditOf("resolution")->SetText("150");
    D.CheckBoxOf("read-delay")->SetChecked(true);
    ASSERT_TRUE(PumpUntil([&] { return Shows("read-delay-duration"); }, 20000));
    EXPECT_EQ(D.EditOf("resolution")->GetText(), "150");
    EXPECT_TRUE(D.CheckBoxOf("read-limit")->GetChecked());
    // Turned off again, the size goes.
    D.CheckBoxOf("read-limit")->SetChecked(false);
    ASSERT_TRUE(PumpUntil([&] { return !Shows("read-limit-size"); }, 20000)) << "an inactive option stayed";
    EXPECT_TRUE(Shows("read-delay-duration"));
    D.SetModalResult(mrCancel);
  });
  EXPECT_FALSE(D.Execute());
  EXPECT_TRUE(Stepped);
  // The cancel put the switches back; the typed resolution was never written.
  double Limit = 1, Delay = 1, Dpi = 0;
  ASSERT_TRUE(Device->GetNumber("read-limit", Limit));
  ASSERT_TRUE(Device->GetNumber("read-delay", Delay));
  ASSERT_TRUE(Device->GetNumber("resolution", Dpi));
  EXPECT_EQ(Limit, 0);
  EXPECT_EQ(Delay, 0);
  EXPECT_NE(Dpi, 150);
}

// A cancel undoes every write, the last first: a setting that a later
// choice made inactive goes back too. On the test device three-pass is a
// setting of the colour mode only: Color, three-pass on, Gray, Cancel must
// leave three-pass off for the next colour scan.
TEST(ScanOptionsDialog, ACancelAlsoUndoesASettingALaterChoiceMadeInactive) {
  TDeviceReset Reset;
  String Error;
  std::unique_ptr<TSaneDevice> Device = TSaneDevice::Open("test:0", Error);
  ASSERT_TRUE(Device) << Error;
  struct TThreePassOff {
    TSaneDevice& D;
    ~TThreePassOff() {
      D.SetString("mode", "Color");
      D.SetBool("three-pass", false);
      D.SetString("mode", "Gray");
    }
  } Off{*Device};
  ASSERT_TRUE(Device->SetString("mode", "Color"));
  ASSERT_TRUE(Device->SetBool("three-pass", false));
  ASSERT_TRUE(Device->SetString("mode", "Gray"));
  TLKScanOptionsDialog D(*Device, "Test");
  // As the user chooses: the list's own signal after the choice.
  auto ChooseMode = [&](const char* Mode) {
    TComboBox* Combo = D.ComboOf("mode");
    ASSERT_NE(Combo, nullptr);
    for (Integer i = 0; i < Combo->GetItems()->GetCount(); ++i)
      if (Combo->GetItems()->Get(i) == Mode) {
        Combo->SetItemIndex(i);
        emit static_cast<QComboBox*>(Combo->GetWidget())->activated(int(i));
      }
  };
  bool Stepped = false;
  TestHooks::PushModalStep([&](TCustomForm*) {
    Stepped = true;
    EXPECT_EQ(D.CheckBoxOf("three-pass"), nullptr);
    ChooseMode("Color");
    ASSERT_TRUE(PumpUntil([&] { return D.CheckBoxOf("three-pass") != nullptr; }, 20000))
        << "three-pass never became settable";
    D.CheckBoxOf("three-pass")->SetChecked(true);
    ChooseMode("Gray");
    ASSERT_TRUE(PumpUntil([&] { return D.CheckBoxOf("three-pass") == nullptr; }, 20000))
        << "three-pass stayed settable in grey";
    D.SetModalResult(mrCancel);
  });
  EXPECT_FALSE(D.Execute());
  EXPECT_TRUE(Stepped);
  String Mode;
  ASSERT_TRUE(Device->GetString("mode", Mode));
  EXPECT_EQ(Mode, "Gray");
  ASSERT_TRUE(Device->SetString("mode", "Color"));
  double ThreePass = 1;
  ASSERT_TRUE(Device->GetNumber("three-pass", ThreePass));
  EXPECT_EQ(ThreePass, 0) << "the cancelled three-pass stays on for the next colour scan";
}

TEST(ScanOptionsDialog, NumbersTheDeviceCannotHoldAreRefusedNotWrapped) {
  TDeviceReset Reset;
  TTestOptionsDevice Test({"int-constraint-array", "int", "fixed"});
  ASSERT_TRUE(Test.Device);
  TSaneDevice* Device = Test.Device.get();
  const std::vector<double> Array = Test.KeptOf("int-constraint-array");
  ASSERT_FALSE(Array.empty());
  // Neither option has a range: a number past what the device's word holds
  // (a whole number of 32 bits, a fixed-point one below 32768) is refused
  // and the option keeps its value; one just inside is taken.
  struct TCase {
    const char* Option;
    double Value;
    bool Taken;
  } const Cases[] = {
      {"int", 1e12, false},     {"int", -3e9, false},      {"int", 2147483647, true},
      {"int", -2147483648.0, true}, {"fixed", 40000, false}, {"fixed", -1e10, false},
      {"fixed", 32767.5, true}, {"int", std::nan(""), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Option << " " << C.Value);
    double Before = 0, After = 0;
    ASSERT_TRUE(Device->GetNumber(C.Option, Before));
    EXPECT_EQ(Device->SetNumber(C.Option, C.Value), C.Taken);
    ASSERT_TRUE(Device->GetNumber(C.Option, After));
    EXPECT_EQ(After, C.Taken ? C.Value : Before);
  }
  // A table with one such number is refused whole.
  std::vector<double> Table(Array.size(), 7);
  Table.back() = 5e9;
  EXPECT_FALSE(Device->SetNumbers("int-constraint-array", Table));
  std::vector<double> Now;
  ASSERT_TRUE(Device->GetNumbers("int-constraint-array", Now));
  EXPECT_EQ(Now, Array);
}
