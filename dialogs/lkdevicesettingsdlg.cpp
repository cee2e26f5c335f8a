/*
 * Shows device settings as rows of controls on tab sheets and gathers what the user changed. The
 * constructor lays out one row per setting, keeping a copy of the setting and, for edits, the text
 * first shown. Changed compares each control with that copy and parses edited numbers with
 * LKDeviceSettingFromText. Execute shows the form and passes every changed setting to Apply,
 * collecting in FRefused the keys that fail to parse or apply. The free functions turn a setting's
 * value and range into text and back.
 */
#include "dialogs/lkdevicesettingsdlg.h"

#include <algorithm>
#include <cmath>

#include "dialogs/lkformkit.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"
#include "platform/sysutils.h"

namespace {

constexpr Integer kWidth = 700, kHeight = 470;
// The last of 14 rows starts at 8 + 27 × 13 = 359, which fits inside the page control's 445-pixel
// height.
constexpr Integer kRowsPerPage = 14;
constexpr Integer kRowStep = 27;
constexpr Integer kLabelLeft = 8, kDeviceLabelWidth = 200, kDeviceControlWidth = 150;

// A number as a person types it: whole numbers in all their digits. A
// double holds the ends of the 64-bit integer ranges only rounded past
// them: those are shown as the ends themselves.
String NumberText(double V, TDeviceSetting::TKind Kind) {
  // These are 2^63 and 2^64 as doubles. INT64_MAX has no exact double and becomes 2^63, so exactly
  // 2^63 is shown as 9223372036854775807, and values between 2^63 and 2^64 still fit in unsigned
  // long long.
  constexpr double k63 = 9223372036854775808.0, k64 = 18446744073709551616.0;
  if (Kind == TDeviceSetting::kInteger && std::isfinite(V)) {
    if (V >= k64) return "18446744073709551615";
    if (V == k63) return "9223372036854775807";
    if (V > k63) return std::to_string(static_cast<unsigned long long>(V));
    if (V <= -k63) return "-9223372036854775808";
    return std::to_string(std::llround(V));
  }
  // Covers reals and non-finite integers. A whole value under 1e15 loses its decimal part, so 25.0
  // gives "25"; infinities, NaN and fractions go to FloatToStr.
  if (V == std::floor(V) && std::fabs(V) < 1e15) return std::to_string(std::llround(V));
  return FloatToStr(V);
}

}  // namespace

String LKDeviceSettingText(const TDeviceSetting& S) {
  switch (S.Kind) {
    case TDeviceSetting::kText: return S.Text;
    case TDeviceSetting::kBoolean: return S.Value != 0 ? "1" : "0";
    case TDeviceSetting::kChoice:
      // The first choice whose value equals the setting wins; with no match, the raw number is
      // shown as an integer.
      for (const auto& [Label, Value] : S.Choices)
        if (double(Value) == S.Value) return Label;
      return NumberText(S.Value, TDeviceSetting::kInteger);
    default: return NumberText(S.Value, S.Kind);
  }
}

String LKDeviceSettingRangeText(const TDeviceSetting& S) {
  // The negated test also rejects a NaN end, so only a range with Min ≤ Max is shown here or
  // enforced in LKDeviceSettingFromText.
  if ((S.Kind != TDeviceSetting::kInteger && S.Kind != TDeviceSetting::kReal) || !(S.Min <= S.Max)) return String();
  return NumberText(S.Min, S.Kind) + " - " + NumberText(S.Max, S.Kind);
}

bool LKDeviceSettingFromText(TDeviceSetting& S, const String& Text) {
  if (S.Kind == TDeviceSetting::kText) {
    S.Text = Text;
    return true;
  }
  double V = 0;
  // S stays unchanged on any failure because V is stored only at the end; infinity and NaN count
  // as no number.
  if (!TryStrToFloat(Trim(Text), V) || !std::isfinite(V)) return false;
  // nearbyint rounds under the current rounding mode, ties to even by default, so "2.5" gives 2
  // and "3.5" gives 4. Clamping follows: with Min 0 and Max 100, "150" becomes 100.
  if (S.Kind == TDeviceSetting::kInteger) V = std::nearbyint(V);
  if (S.Min <= S.Max) V = std::clamp(V, S.Min, S.Max);
  S.Value = V;
  return true;
}

