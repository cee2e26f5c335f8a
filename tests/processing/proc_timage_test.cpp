// The processing component working on an image control's picture: results
// land in the control's bitmap and the control repaints, and the component
// lets go when the control goes.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "platform/imagecontrol.h"
#include "processing/lumerakproc.h"
#include "testview.h"

TEST(ProcImageControl, WorksOnTheControlsPictureUntilItGoes) {
  TLumerakProc proc;
  auto* img = new TImage();
  // Another graphic (here none) is first replaced by a bitmap.
  img->GetPicture()->SetGraphic(nullptr);
  proc.SetTImage(img);
  EXPECT_EQ(proc.GetAttachedTImage(), img);
  TBitmap* bmp = img->GetPicture()->GetBitmap();
  EXPECT_EQ(proc.GetAttachedBitmap(), bmp);

  // Size set through the class library is seen; the result is written back
  // and the control hears of it.
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(4, 3);
  int changes = 0;
  img->OnChange = [&](TObject*) { ++changes; };
  proc.Fill(TRGB{1, 2, 3});
  EXPECT_EQ(bmp->ScanLine(2)[3 * 3 + 2], 3);
  EXPECT_GT(changes, 0);

  // The picture takes a new graphic: the next operation works on it, not
  // on the bitmap that went.
  TBitmap replacement(6, 5, pf24bit);
  img->GetPicture()->SetGraphic(&replacement);
  proc.Fill(TRGB{7, 8, 9});
  TBitmap* now = img->GetPicture()->GetBitmap();
  EXPECT_EQ(proc.GetAttachedBitmap(), now);
  EXPECT_EQ(now->ScanLine(4)[5 * 3 + 2], 9);

  // nil for a bitmap while the control is attached changes nothing.
  proc.SetAttachedBitmap(nullptr);
  proc.SetAttachedLKBitmap(nullptr);
  EXPECT_EQ(proc.GetAttachedTImage(), img);
  EXPECT_EQ(proc.GetAttachedLKBitmap()->GetWidth(), 6);

  // The control goes: the component forgets it and its picture and works on
  // an own bitmap again.
  delete img;
  EXPECT_EQ(proc.GetAttachedTImage(), nullptr);
  EXPECT_EQ(proc.GetAttachedBitmap(), nullptr);
  ASSERT_NE(proc.GetAttachedLKBitmap(), nullptr);
  proc.GetAttachedLKBitmap()->Allocate(2, 2, lk24RGB);
  proc.Fill(TRGB{4, 5, 6});
  EXPECT_EQ(proc.GetAttachedLKBitmap()->GetWidth(), 2);
}

TEST(ProcImageControl, OtherAttachmentsAndNilLetTheControlGo) {
  TImage img;
  img.GetPicture()->GetBitmap()->SetSize(3, 3);
  TLumerakProc proc;

  // A view replaces the control, and the control's picture is left alone.
  proc.SetTImage(&img);
  TTestView view(2, 2, lk24RGB);
  proc.SetAttachedLumerak(&view);
  EXPECT_EQ(proc.GetAttachedTImage(), nullptr);
  EXPECT_EQ(proc.GetAttachedBitmap(), nullptr);
  proc.Fill(TRGB{0, 0, 9});
  EXPECT_EQ(img.GetPicture()->GetWidth(), 3);

  // The control replaces the view.
  proc.SetTImage(&img);
  EXPECT_EQ(proc.GetAttachedLumerak(), nullptr);
  EXPECT_EQ(proc.GetAttachedLKBitmap()->GetWidth(), 3);

  // An outside TLKBitmap replaces the control.
  TLKBitmap external(5, 1, lk8g);
  proc.SetAttachedLKBitmap(&external);
  EXPECT_EQ(proc.GetAttachedTImage(), nullptr);
  EXPECT_EQ(proc.GetAttachedLKBitmap(), &external);

  // nil forgets the control and frees the working picture.
  proc.SetTImage(&img);
  proc.SetTImage(nullptr);
  EXPECT_EQ(proc.GetAttachedTImage(), nullptr);
  EXPECT_EQ(proc.GetAttachedBitmap(), nullptr);
  EXPECT_TRUE(proc.GetAttachedLKBitmap()->IsEmpty());
  EXPECT_EQ(img.GetPicture()->GetWidth(), 3);
}

// Taking an image control never writes into a picture the component does
// not own: a caller's TLKBitmap or a view's picture stays as it was, and the
// control's picture is wrapped in the component's own bitmap, which stays
// the same object when the picture takes a new graphic.
TEST(ProcImageControl, ControlPictureWrappedInTheComponentsOwnBitmap) {
  TImage img;
  img.GetPicture()->GetBitmap()->SetSize(3, 3);
  TLumerakProc proc;

  TLKBitmap external(5, 1, lk8g);
  proc.SetAttachedLKBitmap(&external);
  proc.SetTImage(&img);
  EXPECT_EQ(external.GetWidth(), 5);
  EXPECT_EQ(external.GetPixelFormat(), lk8g);
  EXPECT_NE(proc.GetAttachedLKBitmap(), &external);

  proc.SetTImage(nullptr);
  TTestView view(2, 2, lk24RGB);
  proc.SetAttachedLumerak(&view);
  proc.SetTImage(&img);
  EXPECT_EQ(view.GetLKBitmap()->GetWidth(), 2);
  EXPECT_NE(proc.GetAttachedLKBitmap(), view.GetLKBitmap());
  EXPECT_EQ(proc.GetAttachedLKBitmap()->GetWidth(), 3);

  TLKBitmap* own = proc.GetAttachedLKBitmap();
  TBitmap replacement(6, 5, pf24bit);
  img.GetPicture()->SetGraphic(&replacement);
  proc.Fill(TRGB{7, 8, 9});
  EXPECT_EQ(proc.GetAttachedLKBitmap(), own);
  EXPECT_EQ(own->GetWidth(), 6);
}
