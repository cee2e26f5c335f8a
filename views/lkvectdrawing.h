// Vector objects and their drawing, with no window: the object store and
// drawing order, the shared picture table of bitmap objects, the drawing
// options and the composing layer, and one call that draws every object
// onto a picture in its own coordinates.
//
// Handles. Objects live in a store of slots; a handle is a slot index and
// stays valid until its object is removed (removing leaves a vacant slot;
// only the last slot is given back). -1 is the template object every new
// object copies, -2 the object in the last slot. A drawing-order list holds
// the live handles bottom first. Pictures of bitmap objects sit in a
// shared, reference-counted table. Accessors raise EListError for a handle
// that names no object.
//
// Coordinates. Objects are kept in picture coordinates. Drawn "in picture
// coordinates" an object lands on those pixels (times the oversampling
// factor); drawn "in view coordinates" it goes through the mapping of the
// hooks below, which is the identity here. The vector view
// (views/lumerakvect.h) derives from this class and supplies its zoom and
// scroll through the hooks, its edit state, its resolution and its repaint.
//
// A memo's text is laid out and drawn by a memo layout made for the call
// (views/lkmemolayout.h), the one the memo editor shows too; no window.
//
// The code is split by concern:
//   lkvectdrawing.cpp       store, bitmap table, accessors, options
//   lkvectdrawing_draw.cpp  one object by its kind, all objects, texts,
//                           memos, rulers, angles and labels
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "views/lkvectobject.h"

/// One entry of the shared bitmap table.
struct TLKVBitmap {
  std::unique_ptr<TLKBitmap> Bitmap;
  Integer RefCount = 0;
};

using TLKDrawObjectEvent = std::function<void(TObject* Sender, Integer hobj, TBitmap* Destination, TRect DestRect,
                                              bool DrawingAlpha, bool& Handled)>;

/// Handles with a meaning of their own.
inline constexpr Integer LKVTemplate = -1;
inline constexpr Integer LKVLast = -2;
inline constexpr Integer LKVAll = -3;
inline constexpr Integer LKVNone = -4;

class TLKMemoLayout;

class TLKVectDrawing {
 public:
  /// No objects; the template has the error-sign picture and an Arial font.
  TLKVectDrawing();
  virtual ~TLKVectDrawing();
  TLKVectDrawing(const TLKVectDrawing&) = delete;
  TLKVectDrawing& operator=(const TLKVectDrawing&) = delete;

  // ---- store and handles

  /// The record of a handle (-1 template, -2 last slot); nil for -3, -4,
  /// vacant slots and handles outside the store.
  TLKVObject* GetObj(Integer hobj);
  /// Number of live objects (the drawing-order list's length).
  Integer GetObjectCount() const { return static_cast<Integer>(FOrder.size()); }
  /// Handle at a position of the drawing-order list (0 = drawn first); -1
  /// outside it.
  Integer GetObjectAt(Integer Index) const;
  Integer GetObjFromIndex(Integer Index) const { return GetObjectAt(Index); }
  /// Number of slots (live and vacant).
  Integer GetStoreCount() const { return static_cast<Integer>(FStore.size()); }
  /// Appends a copy of Record; what Record owns is copied as its kind
  /// needs. No event, no repaint. Returns the new handle.
  Integer AddVObject(const TLKVObject& Record);
  /// AddVObject of the template, then ObjectsChanged.
  Integer AddNewObject();
  /// Takes the handle's first occurrence out of the drawing-order list.
  void RemoveVObject(Integer hobj);
  /// Frees what a record owns (picture reference, texts, font, points,
  /// user data).
  void RemoveVObjData(TLKVObject& Record);
  /// Frees the text and the memo character data.
  static void RemoveMemoTextData(TLKVObject& Record);
  /// Frees the data of every object of the drawing-order list, then empties
  /// the list (the slots stay until the store is cleared).
  void RemoveVObjDataAll();
  /// Appends a polyline point unless it equals the last one; widens the
  /// rectangle and makes the point box the rectangle. Returns the count.
  Integer AddPolyLinePoint(Integer hobj, Integer X, Integer Y);

  // ---- shared bitmap table

