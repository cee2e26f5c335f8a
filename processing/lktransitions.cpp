// The transition engine (see lktransitions.h).
#include "processing/lktransitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "platform/threads.h"
#include "platform/timer.h"
#include "core/lkprocutils.h"
#include "processing/lktransitionraster.h"
#include "processing/lkxtratransitions.h"
#include "core/lkviewlink.h"

namespace {

// Bytes per pixel in the 24-bit rows the engine walks; every offset into FromRows, ToRows and
// FrameRows is a column times this.
constexpr std::size_t kTransitionPx = 3;

// Each working bitmap starts at 1x1 in 24-bit format, so format checks and ScanLine calls have a
// real surface before SetSizes gives the true size.
std::unique_ptr<TBitmap> NewFrame() { return std::make_unique<TBitmap>(1, 1, pf24bit); }

// The format is forced before resizing so every row holds kTransitionPx bytes per pixel; Stop
// calls this with 1x1 to shrink the bitmaps after a run.
void Resize(TBitmap* B, Integer W, Integer H) {
  if (B->GetPixelFormat() != pf24bit) B->SetPixelFormat(pf24bit);
  B->SetSize(W, H);
}

// x * y >> 10 for the 10-bit fixed-point positions (64-bit product).
Integer Shr10(Integer x, Integer y) { return static_cast<Integer>((static_cast<Int64>(x) * y) >> 10); }

}  // namespace

// Clock defaults to GetTickCount. The timer is created disabled with a 1 ms interval, and its
// event calls TimerEvent, which draws and shows one frame per tick. View may be null; every use
// below checks it.
TLKTransitionEffects::TLKTransitionEffects(TLKViewLink* Owner)
    : FromBitmap(NewFrame()), ToBitmap(NewFrame()), FrameBitmap(NewFrame()), View(Owner) {
  Clock = [] { return GetTickCount(); };
  // The timer stays off until Run finds usable pictures, so nothing ticks between construction and
  // the first run.
  Timer = std::make_unique<TTimer>(nullptr);
  Timer->SetEnabled(false);
  Timer->SetInterval(1);
  Timer->SetOnTimer([this](TObject* Sender) { TimerEvent(Sender); });
}

// Clears the row tables, which point into the bitmaps' scan lines, and destroys the timer, whose
// event lambda captures this.
TLKTransitionEffects::~TLKTransitionEffects() {
  FromRows.clear();
  ToRows.clear();
  FrameRows.clear();
  Timer.reset();
}

// Any run is stopped first because the row tables point into the bitmaps resized below; negative
// sizes become 0.
void TLKTransitionEffects::SetSizes(Integer W, Integer H) {
  Stop();
  Width = std::max(W, 0);
  Height = std::max(H, 0);
  Resize(FrameBitmap.get(), Width, Height);
  Resize(FromBitmap.get(), Width, Height);
  Resize(ToBitmap.get(), Width, Height);
}

// Caches one scan-line pointer per row of all three bitmaps so the effects can index rows
// directly. It must run after the bitmaps have their final size and format, and DrawFrame refuses
// tables whose count differs from Height.
void TLKTransitionEffects::BuildRows() {
  FromRows.clear();
  ToRows.clear();
  FrameRows.clear();
  for (Integer y = 0; y < Height; ++y) {
    FromRows.push_back(FromBitmap->ScanLine(y));
    ToRows.push_back(ToBitmap->ScanLine(y));
    FrameRows.push_back(FrameBitmap->ScanLine(y));
  }
}

// Starts a timed run, or does nothing for lkttNone. A run only really starts when the pictures are
// at least 2 pixels in one direction and FromBitmap has the engine height. Otherwise Running drops
// back to false with the timer off, and no paint lock is taken.
void TLKTransitionEffects::Run(bool AUpdateOnStop) {
  if (Transition == lkttNone) return;
  // A restart releases the lock of the run in progress; the new run takes
  // its own below.
  if (Running && View != nullptr) View->NPUnLockPaint();
  // UpdateOnStop decides whether Stop refreshes the view and whether the last tick shows the to
  // picture.
  UpdateOnStop = AUpdateOnStop;
  Running = true;
  // Step and PrevAmount restart at 0, so the first tick draws the from picture and the random
  // effects count their additions from zero.
  Step = 0;
  PrevAmount = 0;
  // A 1x1 picture fails the size test; 300x1 passes.
  if ((Width >= 2 || Height >= 2) && FromBitmap->GetHeight() == Height) {
    // This lock pairs with NPUnLockPaint in Stop, or in a later restart.
    if (View != nullptr) View->LockPaint();
    BuildRows();
    // StartTick is taken just before the timer is enabled, so the elapsed time counts from the
    // start of this run.
    StartTick = Clock();
    Timer->SetEnabled(true);
  } else {
    Running = false;
    Timer->SetEnabled(false);
  }
}

