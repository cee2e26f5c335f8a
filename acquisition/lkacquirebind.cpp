// Fills the I/O component's acquisition hooks with the scanner layer when
// the library loads.
#include "acquisition/imscan.h"
#include "acquisition/lkdshow.h"
#include "acquisition/lkwia.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "platform/controls.h"
#include "io/lkacquirehooks.h"
#include "platform/screengrab.h"

namespace {

// The first windowed control among Component and its owners.
TWinControl* WindowOf(TComponent* Component) {
  // Walks from Component up its chain of owners and returns the first windowed control; a null
  // Component, or a chain with no windowed control, gives nullptr.
  for (TComponent* C = Component; C; C = C->GetOwner())
    if (auto* W = dynamic_cast<TWinControl*>(C)) return W;
  return nullptr;
}

// Runs once, during static initialization of this file, and fills each acquisition hook of the
// shared LKAcquireHooks table; kBound exists only so that the lambda is called.
const bool kBound = [] {
  TLKAcquireHooks& H = LKAcquireHooks();
  H.CreateTWainParams = [](TComponent* Owner) -> std::unique_ptr<TObject> {
    return std::make_unique<TLKTWainParams>(Owner);
  };
  H.TWainAcquire = [](TObject* Settings, TLKBitmap* Bitmap, TIOParamsVals* Params, TProgressRec& Progress,
                      bool Native, TComponent* Window) {
    auto* S = dynamic_cast<TLKTWainParams*>(Settings);
    // Settings must be an object made by CreateTWainParams or CreateTWainPagesParams; any other
    // type makes the acquisition report false without touching the scanner.
    if (!S) return false;
    // The last code and error text are cleared first, so TWainLastError afterwards reports only
    // this call's outcome.
    S->LastReturnCode = 0;
    S->LastErrorText.clear();
    return LKTW_Acquire(Bitmap, false, nullptr, *S, Params, &Progress, S->Shared(), WindowOf(Window), Native);
  };
  H.CreateTWainPagesParams = [](TComponent* Owner) -> std::unique_ptr<TObject> {
    return std::make_unique<TLKTWainParams>(Owner, true);
  };
  H.TWainAcquirePages = [](TObject* Settings, TProgressRec& Progress, bool Native,
                           std::function<void(TLKBitmap*, TObject*&)> Page, TComponent* Window) {
    auto* S = dynamic_cast<TLKTWainParams*>(Settings);
    if (!S) return false;
    S->LastReturnCode = 0;
    S->LastErrorText.clear();
    // No single bitmap and no parameter values: with the multi-page flag set, each page goes to
    // the Page callback instead.
    return LKTW_Acquire(nullptr, true, std::move(Page), *S, nullptr, &Progress, S->Shared(), WindowOf(Window),
                        Native);
  };
  H.TWainSelect = [](TObject* Settings, String& Name) {
    auto* S = dynamic_cast<TLKTWainParams*>(Settings);
    if (!S) return false;
    return S->ChooseSource(Name);
  };
  H.TWainLastError = [](TObject* Settings) {
    auto* S = dynamic_cast<TLKTWainParams*>(Settings);
    return S ? S->LastErrorText : String();
  };
  H.TWainAcquireOpen = [](TObject* Settings, TIOParamsVals* Params, TComponent* Parent, bool Native,
                          std::function<void(TLKBitmap*, TObject*&)> Picture, std::function<void()> Closed) -> void* {
    auto* S = dynamic_cast<TLKTWainParams*>(Settings);
    if (!S) return nullptr;
    // The previous session's resources are freed before the error state is reset and a new session
    // opens.
    S->FreeResources();
    S->LastReturnCode = 0;
    S->LastErrorText.clear();
    // The returned session is opaque to the caller; TWainAcquireClose casts it back, so only a
    // pointer from here may be passed there.
    return LKTWAINAcquireOpen(std::move(Closed), std::move(Picture), *S, S->Shared(), Params,
                              dynamic_cast<TWinControl*>(Parent), Native);
  };
  H.TWainAcquireClose = [](void* Session) {
    auto* C = static_cast<TLKTWConnection*>(Session);
    LKTWAINAcquireClose(C);
  };
  H.CreateWIAParams = [](TComponent* Owner) -> std::unique_ptr<TObject> { return std::make_unique<TLKWia>(Owner); };
  H.WiaSetProgress = [](TObject* Object, std::function<bool(Integer)> Progress) {
    // An object of another type is left as it is, with no error.
    if (auto* W = dynamic_cast<TLKWia*>(Object)) W->OnTransferProgress = std::move(Progress);
  };
  H.WiaAcquire = [](TObject* Object, TLKBitmap* Bitmap, TProgressRec& Progress, String& Why) {
    auto* W = dynamic_cast<TLKWia*>(Object);
    if (!W) return false;
    // The picture arrives in a bitmap of its own and replaces the
    // component's only when the transfer completed: a failed one leaves
    // the old picture as it was.
    TLKBitmap Arrived;
    // TargetBitmap points at a local, so it must be reset before returning, as it is below.
    W->TargetBitmap = &Arrived;
    // The percentage goes to the component's progress event; its abort
    // flag stops the transfer.
    // The callback the object had (its component's) comes back afterwards.
    TLKWiaOnProgress Previous = W->OnTransferProgress;
    W->OnTransferProgress = [&Progress](Integer Percent) {
      if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, Percent);
      return !LKAborted(Progress);
    };
    // The transfer runs with the wrapped callback; the restore and reset that follow run whatever
    // the result.
    const bool Ok = W->Transfer(nullptr, false);
    W->OnTransferProgress = std::move(Previous);
    W->TargetBitmap = nullptr;
    if (Ok) Bitmap->Assign(&Arrived);
    else Why = W->GetLastError();
    return Ok;
  };
  H.WiaAcquirePages = [](TObject* Object, TProgressRec& Progress, std::function<void(TLKBitmap*, TObject*&)> Page) {
    auto* W = dynamic_cast<TLKWia*>(Object);
    if (!W) return false;
    TLKBitmap Processing;
    W->TargetBitmap = &Processing;
    // OnPage receives each page and is cleared again after the transfer, like TargetBitmap.
    W->OnPage = std::move(Page);
    TLKWiaOnProgress Previous = W->OnTransferProgress;
    W->OnTransferProgress = [&Progress](Integer Percent) {
      if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, Percent);
      return !LKAborted(Progress);
    };
    // Every page of the feeder.
    W->SetDeviceProperty(WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER);
    W->SetDeviceProperty(WIA_DPS_PAGES, 0);
    bool Ok = false;
    // Catching every exception keeps the three restoring steps below reachable; otherwise
    // TargetBitmap would keep pointing at the destroyed Processing.
    try {
      Ok = W->Transfer(nullptr, true);
    } catch (...) {
      Ok = false;
    }
    W->TargetBitmap = nullptr;
    W->OnPage = nullptr;
    W->OnTransferProgress = std::move(Previous);
    return Ok;
  };
  H.WiaSelect = [](TObject* Object) {
    auto* W = dynamic_cast<TLKWia*>(Object);
    // Gives false for an object of another type without showing the dialog.
    return W && W->ConnectToUsingDialog();
  };
  H.CreateDShowParams = [](TComponent* View) -> std::unique_ptr<TObject> {
    auto D = std::make_unique<TLKDirectShow>();
    // Only a windowed View gets frame and event messages; any other view leaves the object with no
    // notify window.
    if (auto* Window = dynamic_cast<TWinControl*>(View))
      D->SetNotifyWindow(Window->GetHandle(), LKM_DSHOWNEWFRAME, LKM_DSHOWEVENT);
    return D;
  };
  H.DShowAlive = [](const TObject* Object) { return LKDShowAlive(Object); };
  // The screen grabber needs no adapting, so the function itself becomes the hook.
  H.GrabScreen = LKGrabScreen;
  return true;
}();

}  // namespace
