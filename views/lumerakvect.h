// The vector view: the single-image view with a layer of vector objects
// drawn over the picture (lines, boxes, ellipses, arcs, bitmaps, texts,
// rulers, polylines, angles, memos and labelled lines), for annotation and
// measurement.
//
// The objects, their store, handles, picture table, accessors and drawing
// are TLKVectDrawing's (views/lkvectdrawing.h), which the view derives
// from: the view maps them through its zoom and scroll, and adds the
// selection list (handles in the order they were selected), the mouse, the
// editors, measurement and the files.
//
// The code is split by concern:
//   lumerakvect.cpp          life cycle, removing, selection list
//   lumerakvect_draw.cpp     grips, rubber bands, screen painting
//   lumerakvect_mouse.cpp    interactions, mouse handlers, grips, hit tests
//   lumerakvect_measure.cpp  units, the measure hint, scale, polyline and
//                            selection geometry, rulers, angles, labels
// Plain arithmetic is in views/lkvectgeom.h.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "views/lkedit.h"
#include "views/lkrichedit.h"
#include "views/lkvectdrawing.h"
#include "views/lkvectobject.h"
#include "views/lumerakview.h"

/// The clipboard format of vector objects, registered on first use.
inline constexpr const char* LKVECTCLIPFORMAT_NAME = "LUMERAK VECT";
Word LKVECTCLIPFORMAT();

/// Vector interactions (a set of them is the view's MouseInteractVt).
enum TLKMouseInteractVtItem : Byte {
  miArea,
  miLineLen,
  miPutLine,
  miPutBox,
  miPutEllipse,
  miPutBitmap,
  miPutText,
  miObjectSelect,
  miDragLen,
  miPutRuler,
  miPutPolyLine,
  miPutAngle,
  miPutMemo,
  miPutLineLabel,
  miEditPolyline,
  miUnStampMode
};
using TLKMouseInteractVt = TSet<TLKMouseInteractVtItem>;

/// How a clicked polyline ends: by a double click, or by the application.
enum TLKPolylineEndingMode : Byte { lkemDoubleClick, lkemManual };

using TLKVObjectEvent = std::function<void(TObject* Sender, Integer hobj)>;
using TLKVMoveResizeEvent =
    std::function<void(TObject* Sender, Integer hobj, Integer Grip, Integer& OffsetX, Integer& OffsetY)>;
using TLKVMeasureHintEvent = std::function<void(TObject* Sender, std::string& Text, double Value)>;
using TLKVDragLenEndEvent = std::function<void(TObject* Sender, double Value)>;

/// The style at the memo editor's caret, carried out of the view
/// (MemoEditingGetCharInfo) and into it (MemoEditingSetCharInfo).
class TLKMemoEditCharInfo : public TObject {
 public:
  /// Face, height, styles and colour.
  TFont Font;
  /// The alignment of the caret's paragraph.
  TLKAlignment Alignment = lkjLeft;
};

class TLumerakVect : public TLumerakView, public TLKVectDrawing {
 public:
  explicit TLumerakVect(TComponent* AOwner = nullptr);
  ~TLumerakVect() override;

  // ---- removing objects (lumerakvect.cpp)

  /// Ends interactions, unselects and frees the object; the last slot is
  /// given back. Every occurrence in the selection list goes.
  void RemoveObject(Integer hobj);
  /// Removes every object; the template keeps its picture (as entry 0).
  void RemoveAllObjects();

  // ---- selection list

  void AddSelObjectNS(Integer hobj);
  void AddSelObjectEx(Integer hobj);
  void AddSelObject(Integer hobj);
  bool IsSelObject(Integer hobj);
  void UnSelObject(Integer hobj);
  void UnSelAllObjectsNU();
  void UnSelAllObjects();
  void SelAllObjects();
  Integer GetSelObjectCount() const { return static_cast<Integer>(FSel.size()); }
  /// Handle at a position of the selection list; 0 outside it.
  Integer GetSelObjects(Integer Index) const;
  /// Union of the selected objects' rectangles, starting from (bitmap
  /// width, bitmap height, 0, 0).
  TRect GetSelectedObjectsRect();
  /// Selects (without event) every not yet selected object (-3: of the
  /// whole list) whose ordered rectangle lies inside X1..X2, Y1..Y2.
  void SelInRect(Integer hobj, Integer X1, Integer Y1, Integer X2, Integer Y2);

