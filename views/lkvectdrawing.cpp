// Vector objects with no window: the object store and drawing order, the
// shared bitmap table, the property accessors and the drawing options.
#include "views/lkvectdrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/lkbitmap.h"
#include "core/lkfilterresample.h"
#include "platform/icon.h"
#include "processing/lkcompare.h"
#include "views/lkrichtext.h"
#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"
#include "io/lkparams.h"

// ---------------------------------------------------------------------------
// Records and font records
// ---------------------------------------------------------------------------

TLKVObject& TLKVObject::operator=(const TLKVObject& O) {
  // Assigning an object to itself returns at once, so the steps below never read a record they are
  // overwriting.
  if (this == &O) return *this;
  // The shadow is built before any field changes, so a failed allocation leaves this object as it
  // was. A source with no shadow gives a default one, so after assignment this object always owns
  // its own shadow.
  auto shadow = std::make_unique<TLKVSoftShadow>(O.SoftShadow ? *O.SoftShadow : TLKVSoftShadow{});
  X1 = O.X1; Y1 = O.Y1; X2 = O.X2; Y2 = O.Y2;
  Kind = O.Kind; Transparency = O.Transparency; UserData = O.UserData; UserDataLength = O.UserDataLength;
  BeginShape = O.BeginShape; EndShape = O.EndShape; ShapeWidth = O.ShapeWidth; ShapeHeight = O.ShapeHeight;
  LabelBrushColor = O.LabelBrushColor; LabelBrushStyle = O.LabelBrushStyle; LabelPos = O.LabelPos;
  PenColor = O.PenColor; PenStyle = O.PenStyle; PenWidth = O.PenWidth;
  BrushColor = O.BrushColor; BrushStyle = O.BrushStyle; BoxHighLight = O.BoxHighLight;
  ArcStartingAngle = O.ArcStartingAngle; ArcEndingAngle = O.ArcEndingAngle;
  BitmapIdx = O.BitmapIdx; BitmapBorder = O.BitmapBorder; Text = O.Text; LogFont = O.LogFont;
  TextAlign = O.TextAlign; TextAutoSize = O.TextAutoSize; FontLocked = O.FontLocked;
  CurvePoints = O.CurvePoints; CurveCharRot = O.CurveCharRot; TextEditable = O.TextEditable;
  MemoCharIndex = O.MemoCharIndex; MemoCharInfos = O.MemoCharInfos; HasMemoCharInfos = O.HasMemoCharInfos;
  MemoLineSpace = O.MemoLineSpace; MemoBorderColor = O.MemoBorderColor; MemoBorderStyle = O.MemoBorderStyle;
  MemoFixedHeight = O.MemoFixedHeight; MemoHasBitmap = O.MemoHasBitmap;
  MemoMarginLeft = O.MemoMarginLeft; MemoMarginTop = O.MemoMarginTop;
  MemoMarginRight = O.MemoMarginRight; MemoMarginBottom = O.MemoMarginBottom;
  Name = O.Name; ID = O.ID; Style = O.Style; RulerUnit = O.RulerUnit; RulerType = O.RulerType;
  PolyPoints = O.PolyPoints; PolyBox = O.PolyBox; PolylineClosed = O.PolylineClosed;
  ScreenPoints = O.ScreenPoints;
  // AnglePoints is a fixed array of three points and is copied element by element.
  for (int i = 0; i < 3; ++i) AnglePoints[i] = O.AnglePoints[i];
  DragRect = O.DragRect; DrawnRect = O.DrawnRect; DrawnMargin = O.DrawnMargin;
  // The new shadow replaces the old one only after every other field is copied; the previous
  // shadow is freed here.
  SoftShadow = std::move(shadow);
  return *this;
}

