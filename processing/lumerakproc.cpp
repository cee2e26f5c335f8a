/*
 * Keeps one working TLKBitmap and runs every operation through a frame around it. The bitmap is
 * owned, borrowed from an attached view or a caller, or an owned wrapper around a class-library
 * bitmap, and FOwnsBitmap decides whether it is deleted when replaced. The attach setters, the
 * view's callback and free notifications switch between these sources. Every operation first calls
 * MakeConsistentBitmap; the Begin/End pairs then hand a routine the working bitmap or a copy of
 * the selection box and merge results back through the mask before Update. Undo and redo keep
 * image copies or selection streams with parallel caption vectors, newest at the back.
 */
#include "processing/lumerakproc.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "core/lkprocutils.h"
#include "core/lkviewlink.h"
#include "platform/threads.h"

namespace {

// Preference of CheckFormat: per current format, the formats tried in order
// (lknull ends a row).
constexpr TLKPixelFormat kFormatPreference[LKPixelFormatCount][7] = {
    /* lknull   */ {lknull, lknull, lknull, lknull, lknull, lknull, lknull},
    /* lk1g     */ {lk8g, lk16g, lk32f, lk24RGB, lknull, lknull, lknull},
    /* lk8p     */ {lk24RGB, lkCMYK, lk48RGB, lkCIELab, lknull, lknull, lknull},
    /* lk8g     */ {lk16g, lk32f, lk24RGB, lkCMYK, lk48RGB, lknull, lknull},
    /* lk16g    */ {lk32f, lk8g, lk48RGB, lk24RGB, lkCMYK, lknull, lknull},
    /* lk24RGB  */ {lkCMYK, lkCIELab, lk48RGB, lk8p, lk16g, lk8g, lknull},
    /* lk32f    */ {lk16g, lk8g, lk24RGB, lk48RGB, lkCIELab, lknull, lknull},
    /* lkCMYK   */ {lk24RGB, lk48RGB, lkCIELab, lk8g, lknull, lknull, lknull},
    /* lk48RGB  */ {lk24RGB, lkCMYK, lkCIELab, lk16g, lknull, lknull, lknull},
    /* lkCIELab */ {lk24RGB, lkCMYK, lk48RGB, lk8g, lknull, lknull, lknull},
};

}  // namespace

// Walks current's row up to its first lknull and returns the first allowed entry. For example,
// lk16g with Allowed {lk8g, lk24RGB} gives lk8g, because lk32f is not allowed. An out-of-range
// current, or a row with no allowed entry, falls through to the scan below.
TLKPixelFormat LKPreferredFormat(TLKPixelFormat current, TLKPixelFormatSet allowed) {
  // The unsigned cast turns a negative value into a large one, so one comparison guards both ends
  // before the table is indexed.
  if (static_cast<unsigned>(current) < LKPixelFormatCount) {
    for (TLKPixelFormat f : kFormatPreference[current]) {
      if (f == lknull) break;
      if (allowed.Contains(f)) return f;
    }
  }
  // Stops before 0, the value whose table row is all lknull, so lknull comes back only when
  // nothing above it is allowed.
  for (int f = LKPixelFormatCount - 1; f > 0; --f)
    if (allowed.Contains(static_cast<TLKPixelFormat>(f))) return static_cast<TLKPixelFormat>(f);
  return lknull;
}

/// One undo or redo entry: a full copy of the image, tagged with the layer it
/// came from, or a selection stream.
struct TLumerakProc::Entry {
  TLKUndoSource Source = lkuUnknown;
  // Set only for lkuImage entries and owned by the entry, so dropping the entry frees the copy.
  std::unique_ptr<TLKBitmap> Image;
  // -1 when no selection view was attached; Restore then writes to the working bitmap.
  Integer Layer = -1;
  // Set only for lkuSelection entries; Restore rewinds it before each load, so one entry can be
  // restored repeatedly.
  std::unique_ptr<TMemoryStream> Selection;
};

TLumerakProc::TLumerakProc(TComponent* AOwner) : TComponent(AOwner), FPreviewFont(std::make_unique<TFont>()) {
  // FreeOwnedBitmap inside SetOwnBitmap deletes nothing here, because FOwnsBitmap starts false.
  SetOwnBitmap();
}