  /// An object that loses lkvsSelectable is unselected first.
  void SetObjStyle(Integer hobj, TLKVStyle Value);
  /// Loads a picture file through the I/O component; false (object
  /// unchanged) when the load failed.
  bool SetObjBitmapFromFile(Integer hobj, const String& FileName);

  // ---- drawing on the screen (lumerakvect_draw.cpp)

  void DrawGrip(TCanvas* C, Integer X, Integer Y, Integer Kind);
  void DrawObjectGrips(TCanvas* C, TLKVObject& O);
  void DrawSelGrips(TCanvas* C);
  void DrawPolylinePoints(TCanvas* C);
  void DrawLineInserting();
  void DrawBoxInserting();
  void DrawEllipseInserting();
  void DrawRulerInserting();
  void DrawAngleInserting();
  /// Draws all objects (screen coordinates), grips and point markers on
  /// Target.
  void VPaintTo(TBitmap* Target);
  void PaintToEx(TLKBitmap* Target, void** RowTable, const TRect* UpdateRect, bool DrawBackground,
                 bool DrawGadgets) override;
  TPen* GetGripPen() { return FGripPen.get(); }
  TBrush* GetGripBrush() { return FGripBrush.get(); }
  Integer GripSize = 4;

  // ---- mouse (lumerakview_mouse.cpp)

  TLKMouseInteractVt GetMouseInteractVt() const { return FMouseInteractVt; }
  void SetMouseInteractVt(TLKMouseInteractVt Value);
  void SetMouseInteract(TLKMouseInteract Value) override;
  void CancelInteracts();
  Integer FindNearObj(Integer X, Integer Y, bool SelectableOnly, double& Distance);
  double CalcDistPtObj(TLKVObject& O, Integer X, Integer Y);
  Integer FindSelGrip(Integer X, Integer Y, Integer& Grip);
  bool InGrip(Integer GX, Integer GY, Integer X, Integer Y) const;
  void MouseSelect(TShiftState Shift, Integer X, Integer Y, bool OnPress);
  void ChangeObjectCoor(Integer hobj, Integer DX1, Integer DY1, Integer DX2, Integer DY2, bool KeepAspect,
                        Integer Grip);
  void TraslateObject(Integer hobj, Integer DX, Integer DY);
  Integer FindPolylinePoint(Integer X, Integer Y);
  Integer FindPolylineIntraPoint(Integer X, Integer Y);
  /// The nearest object to client (X, Y) among all objects, -3 when none.
  Integer FindObjectAt(Integer X, Integer Y, double& Distance);
  /// Client corners of an object's grips (pen width taken into account).
  void ObjectClientRect(TLKVObject& O, Integer& SX1, Integer& SY1, Integer& SX2, Integer& SY2);
  TLKVObjectKind GetInsertingKind() const { return FInserting; }
  Integer GetDraggedGrip() const { return FGrip; }

  bool SelectOnMouseDown = true;
  Integer SelectDistanceLimit = -1;
  bool CenterGripMove = false;
  bool CenterStampedObjects = false;
  bool MoveOutsideBitmap = true;
  bool RubberBandSelect = true;
  bool EditNewText = true;
  TLKPolylineEndingMode PolylineEndingMode = lkemDoubleClick;

  TNotifyEvent OnSelectObject;
  TLKVObjectEvent OnObjectClick, OnObjectDblClick, OnObjectOver, OnNewObject;
  TLKVMoveResizeEvent OnObjectMoveResize;
  TNotifyEvent OnVectorialChanged, OnBeforeVectorialChanged;

  /// Ends a change: fires OnVectorialChanged, and the next change is
  /// announced again by DoBeforeVectorialChange.
  virtual void DoVectorialChanged();
  virtual void DoObjectMoveResize(Integer hobj, Integer Grip, Integer& DX, Integer& DY);
  virtual void DoObjectClick(Integer hobj);
  virtual void DoObjectDblClick(Integer hobj);
  virtual void DoObjectOver(Integer hobj);
  /// Fires OnBeforeVectorialChanged once per change, however many mouse
  /// moves call it before the change ends.
  virtual void DoBeforeVectorialChange();
  virtual void DoNewObject(Integer hobj);

  // ---- measurement (lumerakvect_measure.cpp)

