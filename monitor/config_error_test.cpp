#include "config_error.h"

#include <gtest/gtest.h>

#include <string>

TEST(Config_error, BuildsTextPieceByPiece) {
  Config_error e(CE_NO_MEMBER, "invalid struct element name '");
  e << "nosuch"
    << "'\n";
  EXPECT_EQ(e.code(), -2);
  EXPECT_STREQ(e.error_msg(), "invalid struct element name 'nosuch'\n");

  Config_error n(-1);
  n << -12 << ' ' << 4000000000u << ' ' << 18446744073709551615UL << ' ' << (const char*)nullptr;
  EXPECT_STREQ(n.error_msg(), "-12 4000000000 18446744073709551615 (null)");

  Config_error empty;
  EXPECT_EQ(empty.code(), 0);
  EXPECT_STREQ(empty.error_msg(), "");
}

TEST(Config_error, GrowsPastItsFirstRoom) {
  // The first text is sized exactly, so the very first append must grow it.
  Config_error e(-1, "a");
  std::string expected = "a";
  for (int i = 0; i < 300; i++) {
    e << i << ',';
    expected += std::to_string(i) + ",";
  }
  EXPECT_EQ(std::string(e.error_msg()), expected);

  // Its own text can be appended, also when that makes the text grow.
  Config_error self(-1, "abc");
  self << self.error_msg() << self.error_msg() + 4;
  EXPECT_STREQ(self.error_msg(), "abcabcbc");
}

TEST(Config_error, CopiesAreIndependent) {
  Config_error a(-2, "first");
  Config_error b(a);
  Config_error c;
  c = a;
  a << " changed";
  c << '!';
  EXPECT_STREQ(a.error_msg(), "first changed");
  EXPECT_STREQ(b.error_msg(), "first");
  EXPECT_STREQ(c.error_msg(), "first!");
  EXPECT_EQ(b.code(), -2);
  EXPECT_EQ(c.code(), -2);
  c = c;
  EXPECT_STREQ(c.error_msg(), "first!");
}
