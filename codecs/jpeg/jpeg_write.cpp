// JPEG writer.
#include <memory>
#include <vector>

#include "codecs/jpeg/jpeg_pvt.h"
#include "core/lkabort.h"
#include "core/lkioglobals.h"
#include "io/lkconvertcolor.h"

namespace {

// Keeps the compress struct and its error manager together; Created is set only after
// jpeg_CreateCompress succeeds, so the destructor destroys only a created struct, on a thrown
// error too.
struct TWriteContext {
  jpeg_compress_struct Info{};
  TLKJpegErrorMgr Err;
  bool Created = false;
  ~TWriteContext() {
    if (Created) jpeg_destroy_compress(&Info);
  }
};

// Zero means use the default; below 1 gives 1, above 65535 gives 65535. For example 0 with default
// 96 gives 96, -5 gives 1 and 70000 gives 65535.
UINT16 Density(Integer Dpi, Integer Default) {
  if (Dpi == 0) Dpi = Default;
  if (Dpi < 1) return 1;
  return static_cast<UINT16>(Dpi > 65535 ? 65535 : Dpi);
}

}  // namespace

void WriteJPegStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  std::atomic<bool> ownAbort{false};
  std::atomic<bool>* abort = Progress.AbortFlag ? Progress.AbortFlag : &ownAbort;
  // Refusals do not throw: they set the abort flag and note the reason, and the caller learns of
  // them through its flag.
  auto refuse = [&](const String& Reason) {
    if (Progress.AbortNote) Progress.AbortNote->Set(Reason);
    abort->store(true);
  };
  if (!Stream) return refuse("JPEG: no stream to save to");
  if (!Bitmap || Bitmap->IsEmpty()) return refuse("JPEG: there is no picture to save");
  // Only application segments and comments can travel in the marker list:
  // any other code (an end of image, a frame or scan header, a table) would
  // end or break the picture written around it.
  for (Integer i = 0; i < Params.JPEG_Markers.GetCount(); ++i) {
    const Byte code = Params.JPEG_Markers.GetMarkerType(i);
    // For example code 0xDB, a quantisation table, is refused before anything is written.
    if (!(code >= 0xE0 && code <= 0xEF) && code != 0xFE)
      return refuse("JPEG: a kept marker of code " + std::to_string(code) + " cannot travel with the picture");
  }
  // The library takes 24-bit rows; any other format is converted on a copy
  // so rows are never read past their end.
  std::unique_ptr<TLKBitmap> temp;
  TLKBitmap* bmp = Bitmap;
  // The conversion works on a copy, so the caller's bitmap keeps its format.
  if (Bitmap->GetPixelFormat() != lk24RGB) {
    temp = std::make_unique<TLKBitmap>();
    temp->Assign(Bitmap);
    temp->SetPixelFormat(lk24RGB);
    bmp = temp.get();
  }
  const Integer width = bmp->GetWidth();
  const Integer height = bmp->GetHeight();

  auto ctx = std::make_unique<TWriteContext>();
  jpeg_compress_struct& ci = ctx->Info;
  TLKJpegErrorMgr* err = &ctx->Err;
  ci.err = LKJpegInitErrorMgr(ctx->Err, abort);
  LKJpegCall(err, [&] { jpeg_CreateCompress(&ci, 62, sizeof(ci)); });
  ctx->Created = true;
  LKJpegCall(err, [&] { LKJpegAttachDest(&ci, Stream, abort); });
  // A failed destination setup is reported through the flag, so nothing more is written.
  if (abort->load()) return;

  bool cmykInput = false;
  J_COLOR_SPACE space = JCS_RGB;
  switch (Params.JPEG_COLORSPACE) {
    case ioJPEG_GRAYLEV: space = JCS_GRAYSCALE; break;
    case ioJPEG_YCbCr: space = JCS_YCbCr; break;
    case ioJPEG_CMYK: space = JCS_CMYK; cmykInput = true; break;
    case ioJPEG_YCbCrK: space = JCS_YCCK; cmykInput = true; break;
    default: space = JCS_RGB; break;
  }
  // Row dimensions are checked by the library against its own limit.
  ci.image_width = static_cast<JDIMENSION>(width);
  ci.image_height = static_cast<JDIMENSION>(height);
  ci.input_components = cmykInput ? 4 : 3;
  // Bitmap rows are read as blue, green, red bytes; CMYK spaces get 4-byte rows converted below.
  ci.in_color_space = cmykInput ? JCS_CMYK : JCS_EXT_BGR;

  LKJpegCall(err, [&] {
    jpeg_set_defaults(&ci);
    jpeg_set_colorspace(&ci, space);
    // Unit 1 means dots per inch in the JFIF header.
    ci.density_unit = 1;
    ci.X_density = Density(Params.DPIX, gDefaultDPIX);
    ci.Y_density = Density(Params.DPIY, gDefaultDPIY);
    switch (Params.JPEG_DCTMETHOD) {
      case ioJPEG_ISLOW: ci.dct_method = JDCT_ISLOW; break;
      case ioJPEG_IFAST: ci.dct_method = JDCT_IFAST; break;
      case ioJPEG_FLOAT: ci.dct_method = JDCT_FLOAT; break;
      default: break;
    }
    ci.optimize_coding = Params.JPEG_OPTIMALHUFFMAN ? TRUE : FALSE;
    // Clamped to 0–100, so 150 becomes 100.
    ci.smoothing_factor = Params.JPEG_SMOOTH < 0 ? 0 : (Params.JPEG_SMOOTH > 100 ? 100 : Params.JPEG_SMOOTH);
    jpeg_set_quality(&ci, Params.JPEG_QUALITY, TRUE);
    // Set after jpeg_set_colorspace, which would otherwise decide this flag itself.
    if (space == JCS_CMYK) ci.write_JFIF_header = TRUE;
    if (Params.JPEG_PROGRESSIVE) jpeg_simple_progression(&ci);
    // Markers are written after this start and before the first scanline, the order the library
    // requires.
    jpeg_start_compress(&ci, TRUE);
  });

  // Sorting reorders the caller's own marker list.
  Params.JPEG_Markers.Sort();
  for (Integer i = 0; i < Params.JPEG_Markers.GetCount(); ++i) {
    const Byte code = Params.JPEG_Markers.GetMarkerType(i);
    // Adobe (EE) segments are not copied; any written comes from the library's own settings.
    if (code == 0xEE) continue;
    const Byte* data = Params.JPEG_Markers.GetMarkerData(i);
    const unsigned len = static_cast<unsigned>(Params.JPEG_Markers.GetMarkerLength(i));
    LKJpegCall(err, [&] { jpeg_write_marker(&ci, code, data, len); });
  }

  std::vector<Byte> scratch;
  // One CMYK row of width × 4 bytes, reused for every line.
  if (cmykInput) scratch.resize(static_cast<std::size_t>(width) * 4);
  Progress.Done = 0;
  // For example a height of 200 gives 0.5 per row.
  Progress.Step = 100.0 / height;
  // The flag is checked before each row, so an abort leaves the picture unfinished.
  for (Integer y = 0; y < height && !abort->load(); ++y) {
    Byte* line = static_cast<Byte*>(bmp->GetScanLine(y));
    JSAMPROW row = line;
    if (cmykInput) {
      LKConvertColorFunction(line, lkcmsBGR, scratch.data(), lkcmsCMYK, width, nullptr);
      row = scratch.data();
    }
    LKJpegCall(err, [&] { jpeg_write_scanlines(&ci, &row, 1); });
    ++Progress.Done;
    if (Progress.OnProgress)
      Progress.OnProgress(Progress.Sender, static_cast<Integer>(Int64{Progress.Done} * 100 / height));
  }
  // After an abort the struct is only destroyed, by the context, never finished.
  if (!abort->load()) LKJpegCall(err, [&] { jpeg_finish_compress(&ci); });
}
