// Painting the thumbnail view: the paint pass (which also asks for the
// images it needs), one cell, and playing the entries as frames.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/lkbitmap.h"
#include "core/lkcolorspace.h"
#include "core/lkmath.h"
#include "processing/lkcorners.h"
#include "core/lkfilterresample.h"
#include "processing/lkshadows.h"
#include "processing/lktransitions.h"
#include "views/lkmloader.h"
#include "views/lumerakmview.h"

void TLumerakMView::Paint() {
  const Integer cw = GetClientWidth(), ch = GetClientHeight();
  if (FPaintLock > 0 || cw <= 0 || ch <= 0) return;
  // Results that arrived since the last paint are stored first (those of
  // cells off the screen only as far as a short budget allows).
  TakeDueImages();
  // The back buffer is made again whenever the client size or its pixel format differs, so each
  // pass draws into a 24-bit bitmap exactly the window's size and the window gets the finished
  // picture in one Draw.
  if (FBackBuffer->GetWidth() != cw || FBackBuffer->GetHeight() != ch || FBackBuffer->GetPixelFormat() != pf24bit) {
    FBackBuffer = std::make_unique<TBitmap>(cw, ch, pf24bit);
  }
  try {
    PaintTo(FBackBuffer.get());
  } catch (...) {
    // A failed pass leaves the window as it was.
  }
  GetCanvas()->Draw(0, 0, FBackBuffer.get());
}

