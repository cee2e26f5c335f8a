#include "dialogs/lkscandlg.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/lkbitmap.h"
#include "platform/comctrls.h"
#include "platform/listview.h"
#include "platform/stdctrls.h"
#include "platform/sysutils.h"
#include "views/lumerakmview.h"

namespace {

TButton* MakeButton(TWinControl* Parent, Integer X, Integer Y, const String& Caption, TModalResult Result) {
  auto* b = new TButton(Parent);
  b->SetParent(Parent);
  b->SetBounds(X, Y, 80, 25);
  b->SetCaption(Caption);
  b->SetModalResult(Result);
  return b;
}

// A dialog's frame: caption, size, centred, and the accepting button (its
// text OkText, the default one) with Cancel below it at the right edge.
TButton* FrameDialog(TForm* Form, const String& Caption, Integer Width, Integer Height, const String& OkText,
                     TMsgLanguage Language) {
  Form->SetCaption(Caption);
  Form->SetBorderStyle(bsDialog);
  Form->SetBounds(0, 0, Width, Height);
  Form->SetPosition(poScreenCenter);
  TButton* Ok = MakeButton(Form, Width - 95, 10, OkText, mrOk);
  Ok->SetDefault(true);
  MakeButton(Form, Width - 95, 42, lkmsg(LKMSG_CANCEL, Language), mrCancel)->SetCancel(true);
  return Ok;
}

// Rows of a page: label, control, range and unit.
constexpr Integer kRowHeight = 26;
constexpr Integer kLabelWidth = 200;
constexpr Integer kControlWidth = 170;
// A table longer than this (a device claiming more) is not offered.
constexpr Integer kMaxTable = 65536;

// The blank-separated words of a table's line.
std::vector<String> LKScanWords(const String& Line) {
  std::vector<String> Words;
  String Word;
  for (char c : Line + " ") {
    if (c != ' ' && c != '\t') {
      Word += c;
    } else if (!Word.empty()) {
      Words.push_back(Word);
      Word.clear();
    }
  }
  return Words;
}

// Text with each number outside Option's range brought to the range's
// nearest end; the words that are no number stay as they were typed. Text
// itself when nothing was outside.
String LKScanHeldToRange(const String& Text, const TSaneOption& Option) {
  const std::vector<String> Words = LKScanWords(Text);
  String Held;
  bool Moved = false;
  for (const String& Word : Words) {
    double V = 0;
    String Shown = Word;
    if (TryStrToFloat(Word, V) && std::isfinite(V) && (V < Option.Constraint.Min || V > Option.Constraint.Max)) {
      Shown = LKScanNumberText(std::clamp(V, Option.Constraint.Min, Option.Constraint.Max), Option.Type);
      Moved = true;
    }
    Held += (Held.empty() ? "" : " ") + Shown;
  }
  return Moved ? Held : Text;
}

}  // namespace

String LKScanNumberText(double Value, TSaneType Type) {
  if (Type == TSaneType::Int || Value == std::floor(Value)) return std::to_string(std::llround(Value));
  return FloatToStr(std::round(Value * 10000) / 10000);
}

String LKScanUnitText(TSaneUnit Unit) {
  switch (Unit) {
    case TSaneUnit::Pixel: return "px";
    case TSaneUnit::Bit: return "bit";
    case TSaneUnit::Mm: return "mm";
    case TSaneUnit::Dpi: return "dpi";
    case TSaneUnit::Percent: return "%";
    case TSaneUnit::Microsecond: return "\xC2\xB5s";
    default: return "";
  }
}

// ---- the choice of a source

TLKScanSourceDialog::TLKScanSourceDialog(TComponent* AOwner, TMsgLanguage Language) : TForm(AOwner) {
  FOk = FrameDialog(this, lkmsg(LKMSG_SELECTSOURCE, Language), 560, 260, lkmsg(LKMSG_OK, Language), Language);
  FList = new TListView(this);
  FList->SetParent(this);
  FList->SetBounds(10, 10, 440, 235);
  FList->SetViewStyle(vsReport);
  FList->AddColumn(lkmsg(LKMSG_NAME, Language), 140);
  FList->AddColumn(lkmsg(LKMSG_VENDOR, Language), 90);
  FList->AddColumn(lkmsg(LKMSG_MODEL, Language), 120);
  FList->AddColumn(lkmsg(LKMSG_TYPE, Language), 85);
  // A double click chooses, as OK does.
  FList->OnDblClick = [this](TObject*) {
    if (FList->GetSelected()) SetModalResult(mrOk);
  };
}

