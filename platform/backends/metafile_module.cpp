// The metafile module: the player of platform/metafile_draw.h drawing with
// a Qt painter on the caller's pixels, for platform/metafile_draw.cpp,
// which loads it on first use. What crosses the interface is plain data;
// it becomes Qt's points, paths and images here.
#include "platform/backends/metafile_backend.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace metafile {

namespace {

// Handles a metafile may make; more are not followed.
constexpr size_t kMaxObjects = 4096;
// States SaveDC may stack.
constexpr size_t kMaxSaved = 1024;
// Elements of a path or clip outline; past this, more figures are dropped
// rather than letting a file grow them without end.
constexpr int kMaxPathElements = 1 << 18;
// Elements of an outline that clipping combines with another: the
// combination costs more than linear time, so a clip stays small.
constexpr int kMaxClipElements = 4096;
// Rectangles of a region that are drawn; regions are combined with
// operations that cost more than linear time.
constexpr size_t kMaxRegionRects = 4096;
// Transform entries past this are taken for garbage.
constexpr double kMaxScale = 1e7;

// Raster operations with the source.
constexpr Cardinal kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046,
                   kNotSrcCopy = 0x00330008;
// Raster operations without it.
constexpr Cardinal kPatCopy = 0x00F00021, kPatInvert = 0x005A0049, kDstInvert = 0x00550009, kBlackness = 0x00000042,
                   kWhiteness = 0x00FF0062;

// The face of the stock fonts and of fonts that name none.
constexpr char16_t kDefaultFace[] = u"Sans Serif";

bool Finite(const QTransform& M) {
  for (double v : {M.m11(), M.m12(), M.m21(), M.m22(), M.dx(), M.dy()})
    if (!std::isfinite(v)) return false;
  return true;
}

QPainterPath Rects(const std::vector<QRectF>& R) {
  QPainterPath p;
  for (const QRectF& r : R) p.addRect(r.normalized());
  return p;
}

// --- the interface's plain data as Qt's -----------------------------------------

QPointF ToQt(TPointF P) { return QPointF(P.X, P.Y); }
QRectF ToQt(const TRectF& R) { return QRectF(R.X, R.Y, R.Width, R.Height); }
QPolygonF ToQt(const TPolygonF& Points) {
  QPolygonF poly;
  poly.reserve(qsizetype(Points.size()));
  for (const TPointF& p : Points) poly << QPointF(p.X, p.Y);
  return poly;
}
std::vector<QRectF> ToQt(const std::vector<TRectF>& R) {
  std::vector<QRectF> out;
  out.reserve(R.size());
  for (const TRectF& r : R) out.push_back(ToQt(r));
  return out;
}
QString ToQt(const std::u16string& S) { return QString(reinterpret_cast<const QChar*>(S.data()), qsizetype(S.size())); }
QColor Colour(TColour C) { return QColor(QRgb(C)); }

QImage::Format Format(TImage::TFormat F) {
  switch (F) {
    case TImage::Argb32: return QImage::Format_ARGB32;
    case TImage::Argb32Premultiplied: return QImage::Format_ARGB32_Premultiplied;
    default: return QImage::Format_RGB32;
  }
}

// An image over the pixels of I, valid while I is: for the length of a
// drawing call.
QImage View(const TImage& I) {
  if (I.Null() || I.Pixels.size() < size_t(I.Width) * size_t(I.Height)) return QImage();
  return QImage(reinterpret_cast<const uchar*>(I.Pixels.data()), I.Width, I.Height, qsizetype(I.Width) * 4,
                Format(I.Format));
}

// An image over the pixels of a brush's pattern that keeps them alive for
// as long as the painter holds a copy of it.
QImage Kept(const std::shared_ptr<const TImage>& I) {
  if (!I || I->Null() || I->Pixels.size() < size_t(I->Width) * size_t(I->Height)) return QImage();
  auto* hold = new std::shared_ptr<const TImage>(I);
  return QImage(
      reinterpret_cast<const uchar*>(I->Pixels.data()), I->Width, I->Height, qsizetype(I->Width) * 4,
      Format(I->Format), [](void* Hold) { delete static_cast<std::shared_ptr<const TImage>*>(Hold); }, hold);
}

// --- the reach of a drawing -------------------------------------------------------

// A painter's engine that draws nothing and keeps the box, in the painter's
// device pixels, of what it was given: each figure's control points grown
// by its pen (the pen's width times its mitre limit, at least twice the
// width, so joins and caps are inside), each image's rectangle, each line
// of text's box grown by its height on every side, and two pixels more
// around each. Clipping is left out: the box only ever grows.
class TReachEngine final : public QPaintEngine {
 public:
  TReachEngine(int W, int H) : QPaintEngine(AllFeatures), FW(W), FH(H) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return User; }

  void drawPath(const QPainterPath& Path) override { Stroked(Path.controlPointRect()); }
  void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode) override { Stroked(Box(Points, Count)); }
  void drawPoints(const QPointF* Points, int Count) override { Stroked(Box(Points, Count)); }
  void drawLines(const QLineF* Lines, int Count) override {
    for (int i = 0; i < Count; ++i) Stroked(QRectF(Lines[i].p1(), Lines[i].p2()));
  }
  void drawRects(const QRectF* Rects, int Count) override {
    for (int i = 0; i < Count; ++i) Stroked(Rects[i]);
  }
  void drawEllipse(const QRectF& R) override { Stroked(R); }
  void drawPixmap(const QRectF& R, const QPixmap&, const QRectF&) override { Add(R, 0, 0); }
  void drawTiledPixmap(const QRectF& R, const QPixmap&, const QPointF&) override { Add(R, 0, 0); }
  void drawImage(const QRectF& R, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { Add(R, 0, 0); }
  void drawTextItem(const QPointF& At, const QTextItem& Item) override {
    const double h = std::max(1.0, Item.ascent() + Item.descent());
    Add(QRectF(At.x(), At.y() - Item.ascent(), Item.width(), h), h, 0);
  }

  // The box so far, cut to the device.
  TPixelRect Reach() const {
    if (FEverywhere) return {0, 0, Integer(FW), Integer(FH)};
    const QRect r = FBox.intersected(QRect(0, 0, int(FW), int(FH)));
    return r.isEmpty() ? TPixelRect{} : TPixelRect{r.x(), r.y(), r.width(), r.height()};
  }

 private:
  static QRectF Box(const QPointF* Points, int Count) {
    if (Count <= 0) return QRectF();
    double l = Points[0].x(), t = Points[0].y(), r = l, b = t;
    for (int i = 1; i < Count; ++i) {
      l = std::min(l, Points[i].x()), r = std::max(r, Points[i].x());
      t = std::min(t, Points[i].y()), b = std::max(b, Points[i].y());
    }
    return QRectF(l, t, r - l, b - t);
  }
  void Stroked(const QRectF& R) {
    const QPen pen = painter()->pen();
    if (pen.style() == Qt::NoPen) return Add(R, 0, 0);
    const double grow = std::max(1.0, pen.widthF()) * std::max(2.0, pen.miterLimit());
    if (pen.isCosmetic()) Add(R, 0, grow);
    else Add(R, grow, 0);
  }
  // R in the painter's logical units grown by Logical, then by Device
  // pixels on the device.
  void Add(const QRectF& R, double Logical, double Device) {
    if (FEverywhere) return;
    const QRectF grown = R.normalized().adjusted(-Logical, -Logical, Logical, Logical);
    const QRectF on = painter()->combinedTransform().mapRect(grown);
    const double d = Device + 2;
    double l = on.left() - d, t = on.top() - d, r = on.right() + d, b = on.bottom() + d;
    if (std::isnan(l) || std::isnan(t) || std::isnan(r) || std::isnan(b)) {
      FEverywhere = true;
      return;
    }
    // Sides far past the target are brought to just outside it.
    l = std::clamp(l, -4.0, FW + 4.0), r = std::clamp(r, -4.0, FW + 4.0);
    t = std::clamp(t, -4.0, FH + 4.0), b = std::clamp(b, -4.0, FH + 4.0);
    const QRect box(QPoint(int(std::floor(l)), int(std::floor(t))), QPoint(int(std::ceil(r)), int(std::ceil(b))));
    FBox = FBox.isEmpty() ? box : FBox.united(box);
  }

  const double FW, FH;
  QRect FBox;
  bool FEverywhere = false;
};

