// The multi-image I/O component: reads every page or frame of a file into a
// thumbnail view (one entry each) and writes every entry of the view as one
// page of a file. Which formats have pages, which are videos and which can
// be written is what their format rows say (io/lkformatrow.h); pages load
// through the I/O component's load frame and page operations and save
// through its save frame. It keeps one parameter record per entry, in step
// with the view's insertions, deletions, moves and swaps (through the
// view's bitmap-change callbacks and last list operation).
//
// It reaches the view through the multi-view link (core/lkmviewlink.h),
// scanners and cameras through the acquisition hooks (io/lkacquirehooks.h),
// and the file dialogs, the format options and the print preview through
// the hooks the dialogs install (io/lkfiledialogrun.h, LKSetMultiPrintForm):
// nothing of the views, the dialogs or the acquisition layer is included.
//
// It also reads every frame of AVI and other video files, writes entries as
// the frames of an AVI file and loads from "http://" addresses.
//
// It acquires pages from scanners and cameras into the view, one entry
// each (lkmio_acquire.cpp).
//
// Failures follow the I/O component's failure rule: loads and saves set the
// abort flag, always with a reason (GetAbortReason), and report the finish.
//
// Threads: main thread only.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "core/hylkdefs.h"
#include "core/lkabort.h"
#include "core/lkmsg.h"
#include "core/lkmviewlink.h"
#include "core/lkviewattach.h"
#include "io/lkacquirehooks.h"
#include "io/lkmiopack.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"

class TLumerakIO;
class TStream;
class TLKTWainParams;

// ---- printing: the multi-image print preview's door (io/lkmio_print.cpp)
#include <functional>

#include "core/lkmsg.h"
#include "io/lkprintparams.h"

class TFont;
class TLumerakMIO;

/// The multi-image print preview, filled in by the component before
/// ShowModal (the dialogs subsystem installs the maker).
class TLKMultiPrintForm : public TObject {
 public:
  ~TLKMultiPrintForm() override = default;
  TLumerakMIO* MIO = nullptr;
  TMsgLanguage Language = msSystem;
  TFont* Font = nullptr;
  /// Title of the print job.
  String TaskName;
  TLKDialogsMeasureUnit MeasureUnit = lkduInches;
  bool PrintAnnotations = false;
  /// Replaces the form's caption when not empty.
  String Caption;
  /// Shows the form modally; true when it closed with OK.
  virtual bool ShowModal() = 0;
};
using TLKMultiPrintFormMaker = std::function<std::unique_ptr<TLKMultiPrintForm>(TComponent* Owner)>;
/// Installs the multi-image print preview; without it the component's
/// DoPrintPreviewDialog answers false.
void LKSetMultiPrintForm(TLKMultiPrintFormMaker Maker);
// ---- end of printing

/// Pictures of FileName as frames of a thumbnail view: the page count of
/// TIFF, GIF, icon and DCX files, the frame count of AVI and other video
/// files (0 when the media framework cannot open one), 1 for other
/// readable formats, 0 for what nobody reads.
Integer LKMGetFileFramesCount(const String& FileName);

/// The file name extension a download of ContentType is saved under: the
/// subtype up to its parameters, letters, digits, '+' and '-' only.
String LKMExtensionOfContentType(const String& ContentType);

/// The multi-image I/O component (see the top of the file).
class TLumerakMIO : public TComponent {
 public:
  explicit TLumerakMIO(TComponent* Owner = nullptr);
  ~TLumerakMIO() override;

  TLKMViewLink* GetAttachedMView() const { return FView; }
  /// Attaches View (nil detaches) and gives it a record per entry.
  void SetAttachedMView(TLKMViewLink* View);
  /// The view's Update.
  void Update();

