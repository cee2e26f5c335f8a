/*
 * Runs a scrolling grid of image thumbnails. Each entry (a TLKImageInfo in FEntries) holds a
 * stored picture in FImageList, an optional display copy in FDisplayCache, a file name or ID, and
 * top, bottom and info captions made when first asked for. Each list edit (insert, delete, move,
 * swap, sort) sets FLastOp and FLastOpIdx and calls CallBitmapChangeEvents, so attached components
 * can follow; the public forms then end in UpdateEx, which lays out the cells, clamps the scroll
 * origin and sets the scroll bars. The selected entry's picture can be lent out as
 * FSelectedBitmap, so list changes first wait for partner workers and carry the loan across with
 * TakeSelectedLoan and KeepSelectedLoan.
 */
#include "views/lumerakmview.h"

#include <algorithm>
#include <filesystem>

#include "core/lkbitmap.h"
#include "core/lkmath.h"
#include "io/lkfileformats.h"
#include "io/lkmultipage.h"
#include "io/lumerakio.h"
#include "io/lkmio.h"
#include "processing/lktransitions.h"
#include "processing/lumerakproc.h"
#include "views/lkmloader.h"
#include "platform/testhooks.h"
#include "platform/threads.h"

// ---------------------------------------------------------------------------
// Captions
// ---------------------------------------------------------------------------

TLKMText::TLKMText(TComponent* Owner, TLKMTextPos Position) : FOwner(Owner), FPosition(Position) {
  // The caption takes its background and base font from the owner only when the owner is a view;
  // otherwise both keep their defaults, and GetFont starts from a blank font.
  if (auto* view = dynamic_cast<TLumerakMView*>(Owner)) {
    FBackground = view->GetBackground();
    FBaseFont = view->CaptionFontNow();
  }
}

// Caption uses this form, so every caption of an entry starts from the background and the font
// snapshot that the entry got when it was inserted.
TLKMText::TLKMText(TComponent* Owner, TLKMTextPos Position, TColor Background, std::shared_ptr<const TFont> Font)
    : FBaseFont(std::move(Font)), FBackground(Background), FOwner(Owner), FPosition(Position) {}

TLKMText::~TLKMText() = default;

// Creates the caption's own font on the first call, copied from the shared base font when there is
// one. From then on the caption no longer follows the base font. FFont is written from a const
// method, so it must be a mutable member.
TFont* TLKMText::GetFont() const {
  if (!FFont) {
    FFont = std::make_unique<TFont>();
    if (FBaseFont) FFont->Assign(FBaseFont.get());
  }
  return FFont.get();
}

// Uses the caption's own font first, then the shared base font. Only when neither exists does it
// create an own font through GetFont, so reading a font for drawing never copies the base font.
const TFont* TLKMText::GetDrawFont() const {
  if (FFont) return FFont.get();
  if (FBaseFont) return FBaseFont.get();
  return GetFont();
}

// Setter shared by the caption's look properties: an unchanged value does nothing, and a changed
// one repaints the owning view when the owner is one.
template <class T>
void TLKMText::SetLook(T& Field, T Value) {
  if (Field == Value) return;
  Field = Value;
  if (auto* view = dynamic_cast<TLumerakMView*>(FOwner)) view->Invalidate();
}

void TLKMText::SetBackground(TColor Value) { SetLook(FBackground, Value); }
void TLKMText::SetBackgroundStyle(TBrushStyle Value) { SetLook(FBackgroundStyle, Value); }
void TLKMText::SetTruncSide(TLKMTruncSide Value) { SetLook(FTruncSide, Value); }

