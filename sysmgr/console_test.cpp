#include "console.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

TEST(SeparateTimeTest, SplitsSeconds) {
  struct Case {
    long seconds;
    int days, hours, mins, secs;
  } cases[] = {
      {0, 0, 0, 0, 0},          {59, 0, 0, 0, 59},   {3600, 0, 1, 0, 0},
      {90061, 1, 1, 1, 1},      {183845, 2, 3, 4, 5}, {86399, 0, 23, 59, 59},
  };
  for (const Case& c : cases) {
    int secs, mins, hours, days;
    SeparateTime(c.seconds, secs, mins, hours, days);
    EXPECT_EQ(c.days, days) << c.seconds;
    EXPECT_EQ(c.hours, hours) << c.seconds;
    EXPECT_EQ(c.mins, mins) << c.seconds;
    EXPECT_EQ(c.secs, secs) << c.seconds;
  }
}

namespace {

// Runs one command line with standard output captured.
std::string RunLine(Monitor& m, const char* line, int* rc) {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  *rc = m.RunCommand(line);
  std::cout.rdbuf(old);
  return out.str();
}

}  // namespace

TEST(MonitorCommandTest, HelpExitAndInvalidLines) {
  Monitor m;
  int rc;
  const std::string help =
      "c   - List configuration variables\n"
      "e   - Reset server peak count\n"
      "g   - Display time peak was last reset\n"
      "i   - Print server id\n"
      "k   - toggle DNS lookups\n"
      "l   - List clients\n"
      "n   - Edit a configuration variable\n"
      "o   - Print log stats every five minutes\n"
      "s   - Show server stats\n"
      "u   - Show continuous updates\n"
      "w   - Print cluster structure\n"
      "x   - Exit\n"
      "h/? - This Message\n";
  for (const char* line : {"h", "?", "hello"}) {
    EXPECT_EQ(help, RunLine(m, line, &rc)) << line;
    EXPECT_EQ(0, rc);
  }
  for (const char* line : {"q", "A", "", " x", "X"}) {
    EXPECT_EQ("Invalid command. Press 'h' for help\n", RunLine(m, line, &rc)) << "[" << line << "]";
    EXPECT_EQ(0, rc);
  }
  EXPECT_EQ("", RunLine(m, "x", &rc));
  EXPECT_EQ(-1, rc);
}

TEST(MonitorCommandTest, LoggingToggle) {
  Monitor m;
  int rc;
  RunLine(m, "o", &rc);
  EXPECT_EQ(300, m.GetIntervalLogging());
  RunLine(m, "o", &rc);
  EXPECT_EQ(0, m.GetIntervalLogging());
}
