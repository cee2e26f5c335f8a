// Colours, pens, brushes, fonts, the canvas, bitmaps and pictures.
#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <unordered_map>

#include "platform/atomicfile.h"
#include "platform/backendload.h"
#include "platform/backends/qtgui_backend.h"
#include "platform/canvas_raster.h"
#include "platform/clipboard.h"
#include "platform/sysutils.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

namespace {

// Fixed values of the system colours, by index (a light, neutral scheme).
constexpr TColor kSystemColors[] = {
    RGB(200, 200, 200),  //  0 scroll bar
    RGB(0, 128, 128),    //  1 desktop
    RGB(0, 84, 166),     //  2 active caption
    RGB(191, 205, 219),  //  3 inactive caption
    RGB(240, 240, 240),  //  4 menu
    RGB(255, 255, 255),  //  5 window
    RGB(100, 100, 100),  //  6 window frame
    RGB(0, 0, 0),        //  7 menu text
    RGB(0, 0, 0),        //  8 window text
    RGB(255, 255, 255),  //  9 caption text
    RGB(180, 180, 180),  // 10 active border
    RGB(244, 247, 252),  // 11 inactive border
    RGB(171, 171, 171),  // 12 application work space
    RGB(0, 120, 215),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(240, 240, 240),  // 15 button face
    RGB(160, 160, 160),  // 16 button shadow
    RGB(109, 109, 109),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(0, 0, 0),        // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(105, 105, 105),  // 21 3D dark shadow
    RGB(227, 227, 227),  // 22 3D light
    RGB(0, 0, 0),        // 23 tool-tip text
    RGB(255, 255, 225),  // 24 tool-tip background
    RGB(0, 0, 0),        // 25 (unused)
    RGB(0, 102, 204),    // 26 hot-tracked item
    RGB(185, 209, 234),  // 27 active caption gradient
    RGB(215, 228, 242),  // 28 inactive caption gradient
    RGB(51, 153, 255),   // 29 menu highlight
    RGB(240, 240, 240),  // 30 menu bar
};

}  // namespace

// Values of 0 or more are plain RGB colours and come back unchanged. A negative value names a
// system colour by its low byte, which is looked up in kSystemColors. An index past the table's 31
// entries gives clBlack. For example, a negative colour whose low byte is 5 yields RGB(255, 255,
// 255), the window colour.
TColor ColorToRGB(TColor Color) {
  if (Color >= 0) return Color;
  const Cardinal index = static_cast<Cardinal>(Color) & 0xFF;
  return index < std::size(kSystemColors) ? kSystemColors[index] : clBlack;
}

TRGBQuad ColorToRGBQuad(TColor Color) {
  // System colours are resolved first. The channels are then laid out blue, green, red with a zero
  // fourth byte, the same order DefaultColorTable and the BMP colour tables use.
  const TColor c = ColorToRGB(Color);
  return TRGBQuad{GetBValue(c), GetGValue(c), GetRValue(c), 0};
}

// ---------------------------------------------------------------------------
// Pens, brushes, fonts
// ---------------------------------------------------------------------------

void TPen::SetColor(TColor Value) {
  // Setting the same colour again returns early, so Changed runs only on a real change; the other
  // pen setters follow the same rule.
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TPen::SetWidth(Integer Value) {
  // Widths below 1 are raised to 1 before the comparison, so SetWidth(0) on a one-pixel pen
  // changes nothing and notifies nobody.
  Value = std::max(Value, 1);
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (FMode == Value) return;
  FMode = Value;
  Changed();
}

void TPen::Assign(const TPen* Source) {
  // A null source or self-assignment returns without notifying. Otherwise all four fields are
  // copied and Changed runs even when they were already equal.
  if (!Source || Source == this) return;
  FColor = Source->FColor;
  FWidth = Source->FWidth;
  FStyle = Source->FStyle;
  FMode = Source->FMode;
  Changed();
}

void TPen::Assign(TPersistent* Source) {
  // Only another TPen is copied field by field; any other source goes to TPersistent::Assign.
  if (auto* p = dynamic_cast<TPen*>(Source)) Assign(static_cast<const TPen*>(p));
  else TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor Value) {
  // Setting any colour on a clear brush, even its current colour, switches it to solid. The early
  // return therefore applies only to a visible brush that already has that colour. Example: a
  // bsClear brush set to its own colour becomes bsSolid and notifies.
  if (FColor == Value && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TBrush::Assign(const TBrush* Source) {
  // As with the pen, a null source and self-assignment are ignored; otherwise colour and style are
  // copied and Changed always runs.
  if (!Source || Source == this) return;
  FColor = Source->FColor;
  FStyle = Source->FStyle;
  Changed();
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBrush*>(Source)) Assign(static_cast<const TBrush*>(b));
  else TPersistent::Assign(Source);
}

void TFont::Touch() {
  // Bumping FGeneration tells TCanvas::Text that its cached face may be stale. Setters for name,
  // height, style, pitch and orientation call this. Colour and charset only call Changed, so a
  // canvas keeps its resolved face when just those change.
  ++FGeneration;
  Changed();
}

void TFont::SetName(const String& Value) {
  if (FName == Value) return;
  FName = Value;
  Touch();
}

Integer TFont::GetSize() const {
  // Size = -Height x 72 / 96, rounded half away from zero.
  const Int64 num = -static_cast<Int64>(FHeight) * 72;
  const Int64 den = ScreenPixelsPerInch;
  // Integer division with half the divisor added first rounds to nearest. If ScreenPixelsPerInch
  // is 96, a height of -13 gives num = 936 and (936 + 48) / 96 = 10 points.
  return static_cast<Integer>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

// This is the inverse of GetSize: points times pixels per inch over 72, rounded half away from
// zero by adding 36 (half of 72) before dividing. If ScreenPixelsPerInch is 96, size 10 gives num
// = -960 and then -((960 + 36) / 72) = -13. The result is clamped to ±100000 before SetHeight.
void TFont::SetSize(Integer Value) {
  const Int64 num = -static_cast<Int64>(Value) * ScreenPixelsPerInch;
  const Int64 h = num >= 0 ? (num + 36) / 72 : -((-num + 36) / 72);
  SetHeight(static_cast<Integer>(std::clamp<Int64>(h, -100000, 100000)));
}

void TFont::SetHeight(Integer Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  Touch();
}

void TFont::SetColor(TColor Value) {
  // Colour is not part of the face the Qt Gui module resolves, so only Changed runs and a canvas
  // keeps its cached font.
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Touch();
}

void TFont::SetCharset(TFontCharset Value) {
  // The charset is not passed on by FontSpecOf, so changing it only notifies and leaves the
  // generation alone.
  if (FCharset == Value) return;
  FCharset = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (FPitch == Value) return;
  FPitch = Value;
  Touch();
}

void TFont::SetOrientation(Integer Value) {
  // Orientation calls Touch although the text cache leaves it out of the face key. The rebuilt key
  // then matches and the same face is reused, while glyph masks carry the orientation in their own
  // key.
  if (FOrientation == Value) return;
  FOrientation = Value;
  Touch();
}

void TFont::Assign(const TFont* Source) {
  // Every property is copied and Touch runs, so a canvas using this font rebuilds its key even
  // when nothing differed.
  if (!Source || Source == this) return;
  FName = Source->FName;
  FHeight = Source->FHeight;
  FColor = Source->FColor;
  FStyle = Source->FStyle;
  FCharset = Source->FCharset;
  FPitch = Source->FPitch;
  FOrientation = Source->FOrientation;
  Touch();
}

void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) Assign(static_cast<const TFont*>(f));
  else TPersistent::Assign(Source);
}

TLKFontSpec FontSpecOf(const TFont& Font) {
  // Only the name, the height, the four style flags and fixed pitch reach the Qt Gui module.
  // Colour and orientation are applied when drawing, and the charset is not passed at all.
  TLKFontSpec s;
  s.Name = Font.GetName();
  s.Height = Font.GetHeight();
  s.Bold = Font.GetStyle().Contains(fsBold);
  s.Italic = Font.GetStyle().Contains(fsItalic);
  s.Underline = Font.GetStyle().Contains(fsUnderline);
  s.StrikeOut = Font.GetStyle().Contains(fsStrikeOut);
  s.Fixed = Font.GetPitch() == fpFixed;
  return s;
}

ILKQtGuiBackend* LKQtGuiBackend(String& Error) {
  String Why;
  // On failure B is null and Error receives the reason LKBackendInterface gave, prefixed. On
  // success Error is left as it was.
  auto* B = static_cast<ILKQtGuiBackend*>(LKBackendInterface(LK_QTGUI_BACKEND_FILE, LK_QTGUI_BACKEND_KIND, kLKQtGuiBackendVersion, Why));
  if (!B) Error = "Qt Gui cannot be loaded: " + Why;
  return B;
}

ILKQtGuiBackend& LKQtGuiApplication(const String& What) {
  String Why;
  // Callers get a backend with a running application, or else an EInvalidOperation naming What.
  // Text drawing therefore fails with an exception, not a null pointer, when the module or its
  // application is missing.
  ILKQtGuiBackend* B = LKQtGuiBackend(Why);
  if (!B) throw EInvalidOperation(What + " cannot be used: " + Why);
  if (!B->HasApplication()) throw EInvalidOperation(What + " needs a running application");
  return *B;
}

// ---------------------------------------------------------------------------
// Canvas
// ---------------------------------------------------------------------------

// Text state of a canvas, and what its text drawing learnt. Fonts, text
// extents and glyph masks are kept by what they depend on (the font's
// description, the orientation, the text), so that a view that draws the
// same labels at every repaint lays out and rasterises each of them once;
// each table is emptied when it fills up.
struct TCanvas::TextCache {
  /// A font the Qt Gui module resolved, freed through it, and its metrics.
  struct Face {
    // The pointer is shared so a face can sit both in fonts and in the current face. Its deleter
    // closes it through the module only when the last holder lets go, so emptying fonts does not
    // close the face in use.
    std::shared_ptr<TLKQtFont> font;
    TLKQtFontMetrics metrics;
  };
  // This is the backend that opened the faces. It is set again each time Text refreshes the cache.
  ILKQtGuiBackend* gui = nullptr;
  // This is the TFont and the generation the current face was resolved for. A different font
  // object, or a Touch since then, makes Text rebuild the key.
  const TFont* font = nullptr;
  Cardinal generation = 0;
  Face face;
  std::string key;  // the description of face
  // Faces are kept by key, so switching among a few fonts reopens none of them. The table holds at
  // most 64 entries.
  std::unordered_map<std::string, Face> fonts;
  // Text sizes are kept by face key plus text, at most 4096 of them.
  std::unordered_map<std::string, TSize> extents;
  /// Glyph pixels (alpha >= 128) over Box, relative to the text's origin.
  struct Mask {
    TRect box;
    std::vector<Byte> bits;
  };
  // Glyph masks are kept by face key, orientation and text, at most 512 of them.
  std::unordered_map<std::string, Mask> masks;
  /// The mask of Text in the current font turned by Font's orientation.
  const Mask& GlyphMask(const TFont& Font, const String& Text, TSize Extent);
  template <class Map>
  static void Bound(Map& M, std::size_t Most) {
    // Called before each insertion. When Most entries are present, the table is emptied and the
    // new entry becomes its only one, so no table ever exceeds Most.
    if (M.size() >= Most) M.clear();
  }
};

// The canvas owns its pen, brush and font. Surface is not owned and may be null; GetClipRect then
// reports an empty rectangle.
TCanvas::TCanvas(TPixelSurface* Surface)
    : FSurface(Surface), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()),
      FFont(std::make_unique<TFont>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::SetSurface(TPixelSurface* Surface) {
  // The clip rectangle and region described the old surface, so both are dropped.
  FSurface = Surface;
  ResetClipRect();
}

raster::Target TCanvas::MakeTarget() const {
  // Without SetClipRect, the rectangle passed is unbounded to the right and below, leaving the
  // limit to raster::Target. The target also receives the clip region when one is set.
  return raster::Target(FSurface, FHasClip ? FClip : TRect{0, 0, INT32_MAX, INT32_MAX}, FRegion.get());
}

TRect TCanvas::GetClipRect() const {
  if (!FSurface) return TRect{};
  // With no surface this returns an empty rectangle; otherwise it returns the clip the raster
  // target ends up with.
  return MakeTarget().clip;
}

void TCanvas::SetClipRect(const TRect& Rect) {
  // Only the rectangle is replaced. A clip region set earlier stays in force alongside it until
  // ResetClipRect.
  FClip = Rect;
  FHasClip = true;
}

void TCanvas::SetClipRegion(std::span<const TPoint> Polygon) {
  // Only the part on the surface is kept (nothing without a surface).
  const TRect limit = FSurface ? TRect{0, 0, FSurface->SurfaceWidth(), FSurface->SurfaceHeight()} : TRect{};
  FRegion = std::make_unique<raster::Region>(raster::Region::FromPolygon(Polygon, limit));
}

void TCanvas::ResetClipRect() {
  FHasClip = false;
  FRegion.reset();
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  // Most drawing methods here call Changing before drawing and this after, even when nothing was
  // painted. The surface is then told that its pixels may have changed.
  if (OnChange) OnChange(this);
  if (FSurface) FSurface->SurfaceChanged();
}

void TCanvas::Lock() {
  // FLockCount counts the Lock calls and successful TryLock calls still outstanding; each must be
  // paired with one Unlock.
  FLock.lock();
  ++FLockCount;
}

bool TCanvas::TryLock() {
  // A failed attempt leaves the count alone.
  if (!FLock.try_lock()) return false;
  ++FLockCount;
  return true;
}

void TCanvas::Unlock() {
  --FLockCount;
  FLock.unlock();
}

namespace {

// Dash patterns of styled one-pixel pens: alternating on and off lengths.
std::span<const Integer> DashPattern(TPenStyle style) {
  // The on and off lengths of each pattern add up to 24 pixels, except dot, which adds up to 6.
  // Since 6 divides 24, kDashCycle is a whole number of repeats of every pattern.
  static constexpr Integer dash[] = {18, 6};
  static constexpr Integer dot[] = {3, 3};
  static constexpr Integer dashDot[] = {9, 6, 3, 6};
  static constexpr Integer dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return {};
  }
}

// Every dash pattern repeats within this many pixels.
constexpr Int64 kDashCycle = 24;

// The pattern must not be empty, since its total is the modulus, and pos must not be negative.
// Even indexes are dashes and odd indexes are gaps. Example with dashDot {9, 6, 3, 6}: pos 40
// becomes 16 after the modulo; 16 - 9 = 7, then 7 - 6 = 1, and 1 < 3 falls in index 2, a dash, so
// the pixel is on.
bool DashOn(std::span<const Integer> pattern, Int64 pos) {
  Integer total = 0;
  for (Integer n : pattern) total += n;
  pos %= total;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pos < pattern[i]) return (i % 2) == 0;
    pos -= pattern[i];
  }
  return true;
}