TLumerakProc::~TLumerakProc() {
  // Detach comes first, so the view stops calling OnBitmapChange before the stacks and the bitmap
  // are freed.
  FAttachment.Detach();
  ClearAllUndo();
  ClearAllRedo();
  FreeOwnedBitmap();
  BeginDestroy();
}

// --- Attaching -----------------------------------------------------------------

TLumerakViewServices* TLumerakProc::ViewServices() const {
  // Null when nothing is attached or the view lacks the selection and layer services; callers then
  // behave as if there were no selection.
  return dynamic_cast<TLumerakViewServices*>(FAttachment.View());
}

// A borrowed view or caller bitmap is only forgotten, never deleted. FBitmap is left null, so
// callers set a new one right after.
void TLumerakProc::FreeOwnedBitmap() {
  if (FOwnsBitmap) delete FBitmap;
  FBitmap = nullptr;
  FOwnsBitmap = false;
}

void TLumerakProc::SetOwnBitmap() {
  FreeOwnedBitmap();
  // Always a fresh empty bitmap; any image held by the previous owned bitmap is gone.
  FBitmap = new TLKBitmap();
  FOwnsBitmap = true;
}

void TLumerakProc::TakeViewBitmap() {
  // The view's own TLKBitmap when it has one; otherwise a bitmap of ours
  // that wraps the view's class-library bitmap.
  if (TLKBitmap* bitmap = FAttachment.View()->GetLKBitmap()) {
    // Compares first, so taking the same bitmap twice never deletes the one in use.
    if (bitmap != FBitmap) FreeOwnedBitmap();
    FBitmap = bitmap;
    // Cleared so that MakeConsistentBitmap and Update do not treat the view's bitmap as a wrapper.
    FAttachedBitmap = nullptr;
    return;
  }
  FAttachedBitmap = FAttachment.View()->GetFBitmap();
  // An owned bitmap is reused as the wrapper; a borrowed view bitmap is never turned into one.
  if (!FOwnsBitmap) SetOwnBitmap();
  if (FAttachedBitmap)
    FBitmap->EncapsulateTBitmap(FAttachedBitmap, true);
  else
    FBitmap->FreeImage(true);
}

void TLumerakProc::ForgetView() {
  // The view's bitmaps go with the view: fall back to an own empty bitmap
  // rather than keep a reference to freed memory.
  FAttachedBitmap = nullptr;
  SetOwnBitmap();
}

void TLumerakProc::ForgetTImage() {
  // Cancels the free notification, so freeing that control later no longer reaches Notification.
  if (FImageControl) RemoveFreeNotification(FImageControl);
  FImageControl = nullptr;
  FImagePicture = nullptr;
}

void TLumerakProc::SetAttachedLumerak(TLKViewLink* View) {
  // All earlier sources (view link, wrapped bitmap, image control) are dropped before linking, so
  // at most one source is active.
  FAttachment.Detach();
  FAttachedBitmap = nullptr;
  ForgetTImage();
  if (!View) {
    SetOwnBitmap();
    return;
  }
  FAttachment.Attach(View, [this](TObject* Sender, bool Destroying) { OnBitmapChange(Sender, Destroying); });
  TakeViewBitmap();
}

void TLumerakProc::SetAttachedLKBitmap(TLKBitmap* Bitmap) {
  // Null is ignored while a view or image control supplies the bitmap. Otherwise it reaches
  // SetLKBitmap and leaves FBitmap null, and MakeConsistentBitmap then refuses every operation.
  if (!Bitmap && (FAttachment.View() || FImageControl)) return;
  if (Bitmap) {
    FAttachment.Detach();
    ForgetTImage();
  }
  SetLKBitmap(Bitmap);
}

// Unlike the attach setters, leaves the view link and image control as they are.
void TLumerakProc::SetLKBitmap(TLKBitmap* Bitmap) {
  FAttachedBitmap = nullptr;
  FreeOwnedBitmap();
  FBitmap = Bitmap;
}

void TLumerakProc::SetAttachedBitmap(TBitmap* Bitmap) {
  if (!Bitmap && (FAttachment.View() || FImageControl)) return;
  if (Bitmap) {
    FAttachment.Detach();
    ForgetTImage();
  }
  // Wrapping happens in a bitmap of our own, never in a caller's TLKBitmap.
  if (!FOwnsBitmap) SetOwnBitmap();
  FAttachedBitmap = Bitmap;
  // Null empties the own bitmap instead of leaving FBitmap null.
  if (Bitmap)
    FBitmap->EncapsulateTBitmap(Bitmap, true);
  else
    FBitmap->FreeImage(true);
}

