// The I/O unit's JPEG services that work on the compressed stream: lossless
// transforms of streams and files, the quality estimate and the injection
// of IPTC and EXIF data into existing JPEG files and streams. The JPEG row
// does the work (TLKFormatRow::Lossless).
#include <functional>
#include <memory>
#include <vector>

#include "io/lkformatrow.h"
#include "io/lkjpegtransform.h"
#include "io/lumerakio.h"
#include "platform/atomicfile.h"
#include "platform/sysutils.h"

namespace {

// The JPEG row's operations on the compressed stream (null when the row has
// none).
const TLKJpegOps* Ops() {
  const TLKFormatRow* row = LKFormatRowOf(lkftJPEG);
  return row != nullptr ? row->Lossless : nullptr;
}

// Keeps Reason in Note (when given).
bool Fail(TLKAbortNote* Note, const String& Reason) {
  if (Note) Note->Set(Reason);
  return false;
}

// Runs Write on a new file beside Target and renames it over Target when
// Write returns true; otherwise the new file is removed and Target is left
// as it was. False when the file cannot be made, Write fails or raises, or
// the rename fails, the cause kept in Note in the system's words.
bool SaveBeside(const String& Target, const std::function<bool(TStream*)>& Write, TLKAbortNote* Note) {
  try {
    TAtomicFile file(Target);
    if (!Write(file.Stream())) return false;
    file.Commit();
    return true;
  } catch (const std::exception& e) {
    return Fail(Note, e.what());
  } catch (...) {
    return Fail(Note, "the file could not be written");
  }
}

using TInjector = std::function<bool(TStream* In, TStream* Out, TProgressRec& Progress)>;

// The file form of both injections: the whole file in memory, the copy in a
// second memory stream saved over the file only when the injector succeeded.
bool InjectFile(TLumerakIO& IO, const String& FileName, const TInjector& Inject) {
  IO.SetAborted(false);
  TProgressRec progress;
  progress.OnProgress = IO.GetProgressHook();
  progress.Sender = &IO;
  progress.AbortFlag = IO.GetAbortedFlag();
  // A file that cannot be read raises the file stream's error.
  auto source = std::make_unique<TMemoryStream>();
  source->LoadFromFile(FileName);
  source->SetPosition(0);
  auto target = std::make_unique<TMemoryStream>();
  target->SetCapacity(source->GetSize());
  bool ok = Inject(source.get(), target.get(), progress);
  source.reset();
  if (ok) {
    // The new bytes take the file's place in one commit; a file that could
    // not be written whole (a full disk) stays as it was, and the flag
    // names the cause in the system's words.
    try {
      WriteFileAtomically(FileName, [&](TStream* Out) { Out->WriteBuffer(target->GetMemory(), target->GetSize()); });
    } catch (const std::exception& e) {
      IO.SetAbortedWith(String(e.what()));
      ok = false;
    }
  }
  IO.DoFinishWork();
  return ok;
}

}  // namespace

bool JpegLosslessTransformStream(TStream* In, TStream* Out, TLKJpegTransform Transform, bool Grayscale,
                                 TLKJpegCopyMarkers CopyMarkers, const TRect& Cut, TLKAbortNote* Note) {
  const TLKJpegOps* ops = Ops();
  if (ops == nullptr || ops->Transform == nullptr) return Fail(Note, "JPEG: no lossless transform is built in");
  std::atomic<bool> abort{false};
  TProgressRec progress;
  progress.AbortFlag = &abort;
  progress.AbortNote = Note;
  ops->Transform(In, Out, progress, Transform, Grayscale, CopyMarkers, Cut);
  return !abort.load();
}

bool JpegLosslessTransform(const String& InFile, const String& OutFile, TLKJpegTransform Transform, bool Grayscale,
                           TLKJpegCopyMarkers CopyMarkers, const TRect& Cut, TLKAbortNote* Note) {
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(InFile, fmOpenRead | fmShareDenyWrite);
  } catch (const EStreamError& e) {
    return Fail(Note, e.what());
  }
  return SaveBeside(
      OutFile,
      [&](TStream* Out) {
        return JpegLosslessTransformStream(in.get(), Out, Transform, Grayscale, CopyMarkers, Cut, Note);
      },
      Note);
}

bool JpegLosslessTransform2(const String& FileName, TLKJpegTransform Transform, bool Grayscale,
                            TLKJpegCopyMarkers CopyMarkers, const TRect& Cut, TLKAbortNote* Note) {
  return JpegLosslessTransform(FileName, FileName, Transform, Grayscale, CopyMarkers, Cut, Note);
}

Integer LKCalcJpegStreamQuality(TStream* Stream) {
  const TLKJpegOps* ops = Ops();
  if (ops == nullptr || ops->Quality == nullptr) return 0;
  std::vector<Integer> values;
  const Integer count = ops->Quality(Stream, values);
  if (count == 0) return 0;
  Int64 sum = 0;
  for (Integer i = 0; i < count; ++i) sum += values[static_cast<std::size_t>(i)];
  return static_cast<Integer>(sum / count);
}

Integer LKCalcJpegFileQuality(const String& FileName) {
  TFileStream fs(FileName, fmOpenRead | fmShareDenyWrite);
  return LKCalcJpegStreamQuality(&fs);
}

bool TLumerakIO::InjectJpegIPTC(const String& FileName) {
  // The record is the running workers' until they end.
  WaitForWorkers();
  return InjectFile(*this, FileName, [this](TStream* In, TStream* Out, TProgressRec& Progress) {
    const TLKJpegOps* ops = Ops();
    return ops != nullptr && ops->InjectIPTC != nullptr && ops->InjectIPTC(In, Out, GetIOParams()->IPTC_Records, Progress);
  });
}

bool TLumerakIO::InjectJpegEXIF(const String& FileName) {
  WaitForWorkers();
  return InjectFile(*this, FileName, [this](TStream* In, TStream* Out, TProgressRec& Progress) {
    const TLKJpegOps* ops = Ops();
    return ops != nullptr && ops->InjectEXIF != nullptr && ops->InjectEXIF(In, Out, *GetIOParams(), Progress);
  });
}

bool TLumerakIO::InjectJpegIPTCStream(TStream* Source, TStream* Target) {
  WaitForWorkers();
  const TLKJpegOps* ops = Ops();
  TProgressRec progress;
  return ops != nullptr && ops->InjectIPTC != nullptr &&
         ops->InjectIPTC(Source, Target, GetIOParams()->IPTC_Records, progress);
}

bool TLumerakIO::InjectJpegEXIFStream(TStream* Source, TStream* Target) {
  WaitForWorkers();
  const TLKJpegOps* ops = Ops();
  TProgressRec progress;
  return ops != nullptr && ops->InjectEXIF != nullptr && ops->InjectEXIF(Source, Target, *GetIOParams(), progress);
}
