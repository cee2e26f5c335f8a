#include "raw/lkraw.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/exif/lkexif.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkstreams.h"
#include "processing/lkadjustcolors.h"
#include "raw/lkrawdevelop.h"
#include "raw/lkrawident.h"
#include "raw/lkrawloaders.h"
#include "raw/lkrawstate.h"

namespace {

// Buffer of the reader's view of the source stream: it absorbs the many
// single-byte reads of the header parsers and bit readers.
constexpr Integer kReadBufferSize = 8192;

bool HasThumbnail(TIOParamsVals& P) {
  return P.EXIF_ThumbnailImage && !P.EXIF_ThumbnailImage->IsEmpty();
}

// Size of the developed picture: the image array without the border that
// demosaicing leaves, with the pixel repetition of non-square sensors.
// SuperCCD pictures are turned afterwards to a size that depends on their
// content; for them the picture size less the border is given.
void PictureSize(const TRAWDecoderState& s, bool halfSize, Integer& width, Integer& height) {
  const bool superCCD = s.load_raw == fuji_s2_load_raw || s.load_raw == fuji_f700_load_raw ||
                        s.load_raw == static_cast<TRAWLoader>(fuji_load_raw_common);
  if (superCCD) {
    width = s.width - 2;
    height = s.height - 2;
    return;
  }
  const Integer shrink = halfSize && s.filters ? 1 : 0;
  const Integer trim = s.filters && !shrink ? 1 : 0;
  auto side = [&](Integer cells, Integer mag) {
    const Int64 n = std::max<Int64>(0, ((Int64(cells) + shrink) >> shrink) - 2 * trim) * std::max(1, mag);
    return static_cast<Integer>(std::min<Int64>(n, INT32_MAX));
  };
  width = side(s.width, s.xmag);
  height = side(s.height, s.ymag);
}

// Runs the development on an identified file: loading, white balance (or
// the Foveon processing), demosaicing, colour conversion and output into
// Bitmap, 48-bit when the parameters ask for the native pixel format.
// Develops the sensor data into Bitmap; false (abort flag set) when the
// picture is refused by the allocation gate or the data ends before it does.
bool Develop(TRAWDecoderState& s, TLKBitmap& Bitmap, TIOParamsVals& P) {
  s.shrink = P.RAW_HALFSIZE && s.filters ? 1 : 0;
  s.iheight = (s.height + s.shrink) >> s.shrink;
  s.iwidth = (s.width + s.shrink) >> s.shrink;
  // The working cells take four 16-bit samples per pixel, more than the
  // picture that comes out of them, and stay in memory.
  TLKPictureRequest cells;
  cells.Width = s.iwidth;
  cells.Height = s.iheight;
  cells.BitsPerPixel = 64;
  cells.MemoryOnly = true;
  if (!LKAllowPicture(cells, s.progress, "camera RAW")) return false;
  alloc_image(s);
  reset_overrun(s);
  s.data_missing = false;
  s.load_raw(s);
  if (stream_exhausted(s) || s.data_missing) {
    s.image.clear();
    s.image.shrink_to_fit();
    LKAbort(s.progress, s.data_missing ? "camera RAW: the sensor data is not where the file places it"
                                       : "camera RAW: the sensor data ends before the picture does");
    return false;
  }
  s.height = s.iheight;
  s.width = s.iwidth;
  if (s.is_foveon)
    foveon_interpolate(s);
  else
    apply_white_balance(s);
  raw_progress(s, 70);
  if (s.shrink) s.filters = 0;
  s.trim = false;
  if (s.filters && !s.document_mode) {
    s.trim = true;
    std::vector<Byte> layout;
    if (s.fuji_rotate) layout = extend_turned_layout(s);
    vng_interpolate(s);
    if (s.fuji_rotate) clear_outside_turned_layout(s, layout);
  }
  convert_colors_to_rgb(s);
  raw_progress(s, 85);
  const bool wide = P.ISNATIVEPIXELFORMAT;
  if (wide)
    write_ppm16(s, Bitmap, P);
  else
    write_ppm(s, Bitmap, P);
  raw_progress(s, 90);
  if (s.fuji_rotate) {
    const auto row = [&s](Integer Row, Integer Rows) { raw_progress_span(s, Row, Rows, 90, 100); };
    if (wide)
      fuji_rotate_48(Bitmap, row);
    else
      fuji_rotate_24(Bitmap, row);
  }
  return true;
}

std::atomic<Int64> gMetadataReads{0};

}  // namespace

