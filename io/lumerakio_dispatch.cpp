// The I/O component's entry points that choose a reader or writer for the
// caller (by extension, by type number, by content), the parameter reads,
// the camera RAW road, the dialogs and the resolution fixes after a load.

#include <memory>

#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "io/lkiodialogs.h"
#include "io/lkadjustdpi.h"
#include "io/lkdetect.h"
#include "io/lkfiledialogrun.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lkiothread.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "platform/graphics.h"
#include "platform/sysutils.h"

namespace {

// A load that finds nothing to run (no format, no stream): the abort flag
// with the reason, and neither progress nor a finish, since nothing started.
void NothingToLoad(TLumerakIO& IO, const String& Why) { IO.SetAbortedWith(Why); }

// The file load of a registry record, through the row frames. Camera RAW
// goes through its own road, which a plug-in registering "RAW" takes over.
// A record the library does not know itself (a plug-in's, a program's)
// runs on a row standing for it; ErrorsAsFlag turns an exception of its
// reader into the abort flag.
void LoadRecordFile(TLumerakIO& IO, const TLKFileFormatInfo& Info, const String& FileName, bool ErrorsAsFlag) {
  if (lkio::IsURL(FileName)) return lkio::LoadURL(IO, FileName, Info.FormatType);
  TLKFormatRow row = LKFormatRowOfRecord(Info);
  if (row.External == nullptr && row.Type == lkftRAW) return IO.LoadFromFileRAW(FileName);
  row.Load.ReaderErrorsAsFlag = ErrorsAsFlag && row.External != nullptr;
  lkio::LoadFileAs(IO, row, FileName);
}

void LoadRecordStream(TLumerakIO& IO, const TLKFileFormatInfo& Info, TStream* Stream) {
  const TLKFormatRow row = LKFormatRowOfRecord(Info);
  if (row.External == nullptr && row.Type == lkftRAW) return IO.LoadFromStreamRAW(Stream);
  lkio::LoadStreamAs(IO, row, Stream);
}

// A video row, which the registry does not list (videos are only
// detected): read through the row itself. Null for any other row (the
// headerless raw pixels are loaded only by their own operation).
const TLKFormatRow* UnlistedRow(const TLKFormatRow* Row) {
  return Row && !Row->Registered && LKPicturesOf(*Row) == lkpFrames && Row->Read ? Row : nullptr;
}

void LoadUnlistedFile(TLumerakIO& IO, const TLKFormatRow& Row, const String& FileName) {
  if (lkio::IsURL(FileName)) return lkio::LoadURL(IO, FileName, Row.Type);
  lkio::LoadFileAs(IO, Row, FileName);
}

// Whether Info's road is the registry's (a record the library does not
// serve itself) with the job it needs (its reader, or its writer).
bool RegistryRoad(const TLKFileFormatInfo& Info, bool Reads) {
  return (Reads ? Info.ReadProc != nullptr : Info.WriteProc != nullptr) && LKFormatRowOfRecord(Info).External != nullptr;
}

String NoTypeText(Integer FileType) { return "no format of type " + IntToStr(FileType) + " is registered"; }

// The read job of the type's row in parameters-only mode (built-in rows,
// then the registry's record); a type nobody reads reads nothing.
void ReadParams(TLumerakIO& IO, TStream& S, Integer Type, TProgressRec& Pr) {
  if (const TLKFormatRow* row = LKFormatRowOf(Type)) return lkio::ReadParamsAs(IO, *row, S, Pr);
  const PLKFileFormatInfo info = LKFileFormatGetInfo(Type);
  if (!info || !info->ReadProc) return;
  lkio::ReadParamsAs(IO, LKFormatRowOfRecord(*info), S, Pr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Loads

void TLumerakIO::LoadFromFile(const String& FileName) {
  if (!GetLKBitmap()) return;
  if (FileName.empty()) {
    SetAbortedWith("no file name");
    DoFinishWork();
    return;
  }
  if (lkio::IsURL(FileName)) return LoadFromURL(FileName);
  const String ext = lkio::LowerExt(FileName);
  const PLKFileFormatInfo info = LKFileFormatGetInfo2(ext);
  if (!info) {
    if (const TLKFormatRow* row = UnlistedRow(LKFormatRowOfExtension(ext))) return LoadUnlistedFile(*this, *row, FileName);
    return NothingToLoad(*this, "no format reads \"" + ExtractFileName(FileName) + "\"");
  }
  // On the registry road the worker calls this operation again, so that a
  // descendant's override of it runs on the worker as well.
  if (RegistryRoad(*info, true) && !lkio::IsURL(FileName) && GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodFile([this](const String& F) { LoadFromFile(F); }), FileName);
    return;
  }
  LoadRecordFile(*this, *info, FileName, true);
}

void TLumerakIO::LoadFromFileFormat(const String& FileName, Integer FileType) {
  const PLKFileFormatInfo info = LKFileFormatGetInfo(FileType);
  if (!info) {
    if (const TLKFormatRow* row = UnlistedRow(LKFormatRowOf(FileType))) return LoadUnlistedFile(*this, *row, FileName);
    return NothingToLoad(*this, NoTypeText(FileType));
  }
  if (RegistryRoad(*info, true) && !lkio::IsURL(FileName) && GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodFile([this, FileType](const String& F) { LoadFromFileFormat(F, FileType); }),
                    FileName);
    return;
  }
  LoadRecordFile(*this, *info, FileName, false);
}

void TLumerakIO::LoadFromFileAuto(const String& FileName) {
  const Integer type = FindFileFormat(FileName, false);
  if (type != 0)
    LoadFromFileFormat(FileName, type);
  else
    LoadFromFile(FileName);
}

void TLumerakIO::LoadFromStream(TStream* Stream) {
  if (!Stream) return NothingToLoad(*this, "no stream");
  const Int64 start = Stream->Position();
  const Integer type = FindStreamFormat(*Stream);
  const PLKFileFormatInfo info = LKFileFormatGetInfo(type);
  if (!info) {
    Stream->Seek(start, soBeginning);
    if (const TLKFormatRow* row = UnlistedRow(LKFormatRowOf(type))) return (void)lkio::LoadStreamAs(*this, *row, Stream);
    return NothingToLoad(*this, "the content is of no known format");
  }
  Stream->Seek(start, soBeginning);
  // The worker detects the type again from the same position.
  if (RegistryRoad(*info, true) && GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodStream([this](TStream* S) { LoadFromStream(S); }), Stream);
    return;
  }
  LoadRecordStream(*this, *info, Stream);
}

