// A file a fuzz target rewrites with each input, for the roads that read
// only from a named file: made once, exclusively, in the temporary folder
// TMPDIR names (/tmp without it), and removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class TFuzzFile {
 public:
  /// Suffix: the file's extension with its dot, which the readers may look at.
  explicit TFuzzFile(const std::string& Prefix, const std::string& Suffix) {
    std::error_code ec;
    std::string root = std::filesystem::temp_directory_path(ec).string();
    if (ec || root.empty()) root = "/tmp";
    std::string pattern = root + "/" + Prefix + "XXXXXX" + Suffix;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemps(buf.data(), static_cast<int>(Suffix.size()));
    if (fd >= 0) {
      ::close(fd);
      FName = buf.data();
    }
  }
  ~TFuzzFile() {
    if (!FName.empty()) std::remove(FName.c_str());
  }
  TFuzzFile(const TFuzzFile&) = delete;
  TFuzzFile& operator=(const TFuzzFile&) = delete;

  /// Writes the input over the file; false when there is no file.
  bool Write(const std::uint8_t* Data, std::size_t Size) const {
    if (FName.empty()) return false;
    std::FILE* f = std::fopen(FName.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = Size == 0 || std::fwrite(Data, 1, Size, f) == Size;
    return std::fclose(f) == 0 && ok;
  }
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};