// The bitmap's own size sets the area that is painted. This lets RunFrameTransition pass the
// transition's cell-sized bitmaps as well as the window's back buffer.
void TLumerakMView::PaintTo(TBitmap* Bitmap) {
  const Integer cw = Bitmap->GetWidth(), ch = Bitmap->GetHeight();
  LKDrawBackground(false, Bitmap->GetCanvas(), Bitmap, BackgroundStyle, GetBackground(), 0, 0, cw, ch, 0, 0, cw, ch,
                   ChessboardSize, ChessboardBrushStyle, GradientEndColor, FWallPaper.get(), WallPaperStyle);
  // remembered holds FAllDisplayed as it was before the pass, and becomes false when this pass had
  // to obtain an image. OnAllDisplayed then fires only when the view goes from not all displayed
  // to all displayed.
  bool remembered = false;
  Integer first = -1, last = -1;
  // A pass starts again after each entry it deleted: at most once per entry
  // the list had when it began.
  const Integer passes = 1 + GetImageCount();
  for (Integer restart = 0; restart < passes; ++restart) {
    const Integer count = GetImageCount();
    // Single mode draws only one entry, the current frame; grid mode walks every entry.
    const Integer n = FDisplayMode == mdSingle && count > 0 ? 1 : count;
    Integer start = 0;
    // While playing or in single mode the walk starts at the current frame. The frame is first
    // clamped into 0..count-1, and to 0 for an empty list.
    if (FPlaying || FDisplayMode == mdSingle) {
      FCurrentFrame = std::clamp<Integer>(FCurrentFrame, 0, std::max<Integer>(count - 1, 0));
      start = FCurrentFrame;
    }
    remembered = FAllDisplayed;
    FAllDisplayed = true;
    first = -1;
    last = count - 1;
    bool restarted = false;
    // The index wraps to 0 after the last entry. For example, count 5 and start 3 visit 3, 4, 0,
    // 1, 2. Otherwise start is 0 and the order is plain.
    for (Integer k = 0, i = start; k < n; ++k, i = i + 1 < count ? i + 1 : 0) {
      // Progress is the share of entries walked so far. For example, n 4 and k 1 give 25. It is
      // reported only when more than one entry is drawn.
      if (OnDrawProgress && n > 1) OnDrawProgress(this, static_cast<Integer>(k * 100.0 / n), i);
      TLKImageInfo& e = *FEntries[static_cast<size_t>(i)];
      if (CellVisible(e)) {
        // first is the first visible entry met. last starts at count - 1 and drops to the entry
        // before the first hidden one that follows a visible run.
        if (first == -1) first = i;
        // The paint never waits: an entry a worker holds is drawn once the
        // workers are done (PartnersIdle).
        if (e.Stored == nullptr && e.DisplayCopy == nullptr && e.Held.HeldByOther()) {
          FRepaintOwed = true;
        } else if (e.Stored == nullptr && e.DisplayCopy == nullptr) {
          remembered = false;
          bool ok = true;
          // The selected entry, or any entry when there is no thread pool, is read at once. Others
          // are queued to a worker, and if queueing fails they are read at once too.
          if (i == FSelected || FThreadPoolSize == 0 || !ObtainImageThreaded(i)) ok = ObtainImageNow(i);
          if (!ok && RemoveCorrupted && FEntries.Held().HeldByOther()) {
            // Nor does it change a list a worker holds: the entry is read,
            // and goes, again then.
            DropStored(e);
            FRepaintOwed = true;
          } else if (!ok && RemoveCorrupted) {
            // Deleting shifts every later index and changes the count, so the walk cannot go on.
            // The pass is begun again from the top with the new list.
            DeleteImageNU(i);
            restarted = true;
            break;
          }
        }
        // The selection look is drawn only in grid mode and only when VisibleSelection is on.
        const bool selected =
            (i == FSelected || (EnableMultiSelect && IsSelected(i))) && VisibleSelection && FDisplayMode == mdGrid;
        // An entry that still has no picture, for example one just queued to a worker, keeps the
        // view from counting as all displayed.
        if (e.Stored == nullptr && e.DisplayCopy == nullptr) FAllDisplayed = false;
        DrawCell(Bitmap, e, i, selected);
      } else if (first != -1 && last == count - 1) {
        last = i - 1;
      }
    }
    if (!restarted) break;
  }
  // first stays -1 when no cell is visible; then no look-ahead is asked and no request is dropped.
  if (first >= 0) {
    RequestLookAhead(last);
    // Requests that scrolled away are dropped and their reads stopped. A
    // large folder queues many: their entries are found through a table
    // made on the first look-up.
    std::unordered_map<Int64, Integer> indexes;
    // A queued request is kept only while its entry still exists and is either on the screen or in
    // the look-ahead range. A key not found in the table, because its entry is gone, is dropped.
    FLoader->Retain([this, &indexes](Int64 key) {
      if (indexes.empty())
        for (Integer i = 0; i < GetImageCount(); ++i) indexes.emplace(FEntries[static_cast<size_t>(i)]->Key, i);
      const auto found = indexes.find(key);
      const Integer idx = found == indexes.end() ? -1 : found->second;
      return idx >= 0 && (CellVisible(*FEntries[static_cast<size_t>(idx)]) || IsLookAhead(idx));
    });
    ReleaseFarImages(first, last);
  }
  // A last report of 100 closes the progress in grid mode, mirroring the per-entry reports above.
  if (OnDrawProgress && GetImageCount() > 1 && FDisplayMode != mdSingle) OnDrawProgress(this, 100, 0);
  if (FAllDisplayed && !remembered && OnAllDisplayed) OnAllDisplayed(this);
}