void TLKScanSourceDialog::SetDevices(const std::vector<TSaneDeviceInfo>& Devices, const String& Current,
                                     const std::vector<String>& Keys) {
  FDevices = Devices;
  FKeys.clear();
  for (size_t i = 0; i < Devices.size(); ++i) FKeys.push_back(i < Keys.size() ? Keys[i] : Devices[i].Name);
  FList->GetItems()->Clear();
  TListItem* Chosen = nullptr;
  for (size_t i = 0; i < FDevices.size(); ++i) {
    const TSaneDeviceInfo& D = FDevices[i];
    TListItem* Item = FList->GetItems()->Add();
    Item->SetCaption(D.Name);
    Item->GetSubItems()->Add(D.Vendor);
    Item->GetSubItems()->Add(D.Model);
    Item->GetSubItems()->Add(D.Type);
    if (!Chosen && FKeys[i] == Current) Chosen = Item;
  }
  // Each column as wide as its longest text, so that names that differ
  // only at their end are told apart.
  for (Integer c = 0; c < FList->GetColumnCount(); ++c) {
    String Widest = FList->GetColumn(c).Caption;
    for (const TSaneDeviceInfo& D : FDevices) {
      const String& T = c == 0 ? D.Name : c == 1 ? D.Vendor : c == 2 ? D.Model : D.Type;
      if (T.size() >= Widest.size()) Widest = T;
    }
    FList->FitColumnToText(c, Widest);
  }
  if (!Chosen && FList->GetItems()->GetCount() > 0) Chosen = FList->GetItems()->GetItem(0);
  FList->SetSelected(Chosen);
  FOk->SetEnabled(Chosen != nullptr);
  // The keyboard starts in the list, on the marked row: the arrow keys move
  // from it and Enter chooses it.
  if (Chosen) FList->SetItemFocused(Chosen->GetIndex());
  SetActiveControl(FList);
  FList->OnSelectItem = [this](TObject*, TListItem*, bool) { FOk->SetEnabled(FList->GetSelected() != nullptr); };
}

bool TLKScanSourceDialog::Execute() {
  FChoice.clear();
  if (ShowModal() != mrOk) return false;
  TListItem* Item = FList->GetSelected();
  if (!Item || Item->GetIndex() < 0 || size_t(Item->GetIndex()) >= FDevices.size()) return false;
  FChoice = FKeys[size_t(Item->GetIndex())];
  return true;
}

// ---- a camera's pictures

TLKCameraPicturesDialog::TLKCameraPicturesDialog(TComponent* AOwner, TMsgLanguage Language) : TForm(AOwner) {
  FOk = FrameDialog(this, lkmsg(LKMSG_SELECTPICTURES, Language), 620, 420, lkmsg(LKMSG_OK, Language), Language);
  FView = new TLumerakMView(this);
  FView->SetParent(this);
  FView->SetBounds(10, 10, 500, 400);
  FView->SetThumbWidth(96);
  FView->SetThumbHeight(96);
  // As many columns as fit, the pictures going on in rows below.
  FView->SetGridWidth(-1);
  FView->SetEnableMultiSelect(true);
}

void TLKCameraPicturesDialog::AddPicture(const String& Name, TLKBitmap* Thumbnail) {
  const Integer Idx = FView->AppendImage();
  TLKBitmap Blank(1, 1, lk24RGB);
  Blank.Fill(clWhite);
  const bool Has = Thumbnail && Thumbnail->GetWidth() > 0 && Thumbnail->GetHeight() > 0;
  FView->SetLKBitmap(Idx, Has ? Thumbnail : &Blank);
  FView->GetImageBottomText(Idx)->SetCaption(Name);
}

bool TLKCameraPicturesDialog::Execute() {
  FChosen.clear();
  if (ShowModal() != mrOk) return false;
  for (Integer i = 0; i < FView->GetImageCount(); ++i)
    if (FView->IsSelected(i)) FChosen.push_back(i);
  return !FChosen.empty();
}