void TLumerakProc::AttachImageControl(TComponent* Control, TPicture* Picture) {
  // Switching controls removes the old control's notification. The same control keeps it, and
  // FreeNotification below registers it again.
  if (FImageControl && FImageControl != Control) RemoveFreeNotification(FImageControl);
  FImageControl = Control;
  FImagePicture = Control ? Picture : nullptr;
  if (!Control) {
    // A view's picture is the view's; anything else is let go.
    if (FAttachment.View()) return;
    FAttachedBitmap = nullptr;
    if (FBitmap) FBitmap->FreeImage(true);
    return;
  }
  // Reached only with a control, so passing null never drops an attached view.
  FAttachment.Detach();
  if (!FOwnsBitmap) SetOwnBitmap();
  FAttachedBitmap = Picture->GetBitmap();
  FBitmap->EncapsulateTBitmap(FAttachedBitmap, true);
  FreeNotification(Control);
}

void TLumerakProc::FollowTImage() {
  // The control's picture may hold a new graphic since the last operation,
  // and the bitmap wrapped before is then gone.
  if (!FImagePicture) return;
  TBitmap* now = FImagePicture->GetBitmap();
  // The same bitmap object means the wrapper is current. A null FBitmap forces a new owned wrapper
  // even then.
  if (now == FAttachedBitmap && FBitmap) return;
  if (!FOwnsBitmap) SetOwnBitmap();
  FAttachedBitmap = now;
  FBitmap->EncapsulateTBitmap(now, true);
}

void TLumerakProc::OnBitmapChange(TObject* Sender, bool Destroying) {
  // Handled before any use of the view, whose bitmaps are about to be freed. Otherwise the view's
  // possibly replaced bitmap is taken again.
  if (Destroying) {
    FAttachment.Dropped();
    ForgetView();
    return;
  }
  if (FAttachment.View()) TakeViewBitmap();
}

void TLumerakProc::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The view empties its registry itself.
  // (A component being destroyed is no view any more: the view's own
  // destruction has already told this component through its callbacks.)
  if (FAttachment.Removed(AComponent, Operation)) ForgetView();
  if (Operation == opRemove && AComponent && AComponent == FImageControl) {
    // Its picture goes with it: never keep wrapping that bitmap.
    FImageControl = nullptr;
    FImagePicture = nullptr;
    FAttachedBitmap = nullptr;
    // FAttachedBitmap is cleared before this, so MakeConsistentBitmap and Update never touch the
    // freed picture.
    SetOwnBitmap();
  }
}

// --- Settings --------------------------------------------------------------------

void TLumerakProc::SetPreviewFont(TFont* Font) {
  if (Font) FPreviewFont->Assign(Font);
}

TColor TLumerakProc::GetReBackground() const {
  // While a view is attached, FBackground keeps its value unused; it applies again after
  // detaching.
  return FAttachment.View() ? FAttachment.View()->GetBackground() : FBackground;
}

void TLumerakProc::SetReBackground(TColor Color) {
  if (FAttachment.View())
    FAttachment.View()->SetBackGround(Color);
  else
    FBackground = Color;
}

// --- The operation frame -----------------------------------------------------------

bool TLumerakProc::CheckFormat(TLKPixelFormatSet Allowed) {
  if (!FBitmap) return false;
  const TLKPixelFormat current = FBitmap->GetPixelFormat();
  // Example: an lk8g bitmap with Allowed {lk24RGB, lk48RGB} becomes lk24RGB. It is the first
  // allowed entry of the row lk16g, lk32f, lk24RGB.
  if (Allowed.Empty() || Allowed.Contains(current)) return true;
  if (!FAutoConvertFormat) return false;
  // True is returned once SetPixelFormat has been called; its outcome is not checked.
  FBitmap->SetPixelFormat(LKPreferredFormat(current, Allowed));
  return true;
}

