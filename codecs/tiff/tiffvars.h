// One TIFF page on its way from the page reader to the strip and tile
// decoder: the tags that govern decoding, read once.
#pragma once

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

/// The pixel format a page decodes into (Native: the page's own format
/// where the library has one).
TLKPixelFormat TIFFPixelFormat(const TTIFFVars& Vars, bool Native);

/// PackBits: decodes from Src (advancing it, never past End) into exactly
/// Len bytes of Dst; bytes the data does not give stay as they were.
/// Returns false when the data ended before the row was full.
bool TIFFPackBitsDecode(const Byte*& Src, const Byte* End, Byte* Dst, size_t Len);
