#include "io/lumerakio.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "core/lkbitmap.h"
#include "core/lkmviewlink.h"
#include "io/lkiothread.h"
#include "core/lklayer.h"
#include "platform/graphics.h"

namespace {

// The pictures the components' workers use now: each component with a
// worker running or queued, and the working bitmap those workers share.
// Two components may be given the same outside bitmap; an operation of one
// waits until no worker of the other uses it (WaitForPictureSharers). The
// lock comes after a component's worker-list lock.
struct TIOBusyPictures {
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<const TLumerakIO*, const TLKBitmap*> Users;
};

TIOBusyPictures& IOBusyPictures() {
  // Never destroyed: workers may still end while the process exits.
  static TIOBusyPictures* const pictures = new TIOBusyPictures;
  return *pictures;
}

void IOBusyPictureUsed(const TLumerakIO* IO, const TLKBitmap* Picture) {
  TIOBusyPictures& b = IOBusyPictures();
  std::lock_guard<std::mutex> lk(b.Lock);
  b.Users[IO] = Picture;
}

void IOBusyPictureLeft(const TLumerakIO* IO) {
  TIOBusyPictures& b = IOBusyPictures();
  std::lock_guard<std::mutex> lk(b.Lock);
  b.Users.erase(IO);
  b.Changed.notify_all();
}

// Returns once no worker of a component other than Self uses Picture. On
// the main thread it serves the calls those workers wait for meanwhile.
void WaitForPictureSharers(const TLumerakIO* Self, const TLKBitmap* Picture) {
  if (Picture == nullptr) return;
  TIOBusyPictures& b = IOBusyPictures();
  const auto shared = [&] {
    return std::any_of(b.Users.begin(), b.Users.end(),
                       [&](const auto& u) { return u.first != Self && u.second == Picture; });
  };
  std::unique_lock<std::mutex> lk(b.Lock);
  while (shared()) {
    lk.unlock();
    const bool served = RunWaitingSynchronizeCalls();
    lk.lock();
    if (!served) b.Changed.wait_for(lk, std::chrono::milliseconds(5));
  }
}

}  // namespace

TLumerakIO::TLumerakIO(TComponent* Owner) : TComponent(Owner) {
  FLKBitmap = new TLKBitmap();
  FOwnsBitmap = true;
  FIOParams = new TIOParamsVals(this);
  // Bound through the virtual call, so a descendant's DoIntProgress gets
  // every codec report.
  FProgressHook = [this](TObject* Sender, Integer per) { DoIntProgress(Sender, per); };
}

TLumerakIO::~TLumerakIO() {
  // No worker may outlive the state it works on.
  WaitThreads(false);
  // An open document is finished, not lost.
  try {
    CloseDocumentFiles();
    CloseAVIFile();
    CloseMediaFile();
    // A modeless scan must not call back into a component that is gone.
    AcquireClose();
  } catch (...) {
  }
  FAttachment.Detach();
  delete FIOParams;
  FIOParams = nullptr;
  FreeOwnedBitmap();
  FLKBitmap = nullptr;
}

namespace {
// How many TLKSyncScope objects live on this thread.
thread_local int tSyncScopes = 0;
}  // namespace

TLKSyncScope::TLKSyncScope() { ++tSyncScopes; }
TLKSyncScope::~TLKSyncScope() { --tSyncScopes; }
bool TLKSyncScope::Active() { return tSyncScopes > 0; }

void TLumerakIO::WaitForWorkers() {
  // A worker waiting for the ones before it would wait for itself.
  if (!IsInsideAsyncThreads()) WaitThreads(false);
}

void TLumerakIO::FreeOwnedBitmap() {
  // The bitmap may be a worker's.
  if (FOwnsBitmap) {
    WaitForWorkers();
    delete FLKBitmap;
  }
  FOwnsBitmap = false;
}

void TLumerakIO::UseOwnBitmap() {
  WaitForWorkers();
  FreeOwnedBitmap();
  FVclBitmap = nullptr;
  FLKBitmap = new TLKBitmap();
  FLKBitmap->SetDitherMethod(FDefaultDitherMethod);
  FOwnsBitmap = true;
}

