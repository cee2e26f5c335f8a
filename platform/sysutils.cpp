/*
 * Provides the platform's date and time arithmetic, file and folder access, number and text
 * conversions, and a check for a remote login session, on POSIX calls and the C++ standard
 * library. A TDateTime is a double counting days from 1899-12-30 with the time of day as its
 * fraction; values convert through day counts relative to 1970-01-01 and back. Now can be replaced
 * by a clock function shared under a mutex. Folder listings share one attribute model, AttrOf, and
 * one case-insensitive wildcard matcher, MatchesMask. The remote-session check reads the DISPLAY,
 * SSH and XDG_SESSION_ID variables and login session records kept as key=value files in one
 * folder.
 */
#include "platform/sysutils.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace {

constexpr Int64 kMSecsPerDay = 86400000;
// TDateTime day numbers of 0001-01-01 and of the day after 9999-12-31.
constexpr Int64 kMinDay = -693593;
constexpr Int64 kMaxDayExclusive = 2958466;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
Int64 DaysFromCivil(Int64 y, unsigned m, unsigned d) {
  // Years are counted from March, so February's leap day falls at the end of a year; January and
  // February belong to the year before.
  y -= m <= 2;
  // Rounds toward minus infinity, so years before 0 fall into the right 400-year era.
  const Int64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year; the 153/5 step yields the month lengths 31, 30, 31, 30, 31 in
  // turn. For 1 January, m + 9 is 10 and doy is 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked for 1970-01-01: era 4, doe 135080, 4 * 146097 + 135080 = 719468, and the result is 0.
  return era * 146097 + static_cast<Int64>(doe) - 719468;
}

void CivilFromDays(Int64 z, Int64& y, unsigned& m, unsigned& d) {
  // The inverse of DaysFromCivil: the shift by 719468 turns the count into days from 0000-03-01,
  // and day 0 comes back as 1970, 1, 1.
  z += 719468;
  const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Year of the era from the day of the era, correcting for the leap days every 4, 100 and 400
  // years.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<Int64>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Back from March-based months: mp 10 and 11 are January and February, which then move the year
  // on by one.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// 1970-01-01 is day 25569 of TDateTime.
constexpr Int64 kUnixEpochDay = 25569;

// Splits a value into a day number and milliseconds since midnight, after
// rounding to the millisecond; false when out of range.
bool SplitDateTime(TDateTime v, Int64& day, Int64& ms) {
  // Anything not finite, at or below the day before 0001-01-01, or from 10000-01-01 on is rejected
  // before the multiplication.
  if (!std::isfinite(v) || v <= static_cast<double>(kMinDay - 1) || v >= static_cast<double>(kMaxDayExclusive))
    return false;
  // Rounding to whole milliseconds first means a value a hair under one day, such as
  // 0.999999999999, comes out as day 1 at midnight.
  const Int64 total = std::llround(v * static_cast<double>(kMSecsPerDay));
  day = total / kMSecsPerDay;  // toward zero, as the fraction counts from midnight
  ms = total % kMSecsPerDay;
  // Before day 0 the time counts from midnight too: -1.25 gives day -1 and 21600000 ms, 6:00.
  if (ms < 0) ms = -ms;
  // Rounding may carry a value onto the next day, so the day is checked against the range again.
  return day >= kMinDay && day < kMaxDayExclusive;
}

TDateTime SystemNow() {
  timespec ts{};
  // The realtime clock gives the instant; localtime_r turns its seconds into the local calendar
  // day and time.
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  TDateTime date = static_cast<double>(
      DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) + kUnixEpochDay);
  // A leap second (tm_sec 60) is held at 59 so the time of day never reaches a full day;
  // milliseconds come from the nanoseconds.
  Int64 ms = (local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59)) * Int64{1000} +
             ts.tv_nsec / 1000000;
  return date + static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
}

std::mutex gClockMutex;
// When set, gClock replaces the system clock for Now; the mutex guards only the exchange of the
// function object.
std::function<TDateTime()> gClock;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// --- Dates and times -------------------------------------------------------

TDateTime Now() {
  // The clock is copied under the lock and called outside it, so a clock function may itself call
  // Now or SetNowFunction without deadlocking.
  std::function<TDateTime()> clock;
  {
    std::lock_guard<std::mutex> lock(gClockMutex);
    clock = gClock;
  }
  return clock ? clock() : SystemNow();
}

// Truncation goes toward zero, so for values before day 0 this matches the day SplitDateTime
// reads.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  TDateTime n = Now();
  // The fractional part, negative for values before day 0: -1.25 gives -0.25.
  return n - std::trunc(n);
}