// A device of W x H pixels, at the resolution of Qt's images, that paints
// through a TReachEngine.
class TReachDevice final : public QPaintDevice {
 public:
  TReachDevice(int W, int H) : FW(W), FH(H), FEngine(W, H) {}
  QPaintEngine* paintEngine() const override { return &FEngine; }
  TPixelRect Reach() const { return FEngine.Reach(); }

 protected:
  int metric(PaintDeviceMetric M) const override {
    switch (M) {
      case PdmWidth: return FW;
      case PdmHeight: return FH;
      case PdmWidthMM: return int(double(FW) * 1000 / FLike.dotsPerMeterX());
      case PdmHeightMM: return int(double(FH) * 1000 / FLike.dotsPerMeterY());
      case PdmDepth: return FLike.depth();
      case PdmDpiX: return FLike.logicalDpiX();
      case PdmDpiY: return FLike.logicalDpiY();
      case PdmPhysicalDpiX: return FLike.physicalDpiX();
      case PdmPhysicalDpiY: return FLike.physicalDpiY();
      case PdmNumColors: return FLike.colorCount();
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  int FW, FH;
  const QImage FLike{1, 1, QImage::Format_RGB32};
  mutable TReachEngine FEngine;
};

class TQtPlayer final : public Player {
 public:
  // Draws onto Device: an image over the target or the part of it the
  // target names, or a TReachDevice of the target's size.
  TQtPlayer(std::unique_ptr<QPaintDevice> Device, const TPlayerTarget& T);

  // --- state ------------------------------------------------------------------
  void SetWindowOrg(double X, double Y) override { S.WinOX = X, S.WinOY = Y; }
  void SetWindowExt(double X, double Y) override { S.WinEX = X, S.WinEY = Y; }
  void SetViewportOrg(double X, double Y) override { S.VpOX = X, S.VpOY = Y; }
  void SetViewportExt(double X, double Y) override { S.VpEX = X, S.VpEY = Y; }
  void OffsetWindowOrg(double X, double Y) override { S.WinOX += X, S.WinOY += Y; }
  void OffsetViewportOrg(double X, double Y) override { S.VpOX += X, S.VpOY += Y; }
  void ScaleWindowExt(double XNum, double XDen, double YNum, double YDen) override;
  void ScaleViewportExt(double XNum, double XDen, double YNum, double YDen) override;
  void SetMapMode(Cardinal Mode) override { S.MapMode = Mode; }
  void WorldTransform(const TMatrix& M, Cardinal Mode) override {
    WorldTransform(QTransform(M.M11, M.M12, M.M21, M.M22, M.Dx, M.Dy), Mode);
  }
  void SaveDC() override;
  void RestoreDC(Integer Which) override;
  void SetTextColour(TColour C) override { S.TextColour = Colour(C); }
  void SetBkColour(TColour C) override { S.BkColour = Colour(C); }
  void SetBkMode(Cardinal Mode) override { S.Opaque = Mode == 2; }
  void SetTextAlign(Cardinal Align) override { S.TextAlign = Align; }
  void SetFillMode(Cardinal Mode) override { S.Winding = Mode == 2; }
  void SetRop2(Cardinal Mode) override {
    if (Mode >= 1 && Mode <= 16) S.Rop2 = Mode;
  }
  void SetArcClockwise(bool Clockwise) override { S.Clockwise = Clockwise; }
  void MoveTo(double X, double Y) override;
  TPointF Current() const override { return {S.Cur.x(), S.Cur.y()}; }

  // --- objects ----------------------------------------------------------------
  void Put(Cardinal Index, const Object& O) override;
  void Add(const Object& O) override;
  void Select(Cardinal Index) override;
  void Delete(Cardinal Index) override;

  // --- clipping -----------------------------------------------------------------
  void IntersectClip(const TRectF& R) override { ClipRect(ToQt(R), 0); }
  void ExcludeClip(const TRectF& R) override { ClipRect(ToQt(R), 3); }
  void SelectClipRegion(const std::vector<TRectF>& DeviceRects, Cardinal Mode) override {
    SelectClipRegion(ToQt(DeviceRects), Mode);
  }
  void SelectClipPath(Cardinal Mode) override;

  // --- paths --------------------------------------------------------------------
  void BeginPath() override;
  void EndPath() override { FPathOpen = false; }
  void AbortPath() override;
  void CloseFigure() override;
  void FillPath(bool Fill, bool Stroke) override;
  void WidenPath() override;

  // --- drawing ------------------------------------------------------------------
  void LineTo(double X, double Y) override;
  void Polyline(const TPolygonF& Points) override { Polyline(ToQt(Points)); }
  void PolylineTo(const TPolygonF& Points) override { PolylineTo(ToQt(Points)); }
  void Polygon(const TPolygonF& Points) override { Polygon(ToQt(Points)); }
  void PolyPolygon(const std::vector<TPolygonF>& Polys) override {
    std::vector<QPolygonF> polys;
    polys.reserve(Polys.size());
    for (const TPolygonF& p : Polys) polys.push_back(ToQt(p));
    PolyPolygon(polys);
  }
  void PolyBezier(const TPolygonF& Points) override { PolyBezier(ToQt(Points)); }
  void PolyBezierTo(const TPolygonF& Points) override { PolyBezierTo(ToQt(Points)); }
  void Rectangle(const TRectF& R) override { Rectangle(ToQt(R)); }
  void RoundRect(const TRectF& R, double CornerW, double CornerH) override { RoundRect(ToQt(R), CornerW, CornerH); }
  void Ellipse(const TRectF& R) override { Ellipse(ToQt(R)); }
  void Arc(const TRectF& Box, TPointF Start, TPointF End, int Kind) override {
    Arc(ToQt(Box), ToQt(Start), ToQt(End), Kind);
  }
  void AngleArc(TPointF Centre, double Radius, double Start, double Sweep) override {
    AngleArc(ToQt(Centre), Radius, Start, Sweep);
  }
  void SetPixel(double X, double Y, TColour C) override { SetPixel(X, Y, Colour(C)); }
  void FillRegion(const std::vector<TRectF>& R, const Object* Brush) override { FillRegion(ToQt(R), Brush); }
  void FrameRegion(const std::vector<TRectF>& R, const Object* Brush, double Width, double Height) override {
    FrameRegion(ToQt(R), Brush, Width, Height);
  }
  void InvertRegion(const std::vector<TRectF>& R) override { InvertRegion(ToQt(R)); }
  void PolyDraw(const TPolygonF& Points, const std::vector<Byte>& Types) override { PolyDraw(ToQt(Points), Types); }
  void Text(double X, double Y, const std::u16string& Str, const std::vector<double>& Dx, Cardinal Options,
            const std::optional<TRectF>& Rect) override {
    Text(X, Y, ToQt(Str), Dx, Options, Rect ? std::optional<QRectF>(ToQt(*Rect)) : std::nullopt);
  }
  void Blit(const TRectF& Dest, const TImage& Image, const TRectF& Source, Cardinal Rop) override {
    Blit(ToQt(Dest), View(Image), ToQt(Source), Rop);
  }
  void AlphaBlit(const TRectF& Dest, const TImage& Image, const TRectF& Source, int Constant,
                 bool PerPixel) override {
    AlphaBlit(ToQt(Dest), View(Image), ToQt(Source), Constant, PerPixel);
  }
  void TransparentBlit(const TRectF& Dest, const TImage& Image, const TRectF& Source, TColour Key) override {
    TransparentBlit(ToQt(Dest), View(Image), ToQt(Source), QRgb(Key));
  }
  void MaskBlit(const TRectF& Dest, const TImage& Image, TPointF SourceAt, const TImage& Mask, TPointF MaskAt,
                Cardinal Rop4) override {
    MaskBlit(ToQt(Dest), View(Image), ToQt(SourceAt), View(Mask), ToQt(MaskAt), Rop4);
  }
  void PlgBlit(const TPolygonF& Corners, const TImage& Image, const TRectF& Source, const TImage& Mask,
               TPointF MaskAt) override {
    PlgBlit(ToQt(Corners), View(Image), ToQt(Source), View(Mask), ToQt(MaskAt));
  }
  void PatBlt(const TRectF& Dest, Cardinal Rop) override { PatBlt(ToQt(Dest), Rop); }
  TSizeF OnTarget(const TRectF& R) const override {
    const QSizeF s = OnTarget(ToQt(R));
    return {s.width(), s.height()};
  }
  TSizeF Target() const override { return {FTw, FTh}; }
  const Object* At(Cardinal Index) const override;
  TPixelRect Reach() const override {
    if (const auto* reach = dynamic_cast<const TReachDevice*>(FDevice.get())) return reach->Reach();
    return {0, 0, Integer(FTw), Integer(FTh)};
  }

 private:
  struct State {
    Cardinal MapMode = 1;
    double WinOX = 0, WinOY = 0, WinEX = 0, WinEY = 0;
    double VpOX = 0, VpOY = 0, VpEX = 0, VpEY = 0;
    QTransform World;
    Object Pen{Object::Pen}, Brush{Object::Brush, kWhite}, Font{Object::Font};
    QColor TextColour = Qt::black, BkColour = Qt::white;
    bool Opaque = true, Winding = false, Clockwise = false;
    Cardinal TextAlign = 0;
    Cardinal Rop2 = 13;  // the pen's colour as it is
    std::optional<QPainterPath> Clip;  // in target pixels
    QPointF Cur;
  };
  // The drawing calls in Qt's terms.
  void WorldTransform(const QTransform& M, Cardinal Mode);
  void SelectClipRegion(const std::vector<QRectF>& DeviceRects, Cardinal Mode);
  void Polyline(const QPolygonF& Points);
  void PolylineTo(const QPolygonF& Points);
  void Polygon(const QPolygonF& Points);
  void PolyPolygon(const std::vector<QPolygonF>& Polys);
  void PolyBezier(const QPolygonF& Points);
  void PolyBezierTo(const QPolygonF& Points);
  void Rectangle(const QRectF& R);
  void RoundRect(const QRectF& R, double CornerW, double CornerH);
  void Ellipse(const QRectF& R);
  void Arc(const QRectF& Box, QPointF Start, QPointF End, int Kind);
  void AngleArc(QPointF Centre, double Radius, double Start, double Sweep);
  void SetPixel(double X, double Y, QColor C);
  void FillRegion(const std::vector<QRectF>& Rects, const Object* Brush);
  void FrameRegion(const std::vector<QRectF>& Rects, const Object* Brush, double Width, double Height);
  void InvertRegion(const std::vector<QRectF>& Rects);
  void PolyDraw(const QPolygonF& Points, const std::vector<Byte>& Types);
  void Text(double X, double Y, const QString& Str, const std::vector<double>& Dx, Cardinal Options,
            const std::optional<QRectF>& Rect);
  void Blit(const QRectF& Dest, const QImage& Image, const QRectF& Source, Cardinal Rop);
  void AlphaBlit(const QRectF& Dest, const QImage& Image, const QRectF& Source, int Constant, bool PerPixel);
  void TransparentBlit(const QRectF& Dest, const QImage& Image, const QRectF& Source, QRgb Key);
  void MaskBlit(const QRectF& Dest, const QImage& Image, QPointF SourceAt, const QImage& Mask, QPointF MaskAt,
                Cardinal Rop4);
  void PlgBlit(const QPolygonF& Corners, const QImage& Image, const QRectF& Source, const QImage& Mask,
               QPointF MaskAt);
  void PatBlt(const QRectF& Dest, Cardinal Rop);
  QSizeF OnTarget(const QRectF& R) const;

  QTransform Full() const;
  bool Usable(const QTransform& M) const;
  // Puts the painter's transform, clip, pen and brush in place; false when
  // nothing can be drawn with the current mapping.
  bool Ready(bool Fill);
  // Puts the binary raster operation in place for a line or fill; false
  // when it leaves the target as it is.
  bool Mix();
  void Shape(QPainterPath Path, bool Fill, bool Stroke);
  // Draws Path with the painter's pen and brush as Ready left them. A
  // figure reaching far beyond the target has its stroke drawn only where
  // it can show, so that its cost follows the target, not the figure.
  void Draw(const QPainterPath& Path);
  void ClipTo(const QPainterPath& Target, int How);  // 0 and, 1 or, 2 xor, 3 difference, 4 copy
  void ClipRect(const QRectF& R, int How);
  QPainterPath ArcPath(const QRectF& Box, QPointF Start, QPointF End, int Kind) const;
  // A region's outline in target pixels.
  QPainterPath RegionPath(const std::vector<QRectF>& Rects) const;
  // The part of Image under Source, cut to the image; At gets the cut's
  // offset from Source's corner. Null when nothing of Source is inside.
  static QImage Cut(const QImage& Image, const QRectF& Source, QPointF* At = nullptr);
  // Draws Part into Dest (a negative size mirrors) with a composition.
  void DrawPart(const QRectF& Dest, const QImage& Part, QPainter::CompositionMode Mode);
  // Adds a figure in logical units to the open path, continuing the figure
  // when it starts where the path stands.
  void AddToPath(const QPainterPath& Figure);

  std::unique_ptr<QPaintDevice> FDevice;
  QPainter P;
  bool FEnhanced;
  double FTw, FTh, FOx, FOy, FFw, FFh, FMmX, FMmY;
  State S;
  std::vector<State> FSaved;
  std::vector<Object> FObjects;
  QPainterPath FPath;  // target pixels
  bool FPathOpen = false, FPathDone = false;
};

}  // namespace

TQtPlayer::TQtPlayer(std::unique_ptr<QPaintDevice> Device, const TPlayerTarget& T)
    : FDevice(std::move(Device)),
      P(FDevice.get()),
      FEnhanced(T.Enhanced),
      FTw(T.Width),
      FTh(T.Height),
      FOx(T.FrameLeft),
      FOy(T.FrameTop),
      FFw(T.FrameW),
      FFh(T.FrameH),
      FMmX(T.MmX > 0 ? T.MmX : 96 / 25.4),
      FMmY(T.MmY > 0 ? T.MmY : 96 / 25.4) {
  P.setRenderHint(QPainter::Antialiasing, false);
  // A part of the target: everything is drawn in the target's pixels, and
  // the view moves the part's corner to the image's.
  if (!T.Reach && T.PartW > 0 && T.PartH > 0 &&
      (T.PartX != 0 || T.PartY != 0 || T.PartW != T.Width || T.PartH != T.Height)) {
    P.setWindow(QRect(T.PartX, T.PartY, T.PartW, T.PartH));
    P.setViewport(QRect(0, 0, T.PartW, T.PartH));
  }
  S.Font.Height = -12;
  S.Font.Face = kDefaultFace;
}

// Logical units to target pixels: the world transform, then the page to
// the device (by the mapping mode), then the frame onto the target. The
// 16-bit kind has no device of its own: its window is the picture.
QTransform TQtPlayer::Full() const {
  double sx = 1, sy = 1, ox = 0, oy = 0;  // page to target: x * s + o
  if (FEnhanced) {
    double px = 1, py = 1;
    switch (S.MapMode) {
      case 2: px = FMmX / 10, py = -FMmY / 10; break;  // 0.1 mm
      case 3: px = FMmX / 100, py = -FMmY / 100; break;  // 0.01 mm
      case 4: px = FMmX * 0.254, py = -FMmY * 0.254; break;  // 0.01 inch
      case 5: px = FMmX * 0.0254, py = -FMmY * 0.0254; break;  // 0.001 inch
      case 6: px = FMmX * 25.4 / 1440, py = -FMmY * 25.4 / 1440; break;  // twips
      case 7: case 8:
        if (S.WinEX != 0 && S.WinEY != 0 && S.VpEX != 0 && S.VpEY != 0) {
          px = S.VpEX / S.WinEX, py = S.VpEY / S.WinEY;
          if (S.MapMode == 7) {
            const double s = std::min(std::abs(px), std::abs(py));
            px = std::copysign(s, px), py = std::copysign(s, py);
          }
        }
        break;
      default: break;
    }
    const double kx = FTw / FFw, ky = FTh / FFh;
    sx = px * kx, sy = py * ky;
    ox = (S.VpOX - S.WinOX * px - FOx) * kx;
    oy = (S.VpOY - S.WinOY * py - FOy) * ky;
  } else if (S.WinEX != 0 && S.WinEY != 0) {
    sx = FTw / S.WinEX, sy = FTh / S.WinEY;
    ox = -S.WinOX * sx, oy = -S.WinOY * sy;
  } else {
    sx = FTw / FFw, sy = FTh / FFh;
    ox = -FOx * sx, oy = -FOy * sy;
  }
  return S.World * QTransform(sx, 0, 0, sy, ox, oy);
}

QSizeF TQtPlayer::OnTarget(const QRectF& R) const {
  const QTransform m = Full();
  return Usable(m) ? m.mapRect(R.normalized()).size() : QSizeF();
}

bool TQtPlayer::Usable(const QTransform& M) const {
  if (!Finite(M)) return false;
  for (double v : {M.m11(), M.m12(), M.m21(), M.m22()})
    if (std::abs(v) > kMaxScale) return false;
  return std::abs(M.determinant()) > 1e-12;
}

void TQtPlayer::ScaleWindowExt(double XNum, double XDen, double YNum, double YDen) {
  if (XDen != 0 && YDen != 0) S.WinEX = S.WinEX * XNum / XDen, S.WinEY = S.WinEY * YNum / YDen;
}

void TQtPlayer::ScaleViewportExt(double XNum, double XDen, double YNum, double YDen) {
  if (XDen != 0 && YDen != 0) S.VpEX = S.VpEX * XNum / XDen, S.VpEY = S.VpEY * YNum / YDen;
}

void TQtPlayer::WorldTransform(const QTransform& M, Cardinal Mode) {
  QTransform next;
  switch (Mode) {
    case 1: break;
    case 2: next = M * S.World; break;
    case 3: next = S.World * M; break;
    case 4: next = M; break;
    default: return;
  }
  if (Usable(next)) S.World = next;
}

void TQtPlayer::SaveDC() {
  if (FSaved.size() < kMaxSaved) FSaved.push_back(S);
}

void TQtPlayer::RestoreDC(Integer Which) {
  const Int64 n = Int64(FSaved.size());
  const Int64 target = Which < 0 ? n + Which : Int64(Which) - 1;  // index of the state to take back
  if (target < 0 || target >= n) return;
  S = FSaved[size_t(target)];
  FSaved.resize(size_t(target));
}

void TQtPlayer::MoveTo(double X, double Y) {
  S.Cur = QPointF(X, Y);
  if (FPathOpen && FPath.elementCount() < kMaxPathElements) FPath.moveTo(Full().map(S.Cur));
}

// --- objects ------------------------------------------------------------------

void TQtPlayer::Put(Cardinal Index, const Object& O) {
  if (Index >= kMaxObjects) return;
  if (FObjects.size() <= Index) FObjects.resize(size_t(Index) + 1);
  FObjects[Index] = O;
}

void TQtPlayer::Add(const Object& O) {
  for (auto& slot : FObjects)
    if (slot.Kind == Object::None) return void(slot = O);
  if (FObjects.size() < kMaxObjects) FObjects.push_back(O);
}

const Object* TQtPlayer::At(Cardinal Index) const {
  return Index < FObjects.size() && FObjects[Index].Kind != Object::None ? &FObjects[Index] : nullptr;
}

void TQtPlayer::Select(Cardinal Index) {
  if (FEnhanced && Index & 0x80000000u) {
    // Stock objects.
    static const int greys[] = {255, 192, 128, 64, 0};
    const Cardinal stock = Index & 0x7FFFFFFFu;
    if (stock <= 4) S.Brush = Object{Object::Brush, qRgb(greys[stock], greys[stock], greys[stock])};
    else if (stock == 18) S.Brush = Object{Object::Brush, kWhite};
    else if (stock == 5) S.Brush = Object{Object::Brush, kWhite, true};
    else if (stock == 6 || stock == 7 || stock == 19) S.Pen = Object{Object::Pen, stock == 6 ? kWhite : kBlack};
    else if (stock == 8) S.Pen = Object{Object::Pen, kBlack, true};
    else if (stock >= 10 && stock <= 17) S.Font = Object{Object::Font}, S.Font.Height = -12, S.Font.Face = kDefaultFace;
    return;
  }
  const Object* o = At(Index);
  if (!o) return;
  if (o->Kind == Object::Pen) S.Pen = *o;
  if (o->Kind == Object::Brush) S.Brush = *o;
  if (o->Kind == Object::Font) S.Font = *o;
  // A region selected is the new clip.
  if (o->Kind == Object::Region) SelectClipRegion(o->Rects, 5);
}

void TQtPlayer::Delete(Cardinal Index) {
  if (Index < FObjects.size()) FObjects[Index] = Object();
}

// --- clipping -----------------------------------------------------------------

void TQtPlayer::ClipTo(const QPainterPath& Target, int How) {
  if (Target.elementCount() > kMaxClipElements) return;
  QPainterPath whole;
  whole.addRect(QRectF(-1, -1, FTw + 2, FTh + 2));
  const QPainterPath now = S.Clip ? *S.Clip : whole;
  QPainterPath next;
  switch (How) {
    case 0: next = now.intersected(Target); break;
    case 1: next = now.united(Target); break;
    case 2: next = now.united(Target).subtracted(now.intersected(Target)); break;
    case 3: next = now.subtracted(Target); break;
    default: next = Target; break;
  }
  if (next.elementCount() > kMaxClipElements) return;
  S.Clip = next.intersected(whole);
}

void TQtPlayer::ClipRect(const QRectF& R, int How) {
  const QTransform m = Full();
  if (!Usable(m)) return;
  QPainterPath p;
  p.addRect(R.normalized());
  ClipTo(m.map(p), How);
}

// Regions of the enhanced kind are in device units, which the frame takes
// onto the target; those of the 16-bit kind in logical units.
QPainterPath TQtPlayer::RegionPath(const std::vector<QRectF>& R) const {
  if (FEnhanced) return QTransform(FTw / FFw, 0, 0, FTh / FFh, -FOx * FTw / FFw, -FOy * FTh / FFh).map(Rects(R));
  const QTransform m = Full();
  return Usable(m) ? m.map(Rects(R)) : QPainterPath();
}

void TQtPlayer::SelectClipRegion(const std::vector<QRectF>& DeviceRects, Cardinal Mode) {
  if (Mode < 1 || Mode > 5) return;
  if (DeviceRects.empty() && Mode == 5) return void(S.Clip.reset());
  ClipTo(RegionPath(DeviceRects), int(Mode) - 1);
}

void TQtPlayer::SelectClipPath(Cardinal Mode) {
  if (!FPathDone || Mode < 1 || Mode > 5) return;
  QPainterPath p = FPath;
  p.setFillRule(S.Winding ? Qt::WindingFill : Qt::OddEvenFill);
  ClipTo(p, int(Mode) - 1);
  AbortPath();
}

// --- paths --------------------------------------------------------------------

void TQtPlayer::BeginPath() {
  FPath = QPainterPath();
  FPathOpen = true;
  FPathDone = true;
}

void TQtPlayer::AbortPath() {
  FPath = QPainterPath();
  FPathOpen = FPathDone = false;
}

void TQtPlayer::CloseFigure() {
  if (FPathOpen) FPath.closeSubpath();
}

void TQtPlayer::FillPath(bool Fill, bool Stroke) {
  if (!FPathDone || FPathOpen) return;
  QPainterPath p = FPath;
  AbortPath();
  const QTransform m = Full();
  if (!Ready(Fill) || !Usable(m) || !Mix()) return;
  // The path is held in target pixels: draw it untransformed with the pen
  // widened as the mapping widens it.
  P.setTransform(QTransform());
  if (!Stroke) P.setPen(Qt::NoPen);
  else if (const QPen pen = P.pen(); pen.widthF() > 0)
    P.setPen(QPen(pen.brush(), pen.widthF() * std::sqrt(std::abs(m.determinant())), pen.style(), pen.capStyle(),
                  pen.joinStyle()));
  if (!Fill) P.setBrush(Qt::NoBrush);
  p.setFillRule(S.Winding ? Qt::WindingFill : Qt::OddEvenFill);
  if (Fill && S.Brush.Hatch >= 0 && S.Opaque) P.fillPath(p, S.BkColour);
  Draw(p);
}

void TQtPlayer::WidenPath() {
  if (!FPathDone || FPathOpen || FPath.elementCount() > kMaxClipElements) return;
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(1.0, S.Pen.Width * std::sqrt(std::abs(Full().determinant()))));
  const QPainterPath wide = stroker.createStroke(FPath);
  if (wide.elementCount() <= kMaxPathElements) FPath = wide;
}

