// The binding of an options page's controls to its working values and to
// the parameter record. A page declares each control once: the working
// value it edits, the field of TIOParamsVals that value comes from and
// goes back to, and the kind of control. The binding then does for all of
// them what every page used to write out field by field:
//   Load  parameters -> working values (rows with a field)
//   Show  working values -> the controls of a sheet
//   Read  the controls of a sheet -> working values, saying what changed
//   Put   working values -> parameters (all of them, or only the values
//         the preview depends on)
//
// A value the preview depends on is marked Live(): a change of it
// recomputes the preview, and PutLive writes only these into the record
// the preview saves with. A control that shares a working value with a
// control of another sheet (a simplified sheet) is declared without a
// field, so the value is loaded and written once. What does not fit a row
// (values derived from two fields, a value kept only when the list knows
// it, controls that keep each other consistent) stays in the page, beside
// the calls to the binding.
//
// Controls of one sheet are declared after OnSheet(Sheet). Handle gives
// each of them a change handler: under the host's change guard it runs the
// page's Before, reads the sheet, runs the page's After, refreshes the
// preview when a live value changed, and tells the host a value changed.
//
// A linked pair is an edit showing the number a track bar holds: typing
// moves the track bar (which clamps to its range), the track bar's value
// is the working value, and the edit shows it again once anything on the
// sheet changed.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "dialogs/iopages/lkoptionspage.h"
#include "platform/comctrls.h"

/// Where a working value of type T lives in the parameter record: a field
/// (written through a setter when one keeps other fields in step), or a
/// getter and setter for a field whose type differs between formats.
template <typename T>
struct TLKParamField {
  std::function<T(const TIOParamsVals&)> Get;
  std::function<void(TIOParamsVals&, T)> Set;

  TLKParamField() = default;
  TLKParamField(T TIOParamsVals::*Member)
      : Get([Member](const TIOParamsVals& P) { return P.*Member; }),
        Set([Member](TIOParamsVals& P, T V) { P.*Member = V; }) {}
  TLKParamField(T TIOParamsVals::*Member, void (TIOParamsVals::*Setter)(T))
      : Get([Member](const TIOParamsVals& P) { return P.*Member; }),
        Set([Setter](TIOParamsVals& P, T V) { (P.*Setter)(V); }) {}
  TLKParamField(T (*Getter)(const TIOParamsVals&), void (*Setter)(TIOParamsVals&, T)) : Get(Getter), Set(Setter) {}
  explicit operator bool() const { return bool(Get); }
};

/// How a list's item index stands for a value.
struct TLKComboItems {
  Integer (*ToItem)(Integer Value);
  Integer (*FromItem)(Integer Item);
};
/// The value is the item index; nothing selected reads as 0.
extern const TLKComboItems kLKItemIndex;
/// The value is the item index as it is (nothing selected reads as -1).
extern const TLKComboItems kLKItemRaw;
/// The value is the item index plus one (the first item stands for 1).
extern const TLKComboItems kLKItemFromOne;

class TLKOptionsBinding {
 public:
  explicit TLKOptionsBinding(TLKOptionsHost& Host) : FHost(Host) {}
  TLKOptionsBinding(const TLKOptionsBinding&) = delete;
  TLKOptionsBinding& operator=(const TLKOptionsBinding&) = delete;

  // ---- declaring the controls (each returns the binding, so that Live
  // and Range can follow and apply to the row just declared)