// Builds a font record from Font. Escapement and orientation both take the font's orientation, and
// weight is 700 when bold and 400 otherwise.
TLKLogFont LKFontToLogFont(const TFont& Font, const TLKLogFont* Previous) {
  TLKLogFont f;
  f.lfHeight = Font.GetHeight();
  f.lfEscapement = f.lfOrientation = Font.GetOrientation();
  const TFontStyles s = Font.GetStyle();
  f.lfWeight = s.Contains(fsBold) ? 700 : 400;
  f.lfItalic = s.Contains(fsItalic);
  f.lfUnderline = s.Contains(fsUnderline);
  f.lfStrikeOut = s.Contains(fsStrikeOut);
  f.lfCharSet = Font.GetCharset();
  std::string face;
  // When the face name cannot be converted (a nonzero result), the record keeps Previous's face
  // name, or gets an empty name when there is no Previous.
  if (LKUtf8ToAnsi(Font.GetName(), face) != 0)
    face = Previous ? std::string(Previous->lfFaceName, strnlen(Previous->lfFaceName, 31)) : std::string();
  // At most 31 bytes are copied and byte 31 is forced to zero, so a 40-byte face name keeps its
  // first 31 bytes.
  std::strncpy(f.lfFaceName, face.c_str(), 31);
  f.lfFaceName[31] = 0;
  return f;
}

