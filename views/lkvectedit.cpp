// The laid-out text of memo objects (drawn by TLKVectDrawing); text and memo
// objects edited in place through the view's own editors
// (the single-line one for texts, the memo editor for memos); the F2 and
// Escape keys, the focus hand-over, and the undo list of whole object
// snapshots, also kept automatically.
#include <algorithm>
#include <cmath>

#include "platform/ctrltypes.h"
#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"
#include "views/lumerakvect.h"
#include "platform/testhooks.h"

// ---------------------------------------------------------------------------
// The laid-out text of memos
// ---------------------------------------------------------------------------

std::string TLumerakVect::GetMemoFormattedString(Integer hobj) {
  if (hobj == FEdited) return FFormatted;
  TLKVObject& o = Obj(hobj);
  FFormatting = hobj;
  TBitmap scratch(1, 1, pf24bit);
  DrawMemo(o, hobj, scratch.GetCanvas(), o.X1, o.Y1, 1.0, false);
  FFormatting = -1;
  return FFormatted;
}

// ---------------------------------------------------------------------------
// Editing in place
// ---------------------------------------------------------------------------

void TLumerakVect::SetObjTextEditMode(Integer hobj) {
  if (hobj == FEdited) return;
  CancelInteracts();
  UnSelAllObjectsNU();
  AddSelObjectEx(hobj);
  FEdited = hobj;
  ActivateTextEdit();
  Update();
}

void TLumerakVect::ActivateTextEdit() {
  TLKVObject* o = FEdited >= 0 ? GetObj(FEdited) : nullptr;
  if (o == nullptr || !o->TextEditable || (o->Kind != lkkTEXT && o->Kind != lkkMEMO)) {
    FEdited = -1;
    return;
  }
  if (AutoUndoNow()) FEditUndo = UndoSnapshot();
  FEditKind = o->Kind;
  if (o->Kind == lkkTEXT) {
    TLKEdit& e = *FTextEdit;
    e.SetParent(this);
    e.SetBorderStyle(bsNone);
    UpdateTextEdit();
    e.OnKeyDown = [this](TObject* Sender, Word& Key, TShiftState Shift) { TextEditKeyDown(Sender, Key, Shift); };
    e.OnChange = [this](TObject* Sender) { TextEditOnChange(Sender); };
    // Leaving the editor keeps its text; the check waits until the focus
    // has settled (a menu of the editor takes it only for a moment).
    e.OnExit = [this](TObject*) {
      PostWindowCall(GetHandle(), [](TControl* C) { static_cast<TLumerakVect*>(C)->TextEditFocusLost(); });
    };
    FEditOpenedText = o->Text.value_or(std::string());
    FEditOpenedX2 = o->X2;
    FEditCancelled = false;
    e.SetAnsiText(FEditOpenedText);
    e.Show();
    if (e.CanFocus()) e.SetFocus();
    if (OnActivateTextEdit) OnActivateTextEdit(this);
    return;
  }
  TLKTextControl& e = *FMemoEdit;
  e.BackgroundPicture = GetBackBuffer();
  e.SetParent(this);
  UpdateTextEdit();
  e.OnKeyDown = [this](TObject* Sender, Word& Key, TShiftState Shift) { MemoEditKeyDown(Sender, Key, Shift); };
  // The editor works on copies: until it closes, the object keeps the
  // memo as opened, so saving or copying the objects meanwhile keeps its
  // styles too.
  e.Rich = TLKRichText{};
  e.Rich.Text = o->Text.value_or(std::string());
  e.Rich.StyleIndex = o->MemoCharIndex;
  e.Rich.Styles = o->MemoCharInfos;
  e.Init();
  e.ResetLayout();
  e.Show();
  if (e.CanFocus()) e.SetFocus();
  if (OnActivateTextEdit) OnActivateTextEdit(this);
}

