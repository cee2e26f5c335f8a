// Views as sources of pictures for the routines that also take I/O
// components, and what the component's background reaches of a view.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lkmultipage.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "views/lumerakmview.h"
#include "views/lumerakview.h"

using namespace iokit;

// A view gives its current picture with its I/O component's parameters,
// as an I/O component gives its own; other objects give nothing.
TEST(ViewSources, ATiffPageAndAnIconImageComeFromAView) {
  TempDir dir;
  TLumerakView view;
  view.GetLKBitmap()->Allocate(24, 16, lk24RGB);
  view.GetLKBitmap()->Fill(200);
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(24, 16, lk24RGB);

  TLKTIFFHandler handler;
  EXPECT_TRUE(handler.InsertPageAsImage(&view, 0));
  EXPECT_TRUE(handler.InsertPageAsImage(&io, 1));
  TStringList notAPicture;
  EXPECT_FALSE(handler.InsertPageAsImage(&notAPicture, 2));
  ASSERT_EQ(handler.GetPagesCount(), 2);
  TMemoryStream tiff;
  handler.WriteStream(&tiff);
  tiff.SetPosition(0);
  TLumerakIO reader;
  reader.LoadFromStreamTIFF(&tiff);
  ASSERT_FALSE(reader.GetAborted());
  EXPECT_EQ(reader.GetLKBitmap()->GetWidth(), 24);
  EXPECT_EQ(reader.GetLKBitmap()->GetHeight(), 16);

  // The icon's image takes the depth of the view's parameters (4 bits,
  // where its pixel format alone would give 24).
  view.GetLumerakIO()->GetIOParams()->BITSPERSAMPLE = 4;
  view.GetLumerakIO()->GetIOParams()->SAMPLESPERPIXEL = 1;
  const String ico = dir.File("a.ico");
  ASSERT_TRUE(LKWriteICOImages(ico, {&view, &io}));
  TLumerakIO icons;
  icons.GetIOParams()->ICO_IMAGEINDEX = 0;
  icons.LoadFromFile(ico);
  ASSERT_FALSE(icons.GetAborted());
  EXPECT_EQ(icons.GetLKBitmap()->GetWidth(), 24);
  EXPECT_EQ(icons.GetIOParams()->BITSPERSAMPLE, 4);
  EXPECT_EQ(icons.GetIOParams()->SAMPLESPERPIXEL, 1);
  EXPECT_EQ(EnumICOIm(ico), 2);
}

// The background reaches a view of one picture when the component is told
// to, never a thumbnail view.
TEST(ViewSources, TheBackgroundReachesOnlyAViewOfOnePicture) {
  TLumerakView single;
  TLumerakMView thumbnails;
  single.SetBackGround(0x111111);
  thumbnails.SetBackGround(0x111111);
  for (TLKView* view : {static_cast<TLKView*>(&single), static_cast<TLKView*>(&thumbnails)}) {
    TLumerakIO io;
    io.SetAttachedLumerak(view);
    io.SetReBackground(0x222222);
    EXPECT_EQ(view->GetBackground(), TColor(0x111111));
    io.SetChangeViewBackground(true);
    io.SetReBackground(0x333333);
    EXPECT_EQ(io.GetReBackground(), view->GetBackground());
  }
  EXPECT_EQ(single.GetBackground(), TColor(0x333333));
  EXPECT_EQ(thumbnails.GetBackground(), TColor(0x111111));
}