  Integer AllocBitmap();
  void FreeBitmap(Integer Index);
  TLKBitmap* GetBitmap(Integer Index);
  TLKBitmap* GetBitmapAlpha(Integer Index);
  /// Last entry whose picture equals Bitmap by content; -1 when none.
  Integer FindBitmap(TLKBitmap* Bitmap);
  void SetObjBitmapNU(Integer hobj, TLKBitmap* Bitmap);
  void SetObjBitmapIdxNU(Integer hobj, Integer Index);
  /// Compacts the table, renumbering every reference.
  void PackBMP();
  Integer GetBitmapTableCount() const { return static_cast<Integer>(FBitmaps.size()); }
  Integer GetBitmapRefCount(Integer Index) const;
  bool GetShareBitmaps() const { return FShareBitmaps; }
  void SetShareBitmaps(bool Value) { FShareBitmaps = Value; }

  // ---- property accessors: set stores, then ObjectsChanged unless hobj
  // is -1

#define LK_VPROP(Type, Name, Field)                                   \
  Type GetObj##Name(Integer hobj) { return Obj(hobj).Field; }         \
  void SetObj##Name(Integer hobj, Type Value) {                       \
    Obj(hobj).Field = Value;                                          \
    Changed(hobj);                                                    \
  }
  LK_VPROP(Integer, Transparency, Transparency)
  LK_VPROP(void*, UserData, UserData)
  LK_VPROP(Integer, UserDataLength, UserDataLength)
  LK_VPROP(TLKShape, BeginShape, BeginShape)
  LK_VPROP(TLKShape, EndShape, EndShape)
  LK_VPROP(Integer, ShapeWidth, ShapeWidth)
  LK_VPROP(Integer, ShapeHeight, ShapeHeight)
  LK_VPROP(TColor, LabelBrushColor, LabelBrushColor)
  LK_VPROP(TBrushStyle, LabelBrushStyle, LabelBrushStyle)
  LK_VPROP(TLKLabelPos, LabelPos, LabelPos)
  LK_VPROP(TColor, PenColor, PenColor)
  LK_VPROP(TPenStyle, PenStyle, PenStyle)
  LK_VPROP(Integer, PenWidth, PenWidth)
  LK_VPROP(TColor, BrushColor, BrushColor)
  LK_VPROP(TBrushStyle, BrushStyle, BrushStyle)
  LK_VPROP(bool, BoxHighLight, BoxHighLight)
  LK_VPROP(double, ArcStartingAngle, ArcStartingAngle)
  LK_VPROP(double, ArcEndingAngle, ArcEndingAngle)
  LK_VPROP(bool, BitmapBorder, BitmapBorder)
  LK_VPROP(TLKAlignment, TextAlign, TextAlign)
  LK_VPROP(bool, TextAutoSize, TextAutoSize)
  LK_VPROP(bool, FontLocked, FontLocked)
  LK_VPROP(bool, TextEditable, TextEditable)
  LK_VPROP(Integer, MemoLineSpace, MemoLineSpace)
  LK_VPROP(TColor, MemoBorderColor, MemoBorderColor)
  LK_VPROP(TPenStyle, MemoBorderStyle, MemoBorderStyle)
  LK_VPROP(bool, MemoHasBitmap, MemoHasBitmap)
  LK_VPROP(double, MemoMarginLeft, MemoMarginLeft)
  LK_VPROP(double, MemoMarginTop, MemoMarginTop)
  LK_VPROP(double, MemoMarginRight, MemoMarginRight)
  LK_VPROP(double, MemoMarginBottom, MemoMarginBottom)
  LK_VPROP(Integer, ID, ID)
  LK_VPROP(TLKUnits, RulerUnit, RulerUnit)
  LK_VPROP(TLKVRulerType, RulerType, RulerType)
  LK_VPROP(bool, PolylineClosed, PolylineClosed)
