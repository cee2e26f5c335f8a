/*
 * A ruler control drawn into an off-screen 24-bit bitmap that Paint only copies to the window.
 * Most setters store a value and call Update, which refits the scale when FitInView holds, redraws
 * the grips and then the ruler into the bitmap, and invalidates. GetGripPoly is the one source of
 * grip shapes: drawing, GetGripRect and GetClickedGrip all use it, so a grip is hit where it is
 * drawn. A left press captures the topmost grip under the pointer, and moves set its position from
 * the pixel offset kept at the press. Beyond either end the timer drives ScrollStep until the
 * pointer returns or MouseUp calls StopScroll.
 */
#include "dialogs/lkrulerbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sysutils.h"

TRulerBox::TRulerBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FBitmap.SetPixelFormat(pf24bit);
  SetBounds(0, 0, 300, 40);
  FBitmap.SetSize(300, 40);
  // The ruler starts with one grip whose limits are the view range, 0 to 0 by default, which means
  // unlimited.
  FGrips.push_back(NewGrip());
  FScrollTimer = new TTimer(this);
  FScrollTimer->SetEnabled(false);
  FScrollTimer->SetInterval(30);
  // Each tick steps in the direction MouseMove last stored; ScrollStep itself stops the timer when
  // no grip is pressed or the direction is 0.
  FScrollTimer->SetOnTimer([this](TObject*) { ScrollStep(FScrollDir); });
  Update();
}

TRulerBox::~TRulerBox() { BeginDestroy(); }

// New grips take the current view range as their limits, so a grip added after SetViewMin or
// SetViewMax is held within it.
TRulerBox::TGrip TRulerBox::NewGrip() const {
  TGrip g;
  g.Color = FBackground;
  g.Min = FViewMin;
  g.Max = FViewMax;
  return g;
}

Integer TRulerBox::Length() const { return FRulerDir == rdHorizontal ? FBitmap.GetWidth() : FBitmap.GetHeight(); }

// Negative sizes count as 0, and an unchanged size skips the redraw.
void TRulerBox::ClientResized(Integer NewWidth, Integer NewHeight) {
  TCustomControl::ClientResized(NewWidth, NewHeight);
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  if (NewWidth == FBitmap.GetWidth() && NewHeight == FBitmap.GetHeight()) return;
  FBitmap.SetSize(NewWidth, NewHeight);
  Update();
}

void TRulerBox::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  ClientResized(GetWidth(), GetHeight());
}

void TRulerBox::Paint() { GetCanvas()->Draw(0, 0, &FBitmap); }

// ---- properties

void TRulerBox::SetViewPos(double Value) {
  FViewPos = Value;
  AdjustViewLimits();
  Update();
}

// Zero, negative, NaN and infinite scales are ignored; with FitInView and a range, Update replaces
// the scale anyway.
void TRulerBox::SetDPU(double Value) {
  if (!(Value > 0) || !std::isfinite(Value)) return;
  FDPU = Value;
  Update();
}

void TRulerBox::SetFrequency(double Value) {
  FFrequency = Value;
  Update();
}

void TRulerBox::SetLabelFreq(double Value) {
  FLabelFreq = Value;
  Update();
}

void TRulerBox::SetViewMin(double Value) {
  FViewMin = Value;
  AdjustViewLimits();
  // Every grip's minimum is replaced without AdjustGripLimits, so existing positions are not moved
  // until a later position or limit change.
  for (TGrip& g : FGrips) g.Min = Value;
  Update();
}

void TRulerBox::SetViewMax(double Value) {
  FViewMax = Value;
  AdjustViewLimits();
  for (TGrip& g : FGrips) g.Max = Value;
  Update();
}

void TRulerBox::SetFitInView(bool Value) { FFitInView = Value, Update(); }
void TRulerBox::SetRuler(bool Value) { FRuler = Value, Update(); }
void TRulerBox::SetRulerColor(TColor Value) { FRulerColor = Value, Update(); }
void TRulerBox::SetBackground(TColor Value) { FBackground = Value, Update(); }
void TRulerBox::SetRulerDir(TRulerDir Value) { FRulerDir = Value, Update(); }
void TRulerBox::SetGripsDir(TGripsDir Value) { FGripsDir = Value, Update(); }
void TRulerBox::SetGripBaseDim(Integer Value) { FGripBaseDim = Value, Update(); }
void TRulerBox::SetHexLabels(bool Value) { FHexLabels = Value, Update(); }

