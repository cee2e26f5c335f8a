// Makes the folder of sample camera RAW files beside the program, each
// from a photograph of the desktop backgrounds package:
//   make_samples [--photos FOLDER] OUTPUT-FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "samples/photosamples.h"

namespace {

// Prints the usage text to To and returns Code, so callers return straight from main: 0 for help
// on stdout, 2 for a usage error on stderr.
int Usage(FILE* To, int Code) {
  std::fprintf(To,
               "usage: make_samples [--photos FOLDER] OUTPUT-FOLDER\n"
               "Writes sample camera RAW files into OUTPUT-FOLDER, made from the photographs in FOLDER\n"
               "(default %s).\n",
               samples::kPhotoFolder);
  return Code;
}

}  // namespace

int main(int argc, char** argv) {
  // folder stays empty until the first argument that does not start with a dash.
  std::string photos = samples::kPhotoFolder, folder;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) return Usage(stdout, 0);
    if (std::strcmp(a, "--photos") == 0) {
      // "--photos" as the last argument names no folder, a usage error.
      if (i + 1 >= argc) return Usage(stderr, 2);
      photos = argv[++i];
    } else if (a[0] == '-') {
      std::fprintf(stderr, "make_samples: unknown option %s\n", a);
      return Usage(stderr, 2);
    } else if (folder.empty()) {
      folder = a;
    } else {
      // A second output folder is refused, not taken in place of the first.
      return Usage(stderr, 2);
    }
  }
  if (folder.empty()) return Usage(stderr, 2);
  // The result is unchecked: an existing folder is fine, and one that cannot be made shows up as
  // the samples' write error.
  mkdir(folder.c_str(), 0755);
  std::string error;
  // Stops at the first unreadable photograph or unwritable file, keeping files already written,
  // and exits with 1.
  if (!samples::WritePhotoSamples(folder, photos, error)) {
    std::fprintf(stderr, "make_samples: %s (scripts/setup installs the photographs)\n", error.c_str());
    return 1;
  }
  return 0;
}
