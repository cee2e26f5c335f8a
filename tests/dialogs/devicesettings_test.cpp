// The settings dialog of devices and media elements: values read from the
// controls, numbers held to their ranges, only what changed handed back,
// and long groups going on over further pages.
#include <gtest/gtest.h>

#include <utility>

#include "dialogs/lkdevicesettingsdlg.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"

namespace {

TDeviceSetting Number(const String& Key, TDeviceSetting::TKind Kind, double Min, double Max, double Value,
                      const String& Group = "Source") {
  TDeviceSetting S;
  S.Key = Key, S.Label = Key, S.Group = Group, S.Kind = Kind, S.Min = Min, S.Max = Max, S.Value = Value;
  return S;
}

TEST(DeviceSettings, TextsBecomeValuesWithinTheRange) {
  struct {
    const char* Case;
    TDeviceSetting::TKind Kind;
    const char* Text;
    bool Taken;
    double Value;
  } Rows[] = {{"an integer", TDeviceSetting::kInteger, " 42 ", true, 42},
              {"a fraction, rounded", TDeviceSetting::kInteger, "12.5", true, 12},
              {"above the range", TDeviceSetting::kInteger, "1e12", true, 100},
              {"below the range", TDeviceSetting::kReal, "-7.25", true, -5},
              {"a real", TDeviceSetting::kReal, "2.75", true, 2.75},
              {"no number", TDeviceSetting::kInteger, "ten", false, 7},
              {"not finite", TDeviceSetting::kReal, "inf", false, 7},
              {"empty", TDeviceSetting::kInteger, "", false, 7}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Case);
    TDeviceSetting S = Number("n", R.Kind, -5, 100, 7);
    EXPECT_EQ(LKDeviceSettingFromText(S, R.Text), R.Taken);
    EXPECT_EQ(S.Value, R.Value);
  }
  // A range of one value takes every number to it; a setting with no range
  // (its ends the wrong way round) takes the number as typed.
  const struct {
    double Min, Max;
    const char* Text;
    double Value;
  } Bounds[] = {{3, 3, "9", 3}, {1, 0, "250", 250}};
  for (const auto& B : Bounds) {
    TDeviceSetting S = Number("n", TDeviceSetting::kReal, B.Min, B.Max, 7);
    EXPECT_TRUE(LKDeviceSettingFromText(S, B.Text));
    EXPECT_EQ(S.Value, B.Value) << B.Min << " to " << B.Max;
  }
  TDeviceSetting T;
  T.Kind = TDeviceSetting::kText;
  EXPECT_TRUE(LKDeviceSettingFromText(T, "video0 "));
  EXPECT_EQ(T.Text, "video0 ");
  EXPECT_EQ(LKDeviceSettingText(Number("n", TDeviceSetting::kInteger, 0, 4294967295.0, 4294967295.0)), "4294967295");
  EXPECT_EQ(LKDeviceSettingText(Number("n", TDeviceSetting::kReal, 0, 10, 2.5)), "2.5");
  // A switch reads "1" when on (any value but 0), "0" when off.
  for (const auto& [Value, Shown] : {std::pair{0.0, "0"}, std::pair{1.0, "1"}, std::pair{2.0, "1"}})
    EXPECT_EQ(LKDeviceSettingText(Number("b", TDeviceSetting::kBoolean, 0, 1, Value)), Shown) << Value;
}

TEST(DeviceSettings, RangesReadAsNumbersAPersonTypes) {
  // The ends of the 64-bit ranges, which a double holds only rounded, used
  // to read 9.22337203685478E18.
  constexpr double k63 = 9223372036854775808.0, k64 = 18446744073709551616.0;
  struct {
    TDeviceSetting::TKind Kind;
    double Min, Max;
    const char* Shown;
  } Rows[] = {{TDeviceSetting::kInteger, -k63, k63, "-9223372036854775808 - 9223372036854775807"},
              {TDeviceSetting::kInteger, 0, k64, "0 - 18446744073709551615"},
              {TDeviceSetting::kInteger, 0, 4294967295.0, "0 - 4294967295"},
              {TDeviceSetting::kInteger, -1, 2147483647, "-1 - 2147483647"},
              {TDeviceSetting::kReal, 0, 1e12, "0 - 1000000000000"},
              {TDeviceSetting::kReal, -0.5, 2.25, "-0.5 - 2.25"},
              {TDeviceSetting::kInteger, 1, 0, ""},
              {TDeviceSetting::kText, 0, 10, ""}};
  for (const auto& R : Rows)
    EXPECT_EQ(LKDeviceSettingRangeText(Number("n", R.Kind, R.Min, R.Max, 0)), R.Shown) << R.Shown;
  // A value at such an end reads as the end in its edit too.
  EXPECT_EQ(LKDeviceSettingText(Number("n", TDeviceSetting::kInteger, -k63, k63, k63)), "9223372036854775807");
}

