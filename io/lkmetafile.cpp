// The metafile record parser: the headers of both kinds, then every record
// decoded and played through the platform's metafile player
// (platform/metafile_draw.h).
#include "io/lkmetafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/lkbytereader.h"
#include "io/lkmetafile_dib.h"
#include "platform/metafile_draw.h"

namespace {

Integer S32(const Byte* p) { return Integer(LKGetLE32(p)); }
SmallInt S16(const Byte* p) { return SmallInt(LKGetLE16(p)); }

constexpr Cardinal kPlaceable = 0x9AC6CDD7u;
constexpr Cardinal kEmfSignature = 0x464D4520u;  // " EMF"
// The largest side a metafile may state, in pixels.
constexpr Int64 kMaxSide = 1 << 20;
// The longest file read (records count their length in 32-bit words).
constexpr Int64 kMaxFileBytes = Int64(1) << 31;
// Characters of one text record that are drawn.
constexpr size_t kMaxText = 8192;

using metafile::Object;
using metafile::Player;
using metafile::TImage;
using metafile::TPointF;
using metafile::TPolygonF;
using metafile::TRectF;

// A colour reference (red, green, blue from the low byte up) as an opaque
// colour.
metafile::TColour Colorref(Cardinal C) {
  return 0xFF000000u | (C & 0xFF) << 16 | (C & 0xFF00) | (C >> 16 & 0xFF);
}

float F32(const Byte* p) {
  const Cardinal v = LKGetLE32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// A rectangle of four 32-bit values: left, top, right, bottom.
TRectF Rect32(const Byte* p) { return TRectF::Corners(S32(p), S32(p + 4), S32(p + 8), S32(p + 12)); }

// The rectangles of a region's data (device units); empty when cut.
std::vector<TRectF> RegionRects(const Byte* p, size_t Len) {
  std::vector<TRectF> out;
  if (Len < 32) return out;
  const Cardinal count = LKGetLE32(p + 8);
  if (count > (Len - 32) / 16) return out;
  for (Cardinal i = 0; i < count; ++i) out.push_back(Rect32(p + 32 + 16 * i));
  return out;
}

// Pen and brush records of the enhanced kind.
Object Pen(Cardinal Style, double Width, Cardinal Colour) {
  Object o{Object::Pen, Colorref(Colour), (Style & 0xF) == 5};
  o.Width = Width;
  o.Style = Style;
  return o;
}

Object Brush(Cardinal Style, Cardinal Colour, Cardinal Hatch) {
  Object o{Object::Brush, Colorref(Colour), Style == 1};
  if (Style == 2) o.Hatch = int(std::min<Cardinal>(Hatch, 6));
  return o;
}

// A font from the fields the two kinds share: height, width, escapement,
// orientation, weight, then the italic, underline and strike-out bytes.
Object Font(double Height, int Escapement, int Weight, const Byte* Flags, std::u16string Face) {
  Object o{Object::Font};
  o.Height = Height;
  o.Escapement = Escapement;
  o.Weight = Weight;
  o.Italic = Flags[0], o.Underline = Flags[1], o.StrikeOut = Flags[2];
  o.Face = std::move(Face);
  return o;
}

// The header (with its colour table) and the rows of a packed bitmap in a
// record.
struct TRecordDib {
  const Byte* Info = nullptr;
  size_t InfoLen = 0;
  const Byte* Bits = nullptr;
  size_t BitsLen = 0;
  metafile::TDibSize Size() const { return metafile::DibSize(Info, InfoLen); }
};

// A bitmap a record carries at offsets from its start: none (no Info) when
// the offsets or sizes leave the record.
TRecordDib RecordDib(const Byte* Rec, size_t Size, Cardinal OffInfo, Cardinal InfoLen, Cardinal OffBits,
                     Cardinal BitsLen) {
  if (OffInfo > Size || InfoLen > Size - OffInfo || OffBits > Size || BitsLen > Size - OffBits) return {};
  return {Rec + OffInfo, InfoLen, Rec + OffBits, BitsLen};
}

// What one playback keeps beside the player: what its bitmaps may still
// cost, and whether EMF+ records were met.
struct TPlayback {
  Player& T;
  metafile::TDibBudget Budget;
  bool Plus = false;

  // The whole bitmap (masks, parallelograms).
  TImage Whole(const TRecordDib& D, bool Alpha = false) {
    return D.Info ? metafile::ReadDib(D.Info, D.InfoLen, D.Bits, D.BitsLen, Alpha, nullptr, &Budget) : TImage();
  }
  // The part of a blit's bitmap under Source that Dest shows, at about the
  // size it covers on the target; Source becomes the part's coordinates.
  TImage Shown(const TRecordDib& D, const TRectF& Dest, TRectF& Source, bool Alpha = false) {
    metafile::TDibWindow window;
    TRectF mapped;
    const metafile::TDibSize size = D.Size();
    if (size.Empty() || !metafile::BlitWindow(size, Source, T.OnTarget(Dest), window, mapped)) return {};
    Source = mapped;
    return metafile::ReadDib(D.Info, D.InfoLen, D.Bits, D.BitsLen, Alpha, &window, &Budget);
  }
  // A brush's pattern: no more of a tile than the target holds, in the
  // current mapping, can show; a large one is cut to that.
  std::shared_ptr<const TImage> Pattern(const TRecordDib& D) {
    const metafile::TDibSize size = D.Size();
    if (size.Empty()) return {};
    metafile::TDibWindow window{{0, 0, size.Width, size.Height}, size.Width, size.Height};
    if (metafile::LargeDib(size)) {
      const metafile::TSizeF unit = T.OnTarget(TRectF(0, 0, 1, 1));
      const double w = unit.Width > 0 ? std::ceil(T.Target().Width / unit.Width) : size.Width,
                   h = unit.Height > 0 ? std::ceil(T.Target().Height / unit.Height) : size.Height;
      window.OutW = int(std::clamp(w, 1.0, double(size.Width)));
      window.OutH = int(std::clamp(h, 1.0, double(size.Height)));
      window.Part = {0, 0, window.OutW, window.OutH};
    }
    TImage img = metafile::ReadDib(D.Info, D.InfoLen, D.Bits, D.BitsLen, false, &window, &Budget);
    if (img.Null()) return {};
    return std::make_shared<const TImage>(std::move(img));
  }
};

// Identifies an EMF+ record inside a comment record.
constexpr Cardinal kEmfPlus = 0x2B464D45u;  // "EMF+"

// The rectangles of a 16-bit region object: a header of 22 bytes (the
// bounds at 14), then scans of a count of edges, top, bottom, the edges in
// left and right pairs, and the count again. A scan cut short ends it.
std::vector<TRectF> WmfRegionRects(const Byte* p, size_t Len) {
  std::vector<TRectF> out;
  if (Len < 22) return out;
  const size_t scans = LKGetLE16(p + 10);
  size_t at = 22;
  for (size_t i = 0; i < scans && at + 6 <= Len; ++i) {
    const size_t pairs = LKGetLE16(p + at) / 2;
    const double top = S16(p + at + 2), bottom = S16(p + at + 4);
    if (pairs > (Len - at - 6) / 4 || Len - at - 6 - pairs * 4 < 2) break;
    for (size_t k = 0; k < pairs; ++k) {
      const Byte* e = p + at + 6 + 4 * k;
      out.push_back(TRectF::Corners(S16(e), top, S16(e + 2), bottom));
    }
    at += 6 + pairs * 4 + 2;
  }
  return out;
}

// A bitmap of a blit of the enhanced kind: its header's offset and size,
// then its rows' offset and size, from parameter offset At.
TRecordDib BlitSource(const Byte* Rec, size_t Size, const Byte* r, size_t At) {
  return RecordDib(Rec, Size, LKGetLE32(r + At), LKGetLE32(r + At + 4), LKGetLE32(r + At + 8), LKGetLE32(r + At + 12));
}

// Plays the records of the enhanced kind; true when they reach the end
// record.
bool PlayEmf(TPlayback& Pb, const Byte* D, size_t N) {
  Player& T = Pb.T;
  TLKByteReader in(D, N);
  while (in.Remaining() >= 8) {
    const size_t pos = size_t(in.Position());
    const Cardinal type = in.U32LE(), size = in.U32LE();
    if (size < 8 || size % 4 != 0 || size > N - pos || !in.Skip(Int64(size) - 8)) return false;
    const Byte* rec = D + pos;
    const Byte* r = rec + 8;
    const size_t len = size - 8;
    // Points after At (count, then points), 16- or 32-bit.
    auto points = [&](size_t At, bool Short, Cardinal Count) {
      TPolygonF poly;
      const size_t each = Short ? 4 : 8;
      if (len < At || Count > (len - At) / each) return poly;
      poly.reserve(Count);
      for (Cardinal i = 0; i < Count; ++i) {
        const Byte* p = r + At + i * each;
        poly.push_back(Short ? TPointF(S16(p), S16(p + 2)) : TPointF(S32(p), S32(p + 4)));
      }
      return poly;
    };
    auto counted = [&](bool Short) { return len >= 20 ? points(20, Short, LKGetLE32(r + 16)) : TPolygonF(); };
    // Several polygons: counts, then all their points.
    auto polys = [&](bool Short) {
      std::vector<TPolygonF> out;
      if (len < 24) return out;
      const Cardinal n = LKGetLE32(r + 16), total = LKGetLE32(r + 20);
      if (n > (len - 24) / 4) return out;
      const TPolygonF all = points(24 + size_t(n) * 4, Short, total);
      if (all.size() != size_t(total)) return out;
      size_t at = 0;
      for (Cardinal i = 0; i < n; ++i) {
        const Cardinal c = LKGetLE32(r + 24 + 4 * i);
        if (c > total - at) return std::vector<TPolygonF>();
        out.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + c));
        at += c;
      }
      return out;
    };
    switch (type) {
      case 14: return true;  // end of file
      case 70:  // COMMENT: data size, then the data; EMF+ records start with their identifier
        if (len >= 8 && LKGetLE32(r + 4) == kEmfPlus) Pb.Plus = true;
        break;
      case 2: case 85: T.PolyBezier(counted(type == 85)); break;
      case 3: case 86: T.Polygon(counted(type == 86)); break;
      case 4: case 87: T.Polyline(counted(type == 87)); break;
      case 5: case 88: T.PolyBezierTo(counted(type == 88)); break;
      case 6: case 89: T.PolylineTo(counted(type == 89)); break;
      case 7: case 90:
        for (const TPolygonF& p : polys(type == 90)) T.Polyline(p);
        break;
      case 8: case 91: T.PolyPolygon(polys(type == 91)); break;
      case 9: if (len >= 8) T.SetWindowExt(S32(r), S32(r + 4)); break;
      case 10: if (len >= 8) T.SetWindowOrg(S32(r), S32(r + 4)); break;
      case 11: if (len >= 8) T.SetViewportExt(S32(r), S32(r + 4)); break;
      case 12: if (len >= 8) T.SetViewportOrg(S32(r), S32(r + 4)); break;
      case 15: if (len >= 12) T.SetPixel(S32(r), S32(r + 4), Colorref(LKGetLE32(r + 8))); break;
      case 17: if (len >= 4) T.SetMapMode(LKGetLE32(r)); break;
      case 18: if (len >= 4) T.SetBkMode(LKGetLE32(r)); break;
      case 19: if (len >= 4) T.SetFillMode(LKGetLE32(r)); break;
      case 20: if (len >= 4) T.SetRop2(LKGetLE32(r)); break;
      case 22: if (len >= 4) T.SetTextAlign(LKGetLE32(r)); break;
      case 24: if (len >= 4) T.SetTextColour(Colorref(LKGetLE32(r))); break;
      case 25: if (len >= 4) T.SetBkColour(Colorref(LKGetLE32(r))); break;
      case 27: if (len >= 8) T.MoveTo(S32(r), S32(r + 4)); break;
      case 29: if (len >= 16) T.ExcludeClip(Rect32(r)); break;
      case 30: if (len >= 16) T.IntersectClip(Rect32(r)); break;
      case 31: if (len >= 16) T.ScaleViewportExt(S32(r), S32(r + 4), S32(r + 8), S32(r + 12)); break;
      case 32: if (len >= 16) T.ScaleWindowExt(S32(r), S32(r + 4), S32(r + 8), S32(r + 12)); break;
      case 33: T.SaveDC(); break;
      case 34: if (len >= 4) T.RestoreDC(S32(r)); break;
      case 35: case 36:  // the world transform: six floats, then a mode
        if (len >= 24) {
          const metafile::TMatrix m{F32(r), F32(r + 4), F32(r + 8), F32(r + 12), F32(r + 16), F32(r + 20)};
          T.WorldTransform(m, type == 35 ? 4 : len >= 28 ? LKGetLE32(r + 24) : 0);
        }
        break;
      case 37: if (len >= 4) T.Select(LKGetLE32(r)); break;
      case 38:  // CREATEPEN: handle, style, width (x, y), colour
        if (len >= 20) T.Put(LKGetLE32(r), Pen(LKGetLE32(r + 4), S32(r + 8), LKGetLE32(r + 16)));
        break;
      case 39:  // CREATEBRUSHINDIRECT: handle, style, colour, hatch
        if (len >= 16) T.Put(LKGetLE32(r), Brush(LKGetLE32(r + 4), LKGetLE32(r + 8), LKGetLE32(r + 12)));
        break;
      case 40: if (len >= 4) T.Delete(LKGetLE32(r)); break;
      case 41:  // ANGLEARC: centre, radius, start, sweep
        if (len >= 20) T.AngleArc(TPointF(S32(r), S32(r + 4)), LKGetLE32(r + 8), F32(r + 12), F32(r + 16));
        break;
      case 42: if (len >= 16) T.Ellipse(Rect32(r)); break;
      case 43: if (len >= 16) T.Rectangle(Rect32(r)); break;
      case 44: if (len >= 24) T.RoundRect(Rect32(r), S32(r + 16), S32(r + 20)); break;
      case 45: case 46: case 47: case 55:  // arc, chord, pie, arc-to: box, start, end
        if (len >= 32)
          T.Arc(Rect32(r), TPointF(S32(r + 16), S32(r + 20)), TPointF(S32(r + 24), S32(r + 28)),
                type == 45 ? 0 : type == 46 ? 1 : type == 47 ? 2 : 3);
        break;
      case 54: if (len >= 8) T.LineTo(S32(r), S32(r + 4)); break;
      case 57: if (len >= 4) T.SetArcClockwise(LKGetLE32(r) == 2); break;
      case 59: T.BeginPath(); break;
      case 60: T.EndPath(); break;
      case 61: T.CloseFigure(); break;
      case 62: T.FillPath(true, false); break;
      case 63: T.FillPath(true, true); break;
      case 64: T.FillPath(false, true); break;
      case 66: T.WidenPath(); break;
      case 67: if (len >= 4) T.SelectClipPath(LKGetLE32(r)); break;
      case 68: T.AbortPath(); break;
      case 71:  // FILLRGN: bounds, data size, brush, region
        if (len >= 24 && LKGetLE32(r + 16) <= len - 24) {
          const Cardinal brush = LKGetLE32(r + 20);
          const Object* o = T.At(brush);
          if (o && o->Kind == Object::Brush) T.FillRegion(RegionRects(r + 24, LKGetLE32(r + 16)), o);
        }
        break;
      case 74:  // PAINTRGN: bounds, data size, region
        if (len >= 20 && LKGetLE32(r + 16) <= len - 20) T.FillRegion(RegionRects(r + 20, LKGetLE32(r + 16)), nullptr);
        break;
      case 75:  // EXTSELECTCLIPRGN: data size, mode, region
        if (len >= 8 && LKGetLE32(r) <= len - 8) T.SelectClipRegion(RegionRects(r + 8, LKGetLE32(r)), LKGetLE32(r + 4));
        break;
      case 76: case 77:  // BITBLT, STRETCHBLT
        if (len >= (type == 76 ? 92u : 100u)) {
          const TRectF dest(S32(r + 16), S32(r + 20), S32(r + 24), S32(r + 28));
          const Cardinal rop = LKGetLE32(r + 32);
          const TRecordDib dib = RecordDib(rec, size, LKGetLE32(r + 76), LKGetLE32(r + 80), LKGetLE32(r + 84), LKGetLE32(r + 88));
          if (LKGetLE32(r + 80) == 0) {
            T.PatBlt(dest, rop);
          } else {
            const double sw = type == 77 ? S32(r + 92) : dest.Width, sh = type == 77 ? S32(r + 96) : dest.Height;
            TRectF source(S32(r + 36), S32(r + 40), sw, sh);
            const TImage img = Pb.Shown(dib, dest, source);
            if (!img.Null()) T.Blit(dest, img, source, rop);
          }
        }
        break;
      case 56: case 92:  // POLYDRAW, POLYDRAW16: bounds, count, points, a type per point
        if (len >= 20) {
          const Cardinal count = LKGetLE32(r + 16);
          const size_t each = type == 92 ? 4 : 8;
          if (count > (len - 20) / (each + 1)) break;
          const TPolygonF pts = points(20, type == 92, count);
          const Byte* types = r + 20 + count * each;
          T.PolyDraw(pts, std::vector<Byte>(types, types + count));
        }
        break;
      case 72:  // FRAMERGN: bounds, data size, brush, width, height, region
        if (len >= 32 && LKGetLE32(r + 16) <= len - 32) {
          const Object* o = T.At(LKGetLE32(r + 20));
          if (o && o->Kind == Object::Brush)
            T.FrameRegion(RegionRects(r + 32, LKGetLE32(r + 16)), o, S32(r + 24), S32(r + 28));
        }
        break;
      case 73:  // INVERTRGN: bounds, data size, region
        if (len >= 20 && LKGetLE32(r + 16) <= len - 20) T.InvertRegion(RegionRects(r + 20, LKGetLE32(r + 16)));
        break;
      case 79:  // PLGBLT: bounds, three corners, source box, then the source and mask bitmaps
        if (len >= 132) {
          const TPolygonF corners = points(16, false, 3);
          const TImage img = Pb.Whole(BlitSource(rec, size, r, 88));
          const TImage mask = LKGetLE32(r + 120) ? Pb.Whole(BlitSource(rec, size, r, 116)) : TImage();
          if (!img.Null() && (mask.Null() == !LKGetLE32(r + 120)))
            T.PlgBlit(corners, img, TRectF(S32(r + 40), S32(r + 44), S32(r + 48), S32(r + 52)), mask,
                      TPointF(S32(r + 104), S32(r + 108)));
        }
        break;
      case 98:  // MASKBLT: as BITBLT, then the mask's origin and bitmap
        if (len >= 120) {
          const TImage img = Pb.Whole(BlitSource(rec, size, r, 76));
          const TImage mask = LKGetLE32(r + 108) ? Pb.Whole(BlitSource(rec, size, r, 104)) : TImage();
          if (!img.Null() && (mask.Null() == !LKGetLE32(r + 108)))
            T.MaskBlit(TRectF(S32(r + 16), S32(r + 20), S32(r + 24), S32(r + 28)), img,
                       TPointF(S32(r + 36), S32(r + 40)), mask, TPointF(S32(r + 92), S32(r + 96)), LKGetLE32(r + 32));
        }
        break;
      case 114: case 116:  // ALPHABLEND, TRANSPARENTBLT: as STRETCHBLT, with a blend or a colour for the operation
        if (len >= 100) {
          const TRectF dest(S32(r + 16), S32(r + 20), S32(r + 24), S32(r + 28));
          TRectF source(S32(r + 36), S32(r + 40), S32(r + 92), S32(r + 96));
          // The blend: operation, flags, constant alpha, whether the source has alpha.
          const bool perPixel = type == 114 && r[35] & 1;
          const TImage img = Pb.Shown(BlitSource(rec, size, r, 76), dest, source, perPixel);
          if (img.Null()) break;
          if (type == 114) T.AlphaBlit(dest, img, source, r[34], perPixel);
          else T.TransparentBlit(dest, img, source, Colorref(LKGetLE32(r + 32)));
        }
        break;
      case 80:  // SETDIBITSTODEVICE: bounds, dest, source, sizes, bitmap, usage, scans
        if (len >= 68) {
          const TRecordDib dib = RecordDib(rec, size, LKGetLE32(r + 40), LKGetLE32(r + 44), LKGetLE32(r + 48), LKGetLE32(r + 52));
          const double w = S32(r + 32), h = S32(r + 36);
          const TRectF dest(S32(r + 16), S32(r + 20), w, h);
          // Source rows count from the bottom of the bitmap.
          TRectF source(S32(r + 24), double(dib.Size().Height) - S32(r + 28) - h, w, h);
          const TImage img = Pb.Shown(dib, dest, source);
          if (!img.Null()) T.Blit(dest, img, source, 0x00CC0020);
        }
        break;
      case 81:  // STRETCHDIBITS: bounds, dest, source, bitmap, usage, rop, dest size
        if (len >= 72) {
          const TRecordDib dib = RecordDib(rec, size, LKGetLE32(r + 40), LKGetLE32(r + 44), LKGetLE32(r + 48), LKGetLE32(r + 52));
          const double sw = S32(r + 32), sh = S32(r + 36);
          const TRectF dest(S32(r + 16), S32(r + 20), S32(r + 64), S32(r + 68));
          TRectF source(S32(r + 24), double(dib.Size().Height) - S32(r + 28) - sh, sw, sh);
          const TImage img = Pb.Shown(dib, dest, source);
          if (!img.Null()) T.Blit(dest, img, source, LKGetLE32(r + 60));
        }
        break;
      case 82:  // EXTCREATEFONTINDIRECTW: handle, then the font's fields
        if (len >= 4 + 92) {
          std::u16string face;
          for (int i = 0; i < 32 && LKGetLE16(r + 32 + 2 * i); ++i) face += char16_t(LKGetLE16(r + 32 + 2 * i));
          T.Put(LKGetLE32(r), Font(S32(r + 4), S32(r + 12), S32(r + 20), r + 24, face));
        }
        break;
      case 83: case 84:  // EXTTEXTOUTA, EXTTEXTOUTW
        if (len >= 68) {
          const Cardinal count = std::min<Cardinal>(LKGetLE32(r + 36), kMaxText), offString = LKGetLE32(r + 40),
                         options = LKGetLE32(r + 44), offDx = LKGetLE32(r + 64);
          const size_t unit = type == 84 ? 2 : 1;
          if (offString > size || count > (size - offString) / unit) break;
          std::u16string text;
          for (Cardinal i = 0; i < count; ++i)
            text += unit == 2 ? char16_t(LKGetLE16(rec + offString + 2 * i)) : char16_t(rec[offString + i]);
          // One advance per character (two values each with the vertical option).
          std::vector<double> dx;
          const size_t step = options & 0x2000 ? 8 : 4;
          if (offDx && offDx <= size && count <= (size - offDx) / step)
            for (Cardinal i = 0; i < count; ++i) dx.push_back(S32(rec + offDx + i * step));
          T.Text(S32(r + 28), S32(r + 32), text, dx, options, Rect32(r + 48));
        }
        break;
      case 94:  // CREATEDIBPATTERNBRUSHPT: handle, usage, bitmap
        if (len >= 24) {
          Object o{Object::Brush};
          o.Pattern = Pb.Pattern(RecordDib(rec, size, LKGetLE32(r + 8), LKGetLE32(r + 12), LKGetLE32(r + 16), LKGetLE32(r + 20)));
          if (o.Pattern) T.Put(LKGetLE32(r), o);
        }
        break;
      case 95:  // EXTCREATEPEN: handle, bitmap, style, width, brush style, colour
        if (len >= 36) {
          Object o = Pen(LKGetLE32(r + 20), LKGetLE32(r + 24), LKGetLE32(r + 32));
          o.Null = o.Null || LKGetLE32(r + 28) == 1;
          // Cosmetic pens are one pixel wide whatever they state.
          if (!(LKGetLE32(r + 20) & 0x10000)) o.Width = 0;
          T.Put(LKGetLE32(r), o);
        }
        break;
      default: break;
    }
  }
  return false;
}