namespace {

// Draws one caption at (X, Y) after setting up the canvas for it.
void SetupCaption(TCanvas* C, TLKMText* T, bool HighlightColours) {
  // The canvas font is taken from the caption. With highlight colours the text gets the highlight
  // text colour, and the brush gets the highlight colour only when the caption's background is not
  // clear.
  C->GetFont()->Assign(T->GetDrawFont());
  C->GetBrush()->SetStyle(T->GetBackgroundStyle());
  if (HighlightColours) {
    C->GetFont()->SetColor(clHighlightText);
    if (T->GetBackgroundStyle() != bsClear) C->GetBrush()->SetColor(clHighlight);
  } else if (T->GetBackgroundStyle() != bsClear) {
    C->GetBrush()->SetColor(T->GetBackground());
  }
}

void FillSolid(TCanvas* C, TColor Colour, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  // Empty or inverted rectangles are skipped, so callers may pass margins of zero width or height.
  if (X2 <= X1 || Y2 <= Y1) return;
  C->GetBrush()->SetStyle(bsSolid);
  C->GetBrush()->SetColor(Colour);
  C->FillRect(TRect{X1, Y1, X2, Y2});
}

// The whole source is scaled into W×H at (X, Y). The alpha channel is used only when asked for and
// the source has one.
void RenderInto(TLKBitmap* Source, TBitmap* Dest, Integer X, Integer Y, Integer W, Integer H, bool Alpha,
                TResampleFilter Filter) {
  void** rows = nullptr;
  Integer* cols = nullptr;
  Integer* rowIdx = nullptr;
  Source->RenderToTBitmap(Dest, rows, cols, rowIdx, nullptr, X, Y, W, H, 0, 0, Source->GetWidth(),
                          Source->GetHeight(), Alpha && Source->GetHasAlphaChannel(), false, 255, Filter, true,
                          lklNormal);
}

}  // namespace

void TLumerakMView::DrawImage(TBitmap* Bitmap, TLKImageInfo& Info, Integer Idx, bool Selected) {
  // HeldEntry is called for the index before the cell is drawn exactly as DrawCell does.
  HeldEntry(Idx);
  DrawCell(Bitmap, Info, Idx, Selected);
}