void TRulerBox::SetGripsCount(Integer Value) {
  // Negative counts become 0. Shrinking drops the highest-numbered grips and forgets a press on a
  // dropped one; growing appends grips made by NewGrip.
  Value = std::max(Value, 0);
  if (Value == GetGripsCount()) return;
  if (Value < GetGripsCount()) {
    FGrips.resize(Value);
    if (FPressed >= Value) FPressed = -1;
  } else {
    while (GetGripsCount() < Value) FGrips.push_back(NewGrip());
  }
  Update();
}

// Outside the grips the getters give 0, and GetGripsKind gives gkTriangle.
double TRulerBox::GetGripsPos(Integer i) const { return i >= 0 && i < GetGripsCount() ? FGrips[i].Pos : 0; }
TColor TRulerBox::GetGripsCol(Integer i) const { return i >= 0 && i < GetGripsCount() ? FGrips[i].Color : 0; }
TGripKind TRulerBox::GetGripsKind(Integer i) const {
  return i >= 0 && i < GetGripsCount() ? FGrips[i].Kind : gkTriangle;
}
double TRulerBox::GetGripsMin(Integer i) const { return i >= 0 && i < GetGripsCount() ? FGrips[i].Min : 0; }
double TRulerBox::GetGripsMax(Integer i) const { return i >= 0 && i < GetGripsCount() ? FGrips[i].Max : 0; }

void TRulerBox::SetGripsPos(Integer i, double Value) {
  if (i < 0 || i >= GetGripsCount()) return;
  FGrips[i].Pos = Value;
  AdjustGripLimits(i);
  // Pos is already limited here; when the value was out of range, the nested call has already
  // reported and drawn once, so listeners see this index twice.
  if (OnRulerPosChange) OnRulerPosChange(this, i);
  Update();
}

void TRulerBox::SetGripsCol(Integer i, TColor Value) {
  if (i < 0 || i >= GetGripsCount()) return;
  FGrips[i].Color = Value;
  Update();
}

void TRulerBox::SetGripsKind(Integer i, TGripKind Value) {
  if (i < 0 || i >= GetGripsCount()) return;
  FGrips[i].Kind = Value;
  Update();
}

void TRulerBox::SetGripsMin(Integer i, double Value) {
  if (i < 0 || i >= GetGripsCount()) return;
  FGrips[i].Min = Value;
  // All grips are re-limited, not only grip i, and each one moved fires OnRulerPosChange.
  for (Integer k = 0; k < GetGripsCount(); ++k) AdjustGripLimits(k);
  Update();
}

void TRulerBox::SetGripsMax(Integer i, double Value) {
  if (i < 0 || i >= GetGripsCount()) return;
  FGrips[i].Max = Value;
  for (Integer k = 0; k < GetGripsCount(); ++k) AdjustGripLimits(k);
  Update();
}

void TRulerBox::AdjustGripLimits(Integer i) {
  if (i < 0 || i >= GetGripsCount()) return;
  const TGrip& g = FGrips[i];
  // A maximum not above the minimum means no limits, as with the default 0 and 0.
  if (!(g.Max > g.Min)) return;
  // Setting the limited position again reports it as a change of its own.
  if (g.Pos < g.Min)
    SetGripsPos(i, g.Min);
  else if (g.Pos > g.Max)
    SetGripsPos(i, g.Max);
}

// Keeps the visible span inside the view range: with minimum 0, maximum 100 and 200 pixels at 4
// per unit (50 units), a ViewPos of 70 becomes 50.
void TRulerBox::AdjustViewLimits() {
  if (FViewMin >= FViewMax) return;
  if (FViewPos < FViewMin)
    FViewPos = FViewMin;
  else if (FViewPos > FViewMax - GetWidthInUnit())
    FViewPos = std::max(FViewMax - GetWidthInUnit(), 0.0);
}

// ---- geometry