// --- drawing ------------------------------------------------------------------

bool TQtPlayer::Ready(bool Fill) {
  const QTransform m = Full();
  if (!Usable(m)) return false;
  P.setTransform(QTransform());
  if (S.Clip) P.setClipPath(*S.Clip);
  else P.setClipping(false);
  P.setTransform(m);
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (S.Pen.Null) {
    P.setPen(Qt::NoPen);
  } else {
    // A width under one pixel on the target draws one pixel wide.
    const double device = S.Pen.Width * std::sqrt(std::abs(m.determinant()));
    QPen pen(Colour(S.Pen.Colour), device < 1.5 ? 0.0 : S.Pen.Width);
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    const Cardinal style = S.Pen.Style & 0xF;
    pen.setStyle(style < 5 ? styles[style] : Qt::SolidLine);
    const Cardinal cap = S.Pen.Style & 0xF00, join = S.Pen.Style & 0xF000;
    pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    P.setPen(pen);
  }
  if (!Fill || S.Brush.Null) {
    P.setBrush(Qt::NoBrush);
  } else if (S.Brush.Pattern && !S.Brush.Pattern->Null()) {
    P.setBrush(QBrush(Kept(S.Brush.Pattern)));
  } else if (S.Brush.Hatch >= 0) {
    static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                             Qt::CrossPattern, Qt::DiagCrossPattern};
    P.setBrush(QBrush(Colour(S.Brush.Colour), S.Brush.Hatch < 6 ? hatches[S.Brush.Hatch] : Qt::SolidPattern));
  } else {
    P.setBrush(Colour(S.Brush.Colour));
  }
  return true;
}

