// Selection of the thumbnail view and the mouse and keys that drive it.
// Selection events fire only while a user action (a mouse or key handler)
// runs; calls made by the program stay silent.
#include <algorithm>
#include <utility>

#include "core/lkbitmap.h"
#include "views/lumerakmview.h"

namespace {

// Sets a flag for the duration of a scope and restores it after.
class FlagScope {
 public:
  // The flag's old value is kept and put back when the scope ends, also on early returns. Copying
  // is barred so the value is put back only once.
  FlagScope(bool& Flag, bool Value) : flag_(Flag), saved_(Flag) { Flag = Value; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

void TLumerakMView::DoImageSelect(Integer Idx) {
  // Programmatic calls run with FUserAction false, so only mouse and key handlers fire the event.
  if (FUserAction && OnImageSelect) OnImageSelect(this, Idx);
}

void TLumerakMView::DoImageDeselect(Integer Idx) {
  // Deselect events are also silent while the view is being destroyed.
  if (FUserAction && !FDestroying && OnImageDeselect) OnImageDeselect(this, Idx);
}

bool TLumerakMView::IsSelected(Integer Idx) const {
  // With multiple selection off, nothing counts as selected here, even if the list still holds
  // indexes.
  return EnableMultiSelect && std::find(FMultiSel.begin(), FMultiSel.end(), Idx) != FMultiSel.end();
}

Integer TLumerakMView::MultiSelectedImages(Integer I) const {
  // Returns -1 for a position outside the list.
  return I >= 0 && I < MultiSelectedImagesCount() ? FMultiSel[static_cast<size_t>(I)] : -1;
}

// The list otherwise keeps the order of selection; EndSelectImages relies on that order to take
// the last one selected.
void TLumerakMView::MultiSelectSortList() { std::sort(FMultiSel.begin(), FMultiSel.end()); }

// Returns whether a bitmap was lent before it was given back; callers fire the bitmap change
// events only then.
bool TLumerakMView::ApplyToSelection(Integer Idx) {
  const bool lent = FSelectedBitmap != nullptr;
  // An attached component's worker may still load into the lent bitmap or
  // save from it.
  if (lent) FinishPartnerWork();
  // Gives back the selected image's lent bitmap with the caller's changes.
  GiveBackSelected(true);
  (void)Idx;
  return lent;
}

// The three fields are always cleared at the end, whether or not a bitmap was lent.
void TLumerakMView::GiveBackSelected(bool CopyBack) {
  // An attached component's worker may still load into the lent bitmap or
  // save from it (also when another component, told of a swap, asks for
  // the selection's picture anew).
  if (FSelectedBitmap != nullptr && !FDestroying) FinishPartnerWork();
  // Through the image it was lent for: another entry may be under the
  // selected index by now (SwapImages), and its image may be lent too.
  if (FSelectedBitmap != nullptr && FSelectedStored != nullptr) {
    FImageList->ReleaseBitmapByImage(FSelectedStored, CopyBack);
    // With changes copied back, the display copy is dropped so the cell is scaled again from the
    // changed image.
    if (CopyBack && FSelectedEntry != nullptr) DropDisplayCopy(*FSelectedEntry);
  }
  FSelectedBitmap = nullptr;
  FSelectedStored = nullptr;
  FSelectedEntry = nullptr;
}

// The loan is detached unless there is none or it belongs to the entry that is going; an empty
// loan is returned in those cases.
TLumerakMView::TSelectedLoan TLumerakMView::TakeSelectedLoan(const TLKImageInfo* Going) {
  TSelectedLoan loan;
  if (FSelectedBitmap == nullptr || FSelectedEntry == Going) return loan;
  loan.Bitmap = std::exchange(FSelectedBitmap, nullptr);
  loan.Stored = std::exchange(FSelectedStored, nullptr);
  loan.Entry = std::exchange(FSelectedEntry, nullptr);
  return loan;
}

void TLumerakMView::KeepSelectedLoan(TSelectedLoan Loan) {
  if (Loan.Bitmap == nullptr) return;
  // The loan is put back only if no new one was taken meanwhile and the selection is still the
  // same entry holding the same stored image. Otherwise it is given back with its changes.
  if (FSelectedBitmap == nullptr && Entry(FSelected) == Loan.Entry && Loan.Entry->Stored == Loan.Stored) {
    FSelectedBitmap = Loan.Bitmap;
    FSelectedStored = Loan.Stored;
    FSelectedEntry = Loan.Entry;
    return;
  }
  // An attached component's worker may still use the lent bitmap.
  FinishPartnerWork();
  FImageList->ReleaseBitmapByImage(Loan.Stored, true);
  DropDisplayCopy(*Loan.Entry);
}

void TLumerakMView::SetSelectedItemNU(Integer Idx) {
  // FChanged tells MouseUp whether this call changed the selection; it stays false when the call
  // returns early.
  FChanged = false;
  if (FPlaying || Idx < 0 || Idx >= GetImageCount()) return;
  const bool released = ApplyToSelection(Idx);
  if (EnableMultiSelect) {
    // A plain selection first clears the list with a deselect event for each old index, then adds
    // Idx below.
    if (!FMultiSelecting) {
      const std::vector<Integer> old = FMultiSel;
      FMultiSel.clear();
      for (Integer i : old) DoImageDeselect(i);
      FChanged = true;
    } else if (!FBatch && IsSelected(Idx)) {
      FMultiSel.erase(std::find(FMultiSel.begin(), FMultiSel.end(), Idx));
      DoImageDeselect(Idx);
      FChanged = true;
      if (!FExtending) {
        FSelected = -1;
        if (released) CallBitmapChangeEvents();
        return;
      }
    }
    if (!IsSelected(Idx)) FMultiSel.push_back(Idx);
    FChanged = true;
  } else {
    // A list left from before the multiple selection was switched off.
    FMultiSel.clear();
  }
  // In a batch, indexes are only collected and FSelected stays -1 until EndSelectImages.
  if (FBatch) {
    FSelected = -1;
    if (released) CallBitmapChangeEvents();
    return;
  }
  FSelected = Idx;
  // The attached components learn of the new selection before OnImageSelect fires.
  CallBitmapChangeEvents();
  DoImageSelect(Idx);
}

void TLumerakMView::SetSelectedItem(Integer Idx) {
  if (FPlaying || Idx < 0 || Idx >= GetImageCount()) return;
  // Picking the selected image again without multiselecting changes nothing.
  if (Idx == FSelected && !FMultiSelecting) return;
  SetSelectedItemNU(Idx);
  // A batch leaves the repaint to EndSelectImages.
  if (!FBatch) UpdateEx(false);
}

void TLumerakMView::DeselectNU() {
  const bool released = ApplyToSelection(-1);
  if (EnableMultiSelect) {
    const std::vector<Integer> old = FMultiSel;
    FMultiSel.clear();
    for (Integer i : old) DoImageDeselect(i);
  } else {
    FMultiSel.clear();
    // With multiple selection off, the deselect event goes to FSelected, even when it is -1.
    DoImageDeselect(FSelected);
  }
  FSelected = -1;
  // The attached components let go of the selection's picture.
  if (released && !FDestroying) CallBitmapChangeEvents();
}

void TLumerakMView::Deselect() {
  DeselectNU();
  UpdateEx(false);
}

void TLumerakMView::UnSelectImage(Integer Idx) {
  if (Idx >= 0 && Idx < GetImageCount()) {
    if (Idx == FSelected) {
      const bool released = ApplyToSelection(-1);
      // The cell is drawn afresh from its stored image.
      DropDisplayCopy(*Entry(Idx));
      FSelected = -1;
      if (released) CallBitmapChangeEvents();
    }
    auto it = std::find(FMultiSel.begin(), FMultiSel.end(), Idx);
    if (it != FMultiSel.end()) FMultiSel.erase(it);
    DoImageDeselect(Idx);
  }
  UpdateEx(false);
}

void TLumerakMView::SelectAll() {
  if (!EnableMultiSelect || GetImageCount() == 0) return;
  DeselectNU();
  {
    FlagScope multi(FMultiSelecting, true);
    // Every index but the last is pushed directly, and the last goes through SetSelectedItemNU so
    // it becomes FSelected and fires the events. For example, with 4 images, 0, 1 and 2 are pushed
    // and then 3.
    for (Integer i = 0; i + 1 < GetImageCount(); ++i) FMultiSel.push_back(i);
    SetSelectedItemNU(GetImageCount() - 1);
  }
  UpdateEx(false);
}

void TLumerakMView::BeginSelectImages() {
  // Between BeginSelectImages and EndSelectImages, SetSelectedItemNU only collects indexes.
  DeselectNU();
  FBatch = true;
  FMultiSelecting = true;
}

void TLumerakMView::EndSelectImages() {
  FBatch = false;
  FMultiSelecting = false;
  if (!FMultiSel.empty()) FSelected = FMultiSel.back();
  GiveBackSelected(true);
  CallBitmapChangeEvents();
  UpdateEx(false);
}

void TLumerakMView::SelectAtPos(Integer X, Integer Y, TShiftState Shift) {
  // Ctrl or Shift turns on multiselecting for this call only.
  FlagScope multi(FMultiSelecting, FMultiSelecting || Shift.Contains(ssCtrl) || Shift.Contains(ssShift));
  const Integer a = ImageAtPos(X, Y);
  if (a < 0) return;
  const Integer c = FSelected;
  // Shift selects everything between the current selection c and the image a under the pointer,
  // both ends excluded here; a is added afterwards. For example, c 2 and a 6 select 3, 4 and 5.
  if (Shift.Contains(ssShift) && (a != c || (FMultiSelecting && EnableMultiSelect))) {
    // In region mode the rectangle of rows and columns spanned by c and a is selected instead of a
    // run of indexes.
    if (MultiSelectionOptions.Contains(lkmoRegion)) {
      const Integer r1 = std::min(GetImageRow(c), GetImageRow(a)), r2 = std::max(GetImageRow(c), GetImageRow(a));
      const Integer c1 = std::min(GetImageCol(c), GetImageCol(a)), c2 = std::max(GetImageCol(c), GetImageCol(a));
      for (Integer r = r1; r <= r2; ++r)
        for (Integer col = c1; col <= c2; ++col) {
          const Integer i = ImageAtGridPos(r, col);
          if (i != c && i != a && !IsSelected(i)) SetSelectedItemNU(i);
        }
    } else if (c < a) {
      for (Integer i = c + 1; i < a; ++i)
        if (!IsSelected(i)) SetSelectedItemNU(i);
    } else {
      for (Integer i = c - 1; i > a; --i)
        if (!IsSelected(i)) SetSelectedItemNU(i);
    }
  }
  SetSelectedItemNU(a);
  if (VisibleSelection) UpdateEx(false);
  CallBitmapChangeEvents();
}

void TLumerakMView::RebuildDragRange() {
  // The selection is started again from the pressed image alone, and the anchor moves there.
  FlagScope multi(FMultiSelecting, false);
  FlagScope ext(FExtending, true);
  DeselectNU();
  SetSelectedItemNU(FPressImage >= 0 ? FPressImage : 0);
  FAnchor = FSelected;
}

void TLumerakMView::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TLKView::MouseDown(Button, Shift, X, Y);
  FlagScope user(FUserAction, true);
  // The press that follows a double click is swallowed.
  if (FDblClick) {
    FDblClick = false;
    return;
  }
  if (CanFocus()) SetFocus();
  // The press point, the view offset and the pressed image are kept for MouseMove and MouseUp.
  FPressPoint = TPoint{X, Y};
  FPressView = TPoint{FViewX, FViewY};
  FPressImage = ImageAtPos(X, Y);
  FLastReached = FPressImage;
  FDragSelected = false;
  FPressed = true;
  FChanged = false;
  if (MultiSelectionOptions.Contains(lkmoSelectOnMouseUp) || Button != mbLeft || !MouseInteract.Contains(mmiSelect))
    return;
  if (Shift.Contains(ssShift)) {
    {
      FlagScope multi(FMultiSelecting, false);
      FlagScope ext(FExtending, true);
      // An anchor left out of range by deletions falls back to 0. The range is rebuilt from the
      // anchor to the pointer, and the anchor stays put for the next Shift press.
      const Integer anchor = FAnchor >= 0 && FAnchor < GetImageCount() ? FAnchor : 0;
      DeselectNU();
      SetSelectedItemNU(anchor);
      FlagScope ext2(FExtending, true);
      SelectAtPos(X, Y, TShiftState{ssShift});
      FAnchor = anchor;
    }
    FDragSelected = true;
    return;
  }
  // A press on a selected image keeps the selection (it may start a drag).
  FAnchor = FPressImage;
  if (FPressImage < 0 || !IsSelected(FPressImage)) SelectAtPos(X, Y, Shift);
  // Ctrl keeps the press from starting an automatic drag.
  if (DragMode == dmAutomatic && FPressImage >= 0 && !Shift.Contains(ssCtrl)) LKBeginDrag(false);
}

bool TLumerakMView::LKBeginDrag(bool Immediate, Integer Threshold) {
  FDragging = true;
  if (!FDrag) FDrag = std::make_unique<TDragOperation>(this);
  FDrag->Payload = TDragPayload{};
  // The payload lists the file names of the multiple selection, or else of the single selected
  // image; images without a name are left out.
  auto add = [&](Integer Idx) {
    const String name = GetImageFileName(Idx);
    if (!name.empty()) FDrag->Payload.FileNames.push_back(name);
  };
  if (MultiSelectedImagesCount() > 0) {
    for (Integer idx : FMultiSel) add(idx);
  } else if (FSelected >= 0) {
    add(FSelected);
  }
  // FDragging ends up as whatever Begin reports.
  FDragging = FDrag->Begin(Immediate, Threshold, FPressPoint);
  return FDragging;
}

void TLumerakMView::LKEndDrag() {
  if (FDrag) {
    FDrag->End();
    FDrag->Payload = TDragPayload{};
  }
  FDragging = false;
}

void TLumerakMView::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TLKView::MouseMove(Shift, X, Y);
  // Moves count only while a press is held with the mouse captured.
  if (!FPressed || !GetMouseCapture()) return;
  FlagScope user(FUserAction, true);
  if (FDragging && FDrag && FDrag->Armed()) {
    // Below the drag distance nothing happens; beyond it the drag runs
    // until the drop, which ends the press.
    if (FDrag->Move(TPoint{X, Y})) {
      LKEndDrag();
      FPressed = false;
    }
    return;
  }
  if (MouseInteract.Contains(mmiSelect) && EnableMultiSelect) {
    const Integer i = ImageAtPos(X, Y);
    // Each time the pointer reaches a new image, the selection is rebuilt as the range from the
    // pressed image to that image.
    if (i != -1 && i != FLastReached) {
      FLastReached = i;
      {
        FlagScope multi(FMultiSelecting, false);
        FlagScope ext(FExtending, true);
        DeselectNU();
        SetSelectedItemNU(FPressImage >= 0 ? FPressImage : 0);
        SelectAtPos(X, Y, TShiftState{ssShift});
      }
      FDragSelected = true;
    }
  }
  if (MouseInteract.Contains(mmiScroll)) {
    // The view follows the pointer. For example, a press at x 100 with view x 0 and a move to x 60
    // set view x to 40.
    SetViewXY(FPressView.X + FPressPoint.X - X, FPressView.Y + FPressPoint.Y - Y);
    ViewChange(0);
  }
}

void TLumerakMView::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TLKView::MouseUp(Button, Shift, X, Y);
  if (!FPressed) return;
  FPressed = false;
  // A drag that never began (the pointer stayed close) leaves a click.
  if (FDragging && FDrag && FDrag->Armed()) LKEndDrag();
  if (FDragging || FPlaying || Button != mbLeft) return;
  FlagScope user(FUserAction, true);
  if (MouseInteract.Contains(mmiSelect)) {
    // With select-on-up, the click selects unless a drag-selection happened. Otherwise it selects
    // only when the press changed nothing, for example a press on an image that was already
    // selected.
    if (MultiSelectionOptions.Contains(lkmoSelectOnMouseUp) && !FDragSelected)
      SelectAtPos(X, Y, Shift);
    else if (!MultiSelectionOptions.Contains(lkmoSelectOnMouseUp) && !FChanged && !FDragSelected)
      SelectAtPos(X, Y, Shift);
  }
  if (MouseInteract.Contains(mmiScroll)) {
    SetViewXY(FPressView.X + FPressPoint.X - X, FPressView.Y + FPressPoint.Y - Y);
    ViewChange(0);
  }
}