std::shared_ptr<TLKViewPost> TLumerakIO::ViewPost() {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  return FViewPost;
}

void TLumerakIO::SetViewPost(std::shared_ptr<TLKViewPost> Post) {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  FViewPost = std::move(Post);
}

void TLumerakIO::ForgetView() {
  // The workers finish with the view's pictures first (UseOwnBitmap waits).
  SetViewPost(nullptr);
  // The working bitmap was the view's (or wrapped the view's pixels).
  UseOwnBitmap();
}

void TLumerakIO::TakeViewPicture(TLKViewLink& View) {
  // The view's own TLKBitmap first: its class-library form is asked for
  // only when there is none (a thumbnail view would move the selection
  // into one, which a CMYK or 48-bit picture cannot take).
  if (TLKBitmap* lk = View.GetLKBitmap()) {
    FreeOwnedBitmap();
    FLKBitmap = lk;
    FVclBitmap = nullptr;
    return;
  }
  TBitmap* vcl = View.GetFBitmap();
  // A view without a TLKBitmap (a thumbnail view with nothing selected, a
  // view showing a class-library bitmap): an own bitmap wraps what it
  // shows, or is empty, never a picture the view gave back.
  if (!FOwnsBitmap) {
    FLKBitmap = new TLKBitmap();
    FLKBitmap->SetDitherMethod(FDefaultDitherMethod);
    FOwnsBitmap = true;
    FVclBitmap = nullptr;
  }
  if (vcl != nullptr || FVclBitmap != nullptr) FLKBitmap->EncapsulateTBitmap(vcl, true);
  FVclBitmap = vcl;
}

void TLumerakIO::SetAttachedLumerak(TLKViewLink* Value) {
  // No worker may go on with the pictures of the view left or of the own
  // bitmap freed here.
  WaitForWorkers();
  if (Value == nullptr) {
    if (FAttachment.View() != nullptr || !FOwnsBitmap) UseOwnBitmap();
    FAttachment.Detach();
    SetViewPost(nullptr);
    return;
  }
  FAttachment.Detach();
  ForgetImageControl();
  SetViewPost(Value->GetPost());
  // Whatever the working bitmap wrapped belongs to what was attached before.
  if (FOwnsBitmap) FLKBitmap->FreeImage(true);
  FVclBitmap = nullptr;
  TakeViewPicture(*Value);
  TLKViewWorkers workers;
  workers.Busy = [this] { return GetAsyncRunning() > 0; };
  workers.Finish = [this] { WaitForWorkers(); };
  FAttachment.Attach(
      Value, [this](TObject* Sender, bool Destroying) { OnBitmapChange(Sender, Destroying); }, std::move(workers));
}

void TLumerakIO::OnBitmapChange(TObject*, bool Destroying) {
  TLKViewLink* view = FAttachment.View();
  if (view == nullptr) return;
  // A worker may still use the picture the view replaces.
  WaitForWorkers();
  if (Destroying) {
    // The view already dropped the registration.
    FAttachment.Dropped();
    ForgetView();
    return;
  }
  // The view's current picture (a thumbnail view's: the selection's).
  TakeViewPicture(*view);
  FIOParams->SetDpiX(view->GetDpiX());
  FIOParams->SetDpiY(view->GetDpiY());
}

void TLumerakIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // (A component being destroyed is no view any more: the view's own
  // destruction has already told this component through its callbacks.)
  if (FAttachment.Removed(AComponent, Operation)) ForgetView();
  if (Operation == opRemove && AComponent != nullptr && AComponent == FImageControl) {
    FImageControl = nullptr;
    FImagePicture = nullptr;
    // Its picture goes with it: never keep wrapping that bitmap.
    SetBitmap(nullptr);
  }
}