// Grows the view's gaps to fit the text. With a text 14 pixels high, a top caption raises
// FUpperGap to at least 16, and a bottom caption raises FBottomGap to 16, or to 18 in lkmsACD
// style. Gaps only grow here; a shorter caption never shrinks them. An empty text is measured as a
// sample string (see TextSize), so it still reserves a line.
void TLKMText::SetCaption(const String& Text) {
  if (auto* view = dynamic_cast<TLumerakMView*>(FOwner)) {
    const Integer h = view->TextSize(GetDrawFont(), Text).cy;
    const Integer a = h + 2;
    if (FPosition == lkmtpTop && view->FUpperGap < a) view->FUpperGap = a;
    if (FPosition == lkmtpBottom && view->FBottomGap < a)
      view->FBottomGap = view->Style == lkmsACD ? h + 4 : a;
  }
  FCaption = Text;
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

TLumerakMView::TLumerakMView(TComponent* AOwner)
    : TLKView(AOwner),
      FImageList(std::make_unique<TLKVirtualImageList>("ILIST")),
      FDisplayCache(std::make_unique<TLKVirtualImageList>("ICACHE")),
      FOwnIO(std::make_unique<TLumerakIO>()),
      FAlive(std::make_shared<bool>(true)),
      FBackBuffer(std::make_unique<TBitmap>()),
      FMeasure(std::make_unique<TBitmap>(1, 1, pf24bit)),
      FFont(std::make_unique<TFont>()),
      FWallPaper(std::make_unique<TPicture>()) {
  // Built in the body, after all the members above exist; the effects object is handed this view.
  FTransition = std::make_unique<TLKTransitionEffects>(this);
  // A new view gets a default size of 180 by 90 pixels and keeps its position.
  SetBounds(GetLeft(), GetTop(), 180, 90);
  // Caps how many stored pictures the image list keeps mapped at once; SetImageCacheSize and Clear
  // apply the same limit again.
  FImageList->SetMappedLimit(FImageCacheSize);
  // The loader's workers only queue; the posted call stores on this thread.
  std::weak_ptr<bool> alive = FAlive;
  // The callback keeps only a weak copy of FAlive. Once the destructor resets FAlive, a call that
  // arrives late finds it expired and returns without touching the view.
  FLoader = std::make_unique<TLKMLoader>([this, alive] {
    if (alive.expired()) return;
    ThreadFinish(nullptr);
  });
  // Stays in step with SetThreadPoolSize, which changes the loader's pool only for sizes above 0.
  FLoader->SetPoolSize(FThreadPoolSize);
}

TLumerakMView::~TLumerakMView() {
  // The attached components' workers finish, and the components let go of
  // the view, before any picture of it goes.
  TellPartnersOfEnd();
  // From here UpdateEx returns at once, and DeleteImageNU and DeleteSelectedImages no longer wait
  // for partners.
  FDestroying = true;
  FTransition.reset();
  // Giving back the lent picture writes it into the image list's file; a
  // file that cannot take it (a full disk, a file-size limit) must not end
  // the process from a destructor: nothing of it is read again.
  try {
    DeselectNU();
  } catch (...) {
  }
  // FAlive expires before the loader goes, so a completion still in flight returns instead of
  // calling ThreadFinish on a view being destroyed.
  FAlive.reset();
  // std::atomic_store resets FPost in one atomic step for any thread that reads it through the
  // atomic shared_ptr functions.
  std::atomic_store(&FPost, std::shared_ptr<TLKViewPost>());
  FLoader.reset();  // stops the reads and joins the workers
  FMIO.reset();
  FProc.reset();
  // The image lists go whole, their files unwritten, and the entries'
  // pictures with them.
  FSelectedBitmap = nullptr;
  FSelectedStored = nullptr;
  FSelectedEntry = nullptr;
  if (FImageList) FImageList->FreeBits();
  if (FDisplayCache) FDisplayCache->FreeBits();
  FEntries.clear();
  FOnDemandReaders.clear();
}

// Releases the entry's stored picture, following the share counts in DropStored, and its display
// copy. The entry object itself stays in FEntries.
void TLumerakMView::FreeEntry(TLKImageInfo* E) {
  DropStored(*E);
  DropDisplayCopy(*E);
}

void TLumerakMView::Clear() {
  // The selection's give-back lets the partners' workers finish first; the
  // list's changes below wait for any still holding it.
  StopPlaying();
  Deselect();
  ClearThreadsAndRequests();
  // Removes entries from the back one at a time. When a multi-IO component is attached, each
  // removal is reported as a delete (FLastOp 2) at the index the list now ends at. With 3 entries
  // the reports are 2, 1 and 0, so the component can drop its matching items in step.
  while (!FEntries.empty()) {
    FreeEntry(FEntries.back().get());
    FEntries.Take(FEntries.size() - 1);
    if (FMIO) {
      FLastOp = 2;
      FLastOpIdx = GetImageCount();
      CallBitmapChangeEvents();
    }
  }
  // The lists are replaced, not emptied. The new image list gets the current mapped limit again.
  FImageList = std::make_unique<TLKVirtualImageList>("ILIST");
  FImageList->SetMappedLimit(FImageCacheSize);
  // No stored picture is left, so the share counts go as well.
  FShared.clear();
  ClearOnDemandIOList();
  FDisplayCache = std::make_unique<TLKVirtualImageList>("ICACHE");
  // An empty grid scrolls from the origin.
  FViewX = FViewY = 0;
  Update();
}

// FLastOp is reset after every notification, so a change that does not set it reads as 0.
void TLumerakMView::CallBitmapChangeEvents() {
  TLKView::CallBitmapChangeEvents();
  FLastOp = 0;
}

// Created on the first request and attached to this view. It takes the view's current progress and
// finish handlers, and SetOnProgress and SetOnFinishWork keep them in step later.
TLumerakMIO* TLumerakMView::GetLumerakMIO() {
  if (!FMIO) {
    FMIO = std::make_unique<TLumerakMIO>();
    FMIO->SetAttachedMView(this);
    FMIO->OnProgress = GetOnProgress();
    FMIO->OnFinishWork = GetOnFinishWork();
  }
  return FMIO.get();
}

// Created on first use in the same way as the multi-IO component: attached to this view and given
// the view's current handlers.
TLumerakProc* TLumerakMView::GetLumerakProc() {
  if (!FProc) {
    FProc = std::make_unique<TLumerakProc>(nullptr);
    FProc->SetAttachedLumerak(this);
    FProc->OnProgress = GetOnProgress();
    FProc->OnFinishWork = GetOnFinishWork();
  }
  return FProc.get();
}

// Forwards the handler only to partners that already exist; partners created later pick it up when
// they are made.
void TLumerakMView::SetOnProgress(TLKProgressEvent Value) {
  TLKView::SetOnProgress(Value);
  if (FMIO) FMIO->OnProgress = Value;
  if (FProc) FProc->OnProgress = Value;
}

void TLumerakMView::SetOnFinishWork(TNotifyEvent Value) {
  TLKView::SetOnFinishWork(Value);
  if (FMIO) FMIO->OnFinishWork = Value;
  if (FProc) FProc->OnFinishWork = Value;
}

void TLumerakMView::SetBackGround(TColor Color) {
  TLKView::SetBackGround(Color);
  Update();
}

// Returns a shared snapshot of the view's font and copies it again only when FFont's generation
// counter has moved. For example, if the snapshot was made at generation 5 and the font is still
// at 5, the same pointer comes back. After a change to 6, the next call builds a new copy, while
// entries already inserted keep the snapshot they got.
std::shared_ptr<const TFont> TLumerakMView::CaptionFontNow() const {
  if (!FCaptionFont || FCaptionFontGeneration != FFont->Generation()) {
    auto copy = std::make_shared<TFont>();
    copy->Assign(FFont.get());
    FCaptionFont = std::move(copy);
    FCaptionFontGeneration = FFont->Generation();
  }
  return FCaptionFont;
}

// Measures on a 1x1 off-screen bitmap, so no window is needed. An empty text is measured as "Xy",
// so an empty caption still has the height of one line.
TSize TLumerakMView::TextSize(const TFont* Font, const String& Text) {
  TCanvas* c = FMeasure->GetCanvas();
  c->GetFont()->Assign(Font);
  return c->TextExtent(Text.empty() ? String("Xy") : Text);
}

// ---------------------------------------------------------------------------
// Update, layout and scrolling
// ---------------------------------------------------------------------------

TLKMGridParams TLumerakMView::GetGridParams() {
  // Gathers the inputs that layout, hit testing and the scroll limits share. Single is true only
  // in mdSingle display mode.
  TLKMGridParams p;
  p.ThumbWidth = FThumbWidth;
  p.ThumbHeight = FThumbHeight;
  p.HorizBorder = FHorizBorder;
  p.VertBorder = FVertBorder;
  p.GridWidth = FGridWidth;
  p.Single = FDisplayMode == mdSingle;
  p.ClientWidth = GetClientWidth();
  p.ClientHeight = GetClientHeight();
  return p;
}

void TLumerakMView::UpdateCoords() {
  // LKMLayout fills FCells, one cell per entry, and returns the grid's extent. The cell positions
  // are copied into the entries, where drawing and the position getters read them.
  FExtent = LKMLayout(GetGridParams(), GetImageCount(), FCells);
  for (Integer i = 0; i < GetImageCount(); ++i) {
    TLKImageInfo& e = *FEntries[static_cast<size_t>(i)];
    const TLKMCell& c = FCells[static_cast<size_t>(i)];
    e.X = c.X;
    e.Y = c.Y;
    e.Row = c.Row;
    e.Column = c.Column;
  }
}

void TLumerakMView::UpdateEx(bool ClearCacheToo) {
  TestHooks::WidgetCall("TLumerakMView::UpdateEx");
  // Refuses re-entry. Setting a scroll bar below can resize the client area, and WM_SIZE calls
  // UpdateEx again. A paint lock or a view being destroyed also skips the whole update.
  if (FPaintLock > 0 || FUpdating || FDestroying) return;
  FUpdating = true;
  if (ClearCacheToo) ClearCache();
  UpdateCoords();
  // Showing or hiding a scroll bar changes the client size, and with it the layout and the scroll
  // limits. The loop repeats until the client size holds still, for at most 9 passes. For example,
  // when a vertical bar appears the client narrows, the grid may lose a column and grow taller,
  // and the next pass sets the bars again from the new extent.
  for (int pass = 0; pass < 9; ++pass) {
    const Integer cw = GetClientWidth(), ch = GetClientHeight();
    Integer mx = 0, my = 0;
    GetMaxViewXY(mx, my);
    // Pulls the origin back inside the new limits, for example after entries were deleted or the
    // window grew.
    const Integer vx = std::min(FViewX, mx), vy = std::min(FViewY, my);
    if (vx != FViewX || vy != FViewY) {
      FViewX = vx;
      FViewY = vy;
      // Reports the forced scroll. ViewChange passes it on only while FUserAction is set.
      ViewChange(0);
    }
    try {
      SetupScrollBars(mx, my);
    } catch (...) {
      // A scroll bar that cannot be set leaves the layout as it is.
    }
    if (cw == GetClientWidth() && ch == GetClientHeight()) break;
    UpdateCoords();
  }
  // Attached components are told of the relayout before the repaint is requested.
  CallBitmapChangeEvents();
  FUpdating = false;
  Invalidate();
}

// Does nothing until the control has a parent window. The horizontal bar is set only for
// ssHorizontal or ssBoth, and the vertical bar only for ssVertical or ssBoth.
void TLumerakMView::SetupScrollBars(Integer MaxX, Integer MaxY) {
  if (!HasParentWindow()) return;
  const Integer cw = GetClientWidth(), ch = GetClientHeight();
  auto setup = [&](Integer Bar, Integer Max, Integer Client, Integer Pos, double& Scale) {
    // When there is nothing to scroll, the bar is hidden, or shown disabled when
    // ScrollBarsAlwaysVisible is set. Scale then keeps its previous value.
    if (Max <= 0) {
      if (ScrollBarsAlwaysVisible) {
        EnableScrollBar(Bar, false);
        ShowScrollBar(Bar, true);
      } else {
        ShowScrollBar(Bar, false);
      }
      return;
    }
    // The bars always run over 0..65535 with a scale, so grids taller than
    // 65535 pixels scroll smoothly.
    Scale = (static_cast<double>(Client) + Max - 1) / 65536.0;
    // With a client of 500 pixels and Max 1000, Scale is 1499/65536, about 0.0229. The page
    // becomes about 21860 units, and a pixel offset of 500 maps to position 21860.
    SetScrollRange(Bar, 0, 65535, false);
    SetScrollPage(Bar, LKTruncClamp(Client / Scale), false);
    SetScrollPos(Bar, LKTruncClamp(Pos / Scale), false);
    EnableScrollBar(Bar, true);
    ShowScrollBar(Bar, true);
  };
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) setup(SB_HORZ, MaxX, cw, FViewX, FHScale);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) setup(SB_VERT, MaxY, ch, FViewY, FVScale);
}