void LKLogFontToFont(const TLKLogFont& L, TColor Color, TFont& Font) {
  // The 33-byte zeroed buffer takes all 32 name bytes, so the name ends in zero even when the
  // record's 32 bytes have none.
  char name[33] = {};
  std::memcpy(name, L.lfFaceName, 32);
  Font.SetName(LKAnsiToUtf8(name));
  Font.SetHeight(L.lfHeight);
  TFontStyles s;
  // Here any weight of 600 or more counts as bold, while GetObjFontStyles below counts only
  // exactly 700.
  if (L.lfWeight >= 600) s.Include(fsBold);
  if (L.lfItalic) s.Include(fsItalic);
  if (L.lfUnderline) s.Include(fsUnderline);
  if (L.lfStrikeOut) s.Include(fsStrikeOut);
  Font.SetStyle(s);
  Font.SetOrientation(L.lfEscapement);
  Font.SetColor(Color);
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------


TLKVectDrawing::TLKVectDrawing() : FDpiX(gDefaultDPIX), FDpiY(gDefaultDPIY) { SetupTemplate(lkuPIXELS); }

// Frees the data of each object still in the drawing order, then the template's data, which
// includes its reference in the bitmap table.
TLKVectDrawing::~TLKVectDrawing() {
  RemoveVObjDataAll();
  RemoveVObjData(FTemplate);
}

void TLKVectDrawing::RemoveVObjDataAll() {
  // Only handles still in the drawing order are visited; a slot taken out by RemoveVObject is not
  // reached here.
  for (Integer h : FOrder)
    if (TLKVObject* o = GetObj(h)) RemoveVObjData(*o);
  FOrder.clear();
}

// Clears the store, but the template's picture is moved out before the table is cleared and then
// put back.
void TLKVectDrawing::ClearObjects() {
  RemoveVObjDataAll();
  FStore.clear();
  std::unique_ptr<TLKBitmap> kept;
  const Integer ti = FTemplate.BitmapIdx;
  if (ti >= 0 && ti < static_cast<Integer>(FBitmaps.size())) {
    kept = std::move(FBitmaps[static_cast<std::size_t>(ti)].Bitmap);
    // BitmapIdx becomes -1 so that SetObjBitmapNU below does not free an index into the table that
    // is about to be cleared.
    FTemplate.BitmapIdx = -1;
  }
  FBitmaps.clear();
  // The table is empty at this point, so FindBitmap finds nothing and the picture lands in entry 0
  // with a count of 1.
  if (kept) SetObjBitmapNU(LKVTemplate, kept.get());
}

// Everything is visible; the bounds stay clear of overflow when scaled by
// the oversampling factor.
TRect TLKVectDrawing::DrawClipRect() const { return TRect{-500000000, -500000000, 500000000, 500000000}; }

// A value below 1 leaves that axis unchanged, but ObjectsChanged fires in every case.
void TLKVectDrawing::SetDrawingDPI(Integer X, Integer Y) {
  if (X >= 1) FDpiX = X;
  if (Y >= 1) FDpiY = Y;
  ObjectsChanged();
}

// ---------------------------------------------------------------------------
// Store, bitmap table, accessors and options
// ---------------------------------------------------------------------------


TLKVObject* TLKVectDrawing::GetObj(Integer hobj) {
  // The template check comes first. As a result, -2 on an empty store becomes -1 and gives
  // nullptr, not the template.
  if (hobj == LKVTemplate) return &FTemplate;
  if (hobj == LKVLast) hobj = static_cast<Integer>(FStore.size()) - 1;
  if (hobj < 0 || hobj >= static_cast<Integer>(FStore.size())) return nullptr;
  return FStore[static_cast<std::size_t>(hobj)].get();
}

TLKVObject& TLKVectDrawing::Obj(Integer hobj) {
  TLKVObject* o = GetObj(hobj);
  // Every accessor goes through Obj, so an unknown handle raises EListError before anything is
  // changed.
  if (o == nullptr) throw EListError("No vector object with handle " + std::to_string(hobj));
  return *o;
}

Integer TLKVectDrawing::GetObjectAt(Integer Index) const {
  return Index >= 0 && Index < static_cast<Integer>(FOrder.size()) ? FOrder[static_cast<std::size_t>(Index)] : -1;
}

Integer TLKVectDrawing::AddVObject(const TLKVObject& Source) {
  // The handle is the store's size before the push, that is, the index of the new slot.
  const auto h = static_cast<Integer>(FStore.size());
  auto o = std::make_unique<TLKVObject>(Source);
  TLKVObject& n = *o;
  FStore.push_back(std::move(o));
  FOrder.push_back(h);
  // The copy owns nothing of the source's until the kind says so.
  n.BitmapIdx = -1;
  n.Text.reset();
  n.LogFont.reset();
  n.MemoCharIndex.clear();
  n.MemoCharInfos.clear();
  n.HasMemoCharInfos = false;
  n.CurvePoints.clear();
  n.ScreenPoints.clear();
  // The user-data pointer is not shared, so RemoveVObjData on one object never frees the other's
  // block.
  n.UserData = nullptr;
  n.UserDataLength = 0;
  const TLKVObjectKind k = Source.Kind;
  // This runs after the push, so handle h already names the new slot. The source's entry is shared
  // or copied according to FShareBitmaps.
  if (k == lkkBITMAP || (k == lkkMEMO && Source.MemoHasBitmap)) SetObjBitmapIdxNU(h, Source.BitmapIdx);
  if (k == lkkTEXT || k == lkkLINELABEL) {
    // Texts and labelled lines always get a text, an empty one when the source has none.
    n.Text = Source.Text ? *Source.Text : std::string();
    n.LogFont = Source.LogFont;
    n.CurvePoints = Source.CurvePoints;
  } else if (k == lkkMEMO) {
    // A memo keeps the source's optional text as it is, which may be no text at all.
    n.Text = Source.Text;
    n.LogFont = Source.LogFont;
    if (!Source.MemoCharIndex.empty()) {
      n.MemoCharIndex = Source.MemoCharIndex;
      // The character index is resized to the text length. For example, an 8-entry index on a
      // 10-byte text gets two zeros appended.
      n.MemoCharIndex.resize(n.Text ? n.Text->size() : 0, 0);
      n.MemoCharInfos = Source.MemoCharInfos;
      n.HasMemoCharInfos = Source.HasMemoCharInfos;
    }
  } else if (k == lkkRULER || k == lkkANGLE) {
    n.LogFont = Source.LogFont;
  }
  // Name becomes an empty string even when the source has none.
  n.Name = Source.Name ? *Source.Name : std::string();
  // Box kinds are normalized, so X1 = 50 and X2 = 10 become 10 and 50. Line kinds keep their
  // direction, because their ends are the two given points.
  if (k != lkkLINE && k != lkkRULER && k != lkkPOLYLINE && k != lkkLINELABEL) {
    if (n.X1 > n.X2) std::swap(n.X1, n.X2);
    if (n.Y1 > n.Y2) std::swap(n.Y1, n.Y2);
  }
  // Only polylines keep their points and point box.
  if (k != lkkPOLYLINE) {
    n.PolyPoints.clear();
    n.PolyBox = TRect{0, 0, 0, 0};
  }
  return h;
}

Integer TLKVectDrawing::AddNewObject() {
  const Integer h = AddVObject(FTemplate);
  ObjectsChanged();
  return h;
}

void TLKVectDrawing::RemoveMemoTextData(TLKVObject& R) {
  R.Text.reset();
  R.MemoCharIndex.clear();
  R.MemoCharInfos.clear();
  R.HasMemoCharInfos = false;
}

void TLKVectDrawing::RemoveVObjData(TLKVObject& R) {
  FreeBitmap(R.BitmapIdx);
  R.BitmapIdx = -1;
  R.Name.reset();
  R.LogFont.reset();
  RemoveMemoTextData(R);
  R.CurvePoints.clear();
  R.PolyPoints.clear();
  R.PolyBox = TRect{0, 0, 0, 0};
  R.ScreenPoints.clear();
  // The block is released with free only when a length is recorded; with a length of 0 the pointer
  // is just dropped.
  if (R.UserDataLength > 0) std::free(R.UserData);
  R.UserData = nullptr;
  R.UserDataLength = 0;
}

void TLKVectDrawing::RemoveVObject(Integer hobj) {
  // Only the handle's first occurrence leaves the order. The slot and its data stay in the store.
  auto it = std::find(FOrder.begin(), FOrder.end(), hobj);
  if (it != FOrder.end()) FOrder.erase(it);
}

Integer TLKVectDrawing::AddPolyLinePoint(Integer hobj, Integer X, Integer Y) {
  TLKVObject& o = Obj(hobj);
  // A point equal to the last one is skipped, and the unchanged count is returned.
  if (!o.PolyPoints.empty() && o.PolyPoints.back() == TPoint{X, Y}) return static_cast<Integer>(o.PolyPoints.size());
  o.PolyPoints.push_back(TPoint{X, Y});
  // The rectangle only grows, so the caller must start it at extreme values, as
  // SetObjPolylinePoints does. Adding (15, -5) to (0, 0, 10, 10) gives (0, -5, 15, 10).
  o.X1 = std::min(o.X1, X);
  o.X2 = std::max(o.X2, X);
  o.Y1 = std::min(o.Y1, Y);
  o.Y2 = std::max(o.Y2, Y);
  o.PolyBox = TRect{o.X1, o.Y1, o.X2, o.Y2};
  return static_cast<Integer>(o.PolyPoints.size());
}

Integer TLKVectDrawing::AllocBitmap() {
  // Reuses the first entry with no picture, otherwise appends one. The caller must store a picture
  // in it, or the next call returns the same index.
  for (std::size_t i = 0; i < FBitmaps.size(); ++i)
    if (!FBitmaps[i].Bitmap) return static_cast<Integer>(i);
  FBitmaps.emplace_back();
  return static_cast<Integer>(FBitmaps.size()) - 1;
}

void TLKVectDrawing::FreeBitmap(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FBitmaps.size())) return;
  TLKVBitmap& e = FBitmaps[static_cast<std::size_t>(Index)];
  // The last reference frees the picture but keeps the entry, so the indices of later entries stay
  // valid until PackBMP.
  if (e.RefCount <= 1) {
    e.Bitmap.reset();
    e.RefCount = 0;
  } else {
    --e.RefCount;
  }
}

