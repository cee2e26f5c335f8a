// Drawing of the vector view on the screen: grips, point markers, rubber
// bands and the painting (the objects are drawn by TLKVectDrawing,
// lkvectdrawing_draw.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lkbitmap.h"
#include "core/lkmath.h"
#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"
#include "views/lumerakvect.h"

// ---------------------------------------------------------------------------
// Grips, point markers, rubber bands
// ---------------------------------------------------------------------------

void TLumerakVect::DrawGrip(TCanvas* C, Integer X, Integer Y, Integer Kind) {
  // Kind 0 draws a square reaching GripSize from (X, Y) on each side, and kind 1 draws a closed
  // diamond outline with its tips GripSize away. Any other kind still sets the grip pen and brush
  // but draws nothing.
  C->SetPen(FGripPen.get());
  C->SetBrush(FGripBrush.get());
  const Integer g = GripSize;
  if (Kind == 0) {
    C->Rectangle(X - g, Y - g, X + g, Y + g);
  } else if (Kind == 1) {
    C->GetPen()->SetWidth(1);
    const TPoint d[5] = {{X, Y - g}, {X + g, Y}, {X, Y + g}, {X - g, Y}, {X, Y - g}};
    C->Polyline(d);
  }
}

void TLumerakVect::DrawObjectGrips(TCanvas* C, TLKVObject& O) {
  Integer sx1, sy1, sx2, sy2;
  // Grips are placed in client coordinates from ObjectClientRect, which FindSelGrip also uses, so
  // the grips drawn match the grips hit-tested. An object whose client rect misses the visible
  // view area gets no grips.
  ObjectClientRect(O, sx1, sy1, sx2, sy2);
  const TLKViewGeometry& g = GetGeometry();
  if (!_RectXRect(sx1, sy1, sx2, sy2, g.OffX, g.OffY, g.OffX + g.VW, g.OffY + g.VH)) return;
  // An angle shows a grip on each of its set points only, not on the corners of its box.
  if (O.Kind == lkkANGLE) {
    const Integer n = CountAnglePoints(O.AnglePoints);
    for (Integer i = 0; i < n; ++i) DrawGrip(C, XBmp2Scr(O.AnglePoints[i].X), YBmp2Scr(O.AnglePoints[i].Y), 0);
  } else {
    DrawGrip(C, sx1, sy1, 0);
    DrawGrip(C, sx2, sy2, 0);
    // Line-like kinds keep only their two end grips. Other kinds get the other two corners and the
    // four edge midpoints, in the order FindSelGrip numbers as grips 4 to 9.
    if (O.Kind != lkkLINE && O.Kind != lkkRULER && O.Kind != lkkLINELABEL) {
      const Integer mx = (sx1 + sx2) / 2, my = (sy1 + sy2) / 2;
      DrawGrip(C, sx2, sy1, 0);
      DrawGrip(C, sx1, sy2, 0);
      DrawGrip(C, sx1, my, 0);
      DrawGrip(C, sx2, my, 0);
      DrawGrip(C, mx, sy1, 0);
      DrawGrip(C, mx, sy2, 0);
    }
  }
  if (CenterGripMove) {
    const Integer ox1 = std::min(sx1, sx2), ox2 = std::max(sx1, sx2), oy1 = std::min(sy1, sy2),
                  oy2 = std::max(sy1, sy2);
    // The +1 rounds the centre up. For example, ox1 10 and ox2 15 give 10 + 6 / 2 = 13.
    // FindSelGrip tests the centre grip with the same formula.
    DrawGrip(C, ox1 + (ox2 - ox1 + 1) / 2, oy1 + (oy2 - oy1 + 1) / 2, 1);
  }
}

void TLumerakVect::DrawSelGrips(TCanvas* C) {
  if (C == nullptr) return;
  // The loop runs over a copy of FSel.
  for (Integer h : std::vector<Integer>(FSel))
    if (TLKVObject* o = GetObj(h)) DrawObjectGrips(C, *o);
}

