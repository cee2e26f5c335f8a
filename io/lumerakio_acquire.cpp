// The I/O component's acquisition entry points: a scan through the
// scanner layer and screen copies, both reached through io/lkacquirehooks.h.
#include <cstring>
#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkscreen.h"
#include "io/lkacquirehooks.h"
#include "io/lkiothread.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "platform/threads.h"

TObject* TLumerakIO::GetTWainParams() {
  if (!FTWainParams && LKAcquireHooks().CreateTWainParams) FTWainParams = LKAcquireHooks().CreateTWainParams(this);
  return FTWainParams.get();
}

bool TLumerakIO::Acquire(TLKAcquireApi Api) {
  // A modeless scan delivers the pictures while it is open: a modal one
  // beside it has nothing to do.
  if (FModelessScan) return true;
  // Asynchronous mode: a worker scans, the caller goes on at once.
  if (GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodAcquire([this](Integer A) { return Acquire(static_cast<TLKAcquireApi>(A)); }),
                    static_cast<Integer>(Api));
    return true;
  }
  SetAborted(false);
  TProgressRec Progress;
  Progress.OnProgress = GetProgressHook();
  Progress.Sender = this;
  Progress.AbortFlag = GetAbortedFlag();
  Progress.AbortNote = GetAbortNote();
  if (!MakeConsistentBitmap(TLKPixelFormatSet())) {
    SetAbortedWith("there is no bitmap to acquire into");
    DoFinishWork();
    return false;
  }
  bool Result = false;
  try {
    const TLKAcquireHooks& H = LKAcquireHooks();
    if (Api == lkaTWain && H.TWainAcquire && GetTWainParams()) {
      TLKViewLink* View = GetAttachedLumerak();
      Result = H.TWainAcquire(GetTWainParams(), GetLKBitmap(), GetIOParams(), Progress, GetNativePixelFormat(),
                              View ? View->GetLinkComponent() : this);
      if (Result) {
        if (GetAutoAdjustDPI()) AdjustDPI();
        lkio::TellViewResolution(*this);
      } else if (!GetAborted()) {
        // A scan that brought nothing is a failure the caller must see.
        String Why = H.TWainLastError ? H.TWainLastError(GetTWainParams()) : String();
        SetAbortedWith(LKScanFailure(Why, "the scanner delivered no picture"));
      }
    } else if (Api == lkaWIA && H.WiaAcquire && GetWIAParams()) {
      String Why;
      Result = H.WiaAcquire(GetWIAParams(), GetLKBitmap(), Progress, Why);
      if (Result) {
        if (GetAutoAdjustDPI()) AdjustDPI();
        lkio::TellViewResolution(*this);
      } else if (!GetAborted()) {
        SetAbortedWith(Why.empty() ? String("the device delivered no picture") : Why);
      }
    } else {
      SetAbortedWith("no acquisition source of that kind is available");
    }
    Update();
  } catch (...) {
    DoFinishWork();
    throw;
  }
  DoFinishWork();
  return Result;
}

TObject* TLumerakIO::GetWIAParams() {
  if (!FWIAParams && LKAcquireHooks().CreateWIAParams) {
    FWIAParams = LKAcquireHooks().CreateWIAParams(this);
    // Transfers a program starts on the object report through this
    // component and stop on its abort flag.
    if (FWIAParams && LKAcquireHooks().WiaSetProgress)
      LKAcquireHooks().WiaSetProgress(FWIAParams.get(), [this](Integer Percent) { return WiaOnProgress(Percent); });
  }
  return FWIAParams.get();
}

TObject* TLumerakIO::GetDShowParams() {
  if (!FDShowParams && LKAcquireHooks().CreateDShowParams) {
    TLKViewLink* View = GetAttachedLumerak();
    FDShowParams = LKAcquireHooks().CreateDShowParams(View ? View->GetLinkComponent() : nullptr);
  }
  return FDShowParams.get();
}

bool TLumerakIO::SelectAcquireSource(TLKAcquireApi Api) {
  const TLKAcquireHooks& H = LKAcquireHooks();
  if (Api == lkaWIA) return H.WiaSelect && GetWIAParams() && H.WiaSelect(GetWIAParams());
  if (Api != lkaTWain || !H.TWainSelect || !GetTWainParams()) return false;
  String Name;
  return H.TWainSelect(GetTWainParams(), Name);
}

bool TLumerakIO::WiaOnProgress(Integer Percent) {
  FProgressHook(this, Percent);
  return !GetAborted();
}

void TLumerakIO::DoAcquireBitmap(TLKBitmap* Bitmap, bool& Handled) {
  if (OnAcquireBitmap) OnAcquireBitmap(this, Bitmap, Handled);
}

