// A named pipe where a file is expected: every road that writes a file
// refuses it at once (a pipe nobody reads or writes would block the open
// for ever) and leaves it as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "io/lkmultipage.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"
#include "views/lumerakvect.h"

TEST(PipeTargets, EveryWriteRoadRefusesANamedPipeAtOnce) {
  filekit::TempDir dir("lkpipe_");
  const std::string pipe = dir / "pages";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  TLKBitmap picture(8, 8, lk24RGB);
  picture.Fill(RGB(10, 200, 30));
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(&picture);
  struct Road {
    const char* Name;
    std::function<void()> Run;
  };
  const Road roads[] = {
      {"whole-picture save", [&] { io.SaveToFileTIFF(pipe); }},
      {"TIFF page insert", [&] { io.InsertToFileTIFF(pipe); }},
      {"GIF frame insert", [&] { io.InsertToFileGIF(pipe); }},
      {"DCX page insert", [&] { io.InsertToFileDCX(pipe); }},
      {"TIFF page delete", [&] { DeleteTIFFIm(pipe, 0); }},
      {"TIFF pages deleted together", [&] { DeleteTIFFImGroup(pipe, {0}); }},
      {"GIF frame delete", [&] { DeleteGIFIm(pipe, 0); }},
      {"DCX page delete", [&] { DeleteDCXIm(pipe, 0); }},
      {"TIFF tag editor",
       [&] {
         TLKTIFFHandler tags;
         if (tags.ReadFile(pipe)) tags.WriteFile(pipe);
       }},
      {"vector objects into a TIFF page",
       [&] {
         TLumerakVect v;
         v.SaveObjectsToTIFF(pipe, 0);
       }},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.Name);
    std::exception_ptr error;
    EXPECT_TRUE(filekit::EndsAtOnce(pipe, r.Run, error));
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Files(), 1u);
  }
  io.SetAttachedLKBitmap(nullptr);
}