  /// Record of entry Idx (nil out of range), handed out: it lives, at the
  /// same address, as long as its entry (whatever the caller or the view
  /// does meanwhile: scrolling, repainting, asking for other records,
  /// moving or deleting other entries), or until given back with
  /// ReleaseIOParam. Records are made when first asked for; until then an
  /// entry's record holds the defaults. A record nobody was handed is held
  /// whole only while it is among the GetLiveParamsLimit ones the component
  /// used last; the others are kept packed, their large parts (EXIF blocks,
  /// embedded thumbnails, profiles) in a temporary file of the component's,
  /// and made whole again, with the same values, when needed.
  TIOParamsVals* GetParams(Integer Idx) const;
  /// Copies Params into the record of entry Idx without handing the record
  /// out; nothing out of range.
  void AssignParams(Integer Idx, const TIOParamsVals* Params);
  /// What a read of entry Idx's picture found (Params) goes into its
  /// record, as the view does with every read it stores: a record already
  /// made keeps its write options (the program's, DuplicateCompressionInfo's,
  /// the options form's: TIOParamsVals::AssignWriteOptions) and the file
  /// type it was given, and takes only the picture's facts; one not made
  /// yet takes the file's options and type too. Nothing out of range.
  void TakeReadParams(Integer Idx, const TIOParamsVals* Params);
  /// What the dialogs write into the records, kept for RestoreRecords: each
  /// record's write options and type (TIOParamsVals::AssignWriteOptions),
  /// entry by entry. A read that makes a record while it is kept notes the
  /// options the record took from the file. Kept by the caller, while the
  /// component lives or until it is used up.
  class TRecordsBackup {
   public:
    TRecordsBackup() = default;
    ~TRecordsBackup();
    TRecordsBackup(const TRecordsBackup&) = delete;
    TRecordsBackup& operator=(const TRecordsBackup&) = delete;

   private:
    friend class TLumerakMIO;
    TLumerakMIO* FOwner = nullptr;
    // Nil for a record not made yet.
    std::vector<std::unique_ptr<TLKMPackedParams>> FRecords;
  };
  /// Keeps in Backup what the dialogs write into the records now.
  void BackupRecords(TRecordsBackup& Backup);
  /// Puts back the write options and types Backup holds (entry by entry,
  /// as far as both go): a record not made then, nor by a read since, gets
  /// those of a record of defaults. What reads found meanwhile stays, and a
  /// record handed out keeps its address. Backup is used up.
  void RestoreRecords(TRecordsBackup& Backup);
  /// Gives back the record of entry Idx: a pointer had from GetParams for
  /// it is not to be used after this. The record is packed now (its values
  /// stay).
  void ReleaseIOParam(Integer Idx);
  /// Packs the record of entry Idx now unless it was handed out (its
  /// values stay): the view does so when it releases the image of an entry
  /// far from the screen.
  void PackIOParam(Integer Idx);
  /// Whole records nobody was handed, and how many may be: the view's
  /// ImageCacheSize, at least 16.
  Integer GetLiveParamsCount() const;
  /// Records handed out by GetParams and not given back.
  Integer GetHeldParamsCount() const;
  Integer GetLiveParamsLimit() const;
  Integer GetParamsCount() const;
  void InsertIOParam(Integer Idx);
  void RemoveIOParam(Integer Idx);
  void MoveIOParams(Integer Idx, Integer Destination);
  void SwapIOParams(Integer Idx1, Integer Idx2);
  /// Copies record 0's encoding options to every record.
  void DuplicateCompressionInfo();
  /// A resolution below 2 in Params becomes the default one (gDefaultDPIX,
  /// gDefaultDPIY), as the pages of TIFF and DCX files get when loaded.
  static void CheckDPI(TIOParamsVals* Params);

  // Loading: the pages go to the view's selected index (the end when
  // nothing is selected) and the following indexes.
  void LoadFromFile(const String& FileName);
  void LoadFromFileAuto(const String& FileName);
  void LoadFromFileFormat(const String& FileName, Integer FileType);
  void LoadFromFileGIF(const String& FileName);
  void LoadFromFileTIFF(const String& FileName);
  void LoadFromFileICO(const String& FileName);
  void LoadFromFileDCX(const String& FileName);
  void LoadFromStreamGIF(TStream* Stream);
  void LoadFromStreamTIFF(TStream* Stream);
  void LoadFromStreamICO(TStream* Stream);
  void LoadFromStreamDCX(TStream* Stream);