TLKBitmap* TLKVectDrawing::GetBitmap(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FBitmaps.size())) return nullptr;
  return FBitmaps[static_cast<std::size_t>(Index)].Bitmap.get();
}

TLKBitmap* TLKVectDrawing::GetBitmapAlpha(Integer Index) {
  TLKBitmap* b = GetBitmap(Index);
  return b ? b->GetAlphaChannel() : nullptr;
}

Integer TLKVectDrawing::GetBitmapRefCount(Integer Index) const {
  return Index >= 0 && Index < static_cast<Integer>(FBitmaps.size()) ? FBitmaps[static_cast<std::size_t>(Index)].RefCount
                                                                      : 0;
}

Integer TLKVectDrawing::FindBitmap(TLKBitmap* Bitmap) {
  if (Bitmap == nullptr) return -1;
  // The search runs from the last entry down, so among equal pictures the highest index wins;
  // equality is decided by _BitmapCompareXEx.
  for (Integer i = static_cast<Integer>(FBitmaps.size()) - 1; i >= 0; --i) {
    TLKBitmap* b = FBitmaps[static_cast<std::size_t>(i)].Bitmap.get();
    if (b != nullptr && _BitmapCompareXEx(b, Bitmap)) return i;
  }
  return -1;
}

void TLKVectDrawing::SetObjBitmapNU(Integer hobj, TLKBitmap* Bitmap) {
  TLKVObject& o = Obj(hobj);
  // The old reference is dropped first, so a null Bitmap leaves the object with no picture. No
  // repaint happens here; SetObjBitmap adds it.
  if (o.BitmapIdx >= 0) FreeBitmap(o.BitmapIdx);
  o.BitmapIdx = -1;
  if (Bitmap == nullptr) return;
  if (FShareBitmaps) {
    const Integer i = FindBitmap(Bitmap);
    // With sharing on, an equal picture already in the table gains one reference instead of being
    // stored again.
    if (i >= 0) {
      o.BitmapIdx = i;
      ++FBitmaps[static_cast<std::size_t>(i)].RefCount;
      return;
    }
  }
  // Otherwise a copy goes into a reused or new entry; the caller keeps its own Bitmap.
  const Integer i = AllocBitmap();
  auto copy = std::make_unique<TLKBitmap>();
  copy->Assign(Bitmap);
  FBitmaps[static_cast<std::size_t>(i)].Bitmap = std::move(copy);
  FBitmaps[static_cast<std::size_t>(i)].RefCount = 1;
  o.BitmapIdx = i;
}

