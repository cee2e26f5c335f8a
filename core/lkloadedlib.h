// A system library the image library loads on its first use instead of
// when a program starts (LittleCMS, OpenJPEG), so that a program that never
// needs it does not map it; over the platform's loaded libraries.
#pragma once

#include "platform/dynlib.h"

/// Loads the library Soname, which then stays loaded for the process, and
/// fills entry points from it by name: All() says whether it loaded and
/// every entry taken was found.
class TLKLoadedLibrary {
 public:
  explicit TLKLoadedLibrary(const char* Soname) : module_(LoadLibrary(Soname)), all_(module_ != nullptr) {}

  template <typename F>
  void Take(F& Entry, const char* Name) {
    Entry = reinterpret_cast<F>(GetProcAddress(module_, Name));
    all_ = all_ && Entry != nullptr;
  }

  bool All() const { return all_; }

 private:
  HMODULE module_;
  bool all_;
};
