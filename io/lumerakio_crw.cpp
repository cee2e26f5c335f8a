// The JPEG picture a CIFF camera file embeds, loaded by the I/O component
// through the camera RAW row (TLKCameraOps::EmbeddedJpeg).
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"

void TLumerakIO::LoadJpegFromFileCRW(const String& FileName) {
  if (FileName.empty()) return;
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
    if (row != nullptr && row->Camera != nullptr && row->Camera->EmbeddedJpeg != nullptr)
      row->Camera->EmbeddedJpeg(file, *GetLKBitmap());
    if (GetLKBitmap()->IsEmpty()) SetAborted(true);
    GetIOParams()->FILENAME = FileName;
    GetIOParams()->FILETYPE = lkftRAW;
    Update();
  } catch (...) {
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}