// Hides the bars the new style leaves out. UpdateEx then sets up the bars the style keeps.
void TLumerakMView::SetScrollBars(TScrollStyle V) {
  FScrollBars = V;
  if (HasParentWindow()) {
    if (V != ssHorizontal && V != ssBoth) ShowScrollBar(SB_HORZ, false);
    if (V != ssVertical && V != ssBoth) ShowScrollBar(SB_VERT, false);
  }
  UpdateEx(false);
}

// Turning flat bars on resets both ranges to 0..65535 and hides both bars until SetupScrollBars
// shows the ones that are needed. Turning them off only uninitializes them.
void TLumerakMView::SetFlatScrollBars(bool V) {
  if (V == FFlatScrollBars) return;
  FFlatScrollBars = V;
  if (!V) {
    UninitializeFlatSB();
    return;
  }
  if (HasParentWindow()) {
    SetScrollRange(SB_HORZ, 0, 65535, false);
    SetScrollRange(SB_VERT, 0, 65535, false);
  }
  InitializeFlatSB();
  if (HasParentWindow()) {
    ShowScrollBar(SB_HORZ, false);
    ShowScrollBar(SB_VERT, false);
  }
}

void TLumerakMView::SetWallPaper(TPicture* Value) {
  FWallPaper->Assign(Value);
  Update();
}

void TLumerakMView::SetWallPaperStyle(TLKWallPaperStyle Value) { SetLook(WallPaperStyle, Value); }

// Repaints only when one of the four settings changes. The radius is compared exactly, as a
// double.
void TLumerakMView::SetSoftShadow(bool Enabled, double Radius, Integer OffsetX, Integer OffsetY) {
  if (Enabled == SoftShadowEnabled && Radius == SoftShadowRadius && OffsetX == SoftShadowOffsetX &&
      OffsetY == SoftShadowOffsetY)
    return;
  SoftShadowEnabled = Enabled;
  SoftShadowRadius = Radius;
  SoftShadowOffsetX = OffsetX;
  SoftShadowOffsetY = OffsetY;
  Update();
}

// The largest origin that still shows the grid's far edge, derived from the extent of the last
// layout.
void TLumerakMView::GetMaxViewXY(Integer& X, Integer& Y) {
  const TPoint m = LKMMaxView(GetGridParams(), FExtent);
  X = m.X;
  Y = m.Y;
}

Integer TLumerakMView::GetMaximumViewX() {
  Integer x, y;
  GetMaxViewXY(x, y);
  return x;
}

Integer TLumerakMView::GetMaximumViewY() {
  Integer x, y;
  GetMaxViewXY(x, y);
  return y;
}

// The new origin is clamped to 0..maximum, and the bar's thumb is moved to the pixel offset
// divided by the scale SetupScrollBars last set. The early return compares the unclamped value, so
// asking again for a value past the maximum clamps again.
void TLumerakMView::SetViewX(Integer V) {
  if (V == FViewX) return;
  FViewX = std::clamp<Integer>(V, 0, GetMaximumViewX());
  Invalidate();
  if (HasParentWindow() && (FScrollBars == ssHorizontal || FScrollBars == ssBoth))
    SetScrollPos(SB_HORZ, LKTruncClamp(FViewX / FHScale), true);
}

void TLumerakMView::SetViewY(Integer V) {
  if (V == FViewY) return;
  FViewY = std::clamp<Integer>(V, 0, GetMaximumViewY());
  Invalidate();
  if (HasParentWindow() && (FScrollBars == ssVertical || FScrollBars == ssBoth))
    SetScrollPos(SB_VERT, LKTruncClamp(FViewY / FVScale), true);
}

// Clamps both axes against one reading of the limits, repaints once, and moves each bar the style
// shows.
void TLumerakMView::SetViewXY(Integer X, Integer Y) {
  if (X == FViewX && Y == FViewY) return;
  Integer mx, my;
  GetMaxViewXY(mx, my);
  FViewX = std::clamp<Integer>(X, 0, mx);
  FViewY = std::clamp<Integer>(Y, 0, my);
  Invalidate();
  if (HasParentWindow()) {
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) SetScrollPos(SB_HORZ, LKTruncClamp(FViewX / FHScale), true);
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) SetScrollPos(SB_VERT, LKTruncClamp(FViewY / FVScale), true);
  }
}

// Only changes made by the user, marked by FUserAction, reach OnViewChange; scrolling done by code
// stays silent.
void TLumerakMView::ViewChange(Integer Change) {
  if (FUserAction && OnViewChange) OnViewChange(this, Change);
}

// A line step defaults to one cell plus its border, and a page step to the client size, unless the
// scroll-bar params give their own value (anything but -1). Thumb positions arrive in bar units
// and are multiplied by the scale to get pixels, so with scale 0.0229 a thumb at 21860 lands near
// pixel 500. SetViewX and SetViewY clamp the result, so a line up at 0 stays at 0.
void TLumerakMView::DoScrollMessage(bool Horz, Word Code, Integer Pos) {
  const TLKScrollBarParams& p = Horz ? HScrollBarParams : VScrollBarParams;
  const Integer line = p.LineScrollStep != -1 ? p.LineScrollStep : Horz ? FThumbWidth + FHorizBorder : FThumbHeight + FVertBorder;
  const Integer page = p.PageScrollStep != -1 ? p.PageScrollStep : Horz ? GetClientWidth() : GetClientHeight();
  const double scale = Horz ? FHScale : FVScale;
  Integer v = Horz ? FViewX : FViewY;
  switch (Code) {
    case SB_LINEUP: v -= line; break;
    case SB_LINEDOWN: v += line; break;
    case SB_PAGEUP: v -= page; break;
    case SB_PAGEDOWN: v += page; break;
    case SB_THUMBTRACK:
      // Without thumb tracking, dragging does not scroll; the view moves only on SB_THUMBPOSITION,
      // when the thumb is released.
      if (!p.ThumbTracking) return;
      v = LKTruncClamp(Pos * scale);
      break;
    case SB_THUMBPOSITION: v = LKTruncClamp(Pos * scale); break;
    case SB_TOP: v = 0; break;
    case SB_BOTTOM: v = Horz ? GetMaximumViewX() : GetMaximumViewY(); break;
    default: break;
  }
  if (Horz)
    SetViewX(v);
  else
    SetViewY(v);
  ViewChange(0);
}

