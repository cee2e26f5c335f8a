// Imaging annotations (the marks of TIFF tag 32932, io/lkimagingannot.h) as
// vector objects: marks become objects of a vector drawing (a vector view
// is one) and objects become marks, which is how annotations are shown,
// edited and burnt in. The I/O layer reaches these through its hooks,
// filled here when the library loads.
#include <cmath>
#include <cstring>

#include "core/lkbitmap.h"
#include "core/lkscreen.h"
#include "io/lkimagingannot.h"
#include "views/lkvectdrawing.h"
#include "views/lumerakvect.h"

// Gives an empty set for a null pointer. A weight of 700 or more counts as bold, so a stored
// weight of 600 reads as not bold and is written back as 400 by LKAnnotFromDrawing.
TFontStyles LKExtractStylesFromLogFont(const TLKLogFont* LogFont) {
  TFontStyles s;
  if (LogFont == nullptr) return s;
  if (LogFont->lfWeight >= 700) s.Include(fsBold);
  if (LogFont->lfItalic) s.Include(fsItalic);
  if (LogFont->lfUnderline) s.Include(fsUnderline);
  if (LogFont->lfStrikeOut) s.Include(fsStrikeOut);
  return s;
}

namespace {

// Mark colours are stored blue, green, red: bytes {0x10, 0x20, 0x30} give RGB(0x30, 0x20, 0x10).
TColor MarkColor(const Byte* C) { return RGB(C[2], C[1], C[0]); }

// ColorToRGB first turns a system colour into plain RGB, so the mark holds the resolved colour;
// the fourth byte is always written as 0.
void PutMarkColor(Byte* C, TColor Color) {
  const TColor c = ColorToRGB(Color);
  C[0] = GetBValue(c);
  C[1] = GetGValue(c);
  C[2] = GetRValue(c);
  C[3] = 0;
}

// The ToVect and FromVect hooks go through this, so any view other than a TLumerakVect ends in
// EInvalidOperation instead of a conversion.
TLumerakVect& VectOf(TObject* View) {
  auto* v = dynamic_cast<TLumerakVect*>(View);
  if (v == nullptr) throw EInvalidOperation("Imaging annotations convert only to and from a vector view");
  return *v;
}

// Text of a mark (lines separated by CR LF) and of an object (LF).
std::string WithoutCR(const std::string& S) {
  // Every CR is dropped, including one not followed by LF.
  std::string t;
  for (char c : S)
    if (c != '\r') t.push_back(c);
  return t;
}

// Each LF gets a CR put before it; all other bytes, CR included, pass through unchanged.
std::string WithCRLF(const std::string& S) {
  std::string t;
  for (char c : S) {
    if (c == '\n') t.push_back('\r');
    t.push_back(c);
  }
  return t;
}

}  // namespace

