#include "shown_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShownText, ControlBytesAreEscapedAndEverythingElseKept) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text 1.0 (a/b) ~", "plain text 1.0 (a/b) ~"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"\x1b[2J\rline\n", "\\x1b[2J\\x0dline\\x0a"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},
      // C1 controls: the single bytes and their UTF-8 form (U+009B is C2 9B) are escaped;
      // UTF-8 text passes whole, continuation bytes in 0x80-0x9F included (U+65E5 is
      // E6 97 A5, U+00E9 is C3 A9), and so do Latin-1 bytes 0xA0-0xFF.
      {"l\x9b"
       "2J \x80\x9f",
       "l\\x9b2J \\x80\\x9f"},
      {"\xc2\x9b"
       "31m\xc2\x80\xc2\x9f",
       "\\xc2\\x9b31m\\xc2\\x80\\xc2\\x9f"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xc2\xa0\xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xc2\xa0\xf0\x9f\x98\x80"},
      {"caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
      // Broken sequences: each byte on its own, so a stray continuation byte in 0x80-0x9F
      // is escaped (the first two are truncated, the last two overlong or a surrogate).
      {"\xe6\x97", "\xe6\\x97"},
      {"x\xf0\x9f\x98", "x\xf0\\x9f\\x98"},
      {"\xc1\x9b", "\xc1\\x9b"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      {"back\\x1b", "back\\x1b"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, ShownText(c.in.data(), c.in.size())) << "input: " << c.in;
  EXPECT_EQ("(null)", ShownText(nullptr));
  EXPECT_EQ("x\\x09y", ShownText("x\ty"));
}
