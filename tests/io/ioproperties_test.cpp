// The component's published properties by their own names: what each reads
// and writes, and what the view's bitmap-change callback re-reads.
#include <gtest/gtest.h>

#include <string>

#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "platform/imagecontrol.h"

namespace ioproperties {

// Pixels of the top row of Bitmap, as 1-bit values, after converting a copy.
std::string TopRowAsBits(TLKBitmap& Bitmap) {
  TLKBitmap copy;
  copy.Assign(&Bitmap);
  copy.SetPixelFormat(lk1g);
  std::string bits;
  for (Integer x = 0; x < copy.GetWidth(); ++x) bits += copy.GetPixels(x, 0).r ? '1' : '0';
  return bits;
}

}  // namespace ioproperties

TEST(IOProperties, EachAttachmentIsReadAndWrittenByItsName) {
  iokit::StubView view(6, 5);
  TLKBitmap outside(20, 10, lk24RGB);
  TBitmap vcl(8, 6, pf24bit);
  TImage control;
  control.GetPicture()->SetGraphic(nullptr);
  control.GetPicture()->GetBitmap()->SetSize(4, 3);
  control.GetPicture()->GetBitmap()->SetPixelFormat(pf24bit);

  TLumerakIO io;
  io.AttachedLumerak(&view);
  EXPECT_EQ(io.AttachedLumerak(), &view);
  EXPECT_EQ(io.GetLKBitmap(), &view.Picture);

  io.AttachedLKBitmap(&outside);
  EXPECT_EQ(io.AttachedLumerak(), nullptr) << "one attachment at a time";
  EXPECT_EQ(io.AttachedLKBitmap(), &outside);
  EXPECT_EQ(io.GetLKBitmap(), &outside);

  io.AttachedBitmap(&vcl);
  EXPECT_EQ(io.AttachedLKBitmap(), nullptr);
  EXPECT_EQ(io.AttachedBitmap(), &vcl);
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 8);

  io.AttachedTImage(&control);
  EXPECT_EQ(io.AttachedTImage(), &control);
  EXPECT_EQ(io.AttachedBitmap(), control.GetPicture()->GetBitmap());
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 4);
  io.AttachedTImage(nullptr);
  EXPECT_EQ(io.AttachedTImage(), nullptr);
  EXPECT_TRUE(io.GetLKBitmap()->IsEmpty()) << "letting the control go frees the working bitmap's image";
  EXPECT_EQ(outside.GetWidth(), 20);
}

TEST(IOProperties, SettingsKeepWhatTheyAreGivenWhereTheyAreUsed) {
  TLumerakIO io;
  // The font is copied, not taken.
  TFont font;
  font.SetName("Serif");
  font.SetSize(17);
  io.PreviewFont(&font);
  ASSERT_NE(io.PreviewFont(), &font);
  EXPECT_EQ(io.PreviewFont()->GetName(), "Serif");
  EXPECT_EQ(io.PreviewFont()->GetSize(), 17);
  font.SetSize(9);
  EXPECT_EQ(io.PreviewFont()->GetSize(), 17);

  EXPECT_EQ(io.PreviewsParams(), 0);
  io.PreviewsParams(PreviewsOption(ioppApplyButton));
  EXPECT_EQ(io.PreviewsParams(), PreviewsOption(ioppApplyButton));

  // The native-pixel-format flag lives in the parameters.
  EXPECT_FALSE(io.NativePixelFormat());
  io.NativePixelFormat(true);
  EXPECT_TRUE(io.GetIOParams()->ISNATIVEPIXELFORMAT);
  io.GetIOParams()->ISNATIVEPIXELFORMAT = false;
  EXPECT_FALSE(io.NativePixelFormat());

  // The dither method reaches the working bitmap: a mid grey thresholds to
  // one value and dithers to a pattern.
  EXPECT_EQ(io.DefaultDitherMethod(), lkThreshold);
  io.GetLKBitmap()->Allocate(16, 4, lk24RGB);
  io.GetLKBitmap()->Fill(0x808080);
  const std::string threshold = ioproperties::TopRowAsBits(*io.GetLKBitmap());
  io.DefaultDitherMethod(lkOrdered);
  EXPECT_EQ(io.DefaultDitherMethod(), lkOrdered);
  EXPECT_EQ(io.GetLKBitmap()->GetDitherMethod(), lkOrdered);
  const std::string ordered = ioproperties::TopRowAsBits(*io.GetLKBitmap());
  EXPECT_TRUE(threshold == std::string(16, '0') || threshold == std::string(16, '1')) << threshold;
  EXPECT_NE(ordered.find('0'), std::string::npos) << ordered;
  EXPECT_NE(ordered.find('1'), std::string::npos) << ordered;

  // The acquisition objects are made once and kept; no worker runs.
  ASSERT_NE(io.WIAParams(), nullptr);
  EXPECT_EQ(io.WIAParams(), io.GetWIAParams());
  ASSERT_NE(io.DShowParams(), nullptr);
  EXPECT_EQ(io.DShowParams(), io.GetDShowParams());
  EXPECT_EQ(io.AsyncRunning(), 0);
}

// The view's bitmap-change callback: a change re-reads the view's picture
// and resolution, the view's going forgets it.
TEST(IOProperties, TheBitmapChangeCallbackRereadsTheViewOrForgetsIt) {
  iokit::StubView view(6, 5);
  TLumerakIO io;
  io.AttachedLumerak(&view);
  view.DpiX = 240;
  view.DpiY = 120;
  io.OnBitmapChange(nullptr, false);
  EXPECT_EQ(io.GetIOParams()->DPIX, 240);
  EXPECT_EQ(io.GetIOParams()->DPIY, 120);
  EXPECT_EQ(io.GetLKBitmap(), &view.Picture);

  io.OnBitmapChange(nullptr, true);
  EXPECT_EQ(io.AttachedLumerak(), nullptr);
  EXPECT_NE(io.GetLKBitmap(), &view.Picture);
  EXPECT_TRUE(io.GetOwnsBitmap());
}
