/*
 * Gives the process a single hook table, made on first call, and wraps its modeless scanner hooks.
 * Opening checks for the open hook and for settings, and turns a null session into a reason.
 * Closing clears the caller's pointer before the close hook runs.
 */
#include "io/lkacquirehooks.h"

TLKAcquireHooks& LKAcquireHooks() {
  static TLKAcquireHooks Hooks;
  return Hooks;
}

String LKScanFailure(const String& Why, const String& None) {
  if (Why.empty()) return None;
  // A cancel passes through unchanged. Any other text gets a prefix: "jam" becomes "the scanner
  // failed: jam".
  return Why == kLKScanCancelled ? Why : "the scanner failed: " + Why;
}

void* LKOpenModelessScan(TObject* Settings, TIOParamsVals* Params, TComponent* Parent, bool NativePixelFormat,
                         std::function<void(TLKBitmap* Bitmap, TObject*& Params)> Picture,
                         std::function<void()> Closed, String& Why) {
  const TLKAcquireHooks& H = LKAcquireHooks();
  if (!H.TWainAcquireOpen || Settings == nullptr) {
    Why = "no scanner layer is available";
    return nullptr;
  }
  void* Session = H.TWainAcquireOpen(Settings, Params, Parent, NativePixelFormat, std::move(Picture), std::move(Closed));
  if (Session == nullptr) {
    const String Last = H.TWainLastError ? H.TWainLastError(Settings) : String();
    Why = LKScanFailure(Last, "the scanner could not be started");
  }
  return Session;
}

void LKCloseModelessScan(void*& Session) {
  if (Session == nullptr) return;
  void* Open = Session;
  // The caller's pointer is cleared before the close hook runs, so a second close of the same
  // variable returns at once.
  Session = nullptr;
  if (LKAcquireHooks().TWainAcquireClose) LKAcquireHooks().TWainAcquireClose(Open);
}