void TLumerakIO::AttachImageControl(TComponent* Control, TPicture* Picture) {
  WaitForWorkers();
  if (Control == nullptr) {
    // Only a control's picture, wrapped into the component's own bitmap, is
    // let go; with no control attached nothing is detached, and a view's or
    // a caller's picture is never emptied.
    if (FImageControl == nullptr) return;
    ForgetImageControl();
    SetBitmap(nullptr);
    return;
  }
  if (FImageControl != nullptr && FImageControl != Control) RemoveFreeNotification(FImageControl);
  FImageControl = Control;
  FImagePicture = Picture;
  // The working bitmap may be the view's or an outside caller's: the
  // control's picture is wrapped into one of the component's own, so the
  // caller's bitmap is neither rewritten now nor emptied when the control
  // is detached.
  DetachView();
  if (!FOwnsBitmap) UseOwnBitmap();
  SetBitmap(Picture->GetBitmap());
  FreeNotification(Control);
}

TColor TLumerakIO::GetReBackground() const {
  if (FAttachment.View() == nullptr) return FBackground;
  if (const_cast<TLumerakIO*>(this)->IsInsideAsyncThreads())
    return FWorkerViewBackground.load(std::memory_order_acquire);
  return FAttachment.View()->GetBackground();
}

void TLumerakIO::SetReBackground(TColor Value) {
  if (FAttachment.View() == nullptr) {
    FBackground = Value;
  } else if (FChangeViewBackground && dynamic_cast<TLKMViewLink*>(FAttachment.View()) == nullptr) {
    // A thumbnail view's background is its own: the component only reaches
    // a view of one picture.
    FWorkerViewBackground.store(Value, std::memory_order_release);
    CallView([Value](TLKViewLink& View) { View.SetBackGround(Value); });
  }
}

void TLumerakIO::CallView(std::function<void(TLKViewLink& View)> Proc) {
  if (!IsInsideAsyncThreads()) {
    if (FAttachment.View() != nullptr) Proc(*FAttachment.View());
    return;
  }
  if (const std::shared_ptr<TLKViewPost> view = ViewPost()) view->PostCall(std::move(Proc));
}

void TLumerakIO::SetLKBitmap(TLKBitmap* Value) {
  WaitForWorkers();
  FVclBitmap = nullptr;
  if (FLKBitmap == nullptr) FOwnsBitmap = false;
  if (Value == FLKBitmap) {
    FOwnsBitmap = false;
    return;
  }
  FreeOwnedBitmap();
  FLKBitmap = Value;
  FOwnsBitmap = false;
}

TLKBitmap* TLumerakIO::GetAttachedLKBitmap() const {
  return (FOwnsBitmap || FVclBitmap != nullptr || FAttachment.View() != nullptr) ? nullptr : FLKBitmap;
}

void TLumerakIO::DetachView() {
  if (FAttachment.View() == nullptr) return;
  FAttachment.Detach();
  SetViewPost(nullptr);
}

void TLumerakIO::ForgetImageControl() {
  if (FImageControl != nullptr) RemoveFreeNotification(FImageControl);
  FImageControl = nullptr;
  FImagePicture = nullptr;
}

void TLumerakIO::SetAttachedLKBitmap(TLKBitmap* Value) {
  WaitForWorkers();
  if (Value == nullptr) {
    // A view's or a control's bitmap stays in use; only an outside one is
    // given back.
    if (FAttachment.View() == nullptr && FImageControl == nullptr) UseOwnBitmap();
    return;
  }
  // One attachment at a time: a control left attached would have its
  // picture wrapped into the caller's bitmap by the next operation.
  DetachView();
  ForgetImageControl();
  SetLKBitmap(Value);
}

void TLumerakIO::SetAttachedBitmap(TBitmap* Value) {
  WaitForWorkers();
  if (Value == nullptr && (FAttachment.View() != nullptr || FImageControl != nullptr)) return;
  if (Value != nullptr) {
    DetachView();
    ForgetImageControl();
    // The working bitmap may be the view's or the caller's: never wrap into
    // either of those.
    if (!FOwnsBitmap) UseOwnBitmap();
  }
  SetBitmap(Value);
}

TBitmap* TLumerakIO::GetBitmap() {
  if (FLKBitmap != nullptr && FLKBitmap->GetLocation() == lkTBitmap) return FLKBitmap->GetVclBitmap();
  return FVclBitmap;
}

