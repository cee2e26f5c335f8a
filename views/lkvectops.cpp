// Operations of the vector view on the layer as a whole: lookups, order,
// drawing into bitmaps and burning in, copies to other views, rotation, a
// bitmap object from the selection, and the "LUMERAK VECT" clipboard.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "platform/clipboard.h"
#include "processing/lkrotate.h"
#include "processing/lumerakproc.h"
#include "views/lumerakvect.h"

// The format is registered on the first call only; the function-local static hands the same
// identifier to every later call.
Word LKVECTCLIPFORMAT() {
  static const Word format = RegisterClipboardFormat(LKVECTCLIPFORMAT_NAME);
  return format;
}

// ---------------------------------------------------------------------------
// Lookups and order
// ---------------------------------------------------------------------------

Integer TLumerakVect::GetObjFromName(const std::string& Name) {
  // The whole order is scanned without stopping, so when several objects share a name the one
  // latest in FOrder wins; -1 means no match, and an object without a Name matches a search for an
  // empty one.
  Integer found = -1;
  for (Integer h : FOrder)
    if (TLKVObject* o = GetObj(h); o != nullptr && o->Name.value_or("") == Name) found = h;
  return found;
}

Integer TLumerakVect::GetObjFromID(Integer ID) {
  // As with names, the last object in FOrder carrying this ID is returned, or -1.
  Integer found = -1;
  for (Integer h : FOrder)
    if (TLKVObject* o = GetObj(h); o != nullptr && o->ID == ID) found = h;
  return found;
}

Integer TLumerakVect::GetObjPos(Integer hobj) const {
  const auto it = std::find(FOrder.begin(), FOrder.end(), hobj);
  return it == FOrder.end() ? -1 : static_cast<Integer>(it - FOrder.begin());
}

TRect TLumerakVect::GetObjectsExtents() {
  // The extents always start at 0,0 and take the largest corner coordinates plus one, so the right
  // and bottom edges are exclusive: an object with X2 = 63 gives Right = 64; negative coordinates
  // never lower the result.
  if (FOrder.empty()) return TRect{0, 0, 0, 0};
  Integer maxX = 0, maxY = 0;
  for (Integer h : FOrder)
    if (TLKVObject* o = GetObj(h)) {
      maxX = std::max({maxX, o->X1, o->X2});
      maxY = std::max({maxY, o->Y1, o->Y2});
    }
  return TRect{0, 0, maxX + 1, maxY + 1};
}

void TLumerakVect::ReInsertVObject(Integer hobj, Integer Position) {
  // Out-of-range positions are clamped rather than refused: -1 inserts at the front and anything
  // past the end appends. Nothing here removes an earlier copy of hobj, so the callers below take
  // it out first.
  Position = std::clamp<Integer>(Position, 0, static_cast<Integer>(FOrder.size()));
  FOrder.insert(FOrder.begin() + Position, hobj);
}

void TLumerakVect::SetObjFrontOf(Integer hobj, Integer Ref) {
  RemoveVObject(hobj);
  // Ref's position is measured after hobj is taken out, and hobj goes right after it; order
  // [5,7,9] with hobj 5 and Ref 7 becomes [7,5,9]. A negative or unknown Ref sends hobj to the
  // end.
  const Integer at = Ref < 0 ? -1 : GetObjPos(Ref);
  ReInsertVObject(hobj, at < 0 ? static_cast<Integer>(FOrder.size()) : at + 1);
  Update();
}

void TLumerakVect::SetObjBackTo(Integer hobj, Integer Ref) {
  RemoveVObject(hobj);
  // hobj takes Ref's own position, so it lands just before Ref; a negative or unknown Ref sends it
  // to position 0.
  const Integer at = Ref < 0 ? -1 : GetObjPos(Ref);
  ReInsertVObject(hobj, at < 0 ? 0 : at);
  Update();
}

// ---------------------------------------------------------------------------
// Drawing into bitmaps
// ---------------------------------------------------------------------------

void TLumerakVect::CopyObjectsToBack(bool Antialias) {
  // The background may be a worker's (a load into it): it draws once the
  // workers are done.
  FinishPartnerWork();
  // -1 asks for every object, where CopyObjectToBack passes one handle; ImageChange follows
  // because the background pixels have changed.
  DrawObjectsToBitmapEx(GetLKBitmap(), Antialias, -1);
  Update();
  ImageChange();
}