void TLumerakMView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      TLKView::WndProc(Message);
      // The position comes from the 16-bit high word, which the 0..65535 bar range fits.
      DoScrollMessage(Message.Msg == WM_HSCROLL, LOWORD(Message.WParam), HIWORD(Message.WParam));
      return;
    case WM_MOUSEWHEEL: {
      TLKView::WndProc(Message);
      // Only the sign of the wheel delta counts: each message moves exactly one row, however large
      // the delta is.
      const auto delta = static_cast<int16_t>(HIWORD(Message.WParam));
      const bool saved = FUserAction;
      // The wheel counts as a user action, so ViewChange reaches OnViewChange; the previous flag
      // is restored afterwards.
      FUserAction = true;
      const Integer row = FThumbHeight + FVertBorder;
      SetViewY(FViewY + (delta > 0 ? -row : row));
      ViewChange(0);
      FUserAction = saved;
      return;
    }
    case WM_SIZE:
      TLKView::WndProc(Message);
      UpdateEx(false);
      return;
    case WM_ERASEBKGND:
      // The background is not erased here; returning 0 reports that no erasing was done.
      Message.Result = 0;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TLKView::WndProc(Message);
      Invalidate();
      return;
    case WM_LBUTTONDBLCLK:
      // The flag is set before the base handling, so handlers run from it can tell that this is a
      // double click.
      FDblClick = true;
      TLKView::WndProc(Message);
      return;
    case CM_WANTSPECIALKEY: {
      TLKView::WndProc(Message);
      const Word key = static_cast<Word>(Message.WParam);
      // Keys 33 to 40 are the virtual-key codes for Page Up, Page Down, End, Home and the four
      // arrows. Claiming them sends them to the view instead of letting the form use them for
      // navigation.
      if (key >= 33 && key <= 40) Message.Result = 1;
      return;
    }
    case LKM_UPDATE:
      // Results of the loader arrive as posted calls; an update message
      // from a worker repaints.
      TLKView::WndProc(Message);
      return;
    default:
      TLKView::WndProc(Message);
  }
}

// Hit test against the cells of the last layout, shifted by the scroll origin.
Integer TLumerakMView::ImageAtPos(Integer X, Integer Y) {
  return LKMImageAtPos(GetGridParams(), FCells, X, Y, FViewX, FViewY);
}

// Row-major index: with 5 columns, row 2, column 3 is 13. The result is not checked against the
// image count.
Integer TLumerakMView::ImageAtGridPos(Integer Row, Integer Col) { return Col + Row * LKMColumns(GetGridParams()); }

// The index a drop at this point would insert at, from the current layout and scroll origin.
Integer TLumerakMView::InsertingPoint(Integer X, Integer Y) {
  return LKMInsertingPoint(GetGridParams(), GetImageCount(), X, Y, FViewX, FViewY);
}

// Returns 0 when no part of the cell is inside the client area, 2 when all of it is, and 1
// otherwise. A 100-wide thumb at X 450, with origin 0 and client width 500, has x2 = 549, so it is
// partly visible (1).
Integer TLumerakMView::GetImageVisibility(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return 0;
  const Integer cw = GetClientWidth(), ch = GetClientHeight();
  const Integer x1 = e->X - FViewX, y1 = e->Y - FViewY, x2 = x1 + FThumbWidth - 1, y2 = y1 + FThumbHeight - 1;
  if (x2 < 0 || y2 < 0 || x1 > cw - 1 || y1 > ch - 1) return 0;
  if (x1 >= 0 && y1 >= 0 && x2 <= cw - 1 && y2 <= ch - 1) return 2;
  return 1;
}

bool TLumerakMView::IsVisible(Integer Idx) {
  const TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr && CellVisible(*e);
}