void TLumerakIO::SetBitmap(TBitmap* Value) {
  WaitForWorkers();
  if (FLKBitmap == nullptr) UseOwnBitmap();
  FVclBitmap = Value;
  if (Value == nullptr) {
    FLKBitmap->FreeImage(true);
    return;
  }
  FLKBitmap->EncapsulateTBitmap(Value, true);
}

bool TLumerakIO::MakeConsistentBitmap(TLKPixelFormatSet Formats) {
  // An operation started while a worker runs waits for it, whatever the
  // asynchronous mode says now; and for the workers of the other components
  // attached to the same view, which may be loading into this picture (view
  // calls: main thread).
  WaitForWorkers();
  if (IsMainThread()) FAttachment.FinishOthers();
  // And for another component's workers on the same outside bitmap (a
  // worker never waits for them: two workers would wait for each other).
  if (!IsInsideAsyncThreads()) WaitForPictureSharers(this, FLKBitmap);
  if (FLKBitmap == nullptr) return false;
  // The control's picture may hold a new graphic since the last operation,
  // and the bitmap wrapped before is then gone.
  if (FImagePicture != nullptr && FVclBitmap != FImagePicture->GetBitmap())
    SetBitmap(FImagePicture->GetBitmap());
  // The class-library bitmap may have been resized or reformatted outside.
  if (FVclBitmap != nullptr) FLKBitmap->EncapsulateTBitmap(FVclBitmap, false);
  if (Formats.Empty()) return true;
  return Formats.Contains(FLKBitmap->GetPixelFormat());
}

void TLumerakIO::Update() {
  if (FVclBitmap != nullptr && FLKBitmap != nullptr) FLKBitmap->RemoveAlphaChannel();
  if (IsInsideAsyncThreads()) {
    // A view is a widget: only the main thread may touch it, so a worker
    // posts the update (to a view in a window) and then the change. The
    // worker goes by the view's handle alone, which stays safe to use
    // while the main thread destroys the view.
    if (const std::shared_ptr<TLKViewPost> view = ViewPost()) {
      if (view->InWindow()) view->PostUpdate();
      view->PostHandlerCall([](TLKViewLink& View) { View.ImageChange(); });
      return;
    }
  }
  if (FAttachment.View() != nullptr) {
    FAttachment.View()->Update();
    FAttachment.View()->ImageChange();
  } else if (FVclBitmap != nullptr) {
    FVclBitmap->SetModified(true);
  }
}

void TLumerakIO::GiveViewLayers(TList& Layers) {
  if (IsInsideAsyncThreads()) {
    {
      const TThreadID self = GetCurrentThreadId();
      std::lock_guard<TCriticalSection> lk(FThreadsLock);
      for (auto& [thread, gave] : FThreadGaveLayers)
        if (thread->GetRunningThreadID() == self) gave->store(true, std::memory_order_release);
    }
    std::shared_ptr<TList> posted(new TList, [](TList* L) {
      LKFreeLayers(*L);
      delete L;
    });
    for (Integer i = 0; i < Layers.GetCount(); ++i) posted->Add(Layers.Get(i));
    Layers.Clear();
    const Integer dpiX = FIOParams->DPIX, dpiY = FIOParams->DPIY;
    if (const std::shared_ptr<TLKViewPost> view = ViewPost())
      view->PostCall([posted, dpiX, dpiY](TLKViewLink& View) {
        auto* layered = dynamic_cast<TLumerakViewServices*>(&View);
        if (layered == nullptr) return;
        // Set first: taking the layers tells the listeners, which read the
        // view's resolution back into their parameters.
        View.SetDPI(dpiX, dpiY);
        layered->TakeLoadedLayers(*posted);
      });
    return;
  }
  if (auto* layered = dynamic_cast<TLumerakViewServices*>(FAttachment.View()))
    layered->TakeLoadedLayers(Layers);
  else
    LKFreeLayers(Layers);
}

void TLumerakIO::SetDefaultDitherMethod(TLKDitherMethod Value) {
  FDefaultDitherMethod = Value;
  if (FLKBitmap != nullptr) FLKBitmap->SetDitherMethod(Value);
}

