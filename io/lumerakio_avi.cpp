// AVI files frame by frame for the I/O component: the reading, decoding
// and writing are the AVI row's (codecs/avi/), reached through its video
// operations.

#include <mutex>

#include "core/hylkdefs.h"
#include "core/lkbitmap.h"
#include "io/lkavicodec.h"
#include "io/lkavilib.h"
#include "io/lkformatrow.h"
#include "io/lkiothread.h"
#include "io/lkparams.h"
#include "io/lkvideo.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "platform/avilib.h"
#include "platform/sysutils.h"

namespace {

const TLKVideoOps* AviOps() {
  const TLKFormatRow* row = LKFormatRowOf(lkftAVI);
  return row ? row->VideoOps : nullptr;
}

}  // namespace

namespace {

std::mutex gAviLibraryLock;

// The library started by a component is ended with the process. Made on
// the first start, so that a program that never opens a video runs none of
// this at its end.
struct AviLibraryEnd {
  ~AviLibraryEnd() {
    std::lock_guard<std::mutex> hold(gAviLibraryLock);
    if (gAVIFILEinit) AVIFileExit();
    gAVIFILEinit = false;
  }
};

}  // namespace

void LKStartAVIFileLibrary() {
  std::lock_guard<std::mutex> hold(gAviLibraryLock);
  if (gAVIFILEinit) return;
  gAVIFILEinit = true;
  AVIFileInit();
  static AviLibraryEnd atProcessEnd;
}

bool TLumerakIO::IsOpenAVI() const { return FAviReader != nullptr; }

Integer TLumerakIO::GetAVIPictureOf(Integer Index) const { return FAviReader ? FAviReader->PictureOf(Index) : -1; }

Integer TLumerakIO::OpenAVIFile(const String& FileName) {
  // The record is the running workers' until they end.
  WaitForWorkers();
  SetAborted(false);
  CloseAVIFile();
  TIOParamsVals& p = *GetIOParams();
  p.AVI_FrameCount = 0;
  p.FILENAME = FileName;
  p.FILETYPE = 0;
  LKStartAVIFileLibrary();
  const TLKVideoOps* ops = AviOps();
  if (!ops || !ops->Open) {
    SetAbortedWith(FileName + ": the library reads no AVI files");
    return 0;
  }
  String why;
  FAviReader = ops->Open(FileName, why);
  if (!FAviReader) {
    SetAbortedWith(FileName + ": " + why);
    return 0;
  }
  p.AVI_FrameCount = FAviReader->FrameCount();
  p.AVI_FrameDelayTime = 0;
  return FAviReader->FrameCount();
}

void TLumerakIO::CloseAVIFile() {
  // An asynchronous LoadFromAVI may still read through the reader.
  WaitForWorkers();
  FAviReader.reset();
  if (FAviWriter) {
    std::unique_ptr<TLKVideoSink> w = std::move(FAviWriter);
    try {
      w->Finish();
    } catch (const std::exception& e) {
      // The file is not put in place: the flag says why (a full disk in
      // the system's words), and the exception goes on.
      SetAbortedWith(String(e.what()));
      throw;
    }
  }
}

void TLumerakIO::AbandonAVIFile() {
  WaitForWorkers();
  FAviReader.reset();
  FAviWriter.reset();
}

void TLumerakIO::LoadFromAVI(Integer Index) {
  if (GetAsyncGate()) {
    new TLKIOThread(this, TLKIOMethodIndex([this](Integer I) { LoadFromAVI(I); }), Index);
    return;
  }
  lkio::WithFinish(*this, [&] {
    SetAborted(false);
    if (!MakeConsistentBitmap(TLKPixelFormatSet())) return SetAbortedWith("there is no bitmap to load into");
    if (!IsOpenAVI()) return SetAbortedWith("no AVI file is open");
    if (Index < 0 || Index >= FAviReader->FrameCount())
      return SetAbortedWith("frame " + std::to_string(Index) + " asked of an AVI file of " +
                            std::to_string(FAviReader->FrameCount()));
    TProgressRec pr = lkio::MakeSilentProgress(*this);
    FAviReader->ReadFrame(Index, *GetLKBitmap(), *GetIOParams(), pr);
    if (GetAborted()) return;
    Update();
  });
}

void TLumerakIO::CreateAVIFile(const String& FileName, Integer Rate, const String& Codec) {
  // The flag, the record and the reader are the running workers' until
  // they end.
  WaitForWorkers();
  SetAborted(false);
  CloseAVIFile();
  String code = UpperCase(Codec);
  if (code != "" && !LKAVICompressorOf(code)) {
    const String missing = LKAVIEncodersMissing();
    SetAbortedWith("no AVI compressor \"" + Codec + "\"" + (missing.empty() ? String() : " (" + missing + ")"));
    return;
  }
  if (Rate < 1) {
    SetAbortedWith("an AVI file needs at least one frame per second");
    return;
  }
  // No compressor named: the user chooses one. A program without the
  // dialogs has nobody to ask and gets the first compressor, plain rows.
  if (code.empty() && LKAVICodecChooserInstalled()) {
    code = UpperCase(LKAVISelectCodec());
    if (code.empty()) {
      SetAbortedWith("no AVI compressor was chosen");
      return;
    }
  }
  // The code the compressor is listed under (a chooser may answer another
  // letter case or leave out a trailing blank).
  if (const TLKAVICompressor* c = LKAVICompressorOf(code)) code = c->Code;
  const TLKVideoOps* ops = AviOps();
  if (!ops || !ops->Create) {
    SetAbortedWith("the library writes no AVI files");
    return;
  }
  LKStartAVIFileLibrary();
  try {
    FAviWriter = ops->Create(FileName, Rate, code);
  } catch (const EStreamError& e) {
    SetAbortedWith("unable to create AVI file: " + String(e.what()));
    throw EInvalidGraphic("unable to create AVI file");
  }
}

void TLumerakIO::SaveToAVI() {
  if (!FAviWriter || !MakeConsistentBitmap(TLKPixelFormatSet())) return;
  TProgressRec pr = lkio::MakeSilentProgress(*this);
  try {
    FAviWriter->AddFrame(*GetLKBitmap(), *GetIOParams(), pr);
  } catch (const EStreamError& e) {
    // A frame that could not be written (a full disk): the flag with the
    // system's words, and the exception goes on.
    SetAbortedWith(String(e.what()));
    throw;
  } catch (...) {
    // A frame's coder that raised (a frame wider than the JPEG coder
    // takes): the flag too, as on every road, and the exception goes on.
    SetAbortedByException(std::current_exception());
    throw;
  }
}