// An empty function restores the system clock.
void SetNowFunction(std::function<TDateTime()> Clock) {
  std::lock_guard<std::mutex> lock(gClockMutex);
  gClock = std::move(Clock);
}

// The Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
bool IsLeapYear(Word Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Value) {
  static const Word kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1) return false;
  // February gets 29 days only in leap years: 2023-02-29 fails, 2024-02-29 succeeds.
  Word last = kDays[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
  if (Day > last) return false;
  // Days from 1970 are shifted by 25569, so 1970-01-01 encodes as 25569.0.
  Value = static_cast<double>(DaysFromCivil(Year, Month, Day) + kUnixEpochDay);
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  TDateTime v;
  if (!TryEncodeDate(Year, Month, Day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Value) {
  if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) return false;
  // A fraction of a day: 12:00:00.000 gives 0.5.
  Value = static_cast<double>((Hour * 3600 + Min * 60 + Sec) * Int64{1000} + MSec) / static_cast<double>(kMSecsPerDay);
  return true;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  TDateTime v;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, v)) throw EConvertError("Invalid argument to time encode");
  return v;
}

void DecodeDate(TDateTime Value, Word& Year, Word& Month, Word& Day) {
  Int64 day, ms;
  // Every output is 0 when the value is out of range, which DateToStr then shows as 0000-00-00.
  Year = Month = Day = 0;
  if (!SplitDateTime(Value, day, ms)) return;
  Int64 y;
  unsigned m, d;
  // The day number goes back to a count from 1970 before the civil conversion.
  CivilFromDays(day - kUnixEpochDay, y, m, d);
  Year = static_cast<Word>(y);
  Month = static_cast<Word>(m);
  Day = static_cast<Word>(d);
}

void DecodeTime(TDateTime Value, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  Int64 day, ms;
  Hour = Min = Sec = MSec = 0;
  if (!SplitDateTime(Value, day, ms)) return;
  // From milliseconds since midnight: 45296789 ms is 12:34:56.789.
  Hour = static_cast<Word>(ms / 3600000);
  Min = static_cast<Word>(ms / 60000 % 60);
  Sec = static_cast<Word>(ms / 1000 % 60);
  MSec = static_cast<Word>(ms % 1000);
}

Integer DayOfWeek(TDateTime Value) {
  Int64 day, ms;
  if (!SplitDateTime(Value, day, ms)) return 0;
  // Day 0 (1899-12-30) was a Saturday.
  Int64 r = (day + 6) % 7;
  // C++ remainders keep the sign of the dividend, so days before -6 are moved into 0..6; the
  // result runs from 1 for Sunday to 7 for Saturday.
  if (r < 0) r += 7;
  return static_cast<Integer>(r) + 1;
}

TDateTime UnixToLocalDateTime(Int64 Seconds) {
  time_t secs = static_cast<time_t>(Seconds);
  tm local{};
  // A time the C library cannot convert to local time gives 0, day 0 at midnight.
  if (localtime_r(&secs, &local) == nullptr) return 0;
  TDateTime date = static_cast<double>(
      DaysFromCivil(local.tm_year + Int64{1900}, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) + kUnixEpochDay);
  Int64 s = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
  // Whole seconds only; the fraction holds no milliseconds.
  return date + static_cast<double>(s) / 86400.0;
}

namespace {
String TwoDigits(unsigned v) {
  // Always two digits, the last two decimal places; values of 100 and up lose their higher digits,
  // which is why DateToStr splits the year into two pairs.
  char b[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
  return b;
}
}  // namespace

String DateToStr(TDateTime Value) {
  Word y, m, d;
  DecodeDate(Value, y, m, d);
  // The year is written as two pairs, so year 987 shows as 0987.
  return TwoDigits(y / 100) + TwoDigits(y % 100) + "-" + TwoDigits(m) + "-" + TwoDigits(d);
}

String TimeToStr(TDateTime Value) {
  Word h, mi, s, ms;
  DecodeTime(Value, h, mi, s, ms);
  // Milliseconds are dropped: 12:34:56.789 prints as 12:34:56.
  return TwoDigits(h) + ":" + TwoDigits(mi) + ":" + TwoDigits(s);
}

String DateTimeToStr(TDateTime Value) { return DateToStr(Value) + " " + TimeToStr(Value); }

bool TryStrToDate(const String& S, TDateTime& Value) {
  // Only the order year-month-day is read, after trimming blanks at both ends.
  String t = Trim(S);
  unsigned parts[3] = {0, 0, 0};
  std::size_t p = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p >= t.size() || t[p] != '-') return false;
      ++p;
    }
    std::size_t start = p;
    // At most five digits per part are read, so no part can overflow before the length check
    // rejects it.
    while (p < t.size() && p - start < 5 && std::isdigit(static_cast<unsigned char>(t[p]))) {
      parts[i] = parts[i] * 10 + static_cast<unsigned>(t[p] - '0');
      ++p;
    }
    const std::size_t len = p - start;
    // The year needs exactly four digits, month and day one or two: 2024-3-5 passes, 24-03-05 and
    // 2024-003-05 fail.
    if (len == 0 || (i == 0 ? len != 4 : len > 2)) return false;
  }
  // Anything after the day, such as a time, makes the whole text fail.
  if (p != t.size()) return false;
  // Range and calendar checks are left to TryEncodeDate, so 2023-02-29 fails there.
  return TryEncodeDate(static_cast<Word>(parts[0]), static_cast<Word>(parts[1]), static_cast<Word>(parts[2]), Value);
}

