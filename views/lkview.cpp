#include "views/lkview.h"

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/lkdibbitmap.h"
#include "core/lkhold.h"
#include "platform/forms.h"
#include "platform/testhooks.h"
#include "platform/threads.h"
#include "processing/lktransitionraster.h"

namespace {

// Set once the screen globals were read; views are made on the main thread.
std::atomic<bool> gViewGlobalsRead{false};

// How many of the views' posted calls and messages are running now (main
// thread only). A wait for the partners made inside one runs no others: the
// calls after it keep their turn, as in the event loop. A count, not a flag
// of the view's, because a call may free its view.
int gViewPostsRunning = 0;

struct TViewPostRun {
  TViewPostRun() { ++gViewPostsRunning; }
  ~TViewPostRun() { --gViewPostsRunning; }
  TViewPostRun(const TViewPostRun&) = delete;
  TViewPostRun& operator=(const TViewPostRun&) = delete;
};

}  // namespace

void LKViewInitGlobals() {
  gViewGlobalsRead = true;
  gSystemColors = GetScreenDeviceCaps(BITSPIXEL);
  gIsRemoteSession = GetSystemMetrics(SM_REMOTESESSION) != 0;
  gSystemDPIX = GetScreenDeviceCaps(LOGPIXELSX);
  gSystemDPIY = GetScreenDeviceCaps(LOGPIXELSY);
  gEdgeX = GetSystemMetrics(SM_CXEDGE);
  gEdgeY = GetSystemMetrics(SM_CYEDGE);
  gBorderX = GetSystemMetrics(SM_CXBORDER);
  gBorderY = GetSystemMetrics(SM_CYBORDER);
}

TLKView::TLKView(TComponent* AOwner) : TCustomControl(AOwner) {
  // The first view of the process reads the screen, in the program as in
  // any other user of the views; later views keep what it read.
  if (!gViewGlobalsRead) LKViewInitGlobals();
  TControlStyle style = GetControlStyle() + TControlStyle{csAcceptsControls, csOpaque, csReplicatable};
  if (!NewStyleControls) style.Include(csFramed);
  SetControlStyle(style);
  SetCtl3D(true);
}

TLKView::~TLKView() {
  TellPartnersOfEnd();
  BeginDestroy();
}

void TLKView::TellPartnersOfEnd() {
  // No worker may still write into or read from a picture the view frees;
  // what they posted to the view is dropped with its window.
  LeavePostsUnrun();
  FinishPartnerWork();
  // Attached components hear of the end while the view is still whole; a
  // callback may remove other registrations, so take the first one each time.
  while (!FBitmapChangeEvents.empty()) {
    TLKBitmapChangeEvent event = std::move(FBitmapChangeEvents.front().Event);
    FBitmapChangeEvents.erase(FBitmapChangeEvents.begin());
    if (event) event(this, true);
  }
}

void TLKView::SetBitmapWorkers(Integer Handle, TLKViewWorkers Workers) {
  for (auto& r : FBitmapChangeEvents)
    if (r.Handle == Handle) {
      r.Workers = std::move(Workers);
      return;
    }
}

void TLKView::FinishPartnerWork(Integer Except) {
  // A worker that ended before this wait still owes the view its end when
  // its LKM_WORKERSIDLE waits in the queue: what it posted is part of the
  // state the caller waits for, as if the wait had found it busy.
  const bool wereBusy = PartnersBusy() || FIdleOwed->load(std::memory_order_acquire) > 0;
  // Copied first, so that the walk never depends on the list staying as it is.
  std::vector<std::function<void()>> finishes;
  for (const auto& r : FBitmapChangeEvents)
    if (r.Handle != Except && r.Workers.Finish) finishes.push_back(r.Workers.Finish);
  for (const auto& f : finishes) f();
  // What the workers posted for the view's own state (its resolution, the
  // loaded layers, the update at a load's end) is made now, in order, so
  // that the caller goes on with the view as a synchronous call would have
  // left it, and each runs once: taken off the queue, never again from the
  // event loop. The program's handlers (progress, end of work, change) were
  // posted as events and keep their turn in the event loop: none runs
  // inside the caller, so none can start a worker on a picture the caller
  // goes on to free. Inside another of the view's posted calls only when
  // this wait finished workers (what they posted belongs to the state the
  // caller waited for; otherwise the calls after it keep their turn); never
  // while the view is being destroyed.
  if (!FPostsUnrun && (gViewPostsRunning == 0 || wereBusy) && IsMainThread()) {
    const TViewPostRun running;
    RunPostedWindowCalls(GetHandle());
  }
}