void TLKVectDrawing::SetObjBitmapIdxNU(Integer hobj, Integer Index) {
  TLKVObject& o = Obj(hobj);
  // Take the reference first, so that re-setting an object's own entry
  // never frees it in between.
  const bool valid = Index >= 0 && Index < static_cast<Integer>(FBitmaps.size()) &&
                     FBitmaps[static_cast<std::size_t>(Index)].Bitmap != nullptr;
  // An invalid index drops the old reference. A negative index is stored as given, while an
  // out-of-range or empty entry gives -1: -5 stays -5, and 99 with 3 entries gives -1.
  if (!valid) {
    if (o.BitmapIdx >= 0) FreeBitmap(o.BitmapIdx);
    o.BitmapIdx = Index < 0 ? Index : -1;
    return;
  }
  Integer target = Index;
  if (FShareBitmaps) {
    ++FBitmaps[static_cast<std::size_t>(Index)].RefCount;
  } else {
    // AllocBitmap may grow the vector, so the source entry is looked up again by index here rather
    // than held by reference.
    target = AllocBitmap();
    auto copy = std::make_unique<TLKBitmap>();
    copy->Assign(FBitmaps[static_cast<std::size_t>(Index)].Bitmap.get());
    FBitmaps[static_cast<std::size_t>(target)].Bitmap = std::move(copy);
    FBitmaps[static_cast<std::size_t>(target)].RefCount = 1;
  }
  // The old reference is freed last. For an object alone on entry 2, re-setting entry 2 with
  // sharing raises the count to 2 and then lowers it back to 1, so the picture survives.
  if (o.BitmapIdx >= 0) FreeBitmap(o.BitmapIdx);
  o.BitmapIdx = target;
}

void TLKVectDrawing::PackBMP() {
  // map turns old indices into new ones; vacant entries map to -1.
  std::vector<Integer> map(FBitmaps.size(), -1);
  std::vector<TLKVBitmap> packed;
  for (std::size_t i = 0; i < FBitmaps.size(); ++i) {
    if (!FBitmaps[i].Bitmap) continue;
    map[i] = static_cast<Integer>(packed.size());
    packed.push_back(std::move(FBitmaps[i]));
  }
  FBitmaps = std::move(packed);
  // References to vacant or out-of-range entries become -1, and negative ones are left alone.
  // Entries [A, empty, B] become [A, B], so index 2 becomes 1 and index 1 becomes -1.
  auto renumber = [&](TLKVObject& o) {
    if (o.BitmapIdx >= 0 && o.BitmapIdx < static_cast<Integer>(map.size()))
      o.BitmapIdx = map[static_cast<std::size_t>(o.BitmapIdx)];
    else if (o.BitmapIdx >= 0)
      o.BitmapIdx = -1;
  };
  // Only the template and handles in the drawing order are renumbered.
  renumber(FTemplate);
  for (Integer h : FOrder)
    if (TLKVObject* o = GetObj(h)) renumber(*o);
}

void TLKVectDrawing::EnsureFont(TLKVObject& O) {
  // The template's record is copied only when the object has none, so an existing font is kept.
  if (!O.LogFont && FTemplate.LogFont) O.LogFont = FTemplate.LogFont;
}

void TLKVectDrawing::SetObjKind(Integer hobj, TLKVObjectKind Value) {
  TLKVObject& o = Obj(hobj);
  o.Kind = Value;
  // Changing the kind adds what the new kind needs but never frees data that an earlier kind used.
  if (Value == lkkTEXT || Value == lkkLINELABEL) {
    EnsureFont(o);
    if (!o.Text) o.Text = std::string();
  } else if (Value == lkkRULER || Value == lkkANGLE || Value == lkkMEMO) {
    EnsureFont(o);
  }
  Changed(hobj);
}

