/*
 * Keeps a table of rows, each tying a control to closures for Load, Put, Show, Read, Echo and
 * Attach. A page calls OnSheet, adds rows for that sheet, and adjusts the latest row with Live or
 * Range. It then calls Handle once per sheet to hook one shared change handler. On a change, the
 * handler reads controls into the working values and echoes linked edits with the guard off. It
 * refreshes the preview if a live row changed, and then notifies the host.
 */
#include "dialogs/iopages/lkoptionsbind.h"

#include <algorithm>

#include "core/lkmath.h"
#include "platform/comctrls.h"
#include "platform/sysutils.h"

// Each item pair maps a value to a combo index and an index back to a value. kLKItemIndex turns
// "no selection" (negative) into 0, kLKItemRaw keeps it, and kLKItemFromOne turns value 8 into
// index 7.
const TLKComboItems kLKItemIndex{[](Integer V) { return V; }, [](Integer I) { return I < 0 ? 0 : I; }};
const TLKComboItems kLKItemRaw{[](Integer V) { return V; }, [](Integer I) { return I; }};
const TLKComboItems kLKItemFromOne{[](Integer V) { return V - 1; }, [](Integer I) { return I + 1; }};

TLKOptionsBinding& TLKOptionsBinding::OnSheet(TTabSheet* Sheet) {
  FSheet = Sheet;
  return *this;
}

TLKOptionsBinding& TLKOptionsBinding::Add(TRow Row) {
  // Rows take the sheet last given to OnSheet, so OnSheet must come before the rows it covers.
  Row.Sheet = FSheet;
  FRows.push_back(std::move(Row));
  return *this;
}

TLKOptionsBinding& TLKOptionsBinding::Edit(TEdit* Control, Integer& Work, TLKParamField<Integer> Field,
                                           Integer Default, TUpDown* Spin) {
  TRow r;
  r.Load = Loader(Work, Field);
  r.Put = Putter(Work, Field);
  r.Show = [Control, Spin, &Work] {
    Control->SetText(IntToStr(Work));
    if (Spin) Spin->SetPosition(Work);
  };
  r.Read = [Control, Default, &Work](const TRow& Row) {
    Integer v = LKEditInt(Control, Default);
    if (Row.Clamp) v = std::clamp(v, Row.Min, Row.Max);
    // Reports whether Work changed, which decides whether echoes and a refresh follow.
    return LKStoreChanged(Work, v);
  };
  r.Attach = [Control](const TNotifyEvent& H) { Control->OnChange = H; };
  return Add(std::move(r));
}

TLKOptionsBinding& TLKOptionsBinding::Text(TEdit* Control, String& Work, TLKParamField<String> Field) {
  TRow r;
  r.Load = Loader(Work, Field);
  r.Put = Putter(Work, Field);
  r.Show = [Control, &Work] { Control->SetText(Work); };
  r.Read = [Control, &Work](const TRow&) { return LKStoreChanged(Work, Control->GetText()); };
  r.Attach = [Control](const TNotifyEvent& H) { Control->OnChange = H; };
  return Add(std::move(r));
}

TLKOptionsBinding& TLKOptionsBinding::Check(TCheckBox* Control, bool& Work, TLKParamField<bool> Field) {
  TRow r;
  r.Load = Loader(Work, Field);
  r.Put = Putter(Work, Field);
  r.Show = [Control, &Work] { Control->SetChecked(Work); };
  r.Read = [Control, &Work](const TRow&) { return LKStoreChanged(Work, Control->GetChecked()); };
  r.Attach = [Control](const TNotifyEvent& H) { Control->OnClick = H; };
  return Add(std::move(r));
}

TLKOptionsBinding& TLKOptionsBinding::Color(TPanel* Control, TRGB& Work, TLKParamField<TRGB> Field) {
  TRow r;
  r.Load = Loader(Work, Field);
  r.Put = Putter(Work, Field);
  // Colour rows have no Read or Attach: the panel changes only through page code that writes Work
  // itself.
  r.Show = [Control, &Work] { Control->SetColor(LKTRGBToColor(Work)); };
  return Add(std::move(r));
}

TLKOptionsBinding& TLKOptionsBinding::Trigger(TComboBox* Control) {
  TRow r;
  // A trigger row carries no value; it only makes the control fire the sheet's handler.
  r.Attach = [Control](const TNotifyEvent& H) { Control->OnChange = H; };
  return Add(std::move(r));
}