  // Saving every entry as one page (the file is replaced only on success).
  /// By the name's format; an ".avi" name asks the user for the compressor
  /// (SaveToFileAVI with "").
  void SaveToFile(const String& FileName);
  void SaveToFileGIF(const String& FileName);
  void SaveToFileTIFF(const String& FileName);
  void SaveToFileDCX(const String& FileName);
  void SaveToFilePS(const String& FileName);
  void SaveToFilePDF(const String& FileName);
  /// The same documents written at Stream's position; nothing is written
  /// when a page fails (Aborted), as for the files.
  void SaveToStreamGIF(TStream* Stream);
  void SaveToStreamTIFF(TStream* Stream);
  void SaveToStreamDCX(TStream* Stream);
  void SaveToStreamPS(TStream* Stream);
  void SaveToStreamPDF(TStream* Stream);

  // ---- printing (io/lkmio_print.cpp)
  /// Opens the multi-image print preview over the attached view: every
  /// entry (or the selected ones) printed one per page. The printer is
  /// reset first while the reset switch is on. False without an attached
  /// view with entries, without an installed form, or when the form closed
  /// otherwise than with OK.
  bool DoPrintPreviewDialog(const String& TaskName, bool PrintAnnotations, const String& Caption);
  // (its language and font are the dialogs' below)
  /// Unit of the print preview (default lkduInches).
  TLKDialogsMeasureUnit DialogsMeasureUnit = lkduInches;
  /// Resampling filter of printed pages (default rfFastLinear; rfNone: off).
  TResampleFilter GetPrintingFilter() const { return FPrintingFilter; }
  void SetPrintingFilter(TResampleFilter Value) { FPrintingFilter = Value; }
  /// Whether the print preview resets the printer first (default true).
  bool GetAutoResetPrinter() const { return FAutoResetPrinter; }
  void SetAutoResetPrinter(bool Value) { FAutoResetPrinter = Value; }
  // ---- end of printing

  // ---- dialogs (io/lkmio_dialogs.cpp)

  /// Runs the open dialog; the chosen file name, empty when cancelled (or
  /// when no dialogs are installed).
  String ExecuteOpenDialog(const String& InitialDir, const String& InitialFileName, bool AlwaysAnimate,
                           Integer FilterIndex, const String& ExtendedFilters);
  /// Runs the save dialog attached to this component; as ExecuteOpenDialog.
  String ExecuteSaveDialog(const String& InitialDir, const String& InitialFileName, bool AlwaysAnimate,
                           Integer FilterIndex, const String& ExtendedFilters);
  /// The format-options form on the picture of entry Idx, editing its
  /// record; Idx below 0 shows the selected entry (entry 0 is selected when
  /// nothing is), edits record 0 and then gives its choices to every record
  /// when the user confirmed or applied them (a cancel leaves the others
  /// alone). The workers of the view's other components finish first. True
  /// when the user confirmed (or OnDoPreviews handled the request).
  bool DoPreviews(Integer Idx, TPreviewParams Pages);
  bool SimplifiedParamsDialogs = true;
  /// With AutoAdjustDPI, pages are resampled filtered (24-bit) rather than
  /// by nearest pixels; handed to the open and save dialogs too.
  bool FilteredAdjustDPI = false;
  TMsgLanguage MsgLanguage = msSystem;
  /// ioppDefaultLockPreview, ioppApplyButton.
  TIOPreviewsParams PreviewsParams = 0;
  TLKDitherMethod DefaultDitherMethod = lkThreshold;
  /// Font of the dialogs and the print preview (owned, made on first use).
  TFont* GetPreviewFont() const;
  /// Copies Value.
  void SetPreviewFont(const TFont* Value);
  /// May take over DoPreviews by setting Handled.
  TLKDoPreviewsEvent OnDoPreviews;

  bool GetAborted() const { return FAborted; }
  /// Setting the flag (a progress or page handler stopping the work) keeps
  /// "stopped by the caller" as its reason.
  void SetAborted(bool Value);
  /// Why the last load or save set the abort flag ("" when it did not).
  String GetAbortReason() const { return FAbortNote.Get(); }
  /// Resample pages whose horizontal and vertical resolutions differ.
  bool AutoAdjustDPI = false;
  TLKProgressEvent OnProgress;
  TNotifyEvent OnFinishWork;

  // ---- acquisition (io/lkmio_acquire.cpp)
  // Pages go into the view from its selected index (the end when nothing
  // is selected) onwards, one entry each with a delay of 100 ms and its
  // record filled with what the device says of the page.