void TLumerakVect::UpdateTextEdit() {
  if (FEdited < 0 || FEditKind == lkkNONE) return;
  TLKVObject* o = GetObj(FEdited);
  if (o == nullptr || o->Kind != FEditKind) return;
  const Integer x1 = XBmp2Scr(o->X1), y1 = YBmp2Scr(o->Y1), x2 = XBmp2Scr(o->X2), y2 = YBmp2Scr(o->Y2);
  if (FEditKind == lkkTEXT) {
    TLKEdit& e = *FTextEdit;
    e.SetBounds(x1, y1, x2 - x1, y2 - y1);
    const TLKLogFont record = o->LogFont ? *o->LogFont : TLKLogFont{};
    TFont f;
    LKLogFontToFont(record, o->PenColor, f);
    // The text unturned, at the view's zoom (the box's height without a
    // height of its own).
    const Integer h = record.lfHeight != 0 ? LKTruncClamp(record.lfHeight * (GetZoomY() / 100.0)) : y2 - y1;
    f.SetHeight(h != 0 ? h : (record.lfHeight < 0 ? -1 : 1));
    f.SetOrientation(0);
    e.SetFont(&f);
    e.SetColor(o->BrushStyle != bsSolid ? GetColor() : o->BrushColor);
    return;
  }
  FMemoEdit->SetBounds(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
  ConfigureMemo(*FMemoEdit, *o, GetZoomY() / 100.0);
  FMemoEdit->Invalidate();
}

Integer TLumerakVect::EditTextWidth(const String& Text) {
  TBitmap scratch(1, 1, pf24bit);
  TCanvas* c = scratch.GetCanvas();
  if (const TFont* f = FTextEdit->GetFont()) c->SetFont(f);
  return c->TextWidth(Text);
}

void TLumerakVect::TextEditOnChange(TObject*) {
  TLKVObject* o = FEditKind == lkkTEXT ? GetObj(FEdited) : nullptr;
  if (o == nullptr) return;
  if (o->TextAutoSize && GetZoomX() > 0) {
    // One "M" more than the text, so the next character has room.
    const Integer w = EditTextWidth(FTextEdit->GetText());
    FTextEdit->SetWidth(w);
    o->X2 = o->X1 + LKTruncClamp((w + EditTextWidth("M")) / (GetZoomX() / 100.0));
  }
  Update();
}

void TLumerakVect::TextEditKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  if (OnTextKeyDown) OnTextKeyDown(Sender, Key, Shift);
  if (Key == VK_RETURN) {
    Key = 0;
    CancelInteracts();
    DoVectorialChanged();
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    FEditCancelled = true;
    CancelInteracts();
  }
}

void TLumerakVect::TextEditFocusLost() {
  if (FEditKind != lkkTEXT || FClosingEdit || FTextEdit->Focused()) return;
  FEditLosingFocus = true;
  CancelInteracts();
  FEditLosingFocus = false;
}

void TLumerakVect::RemoveTextEdit() {
  if (FEdited < 0 || FEditKind == lkkNONE || FClosingEdit) return;
  FClosingEdit = true;
  TLKVObject* o = GetObj(FEdited);
  if (FEditKind == lkkTEXT) {
    TLKEdit& e = *FTextEdit;
    e.OnChange = nullptr;
    e.OnKeyDown = nullptr;
    e.OnExit = nullptr;
    if (o != nullptr && o->Kind == lkkTEXT) {
      if (FEditCancelled) {
        // Escape: the object as it was opened, also its width.
        o->Text = FEditOpenedText;
        o->X2 = FEditOpenedX2;
      } else {
        o->Text = e.GetAnsiText();
        if (!FDestroying && o->TextAutoSize && GetZoomX() > 0)
          o->X2 = o->X1 + LKTruncClamp(EditTextWidth(e.GetText()) / (GetZoomX() / 100.0));
      }
    }
    e.Hide();
  } else {
    TLKTextControl& e = *FMemoEdit;
    if (o != nullptr && o->Kind == lkkMEMO) {
      e.Rich.RemoveUnreferenced();
      if (!FDestroying && o->TextAutoSize && GetZoomY() > 0)
        o->Y2 = o->Y1 + LKTruncClamp(e.GetClientHeight() / (GetZoomY() / 100.0));
      o->Text = std::move(e.Rich.Text);
      o->MemoCharIndex = std::move(e.Rich.StyleIndex);
      o->MemoCharInfos = std::move(e.Rich.Styles);
      o->HasMemoCharInfos = !o->MemoCharInfos.empty();
    }
    e.Rich = TLKRichText{};
    e.OnKeyDown = nullptr;
    e.Hide();
  }
  FEditKind = lkkNONE;
  FEditCancelled = false;
  FClosingEdit = false;
  std::optional<std::vector<Byte>> before = std::move(FEditUndo);
  FEditUndo.reset();
  if (FDestroying) return;
  // The snapshot of the opening is kept when the edit changed anything.
  if (before && AutoUndoNow() && UndoSnapshot() != *before) PushUndo(std::move(*before));
  if (OnDeactivateTextEdit) OnDeactivateTextEdit(this);
  if (!FEditLosingFocus && CanFocus()) SetFocus();
  Update();  // the object shows its text again
  DoVectorialChanged();
}

void TLumerakVect::MemoEditKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  if (OnTextKeyDown) OnTextKeyDown(Sender, Key, Shift);
  if (Key == VK_ESCAPE) {
    Key = 0;
    CancelInteracts();
  }
}

