// Where the I/O component meets the acquisition layer, which sits above it:
// the acquisition layer fills these hooks when the library loads, so the
// component's scanner entry points reach it without including it. Empty
// hooks mean no acquisition layer: the entry points then acquire nothing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/hylkdefs.h"
#include "platform/classes.h"
#include "platform/screenarea.h"

class TLKBitmap;
class TIOParamsVals;

/// The messages a video capture object posts to the window of the view that
/// made it (CreateDShowParams): a new frame and a pipeline event (WParam 0,
/// LParam the capture object).
constexpr Cardinal LKM_DSHOWNEWFRAME = 8025;
constexpr Cardinal LKM_DSHOWEVENT = 8026;

/// Sources of an acquisition.
enum TLKAcquireApi : Byte { lkaTWain, lkaWIA };

struct TLKAcquireHooks {
  /// Makes the scanner settings object of an owner (a TLKTWainParams).
  std::function<std::unique_ptr<TObject>(TComponent* Owner)> CreateTWainParams;
  /// One modal scan into Bitmap with the settings; true when a picture came.
  /// Window is the component the scan is for (the view it shows in, else
  /// the component itself): however the scan ends, the keyboard goes back
  /// to the window of the first windowed control among it and its owners.
  std::function<bool(TObject* Settings, TLKBitmap* Bitmap, TIOParamsVals* Params, TProgressRec& Progress,
                     bool NativePixelFormat, TComponent* Window)>
      TWainAcquire;
  /// The manager's source selection; Name gets the chosen source.
  std::function<bool(TObject* Settings, String& Name)> TWainSelect;
  /// The settings' last failure as text ("" when none).
  std::function<String(TObject* Settings)> TWainLastError;
  /// Starts a modeless scan whose hidden control Parent owns; each picture
  /// goes to Picture, Closed runs once when the scan has ended. Returns the
  /// session, or null.
  std::function<void*(TObject* Settings, TIOParamsVals* Params, TComponent* Parent, bool NativePixelFormat,
                      std::function<void(TLKBitmap* Bitmap, TObject*& Params)> Picture, std::function<void()> Closed)>
      TWainAcquireOpen;
  /// Ends a modeless scan.
  std::function<void(void* Session)> TWainAcquireClose;
  /// The multi-image component's settings: as CreateTWainParams, for an
  /// owner that takes every page of the feeder.
  std::function<std::unique_ptr<TObject>(TComponent* Owner)> CreateTWainPagesParams;
  /// One modal scan of every page the source gives, each handed to Page
  /// (whose Params it fills with what the device says of the page); true
  /// when at least one page came. The abort flag of Progress stops the pages.
  /// Window as for TWainAcquire.
  std::function<bool(TObject* Settings, TProgressRec& Progress, bool NativePixelFormat,
                     std::function<void(TLKBitmap* Bitmap, TObject*& Params)> Page, TComponent* Window)>
      TWainAcquirePages;
  /// Makes the scanner and camera object of an owner (a TLKWia).
  std::function<std::unique_ptr<TObject>(TComponent* Owner)> CreateWIAParams;
  /// Gives the WIA object Progress as the progress callback of its
  /// transfers (percent in; false stops the transfer), also of transfers a
  /// program starts on the object itself.
  std::function<void(TObject* Wia, std::function<bool(Integer Percent)> Progress)> WiaSetProgress;
  /// One transfer into Bitmap (progress and abort through Progress); Why
  /// gets the reason when nothing came.
  std::function<bool(TObject* Wia, TLKBitmap* Bitmap, TProgressRec& Progress, String& Why)> WiaAcquire;
  /// Every page of the device's feeder (or its camera's pictures), each
  /// handed to Page; true when at least one came. Progress reports and its
  /// abort flag stops the transfer.
  std::function<bool(TObject* Wia, TProgressRec& Progress, std::function<void(TLKBitmap* Bitmap, TObject*& Params)> Page)>
      WiaAcquirePages;
  /// The device choice; true when a device was chosen and connected.
  std::function<bool(TObject* Wia)> WiaSelect;
  /// Makes the video capture object of a component (a TLKDirectShow);
  /// with a View, its new frames and pipeline events are posted to the
  /// view's window.
  std::function<std::unique_ptr<TObject>(TComponent* View)> CreateDShowParams;
  /// Whether Object, named by a posted capture message, is a live capture
  /// object with a pipeline; main thread.
  std::function<bool(const TObject* Object)> DShowAlive;
  /// Copies the screen, the active window or its client area
  /// (LKGrabScreen, platform/screengrab.h); main thread. Without it a
  /// screen copy gets nothing.
  std::function<bool(TLKScreenArea Area, bool WithCursor, Integer& Width, Integer& Height, std::vector<Byte>& Pixels)>
      GrabScreen;
};

/// The process-wide hooks.
TLKAcquireHooks& LKAcquireHooks();

/// The scanner layer's last failure (TWainLastError) after a scan that the
/// user or the caller stopped before anything arrived.
inline constexpr char kLKScanCancelled[] = "the scan was cancelled";

/// The reason the components give for a scan that brought nothing, from the
/// scanner layer's last failure Why: None when there is none, a cancel as
/// it stands, any other as the scanner's failure.
String LKScanFailure(const String& Why, const String& None);

/// Starts a modeless scan through the hooks (TWainAcquireOpen) and returns
/// its session; null, with Why saying why, when there is no scanner layer
/// or the scanner did not start.
void* LKOpenModelessScan(TObject* Settings, TIOParamsVals* Params, TComponent* Parent, bool NativePixelFormat,
                         std::function<void(TLKBitmap* Bitmap, TObject*& Params)> Picture,
                         std::function<void()> Closed, String& Why);
/// Ends the modeless scan Session (when not null) and sets it to null first,
/// so that the scan's closing call finds it gone.
void LKCloseModelessScan(void*& Session);