// Ends a run: the timer is turned off, all three bitmaps shrink to 1x1, the paint lock is
// released, the view is refreshed if asked, and OnTransitionStop fires. When no run is going it
// returns at once, so repeated calls do nothing.
void TLKTransitionEffects::Stop() {
  // A run ends whatever the type is now: its paint lock must go.
  if (!Running) return;
  Timer->SetEnabled(false);
  Running = false;
  // After shrinking, FrameBitmap no longer matches Width and Height, so DrawFrame draws nothing
  // until PrepareBitmap sets the sizes again.
  Resize(FrameBitmap.get(), 1, 1);
  Resize(FromBitmap.get(), 1, 1);
  Resize(ToBitmap.get(), 1, 1);
  if (View != nullptr) {
    View->NPUnLockPaint();
    if (UpdateOnStop) View->Update();
  }
  // This fires last, after the view has been unlocked and refreshed, so a handler sees the
  // finished state; the sender is null without a view.
  if (OnTransitionStop) OnTransitionStop(View != nullptr ? View->GetLinkComponent() : nullptr);
}

// Loads both pictures for the next run. Sizes come from From; From is copied into FromBitmap and
// FrameBitmap, so the frame starts as the from picture, and To into ToBitmap. Must precede Run,
// which checks FromBitmap's height. Returns early for lkttNone or a null picture.
void TLKTransitionEffects::PrepareBitmap(TBitmap* From, TBitmap* To) {
  if (Transition == lkttNone || From == nullptr || To == nullptr) return;
  Step = 0;
  PrevAmount = 0;
  // SetSizes calls Stop, so preparing during a run ends that run first.
  SetSizes(From->GetWidth(), From->GetHeight());
  FromBitmap->Assign(From);
  FrameBitmap->Assign(From);
  ToBitmap->Assign(To);
  // Assign may carry over the source's pixel format, so 24-bit is enforced again after copying.
  for (TBitmap* b : {FromBitmap.get(), FrameBitmap.get(), ToBitmap.get()})
    if (b->GetPixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
  // The tables are cleared before the size check, so a refused pair leaves none and DrawFrame
  // returns early.
  FromRows.clear();
  ToRows.clear();
  FrameRows.clear();
  // Pictures of different sizes are refused: the frames would read past the
  // smaller one. The engine then only ever shows the from picture.
  if (ToBitmap->GetWidth() != Width || ToBitmap->GetHeight() != Height) return;
  if ((Width >= 2 || Height >= 2) && FromBitmap->GetHeight() == Height) BuildRows();
}

// Draws one frame for an explicit position without the timer. Position 0..1000 maps to a step of
// 0..1024, e.g. 500 gives 500*1024/1000 = 512. The frame is copied into Bitmap after resizing it
// to the engine size. Step is overwritten, so the next tick draws this step before recomputing it.
void TLKTransitionEffects::CreateBitmapFrame(Integer Position, TBitmap* Bitmap) {
  if (Bitmap == nullptr) return;
  Resize(Bitmap, Width, Height);
  // Limited before scaling: a large position must not overflow the product.
  Step = std::clamp(Position, 0, 1000) * 1024 / 1000;
  DrawFrame(Step);
  std::vector<Byte*> dst, src;
  // LKRowsOf fills the local vectors with the bitmaps' rows; they must live until the copy is
  // done.
  LKRowsCopyAll(LKRowsOf(Bitmap, dst), LKRowsOf(FrameBitmap.get(), src));
}

// Maps elapsed milliseconds to a step along the Timing curve; a Duration below 1 counts as 1.
// Linear: half the duration gives 512. Exponential: t=0 gives exp(-2.718)/10*1024, about 6; t=1
// gives about 1003. Logarithmic at t=1 gives about 1028, clamped to 1024.
Integer TLKTransitionEffects::NextStep(DWORD Elapsed) const {
  const double t = static_cast<double>(Elapsed) / std::max(Duration, 1);
  double v = 0;
  switch (Timing) {
    case lkttLinear: v = t * 1024; break;
    case lkttExponential: v = std::exp(5 * t - 2.718) / 10 * 1024; break;
    case lkttLogarithmic: v = t > 0 ? (std::log(10 * t) + 2.718) / 5 * 1024 : 0; break;
  }
  // An unmatched Timing leaves v at 0; the clamp holds every result in 0..1024.
  return std::clamp(LKTrunc(v), 0, 1024);
}

// One tick: report Step, draw and show its frame, then either finish once Duration has passed or
// compute the next Step from the elapsed time. Each tick therefore shows the step computed on the
// tick before, and the first tick shows step 0.
void TLKTransitionEffects::TimerEvent(TObject*) {
  if (!Running) return;
  // A pan-zoom draws from the view's own picture, which an attached
  // component's worker may be loading into: that worker finishes first, and
  // a transition the view stopped meanwhile draws nothing more.
  if (Transition == lkttPanZoom && View != nullptr) {
    View->FinishPartnerWork(-1);
    if (!Running) return;
  }
  // Handlers see the step about to be drawn, with a null sender when there is no view.
  if (OnTransitionStep) OnTransitionStep(View != nullptr ? View->GetLinkComponent() : nullptr, Step);
  DrawFrame(Step);
  const auto toView = [this](TBitmap* B) {
    if (View != nullptr) View->ShowFrame(B);
  };
  toView(FrameBitmap.get());
  const DWORD elapsed = Clock() - StartTick;
  // Widening to Int64 keeps the unsigned DWORD from being compared with a signed Duration as
  // unsigned.
  if (static_cast<Int64>(elapsed) >= Duration) {
    // The last drawn frame may stop short of step 1024, so the to picture itself is shown; a
    // pan-zoom keeps its own last frame.
    if (UpdateOnStop && Transition != lkttPanZoom) toView(ToBitmap.get());
    Stop();
  }
  // After Stop this still sets Step, but Running is false and no further tick draws it.
  Step = NextStep(elapsed);
}

// ---------------------------------------------------------------------------
// Drawing a frame
// ---------------------------------------------------------------------------

void TLKTransitionEffects::DrawFrame(Integer s) {
  // Steps outside 0..1024 are clamped first. Built-in effects are dispatched by the switch. Any
  // other value uses the LKTransitionList entry at Transition - 1; that procedure draws on
  // FrameBitmap's canvas from the two bitmaps, with the progress given in percent.
  s = std::clamp(s, 0, 1024);
  // Row tables that do not describe the three bitmaps (no start, refused
  // pictures) draw nothing.
  if (static_cast<Integer>(FrameRows.size()) != Height || Height == 0 || FrameBitmap->GetWidth() != Width ||
      FrameBitmap->GetHeight() != Height || FromBitmap->GetWidth() != Width || ToBitmap->GetWidth() != Width ||
      ToBitmap->GetHeight() != Height)
    return;
  switch (Transition) {
    case lkttNone: return;
    case lkttCrossDissolve: CrossDissolve(s); return;
    case lkttFadeOut: FadeOut(s); return;
    case lkttFadeIn: FadeIn(s); return;
    case lkttFadeOutIn: FadeOutIn(s); return;
    case lkttLeftRight1: LeftRight1(s); return;
    case lkttLeftRight2: LeftRight2(s); return;
    case lkttRightLeft1: RightLeft1(s); return;
    case lkttRightLeft2: RightLeft2(s); return;
    case lkttUpDown1: UpDown1(s); return;
    case lkttUpDown2: UpDown2(s); return;
    case lkttDownUp1: DownUp1(s); return;
    case lkttDownUp2: DownUp2(s); return;
    case lkttFromUpLeft: FromUpLeft(s); return;
    case lkttFromUpRight: FromUpRight(s); return;
    case lkttFromBottomLeft: FromBottomLeft(s); return;
    case lkttFromBottomRight: FromBottomRight(s); return;
    case lkttMoveLeftRight1: MoveLeftRight1(s); return;
    case lkttMoveLeftRight2: MoveLeftRight2(s); return;
    case lkttMoveRightLeft1: MoveRightLeft1(s); return;
    case lkttMoveRightLeft2: MoveRightLeft2(s); return;
    case lkttMoveUpDown1: MoveUpDown1(s); return;
    case lkttMoveUpDown2: MoveUpDown2(s); return;
    case lkttMoveDownUp1: MoveDownUp1(s); return;
    case lkttMoveDownUp2: MoveDownUp2(s); return;
    case lkttRandomPoints: RandomPoints(s); return;
    case lkttRandomBoxes: RandomBoxes(s); return;
    case lkttCenter1: Center1(s); return;
    case lkttCenter2: Center2(s); return;
    case lkttCenterZoom1: CenterZoom1(s); return;
    case lkttCenterZoom2: CenterZoom2(s); return;
    case lkttPanZoom: PanZoom(s); return;
    default: break;
  }
  // The list-drawn transitions see the progress in percent.
  const TLKRows frame{FrameRows.data(), Width, Height};
  // At step 0 the from picture is copied directly, so list procedures never receive 0 percent.
  if (s == 0) {
    LKRowsCopyAll(frame, TLKRows{FromRows.data(), Width, Height});
    return;
  }
  // For example s = 512 reaches the list procedure as LKRound(50.0) = 50 percent; an entry without
  // a procedure leaves the frame as it is.
  const TEffect& e = LKTransitionList[Transition - 1];
  if (e.Proc == nullptr) return;
  e.Proc(FrameBitmap->GetCanvas(), FromBitmap.get(), ToBitmap.get(),
         TRect{0, 0, FrameBitmap->GetWidth(), FrameBitmap->GetHeight()}, 1, LKRound(s / 1024.0 * 100));
}

// Every channel (A * (1024 - s) + B * s) >> 10, where A is the from picture
// or the background colour and B the to picture or the background colour.
void TLKTransitionEffects::Fade(Integer s, bool FromB, bool ToB) {
  // The background is the view's colour, or clBtnFace without a view, converted to TRGB.
  const TRGB bg = TColor2TRGB(View != nullptr ? View->GetBackground() : clBtnFace);
  // One row of background pixels in blue, green, red storage order serves as the source row for
  // every line.
  std::vector<Byte> back(static_cast<std::size_t>(Width) * kTransitionPx);
  for (Integer x = 0; x < Width; ++x) {
    back[static_cast<std::size_t>(x) * kTransitionPx] = bg.b;
    back[static_cast<std::size_t>(x) * kTransitionPx + 1] = bg.g;
    back[static_cast<std::size_t>(x) * kTransitionPx + 2] = bg.r;
  }
  // The weights sum to 1024, so >> 10 keeps results in 0..255. With a = 200, b = 100 and s = 256:
  // (200*768 + 100*256) >> 10 = 179200 >> 10 = 175.
  const unsigned wa = static_cast<unsigned>(1024 - s), wb = static_cast<unsigned>(s);
  const std::size_t n = static_cast<std::size_t>(Width) * kTransitionPx;
  for (Integer y = 0; y < Height; ++y) {
    const Byte* a = FromB ? back.data() : FromRows[static_cast<std::size_t>(y)];
    const Byte* b = ToB ? back.data() : ToRows[static_cast<std::size_t>(y)];
    Byte* d = FrameRows[static_cast<std::size_t>(y)];
    // Every pixel is recomputed from the sources, so a fade frame never depends on earlier frames.
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<Byte>((a[i] * wa + b[i] * wb) >> 10);
  }
}

void TLKTransitionEffects::CrossDissolve(Integer s) { Fade(s, false, false); }
void TLKTransitionEffects::FadeOut(Integer s) { Fade(s, false, true); }
void TLKTransitionEffects::FadeIn(Integer s) { Fade(s, true, false); }

// The first half fades from the from picture to the background at double speed, and the second
// half from the background to the to picture: s = 256 gives FadeOut(512) and s = 768 gives
// FadeIn(512).
void TLKTransitionEffects::FadeOutIn(Integer s) {
  if (s < 512)
    FadeOut(2 * s);
  else
    FadeIn(2 * s - 1024);
}

// Step 0 resets the frame to the from picture; each step then copies only R from the to picture
// over what the frame already holds. With a rectangle that grows with s, the frame shows the to
// picture inside R and the from picture outside it.
void TLKTransitionEffects::Wipe(Integer s, const TRect& R) {
  const TLKRows frame{FrameRows.data(), Width, Height};
  if (s == 0) LKRowsCopyAll(frame, TLKRows{FromRows.data(), Width, Height});
  LKRowsCopy(frame, R.Left, R.Top, TLKRows{ToRows.data(), Width, Height}, R.Left, R.Top, R.Width(), R.Height());
}

// A one-pixel pure red line from the first point toward the second (the
// second point itself is not drawn); only vertical and horizontal lines.
void TLKTransitionEffects::RedLine(Integer X0, Integer Y0, Integer X1, Integer Y1) {
  // A line with equal x is vertical; any other line runs horizontally along Y0, whatever Y1 is.
  const TLKRows frame{FrameRows.data(), Width, Height};
  if (X0 == X1)
    LKRowsFill(frame, TRect{X0, std::min(Y0, Y1), X0 + 1, std::max(Y0, Y1)}, 0, 0, 255);
  else
    LKRowsFill(frame, TRect{std::min(X0, X1), Y0, std::max(X0, X1), Y0 + 1}, 0, 0, 255);
}

// With Width 800 and s = 256, Shr10 gives 200, so columns 0..199 show the to picture.
void TLKTransitionEffects::LeftRight1(Integer s) { Wipe(s, TRect{0, 0, Shr10(s, Width), Height}); }

// The line marks the moving edge of the wipe.
void TLKTransitionEffects::LeftRight2(Integer s) {
  LeftRight1(s);
  const Integer x = Shr10(s, Width);
  RedLine(x, 0, x, Height);
}

void TLKTransitionEffects::RightLeft1(Integer s) {
  // The left edge moves from Width toward 0. With Width 800 and s = 256, x = 600 and the width is
  // 200, so the band always ends at the right edge.
  const Integer x = LKRound((1024.0 - s) * Width / 1024);
  Wipe(s, TRect{x, 0, x + LKRound(static_cast<double>(s) * Width / 1024), Height});
}

void TLKTransitionEffects::RightLeft2(Integer s) {
  RightLeft1(s);
  const Integer x = LKRound((1024.0 - s) * Width / 1024);
  RedLine(x, 0, x, Height);
}

void TLKTransitionEffects::UpDown1(Integer s) {
  // The band grows down from the top: with Height 600 and s = 512, the top 300 rows show the to
  // picture.
  Wipe(s, TRect{0, 0, Width, LKRound(static_cast<double>(s) * Height / 1024)});
}

void TLKTransitionEffects::UpDown2(Integer s) {
  UpDown1(s);
  const Integer y = LKRound(static_cast<double>(s) * Height / 1024);
  RedLine(0, y, Width, y);
}

void TLKTransitionEffects::DownUp1(Integer s) {
  const Integer y = LKRound((1024.0 - s) * Height / 1024);
  // The band starts at y and always reaches the bottom edge, growing upward as s rises.
  Wipe(s, TRect{0, y, Width, y + LKRound(static_cast<double>(s) * Height / 1024)});
}

void TLKTransitionEffects::DownUp2(Integer s) {
  DownUp1(s);
  const Integer y = LKRound((1024.0 - s) * Height / 1024);
  RedLine(0, y, Width, y);
}

// Only step 0 restores the from picture. After that the whole to picture is placed at offset (OX,
// OY), and any part of the frame it does not cover keeps what earlier frames left there.
void TLKTransitionEffects::Slide(Integer s, Integer OX, Integer OY) {
  const TLKRows frame{FrameRows.data(), Width, Height};
  if (s == 0) LKRowsCopyAll(frame, TLKRows{FromRows.data(), Width, Height});
  LKRowsCopy(frame, OX, OY, TLKRows{ToRows.data(), Width, Height}, 0, 0, Width, Height);
}

// The offsets shrink to 0 as s reaches 1024. With Width 800 and s = 768, Shr10(256, 800) = 200, so
// the to picture sits 200 pixels left of its place.
void TLKTransitionEffects::FromUpLeft(Integer s) { Slide(s, -Shr10(1024 - s, Width), -Shr10(1024 - s, Height)); }
void TLKTransitionEffects::FromUpRight(Integer s) { Slide(s, Shr10(1024 - s, Width), -Shr10(1024 - s, Height)); }
void TLKTransitionEffects::FromBottomLeft(Integer s) { Slide(s, -Shr10(1024 - s, Width), Shr10(1024 - s, Height)); }
void TLKTransitionEffects::FromBottomRight(Integer s) { Slide(s, Shr10(1024 - s, Width), Shr10(1024 - s, Height)); }

namespace {

// Every row of the frame: Left pixels from (A, column AX), then the rest
// from (B, column BX).
void SplitRows(Byte* const* Frame, Byte* const* A, Integer AX, Byte* const* B, Integer BX, Integer Left, Integer W,
               Integer H) {
  // Left is clamped to 0..W so the two parts always add up to the row width; AX + left and BX +
  // right must stay within the source rows.
  const auto left = static_cast<std::size_t>(std::clamp(Left, 0, W));
  const auto right = static_cast<std::size_t>(W) - left;
  for (Integer y = 0; y < H; ++y) {
    const auto r = static_cast<std::size_t>(y);
    if (left > 0) std::memcpy(Frame[r], A[r] + static_cast<std::size_t>(AX) * kTransitionPx, left * kTransitionPx);
    if (right > 0) std::memcpy(Frame[r] + left * kTransitionPx, B[r] + static_cast<std::size_t>(BX) * kTransitionPx, right * kTransitionPx);
  }
}

// Frame rows 0..Top-1 from A's rows from AY, the others from B's rows from
// BY.
void SplitColumns(Byte* const* Frame, Byte* const* A, Integer AY, Byte* const* B, Integer BY, Integer Top, Integer W,
                  Integer H) {
  // Top is clamped to 0..H; A is read from row AY and B from row BY, so AY + Top and BY + H - Top
  // must not pass H.
  Top = std::clamp(Top, 0, H);
  const std::size_t bytes = static_cast<std::size_t>(W) * kTransitionPx;
  for (Integer y = 0; y < Top; ++y) std::memcpy(Frame[y], A[AY + y], bytes);
  for (Integer y = Top; y < H; ++y) std::memcpy(Frame[y], B[BY + y - Top], bytes);
}

}  // namespace

void TLKTransitionEffects::MoveLeftRight1(Integer s) {
  // The to picture slides in from the left, pushing the from picture right. With Width 800 and s =
  // 256, c = 200: frame columns 0..199 come from to columns 600..799, and the rest from from
  // columns 0..599.
  const Integer c = Shr10(s, Width);
  SplitRows(FrameRows.data(), ToRows.data(), Width - c, FromRows.data(), 0, c, Width, Height);
}

void TLKTransitionEffects::MoveLeftRight2(Integer s) {
  const Integer c = Shr10(s, Width);
  // The to picture is uncovered in place from its left edge while the from picture slides right.
  SplitRows(FrameRows.data(), ToRows.data(), 0, FromRows.data(), 0, c, Width, Height);
}

void TLKTransitionEffects::MoveRightLeft1(Integer s) {
  // c is the width still showing the from picture: its right c columns sit at the left edge, and
  // the to picture's left columns fill the rest.
  const Integer c = Shr10(1024 - s, Width);
  SplitRows(FrameRows.data(), FromRows.data(), Width - c, ToRows.data(), 0, c, Width, Height);
}

void TLKTransitionEffects::MoveRightLeft2(Integer s) {
  const Integer c = Shr10(1024 - s, Width);
  // The from picture's left c columns stay in place while the to picture fills the right part
  // starting from its own column 0.
  SplitRows(FrameRows.data(), FromRows.data(), 0, ToRows.data(), 0, c, Width, Height);
}

void TLKTransitionEffects::MoveUpDown1(Integer s) {
  const Integer n = Shr10(s, Height);
  // With Height 600 and s = 512, n = 300: frame rows 0..299 come from to rows 300..599, and rows
  // 300..599 from from rows 0..299.
  SplitColumns(FrameRows.data(), ToRows.data(), Height - n, FromRows.data(), 0, n, Width, Height);
}

void TLKTransitionEffects::MoveUpDown2(Integer s) {
  const Integer n = Shr10(s, Height);
  // The to picture's top n rows appear in place at the top, while the from picture is pushed down.
  SplitColumns(FrameRows.data(), ToRows.data(), 0, FromRows.data(), 0, n, Width, Height);
}

void TLKTransitionEffects::MoveDownUp1(Integer s) {
  const Integer n = Shr10(1024 - s, Height);
  // n counts rows still showing the from picture; its bottom n rows sit at the top, and the to
  // picture fills the rest from its row 0.
  SplitColumns(FrameRows.data(), FromRows.data(), Height - n, ToRows.data(), 0, n, Width, Height);
}

void TLKTransitionEffects::MoveDownUp2(Integer s) {
  const Integer n = Shr10(1024 - s, Height);
  // The from picture slides up while the to picture stays in place: frame row y at or below n
  // comes from to row y.
  SplitColumns(FrameRows.data(), FromRows.data(), Height - n, ToRows.data(), n, n, Width, Height);
}

// Returns how many items to add at this step; step 0 instead resets the frame to the from picture.
// The total is Unit * s * s / (180 * 1024). With Unit 800, s = 512 gives 1138 and s = 1024 gives
// 4551. PrevAmount carries the last total, which is why Run and PrepareBitmap reset it.
Integer TLKTransitionEffects::RandomAdded(Integer s, double Unit) {
  if (s == 0) {
    LKRowsCopyAll(TLKRows{FrameRows.data(), Width, Height}, TLKRows{FromRows.data(), Width, Height});
    return 0;
  }
  // Only what was added since the previous frame; the total grows with s².
  const Integer total = LKRound(Unit * s * (s / 180.0) / 1024);
  // If s goes down, k is negative and the callers' loops add nothing.
  const Integer k = total - PrevAmount;
  PrevAmount = total;
  return k;
}

void TLKTransitionEffects::RandomPoints(Integer s) {
  // Each row gets k new random columns copied from the to picture; picks are independent, so a
  // column may be copied more than once.
  const Integer k = RandomAdded(s, Width);
  for (Integer y = 0; y < Height; ++y) {
    Byte* d = FrameRows[static_cast<std::size_t>(y)];
    const Byte* t = ToRows[static_cast<std::size_t>(y)];
    for (Integer i = 0; i < k; ++i) {
      const auto x = static_cast<std::size_t>(LKTransitionRandom(Width)) * kTransitionPx;
      d[x] = t[x];
      d[x + 1] = t[x + 1];
      d[x + 2] = t[x + 2];
    }
  }
}

void TLKTransitionEffects::RandomBoxes(Integer s) {
  // The unit is the count of 8x8 cells, Width*Height/64, computed in 64 bits.
  const Integer k = RandomAdded(s, static_cast<double>((static_cast<Int64>(Width) * Height) / 64));
  const TLKRows frame{FrameRows.data(), Width, Height};
  const TLKRows to{ToRows.data(), Width, Height};
  for (Integer i = 0; i < k; ++i) {
    // Masking with ~7 aligns each box to the 8-pixel grid, so boxes land on whole cells.
    const Integer x = LKTransitionRandom(Width) & ~7;
    const Integer y = LKTransitionRandom(Height) & ~7;
    LKRowsCopy(frame, x, y, to, x, y, 8, 8);
  }
}

namespace {

// The centred rectangle of the centre wipes for d (0..1024).
TRect CenterRect(Integer d, Integer W, Integer H) {
  // With W 800, H 600 and d 512: x = 400 - 200 = 200, y = 300 - 150 = 150, and the rectangle is
  // 200,150 to 600,450. d = 0 gives an empty rectangle at the centre; d = 1024 gives the full
  // frame.
  const Integer x = W / 2 - Shr10(d, W / 2), y = H / 2 - Shr10(d, H / 2);
  return TRect{x, y, x + Shr10(d, W), y + Shr10(d, H)};
}

// Copies Src onto Dst (both of the frame's size) everywhere but the
// rectangle R inside the frame, which the caller draws over next.
void CopyAround(const TLKRows& Dst, const TLKRows& Src, const TRect& R) {
  const Integer w = Dst.Width, h = Dst.Height;
  // The rectangle is clamped into the frame, so none of the four bands (top, left, right, bottom)
  // has a negative size.
  const Integer top = std::clamp(R.Top, 0, h), bottom = std::clamp(R.Bottom, top, h);
  const Integer left = std::clamp(R.Left, 0, w), right = std::clamp(R.Right, left, w);
  LKRowsCopy(Dst, 0, 0, Src, 0, 0, w, top);
  LKRowsCopy(Dst, 0, top, Src, 0, top, left, bottom - top);
  LKRowsCopy(Dst, right, top, Src, right, top, w - right, bottom - top);
  LKRowsCopy(Dst, 0, bottom, Src, 0, bottom, w, h - bottom);
}

}  // namespace

// The to picture shows through a rectangle growing from the centre, drawn over the frame's earlier
// content.
void TLKTransitionEffects::Center1(Integer s) { Wipe(s, CenterRect(s, Width, Height)); }

void TLKTransitionEffects::Center2(Integer s) {
  const TLKRows frame{FrameRows.data(), Width, Height};
  // The from picture shrinks toward the centre. The to picture is drawn around it on every frame,
  // so no frame depends on the ones before it.
  const TRect r = CenterRect(1024 - s, Width, Height);
  CopyAround(frame, TLKRows{ToRows.data(), Width, Height}, r);
  LKRowsCopy(frame, r.Left, r.Top, TLKRows{FromRows.data(), Width, Height}, r.Left, r.Top, r.Width(), r.Height());
}

void TLKTransitionEffects::CenterZoom1(Integer s) {
  const TLKRows frame{FrameRows.data(), Width, Height};
  if (s == 0) LKRowsCopyAll(frame, TLKRows{FromRows.data(), Width, Height});
  // The whole to picture is scaled into the growing centre rectangle over the frame; step 0 first
  // restores the from picture.
  LKRowsStretch(frame, CenterRect(s, Width, Height), TLKRows{ToRows.data(), Width, Height},
                TRect{0, 0, Width, Height});
}

void TLKTransitionEffects::CenterZoom2(Integer s) {
  const TLKRows frame{FrameRows.data(), Width, Height};
  const TRect r = CenterRect(1024 - s, Width, Height);
  CopyAround(frame, TLKRows{ToRows.data(), Width, Height}, r);
  // The whole from picture is scaled down into the shrinking rectangle, with the to picture around
  // it.
  LKRowsStretch(frame, r, TLKRows{FromRows.data(), Width, Height}, TRect{0, 0, Width, Height});
}

void TLKTransitionEffects::PanZoom(Integer s) {
  // Draws a part of SourceImage, moved from StartRect toward EndRect, scaled onto the frame; an
  // absent or empty source draws nothing.
  if (SourceImage == nullptr || SourceImage->GetWidth() <= 0 || SourceImage->GetHeight() <= 0) return;
  // Moves linearly from a at s = 0 to b at s = 1024: with a = 100, b = 300 and s = 512, it gives
  // 100 - 512 * (-200/1024) = 200.
  const auto at = [s](Integer a, Integer b) {
    return LKTrunc(a - s * ((static_cast<double>(a) - b) / 1024));
  };
  Integer left = at(StartRect.Left, EndRect.Left), top = at(StartRect.Top, EndRect.Top);
  Integer w = at(StartRect.Right, EndRect.Right) - left, h = at(StartRect.Bottom, EndRect.Bottom) - top;
  bool clipped = false;
  // Clipping at the left or top also shrinks the width or height by the part cut off.
  if (left < 0) { w += left; left = 0; clipped = true; }
  if (w > SourceImage->GetWidth()) { w = SourceImage->GetWidth(); clipped = true; }
  if (top < 0) { h += top; top = 0; clipped = true; }
  if (h > SourceImage->GetHeight()) { h = SourceImage->GetHeight(); clipped = true; }
  // A rectangle reaching past the right or bottom edge is clipped there as
  // one reaching past the left or top is: the frame never shows what lies
  // outside the picture (or what the frame held before).
  if (Int64{left} + w > SourceImage->GetWidth()) { w = SourceImage->GetWidth() - left; clipped = true; }
  if (Int64{top} + h > SourceImage->GetHeight()) { h = SourceImage->GetHeight() - top; clipped = true; }
  Integer x = 0, y = 0, fw = Width, fh = Height;
  // An unclipped part is stretched over the whole frame and its aspect is not kept.
  if (clipped) {
    // The shown part fitted into the frame and centred, on the background.
    x = y = fw = fh = 0;
    if (w > 0 && h > 0) {
      // The scale is the smaller of Width/w and Height/h. A 400x100 part in an 800x600 frame gets
      // scale 2, giving 800x200 at x 0, y 200.
      const double scale = static_cast<double>(w) / Width > static_cast<double>(h) / Height
                               ? static_cast<double>(Width) / w
                               : static_cast<double>(Height) / h;
      fw = LKRound(w * scale);
      fh = LKRound(h * scale);
      x = LKTrunc(Width / 2.0 - fw / 2.0);
      y = LKTrunc(Height / 2.0 - fh / 2.0);
    }
    if (View != nullptr) {
      // The fitted part leaves bands uncovered, so the whole frame is first filled with the
      // background, or with zero bytes without a view.
      View->DrawBackgroundToCanvas(FrameBitmap->GetCanvas());
    } else {
      std::vector<Byte*> rows;
      LKRowsFill(LKRowsOf(FrameBitmap.get(), rows), TRect{0, 0, Width, Height}, 0, 0, 0);
    }
  }
  // An empty part leaves only the background, which a clipped frame has already drawn.
  if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0) return;
  SourceImage->RenderToTBitmapEx(FrameBitmap.get(), x, y, fw, fh, left, top, w, h, 255, rfNone, lklNormal);
}
