// The EXIF thumbnail made from the I/O component's picture: 160 pixels wide
// with the picture's aspect, and stored in the EXIF block as a second,
// old-style JPEG page that reads back.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/exif/lkexif.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"

TEST(ExifThumbnail, MadeFromTheOwnersPictureAndCarriedByTheBlock) {
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(640, 400, lk24RGB);
  io.GetLKBitmap()->Fill(128);
  TIOParamsVals* p = io.GetIOParams();
  p->UpdateEXIFThumbnail();
  ASSERT_NE(p->EXIF_ThumbnailImage, nullptr);
  EXPECT_EQ(p->EXIF_ThumbnailImage->GetWidth(), 160);
  EXPECT_EQ(p->EXIF_ThumbnailImage->GetHeight(), 100);
  std::vector<Byte> block;
  SaveEXIFToStandardBuffer(*p, block);
  TIOParamsVals back;
  ASSERT_TRUE(LoadEXIFFromStandardBuffer(block.data(), static_cast<Integer>(block.size()), back));
  ASSERT_NE(back.EXIF_ThumbnailImage, nullptr);
  EXPECT_EQ(back.EXIF_ThumbnailImage->GetWidth(), 160);
  const TRGB want = io.GetLKBitmap()->GetPixels(320, 200), got = back.EXIF_ThumbnailImage->GetPixels(80, 50);
  EXPECT_NEAR(got.r, want.r, 4);
  EXPECT_NEAR(got.g, want.g, 4);
  EXPECT_NEAR(got.b, want.b, 4);
  // A record without an owner has no picture to take.
  TIOParamsVals alone;
  alone.UpdateEXIFThumbnail();
  EXPECT_EQ(alone.EXIF_ThumbnailImage, nullptr);
}

// The thumbnail follows the picture it is made from: a strip keeps one row,
// a palette picture keeps its colours, and the alpha channel comes and goes
// with the picture's, also when the thumbnail had one from before.
TEST(ExifThumbnail, FollowsThePicturesShapePaletteAndAlpha) {
  TLumerakIO io;
  TIOParamsVals* p = io.GetIOParams();
  TLKBitmap* picture = io.GetLKBitmap();

  picture->Allocate(400, 1, lk24RGB);
  p->UpdateEXIFThumbnail();
  ASSERT_NE(p->EXIF_ThumbnailImage, nullptr);
  EXPECT_EQ(p->EXIF_ThumbnailImage->GetWidth(), 160);
  EXPECT_EQ(p->EXIF_ThumbnailImage->GetHeight(), 1);

  picture->Allocate(32, 32, lk8p);
  for (Integer i = 0; i < picture->GetPaletteLen(); ++i)
    picture->SetPalette(i, TRGB{Byte(255 - i), Byte(i), Byte(i / 2)});
  p->UpdateEXIFThumbnail();
  TLKBitmap* thumb = p->EXIF_ThumbnailImage.get();
  ASSERT_EQ(thumb->GetPixelFormat(), lk8p);
  ASSERT_EQ(thumb->GetPaletteLen(), picture->GetPaletteLen());
  for (Integer i : {0, 1, picture->GetPaletteLen() - 1}) {
    const TRGB want = picture->GetPalette(i), got = thumb->GetPalette(i);
    EXPECT_EQ(std::vector<int>({got.r, got.g, got.b}), std::vector<int>({want.r, want.g, want.b})) << i;
  }

  picture->Allocate(40, 20, lk24RGB);
  picture->GetAlphaChannel()->Fill(255);
  p->UpdateEXIFThumbnail();
  EXPECT_TRUE(p->EXIF_ThumbnailImage->GetHasAlphaChannel());
  picture->RemoveAlphaChannel();
  p->UpdateEXIFThumbnail();
  EXPECT_FALSE(p->EXIF_ThumbnailImage->GetHasAlphaChannel());

  // A component attached to the thumbnail itself leaves it as it is.
  thumb = p->GetEXIF_ThumbnailImage();
  thumb->Allocate(48, 30, lk24RGB);
  io.SetAttachedLKBitmap(thumb);
  p->UpdateEXIFThumbnail();
  EXPECT_EQ(thumb->GetWidth(), 48);
  EXPECT_EQ(thumb->GetHeight(), 30);
  io.SetAttachedLKBitmap(nullptr);
}