// --- Files and folders -----------------------------------------------------

bool FileExists(const String& FileName) {
  struct stat st {};
  // stat follows links, so a link to a file counts as an existing file and a link to a folder does
  // not.
  return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const String& Dir) {
  struct stat st {};
  return !Dir.empty() && ::stat(Dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one level only, with mode 0777 before the process umask; fails when the folder exists or
// its parent is missing.
bool CreateDir(const String& Dir) { return !Dir.empty() && ::mkdir(Dir.c_str(), 0777) == 0; }

bool ForceDirectories(const String& Dir) {
  if (Dir.empty()) return false;
  // The trailing slash goes first so ExtractFileDir yields the parent: for a/b/c/ the steps are
  // a/b/c, then a/b, then a.
  String d = ExcludeTrailingPathDelimiter(Dir);
  // An empty or existing path ends the recursion; the answer is then whether the path exactly as
  // given names a folder.
  if (d.empty() || DirectoryExists(d)) return DirectoryExists(Dir);
  String parent = ExtractFileDir(d);
  // Parents are made first; a parent equal to the path itself, as at the root, stops the
  // recursion.
  if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
  // A folder created meanwhile by another process still counts as success.
  return CreateDir(d) || DirectoryExists(d);
}

// unlink removes a file or a link, never a folder.
bool DeleteFile(const String& FileName) { return !FileName.empty() && ::unlink(FileName.c_str()) == 0; }

bool RenameFile(const String& OldName, const String& NewName) {
  if (OldName.empty() || NewName.empty()) return false;
#ifdef SYS_renameat2
  // RENAME_NOREPLACE makes the kernel fail with EEXIST rather than overwrite the target, in one
  // step.
  long r = ::syscall(SYS_renameat2, AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), 1 /* RENAME_NOREPLACE */);
  if (r == 0) return true;
  // Only the errors for an unsupported flag or call fall through to the check-then-rename path;
  // any other error is the answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // File systems without the no-replace rename: check, then rename.
  struct stat st {};
  // lstat, so that even a dangling link at NewName blocks the rename.
  if (::lstat(NewName.c_str(), &st) == 0) return false;
  return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

bool ReplaceFile(const String& Source, const String& Target) {
  // Unlike RenameFile, an existing Target is overwritten.
  return !Source.empty() && !Target.empty() && ::rename(Source.c_str(), Target.c_str()) == 0;
}

String ExtractFilePath(const String& FileName) {
  std::size_t p = FileName.rfind('/');
  // Keeps the trailing delimiter: /a/b.txt gives /a/, and a bare name gives an empty string.
  return p == String::npos ? String() : FileName.substr(0, p + 1);
}

String ExtractFileDir(const String& FileName) {
  std::size_t p = FileName.rfind('/');
  if (p == String::npos) return String();
  // Drops the delimiter except at the root: /a/b.txt gives /a, and /x gives /.
  return p == 0 ? String("/") : FileName.substr(0, p);
}

String ExtractFileName(const String& FileName) {
  std::size_t p = FileName.rfind('/');
  return p == String::npos ? FileName : FileName.substr(p + 1);
}

String ExtractFileExt(const String& FileName) {
  std::size_t dot = FileName.rfind('.');
  std::size_t slash = FileName.rfind('/');
  // A dot before the last slash belongs to a folder name, so /a.b/c has no extension; file.tar.gz
  // gives .gz, dot included.
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String();
  return FileName.substr(dot);
}

String ChangeFileExt(const String& FileName, const String& Extension) {
  std::size_t dot = FileName.rfind('.');
  std::size_t slash = FileName.rfind('/');
  // Without an extension the new one is appended: notes with Extension .txt becomes notes.txt.
  if (dot == String::npos || (slash != String::npos && dot < slash)) return FileName + Extension;
  return FileName.substr(0, dot) + Extension;
}

String IncludeTrailingPathDelimiter(const String& S) {
  return (!S.empty() && S.back() == '/') ? S : S + "/";
}

String ExcludeTrailingPathDelimiter(const String& S) {
  // A lone / stays, so the root never turns into an empty string.
  if (S.size() > 1 && S.back() == '/') return S.substr(0, S.size() - 1);
  return S;
}

String ExpandFileName(const String& FileName) {
  if (FileName.empty()) return String();
  std::error_code ec;
  std::filesystem::path p(FileName);
  if (p.is_relative()) {
    auto cwd = std::filesystem::current_path(ec);
    // Without a readable working folder the name is returned as given, still relative.
    if (ec) return FileName;
    p = cwd / p;
  }
  // lexically_normal resolves . and .. by text alone; links are not followed.
  String r = p.lexically_normal().string();
  // lexically_normal keeps a final "/" of "dir/." as "dir/"; a path that
  // named a folder with a final "/" keeps it, others lose it.
  if (r.size() > 1 && r.back() == '/' && FileName.back() != '/') r.pop_back();
  return r;
}

Int64 FileSizeOf(const String& FileName) {
  struct stat st {};
  // -1 marks a missing or unreadable file; a folder gives its own st_size.
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) return -1;
  return static_cast<Int64>(st.st_size);
}

bool FileAge(const String& FileName, TDateTime& FileDateTime) {
  struct stat st {};
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) return false;
  // The modification time, as local time, to whole seconds.
  FileDateTime = UnixToLocalDateTime(static_cast<Int64>(st.st_mtime));
  return true;
}