  /// The controls declared from now on are on Sheet.
  TLKOptionsBinding& OnSheet(TTabSheet* Sheet);
  /// A whole number in an edit; text that is no number reads as Default.
  /// Spin, when given, is set to the value too.
  TLKOptionsBinding& Edit(TEdit* Control, Integer& Work, TLKParamField<Integer> Field = {}, Integer Default = 0,
                          TUpDown* Spin = nullptr);
  /// A text in an edit.
  TLKOptionsBinding& Text(TEdit* Control, String& Work, TLKParamField<String> Field = {});
  TLKOptionsBinding& Check(TCheckBox* Control, bool& Work, TLKParamField<bool> Field = {});
  /// A value chosen in a list (an enumeration or a number).
  template <typename T>
  TLKOptionsBinding& Combo(TComboBox* Control, T& Work, std::type_identity_t<TLKParamField<T>> Field = {},
                           const TLKComboItems& Items = kLKItemIndex) {
    const TLKComboItems items = Items;
    TRow r;
    r.Load = Loader(Work, Field);
    r.Put = Putter(Work, Field);
    r.Show = [Control, &Work, items] { Control->SetItemIndex(items.ToItem(Integer(Work))); };
    r.Read = [Control, &Work, items](const TRow&) {
      return LKStoreChanged(Work, T(items.FromItem(Control->GetItemIndex())));
    };
    r.Attach = [Control](const TNotifyEvent& H) { Control->OnChange = H; };
    return Add(std::move(r));
  }
  /// A colour shown on a panel. The panel has no change of its own: the
  /// page's click handler chooses the colour and stores it.
  TLKOptionsBinding& Color(TPanel* Control, TRGB& Work, TLKParamField<TRGB> Field = {});
  /// A value with no control (kept from Load to Put).
  template <typename T>
  TLKOptionsBinding& Value(T& Work, std::type_identity_t<TLKParamField<T>> Field) {
    TRow r;
    r.Load = Loader(Work, Field);
    r.Put = Putter(Work, Field);
    return Add(std::move(r));
  }
  /// A list with no working value of its own whose change still runs the
  /// sheet's handler (the page reads it in Before or After).
  TLKOptionsBinding& Trigger(TComboBox* Control);
  /// A linked pair holding a whole number.
  TLKOptionsBinding& Linked(TEdit* Control, TTrackBar* Track, Integer& Work, TLKParamField<Integer> Field = {},
                            Integer Default = 0);
  /// A linked pair holding Work times Scale, rounded.
  TLKOptionsBinding& Linked(TEdit* Control, TTrackBar* Track, double& Work, double Scale,
                            TLKParamField<double> Field = {}, Integer Default = 0);
  /// The row just declared holds a value the preview depends on.
  TLKOptionsBinding& Live();
  /// The edit just declared clamps what it reads to Min..Max.
  TLKOptionsBinding& Range(Integer Min, Integer Max);

  // ---- using them

  /// Working values from the parameters.
  void Load(const TIOParamsVals& Params);
  /// Working values into the parameters.
  void Put(TIOParamsVals& Params) const;
  /// Only the live working values into the parameters.
  void PutLive(TIOParamsVals& Params) const;
  /// Working values onto the controls of Sheet (every sheet's when null).
  void Show(TTabSheet* Sheet);
  /// The controls of Sheet (every sheet's when null) into the working
  /// values; true when a live value changed.
  bool Read(TTabSheet* Sheet);
  /// Gives every control of Sheet the change handler described at the top.
  void Handle(TTabSheet* Sheet, std::function<void(TObject* Sender)> Before = {},
              std::function<bool(TObject* Sender)> After = {});

 private:
  struct TRow {
    TTabSheet* Sheet = nullptr;
    bool Live = false;
    bool Clamp = false;
    Integer Min = 0, Max = 0;
    std::function<void(const TIOParamsVals&)> Load;
    std::function<void(TIOParamsVals&)> Put;
    std::function<void()> Show;
    std::function<bool(const TRow&)> Read;
    /// Shows the value again after a change (linked pairs).
    std::function<void()> Echo;
    /// Installs the change handler on the control(s).
    std::function<void(const TNotifyEvent&)> Attach;
  };

  template <typename T>
  static std::function<void(const TIOParamsVals&)> Loader(T& Work, const TLKParamField<T>& Field) {
    if (!Field) return {};
    return [&Work, Get = Field.Get](const TIOParamsVals& P) { Work = Get(P); };
  }
  template <typename T>
  static std::function<void(TIOParamsVals&)> Putter(T& Work, const TLKParamField<T>& Field) {
    if (!Field) return {};
    return [&Work, Set = Field.Set](TIOParamsVals& P) { Set(P, Work); };
  }
  TLKOptionsBinding& Add(TRow Row);
  bool OnSheetOf(const TRow& Row, const TTabSheet* Sheet) const { return !Sheet || Row.Sheet == Sheet; }

  TLKOptionsHost& FHost;
  TTabSheet* FSheet = nullptr;
  std::vector<TRow> FRows;
};
