// Colour matching of pictures of several rows whose channels differ, in 24
// and 48 bits, and an empty reference of the right format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "processing/lkadjustcolors.h"

namespace adjustcolors_steps_test {

// Levels per channel, pixel by pixel (row by row). The reference is 3 x 2,
// the picture 2 x 3; each channel has its own distribution.
struct Levels {
  std::vector<Byte> r, g, b;
};
const Levels kReference = {{1, 1, 1, 1, 200, 200}, {10, 20, 30, 40, 50, 60}, {0, 0, 50, 50, 50, 255}};
const Levels kPicture = {{3, 9, 9, 27, 81, 243}, {100, 100, 100, 200, 200, 250}, {10, 20, 30, 40, 50, 60}};
// Worked out: red's reference shares are 0 (level 0), 170 (1..199) and 255
// (200..), so the equalised level 42 takes 0, 127..212 take 1 and 255 takes
// 200; green's shares step by 42.5 from level 10; blue's are 85 (0..49),
// 212.5 (50..254) and 255.
const Levels kMatched = {{0, 1, 1, 1, 1, 200}, {30, 30, 30, 50, 50, 60}, {0, 0, 0, 50, 50, 255}};

void Fill24(TLKBitmap& b, Integer w, Integer h, const Levels& l) {
  b.Allocate(w, h, lk24RGB);
  for (Integer i = 0; i < w * h; ++i) b.SetPixels_lk24RGB(i % w, i / w, TRGB{l.b[size_t(i)], l.g[size_t(i)], l.r[size_t(i)]});
}

TEST(AdjustColorsSteps, EachChannelIsMatchedToItsOwnReferenceChannel) {
  TLKBitmap ref;
  Fill24(ref, 3, 2, kReference);
  // 48 bits first, with low bytes that play no part.
  TLKBitmap deep;
  deep.Allocate(2, 3, lk48RGB);
  for (Integer i = 0; i < 6; ++i) {
    const size_t k = size_t(i);
    deep.SetPixels_lk48RGB(i % 2, i / 2,
                           TRGB48{Word(kPicture.r[k] * 256 + 7 * i), Word(kPicture.g[k] * 256 + 255),
                                  Word(kPicture.b[k] * 256 + 100 - i)});
  }
  LKAdjustColors(&ref, &deep);
  TLKBitmap pic;
  Fill24(pic, 2, 3, kPicture);
  LKAdjustColors(&ref, &pic);
  for (Integer i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const size_t k = size_t(i);
    EXPECT_EQ(pic.GetPixels_lk24RGB(i % 2, i / 2), (TRGB{kMatched.b[k], kMatched.g[k], kMatched.r[k]}));
    EXPECT_EQ(deep.GetPixels_lk48RGB(i % 2, i / 2),
              (TRGB48{Word(kMatched.r[k] * 257), Word(kMatched.g[k] * 257), Word(kMatched.b[k] * 257)}));
  }
}

// A reference that is 24-bit but has no pixels changes nothing.
TEST(AdjustColorsSteps, AnEmptyReferenceChangesNothing) {
  TLKBitmap ref(0, 0, lk24RGB);
  ASSERT_EQ(ref.GetPixelFormat(), lk24RGB);
  TLKBitmap pic;
  Fill24(pic, 2, 3, kPicture);
  LKAdjustColors(&ref, &pic);
  for (Integer i = 0; i < 6; ++i) {
    const size_t k = size_t(i);
    EXPECT_EQ(pic.GetPixels_lk24RGB(i % 2, i / 2), (TRGB{kPicture.b[k], kPicture.g[k], kPicture.r[k]})) << i;
  }
}

}  // namespace adjustcolors_steps_test