// Unlike GetImageVisibility, this tests against the control's whole width and height, not its
// client area.
bool TLumerakMView::CellVisible(const TLKImageInfo& E) {
  const Integer x1 = E.X - FViewX, y1 = E.Y - FViewY;
  return x1 + FThumbWidth - 1 >= 0 && y1 + FThumbHeight - 1 >= 0 && x1 <= GetWidth() - 1 && y1 <= GetHeight() - 1;
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void TLumerakMView::SetThumbWidth(Integer V) {
  // Sizes below 1 become 1, so cell and scroll-step arithmetic never works with zero-sized cells.
  FThumbWidth = std::max<Integer>(V, 1);
  Update();
}

void TLumerakMView::SetThumbHeight(Integer V) {
  FThumbHeight = std::max<Integer>(V, 1);
  Update();
}

// Only grows the gaps, in the same way as TLKMText::SetCaption.
void TLumerakMView::RaiseGaps(Integer Upper, Integer Bottom) {
  FUpperGap = std::max(FUpperGap, Upper);
  FBottomGap = std::max(FBottomGap, Bottom);
}

// While the view is playing, the mode is only stored in FSavedDisplayMode, and the current mode
// stays in place.
void TLumerakMView::SetDisplayMode(TLKMDisplayMode V) {
  if (FPlaying) {
    FSavedDisplayMode = V;
    return;
  }
  FDisplayMode = V;
  Update();
}

// At least 1, and it applies to the current image list at once.
void TLumerakMView::SetImageCacheSize(Integer V) {
  FImageCacheSize = std::max<Integer>(V, 1);
  FImageList->SetMappedLimit(FImageCacheSize);
}

// A size of 0 is kept as the setting but is not passed on, so the loader keeps the pool it has.
void TLumerakMView::SetThreadPoolSize(Integer V) {
  FThreadPoolSize = std::max<Integer>(V, 0);
  if (FThreadPoolSize > 0) FLoader->SetPoolSize(FThreadPoolSize);
}

// With 4 workers, perReader is 16. Thumbnails of 100x80 take 24000 bytes each, and 16 MiB holds
// 699 of them, so the limit is 699. With a pool size of 0 the size counts as 1, giving at least 4.
Integer TLumerakMView::LoadResultsLimit() const {
  // At least a few results per reader, so the readers do not wait for this
  // thread while it keeps up; cells stored as thumbnails, up to 16 MiB of
  // them.
  const Integer perReader = 4 * std::max<Integer>(FThreadPoolSize, 1);
  if (StoreType != lktThumb) return perReader;
  const Int64 cell = Int64{std::max<Integer>(FThumbWidth, 1)} * std::max<Integer>(FThumbHeight, 1) * 3;
  return static_cast<Integer>(std::max<Int64>(perReader, (Int64{16} << 20) / cell));
}

// Turning caching off empties the cache and lays out again; turning it on changes nothing until
// the next paint.
void TLumerakMView::SetEnableImageCaching(bool V) {
  FEnableImageCaching = V;
  if (!V) {
    ClearCache();
    Update();
  }
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

TLKImageInfo* TLumerakMView::Entry(Integer Idx) const {
  // Returns null for any index out of range and takes no hold; HeldEntry is the form that waits.
  return Idx >= 0 && Idx < GetImageCount() ? FEntries[static_cast<size_t>(Idx)].get() : nullptr;
}

// Waits for partners only when another thread holds the list; entering it afterwards may still
// wait.
void TLumerakMView::EnterList() {
  // As the view's other waits, the partners are asked to finish first.
  if (FEntries.Held().HeldByOther()) FinishPartnerWork();
  FEntries.Enter();
}

// The job takes the list's hold, and also the selected entry's hold when Picture is the lent
// selected bitmap.
void TLumerakMView::TakeEntryHolds(TLKHoldJob& Job, const TLKBitmap* Picture) {
  Job.Take(&FEntries.Held());
  if (Picture != nullptr && Picture == FSelectedBitmap && FSelectedEntry != nullptr) Job.Take(&FSelectedEntry->Held);
}

TLKImageInfo* TLumerakMView::HeldEntry(Integer Idx) const {
  // What the workers posted, made at the end of the wait, may have moved
  // the entries: the index is read again until the entry under it is free.
  for (TLKImageInfo* e = Entry(Idx);;) {
    if (e == nullptr) return nullptr;
    // Entering may wait. The index is then read again, and the loop ends only when the same entry
    // is still under it, or with null when the index has fallen out of range.
    e->Held.Enter();
    TLKImageInfo* now = Entry(Idx);
    if (now == e) return e;
    e = now;
  }
}

// Keys come from FNextKey, which increases with each insertion, so a key stays with its entry
// across moves and sorts. The search is linear and returns -1 when no entry has the key.
Integer TLumerakMView::IndexOfKey(Int64 Key) const {
  for (Integer i = 0; i < GetImageCount(); ++i)
    if (FEntries[static_cast<size_t>(i)]->Key == Key) return i;
  return -1;
}

// Removes the entry's scaled display copy from the cache, so the next paint has to build it again.
void TLumerakMView::DropDisplayCopy(TLKImageInfo& E) {
  if (E.DisplayCopy == nullptr) return;
  FDisplayCache->Delete(E.DisplayCopy);
  E.DisplayCopy = nullptr;
}

// FShared counts the extra users of a stored picture beyond the first, adding one per ShareImage.
// A picture with no count is deleted from the list; otherwise its count drops, and the record is
// erased at zero, leaving the picture to its last holder. For example, A stores a picture and B
// shares it (count 1). Dropping either one erases the record, and dropping the other then deletes
// the picture.
void TLumerakMView::DropStored(TLKImageInfo& E) {
  if (E.Stored == nullptr) return;
  // Another entry sharing the lent picture leaves the loan alone; an
  // attached component's worker may still use the lent bitmap.
  if (FSelectedBitmap != nullptr && FSelectedEntry == &E) {
    // The loan is given back only when this entry holds it, and only after partner work ends.
    FinishPartnerWork();
    GiveBackSelected(false);
  }
  const auto shared = FShared.find(E.Stored);
  if (shared == FShared.end()) {
    FImageList->Delete(E.Stored);
  } else if (--shared->second == 0) {
    FShared.erase(shared);
  }
  E.Stored = nullptr;
}

// Takes the entry's hold, as every per-index getter here does through HeldEntry.
bool TLumerakMView::HasStoredImage(Integer Idx) const {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr && e->Stored != nullptr;
}

bool TLumerakMView::HasDisplayCopy(Integer Idx) const {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr && e->DisplayCopy != nullptr;
}

void TLumerakMView::StopPlaying() {
  if (FPlaying) SetPlaying(false);
}

// Inserts a blank entry without selecting it. The new entry gets the view's background for its
// cell and captions, the current caption-font snapshot, and a fresh key. A negative index, or one
// at or past the end, appends.
void TLumerakMView::InsertImageEx(Integer Idx) {
  // The index is read once no worker holds the list.
  EnterList();
  StopPlaying();
  auto e = std::make_unique<TLKImageInfo>();
  e->Owner = this;
  e->BackColor = GetBackground();
  e->CaptionBackground = GetBackground();
  e->CaptionFont = CaptionFontNow();
  e->Key = FNextKey++;
  Integer at = Idx;
  if (Idx >= 0 && Idx < GetImageCount()) {
    FEntries.Insert(static_cast<size_t>(Idx), std::move(e));
    // Indexes after the insertion point move on by one.
    if (FSelected >= Idx) ++FSelected;
    // Multi-selection indexes shift the same way: {1, 4} with an insert at 2 becomes {1, 5}.
    for (Integer& m : FMultiSel)
      if (m >= Idx) ++m;
  } else {
    FEntries.PushBack(std::move(e));
    at = GetImageCount() - 1;
  }
  // FLastOp 1 reports an insertion at FLastOpIdx.
  FLastOp = 1;
  FLastOpIdx = at;
  CallBitmapChangeEvents();
  UpdateEx(false);
}

// After the insert the count has grown by one. With 3 entries and an insert at 5, the count is 4
// and the new last entry, 3, is selected; an insert at 1 selects 1.
void TLumerakMView::InsertImage(Integer Idx) {
  EnterList();
  StopPlaying();
  InsertImageEx(Idx);
  const Integer at = Idx >= 0 && Idx < GetImageCount() - 1 ? Idx : GetImageCount() - 1;
  SetSelectedItemNU(at);
  UpdateEx(false);
}

// Returns the index of the new last entry, which is also selected.
Integer TLumerakMView::AppendImage() {
  InsertImage(GetImageCount());
  return GetImageCount() - 1;
}

// Appends a picture of the given size and format with every row zeroed.
Integer TLumerakMView::AppendImage2(Integer Width, Integer Height, TLKPixelFormat PixelFormat) {
  const Integer idx = AppendImage();
  TLKBitmap b(Width, Height, PixelFormat);
  // A blank picture: its rows read zero, never what the memory held before.
  b.ClearUnwrittenRows(0, b.GetHeight());
  SetLKBitmap(idx, &b);
  return idx;
}

bool TLumerakMView::DeleteImageNU(Integer Idx) {
  // The selection's give-back below waits for a worker on the lent bitmap,
  // and what that worker posted may change the entries: the entry and the
  // index are read after that wait, never before it.
  if (FSelectedBitmap != nullptr && !FDestroying) FinishPartnerWork();
  EnterList();
  if (Idx < 0 || Idx >= GetImageCount()) return false;
  StopPlaying();
  const Integer s = FSelected;
  TLKImageInfo* e = Entry(Idx);
  // Deleting another entry leaves the selected one's lent bitmap alone.
  TSelectedLoan loan = TakeSelectedLoan(e);
  DeselectNU();
  FreeEntry(e);
  FEntries.Take(static_cast<size_t>(Idx));
  // The selection follows its picture. Deleting below it moves it down by one. Deleting the
  // selected entry keeps the index, so the next entry becomes selected, or the new last one when
  // the last entry was deleted. With 5 entries and selection 4, deleting 4 selects 3; deleting 1
  // while 3 is selected selects 2.
  if (s >= 0) {
    Integer sel;
    if (Idx != s || Idx < GetImageCount())
      sel = Idx < s ? s - 1 : s;
    else
      sel = GetImageCount() - 1;
    SetSelectedItemNU(sel);
  }
  // Hands the loan taken before the delete back, once the selection is set again.
  KeepSelectedLoan(std::move(loan));
  // FLastOp 2 reports a deletion at FLastOpIdx.
  FLastOp = 2;
  FLastOpIdx = Idx;
  CallBitmapChangeEvents();
  return true;
}

void TLumerakMView::DeleteImage(Integer Idx) {
  if (DeleteImageNU(Idx)) UpdateEx(false);
}

// Uses the multi-selection only when EnableMultiSelect is set. Indexes are sorted, duplicates are
// removed, and deletion runs from the highest down, so the lower indexes stay valid: {4, 1, 4}
// becomes {1, 4}, and 4 goes first.
void TLumerakMView::DeleteSelectedImages() {
  // The selection is read after the wait its first delete makes.
  if (FSelectedBitmap != nullptr && !FDestroying) FinishPartnerWork();
  EnterList();
  std::vector<Integer> list;
  if (EnableMultiSelect) list = FMultiSel;
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  // Each delete skips the relayout; a single UpdateEx follows.
  for (auto it = list.rbegin(); it != list.rend(); ++it) DeleteImageNU(*it);
  UpdateEx(false);
}

// Destination is an index into the list after the entry is taken out, and any value at or past the
// shortened count appends. With 5 entries, moving 1 to 4 leaves 4 entries after the take, so the
// entry goes to the end, at index 4.
void TLumerakMView::MoveImage(Integer Idx, Integer Destination) {
  EnterList();
  if (Idx < 0 || Idx >= GetImageCount() || Destination < 0 || Idx == Destination) return;
  StopPlaying();
  const Integer s = FSelected;
  TSelectedLoan loan = TakeSelectedLoan();
  DeselectNU();
  auto e = FEntries.Take(static_cast<size_t>(Idx));
  const bool toEnd = Destination >= GetImageCount() + 1 || Destination >= GetImageCount();
  if (toEnd)
    FEntries.PushBack(std::move(e));
  else
    FEntries.Insert(static_cast<size_t>(Destination), std::move(e));
  FLastOp = 3;
  FLastOpIdx = Idx;
  FLastOpP1 = Destination;
  CallBitmapChangeEvents();
  // A selected entry moved past the end leaves nothing selected.
  SetSelectedItemNU(s == Idx ? Destination : s);
  KeepSelectedLoan(std::move(loan));
  UpdateEx(false);
}

// Exchanges two entries and reports it as FLastOp 4 with both indexes, without a relayout. Sort
// calls it once per exchange.
void TLumerakMView::SwapImages(Integer Idx1, Integer Idx2) {
  FEntries.Swap(static_cast<size_t>(Idx1), static_cast<size_t>(Idx2));
  FLastOp = 4;
  FLastOpIdx = Idx1;
  FLastOpP1 = Idx2;
  CallBitmapChangeEvents();
}

// Compare gets two current indexes and returns above zero when the first belongs after the second.
void TLumerakMView::Sort(const TLKLumerakMViewSortCompare& Compare) {
  EnterList();
  if (FEntries.empty()) return;
  StopPlaying();
  const Integer s = FSelected;
  TSelectedLoan loan = TakeSelectedLoan();
  DeselectNU();
  // An exchange sort through SwapImages, so every exchange reaches the
  // attached components; insertion order keeps it stable.
  const Integer n = GetImageCount();
  // Each entry moves left while its neighbour compares greater. Keys 3, 1, 2: i = 1 swaps to 1, 3,
  // 2, and i = 2 swaps once to 1, 2, 3.
  for (Integer i = 1; i < n; ++i)
    for (Integer j = i; j > 0 && Compare(j - 1, j) > 0; --j) SwapImages(j - 1, j);
  // The selection index is restored as it was, so after sorting it may point at a different
  // picture.
  SetSelectedItemNU(s);
  KeepSelectedLoan(std::move(loan));
  UpdateEx(false);
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

void TLumerakMView::SetLKBitmapEx(Integer Idx, TLKBitmap* Bitmap) {
  // Stores a picture for the entry without a relayout. In thumbnail store mode the picture is
  // reduced to fit the thumbnail box first, while the original size is always recorded. An index
  // with no entry stores nothing, but the change events still fire when it equals a valid
  // selection.
  if (Bitmap == nullptr) return;
  TLKImageInfo* e = Entry(Idx);
  if (e != nullptr) {
    DropStored(*e);
    DropDisplayCopy(*e);
    std::unique_ptr<TLKBitmap> reduced;
    if (StoreType == lktThumb) {
      // This writes into the caller's bitmap, and only for 24-bit RGB pictures with alpha that
      // LKMReduces says will be reduced.
      if (Bitmap->GetHasAlphaChannel() && Bitmap->GetPixelFormat() == lk24RGB &&
          LKMReduces(Bitmap, FThumbWidth, FThumbHeight, EnableResamplingOnMinor)) {
        // Fully transparent pixels of a picture that is resampled turn grey
        // first so they do not bleed black; one kept as it is keeps them.
        TLKBitmap* a = Bitmap->GetAlphaChannel();
        for (Integer y = 0; y < Bitmap->GetHeight(); ++y)
          for (Integer x = 0; x < Bitmap->GetWidth(); ++x)
            if (a->GetPixels_lk8(x, y) == 0) Bitmap->SetPixels_lk24RGB(x, y, TRGB{128, 128, 128});
      }
      reduced = LKMReduce(Bitmap, FThumbWidth, FThumbHeight, EnableResamplingOnMinor, StoreResampleFilter);
    }
    // Stores the reduced copy when one was made, and the picture as given otherwise.
    e->Stored = FImageList->AddLKBitmap(reduced ? reduced.get() : Bitmap);
    FImageList->SetImageOriginalWidth(e->Stored, Bitmap->GetWidth());
    FImageList->SetImageOriginalHeight(e->Stored, Bitmap->GetHeight());
  }
  if (Idx == FSelected && Idx >= 0) {
    CallBitmapChangeEvents();
  }
}

// Public form: stores the picture, then lays out and repaints.
void TLumerakMView::SetLKBitmap(Integer Idx, TLKBitmap* Bitmap) {
  if (Bitmap == nullptr) return;
  SetLKBitmapEx(Idx, Bitmap);
  if (TLKImageInfo* e = Entry(Idx)) DropDisplayCopy(*e);
  UpdateEx(false);
}

// The class-library bitmap is copied into a temporary TLKBitmap, and that copy is what gets
// stored.
void TLumerakMView::SetImageEx(Integer Idx, TBitmap* Bitmap) {
  if (Bitmap == nullptr) return;
  TLKBitmap b;
  b.CopyFromTBitmap(Bitmap);
  SetLKBitmapEx(Idx, &b);
}

void TLumerakMView::SetImage(Integer Idx, TBitmap* Bitmap) {
  SetImageEx(Idx, Bitmap);
  if (TLKImageInfo* e = Entry(Idx)) DropDisplayCopy(*e);
  UpdateEx(false);
}

// Stores only the inclusive rectangle X1..X2, Y1..Y2, with the corners clamped into the picture;
// the original size recorded is the whole bitmap's. In a 200x100 bitmap, X1 150 and X2 250 clamp
// to 150..199, so a part 50 wide is stored. Reversed corners leave the part empty, and the empty
// part is still stored.
void TLumerakMView::SetImageRect(Integer Idx, TBitmap* Bitmap, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  TLKImageInfo* e = Entry(Idx);
  if (e == nullptr || Bitmap == nullptr) return;
  TLKBitmap whole;
  whole.CopyFromTBitmap(Bitmap);
  const Integer w = whole.GetWidth(), h = whole.GetHeight();
  X1 = std::clamp<Integer>(X1, 0, std::max<Integer>(w - 1, 0));
  X2 = std::clamp<Integer>(X2, 0, std::max<Integer>(w - 1, 0));
  Y1 = std::clamp<Integer>(Y1, 0, std::max<Integer>(h - 1, 0));
  Y2 = std::clamp<Integer>(Y2, 0, std::max<Integer>(h - 1, 0));
  DropStored(*e);
  DropDisplayCopy(*e);
  TLKBitmap part;
  if (w > 0 && h > 0 && X2 >= X1 && Y2 >= Y1) {
    part.Allocate(X2 - X1 + 1, Y2 - Y1 + 1, whole.GetPixelFormat());
    whole.CopyRectTo(&part, X1, Y1, 0, 0, part.GetWidth(), part.GetHeight());
  }
  e->Stored = FImageList->AddLKBitmap(&part);
  FImageList->SetImageOriginalWidth(e->Stored, w);
  FImageList->SetImageOriginalHeight(e->Stored, h);
  if (Idx == FSelected) {
    CallBitmapChangeEvents();
  }
  UpdateEx(false);
}

// Copy on write: an entry whose stored picture is shared gets its own copy, with the same original
// size, before its pixels are handed out. DropStored then lowers the share count and leaves the
// original to the other entries.
void TLumerakMView::OwnStored(TLKImageInfo& E) {
  if (E.Stored == nullptr || FShared.count(E.Stored) == 0) return;
  TLKBitmap copy;
  FImageList->CopyToLKBitmap(E.Stored, &copy);
  const Integer w = FImageList->GetImageOriginalWidth(E.Stored), h = FImageList->GetImageOriginalHeight(E.Stored);
  TLKVirtualImageInfo* own = FImageList->AddLKBitmap(&copy);
  FImageList->SetImageOriginalWidth(own, w);
  FImageList->SetImageOriginalHeight(own, h);
  DropStored(E);
  E.Stored = own;
}

// Makes entry Idx use From's stored picture instead of a copy, adding one to its share count;
// Idx's own picture and display copy are dropped first. Sharing with itself, or with a picture it
// already uses, does nothing and succeeds. A missing entry, or a From with no picture, fails.
bool TLumerakMView::ShareImage(Integer Idx, Integer From) {
  TLKImageInfo* e = Entry(Idx);
  TLKImageInfo* from = Entry(From);
  if (e == nullptr || from == nullptr || from->Stored == nullptr) return false;
  if (e == from || e->Stored == from->Stored) return true;
  DropStored(*e);
  DropDisplayCopy(*e);
  e->Stored = from->Stored;
  ++FShared[e->Stored];
  if (Idx == FSelected) {
    CallBitmapChangeEvents();
  }
  return true;
}

// Uses at(), so an index out of range throws instead of returning null. Partners are waited for
// only on the main thread. The picture is loaded if none is stored and made unshared, so writes to
// the returned bitmap reach only this entry.
TLKBitmap* TLumerakMView::GetTLKBitmap(Integer Idx) {
  TLKImageInfo* e = FEntries.at(static_cast<size_t>(Idx)).get();
  // The selected entry's picture may be the one an attached component's
  // worker loads into: it is lent once that worker has finished.
  if (FSelectedBitmap != nullptr && e->Stored != nullptr && e->Stored == FSelectedStored && IsMainThread())
    FinishPartnerWork();
  if (e->Stored == nullptr) ObtainImageNow(Idx);
  OwnStored(*e);
  return e->Stored != nullptr ? FImageList->GetBitmap(e->Stored) : nullptr;
}

// Ends an access opened by GetTLKBitmap or GetBitmap. The display copy is dropped, so one built
// from the earlier pixels is not reused.
void TLumerakMView::ReleaseBitmap(Integer Idx) {
  TLKImageInfo* e = FEntries.at(static_cast<size_t>(Idx)).get();
  if (e->Stored == nullptr) return;
  FImageList->ReleaseBitmapByImage(e->Stored, true);
  DropDisplayCopy(*e);
}

namespace {
// The class-library form of a lent bitmap. 16-bit grey has none that keeps
// it (it would be held, and given back, as 8 bits): it raises as the
// formats the form cannot hold do.
TBitmap* ClassLibraryForm(TLKBitmap* B) {
  if (B->GetPixelFormat() == lk16g) throw Exception("lk16g pixel format has no class-library form that keeps it");
  return B->GetVclBitmap();
}
}  // namespace

// If the conversion throws, the picture GetTLKBitmap fetched is released (passing false) before
// the exception is rethrown.
TBitmap* TLumerakMView::GetBitmap(Integer Idx) {
  TLKBitmap* b = GetTLKBitmap(Idx);
  if (b == nullptr) return nullptr;
  try {
    return ClassLibraryForm(b);
  } catch (...) {
    FImageList->ReleaseBitmapByImage(FEntries[static_cast<size_t>(Idx)]->Stored, false);
    throw;
  }
}

// Copies instead of lending, so a shared picture stays shared. Unlike GetTLKBitmap, it waits for
// partners on any thread.
void TLumerakMView::CopyToLKBitmap(Integer Idx, TLKBitmap* Bitmap) {
  TLKImageInfo* e = FEntries.at(static_cast<size_t>(Idx)).get();
  // The copy of the lent picture is made once no attached component's
  // worker loads into it any more.
  if (FSelectedBitmap != nullptr && e->Stored != nullptr && e->Stored == FSelectedStored) FinishPartnerWork();
  if (e->Stored == nullptr) ObtainImageNow(Idx);
  if (e->Stored != nullptr) FImageList->CopyToLKBitmap(e->Stored, Bitmap);
}

// Lends the selected entry's picture and keeps it lent in FSelectedBitmap across calls.
// FSelectedStored and FSelectedEntry record where it came from, so DropStored, DeleteImageNU and
// later calls can tell whether the loan still matches. Returns null when nothing is selected.
TLKBitmap* TLumerakMView::GetLKBitmap() {
  // The selection's picture is handed out once no attached component's
  // worker loads into it or saves from it any more.
  if (FSelectedBitmap != nullptr && IsMainThread()) FinishPartnerWork();
  TLKImageInfo* e = Entry(FSelected);
  // Another entry came under the selected index (SwapImages).
  if (FSelectedBitmap != nullptr && FSelectedEntry != e) GiveBackSelected(true);
  if (e == nullptr) return nullptr;
  // No loan is open: the picture is loaded if needed, made unshared, and then lent.
  if (FSelectedBitmap == nullptr) {
    if (e->Stored == nullptr) ObtainImageNow(FSelected);
    OwnStored(*e);
    if (e->Stored != nullptr) FSelectedBitmap = FImageList->GetBitmap(e->Stored);
    if (FSelectedBitmap != nullptr) {
      FSelectedStored = e->Stored;
      FSelectedEntry = e;
    }
  }
  return FSelectedBitmap;
}

TBitmap* TLumerakMView::GetFBitmap() {
  TLKBitmap* b = GetLKBitmap();
  if (b == nullptr) return nullptr;
  // The lent bitmap's own class-library form, which shares its pixels; a
  // format none can hold or keep (CMYK, 48-bit, Lab, float, 16-bit grey)
  // stays as it is.
  try {
    return ClassLibraryForm(b);
  } catch (...) {
    // Null means only that no class-library form exists; the bitmap stays lent through
    // GetLKBitmap.
    return nullptr;
  }
}

// The bit count is passed before the count, the order the image list takes.
void TLumerakMView::PrepareSpaceFor(Integer Width, Integer Height, Integer Count, Integer BitCount) {
  FImageList->PrepareSpaceFor(Width, Height, BitCount, Count);
}

// Only in thumbnail store mode do pictures get reduced into a box, the thumbnail size; otherwise
// it returns false and leaves the outputs as they were.
bool TLumerakMView::GetStoredPictureBox(Integer& Width, Integer& Height) const {
  if (StoreType != lktThumb) return false;
  Width = FThumbWidth;
  Height = FThumbHeight;
  return true;
}

// Size of the stored picture, which in thumbnail mode is the reduced one. Returns 0 for a missing
// entry or one with nothing stored.
Integer TLumerakMView::GetImageWidth(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr && e->Stored != nullptr ? FImageList->GetImageWidth(e->Stored) : 0;
}

Integer TLumerakMView::GetImageHeight(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr && e->Stored != nullptr ? FImageList->GetImageHeight(e->Stored) : 0;
}

// Falls back to the display copy's recorded size when nothing is stored.
Integer TLumerakMView::GetImageOriginalWidth(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return 0;
  if (e->Stored) return FImageList->GetImageOriginalWidth(e->Stored);
  return e->DisplayCopy ? FDisplayCache->GetImageOriginalWidth(e->DisplayCopy) : 0;
}

Integer TLumerakMView::GetImageOriginalHeight(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return 0;
  if (e->Stored) return FImageList->GetImageOriginalHeight(e->Stored);
  return e->DisplayCopy ? FDisplayCache->GetImageOriginalHeight(e->DisplayCopy) : 0;
}

// Only a stored picture carries a size; with nothing stored, the value is dropped.
void TLumerakMView::SetImageOriginalWidth(Integer Idx, Integer Value) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e != nullptr && e->Stored != nullptr) FImageList->SetImageOriginalWidth(e->Stored, Value);
}

void TLumerakMView::SetImageOriginalHeight(Integer Idx, Integer Value) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e != nullptr && e->Stored != nullptr) FImageList->SetImageOriginalHeight(e->Stored, Value);
}

