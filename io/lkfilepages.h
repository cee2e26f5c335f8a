// The pages of one file kept open for reading them one at a time, in any
// order (the thumbnail view's frames of a file, read when shown, which the
// open dialog's strip plays): the file is read once, not once per page.
#pragma once

#include <memory>

#include "core/hylkdefs.h"
#include "platform/classes.h"

class TLumerakIO;
class TLKBufferedReadStream;
class TLKPageSource;
struct TLKFormatRow;

/// A file's page source (TLKPageOps::ReadPages of its format) kept between
/// reads: the directory or chain of pages is read once and an animation's
/// screen is kept, so pages read in order cost what each holds, and a page
/// read out of order at most a walk from the nearest state the source kept.
/// The pages read decode to no more than the file holds together, as those
/// of the multi-image load do; a page read again is not counted again.
/// When the file changes on disk (its size, time or identity), the next read
/// starts from the new file. Not for use by several threads at once.
class TLKFilePages {
 public:
  explicit TLKFilePages(const String& FileName);
  ~TLKFilePages();
  TLKFilePages(const TLKFilePages&) = delete;
  TLKFilePages& operator=(const TLKFilePages&) = delete;

  /// Loads page Index of the file into IO's bitmap and parameters as
  /// IO.LoadFromFileAuto(FileName) with that image index does (the same
  /// picture, parameters, abort flag and reason, progress and finish), on
  /// the caller's thread. False, IO untouched, when the file's pages are not
  /// read through a source here (its format has none, a plug-in reads it,
  /// or the file cannot be opened): the caller then reads the page itself.
  bool Load(TLumerakIO& IO, Integer Index);

  const String& GetFileName() const { return FFileName; }
  /// The row of the file's format while its pages are read here, else null.
  const TLKFormatRow* GetRow() const { return FSource ? FRow : nullptr; }

 private:
  struct TFileState {
    Int64 Device = -1, Inode = -1, Size = -1, ModifiedNs = -1;
    bool operator==(const TFileState&) const = default;
  };
  static bool StateOf(const String& FileName, TFileState& State);
  bool Open(const TFileState& State);
  void Close();

  String FFileName;
  TFileState FState;
  const TLKFormatRow* FRow = nullptr;
  std::unique_ptr<TFileStream> FFile;
  std::unique_ptr<TLKBufferedReadStream> FIn;
  std::unique_ptr<TLKPageSource> FSource;
  bool FUnserved = false;  // FState is of a file whose pages are not served here
};