void TLumerakIO::AssignParams(TObject* Source) {
  // Both records are their components' workers' until those end.
  WaitForWorkers();
  if (auto* io = dynamic_cast<TLumerakIO*>(Source)) {
    if (io == this) return;
    io->WaitForWorkers();
    FIOParams->Assign(io->FIOParams);
  } else if (auto* params = dynamic_cast<TIOParamsVals*>(Source)) {
    FIOParams->Assign(params);
  }
}

void TLumerakIO::SetAbortedByException(std::exception_ptr Failure) {
  if (GetAborted() && !GetAbortReason().empty()) return;
  String why = "the operation failed";
  try {
    if (Failure) std::rethrow_exception(Failure);
  } catch (const std::exception& e) {
    if (e.what() != nullptr && *e.what() != 0) why = e.what();
  } catch (...) {
  }
  SetAbortedWith(why);
}

void TLumerakIO::DoIntProgress(TObject* Sender, Integer per) {
  if (!OnProgress) return;
  // A worker reports through the view in a window (its handler fires the
  // view's progress event on the main thread). A report still waiting there
  // takes the newer value instead of queueing another.
  const std::shared_ptr<TLKViewPost> view = ViewPost();
  if (view && view->InWindow() && IsInsideAsyncThreads()) {
    view->PostProgress(per);
    return;
  }
  OnProgress(Sender, per);
}

void TLumerakIO::DoFinishWork() {
  // Progress always ends at 100, with or without a finish handler.
  FProgressHook(this, 100);
  if (!OnFinishWork) return;
  const std::shared_ptr<TLKViewPost> view = ViewPost();
  if (view && view->InWindow() && IsInsideAsyncThreads()) {
    view->PostFinishWork();
    return;
  }
  OnFinishWork(this);
}

bool TLumerakIO::GetAsyncGate() {
  if (IsInsideAsyncThreads()) return false;
  // Another component's worker may use the attached view's picture that
  // this operation is about to read or replace (view calls: main thread).
  if (IsMainThread()) FAttachment.FinishOthers();
  if (!FOwnsBitmap && GetAsyncEnabled() && !TLKSyncScope::Active()) {
    // The worker to come reads the view's background as it is now.
    if (FAttachment.View() != nullptr)
      FWorkerViewBackground.store(FAttachment.View()->GetBackground(), std::memory_order_release);
    return true;
  }
  // A synchronous call waits for the workers started before it: they share
  // the picture, the parameters and the abort flag.
  WaitThreads(false);
  return false;
}

bool TLumerakIO::IsInsideAsyncThreads() {
  const TThreadID self = GetCurrentThreadId();
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  return std::any_of(FThreads.begin(), FThreads.end(),
                     [self](const TLKIOThread* t) { return t->GetRunningThreadID() == self; });
}

void TLumerakIO::WaitThreads(bool SetAborted) {
  const TThreadID self = GetCurrentThreadId();
  // The request to stop holds until the wait is over: a worker that starts
  // meanwhile cannot clear the flag at the start of its work.
  struct TStopRequest {
    std::atomic<int>* Count;
    ~TStopRequest() {
      if (Count) Count->fetch_sub(1, std::memory_order_acq_rel);
    }
  } request{SetAborted ? &FStopRequests : nullptr};
  if (SetAborted) FStopRequests.fetch_add(1, std::memory_order_acq_rel);
  const bool mainThread = IsMainThread();
  std::unique_lock<TCriticalSection> lk(FThreadsLock);
  for (;;) {
    // The stop has its own reason (the first one given since the flag was
    // cleared stays).
    if (SetAborted) SetAbortedWith("the work was stopped before it ended");
    const bool othersLeft = std::any_of(FThreads.begin(), FThreads.end(),
                                        [self](const TLKIOThread* t) { return t->GetRunningThreadID() != self; });
    if (!othersLeft) return;
    if (!mainThread) {
      FThreadsChanged.wait(lk);
      continue;
    }
    // A worker may need the main thread before it can finish (a form it
    // shows through Synchronize): its call runs here, outside the lock.
    lk.unlock();
    const bool served = RunWaitingSynchronizeCalls();
    lk.lock();
    if (!served) FThreadsChanged.wait_for(lk, std::chrono::milliseconds(5));
  }
}

