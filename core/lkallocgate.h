// The allocation gate: every reader asks it before it sizes a picture from
// what a file says, so that a small file whose header claims a huge picture
// is refused before anything is allocated or written.
//
// The gate refuses
//  - a picture without pixels (a side of 0 or less);
//  - a side past the format's own maximum, when the reader gives one;
//  - a picture whose bytes pass the process-wide limit;
//  - a picture the input is too short for, when the reader knows the least
//    number of coded bytes such a picture takes (formats whose rows have a
//    bounded coded size: uncompressed and simply packed rows).
// A refusal sets the abort flag with a reason (LKAbort) and returns false;
// the reader then returns without touching the bitmap.
//
// The limit is process-wide. By default it is the least of
//  - what the process may use: its address-space limit and its file-size
//    limit (a large picture lives in a temporary file, and writing past the
//    file-size limit kills the process);
//  - what one picture may fairly take of the machine: half of physical
//    memory for a picture held in memory, half of the temporary folder's
//    free space for one large enough to live in a temporary file.
// Buffers that cannot go to a file (MemoryOnly pictures, a library's
// working memory) are held to half of physical memory as well.
// A program (or a test) may set a limit of its own.
#pragma once

#include "core/hylkdefs.h"

/// What a reader is about to allocate and what it knows of its input.
struct TLKPictureRequest {
  Int64 Width = 0;          ///< pixels per row
  Int64 Height = 0;         ///< rows
  Integer BitsPerPixel = 0; ///< bits of one pixel in the bitmap (24 for lk24RGB); 0 counts as 8
  Int64 MaxSide = 0;        ///< the format's own largest side; 0: no maximum of its own
  Int64 MinCodedBytes = 0;  ///< least input bytes such a picture takes; 0: unknown
  Int64 AvailableBytes = -1;  ///< input bytes from the reader's position on; -1: unknown
  bool MemoryOnly = false;  ///< the buffer cannot go to a temporary file: physical memory bounds it too
  Int64 WorkBytes = 0;      ///< memory the reader or a library under it holds beside the picture while it reads
};

/// The bytes a picture of Width x Height at BitsPerPixel takes in memory
/// (rows rounded up to whole 32-bit words); saturates instead of wrapping.
Int64 LKPictureBytes(Int64 Width, Int64 Height, Integer BitsPerPixel);

/// True when the picture may be allocated; otherwise sets the abort flag of
/// Progress with a reason naming Format and returns false.
bool LKAllowPicture(const TLKPictureRequest& Request, TProgressRec& Progress, const char* Format);

/// Physical memory of the machine in bytes.
Int64 LKPhysicalMemory();

/// The bytes of pictures the pages of one file of FileBytes bytes may take
/// together once decoded (what a view of pages stores for them, and what
/// spills to temporary files): 2048 for each byte of the file, at least
/// 256 MiB, at most the allocation limit. A file's first page is held to
/// the limit alone, as any picture. However well a coding packs a blank
/// page (a fax row in one bit), a small file thus cannot fill gigabytes
/// with pages.
Int64 LKPagesPictureLimit(Int64 FileBytes);

/// What the pages of one file take together, as far as their headers tell
/// before any is decoded.
struct TLKPagesRequest {
  Int64 Pages = 0;            ///< pages of the file
  Int64 PictureBytes = 0;     ///< bytes of all their pictures, as stored
  Int64 MinCodedBytes = 0;    ///< least input bytes all of them take (shared data counted for each page)
  Int64 AvailableBytes = -1;  ///< bytes of the file; -1: unknown
};

/// True when the pages of a file may be decoded one after another; else
/// sets the abort flag of Progress with a reason naming Format and returns
/// false, before any page is decoded. A file of one page is left to the
/// picture's own check.
bool LKAllowPages(const TLKPagesRequest& Request, TProgressRec& Progress, const char* Format);

/// The pictures of one file read one after another, each page on its own
/// (formats whose pages share nothing the reader keeps between them):
/// while a budget is open on a thread, every picture the gate allows on
/// that thread is charged to it. Each page already passes the gate on its
/// own; together the pages may take no more than LKPagesPictureLimit of
/// the file (the first picture no more than the limit), and, where a reader knows the least coded bytes of what it
/// decodes (MinCodedBytes), no more of those than the file holds, so data
/// that several pages point at is paid for by each page and a small file
/// cannot decode to the same large picture over and over. A page past the
/// budget is refused as any other picture. An inner budget on the same
/// thread takes the charges until it closes.
class TLKFileBudget {
 public:
  /// A budget for a file of FileBytes bytes (0 or less: no coded bytes to
  /// spend, so only the pictures' total is bounded).
  explicit TLKFileBudget(Int64 FileBytes);
  /// A budget that goes on from what pages of the same file read earlier
  /// took (the PictureBytes and CodedBytes of a budget closed since), for a
  /// reader that keeps a file open and reads its pages at different times.
  TLKFileBudget(Int64 FileBytes, Int64 PictureBytes, Int64 CodedBytes);
  ~TLKFileBudget();
  TLKFileBudget(const TLKFileBudget&) = delete;
  TLKFileBudget& operator=(const TLKFileBudget&) = delete;

  /// Bytes of the pictures allowed so far, and the coded bytes they took.
  Int64 PictureBytes() const { return FPictures; }
  Int64 CodedBytes() const { return FCoded; }

 private:
  friend bool LKAllowPicture(const TLKPictureRequest&, TProgressRec&, const char*);
  Int64 FFileBytes;
  Int64 FPictures = 0;
  Int64 FCoded = 0;
  TLKFileBudget* FOuter;
};

/// Bytes of pictures (with the work beside them) the gate has allowed in
/// this process so far: the difference over a piece of work is what it was
/// let allocate.
Int64 LKAllowedBytes();

/// Shorthand for the common case: the size and depth only.
bool LKAllowPicture(Int64 Width, Int64 Height, Integer BitsPerPixel, TProgressRec& Progress, const char* Format);

/// The limit in bytes the gate applies now: the one set, else the default.
Int64 LKAllocationLimit();
/// Sets the process-wide limit in bytes; 0 or less returns to the default.
/// Any thread may call it; loads already past the gate are not affected.
void LKSetAllocationLimit(Int64 Bytes);
/// The default limit, computed from the process limits, the physical memory
/// and the temporary folder's free space at the time of the call: the most
/// one picture may take, in memory or in a temporary file.
Int64 LKDefaultAllocationLimit();
/// The limit for buffers that must stay in memory: the set limit held to
/// physical memory, else the default held to half of physical memory.
Int64 LKMemoryAllocationLimit();
