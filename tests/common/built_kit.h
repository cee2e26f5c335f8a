#pragma once
// What the build made beside the test programs (helper programs, plug-ins,
// the libraries), found from the folder of the running program. The test
// units name no build folder themselves, so a unit compiles to the same
// object in every build folder, and the compiler cache serves the second
// build the first one's objects.
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <string>

/// The file Name in the folder of the running program; Name "" gives the
/// folder itself. The text lives as long as the program.
inline const char* LKBuilt(const char* Name) {
  static std::mutex Lock;
  static std::map<std::string, std::string> Paths;
  std::lock_guard<std::mutex> Hold(Lock);
  auto Found = Paths.find(Name);
  if (Found != Paths.end()) return Found->second.c_str();
  char Self[PATH_MAX];
  const ssize_t Length = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
  std::string Folder = Length > 0 ? std::string(Self, static_cast<size_t>(Length)) : std::string("./x");
  Folder.erase(Folder.rfind('/'));
  const std::string Path = *Name ? Folder + "/" + Name : Folder;
  return Paths.emplace(Name, Path).first->second.c_str();
}