void TLumerakMView::DrawCell(TBitmap* Bitmap, TLKImageInfo& Info, Integer Idx, bool Selected) {
  TCanvas* c = Bitmap->GetCanvas();
  // Without text the gaps set by the user are used instead of the ones computed for captions.
  const Integer upper = ShowText ? FUpperGap : FUserUpperGap;
  const Integer bottom = ShowText ? FBottomGap : FUserBottomGap;
  // The cell's position in the bitmap is the entry's position in the whole view minus the scroll
  // offset.
  Integer x = Info.X - FViewX, y = Info.Y - FViewY, w = FThumbWidth, h = FThumbHeight;
  if (OnBeforeImageDraw) OnBeforeImageDraw(this, Idx, x, y, c);
  // The frame covers the whole cell, and the picture area shrinks to the frame's inner rectangle.
  // For example, a 120×100 cell with inner {8,8,112,92} leaves 104×84 at x+8, y+8.
  if (FPresetFrame) {
    TLKBitmap* frame = Idx == FSelected ? FPresetFrameSelected.get() : FPresetFrame.get();
    RenderInto(frame, Bitmap, x, y, w, h, true, rfNone);
    w = FPresetInner.Right - FPresetInner.Left;
    h = FPresetInner.Bottom - FPresetInner.Top;
    x += FPresetInner.Left;
    y += FPresetInner.Top;
  }
  // The handler may shrink the rectangle it gets. Its offsets move the picture area the same way
  // as the preset frame's.
  if (OnBeforeImageDrawEx) {
    TRect r{0, 0, w, h};
    OnBeforeImageDrawEx(this, Idx, x, y, Bitmap, r);
    w = r.Right - r.Left;
    h = r.Bottom - r.Top;
    x += r.Left;
    y += r.Top;
  }
  // Captions are made when first asked for: a missing one is empty.
  const bool infoShown = ShowText && Info.InfoText && !Info.InfoText->GetCaption().empty();
  const Integer ih = infoShown ? TextSize(Info.InfoText->GetDrawFont(), Info.InfoText->GetCaption()).cy : 0;
  // ah is the height left for the picture. For example, h 100, upper 4, bottom 20 and an info line
  // of 14 leave 62.
  const Integer ah = h - bottom - upper - ih;
  const TColor cc = Selected && SelectionStyle == lkssACD ? clHighlight
                    : DrawImageBackground                ? Info.BackColor
                                                         : ThumbnailsBackground;
  if (FillThumbnail)
    LKDrawBackground(false, c, Bitmap, ThumbnailsBackgroundStyle, cc, x, y, w, h, x, y, x + w, y + h, ChessboardSize,
                     ChessboardBrushStyle, GradientEndColor, nullptr, lkwoNormal);
  // With no picture drawn, fw and fh stay 0, which turns off the margins, the inner border and the
  // 3D picture frame below.
  Integer fw = 0, fh = 0, dx = x, dy = y + upper;
  // An attached component's worker may be loading into the selected
  // entry's lent picture or saving from it: that picture is drawn once the
  // workers are done (PartnersIdle), not read under them.
  const bool inUse = FSelectedBitmap != nullptr && Info.Stored == FSelectedStored && PartnersBusy();
  if (inUse) FRepaintOwed = true;
  // With no display copy, the picture is scaled from the stored image on every paint, or once when
  // caching keeps the result.
  if (!inUse && Info.DisplayCopy == nullptr && Info.Stored != nullptr) {
    TLKBitmap src;
    FImageList->CopyToLKBitmap(Info.Stored, &src);
    const Integer sw = src.GetWidth(), sh = src.GetHeight();
    // ImageRect starts as the whole fitted picture. It is the rectangle the inner border is drawn
    // around, relative to (dx, dy).
    const TLKMFit fit = LKMFitInCell(sw, sh, w, ah, EnableResamplingOnMinor);
    fw = fit.Width;
    fh = fit.Height;
    dx = fit.OffsetX + x;
    dy = fit.OffsetY + y + upper;
    Info.ImageRect = TRect{0, 0, fw, fh};
    if (sw >= 1 && sh >= 1 && fw >= 1 && fh >= 1) {
      TLKBitmap display;
      // A 1-bit image that is shrunk is widened to 24-bit and scaled with the fast linear filter,
      // not the display filter.
      const bool oneBitReduced = src.GetPixelFormat() == lk1g && (fw < sw || fh < sh);
      if (fw == sw && fh == sh) {
        display.Assign(&src);
      } else {
        display.Allocate(fw, fh, oneBitReduced ? lk24RGB : src.GetPixelFormat());
        _LKResampleLKBitmap(&src, &display, oneBitReduced ? rfFastLinear : DisplayResampleFilter);
      }
      if (RoundRadiusDivisor > 0) {
        // The radius comes from the cell, not the picture. For example, a 120×100 cell and divisor
        // 10 give a radius of 10.
        const Integer r = std::min(w, h) / RoundRadiusDivisor;
        _LKRoundImage(&display, r, r, {}, nullptr);
      }
      // The shadow makes the bitmap larger, which is then scaled back to fw×fh, so the picture
      // shrinks inside it. ImageRect follows it. For example, fw 100 and sW 120 give sx 0.833 and
      // ox 10, so left is 8 and right is trunc(110×0.833)+1 = 92.
      if (SoftShadowEnabled) {
        TLKBitmap shadowed;
        shadowed.Assign(&display);
        shadowed.SetPixelFormat(lk24RGB);
        _LKAddSoftShadow(&shadowed, SoftShadowRadius, SoftShadowOffsetX, SoftShadowOffsetY, true, TRGB{0, 0, 0}, {},
                         nullptr);
        const Integer sW = shadowed.GetWidth(), sH = shadowed.GetHeight();
        display.Allocate(fw, fh, lk24RGB);
        _LKResampleLKBitmap(&shadowed, &display, rfTriangle);
        const double sx = static_cast<double>(fw) / sW, sy = static_cast<double>(fh) / sH;
        const Integer ox = (sW - fw) / 2, oy = (sH - fh) / 2;
        Info.ImageRect = TRect{LKTruncClamp(ox * sx), LKTruncClamp(oy * sy), LKTruncClamp((fw + ox) * sx) + 1,
                               LKTruncClamp((fh + oy) * sy) + 1};
      }
      RenderInto(&display, Bitmap, dx, dy, fw, fh, EnableAlphaChannel, rfNone);
      // With caching, the finished picture is kept with the stored image's original size, and
      // later paints take the cached branch without scaling again.
      if (FEnableImageCaching) {
        Info.DisplayCopy = FDisplayCache->AddLKBitmap(&display);
        FDisplayCache->SetImageOriginalWidth(Info.DisplayCopy, FImageList->GetImageOriginalWidth(Info.Stored));
        FDisplayCache->SetImageOriginalHeight(Info.DisplayCopy, FImageList->GetImageOriginalHeight(Info.Stored));
      }
    }
  } else if (Info.DisplayCopy != nullptr) {
    TLKBitmap display;
    FDisplayCache->CopyToLKBitmap(Info.DisplayCopy, &display);
    fw = display.GetWidth();
    fh = display.GetHeight();
    // A cached copy is centred in the picture area. For example, w 120 and fw 100 give dx = x +
    // 10.
    dx = std::abs(w - fw) / 2 + x;
    dy = std::abs(ah - fh) / 2 + y + upper;
    if (fw > 0 && fh > 0) RenderInto(&display, Bitmap, dx, dy, fw, fh, EnableAlphaChannel, rfNone);
  }
  if (Info.Stored != nullptr || Info.DisplayCopy != nullptr) {
    if (ThumbnailsInternalBorder) {
      c->GetPen()->SetColor(ThumbnailsInternalBorderColor);
      c->GetPen()->SetWidth(1);
      c->GetBrush()->SetStyle(bsClear);
      c->Rectangle(dx + Info.ImageRect.Left, dy + Info.ImageRect.Top, dx + Info.ImageRect.Right,
                   dy + Info.ImageRect.Bottom);
    }
    // The four strips around the picture, left, right, above and below it, get the cell colour.
    if (FillThumbnail) {
      FillSolid(c, cc, x, y, dx, y + h);
      FillSolid(c, cc, dx + fw, y, x + w, y + h);
      FillSolid(c, cc, dx, y, dx + fw, dy);
      FillSolid(c, cc, dx, dy + fh, dx + fw, y + h);
    }
  }
  // u is the height kept for the bottom caption; the ACD frame around the cell stops above it.
  Integer u = 0;
  if (ShowText) {
    const bool hl = Selected && SelectionStyle == lkssACD;
    auto width = [&](const String& s) { return c->TextWidth(s); };
    TLKMText* top = Info.TopText.get();
    if (top && !top->GetCaption().empty()) {
      SetupCaption(c, top, hl);
      // The caption is cut to the cell width using the canvas font that SetupCaption just set, so
      // measured and drawn widths agree.
      const String t = LKMTruncateCaption(top->GetCaption(), w, top->GetTruncSide(), width);
      const Integer tw = c->TextWidth(t);
      if (Style == lkmsFlat && top->GetBackgroundStyle() != bsSolid) c->FillRect(TRect{x, y, x + w, y + c->TextHeight(t)});
      c->TextOut(x + (w - tw) / 2, y, t);
    }
    TLKMText* info = Info.InfoText.get();
    if (info && !info->GetCaption().empty()) {
      SetupCaption(c, info, hl);
      const String t = LKMTruncateCaption(info->GetCaption(), w, info->GetTruncSide(), width);
      const Integer tw = c->TextWidth(t);
      if (Style == lkmsFlat && info->GetBackgroundStyle() == bsSolid)
        c->FillRect(TRect{x, y + h - bottom - ih, x + w, y + h - bottom});
      c->TextOut(x + (w - tw) / 2, y + h - bottom - ih, t);
    }
    TLKMText* bt = Info.BottomText.get();
    if (bt && !bt->GetCaption().empty()) {
      SetupCaption(c, bt, hl);
      const String t = LKMTruncateCaption(bt->GetCaption(), w, bt->GetTruncSide(), width);
      const Integer tw = c->TextWidth(t);
      const Integer bh = c->TextHeight(t);
      if (bt->GetBackgroundStyle() == bsSolid) c->FillRect(TRect{x, y + h - bh - 1, x + w, y + h});
      // The bottom caption is centred with one pixel kept free on each side and sits one pixel
      // above the cell's bottom edge.
      c->TextOut(x + (w - tw - 2) / 2 + 1, y + h - bh - 1, t);
      u = bh + 3;
    }
  }
  if (Style == lkmsACD) {
    if (fw > 0 && fh > 0) LKDraw3DRect(c, dx, dy, dx + fw - 1, dy + fh - 1, RGB(128, 128, 128), clWhite);
    if (upper + bottom > 0 || infoShown) LKDraw3DRect(c, x, y, x + w - 1, y + h - u - 1, clWhite, clBlack);
    if (ShowText && Info.BottomText && !Info.BottomText->GetCaption().empty())
      LKDraw3DRect(c, x, y + h - u + 2, x + w - 1, y + h - 1, RGB(128, 128, 128), clWhite);
  }
  if (OnImageDraw) OnImageDraw(this, Idx, x, y, c);
  c->GetBrush()->SetStyle(bsClear);
  c->GetPen()->SetWidth(1);
  c->GetPen()->SetStyle(psSolid);
  // Border lines lie outside the cell, line i being i pixels out. They are rounded with the same
  // radius as the picture when one is set.
  if (ThumbnailsBorderWidth > 0) {
    c->GetPen()->SetColor(ThumbnailsBorderColor);
    const Integer r = RoundRadiusDivisor > 0 ? std::min(w, h) / RoundRadiusDivisor : 0;
    for (Integer i = 1; i <= ThumbnailsBorderWidth; ++i) {
      if (r > 0)
        c->RoundRect(x - i, y - i, x + w + i, y + h + i, r, r);
      else
        c->Rectangle(x - i, y - i, x + w + i, y + h + i);
    }
  }
  // The selection rectangles are left out when the ACD style, the Ex handler or a preset frame
  // shows the selection. Their width depends on whether the view has the focus.
  if (Selected && SelectionStyle != lkssACD && !OnBeforeImageDrawEx && !FPresetFrame) {
    c->GetPen()->SetColor(SelectionColor);
    const Integer sw = Focused() ? SelectionWidth : SelectionWidthNoFocus;
    for (Integer i = 1; i <= sw; ++i) c->Rectangle(x - i, y - i, x + w + i, y + h + i);
  }
}