TRect TLKVectDrawing::GetObjRect(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  return TRect{o.X1, o.Y1, o.X2, o.Y2};
}

void TLKVectDrawing::SetObjRect(Integer hobj, const TRect& R) {
  TLKVObject& o = Obj(hobj);
  // The rectangle is stored as given, without the ordering that AddVObject applies.
  o.X1 = R.Left;
  o.Y1 = R.Top;
  o.X2 = R.Right;
  o.Y2 = R.Bottom;
  Changed(hobj);
}

void TLKVectDrawing::SetObjLeft(Integer hobj, Integer Value) {
  TLKVObject& o = Obj(hobj);
  // X2 is moved first, because it needs the old X1. With X1 = 10, X2 = 30 and Value = 50, the
  // result is 50 and 70.
  o.X2 += Value - o.X1;
  o.X1 = Value;
  Changed(hobj);
}

void TLKVectDrawing::SetObjTop(Integer hobj, Integer Value) {
  TLKVObject& o = Obj(hobj);
  o.Y2 += Value - o.Y1;
  o.Y1 = Value;
  Changed(hobj);
}

// Both edges count, so X1 = 10 and X2 = 30 give a width of 21.
Integer TLKVectDrawing::GetObjWidth(Integer hobj) { return Obj(hobj).X2 - Obj(hobj).X1 + 1; }

Integer TLKVectDrawing::GetObjHeight(Integer hobj) { return Obj(hobj).Y2 - Obj(hobj).Y1 + 1; }

void TLKVectDrawing::SetObjWidth(Integer hobj, Integer Value) {
  // With X1 = 10, a width of 21 puts X2 at 30.
  Obj(hobj).X2 = Obj(hobj).X1 + Value - 1;
  Changed(hobj);
}

void TLKVectDrawing::SetObjHeight(Integer hobj, Integer Value) {
  Obj(hobj).Y2 = Obj(hobj).Y1 + Value - 1;
  Changed(hobj);
}

std::string TLKVectDrawing::GetObjText(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  return o.Text ? *o.Text : std::string();
}

void TLKVectDrawing::SetObjText(Integer hobj, const std::string& Value) {
  TLKVObject& o = Obj(hobj);
  // The memo character data no longer matches the new text, so it is dropped along with the old
  // text.
  RemoveMemoTextData(o);
  std::string t;
  t.reserve(Value.size());
  // Carriage returns are removed, so "a\r\nb" is stored as "a\nb".
  for (char c : Value)
    if (c != '\r') t.push_back(c);
  o.Text = std::move(t);
  Changed(hobj);
}

std::string TLKVectDrawing::GetObjName(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  return o.Name ? *o.Name : std::string();
}

void TLKVectDrawing::SetObjName(Integer hobj, const std::string& Value) {
  Obj(hobj).Name = Value;
  Changed(hobj);
}

void TLKVectDrawing::SetObjFont(Integer hobj, const TFont* Font) {
  // A null Font changes nothing and triggers no repaint.
  if (Font == nullptr) return;
  TLKVObject& o = Obj(hobj);
  // The current record is passed, so a face name that cannot be converted keeps the old one.
  o.LogFont = LKFontToLogFont(*Font, o.LogFont ? &*o.LogFont : nullptr);
  o.PenColor = Font->GetColor();
  Changed(hobj);
}

Integer TLKVectDrawing::GetObjFontHeight(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  return o.LogFont ? o.LogFont->lfHeight : 0;
}

void TLKVectDrawing::SetObjFontHeight(Integer hobj, Integer Value) {
  TLKVObject& o = Obj(hobj);
  // An object with no font record ignores the call, with no repaint; the other font setters below
  // behave the same way.
  if (!o.LogFont) return;
  o.LogFont->lfHeight = Value;
  Changed(hobj);
}

std::string TLKVectDrawing::GetObjFontName(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  if (!o.LogFont) return std::string();
  // The length is bounded by 32, so a record with no terminator yields at most 32 characters.
  return std::string(o.LogFont->lfFaceName, strnlen(o.LogFont->lfFaceName, 32));
}