// ---- a source's settings

String TLKScanOptionsDialog::CurrentText(const TRow& Row) {
  if (Row.Check) return Row.Check->GetChecked() ? "1" : "0";
  if (Row.Combo) {
    const Integer i = Row.Combo->GetItemIndex();
    return i >= 0 && size_t(i) < Row.Items.size() ? Row.Items[size_t(i)] : Row.Shown;
  }
  if (Row.Edit) return Row.Edit->GetText();
  return Row.Shown;
}

TLKScanOptionsDialog::TLKScanOptionsDialog(TSaneDevice& Device, const String& Title, TComponent* AOwner,
                                           TMsgLanguage Language)
    : TForm(AOwner), FDevice(Device) {
  FScan = FrameDialog(this, Title, 620, 450, lkmsg(LKMSG_SCAN, Language), Language);
  FDevice.TakeOptionsChanged();
  BuildPages();
}

void TLKScanOptionsDialog::BuildPages() {
  FBuilding = true;
  // The pages own their sheets and controls: a rebuild frees them at once.
  FPages = new TPageControl(this);
  FPages->SetParent(this);
  FPages->SetBounds(10, 10, 500, 425);

  // The options the user can set now: a control for one value, a line of
  // numbers for a table of them (a gamma curve), a push button for a
  // button, which acts at once.
  std::map<String, TTabSheet*> Sheets;
  std::map<TTabSheet*, Integer> Used;
  for (const TSaneOption& O : FDevice.Options()) {
    const bool Table = O.Count > 1 && (O.Type == TSaneType::Int || O.Type == TSaneType::Fixed);
    if (O.Name.empty() || !O.Active || !O.Settable || O.Type == TSaneType::Group ||
        (O.Count != 1 && (!Table || O.Count > kMaxTable)))
      continue;
    TRow Row;
    Row.Option = O;
    if (O.Type == TSaneType::Button) {
    } else if (O.Type == TSaneType::String) {
      if (!FDevice.GetString(O.Name, Row.Shown)) continue;
    } else if (Table) {
      std::vector<double> Values;
      if (!FDevice.GetNumbers(O.Name, Values)) continue;
      for (double V : Values) Row.Shown += (Row.Shown.empty() ? "" : " ") + LKScanNumberText(V, O.Type);
    } else {
      double V = 0;
      if (!FDevice.GetNumber(O.Name, V)) continue;
      Row.Shown = O.Type == TSaneType::Bool ? (V != 0 ? "1" : "0") : LKScanNumberText(V, O.Type);
    }
    const String Group = O.Group.empty() ? O.Title : O.Group;
    TTabSheet*& Sheet = Sheets[Group];
    if (!Sheet) {
      Sheet = new TTabSheet(FPages);
      Sheet->SetPageControl(FPages);
      Sheet->SetCaption(Group);
    }
    const Integer Y = 8 + kRowHeight * Used[Sheet]++;
    if (O.Type == TSaneType::Button) {
      Row.Push = new TButton(FPages);
      Row.Push->SetParent(Sheet);
      Row.Push->SetBounds(8, Y, kLabelWidth, 23);
      Row.Push->SetCaption(O.Title);
      Row.Push->SetHint(O.Description);
      Row.Push->SetShowHint(true);
      // A press the device refuses leaves the button unable to be pressed.
      TButton* Push = Row.Push;
      Row.Push->OnClick = [this, Push, Name = O.Name](TObject*) {
        if (!FDevice.Press(Name)) Push->SetEnabled(false);
      };
      FRows.push_back(std::move(Row));
      continue;
    }
    if (O.Type == TSaneType::Bool) {
      Row.Check = new TCheckBox(FPages);
      Row.Check->SetParent(Sheet);
      Row.Check->SetBounds(8, Y, kLabelWidth + kControlWidth, 21);
      Row.Check->SetCaption(O.Title);
      Row.Check->SetChecked(Row.Shown == "1");
      Row.Check->SetHint(O.Description);
      Row.Check->SetShowHint(true);
      Row.Check->OnClick = [this, Name = O.Name](TObject*) { ChoiceMade(Name); };
      FRows.push_back(std::move(Row));
      continue;
    }
    auto* Label = new TLabel(FPages);
    Label->SetParent(Sheet);
    Label->SetAutoSize(false);
    Label->SetBounds(8, Y + 3, kLabelWidth - 8, 16);
    Label->SetCaption(O.Title + ":");
    Label->SetHint(O.Description);
    Label->SetShowHint(true);
    String Note = LKScanUnitText(O.Unit);
    const bool List = !Table && O.HasConstraint && !O.Constraint.IsRange &&
                      (O.Type == TSaneType::String ? !O.Constraint.Strings.empty() : !O.Constraint.Values.empty());
    if (List) {
      Row.Combo = new TComboBox(FPages);
      Row.Combo->SetParent(Sheet);
      Row.Combo->SetStyle(csDropDownList);
      Row.Combo->SetBounds(kLabelWidth, Y, kControlWidth, 21);
      if (O.Type == TSaneType::String) Row.Items = O.Constraint.Strings;
      else
        for (double V : O.Constraint.Values) Row.Items.push_back(LKScanNumberText(V, O.Type));
      Integer At = -1;
      for (size_t i = 0; i < Row.Items.size(); ++i) {
        Row.Combo->GetItems()->Add(Row.Items[i]);
        if (At < 0 && Row.Items[i] == Row.Shown) At = static_cast<Integer>(i);
      }
      Row.Combo->SetItemIndex(At);
      Row.Combo->OnChange = [this, Name = O.Name](TObject*) { ChoiceMade(Name); };
      Row.Combo->SetHint(O.Description);
      Row.Combo->SetShowHint(true);
    } else {
      Row.Edit = new TEdit(FPages);
      Row.Edit->SetParent(Sheet);
      Row.Edit->SetBounds(kLabelWidth, Y, kControlWidth, 21);
      Row.Edit->SetText(Row.Shown);
      Row.Edit->SetHint(O.Description);
      Row.Edit->SetShowHint(true);
      if (O.HasConstraint && O.Constraint.IsRange) {
        // Left with a number outside the range, the field shows the value
        // the device will get: the range's nearest end.
        TEdit* Edit = Row.Edit;
        Edit->OnExit = [Edit, O](TObject*) {
          const String Text = Edit->GetText();
          const String Held = LKScanHeldToRange(Text, O);
          if (Held != Text) Edit->SetText(Held);
        };
        Note = LKScanNumberText(O.Constraint.Min, O.Type) + " - " + LKScanNumberText(O.Constraint.Max, O.Type) +
               (Note.empty() ? "" : " " + Note);
      }
    }
    if (!Note.empty()) {
      auto* Unit = new TLabel(FPages);
      Unit->SetParent(Sheet);
      Unit->SetBounds(kLabelWidth + kControlWidth + 6, Y + 3, 110, 16);
      Unit->SetCaption(Note);
    }
    FRows.push_back(std::move(Row));
  }
  if (FPages->GetPageCount() > 0) FPages->SetActivePageIndex(0);
  FBuilding = false;
}

