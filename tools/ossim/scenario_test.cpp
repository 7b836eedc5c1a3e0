/*
 * Checks ParseScenario on a scenario that uses most settings and timed actions, and on a list of
 * bad lines that must each be refused with their line number.
 */
#include "scenario.h"

#include <gtest/gtest.h>

// The text exercises comments, a blank line, runs of blanks, a hex number and actions given out of
// time order.
TEST(ScenarioTest, ReadsSettingsAndSortsActions) {
  const char* text =
      "# a scenario\n"
      "password  hunter2   # trailing comment\n"
      "server-id Sim server 5.0\n"
      "server 42 alpha.example\n"
      "greeting silent\n"
      "players 3\n"
      "monitors 0x2\n"
      "splitters 1\n"
      "peak-clients 9\n"
      "peak-age 90061\n"
      "counts-every 0\n"
      "ignore 0x2003\n"
      "\n"
      "at 2.5 error 5 Disk almost full\n"
      "at 1 players 4\n"
      "at 2.5 close\n"
      "at 0 opcode 0x1234 3\n"
      "at 0 noop\n";
  Scenario s;
  std::string error;
  ASSERT_EQ(0, ParseScenario(text, s, error)) << error;
  EXPECT_EQ("hunter2", s.password);
  EXPECT_EQ("Sim server 5.0", s.server_id);
  EXPECT_EQ(42u, s.server_uid);
  EXPECT_EQ("alpha.example", s.host);
  EXPECT_EQ(GREETING_SILENT, s.greeting);
  EXPECT_EQ(3u, s.counts[COUNT_PLAYERS]);
  EXPECT_EQ(2u, s.counts[COUNT_MONITORS]);
  EXPECT_EQ(1u, s.counts[COUNT_SPLITTERS]);
  EXPECT_EQ(9u, s.counts[COUNT_PEAK]);
  EXPECT_EQ(90061u, s.peak_age);
  EXPECT_EQ(0, s.counts_every);
  ASSERT_EQ(1u, s.ignored.size());
  EXPECT_EQ(0x2003, s.ignored[0]);
  // The actions come back sorted by time, while the two at 0 and the two at 2.5 keep their file
  // order.
  ASSERT_EQ(5u, s.actions.size());
  EXPECT_EQ(ACT_OPCODE, s.actions[0].kind);
  EXPECT_EQ(0x1234, s.actions[0].code);
  EXPECT_EQ(3u, s.actions[0].value);
  EXPECT_EQ(ACT_NOOP, s.actions[1].kind);
  EXPECT_EQ(ACT_SET_COUNT, s.actions[2].kind);
  EXPECT_EQ(1000, s.actions[2].at_ms);
  EXPECT_EQ(ACT_ERROR, s.actions[3].kind);
  EXPECT_EQ(2500, s.actions[3].at_ms);
  EXPECT_EQ(5, s.actions[3].code);
  EXPECT_EQ("Disk almost full", s.actions[3].text);
  EXPECT_EQ(ACT_CLOSE, s.actions[4].kind);
}

// The cases cover unknown words, missing or extra words, non-numbers, and numbers just past their
// limits.
TEST(ScenarioTest, RefusesBadLinesWithTheirNumber) {
  const char* bad[] = {
      "bogus 1",
      "players",
      "players -1",
      "players 4294967296",
      "password",
      "password a b",
      "greeting maybe",
      "server x host",
      "server 1",
      "at soon close",
      "at -1 close",
      "at 1 explode",
      "at 1 error x y",
      "at 1 opcode 0x8000 1",
      "at 1 opcode 5",
      "at 1 close now",
      "peak-age 3000000000",
      "ignore 0x8000",
  };
  for (const char* line : bad) {
    Scenario s;
    std::string error;
    EXPECT_EQ(2, ParseScenario(std::string("players 1\n") + line + "\n", s, error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}
