#include "codecs/jp2/j2kfilt.h"
#include "codecs/jp2/j2k_layout.h"

#include <openjpeg.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/lkcodecutil.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbytereader.h"
#include "core/lkloadedlib.h"
#include "io/lkformatrow.h"
#include "platform/pixelbits.h"

namespace {

// ---------------------------------------------------------------------------
// Probes

bool HasJP2Signature(TLKByteReader& r) {
  static const Byte kBox[12] = {0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  Byte b[12];
  return r.Read(b, 12) && std::memcmp(b, kBox, 12) == 0;
}

bool HasCodeStreamStart(TLKByteReader& r) { return r.Size() >= 4 && r.U32BE() == 0xFF4FFF51u; }

// ---------------------------------------------------------------------------
// OpenJPEG streams over ours

// Reading: every byte comes through the bounded reader.
OPJ_SIZE_T ReadFn(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* r = static_cast<TLKByteReader*>(User);
  const size_t n = r->ReadSome(Buffer, Count);
  return n ? n : OPJ_SIZE_T(-1);
}
OPJ_OFF_T SkipReadFn(OPJ_OFF_T Count, void* User) {
  auto* r = static_cast<TLKByteReader*>(User);
  const Int64 from = r->Position();
  const Int64 to = std::clamp<Int64>(from + Count, 0, r->Size());
  r->Seek(to);
  return to - from == Count ? Count : -1;
}
OPJ_BOOL SeekReadFn(OPJ_OFF_T Pos, void* User) {
  auto* r = static_cast<TLKByteReader*>(User);
  return Pos >= 0 && Pos <= r->Size() && r->Seek(Pos);
}

// Writing: at the caller's stream from where the writer started.
struct TWriteTarget {
  TStream* Stream;
  Int64 Origin;
};
OPJ_SIZE_T WriteFn(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* t = static_cast<TWriteTarget*>(User);
  Integer done = t->Stream->Write(Buffer, Integer(Count));
  return done == Integer(Count) ? Count : OPJ_SIZE_T(-1);
}
OPJ_OFF_T SkipWriteFn(OPJ_OFF_T Count, void* User) {
  auto* t = static_cast<TWriteTarget*>(User);
  t->Stream->Seek(Count, soCurrent);
  return Count;
}
OPJ_BOOL SeekWriteFn(OPJ_OFF_T Pos, void* User) {
  auto* t = static_cast<TWriteTarget*>(User);
  return t->Stream->Seek(t->Origin + Pos, soBeginning) == t->Origin + Pos;
}

// ---------------------------------------------------------------------------
// OpenJPEG, loaded on the first JPEG 2000 picture read or written, so that a
// program that never meets one does not map it. Without the library such
// pictures fail with the reason.

namespace opj {

struct TLibrary {
  decltype(&::opj_codec_set_threads) codec_set_threads;
  decltype(&::opj_create_compress) create_compress;
  decltype(&::opj_create_decompress) create_decompress;
  decltype(&::opj_decode) decode;
  decltype(&::opj_destroy_codec) destroy_codec;
  decltype(&::opj_encode) encode;
  decltype(&::opj_end_compress) end_compress;
  decltype(&::opj_end_decompress) end_decompress;
  decltype(&::opj_image_create) image_create;
  decltype(&::opj_image_destroy) image_destroy;
  decltype(&::opj_read_header) read_header;
  decltype(&::opj_set_decoded_components) set_decoded_components;
  decltype(&::opj_set_decoded_resolution_factor) set_decoded_resolution_factor;
  decltype(&::opj_set_default_decoder_parameters) set_default_decoder_parameters;
  decltype(&::opj_set_default_encoder_parameters) set_default_encoder_parameters;
  decltype(&::opj_set_error_handler) set_error_handler;
  decltype(&::opj_set_info_handler) set_info_handler;
  decltype(&::opj_set_warning_handler) set_warning_handler;
  decltype(&::opj_setup_decoder) setup_decoder;
  decltype(&::opj_setup_encoder) setup_encoder;
  decltype(&::opj_start_compress) start_compress;
  decltype(&::opj_stream_create) stream_create;
  decltype(&::opj_stream_destroy) stream_destroy;
  decltype(&::opj_stream_set_read_function) stream_set_read_function;
  decltype(&::opj_stream_set_seek_function) stream_set_seek_function;
  decltype(&::opj_stream_set_skip_function) stream_set_skip_function;
  decltype(&::opj_stream_set_user_data) stream_set_user_data;
  decltype(&::opj_stream_set_user_data_length) stream_set_user_data_length;
  decltype(&::opj_stream_set_write_function) stream_set_write_function;
};

/// The library's entry points; null when it cannot be loaded.
const TLibrary* Load() {
  static const TLibrary* const loaded = []() -> const TLibrary* {
    TLKLoadedLibrary so("libopenjp2.so.7");
    static TLibrary lib{};
    so.Take(lib.codec_set_threads, "opj_codec_set_threads");
    so.Take(lib.create_compress, "opj_create_compress");
    so.Take(lib.create_decompress, "opj_create_decompress");
    so.Take(lib.decode, "opj_decode");
    so.Take(lib.destroy_codec, "opj_destroy_codec");
    so.Take(lib.encode, "opj_encode");
    so.Take(lib.end_compress, "opj_end_compress");
    so.Take(lib.end_decompress, "opj_end_decompress");
    so.Take(lib.image_create, "opj_image_create");
    so.Take(lib.image_destroy, "opj_image_destroy");
    so.Take(lib.read_header, "opj_read_header");
    so.Take(lib.set_decoded_components, "opj_set_decoded_components");
    so.Take(lib.set_decoded_resolution_factor, "opj_set_decoded_resolution_factor");
    so.Take(lib.set_default_decoder_parameters, "opj_set_default_decoder_parameters");
    so.Take(lib.set_default_encoder_parameters, "opj_set_default_encoder_parameters");
    so.Take(lib.set_error_handler, "opj_set_error_handler");
    so.Take(lib.set_info_handler, "opj_set_info_handler");
    so.Take(lib.set_warning_handler, "opj_set_warning_handler");
    so.Take(lib.setup_decoder, "opj_setup_decoder");
    so.Take(lib.setup_encoder, "opj_setup_encoder");
    so.Take(lib.start_compress, "opj_start_compress");
    so.Take(lib.stream_create, "opj_stream_create");
    so.Take(lib.stream_destroy, "opj_stream_destroy");
    so.Take(lib.stream_set_read_function, "opj_stream_set_read_function");
    so.Take(lib.stream_set_seek_function, "opj_stream_set_seek_function");
    so.Take(lib.stream_set_skip_function, "opj_stream_set_skip_function");
    so.Take(lib.stream_set_user_data, "opj_stream_set_user_data");
    so.Take(lib.stream_set_user_data_length, "opj_stream_set_user_data_length");
    so.Take(lib.stream_set_write_function, "opj_stream_set_write_function");
    return so.All() ? &lib : nullptr;
  }();
  return loaded;
}

/// The loaded library: only called once Load() has answered.
const TLibrary& Lib() { return *Load(); }

}  // namespace opj

// The codec's messages: errors set the abort flag with their text.
void ErrorFn(const char* Msg, void* User) {
  String text = Msg ? Msg : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  LKAbort(*static_cast<TProgressRec*>(User), "JPEG 2000: " + text);
}
void QuietFn(const char*, void*) {}

struct TCodec {
  opj_codec_t* Codec = nullptr;
  opj_stream_t* Stream = nullptr;
  opj_image_t* Image = nullptr;
  ~TCodec() {
    if (Image) opj::Lib().image_destroy(Image);
    if (Stream) opj::Lib().stream_destroy(Stream);
    if (Codec) opj::Lib().destroy_codec(Codec);
  }
};

void SetHandlers(opj_codec_t* Codec, TProgressRec& Progress) {
  opj::Lib().set_error_handler(Codec, ErrorFn, &Progress);
  opj::Lib().set_warning_handler(Codec, QuietFn, nullptr);
  opj::Lib().set_info_handler(Codec, QuietFn, nullptr);
  // One thread: pictures are decoded on the caller's thread.
  opj::Lib().codec_set_threads(Codec, 0);
}

// Pixels of the picture one byte of code stream may stand for. A picture
// whose code-blocks hold data costs bytes in proportion to its size: a
// blank white page written with six resolutions takes about one byte per
// 380,000 pixels, as its lowest band's code-blocks still carry the level.
// Only a picture coded as empty packets (a byte a packet, whatever its
// size) goes further, and such a stream could stand for any size at all.
constexpr Int64 kPixelsPerCodedByte = Int64{1} << 20;

// Precincts and code-blocks any stream may declare, beside those its coded
// bytes stand for. Every precinct has a packet in each quality layer, of a
// byte at least; a code-block is cheaper, a few bits of a tag tree when it
// holds nothing, but a picture within the pixel bound above keeps to 256
// code-blocks a byte at the usual size of 64 x 64.
constexpr Int64 kFreePackets = 4096;
constexpr Int64 kFreeCodeBlocks = Int64{1} << 16;
constexpr Int64 kCodeBlocksPerCodedByte = 4096;

// Refuses, with the reason, a stream whose headers declare more tiles,
// tile-components, packets or code-blocks than its coded bytes hold.
bool J2KAllowLayout(const TJ2KLayout& L, TProgressRec& Progress) {
  const auto refuse = [&](Int64 Count, const char* What, Int64 Bytes, const char* Of) {
    LKAbort(Progress, "JPEG 2000: " + IntToStr(Count) + " " + What + " claimed by " + IntToStr(Bytes) + " " + Of);
    return false;
  };
  // Every tile takes at least a tile-part header (12 bytes) and the start
  // of its data (2).
  if (L.Tiles > 1 && L.Tiles > L.TilePartBytes / 14) return refuse(L.Tiles, "tiles", L.TilePartBytes, "bytes of tiles");
  if (L.TileComponents > J2KMostTileComponents(L.CodedBytes))
    return refuse(L.TileComponents, "tile-components", L.CodedBytes, "coded bytes");
  if (L.Packets > kFreePackets + L.CodedBytes) return refuse(L.Packets, "packets", L.CodedBytes, "coded bytes");
  if (L.CodeBlocks > kFreeCodeBlocks + kCodeBlocksPerCodedByte * L.CodedBytes)
    return refuse(L.CodeBlocks, "code-blocks", L.CodedBytes, "coded bytes");
  return true;
}

// Memory the decoder holds for its own structures, beside the samples: the
// coding parameters of every tile-component of the stream, and those of
// the tile it decodes (it decodes one at a time) for each precinct, with
// its tag trees, and each code-block, whatever components are decoded.
// (Measured: 16,384 components of 512 x 512 in one tile, six levels, take
// some 750 MB beside a picture of 768 KB.)
Int64 J2KDecoderBytes(const TJ2KLayout& L) {
  constexpr Int64 kTileComponentBytes = 8192, kPrecinctBytes = 512, kCodeBlockBytes = 512;
  if (L.TileCodeBlocks < 0) return 0;
  const Int64 most = Int64{1} << 40;  // each count is far below: the sum cannot wrap
  return std::min(L.TileComponents, most) * kTileComponentBytes + std::min(L.TilePrecincts, most) * kPrecinctBytes +
         std::min(L.TileCodeBlocks, most) * kCodeBlockBytes;
}

// a / 2^n, rounded up.
inline Int64 CeilPow2(Int64 A, Integer N) { return (A + (Int64{1} << N) - 1) >> N; }

// A sample of precision Prec as a byte: its top 8 bits; a smaller
// precision is widened by repeating its bits, so that its largest value is
// white (15 of 4 bits is 255, not 240).
inline Byte TopByte(std::int32_t V, Integer Prec) {
  if (Prec >= 8) return Byte(V >> (Prec - 8));
  return LKSampleTo8(Cardinal(V), int(Prec));
}

}  // namespace

const TJ2KYCbCrTables& J2KYCbCrTables() {
  static const TJ2KYCbCrTables tables = [] {
    TJ2KYCbCrTables t{};
    constexpr double kr = 0.299, kg = 0.587, kb = 0.114;
    for (int c = 0; c < 256; ++c) {
      const double r = c - 128;
      // nearbyint rounds halves to even.
      t.RedFromCr[c] = Integer(std::nearbyint((2 - 2 * kr) * r));
      t.BlueFromCb[c] = Integer(std::nearbyint((2 - 2 * kb) * r));
      t.GreenFromCr[c] = -Integer(std::nearbyint(kr * (2 - 2 * kr) / kg * r));
      t.GreenFromCb[c] = -Integer(std::nearbyint(kb * (2 - 2 * kb) / kg * r));
    }
    return t;
  }();
  return tables;
}

bool J2KTryStreamJP2(TStream* Stream) { return Stream && LKProbeWith(*Stream, HasJP2Signature); }
bool J2KTryStreamJ2K(TStream* Stream) { return Stream && LKProbeWith(*Stream, HasCodeStreamStart); }

// ---------------------------------------------------------------------------
// Reading

void J2KReadStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                   bool ParamsOnly) {
  const bool jp2 = J2KTryStreamJP2(Stream);
  if (!jp2 && !J2KTryStreamJ2K(Stream)) return LKAbort(Progress, "JPEG 2000: no JP2 signature or code stream");

  const Int64 start = Stream->Position();
  // The decoder's tile, precinct and code-block structures are set up from
  // the headers alone: a stream declaring more of them than its coded
  // bytes can stand for is refused before the decoder sees it.
  TLKByteReader headers(*Stream);
  const TJ2KLayout layout = J2KWalkCodeStream(headers, jp2);
  // Headers the walk cannot follow to the size marker (a JP2 file whose
  // boxes break off before the code stream, or whose code stream does not
  // start as one) leave nothing to hold those structures to: the decoder
  // would set up whatever they declare.
  if (!layout.Found) return LKAbort(Progress, "JPEG 2000: the code stream's headers cannot be followed");
  if (!J2KAllowLayout(layout, Progress)) return;
  Stream->Seek(start, soBeginning);
  if (!opj::Load()) return LKAbort(Progress, "JPEG 2000: the OpenJPEG library cannot be loaded");
  TLKByteReader reader(*Stream);
  TCodec c;
  c.Codec = opj::Lib().create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!c.Codec) return LKAbort(Progress, "JPEG 2000: no decoder");
  SetHandlers(c.Codec, Progress);
  opj_dparameters_t dp;
  opj::Lib().set_default_decoder_parameters(&dp);
  if (!opj::Lib().setup_decoder(c.Codec, &dp)) return LKAbort(Progress, "JPEG 2000: decoder set-up failed");
  c.Stream = opj::Lib().stream_create(1 << 16, OPJ_TRUE);
  if (!c.Stream) return LKAbort(Progress, "JPEG 2000: no stream");
  opj::Lib().stream_set_user_data(c.Stream, &reader, nullptr);
  opj::Lib().stream_set_user_data_length(c.Stream, OPJ_UINT64(reader.Size()));
  opj::Lib().stream_set_read_function(c.Stream, ReadFn);
  opj::Lib().stream_set_skip_function(c.Stream, SkipReadFn);
  opj::Lib().stream_set_seek_function(c.Stream, SeekReadFn);

  // The decoder's failures set the flag with their reason (ErrorFn); the
  // flag after a call that worked is the program's stop.
  if (!opj::Lib().read_header(c.Stream, c.Codec, &c.Image) || !c.Image)
    return LKAbort(Progress, "JPEG 2000: unreadable header");
  if (LKAborted(Progress)) {
    if (Bitmap && !ParamsOnly) Bitmap->FreeImage();
    return lkcodec::AbortStopped(Progress, "JPEG 2000");
  }
  opj_image_t& im = *c.Image;
  if (im.numcomps == 0 || !im.comps || im.x1 <= im.x0 || im.y1 <= im.y0)
    return LKAbort(Progress, "JPEG 2000: the picture has no pixels");
  // The grid as the header says it (the decoder may change it when it
  // decodes a lower resolution).
  const Int64 ix0 = im.x0, iy0 = im.y0, ix1 = im.x1, iy1 = im.y1;
  const Int64 w64 = ix1 - ix0, h64 = iy1 - iy0;

  // Which components make the picture, by colour space. Code streams and
  // files without one are grey with one or two components, else RGB.
  enum { kGrey, kRGB, kYCbCr } kind;
  switch (im.color_space) {
    case OPJ_CLRSPC_GRAY: kind = kGrey; break;
    case OPJ_CLRSPC_SRGB: kind = kRGB; break;
    case OPJ_CLRSPC_SYCC: kind = kYCbCr; break;
    case OPJ_CLRSPC_UNSPECIFIED:
    case OPJ_CLRSPC_UNKNOWN: kind = im.numcomps >= 3 ? kRGB : kGrey; break;
    default: return LKAbort(Progress, "JPEG 2000: unsupported colour space");
  }
  const Cardinal used = kind == kGrey ? 1 : 3;
  if (im.numcomps < used) return LKAbort(Progress, "JPEG 2000: too few components for the colour space");
  for (Cardinal i = 0; i < used; ++i) {
    const opj_image_comp_t& k = im.comps[i];
    if (k.dx == 0 || k.dy == 0 || k.prec == 0 || k.prec > 31)
      return LKAbort(Progress, "JPEG 2000: bad component parameters");
  }

  // A picture asked for at a size that a lower resolution still covers
  // (thumbnails) is decoded at that resolution: each level halves both
  // sides, as far as the fewest levels of any header allow (a tile-part's
  // coding style may have fewer than the main header's, and the decoder
  // refuses that tile only when it meets it). The decoder refuses a level
  // its main header does not have, so the levels are tried from the
  // smallest down, quietly.
  Integer reduce = 0;
  if (Params.JPEG_SCALE == ioJPEG_AUTOCALC && Params.WIDTH > 0 && Params.HEIGHT > 0) {
    const Integer most = layout.FewestLevels >= 0 ? Integer(std::min<Int64>(layout.FewestLevels, 31)) : 31;
    Integer fits = 0;
    while (fits < most && CeilPow2(w64, fits + 1) >= Params.WIDTH && CeilPow2(h64, fits + 1) >= Params.HEIGHT) ++fits;
    if (fits > 0) {
      opj::Lib().set_error_handler(c.Codec, QuietFn, nullptr);
      for (reduce = fits; reduce > 0 && !opj::Lib().set_decoded_resolution_factor(c.Codec, OPJ_UINT32(reduce));)
        --reduce;
      // The decoder keeps a factor it refused: with none left (a stream of
      // a single resolution) it is set back to the full size, or the decode
      // would run at a size the stream does not have.
      if (reduce == 0 && !opj::Lib().set_decoded_resolution_factor(c.Codec, 0)) {
        opj::Lib().set_error_handler(c.Codec, ErrorFn, &Progress);
        return LKAbort(Progress, "JPEG 2000: the decoder refuses the full resolution");
      }
      opj::Lib().set_error_handler(c.Codec, ErrorFn, &Progress);
    }
  }
  Params.BITSPERSAMPLE = Integer(im.comps[0].prec);
  Params.SAMPLESPERPIXEL = Integer(used);
  Params.DPIX = gDefaultDPIX;
  Params.DPIY = gDefaultDPIY;
  // The file's size, whatever resolution is decoded.
  Params.WIDTH = Integer(std::min<Int64>(w64, 0x7FFFFFFF));
  Params.HEIGHT = Integer(std::min<Int64>(h64, 0x7FFFFFFF));
  Params.J2000_Levels = Integer(std::clamp<Int64>(layout.FewestLevels, 0, 31));
  if (ParamsOnly) return;

  const bool bilevel = kind == kGrey && im.comps[0].prec == 1;
  // The picture, and the decoder's own buffers: one 32-bit sample per
  // component and pixel, in memory. The whole picture is held to what the
  // code stream can honestly stand for, at any resolution decoded.
  TLKPictureRequest whole;
  whole.Width = w64;
  whole.Height = h64;
  whole.BitsPerPixel = bilevel ? 1 : 24;
  whole.MinCodedBytes = (w64 * h64 + kPixelsPerCodedByte - 1) / kPixelsPerCodedByte;
  whole.AvailableBytes = layout.CodedBytes;
  TLKPictureRequest req = whole;
  req.Width = CeilPow2(ix1, reduce) - CeilPow2(ix0, reduce);
  req.Height = CeilPow2(iy1, reduce) - CeilPow2(iy0, reduce);
  if (reduce > 0 && !LKAllowPicture(whole, Progress, "JPEG 2000")) return;
  if (!LKAllowPicture(req, Progress, "JPEG 2000")) return;
  // A palette makes a plane of its own for each of its columns, made
  // while the decoded ones are still held.
  TLKPictureRequest work = req;
  work.BitsPerPixel = Integer(32 * (used + std::min<Int64>(layout.PaletteChannels, 255)));
  work.MemoryOnly = true;
  work.WorkBytes = J2KDecoderBytes(layout);
  if (!LKAllowPicture(work, Progress, "JPEG 2000")) return;

  // Decode only the components the picture uses.
  OPJ_UINT32 comps[3] = {0, 1, 2};
  if (im.numcomps > used && !opj::Lib().set_decoded_components(c.Codec, used, comps, OPJ_FALSE))
    return LKAbort(Progress, "JPEG 2000: cannot select components");
  if (!opj::Lib().decode(c.Codec, c.Stream, c.Image) || !opj::Lib().end_decompress(c.Codec, c.Stream))
    return LKAbort(Progress, "JPEG 2000: the code stream cannot be decoded");
  // Stopped before any row was made: no picture (the bitmap would hold
  // only what its memory held).
  if (LKAborted(Progress)) {
    Bitmap->FreeImage();
    return lkcodec::AbortStopped(Progress, "JPEG 2000");
  }
  for (Cardinal i = 0; i < used; ++i)
    if (!im.comps[i].data || im.comps[i].w == 0 || im.comps[i].h == 0)
      return LKAbort(Progress, "JPEG 2000: a component was not decoded");
  // The decoder takes a JP2 file's colour box into the picture only as it
  // decodes: a file naming YCbCr holds luma and chroma in the three
  // components the header left as RGB.
  if (kind == kRGB && im.color_space == OPJ_CLRSPC_SYCC) kind = kYCbCr;

  // The grid decoded (the file's, or a lower resolution of it) and where
  // each component's samples start on it.
  const Integer w = Integer(req.Width), h = Integer(req.Height);
  const Int64 gx0 = CeilPow2(ix0, reduce), gy0 = CeilPow2(iy0, reduce);
  Bitmap->Allocate(w, h, bilevel ? lk1g : lk24RGB);
  if (Bitmap->GetWidth() != w || Bitmap->GetHeight() != h) return LKAbort(Progress, "JPEG 2000: no memory");

  // Column indices of each component, computed once per picture.
  std::vector<std::int32_t> colIndex[3];
  for (Cardinal i = 0; i < used; ++i) {
    const opj_image_comp_t& k = im.comps[i];
    colIndex[i].resize(size_t(w));
    for (Integer x = 0; x < w; ++x) {
      const Int64 cx = (gx0 + x) / k.dx - CeilPow2((ix0 + k.dx - 1) / k.dx, reduce);
      colIndex[i][size_t(x)] = cx >= 0 && cx < Int64(k.w) ? std::int32_t(cx) : -1;
    }
  }
  const TJ2KYCbCrTables& t = J2KYCbCrTables();
  std::vector<Byte> samples[3];
  for (auto& s : samples) s.resize(size_t(w));
  Integer y = 0;
  for (; y < h && !LKAborted(Progress); ++y) {
    for (Cardinal i = 0; i < used; ++i) {
      const opj_image_comp_t& k = im.comps[i];
      const Int64 cy = (gy0 + y) / k.dy - CeilPow2((iy0 + k.dy - 1) / k.dy, reduce);
      const bool rowInside = cy >= 0 && cy < Int64(k.h);
      const Integer prec = Integer(k.prec);
      const std::int32_t offset = k.sgnd ? std::int32_t(1) << (prec - 1) : 0;
      const std::int32_t maxv = std::int32_t((Int64(1) << prec) - 1);
      const OPJ_INT32* row = k.data + (rowInside ? size_t(cy) * k.w : 0);
      for (Integer x = 0; x < w; ++x) {
        const std::int32_t cx = colIndex[i][size_t(x)];
        // A position outside the component reads its first sample.
        const std::int32_t v = rowInside && cx >= 0 ? row[cx] : k.data[0];
        samples[i][size_t(x)] = TopByte(std::int32_t(std::clamp<Int64>(Int64(v) + offset, 0, maxv)), prec);
      }
    }
    auto* out = static_cast<Byte*>(Bitmap->GetScanLine(y));
    if (bilevel) {
      std::memset(out, 0, size_t(w + 7) / 8);
      for (Integer x = 0; x < w; ++x)
        if (samples[0][size_t(x)]) out[x >> 3] |= Byte(0x80 >> (x & 7));
    } else if (kind == kGrey) {
      for (Integer x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = samples[0][size_t(x)];
    } else if (kind == kRGB) {
      for (Integer x = 0; x < w; ++x) {
        out[3 * x] = samples[2][size_t(x)];
        out[3 * x + 1] = samples[1][size_t(x)];
        out[3 * x + 2] = samples[0][size_t(x)];
      }
    } else {
      for (Integer x = 0; x < w; ++x) {
        const Integer yv = samples[0][size_t(x)], cb = samples[1][size_t(x)], cr = samples[2][size_t(x)];
        out[3 * x + 2] = Byte(std::clamp(yv + t.RedFromCr[cr], 0, 255));
        out[3 * x + 1] = Byte(std::clamp(yv + t.GreenFromCb[cb] + t.GreenFromCr[cr], 0, 255));
        out[3 * x] = Byte(std::clamp(yv + t.BlueFromCb[cb], 0, 255));
      }
    }
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, Integer(Int64(y) * 100 / h));
  }
  if (y < h) {
    lkcodec::ClearRowsNotReached(*Bitmap, y, h - y, false);
    lkcodec::AbortStopped(Progress, "JPEG 2000");
  }
  Bitmap->FreeAllMaps();
}