  TLKUnits GetMUnit() const { return FMUnit; }
  void SetMUnit(TLKUnits Value);
  void SetFloatDigits(Integer Value);
  void SetFloatPrecision(Integer Value);
  void SetDPIX(Integer Value) override;
  void SetDPIY(Integer Value) override;
  /// Rulers measure at the view's resolution.
  Integer GetDrawingDpiX() const override { return GetDpiX(); }
  Integer GetDrawingDpiY() const override { return GetDpiY(); }
  double GetCoefX() const { return FCoefX; }
  double GetCoefY() const { return FCoefY; }
  /// Stores the scale (ignored unless positive and finite), recomputes the
  /// coefficients, repaints.
  void SetScale(double Value);
  /// Scale so that Pixels pixels measure Length units horizontally
  /// (ignored unless both are positive).
  void SetScaleFromPixels(Integer Pixels, double Length);
  void SetScaleFromSelectionLen(double Length);
  double GetSelectionLen();
  double GetSelectionArea();
  TPoint GetSelectionCentroid();
  void HintShow(Integer X, Integer Y);
  void HintRestore();
  void UpdateHint(Integer X, Integer Y);
  bool GetHintActive() const { return FHintActive; }
  /// The text the hint shows now.
  const std::string& GetHintText() const { return FHintText; }
  double GetLastMeasure() const { return FLastMeasure; }
  TPoint GetHintPos() const { return FHintPos; }
  bool MeasureToMouse = true;
  TLKVMeasureHintEvent OnMeasureHint;
  TLKVDragLenEndEvent OnDragLenEnd;

  void RecalcPolylineBox(TLKVObject& O);
  double GetPolylineLen(Integer hobj);
  double GetPolylineArea(Integer hobj);
  TPoint GetPolylineCentroid(Integer hobj);
  double GetObjDiagLen(Integer hobj);
  Integer CreatePolygonFromEdge(Integer X, Integer Y, bool WandOption, Integer Tolerance);
  Integer CreatePolygonsFromSelection();
  void SimplifyPolygon(Integer hobj, Integer MaxPoints);
  bool RemovePolygonJaggedEdges(Integer hobj);

  double GetAngleValue(Integer hobj);

  // ---- the LKV stream and file, DXF import (lkvectfile.cpp, lkvectdxf.cpp)

  /// Record version the writer writes; the reader takes 49..LKVVER.
  static constexpr Integer LKVVER = 75;

  /// Writes the objects, shared pictures and scale as one block at the
  /// stream's position (record version 75); the stream is left at its end.
  void SaveToStreamLKV(TStream* Stream);
  /// The same with the records of an older version (49..75): what that
  /// version stores and nothing more.
  void SaveToStreamLKVVersion(TStream* Stream, Integer Version);
  /// Reads a block at the stream's position and replaces the objects.
  /// False, with the objects as they were, when the block is not one
  /// (4 bytes consumed) or is damaged (GetLastLKVError says why).
  bool LoadFromStreamLKV(TStream* Stream);
  /// Writes the block to a file (a failed save leaves an old file as it
  /// was).
  void SaveToFileLKV(const String& FileName);
  /// Reads a block from a file; raises EFOpenError when it cannot be opened.
  bool LoadFromFileLKV(const String& FileName);
  /// Writes one object record (version 75); -3 writes every object bottom
  /// first, -1 and -2 write nothing.
  void SaveObj(TStream* Stream, Integer hobj);
  /// Reads one record of Version and adds its object(s); returns the new
  /// handle, or -4 for a group. With KeepBitmapIndex false the objects get
  /// no picture. A damaged record raises EReadError and adds nothing.
  Integer ReadObj(TStream* Stream, Integer Version, bool KeepBitmapIndex);
  /// Why the last LoadFromStreamLKV returned false ("" after success).
  const std::string& GetLastLKVError() const { return FLastLKVError; }
  /// Adds the lines, circles and arcs of a DXF drawing, scaled into the
  /// picture; false when the file could not be read or ends cut short (the
  /// objects read before stay; GetLastDXFError says why).
  bool ImportDXF(const String& FileName);
  const std::string& GetLastDXFError() const { return FLastDXFError; }
  /// The layers stream and the objects in one stream: int32 absolute
  /// position of the objects part, the layers, the LKV block.
  void SaveToStreamAll(TStream* Stream, Integer LayersCompression);
  /// False when the layers are refused (objects untouched), else what the
  /// objects' read gives.
  bool LoadFromStreamAll(TStream* Stream);
  void SaveToFileAll(const String& FileName, Integer LayersCompression);
  bool LoadFromFileAll(const String& FileName);
  /// Keeps the objects in tag lkgObjectsTIFFTag of a page of an existing
  /// TIFF file; raises EReadError, the file untouched, when it is not a
  /// TIFF file with that page.
  void SaveObjectsToTIFF(const String& FileName, Integer Page);
  /// Replaces the objects with those of the page's tag; false (objects
  /// kept) when the file, the page or the tag is not there or is damaged.
  bool LoadObjectsFromTIFF(const String& FileName, Integer Page);

