// The one way files are replaced: permissions and links kept, a failed or
// abandoned write leaves the old file byte for byte and nothing beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/file_kit.h"
#include "platform/atomicfile.h"

namespace fs = std::filesystem;

namespace {

std::string Text(const std::string& Name) {
  const filekit::Bytes b = filekit::LoadFile(Name);
  return std::string(b.begin(), b.end());
}

void Put(const std::string& Name, const std::string& S) { filekit::SaveFile(Name, filekit::Bytes(S.begin(), S.end())); }

void WriteText(TStream* S, const std::string& Text) { S->WriteBuffer(Text.data(), Int64(Text.size())); }

mode_t ModeOf(const std::string& Name) {
  struct stat st {};
  ::stat(Name.c_str(), &st);
  return st.st_mode & 07777;
}

using filekit::FileSizeLimit;

TEST(AtomicFile, ReplacesKeepingPermissionsAndFollowingLinks) {
  filekit::TempDir dir("lkatomic_");
  const std::string file = dir / "a.txt";
  Put(file, "old");
  ::chmod(file.c_str(), 0640);
  WriteFileAtomically(file, [](TStream* S) { WriteText(S, "new"); });
  EXPECT_EQ(Text(file), "new");
  EXPECT_EQ(ModeOf(file), 0640u);

  // A link stays a link; the file it points to gets the content.
  const std::string link = dir / "link.txt";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  WriteFileAtomically(link, [](TStream* S) { WriteText(S, "through the link"); });
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Text(file), "through the link");
  EXPECT_EQ(ModeOf(file), 0640u);

  // A dangling link, and a chain of links ending in one, stay links: the
  // file they point to is made. A loop of links is refused.
  const std::string made = dir / "made.txt";
  ASSERT_EQ(::symlink("made.txt", (dir / "dangling.txt").c_str()), 0);
  ASSERT_EQ(::symlink("dangling.txt", (dir / "chain.txt").c_str()), 0);
  WriteFileAtomically(dir / "chain.txt", [](TStream* S) { WriteText(S, "made"); });
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "chain.txt"));
  EXPECT_EQ(Text(made), "made");
  ASSERT_EQ(::symlink("loop2", (dir / "loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", (dir / "loop2").c_str()), 0);
  EXPECT_THROW(WriteFileAtomically(dir / "loop1", [](TStream* S) { WriteText(S, "x"); }), EFCreateError);
  EXPECT_TRUE(fs::is_symlink(dir / "loop1"));
  for (const char* name : {"dangling.txt", "chain.txt", "made.txt", "loop1", "loop2"}) fs::remove(dir / name);

  // A new file gets the usual permissions of new files, not the new file's 0600.
  const mode_t mask = ::umask(022);
  WriteFileAtomically(dir / "fresh.txt", [](TStream* S) { WriteText(S, "x"); });
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "fresh.txt"), 0644u);
  EXPECT_EQ(dir.Files(), 3u);
}