// Falls back to the display copy's bit count, as the original-size getters do.
Integer TLumerakMView::GetImageBitCount(Integer Idx) {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return 0;
  if (e->Stored) return FImageList->GetImageBitCount(e->Stored);
  return e->DisplayCopy ? FDisplayCache->GetImageBitCount(e->DisplayCopy) : 0;
}

// Returns an empty string when the entry was identified by ID instead of by name.
String TLumerakMView::GetImageFileName(Integer Idx) const {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr && e->HasFileName ? e->FileName : String();
}

// A file name and an ID exclude each other: setting the name sets ID to -1, and SetImageID clears
// the name.
void TLumerakMView::SetImageFileName(Integer Idx, const String& Name) {
  if (TLKImageInfo* e = HeldEntry(Idx)) {
    e->FileName = Name;
    e->HasFileName = true;
    e->ID = -1;
  }
}

Integer TLumerakMView::GetImageID(Integer Idx) const {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr ? e->ID : -1;
}

void TLumerakMView::SetImageID(Integer Idx, Integer ID) {
  if (TLKImageInfo* e = HeldEntry(Idx)) {
    e->ID = ID;
    e->FileName.clear();
    e->HasFileName = false;
  }
}

// An index out of range reads as colour 0.
TColor TLumerakMView::GetImageBackground(Integer Idx) const {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr ? e->BackColor : 0;
}

