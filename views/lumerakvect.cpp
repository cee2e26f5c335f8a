// The vector view's life cycle, the removal of objects, the selection list,
// the accessors that touch the selection or the I/O component, and the
// change events.
#include "views/lumerakvect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "processing/lkcompare.h"
#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

TLumerakVect::TLumerakVect(TComponent* AOwner)
    : TLumerakView(AOwner),
      FGripPen(std::make_unique<TPen>()),
      FGripBrush(std::make_unique<TBrush>()),
      FHintBack(std::make_unique<TBitmap>()),
      FHintFont(std::make_unique<TFont>()),
      FHintBrush(std::make_unique<TBrush>()) {
  FGripPen->SetColor(clBlack);
  FGripBrush->SetColor(clBlack);
  FGripBrush->SetStyle(bsSolid);
  FHintBack->SetWidth(1);
  FHintFont->SetColor(clBlack);
  FHintFont->SetStyle(TFontStyles{fsBold});
  FHintBrush->SetStyle(bsSolid);
  FHintBrush->SetColor(RGB(255, 255, 96));
  // Fills FCoefX and FCoefY for FMUnit, which starts as lkuPIXELS, so the measurement coefficients
  // match the unit from construction on.
  CalcCoef(FCoefX, FCoefY, FMUnit);
  // Both editors are created with no owner and start hidden; the destructor deletes them, so this
  // view owns them.
  FTextEdit = new TLKEdit(nullptr);
  FTextEdit->Hide();
  FMemoEdit = new TLKTextControl(nullptr);
  FMemoEdit->Hide();
}

TLumerakVect::~TLumerakVect() {
  // Set before RemoveTextEdit so the code it reaches can tell the view is being destroyed; FEdited
  // is reset afterwards because RemoveTextEdit leaves the edited object set.
  FDestroying = true;
  RemoveTextEdit();
  FEdited = -1;
  delete FMemoEdit;
  delete FTextEdit;
}

TRect TLumerakVect::DrawClipRect() const {
  const TLKViewGeometry& g = GetGeometry();
  // The visible drawing area in client coordinates, e.g. OffX 10 and DW 200 give Left 10 and Right
  // 210.
  return TRect{g.OffX, g.OffY, g.OffX + g.DW, g.OffY + g.DH};
}

// ---------------------------------------------------------------------------
// Removing objects
// ---------------------------------------------------------------------------

void TLumerakVect::RemoveObject(Integer hobj) {
  // Interactions end and the undo snapshot is taken before anything changes, so an undo restores
  // the object.
  CancelInteracts();
  SaveAutoUndo();
  // LKVLast stands for the last slot, e.g. with 5 slots it becomes handle 4.
  if (hobj == LKVLast) hobj = static_cast<Integer>(FStore.size()) - 1;
  TLKVObject& o = Obj(hobj);
  // A handle added twice to the selection goes with every occurrence, so
  // nothing later finds the removed object selected.
  const bool wasSelected = std::find(FSel.begin(), FSel.end(), hobj) != FSel.end();
  FSel.erase(std::remove(FSel.begin(), FSel.end(), hobj), FSel.end());
  if (wasSelected && OnSelectObject) OnSelectObject(this);
  RemoveVObjData(o);
  RemoveVObject(hobj);
  // The slot is emptied but not erased, so other handles keep their indexes; only a trailing slot
  // is dropped, e.g. removing handle 4 of 5 leaves 4 slots, while removing handle 2 leaves 5.
  FStore[static_cast<std::size_t>(hobj)].reset();
  if (hobj == static_cast<Integer>(FStore.size()) - 1) FStore.pop_back();
  DoVectorialChanged();
  Update();
}

void TLumerakVect::RemoveAllObjects() {
  CancelInteracts();
  SaveAutoUndo();
  // The selection is emptied before the objects are freed, so no handle in it refers to a freed
  // object; no OnSelectObject fires here.
  FSel.clear();
  ClearObjects();
  DoVectorialChanged();
  Update();
}

// ---------------------------------------------------------------------------
// Selection list
// ---------------------------------------------------------------------------

void TLumerakVect::AddSelObjectNS(Integer hobj) {
  if (hobj == LKVLast) hobj = static_cast<Integer>(FStore.size()) - 1;
  TLKVObject* o = GetObj(hobj);
  // No event, no repaint and no duplicate check; negative handles, empty slots and objects without
  // lkvsSelectable are ignored.
  if (o != nullptr && hobj >= 0 && o->Style.Contains(lkvsSelectable)) FSel.push_back(hobj);
}

void TLumerakVect::AddSelObjectEx(Integer hobj) {
  AddSelObjectNS(hobj);
  if (OnSelectObject) OnSelectObject(this);
}

void TLumerakVect::AddSelObject(Integer hobj) {
  // Only this variant refuses a handle that is already selected; the NS and Ex variants can add it
  // twice.
  if (IsSelObject(hobj)) return;
  AddSelObjectEx(hobj);
  Update();
}

bool TLumerakVect::IsSelObject(Integer hobj) {
  if (hobj == LKVLast) hobj = static_cast<Integer>(FStore.size()) - 1;
  return std::find(FSel.begin(), FSel.end(), hobj) != FSel.end();
}

void TLumerakVect::UnSelObject(Integer hobj) {
  if (hobj == LKVLast) hobj = static_cast<Integer>(FStore.size()) - 1;
  auto it = std::find(FSel.begin(), FSel.end(), hobj);
  if (it == FSel.end()) return;
  FSel.erase(it);
  if (OnSelectObject) OnSelectObject(this);
}

