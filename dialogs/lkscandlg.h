// The acquisition dialogs: the choice of a source or device (the scanners
// SANE finds, and for the picture-acquisition object its cameras too), the
// pictures of a camera to pick from (small previews, several at once), and
// a scanner's own settings built
// from the options the device describes (a page per option group: a check
// box for a switch, a list for a choice, an edit with its range and unit for
// a number), which writes the changed settings to the device when the user
// accepts.
//
// Threads: main thread only (they are forms).
#pragma once

#include <utility>
#include <vector>

#include "core/lkmsg.h"
#include "platform/forms.h"
#include "platform/sane.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TListView;
class TPageControl;
class TLKBitmap;
class TLumerakMView;

/// The list of sources: one row per device (name, vendor, model, type).
class TLKScanSourceDialog : public TForm {
 public:
  explicit TLKScanSourceDialog(TComponent* AOwner = nullptr, TMsgLanguage Language = msSystem);
  /// Lists Devices; the row whose key is Current is selected (the first
  /// one when none is). A device's key is its name, or the string of Keys
  /// at its place when Keys is given.
  void SetDevices(const std::vector<TSaneDeviceInfo>& Devices, const String& Current,
                  const std::vector<String>& Keys = {});
  /// Shows the form modally; true when it closed with OK on a device (its
  /// key is then in GetChoice).
  bool Execute();
  String GetChoice() const { return FChoice; }
  TListView* GetList() const { return FList; }
  TButton* GetOkButton() const { return FOk; }

 private:
  std::vector<TSaneDeviceInfo> FDevices;
  std::vector<String> FKeys;
  String FChoice;
  TListView* FList = nullptr;
  TButton* FOk = nullptr;
};

/// A camera's pictures: one thumbnail each with its name below, several
/// may be chosen.
class TLKCameraPicturesDialog : public TForm {
 public:
  explicit TLKCameraPicturesDialog(TComponent* AOwner = nullptr, TMsgLanguage Language = msSystem);
  /// Adds a picture (Thumbnail may be null or empty: a blank one).
  void AddPicture(const String& Name, TLKBitmap* Thumbnail);
  /// Shows the form modally; true when it closed with OK on at least one
  /// picture (their indexes, in order, are then in GetChosen).
  bool Execute();
  std::vector<Integer> GetChosen() const { return FChosen; }
  TLumerakMView* GetView() const { return FView; }

 private:
  TLumerakMView* FView = nullptr;
  TButton* FOk = nullptr;
  std::vector<Integer> FChosen;
};

/// A source's settings over an open device.
class TLKScanOptionsDialog : public TForm {
 public:
  TLKScanOptionsDialog(TSaneDevice& Device, const String& Title, TComponent* AOwner = nullptr,
                       TMsgLanguage Language = msSystem);
  /// Shows the form modally; on OK writes the settings the user changed to
  /// the device (in the device's order) and returns true.
  bool Execute();
  /// Writes the changed settings now; the names the device refused go to
  /// Refused.
  void Apply(std::vector<String>* Refused = nullptr);

  TPageControl* GetPages() const { return FPages; }
  TButton* GetScanButton() const { return FScan; }
  /// The control that edits the option Name (null when the dialog has none).
  TCheckBox* CheckBoxOf(const String& Name) const;
  TComboBox* ComboOf(const String& Name) const;
  TEdit* EditOf(const String& Name) const;
  TButton* ButtonOf(const String& Name) const;
  /// Names of the options the dialog shows, in the device's order.
  std::vector<String> OptionNames() const;

 private:
  struct TRow {
    TSaneOption Option;
    String Shown;  ///< the value the control started with, as text
    TCheckBox* Check = nullptr;
    TComboBox* Combo = nullptr;
    TEdit* Edit = nullptr;  ///< one value, or a table's values separated by blanks
    TButton* Push = nullptr;
    std::vector<String> Items;  ///< the values behind a list's lines
  };
  const TRow* Find(const String& Name) const;
  static String CurrentText(const TRow& Row);
  /// A page per option group with a control per option the user can set
  /// now, from the device's options as they stand.
  void BuildPages();
  /// The user switched or chose Name's value: written to the device now,
  /// and the pages rebuilt (after the control's event) when that changed
  /// the device's other options.
  void ChoiceMade(const String& Name);
  void Rebuild();
  /// Writes Want (a control's text) to O; false when refused.
  bool WriteValue(const TSaneOption& O, const String& Want);
  TSaneDevice& FDevice;
  std::vector<TRow> FRows;
  /// Every write made while the dialog was open, in order, with the value
  /// it replaced (a cancel writes those back, the last first).
  std::vector<std::pair<TSaneOption, String>> FWritten;
  bool FBuilding = false;
  TPageControl* FPages = nullptr;
  TButton* FScan = nullptr;
};

/// The text of a number of an option (integers without a decimal part).
String LKScanNumberText(double Value, TSaneType Type);
/// The short sign of a unit ("mm", "dpi", ...; "" for none).
String LKScanUnitText(TSaneUnit Unit);
