// Metafiles (the 16-bit and the enhanced kind): the object the I/O
// component draws (TLumerakIO::ImportMetaFile), the clipboard pastes and
// the format rows of WMF and EMF (codecs/metafile/) read.
//
// The class is the I/O layer's own: its record parser and player are in
// io/lkmetafile.cpp, the packed bitmaps the records carry in
// io/lkmetafile_dib.cpp. The JPEG and PNG bitmaps of the records are
// decoded through the picture decoder below, which the codecs set.
//
// The player draws through the platform's metafile player
// (platform/metafile_draw.h), whose module is loaded on the first playback;
// without it a playback fails with the reason.
//
// Playback: lines, polylines, polygons, Béziers, rectangles, ellipses,
// arcs, chords and pies; pens, brushes (solid, hatched, bitmap patterns) and
// fonts; text with its alignment, escapement and advances; bitmaps with the
// common raster operations; clipping by rectangles, regions and paths;
// paths; the saved states, the mapping modes, the window and viewport and
// the world transform. Other records (EMF+ drawing among them) are skipped.
//
// Every record length is checked against the data before it is used. A
// record that runs past the end, or records that stop before the end
// record, end the playback: what came before stays drawn, and the playback
// reports failure. Nothing read from the file sizes an allocation past what
// is drawn: the bitmaps a record carries are decoded only as far as they
// can show on the target (a brush's pattern at most the target's size, a
// blit's source at most the size it covers there), and each asks the
// allocation gate.
//
// Threads: one object belongs to one thread at a time; playback draws into
// the caller's buffer only, so workers may play their own metafiles.
#pragma once

#include <cstddef>
#include <vector>

#include "core/hylkdefs.h"
#include "platform/classes.h"

/// Decodes the JPEG (Png false) or PNG bytes of a bitmap record: sets Width,
/// Height and Pixels (Width x Height pixels of blue, green, red and alpha,
/// not premultiplied, top row first). Returns false, leaving Pixels empty,
/// when the bytes are no such picture or it has more than MaxPixels pixels
/// (checked before any pixel is allocated). May be called from any thread.
using TMetafilePictureDecoder = bool (*)(const Byte* Data, size_t Length, bool Png, Int64 MaxPixels,
                                         Integer& Width, Integer& Height, std::vector<Byte>& Pixels);
/// The library's own JPEG and PNG readers as such a decoder
/// (codecs/metafile/metafile_picture.cpp): the decoder set until another is.
bool LKDecodeMetafilePicture(const Byte* Data, size_t Length, bool Png, Int64 MaxPixels, Integer& Width,
                             Integer& Height, std::vector<Byte>& Pixels);
/// Sets the decoder of JPEG and PNG bitmaps (null: such bitmaps are
/// skipped).
void SetMetafilePictureDecoder(TMetafilePictureDecoder Decoder);
TMetafilePictureDecoder MetafilePictureDecoder();

/// The longest side, in pixels, a metafile is drawn at when it is drawn at
/// its own size (both size requests negative): a longer frame is drawn
/// scaled down to fit, keeping its proportions. 8192 by default; 0 or less
/// returns to the default. Any thread may call it.
void LKSetMetafileFrameLimit(Integer Pixels);
Integer LKMetafileFrameLimit();

class TLKBitmap;
class TIOParamsVals;
class TMetafile;
namespace metafile {
struct TPlayerTarget;
}

/// What LKDrawMetafile did.
enum TLKMetafileDrawn {
  lkmdRefused,  ///< nothing drawn: no size, or the gate refused the picture
  lkmdFailed,   ///< drawn, but the playback failed (cut short, ...): what was drawn stays
  lkmdDrawn,    ///< drawn whole
};

/// Draws Meta into B as a picture of its own: sized from the requests as
/// TLumerakIO::ImportMetaFile says (both negative: its own size within
/// LKMetafileFrameLimit), lk24RGB over Ground, and with Alpha an alpha
/// channel that is 0 where the metafile left the ground blank. Fills the
/// parameters a load fills (FILETYPE 9 or 10, the size, the default
/// resolution); ParamsOnly fills them alone. Every failure sets the abort
/// flag of Progress with its reason. The component's metafile import and
/// the format rows of WMF and EMF draw through it.
TLKMetafileDrawn LKDrawMetafile(const TMetafile& Meta, TLKBitmap& B, TIOParamsVals& Params, TProgressRec& Progress,
                                Integer Width, Integer Height, bool Alpha, TColor Ground, bool ParamsOnly = false);

class TMetafile {
 public:
  /// Takes the bytes of a file; false (Error says why) when they are no
  /// metafile of either kind or state no size.
  bool LoadFromBytes(std::vector<Byte> Data);
  bool LoadFromFile(const String& FileName);
  /// Reads the stream from its position to its end through the bounded byte
  /// reader, then as LoadFromBytes.
  bool LoadFromStream(TStream& Stream);
  String Error() const { return FError; }
  /// The enhanced kind.
  bool Enhanced() const { return FEnhanced; }
  /// The picture's own size in pixels (0 before a load).
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  /// Plays the records into Pixels (Height rows of Stride bytes, blue,
  /// green, red), scaled from the picture's own size to Width x Height.
  /// False (Error says why) when the records end before the end record,
  /// or the picture is an EMF+ drawing whose plain records draw nothing
  /// (what was drawn stays), or the player's module cannot be loaded
  /// (nothing drawn).
  bool Play(Byte* Pixels, Integer Width, Integer Height, Integer Stride) const;
  /// As Play, into Width x Height 32-bit pixels (0xFFRRGGBB, rows of
  /// Width words, top row first) drawn in place: the one picture buffer of
  /// a playback.
  bool Play32(Cardinal* Pixels, Integer Width, Integer Height) const;
  /// As Play32, drawing only the part of the Width x Height target that
  /// Part covers: Pixels hold Part's pixels alone (rows of its width), and
  /// get the whole target's drawing there. False too when Part is empty or
  /// not within the target.
  bool Play32(Cardinal* Pixels, Integer Width, Integer Height, const TRect& Part) const;
  /// Plays the records onto a Width x Height target without drawing: Box
  /// gets the part of the target a playback changes, or may change (empty
  /// when it changes nothing), at the cost of the records alone. Answers as
  /// Play32 does (what a failed playback draws is within Box too).
  bool Reach(Integer Width, Integer Height, TRect& Box) const;

 private:
  // Plays the records onto Target, of Width x Height pixels (its size,
  // frame and device filled in here); with Box, a measuring target's reach
  // goes there.
  bool Run(metafile::TPlayerTarget Target, Integer Width, Integer Height, TRect* Box) const;

  std::vector<Byte> FData;
  mutable String FError;
  bool FEnhanced = false;
  Integer FWidth = 0, FHeight = 0;
  // The picture's frame: device units for the enhanced kind, logical units
  // for the 16-bit kind (placeable bounds or window).
  double FLeft = 0, FTop = 0;
  double FFrameW = 1, FFrameH = 1;
};