// ---------------------------------------------------------------------------
// Playing
// ---------------------------------------------------------------------------

void TLumerakMView::SetPlaying(bool Value) {
  if (Value == FPlaying) return;
  if (Value) {
    // The mode and the selection are saved so that stopping can bring them back. FPlayShown -1
    // makes the first frame appear without a transition.
    FSavedDisplayMode = FDisplayMode;
    FSavedSelected = FSelected;
    DeselectNU();
    FPlayShown = -1;
  }
  FPlaying = Value;
  // PlayFrame runs for both directions: on start it shows the first frame, and on stop it only
  // turns the timer off.
  PlayFrame();
  if (!FPlaying) {
    if (FPlayTimer) FPlayTimer->SetEnabled(false);
    if (FTransition->Running) FTransition->Stop();
    FDisplayMode = FSavedDisplayMode;
    Update();
    SetSelectedItem(FSavedSelected);
  }
}

Cardinal TLumerakMView::GetPlayInterval() const {
  // While not playing, or once the timer is off, the interval reads as 0.
  return FPlayTimer != nullptr && FPlayTimer->GetEnabled() ? FPlayTimer->GetInterval() : 0;
}

void TLumerakMView::PlayFrame() {
  // The guard keeps a frame from starting while another is being shown, since Update and the
  // transition can run code that calls back here.
  if (FPlayGuard || FDestroying) return;
  FPlayGuard = true;
  if (FPlayTimer) FPlayTimer->SetEnabled(false);
  if (FPlaying) {
    if (FDisplayMode != mdSingle) {
      FDisplayMode = mdSingle;
      Update();
    }
    if (GetImageCount() == 0) {
      FPlayGuard = false;
      return;
    }
    // Entries may have been deleted since the last frame; the frame index is pulled back into
    // range.
    FCurrentFrame = std::min(FCurrentFrame, GetImageCount() - 1);
    const Integer shown = FCurrentFrame;
    if (TransitionEffect != lkttNone && FPlayShown >= 0 && FPlayShown != shown && FPlayShown < GetImageCount()) {
      // The frame shown last turns into this one.
      FCurrentFrame = FPlayShown;
      RunFrameTransition(shown);
    } else {
      // Painted at once, without the view's own Update (which lays out again,
      // drops the display copies and announces a changed bitmap).
      Invalidate();
      TLKView::Update();
    }
    FPlayShown = shown;
    // After the last frame the index wraps to 0. For example, with 3 frames, showing frame 2 sets
    // it to 0, and without looping playing stops there.
    if (FCurrentFrame >= GetImageCount() - 1) {
      FCurrentFrame = 0;
      CallBitmapChangeEvents();
      if (!PlayLoop) {
        FPlaying = false;
        FPlayGuard = false;
        return;
      }
    } else {
      ++FCurrentFrame;
    }
    if (FPlayTimer == nullptr) {
      FPlayTimer = new TTimer(this);
      FPlayTimer->SetOnTimer([this](TObject*) { PlayFrame(); });
    }
    // The timer waits for the delay of the frame just shown, at least 10 ms.
    FPlayTimer->SetInterval(static_cast<Cardinal>(std::max<Integer>(GetImageDelayTime(shown), 10)));
    FPlayTimer->SetEnabled(true);
  }
  FPlayGuard = false;
}