bool TQtPlayer::Mix() {
  using M = QPainter::CompositionMode;
  static const M modes[] = {M::RasterOp_ClearDestination,
                            M::RasterOp_NotSourceAndNotDestination,
                            M::RasterOp_NotSourceAndDestination,
                            M::RasterOp_NotSource,
                            M::RasterOp_SourceAndNotDestination,
                            M::RasterOp_NotDestination,
                            M::RasterOp_SourceXorDestination,
                            M::RasterOp_NotSourceOrNotDestination,
                            M::RasterOp_SourceAndDestination,
                            M::RasterOp_NotSourceXorDestination,
                            M::CompositionMode_Destination,
                            M::RasterOp_NotSourceOrDestination,
                            M::CompositionMode_SourceOver,
                            M::RasterOp_SourceOrNotDestination,
                            M::RasterOp_SourceOrDestination,
                            M::RasterOp_SetDestination};
  if (S.Rop2 == 11) return false;
  P.setCompositionMode(modes[S.Rop2 - 1]);
  return true;
}

// Draws a figure, or adds it to the open path.
void TQtPlayer::Shape(QPainterPath Path, bool Fill, bool Stroke) {
  if (FPathOpen) {
    const QTransform m = Full();
    if (Usable(m) && FPath.elementCount() + Path.elementCount() <= kMaxPathElements)
      FPath.addPath(m.map(Path));
    return;
  }
  if (!Ready(Fill) || !Mix()) return;
  if (!Stroke) P.setPen(Qt::NoPen);
  Path.setFillRule(S.Winding ? Qt::WindingFill : Qt::OddEvenFill);
  if (Fill && !S.Brush.Null && S.Brush.Hatch >= 0 && S.Opaque) P.fillPath(Path, S.BkColour);
  Draw(Path);
}

