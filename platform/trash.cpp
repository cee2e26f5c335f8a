#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

namespace {

namespace fs = std::filesystem;

std::function<void(const String&)> gCheckedHook;

// A path in the record: URL-escaped bytes, "/" kept.
String Escaped(const String& Path) {
  static const char kHex[] = "0123456789ABCDEF";
  String Out;
  for (unsigned char c : Path) {
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      Out += static_cast<char>(c);
    } else {
      Out += '%';
      Out += kHex[c >> 4];
      Out += kHex[c & 15];
    }
  }
  return Out;
}

// A handle of an open folder, closed when it goes; -1 when none.
class TFolder {
 public:
  explicit TFolder(int Fd = -1) : FFd(Fd) {}
  ~TFolder() {
    if (FFd >= 0) ::close(FFd);
  }
  TFolder(TFolder&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  TFolder& operator=(TFolder&& Other) noexcept {
    std::swap(FFd, Other.FFd);
    return *this;
  }
  int Fd() const { return FFd; }
  bool Open() const { return FFd >= 0; }

 private:
  int FFd;
};

// Opens a folder for the *at calls only: no read right is needed, and a
// link is opened as itself, not followed.
int OpenNoFollow(int At, const String& Name) {
  return ::openat(At, Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder of a trash: Name in the open folder At, made (0700) when it is
// not there; one that is there keeps its mode. It is opened once, without
// following a link, and what was opened is checked: a folder (a link is
// refused), and with Own the user's own that no one else may enter (0700),
// as a trash on a shared file system must be: a link, or a folder someone
// else made or opened, may have been planted to catch what the user
// deletes. Everything made in the trash is then made through the handle,
// so a folder swapped for a link after the check is not followed. Not
// open, with the reason naming the folder (Shown), on failure.
TFolder OpenTrashFolder(int At, const String& Name, const String& Shown, bool Own, String& Error) {
  TFolder Dir(OpenNoFollow(At, Name));
  if (!Dir.Open() && errno == ENOENT) {
    if (::mkdirat(At, Name.c_str(), 0700) != 0 && errno != EEXIST) {
      Error = "the trash folder " + Shown + " cannot be made: " + std::strerror(errno);
      return TFolder();
    }
    Dir = TFolder(OpenNoFollow(At, Name));
  }
  struct stat St {};
  if (!Dir.Open()) {
    const int Why = errno;
    if (::fstatat(At, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(St.st_mode))
      Error = "the trash folder " + Shown + " is a symbolic link";
    else if (Why == ENOTDIR)
      Error = "the trash folder " + Shown + " is not a folder";
    else
      Error = "the trash folder " + Shown + " cannot be opened: " + std::strerror(Why);
    return TFolder();
  }
  if (::fstat(Dir.Fd(), &St) != 0 || S_ISLNK(St.st_mode)) {
    Error = "the trash folder " + Shown + " is a symbolic link";
    return TFolder();
  }
  if (!S_ISDIR(St.st_mode)) {
    Error = "the trash folder " + Shown + " is not a folder";
    return TFolder();
  }
  if (Own && (St.st_uid != ::getuid() || (St.st_mode & 0777) != 0700)) {
    Error = "the trash folder " + Shown + " is not the user's own (owner and mode 0700)";
    return TFolder();
  }
  return Dir;
}

// The home trash, the folders above it made as needed; the user's own, so
// a link to a folder is followed there.
TFolder HomeTrash(const String& Trash, String& Error) {
  std::error_code Ec;
  fs::create_directories(fs::path(Trash).parent_path(), Ec);
  TFolder Dir(::open(Trash.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (Dir.Open()) return Dir;
  return OpenTrashFolder(AT_FDCWD, Trash, Trash, false, Error);
}

// The top folder of the file system Path lives on.
String MountTop(const String& Path) {
  fs::path P = fs::path(Path).parent_path();
  struct stat St {};
  if (::stat(P.c_str(), &St) != 0) return String();
  const dev_t Dev = St.st_dev;
  while (P.has_parent_path() && P != P.root_path()) {
    struct stat Up {};
    if (::stat(P.parent_path().c_str(), &Up) != 0 || Up.st_dev != Dev) break;
    P = P.parent_path();
  }
  return P.string();
}

enum class TTry { Done, OtherFileSystem, Failed };

// One trash folder, open as TrashDir (Trash is its path, for the reasons):
// claims a free record name with an exclusive create, writes the record,
// moves the name; the record goes again when the move fails. RecordPath is
// the path the record stores. Its "files" and "info" folders are opened
// through TrashDir and everything in them is made through those handles.
// The trash folder itself has been checked by the caller.
TTry TrashInto(const TFolder& TrashDir, const String& Trash, const String& Path, const String& RecordPath,
               String& Error) {
  const String Files = Trash + "/files", Info = Trash + "/info";
  const TFolder FilesDir = OpenTrashFolder(TrashDir.Fd(), "files", Files, false, Error);
  if (!FilesDir.Open()) return TTry::Failed;
  const TFolder InfoDir = OpenTrashFolder(TrashDir.Fd(), "info", Info, false, Error);
  if (!InfoDir.Open()) return TTry::Failed;
  const String Base = fs::path(Path).filename().string();
  const String Stem = fs::path(Base).stem().string(), Ext = fs::path(Base).extension().string();
  for (int n = 1; n < 10000; ++n) {
    const String Name = n == 1 ? Base : Stem + "." + std::to_string(n) + Ext;
    const String Record = Name + ".trashinfo";
    const int Fd =
        ::openat(InfoDir.Fd(), Record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) {
      if (errno == EEXIST) continue;
      Error = "the trash record " + Info + "/" + Record + " cannot be written: " + String(std::strerror(errno));
      return TTry::Failed;
    }
    struct stat Taken {};
    if (::fstatat(FilesDir.Fd(), Name.c_str(), &Taken, AT_SYMLINK_NOFOLLOW) == 0) {
      // A name left in the trash without its record: leave it alone.
      ::close(Fd);
      ::unlinkat(InfoDir.Fd(), Record.c_str(), 0);
      continue;
    }
    std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Stamp[32];
    std::strftime(Stamp, sizeof Stamp, "%Y-%m-%dT%H:%M:%S", &Local);
    const String Text = "[Trash Info]\nPath=" + Escaped(RecordPath) + "\nDeletionDate=" + Stamp + "\n";
    const bool Written = ::write(Fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    const bool Closed = ::close(Fd) == 0;
    if (!Written || !Closed) {
      ::unlinkat(InfoDir.Fd(), Record.c_str(), 0);
      Error = "the trash record " + Info + "/" + Record + " cannot be written";
      return TTry::Failed;
    }
    if (::renameat(AT_FDCWD, Path.c_str(), FilesDir.Fd(), Name.c_str()) == 0) return TTry::Done;
    const int Why = errno;
    ::unlinkat(InfoDir.Fd(), Record.c_str(), 0);
    if (Why == EXDEV) return TTry::OtherFileSystem;
    Error = Path + " cannot be moved into " + Files + ": " + std::strerror(Why);
    return TTry::Failed;
  }
  Error = "the trash " + Trash + " has no free name for " + Base;
  return TTry::Failed;
}

}  // namespace

String HomeTrashFolder() {
  const char* Data = std::getenv("XDG_DATA_HOME");
  if (Data && *Data == '/') return String(Data) + "/Trash";
  const char* Home = std::getenv("HOME");
  return String(Home && *Home ? Home : "") + "/.local/share/Trash";
}

bool MoveToTrash(const String& Path, String& Error) {
  Error.clear();
  if (Path.empty()) {
    Error = "no name given";
    return false;
  }
  std::error_code Ec;
  String Full = fs::absolute(fs::path(Path), Ec).lexically_normal().string();
  while (Full.size() > 1 && Full.back() == '/') Full.pop_back();
  struct stat St {};
  if (Ec || ::lstat(Full.c_str(), &St) != 0) {
    Error = Path + ": " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  if (Full == "/" ) {
    Error = "the root folder cannot go to the trash";
    return false;
  }
  const String Home = HomeTrashFolder();
  if (Full == Home || Full.rfind(Home + "/", 0) == 0) {
    Error = Path + " is in the trash already";
    return false;
  }
  const TFolder HomeDir = HomeTrash(Home, Error);
  if (!HomeDir.Open()) return false;
  const TTry Home1 = TrashInto(HomeDir, Home, Full, Full, Error);
  if (Home1 != TTry::OtherFileSystem) return Home1 == TTry::Done;
  // Another file system: its own trash.
  const String Top = MountTop(Full);
  if (Top.empty()) {
    Error = Path + ": its file system has no trash";
    return false;
  }
  return MoveToTopTrash(Full, Top, Error);
}

bool MoveToTopTrash(const String& Full, const String& Top, String& Error) {
  Error.clear();
  const String Base = Top == "/" ? String() : Top;
  const String Uid = std::to_string(::getuid());
  const String Relative = fs::path(Full).lexically_relative(Top).string();
  // The administrator's shared trash, when it is a real folder with the
  // sticky bit: the user's own folder in it. Otherwise (or when that
  // folder does not pass) the user's own trash at the top.
  const TFolder TopDir(::open(Top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!TopDir.Open()) {
    Error = "the top folder " + Top + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  const String Shared = Base + "/.Trash";
  String SharedError;
  {
    const TFolder SharedDir(OpenNoFollow(TopDir.Fd(), ".Trash"));
    struct stat St {};
    if (SharedDir.Open() && ::fstat(SharedDir.Fd(), &St) == 0 && S_ISDIR(St.st_mode) && (St.st_mode & S_ISVTX)) {
      const TFolder Mine = OpenTrashFolder(SharedDir.Fd(), Uid, Shared + "/" + Uid, true, SharedError);
      if (Mine.Open()) {
        if (gCheckedHook) gCheckedHook(Shared + "/" + Uid);
        if (TrashInto(Mine, Shared + "/" + Uid, Full, Relative, Error) == TTry::Done) return true;
        SharedError = Error;
      }
    }
  }
  const String Own = Base + "/.Trash-" + Uid;
  const TFolder OwnDir = OpenTrashFolder(TopDir.Fd(), ".Trash-" + Uid, Own, true, Error);
  if (!OwnDir.Open()) {
    if (!SharedError.empty()) Error = SharedError + "; " + Error;
    return false;
  }
  if (gCheckedHook) gCheckedHook(Own);
  if (TrashInto(OwnDir, Own, Full, Relative, Error) == TTry::Done) {
    Error.clear();
    return true;
  }
  if (Error.empty()) Error = Full + ": its file system has no trash";
  return false;
}

void SetTrashCheckedHook(std::function<void(const String& Folder)> Hook) { gCheckedHook = std::move(Hook); }
