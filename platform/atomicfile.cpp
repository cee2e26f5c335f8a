#include "platform/atomicfile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>
#include <filesystem>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sysutils.h"
#include "platform/testhooks.h"

namespace {

// Marker of the new files: "<target>.~<pid>-<n>".
constexpr char kNewFileMark[] = ".~";

[[noreturn]] void CannotCreate(const String& FileName, int Error) {
  throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(Error));
}

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread); 022 when the system does not say.
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    for (int i = 0; i < 256 && std::fgets(line, sizeof line, f) != nullptr; ++i) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

// Notes of the new files being written: "SAVE-" + eight hexadecimal digits
// + ".tmp", a symbolic link whose text is the new file's full name.
constexpr char kNotePrefix[] = "SAVE-";
std::atomic<String (*)()> gNoteFolder{nullptr};

// The new files this process is writing, by full name: a file of this
// process's id that is not among them was left by an earlier process that
// had the same id.
std::mutex gWritingLock;
std::set<String>& Writing() {
  static std::set<String>* names = new std::set<String>;
  return *names;
}

// Name as an absolute name without "." and ".." parts: the one spelling of
// a new file for the list above and for the notes.
String FullName(const String& Name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(Name, ec);
  return ec ? Name : p.lexically_normal().string();
}

// The process id in a new file's name, "<target>.~<pid>-<n>"; 0 when Name
// is no such name. Target gets the part before the marker.
pid_t NewFilePid(const String& Name, String* Target) {
  const size_t mark = Name.rfind(kNewFileMark);
  if (mark == String::npos || mark == 0) return 0;
  const size_t digits = mark + std::strlen(kNewFileMark);
  const size_t dash = Name.find('-', digits);
  if (dash == String::npos || dash == digits || dash - digits > 9 || dash + 1 == Name.size()) return 0;
  if (Name.find_first_not_of("0123456789", digits) != dash) return 0;
  if (Name.find_first_not_of("0123456789", dash + 1) != String::npos) return 0;
  const long pid = std::strtol(Name.c_str() + digits, nullptr, 10);
  if (pid <= 0) return 0;
  if (Target) *Target = Name.substr(0, mark);
  return static_cast<pid_t>(pid);
}

// Whether the save that made the new file Full (a full name) is over: no
// process of id Pid is left, or this process is not writing it.
bool SaveGone(pid_t Pid, const String& Full) {
  if (Pid == ::getpid()) {
    std::lock_guard<std::mutex> lock(gWritingLock);
    return Writing().count(Full) == 0;
  }
  return ::kill(Pid, 0) != 0 && errno == ESRCH;
}

// A note naming the new file Full, made before the file; empty when the
// folder takes none (the save goes on without it).
String MakeNote(const String& Full) {
  String (*const folder)() = gNoteFolder.load();
  const std::filesystem::path dir(folder ? folder() : GetTempFolder());
  // The saves killed in earlier runs are swept by a process's first save:
  // a program that saves but makes no other temporary file sweeps them too.
  static std::once_flag swept;
  std::call_once(swept, [&dir] { RemoveStaleAtomicNotes(dir.string()); });
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = static_cast<uint32_t>(::getpid() * 2654435761u + attempt);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", r);
    const String note = (dir / (String(kNotePrefix) + hex + ".tmp")).string();
    if (::symlink(Full.c_str(), note.c_str()) == 0) return note;
    if (errno != EEXIST) break;
  }
  return {};
}

// Ends the bookkeeping of a new file that is gone (renamed or removed).
void Forget(const String& Full, String& Note) {
  {
    std::lock_guard<std::mutex> lock(gWritingLock);
    Writing().erase(Full);
  }
  if (!Note.empty()) ::unlink(Note.c_str());
  Note.clear();
}

// Removes the new files that killed saves of Target left beside it.
void RemoveStaleNewFiles(const String& Target) {
  const std::filesystem::path target(Target);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const String prefix = target.filename().string() + kNewFileMark;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const String name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    String of;
    if (NewFilePid(name, &of) != 0 && of == target.filename().string()) RemoveStaleAtomicFile(e.path().string());
  }
}

