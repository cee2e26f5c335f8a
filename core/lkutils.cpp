/*
 * Folder and file queries go through the error-code overloads of std::filesystem, so a missing or
 * unreadable path gives false or -1 instead of raising. The version questions are plain tests on a
 * TLKOSVersion. The GUID writer and reader share one lower-case hexadecimal alphabet and a digit
 * reader. LKencode64 reads its stream in three-byte groups. LKStrToFloatDef calls ReadReal up to
 * twice, once on the text as given and once with one separator swapped.
 */
#include "core/lkutils.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/sysutils.h"
#include "core/lkcpu.h"

namespace fs = std::filesystem;

bool LKDirectoryExists(const String& Path) {
  std::error_code ec;
  return !Path.empty() && fs::is_directory(fs::path(Path), ec);
}

// Works from the top down by recursion: "/a/b/c" asks for "/a/b/", which drops its slash and asks
// for "/a/", then "/". That one empties to nothing and returns, so "/a", "/a/b" and "/a/b/c" are
// created in that order.
void LKForceDirectories(const String& Path) {
  if (Path.empty()) throw Exception("Cannot Create Directory");
  String dir = Path;
  if (dir.back() == '/') dir.pop_back();
  if (dir.empty() || LKDirectoryExists(dir)) return;
  const size_t slash = dir.rfind('/');
  if (slash != String::npos) {
    const String parent = dir.substr(0, slash + 1);
    if (parent != dir) LKForceDirectories(parent);
  }
  std::error_code ec;
  // A failure is kept in ec and dropped, so a folder that cannot be created passes silently.
  fs::create_directory(fs::path(dir), ec);
}

Int64 _getfilesize(const String& FileName) {
  std::error_code ec;
  const fs::path p(FileName);
  if (FileName.empty() || !fs::is_regular_file(p, ec)) return -1;
  const auto size = fs::file_size(p, ec);
  return ec ? -1 : Int64(size);
}

// Worked case: platform 1 at 4.90 passes, while 4.10 fails the Minor test. Platform 2 passes from
// major 5 on, whatever the minor.
bool LKIs_Win2000_ME_XP(const TLKOSVersion& Version) {
  return (Version.PlatformId == 2 && Version.Major > 4) ||
         (Version.PlatformId == 1 && Version.Major > 3 && Version.Minor >= 90);
}

bool LKIs_XP(const TLKOSVersion& Version) {
  return Version.PlatformId == 2 && Version.Major == 5 && Version.Minor == 1;
}

bool LKIs_98(const TLKOSVersion& Version) {
  return Version.PlatformId == 1 && Version.Major == 4 && Version.Minor == 10;
}

bool LKIsRemoteSession() { return IsRemoteSession(); }

bool LKMMXSupported() {
#if defined(__x86_64__) || defined(__i386__)
  return lkcpu::HasMMX();
#else
  return false;
#endif
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void PutHex(String& S, uint64_t Value, int Digits) {
  // Most significant nibble first, so value 0x2A with 4 digits gives "002a".
  for (int i = Digits - 1; i >= 0; --i) S += kHex[(Value >> (i * 4)) & 15];
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

String LKConvertGUIDToString(const TGUID& Guid) {
  String s = "{";
  PutHex(s, Guid.D1, 8);
  s += '-';
  PutHex(s, Guid.D2, 4);
  s += '-';
  PutHex(s, Guid.D3, 4);
  s += '-';
  for (int i = 0; i < 8; ++i) {
    // The hyphen before the third byte splits D4 into groups of 4 and 12 digits.
    if (i == 2) s += '-';
    PutHex(s, Guid.D4[i], 2);
  }
  return s + "}";
}

bool LKConvertStringToGUID(const String& Text, TGUID& Guid) {
  Guid = TGUID{};
  // The last digit place is index 36 (bytes start at 25 + 5 x 2 = 35, two digits each), so 37
  // characters are enough. The closing brace is never read.
  if (Text.size() < 37) return false;
  // Reads Digits hexadecimal digits from index From; false on a non-digit.
  auto read = [&](size_t From, int Digits, uint64_t& Value) {
    Value = 0;
    for (int i = 0; i < Digits; ++i) {
      const int v = HexValue(Text[From + size_t(i)]);
      if (v < 0) return false;
      Value = Value << 4 | uint64_t(v);
    }
    return true;
  };
  uint64_t d1, d2, d3, b;
  TGUID g;
  if (!read(1, 8, d1) || !read(10, 4, d2) || !read(15, 4, d3)) return false;
  g.D1 = DWORD(d1), g.D2 = Word(d2), g.D3 = Word(d3);
  for (int i = 0; i < 8; ++i) {
    // Byte places: i = 0 and 1 read at 20 and 22; i = 2 to 7 read at 25, 27 up to 35, past the
    // hyphen at 24.
    const size_t at = i < 2 ? 20 + size_t(i) * 2 : 25 + size_t(i - 2) * 2;
    if (!read(at, 2, b)) return false;
    g.D4[i] = Byte(b);
  }
  // Guid is written only here, so any failure above leaves the zero record set at the start.
  Guid = g;
  return true;
}

void LKencode64(TStream* Stream, std::ostream& Text, Integer LineLength) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (!Stream) return;
  // A real, so groups are compared against a fraction: LineLength 10 gives 2.5 and lines of 3
  // groups, while 76 gives 19.
  const double perLine = LineLength / 4.0;
  Integer groups = 0;
  std::array<Byte, 3> in{};
  while (Stream->Position() < Stream->Size()) {
    in = {};
    const Integer n = Stream->Read(in.data(), 3);
    if (n <= 0) break;
    const uint32_t v = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    char out[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    if (n < 3) out[3] = '=';
    if (n < 2) out[2] = '=';
    Text.write(out, 4);
    ++groups;
    // The last group always ends its line here, so the newline after the loop is written only when
    // a read returns nothing early.
    if (groups >= perLine || Stream->Position() >= Stream->Size()) {
      Text << '\n';
      groups = 0;
    }
    if (!Text) throw EWriteError("I/O error writing Base64 text");
  }
  if (groups > 0) Text << '\n';
  if (!Text) throw EWriteError("I/O error writing Base64 text");
}

namespace {

// A real in Text. The 15-digit text of the largest doubles rounds past the
// range: such a text reads back as the largest double, not as no number.
// Text truly out of range is none.
bool ReadReal(const String& Text, double& V) {
  if (TryStrToFloat(Text, V)) return true;
  const String T = Trim(Text);
  long double Wide = 0;
  // Only the whole trimmed text counts. It is accepted as out-of-range only when its size lies
  // above the largest double by at most a relative 1e-14.
  const auto [End, Ec] = std::from_chars(T.data(), T.data() + T.size(), Wide, std::chars_format::general);
  constexpr long double kLargest = std::numeric_limits<double>::max();
  const long double Size = std::fabs(Wide);
  if (Ec != std::errc() || End != T.data() + T.size() || !(Size > kLargest && Size <= kLargest * (1 + 1e-14L)))
    return false;
  V = std::signbit(Wide) ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return true;
}

}  // namespace

double LKStrToFloatDef(const String& Text, double Default) {
  double v;
  if (ReadReal(Text, v)) return v;
  String t = Text;
  // Worked case: "1,5" fails the first read and retries as "1.5". Text with no comma has its first
  // "." turned into "," instead.
  if (const size_t comma = t.find(','); comma != String::npos) t[comma] = '.';
  else if (const size_t dot = t.find('.'); dot != String::npos) t[dot] = ',';
  return ReadReal(t, v) ? v : Default;
}
