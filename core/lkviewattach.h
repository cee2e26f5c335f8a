// A component's attachment to a view through the view link
// (core/lkviewlink.h): which view, the bitmap-change registration made with
// it and the free-notification between the two. The I/O, processing and
// multi-image components each hold one, so that attaching, detaching and
// forgetting a view that goes away are done the same way everywhere.
//
// Main thread only, as the view link.
#pragma once

#include "core/hylkdefs.h"
#include "core/lkviewlink.h"
#include "platform/classes.h"

class TLKViewAttachment {
 public:
  /// Owner is the attached component (it asks for the free-notification).
  explicit TLKViewAttachment(TComponent* Owner) : FOwner(Owner) {}
  ~TLKViewAttachment() { Detach(); }
  TLKViewAttachment(const TLKViewAttachment&) = delete;
  TLKViewAttachment& operator=(const TLKViewAttachment&) = delete;

  /// The attached view, or nil.
  TLKViewLink* View() const { return FView; }
  /// Leaves the current view (Detach), then attaches View: asks for
  /// free-notification with its component, registers Changed for its
  /// bitmap changes and gives it Workers. Nil only detaches.
  void Attach(TLKViewLink* View, TLKBitmapChangeEvent Changed, TLKViewWorkers Workers = {});
  /// Lets the workers of the view's other attached components finish
  /// (TLKViewLink::FinishPartnerWork); nothing without a view.
  void FinishOthers() {
    if (FView != nullptr) FView->FinishPartnerWork(FHandle);
  }
  /// Drops the registration and the free-notification and forgets the
  /// view. Nothing when no view is attached.
  void Detach() noexcept;
  /// The view said it is being destroyed (its callback with Destroying
  /// set; it has dropped the registration itself): withdraws the
  /// free-notification and forgets the view without calling it again.
  void Dropped() noexcept;
  /// From the owner's Notification: true (and the view detached) when
  /// AComponent, being removed, is the attached view. The owner's workers
  /// given to Attach finish first: they read the attachment.
  bool Removed(TComponent* AComponent, TOperation Operation);

 private:
  TComponent* FOwner;
  TLKViewLink* FView = nullptr;
  Integer FHandle = -1;
  std::function<void()> FFinish;  // the owner's workers' Finish
};