void TLKVectDrawing::SetObjFontName(Integer hobj, const std::string& Value) {
  TLKVObject& o = Obj(hobj);
  if (!o.LogFont) return;
  // Zeroing first and copying at most 31 bytes leaves byte 31 as the terminator.
  std::memset(o.LogFont->lfFaceName, 0, 32);
  std::memcpy(o.LogFont->lfFaceName, Value.data(), std::min<std::size_t>(Value.size(), 31));
  Changed(hobj);
}

TFontStyles TLKVectDrawing::GetObjFontStyles(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  TFontStyles s;
  if (!o.LogFont) return s;
  // Only exactly 700 reads as bold, the value that SetObjFontStyles and LKFontToLogFont write.
  if (o.LogFont->lfWeight == 700) s.Include(fsBold);
  if (o.LogFont->lfItalic) s.Include(fsItalic);
  if (o.LogFont->lfUnderline) s.Include(fsUnderline);
  if (o.LogFont->lfStrikeOut) s.Include(fsStrikeOut);
  return s;
}

void TLKVectDrawing::SetObjFontStyles(Integer hobj, TFontStyles Value) {
  TLKVObject& o = Obj(hobj);
  if (!o.LogFont) return;
  o.LogFont->lfWeight = Value.Contains(fsBold) ? 700 : 400;
  o.LogFont->lfItalic = Value.Contains(fsItalic);
  o.LogFont->lfUnderline = Value.Contains(fsUnderline);
  o.LogFont->lfStrikeOut = Value.Contains(fsStrikeOut);
  Changed(hobj);
}

double TLKVectDrawing::GetObjFontAngle(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  // The record holds tenths of a degree, so 455 reads as 45.5.
  return o.LogFont ? o.LogFont->lfEscapement / 10.0 : 0;
}

void TLKVectDrawing::SetObjFontAngle(Integer hobj, double Value) {
  TLKVObject& o = Obj(hobj);
  if (!o.LogFont) return;
  // Value times ten goes through LKTruncClamp, so 45.5 degrees is stored as 455.
  o.LogFont->lfEscapement = LKTruncClamp(Value * 10);
  Changed(hobj);
}

void TLKVectDrawing::SetObjTextCurveCharRot(Integer hobj, double Value) {
  // CurveCharRot is kept in tenths of a degree like the escapement; 12.5 gives 125.
  Obj(hobj).CurveCharRot = LKTruncClamp(Value * 10);
  Changed(hobj);
}

void TLKVectDrawing::SetObjBitmap(Integer hobj, TLKBitmap* Bitmap) {
  SetObjBitmapNU(hobj, Bitmap);
  Changed(hobj);
}

void TLKVectDrawing::ObjSetTBitmap(Integer hobj, TBitmap* Bitmap) {
  if (Bitmap == nullptr) {
    SetObjBitmap(hobj, nullptr);
    return;
  }
  // The converted local picture only lives for this call. SetObjBitmapNU shares or copies it, so
  // it can go at return.
  TLKBitmap wrap;
  wrap.CopyFromTBitmap(Bitmap);
  SetObjBitmap(hobj, &wrap);
}

void TLKVectDrawing::SetObjBitmapICO(Integer hobj, Integer Icon, Integer Width, Integer Height) {
  // Called for its check alone: an unknown handle raises EListError before any drawing.
  Obj(hobj);
  // Stock icons come at most 512 pixels wide; twice that is plenty.
  constexpr Integer kMaxSide = 1024;
  // Both sides are checked before the object is touched.
  if (Width < 1 || Height < 1 || Width > kMaxSide || Height > kMaxSide)
    throw EInvalidGraphic("Icon size " + std::to_string(Width) + " x " + std::to_string(Height) + " out of range");
  TBitmap picture(Width, Height, pf24bit);
  LKDrawSystemIcon(Icon, &picture);
  TLKBitmap lk;
  lk.CopyFromTBitmap(&picture);
  SetObjBitmap(hobj, &lk);
}