void TLumerakVect::CopyObjectToBack(Integer hobj, bool Antialias) {
  if (hobj < 0) return;
  FinishPartnerWork();
  DrawObjectsToBitmapEx(GetLKBitmap(), Antialias, hobj);
  Update();
  ImageChange();
}

// ---------------------------------------------------------------------------
// Copies to other views
// ---------------------------------------------------------------------------

Integer TLumerakVect::CopyObjectTo(Integer hobj, TLumerakVect* Dest) {
  // BitmapIdx indexes this view's picture table, so a picture object gets a fresh slot in Dest
  // with a reference count of 1. The record goes into Dest with -1 and is then pointed at that
  // slot; when GetBitmap finds no picture, the copy stays at -1.
  TLKVObject& o = Obj(hobj);
  Integer slot = -1;
  const bool picture = o.Kind == lkkBITMAP || (o.Kind == lkkMEMO && o.MemoHasBitmap);
  if (picture)
    if (TLKBitmap* b = GetBitmap(o.BitmapIdx)) {
      slot = Dest->AllocBitmap();
      auto copy = std::make_unique<TLKBitmap>();
      copy->Assign(b);
      Dest->FBitmaps[static_cast<std::size_t>(slot)].Bitmap = std::move(copy);
      Dest->FBitmaps[static_cast<std::size_t>(slot)].RefCount = 1;
    }
  TLKVObject record = o;
  record.BitmapIdx = -1;
  const Integer h = Dest->AddVObject(record);
  Dest->Obj(h).BitmapIdx = slot;
  Dest->Update();
  return h;
}

void TLumerakVect::CopyAllObjectsTo(TLumerakVect* Dest) {
  // A copy of the handle list is walked, so changes to FOrder made while copying do not disturb
  // the loop.
  for (Integer h : std::vector<Integer>(FOrder)) CopyObjectTo(h, Dest);
  Dest->Update();
}

void TLumerakVect::CopySelectedObjectsTo(TLumerakVect* Dest) {
  // Only selected handles that still resolve to an object are copied.
  for (Integer h : std::vector<Integer>(FSel))
    if (GetObj(h) != nullptr) CopyObjectTo(h, Dest);
  Dest->Update();
}

// The base class is assigned first; a source of another view type then leaves the objects
// untouched, while a null source clears them and returns.
void TLumerakVect::Assign(TPersistent* Source) {
  if (Source == this) return;
  TLumerakView::Assign(Source);
  auto* source = dynamic_cast<TLumerakVect*>(Source);
  if (Source != nullptr && source == nullptr) return;
  CancelInteracts();
  RemoveAllObjects();
  if (source == nullptr) return;
  source->CopyAllObjectsTo(this);
  SetScale(source->GetScale());
  DoVectorialChanged();
  Update();
}

// ---------------------------------------------------------------------------
// Rotation
// ---------------------------------------------------------------------------

void TLumerakVect::CalcRotateValues(TLKVObject& O, double Angle, TLKRotateCenter Center, double& CX, double& CY,
                                    double& CosA, double& SinA) {
  // The angle is in degrees. An object centre is the midpoint of its rectangle, summed in 64 bits
  // and truncated: X1 = 3, X2 = 6 gives 4.
  const double rad = Angle * 3.14159265358979323846 / 180;
  CosA = std::cos(rad);
  SinA = std::sin(rad);
  if (Center == lkrObject) {
    CX = static_cast<double>((Int64{O.X1} + O.X2) / 2);
    CY = static_cast<double>((Int64{O.Y1} + O.Y2) / 2);
    return;
  }
  const Integer W = GetLKBitmap()->GetWidth(), H = GetLKBitmap()->GetHeight();
  // The case is chosen on the truncated angle, so 90.5 counts as 90. Turning 90 degrees about
  // (W/2, W/2) sends the corner (0,0) to (0,W), which is the bottom-left corner of the turned
  // picture, which is W pixels tall.
  switch (LKTrunc(Angle)) {
    case 90:
      CX = CY = W / 2;
      break;
    case 270:
      CX = CY = H / 2;
      break;
    default:  // 180, and the picture's centre for angles it does not serve
      CX = W / 2;
      CY = H / 2;
  }
}