Integer TLumerakIO::GetAsyncRunning() {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  return static_cast<Integer>(FThreads.size());
}

void TLumerakIO::AddThread(TLKIOThread* Thread) {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  if (FThreads.empty()) IOBusyPictureUsed(this, FLKBitmap);
  // The picture is the worker's from now until it leaves: a call from
  // another thread waits at the picture itself.
  // A main-thread wait at the picture makes afterwards what the worker
  // posted to the view, as the same work done synchronously leaves it; not
  // the layers a layered read hands over, which replace pictures the wait
  // may be inside of (the view's own waits make those).
  std::function<void()> settle;
  if (FViewPost) {
    auto gaveLayers = std::make_shared<std::atomic<bool>>(false);
    FThreadGaveLayers[Thread] = gaveLayers;
    settle = [post = FViewPost, gaveLayers] {
      if (!gaveLayers->load(std::memory_order_acquire)) post->RunPostedState();
    };
  }
  auto hold = std::make_unique<TLKHoldJob>(Thread->GetThreadID(), std::move(settle));
  if (FLKBitmap != nullptr) hold->Take(&FLKBitmap->GetHeld());
  hold->Take(&FParamsHeld);
  if (TLKViewLink* view = GetAttachedLumerak()) {
    hold->Take(view->GetLayersHeld());
    view->TakeEntryHolds(*hold, FLKBitmap);
  }
  FThreadHolds[Thread] = std::move(hold);
  FThreads.push_back(Thread);
  FThreadsChanged.notify_all();
}

void TLumerakIO::WaitTurn(TLKIOThread* Thread) {
  std::unique_lock<TCriticalSection> lk(FThreadsLock);
  FThreadsChanged.wait(lk, [&] { return FThreads.empty() || FThreads.front() == Thread; });
}

void TLumerakIO::RemoveThread(TLKIOThread* Thread) {
  // Notified while the lock is held: a destructor waiting in WaitThreads
  // cannot go on (and free the lock and condition) before this returns.
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  auto it = std::find(FThreads.begin(), FThreads.end(), Thread);
  if (it != FThreads.end()) FThreads.erase(it);
  FThreadGaveLayers.erase(Thread);
  // The view makes what it put off while the workers were busy. Posted
  // under the lock, and before the worker's holds go, so that a wait that
  // sees the workers gone (at the component or at the picture) finds it
  // queued with the rest of what they posted, and runs it with them.
  if (FThreads.empty() && FViewPost) FViewPost->PostWorkersIdle();
  if (FThreads.empty()) IOBusyPictureLeft(this);
  const auto hold = FThreadHolds.find(Thread);
  if (hold != FThreadHolds.end()) {
    hold->second->Release();
    FThreadHolds.erase(hold);
  }
  FThreadsChanged.notify_all();
}

bool TLumerakIO::GetParamsBitmapSize(Integer& Width, Integer& Height) {
  if (FLKBitmap == nullptr) return false;
  Width = FLKBitmap->GetWidth();
  Height = FLKBitmap->GetHeight();
  return true;
}

void TLumerakIO::ParamsDPIXChanged(Integer Value) {
  if (!IsInsideAsyncThreads()) {
    if (FAttachment.View() != nullptr) FAttachment.View()->SetDPIX(Value);
    return;
  }
  // From a worker the view takes the resolution on the main thread.
  if (const std::shared_ptr<TLKViewPost> view = ViewPost())
    view->PostCall([Value](TLKViewLink& View) { View.SetDPIX(Value); });
}

void TLumerakIO::ParamsDPIYChanged(Integer Value) {
  if (!IsInsideAsyncThreads()) {
    if (FAttachment.View() != nullptr) FAttachment.View()->SetDPIY(Value);
    return;
  }
  if (const std::shared_ptr<TLKViewPost> view = ViewPost())
    view->PostCall([Value](TLKViewLink& View) { View.SetDPIY(Value); });
}
