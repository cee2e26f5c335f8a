// Temporary-file storage of large pictures and the allocators of pixel
// memory. A TLKFileBuffer is an ordinary file opened for reading and writing;
// callers copy byte ranges of it into heap blocks (Map), work on the blocks
// and copy them back (UnMap). No operating-system file mapping is used.
#pragma once

#include <vector>

#include "core/hylkdefs.h"

/// A temporary file holding pixels, read and written through heap blocks.
/// The buffer owns the file and deletes it when deallocated or destroyed.
/// Not safe for concurrent use.
class TLKFileBuffer : public TObject {
 public:
  TLKFileBuffer() = default;
  /// DeAllocate, and frees any block still mapped.
  ~TLKFileBuffer() override;

  /// True while a file is open.
  bool IsAllocated() const { return fd_ >= 0; }
  /// Full name of the file; empty until the first allocation.
  const String& GetFileName() const { return FileName; }

  /// Creates a new temporary file named with `prefix` in DefTEMPPATH (or the
  /// system's temporary folder when that is empty), exclusively and readable
  /// only by its owner, and sets its size. Returns false when the file cannot
  /// be created or sized; after a failed sizing the file stays allocated and
  /// is deleted by the next DeAllocate.
  bool AllocateFile(Int64 size, const String& prefix);
  /// Sets the file's size. Raises EWriteError when that fails.
  void ReAllocateFile(Int64 size);
  /// Drops every mapped block (unwritten: the file goes), closes and deletes
  /// the file. False when nothing was allocated or the deletion failed.
  bool DeAllocate();

  /// Allocates a heap block of `length` bytes; when a file is open and
  /// `access` holds lkdRead, fills it from `offset` (bytes past the end of the
  /// file read as 0). Returns the block, owned by the buffer until UnMap.
  /// Raises EOutOfMemory when no block can be had, EReadError on a read error.
  void* Map(Int64 offset, Int64 length, TLKDataAccess access);
  /// Releases a block that Map returned: when it was mapped with lkdWrite,
  /// writes it back at its offset first. An address that is not mapped is
  /// ignored. Raises EWriteError when the write-back fails (the block is
  /// released all the same).
  void UnMap(void* address);
  /// When a file is open, unmaps the newest block until none is left.
  void UnMapAll();
  /// Position of the map record of a block, -1 when not mapped.
  Integer IndexOf(void* address) const;
  /// Number of blocks currently mapped.
  Integer GetMapCount() const { return static_cast<Integer>(Maps.size()); }

  /// Copies `size` bytes at `position` of this file into `dest`'s file at the
  /// same position, after unmapping every block of both. Copying the whole
  /// file from 0 makes the destination an identical copy (size included).
  /// Does nothing unless both buffers have a file. Raises EReadError or
  /// EWriteError on an I/O error.
  void CopyTo(TLKFileBuffer* dest, Int64 position, Int64 size);

  /// Writes out blocks whose write-back is still gathered in memory, so the
  /// file on disk holds every unmapped block. Raises EWriteError on failure.
  void Flush();

  /// A count that moves on whenever a block is unmapped or the file changes
  /// size or content through this buffer; a mapped block whose count is
  /// still current holds what the file holds for its range.
  UInt64 GetChangeCount() const { return changeCount_; }

  /// Size of the open file in bytes (after Flush); 0 when none.
  Int64 GetFileSize();

 private:
  struct TLKMapRecord {
    Int64 Offset;
    Int64 Length;
    void* Block;
    TLKDataAccess Access;
  };
  void ReleaseRecord(size_t index);
  void WriteBack(const void* block, Int64 length, Int64 offset);

  int fd_ = -1;
  String FileName;
  std::vector<TLKMapRecord> Maps;
  // One released block kept for the next Map, so walking rows one at a time
  // does not allocate and free a block per row.
  void* spare_ = nullptr;
  size_t spareSize_ = 0;
  // Write-backs of consecutive ranges (a walk down the rows) are gathered
  // here and written in one call, up to 1 MB at a time. Reads that overlap
  // the gathered range flush it first.
  std::vector<Byte> pending_;
  Int64 pendingOffset_ = 0;
  UInt64 changeCount_ = 0;
};

