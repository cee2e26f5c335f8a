// Shared pieces of the GIF reader, writer and frame editors: the on-disk
// blocks, small stream helpers, and the making of one frame (palette and
// index bytes) from a bitmap.
#pragma once

#include <memory>
#include <vector>

#include "core/hylkdefs.h"
#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "io/lkparams.h"
#include "platform/classes.h"

namespace gifcodec {

/// Logical screen descriptor (13 bytes with the signature).
struct TGIFHeader {
  char Signature[6];  ///< "GIF87a" or "GIF89a"
  Word ScreenWidth;   ///< logical screen width
  Word ScreenHeight;  ///< logical screen height
  Byte Flags;         ///< bit 7 global table, bits 4-6 colour resolution, bits 0-2 table size s (2^(s+1) entries)
  Byte Background;    ///< background colour index into the global table
  Byte Aspect;        ///< pixel aspect ratio byte
};
constexpr Integer kHeaderSize = 13;
constexpr Byte kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr Byte kGraphicControl = 0xF9, kComment = 0xFE, kApplication = 0xFF;

/// The logical screen and global colour table at the start of a GIF.
struct TGIFScreen {
  TGIFHeader Header{};
  bool HasGlobal = false;
  std::vector<TRGB> Global;  ///< TRGB order
};
/// Reads the screen and global table at the position and fills the screen
/// fields of Params (version, screen size, aspect, background, default
/// resolution). False (abort flag set) when the data is no GIF; a file that
/// ends after them sets the flag too.
bool ReadScreen(TStream& S, TGIFScreen& Screen, TIOParamsVals& Params, TProgressRec& Progress);
/// The screen fields of Params from a screen read before.
void ScreenToParams(const TGIFScreen& Screen, TIOParamsVals& Params);

/// Where a frame lies on the logical screen, and its size.
struct TGIFPlace {
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
};

/// The walk over the blocks after the screen (ReadGIFStream's): frames are
/// counted from FrameCount on, frame Wanted is decoded when met.
struct TGIFWalk {
  Integer Wanted = -1;
  Integer FrameCount = 0;  ///< frames before the position; after the walk, frames found
  Byte Gce[4] = {0, 0, 0, 0};  ///< graphic control of the wanted frame (packed byte, delay, transparent index)
  bool Comments = true;    ///< comment blocks go to GIF_CommentLines
  bool StopAfterWanted = false;  ///< end the walk after the wanted frame instead of counting on
  /// When not null: the position where the blocks of each frame begin
  /// (after the frame before it), by frame number.
  std::vector<Int64>* Starts = nullptr;
  /// When not null: the place of each frame passed over (not decoded), by
  /// frame number.
  std::vector<TGIFPlace>* Places = nullptr;
};
/// Walks the blocks from the position as ReadGIFStream does after the
/// screen, decoding frame W.Wanted into Bitmap (and Mask) unless
/// ParamsOnly.
void WalkFrames(TStream& S, const TGIFScreen& Screen, TGIFWalk& W, TLKBitmap* Bitmap, TIOParamsVals& Params,
                TProgressRec& Progress, bool ParamsOnly, TLKMask*& Mask, bool IgnoreAlpha);

/// ReadGIFStream at the stream's position, keeping what the read found on
/// the way: the screen, and what Walk gathers (where each frame's blocks
/// begin, when Walk.Starts is set). Walk.Wanted is the image index.
void ReadFrames(TStream& S, TGIFScreen& Screen, TGIFWalk& Walk, TLKBitmap* Bitmap, Integer& FrameCount,
                TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly, TLKMask*& Mask, bool IgnoreAlpha);

/// Frame Params.GIF_IMAGEINDEX decoded from its blocks at Start, as
/// ReadGIFStream decodes it from the file's start: Start is where a walk
/// over the frames before it (passed over, not decoded) found them, the
/// file has Frames frames, and the walk ends after the frame. Params get
/// what that read gives them, but the file's comments (gathered once, by
/// the read that counted the frames). Returns the frame count that read
/// gives: Frames, or the frames before one that failed.
Integer ReadFrameAt(TStream& S, const TGIFScreen& Screen, Int64 Start, Integer Frames, TLKBitmap* Bitmap,
                    TIOParamsVals& Params, TProgressRec& Progress, TLKMask*& Mask);

/// Parses the 13 header bytes; false when they do not begin with "GIF".
bool ParseHeader(const Byte* Raw, TGIFHeader& H);
void StoreHeader(const TGIFHeader& H, Byte* Raw);
/// Entries of a colour table with size bits s.
inline Integer TableEntries(Byte Flags) { return 1 << ((Flags & 7) + 1); }

/// One byte from the stream; false at its end.
bool GetByte(TStream& S, Byte& B);
/// Copies (Copy non-null) or skips the data sub-blocks up to the zero
/// length byte. Returns false when a sub-block runs past the end of the
/// stream (what is there is still copied).
bool PassSubBlocks(TStream& S, TStream* Copy);

/// The most pixels one byte of LZW data can give (a 12-bit code stands for
/// at most 4096 pixels): a frame or screen larger than the data could ever
/// fill is refused before its buffer is allocated.
constexpr Int64 kMaxPixelsPerByte = 4096 * 8 / 12 + 1;
/// The screen a GIF of DataBytes bytes may be composed on: as many pixels
/// as its data could paint or, whatever its size, a screen of 4096 x 4096
/// (frames placed apart leave most of such a screen background). A tiny
/// file thus cannot demand a huge screen; one our writer made can always
/// be composed. (Loading every frame, each kept as a whole screen, holds
/// the screens together to what the data could paint.)
Int64 ComposablePixels(Int64 DataBytes);

/// Why a frame of Width x Height cannot be written at the place Params
/// give it: its position, or the screen that must hold it there (and,
/// unless First, the record's screen), outside the 16-bit fields' 0..65535
/// (cut to 16 bits, -5 would land at 65531 and 70000 at 4464). Empty when
/// it fits.
String PlaceProblem(const TIOParamsVals& Params, Integer Width, Integer Height, bool First);

/// One frame made from a bitmap: depth, colours, palette in file order and
/// index bytes, built as the writer and the frame insert do.
struct TGIFFrame {
  Integer Bits = 8;         ///< bits per pixel, 1..8
  Integer Colors = 256;     ///< palette entries filled (2^Bits, less one with alpha)
  bool HasAlpha = false;    ///< the transparent entry is index Colors
  Integer Width = 0, Height = 0;
  std::vector<TRGB> Palette;    ///< 2^Bits entries (TRGB order until SwapToFile)
  std::vector<Byte> Indices;    ///< Width x Height + 9 bytes
  Integer BackgroundIndex = 0;
  Integer TransparentIndex = 0;
};
/// Builds a frame from Bitmap. ForInsert: a picture of more than two
/// colours asked at 1 bit is written at 8 bits instead.
bool MakeFrame(TLKBitmap& Bitmap, TIOParamsVals& Params, bool ForInsert, TGIFFrame& Frame);
/// The colour table bytes (red, green, blue) of Count entries.
std::vector<Byte> TableBytes(const std::vector<TRGB>& Palette, Integer Count);
/// The image descriptor of a frame at GIF_XPOS, GIF_YPOS, flagged with its
/// interlace and, with LocalTable, a local table of the frame's depth.
void WriteImageDescriptor(TStream& S, TIOParamsVals& Params, const TGIFFrame& Frame, bool LocalTable,
                          std::atomic<bool>* Abort);
/// The loop block: the application extension "NETSCAPE2.0" with Loops
/// repetitions (0: for ever).
void WriteLoopBlock(TStream& S, Word Loops, std::atomic<bool>* Abort);
/// The graphic control extension of a frame.
void WriteGraphicControl(TStream& S, TIOParamsVals& Params, const TGIFFrame& Frame, std::atomic<bool>* Abort);

}  // namespace gifcodec
