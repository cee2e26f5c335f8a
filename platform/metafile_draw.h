// The drawing side of the metafile player: the device-context state a
// metafile changes (mapping, world transform, pens, brushes, fonts, text
// settings, clipping, the saved states and the open path) and the drawing
// calls the records of both kinds come down to, on a picture of 32-bit
// pixels. The record reader (io/lkmetafile.cpp) decodes the bytes, bitmaps
// included, and calls in here; nothing here reads the file.
//
// The player is drawn by a back-end module (platform/backends/
// metafile_module.cpp, lkbackend_metafile.so, over Qt Gui), loaded on the
// first NewPlayer; everything crossing to it is plain data (points,
// rectangles, colours, pixel rows, UTF-16 text), declared here. When the
// module cannot be loaded, NewPlayer fails with the reason.
//
// Coordinates given to the drawing calls are logical units. They go through
// the world transform, the window-to-viewport mapping and the picture's
// frame to pixels of the target.
//
// Threads: one player belongs to one thread; players on different threads
// draw into their own pixels.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace metafile {

struct TPointF {
  double X = 0, Y = 0;
  TPointF() = default;
  constexpr TPointF(double AX, double AY) : X(AX), Y(AY) {}
};
struct TSizeF {
  double Width = 0, Height = 0;
  TSizeF() = default;
  constexpr TSizeF(double W, double H) : Width(W), Height(H) {}
};
/// A rectangle of a corner and a size; a negative size extends left or up.
struct TRectF {
  double X = 0, Y = 0, Width = 0, Height = 0;
  TRectF() = default;
  constexpr TRectF(double AX, double AY, double W, double H) : X(AX), Y(AY), Width(W), Height(H) {}
  /// The rectangle from the corner (Left, Top) to (Right, Bottom).
  static constexpr TRectF Corners(double Left, double Top, double Right, double Bottom) {
    return TRectF(Left, Top, Right - Left, Bottom - Top);
  }
};
using TPolygonF = std::vector<TPointF>;
/// An affine transform: x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy.
struct TMatrix {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
};
/// A colour as 0xAARRGGBB; the players take colours as opaque.
using TColour = Cardinal;
constexpr TColour kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

/// A bitmap of Width x Height 32-bit pixels (0xAARRGGBB), rows of Width
/// pixels, top row first. Rgb32 ignores the alpha byte; Argb32 carries
/// straight alpha, Argb32Premultiplied colour values already multiplied by
/// it. Empty (Null) when it holds no picture.
struct TImage {
  enum TFormat { Rgb32, Argb32, Argb32Premultiplied };
  Integer Width = 0, Height = 0;
  TFormat Format = Rgb32;
  std::vector<Cardinal> Pixels;
  bool Null() const { return Width <= 0 || Height <= 0; }
  Cardinal* Row(Integer Y) { return Pixels.data() + size_t(Y) * size_t(Width); }
  const Cardinal* Row(Integer Y) const { return Pixels.data() + size_t(Y) * size_t(Width); }
};

/// A graphics object of the handle table.
struct Object {
  enum TKind { None, Pen, Brush, Font, Region, Other };
  Object() = default;
  explicit Object(TKind K, TColour C = kBlack, bool IsNull = false) : Kind(K), Colour(C), Null(IsNull) {}
  TKind Kind = None;  // None: a free slot
  TColour Colour = kBlack;
  bool Null = false;  // a null pen or a hollow brush
  // Pens: the width in logical units (0: one pixel) and the style word.
  double Width = 0;
  Cardinal Style = 0;
  // Brushes: the hatch (-1 for none) or a pattern bitmap.
  int Hatch = -1;
  std::shared_ptr<const TImage> Pattern;
  // Fonts: the height (negative: of the characters, positive: of the
  // cell), the escapement in tenths of a degree, weight, face.
  double Height = 0;
  int Escapement = 0, Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  std::u16string Face;
  // Regions: rectangles in region units (see FillRegion).
  std::vector<TRectF> Rects;
};

/// Options of a text call.
enum : Cardinal { kTextOpaque = 2, kTextClipped = 4 };