Integer TRulerBox::GetRulerHeight() const {
  if (!FRuler) return 0;
  TFont* font = const_cast<TBitmap&>(FBitmap).GetCanvas()->GetFont();
  // The strip is 1.7 font heights plus 3 pixels: a font height of -12 gives 12 * 1.7 = 20.4,
  // truncated to 20, plus 3 = 23.
  return static_cast<Integer>(std::abs(font->GetHeight()) * 1.7) + 3;
}

Integer TRulerBox::GetXGripPos(Integer i) const {
  const double v = (GetGripsPos(i) - FViewPos) * FDPU;
  // Clamping before rounding keeps far positions or huge scales within Integer range.
  return LKRound(std::clamp(v, -1e9, 1e9));
}

double TRulerBox::GetWidthInUnit() const { return FBitmap.GetWidth() / FDPU; }

// Built as for a horizontal ruler, x along it and y across, and swapped at the end for a vertical
// one. B is the base edge and T the tip, which stops at the ruler strip: with 40 pixels across, R
// 23 and gdUp, B is 39 and T is 23.
void TRulerBox::GetGripPoly(Integer i, std::vector<TPoint>& Points) const {
  Points.clear();
  if (i < 0 || i >= GetGripsCount()) return;
  const Integer x = GetXGripPos(i);
  const Integer across = FRulerDir == rdHorizontal ? FBitmap.GetHeight() : FBitmap.GetWidth();
  const Integer R = GetRulerHeight();
  Integer B, T;
  if (FGripsDir == gdUp) {
    B = across - 1;
    T = R;
  } else {
    B = 0;
    T = across - 1 - R;
  }
  const Integer d = FGripBaseDim / 2, q = FGripBaseDim / 4;
  switch (FGrips[i].Kind) {
    case gkTriangle: Points = {{x - d, B}, {x + d, B}, {x, T}}; break;
    case gkLeftTriangle: Points = {{x - d, B}, {x, B}, {x, T}}; break;
    case gkRightTriangle: Points = {{x, B}, {x + d, B}, {x, T}}; break;
    case gkArrow: {
      // For gdUp the shoulders sit a third of the way from the tip: with T 23 and B 39 that gives
      // 23 + 16 / 3 = 28.
      const Integer M = FGripsDir == gdUp ? T + (B - T) / 3 : B + ((T - B) / 3) * 2;
      Points = {{x - q, B}, {x + q, B}, {x + q, M}, {x + d, M}, {x, T}, {x - d, M}, {x - q, M}};
      break;
    }
    case gkArrow2: {
      const Integer M2 = FGripsDir == gdUp ? T + (B - T) / 2 : B + (T - B) / 2;
      Points = {{x - d, B}, {x + d, B}, {x + d, M2}, {x, T}, {x - d, M2}};
      break;
    }
  }
  if (FRulerDir == rdVertical)
    for (TPoint& p : Points) std::swap(p.X, p.Y);
}

// The polygon's bounding box, with Right and Bottom made exclusive by the final increments; an
// empty rect for a missing grip.
TRect TRulerBox::GetGripRect(Integer i) const {
  std::vector<TPoint> pts;
  GetGripPoly(i, pts);
  if (pts.empty()) return TRect{};
  TRect r{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
  for (const TPoint& p : pts) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  ++r.Right;
  ++r.Bottom;
  return r;
}

Integer TRulerBox::GetClickedGrip(Integer X, Integer Y) const {
  // Searched from the last grip down because RepaintGrips draws in index order, so later grips lie
  // on top.
  for (Integer i = GetGripsCount() - 1; i >= 0; --i) {
    const TRect r = GetGripRect(i);
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
  }
  return -1;
}

// Hex labels show the integer part of |V|, capped to fit unsigned long long: -26.7 gives "-1A",
// and -0.5 gives "0" with no sign.
String TRulerBox::LabelText(double V) const {
  if (!FHexLabels) return FloatToStr(V);
  const double a = std::min(std::fabs(V), 9.2e18);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(a));
  return (V < 0 && static_cast<unsigned long long>(a) != 0 ? "-" : "") + String(buf);
}

// ---- drawing