// A set of pixels collected before painting, so a pixel covered twice by a
// wide pen is still painted once.
class PixelSet {
 public:
  // Negative sizes become 0, giving an empty set whose Add and Has reject every pixel. The set
  // stores one byte per pixel, row by row over the area.
  explicit PixelSet(const TRect& area) : a_(area), w_(std::max(area.Width(), 0)), h_(std::max(area.Height(), 0)) {
    bits_.assign(static_cast<std::size_t>(w_) * h_, 0);
  }
  void Add(Integer x, Integer y) {
    // Points outside the area are dropped silently, so callers need not clip them first.
    if (x < a_.Left || x >= a_.Right || y < a_.Top || y >= a_.Bottom) return;
    bits_[static_cast<std::size_t>(y - a_.Top) * w_ + (x - a_.Left)] = 1;
  }
  void AddRun(Integer y, Integer x0, Integer x1) {
    // The run is half-open, [x0, x1), and is cut to the area before its pixels are added.
    x0 = std::max(x0, a_.Left);
    x1 = std::min(x1, a_.Right);
    for (Integer x = x0; x < x1; ++x) Add(x, y);
  }
  bool Has(Integer x, Integer y) const {
    if (x < a_.Left || x >= a_.Right || y < a_.Top || y >= a_.Bottom) return false;
    return bits_[static_cast<std::size_t>(y - a_.Top) * w_ + (x - a_.Left)] != 0;
  }
  // Each row's set pixels are merged into maximal runs and painted with one Span each. Every pixel
  // is painted once, however often it was added.
  void Paint(const raster::Painter& p) const {
    for (Integer y = 0; y < h_; ++y) {
      const Byte* row = bits_.data() + static_cast<std::size_t>(y) * w_;
      Integer x = 0;
      while (x < w_) {
        if (!row[x]) { ++x; continue; }
        Integer e = x;
        while (e < w_ && row[e]) ++e;
        p.Span(a_.Top + y, a_.Left + x, a_.Left + e);
        x = e;
      }
    }
  }

 private:
  TRect a_;
  Integer w_, h_;
  std::vector<Byte> bits_;
};

// Adds the pixels whose centres lie closer than r to the segment from a to
// b (continuous coordinates): a wide pen's stroke with round ends. Each row
// of that shape is one run, the hull of what the two end discs and the band
// between them cover.
void AddCapsule(PixelSet& set, const TRect& clip, double ax, double ay, double bx, double by, double r) {
  // Only rows within r of the segment's vertical extent, cut to the clip, are scanned.
  const double top = std::max(std::min(ay, by) - r, static_cast<double>(clip.Top));
  const double bottom = std::min(std::max(ay, by) + r, static_cast<double>(clip.Bottom));
  const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
  // Shrinking r squared by a tiny amount leaves out pixel centres lying exactly at distance r, so
  // "closer than r" holds despite rounding.
  const double r2 = r * r - 1e-9;
  for (Integer y = static_cast<Integer>(std::floor(top)); y < static_cast<Integer>(std::ceil(bottom)); ++y) {
    // Each row is tested at its pixel centre yc.
    const double yc = y + 0.5;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    // This adds the x-range of the disc of radius r about (cx, cy) on this row, with half-width
    // sqrt(r² - dy²). A row that misses the disc adds nothing.
    auto disc = [&](double cx, double cy) {
      const double q = r2 - (yc - cy) * (yc - cy);
      if (q < 0) return;
      const double h = std::sqrt(q);
      lo = std::min(lo, cx - h);
      hi = std::max(hi, cx + h);
    };
    disc(ax, ay);
    disc(bx, by);
    // A zero-length segment is covered by its discs alone.
    if (len > 0) {
      // Band: 0 <= (P - A).u <= len and |(P - A).n| < r, each linear in x.
      const double ux = dx / len, uy = dy / len;
      double bl = -std::numeric_limits<double>::infinity(), bh = -bl;
      auto limit = [&](double coef, double constant, double from, double to) {  // from <= coef x + constant <= to
        // A coefficient near zero means the expression does not vary along the row. Either the
        // whole row passes, or none of it does, which setting bh = bl - 1 makes the interval
        // empty.
        if (std::fabs(coef) < 1e-12) {
          if (constant < from || constant > to) bh = bl - 1;
          return;
        }
        double x1 = (from - constant) / coef, x2 = (to - constant) / coef;
        if (x1 > x2) std::swap(x1, x2);
        bl = std::max(bl, x1);
        bh = std::min(bh, x2);
      };
      // Along the segment: (x - ax)·ux + (yc - ay)·uy must lie in [0, len].
      limit(ux, -ax * ux + (yc - ay) * uy, 0, len);
      const double rr = std::sqrt(std::max(r2, 0.0));
      // Across the segment: the offset along the normal (-uy, ux) must lie within ±r.
      limit(-uy, ax * uy + (yc - ay) * ux, -rr, rr);
      if (bl <= bh) {
        lo = std::min(lo, bl);
        hi = std::max(hi, bh);
      }
    }
    if (lo > hi) continue;
    // A pixel x is in when its centre x + 0.5 lies in [lo, hi]. Example: lo = 2.3 and hi = 5.7
    // give ceil(1.8) = 2 and floor(5.2) + 1 = 6, so pixels 2 to 5, whose centres 2.5 to 5.5 lie
    // inside.
    const double x0 = std::max(std::ceil(lo - 0.5), static_cast<double>(clip.Left));
    const double x1 = std::min(std::floor(hi - 0.5) + 1, static_cast<double>(clip.Right));
    if (x0 < x1) set.AddRun(y, static_cast<Integer>(x0), static_cast<Integer>(x1));
  }
}

// The box, inside Clip, of every pixel a wide stroke through Points (moved
// by Shift) with radius R can set, with a pixel to spare on each side.
TRect StrokeBox(std::span<const TPoint> Points, double Shift, double R, const TRect& Clip) {
  // Points must not be empty, since the first point seeds the bounds.
  double x0 = Points[0].X, x1 = x0, y0 = Points[0].Y, y1 = y0;
  for (const TPoint& p : Points) {
    x0 = std::min(x0, static_cast<double>(p.X));
    x1 = std::max(x1, static_cast<double>(p.X));
    y0 = std::min(y0, static_cast<double>(p.Y));
    y1 = std::max(y1, static_cast<double>(p.Y));
  }
  auto at = [](double v, Integer lo, Integer hi) { return static_cast<Integer>(std::clamp(v, double(lo), double(hi))); };
  // The box gets one pixel of margin on the left and top, and two on the right and bottom (the
  // exclusive edge plus one), all clamped into Clip. Example: points (10, 10) and (20, 10) with
  // width 3 (shift 0.5, R 1.5) give left floor(9) - 1 = 8 and right ceil(22) + 2 = 24.
  return TRect{at(std::floor(x0 + Shift - R) - 1, Clip.Left, Clip.Right), at(std::floor(y0 + Shift - R) - 1, Clip.Top, Clip.Bottom),
               at(std::ceil(x1 + Shift + R) + 2, Clip.Left, Clip.Right), at(std::ceil(y1 + Shift + R) + 2, Clip.Top, Clip.Bottom)};
}

TRect Inflate(const TRect& r, Integer d) {
  // The edges are computed in 64 bits and saturated to the 32-bit range, so inflating near the
  // limits cannot wrap. A negative d shrinks the rectangle.
  auto sat = [](Int64 v) { return static_cast<Integer>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); };
  return TRect{sat(static_cast<Int64>(r.Left) - d), sat(static_cast<Int64>(r.Top) - d),
               sat(static_cast<Int64>(r.Right) + d), sat(static_cast<Int64>(r.Bottom) + d)};
}

// Outer edge of a pen frame around X1..X2, Y1..Y2: a frame wider than one
// pixel is centred on the edges, except with psInsideFrame.
TRect FrameOuter(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer w, bool insideFrame) {
  // A width of 1, a clear pen (width 0) and psInsideFrame all keep the frame inside the given box.
  if (w <= 1 || insideFrame) return TRect{X1, Y1, X2, Y2};
  auto sat = [](Int64 v) { return static_cast<Integer>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); };
  // A wide pen puts (w - 1) / 2 pixels outside on the left and top, and w / 2 on the right and
  // bottom. Example: w = 4 on 0..10 gives an outer edge of -1..12; w = 3 gives -1..11.
  return TRect{sat(static_cast<Int64>(X1) - (w - 1) / 2), sat(static_cast<Int64>(Y1) - (w - 1) / 2),
               sat(static_cast<Int64>(X2) + w / 2), sat(static_cast<Int64>(Y2) + w / 2)};
}

void Order(Integer& a, Integer& b) {
  if (b < a) std::swap(a, b);
}

}  // namespace

void TCanvas::MoveTo(Integer X, Integer Y) {
  FPenPos = TPoint{X, Y};
  // Moving the pen starts a new path, so its dash pattern begins again at the first dash.
  FDashPhase = 0;
}

