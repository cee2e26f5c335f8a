// A test's scratch folder: made fresh and private by mkdtemp in the
// temporary folder TMPDIR names (/tmp without it), so that a run given a
// folder of its own, and swept with it, keeps every test's files there too.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace scratchkit {

/// The temporary folder, without a trailing '/'.
inline std::string TempRoot() {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::temp_directory_path(ec);
  if (ec || root.empty()) root = "/tmp";
  std::string s = root.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

/// A new folder named Prefix and six random characters in the temporary
/// folder; empty when none can be made.
inline std::string NewFolder(const std::string& Prefix) {
  std::string pattern = TempRoot() + "/" + Prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return ::mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

}  // namespace scratchkit