// Plays the records of the 16-bit kind from Start; true when they reach the
// end record.
bool PlayWmf(TPlayback& Pb, const Byte* D, size_t N, size_t Start) {
  Player& T = Pb.T;
  TLKByteReader in(D, N);
  if (!in.Seek(Int64(Start))) return false;
  while (in.Remaining() >= 6) {
    const size_t pos = size_t(in.Position());
    const Cardinal words = in.U32LE();
    const Word fn = in.U16LE();
    if (words < 3 || words > (N - pos) / 2 || !in.Skip(Int64(words) * 2 - 6)) return false;
    const Byte* r = D + pos + 6;  // parameters, in reverse order for most records
    const size_t len = size_t(words) * 2 - 6;
    auto at = [&](size_t I) { return double(S16(r + 2 * I)); };  // the I-th 16-bit parameter
    // Points: a count at Off, then x, y pairs.
    auto polygon = [&](size_t Off, size_t Count) {
      TPolygonF poly;
      if (Count > (len - std::min(len, Off)) / 4) return poly;
      poly.reserve(Count);
      for (size_t i = 0; i < Count; ++i) poly.push_back(TPointF(S16(r + Off + 4 * i), S16(r + Off + 2 + 4 * i)));
      return poly;
    };
    // A rectangle stored bottom, right, top, left from parameter I.
    auto box = [&](size_t I) { return TRectF::Corners(at(I + 3), at(I + 2), at(I + 1), at(I)); };
    // A packed bitmap after Off bytes of parameters.
    auto dib = [&](size_t Off) {
      if (len <= Off) return TRecordDib();
      const size_t info = metafile::DibInfoSize(r + Off, len - Off);
      if (!info || info > len - Off) return TRecordDib();
      return TRecordDib{r + Off, len - Off, r + Off + info, len - Off - info};
    };
    // A blit of the bitmap after Off bytes from Source into Dest; Source
    // with FromBottom counts its rows from the bitmap's bottom row.
    auto blit = [&](size_t Off, const TRectF& Dest, TRectF Source, bool FromBottom, Cardinal Rop) {
      const TRecordDib d = dib(Off);
      if (FromBottom) Source.Y = d.Size().Height - Source.Y - Source.Height;
      const TImage img = Pb.Shown(d, Dest, Source);
      if (!img.Null()) T.Blit(Dest, img, Source, Rop);
    };
    const bool noBitmap = words == Cardinal(fn >> 8) + 3;
    switch (fn) {
      case 0: return true;
      case 0x001E: T.SaveDC(); break;
      case 0x0102: if (len >= 2) T.SetBkMode(LKGetLE16(r)); break;
      case 0x0104: if (len >= 2) T.SetRop2(LKGetLE16(r)); break;
      case 0x0106: if (len >= 2) T.SetFillMode(LKGetLE16(r)); break;
      case 0x012E: if (len >= 2) T.SetTextAlign(LKGetLE16(r)); break;
      case 0x0127: if (len >= 2) T.RestoreDC(S16(r)); break;
      case 0x0201: if (len >= 4) T.SetBkColour(Colorref(LKGetLE32(r))); break;
      case 0x0209: if (len >= 4) T.SetTextColour(Colorref(LKGetLE32(r))); break;
      case 0x020B: if (len >= 4) T.SetWindowOrg(at(1), at(0)); break;
      case 0x020C: if (len >= 4) T.SetWindowExt(at(1), at(0)); break;
      case 0x020F: if (len >= 4) T.OffsetWindowOrg(at(1), at(0)); break;
      case 0x0410: if (len >= 8) T.ScaleWindowExt(at(3), at(2), at(1), at(0)); break;
      case 0x0214: if (len >= 4) T.MoveTo(at(1), at(0)); break;
      case 0x0213: if (len >= 4) T.LineTo(at(1), at(0)); break;
      case 0x041F: if (len >= 8) T.SetPixel(at(3), at(2), Colorref(LKGetLE32(r))); break;
      case 0x0415: if (len >= 8) T.ExcludeClip(box(0)); break;
      case 0x0416: if (len >= 8) T.IntersectClip(box(0)); break;
      case 0x0324: if (len >= 2) T.Polygon(polygon(2, LKGetLE16(r))); break;
      case 0x0325: if (len >= 2) T.Polyline(polygon(2, LKGetLE16(r))); break;
      case 0x0538:  // POLYPOLYGON: count, the counts, the points
        if (len >= 2) {
          const size_t n = LKGetLE16(r);
          if (n > (len - 2) / 2) break;
          std::vector<TPolygonF> polys;
          size_t off = 2 + 2 * n;
          for (size_t i = 0; i < n; ++i) {
            const size_t c = LKGetLE16(r + 2 + 2 * i);
            polys.push_back(polygon(off, c));
            if (polys.back().size() != c) break;
            off += 4 * c;
          }
          T.PolyPolygon(polys);
        }
        break;
      case 0x041B: if (len >= 8) T.Rectangle(box(0)); break;
      case 0x0418: if (len >= 8) T.Ellipse(box(0)); break;
      case 0x061C: if (len >= 12) T.RoundRect(box(2), at(1), at(0)); break;
      case 0x0817: case 0x081A: case 0x0830:  // arc, pie, chord: end, start, box
        if (len >= 16)
          T.Arc(box(4), TPointF(at(3), at(2)), TPointF(at(1), at(0)), fn == 0x0817 ? 0 : fn == 0x0830 ? 1 : 2);
        break;
      case 0x02FA:  // pen: style, width (x, y), colour
        if (len >= 10) T.Add(Pen(LKGetLE16(r), S16(r + 2), LKGetLE32(r + 6)));
        else T.Add(Object{Object::Pen});
        break;
      case 0x02FC:  // brush: style, colour, hatch
        if (len >= 8) T.Add(Brush(LKGetLE16(r), LKGetLE32(r + 2), LKGetLE16(r + 6)));
        else if (len >= 6) T.Add(Brush(LKGetLE16(r), LKGetLE32(r + 2), 0));
        else T.Add(Object{Object::Brush, metafile::kWhite});
        break;
      case 0x02FB:  // font: height, width, escapement, orientation, weight, flags, face
        if (len >= 18) {
          std::u16string face;
          for (size_t i = 18; i < len && i < 18 + 32 && r[i]; ++i) face += char16_t(r[i]);
          T.Add(Font(S16(r), S16(r + 4), S16(r + 8), r + 10, face));
        } else {
          T.Add(Object{Object::Font});
        }
        break;
      case 0x0142: {  // pattern brush: style, usage, bitmap
        Object o{Object::Brush};
        o.Pattern = Pb.Pattern(dib(4));
        if (!o.Pattern) o.Kind = Object::Other;
        T.Add(o);
        break;
      }
      case 0x06FF: {  // CREATEREGION
        Object o{Object::Region};
        o.Rects = WmfRegionRects(r, len);
        T.Add(o);
        break;
      }
      case 0x00F7: case 0x01F9:
        T.Add(Object{Object::Other});  // palettes and patterns hold a slot
        break;
      case 0x0228: case 0x0429:  // FILLREGION, FRAMEREGION: region, brush[, height, width]
        if (len >= (fn == 0x0228 ? 4u : 8u)) {
          const Object *region = T.At(LKGetLE16(r)), *brush = T.At(LKGetLE16(r + 2));
          if (!region || region->Kind != Object::Region || !brush || brush->Kind != Object::Brush) break;
          if (fn == 0x0228) T.FillRegion(region->Rects, brush);
          else T.FrameRegion(region->Rects, brush, S16(r + 6), S16(r + 4));
        }
        break;
      case 0x012A: case 0x012B: case 0x012C:  // INVERTREGION, PAINTREGION, SELECTCLIPREGION
        if (len >= 2) {
          const Object* region = T.At(LKGetLE16(r));
          if (!region || region->Kind != Object::Region) break;
          if (fn == 0x012A) T.InvertRegion(region->Rects);
          else if (fn == 0x012B) T.FillRegion(region->Rects, nullptr);
          else T.SelectClipRegion(region->Rects, 5);
        }
        break;
      case 0x012D: if (len >= 2) T.Select(LKGetLE16(r)); break;
      case 0x01F0: if (len >= 2) T.Delete(LKGetLE16(r)); break;
      case 0x0521:  // TEXTOUT: length, text, y, x
        if (len >= 2) {
          const size_t n = LKGetLE16(r), padded = (n + 1) & ~size_t(1);
          if (padded > len - 2 || len - 2 - padded < 4) break;
          std::u16string text;
          for (size_t i = 0; i < std::min(n, kMaxText); ++i) text += char16_t(r[2 + i]);
          T.Text(S16(r + 2 + padded + 2), S16(r + 2 + padded), text, {}, 0, std::nullopt);
        }
        break;
      case 0x0A32:  // EXTTEXTOUT: y, x, length, options, [box], text, [advances]
        if (len >= 8) {
          const size_t n = LKGetLE16(r + 4), options = LKGetLE16(r + 6);
          size_t off = 8;
          std::optional<TRectF> rect;
          if (options & (metafile::kTextOpaque | metafile::kTextClipped)) {
            if (len < 16) break;
            rect = TRectF::Corners(S16(r + 8), S16(r + 10), S16(r + 12), S16(r + 14));
            off = 16;
          }
          const size_t padded = (n + 1) & ~size_t(1);
          if (padded > len - off) break;
          std::u16string text;
          for (size_t i = 0; i < std::min(n, kMaxText); ++i) text += char16_t(r[off + i]);
          std::vector<double> dx;
          if (len - off - padded >= 2 * n)
            for (size_t i = 0; i < n; ++i) dx.push_back(S16(r + off + padded + 2 * i));
          T.Text(S16(r + 2), S16(r), text, dx, Cardinal(options), rect);
        }
        break;
      case 0x061D:  // PATBLT: operation, height, width, y, x
        if (len >= 12) T.PatBlt(TRectF(at(5), at(4), at(3), at(2)), LKGetLE32(r));
        break;
      case 0x0940:  // DIBBITBLT: operation, source y, x, height, width, y, x, bitmap
        if (noBitmap && len >= 18) T.PatBlt(TRectF(at(8), at(7), at(6), at(5)), LKGetLE32(r));
        else if (len >= 16)
          blit(16, TRectF(at(7), at(6), at(5), at(4)), TRectF(at(3), at(2), at(5), at(4)), false, LKGetLE32(r));
        break;
      case 0x0B41:  // DIBSTRETCHBLT: operation, source size, y, x, size, y, x, bitmap
        if (noBitmap && len >= 22) T.PatBlt(TRectF(at(10), at(9), at(8), at(7)), LKGetLE32(r));
        else if (len >= 20)
          blit(20, TRectF(at(9), at(8), at(7), at(6)), TRectF(at(5), at(4), at(3), at(2)), false, LKGetLE32(r));
        break;
      case 0x0F43:  // STRETCHDIB: operation, usage, source size, y, x, size, y, x, bitmap
        if (len >= 22)  // source rows count from the bottom of the bitmap
          blit(22, TRectF(at(10), at(9), at(8), at(7)), TRectF(at(6), at(5), at(4), at(3)), true, LKGetLE32(r));
        break;
      case 0x0D33:  // SETDIBTODEV: usage, scans, start, source y, x, height, width, y, x, bitmap
        if (len >= 18)
          blit(18, TRectF(at(8), at(7), at(6), at(5)), TRectF(at(4), at(3), at(6), at(5)), true, 0x00CC0020);
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace

bool TMetafile::LoadFromFile(const String& FileName) {
  std::unique_ptr<TFileStream> f;
  try {
    f = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (const std::exception&) {
    FError = "cannot open \"" + FileName + "\"";
    return false;
  }
  return LoadFromStream(*f);
}

bool TMetafile::LoadFromStream(TStream& Stream) {
  TLKByteReader in(Stream);
  std::vector<Byte> data;
  // The file's own length, which the stream states, bounds what is held.
  if (in.Size() > kMaxFileBytes) {
    FData.clear();
    FWidth = FHeight = 0;
    FError = "the metafile is longer than any this reader takes";
    return false;
  }
  data.resize(size_t(in.Size()));
  if (!in.Read(data.data(), data.size())) {
    FData.clear();
    FWidth = FHeight = 0;
    FError = "the metafile cannot be read to its end";
    return false;
  }
  return LoadFromBytes(std::move(data));
}

bool TMetafile::LoadFromBytes(std::vector<Byte> Data) {
  FData = std::move(Data);
  FWidth = FHeight = 0;
  const Byte* d = FData.data();
  const size_t n = FData.size();
  auto fail = [&](const char* Why) {
    FError = Why;
    FData.clear();
    FWidth = FHeight = 0;
    return false;
  };
  Int64 w = 0, h = 0;
  if (n >= 88 && LKGetLE32(d) == 1 && LKGetLE32(d + 40) == kEmfSignature) {
    FEnhanced = true;
    // The picture is its frame (hundredths of a millimetre, margins
    // included), taken to the reference device's pixels; the bounds only
    // hold the ink, and stand in when the frame or the device is unusable.
    const double fl = S32(d + 24), ft = S32(d + 28), fr = S32(d + 32), fb = S32(d + 36);
    const Integer devW = S32(d + 72), devH = S32(d + 76), mmW = S32(d + 80), mmH = S32(d + 84);
    bool framed = false;
    if (fr > fl && fb > ft && devW > 0 && devH > 0 && mmW > 0 && mmH > 0) {
      const double kx = double(devW) / (double(mmW) * 100), ky = double(devH) / (double(mmH) * 100);
      const double fw = (fr - fl) * kx, fh = (fb - ft) * ky;
      if (fw >= 0.5 && fh >= 0.5 && fw <= double(kMaxSide) && fh <= double(kMaxSide)) {
        FLeft = fl * kx;
        FTop = ft * ky;
        FFrameW = fw;
        FFrameH = fh;
        w = std::llround(fw);
        h = std::llround(fh);
        framed = true;
      }
    }
    if (!framed) {
      FLeft = S32(d + 8);
      FTop = S32(d + 12);
      w = Int64(S32(d + 16)) - S32(d + 8) + 1;
      h = Int64(S32(d + 20)) - S32(d + 12) + 1;
      FFrameW = double(w);
      FFrameH = double(h);
    }
  } else if (n >= 22 + 18 && LKGetLE32(d) == kPlaceable) {
    FEnhanced = false;
    const Int64 inch = LKGetLE16(d + 14) ? LKGetLE16(d + 14) : 1440;
    FLeft = S16(d + 6);
    FTop = S16(d + 8);
    FFrameW = double(Int64(S16(d + 10)) - FLeft);
    FFrameH = double(Int64(S16(d + 12)) - FTop);
    w = Int64(FFrameW) * 96 / inch;
    h = Int64(FFrameH) * 96 / inch;
  } else if (n >= 18 && LKGetLE16(d) == 1 && LKGetLE16(d + 2) == 9) {
    // No bounds of its own: the first window extent is the picture.
    FEnhanced = false;
    for (size_t pos = 18; pos + 6 <= n;) {
      const Cardinal words = LKGetLE32(d + pos);
      if (words < 3 || words > (n - pos) / 2) break;
      if (LKGetLE16(d + pos + 4) == 0x020C && words >= 5) {
        h = S16(d + pos + 6);
        w = S16(d + pos + 8);
        FFrameW = double(w);
        FFrameH = double(h);
        break;
      }
      pos += size_t(words) * 2;
    }
    FLeft = FTop = 0;
  } else {
    return fail("no metafile");
  }
  if (w <= 0 || h <= 0) return fail("the metafile states no size");
  if (w > kMaxSide || h > kMaxSide) return fail("the metafile states a size past any picture");
  FWidth = Integer(w);
  FHeight = Integer(h);
  FError.clear();
  return true;
}

namespace {

// The bitmaps of a playback may decode this many times the target's
// pixels, and at least kLeastBudget pixels.
constexpr Int64 kBudgetPerPixel = 8;
constexpr Int64 kLeastBudget = Int64(1) << 23;

}  // namespace

bool TMetafile::Run(metafile::TPlayerTarget Target, Integer Width, Integer Height, TRect* Box) const {
  if (FData.empty() || Width <= 0 || Height <= 0) {
    FError = "nothing to play";
    return false;
  }
  Target.Width = Width;
  Target.Height = Height;
  bool whole = false, plus = false, spent = false;
  const Cardinal ground = Target.Pixels ? Target.Pixels[0] : 0;
  {
    const Byte* d = FData.data();
    // The reference device's pixels per millimetre, for the metric mappings.
    const bool known = FEnhanced && S32(d + 80) > 0 && S32(d + 84) > 0 && S32(d + 72) > 0 && S32(d + 76) > 0;
    Target.Enhanced = FEnhanced;
    Target.FrameLeft = FLeft, Target.FrameTop = FTop, Target.FrameW = FFrameW, Target.FrameH = FFrameH;
    Target.MmX = known ? double(S32(d + 72)) / S32(d + 80) : 0;
    Target.MmY = known ? double(S32(d + 76)) / S32(d + 84) : 0;
    String why;
    // Ended (its drawing in the pixels) before they are looked at below.
    const std::unique_ptr<Player> t = metafile::NewPlayer(Target, why);
    if (!t) {
      FError = why;
      return false;
    }
    // The bitmaps' budget follows the whole target, whatever part is drawn.
    TPlayback pb{*t, {std::max(kLeastBudget, kBudgetPerPixel * Target.Width * Target.Height)}};
    if (FEnhanced) {
      whole = PlayEmf(pb, d, FData.size());
    } else {
      const size_t start = LKGetLE32(d) == kPlaceable ? 22 : 0;
      if (FData.size() >= start + 18) whole = PlayWmf(pb, d, FData.size(), start + size_t(LKGetLE16(d + start + 2)) * 2);
    }
    plus = pb.Plus;
    spent = pb.Budget.Spent;
    if (Box) {
      const metafile::TPixelRect r = t->Reach();
      *Box = r.Empty() ? TRect{} : TRect{r.X, r.Y, r.X + r.W, r.Y + r.H};
    }
  }
  if (spent) {
    FError = "the metafile's bitmaps would take more than its picture allows";
    return false;
  }
  if (!whole) {
    FError = "the metafile is cut short: its records end before the end record";
    return false;
  }
  if (plus) {
    // Files of EMF+ drawing carry the plain records it stands for, which are
    // what is drawn here; when they drew nothing, the page is not a picture.
    bool blank = true;
    if (Box) {
      blank = Box->Width() <= 0 || Box->Height() <= 0;
    } else {
      const Integer w = Target.PartW > 0 ? Target.PartW : Target.Width;
      const Integer h = Target.PartH > 0 ? Target.PartH : Target.Height;
      for (Integer y = 0; y < h && blank; ++y) {
        const Cardinal* row = Target.Pixels + size_t(y) * size_t(w);
        for (Integer x = 0; x < w && blank; ++x) blank = (row[x] | 0xFF000000u) == (ground | 0xFF000000u);
      }
    }
    if (blank) {
      FError = "the metafile holds EMF+ drawing only, and its plain records draw nothing";
      return false;
    }
  }
  FError.clear();
  return true;
}

bool TMetafile::Play32(Cardinal* Pixels, Integer Width, Integer Height) const {
  return Play32(Pixels, Width, Height, TRect{0, 0, Width, Height});
}

bool TMetafile::Play32(Cardinal* Pixels, Integer Width, Integer Height, const TRect& Part) const {
  if (!Pixels || Part.Left < 0 || Part.Top < 0 || Part.Left >= Part.Right || Part.Top >= Part.Bottom ||
      Part.Right > Width || Part.Bottom > Height) {
    FError = "nothing to play";
    return false;
  }
  metafile::TPlayerTarget target;
  target.Pixels = Pixels;
  target.PartX = Part.Left, target.PartY = Part.Top, target.PartW = Part.Width(), target.PartH = Part.Height();
  return Run(target, Width, Height, nullptr);
}

bool TMetafile::Reach(Integer Width, Integer Height, TRect& Box) const {
  Box = TRect{};
  metafile::TPlayerTarget target;
  target.Reach = true;
  return Run(target, Width, Height, &Box);
}

bool TMetafile::Play(Byte* Pixels, Integer Width, Integer Height, Integer Stride) const {
  if (FData.empty() || !Pixels || Width <= 0 || Height <= 0) {
    FError = "nothing to play";
    return false;
  }
  // Drawn on a 32-bit copy, where the raster operations of bitmap records
  // work, and copied back.
  std::vector<Cardinal> copy;
  if (Stride < Int64(Width) * 3) {
    FError = "no picture to play into";
    return false;
  }
  try {
    copy.resize(size_t(Width) * size_t(Height));
  } catch (const std::bad_alloc&) {
    FError = "no picture to play into";
    return false;
  }
  for (Integer y = 0; y < Height; ++y) {
    const Byte* in = Pixels + size_t(y) * size_t(Stride);
    Cardinal* out = copy.data() + size_t(y) * size_t(Width);
    for (Integer x = 0; x < Width; ++x, in += 3) out[x] = 0xFF000000u | Cardinal(in[2]) << 16 | Cardinal(in[1]) << 8 | in[0];
  }
  const bool ok = Play32(copy.data(), Width, Height);
  for (Integer y = 0; y < Height; ++y) {
    const Cardinal* in = copy.data() + size_t(y) * size_t(Width);
    Byte* out = Pixels + size_t(y) * size_t(Stride);
    for (Integer x = 0; x < Width; ++x, out += 3) out[0] = Byte(in[x]), out[1] = Byte(in[x] >> 8), out[2] = Byte(in[x] >> 16);
  }
  return ok;
}