void TRulerBox::Update() {
  // The whole range fills the bitmap's width: 300 pixels over 0..150 gives 2 pixels per unit.
  if (FFitInView && FViewMax > FViewMin) {
    // Without a range (ViewMax not above ViewMin) the scale keeps its pixels
    // per unit instead of dividing by zero.
    FDPU = FBitmap.GetWidth() / (FViewMax - FViewMin);
    // A bitmap of width 0 would give a scale of 0, which is replaced by 1.
    if (!(FDPU > 0)) FDPU = 1;
    AdjustViewLimits();
  }
  RepaintGrips();
  RepaintRuler();
  Invalidate();
}

void TRulerBox::RepaintGrips() {
  TCanvas* c = FBitmap.GetCanvas();
  const Integer W = FBitmap.GetWidth(), H = FBitmap.GetHeight(), R = GetRulerHeight();
  c->GetPen()->SetMode(pmCopy);
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(FBackground);
  TRect area;
  // Only the area beside the ruler strip is filled, or the whole bitmap when the ruler is hidden,
  // since R is then 0.
  if (FRulerDir == rdHorizontal)
    area = FGripsDir == gdUp ? TRect{0, R, W, H} : TRect{0, 0, W, H - R};
  else
    area = FGripsDir == gdUp ? TRect{R, 0, W, H} : TRect{0, 0, W - R, H};
  c->FillRect(area);
  c->GetPen()->SetColor(clBlack);
  c->GetPen()->SetStyle(psSolid);
  std::vector<TPoint> pts;
  for (Integer i = 0; i < GetGripsCount(); ++i) {
    GetGripPoly(i, pts);
    c->GetBrush()->SetColor(FGrips[i].Color);
    c->Polygon(pts);
  }
}

void TRulerBox::RepaintRuler() {
  if (!FRuler) return;
  TCanvas* c = FBitmap.GetCanvas();
  const Integer W = FBitmap.GetWidth(), H = FBitmap.GetHeight(), R = GetRulerHeight();
  const bool horz = FRulerDir == rdHorizontal;
  const Integer across = horz ? H : W, along = horz ? W : H;
  c->GetPen()->SetMode(pmCopy);
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(FRulerColor);
  // The scale area: next to the grips' tips.
  const Integer a0 = FGripsDir == gdUp ? 0 : across - R, a1 = FGripsDir == gdUp ? R + 1 : across;
  c->FillRect(horz ? TRect{0, a0, W, a1} : TRect{a0, 0, a1, H});
  c->GetPen()->SetColor(c->GetFont()->GetColor());
  c->GetBrush()->SetStyle(bsClear);
  // Ticks start at the strip's edge next to the grips and grow away from them, towards the labels.
  const Integer base = FGripsDir == gdUp ? R : across - R;
  const Integer sign = FGripsDir == gdUp ? -1 : 1;
  auto tick = [&](double v, Integer len) {
    const double px = (v - FViewPos) * FDPU;
    const Integer p = LKRound(std::clamp(px, -1e9, 1e9));
    if (horz) {
      c->MoveTo(p, base);
      c->LineTo(p, base + sign * len);
    } else {
      c->MoveTo(base, p);
      c->LineTo(base + sign * len, p);
    }
    return p;
  };
  auto ticks = [&](double freq, Integer len, bool labels) {
    if (!(freq > 0) || !(FDPU > 0)) return;
    // n is the number of whole intervals across the bitmap, and the loop draws n + 2 ticks from
    // first, ViewPos rounded towards zero to a multiple of freq. With 300 pixels, scale 2 and freq
    // 10, n is 15; a ViewPos of 23 gives ticks at 20, 30 … 180.
    const double n = std::floor(along / FDPU / freq);
    if (!(n < 100000)) return;  // a scale this dense draws as solid colour anyway
    const double first = freq * std::trunc(FViewPos / freq);
    for (Integer k = 0; k <= static_cast<Integer>(n) + 1; ++k) {
      const double v = first + k * freq;
      const Integer p = tick(v, len);
      if (!labels) continue;
      const String text = LabelText(v);
      const Integer tw = c->TextWidth(text);
      const Integer fh = std::abs(c->GetFont()->GetHeight());
      if (horz) {
        c->TextOut(p - tw / 2, FGripsDir == gdUp ? 0 : H - fh, text);
      } else {
        // The font is saved and restored so that the rotation does not carry over into later
        // measuring, or into GetRulerHeight.
        TFont saved;
        saved.Assign(c->GetFont());
        c->GetFont()->SetOrientation(FGripsDir == gdUp ? 900 : -900);
        c->TextOut(FGripsDir == gdUp ? 0 : W, FGripsDir == gdUp ? p + tw / 2 : p - tw / 2, text);
        c->GetFont()->Assign(&saved);
      }
    }
  };
  // Minor ticks take a quarter of the strip and labelled ticks half of it, drawn second so they
  // lie over the minor ones.
  ticks(FFrequency, R / 4, false);
  ticks(FLabelFreq, R / 2, true);
}