/// Where a player draws: a target of Width x Height pixels, which the
/// picture's frame (FrameLeft, FrameTop, FrameW, FrameH) covers whole. For
/// the enhanced kind the frame is in device units and MmX, MmY the
/// reference device's pixels per millimetre (0: 96 per inch).
///
/// Pixels (0xFFRRGGBB, top row first) are drawn in place: the whole target
/// in rows of Width words, or, when PartW and PartH are positive, only the
/// part of PartW x PartH pixels whose corner is the target's pixel (PartX,
/// PartY), in rows of PartW words; what falls outside it is not drawn. The
/// drawing in the part is the whole target's drawing there.
///
/// Without Pixels and with Reach set the player draws nothing and keeps
/// the part of the target its drawing would change (Player::Reach).
struct TPlayerTarget {
  Cardinal* Pixels = nullptr;
  Integer Width = 0, Height = 0;
  Integer PartX = 0, PartY = 0, PartW = 0, PartH = 0;
  bool Reach = false;
  bool Enhanced = false;
  double FrameLeft = 0, FrameTop = 0, FrameW = 1, FrameH = 1;
  double MmX = 0, MmY = 0;
};

/// A rectangle of whole pixels of the target; empty when W or H is 0.
struct TPixelRect {
  Integer X = 0, Y = 0, W = 0, H = 0;
  bool Empty() const { return W <= 0 || H <= 0; }
};

class Player {
 public:
  /// Ends the drawing: the pixels hold all of it once the player is gone.
  virtual ~Player() = default;

  // --- state ------------------------------------------------------------------
  virtual void SetWindowOrg(double X, double Y) = 0;
  virtual void SetWindowExt(double X, double Y) = 0;
  virtual void SetViewportOrg(double X, double Y) = 0;
  virtual void SetViewportExt(double X, double Y) = 0;
  virtual void OffsetWindowOrg(double X, double Y) = 0;
  virtual void OffsetViewportOrg(double X, double Y) = 0;
  virtual void ScaleWindowExt(double XNum, double XDen, double YNum, double YDen) = 0;
  virtual void ScaleViewportExt(double XNum, double XDen, double YNum, double YDen) = 0;
  virtual void SetMapMode(Cardinal Mode) = 0;
  /// Sets (Mode 4), resets (1) or multiplies the world transform before (2)
  /// or after (3) the current one; non-finite or degenerate ones are ignored.
  virtual void WorldTransform(const TMatrix& M, Cardinal Mode) = 0;
  virtual void SaveDC() = 0;
  /// Back to a saved state: negative counts back from the last, positive is
  /// the number a SaveDC returned.
  virtual void RestoreDC(Integer Which) = 0;
  virtual void SetTextColour(TColour C) = 0;
  virtual void SetBkColour(TColour C) = 0;
  virtual void SetBkMode(Cardinal Mode) = 0;
  virtual void SetTextAlign(Cardinal Align) = 0;
  virtual void SetFillMode(Cardinal Mode) = 0;
  /// The binary raster operation of lines and fills (1 black .. 16 white;
  /// other values are ignored).
  virtual void SetRop2(Cardinal Mode) = 0;
  virtual void SetArcClockwise(bool Clockwise) = 0;
  virtual void MoveTo(double X, double Y) = 0;
  virtual TPointF Current() const = 0;

  // --- objects ----------------------------------------------------------------
  /// Puts O at slot Index (Enhanced) or the first free slot (16-bit).
  virtual void Put(Cardinal Index, const Object& O) = 0;
  virtual void Add(const Object& O) = 0;
  virtual void Select(Cardinal Index) = 0;
  virtual void Delete(Cardinal Index) = 0;

  // --- clipping (rectangles in logical units, regions in region units: device
  // units for the enhanced kind, logical units for the 16-bit kind) ----------
  virtual void IntersectClip(const TRectF& R) = 0;
  virtual void ExcludeClip(const TRectF& R) = 0;
  /// Region modes: 1 and, 2 or, 3 xor, 4 difference, 5 copy (an empty
  /// region with copy lifts the clip).
  virtual void SelectClipRegion(const std::vector<TRectF>& DeviceRects, Cardinal Mode) = 0;
  virtual void SelectClipPath(Cardinal Mode) = 0;

  // --- paths ------------------------------------------------------------------
  virtual void BeginPath() = 0;
  virtual void EndPath() = 0;
  virtual void AbortPath() = 0;
  virtual void CloseFigure() = 0;
  virtual void FillPath(bool Fill, bool Stroke) = 0;
  virtual void WidenPath() = 0;