void TLumerakVect::UnSelAllObjectsNU() {
  FSel.clear();
  // Fires even when the list was already empty.
  if (OnSelectObject) OnSelectObject(this);
}

void TLumerakVect::UnSelAllObjects() {
  UnSelAllObjectsNU();
  Update();
}

void TLumerakVect::SelAllObjects() {
  UnSelAllObjects();
  // Only objects lying wholly within 0..1000000 on both axes get selected, so an object with a
  // negative corner stays unselected; OnSelectObject fires once in UnSelAllObjects and again
  // below.
  SelInRect(LKVAll, 0, 0, 1000000, 1000000);
  if (OnSelectObject) OnSelectObject(this);
  Update();
}

Integer TLumerakVect::GetSelObjects(Integer Index) const {
  // Out of range gives 0, which cannot be told apart from a real handle 0.
  return Index >= 0 && Index < static_cast<Integer>(FSel.size()) ? FSel[static_cast<std::size_t>(Index)] : 0;
}

TRect TLumerakVect::GetSelectedObjectsRect() {
  // Starts inverted so the first object sets every side, e.g. on a 640x480 bitmap an object at x
  // 10..50 gives Left min(640,10,50)=10 and Right max(0,10,50)=50; with no selection the result
  // keeps Left greater than Right.
  TRect r{GetLKBitmap()->GetWidth(), GetLKBitmap()->GetHeight(), 0, 0};
  for (Integer h : FSel) {
    TLKVObject* o = GetObj(h);
    if (o == nullptr) continue;
    r.Left = std::min({r.Left, o->X1, o->X2});
    r.Top = std::min({r.Top, o->Y1, o->Y2});
    r.Right = std::max({r.Right, o->X1, o->X2});
    r.Bottom = std::max({r.Bottom, o->Y1, o->Y2});
  }
  return r;
}

void TLumerakVect::SelInRect(Integer hobj, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  auto one = [&](Integer h) {
    TLKVObject* o = GetObj(h);
    if (o == nullptr || IsSelObject(h)) return;
    // Corners are ordered first, because X1 may exceed X2 and Y1 may exceed Y2.
    const Integer l = std::min(o->X1, o->X2), r = std::max(o->X1, o->X2);
    const Integer t = std::min(o->Y1, o->Y2), b = std::max(o->Y1, o->Y2);
    if (l >= X1 && r <= X2 && t >= Y1 && b <= Y2) AddSelObjectNS(h);
  };
  if (hobj == LKVAll) {
    // Walks a copy of FOrder, so the loop does not depend on that list staying unchanged while
    // objects are selected.
    for (Integer h : std::vector<Integer>(FOrder)) one(h);
  } else {
    one(hobj);
  }
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

void TLumerakVect::SetObjStyle(Integer hobj, TLKVStyle Value) {
  // The object is unselected while it still has its old style, and OnSelectObject fires before the
  // new style is stored.
  if (!Value.Contains(lkvsSelectable)) UnSelObject(hobj);
  Obj(hobj).Style = Value;
  Changed(hobj);
}

bool TLumerakVect::SetObjBitmapFromFile(Integer hobj, const String& FileName) {
  Obj(hobj);
  TLKBitmap b;
  TLumerakIO io;
  // The I/O component decodes into the local bitmap; it is detached below, before b goes out of
  // scope.
  io.SetAttachedLKBitmap(&b);
  // A file that cannot be opened raises in the reader; here it is a failed
  // load like any other, reported by the answer.
  bool ok = false;
  try {
    io.LoadFromFile(FileName);
    // An aborted read or an empty picture is a failure too.
    ok = !io.GetAborted() && !b.IsEmpty();
  } catch (const std::exception&) {
  }
  io.SetAttachedLKBitmap(nullptr);
  // The NU variant is used, so nothing here triggers a repaint.
  if (ok) SetObjBitmapNU(hobj, &b);
  return ok;
}

// ---------------------------------------------------------------------------
// Change events
// ---------------------------------------------------------------------------

void TLumerakVect::DoVectorialChanged() {
  FObjectsChanged = true;
  // Cleared so that DoBeforeVectorialChange announces the next change again.
  FBeforeChangeSent = false;
  if (OnVectorialChanged) OnVectorialChanged(this);
}
void TLumerakVect::DoObjectMoveResize(Integer hobj, Integer Grip, Integer& DX, Integer& DY) {
  if (OnObjectMoveResize) OnObjectMoveResize(this, hobj, Grip, DX, DY);
}
void TLumerakVect::DoObjectClick(Integer hobj) {
  if (OnObjectClick) OnObjectClick(this, hobj);
}
void TLumerakVect::DoObjectDblClick(Integer hobj) {
  if (OnObjectDblClick) OnObjectDblClick(this, hobj);
}
void TLumerakVect::DoObjectOver(Integer hobj) {
  if (OnObjectOver) OnObjectOver(this, hobj);
}
void TLumerakVect::DoBeforeVectorialChange() {
  // Repeated calls during one change stay silent until DoVectorialChanged clears the flag.
  if (FBeforeChangeSent) return;
  FBeforeChangeSent = true;
  if (OnBeforeVectorialChanged) OnBeforeVectorialChanged(this);
}
void TLumerakVect::DoNewObject(Integer hobj) {
  if (OnNewObject) OnNewObject(this, hobj);
}