void TLumerakIO::TWMultiCallBack(TLKBitmap* Bitmap, TObject*& Params) {
  FinishAcquiredPage();
  if (!MakeConsistentBitmap(TLKPixelFormatSet())) return;
  bool Handled = false;
  DoAcquireBitmap(Bitmap, Handled);
  if (Handled) return;
  Params = GetIOParams();
  GetLKBitmap()->Assign(Bitmap);
  // The scanner layer writes the page's resolution into the parameters
  // only after this returns; until then they hold the previous page's or
  // file's. The adjustment waits for the next page or the scan's end.
  FAcquiredPageToAdjust = GetAutoAdjustDPI();
  Update();
}

void TLumerakIO::FinishAcquiredPage() {
  if (!FAcquiredPageToAdjust) return;
  FAcquiredPageToAdjust = false;
  if (!GetAutoAdjustDPI() || !MakeConsistentBitmap(TLKPixelFormatSet())) return;
  AdjustDPI();
  Update();
}

struct TLKScreenCopy {
  bool Grabbed = false;
  Integer W = 0, H = 0;
  std::vector<Byte> Pixels;
};

namespace {

// The copy itself asks the window system, which answers on the main thread
// only: a caller elsewhere waits for the main thread to take it.
TLKScreenCopy GrabScreen(TLKCSSource Source, Integer MouseCursor) {
  const TLKScreenArea Area = Source == lkcsScreen ? lksaScreen
                             : Source == lkcsForegroundWindow ? lksaActiveWindow
                                                              : lksaActiveWindowClient;
  TLKScreenCopy C;
  const auto& Grab = LKAcquireHooks().GrabScreen;
  if (!Grab) return C;
  TThread::Synchronize(nullptr, [&] { C.Grabbed = Grab(Area, MouseCursor != -1, C.W, C.H, C.Pixels); });
  return C;
}

}  // namespace

void TLumerakIO::CaptureFromScreen(TLKCSSource Source, Integer MouseCursor) {
  if (GetAsyncGate()) {
    // The screen is copied now, as the call asks; the worker puts the copy
    // into the bitmap and tells the finish.
    auto Copy = std::make_shared<TLKScreenCopy>(GrabScreen(Source, MouseCursor));
    new TLKIOThread(this, TLKIOMethodCapture([this, Copy](Integer, Integer) { StoreScreenCopy(*Copy); }),
                    static_cast<Integer>(Source), MouseCursor);
    return;
  }
  TLKScreenCopy Copy = GrabScreen(Source, MouseCursor);
  StoreScreenCopy(Copy);
}

void TLumerakIO::StoreScreenCopy(const TLKScreenCopy& C) {
  if (!MakeConsistentBitmap(TLKPixelFormatSet())) return;
  const Integer W = C.W, H = C.H;
  const std::vector<Byte>& Pixels = C.Pixels;
  SetAborted(false);
  // A copy that got nothing (no such window, no screen to grab) is a
  // failure the caller must see; the bitmap stays as it was.
  if (!C.Grabbed || W <= 0 || H <= 0 || Pixels.size() < size_t(W) * size_t(H) * 3) {
    SetAbortedWith("nothing was captured from the screen");
  } else {
    TLKBitmap* B = GetLKBitmap();
    B->Allocate(W, H, lk24RGB);
    for (Integer y = 0; y < H; ++y) std::memcpy(B->GetScanLine(y), Pixels.data() + size_t(y) * W * 3, size_t(W) * 3);
    GetIOParams()->SetDpiX(gSystemDPIX);
    GetIOParams()->SetDpiY(gSystemDPIY);
    GetIOParams()->WIDTH = W;
    GetIOParams()->HEIGHT = H;
    Update();
  }
  DoFinishWork();
}

bool TLumerakIO::AcquireOpen() {
  TLKViewLink* View = GetAttachedLumerak();
  if (FModelessScan || !View) return false;
  SetAborted(false);
  String Why;
  FModelessScan = LKOpenModelessScan(
      GetTWainParams(), GetIOParams(), View->GetLinkComponent(), GetNativePixelFormat(),
      [this](TLKBitmap* Bitmap, TObject*& Params) { TWMultiCallBack(Bitmap, Params); },
      [this] { TWCloseCallBack(); }, Why);
  if (!FModelessScan) SetAbortedWith(Why);
  return FModelessScan != nullptr;
}

void TLumerakIO::AcquireClose() {
  FinishAcquiredPage();
  LKCloseModelessScan(FModelessScan);
}

void TLumerakIO::TWCloseCallBack() {
  FinishAcquiredPage();
  FModelessScan = nullptr;
}
