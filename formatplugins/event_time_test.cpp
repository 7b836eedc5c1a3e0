/*
 * Checks TimeParse and TimeOutput against fixed tables of pairs, streaming each failing case's
 * input into the message.
 */
#include "event_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TimeParseTest, Texts) {
  // Cases cover the edges. "1:30.25" keeps only the first digit after the dot (902), four colons
  // give 0, and "-1" wraps as 0 minus 10 tenths, 0xFFFFFFF6.
  struct Case {
    const char* text;
    uint32_t tenths;
  } cases[] = {
      {"90", 900},         {"1:30", 900},      {"1:30.5", 905},
      {"1:30.25", 902},    {"1:00:00", 36000}, {"1:00:00:00", 864000},
      {"0:05", 50},        {"1:2:3:4:5", 0},   {" 7", 70},
      {"-1", 0xFFFFFFF6u}, {"3.x", 30},        {"3.", 30},
      {"abc", 0},          {"0", 0},           {"2:3.9", 1239},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeParse(c.text), c.tenths) << c.text;
}

TEST(TimeOutputTest, Texts) {
  struct Case {
    uint32_t tenths;
    const char* text;
  } cases[] = {
      {905, "01:30.5"},
      {0, "00:00.0"},
      {36000, "01:00:00.0"},
      {864000 + 36000 * 2 + 600 * 3 + 40 + 5, "        1:02:03:04.5"},
      {0xFFFFFFFFu, "     4971:00:38:49.5"},
  };
  for (const Case& c : cases) {
    char out[kTimeOutputSize];
    EXPECT_EQ(std::string(TimeOutput(c.tenths, out)), c.text) << c.tenths;
  }
}

}  // namespace