void TCanvas::StrokePath(std::span<const TPoint> Points, bool Closed) {
  // Nothing is drawn for a clear pen, for fewer than two points, or for an empty clip.
  if (!Ready() || Points.size() < 2 || FPen->GetStyle() == psClear) return;
  const raster::Target t = MakeTarget();
  if (t.clip.Width() <= 0 || t.clip.Height() <= 0) return;
  const raster::Painter pen(t, FPen->GetMode(), FPen->GetColor());
  const Integer w = FPen->GetWidth();
  // A closed path has one more segment, from the last point back to the first through the modulo
  // below.
  const std::size_t segments = Closed ? Points.size() : Points.size() - 1;
  // Wide pens ignore the dash style and always draw solid.
  if (w > 1) {
    // The stroke runs through pixel centres; an even width has no centre
    // pixel, so its stroke is moved half a pixel right and down.
    const double shift = (w % 2 == 0) ? 1.0 : 0.5;
    // The pixel set covers the stroke's box only, not the whole clip: a
    // short stroke on a big surface would clear and scan every pixel.
    const TRect box = StrokeBox(Points, shift, w / 2.0, t.clip);
    if (box.Left >= box.Right || box.Top >= box.Bottom) return;
    // All capsules are collected first and painted once. Where segments overlap at a joint, a pen
    // mode that depends on the existing pixel is therefore not applied twice.
    PixelSet set(box);
    for (std::size_t i = 0; i < segments; ++i) {
      const TPoint& a = Points[i];
      const TPoint& b = Points[(i + 1) % Points.size()];
      // Example: with w = 2, a point at X = 10 becomes centre 11.0 with radius 1, covering pixels
      // 10 and 11 (centres 10.5 and 11.5). With w = 3, the centre is 10.5 and the radius 1.5,
      // covering pixels 9 to 11.
      AddCapsule(set, box, a.X + shift, a.Y + shift, b.X + shift, b.Y + shift, w / 2.0);
    }
    set.Paint(pen);
    return;
  }
  const std::span<const Integer> pattern = DashPattern(FPen->GetStyle());
  // For a solid one-pixel pen, every pixel LinePixels yields is painted. A joint pixel shared by
  // two segments is painted once per segment.
  if (pattern.empty()) {
    auto plot = [&](Integer x, Integer y, Int64) { pen.Pixel(x, y); };
    for (std::size_t i = 0; i < segments; ++i) {
      const TPoint& a = Points[i];
      const TPoint& b = Points[(i + 1) % Points.size()];
      raster::LinePixels(a.X, a.Y, b.X, b.Y, t.clip.Left, t.clip.Right, t.clip.Top, t.clip.Bottom, plot);
    }
    return;
  }
  // Gaps of a styled pen take the background colour when the brush is solid
  // (an opaque background) and are left alone otherwise.
  const bool opaque = FBrush->GetStyle() == bsSolid;
  const raster::Painter gap(t, FPen->GetMode(), FBrush->GetColor());
  for (std::size_t i = 0; i < segments; ++i) {
    const TPoint& a = Points[i];
    const TPoint& b = Points[(i + 1) % Points.size()];
    // Each segment starts at the phase left by the previous one, so the pattern runs on across
    // corners instead of restarting at each vertex.
    const Integer phase = FDashPhase;
    raster::LinePixels(a.X, a.Y, b.X, b.Y, t.clip.Left, t.clip.Right, t.clip.Top, t.clip.Bottom,
                       [&](Integer x, Integer y, Int64 k) {
                         if (DashOn(pattern, phase + k)) pen.Pixel(x, y);
                         else if (opaque) gap.Pixel(x, y);
                       });
    // The phase advances by the segment's longer axis and wraps at kDashCycle. Because every
    // pattern repeats within 24 pixels, the wrap does not shift the pattern. Example: phase 20 and
    // a 30-pixel segment leave (20 + 30) % 24 = 2.
    const Int64 len = std::max(std::llabs(static_cast<Int64>(b.X) - a.X), std::llabs(static_cast<Int64>(b.Y) - a.Y));
    FDashPhase = static_cast<Integer>((phase + len) % kDashCycle);
  }
}

void TCanvas::LineTo(Integer X, Integer Y) {
  Changing();
  const TPoint pts[2] = {FPenPos, TPoint{X, Y}};  // a wide pen also covers the end, with a round cap
  StrokePath(pts, false);
  // The pen moves to the end point after the stroke, and FDashPhase keeps what StrokePath left. A
  // run of LineTo calls therefore continues one dash pattern.
  FPenPos = TPoint{X, Y};
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> Points) {
  Changing();
  // Polyline starts its own pattern at phase 0 and then restores the previous phase, so a pattern
  // being continued by LineTo is not disturbed. The pen position does not move.
  const Integer phase = FDashPhase;
  FDashPhase = 0;
  StrokePath(Points, false);
  FDashPhase = phase;
  Changed();
}

namespace {

// Fills the runs of a shape with the brush through the pen mode.
void BrushRun(const raster::Painter& p, TBrushStyle style, Integer y, Integer x0, Integer x1) {
  // Both kinds of run go through the painter, so the pen mode also applies to brush fills. A clear
  // brush paints nothing.
  if (style == bsSolid) p.Span(y, x0, x1);
  else if (style != bsClear) p.HatchSpan(y, x0, x1, style);
}

}  // namespace

void TCanvas::Polygon(std::span<const TPoint> Points) {
  // Fewer than two points returns before Changing, so no notification is sent.
  if (Points.size() < 2) return;
  Changing();
  if (Ready()) {
    const raster::Target t = MakeTarget();
    // The interior is filled first and the outline is then drawn over it, closed back to the first
    // point.
    if (FBrush->GetStyle() != bsClear) {
      const raster::Painter brush(t, FPen->GetMode(), FBrush->GetColor());
      const TBrushStyle style = FBrush->GetStyle();
      raster::PolygonRuns(Points, t.clip, [&](Integer y, Integer x0, Integer x1) { BrushRun(brush, style, y, x0, x1); });
    }
    const Integer phase = FDashPhase;
    FDashPhase = 0;
    StrokePath(Points, true);
    FDashPhase = phase;
  }
  Changed();
}

void TCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  // The corners may come in either order. A zero width or height returns before any notification.
  Order(X1, X2);
  Order(Y1, Y2);
  if (X1 == X2 || Y1 == Y2) return;
  Changing();
  if (Ready()) {
    const raster::Target t = MakeTarget();
    const TPenStyle ps = FPen->GetStyle();
    // A clear pen counts as width 0, so the brush then fills the whole box.
    const Integer w = ps == psClear ? 0 : FPen->GetWidth();
    const TRect outer = FrameOuter(X1, Y1, X2, Y2, w, ps == psInsideFrame);
    const TRect inner = w == 0 ? outer : Inflate(outer, -w);
    if (FBrush->GetStyle() != bsClear && inner.Left < inner.Right && inner.Top < inner.Bottom) {
      const raster::Painter brush(t, FPen->GetMode(), FBrush->GetColor());
      const Integer y0 = std::max(inner.Top, t.clip.Top), y1 = std::min(inner.Bottom, t.clip.Bottom);
      for (Integer y = y0; y < y1; ++y) BrushRun(brush, FBrush->GetStyle(), y, inner.Left, inner.Right);
    }
    // Styled one-pixel pens go through StrokePath around the corner pixels, since the right and
    // bottom edges are X2 - 1 and Y2 - 1, with the dash pattern starting at phase 0. A box
    // narrower than 2 in either direction falls through to the solid frame below.
    if (w == 1 && ps != psSolid && ps != psInsideFrame && static_cast<Int64>(X2) - X1 > 1 &&
        static_cast<Int64>(Y2) - Y1 > 1) {
      const TPoint pts[4] = {{X1, Y1}, {X2 - 1, Y1}, {X2 - 1, Y2 - 1}, {X1, Y2 - 1}};
      const Integer phase = FDashPhase;
      FDashPhase = 0;
      StrokePath(pts, true);
      FDashPhase = phase;
    } else if (w > 0) {
      const raster::Painter pen(t, FPen->GetMode(), FPen->GetColor());
      const Integer y0 = std::max(outer.Top, t.clip.Top), y1 = std::min(outer.Bottom, t.clip.Bottom);
      for (Integer y = y0; y < y1; ++y) {
        // Rows above or below the interior, or every row when the frame leaves no interior, get
        // the full outer span. Example: a solid one-pixel pen on 0..10 by 0..10 gives inner 1..9,
        // so rows 0 and 9 are full spans and rows 1 to 8 get pen pixels at columns 0 and 9.
        if (y < inner.Top || y >= inner.Bottom || inner.Left >= inner.Right) {
          pen.Span(y, outer.Left, outer.Right);
        } else {
          pen.Span(y, outer.Left, std::min(inner.Left, outer.Right));
          pen.Span(y, std::max(inner.Right, inner.Left), outer.Right);
        }
      }
    }
  }
  Changed();
}

void TCanvas::FillRect(const TRect& R) {
  Changing();
  if (Ready() && FBrush->GetStyle() != bsClear) {
    const raster::Target t = MakeTarget();
    // Unlike Rectangle, FillRect always uses pmCopy. R is taken as given, without reordering its
    // corners.
    const raster::Painter brush(t, pmCopy, FBrush->GetColor());
    const Integer y0 = std::max(R.Top, t.clip.Top), y1 = std::min(R.Bottom, t.clip.Bottom);
    for (Integer y = y0; y < y1; ++y) BrushRun(brush, FBrush->GetStyle(), y, R.Left, R.Right);
  }
  Changed();
}

void TCanvas::FrameRect(const TRect& R) {
  Changing();
  // This draws a one-pixel frame in the brush's colour and style, not the pen's. The top and
  // bottom rows are filled across, and the other rows only at their first and last pixels. A clear
  // brush or an empty R draws nothing.
  if (Ready() && FBrush->GetStyle() != bsClear && R.Left < R.Right && R.Top < R.Bottom) {
    const raster::Target t = MakeTarget();
    const raster::Painter brush(t, pmCopy, FBrush->GetColor());
    const TBrushStyle style = FBrush->GetStyle();
    const Integer y0 = std::max(R.Top, t.clip.Top), y1 = std::min(R.Bottom, t.clip.Bottom);
    for (Integer y = y0; y < y1; ++y) {
      if (y == R.Top || y == R.Bottom - 1) {
        BrushRun(brush, style, y, R.Left, R.Right);
      } else {
        BrushRun(brush, style, y, R.Left, R.Left + 1);
        // A one-pixel-wide R has its single column drawn once.
        if (R.Right - 1 > R.Left) BrushRun(brush, style, y, R.Right - 1, R.Right);
      }
    }
  }
  Changed();
}

namespace {

enum class Part { Full, ArcOnly, Pie, Chord };

// Angles (radians, counter-clockwise as seen on screen) of the pixel
// centres relative to the ellipse centre.
struct AngleFilter {
  // When all is set, every pixel passes; full shapes use it this way.
  bool all = true;
  double cx = 0, cy = 0, start = 0, span = 0;
  // y is negated because screen y grows downward, so angles increase counter-clockwise as seen on
  // screen.
  double Angle(double x, double y) const { return std::atan2(-(y - cy), x - cx); }
  bool In(Integer x, Integer y) const {
    if (all) return true;
    // d is the pixel centre's angle beyond start, brought into [0, 2π). Example: with start 0
    // (pointing right) and span π/2, a pixel straight above the centre is at π/2 and passes; one
    // straight below is at 3π/2 and fails.
    double d = Angle(x + 0.5, y + 0.5) - start;
    const double twoPi = 2 * std::numbers::pi;
    d = std::fmod(d, twoPi);
    if (d < 0) d += twoPi;
    return d <= span + 1e-12;
  }
};

}  // namespace