namespace {
Integer AttrOf(const String& name, const struct stat& st, bool isLink) {
  Integer a = 0;
  if (S_ISDIR(st.st_mode))
    a |= faDirectory;
  else if (S_ISREG(st.st_mode))
    a |= faArchive;
  else
    a |= faSysFile;  // devices, pipes and sockets
  // Read-only means the owner's write bit is clear, whoever runs the program.
  if ((st.st_mode & S_IWUSR) == 0) a |= faReadOnly;
  String base = ExtractFileName(ExcludeTrailingPathDelimiter(name));
  // A leading dot marks an entry as hidden; . and .. themselves are not hidden.
  if (!base.empty() && base[0] == '.' && base != "." && base != "..") a |= faHidden;
  if (isLink) a |= faSymLink;
  return a;
}
}  // namespace

Integer FileGetAttr(const String& FileName) {
  struct stat st {}, lst {};
  // stat follows links, so the attributes are those of the target, and a dangling link gives -1.
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) return -1;
  // A second lookup on the path itself adds faSymLink for a link.
  bool link = ::lstat(FileName.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  return AttrOf(FileName, st, link);
}

bool MatchesMask(const String& FileName, const String& Mask) {
  // These two masks match every name, even one without a dot.
  if (Mask == "*.*" || Mask == "*") return true;
  // Iterative glob with one backtrack point: linear in practice, no recursion.
  std::size_t n = 0, m = 0, starM = String::npos, starN = 0;
  while (n < FileName.size()) {
    if (m < Mask.size() && Mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < Mask.size() && (Mask[m] == '?' || AsciiLower(Mask[m]) == AsciiLower(FileName[n]))) {
      ++m;
      ++n;
    } else if (starM != String::npos) {
      // For a*c against abbc: the * is seen at m 1, then b fails against c twice, each time moving
      // starN on, until the last c matches.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < Mask.size() && Mask[m] == '*') ++m;
  return m == Mask.size();
}

Integer FindFirst(const String& Path, Integer Attr, TSearchRec& F) {
  F = TSearchRec();
  // Path splits into a folder that keeps its slash, so names can be appended, and a mask.
  String dir = ExtractFilePath(Path);
  String mask = ExtractFileName(Path);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  // errno from opendir, or ENOENT when it left none.
  if (d == nullptr) return errno ? errno : ENOENT;
  // Folders, hidden and system entries are left out unless Attr asks.
  const Integer exclude = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  std::vector<TSearchRec> found;
  while (dirent* e = ::readdir(d)) {
    String name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, mask)) continue;
    String full = dir + name;
    struct stat st {}, lst {};
    // lstat sees the entry itself and stat its target; when the target cannot be reached, the
    // link's own data stands in.
    bool haveLink = ::lstat(full.c_str(), &lst) == 0;
    if (::stat(full.c_str(), &st) != 0) {
      if (!haveLink) continue;
      st = lst;  // a dangling link is listed as what it is
    }
    TSearchRec r;
    r.Name = name;
    r.Attr = AttrOf(full, st, haveLink && S_ISLNK(lst.st_mode));
    // Any one unrequested attribute drops the entry, so a hidden folder needs both faHidden and
    // faDirectory in Attr.
    if ((r.Attr & exclude) != 0) continue;
    // Folders report size 0.
    r.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<Int64>(st.st_size);
    r.TimeStamp = UnixToLocalDateTime(static_cast<Int64>(st.st_mtime));
    found.push_back(std::move(r));
  }
  ::closedir(d);
  // A folder without a match gives ENOENT and leaves F empty.
  if (found.empty()) return ENOENT;
  // readdir order is arbitrary: list by name as the desktop does.
  std::sort(found.begin(), found.end(), [](const TSearchRec& a, const TSearchRec& b) {
    int c = CompareText(a.Name, b.Name);
    // Case-insensitive order with the byte order breaking ties, so Readme and README always come
    // out the same way round.
    return c != 0 ? c < 0 : a.Name < b.Name;
  });
  std::reverse(found.begin(), found.end());  // pop from the back
  // F takes the first name; the rest wait in F.Pending in reverse, so FindNext takes them from the
  // back in name order.
  F = std::move(found.back());
  found.pop_back();
  F.Pending = std::move(found);
  return 0;
}

