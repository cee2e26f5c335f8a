// The settings of a device or of a media element, page by page as their
// groups say: a switch as a check box, a choice as a list, a number or a
// text in an edit (numbers held to their range). OK hands what the user
// changed back to the caller, which writes it to the device.
//
// Main thread only; Execute runs modally (TestHooks scripts it in tests).
#pragma once

#include <functional>
#include <vector>

#include "core/lkmsg.h"
#include "platform/devicesetting.h"
#include "platform/forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TPageControl;

class TLKDeviceSettingsDialog : public TForm {
 public:
  TLKDeviceSettingsDialog(const std::vector<TDeviceSetting>& Settings, const String& Title,
                          TComponent* AOwner = nullptr, TMsgLanguage Language = msSystem);
  /// Writes one changed setting; false when the device refuses it.
  using TApply = std::function<bool(const TDeviceSetting& Setting)>;
  /// Shows the form modally; on OK hands every setting the user changed to
  /// Apply, in the order shown, and returns true.
  bool Execute(const TApply& Apply);
  /// The settings whose controls the user changed, with their new values
  /// (a number that is none is left out and counted as refused).
  std::vector<TDeviceSetting> Changed();
  /// The keys of the settings the last Execute could not write.
  const std::vector<String>& Refused() const { return FRefused; }

  TPageControl* GetPages() const { return FPages; }
  TButton* GetOkButton() const { return FOk; }
  /// The control of the setting Key (null when it has none of that kind).
  TCheckBox* CheckBoxOf(const String& Key) const;
  TComboBox* ComboOf(const String& Key) const;
  TEdit* EditOf(const String& Key) const;
  /// The keys of the settings shown, in order.
  std::vector<String> Keys() const;

 private:
  struct TRow {
    TDeviceSetting Setting;
    String Shown;  ///< the edit's first text
    TCheckBox* Check = nullptr;
    TComboBox* Combo = nullptr;
    TEdit* Edit = nullptr;
  };
  const TRow* Find(const String& Key) const;
  std::vector<TRow> FRows;
  std::vector<String> FRefused;
  TPageControl* FPages = nullptr;
  TButton* FOk = nullptr;
};

/// The text a setting's value is shown as (integers without a decimal
/// part; a text as it is).
String LKDeviceSettingText(const TDeviceSetting& Setting);
/// The range shown beside a number's edit ("" for a setting without one):
/// its ends as a person types them, whole numbers in all their digits.
String LKDeviceSettingRangeText(const TDeviceSetting& Setting);
/// Gives Setting the value Text holds: numbers held to the range (integers
/// rounded to the nearest), texts as they are; false (Setting unchanged)
/// when a number is wanted and Text holds none.
bool LKDeviceSettingFromText(TDeviceSetting& Setting, const String& Text);
