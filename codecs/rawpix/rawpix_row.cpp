// The row of headerless raw pixels.
#include "codecs/rawpix/rawpixels.h"
#include "io/lkformatrow.h"

namespace {

void Read(TLKFormatJob& J) {
  if (!J.ParamsOnly) LKRealRAWReadStream(&J.Stream, J.Bitmap, J.Params, J.Progress);
}
void Write(TLKFormatJob& J) { LKRealRAWWriteStream(&J.Stream, J.Bitmap, J.Params, J.Progress); }

}  // namespace

// Headerless raw pixels, read into the bitmap as the caller sized it: no
// resolution handling at all. Not registered.
extern constinit const TLKFormatRow LKRow_BMPRAW = [] {
  TLKFormatRow r;
  r.Type = lkftBMPRAW;
  r.Name = "Raw pixels";
  r.CanRead = r.CanWrite = true;
  r.Registered = false;
  r.Read = Read;
  r.Write = Write;
  r.Load.OpenFirst = true;
  r.Load.CheckResolution = r.Load.AdjustResolution = false;
  r.Load.ViewResolutionFromFile = r.Load.ViewResolutionFromStream = false;
  r.Save.CreateFirst = true;
  r.RoundTripTolerance = -1;
  return r;
}();