TEST(DeviceSettings, OnlyWhatChangedIsHandedBackAndLongGroupsGoOn) {
  TestHooks::Reset();
  std::vector<TDeviceSetting> Settings;
  for (int i = 0; i < 20; ++i) Settings.push_back(Number("n" + std::to_string(i), TDeviceSetting::kInteger, 0, 50, i));
  TDeviceSetting Live = Number("live", TDeviceSetting::kBoolean, 0, 1, 1, "Device");
  TDeviceSetting Mode = Number("mode", TDeviceSetting::kChoice, 0, 0, 10, "Device");
  Mode.Choices = {{"Off", 0}, {"Ten", 10}, {"Twenty", 20}};
  TDeviceSetting Name = Number("label", TDeviceSetting::kText, 0, 0, 0, "Device");
  Name.Text = "front";
  Settings.push_back(Live), Settings.push_back(Mode), Settings.push_back(Name);

  std::vector<TDeviceSetting> Written;
  auto Apply = [&](const TDeviceSetting& S) {
    Written.push_back(S);
    return S.Key != "label";  // the device refuses the new name
  };
  TLKDeviceSettingsDialog D(Settings, "Properties");
  // Twenty numbers of one group go over two pages, then the next group.
  ASSERT_EQ(D.GetPages()->GetPageCount(), 3);
  EXPECT_EQ(D.GetPages()->GetPage(0)->GetCaption(), "Source");
  EXPECT_EQ(D.GetPages()->GetPage(1)->GetCaption(), "Source (2)");
  EXPECT_EQ(D.GetPages()->GetPage(2)->GetCaption(), "Device");
  // Fourteen rows a page.
  EXPECT_EQ(D.EditOf("n13")->GetParent(), D.GetPages()->GetPage(0));
  EXPECT_EQ(D.EditOf("n14")->GetParent(), D.GetPages()->GetPage(1));
  EXPECT_EQ(D.ComboOf("mode")->GetItemIndex(), 1);
  EXPECT_TRUE(D.CheckBoxOf("live")->GetChecked());

  TestHooks::PushModalStep([&](TCustomForm* Form) {
    D.EditOf("n3")->SetText("77");     // held to 50
    D.EditOf("n4")->SetText("four");   // no number: refused, not written
    D.EditOf("n5")->SetText("5");      // the same value: unchanged
    D.CheckBoxOf("live")->SetChecked(false);
    D.ComboOf("mode")->SetItemIndex(2);
    D.EditOf("label")->SetText("back");
    Form->SetModalResult(mrOk);
  });
  ASSERT_TRUE(D.Execute(Apply));
  ASSERT_EQ(Written.size(), 4u);
  EXPECT_EQ(Written[0].Key, "n3");
  EXPECT_EQ(Written[0].Value, 50);
  EXPECT_EQ(Written[1].Key, "live");
  EXPECT_EQ(Written[1].Value, 0);
  EXPECT_EQ(Written[2].Key, "mode");
  EXPECT_EQ(Written[2].Value, 20);
  EXPECT_EQ(Written[3].Text, "back");
  EXPECT_EQ(D.Refused(), (std::vector<String>{"n4", "label"}));

  // Cancelled: nothing is written.
  Written.clear();
  TestHooks::PushModalStep([&](TCustomForm* Form) {
    D.EditOf("n6")->SetText("1");
    Form->SetModalResult(mrCancel);
  });
  EXPECT_FALSE(D.Execute(Apply));
  EXPECT_TRUE(Written.empty());
}

}  // namespace