std::unique_ptr<TLKMemoEditCharInfo> TLumerakVect::MemoEditingGetCharInfo() {
  auto info = std::make_unique<TLKMemoEditCharInfo>();
  if (FEditKind != lkkMEMO) return info;
  const TLKCharInfo& r = FMemoEdit->Rich.Current;
  info->Font.SetName(LKAnsiToUtf8(lkcharinfo::Face(r)));
  info->Font.SetHeight(lkcharinfo::Height(r));
  info->Font.SetStyle(lkcharinfo::Styles(r));
  info->Font.SetColor(lkcharinfo::Color(r));
  info->Alignment = lkcharinfo::Align(r);
  return info;
}

void TLumerakVect::MemoEditingSetCharInfo(const TLKMemoEditCharInfo* Info) {
  // The single-line editor of a text object keeps its own font and the
  // focus: only an open memo editor takes a style.
  if (Info == nullptr || FEditKind != lkkMEMO) return;
  TLKTextControl& e = *FMemoEdit;
  e.Rich.SetXFont(Info->Font);
  if (Info->Alignment != lkcharinfo::Align(e.Rich.Current)) e.Rich.InsertAlign(Info->Alignment);
  e.ResetLayout();
  if (e.CanFocus()) e.SetFocus();
}

void TLumerakVect::Update() {
  TestHooks::WidgetCall("TLumerakVect::Update");
  TLumerakView::Update();
  UpdateTextEdit();
}

void TLumerakVect::ViewChange(Integer Change) {
  TLumerakView::ViewChange(Change);
  if (FEdited >= 0) UpdateTextEdit();
}

void TLumerakVect::KeyDown(Word& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE) {
    RemoveTextEdit();
    FEdited = -1;
  } else if (Key == VK_F1 + 1 && !FSel.empty()) {
    const TLKVObject* o = GetObj(FSel.front());
    if (o != nullptr && (o->Kind == lkkTEXT || o->Kind == lkkMEMO) && FEdited != FSel.front()) {
      RemoveTextEdit();
      FEdited = FSel.front();
      ActivateTextEdit();
      Update();
    }
  }
  TLumerakView::KeyDown(Key, Shift);
}

void TLumerakVect::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TLumerakView::WndProc(Message);
      CancelInteracts();
      Update();
      return;
    case WM_SETFOCUS:
      TLumerakView::WndProc(Message);
      if (FEditKind == lkkMEMO && FMemoEdit->GetVisible() && FMemoEdit->CanFocus()) FMemoEdit->SetFocus();
      if (FEditKind == lkkTEXT && FTextEdit->GetVisible() && FTextEdit->CanFocus()) FTextEdit->SetFocus();
      Invalidate();
      return;
    case WM_KILLFOCUS:
      TLumerakView::WndProc(Message);
      Invalidate();
      return;
    default:
      TLumerakView::WndProc(Message);
  }
}

// ---------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------

std::vector<Byte> TLumerakVect::UndoSnapshot() {
  TMemoryStream s;
  SaveToStreamLKV(&s);
  const auto* p = static_cast<const Byte*>(s.GetMemory());
  return std::vector<Byte>(p, p + s.GetSize());
}

void TLumerakVect::PushUndo(std::vector<Byte> Snapshot) {
  while (!FUndo.empty() && static_cast<Integer>(FUndo.size()) >= FUndoLimit) FUndo.erase(FUndo.begin());
  FUndo.push_back(std::move(Snapshot));
}

void TLumerakVect::ObjSaveUndo() { PushUndo(UndoSnapshot()); }

void TLumerakVect::BeginPressUndo() {
  if (!AutoUndoNow()) {
    FPressUndo.reset();
    return;
  }
  // A polyline or angle built click by click is one edit: the snapshot of
  // its first click stays.
  if (FPressUndo && (FPolyInProgress >= 0 || FAngleInProgress >= 0)) return;
  FPressUndo = UndoSnapshot();
}

void TLumerakVect::ResolvePressUndo() {
  if (!FPressUndo) return;
  if (FObjectsChanged) {
    PushUndo(std::move(*FPressUndo));
    FPressUndo.reset();
  } else if (FPolyInProgress < 0 && FAngleInProgress < 0) {
    FPressUndo.reset();
  }
}

void TLumerakVect::ObjUndoAt(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FUndo.size())) return;
  const std::vector<Byte>& snap = FUndo[FUndo.size() - 1 - static_cast<std::size_t>(Index)];
  TMemoryStream s;
  s.Write(snap.data(), static_cast<Integer>(snap.size()));
  s.SetPosition(0);
  LoadFromStreamLKV(&s);
}

void TLumerakVect::ObjClearUndo() {
  if (!FUndo.empty()) FUndo.pop_back();
}