// Draws an ellipse or a rounded rectangle (Round > 0), optionally limited to
// an arc, a wedge or a chord.
static void DrawEllipseShape(TCanvas* c, const raster::Target& t, Integer X1, Integer Y1, Integer X2, Integer Y2,
                             Integer EW, Integer EH, bool round, Part part, TPoint p3, TPoint p4) {
  Order(X1, X2);
  Order(Y1, Y2);
  // Degenerate boxes and empty clips draw nothing.
  if (X1 == X2 || Y1 == Y2) return;
  if (t.clip.Width() <= 0 || t.clip.Height() <= 0) return;
  TPen* penObj = c->GetPen();
  TBrush* brushObj = c->GetBrush();
  // A clear pen counts as width 0, and outlineRuns then treats every span as interior.
  const Integer w = penObj->GetStyle() == psClear ? 0 : penObj->GetWidth();
  const TRect outer = FrameOuter(X1, Y1, X2, Y2, w, penObj->GetStyle() == psInsideFrame);
  const TRect innerBox = Inflate(outer, -w);
  // Rows are computed for the box cut to the clip rectangle, plus one row
  // each side for the outline's neighbour test.
  auto clippedSpans = [&](const TRect& b, Integer ew, Integer eh) {
    const Integer r0 = t.clip.Top - 1, r1 = t.clip.Bottom + 1;
    return round ? raster::RoundRectSpans(b.Left, b.Top, b.Right, b.Bottom, ew, eh, r0, r1)
                 : raster::EllipseSpans(b.Left, b.Top, b.Right, b.Bottom, r0, r1);
  };
  // Corner ellipses grow and shrink with the frame.
  auto corner = [](Int64 e, Int64 grow) { return static_cast<Integer>(std::clamp<Int64>(std::llabs(e) + grow, 0, INT32_MAX)); };
  // growX is how much wider the frame's outer box is than the given box. Corners of the outer
  // shape grow by it, and those of the inner shape shrink by twice the pen width more. Example: w
  // = 3 and not inside gives an outer box 2 wider, so EW becomes EW + 2 outside and EW - 4 inside,
  // floored at 0.
  const Int64 growX = (static_cast<Int64>(outer.Right) - outer.Left) - (static_cast<Int64>(X2) - X1);
  const Int64 growY = (static_cast<Int64>(outer.Bottom) - outer.Top) - (static_cast<Int64>(Y2) - Y1);
  const raster::Spans outerS = clippedSpans(outer, corner(EW, growX), corner(EH, growY));
  raster::Spans innerS;
  if (w > 1) innerS = clippedSpans(innerBox, corner(EW, growX - 2 * w), corner(EH, growY - 2 * w));

  AngleFilter filter;
  double chordSide = 0;
  double sx = 0, sy = 0, ex = 0, ey = 0;  // arc ends (continuous coordinates)
  if (part != Part::Full) {
    filter.all = false;
    // The centre, and the ellipse the arc ends lie on, come from the given box, not from the
    // frame.
    filter.cx = (static_cast<double>(X1) + X2) / 2;
    filter.cy = (static_cast<double>(Y1) + Y2) / 2;
    // The start and end points only give directions: the angles of their pixel centres as seen
    // from the centre.
    filter.start = filter.Angle(p3.X + 0.5, p3.Y + 0.5);
    const double end = filter.Angle(p4.X + 0.5, p4.Y + 0.5);
    const double twoPi = 2 * std::numbers::pi;
    double span = std::fmod(end - filter.start, twoPi);
    // The span lies in (0, 2π], so equal start and end points give a full turn. Example: start 0
    // and end π/2 give π/2, while start π/2 and end 0 give 3π/2.
    if (span <= 0) span += twoPi;
    filter.span = span;
    const double a = (static_cast<double>(X2) - X1) / 2, b = (static_cast<double>(Y2) - Y1) / 2;
    // This finds where the ray at angle ang meets the ellipse with half-axes a and b; k solves
    // (dx·k/a)² + (dy·k/b)² = 1.
    auto onEllipse = [&](double ang, double& x, double& y) {
      const double dx = std::cos(ang), dy = -std::sin(ang);
      const double k = 1.0 / std::sqrt((dx * dx) / (a * a) + (dy * dy) / (b * b));
      x = filter.cx + dx * k;
      y = filter.cy + dy * k;
    };
    onEllipse(filter.start, sx, sy);
    onEllipse(filter.start + span, ex, ey);
    if (part == Part::Chord) {
      double mx, my;
      onEllipse(filter.start + span / 2, mx, my);
      // The sign of this cross product tells which side of the chord the arc's middle lies on.
      // inFill keeps pixels on that side or on the chord itself.
      chordSide = (ex - sx) * (my - sy) - (ey - sy) * (mx - sx);
    }
  }
  // Pie keeps pixels inside the angle range, Chord keeps those on the arc's side of the chord, and
  // ArcOnly fills nothing.
  auto inFill = [&](Integer x, Integer y) {
    if (part == Part::Full) return true;
    if (part == Part::Pie) return filter.In(x, y);
    if (part == Part::Chord) {
      const double side = (ex - sx) * (y + 0.5 - sy) - (ey - sy) * (x + 0.5 - sx);
      return side * chordSide >= 0;
    }
    return false;
  };

  // Interior: inner spans for wide pens, else the outer spans minus the outline.
  auto outlineRuns = [&](Integer y, const std::function<void(Integer, Integer)>& run,
                         const std::function<void(Integer, Integer)>& inside) {
    // outerS rows start at outerS.Top, and rows outside the computed range are skipped.
    const Integer i = y - outerS.Top;
    if (i < 0 || i >= outerS.Rows()) return;
    const Integer L = outerS.L[i], R = outerS.R[i];
    if (L > R) return;
    Integer il, ir;  // interior (inclusive), possibly empty
    if (w > 1) {
      const Integer j = y - innerS.Top;
      if (j >= 0 && j < innerS.Rows() && innerS.L[j] <= innerS.R[j]) {
        il = innerS.L[j];
        ir = innerS.R[j];
      } else {
        // Setting il = 1 and ir = 0 makes the interior empty, so the whole row is outline. This
        // happens where the pen covers the top or bottom of the inner shape.
        il = 1;
        ir = 0;
      }
    } else if (w == 0) {
      // With a clear pen, the whole span is interior.
      il = L;
      ir = R;
    } else {
      // For a one-pixel pen, the interior is narrowed to what the rows above and below also cover.
      // Where the shape widens by several pixels from one row to the next, the step becomes
      // outline, so the outline has no gaps.
      il = L + 1;
      ir = R - 1;
      for (Integer dy : {-1, 1}) {
        const Integer k = i + dy;
        if (k < 0 || k >= outerS.Rows() || y + dy < outer.Top || y + dy >= outer.Bottom) {
          // Neighbour row outside the shape (or not computed: outside the clip).
          if (y + dy < outer.Top || y + dy >= outer.Bottom) { il = 1; ir = 0; }
          continue;
        }
        il = std::max(il, outerS.L[k]);
        ir = std::min(ir, outerS.R[k]);
      }
    }
    if (il > ir) {
      // run takes half-open ranges, so the inclusive L..R becomes L, R + 1.
      run(L, R + 1);
    } else {
      if (L < il) run(L, il);
      if (ir < R) run(ir + 1, R + 1);
      inside(il, ir + 1);
    }
  };

  const TPenMode mode = penObj->GetMode();
  const TBrushStyle bstyle = brushObj->GetStyle();
  // An arc never fills. Both painters below use the pen mode.
  const bool fill = part != Part::ArcOnly && bstyle != bsClear;
  const raster::Painter brush(t, mode, brushObj->GetColor());
  const raster::Painter pen(t, mode, penObj->GetColor());
  // Nothing is drawn outside the frame's box (the closing lines end on the
  // outline): rows and the outline's pixel set are limited to it.
  const TRect grown = Inflate(outer, 2), wide = Inflate(t.clip, 1);
  const TRect area{std::max(wide.Left, grown.Left), std::max(wide.Top, grown.Top), std::min(wide.Right, grown.Right),
                   std::min(wide.Bottom, grown.Bottom)};
  // Full shapes paint their outline directly, so they get an empty set.
  PixelSet outline(part == Part::Full || area.Left >= area.Right || area.Top >= area.Bottom ? TRect{} : area);
  // Only rows inside the clip and within two rows of the frame are visited.
  const Integer rowFrom = std::max(t.clip.Top, grown.Top), rowTo = std::min(t.clip.Bottom, grown.Bottom);
  for (Integer y = rowFrom; y < rowTo; ++y) {
    auto drawOutline = [&](Integer x0, Integer x1) {
      if (w == 0) return;
      x0 = std::max(x0, t.clip.Left);
      x1 = std::min(x1, t.clip.Right);
      if (part == Part::Full) { pen.Span(y, x0, x1); return; }
      // Partial shapes collect outline pixels inside the angle range into the set. They are
      // painted once, together with the closing lines.
      for (Integer x = x0; x < x1; ++x)
        if (filter.In(x, y)) outline.Add(x, y);
    };
    auto drawInside = [&](Integer x0, Integer x1) {
      if (!fill) return;
      x0 = std::max(x0, t.clip.Left);
      x1 = std::min(x1, t.clip.Right);
      if (part == Part::Full) { BrushRun(brush, bstyle, y, x0, x1); return; }
      for (Integer x = x0; x < x1; ++x)
        if (inFill(x, y) && (bstyle == bsSolid || raster::HatchBit(bstyle, x, y))) brush.Pixel(x, y);
    };
    if (w == 0) {
      // With a clear pen, drawInside serves as both callbacks, so the whole span is filled.
      outlineRuns(y, [&](Integer a, Integer b) { drawInside(a, b); }, drawInside);
    } else {
      outlineRuns(y, drawOutline, drawInside);
    }
  }
  if (part == Part::Full) return;
  if (w > 0 && part != Part::ArcOnly) {
    // Closing lines: both radii of a wedge, the chord of a chord.
    auto addLine = [&](double ax, double ay, double bx, double by) {
      // Continuous points become the pixels that contain them, clamped to the 32-bit range.
      auto pixel = [](double v) { return static_cast<Integer>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0)); };
      const Integer x0 = pixel(ax), y0 = pixel(ay), x1 = pixel(bx), y1 = pixel(by);
      raster::LinePixels(x0, y0, x1, y1, area.Left, area.Right, area.Top, area.Bottom,
                         [&](Integer x, Integer y, Int64) { outline.Add(x, y); });
      // The end pixel is also added on its own. The set stores each pixel once, and Add drops the
      // pixel when it falls outside the area.
      outline.Add(x1, y1);
    };
    if (part == Part::Pie) {
      addLine(filter.cx, filter.cy, sx, sy);
      addLine(filter.cx, filter.cy, ex, ey);
    } else {
      addLine(sx, sy, ex, ey);
    }
  }
  // The arc pixels and closing lines of a partial shape are painted here in one pass.
  outline.Paint(pen);
}

void TCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  Changing();
  if (Ready()) DrawEllipseShape(this, MakeTarget(), X1, Y1, X2, Y2, 0, 0, false, Part::Full, {}, {});
  Changed();
}

// X3 and Y3 are the width and height of the corner ellipses.
void TCanvas::RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3) {
  Changing();
  if (Ready()) DrawEllipseShape(this, MakeTarget(), X1, Y1, X2, Y2, X3, Y3, true, Part::Full, {}, {});
  Changed();
}

// X3, Y3 and X4, Y4 only set directions: the arc runs counter-clockwise from the first to the
// second.
void TCanvas::Arc(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  Changing();
  if (Ready())
    DrawEllipseShape(this, MakeTarget(), X1, Y1, X2, Y2, 0, 0, false, Part::ArcOnly, {X3, Y3}, {X4, Y4});
  Changed();
}

// This works like Arc, adding both radii to the outline and filling the wedge.
void TCanvas::Pie(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  Changing();
  if (Ready())
    DrawEllipseShape(this, MakeTarget(), X1, Y1, X2, Y2, 0, 0, false, Part::Pie, {X3, Y3}, {X4, Y4});
  Changed();
}

// This works like Arc, adding the line between the arc's ends and filling the part on the arc's
// side of it.
void TCanvas::Chord(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  Changing();
  if (Ready())
    DrawEllipseShape(this, MakeTarget(), X1, Y1, X2, Y2, 0, 0, false, Part::Chord, {X3, Y3}, {X4, Y4});
  Changed();
}

