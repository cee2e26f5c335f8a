// ASCII85 blocks against the canonical encoding: a short last group comes
// from its bytes padded with zeros, and the character count the writers
// take covers "z" groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/ps/lkascii85.h"

TEST(ASCII85Tail, ShortGroupsEncodeAsZeroPaddedAndZGroupsCount) {
  struct Case {
    std::vector<Byte> In;
    std::string Text;  // the block, line breaks and end marker left out
    Integer Chars;     // what the block adds to the count
  };
  // Tails whose padding bytes, were they anything but zero, would carry
  // into the characters kept; then "z" groups, a line of them included.
  std::vector<Byte> line(56, 0xA5);
  line.resize(80, 0);
  const Case cases[] = {
      {{3}, "!r", 2},
      {{0, 14}, "!\"J", 3},
      {{0, 0, 84}, "!!#s", 4},
      {{255, 255, 255}, "s8W*", 4},
      {{0, 0, 0, 0, 'a', 'b', 'c'}, "z@:E^", 5},
      {line, "", 76},
  };
  for (const Case& c : cases) {
    std::vector<Byte> out(size_t(LKASCII85EncodedMax(Int64(c.In.size()))));
    const Byte* src = c.In.data();
    Byte* dst = out.data();
    Integer chars = 0;
    const Integer n = LKASCII85EncodeBlock(src, Integer(c.In.size()), dst, chars);
    const std::string text(out.begin(), out.begin() + n);
    if (!c.Text.empty()) EXPECT_EQ(text, c.Text + "~>\r\n");
    EXPECT_EQ(chars, c.Chars) << text;
  }
}
