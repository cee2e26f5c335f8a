// TIFF page reader: one page of a TIFF stream into a bitmap and the
// parameter record (baseline tags, EXIF and GPS directories, IPTC, XMP, ICC
// profile, maker note), and the page count of a TIFF stream.
#pragma once

#include <memory>

#include "core/hylkdefs.h"
#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "io/lkparams.h"
#include "platform/classes.h"

class TLKPageSource;
class TLKPageSink;

/// Reads page Params->TIFF_IMAGEINDEX of the TIFF at Stream's position.
///  - PageCount returns the number of directories in the chain.
///  - Params null: only counts the pages; bitmap and abort flag untouched.
///  - ParamsOnly: fills the parameters, decodes no pixels.
///  - AlphaMask: nil keeps alpha samples out; else a mask passed in *AlphaMask
///    is sized and filled, and one is created (owned by the caller) when the
///    page has an alpha sample.
///  - RelativeOffsets: offsets count from the stream position at the call
///    (a TIFF embedded in a larger stream; one an older writer put behind a
///    stream header counts from position 0, core/lktiffdir.h
///    TIFFOffsetBase); otherwise from position 0.
///  - IgnoreAlpha: alpha samples are dropped.
///  - ThumbnailMode: pages wider or taller than 400 pixels are refused and
///    the bitmap is cleared to black before decoding.
/// A header that is neither "II" nor "MM", a size of 0, differing sample
/// sizes, an LZW page without decoder, undecodable pixel data, a
/// first-directory offset of 0 and a page past the last (or one whose
/// directory is cut off) set the abort flag of Progress with a reason; only
/// a parameters read of a page past the last of a whole file ends quietly,
/// with PageCount set. A file whose chain goes on past the
/// TIFFMaxDirectories walked says so in the reason: with the flag for a
/// page read, without it for a parameters read or a count. Nothing is
/// raised.
void TIFFReadStream(TLKBitmap* Bitmap, TStream* Stream, Integer& PageCount, TIOParamsVals* Params,
                    TProgressRec& Progress, bool ParamsOnly, TLKMask** AlphaMask, bool RelativeOffsets,
                    bool IgnoreAlpha, bool ThumbnailMode);

/// The pages of the TIFF at Stream's position read once, in order (the
/// format row's page source, TLKPageOps::ReadPages): what TIFFReadStream
/// reads for each page, offsets counting as TIFFOffsetBase says, and refused
/// once the pages read decode to more than the file can hold together.
std::unique_ptr<TLKPageSource> LKReadTIFFPages(TStream& Stream);

/// Number of pages of the TIFF at Stream's position (0 when it is none).
Integer _EnumTIFFImStream(TStream* Stream);

/// Asks the allocation gate for a page decoded into BitsPerPixel bits per
/// pixel, with WorkBytes held beside it while it decodes: refused (abort
/// flag with a reason) past the allocation limit, or when the stream is too
/// short for such a page in that coding even at the coding's best ratio
/// (Samples: the samples a pixel is coded with on average; FaxRowBits: the
/// least bits a row of a fax coding takes, one for two-dimensional rows,
/// growing with the width for rows coded in one dimension).
bool LKTIFFAllowPage(Integer Width, Integer Height, Integer Samples, Integer Bits, Integer Compression,
                     Integer BitsPerPixel, Int64 StreamSize, TProgressRec& Progress, Int64 WorkBytes = 0,
                     Int64 FaxRowBits = 1);

/// Writes Bitmap as one page of a little-endian TIFF. Append false: a new
/// file at the stream position; Append true: the stream holds a
/// little-endian TIFF from position 0 and the page is placed before page
/// Params.TIFF_IMAGEINDEX (last when the index is not below the count).
/// Bitmap nil writes a directory of the metadata entries only. Returns the
/// number of pages in the file afterwards, 0 (abort flag set) on failure.
/// The parameters keep the changes the writer makes to fit the bitmap.
Integer TIFFWriteStream(TStream* Stream, bool Append, TLKBitmap* Bitmap, TIOParamsVals& Params,
                        TProgressRec& Progress);
/// A new file of pages written at the stream's position as they are added
/// (see TLKPageOps::WritePages): the bytes of TIFFWriteStream for the first
/// page, each other page then appended as an insertion at the end would,
/// the last directory's link kept between pages instead of found again.
std::unique_ptr<TLKPageSink> LKWriteTIFFPages(TStream& Stream, Integer Pages);