  // --- drawing ----------------------------------------------------------------
  virtual void LineTo(double X, double Y) = 0;
  virtual void Polyline(const TPolygonF& Points) = 0;
  virtual void PolylineTo(const TPolygonF& Points) = 0;
  virtual void Polygon(const TPolygonF& Points) = 0;
  virtual void PolyPolygon(const std::vector<TPolygonF>& Polys) = 0;
  /// Béziers: start, then three points per segment.
  virtual void PolyBezier(const TPolygonF& Points) = 0;
  virtual void PolyBezierTo(const TPolygonF& Points) = 0;
  virtual void Rectangle(const TRectF& R) = 0;
  virtual void RoundRect(const TRectF& R, double CornerW, double CornerH) = 0;
  virtual void Ellipse(const TRectF& R) = 0;
  /// Kind 0: arc, 1: chord, 2: pie, 3: arc with a line from the current
  /// position (which moves to the arc's end).
  virtual void Arc(const TRectF& Box, TPointF Start, TPointF End, int Kind) = 0;
  virtual void AngleArc(TPointF Centre, double Radius, double Start, double Sweep) = 0;
  virtual void SetPixel(double X, double Y, TColour C) = 0;
  /// Fills a region's rectangles with a brush (the selected one when null).
  virtual void FillRegion(const std::vector<TRectF>& Rects, const Object* Brush) = 0;
  /// Paints the inside border of a region, Width by Height region units,
  /// with a brush.
  virtual void FrameRegion(const std::vector<TRectF>& Rects, const Object* Brush, double Width, double Height) = 0;
  /// Inverts the colours inside a region.
  virtual void InvertRegion(const std::vector<TRectF>& Rects) = 0;
  /// Lines and Béziers from the current position: each point's type says
  /// what leads to it (6 move, 2 line, 4 one of three Bézier points, plus 1
  /// to close the figure there). A type outside these draws nothing.
  virtual void PolyDraw(const TPolygonF& Points, const std::vector<Byte>& Types) = 0;
  /// Text (UTF-16 units) at (X, Y) with the selected font; Dx the advance
  /// of each unit in logical units (empty: the font's own), Rect the box of
  /// the opaque and clipped options.
  virtual void Text(double X, double Y, const std::u16string& Str, const std::vector<double>& Dx, Cardinal Options,
                    const std::optional<TRectF>& Rect) = 0;
  /// A bitmap from the source rectangle into the destination rectangle
  /// (logical units; a negative size mirrors) with a raster operation.
  virtual void Blit(const TRectF& Dest, const TImage& Image, const TRectF& Source, Cardinal Rop) = 0;
  /// A bitmap blended over the target: each pixel's alpha (PerPixel, the
  /// image premultiplied) times Constant / 255.
  virtual void AlphaBlit(const TRectF& Dest, const TImage& Image, const TRectF& Source, int Constant,
                         bool PerPixel) = 0;
  /// A bitmap copied except for the pixels of colour Key.
  virtual void TransparentBlit(const TRectF& Dest, const TImage& Image, const TRectF& Source, TColour Key) = 0;
  /// A bitmap through a mask of the same size at MaskAt: the foreground
  /// raster operation (the low 24 bits of Rop4) where the mask is set, the
  /// background one (the high byte) where it is clear. Without a mask the
  /// foreground one applies everywhere. Combinations where neither side
  /// leaves the target as it is are skipped.
  virtual void MaskBlit(const TRectF& Dest, const TImage& Image, TPointF SourceAt, const TImage& Mask, TPointF MaskAt,
                        Cardinal Rop4) = 0;
  /// A bitmap onto a parallelogram: Corners are where the source's top
  /// left, top right and bottom left corners go; an optional mask keeps
  /// the pixels where it is set.
  virtual void PlgBlit(const TPolygonF& Corners, const TImage& Image, const TRectF& Source, const TImage& Mask,
                       TPointF MaskAt) = 0;
  /// A raster operation with the brush only, over a logical rectangle.
  virtual void PatBlt(const TRectF& Dest, Cardinal Rop) = 0;
  /// The size a rectangle of logical units covers on the target, in
  /// pixels (-1 by -1 when the mapping is unusable).
  virtual TSizeF OnTarget(const TRectF& R) const = 0;
  /// The target's size in pixels.
  virtual TSizeF Target() const = 0;
  /// The object the handle table holds at Index (null when none).
  virtual const Object* At(Cardinal Index) const = 0;
  /// The pixels of the target the drawing so far changes, or may change, as
  /// one rectangle within the target (a few pixels wider than the figures,
  /// images and lines of text drawn, by their pens): what a player made with
  /// TPlayerTarget::Reach found; a drawing player answers its whole target.
  virtual TPixelRect Reach() const = 0;
};

/// A player drawing onto Target (or measuring its reach), from the module
/// loaded on first use; null with the reason in Error when the module
/// cannot be loaded or Target holds no picture.
std::unique_ptr<Player> NewPlayer(const TPlayerTarget& Target, String& Error);

}  // namespace metafile