  /// Acquires every page the source gives: lkaTWain through the scanner
  /// settings (GetTWainParams), lkaWIA from the connected (or first)
  /// scanner's feeder or camera. True when at least one page arrived;
  /// false with Aborted set when nothing did (no device, a failing or
  /// vanished one, an empty feeder, the user's cancel). True at once,
  /// doing nothing, while a modeless scan is open.
  bool Acquire(TLKAcquireApi Api);
  /// Starts a modeless scan whose pages come into the view as they are
  /// scanned. False when one is open already, without a view, or when the
  /// scanner cannot start (Aborted then set).
  bool AcquireOpen();
  /// Ends the modeless scan, when one is open.
  void AcquireClose();
  bool IsAcquireOpen() const { return FModelessScan != nullptr; }
  /// The source choice (the scanner manager's or the device list's); true
  /// when one was chosen.
  bool SelectAcquireSource(TLKAcquireApi Api);
  /// Takes one acquired page: OnAcquireBitmap may handle it; otherwise it
  /// becomes a new entry and Params the entry's record.
  virtual void TWMultiCallBack(TLKBitmap* Bitmap, TObject*& Params);
  /// Called when the modeless scan has ended: forgets it.
  virtual void TWCloseCallBack();
  /// The scanner settings (feeder on; the acquisition layer's
  /// TLKTWainParams), made on first use; nil without an acquisition layer.
  TObject* GetTWainSettings();
  /// The same as the acquisition layer's class, for callers that include
  /// it (acquisition/lktwainparams.h).
  template <class TSettings = TLKTWainParams>
  TSettings* GetTWainParams() {
    return dynamic_cast<TSettings*>(GetTWainSettings());
  }
  /// The scanner and camera object (a TLKWia), made on first use.
  virtual TObject* GetWIAParams();
  /// Handed to the scanner layer: pages keep the device's own pixel format.
  bool NativePixelFormat = false;
  /// May take each acquired page by setting Handled.
  TLKAcquireBitmapEvent OnAcquireBitmap;
  // ---- end of acquisition

  // ---- video files and addresses (lkmio_media.cpp) --------------------------
  // Frames go to the view's selected index (the end when nothing is
  // selected) and onwards, each with its duration in milliseconds as its
  // delay; a frame that cannot be read ends the load, frames before stay.

  /// Every frame of an AVI file (the delay also in the record's
  /// GIF_DELAYTIME); a file the AVI reader cannot read goes to
  /// LoadFromMediaFile.
  void LoadFromFileAVI(const String& FileName);
  /// Every frame of a video file the media framework plays; Aborted when it
  /// plays nothing.
  void LoadFromMediaFile(const String& FileName);
  /// Every entry as one frame of an AVI file of 1000 / (entry 0's delay)
  /// frames per second with the compressor Codec (TLumerakIO::CreateAVIFile);
  /// no finish event.
  void SaveToFileAVI(const String& FileName, const String& Codec);
  /// The picture at an "http://" address: TIFF, GIF, icon and DCX pages one
  /// entry each, other pictures by the extension their content type gives.
  /// A failed download sets Aborted.
  void LoadFromURL(const String& URL);
  /// HTTP proxy ("host:port") and its user of LoadFromURL.
  String ProxyServer, ProxyUserName, ProxyUserPassword;

 protected:
  void DoFinishWork();

 private:
  void OnBitmapChange(TObject* Sender, bool Destroying);
  void LoadPages(TStream* Stream, Integer FileType, const String& Name);
  void LoadFileAs(const String& FileName, Integer FileType);
  // One entry at the insertion point, read from FileName by its content.
  // Shown: what the failure names (FileName when empty).
  void LoadOneEntry(const String& FileName, const String& Shown = String());
  void SavePages(const String& FileName, Integer FileType);
  void SaveDocument(const String& FileName, Integer FileType);
  // Runs Save, which writes through IO: what it raises becomes IO's abort
  // flag, and IO's abort the component's failure with IO's reason (Fallback
  // when IO gave none). IO's bitmap is detached afterwards.
  void SaveThrough(TLumerakIO& IO, const char* Fallback, const std::function<void()>& Save);
  // A load or save without an attached view: the flag with its reason and
  // the finish.
  void NoView();
  void SaveToStreamAs(TStream* Stream, void (TLumerakMIO::*Save)(const String&));
  // Video files (lkmio_media.cpp).
  /// Shown: what the messages name (the address a download came from),
  /// FileName when empty.
  void LoadVideo(const String& FileName, bool Avi, const String& Shown = String());
  void LoadFrames(TLumerakIO& Io, Integer Count, bool Avi, const String& FileName);