TColor TCanvas::GetPixel(Integer X, Integer Y) const {
  // The result is -1 for no usable surface or for a point outside the target. Otherwise the raw
  // value at the surface's bit depth becomes a colour through the surface palette.
  if (!Ready()) return -1;
  if (!MakeTarget().Inside(X, Y)) return -1;
  const Integer bpp = FSurface->SurfaceBitsPerPixel();
  return raster::ValueToColor(raster::ReadValue(FSurface->SurfaceRow(Y), X, bpp), bpp, FSurface->SurfacePalette());
}

void TCanvas::SetPixel(Integer X, Integer Y, TColor Color) {
  Changing();
  if (Ready()) {
    const raster::Target t = MakeTarget();
    // The pixel is always written with pmCopy, whatever the pen mode.
    raster::Painter(t, pmCopy, Color).Pixel(X, Y);
  }
  Changed();
}

// --- text -------------------------------------------------------------------

const TCanvas::TextCache& TCanvas::Text() const {
  // The cache is created on first use. It is refreshed when the font object is swapped, its
  // generation moves on, or no face is held yet.
  if (!FText) FText = std::make_unique<TextCache>();
  TextCache& c = *FText;
  if (c.font != FFont.get() || c.generation != FFont->Generation() || !c.face.font) {
    // This may throw EInvalidOperation when the Qt Gui module or its application is missing.
    ILKQtGuiBackend& gui = LKQtGuiApplication("Text");
    c.gui = &gui;
    // What the module resolves the font from (colour and orientation aside).
    const TFont& f = *FFont;
    // Example: name "Sans", height -13, bold only and variable pitch give "Sans", separator,
    // "-13", separator, "1000v".
    std::string key = f.GetName() + '\x1f' + std::to_string(f.GetHeight()) + '\x1f';
    for (TFontStyle st : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) key += f.GetStyle().Contains(st) ? '1' : '0';
    key += f.GetPitch() == fpFixed ? 'f' : 'v';
    // A Touch that leaves these attributes alone, such as an orientation change, rebuilds an equal
    // key and keeps the face.
    if (key != c.key || !c.face.font) {
      auto it = c.fonts.find(key);
      if (it == c.fonts.end()) {
        TextCache::Bound(c.fonts, 64);
        // The deleter captures the backend, so the face is closed through the module that opened
        // it.
        std::shared_ptr<TLKQtFont> made(gui.OpenFont(FontSpecOf(f)), [g = &gui](TLKQtFont* p) { g->CloseFont(p); });
        it = c.fonts.emplace(key, TextCache::Face{made, gui.Metrics(made.get())}).first;
      }
      c.face = it->second;
      c.key = std::move(key);
    }
    c.font = FFont.get();
    c.generation = FFont->Generation();
  }
  return c;
}

TSize TCanvas::TextExtent(const String& Text) const {
  // Text() returns a const reference; the cast lets this const method fill the extent table.
  TextCache& c = const_cast<TextCache&>(this->Text());
  const std::string key = c.key + '\x1f' + Text;
  if (auto it = c.extents.find(key); it != c.extents.end()) return it->second;
  // The width is the module's advance for the whole string, and the height comes from the face
  // metrics, so every string in one face has the same height.
  const TSize size{c.gui->Advance(c.face.font.get(), Text), c.face.metrics.Height};
  TextCache::Bound(c.extents, 4096);
  c.extents.emplace(key, size);
  return size;
}

void TCanvas::DrawText(const TRect* Limit, Integer X, Integer Y, const String& Text, bool FillCell) {
  // Limit, when given, narrows the clip further. FillCell paints the text's cell with the brush
  // colour before the glyphs.
  if (!Ready()) return;
  const raster::Target t = MakeTarget();
  const TextCache& c = this->Text();
  const TSize ext = TextExtent(Text);
  // The text's cell, turned counter-clockwise about (X, Y) by the font's
  // orientation (tenths of a degree).
  const double angle = FFont->GetOrientation() / 10.0;
  const double rad = angle * std::numbers::pi / 180.0, cs = std::cos(rad), sn = std::sin(rad);
  auto corner = [&](double x, double y) {
    // Corners are rounded to whole pixels and clamped to ±1e9 before the conversion.
    auto r = [](double v) { return static_cast<Integer>(std::clamp(std::round(v), -1e9, 1e9)); };
    // (x, y) is turned counter-clockwise on screen about (X, Y). Example: orientation 900 gives cs
    // = 0 and sn = 1, so the corner (ext.cx, 0) lands at (X, Y - ext.cx) and the text runs upward.
    return TPoint{r(X + x * cs + y * sn), r(Y - x * sn + y * cs)};
  };
  const TPoint cell[4] = {corner(0, 0), corner(ext.cx, 0), corner(ext.cx, ext.cy), corner(0, ext.cy)};
  TRect clip = t.clip;
  if (Limit) {
    clip.Left = std::max(clip.Left, Limit->Left);
    clip.Top = std::max(clip.Top, Limit->Top);
    clip.Right = std::min(clip.Right, Limit->Right);
    clip.Bottom = std::min(clip.Bottom, Limit->Bottom);
  }
  // This is the turned cell as a region inside the clip. Its box narrows the loops below.
  const raster::Region inCell = raster::Region::FromPolygon(cell, clip);
  clip = inCell.box;
  // A cell that is clipped away entirely draws nothing, not even its fill.
  if (clip.Left >= clip.Right || clip.Top >= clip.Bottom) return;
  if (FillCell) {
    const raster::Painter fill(t, pmCopy, FBrush->GetColor());
    raster::PolygonRuns(cell, clip, [&](Integer y, Integer x0, Integer x1) { fill.Span(y, x0, x1); });
  }
  if (Text.empty()) return;
  // The glyphs' pixels (text is drawn without smoothing), relative to the
  // text's origin, then the ones inside the visible part of the cell are set.
  const TextCache::Mask& mask = const_cast<TextCache&>(c).GlyphMask(*FFont, Text, ext);
  const raster::Painter ink(t, pmCopy, FFont->GetColor());
  // ox and oy are where the mask's top-left pixel lands on the surface.
  const Int64 ox = static_cast<Int64>(X) + mask.box.Left, oy = static_cast<Int64>(Y) + mask.box.Top;
  const Int64 mw = mask.box.Width(), mh = mask.box.Height();
  for (Integer y = clip.Top; y < clip.Bottom; ++y) {
    const Int64 my = y - oy;
    if (my < 0 || my >= mh) continue;
    const Byte* line = mask.bits.data() + my * mw;
    for (Integer x = clip.Left; x < clip.Right; ++x) {
      const Int64 mx = x - ox;
      // A pixel is inked only when it is set in the mask and lies inside the turned cell, so
      // overhang beyond the cell is cut off.
      if (mx >= 0 && mx < mw && line[mx] && inCell.Has(x, y)) ink.Pixel(x, y);
    }
  }
}

const TCanvas::TextCache::Mask& TCanvas::TextCache::GlyphMask(const TFont& Font, const String& Text, TSize Extent) {
  TextCache& C = *this;
  const Integer orientation = Font.GetOrientation();
  // The orientation is part of the key because the same text in the same face gives different
  // pixels when turned.
  const std::string key = C.key + '\x1f' + std::to_string(orientation) + '\x1f' + Text;
  if (auto it = C.masks.find(key); it != C.masks.end()) return it->second;
  // The box of the turned cell about the origin, two pixels to spare for
  // the glyphs' overhang and the rounding of the cell's corners.
  const double rad = orientation / 10.0 * std::numbers::pi / 180.0, cs = std::cos(rad), sn = std::sin(rad);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // The origin corner (0, 0) is already counted through the initial zeros.
  for (auto [u, v] : {std::pair<double, double>{double(Extent.cx), 0}, {double(Extent.cx), double(Extent.cy)}, {0, double(Extent.cy)}}) {
    x0 = std::min(x0, u * cs + v * sn);
    x1 = std::max(x1, u * cs + v * sn);
    y0 = std::min(y0, -u * sn + v * cs);
    y1 = std::max(y1, -u * sn + v * cs);
  }
  auto at = [](double v) { return static_cast<Integer>(std::clamp(v, -1e6, 1e6)); };
  TextCache::Mask m;
  // Example: an extent of 40 × 16 at orientation 0 gives a box from (-2, -2) to (43, 19), 45 × 21
  // bytes.
  m.box = TRect{at(std::floor(x0)) - 2, at(std::floor(y0)) - 2, at(std::ceil(x1)) + 3, at(std::ceil(y1)) + 3};
  const Integer w = m.box.Width(), h = m.box.Height();
  m.bits.assign(static_cast<std::size_t>(w) * h, 0);
  // The module is given the face, the text, the orientation and the box's position and size, and
  // it fills m.bits.
  C.gui->TextMask(C.face.font.get(), Text, orientation, m.box.Left, m.box.Top, w, h, m.bits.data());
  TextCache::Bound(C.masks, 512);
  // The reference points into masks and stays valid until Bound empties that table.
  return C.masks.emplace(key, std::move(m)).first->second;
}

void TCanvas::TextOut(Integer X, Integer Y, const String& Text) {
  Changing();
  // The cell is filled only for a solid brush.
  DrawText(nullptr, X, Y, Text, FBrush->GetStyle() == bsSolid);
  // The pen position moves to the end of the text, capped at INT32_MAX.
  FPenPos = TPoint{static_cast<Integer>(std::min<Int64>(static_cast<Int64>(X) + TextWidth(Text), INT32_MAX)), Y};
  Changed();
}

void TCanvas::TextRect(const TRect& R, Integer X, Integer Y, const String& Text) {
  Changing();
  // The whole of R is filled with a solid brush, not just the text's cell. The text is then drawn
  // clipped to R without a second fill.
  if (Ready() && FBrush->GetStyle() == bsSolid) {
    const raster::Target t = MakeTarget();
    const raster::Painter fill(t, pmCopy, FBrush->GetColor());
    for (Integer y = std::max(R.Top, t.clip.Top); y < std::min(R.Bottom, t.clip.Bottom); ++y)
      fill.Span(y, R.Left, R.Right);
  }
  DrawText(&R, X, Y, Text, false);
  Changed();
}

// --- copies -----------------------------------------------------------------

void TCanvas::Draw(Integer X, Integer Y, TGraphic* Graphic) {
  // The graphic is drawn at its own size with its top-left at (X, Y). Null or empty graphics are
  // ignored, with no notification.
  if (!Graphic || Graphic->GetEmpty()) return;
  Graphic->Draw(this, TRect{X, Y, X + Graphic->GetWidth(), Y + Graphic->GetHeight()});
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Graphic->Draw(this, R);
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Source, const TRect& SourceRect) {
  // clNone means no transparent colour. A null source canvas passes a null surface.
  CopyFromSurface(Dest, Source ? Source->GetSurface() : nullptr, SourceRect, clNone);
}

void TCanvas::CopyFromSurface(const TRect& Dest, TPixelSurface* Source, const TRect& SourceRect,
                              TColor TransparentColor) {
  Changing();
  if (Ready()) {
    const raster::Target t = MakeTarget();
    // The brush colour, converted to the target's pixel value, is passed as the pattern used by
    // the copy mode; a clear brush passes 0.
    const Cardinal pattern = FBrush->GetStyle() == bsClear ? 0 : t.Value(FBrush->GetColor());
    raster::StretchBlit(t, Dest, Source, SourceRect, FCopyMode, pattern, TransparentColor);
  }
  Changed();
}

// Every pixel of the line reaches Proc, with no clipping. An empty function does nothing.
void LineDDA(Integer X1, Integer Y1, Integer X2, Integer Y2, const std::function<void(Integer X, Integer Y)>& Proc) {
  if (!Proc) return;
  raster::LinePixels(X1, Y1, X2, Y2, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX,
                     [&](Integer x, Integer y, Int64) { Proc(x, y); });
}