bool TLumerakProc::MakeConsistentBitmap(TLKPixelFormatSet Allowed) {
  // An I/O component's worker may still be writing the view's picture (or
  // about to replace it): every operation lets it finish first.
  if (IsMainThread()) FAttachment.FinishOthers();
  if (!FBitmap) return false;
  // Runs before the rewrap, so a picture now holding another bitmap is wrapped anew rather than
  // the stale one.
  FollowTImage();
  // Pick up size or format changes made to the class-library bitmap.
  if (FAttachedBitmap) FBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
  return CheckFormat(Allowed);
}

bool TLumerakProc::GetReSel(Integer& X1, Integer& Y1, Integer& X2, Integer& Y2, TPoint*& Polygon,
                            Integer& PolygonCount, TLKMask*& Mask) {
  if (IsMainThread()) FAttachment.FinishOthers();
  FollowTImage();
  if (FBitmap && FAttachedBitmap) FBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
  // The outputs are reset to "whole bitmap, no selection" before the view is asked, so every early
  // return leaves a usable rectangle; with no bitmap it is 0,0,0,0.
  PolygonCount = 0;
  Polygon = nullptr;
  Mask = nullptr;
  X1 = 0;
  Y1 = 0;
  X2 = FBitmap ? FBitmap->GetWidth() : 0;
  Y2 = FBitmap ? FBitmap->GetHeight() : 0;
  TLumerakViewServices* view = ViewServices();
  if (!view) return false;
  // Mask is set even when the view reports no selection, so callers must also check the return
  // value.
  Mask = view->GetSelectionMask();
  if (!view->GetSelected()) return false;
  if (Mask && !Mask->IsEmpty()) {
    X1 = Mask->GetX1();
    Y1 = Mask->GetY1();
    // Mask bounds are inclusive. Columns 10..19 give X1 10 and X2 20, exclusive as the frame
    // expects.
    X2 = Mask->GetX2() + 1;
    Y2 = Mask->GetY2() + 1;
  }
  Polygon = view->GetPolySelArray();
  PolygonCount = view->GetPolySelCount();
  return true;
}

bool TLumerakProc::BeginImageProcessing(TLKPixelFormatSet Allowed, Integer& X1, Integer& Y1, Integer& X2,
                                        Integer& Y2, const String& UndoCaption, TLKBitmap*& Bitmap,
                                        TLKMask*& Mask) {
  // Saved with an empty format set, so the entry holds the image before any conversion. It stays
  // on the stack even when the operation is refused.
  if (FAutoUndo) SaveUndoCaptioned(UndoCaption, lkuImage);
  return BeginImageAnalysis(Allowed, X1, Y1, X2, Y2, Bitmap, Mask);
}

bool TLumerakProc::BeginImageAnalysis(TLKPixelFormatSet Allowed, Integer& X1, Integer& Y1, Integer& X2,
                                      Integer& Y2, TLKBitmap*& Bitmap, TLKMask*& Mask) {
  // Nulled first, so a refused call leaves nothing for the End methods to free.
  Bitmap = nullptr;
  Mask = nullptr;
  if (!MakeConsistentBitmap(Allowed)) return false;
  TPoint* polygon = nullptr;
  Integer polygonCount = 0;
  const bool selected = GetReSel(X1, Y1, X2, Y2, polygon, polygonCount, Mask);
  // A selection with a missing or empty mask works in place on GetReSel's whole-bitmap rectangle.
  if (!selected || !Mask || Mask->IsEmpty()) {
    Bitmap = FBitmap;
    return true;
  }
  // Only the selection's box is worked on: copy it out at 0,0.
  const Integer w = Mask->GetX2() - Mask->GetX1() + 1;
  const Integer h = Mask->GetY2() - Mask->GetY1() + 1;
  auto temp = std::make_unique<TLKBitmap>(w, h, FBitmap->GetPixelFormat());
  // The palette is copied so that indexed copies keep their colours.
  for (Integer i = 0; i < FBitmap->GetPaletteLen(); ++i) temp->SetPalette(i, FBitmap->GetPalette(i));
  FBitmap->CopyRectTo(temp.get(), Mask->GetX1(), Mask->GetY1(), 0, 0, w, h);
  // The caller now holds the copy. The End methods recognise it as temporary because it differs
  // from FBitmap.
  Bitmap = temp.release();
  // The routine works in the copy's own coordinates: the whole copy, right and bottom exclusive.
  X1 = 0;
  Y1 = 0;
  X2 = w;
  Y2 = h;
  return true;
}

