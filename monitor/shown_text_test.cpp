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
      {"caf\xc3\xa9 \x80\xff", "caf\xc3\xa9 \x80\xff"},
      {"back\\x1b", "back\\x1b"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, ShownText(c.in.data(), c.in.size())) << "input: " << c.in;
  EXPECT_EQ("(null)", ShownText(nullptr));
  EXPECT_EQ("x\\x09y", ShownText("x\ty"));
}
