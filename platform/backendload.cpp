/*
 * Loads backend modules, shared libraries that name the interface they implement and hand it out
 * for a platform version. Each file name is loaded once per process from this library's folder,
 * then the executable's, and the result, failures included, is kept in a mutex-guarded table; a
 * loaded module stays loaded.
 */
#include "platform/backendload.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/dynlib.h"

namespace {

struct TSlot {
  TLKBackendEntry Entry = nullptr;
  String Kind;  // the interface the module says it implements
  String Error;
};

// The folder of the library holding this function, with a trailing "/".
String OwnFolder() {
  Dl_info Info{};
  // dladdr on a function of this code names the object holding it, the executable when this code
  // is linked into it.
  if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &Info) == 0 || Info.dli_fname == nullptr) return String();
  const String Path = Info.dli_fname;
  const std::size_t Slash = Path.rfind('/');
  return Slash == String::npos ? String() : Path.substr(0, Slash + 1);
}

TSlot Load(const String& File) {
  TSlot S;
  HMODULE Module = nullptr;
  for (const String& Folder : LKBackendFolders()) {
    Module = LoadLibraryFrom(Folder + File, String());
    if (Module) break;
    // Each folder's failure is kept, joined by "; ", so the error tells why every place failed.
    if (!S.Error.empty()) S.Error += "; ";
    S.Error += GetLoadLibraryError();
  }
  if (!Module) {
    if (S.Error.empty()) S.Error = File + ": not found";
    return S;
  }
  auto KindOf = reinterpret_cast<TLKBackendKind>(GetProcAddress(Module, LK_BACKEND_KIND_ENTRY));
  const char* Kind = KindOf ? KindOf() : nullptr;
  if (!Kind) {
    S.Error = File + ": names no interface (no " LK_BACKEND_KIND_ENTRY ")";
    FreeLibrary(Module);
    return S;
  }
  S.Entry = reinterpret_cast<TLKBackendEntry>(GetProcAddress(Module, LK_BACKEND_ENTRY));
  if (!S.Entry) {
    S.Error = File + ": no entry point " LK_BACKEND_ENTRY;
    FreeLibrary(Module);
    return S;
  }
  S.Kind = Kind;
  S.Error.clear();
  return S;
}

}  // namespace

std::vector<String> LKBackendFolders() {
  std::vector<String> Folders;
  // Duplicates are dropped, as when this code lives in the executable itself.
  for (const String& F : {OwnFolder(), ExeFolder()})
    if (!F.empty() && std::find(Folders.begin(), Folders.end(), F) == Folders.end()) Folders.push_back(F);
  return Folders;
}

void* LKBackendInterface(const char* File, const char* Kind, int Version, String& Error) {
  static std::mutex Lock;
  static std::map<String, TSlot> Slots;
  TLKBackendEntry Entry = nullptr;
  {
    std::lock_guard<std::mutex> L(Lock);
    auto It = Slots.find(File);
    // A failed load is cached too, so its error comes back without another try.
    if (It == Slots.end()) It = Slots.emplace(File, Load(File)).first;
    if (!It->second.Entry) {
      Error = It->second.Error;
      return nullptr;
    }
    if (It->second.Kind != Kind) {
      Error = String(File) + ": a module of the " + It->second.Kind + " interface, not of " + Kind;
      return nullptr;
    }
    Entry = It->second.Entry;
  }
  void* Interface = Entry(Version);
  if (!Interface) Error = String(File) + ": built for another version of the platform";
  return Interface;
}