TLKDeviceSettingsDialog::TLKDeviceSettingsDialog(const std::vector<TDeviceSetting>& Settings, const String& Title,
                                                 TComponent* AOwner, TMsgLanguage Language)
    : TForm(AOwner) {
  SetCaption(Title);
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, kWidth, kHeight);
  SetPosition(poScreenCenter);
  FOk = lkformkit::MakeButton(this, kWidth - 95, 10, 80, lkmsg(LKMSG_OK, Language));
  FOk->SetModalResult(mrOk);
  FOk->SetDefault(true);
  TButton* Cancel = lkformkit::MakeButton(this, kWidth - 95, 42, 80, lkmsg(LKMSG_CANCEL, Language));
  Cancel->SetModalResult(mrCancel);
  Cancel->SetCancel(true);
  FPages = new TPageControl(this);
  FPages->SetParent(this);
  FPages->SetBounds(10, 10, kWidth - 120, kHeight - 25);

  // One sheet per group, a long group going on over further sheets.
  TTabSheet* Sheet = nullptr;
  String SheetGroup;
  Integer Used = 0, Part = 1;
  for (const TDeviceSetting& S : Settings) {
    // A new sheet starts at the first setting, at a group change and after 14 rows. Part counts up
    // only when the same group continues, so 30 settings of group G give sheets "G", "G (2)" and
    // "G (3)" with 14, 14 and 2 rows.
    if (!Sheet || S.Group != SheetGroup || Used == kRowsPerPage) {
      Part = Sheet && S.Group == SheetGroup ? Part + 1 : 1;
      SheetGroup = S.Group;
      Sheet = new TTabSheet(this);
      Sheet->SetPageControl(FPages);
      // A setting without a group is captioned with the dialog title.
      const String Name = S.Group.empty() ? Title : S.Group;
      Sheet->SetCaption(Part == 1 ? Name : Name + " (" + std::to_string(Part) + ")");
      Used = 0;
    }
    const Integer Y = 8 + kRowStep * Used++;
    TRow Row;
    // The copy is both the baseline Changed compares against and the setting it returns.
    Row.Setting = S;
    if (S.Kind == TDeviceSetting::kBoolean) {
      Row.Check = lkformkit::MakeCheck(Sheet, kLabelLeft, Y, S.Label);
      // The check box carries its own label, so it spans both the label column and the control
      // column.
      Row.Check->SetBounds(kLabelLeft, Y, kDeviceLabelWidth + kDeviceControlWidth, 21);
      Row.Check->SetChecked(S.Value != 0);
      FRows.push_back(std::move(Row));
      continue;
    }
    TLabel* L = lkformkit::MakeLabel(Sheet, kLabelLeft, Y + 3, S.Label + ":");
    L->SetAutoSize(false);
    L->SetBounds(kLabelLeft, Y + 3, kDeviceLabelWidth - 8, 16);
    if (S.Kind == TDeviceSetting::kChoice) {
      Row.Combo = new TComboBox(this);
      Row.Combo->SetParent(Sheet);
      Row.Combo->SetStyle(csDropDownList);
      Row.Combo->SetBounds(kLabelLeft + kDeviceLabelWidth, Y, kDeviceControlWidth + 90, 21);
      Integer At = -1;
      for (size_t i = 0; i < S.Choices.size(); ++i) {
        Row.Combo->GetItems()->Add(S.Choices[i].first);
        // The first matching choice is selected. With none, the list has no selection (-1), and
        // Changed skips it until the user picks one.
        if (At < 0 && double(S.Choices[i].second) == S.Value) At = Integer(i);
      }
      Row.Combo->SetItemIndex(At);
    } else {
      // Shown keeps the exact first text, so an untouched edit is not parsed, rounded or clamped
      // again.
      Row.Shown = LKDeviceSettingText(S);
      Row.Edit = lkformkit::MakeEdit(Sheet, kLabelLeft + kDeviceLabelWidth, Y, kDeviceControlWidth, Row.Shown);
      if (const String RangeText = LKDeviceSettingRangeText(S); !RangeText.empty()) {
        TLabel* Range = lkformkit::MakeLabel(Sheet, kLabelLeft + kDeviceLabelWidth + kDeviceControlWidth + 6, Y + 3, RangeText);
        Range->SetBounds(kLabelLeft + kDeviceLabelWidth + kDeviceControlWidth + 6, Y + 3, 210, 16);
      }
    }
    FRows.push_back(std::move(Row));
  }
  if (FPages->GetPageCount() > 0) FPages->SetActivePageIndex(0);
}

std::vector<TDeviceSetting> TLKDeviceSettingsDialog::Changed() {
  std::vector<TDeviceSetting> Out;
  for (const TRow& R : FRows) {
    TDeviceSetting S = R.Setting;
    if (R.Check) {
      if (R.Check->GetChecked() == (S.Value != 0)) continue;
      S.Value = R.Check->GetChecked() ? 1 : 0;
    } else if (R.Combo) {
      const Integer i = R.Combo->GetItemIndex();
      // No selection, an index past the choices, or the original value all count as unchanged.
      if (i < 0 || size_t(i) >= S.Choices.size() || double(S.Choices[size_t(i)].second) == S.Value) continue;
      S.Value = double(S.Choices[size_t(i)].second);
    } else if (R.Edit) {
      if (R.Edit->GetText() == R.Shown) continue;
      // Text that holds no number is refused here, before Apply is ever called. FRefused grows
      // with each call, and only Execute clears it.
      if (!LKDeviceSettingFromText(S, R.Edit->GetText())) {
        FRefused.push_back(S.Key);
        continue;
      }
    }
    Out.push_back(std::move(S));
  }
  return Out;
}

bool TLKDeviceSettingsDialog::Execute(const TApply& Apply) {
  FRefused.clear();
  if (ShowModal() != mrOk) return false;
  for (const TDeviceSetting& S : Changed())
    if (!Apply || !Apply(S)) FRefused.push_back(S.Key);
  return true;
}

const TLKDeviceSettingsDialog::TRow* TLKDeviceSettingsDialog::Find(const String& Key) const {
  // A linear search in which, for duplicate keys, the first row wins.
  for (const TRow& R : FRows)
    if (R.Setting.Key == Key) return &R;
  return nullptr;
}

TCheckBox* TLKDeviceSettingsDialog::CheckBoxOf(const String& Key) const {
  const TRow* R = Find(Key);
  return R ? R->Check : nullptr;
}

TComboBox* TLKDeviceSettingsDialog::ComboOf(const String& Key) const {
  const TRow* R = Find(Key);
  return R ? R->Combo : nullptr;
}

TEdit* TLKDeviceSettingsDialog::EditOf(const String& Key) const {
  const TRow* R = Find(Key);
  return R ? R->Edit : nullptr;
}

std::vector<String> TLKDeviceSettingsDialog::Keys() const {
  std::vector<String> Out;
  for (const TRow& R : FRows) Out.push_back(R.Setting.Key);
  return Out;
}