// The stroke of a wide pen costs the painter in proportion to the length
// of its figure (and of its dashes), and an outline far past the target
// is clipped at more than linear cost. What of a stroke can show lies
// within half its width (more at mitred joins and square caps) of the
// target: the figure is cut to the target grown by that much, each piece
// drawn on its own with its dashes where the whole figure had them. A pen
// wider than a few times the target's sides covers all of it wherever its
// figure comes near, and is drawn that wide.
void TQtPlayer::Draw(const QPainterPath& Path) {
  QPen pen = P.pen();
  const QTransform m = P.transform();
  if (pen.style() == Qt::NoPen || pen.widthF() <= 0) return P.drawPath(Path);
  const double scale = std::sqrt(std::abs(m.determinant()));
  const double stated = pen.widthF() * scale;
  const double width = std::min(stated, 4 * (FTw + FTh) + 1024);
  const double reach = 2 * width + 2;
  const QRectF near(-reach, -reach, FTw + 2 * reach, FTh + 2 * reach);
  // (QRectF::contains takes a line's rectangle, of no height, for empty.)
  auto isNear = [&](const QRectF& R) {
    return R.left() >= near.left() && R.right() <= near.right() && R.top() >= near.top() && R.bottom() <= near.bottom();
  };
  const QPainterPath onTarget = m.map(Path);
  if (width == stated && isNear(onTarget.controlPointRect())) return P.drawPath(Path);
  if (P.brush().style() != Qt::NoBrush) {
    P.setPen(Qt::NoPen);
    P.drawPath(Path);
  }
  const QBrush brush = P.brush();
  P.setBrush(Qt::NoBrush);
  // The pieces are drawn as the figure was, in logical units, each with
  // the dash offset of where it starts along its figure.
  const QTransform toLogical = m.inverted();
  // (QPen::setWidthF refuses 32768 and more; the constructor takes them.)
  QPen piecePen(pen.brush(), width / scale, pen.style(), pen.capStyle(), pen.joinStyle());
  piecePen.setMiterLimit(pen.miterLimit());
  double period = 0;  // of the dashes, in pen widths
  if (pen.style() != Qt::SolidLine)
    for (qreal d : pen.dashPattern()) period += d;
  QPolygonF piece;
  double pieceAt = 0;  // where the piece starts along its figure, logical units
  auto draw = [&](bool Closed) {
    if (piece.size() >= 2) {
      if (period > 0)
        piecePen.setDashOffset(pen.dashOffset() + std::fmod(pieceAt / piecePen.widthF(), period));
      P.setPen(piecePen);
      QPainterPath p;
      p.addPolygon(piece);
      if (Closed) p.closeSubpath();
      P.drawPath(p);
    }
    piece.clear();
  };
  for (const QPolygonF& figure : onTarget.toSubpathPolygons()) {
    const QPolygonF logical = toLogical.map(figure);
    if (isNear(figure.boundingRect())) {
      // Whole, and closed when it was: its joins stay joins.
      piece = logical;
      pieceAt = 0;
      draw(figure.size() > 2 && figure.isClosed());
      continue;
    }
    double along = 0;
    for (qsizetype i = 1; i < figure.size(); ++i) {
      const QPointF a = figure[i - 1], b = figure[i];
      const QPointF la = logical[i - 1], lb = logical[i];
      const double length = QLineF(la, lb).length();
      // The part of a-b within near (Liang and Barsky): a + t (b - a), t0 <= t <= t1.
      double t0 = 0, t1 = 1;
      const double d[2] = {b.x() - a.x(), b.y() - a.y()};
      const double lo[2] = {near.left() - a.x(), near.top() - a.y()};
      const double hi[2] = {near.right() - a.x(), near.bottom() - a.y()};
      for (int k = 0; k < 2 && t0 <= t1; ++k) {
        if (d[k] == 0) {
          if (lo[k] > 0 || hi[k] < 0) t0 = 2;
          continue;
        }
        const double e0 = lo[k] / d[k], e1 = hi[k] / d[k];
        t0 = std::max(t0, std::min(e0, e1));
        t1 = std::min(t1, std::max(e0, e1));
      }
      if (t0 <= t1 && std::isfinite(length)) {
        if (t0 > 0 || piece.isEmpty()) {
          draw(false);
          piece << la + (lb - la) * t0;
          pieceAt = along + length * t0;
        }
        piece << la + (lb - la) * t1;
        if (t1 < 1) draw(false);
      } else {
        draw(false);
      }
      along += length;
    }
    draw(false);
  }
  P.setPen(pen);
  P.setBrush(brush);
}

