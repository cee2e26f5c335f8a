// One TIFF page on its way from the page reader to the strip and tile
// decoder: the tags that govern decoding, read once.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "core/lktiffdir.h"
#include "io/lkparams.h"

struct TTIFFVars {
  Integer ImageWidth = 0;
  Integer ImageLength = 0;
  Integer SamplesPerPixel = 1;
  Integer BitsPerSample = 1;
  Integer RowsPerStrip = 0;
  Integer TileWidth = -1;
  Integer TileLength = -1;
  Integer Photometric = 2;
  Integer PlanarConfig = 1;
  Integer Compression = 1;
  Integer Predictor = 1;
  Integer T4Options = 0;
  Integer T6Options = 0;
  Integer FillOrder = 1;
  Integer ExtraSamples = 0;
  Integer YCbCrSubX = 2, YCbCrSubY = 2;
  Integer SampleFormat = 1;         ///< 1 unsigned, 2 signed, 3 floating point
  double SampleMin = 0.0, SampleMax = 1.0;  ///< the range of floating-point samples
  std::vector<Integer> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
  std::vector<TRGB> ColorMap;       ///< blue, green, red entries
  std::vector<Byte> JPEGTables;     ///< abbreviated JPEG holding the tables
  String Software;
  TTIFFLZWDecompFunc LZW = nullptr; ///< decoder hook in use
  bool LittleEndian = true;
  TIOParamsVals* Params = nullptr;
  TLKMask* AlphaMask = nullptr;     ///< receives alpha samples; may be nil
  bool IgnoreAlpha = false;
  /// At or above 0: the bitmap has not been filled; the strip decoder fills
  /// each row with this value (as TLKBitmap::Fill) just before decoding into
  /// it, and the rows it does not reach after the last, so a fresh picture
  /// is not written twice over. Below 0: the caller filled the bitmap.
  Integer RowFill = -1;
};

/// Checks the page's strip or tile layout before its picture is allocated:
/// tiles whose size the page cannot justify (their rows are decoded whole,
/// so tiles far wider or taller than a small page would cost decoding the
/// page never shows), tiles of separate planes and rows too long to decode
/// are refused with the abort flag and a reason. Otherwise true, with
/// WorkBytes set to what decoding holds beside the picture (a block's coded
/// bytes, the row buffers), for the allocation gate. Decoded (when not
/// null) receives the coded-row bytes the tiles decode to, columns and rows
/// past the page included (0 for strips, which stop at the page).
bool TIFFCheckBlocks(const TTIFFVars& Vars, Int64 StreamSize, Int64& WorkBytes, TProgressRec& Progress,
                     Int64* Decoded = nullptr);

/// Decodes a strip-organised page into Bitmap (allocated by the caller at
/// the page size, and filled by it unless Vars.RowFill says otherwise). A
/// row that fails to decode, a strip the data does not hold and an
/// undecodable JPEG strip set the abort flag; rows decoded before stay.
void TIFFReadStrips(const TTIFFEnv& Env, TTIFFVars& Vars, TLKBitmap* Bitmap, TProgressRec& Progress);
/// Bytes of pictures the strip decoder has filled (Vars.RowFill) in this
/// process so far: a row it decodes is written once, so for a page read
/// whole this grows by the padding of its rows alone.
Int64 TIFFFilledBytes();
/// Decodes a tiled page; edge tiles are clipped to the picture. What
/// TIFFCheckBlocks refuses sets the abort flag.
void TIFFReadTiles(const TTIFFEnv& Env, TTIFFVars& Vars, TLKBitmap* Bitmap, TProgressRec& Progress);

/// Decodes one strip or tile of Rows rows of Width pixels, coded as Vars
/// say in the Length bytes at Data, into Bitmap from row FirstRow and pixel
/// column Column (clipped to the picture), as the strip and tile readers
/// decode each of their blocks; progress advances by Progress's step per
/// row. A bitmap not in the page's pixel format, a block that does not start
/// inside the picture (a bilevel one off a byte), no data and a row that
/// cannot be decoded set the abort flag with a reason; rows decoded before
/// stay.
void TIFFReadBlock(TTIFFVars& Vars, TLKBitmap* Bitmap, Integer FirstRow, Integer Column, const Byte* Data,
                   Integer Length, Integer Width, Integer Rows, TProgressRec& Progress);