  // A file a stream save gathers its pages in before they go into the
  // stream (lkmio.cpp).
  class TGatherFile {
   public:
    TGatherFile();
    ~TGatherFile();
    TGatherFile(const TGatherFile&) = delete;
    TGatherFile& operator=(const TGatherFile&) = delete;
    const String& Name() const { return FName; }
    /// After a write that may have renamed a new file over the name (the
    /// save by name goes through the atomic write): the lock moves to the file
    /// now under the name, so that no sweep takes it while it is in use.
    void Relock();

   private:
    String FName;
    int FHandle = -1;
  };

  // One record per entry: whole, packed, or not made yet (the defaults).
  struct TParamsSlot {
    std::unique_ptr<TIOParamsVals> Whole;
    std::unique_ptr<TLKMPackedParams> Packed;
    bool Held = false;  // handed out by GetParams: stays whole
  };
  TParamsSlot& Slot(Integer Idx) const { return *FParams[static_cast<size_t>(Idx)]; }
  Integer Count() const { return static_cast<Integer>(FParams.size()); }
  // A record is held with its entry, and the records with the view's entry
  // list, by a worker of a component attached to the view
  // (core/lkmviewlink.h): the public calls on a record or on the list wait
  // there first, and read their indexes after.
  void WaitForRecord(Integer Idx) const {
    if (FView != nullptr) FView->WaitForEntry(Idx);
  }
  void WaitForRecords() const {
    if (FView != nullptr) FView->WaitForEntryList();
  }
  // InsertIOParam without its wait.
  void InsertRecord(Integer Idx);
  void Pack(TParamsSlot& S) const;
  // The record of entry Idx for the component's own use within one call
  // (nil out of range): made whole, not handed out.
  TIOParamsVals* Record(Integer Idx) const;
  // Packs the records asked for longest ago until the live ones fit.
  void TrimLive() const;

  // Clears the abort flag and its reason (at the start of an operation).
  void ResetAbort();
  // Sets the abort flag with Why (the first reason since the reset stays).
  void Fail(const String& Why);
  // Progress after page I (counted from 0) of N of a load or save: the share
  // of the pages before it, Trunc(I * 100 / N); the finish gives 100.
  void PageDone(Integer I, Integer N);
  // Where pages loaded now go: the selected entry, the end when none is.
  Integer InsertionPoint() const;

  TLKMViewLink* FView = nullptr;
  TLKViewAttachment FAttachment{this};
  mutable std::vector<std::unique_ptr<TParamsSlot>> FParams;
  // The slots holding whole records, the one asked for last at the end.
  mutable std::vector<TParamsSlot*> FLive;
  // Where packed records keep their large parts (removed with the component).
  mutable TLKMSpillFile FSpill;
  // The backups kept now (BackupRecords), which reads that make records
  // tell of the options they gave.
  std::vector<TRecordsBackup*> FBackups;
  bool FAborted = false;
  TLKAbortNote FAbortNote;
  // ---- printing
  TResampleFilter FPrintingFilter = rfFastLinear;
  bool FAutoResetPrinter = true;
  // ---- end of printing
  mutable std::unique_ptr<TFont> FPreviewFont;
  // ---- acquisition
  std::unique_ptr<TObject> FTWainParams;
  std::unique_ptr<TObject> FWIAParams;
  std::unique_ptr<TIOParamsVals> FModelessParams;
  Integer FAcquirePosition = 0;  // where the next acquired page goes
  // The last acquired page as it came, while its resolution adjustment
  // waits for the record the scanner layer fills once the page callback
  // has returned; and the entry it went to.
  std::unique_ptr<TLKBitmap> FAcquiredPage;
  Integer FAcquiredPageIndex = -1;
  void FinishAcquiredPage();
  void* FModelessScan = nullptr;
  std::atomic<bool>* FAcquireAbort = nullptr;  // the running scan's abort flag
  // ---- end of acquisition
};
