// The one way a file is replaced: the new content goes to a new file beside
// the target, which takes the target's place only when it is complete and on
// the disk. A save that fails, raises or is abandoned leaves the old file as
// it was and nothing beside it.
#pragma once

#include <functional>
#include <memory>

#include "platform/classes.h"

/// A new file written under a temporary name in the target's folder and
/// renamed over the target by Commit.
///
/// - The new file is created exclusively (O_CREAT|O_EXCL, mode 0600) as
///   "<target>.~<pid>-<n>" and locked while it is written; new files of that
///   pattern whose process is gone (left by a killed save) are removed.
/// - While it exists, a note in the temporary folder (see
///   SetAtomicNoteFolder) names it, so that the sweep of killed saves
///   (RemoveStaleAtomicNotes, run by a process's first save) finds it
///   wherever it is when its save was killed.
/// - An existing target keeps its permissions (and, where the system lets
///   the saver, its owner and group); a new one gets the usual permissions
///   of new files (0666 less the umask).
/// - A symbolic link stays a link: the write goes to the file it points to
///   (through a chain of links), which is created when it does not exist
///   yet; a loop of links is refused. In a sticky folder anyone may write
///   to (as /tmp), a link is followed only when it belongs to the saver or
///   to the folder's owner: one another user planted there is refused with
///   that reason, as the kernel's protected links refuse it.
/// - A target nobody may write (no write bit at all), or one that is not a
///   regular file (a device, a pipe), is not replaced.
/// - The data goes to the disk while it is written (its write-back is started
///   every few MiB), so Commit's sync waits only for the last part.
/// - Destroying the object without Commit removes the new file.
///
/// Thread use: one object belongs to one thread at a time.
class TAtomicFile {
 public:
  /// Creates the new file for FileName. Raises EFCreateError
  /// `Cannot create file "<FileName>". <system error>` when the name is
  /// empty or a folder, the target is not a regular file or may not be
  /// written, a link on the way may not be followed, or its folder cannot
  /// take the new file.
  explicit TAtomicFile(const String& FileName);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  /// The new file's stream (readable, writable and seekable); nullptr after
  /// Commit or Discard.
  TStream* Stream();
  /// The file that Commit replaces (a symbolic link resolved).
  const String& Target() const { return FTarget; }
  /// The new file's own name, for a writer that takes only a file name (a
  /// library's document writer). What such a writer puts there is not seen
  /// by WriteFailed: the caller checks the content before Commit.
  const String& NewFileName() const { return FTemp; }
  /// Whether a write to the stream came up short (a full disk, a file-size
  /// limit): such a file is never committed.
  bool WriteFailed() const;
  /// Why a write came up short, as Commit would raise it:
  /// `Cannot write file "<FileName>". <system error>`; empty when none did.
  String WriteFailure() const;
  /// Syncs the new file to the disk and renames it over the target. Raises
  /// EWriteError when a write came up short and EFCreateError when the sync
  /// or the rename fails; the new file is removed in every failure.
  void Commit();
  /// Removes the new file now; the target stays as it was.
  void Discard();

 private:
  class TStreamImpl;
  String FName;
  String FTarget;
  String FTemp;
  String FFull;  // FTemp as a full name
  String FNote;  // the note naming FTemp; empty when none could be made
  int FHandle = -1;
  std::unique_ptr<TStreamImpl> FStream;
};

/// Where the new files leave their notes: the folder Folder returns (ending
/// with "/"), asked at each save; the image library installs its temporary
/// folder. Until then, and with nil, the system's temporary folder.
void SetAtomicNoteFolder(String (*Folder)());

/// Whether Name is a new file's name, "<target>.~<pid>-<n>"; Target gets
/// the target's name.
bool IsAtomicNewFileName(const String& Name, String* Target = nullptr);

/// Removes the new file Path ("<target>.~<pid>-<n>") when its save was
/// killed: no process of that id is left (in this process: no save of it
/// runs) and nobody locks the file. Returns whether it was removed.
bool RemoveStaleAtomicFile(const String& Path);

/// The start-up sweep of the saves killed in earlier runs: for every note in
/// Folder ("SAVE-XXXXXXXX.tmp", a symbolic link naming a new file) whose
/// save is gone, the new file is removed as RemoveStaleAtomicFile does and
/// then the note. Returns how many new files it removed.
Integer RemoveStaleAtomicNotes(const String& Folder);

/// Why a name that is no plain file is neither written nor read as one:
/// what it is ("It is a named pipe, not a file.") for a pipe, socket or
/// device of that st_mode; empty for anything else.
String NotAFileText(unsigned Mode);

/// Replaces FileName by what Write puts into the stream it is given, through
/// a TAtomicFile. When Write raises, the old file stays and the exception
/// passes on. Raises as TAtomicFile's constructor and Commit do.
void WriteFileAtomically(const String& FileName, const std::function<void(TStream*)>& Write);