#undef LK_VPROP

  TLKVObjectKind GetObjKind(Integer hobj) { return Obj(hobj).Kind; }
  /// Stores the kind; text-carrying kinds get the template's font record
  /// (and texts and labelled lines the empty text) when they have none.
  void SetObjKind(Integer hobj, TLKVObjectKind Value);
  TLKVStyle GetObjStyle(Integer hobj) { return Obj(hobj).Style; }
  TRect GetObjRect(Integer hobj);
  void SetObjRect(Integer hobj, const TRect& R);
  Integer GetObjLeft(Integer hobj) { return Obj(hobj).X1; }
  Integer GetObjTop(Integer hobj) { return Obj(hobj).Y1; }
  /// Moves the object keeping its size.
  void SetObjLeft(Integer hobj, Integer Value);
  void SetObjTop(Integer hobj, Integer Value);
  /// X2 - X1 + 1 and Y2 - Y1 + 1; the setters move X2 (Y2).
  Integer GetObjWidth(Integer hobj);
  Integer GetObjHeight(Integer hobj);
  void SetObjWidth(Integer hobj, Integer Value);
  void SetObjHeight(Integer hobj, Integer Value);
  /// A copy of the text ("" when none).
  std::string GetObjText(Integer hobj);
  /// Frees text and memo data, stores the text without carriage returns.
  void SetObjText(Integer hobj, const std::string& Value);
  std::string GetObjName(Integer hobj);
  void SetObjName(Integer hobj, const std::string& Value);
  /// The font record becomes Font's; the pen colour takes Font's colour.
  void SetObjFont(Integer hobj, const TFont* Font);
  Integer GetObjFontHeight(Integer hobj);
  void SetObjFontHeight(Integer hobj, Integer Value);
  std::string GetObjFontName(Integer hobj);
  /// Keeps the first 31 characters.
  void SetObjFontName(Integer hobj, const std::string& Value);
  TFontStyles GetObjFontStyles(Integer hobj);
  void SetObjFontStyles(Integer hobj, TFontStyles Value);
  /// Escapement in degrees (stored as tenths, truncated).
  double GetObjFontAngle(Integer hobj);
  void SetObjFontAngle(Integer hobj, double Value);
  double GetObjTextCurveCharRot(Integer hobj) { return Obj(hobj).CurveCharRot / 10.0; }
  void SetObjTextCurveCharRot(Integer hobj, double Value);
  Integer GetObjMemoFixedHeight(Integer hobj) { return Obj(hobj).MemoFixedHeight; }
  /// Stores only (no repaint).
  void SetObjMemoFixedHeight(Integer hobj, Integer Value) { Obj(hobj).MemoFixedHeight = Value; }
  TLKVSoftShadow* GetObjSoftShadow(Integer hobj) { return Obj(hobj).SoftShadow.get(); }
  TLKBitmap* GetObjBitmap(Integer hobj) { return GetBitmap(Obj(hobj).BitmapIdx); }
  TLKBitmap* GetObjBitmapAlpha(Integer hobj) { return GetBitmapAlpha(Obj(hobj).BitmapIdx); }
  Integer GetObjBitmapIdx(Integer hobj) { return Obj(hobj).BitmapIdx; }
  void SetObjBitmap(Integer hobj, TLKBitmap* Bitmap);
  void ObjSetTBitmap(Integer hobj, TBitmap* Bitmap);
  /// Gives the object's (shared) picture Alpha as its alpha channel.
  void SetObjBitmapAlpha(Integer hobj, TLKBitmap* Alpha);
  /// The system's stock icon Icon (LKIconError and its kin in
  /// platform/icon.h) drawn at Width x Height into a new 24-bit picture on
  /// white, which the object takes; repaints unless hobj is the template.
  /// A number that names no icon gives the white picture. A side outside
  /// 1..1024 raises EInvalidGraphic, leaving the object as it was.
  void SetObjBitmapICO(Integer hobj, Integer Icon, Integer Width, Integer Height);
  Integer GetObjPolylinePointsCount(Integer hobj) { return static_cast<Integer>(Obj(hobj).PolyPoints.size()); }
  /// Point Index in bitmap coordinates; (0, 0) for an index outside the list.
  TPoint GetObjPolylinePoints(Integer hobj, Integer Index);
  /// Replaces the points (each through AddPolyLinePoint), then
  /// ObjectsChanged.
  void SetObjPolylinePoints(Integer hobj, const std::vector<TPoint>& Points);
  /// The three angle points (an unset one has X = -1000000).
  void SetObjAnglePoints(Integer hobj, TPoint P0, TPoint P1, TPoint P2);
  void CalcZxZyPolyline(TLKVObject& O, double& ZX, double& ZY);
  static Integer CountAnglePoints(const TPoint* Points);

  // ---- drawing options (each setter ends in ObjectsChanged)

  bool GetAllObjectsHidden() const { return FAllHidden; }
  void SetAllObjectsHidden(bool Value);
  /// Pens widen with the zoom of view coordinates.
  bool GetZoomObjectsWidth() const { return FZoomObjectsWidth; }
  void SetZoomObjectsWidth(bool Value);
  /// Objects painted in view coordinates are antialiased.
  bool GetObjAntialias() const { return FObjAntialias; }
  void SetObjAntialias(bool Value);
  /// Objects go through the composing layer (opacity, soft shadow).
  bool GetObjGraphicRender() const { return FGraphicRender; }
  virtual void SetObjGraphicRender(bool Value);
  TResampleFilter GetBitmapResampleFilter() const { return FBitmapFilter; }
  void SetBitmapResampleFilter(TResampleFilter Value);
  /// Resolution the units of rulers are measured at, in dots per inch (the
  /// program's default until set; a value below 1 leaves it).
  virtual Integer GetDrawingDpiX() const { return FDpiX; }
  virtual Integer GetDrawingDpiY() const { return FDpiY; }
  void SetDrawingDPI(Integer X, Integer Y);
  /// Digits and precision of measured values drawn by rulers and angles.
  Integer GetFloatDigits() const { return FFloatDigits; }
  Integer GetFloatPrecision() const { return FFloatPrecision; }
  /// Units per pixel of the measure (1 until set).
  double GetScale() const { return FScale; }
  /// Coefficients of a unit at the drawing's resolution and scale.
  void CalcCoef(double& CX, double& CY, TLKUnits Unit);

  // ---- drawing (lkvectdrawing_draw.cpp)

  /// Draws every object (hobj < 0) or one onto Bitmap in its own
  /// coordinates; other pixel formats and storages pass through a 24-bit
  /// copy. Antialias draws through the composing layer at twice the size.
  void DrawObjectsToBitmapEx(TLKBitmap* Bitmap, bool Antialias, Integer hobj);
  void DrawObjectsToBitmap(TLKBitmap* Bitmap, bool Antialias) { DrawObjectsToBitmapEx(Bitmap, Antialias, -1); }
  void DrawOneObjectToBitmap(Integer hobj, TLKBitmap* Bitmap, bool Antialias) {
    DrawObjectsToBitmapEx(Bitmap, Antialias, hobj);
  }
  /// Draws one object onto Target; true when it was within the view and
  /// visible.
  bool DrawObject(TLKVObject& O, Integer hobj, TBitmap* Target, bool DrawingAlpha, bool ViewCoords,
                  TLKBitmap* TargetLK, Integer M, bool Clip);
  /// Draws every object (negative hobj) or one onto Target, directly or
  /// through the composing layer (graphic render on).
  void DrawObjectAll(TBitmap* Target, bool InBitmapCoords, bool Antialias, Integer hobj);
  void DrawLineShape(TLKVObject& O, TCanvas* C, Integer EX, Integer EY, Integer OX, Integer OY, TLKShape Shape,
                     Integer W, Integer H, TRect& DrawnRect);
  void DrawBitmapObject(TBitmap* Target, TLKVObject& O, Integer PenWidth, TLKBitmap* TargetLK, Integer SX1,
                        Integer SY1, Integer SX2, Integer SY2);
  Integer VXBmp2Scr(Integer X, bool ViewCoords, Integer M);
  Integer VYBmp2Scr(Integer Y, bool ViewCoords, Integer M);
  /// Pen width of a drawing at the zooms; bitmap objects get their right
  /// and bottom edges on whole zoomed pixels.
  Integer AdjustCoords(TLKVObject& O, Integer& SX2, Integer& SY2, double ZoomX, double ZoomY, bool ViewCoords,
                       Integer M);
  /// Draws a text or memo object (hobj) in the screen box (SX1, SY1)-(SX2,
  /// SY2) at the zooms: a text straight, turned by its font's escapement and
  /// placed by its alignment, or character by character along its curve
  /// (DrawnRect grows over the characters); a memo laid out from the box's
  /// top left (DrawMemo; DrawingAlpha keeps the canvas's colours). An
  /// object whose editor is open gets only a frame around the editor. The
  /// canvas keeps its font.
  void DrawObjectText(TCanvas* C, Integer SX1, Integer SY1, Integer SX2, Integer SY2, TLKVObject& O, Integer hobj,
                      double ZoomX, double ZoomY, bool DrawingAlpha, TRect& DrawnRect);
  /// Draws a memo object's text into the screen box at (SX1, SY1) at Zoom.
  void DrawMemo(TLKVObject& O, Integer hobj, TCanvas* C, Integer SX1, Integer SY1, double Zoom, bool DrawingAlpha);
  void DrawAngle(TCanvas* C, const TPoint* Points, TColor Color, Integer PenWidth, TRect& DrawnRect, bool ViewCoords,
                 Integer M, double ScaleX, double ScaleY, const TLKLogFont* Font);
  /// A ruler or dimension line between two screen points. BitmapEnds, when
  /// given, are its ends on the picture: a dimension line's value is
  /// measured there, the same at every zoom.
  void DrawRuler(TCanvas* C, Integer X1, Integer Y1, Integer X2, Integer Y2, TLKUnits Unit, TColor Color,
                 Integer PenWidth, TLKVRulerType Type, double ScaleX, double ScaleY, TRect& DrawnRect,
                 const TLKLogFont* Font, const TRect* BitmapEnds = nullptr);
  void DrawObjectLineLabel(TCanvas* C, Integer X1, Integer Y1, Integer X2, Integer Y2, TLKVObject& O, double Zoom,
                           TRect& DrawnRect);
  /// Objects drawn since the count was last reset.
  Integer GetDrawnObjectCount() const { return FDrawnCount; }
  /// The composing layer (nil before the first composed drawing).
  TLKBitmap* GetComposingLayer() { return FLayer.get(); }
  /// Fired around each object drawn; Handled before draws it instead.
  TLKDrawObjectEvent OnBeforeDrawObject, OnAfterDrawObject;

 protected:
  // ---- what a view supplies (here: picture coordinates, no editor, no
  // repaint)

  /// Called after a change that a view must repaint for.
  virtual void ObjectsChanged() {}
  /// Picture to view coordinates.
  virtual Integer DrawXBmp2Scr(Integer X) { return X; }
  virtual Integer DrawYBmp2Scr(Integer Y) { return Y; }
  /// Zoom of view coordinates, in percent.
  virtual double DrawZoomX() const { return 100; }
  virtual double DrawZoomY() const { return 100; }
  /// The visible part of view coordinates (objects outside it are skipped
  /// when drawing clips).
  virtual TRect DrawClipRect() const;
  /// True when an open editor shows hobj's text in its place.
  virtual bool DrawsEditorOver(Integer) const { return false; }
  /// The sender of the draw events.
  virtual TObject* DrawSender() { return nullptr; }

  TLKVObject& Obj(Integer hobj);
  void Changed(Integer hobj) {
    if (hobj != LKVTemplate) ObjectsChanged();
  }
  void EnsureFont(TLKVObject& O);
  /// The template's error-sign picture and font, with RulerUnit Unit.
  void SetupTemplate(TLKUnits Unit);
  /// Styles the memo layout C (a drawing's, or the editor) like memo O at Zoom.
  void ConfigureMemo(TLKMemoLayout& C, TLKVObject& O, double Zoom);
  /// The text of a text object, in its font (left on the canvas).
  void DrawTextObject(TLKVObject& O, TCanvas* C, Integer SX1, Integer SY1, Integer SX2, Integer SY2, double ZoomY,
                      TRect& DrawnRect);
  /// Frees every object and the bitmap table; the template keeps its
  /// picture (as entry 0).
  void ClearObjects();

  std::vector<std::unique_ptr<TLKVObject>> FStore;
  std::vector<Integer> FOrder;
  std::vector<TLKVBitmap> FBitmaps;
  TLKVObject FTemplate;
  bool FShareBitmaps = true;
  bool FAllHidden = false, FZoomObjectsWidth = true, FObjAntialias = false, FGraphicRender = false;
  TResampleFilter FBitmapFilter = rfNone;
  Integer FDrawnCount = 0;
  Integer FFastPicture = 0;
  std::unique_ptr<TLKBitmap> FLayer;
  std::unique_ptr<TBitmap> FLayerAlpha;
  Integer FDpiX, FDpiY;
  Integer FFloatDigits = 2, FFloatPrecision = 15;
  double FScale = 1;
  // The memo whose laid-out text DrawMemo keeps in FFormatted (-1: none).
  Integer FFormatting = -1;
  std::string FFormatted;
};

class TLKImagingAnnot;
/// Imaging annotations (io/lkimagingannot.h) as vector objects: one object
/// per mark of a type that has a kind is added to Drawing; and the marks of
/// Drawing's objects (the marks Annot held are replaced). A vector view
/// passed to the annotations' own conversions comes here too.
void LKAnnotToDrawing(TLKImagingAnnot& Annot, TLKVectDrawing& Drawing);
void LKAnnotFromDrawing(TLKImagingAnnot& Annot, TLKVectDrawing& Drawing);
