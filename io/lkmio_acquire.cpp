// The multi-image component's acquisition: every page a scanner or camera
// gives becomes one entry of the thumbnail view. The scanner layer is
// reached through the acquisition hooks (io/lkacquirehooks.h).
#include <algorithm>
#include <atomic>

#include "core/lkbitmap.h"
#include "io/lkacquirehooks.h"
#include "io/lkadjustdpi.h"
#include "io/lkmio.h"

namespace {

// Acquired pages show for this long when the entries are played.
constexpr Integer kPageDelayMs = 100;

}  // namespace

TObject* TLumerakMIO::GetTWainSettings() {
  if (!FTWainParams && LKAcquireHooks().CreateTWainPagesParams)
    FTWainParams = LKAcquireHooks().CreateTWainPagesParams(this);
  return FTWainParams.get();
}

TObject* TLumerakMIO::GetWIAParams() {
  if (!FWIAParams && LKAcquireHooks().CreateWIAParams) FWIAParams = LKAcquireHooks().CreateWIAParams(this);
  return FWIAParams.get();
}

bool TLumerakMIO::Acquire(TLKAcquireApi Api) {
  if (FModelessScan) return true;
  bool Result = false;
  ResetAbort();
  try {
    FAcquirePosition = FView ? InsertionPoint() : 0;
    auto Page = [this](TLKBitmap* Bitmap, TObject*& Params) { TWMultiCallBack(Bitmap, Params); };
    // The caller's progress and page handlers may set Aborted; the scanner
    // layer watches a flag of its own, raised from them.
    std::atomic<bool> Abort{false};
    FAcquireAbort = &Abort;
    TProgressRec Progress;
    Progress.Sender = this;
    Progress.AbortFlag = &Abort;
    Progress.OnProgress = [this, &Abort](TObject* Sender, Integer Percent) {
      if (OnProgress) OnProgress(Sender, Percent);
      if (FAborted) Abort = true;
    };
    const TLKAcquireHooks& H = LKAcquireHooks();
    try {
      if (Api == lkaTWain && H.TWainAcquirePages && GetTWainSettings())
        Result = H.TWainAcquirePages(GetTWainSettings(), Progress, NativePixelFormat, Page,
                                     FView ? FView->GetViewLink().GetLinkComponent() : this);
      else if (Api == lkaWIA && H.WiaAcquirePages && GetWIAParams())
        Result = H.WiaAcquirePages(GetWIAParams(), Progress, Page);
      else
        Fail("no acquisition source of that kind is available");
    } catch (...) {
      Result = false;
    }
    FAcquireAbort = nullptr;
    FinishAcquiredPage();
    Update();
  } catch (...) {
    FAcquireAbort = nullptr;
    FAcquiredPage.reset();
    FAcquiredPageIndex = -1;
    Result = false;
  }
  // Nothing acquired is a failure the caller must be able to see.
  if (!Result) {
    const TLKAcquireHooks& H = LKAcquireHooks();
    const String Why = Api == lkaTWain && H.TWainLastError && FTWainParams ? H.TWainLastError(FTWainParams.get())
                                                                           : String();
    Fail(LKScanFailure(Why, "the source delivered no page"));
  }
  return Result;
}

void TLumerakMIO::TWMultiCallBack(TLKBitmap* Bitmap, TObject*& Params) {
  FinishAcquiredPage();
  bool Handled = false;
  if (OnAcquireBitmap) OnAcquireBitmap(this, Bitmap, Handled);
  // Aborted, set by the handler, stops the pages after this one.
  if (FAborted && FAcquireAbort) *FAcquireAbort = true;
  if (Handled || FView == nullptr || Bitmap == nullptr) return;
  FAcquirePosition = std::clamp(FAcquirePosition, 0, FView->GetImageCount());
  const Integer Idx = FAcquirePosition;
  FView->InsertImageEx(Idx);
  Params = GetParams(Idx);
  FView->SetLKBitmapEx(Idx, Bitmap);
  FView->SetImageDelayTime(Idx, kPageDelayMs);
  ++FAcquirePosition;
  // The scanner layer writes the page's resolution into the record only
  // after this returns: the adjustment waits for the next page, the end of
  // the scan or its closing (FinishAcquiredPage), so that it uses this
  // page's resolution and not the empty record's.
  if (AutoAdjustDPI) {
    FAcquiredPage = std::make_unique<TLKBitmap>();
    FAcquiredPage->Assign(Bitmap);
    FAcquiredPageIndex = Idx;
  }
}

void TLumerakMIO::FinishAcquiredPage() {
  std::unique_ptr<TLKBitmap> Raw = std::move(FAcquiredPage);
  const Integer Idx = FAcquiredPageIndex;
  FAcquiredPageIndex = -1;
  if (!Raw || FView == nullptr || Idx < 0 || Idx >= FView->GetImageCount()) return;
  TIOParamsVals* Record = GetParams(Idx);
  if (Record == nullptr) return;
  TLKBitmap* Page = LKAdjustDPI(Raw.get(), Record, FilteredAdjustDPI);
  if (Page == Raw.get()) return;
  FView->SetLKBitmapEx(Idx, Page);
  delete Page;
}

bool TLumerakMIO::AcquireOpen() {
  if (FModelessScan || FView == nullptr) return false;
  FAcquirePosition = InsertionPoint();
  ResetAbort();
  // The layer writes each page's information into the record the page
  // callback hands back; this one only stands in until the first page.
  FModelessParams = std::make_unique<TIOParamsVals>();
  String Why;
  FModelessScan = LKOpenModelessScan(
      GetTWainSettings(), FModelessParams.get(), FView->GetViewLink().GetLinkComponent(), NativePixelFormat,
      [this](TLKBitmap* Bitmap, TObject*& Params) { TWMultiCallBack(Bitmap, Params); }, [this] { TWCloseCallBack(); },
      Why);
  if (!FModelessScan) Fail(Why);
  return FModelessScan != nullptr;
}

void TLumerakMIO::AcquireClose() {
  FinishAcquiredPage();
  LKCloseModelessScan(FModelessScan);
}

void TLumerakMIO::TWCloseCallBack() {
  FinishAcquiredPage();
  FModelessScan = nullptr;
}

bool TLumerakMIO::SelectAcquireSource(TLKAcquireApi Api) {
  const TLKAcquireHooks& H = LKAcquireHooks();
  if (Api == lkaWIA) return H.WiaSelect && GetWIAParams() && H.WiaSelect(GetWIAParams());
  if (Api != lkaTWain || !H.TWainSelect || GetTWainSettings() == nullptr) return false;
  String Name;
  return H.TWainSelect(GetTWainSettings(), Name);
}