Integer FindNext(TSearchRec& F) {
  if (F.Pending.empty()) return ENOENT;
  // Pending is moved out first, because F is then overwritten by one of its own elements.
  std::vector<TSearchRec> rest = std::move(F.Pending);
  F = std::move(rest.back());
  rest.pop_back();
  F.Pending = std::move(rest);
  return 0;
}

// The folder was already closed by FindFirst; only the queued entries remain to drop.
void FindClose(TSearchRec& F) { F.Pending.clear(); }

int ListFolderEntries(const String& Folder, const std::vector<String>& Masks, Integer Attr,
                      std::vector<TFolderEntry>& Out) {
  Out.clear();
  // Unlike FindFirst, entries come in readdir order, unsorted, and finding nothing still returns
  // 0.
  DIR* d = ::opendir(Folder.empty() ? "." : Folder.c_str());
  if (d == nullptr) return errno ? errno : ENOENT;
  // Lookups go relative to the open folder's descriptor, so Folder need not end in a slash.
  const int fd = ::dirfd(d);
  const Integer exclude = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    // A leading dot marks a hidden entry: left out before any lookup.
    if (n[0] == '.' && (exclude & faHidden) != 0) continue;
    String name = n;
    // An entry is kept when any mask matches it, so an empty Masks list keeps nothing.
    if (std::none_of(Masks.begin(), Masks.end(), [&](const String& m) { return MatchesMask(name, m); })) continue;
    struct stat st {};
    // d_type, when the file system fills it, marks a link without a further lookup.
    bool link = e->d_type == DT_LNK;
    if (::fstatat(fd, n, &st, 0) != 0) {
      // A dangling link is listed as what it is.
      if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // Only the lookup that does not follow links can describe a dangling link, so its mode
      // decides.
      link = S_ISLNK(st.st_mode);
    } else if (e->d_type == DT_UNKNOWN) {
      struct stat lst {};
      // With DT_UNKNOWN the file system gave no type, so a separate lookup that does not follow
      // links tells whether the entry is one.
      link = ::fstatat(fd, n, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
    }
    const Integer attr = AttrOf(name, st, link);
    if ((attr & exclude) != 0) continue;
    Out.push_back(TFolderEntry{std::move(name), S_ISDIR(st.st_mode) ? 0 : static_cast<Int64>(st.st_size), attr});
  }
  ::closedir(d);
  return 0;
}

// --- Temporary files and memory --------------------------------------------

String GetTempFolder() {
  const char* env = std::getenv("TMPDIR");
  // TMPDIR is used only when set, non-empty and an existing folder; the result always ends in a
  // slash.
  if (env != nullptr && *env != '\0' && DirectoryExists(env)) return IncludeTrailingPathDelimiter(env);
  return "/tmp/";
}

