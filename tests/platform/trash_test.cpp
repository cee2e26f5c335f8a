// The desktop's trash: names go into its files folder with a record that
// says where they came from, as file managers expect to find them.
#include "platform/trash.h"
#include "common/scratch_kit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& P) {
  std::ifstream f(P);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A scratch folder that is also the data home, so the trash lands in it.
struct TTrashRig {
  fs::path Dir;
  std::optional<std::string> Saved;
  TTrashRig() {
    Dir = scratchkit::NewFolder("lk-trash-");
    if (const char* v = std::getenv("XDG_DATA_HOME")) Saved = v;
    setenv("XDG_DATA_HOME", (Dir / "data").c_str(), 1);
  }
  ~TTrashRig() {
    if (Saved) setenv("XDG_DATA_HOME", Saved->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

}  // namespace

TEST(Trash, NamesGoWithARecordOfWhereTheyCameFrom) {
  TTrashRig R;
  EXPECT_EQ(HomeTrashFolder(), (R.Dir / "data/Trash").string());
  fs::create_directories(R.Dir / "work/sub");
  std::ofstream(R.Dir / "work/a b%.txt") << "one";
  std::ofstream(R.Dir / "work/sub/a b%.txt") << "two";
  std::ofstream(R.Dir / "work/sub/inner") << "three";
  fs::create_symlink("a b%.txt", R.Dir / "work/link");
  const fs::path Trash = R.Dir / "data/Trash";
  String Error;

  ASSERT_TRUE(MoveToTrash((R.Dir / "work/a b%.txt").string(), Error)) << Error;
  EXPECT_FALSE(fs::exists(R.Dir / "work/a b%.txt"));
  EXPECT_EQ(Slurp(Trash / "files/a b%.txt"), "one");
  const std::string Info = Slurp(Trash / "info/a b%.txt.trashinfo");
  EXPECT_EQ(Info.rfind("[Trash Info]\nPath=" + (R.Dir / "work/a%20b%25.txt").string() + "\nDeletionDate=", 0), 0u)
      << Info;
  EXPECT_EQ(Info.size(), Info.find("DeletionDate=") + 13 + 19 + 1);  // YYYY-MM-DDThh:mm:ss and the line's end

  // The same name again takes the next free one; the record matches it.
  ASSERT_TRUE(MoveToTrash((R.Dir / "work/sub/a b%.txt").string(), Error)) << Error;
  EXPECT_EQ(Slurp(Trash / "files/a b%.2.txt"), "two");
  EXPECT_TRUE(fs::exists(Trash / "info/a b%.2.txt.trashinfo"));

  // A link goes as itself, a folder with what is in it.
  ASSERT_TRUE(MoveToTrash((R.Dir / "work/link").string(), Error)) << Error;
  EXPECT_TRUE(fs::is_symlink(Trash / "files/link"));
  ASSERT_TRUE(MoveToTrash((R.Dir / "work/sub/").string(), Error)) << Error;
  EXPECT_EQ(Slurp(Trash / "files/sub/inner"), "three");
  EXPECT_FALSE(fs::exists(R.Dir / "work/sub"));

  // What cannot go says why and leaves everything as it was.
  EXPECT_FALSE(MoveToTrash((R.Dir / "work/missing").string(), Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_FALSE(MoveToTrash((Trash / "files/link").string(), Error));
  EXPECT_TRUE(fs::is_symlink(Trash / "files/link"));
  EXPECT_FALSE(MoveToTrash("", Error));
  size_t Records = 0;
  for (auto& E : fs::directory_iterator(Trash / "info")) Records += E.path().extension() == ".trashinfo";
  EXPECT_EQ(Records, 4u);
}

// The trash of another file system, tried on a scratch folder taken as the
// top of one: the administrator's sticky ".Trash" gives the user a folder
// in it; otherwise ".Trash-<uid>" is used, made 0700 when it is not there.
// A planted link, another user's folder or one others may enter is refused
// with its path named, left as it was, and the name stays where it was.
TEST(Trash, AnotherFileSystemsTrashMustBeTheUsersOwn) {
  const std::string Uid = std::to_string(::getuid());
  struct TCase {
    const char* Name;
    std::function<void(const fs::path& Top)> Plant;
    std::string Trash;  // where the name lands, relative to the top; empty: refused
  };
  const auto Mode = [](const fs::path& P) {
    struct stat St {};
    ::lstat(P.c_str(), &St);
    return St.st_mode & 07777;
  };
  const TCase Cases[] = {
      {"nothing there", [](const fs::path&) {}, ".Trash-" + Uid},
      {"the administrator's sticky .Trash",
       [](const fs::path& T) {
         fs::create_directory(T / ".Trash");
         ::chmod((T / ".Trash").c_str(), 01777);
       },
       ".Trash/" + Uid},
      {".Trash without the sticky bit",
       [](const fs::path& T) {
         fs::create_directory(T / ".Trash");
         ::chmod((T / ".Trash").c_str(), 0777);
       },
       ".Trash-" + Uid},
      {"a link planted as .Trash-<uid>",
       [Uid](const fs::path& T) {
         fs::create_directory(T / "elsewhere");
         fs::create_directory_symlink("elsewhere", T / (".Trash-" + Uid));
       },
       ""},
      {"a folder anyone may enter",
       [Uid](const fs::path& T) {
         fs::create_directory(T / (".Trash-" + Uid));
         ::chmod((T / (".Trash-" + Uid)).c_str(), 0777);
       },
       ""},
      {"a read-only trash",
       [Uid](const fs::path& T) {
         fs::create_directory(T / (".Trash-" + Uid));
         ::chmod((T / (".Trash-" + Uid)).c_str(), 0500);
       },
       ""},
      {"a link planted in the shared .Trash",
       [Uid](const fs::path& T) {
         fs::create_directory(T / ".Trash");
         ::chmod((T / ".Trash").c_str(), 01777);
         fs::create_directory(T / "elsewhere");
         fs::create_directory_symlink("../elsewhere", T / ".Trash" / Uid);
       },
       ".Trash-" + Uid},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTrashRig R;
    const fs::path Top = R.Dir / "top";
    fs::create_directories(Top / "work");
    std::ofstream(Top / "work/a.txt") << "one";
    C.Plant(Top);
    std::map<fs::path, unsigned> Before;
    for (auto& E : fs::recursive_directory_iterator(Top)) Before[E.path()] = Mode(E.path());
    String Error;
    const bool Moved = MoveToTopTrash((Top / "work/a.txt").string(), Top.string(), Error);
    if (C.Trash.empty()) {
      EXPECT_FALSE(Moved);
      EXPECT_NE(Error.find((Top / (".Trash-" + Uid)).string()), String::npos) << Error;
      EXPECT_TRUE(fs::exists(Top / "work/a.txt"));
      std::map<fs::path, unsigned> After;
      for (auto& E : fs::recursive_directory_iterator(Top)) After[E.path()] = Mode(E.path());
      EXPECT_EQ(After, Before);
      continue;
    }
    ASSERT_TRUE(Moved) << Error;
    EXPECT_EQ(Slurp(Top / C.Trash / "files/a.txt"), "one");
    EXPECT_NE(Slurp(Top / C.Trash / "info/a.txt.trashinfo").find("\nPath=work/a.txt\n"), std::string::npos);
    EXPECT_EQ(Mode(Top / C.Trash), 0700u);
    if (fs::exists(Top / ".Trash")) EXPECT_EQ(Mode(Top / ".Trash"), Before[Top / ".Trash"]);
    EXPECT_TRUE(!fs::exists(Top / "elsewhere") || fs::is_empty(Top / "elsewhere"));
  }
  // Another user's folder (the test can give one away only as root).
  if (::getuid() == 0) {
    TTrashRig R;
    const fs::path Top = R.Dir / "top";
    fs::create_directories(Top / "work");
    std::ofstream(Top / "work/a.txt") << "one";
    fs::create_directory(Top / ".Trash-0");
    ::chmod((Top / ".Trash-0").c_str(), 0700);
    ASSERT_EQ(::chown((Top / ".Trash-0").c_str(), 65534, 65534), 0);
    String Error;
    EXPECT_FALSE(MoveToTopTrash((Top / "work/a.txt").string(), Top.string(), Error));
    EXPECT_NE(Error.find("not the user's own"), String::npos) << Error;
    EXPECT_TRUE(fs::exists(Top / "work/a.txt"));
  }
}

// A trash folder swapped for a link to another user's folder between its
// check and its use: what is trashed still goes into the folder that was
// checked, never through the link (the hook stands in for the other user,
// who would race the check). Both the user's own top trash and the folder
// in the administrator's shared one.
TEST(Trash, AFolderSwappedAfterItsCheckIsNotFollowed) {
  const std::string Uid = std::to_string(::getuid());
  for (const bool Shared : {false, true}) {
    SCOPED_TRACE(Shared ? "the shared .Trash" : "the top's own trash");
    TTrashRig R;
    const fs::path Top = R.Dir / "top";
    fs::create_directories(Top / "work");
    std::ofstream(Top / "work/a.txt") << "one";
    if (Shared) {
      fs::create_directory(Top / ".Trash");
      ::chmod((Top / ".Trash").c_str(), 01777);
    }
    // The other user's catch, ready with the entries a trash has.
    const fs::path Catch = R.Dir / "catch";
    fs::create_directories(Catch / "files");
    fs::create_directories(Catch / "info");
    const fs::path Trash = Shared ? Top / ".Trash" / Uid : Top / (".Trash-" + Uid);
    fs::create_directory(Trash);
    ::chmod(Trash.c_str(), 0700);
    int Swaps = 0;
    SetTrashCheckedHook([&](const String& Folder) {
      if (fs::path(Folder) != Trash) return;
      fs::rename(Trash, R.Dir / "checked");
      fs::create_directory_symlink(Catch, Trash);
      ++Swaps;
    });
    String Error;
    const bool Moved = MoveToTopTrash((Top / "work/a.txt").string(), Top.string(), Error);
    SetTrashCheckedHook(nullptr);
    EXPECT_EQ(Swaps, 1);
    EXPECT_TRUE(fs::is_empty(Catch / "files"));
    EXPECT_TRUE(fs::is_empty(Catch / "info"));
    ASSERT_TRUE(Moved) << Error;
    EXPECT_EQ(Slurp(R.Dir / "checked/files/a.txt"), "one");
    EXPECT_TRUE(fs::exists(R.Dir / "checked/info/a.txt.trashinfo"));
  }
}

// The data home counts only when it is an absolute path; unset, empty or
// relative, the trash is the one under the home folder.
TEST(Trash, HomeTrashFolderNeedsAnAbsoluteDataHome) {
  TTrashRig R;
  std::optional<std::string> SavedHome;
  if (const char* v = std::getenv("HOME")) SavedHome = v;
  setenv("HOME", "/home/someone", 1);
  const struct {
    const char* DataHome;  // nullptr: unset
    const char* Trash;
  } Cases[] = {
      {"/data/home", "/data/home/Trash"},
      {"relative/data", "/home/someone/.local/share/Trash"},
      {"", "/home/someone/.local/share/Trash"},
      {nullptr, "/home/someone/.local/share/Trash"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.DataHome ? C.DataHome : "unset");
    if (C.DataHome) setenv("XDG_DATA_HOME", C.DataHome, 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(HomeTrashFolder(), C.Trash);
  }
  if (SavedHome) setenv("HOME", SavedHome->c_str(), 1);
  else unsetenv("HOME");
}
