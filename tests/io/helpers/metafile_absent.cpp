// Draws metafiles on every road a tool over lumerak_core has (a metafile's
// own playback, a load of an enhanced and of a 16-bit file through the I/O
// component) and prints what each answered, one line each, with the colour
// drawn at the picture's centre. The metafile tests run it where it was
// built, and copied with the libraries beside it but without the metafile
// player's module: each road must then fail with the module's name in its
// reason, and the program end normally.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lkmetafile.h"
#include "io/lumerakio.h"
#include "tests/common/metafile_kit.h"

using namespace mfkit;

namespace {

void Load(const char* Name, const std::string& File, const std::string& Bytes) {
  std::ofstream(File, std::ios::binary) << Bytes;
  TLumerakIO io;
  io.LoadFromFile(File);
  TLKBitmap* b = io.GetLKBitmap();
  int r = -1, g = -1, bl = -1;
  if (b->GetWidth() == 40 && b->GetHeight() == 30 && b->GetPixelFormat() == lk24RGB) {
    const TRGB c = static_cast<TRGB*>(b->GetScanLine(15))[20];
    r = c.r, g = c.g, bl = c.b;
  }
  std::printf("%s aborted=%d centre=%d,%d,%d reason=%s\n", Name, io.GetAborted(), r, g, bl,
              io.GetAbortReason().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: metafile_absent FOLDER\n");
    return 2;
  }
  const std::string Folder = argv[1];
  const std::string Emf = RedEmf();
  TMetafile m;
  if (!m.LoadFromBytes(std::vector<Byte>(Emf.begin(), Emf.end()))) {
    std::printf("parse failed: %s\n", m.Error().c_str());
    return 1;
  }
  std::vector<Byte> px(size_t(40) * 30 * 3, 0xFF);
  const bool ok = m.Play(px.data(), 40, 30, 40 * 3);
  const Byte* c = px.data() + (15 * 40 + 20) * 3;
  std::printf("play ok=%d centre=%d,%d,%d error=%s\n", ok, c[2], c[1], c[0], m.Error().c_str());
  Load("emf", Folder + "/red.emf", Emf);
  Load("wmf", Folder + "/blue.wmf", BlueWmf());
  return 0;
}