bool TLKView::PartnersBusy() const {
  for (const auto& r : FBitmapChangeEvents)
    if (r.Workers.Busy && r.Workers.Busy()) return true;
  return false;
}

Integer TLKView::RegisterBitmapChangeEvent(TLKBitmapChangeEvent Event) {
  Integer handle = FNextHandle++;
  FBitmapChangeEvents.push_back(Registration{handle, std::move(Event), {}});
  return handle;
}

void TLKView::RemoveBitmapChangeEvent(Integer Handle) {
  if (Handle < 0) return;
  for (auto it = FBitmapChangeEvents.begin(); it != FBitmapChangeEvents.end(); ++it) {
    if (it->Handle == Handle) {
      FBitmapChangeEvents.erase(it);
      return;
    }
  }
}

void TLKView::CallBitmapChangeEvents() {
  // Copy the handles first: a callback may register or remove entries.
  std::vector<Integer> handles;
  handles.reserve(FBitmapChangeEvents.size());
  for (const auto& r : FBitmapChangeEvents) handles.push_back(r.Handle);
  for (Integer h : handles) {
    for (const auto& r : FBitmapChangeEvents) {
      if (r.Handle == h) {
        TLKBitmapChangeEvent event = r.Event;
        if (event) event(this, false);
        break;
      }
    }
  }
}

void TLKView::SetBackGround(TColor Color) {
  TestHooks::WidgetCall("TLKView::SetBackGround");
  FBackground = Color;
}
TBitmap* TLKView::GetFBitmap() { return nullptr; }
TLKBitmap* TLKView::GetLKBitmap() { return nullptr; }

void TLKView::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

bool TLKView::GetCtl3D() const { return TCustomControl::GetCtl3D(); }

void TLKView::SetCtl3D(bool Value) {
  if (Value == GetCtl3D()) return;
  TCustomControl::SetCtl3D(Value);
  RecreateWnd();
}

void TLKView::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    if (NewStyleControls && GetCtl3D())
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
  Params.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TLKView::WndProc(TMessage& Message) {
  std::optional<TViewPostRun> posted;
  if (Message.Msg == LKM_UPDATE || Message.Msg == LKM_PROGRESS || Message.Msg == LKM_FINISHWORK ||
      Message.Msg == LKM_WORKERSIDLE)
    posted.emplace();
  switch (Message.Msg) {
    case LKM_UPDATE:
      Update();
      break;
    case LKM_PROGRESS:
      if (TLKProgressEvent event = GetOnProgress()) event(this, static_cast<Integer>(Message.WParam));
      break;
    case LKM_FINISHWORK:
      if (TNotifyEvent event = GetOnFinishWork()) event(this);
      break;
    case LKM_WORKERSIDLE:
      if (FIdleOwed->load(std::memory_order_relaxed) > 0) FIdleOwed->fetch_sub(1, std::memory_order_acq_rel);
      PartnersIdle();
      break;
    case WM_QUERYNEWPALETTE:
      Message.Result = PaletteChanged(true) ? 1 : 0;
      break;
    case WM_PALETTECHANGED:
      PaletteChanged(false);
      break;
    default:
      TCustomControl::WndProc(Message);
  }
}

bool TLKView::PaletteChanged(bool Foreground) {
  if (Application != nullptr && Application->GetMainForm() != nullptr) {
    // The views draw through no DrawDib session of their own.
    if (LKDrawDibRealize(nullptr, nullptr, !Foreground) > 0) Invalidate();
  } else {
    Invalidate();
  }
  return true;
}