void TLumerakProc::EndImageProcessing(TLKBitmap* Bitmap, TLKMask* Mask) {
  // A bitmap that differs from FBitmap is the temporary copy and is always freed here. Without a
  // mask or working bitmap it is freed without being merged back.
  if (Bitmap && Bitmap != FBitmap) {
    std::unique_ptr<TLKBitmap> temp(Bitmap);
    if (Mask && FBitmap) {
      // The mask decides which pixels of the box reach the working bitmap.
      Mask->CopyLKBitmap(FBitmap, temp.get(), false, true, false);
      // A routine that made or changed an alpha channel: copy it back too.
      if (temp->GetHasAlphaChannel() && !temp->GetAlphaChannel()->GetFull()) {
        TLKBitmap* alpha = FBitmap->GetAlphaChannel();
        Mask->CopyLKBitmap(alpha, temp->GetAlphaChannel(), false, true, false);
        alpha->SetFull(false);
      }
    }
  }
  // Runs on both paths, so in-place routines refresh the view too.
  Update();
}

void TLumerakProc::EndImageAnalysis(TLKBitmap* Bitmap) {
  if (Bitmap && Bitmap != FBitmap) delete Bitmap;
}

bool TLumerakProc::RunImageProcessing(TLKPixelFormatSet Allowed, const String& UndoCaption,
                                      const TLKFrameRoutine& Routine) {
  Integer x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TLKBitmap* bitmap = nullptr;
  TLKMask* mask = nullptr;
  if (!BeginImageProcessing(Allowed, x1, y1, x2, y2, UndoCaption, bitmap, mask)) return false;
  try {
    // On a refusal nothing runs and no events fire, but an AutoUndo entry may already be on the
    // stack.
    Routine(bitmap, x1, y1, x2, y2);
  } catch (...) {
    EndImageAnalysis(bitmap);  // frees a temporary copy without copying it back
    throw;
  }
  EndImageProcessing(bitmap, mask);
  DoFinishWork();
  return true;
}

bool TLumerakProc::RunImageAnalysis(TLKPixelFormatSet Allowed, const TLKFrameRoutine& Routine) {
  Integer x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TLKBitmap* bitmap = nullptr;
  TLKMask* mask = nullptr;
  if (!BeginImageAnalysis(Allowed, x1, y1, x2, y2, bitmap, mask)) return false;
  try {
    Routine(bitmap, x1, y1, x2, y2);
  } catch (...) {
    EndImageAnalysis(bitmap);
    throw;
  }
  EndImageAnalysis(bitmap);
  DoFinishWork();
  return true;
}

bool TLumerakProc::RunWholeImage(TLKPixelFormatSet Allowed, const String& UndoCaption,
                                 const std::function<void(TLKBitmap* Bitmap)>& Routine, bool FinishWork) {
  // The format check comes before the undo entry, so a refused call leaves no entry. Routine
  // always gets the whole working bitmap; an exception from it skips Update and the events.
  if (!MakeConsistentBitmap(Allowed)) return false;
  if (FAutoUndo) SaveUndoCaptioned(UndoCaption, lkuImage);
  Routine(FBitmap);
  Update();
  if (FinishWork) DoFinishWork();
  return true;
}

void TLumerakProc::Update() {
  // A class-library bitmap has no alpha channel to show it in.
  if (FAttachedBitmap && FBitmap) FBitmap->RemoveAlphaChannel();
  // With both a view and a wrapped bitmap, only the view is told.
  if (FAttachment.View()) {
    FAttachment.View()->Update();
    FAttachment.View()->ImageChange();
  } else if (FAttachedBitmap) {
    FAttachedBitmap->SetModified(true);
  }
}

void TLumerakProc::DoFinishWork() {
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

void TLumerakProc::ReportRowProgress(const TLKProgressEvent& Event, TObject* Sender, Integer Row, Integer Y1,
                                     double Factor) {
  // Example: Y1 0, last row 99 and Factor 100 / 99.5. Row 49 reports Trunc(50 * 1.005) = 50, and
  // row 99 reports Trunc(100.5) = 100.
  if (Event) Event(Sender, LKTrunc((static_cast<double>(Row) - Y1 + 1) * Factor));
}

// --- Undo and redo -------------------------------------------------------------------

void TLumerakProc::DropAt(Stack& stack, std::vector<String>& captions, size_t pos) {
  // Position 0 is the oldest entry. The caption at the same position goes too, keeping both
  // vectors aligned.
  if (pos < stack.size()) stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(pos));
  if (pos < captions.size()) captions.erase(captions.begin() + static_cast<std::ptrdiff_t>(pos));
}