int CreateFileExclusive(const String& FileName) {
  if (FileName.empty()) return ENOENT;
  int fd;
  do {
    // O_EXCL makes creation fail with EEXIST whenever the name exists, even as a dangling link;
    // the new file is empty and readable and writable by its owner only.
    fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  // A call cut short by a signal is retried; any other failure returns errno, and success returns
  // 0 after closing the file again.
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

Int64 GetAvailablePhysicalMemory(const String& MemInfoFile) {
  // The e in the mode opens the file close-on-exec, a glibc extension.
  FILE* f = std::fopen(MemInfoFile.c_str(), "re");
  if (f == nullptr) return -1;
  char line[256];
  Int64 result = -1;
  // /proc/meminfo is short; stop after a bounded number of lines anyway.
  for (int i = 0; i < 4096 && std::fgets(line, sizeof line, f) != nullptr; ++i) {
    // Only the MemAvailable line counts, and the first one found ends the loop whether or not it
    // parses.
    if (std::strncmp(line, "MemAvailable:", 13) != 0) continue;
    const char* p = line + 13;
    while (*p == ' ' || *p == '\t') ++p;
    UInt64 kb = 0;
    // The value is in kB: MemAvailable: 2048000 kB gives 2097152000 bytes.
    auto [end, ec] = std::from_chars(p, line + std::strlen(line), kb);
    // A value that would overflow Int64 once multiplied leaves the result at -1.
    if (ec == std::errc() && end != p && kb <= static_cast<UInt64>(INT64_MAX / 1024)) result = static_cast<Int64>(kb * 1024);
    break;
  }
  std::fclose(f);
  return result;
}

Integer GetAvailablePhysicalMemory32(const String& MemInfoFile) {
  Int64 v = GetAvailablePhysicalMemory(MemInfoFile);
  if (v < 0) return -1;
  // Clamped rather than wrapped: with 8 GB available the result is INT32_MAX.
  return static_cast<Integer>(std::min<Int64>(v, INT32_MAX));
}

// --- Number text -----------------------------------------------------------

String IntToHexU(UInt64 Value, Integer Digits) {
  // 17 bytes hold the 16 hex digits of the largest UInt64.
  char buf[17];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, 16);
  String s(buf, end);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Padding is capped at 64 digits: 255 with Digits 4 gives 00FF, and with Digits 1 it stays FF.
  if (Digits > 0 && static_cast<std::size_t>(Digits) > s.size())
    s.insert(0, std::min<std::size_t>(static_cast<std::size_t>(Digits), 64) - s.size(), '0');
  return s;
}

bool TryStrToInt64(const String& S, Int64& Value) {
  std::size_t p = 0, n = S.size();
  while (p < n && IsBlank(S[p])) ++p;
  bool neg = false;
  // The sign is taken here because from_chars accepts none for an unsigned type, so -+5 fails.
  if (p < n && (S[p] == '+' || S[p] == '-')) neg = S[p++] == '-';
  int base = 10;
  // $ and 0x both select hex: -$10 gives -16.
  if (p < n && S[p] == '$') {
    base = 16;
    ++p;
  } else if (p + 1 < n && S[p] == '0' && (S[p + 1] == 'x' || S[p + 1] == 'X')) {
    base = 16;
    p += 2;
  }
  // Nothing left after the sign or prefix is no number: -, $ and 0x alone fail.
  if (p >= n) return false;
  UInt64 mag = 0;
  auto [end, ec] = std::from_chars(S.data() + p, S.data() + n, mag, base);
  if (ec != std::errc() || end != S.data() + n) return false;
  if (neg) {
    // The magnitude may exceed INT64_MAX by one only when negative, so -9223372036854775808 parses
    // and 9223372036854775808 fails; that case is set directly as INT64_MIN rather than negated.
    if (mag > static_cast<UInt64>(INT64_MAX) + 1) return false;
    Value = mag == static_cast<UInt64>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<Int64>(mag);
  } else {
    if (mag > static_cast<UInt64>(INT64_MAX)) return false;
    Value = static_cast<Int64>(mag);
  }
  return true;
}

bool TryStrToInt(const String& S, Integer& Value) {
  Int64 v;
  // The 64-bit parse plus a range check: 2147483648 fails here but parses in TryStrToInt64.
  if (!TryStrToInt64(S, v) || v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<Integer>(v);
  return true;
}

Integer StrToInt(const String& S) {
  Integer v;
  if (!TryStrToInt(S, v)) throw EConvertError("'" + S + "' is not a valid integer value");
  return v;
}

Int64 StrToInt64(const String& S) {
  Int64 v;
  if (!TryStrToInt64(S, v)) throw EConvertError("'" + S + "' is not a valid integer value");
  return v;
}

Integer StrToIntDef(const String& S, Integer Default) {
  Integer v;
  return TryStrToInt(S, v) ? v : Default;
}

Int64 StrToInt64Def(const String& S, Int64 Default) {
  Int64 v;
  return TryStrToInt64(S, v) ? v : Default;
}

String FloatToStr(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  // Positive and negative zero both print as 0.
  if (Value == 0) return "0";
  char buf[64];
  // 15 significant digits, in the shorter of the fixed and exponent forms.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  String s(buf, end);
  // to_chars writes "1e+20" and "1.5e-05"; the desktop writes "1E20" and
  // "1.5E-5".
  std::size_t e = s.find('e');
  if (e != String::npos) {
    String mant = s.substr(0, e);
    String exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    // Leading zeros of the exponent go, yet one digit always stays: e-05 becomes -5 and e+20
    // becomes 20.
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  return s;
}

bool TryStrToFloat(const String& S, double& Value) {
  std::size_t p = 0, n = S.size();
  while (p < n && IsBlank(S[p])) ++p;
  while (n > p && IsBlank(S[n - 1])) --n;
  if (p < n && S[p] == '+') {
    ++p;
    // A single + is allowed and skipped, as from_chars takes only a minus sign; +-1 is refused.
    if (p < n && S[p] == '-') return false;
  }
  // Only digits, a sign and "." may start a number: no "inf" or "nan".
  std::size_t q = p;
  if (q < n && S[q] == '-') ++q;
  // Checked before from_chars, which would also read inf and nan; -.5 passes this test.
  if (q >= n || !(std::isdigit(static_cast<unsigned char>(S[q])) || S[q] == '.')) return false;
  double v = 0;
  // Blanks were cut off at both ends, so the number must fill the whole rest: 1.5x fails.
  auto [end, ec] = std::from_chars(S.data() + p, S.data() + n, v, std::chars_format::general);
  if (ec != std::errc() || end != S.data() + n) return false;
  Value = v;
  return true;
}

double StrToFloat(const String& S) {
  double v;
  if (!TryStrToFloat(S, v)) throw EConvertError("'" + S + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(const String& S, double Default) {
  double v;
  return TryStrToFloat(S, v) ? v : Default;
}

// --- ASCII string helpers --------------------------------------------------

String UpperCase(const String& S) {
  String r = S;
  // ASCII letters only; every other byte, UTF-8 sequences included, stays as it is.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

String LowerCase(const String& S) {
  String r = S;
  for (char& c : r) c = AsciiLower(c);
  return r;
}

String TrimLeft(const String& S) {
  std::size_t p = 0;
  while (p < S.size() && IsBlank(S[p])) ++p;
  return S.substr(p);
}

String TrimRight(const String& S) {
  std::size_t n = S.size();
  while (n > 0 && IsBlank(S[n - 1])) --n;
  return S.substr(0, n);
}

String Trim(const String& S) { return TrimLeft(TrimRight(S)); }

int CompareText(const String& S1, const String& S2) {
  std::size_t n = std::min(S1.size(), S2.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(AsciiLower(S1[i]));
    unsigned char b = static_cast<unsigned char>(AsciiLower(S2[i]));
    // Bytes compare as unsigned after ASCII lowering, so abc against ABD gives -1.
    if (a != b) return a < b ? -1 : 1;
  }
  // When one is a prefix of the other, the shorter sorts first.
  return S1.size() < S2.size() ? -1 : (S1.size() > S2.size() ? 1 : 0);
}

int CompareStr(const String& S1, const String& S2) {
  int c = S1.compare(S2);
  // Case-sensitive, normalised to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameText(const String& S1, const String& S2) { return CompareText(S1, S2) == 0; }

namespace {

String EnvText(const char* Name) {
  const char* V = std::getenv(Name);
  // An unset variable reads as empty, the same as an empty one.
  return String(V ? V : "");
}

// An X display name, "[host]:number[.screen]", taken apart: whether it is
// served on this machine (a local socket, the loopback, or this machine's
// own name), whether through a local socket, and its number.
struct TXDisplayName {
  bool ThisMachine = true;
  bool Socket = true;
  long Number = -1;
};

bool ParseXDisplay(const String& Name, TXDisplayName& D) {
  // The last colon splits host from number, so an IPv6 host such as [::1]:0 keeps its colons.
  const size_t Colon = Name.rfind(':');
  if (Colon == String::npos) return false;
  const char* First = Name.c_str() + Colon + 1;
  const char* Last = Name.c_str() + Name.size();
  const char* Dot = std::find(First, Last, '.');
  long N = -1;
  // The number runs up to the first dot and the screen part after it is ignored: localhost:10.0
  // gives 10.
  const auto [End, Ec] = std::from_chars(First, Dot, N);
  if (Ec != std::errc() || End != Dot || N < 0) return false;
  D.Number = N;
  String Host = Name.substr(0, Colon);
  // Brackets around an IPv6 host are removed before comparing.
  if (Host.size() > 2 && Host.front() == '[' && Host.back() == ']') Host = Host.substr(1, Host.size() - 2);
  const String Lower = LowerCase(Host);
  // An empty host or unix means a local socket: :0 and unix:0 are both sockets on this machine.
  D.Socket = Host.empty() || Lower == "unix";
  const bool Loopback =
      Lower == "localhost" || Lower == "::1" || Lower.rfind("127.", 0) == 0 || Lower.rfind("localhost.", 0) == 0;
  D.ThisMachine = D.Socket || Loopback;
  if (!D.ThisMachine) {
    char Me[256] = {};
    if (gethostname(Me, sizeof Me - 1) == 0) {
      const String Full = LowerCase(Me);
      const String Short = Full.substr(0, Full.find('.'));
      // Compared with this machine's name, with and without its domain, and by the host's first
      // label.
      D.ThisMachine = Lower == Full || Lower == Short || Lower.substr(0, Lower.find('.')) == Short;
    }
  }
  return true;
}

// One login manager's session record: the X display it shows (empty when
// none) and whether it is marked remote. False when it cannot be read.
bool ReadSessionRecord(const String& Path, String& Display, bool& Remote) {
  FILE* F = std::fopen(Path.c_str(), "r");
  if (!F) return false;
  Display.clear();
  Remote = false;
  char Line[512];
  // At most 256 lines are read, each with its trailing CR and LF cut off.
  for (int i = 0; i < 256 && std::fgets(Line, sizeof Line, F); ++i) {
    String L = Line;
    while (!L.empty() && (L.back() == '\n' || L.back() == '\r')) L.pop_back();
    // A later DISPLAY= line overrides an earlier one; REMOTE=1 must match the whole line.
    if (L.rfind("DISPLAY=", 0) == 0) Display = L.substr(8);
    if (L == "REMOTE=1") Remote = true;
  }
  std::fclose(F);
  return true;
}

// The record of the login session that shows the local X display Number:
// 1 when it is marked remote, 0 when not, -1 when no session claims it.
int DisplayOwnerRemote(const String& SessionsDir, long Number) {
  DIR* Dir = ::opendir(SessionsDir.c_str());
  if (!Dir) return -1;
  int Owner = -1;
  while (dirent* E = ::readdir(Dir)) {
    // Entries starting with a dot are skipped, . and .. among them.
    if (E->d_name[0] == '.') continue;
    String Display;
    bool Remote = false;
    TXDisplayName D;
    if (!ReadSessionRecord(SessionsDir + "/" + E->d_name, Display, Remote)) continue;
    // Only a record showing this machine's display with the same number counts, and the first one
    // found decides.
    if (!ParseXDisplay(Display, D) || !D.ThisMachine || D.Number != Number) continue;
    Owner = Remote ? 1 : 0;
    break;
  }
  ::closedir(Dir);
  return Owner;
}

}  // namespace

bool IsRemoteSession(const String& SessionsDir) {
  // A non-empty value in any of the three SSH variables marks a shell started over SSH.
  const bool Ssh = !EnvText("SSH_CONNECTION").empty() || !EnvText("SSH_CLIENT").empty() ||
                   !EnvText("SSH_TTY").empty();
  TXDisplayName D;
  if (ParseXDisplay(EnvText("DISPLAY"), D)) {
    // Another machine's X server.
    if (!D.ThisMachine) return true;
    // SSH forwards X through a TCP display of this machine numbered from 10
    // up: the user sits at the SSH client.
    if (!D.Socket && D.Number >= 10 && Ssh) return true;
    // This machine's own display: the login session that shows it decides,
    // not the one of the shell the program was started from.
    const int Owner = DisplayOwnerRemote(SessionsDir, D.Number);
    // A claimed display decides alone: its record's REMOTE=1 gives true, any other record false.
    if (Owner >= 0) return Owner == 1;
    // No session claims it; an SSH login shows nothing on it of its own.
    if (Ssh) return false;
  }
  // No display to judge by, or this machine's display unclaimed and the
  // program started from a local shell: the shell's own login session.
  const String Id = EnvText("XDG_SESSION_ID");
  // The id becomes a file name inside SessionsDir, so ids with a slash, . or .. are refused and
  // answer false.
  if (Id.empty() || Id.find('/') != String::npos || Id == "." || Id == "..") return false;
  String Display;
  bool Remote = false;
  // A missing or unreadable record answers false; otherwise its REMOTE=1 line decides.
  return ReadSessionRecord(SessionsDir + "/" + Id, Display, Remote) && Remote;
}