void TLKScanOptionsDialog::ChoiceMade(const String& Name) {
  if (FBuilding) return;
  TRow* Row = nullptr;
  for (TRow& R : FRows)
    if (R.Option.Name == Name) Row = &R;
  if (Row == nullptr) return;
  // A switch or a choice goes to the device at once, as the device may
  // make other options settable or inactive by it. Every write is kept with
  // the value it replaced: a cancel undoes them all, the last first, so that
  // each goes back while the options it depends on are as they were when it
  // was made (a setting a later choice made inactive is settable again by
  // the time its turn comes).
  const String Want = CurrentText(*Row);
  if (Want == Row->Shown) return;
  if (WriteValue(Row->Option, Want)) {
    FWritten.emplace_back(Row->Option, Row->Shown);
    Row->Shown = Want;
  }
  // The controls are rebuilt after the control's own event has ended.
  if (FDevice.TakeOptionsChanged())
    PostWindowCall(GetHandle(), [](TControl* Control) { static_cast<TLKScanOptionsDialog*>(Control)->Rebuild(); });
}

void TLKScanOptionsDialog::Rebuild() {
  // What the user changed and has not yet been written stays as typed or
  // chosen in the new controls, and the page shown stays shown.
  std::map<String, String> Pending;
  for (const TRow& R : FRows) {
    const String Now = CurrentText(R);
    if (Now != R.Shown) Pending[R.Option.Name] = Now;
  }
  const String Page = FPages->GetActivePage() ? FPages->GetActivePage()->GetCaption() : String();
  FRows.clear();
  delete FPages;
  FPages = nullptr;
  BuildPages();
  FBuilding = true;
  for (TRow& R : FRows) {
    const auto It = Pending.find(R.Option.Name);
    if (It == Pending.end()) continue;
    if (R.Check) R.Check->SetChecked(It->second == "1");
    if (R.Edit) R.Edit->SetText(It->second);
    if (R.Combo) {
      const auto At = std::find(R.Items.begin(), R.Items.end(), It->second);
      if (At != R.Items.end()) R.Combo->SetItemIndex(static_cast<Integer>(At - R.Items.begin()));
    }
  }
  FBuilding = false;
  for (Integer i = 0; i < FPages->GetPageCount(); ++i)
    if (FPages->GetPage(i)->GetCaption() == Page) FPages->SetActivePageIndex(i);
}

