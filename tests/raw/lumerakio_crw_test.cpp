// The I/O component's load of the JPEG picture a CIFF camera file embeds:
// the largest picture, file type camera RAW, the finish event; a file
// without one sets the abort flag.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"
#include "raw/rawfiles.h"

using rawkit::CiffBuilder;

TEST(LoadJpegFromFileCRW, LargestPictureAndFileType) {
  filekit::TempDir dir("crwjpeg");
  filekit::SaveFile(dir / "a.crw", CiffBuilder(true).build_file({CiffBuilder::rec(0x2007, rawfiles::Jpeg(160, 120)),
                                                                  CiffBuilder::rec(0x2008, rawfiles::Jpeg(640, 480))}));
  filekit::SaveFile(dir / "none.crw", CiffBuilder(true).build_file({}));
  TLumerakIO io;
  int finished = 0;
  io.OnFinishWork = [&](TObject*) { ++finished; };
  // What an earlier file and failure left goes: the flag, the file's
  // information, the picture's alpha channel.
  io.SetAbortedWith("left from before");
  io.GetIOParams()->TIFF_DOCUMENTNAME = "the last file's";
  io.GetLKBitmap()->Allocate(8, 8, lk24RGB);
  ASSERT_NE(io.GetLKBitmap()->GetAlphaChannel(), nullptr);
  io.LoadJpegFromFileCRW(dir / "a.crw");
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 640);
  EXPECT_FALSE(io.GetLKBitmap()->GetHasAlphaChannel());
  EXPECT_EQ(io.GetIOParams()->FILETYPE, 20);
  EXPECT_EQ(io.GetIOParams()->FILENAME, dir / "a.crw");
  EXPECT_EQ(io.GetIOParams()->TIFF_DOCUMENTNAME, "");
  EXPECT_EQ(finished, 1);
  io.GetLKBitmap()->FreeImage();
  io.LoadJpegFromFileCRW(dir / "none.crw");
  EXPECT_TRUE(io.GetAborted());
  EXPECT_EQ(finished, 2);
  io.LoadJpegFromFileCRW("");
  EXPECT_EQ(finished, 2);
  // An attached view shows the picture.
  iokit::StubView view(3, 2);
  io.SetAttachedLumerak(&view);
  io.LoadJpegFromFileCRW(dir / "a.crw");
  EXPECT_EQ(view.Picture.GetWidth(), 640);
  EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), 1);
  io.SetAttachedLumerak(nullptr);
  // No picture to load into: the work still finishes.
  TLumerakIO bare;
  bare.SetLKBitmap(nullptr);
  int bareFinished = 0;
  bare.OnFinishWork = [&](TObject*) { ++bareFinished; };
  bare.LoadJpegFromFileCRW(dir / "a.crw");
  EXPECT_EQ(bareFinished, 1);
}