// ---- mouse

void TRulerBox::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FPressed = GetClickedGrip(X, Y);
  FPressPoint = TPoint{X, Y};
  if (FPressed >= 0) {
    // A double click is reported before the drag begins, and the grip is still captured.
    if (Shift.Contains(ssDouble) && OnRulerGripDblClick) OnRulerGripDblClick(this, FPressed);
    // The grip's pixel at the press keeps the offset between pointer and grip constant while
    // dragging.
    FPressGripPixel = GetXGripPos(FPressed);
    SetMouseCapture(true);
  } else if (OnRulerClick) {
    // The value under the pointer: X 50 at scale 2 and ViewPos 23 gives 48.
    OnRulerClick(this, X / FDPU + FViewPos);
  }
}

void TRulerBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FPressed < 0 || !GetMouseCapture()) return;
  const bool horz = FRulerDir == rdHorizontal;
  const Integer p = horz ? X : Y, press = horz ? FPressPoint.X : FPressPoint.Y;
  const Integer len = Length();
  if (p < 0) {
    FScrollDir = -1;
  } else if (p > len) {
    FScrollDir = 1;
  } else {
    StopScroll();
    // Pressed at 105 on a grip drawn at 100 and moved to 125, with scale 2 and ViewPos 23: (125 +
    // 100 - 105) / 2 + 23 = 83.
    SetGripsPos(FPressed, (p + FPressGripPixel - press) / FDPU + FViewPos);
    Invalidate();
    return;
  }
  // Past an end the ruler scrolls by one pixel per tick of the timer until
  // the pointer comes back or the button is released.
  if (!FScrollTimer->GetEnabled()) {
    ScrollStep(FScrollDir);
    FScrollTimer->SetEnabled(true);
  }
}

void TRulerBox::ScrollStep(Integer Direction) {
  if (FPressed < 0 || FPressed >= GetGripsCount() || Direction == 0) {
    StopScroll();
    return;
  }
  const bool horz = FRulerDir == rdHorizontal;
  const Integer press = horz ? FPressPoint.X : FPressPoint.Y;
  const double step = 1 / FDPU;
  // The grip is set directly one step beyond the visible edge, keeping the press offset, and only
  // then is the view moved one step; a single change is reported after drawing.
  TGrip& g = FGrips[FPressed];
  if (Direction < 0)
    g.Pos = (FPressGripPixel - press) / FDPU + FViewPos - step;
  else
    g.Pos = (Length() + FPressGripPixel - press - 1) / FDPU + FViewPos + step;
  // Limits apply only when the maximum exceeds the minimum, as in AdjustGripLimits.
  if (g.Max > g.Min) g.Pos = std::clamp(g.Pos, g.Min, g.Max);
  FViewPos += Direction * step;
  AdjustViewLimits();
  RepaintGrips();
  RepaintRuler();
  Invalidate();
  if (OnRulerPosChange) OnRulerPosChange(this, FPressed);
}

void TRulerBox::StopScroll() {
  FScrollDir = 0;
  if (FScrollTimer != nullptr) FScrollTimer->SetEnabled(false);
}

void TRulerBox::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  StopScroll();
  // A grip click is a press and release on the same pixel; any movement in between makes it a
  // drag. A release of any button ends the drag.
  if (FPressed >= 0 && X == FPressPoint.X && Y == FPressPoint.Y && OnRulerGripClick) OnRulerGripClick(this, FPressed);
  FPressed = -1;
  SetMouseCapture(false);
}