const TLKScanOptionsDialog::TRow* TLKScanOptionsDialog::Find(const String& Name) const {
  for (const TRow& R : FRows)
    if (R.Option.Name == Name) return &R;
  return nullptr;
}

TCheckBox* TLKScanOptionsDialog::CheckBoxOf(const String& Name) const {
  const TRow* R = Find(Name);
  return R ? R->Check : nullptr;
}

TComboBox* TLKScanOptionsDialog::ComboOf(const String& Name) const {
  const TRow* R = Find(Name);
  return R ? R->Combo : nullptr;
}

TButton* TLKScanOptionsDialog::ButtonOf(const String& Name) const {
  const TRow* R = Find(Name);
  return R ? R->Push : nullptr;
}

TEdit* TLKScanOptionsDialog::EditOf(const String& Name) const {
  const TRow* R = Find(Name);
  return R ? R->Edit : nullptr;
}

std::vector<String> TLKScanOptionsDialog::OptionNames() const {
  std::vector<String> Names;
  for (const TRow& R : FRows) Names.push_back(R.Option.Name);
  return Names;
}

bool TLKScanOptionsDialog::WriteValue(const TSaneOption& O, const String& Want) {
  if (O.Type == TSaneType::Button) return true;
  if (O.Type == TSaneType::String) return FDevice.SetString(O.Name, Want);
  if (O.Count > 1) {
    // A table takes exactly its count of numbers, each brought into the
    // range like a single value.
    std::vector<double> Values;
    bool Ok = true;
    for (const String& Word : LKScanWords(Want)) {
      double V = 0;
      Ok = Ok && TryStrToFloat(Word, V) && std::isfinite(V);
      if (Ok && O.HasConstraint && O.Constraint.IsRange) V = std::clamp(V, O.Constraint.Min, O.Constraint.Max);
      Values.push_back(V);
    }
    return Ok && Values.size() == size_t(O.Count) && FDevice.SetNumbers(O.Name, Values);
  }
  if (O.Type == TSaneType::Bool) return FDevice.SetBool(O.Name, Want == "1");
  double V = 0;
  bool Ok = TryStrToFloat(Want, V) && std::isfinite(V);
  // A number outside the device's range goes to its nearest end.
  if (Ok && O.HasConstraint && O.Constraint.IsRange) V = std::clamp(V, O.Constraint.Min, O.Constraint.Max);
  return Ok && FDevice.SetNumber(O.Name, V);
}

void TLKScanOptionsDialog::Apply(std::vector<String>* Refused) {
  for (const TRow& R : FRows) {
    const String Want = CurrentText(R);
    if (Want == R.Shown || R.Option.Type == TSaneType::Button) continue;
    if (!WriteValue(R.Option, Want) && Refused) Refused->push_back(R.Option.Name);
  }
}

bool TLKScanOptionsDialog::Execute() {
  if (ShowModal() != mrOk) {
    // The switches and choices written while the dialog was open go back,
    // the last first.
    for (auto It = FWritten.rbegin(); It != FWritten.rend(); ++It) WriteValue(It->first, It->second);
    FWritten.clear();
    return false;
  }
  FWritten.clear();
  Apply();
  return true;
}