void TLumerakIO::LoadFromStreamFormat(TStream* Stream, Integer FileType) {
  if (!Stream) return NothingToLoad(*this, "no stream");
  const PLKFileFormatInfo info = LKFileFormatGetInfo(FileType);
  if (!info) {
    if (const TLKFormatRow* row = UnlistedRow(LKFormatRowOf(FileType))) return (void)lkio::LoadStreamAs(*this, *row, Stream);
    return NothingToLoad(*this, NoTypeText(FileType));
  }
  if (RegistryRoad(*info, true) && GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodStream([this, FileType](TStream* S) { LoadFromStreamFormat(S, FileType); }),
                    Stream);
    return;
  }
  LoadRecordStream(*this, *info, Stream);
}

void TLumerakIO::LoadFromBuffer(const void* Buffer, Integer BufferSize, Integer FileType) {
  if (!Buffer || BufferSize < 0) return NothingToLoad(*this, "no buffer");
  if (GetAsyncGate()) {
    // The worker reads a copy of its own: the caller's block may be gone by
    // the time it runs.
    auto copy = std::make_shared<TMemoryStream>();
    copy->WriteBuffer(Buffer, BufferSize);
    copy->Seek(0, soBeginning);
    new TLKIOThread(this, TLKIOMethodStream([this, copy, FileType](TStream* S) {
                      if (FileType != 0)
                        LoadFromStreamFormat(S, FileType);
                      else
                        LoadFromStream(S);
                    }),
                    copy.get());
    return;
  }
  TLKMemStream wrapper(Buffer, BufferSize);
  TLKSyncScope sync;
  if (FileType != 0)
    LoadFromStreamFormat(&wrapper, FileType);
  else
    LoadFromStream(&wrapper);
}

// ---------------------------------------------------------------------------
// Saves

void TLumerakIO::SaveToFile(const String& FileName) {
  if (FileName.empty()) return SetAbortedWith("no file name");
  const String ext = lkio::LowerExt(FileName);
  // The built-in rows decide first, whatever the registry holds.
  if (const TLKFormatRow* row = LKFormatRowForSave(ext)) {
    if (row->CanWrite)
      lkio::SaveFileAs(*this, *row, FileName);
    else
      SetAbortedWith(String(row->Name) + ": the format is not written");
    return;
  }
  const PLKFileFormatInfo info = LKFileFormatGetInfo2(ext);
  if (!info || !info->WriteProc) {
    SetAbortedWith("no format writes \"" + ext + "\"");
    return;
  }
  if (RegistryRoad(*info, false) && GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodFile([this](const String& F) { SaveToFile(F); }), FileName);
    return;
  }
  lkio::SaveFileAs(*this, LKFormatRowOfRecord(*info), FileName);
}

