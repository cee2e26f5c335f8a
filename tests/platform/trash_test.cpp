// The desktop's trash: names go into its files folder with a record that
// says where they came from, as file managers expect to find them.
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    char tmpl[] = "/tmp/lk-trash-XXXXXX";
    Dir = ::mkdtemp(tmpl);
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