// The entry is built before trimming, so a refused push leaves the stack and captions untouched.
// Refusals are: no bitmap, an image below 2 x 2, a selection without a selection view, or an
// unknown source. The new entry gets an empty caption at the back.
bool TLumerakProc::PushEntry(Stack& stack, std::vector<String>& captions, TLKUndoSource source) {
  FollowTImage();
  auto entry = std::make_unique<Entry>();
  entry->Source = source;
  if (source == lkuImage) {
    if (!MakeConsistentBitmap({})) return false;
    if (FBitmap->GetWidth() < 2 || FBitmap->GetHeight() < 2) return false;
    entry->Image = std::make_unique<TLKBitmap>();
    // The size rule picks the storage: a threshold of 0 sends every size to
    // a temporary file, the largest one keeps every size in memory.
    entry->Image->SetMinFileSize(FUndoLocation == lkFile ? 0 : std::numeric_limits<Integer>::max());
    // Assign runs after the storage rule is set, so the copy lands where FUndoLocation chose.
    entry->Image->Assign(FBitmap);
    TLumerakViewServices* view = ViewServices();
    entry->Layer = view ? view->GetLayersCurrent() : -1;
  } else if (source == lkuSelection) {
    TLumerakViewServices* view = ViewServices();
    if (!view) return false;
    entry->Selection = std::make_unique<TMemoryStream>();
    view->SaveSelectionToStream(entry->Selection.get());
  } else {
    return false;
  }
  while (!stack.empty() && static_cast<Integer>(stack.size()) >= FUndoLimit) DropAt(stack, captions, 0);
  stack.push_back(std::move(entry));
  captions.emplace_back();
  return true;
}

// The Captioned wrappers check FLastPushed before labelling the back entry.
void TLumerakProc::SaveUndo(TLKUndoSource Source) { FLastPushed = PushEntry(FUndo, FUndoCaptions, Source); }
void TLumerakProc::SaveRedo(TLKUndoSource Source) { FLastPushed = PushEntry(FRedo, FRedoCaptions, Source); }

void TLumerakProc::SaveUndoCaptioned(const String& Caption, TLKUndoSource Source) {
  // Also refuses lkuSelection entries when the bitmap is missing or below 2 x 2, which a plain
  // SaveUndo accepts.
  if (!MakeConsistentBitmap({}) || FBitmap->GetWidth() < 2 || FBitmap->GetHeight() < 2) return;
  FLastPushed = false;
  SaveUndo(Source);
  if (FLastPushed && !FUndoCaptions.empty()) FUndoCaptions.back() = Caption;
}

void TLumerakProc::SaveRedoCaptioned(const String& Caption, TLKUndoSource Source) {
  if (!MakeConsistentBitmap({}) || FBitmap->GetWidth() < 2 || FBitmap->GetHeight() < 2) return;
  FLastPushed = false;
  SaveRedo(Source);
  if (FLastPushed && !FRedoCaptions.empty()) FRedoCaptions.back() = Caption;
}

void TLumerakProc::Restore(Stack& stack, Integer index) {
  if (!MakeConsistentBitmap({})) return;
  if (index < 0 || index >= static_cast<Integer>(stack.size())) return;
  // Index counts from the newest: with 4 entries, 0 restores element 3. The entry stays, so
  // nothing moves between the undo and redo stacks.
  Entry& e = *stack[stack.size() - 1 - static_cast<size_t>(index)];
  TLumerakViewServices* view = ViewServices();
  if (e.Source == lkuImage) {
    TLKBitmap* target = FBitmap;
    if (view && e.Layer >= 0 && view->GetLayersCount() > 0) {
      // The saved layer is clamped: layer 5 with 3 layers goes to layer 2. A null layer bitmap
      // falls back to the working bitmap.
      if (TLKBitmap* layer = view->GetLayerBitmap(std::min(e.Layer, view->GetLayersCount() - 1))) target = layer;
    }
    target->Assign(e.Image.get());
    Update();
  } else if (e.Source == lkuSelection) {
    e.Selection->Seek(0, soBeginning);
    if (view) view->LoadSelectionFromStream(e.Selection.get(), lkrsMoveToAdapt);
  }
}

