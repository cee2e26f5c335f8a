#include "core/lkviewattach.h"

void TLKViewAttachment::Attach(TLKViewLink* View, TLKBitmapChangeEvent Changed, TLKViewWorkers Workers) {
  Detach();
  if (View == nullptr) return;
  FView = View;
  if (TComponent* view = View->GetLinkComponent()) FOwner->FreeNotification(view);
  FHandle = View->RegisterBitmapChangeEvent(std::move(Changed));
  FFinish = Workers.Finish;
  if (Workers.Busy || Workers.Finish) View->SetBitmapWorkers(FHandle, std::move(Workers));
}

void TLKViewAttachment::Detach() noexcept {
  if (FView == nullptr) return;
  if (FHandle >= 0) FView->RemoveBitmapChangeEvent(FHandle);
  Dropped();
}

void TLKViewAttachment::Dropped() noexcept {
  if (FView != nullptr)
    if (TComponent* view = FView->GetLinkComponent()) FOwner->RemoveFreeNotification(view);
  FView = nullptr;
  FHandle = -1;
  FFinish = nullptr;
}

bool TLKViewAttachment::Removed(TComponent* AComponent, TOperation Operation) {
  if (Operation != opRemove || AComponent == nullptr || FView == nullptr ||
      dynamic_cast<TLKViewLink*>(AComponent) != FView)
    return false;
  // The view is leaving its owner or going away: nothing of this
  // component's may stay registered with it, once the component's workers,
  // which reach the view through this attachment, have ended.
  if (const std::function<void()> finish = FFinish) finish();
  if (FView == nullptr || dynamic_cast<TLKViewLink*>(AComponent) != FView) return false;
  Detach();
  return true;
}