void TQtPlayer::LineTo(double X, double Y) {
  const QPointF to(X, Y);
  if (FPathOpen) {
    const QTransform m = Full();
    if (Usable(m) && FPath.elementCount() < kMaxPathElements) {
      if (FPath.elementCount() == 0 || FPath.currentPosition() != m.map(S.Cur)) FPath.moveTo(m.map(S.Cur));
      FPath.lineTo(m.map(to));
    }
  } else if (Ready(false) && Mix()) {
    QPainterPath line(S.Cur);
    line.lineTo(to);
    Draw(line);
  }
  S.Cur = to;
}

void TQtPlayer::Polyline(const QPolygonF& Points) {
  if (Points.size() < 2) return;
  QPainterPath p;
  p.addPolygon(Points);
  Shape(p, false, true);
}

void TQtPlayer::PolylineTo(const QPolygonF& Points) {
  for (const QPointF& pt : Points) LineTo(pt.x(), pt.y());
}

void TQtPlayer::Polygon(const QPolygonF& Points) {
  if (Points.size() < 2) return;
  QPainterPath p;
  p.addPolygon(Points);
  p.closeSubpath();
  Shape(p, true, true);
}

void TQtPlayer::PolyPolygon(const std::vector<QPolygonF>& Polys) {
  QPainterPath p;
  for (const QPolygonF& poly : Polys) {
    if (poly.size() < 2) continue;
    p.addPolygon(poly);
    p.closeSubpath();
  }
  Shape(p, true, true);
}

void TQtPlayer::PolyBezier(const QPolygonF& Points) {
  if (Points.size() < 4) return;
  QPainterPath p(Points[0]);
  for (qsizetype i = 1; i + 2 < Points.size(); i += 3) p.cubicTo(Points[i], Points[i + 1], Points[i + 2]);
  Shape(p, false, true);
}

void TQtPlayer::PolyBezierTo(const QPolygonF& Points) {
  if (Points.size() < 3) return;
  QPainterPath p(S.Cur);
  for (qsizetype i = 0; i + 2 < Points.size(); i += 3) p.cubicTo(Points[i], Points[i + 1], Points[i + 2]);
  S.Cur = p.currentPosition();
  if (FPathOpen) {
    const QTransform m = Full();
    if (!Usable(m) || FPath.elementCount() + p.elementCount() > kMaxPathElements) return;
    // Continue the figure rather than start one.
    if (FPath.elementCount() == 0 || FPath.currentPosition() != m.map(p.elementAt(0))) FPath.moveTo(m.map(p.elementAt(0)));
    for (int i = 1; i + 2 < p.elementCount(); i += 3)
      FPath.cubicTo(m.map(QPointF(p.elementAt(i))), m.map(QPointF(p.elementAt(i + 1))), m.map(QPointF(p.elementAt(i + 2))));
    return;
  }
  Shape(p, false, true);
}

void TQtPlayer::Rectangle(const QRectF& R) {
  QPainterPath p;
  p.addRect(R.normalized());
  Shape(p, true, true);
}

void TQtPlayer::RoundRect(const QRectF& R, double CornerW, double CornerH) {
  QPainterPath p;
  p.addRoundedRect(R.normalized(), std::abs(CornerW) / 2, std::abs(CornerH) / 2);
  Shape(p, true, true);
}

void TQtPlayer::Ellipse(const QRectF& R) {
  QPainterPath p;
  p.addEllipse(R.normalized());
  Shape(p, true, true);
}

// The outline of an arc, chord or pie: counter-clockwise (as the logical
// axes lie) from where the line from the centre to Start meets the ellipse
// to where the one to End does; the same point twice is the whole ellipse.
QPainterPath TQtPlayer::ArcPath(const QRectF& Box, QPointF Start, QPointF End, int Kind) const {
  const QRectF box = Box.normalized();
  const QPointF c = box.center();
  const double rx = box.width() / 2, ry = box.height() / 2;
  if (rx <= 0 || ry <= 0) return {};
  auto angle = [&](QPointF Pt) {
    return std::atan2(-(Pt.y() - c.y()) / ry, (Pt.x() - c.x()) / rx) * 180 / std::numbers::pi;
  };
  const double a0 = angle(Start), a1 = angle(End);
  double sweep = a1 - a0;
  if (S.Clockwise) {
    while (sweep >= 0) sweep -= 360;
  } else {
    while (sweep <= 0) sweep += 360;
  }
  if (Kind == 2) {
    QPainterPath pie(c);
    pie.arcTo(box, a0, sweep);
    pie.closeSubpath();
    return pie;
  }
  QPainterPath arc;
  arc.arcMoveTo(box, a0);
  arc.arcTo(box, a0, sweep);
  if (Kind == 1) arc.closeSubpath();
  return arc;
}

void TQtPlayer::Arc(const QRectF& Box, QPointF Start, QPointF End, int Kind) {
  QPainterPath p = ArcPath(Box, Start, End, Kind);
  if (p.elementCount() == 0) return;
  if (Kind == 3) {
    LineTo(p.elementAt(0).x, p.elementAt(0).y);
    S.Cur = p.currentPosition();
    if (FPathOpen) {
      const QTransform m = Full();
      if (Usable(m) && FPath.elementCount() + p.elementCount() <= kMaxPathElements) FPath.connectPath(m.map(p));
      return;
    }
  }
  Shape(p, Kind == 1 || Kind == 2, true);
}

void TQtPlayer::AngleArc(QPointF Centre, double Radius, double Start, double Sweep) {
  if (!std::isfinite(Start) || !std::isfinite(Sweep) || Radius <= 0) return;
  Sweep = std::clamp(Sweep, -3600.0, 3600.0);
  const QRectF box(Centre.x() - Radius, Centre.y() - Radius, 2 * Radius, 2 * Radius);
  QPainterPath arc;
  arc.arcMoveTo(box, Start);
  arc.arcTo(box, Start, Sweep);
  LineTo(arc.elementAt(0).x, arc.elementAt(0).y);
  S.Cur = arc.currentPosition();
  if (FPathOpen) {
    const QTransform m = Full();
    if (Usable(m) && FPath.elementCount() + arc.elementCount() <= kMaxPathElements) FPath.connectPath(m.map(arc));
    return;
  }
  Shape(arc, false, true);
}

void TQtPlayer::SetPixel(double X, double Y, QColor C) {
  if (FPathOpen || !Ready(false)) return;
  const QPointF at = Full().map(QPointF(X, Y));
  P.setTransform(QTransform());
  P.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), C);
}

void TQtPlayer::FillRegion(const std::vector<QRectF>& R, const Object* Brush) {
  if (FPathOpen || R.empty() || R.size() > kMaxRegionRects) return;
  const Object keep = S.Brush;
  if (Brush) S.Brush = *Brush;
  if (Ready(true) && Mix()) {
    const QPainterPath outline = RegionPath(R);
    P.setTransform(QTransform());
    P.setPen(Qt::NoPen);
    P.drawPath(outline);
  }
  S.Brush = keep;
}

