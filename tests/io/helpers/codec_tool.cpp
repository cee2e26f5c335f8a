// A codec-only tool: linked to lumerak_core alone, with no application
// object, it makes a picture, reduces it, saves it as PNG and JPEG into the
// folder named by its argument and loads both back; then it reads its own
// memory map. It prints "ok" and ends with 0 when every step worked and no
// library of windows, printing or drawing text (the library lumerak, the
// platform's window part, any Qt library, the printing system), nor the
// colour-management library (no profile was used) nor the JPEG 2000 one,
// was mapped;
// otherwise it names what failed and ends with 1. With a second argument,
// the path of a stale picture buffer in the temporary folder, it also
// checks that a small save and load, which need no temporary file, leave
// that file alone (a small program never lists the folder), and that the
// first temporary file it makes (the reduction's undo copy) sweeps it away.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>


#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "processing/lumerakproc.h"

namespace {

int Fail(const std::string& What) {
  std::printf("%s\n", What.c_str());
  return 1;
}

bool Loads(const String& File, Integer Width, Integer Height) {
  TLumerakIO IO;
  IO.LoadFromFile(File);
  return !IO.GetAborted() && IO.GetLKBitmap()->GetWidth() == Width && IO.GetLKBitmap()->GetHeight() == Height;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return Fail("usage: codec_tool FOLDER [STALE-FILE]");
  const String Folder = argv[1];
  TLKBitmap Picture;
  Picture.Allocate(96, 64, lk24RGB);
  for (Integer y = 0; y < 64; ++y) {
    auto* Row = static_cast<Byte*>(Picture.GetScanLine(y));
    for (Integer x = 0; x < 96; ++x) {
      Row[3 * x] = Byte(x * 2);
      Row[3 * x + 1] = Byte(y * 3);
      Row[3 * x + 2] = Byte(x + y);
    }
  }
  // A small picture saved and loaded back makes no temporary file: the
  // temporary folder is left as it is.
  {
    TLumerakIO IO;
    IO.SetAttachedLKBitmap(&Picture);
    IO.SaveToFile(Folder + "/small.png");
    if (IO.GetAborted() || !Loads(Folder + "/small.png", 96, 64)) return Fail("the small picture failed");
    if (argc == 3 && ::access(argv[2], F_OK) != 0) return Fail("a small load swept the temporary folder");
  }
  // The reduction keeps an undo copy in a temporary file.
  TLumerakProc Proc;
  Proc.SetAttachedLKBitmap(&Picture);
  Proc.Resample(48, 32, rfLanczos3);
  if (Picture.GetWidth() != 48 || Picture.GetHeight() != 32) return Fail("the reduction failed");

  TLumerakIO IO;
  IO.SetAttachedLKBitmap(&Picture);
  for (const char* Name : {"/tool.png", "/tool.jpg"}) {
    IO.SaveToFile(Folder + Name);
    if (IO.GetAborted()) return Fail(std::string("the save failed: ") + Name);
    if (!Loads(Folder + Name, 48, 32)) return Fail(std::string("the load failed: ") + Name);
  }

  std::ifstream Maps("/proc/self/maps");
  std::string Line;
  while (std::getline(Maps, Line))
    for (const char* Window : {"/liblumerak.so", "/libplatform.so", "libQt6", "libcups", "lkbackend_", "liblcms2", "libopenjp2"})
      if (Line.find(Window) != std::string::npos) return Fail("mapped: " + Line.substr(Line.rfind(' ') + 1));
  if (argc == 3 && ::access(argv[2], F_OK) == 0) return Fail("the reduction's undo copy left a stale file in place");
  std::printf("ok\n");
  return 0;
}