void TLumerakProc::Undo() { UndoAt(0); }
void TLumerakProc::UndoAt(Integer Index) { Restore(FUndo, Index); }
void TLumerakProc::Redo() { RedoAt(0); }
void TLumerakProc::RedoAt(Integer Index) { Restore(FRedo, Index); }

void TLumerakProc::UndoRect(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (!MakeConsistentBitmap({}) || FUndo.empty()) return;
  // Only the newest entry is used, and only when it holds an image. The rectangle is inclusive, so
  // (10,10)-(12,12) copies 3 x 3 pixels.
  Entry& e = *FUndo.back();
  if (e.Source != lkuImage) return;
  OrdCor(X1, Y1, X2, Y2);
  // 64-bit arithmetic plus the cap keep a span from the Integer minimum to its maximum from
  // overflowing the width.
  const Int64 w = static_cast<Int64>(X2) - X1 + 1, h = static_cast<Int64>(Y2) - Y1 + 1;
  const Integer cw = static_cast<Integer>(std::min<Int64>(w, std::numeric_limits<Integer>::max()));
  const Integer ch = static_cast<Integer>(std::min<Int64>(h, std::numeric_limits<Integer>::max()));
  e.Image->CopyRectTo(FBitmap, X1, Y1, X1, Y1, cw, ch);
  if (e.Image->GetHasAlphaChannel()) {
    TLKBitmap* alpha = FBitmap->GetAlphaChannel();
    e.Image->GetAlphaChannel()->CopyRectTo(alpha, X1, Y1, X1, Y1, cw, ch);
    alpha->SetFull(false);
  }
  Update();
}

Integer TLumerakProc::UndoPeekAt(Integer Index) const {
  // Counts from the oldest, unlike UndoAt. 0 serves both out of range and lkuUnknown.
  if (Index < 0 || Index >= static_cast<Integer>(FUndo.size())) return 0;
  return FUndo[static_cast<size_t>(Index)]->Source;
}

Integer TLumerakProc::RedoPeekAt(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FRedo.size())) return 0;
  return FRedo[static_cast<size_t>(Index)]->Source;
}

void TLumerakProc::ClearUndo() {
  if (!FUndo.empty()) DropAt(FUndo, FUndoCaptions, FUndo.size() - 1);
}

void TLumerakProc::ClearRedo() {
  if (!FRedo.empty()) DropAt(FRedo, FRedoCaptions, FRedo.size() - 1);
}

void TLumerakProc::ClearUndoAt(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FUndo.size())) return;
  // Maps the newest-first Index to a position: with 4 entries, Index 1 removes position 2.
  DropAt(FUndo, FUndoCaptions, FUndo.size() - 1 - static_cast<size_t>(Index));
}

void TLumerakProc::ClearAllUndo() {
  while (!FUndo.empty()) DropAt(FUndo, FUndoCaptions, 0);
  // Also removes captions beyond the stack's length, which the loop leaves behind.
  FUndoCaptions.clear();
}

void TLumerakProc::ClearAllRedo() {
  while (!FRedo.empty()) DropAt(FRedo, FRedoCaptions, 0);
  FRedoCaptions.clear();
}

String TLumerakProc::GetUndoCaptions(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FUndoCaptions.size())) return String();
  // Same newest-first mapping: with 3 captions, Index 0 reads the last one.
  return FUndoCaptions[FUndoCaptions.size() - 1 - static_cast<size_t>(Index)];
}

String TLumerakProc::GetRedoCaptions(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FRedoCaptions.size())) return String();
  return FRedoCaptions[FRedoCaptions.size() - 1 - static_cast<size_t>(Index)];
}

void TLumerakProc::SetUndoCaptions(Integer Index, const String& Caption) {
  if (Index < 0 || Index >= static_cast<Integer>(FUndoCaptions.size())) return;
  FUndoCaptions[FUndoCaptions.size() - 1 - static_cast<size_t>(Index)] = Caption;
}

// A limit of at least 1 means every push keeps its new entry. Entries above a lowered limit stay
// until the next push trims them.
void TLumerakProc::SetUndoLimit(Integer Value) { FUndoLimit = Value < 1 ? 1 : Value; }