TLKOptionsBinding& TLKOptionsBinding::Linked(TEdit* Control, TTrackBar* Track, Integer& Work,
                                             TLKParamField<Integer> Field, Integer Default) {
  TRow r;
  r.Load = Loader(Work, Field);
  r.Put = Putter(Work, Field);
  r.Show = [Control, Track, &Work] {
    Control->SetText(IntToStr(Work));
    Track->SetPosition(Work);
  };
  // The track bar's position is what gets stored; the edit is rewritten from Work by Echo.
  r.Read = [Track, &Work](const TRow&) { return LKStoreChanged(Work, Track->GetPosition()); };
  r.Echo = [Control, &Work] { Control->SetText(IntToStr(Work)); };
  r.Attach = [this, Control, Track, Default, &Work](const TNotifyEvent& H) {
    Track->OnChange = H;
    Control->OnChange = [this, Control, Track, Default, &Work, H](TObject* Sender) {
      // Echo writes the edit with the guard off, so that write does not come back through this
      // handler.
      if (!FHost.GuardOn()) return;
      // The track bar clamps a number typed out of range.
      const Integer v = LKEditInt(Control, Default);
      if (v != Work) Track->SetPosition(v);
      H(Sender);
    };
  };
  return Add(std::move(r));
}

TLKOptionsBinding& TLKOptionsBinding::Linked(TEdit* Control, TTrackBar* Track, double& Work, double Scale,
                                             TLKParamField<double> Field, Integer Default) {
  TRow r;
  r.Load = Loader(Work, Field);
  r.Put = Putter(Work, Field);
  r.Show = [Control, Track, Scale, &Work] {
    const Integer v = LKRound(Work * Scale);
    Control->SetText(IntToStr(v));
    Track->SetPosition(v);
  };
  r.Read = [Track, Scale, &Work](const TRow&) {
    const Integer pos = Track->GetPosition();
    // Comparison is in scaled integer units. With Work 0.25 and Scale 1000, position 250 is no
    // change, while 300 stores 0.3.
    if (pos == LKRound(Work * Scale)) return false;
    Work = pos / Scale;
    return true;
  };
  r.Echo = [Control, Scale, &Work] { Control->SetText(IntToStr(LKRound(Work * Scale))); };
  r.Attach = [this, Control, Track, Scale, Default, &Work](const TNotifyEvent& H) {
    Track->OnChange = H;
    Control->OnChange = [this, Control, Track, Scale, Default, &Work, H](TObject* Sender) {
      if (!FHost.GuardOn()) return;
      const double v = LKEditInt(Control, Default) / Scale;
      if (v != Work) Track->SetPosition(LKTrunc(v * Scale));
      H(Sender);
    };
  };
  return Add(std::move(r));
}

TLKOptionsBinding& TLKOptionsBinding::Live() {
  // Live and Range change the most recently added row, so they must follow an add.
  FRows.back().Live = true;
  return *this;
}

TLKOptionsBinding& TLKOptionsBinding::Range(Integer Min, Integer Max) {
  FRows.back().Clamp = true;
  FRows.back().Min = Min;
  FRows.back().Max = Max;
  return *this;
}

void TLKOptionsBinding::Load(const TIOParamsVals& Params) {
  for (const TRow& r : FRows)
    if (r.Load) r.Load(Params);
}

void TLKOptionsBinding::Put(TIOParamsVals& Params) const {
  for (const TRow& r : FRows)
    if (r.Put) r.Put(Params);
}

void TLKOptionsBinding::PutLive(TIOParamsVals& Params) const {
  // Only live rows are written, so a preview reflects just the settings marked to affect it.
  for (const TRow& r : FRows)
    if (r.Put && r.Live) r.Put(Params);
}

void TLKOptionsBinding::Show(TTabSheet* Sheet) {
  for (const TRow& r : FRows)
    if (r.Show && OnSheetOf(r, Sheet)) r.Show();
}

bool TLKOptionsBinding::Read(TTabSheet* Sheet) {
  bool any = false, live = false;
  for (const TRow& r : FRows)
    if (r.Read && OnSheetOf(r, Sheet) && r.Read(r)) {
      any = true;
      live |= r.Live;
    }
  if (any) {
    // The guard's prior state is restored rather than set on, so nesting inside a guarded section
    // keeps it off.
    const bool guard = FHost.GuardOn();
    FHost.SetGuard(false);
    for (const TRow& r : FRows)
      if (r.Echo && OnSheetOf(r, Sheet)) r.Echo();
    FHost.SetGuard(guard);
  }
  // Only a change in a live row is reported, since only those need a new preview.
  return live;
}

void TLKOptionsBinding::Handle(TTabSheet* Sheet, std::function<void(TObject*)> Before,
                               std::function<bool(TObject*)> After) {
  const TNotifyEvent handler = [this, Sheet, Before, After](TObject* Sender) {
    if (!FHost.GuardOn()) return;
    if (Before) Before(Sender);
    bool live = Read(Sheet);
    if (After) live |= After(Sender);
    if (live) FHost.Refresh();
    FHost.Changed();
  };
  for (const TRow& r : FRows)
    if (r.Attach && r.Sheet == Sheet) r.Attach(handler);
}
