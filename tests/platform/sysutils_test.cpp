/*
 * Tests the platform layer's file, text, memory and date helpers against real files and fixed
 * tables. Filesystem tests make a TempDir, a fresh scratch folder that is deleted with all its
 * contents when the test ends, and create their inputs through Touch. Dates are TDateTime serial
 * days, where day 0 is 1899-12-30 and the fraction is the time of day. Some tests change
 * process-wide state (TMPDIR, LC_NUMERIC, the Now clock) and put it back before they return, so
 * later tests see the usual environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sysutils.h"
#include "common/scratch_kit.h"

namespace {

// path_ always ends in "/", so a test joins a file name to it with a plain +.
class TempDir {
 public:
  TempDir() {
    path_ = scratchkit::NewFolder("pcore-sysutils-");
    path_ += "/";
  }
  // Runs rm -rf on the quoted path, which also removes the subfolders, links and read-only files
  // that tests leave behind.
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& Path() const { return path_; }
  // The temporary ofstream closes at the end of the statement, so the file is complete before its
  // path is returned; the default text makes a one-byte file.
  std::string Touch(const std::string& name, const std::string& text = "x") const {
    std::ofstream(path_ + name) << text;
    return path_ + name;
  }

 private:
  std::string path_;
};

TEST(PathTest, ExtractAndChangeParts) {
  // Rows cover edge cases: a dot in a folder name is no extension ("/a.b/file"), only the last dot
  // counts ("archive.tar.gz"), and a name ending in "/" has an empty file name, so ChangeFileExt
  // only appends.
  struct Case {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
    const char* changed;  // ChangeFileExt(name, ".tif")
  } cases[] = {
      {"/home/u/pic.crw", "/home/u/", "/home/u", "pic.crw", ".crw", "/home/u/pic.tif"},
      {"pic", "", "", "pic", "", "pic.tif"},
      {"/a.b/file", "/a.b/", "/a.b", "file", "", "/a.b/file.tif"},
      {"archive.tar.gz", "", "", "archive.tar.gz", ".gz", "archive.tar.tif"},
      {"/root.txt", "/", "/", "root.txt", ".txt", "/root.tif"},
      {"dir/", "dir/", "dir", "", "", "dir/.tif"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ChangeFileExt(c.name, ".tif"), c.changed) << c.name;
  }
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp/"), "/tmp");
  // The root delimiter is kept, because removing it would leave an empty path.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  // ".." and "." are folded out of the text; the next check shows that a relative name is first
  // joined to the working directory.
  EXPECT_EQ(ExpandFileName("/a/b/../c/./d"), "/a/c/d");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(ExpandFileName("x/../y.txt"), std::string(cwd) + "/y.txt");
}

TEST(FileTest, ExistsCreateDeleteRename) {
  TempDir d;
  std::string f = d.Touch("one.txt", "12345");
  EXPECT_TRUE(FileExists(f));
  EXPECT_FALSE(FileExists(d.Path()));  // a folder is no file
  EXPECT_TRUE(DirectoryExists(d.Path()));
  EXPECT_FALSE(DirectoryExists(f));
  // Size is the byte count, 5 for "12345"; a missing file gives -1 rather than 0.
  EXPECT_EQ(FileSizeOf(f), 5);
  EXPECT_EQ(FileSizeOf(d.Path() + "none"), -1);

  // Creates every missing level and accepts a trailing slash; an existing folder counts as
  // success, while a file in the way or an empty name fails.
  EXPECT_TRUE(ForceDirectories(d.Path() + "a/b/c/"));
  EXPECT_TRUE(DirectoryExists(d.Path() + "a/b/c"));
  EXPECT_TRUE(ForceDirectories(d.Path() + "a/b"));  // already there
  EXPECT_FALSE(ForceDirectories(f + "/sub"));        // under a file
  EXPECT_FALSE(ForceDirectories(""));

  std::string g = d.Touch("two.txt", "2");
  EXPECT_FALSE(RenameFile(f, g));  // never over an existing file
  EXPECT_EQ(FileSizeOf(g), 1);
  EXPECT_TRUE(RenameFile(f, d.Path() + "three.txt"));
  EXPECT_FALSE(FileExists(f));
  // Moves three.txt over the existing g, so g now holds the 5 bytes first written to one.txt.
  EXPECT_TRUE(ReplaceFile(d.Path() + "three.txt", g));  // the save-over step
  EXPECT_EQ(FileSizeOf(g), 5);
  EXPECT_TRUE(DeleteFile(g));
  EXPECT_FALSE(DeleteFile(g));

  // age is in days, so 1.0 / 24 allows the modification time to be up to one hour from Now.
  TDateTime age = 0;
  std::string h = d.Touch("h.txt");
  ASSERT_TRUE(FileAge(h, age));
  EXPECT_NEAR(age, Now(), 1.0 / 24);
  EXPECT_FALSE(FileAge(d.Path() + "none", age));
}

TEST(FileTest, Attributes) {
  TempDir d;
  std::string f = d.Touch("f.txt");
  std::string h = d.Touch(".hidden");
  // A plain file reports faArchive, a leading dot adds faHidden, and a file with no write bits
  // adds faReadOnly.
  EXPECT_EQ(FileGetAttr(f), faArchive);
  EXPECT_EQ(FileGetAttr(h), faArchive | faHidden);
  EXPECT_EQ(FileGetAttr(d.Path()) & faDirectory, faDirectory);
  // 0444 clears every write bit.
  chmod(f.c_str(), 0444);
  EXPECT_EQ(FileGetAttr(f), faArchive | faReadOnly);
  ASSERT_EQ(symlink(f.c_str(), (d.Path() + "link").c_str()), 0);
  EXPECT_EQ(FileGetAttr(d.Path() + "link") & faSymLink, faSymLink);
  // A missing path gives -1, not an empty attribute set.
  EXPECT_EQ(FileGetAttr(d.Path() + "none"), -1);
}

// Case is ignored, "?" takes exactly one character, and "*" takes any run, even an empty one. The
// whole name must be covered ("abcd" fails "a*c"), "*.*" still matches a name with no dot, and an
// empty mask matches nothing.
TEST(FindTest, MasksAreCaseInsensitive) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"IMG_0001.CR2", "*.cr2", true}, {"img.crw", "*.CRW", true}, {"img.crw", "*.cr?", true},
      {"img.cr", "*.cr?", false},      {"readme", "*.*", true},    {"a.b.c", "*.c", true},
      {"abc", "a*c", true},            {"abcd", "a*c", false},     {"aXbXc", "a*b*c", true},
      {"", "*", true},                 {"x", "", false},           {"photo.nef", "p?oto.*", true},
  };
  for (auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(FindTest, ListsMatchingEntriesInNameOrder) {
  TempDir d;
  d.Touch("b.CRW", "bb");
  d.Touch("a.crw", "a");
  d.Touch("C.crw");
  d.Touch("x.txt");
  d.Touch(".hidden.crw");
  ASSERT_TRUE(CreateDir(d.Path() + "folder.crw"));

  // FindFirst returns 0 and fills sr on the first match, and FindNext returns 0 for each further
  // match. FindClose is called only after a successful FindFirst.
  auto list = [&](const std::string& mask, Integer attr) {
    std::vector<std::string> names;
    TSearchRec sr;
    if (FindFirst(d.Path() + mask, attr, sr) == 0) {
      do names.push_back(sr.Name);
      while (FindNext(sr) == 0);
      FindClose(sr);
    }
    return names;
  };
  // With faArchive the hidden file and the folder are left out. Order ignores case, so b.CRW comes
  // before C.crw; with faAnyFile the leading '.' sorts first.
  EXPECT_EQ(list("*.crw", faArchive), (std::vector<std::string>{"a.crw", "b.CRW", "C.crw"}));
  EXPECT_EQ(list("*.crw", faAnyFile),
            (std::vector<std::string>{".hidden.crw", "a.crw", "b.CRW", "C.crw", "folder.crw"}));
  EXPECT_EQ(list("*.jpg", faAnyFile), std::vector<std::string>{});

  TSearchRec sr;
  // The exact name "b.crw" finds "b.CRW" because matching ignores case; Size 2 comes from "bb".
  ASSERT_EQ(FindFirst(d.Path() + "b.crw", faArchive, sr), 0);
  EXPECT_EQ(sr.Size, 2);
  EXPECT_EQ(sr.Attr, faArchive);
  // Over 40000 days rules out a zero or unset timestamp.
  EXPECT_GT(sr.TimeStamp, 40000);
  EXPECT_NE(FindNext(sr), 0);
  EXPECT_NE(FindFirst(d.Path() + "missing/*", faAnyFile, sr), 0);
}

TEST(TempTest, FolderAndExclusiveCreation) {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  TempDir d;
  // The trailing slash is cut off to show that GetTempFolder adds it back.
  setenv("TMPDIR", d.Path().substr(0, d.Path().size() - 1).c_str(), 1);
  EXPECT_EQ(GetTempFolder(), d.Path());
  setenv("TMPDIR", "/no/such/folder", 1);
  // A TMPDIR that names no existing folder falls back to "/tmp/".
  EXPECT_EQ(GetTempFolder(), "/tmp/");
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");

  std::string name = d.Path() + "IMG-0A1B2C3D.tmp";
  // Returns 0 on success or an errno code otherwise; the new file is empty and readable and
  // writable only by its owner.
  EXPECT_EQ(CreateFileExclusive(name), 0);
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(CreateFileExclusive(name), EEXIST);
  // A dangling symbolic link is taken too: never follow it to create a file.
  ASSERT_EQ(symlink((d.Path() + "target").c_str(), (d.Path() + "lnk.tmp").c_str()), 0);
  EXPECT_EQ(CreateFileExclusive(d.Path() + "lnk.tmp"), EEXIST);
  EXPECT_FALSE(FileExists(d.Path() + "target"));
  // A missing parent folder gives ENOENT.
  EXPECT_EQ(CreateFileExclusive(d.Path() + "no/dir.tmp"), ENOENT);
}

// The MemAvailable line's kB value is multiplied by 1024. A missing line, a non-number or a
// missing file gives -1.
TEST(MemoryTest, AvailableMemoryFromMemInfo) {
  TempDir d;
  std::string big = d.Touch("big", "MemTotal:       67108864 kB\nMemFree:  100 kB\nMemAvailable:   33554432 kB\n");
  std::string small = d.Touch("small", "MemAvailable: 1024 kB\n");
  std::string none = d.Touch("none", "MemTotal: 1 kB\n");
  std::string junk = d.Touch("junk", "MemAvailable: lots kB\n");
  EXPECT_EQ(GetAvailablePhysicalMemory(big), Int64{33554432} * 1024);
  // 33554432 kB is 34359738368 bytes, above INT32_MAX, so the 32-bit form clamps; 1024 kB gives
  // 1048576.
  EXPECT_EQ(GetAvailablePhysicalMemory32(big), INT32_MAX);
  EXPECT_EQ(GetAvailablePhysicalMemory32(small), 1024 * 1024);
  EXPECT_EQ(GetAvailablePhysicalMemory(none), -1);
  EXPECT_EQ(GetAvailablePhysicalMemory(junk), -1);
  EXPECT_EQ(GetAvailablePhysicalMemory(d.Path() + "missing"), -1);
  // The no-argument form reads the running system and must report some memory.
  EXPECT_GT(GetAvailablePhysicalMemory(), 0);
}

TEST(NumberTextTest, Integers) {
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(Int64{1} << 40), "1099511627776");
  // The width is a minimum that is padded with zeros. Negative values print every digit of their
  // type, 8 for Integer and 16 for Int64, whatever width is asked.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");  // two's complement of a 32-bit value
  EXPECT_EQ(IntToHex(Int64{-2}, 1), "FFFFFFFFFFFFFFFE");
  EXPECT_EQ(IntToHex(Byte{0xAB}, 0), "AB");
  EXPECT_EQ(IntToHex(0xDEADu, 8), "0000DEAD");

  // Leading blanks, a sign and a "$" or "0x" hex prefix are accepted across the full Integer
  // range. Trailing blanks, one past INT32_MAX, decimals, a bare sign or prefix and doubled signs
  // are refused.
  struct Case {
    const char* text;
    bool ok;
    Integer value;
  } cases[] = {
      {"0", true, 0},          {"  -17", true, -17},      {"+5", true, 5},
      {"$ff", true, 255},      {"0x10", true, 16},        {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"", false, 0},
      {"12 ", false, 0},       {"1.5", false, 0},         {"abc", false, 0},
      {"-", false, 0},         {"$", false, 0},           {"--1", false, 0},
  };
  for (auto& c : cases) {
    Integer v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    // v is checked only on success, because the test does not fix what a failed parse leaves in
    // it.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
  }
  try {
    StrToInt("x1");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message quotes the rejected text.
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(NumberTextTest, FloatsIgnoreTheLocale) {
  // Qt sets the user's locale at start-up; a comma locale must not leak in.
  const char* had = std::setlocale(LC_NUMERIC, nullptr);
  // The text is copied because the next setlocale call may overwrite the string it returned. If
  // de_DE is not installed, setlocale fails and the old locale stays.
  std::string saved = had ? had : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

  // At most 15 significant digits are printed in the shortest form, with a dot, and an exponent
  // has an uppercase E, no plus sign and no zero padding. 123456789012345 (15 digits) prints
  // plainly, the 16-digit value switches to exponent form rounded to 15 digits, and -0.0 prints
  // "0".
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},       {1.5, "1.5"},          {-2.25, "-2.25"},  {100, "100"},
      {1e20, "1E20"},     {1.5e-5, "1.5E-5"},    {0.0001, "0.0001"}, {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},   {1234567890123456.0, "1.23456789012346E15"},
      {-0.0, "0"},        {2.2, "2.2"},
  };
  for (auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
  EXPECT_EQ(FloatToStr(std::nan("")), "NAN");
  EXPECT_EQ(FloatToStr(-INFINITY), "-INF");

  // Surrounding blanks, a sign, a missing integer part and an exponent are accepted. A comma (even
  // under de_DE), words like inf, trailing text, a lone exponent and doubled signs are refused.
  struct Parse {
    const char* text;
    bool ok;
    double value;
  } parses[] = {
      {"1.5", true, 1.5},  {" -2.5e3 ", true, -2500}, {"+.5", true, 0.5}, {"7", true, 7},
      {"1,5", false, 0},   {"inf", false, 0},         {"nan", false, 0},  {"", false, 0},
      {"1.5x", false, 0},  {"e5", false, 0},          {"+-1", false, 0},  {"1E-5", true, 1e-5},
  };
  for (auto& p : parses) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(p.text, v), p.ok) << p.text;
    if (p.ok) {
      EXPECT_DOUBLE_EQ(v, p.value) << p.text;
    }
  }
  // Every printed value reads back exactly enough.
  for (auto& c : cases) EXPECT_NEAR(StrToFloat(FloatToStr(c.value)), c.value, std::fabs(c.value) * 1e-14);
  EXPECT_THROW(StrToFloat("abc"), EConvertError);
  // The default comes back for the comma form as well.
  EXPECT_EQ(StrToFloatDef("1,5", 9.0), 9.0);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StringTest, AsciiHelpers) {
  // Only ASCII letters change case; the é bytes pass through untouched.
  EXPECT_EQ(UpperCase("abcXYZ-é"), "ABCXYZ-é");
  EXPECT_EQ(LowerCase("ABCxyz"), "abcxyz");
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_TRUE(SameText("Camera RAW", "CAMERA raw"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  // CompareStr is case-sensitive: 'A' (65) sorts before 'a' (97).
  EXPECT_LT(CompareStr("ABC", "abc"), 0);
}

// Day 1 is 1899-12-31, so 1900-01-01 is 2. 2000-02-29 is 36526 + 31 + 28, and the calendar runs
// from 0001-01-01 to 9999-12-31.
TEST(DateTimeTest, EncodeDecode) {
  struct Case {
    Word y, m, d;
    double value;
  } cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {2000, 2, 29, 36585},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
  };
  // A time of 0.75 is added so that DecodeDate must drop the fraction; rounding would move to the
  // next day.
  for (auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
    Word y, m, d;
    // Before day 0 the time of day is written as a negative fraction.
    DecodeDate(c.value + (c.value >= 0 ? 0.75 : -0.75), y, m, d);
    EXPECT_EQ((std::vector<Word>{y, m, d}), (std::vector<Word>{c.y, c.m, c.d})) << c.value;
  }
  // Feb 29 of the non-leap 2001, month 13, year 0, April 31 and year 10000 all throw the same
  // message.
  for (auto bad : {std::vector<Word>{2001, 2, 29}, {2000, 13, 1}, {0, 1, 1}, {2000, 4, 31}, {10000, 1, 1}}) {
    try {
      EncodeDate(bad[0], bad[1], bad[2]);
      ADD_FAILURE() << bad[0] << "-" << bad[1] << "-" << bad[2];
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
  }
  // Time is the fraction of a day, so 6 hours is 0.25; hour 24 and millisecond 1000 are out of
  // range.
  EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 0, 0, 1000), EConvertError);

  Word h, mi, s, ms, y, mo, d;
  // The whole day 36526 is ignored; only the fraction is decoded.
  DecodeTime(36526 + EncodeTime(13, 45, 30, 250), h, mi, s, ms);
  EXPECT_EQ((std::vector<Word>{h, mi, s, ms}), (std::vector<Word>{13, 45, 30, 250}));
  // Before 1899-12-30 the fraction still counts forward from midnight.
  DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ(h, 6);
  // A value a hair below midnight rounds to the next day, not to 24:00.
  DecodeDate(36526.99999999999, y, mo, d);
  DecodeTime(36526.99999999999, h, mi, s, ms);
  EXPECT_EQ((std::vector<Word>{y, mo, d, h, mi, s, ms}), (std::vector<Word>{2000, 1, 2, 0, 0, 0, 0}));
  // Values outside the calendar give zeros, never garbage.
  // Midday of the day before 0001-01-01 and of the day after 9999-12-31 too.
  for (double v : {std::nan(""), 1e300, -1e7, static_cast<double>(INFINITY), -693594.5, 2958466.5}) {
    DecodeDate(v, y, mo, d);
    DecodeTime(v, h, mi, s, ms);
    EXPECT_EQ((std::vector<Word>{y, mo, d, h, mi, s, ms}), (std::vector<Word>(7, 0))) << v;
  }
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 10)), 5);  // a Thursday
  EXPECT_EQ(DayOfWeek(0), 7);                         // 1899-12-30 was a Saturday
  // The days around it, before it too (1 is Sunday).
  const struct {
    Word d;
    Integer weekday;
  } around[] = {{23, 7}, {24, 1}, {29, 6}, {31, 1}};
  // 1 is Sunday and 7 is Saturday. Dec 23 is 7 days before day 0 and so is also a Saturday, which
  // shows that negative serials wrap correctly.
  for (const auto& c : around) EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, c.d)), c.weekday) << c.d;
}

TEST(DateTimeTest, FixedDateAndTimeText) {
  TDateTime v = EncodeDate(2007, 3, 4) + EncodeTime(9, 5, 7, 999);
  EXPECT_EQ(DateToStr(v), "2007-03-04");
  // Milliseconds are cut off, not rounded: 07.999 prints as 07.
  EXPECT_EQ(TimeToStr(v), "09:05:07");
  EXPECT_EQ(DateTimeToStr(v), "2007-03-04 09:05:07");
  // An undecodable value prints as zeros, matching DecodeDate.
  EXPECT_EQ(DateTimeToStr(std::nan("")), "0000-00-00 00:00:00");
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"2007-03-04", true, EncodeDate(2007, 3, 4)}, {" 1999-1-2 ", true, EncodeDate(1999, 1, 2)},
      {"2007-02-30", false, 0}, {"07-03-04", false, 0}, {"2007/03/04", false, 0},
      {"2007-03-04x", false, 0}, {"", false, 0}, {"2007-003-04", false, 0},
  };
  // Only a four-digit year, dashes, a month and day of one or two digits, a real date and
  // surrounding blanks pass.
  for (auto& c : cases) {
    TDateTime d = -5;
    EXPECT_EQ(TryStrToDate(c.text, d), c.ok) << c.text;
    EXPECT_EQ(d, c.ok ? c.value : -5) << c.text;  // untouched on failure
  }
}

TEST(DateTimeTest, NowReadsTheInjectedClock) {
  const TDateTime pinned = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 500);
  // The clock is process-wide; it is reset before the test ends because later tests compare file
  // times with Now.
  SetNowFunction([&] { return pinned; });
  EXPECT_EQ(Now(), pinned);
  EXPECT_EQ(Date(), EncodeDate(2024, 2, 29));
  EXPECT_NEAR(Time(), EncodeTime(23, 59, 58, 500), 1e-9);
  SetNowFunction(nullptr);
  // Back on the system clock: agrees with the local time of time().
  TDateTime expected = UnixToLocalDateTime(static_cast<Int64>(std::time(nullptr)));
  EXPECT_NEAR(Now(), expected, 5.0 / 86400);
  // 1970-01-01 is day 25569 (36526 minus 10957 days), and a local offset of less than a day keeps
  // it strictly between 25568 and 25570.
  EXPECT_EQ(UnixToLocalDateTime(0) > 25568 && UnixToLocalDateTime(0) < 25570, true);
}

}  // namespace