  // ---- text objects: straight, turned and along curves (lkvecttext.cpp)

  /// Curve shapes a text can follow.
  enum TLKCurve : Byte { lkcNone, lkcEllipse, lkcCosine, lkcVertical, lkcHorizontal, lkcArc };
  /// Appends one curve point (fractions of the box's width and height).
  void SetObjTextCurve(Integer hobj, double X, double Y);
  /// Replaces the curve by a shape, starting at Phase degrees; Reverse runs
  /// it the other way (the cosine ignores it). Then Update.
  void SetObjTextCurveShape(Integer hobj, TLKCurve Shape, Integer Phase, bool Reverse);
  /// The curve of a polyline's stored points, scaled into its point box (a
  /// flat side of the box gives 0.5 on that axis). No Update.
  void SetObjTextCurveFromPolyline(Integer hobj, Integer hPolyline);

  // ---- editing texts and memos in place, and the object undo
  // (lkvectedit.cpp)

  /// Ends the interactions, selects hobj alone and opens its editor.
  void SetObjTextEditMode(Integer hobj);
  /// The object whose editor is open; -1 when none.
  Integer GetObjTextEditMode() const { return FEdited; }
  bool IsEditMode() const { return FEdited >= 0; }
  /// Opens the editor over the edited object: the single-line editor for a
  /// text object, the memo editor for a memo (an object whose text may not
  /// be edited opens nothing). The memo editor works on copies of the
  /// memo's text and styles until RemoveTextEdit gives them back.
  void ActivateTextEdit();
  /// Places and styles the open editor after the view or the object changed.
  virtual void UpdateTextEdit();
  /// Gives the edited text back to its object and hides the editor; the
  /// edited object stays set (callers reset it).
  void RemoveTextEdit();
  /// The memo editor (hidden while no memo is edited).
  TLKTextControl* GetMemoEditor() { return FMemoEdit; }
  /// The single-line editor of text objects (hidden while none is edited).
  TLKEdit* GetTextEditor() { return FTextEdit; }
  /// Handlers of the single-line editor: its text changed (the box follows
  /// the text when the object sizes itself), and its keys (Enter keeps the
  /// text, Escape takes the edit back).
  void TextEditOnChange(TObject* Sender);
  void TextEditKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  /// Handler of the memo editor's keys: Escape closes it, keeping the text.
  void MemoEditKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  /// The style that characters typed into the open memo editor take (the
  /// style at its caret); the defaults of TLKMemoEditCharInfo while no
  /// memo is edited.
  std::unique_ptr<TLKMemoEditCharInfo> MemoEditingGetCharInfo();
  /// While a memo is edited: Info's font goes to the selection and to the
  /// style typed characters take, its alignment (when it differs) to the
  /// caret's paragraph; the editor is laid out again and takes the focus.
  /// Nothing while no memo is edited.
  void MemoEditingSetCharInfo(const TLKMemoEditCharInfo* Info);
  /// A memo's text as laid out, with a line feed at every line end.
  std::string GetMemoFormattedString(Integer hobj);
  TNotifyEvent OnActivateTextEdit, OnDeactivateTextEdit;
  /// Fired when the mouse moved the memo editor's caret (kept by the editor).
  const TNotifyEvent& GetOnTextEditCursorMoved() const { return FMemoEdit->OnCursorMoved; }
  void SetOnTextEditCursorMoved(TNotifyEvent Value) { FMemoEdit->OnCursorMoved = std::move(Value); }
  TKeyEvent OnTextKeyDown;