void TLKVectDrawing::SetObjBitmapAlpha(Integer hobj, TLKBitmap* Alpha) {
  // The entry may be shared, so the new channel applies to every object that references this
  // entry.
  TLKBitmap* b = GetBitmap(Obj(hobj).BitmapIdx);
  if (b == nullptr || Alpha == nullptr) return;
  TLKBitmap* a = b->GetAlphaChannel();
  // An alpha of the same size that is already 8-bit grey is assigned as it is.
  if (Alpha->GetWidth() == b->GetWidth() && Alpha->GetHeight() == b->GetHeight() && Alpha->GetPixelFormat() == lk8g) {
    a->Assign(Alpha);
  } else {
    // An alpha channel always covers its picture pixel for pixel: one of
    // another size or format is stretched to it as grey levels.
    TLKBitmap grey;
    grey.Assign(Alpha);
    if (grey.GetPixelFormat() != lk8g) grey.SetPixelFormat(lk8g);
    // Otherwise the channel is allocated at the picture's size and filled by resampling a grey
    // copy of Alpha.
    a->Allocate(b->GetWidth(), b->GetHeight(), lk8g);
    if (grey.GetWidth() > 0 && grey.GetHeight() > 0) {
      _LKResampleLKBitmap(&grey, a, rfFastLinear);
      a->SetFull(false);
    } else {
      // An empty Alpha cannot be stretched, so the channel is filled with one value throughout.
      a->Fill(255);
    }
  }
  Changed(hobj);
}

TPoint TLKVectDrawing::GetObjPolylinePoints(Integer hobj, Integer Index) {
  TLKVObject& o = Obj(hobj);
  if (Index < 0 || Index >= static_cast<Integer>(o.PolyPoints.size())) return TPoint{0, 0};
  double zx, zy;
  CalcZxZyPolyline(o, zx, zy);
  const TPoint& p = o.PolyPoints[static_cast<std::size_t>(Index)];
  // Maps the stored point from the point box into the current rectangle. With PolyBox.Left = 10,
  // point X = 30, zx = 2 and X1 = 100, the result is (30 - 10) * 2 + 100 = 140.
  return TPoint{LKRoundEven((p.X - o.PolyBox.Left) * zx) + o.X1, LKRoundEven((p.Y - o.PolyBox.Top) * zy) + o.Y1};
}

void TLKVectDrawing::SetObjPolylinePoints(Integer hobj, const std::vector<TPoint>& Points) {
  TLKVObject& o = Obj(hobj);
  o.PolyPoints.clear();
  o.PolyBox = TRect{0, 0, 0, 0};
  // Extreme starting bounds let the first point set the whole rectangle: (5, 7) gives X1 = X2 = 5
  // and Y1 = Y2 = 7. An empty Points list leaves these values in place.
  o.X1 = o.Y1 = 1000000;
  o.X2 = o.Y2 = -1000000;
  for (const TPoint& p : Points) AddPolyLinePoint(hobj, p.X, p.Y);
  // ObjectsChanged is called directly, so even the template triggers it here.
  ObjectsChanged();
}

void TLKVectDrawing::SetObjAnglePoints(Integer hobj, TPoint P0, TPoint P1, TPoint P2) {
  TLKVObject& o = Obj(hobj);
  o.AnglePoints[0] = P0;
  o.AnglePoints[1] = P1;
  o.AnglePoints[2] = P2;
  Changed(hobj);
}

void TLKVectDrawing::SetAllObjectsHidden(bool Value) {
  // An unchanged value returns early and triggers no repaint; SetZoomObjectsWidth and the others
  // without this check repaint every time.
  if (Value == FAllHidden) return;
  FAllHidden = Value;
  ObjectsChanged();
}

void TLKVectDrawing::SetZoomObjectsWidth(bool Value) {
  FZoomObjectsWidth = Value;
  ObjectsChanged();
}

void TLKVectDrawing::SetObjAntialias(bool Value) {
  if (Value == FObjAntialias) return;
  FObjAntialias = Value;
  ObjectsChanged();
}

void TLKVectDrawing::SetObjGraphicRender(bool Value) {
  FGraphicRender = Value;
  ObjectsChanged();
}

void TLKVectDrawing::SetBitmapResampleFilter(TResampleFilter Value) {
  FBitmapFilter = Value;
  ObjectsChanged();
}

void TLKVectDrawing::SetupTemplate(TLKUnits Unit) {
  // The template is reset to defaults; the picture and font are then set through the template
  // handle, which skips the repaint.
  FTemplate = TLKVObject{};
  SetObjBitmapICO(LKVTemplate, LKIconError, 64, 64);
  TFont font;
  font.SetName("Arial");
  // SetObjFont also sets the template's pen colour from the new TFont's colour.
  SetObjFont(LKVTemplate, &font);
  FTemplate.RulerUnit = Unit;
}