void TLumerakVect::DrawPolylinePoints(TCanvas* C) {
  // Point markers appear only while exactly one polyline is selected. They are circles of radius 3
  // around its ScreenPoints, the same 3-pixel reach that FindPolylinePoint tests.
  if (C == nullptr || FSel.size() != 1) return;
  TLKVObject* o = GetObj(FSel[0]);
  if (o == nullptr || o->Kind != lkkPOLYLINE) return;
  C->GetPen()->SetColor(clBlack);
  C->GetPen()->SetStyle(psSolid);
  C->GetPen()->SetWidth(1);
  C->GetPen()->SetMode(pmCopy);
  C->GetBrush()->SetColor(clRed);
  C->GetBrush()->SetStyle(bsSolid);
  for (const TPoint& p : o->ScreenPoints) C->Ellipse(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
}

void TLumerakVect::DrawRubber(TCanvas* C, Integer Kind) {
  TPen* pen = C->GetPen();
  const TPenMode keep = pen->GetMode();
  // In pmNot mode, drawing the same band twice puts the pixels back. MouseMove uses this by
  // redrawing the old band (when FRubberOn is set) before drawing the new one. The caller's pen
  // mode is restored afterwards.
  pen->SetMode(pmNot);
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  const TPoint a = GetAnchorPoint(), e = FEnd;
  if (Kind == 0) {
    C->MoveTo(a.X, a.Y);
    C->LineTo(e.X, e.Y);
  } else if (Kind == 1) {
    const TPoint p[5] = {a, {e.X, a.Y}, e, {a.X, e.Y}, a};
    C->Polyline(p);
  } else {
    C->GetBrush()->SetStyle(bsClear);
    // The corners are ordered so that a drag up or to the left still gives a valid rectangle. The
    // clear brush leaves the inside unfilled.
    C->Ellipse(std::min(a.X, e.X), std::min(a.Y, e.Y), std::max(a.X, e.X) + 1, std::max(a.Y, e.Y) + 1);
  }
  pen->SetMode(keep);
  SurfaceWritten();
}

void TLumerakVect::DrawLineInserting() { DrawRubber(GetCanvas(), 0); }
void TLumerakVect::DrawBoxInserting() { DrawRubber(GetCanvas(), 1); }
void TLumerakVect::DrawEllipseInserting() { DrawRubber(GetCanvas(), 2); }

void TLumerakVect::DrawRulerInserting() {
  const TPoint a = GetAnchorPoint();
  const TLKViewGeometry& g = GetGeometry();
  // The ruler is drawn between client points, while ends carries the same two ends in bitmap
  // coordinates.
  const TRect ends{XScr2Bmp(a.X), YScr2Bmp(a.Y), XScr2Bmp(FEnd.X), YScr2Bmp(FEnd.Y)};
  DrawRuler(GetCanvas(), a.X, a.Y, FEnd.X, FEnd.Y, FTemplate.RulerUnit, FTemplate.PenColor, FTemplate.PenWidth,
            FTemplate.RulerType, g.ix, g.iy, FTemplate.DrawnRect, FTemplate.LogFont ? &*FTemplate.LogFont : nullptr,
            &ends);
  SurfaceWritten();
}

void TLumerakVect::DrawAngleInserting() {
  // -1 is "no angle in progress" here, though as a handle it names the
  // template.
  TLKVObject* o = FAngleInProgress < 0 ? nullptr : GetObj(FAngleInProgress);
  if (o == nullptr) return;
  // The points are copied, so the object itself does not change. The first unset point follows the
  // mouse, converted to bitmap coordinates. After two clicks, for example, point 2 is drawn at the
  // cursor.
  TPoint pts[3] = {o->AnglePoints[0], o->AnglePoints[1], o->AnglePoints[2]};
  for (TPoint& p : pts)
    if (p.X == LKAngleUnset) {
      p = TPoint{XScr2Bmp(FEnd.X), YScr2Bmp(FEnd.Y)};
      break;
    }
  DrawAngle(GetCanvas(), pts, o->PenColor, o->PenWidth, o->DrawnRect, true, 1, 100 / GetZoomX(), 100 / GetZoomY(),
            o->LogFont ? &*o->LogFont : nullptr);
  SurfaceWritten();
}

// ---------------------------------------------------------------------------
// Screen painting
// ---------------------------------------------------------------------------

void TLumerakVect::VPaintTo(TBitmap* Target) {
  FDrawnCount = 0;
  // Objects are drawn first, then the grips and then the point markers, so each later layer lies
  // on top of the earlier ones.
  DrawObjectAll(Target, false, FObjAntialias, -1);
  DrawSelGrips(Target->GetCanvas());
  if (FMouseInteractVt.Contains(miEditPolyline)) DrawPolylinePoints(Target->GetCanvas());
}

void TLumerakVect::PaintToEx(TLKBitmap* Target, void** RowTable, const TRect* UpdateRect, bool DrawBackground,
                             bool DrawGadgets) {
  // The base view paints the picture first, and the vector layer goes over it unless FObjPaintLock
  // is set.
  TLumerakView::PaintToEx(Target, RowTable, UpdateRect, DrawBackground, DrawGadgets);
  if (FObjPaintLock != 0) return;  // ObjLockPaint: the picture alone
  if (Target == nullptr || Target->IsEmpty() || Target->GetPixelFormat() != lk24RGB) return;
  // With no objects and no selection there is nothing to add.
  if (FOrder.empty() && FSel.empty()) return;
  if (Target->GetLocation() == lkTBitmap) {
    VPaintTo(Target->GetVclBitmap());
    return;
  }
  // Targets in other storage are drawn through a copy, so that the caller's
  // row addresses stay valid.
  TBitmap copy;
  Target->CopyToTBitmap(&copy);
  VPaintTo(&copy);
  // Each row is copied back at width * 3 bytes, which matches the lk24RGB format required above.
  for (Integer y = 0; y < Target->GetHeight(); ++y)
    std::memcpy(Target->GetScanLine(y), copy.ScanLine(y), static_cast<std::size_t>(Target->GetWidth()) * 3);
}

void TLumerakVect::Paint() {
  TLumerakView::Paint();
  // A width of 1 marks the saved hint background as empty (HintRestore skips widths below 2). This
  // is needed because a full repaint makes the saved background out of date.
  FHintBack->SetWidth(1);
  // Right after a zoom or scroll the hint waits, as the outline does, for
  // the picture to settle.
  if (FHintActive && GetOutlineCountdown() <= 0) HintShow(FHintPos.X, FHintPos.Y);
}