// In a sticky folder anyone may write to (as /tmp), a link another user
// planted is not followed: neither to a file of the saver's, nor to a file
// it would create, nor through a folder link on the way. Links of the saver
// and of the folder's owner are followed there, and any link elsewhere.
// Changing a link's owner needs root; elsewhere the test is skipped.
TEST(AtomicFile, LinksPlantedByAnotherUserInASharedStickyFolderAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
  filekit::TempDir dir("lkatomic_");
  const std::string shared = dir / "shared", mine = dir / "mine.txt";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const uid_t folderOwner = 4242, stranger = 4343;
  ASSERT_EQ(::chown(shared.c_str(), folderOwner, folderOwner), 0);
  Put(mine, "mine");
  const auto plant = [&](const std::string& Name, const std::string& To, uid_t Owner) {
    ASSERT_EQ(::symlink(To.c_str(), (shared + "/" + Name).c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/" + Name).c_str(), Owner, Owner), 0);
  };
  plant("out.png", mine, stranger);
  plant("dangling.png", dir / "created.txt", stranger);
  plant("chain.png", "out.png", ::geteuid());  // the saver's own link to the stranger's
  plant("sub", dir.path.string(), stranger);
  for (const std::string name : {"out.png", "dangling.png", "chain.png", "sub/mine.txt"}) {
    SCOPED_TRACE(name);
    try {
      WriteFileAtomically(shared + "/" + name, [](TStream* S) { WriteText(S, "planted"); });
      ADD_FAILURE() << "followed";
    } catch (const EFCreateError& e) {
      EXPECT_NE(std::string(e.what()).find("belongs to another user"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Text(mine), "mine");
  EXPECT_FALSE(fs::exists(dir / "created.txt"));
  EXPECT_TRUE(fs::is_symlink(shared + "/out.png"));

  // The saver's own link and the folder owner's are followed, and stay links.
  plant("own.png", mine, ::geteuid());
  plant("owners.png", mine, folderOwner);
  for (const char* name : {"own.png", "owners.png"}) {
    WriteFileAtomically(shared + "/" + name, [&](TStream* S) { WriteText(S, name); });
    EXPECT_EQ(Text(mine), name);
    EXPECT_TRUE(fs::is_symlink(shared + "/" + name));
  }
  // Without the sticky bit the folder's links are its writers' business.
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  WriteFileAtomically(shared + "/out.png", [](TStream* S) { WriteText(S, "not sticky"); });
  EXPECT_EQ(Text(mine), "not sticky");
}

// Every way a write can fail leaves the old file as it was and no new file
// beside it: a write past the file-size limit (as on a full disk), a writer
// that raises, an object dropped without Commit.
TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNothingBeside) {
  filekit::TempDir dir("lkatomic_");
  const std::string file = dir / "a.bin";
  const std::string old(300, 'o');
  const std::string big(64 * 1024, 'n');
  struct Case {
    const char* Name;
    std::function<void()> Run;
    bool Raises;
  };
  const Case cases[] = {
      {"file-size limit, WriteBuffer",
       [&] {
         FileSizeLimit limit(4096);
         WriteFileAtomically(file, [&](TStream* S) { WriteText(S, big); });
       },
       true},
      {"file-size limit, unchecked Write",
       [&] {
         FileSizeLimit limit(4096);
         TAtomicFile f(file);
         f.Stream()->Write(big.data(), Integer(big.size()));  // the short count is not looked at
         EXPECT_TRUE(f.WriteFailed());
         f.Commit();
       },
       true},
      {"writer raises",
       [&] {
         WriteFileAtomically(file, [&](TStream* S) {
           WriteText(S, big);
           throw EWriteError("stop");
         });
       },
       true},
      {"no commit",
       [&] {
         TAtomicFile f(file);
         WriteText(f.Stream(), big);
       },
       false},
  };
  for (const Case& c : cases) {
    Put(file, old);
    bool raised = false;
    try {
      c.Run();
    } catch (const EStreamError&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.Raises) << c.Name;
    EXPECT_EQ(Text(file), old) << c.Name;
    EXPECT_EQ(dir.Files(), 1u) << c.Name;
  }
}

// A file of several write-back steps, written in odd pieces, its start and a
// stretch already on its way to the disk written again, and a hole left
// before its last piece, replaces the old one byte for byte.
TEST(AtomicFile, ALargeFileWrittenOutOfOrderLandsWhole) {
  filekit::TempDir dir("lkatomic_");
  const std::string file = dir / "big.bin";
  Put(file, "old");
  std::string want(13 * 1024 * 1024 + 77, '\0');
  for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>((i * 2654435761u) >> 13);
  const size_t hole = want.size() - 4096 - 100;
  std::fill(want.begin() + Int64(hole), want.end() - 100, '\0');
  WriteFileAtomically(file, [&](TStream* S) {
    for (size_t at = 0; at < hole; at += 100003) S->WriteBuffer(want.data() + at, Int64(std::min<size_t>(100003, hole - at)));
    S->Seek(0, soBeginning);
    S->WriteBuffer(want.data(), 16);
    S->Seek(5 * 1024 * 1024, soBeginning);
    S->WriteBuffer(want.data() + 5 * 1024 * 1024, 70000);
    S->Seek(Int64(want.size()) - 100, soBeginning);
    S->WriteBuffer(want.data() + want.size() - 100, 100);
  });
  EXPECT_TRUE(Text(file) == want);
  EXPECT_EQ(dir.Files(), 1u);
}

TEST(AtomicFile, RefusesWhatItMustNotReplace) {
  filekit::TempDir dir("lkatomic_");
  const std::string locked = dir / "locked.txt", pipe = dir / "pipe";
  Put(locked, "old");
  ::chmod(locked.c_str(), 0444);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {locked, pipe, dir / "", std::string()})
    EXPECT_THROW(TAtomicFile f(name), EFCreateError) << name;
  // The user hears what the pipe is, not the system's "Invalid argument",
  // and so does a write road that opens the file in place.
  try {
    TAtomicFile f(pipe);
  } catch (const EFCreateError& e) {
    EXPECT_EQ(String(e.what()), "Cannot create file \"" + pipe + "\". It is a named pipe, not a file.");
  }
  for (Word mode : {Word(fmCreate), Word(fmOpenReadWrite), Word(fmOpenRead)}) {
    try {
      TFileStream f(pipe, mode);
      ADD_FAILURE() << "a pipe opened as a file";
    } catch (const EStreamError& e) {
      EXPECT_NE(String(e.what()).find("\". It is a named pipe, not a file."), String::npos) << e.what();
    }
  }
  EXPECT_EQ(Text(locked), "old");
  EXPECT_EQ(dir.Files(), 2u);
  // A new file left by a killed writer (nobody holds its lock) is cleared away.
  const std::string fresh = dir / "fresh.txt";
  Put(fresh + ".~999999-0", "left over");
  WriteFileAtomically(fresh, [](TStream* S) { WriteText(S, "new"); });
  EXPECT_EQ(dir.Files(), 3u);
}

// The notes a save leaves for the sweep of killed saves go to a folder of
// this test's own while it runs.
std::string gNoteFolder;
String NoteFolder() { return gNoteFolder; }

TEST(AtomicFile, ACommitSaysWhatBecameOfTheFileAndLeavesNoNoteBehind) {
  filekit::TempDir dir("lkatomic_"), notes("lkatomicnotes_");
  gNoteFolder = notes.path.string();
  SetAtomicNoteFolder(&NoteFolder);
  struct Restore {
    ~Restore() { SetAtomicNoteFolder(nullptr); }
  } restore;
  const std::string file = dir / "a.txt";

  // Saved: the note goes, the handle is closed once (a descriptor opened
  // since keeps working) and nothing else is left open, and an errno left
  // over from earlier calls is not taken for a failure.
  const auto openDescriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  const auto openBefore = openDescriptors();
  {
    auto f = std::make_unique<TAtomicFile>(file);
    WriteText(f->Stream(), "new");
    EXPECT_EQ(notes.Files(), 1u);
    errno = EIO;
    f->Commit();
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    f.reset();
    EXPECT_NE(::fcntl(other, F_GETFD), -1) << "a descriptor closed twice";
    ::close(other);
  }
  EXPECT_EQ(openDescriptors(), openBefore);
  EXPECT_EQ(Text(file), "new");
  EXPECT_EQ(notes.Files(), 0u);

  // The name became a folder while the file was written: the rename fails,
  // and the commit says so and leaves only the folder.
  const std::string gone = dir / "b.txt";
  {
    TAtomicFile f(gone);
    WriteText(f.Stream(), "lost");
    fs::create_directory(gone);
    Put(gone + "/inside", "x");
    EXPECT_THROW(f.Commit(), EFCreateError);
  }
  EXPECT_TRUE(fs::is_directory(gone));
  EXPECT_EQ(dir.Files(), 2u);
  EXPECT_EQ(notes.Files(), 0u);
}

}  // namespace