// Each frame is one pixel wide. The top row (short by its last column) and the left column (short
// by its last row) take the first colour, and the bottom row and right column the second. After
// each frame the flagged sides move in by one. Example: Rect 0,0,10,10 with all sides, raised
// outer and raised inner ends at 2,2,8,8.
bool DrawEdge(TCanvas* Canvas, TRect& Rect, Cardinal Edge, Cardinal Flags) {
  if (!Canvas) return false;
  TBrush* brush = Canvas->GetBrush();
  const TColor savedColor = brush->GetColor();
  const TBrushStyle savedStyle = brush->GetStyle();
  TRect r = Rect;
  // One frame: the light-or-dark colour on top and left, the other on bottom and right.
  auto frame = [&](TColor topLeft, TColor bottomRight) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    brush->SetStyle(bsSolid);
    brush->SetColor(topLeft);
    if (Flags & BF_TOP) Canvas->FillRect(TRect{r.Left, r.Top, r.Right - 1, r.Top + 1});
    if (Flags & BF_LEFT) Canvas->FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1});
    brush->SetColor(bottomRight);
    if (Flags & BF_BOTTOM) Canvas->FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
    if (Flags & BF_RIGHT) Canvas->FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom});
    if (Flags & BF_LEFT) ++r.Left;
    if (Flags & BF_TOP) ++r.Top;
    if (Flags & BF_RIGHT) --r.Right;
    if (Flags & BF_BOTTOM) --r.Bottom;
  };
  // When raised and sunken bits are both set, the raised edge wins.
  if (Edge & BDR_RAISEDOUTER) frame(cl3DLight, cl3DDkShadow);
  else if (Edge & BDR_SUNKENOUTER) frame(clBtnShadow, clBtnHighlight);
  if (Edge & BDR_RAISEDINNER) frame(clBtnHighlight, clBtnShadow);
  else if (Edge & BDR_SUNKENINNER) frame(cl3DDkShadow, cl3DLight);
  if (Flags & BF_MIDDLE) {
    brush->SetStyle(bsSolid);
    brush->SetColor(clBtnFace);
    Canvas->FillRect(r);
  }
  // The colour is restored before the style. SetColor turns a clear brush solid, so setting the
  // style second keeps a saved bsClear.
  brush->SetColor(savedColor);
  brush->SetStyle(savedStyle);
  // Rect is changed only when BF_ADJUST is given.
  if (Flags & BF_ADJUST) Rect = r;
  return true;
}

// ---------------------------------------------------------------------------
// Graphic
// ---------------------------------------------------------------------------

void TGraphic::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Changed();
}

void TGraphic::SetModified(bool Value) {
  // Passing true goes through Changed and notifies; passing false only clears the flag.
  if (Value) Changed();
  else FModified = false;
}

