// What the platform's metafile player (platform/metafile_draw.cpp) asks of
// the metafile module, lkbackend_metafile.so (metafile_module.cpp): players
// drawing on a picture over Qt Gui. Both sides are built from this header
// and platform/metafile_draw.h; the version goes up when either changes.
#pragma once

#include "platform/metafile_draw.h"

constexpr int kLKMetafileBackendVersion = 2;
#define LK_METAFILE_BACKEND_FILE "lkbackend_metafile.so"
#define LK_METAFILE_BACKEND_KIND "metafile"

class ILKMetafileBackend {
 public:
  /// A player drawing onto Target (its pixels stay the caller's), or
  /// measuring what it would draw; null when Target holds no picture. The
  /// caller deletes it.
  virtual metafile::Player* NewPlayer(const metafile::TPlayerTarget& Target) = 0;

 protected:
  ~ILKMetafileBackend() = default;
};