// Appends objects to V without clearing it, unlike LKAnnotFromDrawing, which empties Annot first.
// The mark box first sets every object's corners; lines then overwrite them.
void LKAnnotToDrawing(TLKImagingAnnot& Annot, TLKVectDrawing& V) {
  for (Integer i = 0; i < Annot.GetObjectsCount(); ++i) {
    const TLKImagingObject& m = *Annot.GetObject(i);
    const TLKAnnotMarkAttributes& a = m.Attributes;
    const TRect bounds{a.Left, a.Top, a.Right, a.Bottom};
    const TColor c1 = MarkColor(a.Color1), c2 = MarkColor(a.Color2);
    const Integer type = a.MarkType;
    TLKVObjectKind kind;
    switch (type) {
      case 1: kind = lkkBITMAP; break;
      case 3: kind = lkkLINE; break;
      case 4: kind = lkkPOLYLINE; break;
      case 5:
      case 6: kind = lkkBOX; break;
      case 7:
      case 8:
      case 9:
      case 10: kind = lkkMEMO; break;
      default: continue;  // kept in the container, no object
    }
    const Integer h = V.AddNewObject();
    V.SetObjKind(h, kind);
    TLKVObject& o = *V.GetObj(h);
    o.X1 = bounds.Left;
    o.Y1 = bounds.Top;
    o.X2 = bounds.Right;
    o.Y2 = bounds.Bottom;
    switch (type) {
      case 1:
        if (m.Picture) V.SetObjBitmap(h, m.Picture.get());
        break;
      case 3:
      case 4:
        o.PenColor = c1;
        o.PenStyle = psSolid;
        o.PenWidth = a.LineWidth;
        // Highlighting maps to transparency 127. LKAnnotFromDrawing treats anything below 200 as
        // highlighting, so both 127 and 255 survive a round trip.
        o.Transparency = a.Highlighting ? 127 : 255;
        if (type == 3) {
          o.BeginShape = o.EndShape = lksNONE;
          if (m.Points.size() >= 2) {
            // Mark points are relative to the box's Left and Top. Only the first two are used, and
            // with fewer than two the line keeps the box corners.
            o.X1 = m.Points[0].X + a.Left;
            o.Y1 = m.Points[0].Y + a.Top;
            o.X2 = m.Points[1].X + a.Left;
            o.Y2 = m.Points[1].Y + a.Top;
          }
        } else {
          std::vector<TPoint> pts;
          for (const TPoint& p : m.Points) pts.push_back(TPoint{p.X + a.Left, p.Y + a.Top});
          // With no points, the polyline's point list is left as AddNewObject made it.
          if (!pts.empty()) V.SetObjPolylinePoints(h, pts);
        }
        break;
      case 5:
        o.PenColor = c1;
        o.PenWidth = a.LineWidth;
        o.PenStyle = psSolid;
        o.BrushStyle = bsClear;
        o.BoxHighLight = a.Highlighting != 0;
        break;
      case 6:
        o.BrushColor = c1;
        o.BrushStyle = bsSolid;
        o.PenStyle = psClear;
        o.BoxHighLight = a.Highlighting != 0;
        break;
      default: {  // texts and notes
        // A note (type 10) is filled with Color1 and writes its text in Color2. Types 7 to 9 write
        // in Color1 on a clear background.
        const bool note = type == 10;
        o.PenColor = note ? c2 : c1;
        o.BrushColor = note ? c1 : clWhite;
        o.BrushStyle = note ? bsSolid : bsClear;
        o.MemoBorderStyle = psClear;
        o.TextAlign = lkjLeft;
        o.FontLocked = true;
        // Mark heights are in points. For example, 12 at 96 DPI gives 12/72*96 = 16, stored as
        // -16, a character height.
        V.SetObjFontHeight(h, -LKRound(a.Font.Height / 72.0 * gSystemDPIY));
        // FaceName may fill all 32 bytes with no terminator, so the 33-byte zeroed buffer
        // guarantees one.
        char face[33] = {};
        std::memcpy(face, a.Font.FaceName, 32);
        V.SetObjFontName(h, face);
        TLKLogFont f{};
        f.lfWeight = a.Font.Weight;
        f.lfItalic = a.Font.Italic;
        f.lfUnderline = a.Font.Underline;
        f.lfStrikeOut = a.Font.StrikeOut;
        V.SetObjFontStyles(h, LKExtractStylesFromLogFont(&f));
        V.SetObjText(h, WithoutCR(m.Text));
      }
    }
  }
}