/// folder + prefix + "-" + eight upper-case hexadecimal digits of a random
/// number in 0 .. 2^31 - 2 + ".tmp", drawn again while a file of that name
/// exists. The folder is used unchanged (it should end with "/"; empty means
/// the current folder). Only a name: files are created by the caller.
String LKGetTempFileName(const String& prefix, const String& folder);
/// Creates a new file of such a name in folder, exclusively (no other process
/// or thread can be given the same file) and locked while it is open, as the
/// picture buffers' files are, so that LKRemoveStaleTempFiles leaves it alone
/// while in use. Returns the open descriptor and sets name; -1 when no file
/// could be made. The first call of a process first removes the stale files
/// of the temporary folder (LKRemoveStaleTempFiles on LKTempFolder, files
/// ten minutes old).
int LKCreateTempFile(const String& prefix, const String& folder, String& name);
/// For the owner of such a file after a new file was renamed over its name
/// (an atomic write into it): handle, which holds the old file and its lock,
/// is closed and becomes an open, locked descriptor of the file now under
/// name, so that LKRemoveStaleTempFiles goes on leaving it alone. Nothing
/// changes while handle still holds the file under name, or when name can no
/// longer be opened (the next use of the file fails on its own).
void LKRelockTempFile(int& handle, const String& name);
/// Removes the library's temporary files in folder (the picture buffers and
/// gathering files, "IMG-XXXXXXXX.tmp", and the thumbnail view's image list
/// and display cache, "ILIST-..." and "ICACHE-...") that no process holds
/// (every owner locks its file while in use) and that were
/// last written at least minAgeSeconds ago: those of processes that were
/// killed. With them go the new files of killed saves (platform/
/// atomicfile.h): those of atomic writes into such a file, beside it
/// ("IMG-XXXXXXXX.tmp.~<pid>-<n>"), and those the notes in folder name,
/// wherever they are ("<target>.~<pid>-<n>"), each once no process of its
/// id is left. Returns how many it removed.
Integer LKRemoveStaleTempFiles(const String& folder, Integer minAgeSeconds);
/// LKGetTempFileName("lktemp", folder) with the folder of LKTempFolder.
String LKGetTempFileName2();
/// The folder for temporary files, ending with "/": DefTEMPPATH when it is
/// not empty, else the system's temporary folder.
String LKTempFolder();

/// Asks the kernel for transparent huge pages for the whole 2 MiB pages
/// inside a block of Size bytes not touched yet; blocks under 4 MiB are left
/// alone. LKSystemAlloc does it for its blocks; large buffers of other
/// allocators call it before they first write.
void LKAdviseHugePages(void* block, size_t size);
/// Gives the whole pages inside a block of Size bytes back to the system: a
/// buffer read to its end in order drops what it no longer needs, so that
/// what is made from it does not add to its size. What was there reads as
/// zeros afterwards.
void LKReleasePages(void* block, size_t size);
/// Makes the pages under a block of Size bytes present and writable in one
/// call, where a first write would take a fault a page: for a part of a
/// buffer about to be written whole. Where the kernel cannot (before Linux
/// 5.14), the pages come as they are written.
void LKPopulatePages(void* block, size_t size);
/// Zero-filled system memory; nil when none is left. Blocks of 32 MiB and
/// more are mapped on their own, on whole huge pages (in sanitizer builds
/// they stay on the heap, where the sanitizer watches them).
void* LKSystemAlloc(size_t size);
/// Releases LKSystemAlloc memory and sets the reference to nil.
void LKSystemFree(void*& address);
/// Below 1 MB from the run-time heap (falling back to system memory when the
/// heap has none), from 1 MB on from system memory. The block is aligned to
/// 16 bytes. Raises EOutOfMemory when both fail.
void* LKAutoAlloc(size_t size);
/// Whether a block of LKAutoAlloc came from system memory, and so read
/// zero when it was given.
bool LKAutoAllocZeroed(const void* address);
/// Releases a block of LKAutoAlloc by the allocator that gave it, and sets
/// the reference to nil. Nil is ignored.
void LKAutoFree(void*& address);
/// Available physical memory in bytes, saturated at the largest Integer.
Integer LKGetFreeMemory();
