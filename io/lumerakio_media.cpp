// Frames of media files through the media row's video operations
// (codecs/media/, over the system's media framework).

#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lkvideo.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"

bool TLumerakIO::IsOpenMediaFile() const { return FMedia != nullptr; }

void TLumerakIO::CloseMediaFile() { FMedia.reset(); }

// Returns the frame count, or 0 with the abort flag naming FileName when the media row cannot open
// files or its open fails. Any open media file is closed first, and only after the workers end. On
// success the IO params take the frame count, width, height and name, with FILETYPE set to 0.
Integer TLumerakIO::OpenMediaFile(const String& FileName) {
  // The record is the running workers' until they end.
  WaitForWorkers();
  CloseMediaFile();
  // A failure names this file, not one an earlier open failed on.
  SetAborted(false);
  const TLKFormatRow* row = LKFormatRowOf(lkftMedia);
  if (!row || !row->VideoOps || !row->VideoOps->Open) {
    SetAbortedWith(FileName + ": the library plays no media files");
    return 0;
  }
  String why;
  std::unique_ptr<TLKVideoSource> media = row->VideoOps->Open(FileName, why);
  if (!media) {
    SetAbortedWith(FileName + ": " + why);
    return 0;
  }
  FMedia = std::move(media);
  TIOParamsVals& p = *GetIOParams();
  p.MEDIAFILE_FRAMECOUNT = FMedia->FrameCount();
  p.FILETYPE = 0;
  p.FILENAME = FileName;
  p.WIDTH = FMedia->Width();
  p.HEIGHT = FMedia->Height();
  return FMedia->FrameCount();
}

void TLumerakIO::LoadFromMediaFile(Integer Index) {
  if (!IsOpenMediaFile()) return SetAbortedWith("no media file is open");
  TProgressRec pr = lkio::MakeSilentProgress(*this);
  // A negative index is still stored as the image index before the abort, so the params show what
  // was asked for.
  if (Index < 0) {
    GetIOParams()->SetImageIndex(Index);
    return SetAbortedWith("frame " + std::to_string(Index) + " of the media file cannot be had");
  }
  // When the bitmap cannot be made consistent, nothing is read and no abort message is added here.
  if (!MakeConsistentBitmap(TLKPixelFormatSet())) return;
  FMedia->ReadFrame(Index, *GetLKBitmap(), *GetIOParams(), pr);
  // Update runs only for a frame the reader read without aborting.
  if (GetAborted()) return;
  Update();
}

// Unlike OpenMediaFile, this opens through LKOpenVideo and sets only FILENAME among the params.
Integer TLumerakIO::OpenVideoFile(const String& FileName) {
  WaitForWorkers();
  CloseVideoFile();
  SetAborted(false);
  String why;
  FVideo = LKOpenVideo(FileName, why);
  if (!FVideo) {
    SetAbortedWith(FileName + ": " + why);
    return 0;
  }
  GetIOParams()->FILENAME = FileName;
  return FVideo->FrameCount();
}

void TLumerakIO::LoadFromVideo(Integer Index) {
  // With no video open this returns silently, without setting the abort flag.
  if (!IsOpenVideo()) return;
  // The valid range is 0 to FrameCount()-1: on a video of 10 frames, index 10 aborts with "frame
  // 10 asked of a video of 10".
  if (Index < 0 || Index >= FVideo->FrameCount())
    return SetAbortedWith("frame " + std::to_string(Index) + " asked of a video of " +
                          std::to_string(FVideo->FrameCount()));
  if (!MakeConsistentBitmap(TLKPixelFormatSet())) return;
  TProgressRec pr = lkio::MakeSilentProgress(*this);
  FVideo->ReadFrame(Index, *GetLKBitmap(), *GetIOParams(), pr);
  if (GetAborted()) return;
  Update();
}