void LKAnnotFromDrawing(TLKImagingAnnot& Annot, TLKVectDrawing& V) {
  Annot.Clear();
  for (Integer i = 0; i < V.GetObjectCount(); ++i) {
    const Integer h = V.GetObjFromIndex(i);
    TLKVObject& o = *V.GetObj(h);
    const TLKVObjectKind k = o.Kind;
    // Objects of any other kind produce no mark and are lost from the annotation.
    if (k != lkkLINE && k != lkkPOLYLINE && k != lkkBOX && k != lkkBITMAP && k != lkkTEXT && k != lkkMEMO) continue;
    TLKImagingObject& m = *Annot.AddObject();
    TLKAnnotMarkAttributes& a = m.Attributes;
    // Object corners can be in any order, so the box is normalised and all points below are made
    // relative to its top-left.
    a.Left = std::min(o.X1, o.X2);
    a.Top = std::min(o.Y1, o.Y2);
    a.Right = std::max(o.X1, o.X2);
    a.Bottom = std::max(o.Y1, o.Y2);
    a.Visible = -1;
    a.Permissions = 0xFF83F;
    switch (k) {
      case lkkLINE:
      case lkkPOLYLINE:
        a.MarkType = k == lkkLINE ? 3 : 4;
        PutMarkColor(a.Color1, o.PenColor);
        a.LineWidth = o.PenWidth;
        a.Highlighting = o.Transparency < 200;
        if (k == lkkLINE) {
          m.Points = {TPoint{o.X1 - a.Left, o.Y1 - a.Top}, TPoint{o.X2 - a.Left, o.Y2 - a.Top}};
        } else {
          for (Integer p = 0; p < V.GetObjPolylinePointsCount(h); ++p) {
            const TPoint pt = V.GetObjPolylinePoints(h, p);
            m.Points.push_back(TPoint{pt.X - a.Left, pt.Y - a.Top});
          }
        }
        break;
      case lkkBOX:
        // A clear brush becomes a hollow rectangle drawn with the pen; anything else becomes a
        // filled rectangle in the brush colour, and its pen is not kept.
        if (o.BrushStyle == bsClear) {
          a.MarkType = 5;
          PutMarkColor(a.Color1, o.PenColor);
          a.LineWidth = o.PenWidth;
        } else {
          a.MarkType = 6;
          PutMarkColor(a.Color1, o.BrushColor);
        }
        a.Highlighting = o.BoxHighLight;
        break;
      case lkkBITMAP:
        a.MarkType = 1;
        // The mark gets its own copy of the bitmap; an object with no bitmap gives a type 1 mark
        // without a picture.
        if (TLKBitmap* b = V.GetObjBitmap(h)) {
          m.Picture = std::make_unique<TLKBitmap>();
          m.Picture->Assign(b);
        }
        break;
      default: {  // texts and memos
        // This mirrors LKAnnotToDrawing, except that types 8 and 9 come back as 7.
        if (o.BrushStyle == bsClear) {
          a.MarkType = 7;
          PutMarkColor(a.Color1, o.PenColor);
        } else {
          a.MarkType = 10;
          PutMarkColor(a.Color1, o.BrushColor);
          PutMarkColor(a.Color2, o.PenColor);
        }
        // This is the inverse of the point conversion: an object height of -16 at 96 DPI gives 12.
        a.Font.Height = -LKRound(V.GetObjFontHeight(h) / static_cast<double>(gSystemDPIY) * 72);
        // Limiting the face to 31 bytes leaves room for the terminator in the 32-byte field.
        const std::string face = V.GetObjFontName(h).substr(0, 31);
        std::memcpy(a.Font.FaceName, face.c_str(), face.size() + 1);
        const TFontStyles s = V.GetObjFontStyles(h);
        a.Font.Weight = s.Contains(fsBold) ? 700 : 400;
        a.Font.Italic = s.Contains(fsItalic);
        a.Font.Underline = s.Contains(fsUnderline);
        a.Font.StrikeOut = s.Contains(fsStrikeOut);
        m.Text = WithCRLF(o.Text.value_or(""));
      }
    }
  }
}

namespace {

// Initialising this constant at static initialisation runs the lambda once, which fills the hooks.
// Draw renders into a temporary drawing, so burning annotations in needs no view.
const bool kBound = [] {
  TLKAnnotVectHooks& H = LKAnnotVectHooks();
  H.ToVect = [](TLKImagingAnnot& A, TObject* View) {
    TLumerakVect& v = VectOf(View);
    LKAnnotToDrawing(A, v);
    v.Update();
  };
  H.FromVect = [](TLKImagingAnnot& A, TObject* View) { LKAnnotFromDrawing(A, VectOf(View)); };
  H.Draw = [](TLKImagingAnnot& A, TLKBitmap* Bitmap, bool Antialias) {
    TLKVectDrawing d;
    LKAnnotToDrawing(A, d);
    d.SetObjGraphicRender(true);
    d.DrawObjectsToBitmap(Bitmap, Antialias);
  };
  return true;
}();

}  // namespace
