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

namespace {

namespace fs = std::filesystem;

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

// A folder of a trash, made (0700) when it is not there; one that is there
// keeps its mode. With Own, the folder must be the user's own and no one
// else's to enter (0700), as a trash on a shared file system must be: a
// link, or a folder someone else made or opened, may have been planted to
// catch what the user deletes. False with the reason, naming the folder.
bool TrashFolder(const String& Dir, bool Own, String& Error) {
  struct stat St {};
  if (::lstat(Dir.c_str(), &St) != 0) {
    if (errno != ENOENT || ::mkdir(Dir.c_str(), 0700) != 0 || ::lstat(Dir.c_str(), &St) != 0) {
      Error = "the trash folder " + Dir + " cannot be made: " + std::strerror(errno);
      return false;
    }
  }
  if (S_ISLNK(St.st_mode)) {
    Error = "the trash folder " + Dir + " is a symbolic link";
    return false;
  }
  if (!S_ISDIR(St.st_mode)) {
    Error = "the trash folder " + Dir + " is not a folder";
    return false;
  }
  if (Own && (St.st_uid != ::getuid() || (St.st_mode & 0777) != 0700)) {
    Error = "the trash folder " + Dir + " is not the user's own (owner and mode 0700)";
    return false;
  }
  return true;
}

// The home trash and the folders above it, made as needed.
bool HomeTrash(const String& Trash, String& Error) {
  std::error_code Ec;
  fs::create_directories(fs::path(Trash).parent_path(), Ec);
  struct stat St {};
  if (::stat(Trash.c_str(), &St) == 0 && S_ISDIR(St.st_mode)) return true;  // the user's, links allowed
  return TrashFolder(Trash, false, Error);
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

// One trash folder: claims a free record name with an exclusive create,
// writes the record, moves the name; the record goes again when the move
// fails. RecordPath is the path the record stores.
// The trash folder itself has been checked by the caller.
TTry TrashInto(const String& Trash, const String& Path, const String& RecordPath, String& Error) {
  const String Files = Trash + "/files", Info = Trash + "/info";
  if (!TrashFolder(Files, false, Error) || !TrashFolder(Info, false, Error)) return TTry::Failed;
  const String Base = fs::path(Path).filename().string();
  const String Stem = fs::path(Base).stem().string(), Ext = fs::path(Base).extension().string();
  for (int n = 1; n < 10000; ++n) {
    const String Name = n == 1 ? Base : Stem + "." + std::to_string(n) + Ext;
    const String Record = Info + "/" + Name + ".trashinfo";
    const int Fd = ::open(Record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Fd < 0) {
      if (errno == EEXIST) continue;
      Error = "the trash record " + Record + " cannot be written: " + String(std::strerror(errno));
      return TTry::Failed;
    }
    struct stat Taken {};
    if (::lstat((Files + "/" + Name).c_str(), &Taken) == 0) {
      // A name left in the trash without its record: leave it alone.
      ::close(Fd);
      ::unlink(Record.c_str());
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
      ::unlink(Record.c_str());
      Error = "the trash record " + Record + " cannot be written";
      return TTry::Failed;
    }
    if (::rename(Path.c_str(), (Files + "/" + Name).c_str()) == 0) return TTry::Done;
    const int Why = errno;
    ::unlink(Record.c_str());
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
  if (!HomeTrash(Home, Error)) return false;
  const TTry Home1 = TrashInto(Home, Full, Full, Error);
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
  const String Shared = Base + "/.Trash";
  struct stat St {};
  String SharedError;
  if (::lstat(Shared.c_str(), &St) == 0 && S_ISDIR(St.st_mode) && (St.st_mode & S_ISVTX) &&
      TrashFolder(Shared + "/" + Uid, true, SharedError)) {
    if (TrashInto(Shared + "/" + Uid, Full, Relative, Error) == TTry::Done) return true;
    SharedError = Error;
  }
  const String Own = Base + "/.Trash-" + Uid;
  if (!TrashFolder(Own, true, Error)) {
    if (!SharedError.empty()) Error = SharedError + "; " + Error;
    return false;
  }
  if (TrashInto(Own, Full, Relative, Error) == TTry::Done) {
    Error.clear();
    return true;
  }
  if (Error.empty()) Error = Full + ": its file system has no trash";
  return false;
}