void TLKView::CMMouseEnter(TMessage& Message) {
  TCustomControl::CMMouseEnter(Message);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TLKView::CMMouseLeave(TMessage& Message) {
  TCustomControl::CMMouseLeave(Message);
  if (OnMouseLeave) OnMouseLeave(this);
}

void TLKView::EnterOwnState() {
  // A running load gives the view its resolution and its look at its end
  // (posted calls, which pass): a program's write waits for that at the
  // layers, so that it lands on the loaded picture's, as after a
  // synchronous load.
  if (gViewPostsRunning == 0)
    if (const TLKHeld* held = GetLayersHeld()) held->Enter();
}

void TLKView::SetDPIX(Integer Value) {
  TestHooks::WidgetCall("TLKView::SetDPIX");
  EnterOwnState();
  if (Value != 0) FDpiX = Value;
}

void TLKView::SetDPIY(Integer Value) {
  TestHooks::WidgetCall("TLKView::SetDPIY");
  EnterOwnState();
  if (Value != 0) FDpiY = Value;
}

void TLKView::SetDPI(Integer X, Integer Y) {
  TestHooks::WidgetCall("TLKView::SetDPI");
  SetDPIX(X);
  SetDPIY(Y);
}

void TLKView::ImageChange() { TestHooks::WidgetCall("TLKView::ImageChange"); }

TColor TLKView::GetBackground() const {
  TestHooks::WidgetCall("TLKView::GetBackground");
  return FBackground;
}

Integer TLKView::UnLockPaint() {
  TestHooks::WidgetCall("TLKView::UnLockPaint");
  if (FPaintLock > 0) --FPaintLock;
  if (FPaintLock == 0) Update();
  return FPaintLock;
}

Integer TLKView::NPUnLockPaint() {
  if (FPaintLock > 0) --FPaintLock;
  return FPaintLock;
}

void TLKView::DrawBackgroundToCanvas(TCanvas* Canvas) {
  if (Canvas == nullptr || Canvas->GetSurface() == nullptr) return;
  Canvas->GetBrush()->SetColor(GetBackground());
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->FillRect(TRect{0, 0, Canvas->GetSurface()->SurfaceWidth(), Canvas->GetSurface()->SurfaceHeight()});
}

namespace {

// The view's side of a worker's door: its window handle, which any thread
// may keep and post through, also after the view is gone.
class TLKViewWindowPost final : public TLKViewPost {
 public:
  TLKViewWindowPost(TWindowHandle Handle, std::shared_ptr<std::atomic<int>> IdleOwed)
      : FHandle(std::move(Handle)), FIdleOwed(std::move(IdleOwed)) {}
  bool InWindow() const override { return WindowHasParent(FHandle); }
  void PostUpdate() override { PostMessage(FHandle, LKM_UPDATE, 0, 0); }
  void PostProgress(Integer Percent) override {
    PostCoalescedMessage(FHandle, LKM_PROGRESS, static_cast<WPARAM>(static_cast<std::intptr_t>(Percent)), 0, true);
  }
  void PostFinishWork() override { PostMessage(FHandle, LKM_FINISHWORK, 0, 0, true); }
  void PostWorkersIdle() override {
    // Counted first: the view's wait may look between the post and its run.
    FIdleOwed->fetch_add(1, std::memory_order_acq_rel);
    if (!PostMessage(FHandle, LKM_WORKERSIDLE, 0, 0)) FIdleOwed->fetch_sub(1, std::memory_order_acq_rel);
  }
  void PostCall(std::function<void(TLKViewLink&)> Proc) override { Post(std::move(Proc), false); }
  void PostHandlerCall(std::function<void(TLKViewLink&)> Proc) override { Post(std::move(Proc), true); }
  void RunPostedState() override {
    if (!IsMainThread()) return;
    const TViewPostRun running;
    RunPostedWindowCalls(FHandle);
  }

 private:
  void Post(std::function<void(TLKViewLink&)> Proc, bool ProgramEvent) {
    PostWindowCall(
        FHandle,
        [Proc = std::move(Proc)](TControl* Control) {
          if (auto* view = dynamic_cast<TLKView*>(Control)) {
            const TViewPostRun running;
            Proc(*view);
          }
        },
        ProgramEvent);
  }
  TWindowHandle FHandle;
  std::shared_ptr<std::atomic<int>> FIdleOwed;
};

}  // namespace

std::shared_ptr<TLKViewPost> TLKView::GetPost() {
  TWindowHandle handle = GetHandle();
  if (handle == TWindowHandle()) return nullptr;
  return std::make_shared<TLKViewWindowPost>(std::move(handle), FIdleOwed);
}

void TLKView::ShowFrame(TBitmap* Frame) {
  EnterOwnState();
  std::vector<Byte*> dst, src;
  LKRowsCopyAll(LKRowsOf(GetSurface(), dst), LKRowsOf(Frame, src));
  if (HasParentWindow()) SurfaceWritten();
}