void TQtPlayer::FrameRegion(const std::vector<QRectF>& R, const Object* Brush, double Width, double Height) {
  if (FPathOpen || R.empty() || R.size() > kMaxRegionRects) return;
  // In whole region units; far-off coordinates are pulled in so that the
  // shifts below stay within the integers.
  auto whole = [](double V) { return int(std::clamp(V, -double(1 << 28), double(1 << 28))); };
  QRegion inside;
  for (const QRectF& r : R) {
    const QRectF n = r.normalized();
    inside += QRect(QPoint(whole(n.left()), whole(n.top())), QPoint(whole(n.right()) - 1, whole(n.bottom()) - 1));
  }
  const int w = whole(std::abs(Width)), h = whole(std::abs(Height));
  // The border is what the region loses when shrunk by the frame's width
  // and height from every side.
  const QRegion core = inside & inside.translated(w, 0) & inside.translated(-w, 0) & inside.translated(0, h) &
                       inside.translated(0, -h);
  const QRegion border = inside - core;
  std::vector<QRectF> rects;
  for (const QRect& r : border) rects.push_back(QRectF(r.x(), r.y(), r.width(), r.height()));
  FillRegion(rects, Brush);
}

void TQtPlayer::InvertRegion(const std::vector<QRectF>& R) {
  if (FPathOpen || R.empty() || R.size() > kMaxRegionRects || !Ready(true)) return;
  const QPainterPath outline = RegionPath(R);
  P.setTransform(QTransform());
  P.setCompositionMode(QPainter::RasterOp_NotDestination);
  P.fillPath(outline, Qt::white);
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TQtPlayer::AddToPath(const QPainterPath& Figure) {
  const QTransform m = Full();
  if (!Usable(m) || Figure.elementCount() == 0 || FPath.elementCount() + Figure.elementCount() > kMaxPathElements)
    return;
  const QPainterPath f = m.map(Figure);
  const QPointF start(f.elementAt(0).x, f.elementAt(0).y);
  if (FPath.elementCount() == 0 || FPath.currentPosition() != start) FPath.moveTo(start);
  FPath.connectPath(f);
}

void TQtPlayer::PolyDraw(const QPolygonF& Points, const std::vector<Byte>& Types) {
  if (Points.empty() || size_t(Points.size()) != Types.size()) return;
  QPainterPath p(S.Cur);
  for (size_t i = 0; i < Types.size(); ++i) {
    const Byte t = Types[i];
    const QPointF& pt = Points[qsizetype(i)];
    if ((t & ~1) == 6) {
      p.moveTo(pt);
    } else if ((t & ~1) == 2) {
      p.lineTo(pt);
    } else if ((t & ~1) == 4 && i + 2 < Types.size() && (Types[i + 1] & ~1) == 4 && (Types[i + 2] & ~1) == 4) {
      p.cubicTo(pt, Points[qsizetype(i + 1)], Points[qsizetype(i + 2)]);
      i += 2;
    } else {
      return;  // an unknown type, or a Bézier short of its points
    }
    if (Types[i] & 1) {
      const QPointF at = p.currentPosition();
      p.closeSubpath();
      p.moveTo(at);
    }
  }
  S.Cur = Points.back();
  if (FPathOpen) return AddToPath(p);
  Shape(p, false, true);
}

void TQtPlayer::Text(double X, double Y, const QString& Str, const std::vector<double>& Dx, Cardinal Options,
                  const std::optional<QRectF>& Rect) {
  const QTransform m = Full();
  if (FPathOpen || !Usable(m) || !Ready(false)) return;
  const bool updateCp = S.TextAlign & 1;
  const QPointF origin = updateCp ? S.Cur : QPointF(X, Y);
  const double sx = std::hypot(m.m11(), m.m12()), sy = std::hypot(m.m21(), m.m22());
  // The font at its size on the target, never far past the target's own.
  const double most = 8 * std::max(FTw, FTh) + 16;
  double px = (S.Font.Height == 0 ? 12 : std::abs(S.Font.Height)) * sy;
  QFont font(ToQt(S.Font.Face.empty() ? std::u16string(kDefaultFace) : S.Font.Face));
  font.setStyleStrategy(QFont::NoAntialias);
  font.setPixelSize(std::max(1, int(std::lround(std::min(px, most)))));
  if (S.Font.Height > 0) {
    // A positive height is the whole cell.
    const double cell = QFontMetricsF(font).height();
    if (cell > 0) px = px * px / cell;
    font.setPixelSize(std::max(1, int(std::lround(std::min(px, most)))));
  }
  font.setWeight(QFont::Weight(std::clamp(S.Font.Weight ? S.Font.Weight : 400, 100, 900)));
  font.setItalic(S.Font.Italic);
  font.setUnderline(S.Font.Underline);
  font.setStrikeOut(S.Font.StrikeOut);
  const QFontMetricsF fm(font);
  double width = 0;
  std::vector<double> advance;  // target pixels along the baseline
  if (!Dx.empty()) {
    for (qsizetype i = 0; i < Str.size(); ++i) {
      advance.push_back(width);
      width += (size_t(i) < Dx.size() ? Dx[size_t(i)] : 0) * sx;
    }
  } else {
    width = fm.horizontalAdvance(Str);
  }
  if (!std::isfinite(width)) return;
  double x0 = 0;
  const Cardinal h = S.TextAlign & 6, v = S.TextAlign & 24;
  if (h == 2) x0 = -width;
  else if (h == 6) x0 = -width / 2;
  const double y0 = v == 24 ? 0 : v == 8 ? -fm.descent() : fm.ascent();
  // Rotation: the escapement, counter-clockwise as seen, and that of the
  // world transform.
  const double turn = -double(S.Font.Escapement) / 10.0 + std::atan2(S.World.m12(), S.World.m11()) * 180 / std::numbers::pi;

  if (Rect && Options & kTextOpaque) {
    QPainterPath box;
    box.addRect(Rect->normalized());
    P.fillPath(box, S.BkColour);
  }
  P.save();
  if (Rect && Options & kTextClipped) {
    QPainterPath box;
    box.addRect(Rect->normalized());
    P.setClipPath(box, Qt::IntersectClip);
  }
  P.setTransform(QTransform());
  P.translate(m.map(origin));
  P.rotate(turn);
  if (S.Opaque) P.fillRect(QRectF(x0, y0 - fm.ascent(), width, fm.ascent() + fm.descent()), S.BkColour);
  P.setFont(font);
  P.setPen(S.TextColour);
  if (advance.empty()) {
    P.drawText(QPointF(x0, y0), Str);
  } else {
    for (qsizetype i = 0; i < Str.size(); ++i) {
      // A pair of surrogates is one character, drawn at the first's place.
      const bool pair = Str[i].isHighSurrogate() && i + 1 < Str.size();
      P.drawText(QPointF(x0 + advance[size_t(i)], y0), Str.mid(i, pair ? 2 : 1));
      if (pair) ++i;
    }
  }
  P.restore();
  if (updateCp && sx > 0) S.Cur = QPointF(origin.x() + (h == 2 ? -width : width) / sx, origin.y());
}

QImage TQtPlayer::Cut(const QImage& Image, const QRectF& Source, QPointF* At) {
  if (Image.isNull()) return {};
  // Cut to the bitmap before rounding: a source far outside it stays outside.
  const QRectF inside = Source.normalized().intersected(QRectF(Image.rect()));
  if (inside.isEmpty()) return {};
  const QRect src = inside.toAlignedRect().intersected(Image.rect());
  if (src.isEmpty()) return {};
  if (At) *At = QPointF(src.topLeft()) - Source.normalized().topLeft();
  return Image.copy(src);
}

void TQtPlayer::DrawPart(const QRectF& Dest, const QImage& Part, QPainter::CompositionMode Mode) {
  if (Part.isNull() || Dest.width() == 0 || Dest.height() == 0) return;
  P.setCompositionMode(Mode);
  P.setRenderHint(QPainter::SmoothPixmapTransform, false);
  P.drawImage(Dest.normalized(), Part.mirrored(Dest.width() < 0, Dest.height() < 0));
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TQtPlayer::Blit(const QRectF& Dest, const QImage& Image, const QRectF& Source, Cardinal Rop) {
  if (FPathOpen || Image.isNull() || !Ready(false)) return;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (Rop) {
    case kSrcAnd: mode = QPainter::RasterOp_SourceAndDestination; break;
    case kSrcPaint: mode = QPainter::RasterOp_SourceOrDestination; break;
    case kSrcInvert: mode = QPainter::RasterOp_SourceXorDestination; break;
    case kNotSrcCopy: mode = QPainter::RasterOp_NotSource; break;
    default: break;
  }
  DrawPart(Dest, Cut(Image, Source), mode);
}

void TQtPlayer::AlphaBlit(const QRectF& Dest, const QImage& Image, const QRectF& Source, int Constant, bool PerPixel) {
  if (FPathOpen || Image.isNull() || Constant <= 0 || !Ready(false)) return;
  QImage part = Cut(Image, Source);
  if (part.isNull()) return;
  if (!PerPixel && part.hasAlphaChannel()) part = part.convertToFormat(QImage::Format_RGB32);
  P.setOpacity(std::min(Constant, 255) / 255.0);
  DrawPart(Dest, part, QPainter::CompositionMode_SourceOver);
  P.setOpacity(1);
}

void TQtPlayer::TransparentBlit(const QRectF& Dest, const QImage& Image, const QRectF& Source, QRgb Key) {
  if (FPathOpen || Image.isNull() || !Ready(false)) return;
  QImage part = Cut(Image, Source).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < part.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(part.scanLine(y));
    for (int x = 0; x < part.width(); ++x)
      if ((row[x] & 0xFFFFFF) == (Key & 0xFFFFFF)) row[x] = 0;
  }
  DrawPart(Dest, part, QPainter::CompositionMode_SourceOver);
}

namespace {

// The mask's pixel under (X, Y) of the part, set when it is not black; off
// the mask counts as clear.
bool MaskSet(const QImage& Mask, QPointF MaskAt, int X, int Y) {
  const double mx = std::floor(MaskAt.x()) + X, my = std::floor(MaskAt.y()) + Y;
  if (mx < 0 || my < 0 || mx >= Mask.width() || my >= Mask.height()) return false;
  return (Mask.pixel(int(mx), int(my)) & 0xFFFFFF) != 0;
}

}  // namespace

void TQtPlayer::MaskBlit(const QRectF& Dest, const QImage& Image, QPointF SourceAt, const QImage& Mask, QPointF MaskAt,
                      Cardinal Rop4) {
  const Cardinal fore = Rop4 & 0xFFFFFF, foreIndex = Rop4 >> 16 & 0xFF, backIndex = Rop4 >> 24;
  const QRectF source(SourceAt, QSizeF(std::abs(Dest.width()), std::abs(Dest.height())));
  if (Mask.isNull() || foreIndex == backIndex) return Blit(Dest, Image, source, fore);
  // One side leaves the target alone (0xAA); the other draws where the
  // mask selects it.
  constexpr Cardinal kKeep = 0xAA;
  if ((foreIndex == kKeep) == (backIndex == kKeep)) return;
  const bool where = foreIndex != kKeep;
  const Cardinal index = where ? foreIndex : backIndex;
  if (FPathOpen || Image.isNull() || !Ready(false)) return;
  QPointF at;
  QImage part = Cut(Image, source, &at);
  if (part.isNull()) return;
  // Pixels left out become what the operation leaves the target as: clear
  // for a copy, white for AND, black for OR and XOR.
  QRgb neutral;
  QPainter::CompositionMode mode;
  switch (index) {
    case 0xCC: neutral = 0, mode = QPainter::CompositionMode_SourceOver; break;
    case 0x88: neutral = 0xFFFFFFFF, mode = QPainter::RasterOp_SourceAndDestination; break;
    case 0xEE: neutral = 0xFF000000, mode = QPainter::RasterOp_SourceOrDestination; break;
    case 0x66: neutral = 0xFF000000, mode = QPainter::RasterOp_SourceXorDestination; break;
    default: return;
  }
  part = part.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < part.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(part.scanLine(y));
    for (int x = 0; x < part.width(); ++x)
      if (MaskSet(Mask, MaskAt + at, x, y) != where) row[x] = neutral;
  }
  DrawPart(Dest, part, mode);
}