// ---------------------------------------------------------------------------
// Writing

String J2KOptionText(const TIOParamsVals& Params) {
  char buf[64];
  // to_chars writes a point whatever the locale says.
  const auto r = std::to_chars(buf, buf + sizeof buf, Params.J2000_RATE);
  return "rate=" + String(buf, r.ptr) +
         (Params.J2000_SCALABLEBY == ioJ2000_Resolution ? " prg=rlcp" : " prg=lrcp");
}

void J2KWriteStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                    Integer Format) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->GetWidth() <= 0 || Bitmap->GetHeight() <= 0)
    return LKAbort(Progress, "JPEG 2000: the picture has no pixels");
  const TLKPixelFormat pf = Bitmap->GetPixelFormat();
  if (pf != lk1g && pf != lk24RGB) return LKAbort(Progress, "JPEG 2000: only 1-bit and 24-bit pictures are written");
  if (pf == lk1g) {
    Params.BITSPERSAMPLE = 1;
    Params.J2000_COLORSPACE = ioJ2000_GRAYLEV;
  }
  if (Params.J2000_COLORSPACE > ioJ2000_YCbCr) return LKAbort(Progress, "JPEG 2000: unknown colour space");
  const Integer bps = std::clamp<Integer>(Params.BITSPERSAMPLE > 0 ? Params.BITSPERSAMPLE : 8, 1, 16);
  const Int64 maxv = (Int64(1) << bps) - 1;
  const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  const bool grey = Params.J2000_COLORSPACE == ioJ2000_GRAYLEV;
  const Cardinal ncomp = grey ? 1 : 3;

  if (!opj::Load()) return LKAbort(Progress, "JPEG 2000: the OpenJPEG library cannot be loaded");
  opj_image_cmptparm_t cp[3];
  std::memset(cp, 0, sizeof cp);
  for (Cardinal i = 0; i < ncomp; ++i) {
    cp[i].dx = cp[i].dy = 1;
    cp[i].w = OPJ_UINT32(w);
    cp[i].h = OPJ_UINT32(h);
    cp[i].prec = OPJ_UINT32(bps);
    cp[i].sgnd = 0;
  }
  TCodec c;
  c.Image = opj::Lib().image_create(ncomp, cp, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!c.Image) return LKAbort(Progress, "JPEG 2000: no memory");
  opj_image_t& im = *c.Image;
  im.x0 = im.y0 = 0;
  im.x1 = OPJ_UINT32(w);
  im.y1 = OPJ_UINT32(h);

  // Samples: the level nearest to v / 255 * maximum. Below 8 bits it is the
  // level whose widened byte (TopByte, what the reader gives back) lies
  // nearest to v, the lower one of two as near, so a light page stays light
  // at 1 bit and no level is biased down.
  std::int32_t scale[256];
  for (int v = 0; v < 256; ++v) {
    if (bps >= 8) {
      scale[v] = std::int32_t((Int64(v) * maxv + 127) / 255);
      continue;
    }
    std::int32_t best = 0;
    for (std::int32_t k = 1; k <= std::int32_t(maxv); ++k)
      if (std::abs(TopByte(k, bps) - v) < std::abs(TopByte(best, bps) - v)) best = k;
    scale[v] = best;
  }
  for (Integer y = 0; y < h && !LKAborted(Progress); ++y) {
    const auto* row = static_cast<const Byte*>(Bitmap->GetScanLine(y));
    const size_t at = size_t(y) * size_t(w);
    if (pf == lk1g) {
      for (Integer x = 0; x < w; ++x) im.comps[0].data[at + size_t(x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    } else if (grey) {
      for (Integer x = 0; x < w; ++x) {
        const Integer g = (row[3 * x + 2] * gRedToGrayCoef + row[3 * x + 1] * gGreenToGrayCoef +
                           row[3 * x] * gBlueToGrayCoef) / 100;
        im.comps[0].data[at + size_t(x)] = scale[std::clamp(g, 0, 255)];
      }
    } else {
      OPJ_INT32 *r = im.comps[0].data + at, *g = im.comps[1].data + at, *b = im.comps[2].data + at;
      for (Integer x = 0; x < w; ++x) {
        r[x] = scale[row[3 * x + 2]];
        g[x] = scale[row[3 * x + 1]];
        b[x] = scale[row[3 * x]];
      }
    }
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, Integer(Int64(y) * 100 / h));
  }
  if (LKAborted(Progress)) return;

  opj_cparameters_t ep;
  opj::Lib().set_default_encoder_parameters(&ep);
  ep.tcp_numlayers = 1;
  ep.cp_disto_alloc = 1;
  // The rate is a fraction of the raw size; OpenJPEG takes the compression
  // ratio, 0 for lossless.
  const double rate = Params.J2000_RATE;
  ep.tcp_rates[0] = rate > 0 && rate < 1 ? float(1.0 / rate) : 0.0f;
  ep.prog_order = Params.J2000_SCALABLEBY == ioJ2000_Resolution ? OPJ_RLCP : OPJ_LRCP;
  ep.tcp_mct = grey ? 0 : 1;
  ep.irreversible = 0;
  // Small pictures cannot take the default number of resolutions.
  while (ep.numresolution > 1 && ((w >> (ep.numresolution - 1)) == 0 || (h >> (ep.numresolution - 1)) == 0))
    --ep.numresolution;

  c.Codec = opj::Lib().create_compress(Format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!c.Codec) return LKAbort(Progress, "JPEG 2000: no encoder");
  SetHandlers(c.Codec, Progress);
  if (!opj::Lib().setup_encoder(c.Codec, &ep, c.Image)) return LKAbort(Progress, "JPEG 2000: encoder set-up failed");
  TWriteTarget target{Stream, Stream->Position()};
  c.Stream = opj::Lib().stream_create(1 << 16, OPJ_FALSE);
  if (!c.Stream) return LKAbort(Progress, "JPEG 2000: no stream");
  opj::Lib().stream_set_user_data(c.Stream, &target, nullptr);
  opj::Lib().stream_set_write_function(c.Stream, WriteFn);
  opj::Lib().stream_set_skip_function(c.Stream, SkipWriteFn);
  opj::Lib().stream_set_seek_function(c.Stream, SeekWriteFn);
  if (!opj::Lib().start_compress(c.Codec, c.Image, c.Stream) || !opj::Lib().encode(c.Codec, c.Stream) ||
      !opj::Lib().end_compress(c.Codec, c.Stream))
    return LKAbort(Progress, "JPEG 2000: encoding failed");
}