void TLumerakMView::SetVisibleFrame(Integer Idx) {
  // The same frame or an index out of range changes nothing.
  if (Idx == FCurrentFrame || Idx < 0 || Idx >= GetImageCount()) return;
  if (TransitionEffect == lkttNone) {
    FCurrentFrame = Idx;
    UpdateEx(false);
    return;
  }
  RunFrameTransition(Idx);
}

void TLumerakMView::RunFrameTransition(Integer Idx) {
  // The engine blends the cell as it is into the cell with the new frame;
  // in single mode the cell sits at the client's top-left corner.
  FTransition->Transition = TransitionEffect;
  FTransition->Duration = TransitionDuration;
  // Both bitmaps are cell-sized, so PaintTo paints only the part of the client at its top-left
  // corner, which in single mode is the cell.
  FTransition->SetSizes(FThumbWidth, FThumbHeight);
  // The order matters: the From bitmap must be painted before FCurrentFrame moves to the new
  // frame.
  PaintTo(FTransition->FromBitmap.get());
  FCurrentFrame = Idx;
  PaintTo(FTransition->ToBitmap.get());
  FTransition->Run(true);
}

bool TLumerakMView::GetTransitionRunning() const { return FTransition->Running; }

void TLumerakMView::CenterFrame() {
  if (FSelected < 0) return;
  TLKImageInfo* e = Entry(FCurrentFrame);
  if (e == nullptr) return;
  // The current frame's cell is centred in the client. For example, client width 800, thumb width
  // 200 and X 1000 give a view X of 700.
  SetViewXY(e->X - (GetClientWidth() - FThumbWidth) / 2, e->Y - (GetClientHeight() - FThumbHeight) / 2);
}

void TLumerakMView::PartnersIdle() {
  // Nothing is painted until something was left undrawn for the workers and all of them are done.
  if (!FRepaintOwed || PartnersBusy()) return;
  FRepaintOwed = false;
  Invalidate();
}