void TGraphic::Changed() {
  // Every change marks the graphic modified before listeners hear of it.
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, Byte PercentDone, bool RedrawNow, const TRect& R,
                        const String& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

void TGraphic::LoadFromFile(const String& FileName) {
  // Other writers are shut out while the stream is read.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const String& FileName) {
  // SaveToStream writes into the stream that WriteFileAtomically provides.
  WriteFileAtomically(FileName, [this](TStream* Stream) { SaveToStream(Stream); });
}

// The base class reads no clipboard format, so callers see false.
bool TGraphic::LoadFromClipboardFormat(const TClipboard&, Word) { return false; }

void TGraphic::SaveToClipboardFormat(TClipboard&) {
  throw EInvalidGraphic("This picture cannot be put on the clipboard");
}

// ---------------------------------------------------------------------------
// Bitmap
// ---------------------------------------------------------------------------

Integer PixelFormatBits(TPixelFormat Format) {
  // These are the bits each pixel takes in storage: pf15bit uses 16, and unlisted formats such as
  // pfDevice use 32.
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

Integer BytesPerScanline(Integer Width, Integer Bits) {
  // Rows are padded to whole 32-bit words. Example: 3 pixels at 24 bits are 72 bits, (72 + 31) /
  // 32 = 3 words, so 12 bytes; 10 pixels at 1 bit still take 4 bytes.
  const Int64 bytes = ((static_cast<Int64>(Width) * Bits + 31) / 32) * 4;
  return static_cast<Integer>(std::min<Int64>(bytes, INT32_MAX));
}

// The 8-bit table has 16 + 216 + 24 = 256 entries: the VGA colours, a 6×6×6 cube in steps of 51
// from 0 to 255, and greys from 8 to 238. Formats above 8 bits get an empty table.
std::vector<TRGBQuad> DefaultColorTable(TPixelFormat Format) {
  static constexpr TColor vga[16] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clSilver,
                                     clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
  std::vector<TRGBQuad> t;
  switch (Format) {
    case pf1bit:
      t = {ColorToRGBQuad(clBlack), ColorToRGBQuad(clWhite)};
      break;
    case pf4bit:
      for (TColor c : vga) t.push_back(ColorToRGBQuad(c));
      break;
    case pf8bit:
      for (TColor c : vga) t.push_back(ColorToRGBQuad(c));
      for (Integer r = 0; r < 6; ++r)
        for (Integer g = 0; g < 6; ++g)
          for (Integer b = 0; b < 6; ++b)
            t.push_back(TRGBQuad{static_cast<Byte>(b * 51), static_cast<Byte>(g * 51), static_cast<Byte>(r * 51), 0});
      for (Integer i = 0; i < 24; ++i) {
        const Byte v = static_cast<Byte>(8 + 10 * i);
        t.push_back(TRGBQuad{v, v, v, 0});
      }
      break;
    default:
      break;
  }
  return t;
}

namespace {

// pfDevice is held as 32-bit.
TPixelFormat HeldFormat(TPixelFormat f) { return f == pfDevice ? pf32bit : f; }

// Unlike PixelFormatBits, pf15bit reports 15 here, so raster code can tell 5-5-5 from 5-6-5 in the
// same 16-bit storage.
Integer SurfaceBits(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

// Pixels of one bitmap may take at most this many bytes.
constexpr Int64 kMaxPixelBytes = Int64{1} << 31;

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(Integer Width, Integer Height, TPixelFormat Format) {
  // The format is set first, so the size's allocation is made once in that format.
  SetPixelFormat(Format);
  SetSize(Width, Height);
}

TBitmap::~TBitmap() = default;

Integer TBitmap::SurfaceBitsPerPixel() const { return SurfaceBits(FPixelFormat); }

void TBitmap::Reallocate(Integer Width, Integer Height, TPixelFormat Format, bool KeepPixels) {
  if (Width < 0 || Height < 0) throw EInvalidGraphic("Invalid bitmap size");
  const Int64 row = ((static_cast<Int64>(Width) * PixelFormatBits(Format) + 31) / 32) * 4;
  // The size is checked before anything is allocated. Both throws leave the bitmap unchanged.
  if (row * Height > kMaxPixelBytes) throw EOutOfMemory("Bitmap too large");
  std::vector<Byte> pixels(static_cast<std::size_t>(row * Height));
  const Integer rowBytes = static_cast<Integer>(row);
  // New pixels are white (the entry nearest white in indexed formats); the
  // padding at the end of each row stays zero.
  const Integer bits = SurfaceBits(Format);
  // The same format keeps its current table; a new format starts from its default table.
  std::vector<TRGBQuad> palette = Format == FPixelFormat ? FPalette : DefaultColorTable(Format);
  if (Width > 0 && Height > 0) {
    const Cardinal white = raster::ColorToValue(clWhite, bits, palette);
    Byte* first = pixels.data();
    // Only the first row is written value by value; every other row is a byte copy of it.
    for (Integer x = 0; x < Width; ++x) raster::WriteValue(first, x, bits, white);
    for (Integer y = 1; y < Height; ++y)
      std::memcpy(first + static_cast<std::size_t>(y) * rowBytes, first, static_cast<std::size_t>(rowBytes));
  }
  // Old pixels survive only in the same format, and only their top-left overlap with the new size.
  if (KeepPixels && Format == FPixelFormat) {
    const Integer rows = std::min(Height, FHeight);
    const Integer cols = std::min(Width, FWidth);
    // With no column to keep (a width of 0) there are no rows to copy into.
    for (Integer y = 0; cols > 0 && y < rows; ++y) {
      const Byte* src = FPixels.data() + static_cast<std::size_t>(y) * FRowBytes;
      Byte* dst = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
      if (bits >= 8) {
        // Whole-byte formats copy the row prefix in one go, at 2 bytes per pixel for 15-bit.
        // Sub-byte formats go pixel by pixel because the kept width may end mid-byte.
        std::memcpy(dst, src, static_cast<std::size_t>(cols) * (bits == 15 ? 2 : bits / 8));
      } else {
        for (Integer x = 0; x < cols; ++x) raster::WriteValue(dst, x, bits, raster::ReadValue(src, x, bits));
      }
    }
  }
  // Members change only after everything that can throw, so a failed call leaves the bitmap as it
  // was.
  FPixels.swap(pixels);
  FWidth = Width;
  FHeight = Height;
  FRowBytes = rowBytes;
  FPixelFormat = Format;
  FPalette.swap(palette);
}

void TBitmap::SetSize(Integer Width, Integer Height) {
  // An unchanged size does nothing. Otherwise pixels are kept at the top-left and the new area is
  // white.
  if (Width == FWidth && Height == FHeight) return;
  Reallocate(Width, Height, FPixelFormat, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  Value = HeldFormat(Value);
  if (Value == FPixelFormat) return;
  const Integer oldBits = SurfaceBits(FPixelFormat), newBits = SurfaceBits(Value);
  std::vector<TRGBQuad> newPal = DefaultColorTable(Value);
  // Indexes survive when the new table has room for the old one.
  const bool keepIndexes = oldBits <= 8 && newBits <= 8 && newPal.size() >= FPalette.size();
  if (keepIndexes) std::copy(FPalette.begin(), FPalette.end(), newPal.begin());
  // Old pixels move into a temporary bitmap and this one is emptied with the new format and table
  // already set. Reallocate then sees an unchanged format, so it whitens with newPal and keeps it.
  TBitmap old;
  old.FWidth = FWidth;
  old.FHeight = FHeight;
  old.FRowBytes = FRowBytes;
  old.FPixelFormat = FPixelFormat;
  old.FPixels.swap(FPixels);
  old.FPalette = FPalette;
  FWidth = FHeight = 0;
  FRowBytes = 0;
  FPixelFormat = Value;
  FPalette = newPal;
  Reallocate(old.FWidth, old.FHeight, Value, false);
  // Indexed sources map through a table, direct-to-direct by arithmetic,
  // direct-to-indexed through a cache of nearest-entry searches.
  std::vector<Cardinal> fromIndex;
  if (oldBits <= 8 && !keepIndexes) {
    fromIndex.resize(old.FPalette.size());
    for (std::size_t i = 0; i < fromIndex.size(); ++i)
      fromIndex[i] = raster::ColorToValue(RGBQuadToColor(old.FPalette[i]), newBits, FPalette);
  }
  std::unordered_map<Cardinal, Cardinal> cache;
  for (Integer y = 0; y < FHeight; ++y) {
    const Byte* src = old.ScanLine(y);
    Byte* dst = ScanLine(y);
    for (Integer x = 0; x < FWidth; ++x) {
      const Cardinal v = raster::ReadValue(src, x, oldBits);
      Cardinal nv;
      if (keepIndexes) {
        nv = v;
      } else if (oldBits <= 8) {
        // Index values past the old table become black.
        nv = v < fromIndex.size() ? fromIndex[v] : raster::ColorToValue(clBlack, newBits, FPalette);
      } else if (newBits > 8) {
        // Direct-to-direct conversion goes through a colour, with no palette involved.
        nv = raster::ColorToValue(raster::ValueToColor(v, oldBits, {}), newBits, {});
      } else {
        auto it = cache.find(v);
        if (it != cache.end()) {
          nv = it->second;
        } else {
          nv = raster::ColorToValue(raster::ValueToColor(v, oldBits, {}), newBits, FPalette);
          // The cache stops growing at 65536 entries; colours after that are searched each time.
          if (cache.size() < 65536) cache.emplace(v, nv);
        }
      }
      raster::WriteValue(dst, x, newBits, nv);
    }
  }
  Changed();
}

bool TBitmap::GetMonochrome() const {
  // A 1-bit bitmap counts as monochrome only with exactly two entries, black then white.
  return FPixelFormat == pf1bit && FPalette.size() == 2 && FPalette[0] == ColorToRGBQuad(clBlack) &&
         FPalette[1] == ColorToRGBQuad(clWhite);
}

void TBitmap::SetMonochrome(bool Value) {
  if (Value) {
    // SetPixelFormat notifies if the format changed, and the table swap notifies only when needed.
    // A bitmap already at 1 bit with another table keeps its indexes, so its colours change.
    SetPixelFormat(pf1bit);
    const std::vector<TRGBQuad> bw = DefaultColorTable(pf1bit);
    if (FPalette != bw) {
      FPalette = bw;
      Changed();
    }
  } else if (GetMonochrome()) {
    // Only a monochrome bitmap is converted, to pfDevice, which is held as 32-bit.
    SetPixelFormat(pfDevice);
  }
}

TColor TBitmap::GetTransparentColor() const {
  if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
  if (GetEmpty()) return clDefault;
  const Integer bits = SurfaceBits(FPixelFormat);
  // Otherwise the colour is that of the pixel at column 0 of the last row.
  return raster::ValueToColor(raster::ReadValue(ScanLine(FHeight - 1), 0, bits), bits, FPalette);
}

void TBitmap::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  // clDefault switches to automatic mode; any other colour fixes it.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  FTransparentMode = Value;
  // The mode is already fixed here, so when FTransparentColor is clDefault, GetTransparentColor
  // falls through to the pixel and that colour is captured.
  if (Value == tmAuto) FTransparentColor = clDefault;
  else FTransparentColor = GetTransparentColor();
  Changed();
}

Byte* TBitmap::ScanLine(Integer Row) {
  // Only rows 0 to FHeight - 1 are valid; any other row throws.
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphic("Scan line index out of range");
  return SurfaceRow(Row);
}

const Byte* TBitmap::ScanLine(Integer Row) const {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphic("Scan line index out of range");
  // Row y starts y × FRowBytes into the buffer, with row 0 first.
  return FPixels.data() + static_cast<std::size_t>(Row) * FRowBytes;
}

// Copies from Start at most Count entries, stopping at the table's end, and returns how many were
// copied. Bad arguments return 0. Example: 16 entries with Start 10 and Count 10 copy 6.
Integer TBitmap::GetColorTable(Integer Start, Integer Count, TRGBQuad* Entries) const {
  const Integer n = GetColorTableCount();
  if (Start < 0 || Count <= 0 || Start >= n || !Entries) return 0;
  const Integer k = std::min(Count, n - Start);
  std::copy_n(FPalette.begin() + Start, k, Entries);
  return k;
}

Integer TBitmap::SetColorTable(Integer Start, Integer Count, const TRGBQuad* Entries) {
  const Integer n = GetColorTableCount();
  if (Start < 0 || Count <= 0 || Start >= n || !Entries) return 0;
  const Integer k = std::min(Count, n - Start);
  std::copy_n(Entries, k, FPalette.begin() + Start);
  // Listeners are notified only when something was written.
  Changed();
  return k;
}

void TBitmap::SetColorTable(const std::vector<TRGBQuad>& Entries) {
  // Entries are written from index 0. Surplus entries are dropped, and an empty vector writes
  // nothing.
  SetColorTable(0, static_cast<Integer>(Entries.size()), Entries.data());
}

TCanvas* TBitmap::GetCanvas() {
  // The canvas is created on first use, draws into this bitmap as its surface, and is owned by it.
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(this);
  return FCanvas.get();
}

void TBitmap::Assign(const TBitmap* Source) {
  if (!Source || Source == this) return;
  // Format and palette are set before Reallocate, so it sees an unchanged format and keeps the
  // source's table.
  if (FPixelFormat != Source->FPixelFormat || FWidth != Source->FWidth || FHeight != Source->FHeight) {
    FPixelFormat = Source->FPixelFormat;
    FPalette = Source->FPalette;
    Reallocate(Source->FWidth, Source->FHeight, Source->FPixelFormat, false);
  }
  // Same size and format: the rows are copied in place, their addresses kept.
  FPixels = Source->FPixels;
  FPalette = Source->FPalette;
  FHandleType = Source->FHandleType;
  FTransparentMode = Source->FTransparentMode;
  FTransparentColor = Source->FTransparentColor;
  // The base TGraphic::SetTransparent is called directly.
  TGraphic::SetTransparent(Source->GetTransparent());
  // Listeners are notified even when the source matched already.
  Changed();
}

void TBitmap::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBitmap*>(Source)) Assign(static_cast<const TBitmap*>(b));
  else TPersistent::Assign(Source);
}

namespace {

#pragma pack(push, 1)
// The structures are packed so they match the file byte for byte; the size checks below confirm
// this.
struct BmpFileHeader {
  Word bfType;        // "BM"
  DWORD bfSize;       // whole file
  Word bfReserved1;
  Word bfReserved2;
  DWORD bfOffBits;    // pixel data, from the start of this header
};
struct BmpInfoHeader {
  DWORD biSize;       // 40, or more for later versions
  Integer biWidth;
  Integer biHeight;   // negative: rows top-down
  Word biPlanes;      // 1
  Word biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  Integer biXPelsPerMeter;
  Integer biYPelsPerMeter;
  DWORD biClrUsed;    // colour-table entries (0: all)
  DWORD biClrImportant;
};
// The older header has 16-bit unsigned sizes and colour entries of 3 bytes.
struct BmpCoreHeader {
  DWORD bcSize;       // 12
  Word bcWidth;
  Word bcHeight;
  Word bcPlanes;
  Word bcBitCount;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);
static_assert(sizeof(BmpInfoHeader) == 40);
static_assert(sizeof(BmpCoreHeader) == 12);

constexpr Word kBmpMagic = 0x4D42;  // "BM"
constexpr DWORD kBiRgb = 0, kBiBitfields = 3;

[[noreturn]] void BadBitmap(const String& what) { throw EInvalidGraphic("Bitmap image is not valid: " + what); }

// Reads exactly n bytes or reports the image as cut short.
void ReadExact(TStream* s, void* buf, Int64 n) {
  Byte* p = static_cast<Byte*>(buf);
  while (n > 0) {
    // Reads go in chunks of at most 2^30 bytes so each fits an Integer. A read returning 0 or less
    // throws.
    const Integer chunk = static_cast<Integer>(std::min<Int64>(n, 1 << 30));
    const Integer got = s->Read(p, chunk);
    if (got <= 0) BadBitmap("data cut short");
    p += got;
    n -= got;
  }
}

}  // namespace

void TBitmap::LoadFromStream(TStream* Stream) {
  if (!Stream) throw EInvalidGraphic("Bitmap image is not valid: no stream");
  // A bitmap may start anywhere in the stream; every offset below is counted from start.
  const Int64 start = Stream->GetPosition();
  const Int64 available = Stream->GetSize() - start;
  BmpFileHeader fh{};
  ReadExact(Stream, &fh, sizeof fh);
  if (fh.bfType != kBmpMagic) BadBitmap("no BM signature");
  DWORD headerSize = 0;
  // The size field alone decides which header follows.
  ReadExact(Stream, &headerSize, 4);
  Int64 width, height;
  Integer bits;
  DWORD compression = kBiRgb, clrUsed = 0;
  Integer entrySize = 4;
  Int64 headerEnd;
  if (headerSize == sizeof(BmpCoreHeader)) {
    BmpCoreHeader ch{};
    ch.bcSize = headerSize;
    // This reads the remaining 8 bytes after the size already read.
    ReadExact(Stream, reinterpret_cast<Byte*>(&ch) + 4, sizeof ch - 4);
    width = ch.bcWidth;
    height = ch.bcHeight;
    bits = ch.bcBitCount;
    entrySize = 3;
    if (ch.bcPlanes != 1) BadBitmap("planes must be 1");
    headerEnd = 14 + 12;
  } else if (headerSize >= sizeof(BmpInfoHeader) && headerSize <= 1024) {
    BmpInfoHeader ih{};
    ih.biSize = headerSize;
    ReadExact(Stream, reinterpret_cast<Byte*>(&ih) + 4, sizeof ih - 4);
    width = ih.biWidth;
    height = ih.biHeight;
    bits = ih.biBitCount;
    compression = ih.biCompression;
    clrUsed = ih.biClrUsed;
    if (ih.biPlanes != 1) BadBitmap("planes must be 1");
    headerEnd = 14 + static_cast<Int64>(headerSize);
  } else {
    BadBitmap("unknown header size " + IntToStr(headerSize));
  }
  const bool topDown = height < 0;
  // A negative height means top-down rows; after this both sizes are positive.
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) BadBitmap("empty or negative size");
  // Colour masks follow a 40-byte header with bit fields; later headers hold them inside.
  DWORD masks[3] = {0, 0, 0};
  if (compression == kBiBitfields) {
    if (bits != 16 && bits != 32) BadBitmap("bit fields need 16 or 32 bits");
    if (headerSize == sizeof(BmpInfoHeader)) {
      ReadExact(Stream, masks, sizeof masks);
      // Masks after a 40-byte header extend it, so the colour table and data start after them.
      headerEnd += sizeof masks;
    } else {
      // Masks sit right after the 40 bytes of a longer header.
      Stream->Seek(start + 14 + 40, soBeginning);
      ReadExact(Stream, masks, sizeof masks);
    }
  } else if (compression != kBiRgb) {
    BadBitmap("compressed bitmaps are not read here");
  }
  TPixelFormat format;
  switch (bits) {
    case 1: format = pf1bit; break;
    case 4: format = pf4bit; break;
    case 8: format = pf8bit; break;
    case 16:
      // Uncompressed 16-bit data or 5-5-5 masks give pf15bit, and 5-6-5 masks give pf16bit. Other
      // masks are rejected.
      if (compression == kBiRgb || (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)) format = pf15bit;
      else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) format = pf16bit;
      else BadBitmap("unsupported 16-bit colour masks");
      break;
    case 24: format = pf24bit; break;
    case 32:
      if (compression == kBiBitfields && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF))
        BadBitmap("unsupported 32-bit colour masks");
      format = pf32bit;
      break;
    default: BadBitmap("unsupported bit count " + IntToStr(bits));
  }
  const Int64 rowBytes = ((width * PixelFormatBits(format) + 31) / 32) * 4;
  // Dividing instead of multiplying keeps the check itself from overflowing.
  if (width > INT32_MAX || height > INT32_MAX || rowBytes > kMaxPixelBytes / height) BadBitmap("too large");
  // Colour table.
  std::vector<TRGBQuad> table = DefaultColorTable(format);
  if (bits <= 8) {
    const DWORD maxEntries = 1u << bits;
    const DWORD entries = clrUsed == 0 ? maxEntries : clrUsed;
    if (entries > maxEntries) BadBitmap("colour table too long");
    // The colour table is read right after the header and any masks.
    Stream->Seek(start + headerEnd, soBeginning);
    std::vector<Byte> raw(static_cast<std::size_t>(entries) * entrySize);
    ReadExact(Stream, raw.data(), static_cast<Int64>(raw.size()));
    for (DWORD i = 0; i < entries; ++i)
      table[i] = TRGBQuad{raw[i * entrySize], raw[i * entrySize + 1], raw[i * entrySize + 2], 0};
    headerEnd += static_cast<Int64>(raw.size());
  }
  // Pixel rows: at bfOffBits when it points past the headers.
  const Int64 dataStart = fh.bfOffBits >= headerEnd ? fh.bfOffBits : headerEnd;
  const Int64 dataBytes = rowBytes * height;
  // The whole pixel area must be present before anything is allocated.
  if (dataStart + dataBytes > available) BadBitmap("data cut short");
  // Loading into a separate bitmap leaves this one untouched when a later read throws.
  TBitmap loaded(static_cast<Integer>(width), static_cast<Integer>(height), format);
  loaded.FPalette = table;
  Stream->Seek(start + dataStart, soBeginning);
  for (Int64 r = 0; r < height; ++r) {
    // Bottom-up files store the last row first.
    const Integer y = static_cast<Integer>(topDown ? r : height - 1 - r);
    ReadExact(Stream, loaded.ScanLine(y), rowBytes);
  }
  // Keep the rows' addresses when size and format are unchanged.
  Assign(&loaded);
}