// ---------------------------------------------------------------------------
// Metadata

void LKRAWReadMetadata(TStream& Stream, TIOParamsVals& Params) {
  gMetadataReads.fetch_add(1, std::memory_order_relaxed);
  Stream.Seek(0, soBeginning);
  const Int64 at = LKSearchEXIFInfo(&Stream);
  if (at < 0) {
    Stream.Seek(0, soBeginning);
    LKCRWGetCIFFAsExif(Stream, Params);
    return;
  }
  Stream.Seek(at, soBeginning);
  if (LKLoadEXIFFromTIFF(&Stream, Params)) {
    const double perInch = Params.EXIF_RESOLUTIONUNIT == 3 ? 2.54 : 1.0;
    Params.SetDpiX(LKTrunc(Params.EXIF_XRESOLUTION * perInch));
    Params.SetDpiY(LKTrunc(Params.EXIF_YRESOLUTION * perInch));
  }
}

Int64 LKRAWMetadataReads() { return gMetadataReads.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// Probe

bool LKRAWTryStream(TStream& Stream) {
  const Int64 entry = Stream.GetPosition();
  bool accepted = false;
  try {
    TRAWStreamSource source(&Stream);
    auto s = std::make_unique<TRAWDecoderState>();
    s->gamma = s->bright = s->red_scale = s->blue_scale = 0;
    set_source(*s, &source);
    reset_decoder_state(*s);
    accepted = identify_camera(*s) == 0;
  } catch (const EOutOfMemory&) {
    Stream.Seek(entry, soBeginning);
    throw;
  } catch (const Exception&) {
    // A header the parsers cannot make sense of is not a file we decode.
    accepted = false;
  }
  Stream.Seek(entry, soBeginning);
  return accepted;
}

// ---------------------------------------------------------------------------
// Reader

void LKReadCameraRAWStream(TStream& Stream, TLKBitmap& Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                           bool ParamsOnly) {
  LKReadCameraRAWStream(Stream, Bitmap, IOParams, Progress, ParamsOnly, TLKRAWMetadata::Read);
}

namespace {

// The decoder's stages raise their failures with terse texts that start
// with ": " (": decoder table overflow", ": corrupt data in get_bits()",
// ": Out of memory in vng_interpolate()"): the reader says instead what
// they mean to the one who opened the file, of the same exception class.
[[noreturn]] void RaiseReaderFailure(const Exception& E) {
  const String what = E.what();
  if (what.rfind(": ", 0) != 0) throw;
  if (dynamic_cast<const EOutOfMemory*>(&E) != nullptr || what.rfind(": Out of memory", 0) == 0)
    throw EOutOfMemory("camera RAW: there is not enough memory to develop the picture");
  throw Exception("camera RAW: the sensor data is damaged and cannot be decoded");
}

// Why a file was not identified: nothing in it; a header only camera
// files carry, over directories that lie past the file's end or data that
// make no sense; or no camera file at all.
String UnidentifiedReason(const TRAWDecoderState& s, TStream& Stream) {
  if (stream_size(s) == 0) return "camera RAW: the file is empty";
  Byte head[16] = {};
  Stream.Seek(0, soBeginning);
  Stream.Read(head, sizeof head);
  auto at = [&](std::size_t Offset, const char* Text, std::size_t Length) {
    return std::memcmp(head + Offset, Text, Length) == 0;
  };
  const bool camera = at(6, "HEAPCCDR", 8) || at(0, "FOVb", 4) || at(0, "FUJIFILM", 8) || at(0, "DSC-Image", 9) ||
                      at(0, "\0MRM", 4);
  if (!camera) return "camera RAW: the file is no raw picture of a camera this reader knows";
  return s.overrun > 0 ? "camera RAW: the file ends before its camera data does"
                       : "camera RAW: the file is cut short or its camera data is damaged";
}

void ReadCameraRAW(TStream& Stream, TLKBitmap& Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                   bool ParamsOnly, TLKRAWMetadata Metadata);

}  // namespace

void LKReadCameraRAWStream(TStream& Stream, TLKBitmap& Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                           bool ParamsOnly, TLKRAWMetadata Metadata) {
  try {
    ReadCameraRAW(Stream, Bitmap, IOParams, Progress, ParamsOnly, Metadata);
  } catch (const TRAWStopped&) {
    LKAbort(Progress, "camera RAW: the development was stopped");
  } catch (const Exception& e) {
    RaiseReaderFailure(e);
  }
}

namespace {

void ReadCameraRAW(TStream& Stream, TLKBitmap& Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                   bool ParamsOnly, TLKRAWMetadata Metadata) {
  // The embedded thumbnail in place of a development; the pass that looks
  // for it reads the metadata, which the development then keeps.
  if (IOParams.RAW_GETEXIFTHUMBNAIL) {
    if (IOParams.EXIF_ThumbnailImage) IOParams.EXIF_ThumbnailImage->FreeImage();
    IOParams.SetRAW_GetExifThumbnail(false);
    try {
      LKReadCameraRAWStream(Stream, Bitmap, IOParams, Progress, true, Metadata);
    } catch (...) {
      IOParams.SetRAW_GetExifThumbnail(true);
      throw;
    }
    IOParams.SetRAW_GetExifThumbnail(true);
    if (HasThumbnail(IOParams)) {
      if (!ParamsOnly) Bitmap.Assign(IOParams.EXIF_ThumbnailImage.get());
      return;
    }
    Stream.Seek(0, soBeginning);
    Metadata = TLKRAWMetadata::Held;
  }

  TLKBufferedReadStream view(&Stream, kReadBufferSize);
  if (Metadata == TLKRAWMetadata::Read) LKRAWReadMetadata(view, IOParams);

  view.Seek(0, soBeginning);
  TRAWStreamSource source(&view);
  auto s = std::make_unique<TRAWDecoderState>();
  set_source(*s, &source);
  reset_decoder_state(*s);
  s->gamma = static_cast<float>(IOParams.RAW_GAMMA);
  s->bright = static_cast<float>(IOParams.RAW_BRIGHT);
  s->red_scale = static_cast<float>(IOParams.RAW_REDSCALE);
  s->blue_scale = static_cast<float>(IOParams.RAW_BLUESCALE);
  s->four_color_rgb = IOParams.RAW_FOURCOLORRGB;
  s->quick_interpolate = IOParams.RAW_QUICKINTERPOLATE;
  s->use_auto_wb = IOParams.RAW_USEAUTOWB;
  s->use_camera_wb = IOParams.RAW_USECAMERAWB;
  s->document_mode = false;
  s->fuji_secondary = false;
  const bool matchColors = IOParams.RAW_AUTOADJUSTCOLORS && HasThumbnail(IOParams);
  if (matchColors) s->bright = 0.5f;
  s->fuji_rotate = false;
  s->progress = Progress;

  if (identify_camera(*s) != 0) {
    LKAbort(Progress, UnidentifiedReason(*s, view));
    return;
  }

  IOParams.RAW_CAMERA = String(s->make) + " " + s->model + " " + s->model2;
  // A file whose metadata does not name its camera (a bare sensor dump, a
  // format without EXIF) still came from one: the make and model the
  // identification found go into the EXIF fields, so that what is saved
  // from the picture says which camera took it.
  if (IOParams.EXIF_MAKE.empty() && IOParams.EXIF_MODEL.empty() && s->make[0] != 0) {
    IOParams.EXIF_MAKE = s->make;
    IOParams.EXIF_MODEL = s->model;
    IOParams.EXIF_HASEXIF = true;
  }
  IOParams.SetDpiX(gDefaultDPIX);
  IOParams.SetDpiY(gDefaultDPIY);
  IOParams.SetColorMapCount(0);
  Integer width, height;
  PictureSize(*s, IOParams.RAW_HALFSIZE, width, height);
  IOParams.WIDTH = width;
  IOParams.HEIGHT = height;

  if (!ParamsOnly) {
    if (!Develop(*s, Bitmap, IOParams)) return;
    IOParams.WIDTH = Bitmap.GetWidth();
    IOParams.HEIGHT = Bitmap.GetHeight();
    // Matching the picture's colours to the camera's own rendering.
    if (matchColors) LKAdjustColors(IOParams.EXIF_ThumbnailImage.get(), &Bitmap);
  }
  raw_progress(*s, 100);
}

}  // namespace