void TLumerakMView::KeyDown(Word& Key, TShiftState Shift) {
  TLKView::KeyDown(Key, Shift);
  if (FPlaying || !KeyInteract.Contains(mkiMoveSelected)) return;
  FlagScope user(FUserAction, true);
  // Shift or Ctrl extend the selection only when multiple selection is on.
  const bool extend = EnableMultiSelect && (Shift.Contains(ssShift) || Shift.Contains(ssCtrl));
  FlagScope multi(FMultiSelecting, FMultiSelecting || extend);
  FlagScope ext(FExtending, FExtending || extend);
  TLKSeek seek;
  switch (Key) {
    case VK_PRIOR: seek = iskPagUp; break;
    case VK_NEXT: seek = iskPagDown; break;
    case VK_END: seek = iskLast; break;
    case VK_HOME: seek = iskFirst; break;
    case VK_LEFT: seek = iskLeft; break;
    case VK_UP: seek = iskUp; break;
    case VK_RIGHT: seek = iskRight; break;
    case VK_DOWN: seek = iskDown; break;
    default: return;
  }
  SelectSeek(seek);
  ViewChange(0);
  UpdateEx(false);
}

void TLumerakMView::SelectSeek(TLKSeek Seek) {
  const Integer count = GetImageCount();
  if (count == 0) return;
  const Integer columns = LKMColumns(GetGridParams());
  const Integer rowStep = FVertBorder + FThumbHeight;
  // A page is the number of columns times the full rows that fit in the client. For example, 4
  // columns, client height 500, border 10 and thumb height 110 give (490/120) = 4 rows, so 16.
  const Integer page = columns * (rowStep > 0 ? (GetClientHeight() - FVertBorder) / rowStep : 0);
  const Integer s = FSelected;
  // -2 means no move. Right, Down and PageDown also work with nothing selected (-1), which goes to
  // 0 or further.
  Integer target = -2;
  enum { kLeft, kRight, kUp, kDown, kFirst } scroll = kFirst;
  switch (Seek) {
    case iskLeft:
      if (s >= 0) target = s - 1;
      scroll = kLeft;
      break;
    case iskRight:
      if (s >= -1) target = s + 1;
      scroll = kRight;
      break;
    case iskUp:
      // With FGridWidth 0, Up and Down move by one image like Left and Right.
      if (s >= 0) target = FGridWidth != 0 ? std::max<Integer>(s - columns, 0) : s - 1;
      scroll = kUp;
      break;
    case iskDown:
      if (s >= -1) target = FGridWidth != 0 ? std::min<Integer>(s + columns, count - 1) : s + 1;
      scroll = kDown;
      break;
    case iskFirst:
      target = 0;
      scroll = kFirst;
      break;
    case iskLast:
      target = count - 1;
      scroll = kDown;
      break;
    case iskPagDown:
      if (s >= -1) target = std::min<Integer>(s + page, count - 1);
      scroll = kDown;
      break;
    case iskPagUp:
      if (s >= 0) target = std::max<Integer>(s - page, 0);
      scroll = kUp;
      break;
  }
  if (target == -2) return;
  SetSelectedItem(target);
  TLKImageInfo* e = Entry(FSelected);
  if (e == nullptr) return;
  // A visibility value of 2 counts as wholly visible here.
  auto whollyVisible = [&] { return GetImageVisibility(FSelected) == 2; };
  if (scroll == kFirst) {
    SetViewXY(0, 0);
    return;
  }
  if (whollyVisible()) return;
  const Integer cw = GetClientWidth(), ch = GetClientHeight();
  switch (scroll) {
    // Left aligns the cell's top-left corner with the borders; Right aligns its bottom-right
    // corner with the client's.
    case kLeft: SetViewXY(e->X - FHorizBorder, e->Y - FVertBorder); break;
    case kRight:
      SetViewXY(e->X + FThumbWidth + FHorizBorder - cw, e->Y + FThumbHeight + FVertBorder - ch);
      break;
    case kUp:
      // Up and Down scroll vertically first and change X only if the cell is still not wholly
      // shown.
      SetViewY(e->Y - FVertBorder);
      if (!whollyVisible()) SetViewX(e->X - FHorizBorder);
      break;
    case kDown:
      SetViewY(e->Y + FThumbHeight + FVertBorder - ch);
      if (!whollyVisible()) SetViewX(e->X + FThumbWidth + FHorizBorder - cw);
      break;
    default: break;
  }
}

void TLumerakMView::CenterSelected() {
  TLKImageInfo* e = Entry(FSelected);
  if (e == nullptr) return;
  // The selected cell is centred the same way as CenterFrame centres the current frame.
  SetViewXY(e->X - (GetClientWidth() - FThumbWidth) / 2, e->Y - (GetClientHeight() - FThumbHeight) / 2);
}
