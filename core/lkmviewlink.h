// The multi-view link: what the multi-image component may ask of a view of
// many entries (a thumbnail view) it is attached to, without knowing what
// kind of widget it is. The counterpart of core/lkviewlink.h for views of
// one picture; a multi-view is also such a view (GetViewLink), through
// which the component registers for its changes, locks its painting,
// updates it and reads the selected entry's picture.
//
// Entries are numbered from 0. The link never owns the component, and the
// component never owns the view; the component forgets the view when its
// bitmap-change callback says the view is being destroyed.
//
// Threads: main thread only. A worker of a component attached to the view
// that uses the selected entry's picture holds that entry and the entry
// list (core/lkhold.h); what the multi-image component keeps per entry is
// held with them.
#pragma once

#include "core/hylkdefs.h"
#include "platform/classes.h"

class TLKBitmap;
class TLKViewLink;

/// The list operations a multi-view records while its bitmap-change
/// callbacks run (GetLastOp).
enum TLKMViewOp : Integer {
  lkmvNone = 0,
  lkmvInsert = 1,  ///< an entry was inserted at GetLastOpIdx
  lkmvDelete = 2,  ///< the entry at GetLastOpIdx was deleted
  lkmvMove = 3,    ///< the entry at GetLastOpIdx moved to GetLastOpP1
  lkmvSwap = 4,    ///< the entries at GetLastOpIdx and GetLastOpP1 were swapped
};

/// What the multi-image component uses of a multi-view. Main thread only.
class TLKMViewLink {
 public:
  virtual ~TLKMViewLink() = default;

  /// The view's face as a view of one picture (its selected entry).
  virtual TLKViewLink& GetViewLink() = 0;

  /// Number of entries, and the last list operation (a TLKMViewOp) with its
  /// indexes: meaningful while the bitmap-change callbacks run.
  virtual Integer GetImageCount() const = 0;
  /// Wait, from another thread than a holder's, until no worker holds entry
  /// Idx (whichever entry is at Idx after each wait), or the entry list;
  /// return at once otherwise. A caller reads its indexes after them.
  virtual void WaitForEntry(Integer Idx) const { (void)Idx; }
  virtual void WaitForEntryList() const {}
  virtual Integer GetLastOp() const = 0;
  virtual Integer GetLastOpIdx() const = 0;
  virtual Integer GetLastOpP1() const = 0;
  /// How many entries' pictures the view keeps in memory.
  virtual Integer GetImageCacheSize() const = 0;
  /// The selected entry, -1 when none; selecting repaints.
  virtual Integer GetSelectedImage() const = 0;
  virtual void SetSelectedItem(Integer Idx) = 0;

  /// Inserts an empty entry at Idx (the end when out of range) without
  /// repainting; deletes the entry at Idx without repainting (false when
  /// there is none).
  virtual void InsertImageEx(Integer Idx) = 0;
  virtual bool DeleteImageNU(Integer Idx) = 0;
  /// Stores a copy of Bitmap as entry Idx's picture without repainting.
  virtual void SetLKBitmapEx(Integer Idx, TLKBitmap* Bitmap) = 0;
  /// Makes entry Idx show entry From's stored picture without storing a copy
  /// (a video's repeated frames); the entries part when either is written
  /// to. False when either entry has no stored picture.
  virtual bool ShareImage(Integer Idx, Integer From) = 0;
  /// Reads FileName (its first picture) as entry Idx's picture; false when
  /// it cannot be read.
  virtual bool SetImageFromFile(Integer Idx, const String& FileName) = 0;
  /// Copies entry Idx's picture into Bitmap.
  virtual void CopyToLKBitmap(Integer Idx, TLKBitmap* Bitmap) = 0;
  /// Makes room for Count more pictures of Width x Height at BitCount bits.
  virtual void PrepareSpaceFor(Integer Width, Integer Height, Integer Count, Integer BitCount) = 0;
  /// The box stored pictures are reduced to when the view stores them as
  /// thumbnails (its cell size), in Width x Height; false when it stores
  /// them as they are.
  virtual bool GetStoredPictureBox(Integer& Width, Integer& Height) const = 0;

  /// Entry fields: the picture's size before any reduction, the background
  /// it is shown on and how long it shows when the entries are played (ms).
  virtual void SetImageOriginalWidth(Integer Idx, Integer Value) = 0;
  virtual void SetImageOriginalHeight(Integer Idx, Integer Value) = 0;
  virtual void SetImageBackground(Integer Idx, TColor Value) = 0;
  virtual Integer GetImageDelayTime(Integer Idx) const = 0;
  virtual void SetImageDelayTime(Integer Idx, Integer Value) = 0;
  /// Stores the placeholder of a picture that cannot be read as entry Idx's
  /// picture, with Why on the entry's info line (unless the program wrote
  /// there, shortened at its end when the cell is narrow): a file that is
  /// there but shows nothing still has its cell.
  virtual void SetWrongImage(Integer Idx, const String& Why) = 0;
};
