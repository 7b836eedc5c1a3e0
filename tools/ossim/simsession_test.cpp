#include "simsession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Msg(int opcode, const std::string& body) {
  WireMessage m(opcode);
  m.AddBytes(body);
  return m.Finish();
}
std::string PasswordMsg(const std::string& pw) {
  WireMessage m(SIM_PASSWORD);
  m.AddString(pw);
  return m.Finish();
}
const std::string kHello = std::string("\x00\x02\x00\x01\x08\x01\x00\x00", 8);

// Splits a byte stream into its messages.
std::vector<WireFrame> Frames(std::string bytes) {
  std::vector<WireFrame> out;
  WireFrame f;
  while (TakeFrame(bytes, f)) out.push_back(f);
  EXPECT_TRUE(bytes.empty());
  return out;
}

Scenario Base() {
  Scenario s;
  s.password = "pw";
  s.server_uid = 7;
  s.counts[COUNT_PLAYERS] = 3;
  s.counts[COUNT_MONITORS] = 1;
  s.counts_every = 2;
  return s;
}

void Feed(SimSession& s, const std::string& bytes, long long now) {
  s.Feed(bytes.data(), bytes.size(), now);
}

TEST(SimSessionTest, LoginAndRequests) {
  SimSession s(Base(), 0);
  Feed(s, kHello.substr(0, 3), 0);
  EXPECT_EQ("", s.TakeOutput());
  Feed(s, kHello.substr(3), 0);
  auto f = Frames(s.TakeOutput());
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(SIM_HELLO, f[0].opcode);
  // Requests before the password are not answered.
  Feed(s, Msg(SIM_START_COUNTS, ""), 0);
  EXPECT_EQ("", s.TakeOutput());
  Feed(s, PasswordMsg("pw"), 0);
  f = Frames(s.TakeOutput());
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(SIM_PASSWORD_REPLY, f[0].opcode);
  EXPECT_EQ(std::string("\x00\x01\x00\x00", 4), f[0].body);
  EXPECT_TRUE(s.LoggedIn());

  Feed(s, Msg(SIM_REQUEST_STRUCTURE, "") + Msg(SIM_START_COUNTS, "") +
              Msg(SIM_REQUEST_SERVER_ID, ""), 0);
  f = Frames(s.TakeOutput());
  ASSERT_EQ(4u, f.size());
  EXPECT_EQ(SIM_STRUCTURE, f[0].opcode);
  EXPECT_EQ(std::string("\x00L\x00\x00\x00\x07", 6), f[0].body.substr(0, 6));
  EXPECT_EQ(SIM_STRUCTURE, f[1].opcode);
  EXPECT_EQ('A', f[1].body[1]);
  EXPECT_EQ(SIM_COUNTS, f[2].opcode);
  EXPECT_EQ(20u, f[2].body.size());
  EXPECT_EQ(3, f[2].body[7]);
  EXPECT_EQ(SIM_SERVER_ID, f[3].opcode);
  EXPECT_EQ(std::string("OndraServer 5.0 (simulated)") + '\0', f[3].body.substr(0, 28));

  // Counts repeat every two seconds.
  EXPECT_EQ(2000, s.NextDueIn(0));
  s.Tick(1999);
  EXPECT_EQ("", s.TakeOutput());
  s.Tick(2000);
  EXPECT_EQ(1u, Frames(s.TakeOutput()).size());
}

TEST(SimSessionTest, WrongPasswordIsRefusedAndCloses) {
  SimSession s(Base(), 0);
  Feed(s, kHello + PasswordMsg("nope"), 0);
  auto f = Frames(s.TakeOutput());
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(std::string("\x00\x00\x00\x00", 4), f[1].body);
  EXPECT_TRUE(s.Closing());
  EXPECT_FALSE(s.LoggedIn());
}

TEST(SimSessionTest, SilentAndClosingGreetings) {
  Scenario silent = Base();
  silent.greeting = GREETING_SILENT;
  SimSession a(silent, 0);
  Feed(a, kHello, 0);
  EXPECT_EQ("", a.TakeOutput());
  EXPECT_FALSE(a.Closing());
  Scenario closing = Base();
  closing.greeting = GREETING_CLOSE;
  SimSession b(closing, 0);
  Feed(b, kHello, 0);
  EXPECT_EQ("", b.TakeOutput());
  EXPECT_TRUE(b.Closing());
}

TEST(SimSessionTest, TimedActionsRunFromLogin) {
  Scenario sc = Base();
  std::string error;
  ASSERT_EQ(0, ParseScenario("at 1 error 5 Disk full\nat 1 players 9\nat 2 close\n", sc, error));
  SimSession s(sc, 0);
  Feed(s, kHello + PasswordMsg("pw"), 10000);
  s.TakeOutput();
  EXPECT_EQ(1000, s.NextDueIn(10000));
  s.Tick(10999);
  EXPECT_EQ("", s.TakeOutput());
  s.Tick(11000);
  auto f = Frames(s.TakeOutput());
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(SIM_ERROR, f[0].opcode);
  EXPECT_EQ(std::string("\x00\x05\x00\x09" "Disk full", 13), f[0].body.substr(0, 13));
  // The changed count shows in the next report; the peak reset reports 0 seconds.
  Feed(s, Msg(SIM_START_COUNTS, "") + Msg(SIM_PEAK_REQUEST, std::string("\x01\x00\x00\x00", 4)),
       11500);
  f = Frames(s.TakeOutput());
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(9, f[0].body[7]);
  EXPECT_EQ(SIM_PEAK_TIME, f[1].opcode);
  EXPECT_EQ(std::string(4, '\0'), f[1].body);
  s.Tick(12000);
  EXPECT_TRUE(s.Closing());
}

}  // namespace
