#include "io/lumerakio_frame.h"

#include "core/lkbitmap.h"
#include "platform/sysutils.h"
#include "core/lkviewlink.h"

namespace lkio {

TProgressRec MakeProgress(TLumerakIO& IO) {
  TProgressRec pr;
  pr.OnProgress = IO.GetProgressHook();
  pr.Sender = &IO;
  pr.AbortFlag = IO.GetAbortedFlag();
  pr.AbortNote = IO.GetAbortNote();
  return pr;
}

TProgressRec MakeSilentProgress(TLumerakIO& IO) {
  TProgressRec pr;
  pr.AbortFlag = IO.GetAbortedFlag();
  pr.AbortNote = IO.GetAbortNote();
  return pr;
}

void GiveViewResolution(TLumerakIO& IO) {
  // A failed read leaves no resolution worth showing: the view keeps its own.
  if (!IO.GetAborted()) TellViewResolution(IO);
}

void TellViewResolution(TLumerakIO& IO) {
  const Integer dpiX = IO.GetIOParams()->DPIX, dpiY = IO.GetIOParams()->DPIY;
  IO.CallView([dpiX, dpiY](TLKViewLink& View) { View.SetDPI(dpiX, dpiY); });
}

void ConvertForSave(TLumerakIO& IO) {
  TLKBitmap* bmp = IO.GetLKBitmap();
  const TLKPixelFormat f = bmp->GetPixelFormat();
  if (f != lk24RGB && f != lk1g) bmp->SetPixelFormat(lk24RGB);
}

std::unique_ptr<TFileStream> OpenForRead(const String& FileName) {
  return std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
}

String LowerExt(const String& FileName) { return LowerCase(ExtractFileExt(FileName)); }

void TSaveFile::CommitUnlessAborted(TLumerakIO& IO) {
  // A write that came up short is the cause of whatever the writer made of
  // it (a refusal with no reason, a stream error, a failed encoding): the
  // system's own words ("No space left on device") name it.
  if (FFile.WriteFailed()) {
    const String why = FFile.WriteFailure();
    FFile.Discard();
    IO.GetAbortNote()->Clear();
    IO.SetAbortedWith(why);
    return;
  }
  if (IO.GetAborted()) return FFile.Discard();
  Commit();
}

}  // namespace lkio