void TBitmap::SaveToStream(TStream* Stream) {
  if (!Stream) throw EWriteError("Stream write error");
  const Integer bits = PixelFormatBits(FPixelFormat);
  const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  // Only pf16bit writes masks (5-6-5). pf15bit is written as plain 16-bit, which LoadFromStream
  // reads back as pf15bit.
  const bool bitfields = FPixelFormat == pf16bit;
  const Int64 tableBytes = static_cast<Int64>(FPalette.size()) * 4 + (bitfields ? sizeof masks : 0);
  const Int64 offBits = 14 + 40 + tableBytes;
  const Int64 dataBytes = static_cast<Int64>(FRowBytes) * FHeight;
  // bfSize is capped at the largest 32-bit value.
  BmpFileHeader fh{kBmpMagic, static_cast<DWORD>(std::min<Int64>(offBits + dataBytes, UINT32_MAX)), 0, 0,
                   static_cast<DWORD>(offBits)};
  BmpInfoHeader ih{40, FWidth, FHeight, 1, static_cast<Word>(bits), bitfields ? kBiBitfields : kBiRgb,
                   static_cast<DWORD>(dataBytes), 0, 0, static_cast<DWORD>(FPalette.size()), 0};
  Stream->WriteBuffer(&fh, sizeof fh);
  Stream->WriteBuffer(&ih, sizeof ih);
  if (bitfields) Stream->WriteBuffer(masks, sizeof masks);
  if (!FPalette.empty()) Stream->WriteBuffer(FPalette.data(), static_cast<Int64>(FPalette.size()) * 4);
  // Rows are written bottom-up, matching the positive height.
  for (Integer y = FHeight - 1; y >= 0; --y) Stream->WriteBuffer(ScanLine(y), FRowBytes);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!ACanvas || GetEmpty()) return;
  // The whole bitmap is stretched into Rect. A transparent colour is used only when Transparent is
  // set.
  ACanvas->CopyFromSurface(Rect, this, TRect{0, 0, FWidth, FHeight}, GetTransparent() ? GetTransparentColor() : clNone);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
  auto b = std::make_unique<TBitmap>();
  b->Assign(this);
  return b;
}

bool TBitmap::LoadFromClipboardFormat(const TClipboard& Clip, Word Format) {
  // Formats other than CF_BITMAP and CF_DIB return false without touching the bitmap.
  if (Format != CF_BITMAP && Format != CF_DIB) return false;
  if (!Clip.GetBitmap(*this)) return false;
  Changed();
  return true;
}

void TBitmap::SaveToClipboardFormat(TClipboard& Clip) { Clip.SetBitmap(*this); }

void TBitmap::FreeImage() {
  // An already empty bitmap with no pixels is left alone. Otherwise it becomes 0×0, keeping its
  // format and palette, and notifies.
  if (GetEmpty() && FPixels.empty()) return;
  Reallocate(0, 0, FPixelFormat, false);
  Changed();
}

// ---------------------------------------------------------------------------
// Picture
// ---------------------------------------------------------------------------

namespace {

// This lock guards both registries. Formats and ClipFormats take no lock themselves, so their
// callers hold this one.
std::mutex gFormatsLock;

std::vector<TPicture::TFileFormat>& Formats() {
  // The list is built once, on first use, with the bmp entry.
  static std::vector<TPicture::TFileFormat> formats = [] {
    std::vector<TPicture::TFileFormat> f;
    f.push_back(TPicture::TFileFormat{"bmp", "Bitmaps", typeid(TBitmap),
                                      [] { return std::unique_ptr<TGraphic>(new TBitmap()); }});
    return f;
  }();
  return formats;
}

// Example: ".BMP" becomes "bmp". Only one leading dot is removed, and each byte is lowercased on
// its own.
String NormaliseExtension(const String& Extension) {
  String e = Extension;
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return e;
}

/// One registered clipboard format: its number, class and factory.
struct TClipFormat {
  Word Format;
  std::type_index Class;
  TPicture::TGraphicFactory Factory;
};

std::vector<TClipFormat>& ClipFormats() {
  static std::vector<TClipFormat> formats{
      TClipFormat{CF_BITMAP, typeid(TBitmap), [] { return std::unique_ptr<TGraphic>(new TBitmap()); }}};
  return formats;
}

// The first match wins; registration inserts at the front, so the newest entry for a format is
// used.
TPicture::TGraphicFactory FindClipFormat(Word Format) {
  std::lock_guard<std::mutex> g(gFormatsLock);
  for (const TClipFormat& f : ClipFormats())
    if (f.Format == Format) return f.Factory;
  return {};
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Hook() {
  // The graphic's changes then reach the picture's OnChange. Without a graphic, nothing is hooked.
  if (!FGraphic) return;
  FGraphic->OnChange = [this](TObject* Sender) { Changed(Sender); };
  HookProgress(FGraphic.get());
}

void TPicture::HookProgress(TGraphic* Graphic) {
  Graphic->OnProgress = [this](TObject* Sender, TProgressStage Stage, Byte PercentDone, bool RedrawNow,
                               const TRect& R, const String& Msg) {
    if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
  };
}

void TPicture::Changed(TObject* Sender) {
  // Listeners are told which graphic changed, or the picture itself when no sender is given.
  if (OnChange) OnChange(Sender ? Sender : this);
}

void TPicture::SetGraphic(const TGraphic* Value) {
  // The clone is made before the graphic is replaced, so Value may be the picture's current
  // graphic. The picture owns its own copy, and null clears it.
  std::unique_ptr<TGraphic> copy = Value ? Value->Clone() : nullptr;
  FGraphic = std::move(copy);
  Hook();
  Changed(this);
}

TBitmap* TPicture::GetBitmap() {
  auto* bmp = dynamic_cast<TBitmap*>(FGraphic.get());
  // A graphic of another class is discarded and replaced by an empty bitmap, with notification.
  if (!bmp) {
    FGraphic = std::make_unique<TBitmap>();
    bmp = static_cast<TBitmap*>(FGraphic.get());
    Hook();
    Changed(this);
  }
  return bmp;
}

void TPicture::Assign(const TPicture* Source) {
  if (!Source || Source == this) return;
  SetGraphic(Source->FGraphic.get());
}

void TPicture::Assign(TPersistent* Source) {
  // A null source clears the picture, another picture's graphic is copied, and a graphic is
  // cloned.
  if (!Source) SetGraphic(nullptr);
  else if (auto* p = dynamic_cast<TPicture*>(Source)) Assign(static_cast<const TPicture*>(p));
  else if (auto* g = dynamic_cast<TGraphic*>(Source)) SetGraphic(g);
  else TPersistent::Assign(Source);
}

void TPicture::LoadFromFile(const String& FileName) {
  const String ext = NormaliseExtension(ExtractFileExt(FileName));
  TGraphicFactory factory = FindFileFormat(ext);
  if (!factory) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g = factory();
  // Progress is hooked before loading so load progress reaches OnProgress. The new graphic
  // replaces the current one only after loading succeeds, so a failed load keeps the old one.
  HookProgress(g.get());
  g->LoadFromFile(FileName);
  FGraphic = std::move(g);
  Hook();
  Changed(this);
}

void TPicture::SaveToFile(const String& FileName) {
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::LoadFromClipboardFormat(const TClipboard& Clip, Word Format) {
  TGraphicFactory factory = FindClipFormat(Format);
  if (!factory) throw EInvalidGraphic("Unsupported clipboard format");
  std::unique_ptr<TGraphic> g = factory();
  HookProgress(g.get());
  // A graphic that declines the format throws, and the current graphic stays.
  if (!g->LoadFromClipboardFormat(Clip, Format)) throw EInvalidGraphic("Unsupported clipboard format");
  FGraphic = std::move(g);
  Hook();
  Changed(this);
}

void TPicture::SaveToClipboardFormat(TClipboard& Clip) {
  // An absent or empty graphic puts nothing on the clipboard.
  if (FGraphic && !FGraphic->GetEmpty()) FGraphic->SaveToClipboardFormat(Clip);
}

bool TPicture::PasteFromClipboard(const TClipboard& Clip) {
  // Formats are tried in registry order, and the first one the clipboard holds is loaded. A failed
  // load throws instead of trying the next format.
  for (Word f : ClipboardFormats()) {
    if (!Clip.HasFormat(f)) continue;
    LoadFromClipboardFormat(Clip, f);
    return true;
  }
  return false;
}

void TPicture::RegisterFileFormat(const String& Extension, const String& Description, std::type_index Class,
                                  TGraphicFactory Factory) {
  std::lock_guard<std::mutex> g(gFormatsLock);
  // The entry is inserted at the front, so a newer registration for an extension shadows older
  // ones.
  Formats().insert(Formats().begin(), TFileFormat{NormaliseExtension(Extension), Description, Class, std::move(Factory)});
}

void TPicture::UnregisterGraphicClass(std::type_index Class) {
  std::lock_guard<std::mutex> g(gFormatsLock);
  auto& f = Formats();
  // Every entry of that class is removed from both registries.
  f.erase(std::remove_if(f.begin(), f.end(), [&](const TFileFormat& e) { return e.Class == Class; }), f.end());
  auto& c = ClipFormats();
  c.erase(std::remove_if(c.begin(), c.end(), [&](const TClipFormat& e) { return e.Class == Class; }), c.end());
}

void TPicture::RegisterClipboardFormat(Word Format, std::type_index Class, TGraphicFactory Factory) {
  std::lock_guard<std::mutex> g(gFormatsLock);
  ClipFormats().insert(ClipFormats().begin(), TClipFormat{Format, Class, std::move(Factory)});
}

bool TPicture::SupportsClipboardFormat(Word Format) { return static_cast<bool>(FindClipFormat(Format)); }

Word TPicture::ClipboardFormatOf(std::type_index Class) {
  std::lock_guard<std::mutex> g(gFormatsLock);
  for (const TClipFormat& f : ClipFormats())
    if (f.Class == Class) return f.Format;
  // The result is 0 when the class has no clipboard format.
  return 0;
}

std::vector<Word> TPicture::ClipboardFormats() {
  std::lock_guard<std::mutex> g(gFormatsLock);
  std::vector<Word> out;
  for (const TClipFormat& f : ClipFormats())
    if (std::find(out.begin(), out.end(), f.Format) == out.end()) out.push_back(f.Format);
  return out;
}

std::vector<TPicture::TFileFormat> TPicture::FileFormats() {
  std::lock_guard<std::mutex> g(gFormatsLock);
  // A copy is returned, so callers can read it without holding the lock.
  return Formats();
}

TPicture::TGraphicFactory TPicture::FindFileFormat(const String& Extension) {
  // The extension is normalised, so ".BMP" and "bmp" find the same entry.
  const String e = NormaliseExtension(Extension);
  std::lock_guard<std::mutex> g(gFormatsLock);
  for (const TFileFormat& f : Formats())
    if (f.Extension == e) return f.Factory;
  return {};
}

namespace {
// These hooks are set without a lock; null means no hook is installed.
TBandedDraw gBandedDraw = nullptr;
TDeviceStretch gDeviceStretch = nullptr;
}

void SetBandedDraw(TBandedDraw Bander) { gBandedDraw = Bander; }

void PrintInBands(TCanvas* Canvas, const TRect& Area, const std::function<void()>& Draw) {
  if (!Draw) return;
  // The bander is handed Draw. If there is none, or it returns false, Draw runs once directly.
  if (gBandedDraw == nullptr || !gBandedDraw(Canvas, Area, Draw)) Draw();
}

void SetDeviceStretch(TDeviceStretch Stretch) { gDeviceStretch = Stretch; }

bool PrintStretched(TCanvas* Canvas, const TRect& Dest, TPixelSurface* Source, const TRect& SourceRect) {
  // The result is false when no hook is installed; otherwise it is the hook's answer.
  return gDeviceStretch != nullptr && gDeviceStretch(Canvas, Dest, Source, SourceRect);
}
