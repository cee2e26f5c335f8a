// The metafile player through its module (platform/backends/
// metafile_module.cpp), loaded on first use.
#include "platform/metafile_draw.h"

#include "platform/backendload.h"
#include "platform/backends/metafile_backend.h"

namespace metafile {

std::unique_ptr<Player> NewPlayer(const TPlayerTarget& Target, String& Error) {
  String Why;
  auto* B = static_cast<ILKMetafileBackend*>(
      LKBackendInterface(LK_METAFILE_BACKEND_FILE, LK_METAFILE_BACKEND_KIND, kLKMetafileBackendVersion, Why));
  if (!B) {
    Error = "the metafile player cannot be loaded: " + Why;
    return nullptr;
  }
  std::unique_ptr<Player> P(B->NewPlayer(Target));
  if (!P) Error = "no picture to play into";
  return P;
}

}  // namespace metafile
