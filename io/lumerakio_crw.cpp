// The JPEG picture a CIFF camera file embeds, loaded by the I/O component
// through the camera RAW row (TLKCameraOps::EmbeddedJpeg).
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"

void TLumerakIO::LoadJpegFromFileCRW(const String& FileName) {
  // Nothing started: the flag alone, no progress and no finish.
  if (FileName.empty()) return SetAbortedWith("no file name to load the embedded JPEG picture from");
  TFileStream file(FileName, fmOpenRead);
  SetAborted(false);
  try {
    if (!MakeConsistentBitmap({})) {
      DoFinishWork();
      return;
    }
    GetIOParams()->ResetInfo();
    GetLKBitmap()->RemoveAlphaChannel();
    const TLKFormatRow* row = LKFormatRowOf(lkftRAW);
    // Read into a picture of its own: a file without an embedded JPEG
    // leaves the working bitmap as it was, and an earlier picture must then
    // not pass for this file's.
    TLKBitmap picture;
    if (row != nullptr && row->Camera != nullptr && row->Camera->EmbeddedJpeg != nullptr)
      row->Camera->EmbeddedJpeg(file, picture);
    if (picture.IsEmpty()) {
      SetAbortedWith(FileName + ": the file holds no embedded JPEG picture");
    } else {
      GetLKBitmap()->Assign(&picture);
      GetIOParams()->FILENAME = FileName;
      GetIOParams()->FILETYPE = lkftRAW;
    }
    Update();
  } catch (...) {
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}