  /// Undo of whole snapshots of the objects (the object stream in memory).
  void ObjSaveUndo();
  /// Restores the snapshot Index places back from the newest (0); it stays
  /// in the list. Nothing for an index outside it.
  void ObjUndoAt(Integer Index);
  void ObjUndo() { ObjUndoAt(0); }
  /// Frees the newest snapshot / all of them.
  void ObjClearUndo();
  void ObjClearAllUndo() { FUndo.clear(); }
  bool GetObjCanUndo() const { return !FUndo.empty(); }
  Integer GetObjUndoCount() const { return static_cast<Integer>(FUndo.size()); }
  /// The most snapshots kept (at least 1).
  Integer GetObjUndoLimit() const { return FUndoLimit; }
  void SetObjUndoLimit(Integer Value) { FUndoLimit = std::max<Integer>(1, Value); }
  /// When set, every user operation that removes or changes objects keeps
  /// one snapshot of the objects as they were: removing one object or all,
  /// a mouse edit (a press that ends up changing nothing keeps none), a cut,
  /// a paste, and a text edit that changed the text. Loading keeps none.
  bool ObjAutoUndo = false;

  void Update() override;
  /// The view's change event, then the in-place editor moves and scales
  /// with the object it edits (a scroll or zoom repaints without Update).
  void ViewChange(Integer Change) override;
  void KeyDown(Word& Key, TShiftState Shift) override;

  // ---- operations on the whole layer and the clipboard (lkvectops.cpp)

  /// The topmost object named Name (case-sensitive); -1 when none.
  Integer GetObjFromName(const std::string& Name);
  /// The topmost object with ID; -1 when none.
  Integer GetObjFromID(Integer ID);
  /// Position of a handle in the drawing-order list; -1 when not there.
  Integer GetObjPos(Integer hobj) const;
  /// (0, 0, 1 + largest x, 1 + largest y) of the objects' corners; all 0
  /// without objects.
  TRect GetObjectsExtents();
  /// Inserts a handle into the drawing-order list at Position (clamped).
  void ReInsertVObject(Integer hobj, Integer Position);
  /// Moves hobj directly above Ref (on top when Ref is negative).
  void SetObjFrontOf(Integer hobj, Integer Ref);
  /// Moves hobj directly below Ref (to the bottom when Ref is negative).
  void SetObjBackTo(Integer hobj, Integer Ref);
  /// While locked the view paints without its objects; no repaint.
  void ObjLockPaint() { ++FObjPaintLock; }
  void ObjUnLockPaint() { --FObjPaintLock; }
  Integer GetObjPaintLock() const { return FObjPaintLock; }
  /// Burns all objects (or one) into the view's picture; they stay.
  void CopyObjectsToBack(bool Antialias);
  void CopyObjectToBack(Integer hobj, bool Antialias);
  /// Copies an object, with its own copy of its picture, into Dest.
  Integer CopyObjectTo(Integer hobj, TLumerakVect* Dest);
  void CopyAllObjectsTo(TLumerakVect* Dest);
  void CopySelectedObjectsTo(TLumerakVect* Dest);
  /// A vector view source also gives its objects and scale.
  void Assign(TPersistent* Source) override;
  /// Turning about each object's centre, or with the picture (90, 180 and
  /// 270 degrees only; other angles turn about the picture's centre).
  enum TLKRotateCenter : Byte { lkrObject, lkrImage };
  void CalcRotateValues(TLKVObject& O, double Angle, TLKRotateCenter Center, double& CX, double& CY, double& CosA,
                        double& SinA);
  void RotateObjectEx(TLKVObject& O, double CX, double CY, double CosA, double SinA, double Angle);
  void RotateObject(Integer hobj, double Angle, TLKRotateCenter Center);
  void RotateAllObjects(double Angle, TLKRotateCenter Center);
  /// A new bitmap object holding the selected area (alpha from the
  /// selection, feathered and smoothed on request); -1 without selection.
  Integer CreateImageFromSelectedArea(Integer Feather, bool Smooth);
  /// The "LUMERAK VECT" clipboard: the selected objects, their pictures as
  /// PNG. Paste replaces the selection with the pasted objects, shifted.
  void ObjCopyToClipboard();
  void ObjCutToClipboard();
  void ObjPasteFromClipboard(Integer OffsetX, Integer OffsetY);
  /// The clipboard block of the selected objects, and the paste of one.
  std::vector<Byte> SelectedObjectsBlock();
  /// False (nothing changed) for a damaged block.
  bool PasteObjectsBlock(const std::vector<Byte>& Block, Integer OffsetX, Integer OffsetY);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // The drawing's hooks: the view's zoom, scroll, visible area, resolution,
  // open editor and repaint.
  void ObjectsChanged() override { Update(); }
  Integer DrawXBmp2Scr(Integer X) override { return XBmp2Scr(X); }
  Integer DrawYBmp2Scr(Integer Y) override { return YBmp2Scr(Y); }
  double DrawZoomX() const override { return GetZoomX(); }
  double DrawZoomY() const override { return GetZoomY(); }
  TRect DrawClipRect() const override;
  bool DrawsEditorOver(Integer hobj) const override { return hobj == FEdited && FEditKind != lkkNONE; }
  TObject* DrawSender() override { return this; }