void TLumerakVect::RotateObjectEx(TLKVObject& O, double CX, double CY, double CosA, double SinA, double Angle) {
  // With Angle 90 (cos 0, sin 1), a point 10 right of the centre goes to 10 above it: dx = 10, dy
  // = 0 gives nx = CX, ny = CY - 10.
  const auto turn = [&](Integer& X, Integer& Y) {
    const double dx = X - CX, dy = Y - CY;
    const Integer nx = LKRound(CosA * dx + SinA * dy + CX);
    const Integer ny = LKRound(CY - SinA * dx + CosA * dy);
    X = nx;
    Y = ny;
  };
  turn(O.X1, O.Y1);
  turn(O.X2, O.Y2);
  const TLKVObjectKind k = O.Kind;
  // Kinds without a direction keep their rectangle ordered.
  if (k != lkkLINE && k != lkkRULER && k != lkkPOLYLINE && k != lkkLINELABEL) {
    if (O.X1 > O.X2) std::swap(O.X1, O.X2);
    if (O.Y1 > O.Y2) std::swap(O.Y1, O.Y2);
  }
  // A picture turns only when its index is valid, its slot holds a bitmap, and it was not already
  // turned during this RotateAllObjects pass.
  if (k == lkkBITMAP && O.BitmapIdx >= 0 && O.BitmapIdx < static_cast<Integer>(FBitmaps.size()) &&
      FBitmaps[static_cast<std::size_t>(O.BitmapIdx)].Bitmap && !FTurnedPictures.count(O.BitmapIdx)) {
    // A picture shared with objects that do not turn gets a copy of its own.
    TLKVBitmap* e = &FBitmaps[static_cast<std::size_t>(O.BitmapIdx)];
    if (e->RefCount > 1 && !FTurningAll) {
      const Integer slot = AllocBitmap();
      // AllocBitmap may grow FBitmaps, so the entry is fetched again before it is used.
      e = &FBitmaps[static_cast<std::size_t>(O.BitmapIdx)];
      auto copy = std::make_unique<TLKBitmap>();
      copy->Assign(e->Bitmap.get());
      --e->RefCount;
      FBitmaps[static_cast<std::size_t>(slot)].Bitmap = std::move(copy);
      FBitmaps[static_cast<std::size_t>(slot)].RefCount = 1;
      O.BitmapIdx = slot;
      e = &FBitmaps[static_cast<std::size_t>(slot)];
    }
    // The processor is attached to the table's bitmap and turns it in place, without an undo
    // snapshot.
    TLumerakProc proc(nullptr);
    proc.SetAutoUndo(false);
    proc.SetAttachedLKBitmap(e->Bitmap.get());
    proc.Rotate(Angle, true, lkrFast, -1);
    if (FTurningAll) FTurnedPictures.insert(O.BitmapIdx);
  }
  // The escapement is in tenths of a degree: 45.57 degrees adds LKTrunc(455.7).
  if (k == lkkTEXT && O.LogFont) O.LogFont->lfEscapement += LKTrunc(Angle * 10);
  if (k == lkkPOLYLINE) {
    for (TPoint& p : O.PolyPoints) turn(p.X, p.Y);
    turn(O.PolyBox.Left, O.PolyBox.Top);
    turn(O.PolyBox.Right, O.PolyBox.Bottom);
  }
  // Points still holding LKAngleUnset are skipped, so the marker survives.
  if (k == lkkANGLE)
    for (TPoint& p : O.AnglePoints)
      if (p.X != LKAngleUnset) turn(p.X, p.Y);
}

void TLumerakVect::RotateObject(Integer hobj, double Angle, TLKRotateCenter Center) {
  TLKVObject& o = Obj(hobj);
  double cx, cy, c, s;
  CalcRotateValues(o, Angle, Center, cx, cy, c, s);
  RotateObjectEx(o, cx, cy, c, s, Angle);
  Update();
}

void TLumerakVect::RotateAllObjects(double Angle, TLKRotateCenter Center) {
  // Every picture of the table turns once, however many objects share it.
  FTurningAll = true;
  FTurnedPictures.clear();
  for (Integer h : FOrder)
    if (TLKVObject* o = GetObj(h)) {
      double cx, cy, c, s;
      CalcRotateValues(*o, Angle, Center, cx, cy, c, s);
      RotateObjectEx(*o, cx, cy, c, s, Angle);
    }
  FTurningAll = false;
  FTurnedPictures.clear();
  Update();
}

// ---------------------------------------------------------------------------
// A bitmap object from the selection
// ---------------------------------------------------------------------------