void TLumerakMView::SetImageBackground(Integer Idx, TColor Value) {
  if (TLKImageInfo* e = HeldEntry(Idx)) e->BackColor = Value;
}

Integer TLumerakMView::GetImageDelayTime(Integer Idx) const {
  TLKImageInfo* e = HeldEntry(Idx);
  return e != nullptr ? e->Delay : 0;
}

void TLumerakMView::SetImageDelayTime(Integer Idx, Integer Value) {
  if (TLKImageInfo* e = HeldEntry(Idx)) e->Delay = Value;
}

Integer TLumerakMView::GetImageX(Integer Idx) const {
  const TLKImageInfo* e = HeldEntry(Idx);
  return e ? e->X : 0;
}
Integer TLumerakMView::GetImageY(Integer Idx) const {
  const TLKImageInfo* e = HeldEntry(Idx);
  return e ? e->Y : 0;
}
Integer TLumerakMView::GetImageRow(Integer Idx) const {
  const TLKImageInfo* e = HeldEntry(Idx);
  return e ? e->Row : 0;
}
Integer TLumerakMView::GetImageCol(Integer Idx) const {
  const TLKImageInfo* e = HeldEntry(Idx);
  return e ? e->Column : 0;
}
// Creates the caption on the first request, using the background and font snapshot the entry got
// at insertion, so later changes to the view's font do not reach it. The const_cast lets the const
// getters create the caption.
TLKMText* TLumerakMView::Caption(Integer Idx, TLKMTextPos Position) const {
  TLKImageInfo* e = HeldEntry(Idx);
  if (e == nullptr) return nullptr;
  std::unique_ptr<TLKMText>& t = Position == lkmtpTop ? e->TopText : Position == lkmtpBottom ? e->BottomText : e->InfoText;
  if (!t)
    t = std::make_unique<TLKMText>(const_cast<TLumerakMView*>(this), Position, e->CaptionBackground, e->CaptionFont);
  return t.get();
}
TLKMText* TLumerakMView::GetImageTopText(Integer Idx) const { return Caption(Idx, lkmtpTop); }
TLKMText* TLumerakMView::GetImageBottomText(Integer Idx) const { return Caption(Idx, lkmtpBottom); }
TLKMText* TLumerakMView::GetImageInfoText(Integer Idx) const { return Caption(Idx, lkmtpInfo); }
// The image rectangle is stored on the entry; out of range it is empty.
TRect TLumerakMView::GetImageRect(Integer Idx) const {
  const TLKImageInfo* e = HeldEntry(Idx);
  return e ? e->ImageRect : TRect{};
}