void TLumerakIO::SaveToStream(TStream* Stream, Integer FileType) {
  const TLKFormatRow* builtIn = LKFormatRowOf(FileType);
  if (builtIn && builtIn->Registered && builtIn->CanWrite) return lkio::SaveStreamAs(*this, *builtIn, Stream);
  const PLKFileFormatInfo info = LKFileFormatGetInfo(FileType);
  if (!info || !info->WriteProc) return SetAbortedWith(NoTypeText(FileType) + " with a writer");
  if (!Stream) return SetAbortedWith("no stream");
  if (RegistryRoad(*info, false) && GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodStream([this, FileType](TStream* S) { SaveToStream(S, FileType); }), Stream);
    return;
  }
  lkio::SaveStreamAs(*this, LKFormatRowOfRecord(*info), Stream);
}

// ---------------------------------------------------------------------------
// Parameter reads

void TLumerakIO::ParamsFromFileFormat(const String& FileName, Integer FileType) {
  // The record is the running workers' until they end.
  WaitForWorkers();
  TIOParamsVals& p = *GetIOParams();
  p.FILETYPE = FileType;
  std::unique_ptr<TFileStream> file;
  try {
    p.ResetInfo();
    lkio::RaiseUntilOpen(*this);
    TProgressRec pr = lkio::MakeSilentProgress(*this);
    file = lkio::OpenForRead(FileName);
    SetAborted(false);
    ReadParams(*this, *file, FileType, pr);
  } catch (...) {
    p.FILETYPE = 0;
  }
  if (GetAborted()) p.FILETYPE = 0;
  p.FILENAME = FileName;
  file.reset();
  DoFinishWork();
}

void TLumerakIO::ParamsFromStreamFormat(TStream* Stream, Integer FileType) {
  // The record is the running workers' until they end.
  WaitForWorkers();
  TIOParamsVals& p = *GetIOParams();
  p.FILETYPE = FileType;
  try {
    p.ResetInfo();
    SetAborted(false);
    TProgressRec pr = lkio::MakeSilentProgress(*this);
    if (Stream)
      ReadParams(*this, *Stream, FileType, pr);
    else
      SetAborted(true);
  } catch (...) {
    p.FILETYPE = 0;
  }
  if (GetAborted()) p.FILETYPE = 0;
  DoFinishWork();
}

void TLumerakIO::ParamsFromFile(const String& FileName) {
  WaitForWorkers();
  try {
    ParamsFromFileFormat(FileName, FindFileFormat(FileName, true));
  } catch (...) {
    GetIOParams()->FILETYPE = 0;
  }
}

void TLumerakIO::ParamsFromStream(TStream* Stream) {
  // A worker may be reading the record, or the stream.
  WaitForWorkers();
  try {
    ParamsFromStreamFormat(Stream, Stream ? FindStreamFormat(*Stream) : 0);
  } catch (...) {
    GetIOParams()->FILETYPE = 0;
  }
}

// ---------------------------------------------------------------------------
// Camera RAW

void TLumerakIO::SyncLoadFromStreamRAW(TStream* Stream) {
  const Integer type = LKExtToFileFormat("RAW");
  if (type == 0) return NothingToLoad(*this, "no format reads camera RAW files");
  // A plug-in that registered "RAW" takes the road over.
  if (type != lkftRAW) return LoadFromStreamFormat(Stream, type);
  lkio::SyncLoadStreamAs(*this, *LKFormatRowOf(lkftRAW), Stream, false);
}

void TLumerakIO::LoadFromStreamRAW(TStream* Stream) {
  if (GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodStream([this](TStream* S) { LoadFromStreamRAW(S); }), Stream);
    return;
  }
  SyncLoadFromStreamRAW(Stream);
}

void TLumerakIO::LoadFromFileRAW(const String& FileName) {
  if (GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodFile([this](const String& F) { LoadFromFileRAW(F); }), FileName);
    return;
  }
  auto file = lkio::OpenForRead(FileName);
  SyncLoadFromStreamRAW(file.get());
  GetIOParams()->FILENAME = FileName;
}

// ---------------------------------------------------------------------------
// Dialogs

std::unique_ptr<TLKFileDialog> LKRunFileDialog(TComponent* Owner, bool Save, const TLKFileDialogSetup& Setup,
                                               const String& InitialDir, const String& InitialFileName,
                                               bool AlwaysAnimate, Integer FilterIndex,
                                               const String& ExtendedFilters) {
  TLKIODialogs* dialogs = LKGetIODialogs();
  if (!dialogs) return nullptr;
  std::unique_ptr<TLKFileDialog> dialog = Save ? dialogs->CreateSaveDialog(Owner) : dialogs->CreateOpenDialog(Owner);
  if (!dialog) return nullptr;
  LKFillFileDialog(*dialog, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters,
                   Setup.AutoAdjustDPI, Setup.FilteredAdjustDPI, Setup.Language);
  if (Setup.EnableSizing) dialog->EnableSizing = true;
  if (Save) dialog->AttachedLumerakIO = Setup.AttachedIO;
  if (!dialog->Execute()) return nullptr;
  return dialog;
}