 private:
  void DrawRubber(TCanvas* C, Integer Kind);
  void DrawInserting();
  void FontToCanvas(TCanvas* C, const TLKLogFont* Font, double Scale, TColor Color);
  std::vector<TLKDPoint> PolylineBitmapPoints(TLKVObject& O);
  void SnapEndGrip(Integer& CX, Integer& CY);
  bool FartherThan(const TLKVObject& O, Integer X, Integer Y, double Best);

  std::vector<Integer> FSel;
  std::unique_ptr<TPen> FGripPen;
  std::unique_ptr<TBrush> FGripBrush;
  // Interaction state.
  TLKMouseInteractVt FMouseInteractVt;
  TLKVObjectKind FInserting = lkkNONE;
  Integer FGrip = 0;
  TPoint FEnd{}, FRawPt{}, FApplied{}, FLastPolyPt{};
  Integer FPolyInProgress = -1, FAngleInProgress = -1;
  Integer FPickedPoint = -1, FPickedSegment = -1;
  bool FDoubleClick = false, FDeferredSel = false, FObjectsChanged = false, FBeforeChangeSent = false;
  bool FRubberOn = false;
  // Measurement.
  TLKUnits FMUnit = lkuPIXELS;
  double FCoefX = 1, FCoefY = 1;
  double FLastMeasure = 0;
  bool FHintActive = false;
  TPoint FHintPos{};
  std::unique_ptr<TBitmap> FHintBack;
  std::unique_ptr<TFont> FHintFont;
  std::unique_ptr<TBrush> FHintBrush;
  TColor FHintLight = clWhite, FHintDark = RGB(128, 128, 128);
  std::string FHintText;
  // LKV stream.
 public:
  struct TReadRecord;

 private:
  Integer AddRead(TReadRecord& Rec);
  std::string FLastLKVError;
  std::string FLastDXFError;
  Integer FObjPaintLock = 0;
  // Memo editing and undo.
  void TextEditFocusLost();
  Integer EditTextWidth(const String& Text);
  TLKTextControl* FMemoEdit = nullptr;
  TLKEdit* FTextEdit = nullptr;
  Integer FEdited = -1;
  // The kind whose editor is open (lkkNONE: none), and what a cancelled
  // text edit goes back to.
  TLKVObjectKind FEditKind = lkkNONE;
  std::string FEditOpenedText;
  Integer FEditOpenedX2 = 0;
  bool FEditCancelled = false, FEditLosingFocus = false, FClosingEdit = false;
  bool FDestroying = false;
  std::vector<std::vector<Byte>> FUndo;
  Integer FUndoLimit = 1;
  // Automatic undo: snapshots taken at a press and at the opening of an
  // editor, kept only when the operation changed something; operations
  // made of others hold the inner ones' snapshots back.
  std::vector<Byte> UndoSnapshot();
  void PushUndo(std::vector<Byte> Snapshot);
  bool AutoUndoNow() const { return ObjAutoUndo && FUndoHold == 0; }
  void SaveAutoUndo() {
    if (AutoUndoNow()) ObjSaveUndo();
  }
  void BeginPressUndo();
  void ResolvePressUndo();
  std::optional<std::vector<Byte>> FPressUndo, FEditUndo;
  Integer FUndoHold = 0;
  struct TUndoHold {
    explicit TUndoHold(TLumerakVect& V) : View(V) { ++View.FUndoHold; }
    ~TUndoHold() { --View.FUndoHold; }
    TUndoHold(const TUndoHold&) = delete;
    TUndoHold& operator=(const TUndoHold&) = delete;
    TLumerakVect& View;
  };
 protected:
  void WndProc(TMessage& Message) override;
 private:
  bool FTurningAll = false;
  std::set<Integer> FTurnedPictures;
};