void TQtPlayer::PlgBlit(const QPolygonF& Corners, const QImage& Image, const QRectF& Source, const QImage& Mask,
                     QPointF MaskAt) {
  if (FPathOpen || Corners.size() != 3 || Source.width() <= 0 || Source.height() <= 0 || !Ready(false)) return;
  QPointF at;
  QImage part = Cut(Image, Source, &at);
  if (part.isNull()) return;
  if (!Mask.isNull()) {
    part = part.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(part.scanLine(y));
      for (int x = 0; x < part.width(); ++x)
        if (!MaskSet(Mask, MaskAt + at, x, y)) row[x] = 0;
    }
  }
  // Source units onto the parallelogram: its sides are the images of the
  // source's top and left edges.
  const QPointF top = Corners[1] - Corners[0], left = Corners[2] - Corners[0];
  const QTransform onto(top.x() / Source.width(), top.y() / Source.width(), left.x() / Source.height(),
                        left.y() / Source.height(), Corners[0].x(), Corners[0].y());
  const QTransform whole = onto * Full();
  if (!Usable(whole)) return;
  P.setTransform(whole);
  P.setRenderHint(QPainter::SmoothPixmapTransform, false);
  P.drawImage(at, part);
}

void TQtPlayer::PatBlt(const QRectF& Dest, Cardinal Rop) {
  if (FPathOpen || !Ready(true)) return;
  const QRectF r = Dest.normalized();
  switch (Rop) {
    case kBlackness: P.fillRect(r, Qt::black); break;
    case kWhiteness: P.fillRect(r, Qt::white); break;
    case kDstInvert: case kPatInvert:
      P.setCompositionMode(kDstInvert == Rop ? QPainter::RasterOp_NotDestination : QPainter::RasterOp_SourceXorDestination);
      P.fillRect(r, kDstInvert == Rop ? QBrush(Qt::white) : P.brush());
      P.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case kPatCopy:
    default:
      if (!S.Brush.Null) P.fillRect(r, P.brush());
      break;
  }
}

}  // namespace metafile

namespace {

class TMetafileBackend final : public ILKMetafileBackend {
 public:
  metafile::Player* NewPlayer(const metafile::TPlayerTarget& T) override {
    if (T.Width <= 0 || T.Height <= 0) return nullptr;
    if (T.Reach) return new metafile::TQtPlayer(std::make_unique<metafile::TReachDevice>(T.Width, T.Height), T);
    if (!T.Pixels) return nullptr;
    const bool part = T.PartW > 0 && T.PartH > 0;
    if (part && (T.PartX < 0 || T.PartY < 0 || T.PartW > T.Width - T.PartX || T.PartH > T.Height - T.PartY))
      return nullptr;
    const int w = part ? T.PartW : T.Width, h = part ? T.PartH : T.Height;
    auto image = std::make_unique<QImage>(reinterpret_cast<uchar*>(T.Pixels), w, h, qsizetype(w) * 4,
                                          QImage::Format_RGB32);
    if (image->isNull()) return nullptr;
    return new metafile::TQtPlayer(std::move(image), T);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* LKBackendKind() { return LK_METAFILE_BACKEND_KIND; }

extern "C" __attribute__((visibility("default"))) void* LKBackendEntry(int Version) {
  static TMetafileBackend Backend;
  return Version == kLKMetafileBackendVersion ? static_cast<ILKMetafileBackend*>(&Backend) : nullptr;
}