/// With colour management on and a profile in Params, converts Count
/// blue-green-red pixels of a decoded row in place through the row colour
/// converter, from the profile's colours to the output profile's. A grey
/// page (Grey) hands over one sample of each pixel as its grey. Nothing
/// changes otherwise, nor when the profile cannot take the row's colours.
void TIFFProfileRow(TIOParamsVals* Params, bool Grey, Byte* Row, Integer Count, std::vector<Byte>& Tmp);

/// The progress record a JPEG strip or tile is decoded with: the decoder
/// fails on its own flag, Own, so that its failure stays the page's to
/// report, while a stop asked on the caller's flag (before a row, from the
/// caller's event or another thread) stops it as well. Reports, when true,
/// passes the decoder's reports (and its reasons) on to the caller.
TProgressRec TIFFJpegProgress(TProgressRec& Caller, std::atomic<bool>& Own, bool Reports);

/// The pixel format a page decodes into (Native: the page's own format
/// where the library has one).
TLKPixelFormat TIFFPixelFormat(const TTIFFVars& Vars, bool Native);

/// Where the row decoding of one strip or tile (or of one plane of it)
/// stands between rows; a fresh one starts a block. Releases the LZW
/// decoder's state when it goes.
struct TTIFFRowState {
  Int64 Pos = 0;                 ///< bytes used, or bits for the fax codings 3 and 4
  std::intptr_t LZW = 0;         ///< the LZW decoder's state
  TTIFFLZWDecompFunc Hook = nullptr;  ///< the decoder that holds LZW
  std::vector<Byte> Ref;         ///< reference row of the 2-D fax codings (all white at first)
  std::vector<Byte> Buffer;      ///< one coded row
  std::vector<Byte> Spread;      ///< the row with its samples spread to bytes
  std::vector<Byte> Words;       ///< the row narrowed to 16-bit samples
  TTIFFRowState() = default;
  TTIFFRowState(const TTIFFRowState&) = delete;
  TTIFFRowState& operator=(const TTIFFRowState&) = delete;
  TTIFFRowState(TTIFFRowState&& Other) noexcept { *this = std::move(Other); }
  TTIFFRowState& operator=(TTIFFRowState&& Other) noexcept {
    if (this != &Other) {
      EndLZW();
      Pos = Other.Pos;
      LZW = Other.LZW;
      Hook = Other.Hook;
      Other.LZW = 0;
      Ref = std::move(Other.Ref);
      Buffer = std::move(Other.Buffer);
      Spread = std::move(Other.Spread);
      Words = std::move(Other.Words);
    }
    return *this;
  }
  ~TTIFFRowState() { EndLZW(); }
  /// Releases the LZW decoder's state.
  void EndLZW() {
    if (LZW && Hook) Hook(nullptr, 0, 0, LZW);
    LZW = 0;
  }
};

/// Decodes the next row of Width pixels of a block (strip or tile) coded as
/// Vars say in the Length bytes at Data, continuing from State (start each
/// block with a fresh State): uncompressed, CCITT, LZW or PackBits rows,
/// then samples below 8 bits spread to a byte each, the predictor undone and
/// 4-bit grey moved up. Row points at the result (into Data for whole
/// uncompressed rows of 8 bits and more, else into State's buffers), valid
/// until the next call. False when the data holds no further row or is
/// damaged; Deflate and JPEG blocks, which decode whole, are left to
/// TIFFReadBlock.
bool TIFFDecodeRow(const Byte*& Row, const Byte* Data, Integer Length, const TTIFFVars& Vars, Integer Width,
                   TTIFFRowState& State);

/// The separate-plane form of TIFFReadBlock: Data[p] and Lengths[p] hold
/// the block of plane p (one for each of Vars.SamplesPerPixel), all of the
/// same rows. Rows rows of Width pixels are decoded side by side, combined
/// into pixels and converted into Bitmap from row FirstRow. A bitmap not in
/// the page's pixel format, a plane without data, planes the reader does not
/// combine and a row that cannot be decoded set the abort flag with a
/// reason; rows decoded before stay.
void TIFFReadPlanarBlock(TTIFFVars& Vars, TLKBitmap* Bitmap, Integer FirstRow, const Byte* const* Data,
                         const Integer* Lengths, Integer Width, Integer Rows, TProgressRec& Progress);

/// PackBits: decodes from Src (advancing it, never past End) into exactly
/// Len bytes of Dst; bytes the data does not give stay as they were.
/// Returns false when the data ended before the row was full.
bool TIFFPackBitsDecode(const Byte*& Src, const Byte* End, Byte* Dst, size_t Len);
