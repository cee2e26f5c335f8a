/*
 * Opens a file as a video and reads single frames of an open video into a format job. LKOpenVideo
 * tries the file's own format row first, then, only for a video or unclaimed file, every other row
 * offering an Open operation. LKReadVideoFrame works on a video that is already open.
 */
#include "io/lkvideo.h"

#include "core/lkabort.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "platform/sysutils.h"

std::unique_ptr<TLKVideoSource> LKOpenVideo(const String& FileName, String& Error) {
  const TLKFormatRow* own = LKFormatRowOfFile(FileName);
  Error = own ? String(own->Name) + ": not a video" : "\"" + FileName + "\" is no video of a known kind";
  auto tryRow = [&](const TLKFormatRow& Row) -> std::unique_ptr<TLKVideoSource> {
    if (LKPicturesOf(Row) != lkpFrames || !Row.VideoOps || !Row.VideoOps->Open) return nullptr;
    String why;
    std::unique_ptr<TLKVideoSource> v = Row.VideoOps->Open(FileName, why);
    // The reason kept is the file's own row's failure or, when no row claims the file, the last
    // failing reader's.
    if (!v && (&Row == own || own == nullptr || LKPicturesOf(*own) != lkpFrames)) Error = why;
    return v;
  };
  if (own)
    if (auto v = tryRow(*own)) return v;
  // Only a file that is a video (or of no kind the rows know) goes on to
  // the other video readers: a picture file is never handed to them.
  if (own && LKPicturesOf(*own) != lkpFrames) return nullptr;
  for (const TLKFormatRow& r : LKFormatRows()) {
    if (&r == own) continue;
    if (auto v = tryRow(r)) return v;
  }
  return nullptr;
}

void LKReadVideoFrame(TLKFormatJob& J, TLKVideoSource& Video, const String& What) {
  const Integer count = Video.FrameCount();
  // The page count is set before the checks, so it holds even when the read aborts.
  J.PageCount = count;
  const Integer index = J.Params.IMAGEINDEX;
  if (index < 0 || index >= count)
    return LKAbort(J.Progress, What + ": frame " + IntToStr(index) + " asked of a file of " + IntToStr(count));
  if (Video.PictureOf(index) < 0) return LKAbort(J.Progress, What + ": frame " + IntToStr(index) + " repeats no frame");
  Video.StateParams(J.Params);
  J.Params.WIDTH = Video.Width();
  J.Params.HEIGHT = Video.Height();
  // A parameters-only read stops here, after the size and stated parameters are filled.
  if (J.ParamsOnly) return;
  Video.ReadFrame(index, *J.Bitmap, J.Params, J.Progress);
}