String LKRunFileDialogName(TComponent* Owner, bool Save, const TLKFileDialogSetup& Setup, const String& InitialDir,
                           const String& InitialFileName, bool AlwaysAnimate, Integer FilterIndex,
                           const String& ExtendedFilters) {
  const std::unique_ptr<TLKFileDialog> dialog =
      LKRunFileDialog(Owner, Save, Setup, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters);
  return dialog ? dialog->FileName : String();
}

bool LKRunPreviewsDialog(TComponent* Owner, const TLKPreviewsSetup& Setup, TLKBitmap* Picture, TPreviewParams Pages) {
  return LKGetIODialogs() != nullptr && LKRunPreviewsForm(Owner, Setup, Picture, Pages, nullptr);
}

String TLumerakIO::ExecuteOpenDialog(const String& InitialDir, const String& InitialFileName, bool AlwaysAnimate,
                                     Integer FilterIndex, const String& ExtendedFilters) {
  // The single-picture component's file dialogs may be resized.
  const TLKFileDialogSetup setup{GetAutoAdjustDPI(), GetFilteredAdjustDPI(), GetMsgLanguage(), true, nullptr};
  const std::unique_ptr<TLKFileDialog> dialog =
      LKRunFileDialog(this, false, setup, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters);
  if (!dialog) return String();
  // The record is a queued load's until it ends.
  WaitForWorkers();
  GetIOParams()->SetImageIndex(dialog->SelectedImage);
  return dialog->FileName;
}

String TLumerakIO::ExecuteSaveDialog(const String& InitialDir, const String& InitialFileName, bool AlwaysAnimate,
                                     Integer FilterIndex, const String& ExtendedFilters) {
  const TLKFileDialogSetup setup{GetAutoAdjustDPI(), GetFilteredAdjustDPI(), GetMsgLanguage(), true, this};
  const std::unique_ptr<TLKFileDialog> dialog =
      LKRunFileDialog(this, true, setup, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters);
  return dialog ? dialog->FileName : String();
}

bool TLumerakIO::DoPreviews(TPreviewParams Pages) {
  if (OnDoPreviews) {
    bool handled = false;
    OnDoPreviews(this, handled);
    if (handled) return true;
  }
  if (!MakeConsistentBitmap({})) return false;
  lkio::ConvertForSave(*this);
  if (!LKGetIODialogs()) return false;
  TLKPreviewsSetup setup;
  setup.LockPreview = (FPreviewsParams & PreviewsOption(ioppDefaultLockPreview)) != 0;
  setup.ApplyButton = (FPreviewsParams & PreviewsOption(ioppApplyButton)) != 0;
  setup.Params = GetIOParams();
  setup.Simplified = FSimplifiedParamsDialogs;
  setup.DitherMethod = GetDefaultDitherMethod();
  setup.Language = FMsgLanguage;
  setup.Font = GetPreviewFont();
  const bool result = LKRunPreviewsForm(this, setup, GetLKBitmap(), Pages, [this](TLKPreviewsForm* Form) {
    if (OnIOPreview) OnIOPreview(this, Form);
  });
  Update();
  return result;
}

TFont* TLumerakIO::GetPreviewFont() const {
  if (!FPreviewFont) FPreviewFont = std::make_unique<TFont>();
  return FPreviewFont.get();
}

void TLumerakIO::SetPreviewFont(TFont* Value) {
  if (Value) GetPreviewFont()->Assign(Value);
}

// ---------------------------------------------------------------------------
// Resolution after a load

void TLumerakIO::CheckDPI() {
  WaitForWorkers();
  TIOParamsVals& p = *GetIOParams();
  if (p.DPIX < 2) p.SetDpiX(gDefaultDPIX);
  if (p.DPIY < 2) p.SetDpiY(gDefaultDPIY);
}

void TLumerakIO::AdjustDPI() {
  if (!MakeConsistentBitmap({})) return;
  TLKBitmap* bmp = GetLKBitmap();
  TLKAdjustDPIOptions options;
  options.Filtered = GetFilteredAdjustDPI();
  options.KeepAlpha = true;
  // Neither the EXIF resolution nor the view is told of the new resolution.
  options.ThroughSetters = false;
  std::unique_ptr<TLKBitmap> result(LKAdjustDPI(bmp, GetIOParams(), options));
  if (result.get() == bmp) {
    (void)result.release();
    return;
  }
  bmp->Assign(result.get());
}