// Syncs the folder that holds Path, so that a rename in it survives a crash.
void SyncFolderOf(const String& Path) {
  const std::filesystem::path p(Path);
  const String folder = p.has_parent_path() ? p.parent_path().string() : String(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Refuses FileName because of the link Link, which another user planted.
[[noreturn]] void RefuseLink(const String& FileName, const String& Link) {
  throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(EACCES) + ": the symbolic link " +
                      Link + " belongs to another user, in a sticky folder anyone may write to");
}

// Whether a link whose own status is Link, in the folder Folder, may be
// followed. In a sticky folder anyone may write to (as /tmp), anyone may
// plant a link, aimed at a file of whoever saves there next: such a link is
// followed only when its owner is the saver or the folder's owner, the rule
// of the kernel's protected links (which the system may not have turned
// on, and which does not cover the links read here).
bool MayFollow(const struct stat& Link, const std::filesystem::path& Folder) {
  struct stat folder {};
  if (::stat(Folder.empty() ? "." : Folder.c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || Link.st_uid == ::geteuid() || Link.st_uid == folder.st_uid;
}

// FileName with every symbolic link in it resolved, component by component,
// as the kernel walks a name: the absolute name of the file the links end
// at, which need not exist. Each link is opened without being followed and
// read through what was opened, so the one checked is the one read. Raises
// as the constructor does for a loop, a name that cannot be read, or a link
// MayFollow refuses.
String ResolveLinks(const String& FileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path done = fs::path(FileName).is_absolute() ? fs::path("/") : fs::current_path(ec);
  if (ec) CannotCreate(FileName, ec.value());
  std::deque<String> rest;
  for (const fs::path& part : fs::path(FileName).relative_path()) rest.push_back(part.string());
  for (int hops = 0; !rest.empty();) {
    const String part = rest.front();
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      done = done.parent_path();
      continue;
    }
    const fs::path next = done / part;
    const int fd = ::open(next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      done = next;
      // Nothing there (a dangling link's end): the rest is taken as written.
      if (fd < 0) {
        for (const String& p : rest) done /= p;
        break;
      }
      continue;
    }
    if (++hops > 40) {
      ::close(fd);
      CannotCreate(FileName, ELOOP);
    }
    if (!MayFollow(st, done)) {
      ::close(fd);
      RefuseLink(FileName, next.string());
    }
    std::vector<char> text(size_t(std::max<off_t>(st.st_size, 255)) + 2);
    const ssize_t n = ::readlinkat(fd, "", text.data(), text.size());
    const int error = errno;
    ::close(fd);
    if (n < 0) CannotCreate(FileName, error);
    if (size_t(n) >= text.size()) CannotCreate(FileName, ENAMETOOLONG);
    const fs::path to(String(text.data(), size_t(n)));
    if (to.is_absolute()) done = "/";
    std::vector<String> parts;
    for (const fs::path& p : to.relative_path()) parts.push_back(p.string());
    rest.insert(rest.begin(), parts.begin(), parts.end());
  }
  return done.lexically_normal().string();
}

}  // namespace

// The handle stream that remembers a short write: codecs that use Write
// rather than WriteBuffer may not check the count, and a truncated file must
// never be committed.
//
// It also starts the disk write of the data as it comes: after every
// kWriteBackStep bytes written, the kernel is asked to begin writing the
// file's dirty pages out (without waiting for them), so the sync before
// the rename waits only for the last part instead of for the whole file.
class TAtomicFile::TStreamImpl : public THandleStream {
 public:
  using THandleStream::THandleStream;
  Integer Write(const void* Buffer, Integer Count) override {
    if (Count > 0 && TestHooks::SaveWriteFails()) {
      FFailed = true;
      if (FError == 0) FError = ENOSPC;
      errno = ENOSPC;
      return 0;
    }
    const Integer put = THandleStream::Write(Buffer, Count);
    if (Count > 0 && put != Count) {
      FFailed = true;
      if (FError == 0) FError = errno != 0 ? errno : EIO;
    }
    if (put > 0) {
      FUnstarted += put;
      if (FUnstarted >= kWriteBackStep) StartWriteBack();
    }
    return put;
  }
  void SetSize(Int64 NewSize) override {
    try {
      THandleStream::SetSize(NewSize);
    } catch (...) {
      FFailed = true;
      throw;
    }
  }
  bool FFailed = false;
  int FError = 0;

 private:
  // 1 MiB: large enough that the calls cost nothing beside the copies, small
  // enough that little is left for the final sync.
  static constexpr Int64 kWriteBackStep = Int64{1} << 20;
  // Asks for the write of every dirty page of the file that is not on its
  // way yet, without waiting for it; a failure shows at the final sync.
  void StartWriteBack() {
    FUnstarted = 0;
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(FHandle, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  Int64 FUnstarted = 0;
};

TAtomicFile::TAtomicFile(const String& FileName) : FName(FileName), FTarget(FileName) {
  if (FileName.empty()) CannotCreate(FileName, ENOENT);
  // A symbolic link stays: the new content goes to the file it points to,
  // which is created when the link dangles (a chain of links is followed to
  // its end; a loop is refused, and so is a link another user planted in a
  // folder open to all).
  // Links in the folders on the way are checked too, though the kernel
  // follows those itself when the name is not a link.
  const String resolved = ResolveLinks(FileName);
  struct stat link {};
  if (::lstat(FileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) FTarget = resolved;
  struct stat target {};
  const bool exists = ::stat(FTarget.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) CannotCreate(FileName, EISDIR);
  // A device, pipe or socket is never renamed over: the user hears what it
  // is.
  if (exists && !S_ISREG(target.st_mode)) {
    const String what = NotAFileText(target.st_mode);
    if (what.empty()) CannotCreate(FileName, EINVAL);
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + what);
  }
  // A file nobody may write is not replaced, whoever saves.
  if (exists && (target.st_mode & 0222) == 0) CannotCreate(FileName, EACCES);
  RemoveStaleNewFiles(FTarget);
  // Beside the target, so that the rename stays within one file system. The
  // name is listed as being written, and its note made, before the file
  // exists: no sweep can take it for a killed save's.
  for (int attempt = 0; FHandle < 0; ++attempt) {
    FTemp = FTarget + kNewFileMark + IntToStr(::getpid()) + "-" + IntToStr(attempt);
    FFull = FullName(FTemp);
    bool taken;
    {
      std::lock_guard<std::mutex> lock(gWritingLock);
      taken = !Writing().insert(FFull).second;
    }
    int error = EEXIST;
    if (!taken) {
      FNote = MakeNote(FFull);
      do {
        FHandle = ::open(FTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      } while (FHandle < 0 && errno == EINTR);
      if (FHandle < 0) {
        error = errno;
        Forget(FFull, FNote);
      }
    }
    if (FHandle < 0 && (error != EEXIST || attempt >= 100)) CannotCreate(FileName, error);
  }
  // Locked while it is written, so that no other save takes it for a stale one.
  (void)::flock(FHandle, LOCK_EX | LOCK_NB);
  if (exists) {
    // The owner first: a change of owner may clear the set-id bits.
    (void)::fchown(FHandle, target.st_uid, target.st_gid);
    (void)::fchmod(FHandle, target.st_mode & 07777);
  } else {
    (void)::fchmod(FHandle, 0666 & ~CurrentUmask());
  }
  FStream = std::make_unique<TStreamImpl>(FHandle);
}

TAtomicFile::~TAtomicFile() { Discard(); }

TStream* TAtomicFile::Stream() { return FStream.get(); }

bool TAtomicFile::WriteFailed() const { return FStream && FStream->FFailed; }

String TAtomicFile::WriteFailure() const {
  if (!WriteFailed()) return String();
  return "Cannot write file \"" + FName + "\". " + std::strerror(FStream->FError != 0 ? FStream->FError : EIO);
}

void TAtomicFile::Discard() {
  FStream.reset();
  if (FHandle < 0) return;
  ::unlink(FTemp.c_str());
  ::close(FHandle);
  FHandle = -1;
  Forget(FFull, FNote);
}

void TAtomicFile::Commit() {
  if (FHandle < 0) return;
  if (WriteFailed()) {
    const String why = WriteFailure();
    Discard();
    throw EWriteError(why);
  }
  FStream.reset();
  // On the disk before it takes the old file's place: a crash after the
  // rename must not leave an empty or partial file under the target's name.
  // A name that had no file is synced too: a save that said it succeeded
  // must not come back after a crash as an empty or cut picture.
  // The rename comes before the close, so the file stays locked (not taken
  // for a killed save's) until it has its name.
  int error = 0;
  if (::fsync(FHandle) != 0 && errno != EINVAL) error = errno;
  if (error == 0 && ::rename(FTemp.c_str(), FTarget.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(FTemp.c_str());
  if (::close(FHandle) != 0 && error == 0) error = errno;
  FHandle = -1;
  Forget(FFull, FNote);
  if (error != 0) CannotCreate(FName, error);
  SyncFolderOf(FTarget);
}

void WriteFileAtomically(const String& FileName, const std::function<void(TStream*)>& Write) {
  TAtomicFile file(FileName);
  try {
    Write(file.Stream());
  } catch (const EStreamError&) {
    // A write that came up short is named with the file and the system's
    // words, whatever the writer made of it.
    if (!file.WriteFailed()) throw;
  }
  file.Commit();
}

void SetAtomicNoteFolder(String (*Folder)()) { gNoteFolder.store(Folder); }

String NotAFileText(unsigned Mode) {
  const char* what = S_ISFIFO(Mode)   ? "a named pipe"
                     : S_ISSOCK(Mode) ? "a socket"
                     : S_ISCHR(Mode)  ? "a character device"
                     : S_ISBLK(Mode)  ? "a block device"
                                      : nullptr;
  return what == nullptr ? String() : "It is " + String(what) + ", not a file.";
}

bool IsAtomicNewFileName(const String& Name, String* Target) { return NewFilePid(Name, Target) != 0; }

bool RemoveStaleAtomicFile(const String& Path) {
  const pid_t pid = NewFilePid(std::filesystem::path(Path).filename().string(), nullptr);
  if (pid == 0 || !SaveGone(pid, FullName(Path))) return false;
  // Only a file of this user's that nobody locks (an owner in another
  // process space still holds its lock).
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(Path.c_str()) == 0;
  ::close(fd);
  return removed;
}

Integer RemoveStaleAtomicNotes(const String& Folder) {
  Integer removed = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder, ec)) {
    const String name = e.path().filename().string();
    const size_t prefix = std::strlen(kNotePrefix);
    if (name.size() != prefix + 12 || name.compare(0, prefix, kNotePrefix) != 0 ||
        name.compare(prefix + 8, 4, ".tmp") != 0 ||
        name.find_first_not_of("0123456789ABCDEF", prefix) != prefix + 8)
      continue;
    // A note is a link of this user's naming a new file by its full name.
    const String note = e.path().string();
    struct stat st {};
    if (::lstat(note.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) continue;
    char text[4096];
    const ssize_t n = ::readlink(note.c_str(), text, sizeof text - 1);
    if (n <= 0) continue;
    const String file(text, static_cast<size_t>(n));
    const pid_t pid = NewFilePid(std::filesystem::path(file).filename().string(), nullptr);
    if (file[0] != '/' || pid == 0 || !SaveGone(pid, file)) continue;
    struct stat left {};
    if (::lstat(file.c_str(), &left) == 0) {
      if (!RemoveStaleAtomicFile(file)) continue;
      ++removed;
    }
    ::unlink(note.c_str());
  }
  return removed;
}