// ---------------------------------------------------------------------------
// Filling
// ---------------------------------------------------------------------------

void TLumerakMView::FillFromDirectory(const String& Directory, Integer Limit) {
  namespace fs = std::filesystem;
  // Lists the regular files of Directory whose names IsKnownFormat accepts. An iteration error
  // ends the listing without an error, and an entry whose type cannot be read is skipped.
  std::vector<String> names;
  std::error_code ec;
  for (fs::directory_iterator it(Directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    const String name = it->path().filename().string();
    if (IsKnownFormat(name)) names.push_back(name);
  }
  // Listing order is the file system's; a browser shows names in order.
  std::sort(names.begin(), names.end());
  // With paint locked, each AppendImage's UpdateEx returns at once instead of laying out the grid
  // again.
  LockPaint();
  Integer added = 0;
  String dir = Directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  for (const String& name : names) {
    // A negative Limit means no limit, and 0 adds nothing.
    if (Limit >= 0 && added >= Limit) break;
    const Integer idx = AppendImage();
    // Only the name is recorded; no picture is read here.
    SetImageFileName(idx, dir + name);
    // The bottom caption shows the bare file name and raises FBottomGap to fit it.
    GetImageBottomText(idx)->SetCaption(name);
    ++added;
  }
  UnLockPaint();
}

// Replaces the list with one entry per frame, each named with the file name, "::" and the frame
// index, such as "clip.avi::0" and "clip.avi::1"; no frame is read here.
void TLumerakMView::LoadFromFileOnDemand(const String& FileName) {
  Clear();
  Integer n = LKMGetFileFramesCount(FileName);
  // A file that is there but yields no frame (a video no installed decoder
  // reads, a damaged one) still gets a cell: reading its frame fails and
  // the cell shows the placeholder, as a broken picture's does.
  std::error_code ec;
  if (n <= 0 && !FileName.empty() && std::filesystem::is_regular_file(FileName, ec)) n = 1;
  LockPaint();
  for (Integer i = 0; i < n; ++i) {
    // InsertImageEx leaves the selection alone, so filling selects nothing.
    InsertImageEx(i);
    SetImageFileName(i, FileName + "::" + std::to_string(i));
  }
  UnLockPaint();
}