Integer TLumerakVect::CreateImageFromSelectedArea(Integer Feather, bool Smooth) {
  if (!GetSelected()) return -1;
  TLKBitmap b;
  CopySelectionToLKBitmap(&b);
  if (b.IsEmpty()) return -1;
  const Integer W = b.GetWidth(), H = b.GetHeight();
  const Integer left = GetSelX1(), top = GetSelY1();
  // The alpha is 255 where the selection mask holds the pixel and 0 elsewhere; the mask is tested
  // in view coordinates, offset by the selection's top-left.
  TLKBitmap* a = b.GetAlphaChannel();
  a->Fill(0);
  TLKMask* mask = GetSelectionMask();
  for (Integer y = 0; y < H; ++y) {
    Byte* row = static_cast<Byte*>(a->GetScanLine(y));
    for (Integer x = 0; x < W; ++x)
      if (mask->IsPointInside(x + left, y + top)) row[x] = 255;
  }
  const auto at = [&](Integer x, Integer y) -> Byte& { return static_cast<Byte*>(a->GetScanLine(y))[x]; };
  if (Feather > 0) {
    // At least one step, or a wide feather would leave nothing visible.
    const Integer step = std::max<Integer>(1, 256 / Feather);
    // Along one scan, v follows the last value written, so within a pass each pixel exceeds its
    // predecessor by at most step. Four passes (rightward, leftward, downward, upward) ramp every
    // side.
    const auto ramp = [&](Byte& p, Integer& v) {
      if (v < p) {
        v = std::min<Integer>(v + step, 255);
        p = static_cast<Byte>(v);
      } else {
        v = p;
      }
    };
    for (Integer y = 0; y < H; ++y) {
      Integer v = 0;
      for (Integer x = 0; x < W; ++x) ramp(at(x, y), v);
      v = 0;
      for (Integer x = W - 1; x >= 0; --x) ramp(at(x, y), v);
    }
    for (Integer x = 0; x < W; ++x) {
      Integer v = 0;
      for (Integer y = 0; y < H; ++y) ramp(at(x, y), v);
      v = 0;
      for (Integer y = H - 1; y >= 0; --y) ramp(at(x, y), v);
    }
  }
  // Each non-zero alpha becomes the mean of its four neighbours, counting 0 outside the picture.
  // Neighbours 255, 255, 255 and 0 give 191. The work is in place, so left and upper neighbours
  // are already smoothed.
  if (Smooth)
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) {
        if (at(x, y) == 0) continue;
        const Integer sum = (x > 0 ? at(x - 1, y) : 0) + (x + 1 < W ? at(x + 1, y) : 0) +
                            (y > 0 ? at(x, y - 1) : 0) + (y + 1 < H ? at(x, y + 1) : 0);
        at(x, y) = static_cast<Byte>(sum >> 2);
      }
  const Integer h = AddNewObject();
  SetObjKind(h, lkkBITMAP);
  SetObjBitmap(h, &b);
  SetObjRect(h, TRect{left, top, GetSelX2(), GetSelY2()});
  return h;
}

// ---------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------

void TLumerakVect::ObjCopyToClipboard() {
  if (!ClipboardAvailable()) return;
  // Clear leaves the block of selected objects as the clipboard's only content.
  const std::vector<Byte> block = SelectedObjectsBlock();
  TClipboard* c = Clipboard();
  c->Open();
  c->Clear();
  c->SetAsData(LKVECTCLIPFORMAT(), block);
  c->Close();
}

void TLumerakVect::ObjCutToClipboard() {
  // A snapshot is taken only when something is selected. The loop ends only because RemoveObject
  // drops the handle from FSel.
  if (!FSel.empty()) SaveAutoUndo();
  ObjCopyToClipboard();
  // One snapshot for the whole cut.
  TUndoHold hold(*this);
  while (!FSel.empty()) RemoveObject(FSel.front());
}

void TLumerakVect::ObjPasteFromClipboard(Integer OffsetX, Integer OffsetY) {
  if (!ClipboardAvailable()) return;
  TClipboard* c = Clipboard();
  // Nothing is pasted unless the clipboard is available and holds this format; the offsets go to
  // PasteObjectsBlock unchanged.
  if (!c->HasFormat(LKVECTCLIPFORMAT())) return;
  PasteObjectsBlock(c->GetAsData(LKVECTCLIPFORMAT()), OffsetX, OffsetY);
}
