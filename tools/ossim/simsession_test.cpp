/*
 * Tests that drive a SimSession only through Feed, Tick, TakeOutput and TakeOutputPieces with
 * explicit millisecond clocks, then split what it sends back into frames with TakeFrame to check
 * opcodes and body bytes. Each session test starts from Base and may add lines through
 * ParseScenario, which returns 0 on success and 1 with a message on a bad line. A session must get
 * the greeting and then the password before anything else, because requests before login get no
 * answer and timed actions count from the login clock. The last test checks the traffic lines of
 * the scenario parser on their own.
 */
#include "simsession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The body goes in raw and Finish pads it to whole 4-byte words, so an empty body gives a frame
// that is only the 4-byte header.
std::string Msg(int opcode, const std::string& body) {
  WireMessage m(opcode);
  m.AddBytes(body);
  return m.Finish();
}
// The password goes as a length-prefixed string, so "pw" makes a 2-byte length, 2 bytes and no
// padding.
std::string PasswordMsg(const std::string& pw) {
  WireMessage m(SIM_PASSWORD);
  m.AddString(pw);
  return m.Finish();
}
// The length is given explicitly because the bytes contain NULs, which would end a plain C string.
const std::string kHello = std::string("\x00\x02\x00\x01\x08\x01\x00\x00", 8);

// Splits a byte stream into its messages.
std::vector<WireFrame> Frames(std::string bytes) {
  std::vector<WireFrame> out;
  WireFrame f;
  while (TakeFrame(bytes, f)) out.push_back(f);
  // Leftover bytes would mean the session ended its output partway through a message.
  EXPECT_TRUE(bytes.empty());
  return out;
}

// Password "pw", server uid 7, three players, one monitor and counts repeated every 2 seconds,
// which the session tests rely on.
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
  // Three bytes are less than the 4-byte header, so Feed must keep them and answer nothing until
  // the rest arrives.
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

  // Three requests in one feed are answered in arrival order; the structure request alone yields
  // two messages, hence four frames.
  Feed(s,
       Msg(SIM_REQUEST_STRUCTURE, "") + Msg(SIM_START_COUNTS, "") + Msg(SIM_REQUEST_SERVER_ID, ""),
       0);
  f = Frames(s.TakeOutput());
  ASSERT_EQ(4u, f.size());
  EXPECT_EQ(SIM_STRUCTURE, f[0].opcode);
  EXPECT_EQ(std::string("\x00L\x00\x00\x00\x07", 6), f[0].body.substr(0, 6));
  EXPECT_EQ(SIM_STRUCTURE, f[1].opcode);
  EXPECT_EQ('A', f[1].body[1]);
  EXPECT_EQ(SIM_COUNTS, f[2].opcode);
  EXPECT_EQ(20u, f[2].body.size());
  // The players' count 3 from Base is expected at byte 7 of the 20-byte counts body.
  EXPECT_EQ(3, f[2].body[7]);
  EXPECT_EQ(SIM_SERVER_ID, f[3].opcode);
  EXPECT_EQ(std::string("OndraServer 5.0 (simulated)") + '\0', f[3].body.substr(0, 28));

  // Counts repeat every two seconds.
  EXPECT_EQ(2000, s.NextDueIn(0));
  // One millisecond before the 2-second repeat nothing is due; at 2000 exactly one counts message
  // goes out.
  s.Tick(1999);
  EXPECT_EQ("", s.TakeOutput());
  s.Tick(2000);
  EXPECT_EQ(1u, Frames(s.TakeOutput()).size());
}

TEST(SimSessionTest, WrongPasswordIsRefusedAndCloses) {
  SimSession s(Base(), 0);
  // Greeting and wrong password in one feed give two frames: the server's greeting, then the
  // refusal.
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
  // A silent greeting sends nothing but keeps the connection open; a closing greeting sends
  // nothing and closes.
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
  // Login happens at 10000, so actions at 1 second fall due at 11000 and NextDueIn reports 1000.
  Feed(s, kHello + PasswordMsg("pw"), 10000);
  s.TakeOutput();
  EXPECT_EQ(1000, s.NextDueIn(10000));
  s.Tick(10999);
  EXPECT_EQ("", s.TakeOutput());
  s.Tick(11000);
  auto f = Frames(s.TakeOutput());
  // Two actions fall due at 11000 but only the error is sent; the players change shows up in the
  // next counts report.
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(SIM_ERROR, f[0].opcode);
  EXPECT_EQ(std::string("\x00\x05\x00\x09"
                        "Disk full",
                        13),
            f[0].body.substr(0, 13));
  // The changed count shows in the next report; the peak reset reports 0 seconds.
  Feed(s, Msg(SIM_START_COUNTS, "") + Msg(SIM_PEAK_REQUEST, std::string("\x01\x00\x00\x00", 4)),
       11500);
  f = Frames(s.TakeOutput());
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(9, f[0].body[7]);
  EXPECT_EQ(SIM_PEAK_TIME, f[1].opcode);
  EXPECT_EQ(std::string(4, '\0'), f[1].body);
  // The close action at 2 seconds falls due at 10000 + 2000 = 12000.
  s.Tick(12000);
  EXPECT_TRUE(s.Closing());
}

// Clients, their events, the cluster, fork information and configuration round trips.
TEST(SimSessionTest, ClientsClusterForkAndConfiguration) {
  Scenario sc = Base();
  std::string error;
  ASSERT_EQ(0, ParseScenario("client 1 player 10.0.0.1 6 a.sb\n"
                             "client 2 unknown 10.0.0.2\n"
                             "cluster 8 7 edge.example 7071 4 1\n"
                             "var Max int 5\n"
                             "at 1 join 3 monitor 10.0.0.3 2\n"
                             "at 2 leave 1\n"
                             "flood 3\n",
                             sc, error))
      << error;
  SimSession s(sc, 0);
  Feed(s, kHello + PasswordMsg("pw"), 0);
  s.TakeOutput();
  s.Tick(1000);  // before continuous updates: the model changes silently
  // A request body of 0 asks for the list once: the update message and the list-done message, with
  // no flood.
  Feed(s, Msg(SIM_REQUEST_CLIENTS, std::string("\x00\x00", 2)), 1000);
  auto f = Frames(s.TakeOutput());
  ASSERT_EQ(2u, f.size());
  EXPECT_EQ(SIM_CLIENT_UPDATE, f[0].opcode);
  // 'I' 1 type 9 "10.0.0.1" version 6 "a.sb", aligned; 'I' 2 type 0 without a version; 'I' 3.
  EXPECT_EQ(std::string("\x00I\x00\x00\x00\x01\x00\x09\x00\x08"
                        "10.0.0.1"
                        "\x00\x06\x00\x04"
                        "a.sb\0\0",
                        28) +
                std::string("\x00I\x00\x00\x00\x02\x00\x00\x00\x08"
                            "10.0.0.2"
                            "\x00\x00",
                            20),
            f[0].body.substr(0, 48));
  EXPECT_EQ(SIM_CLIENT_LIST_DONE, f[1].opcode);
  // Continuous: the flood follows the list, then events are reported as they happen.
  Feed(s, Msg(SIM_REQUEST_CLIENTS, std::string("\x00\x01", 2)), 1500);
  f = Frames(s.TakeOutput());
  // With continuous updates the two list frames are followed by the three flood records.
  ASSERT_EQ(2u + 3u, f.size());
  EXPECT_EQ(SIM_CLIENT_UPDATE, f[4].opcode);
  // The leave at 2 seconds is reported at once because updates are continuous, and client 1 leaves
  // the model, keeping clients 2 and 3.
  s.Tick(2000);
  f = Frames(s.TakeOutput());
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(std::string("\x00S\x00\x00\x00\x01\x00\x00", 8), f[0].body);
  EXPECT_EQ(2u, s.Clients().size());

  Feed(s,
       Msg(SIM_REQUEST_STRUCTURE, "") + Msg(SIM_START_COUNTS, "") + Msg(SIM_REQUEST_FORK_INFO, ""),
       2000);
  f = Frames(s.TakeOutput());
  // Structure gives two frames, counts one and fork information one.
  ASSERT_EQ(4u, f.size());
  EXPECT_NE(std::string::npos, f[1].body.find(std::string("\x00\x00\x00\x08\x00\x00\x00\x07\x00\x0c"
                                                          "edge.example",
                                                          22)));
  EXPECT_EQ(40u, f[2].body.size());  // a record per server
  // No fork line was given, so the default character 'M' and the live counts are sent.
  EXPECT_EQ(
      std::string("M\x00\x00\x00\x07\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\0\0\0", 20),
      f[3].body);

  // A variable is applied only by 0x2008; names match ignoring case.
  std::string var = std::string("\x00\x03max\x00\x00\x00\x00\x00\x02\x00\x09", 13);
  Feed(s, Msg(SIM_SET_CONFIG_VAR, var), 2000);
  // Setting only stores the variable as pending, so the stored value stays as the scenario gave
  // it.
  EXPECT_EQ(std::string("\x00\x05", 2), s.Vars()[0].value);
  Feed(s, Msg(SIM_APPLY_CONFIG, "") + Msg(SIM_REQUEST_CONFIG, ""), 2000);
  EXPECT_EQ(std::string("\x00\x09", 2), s.Vars()[0].value);
  f = Frames(s.TakeOutput());
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(SIM_CONFIG, f[0].opcode);
  // The configuration reports the name as the scenario spelled it, not as the client sent it.
  EXPECT_EQ(std::string("\x00\x03Max\x00\x00\x00\x00\x00\x02\x00\x09", 13),
            f[0].body.substr(0, 13));
}

// A prebuilt flood is the same bytes as one built on request, queued behind the list and
// ahead of any answer that follows it, whether the output is taken whole or in pieces.
TEST(SimSessionTest, PrebuiltFloodKeepsBytesAndOrder) {
  Scenario built = Base();
  std::string error;
  ASSERT_EQ(0, ParseScenario("client 1 player 10.0.0.1 6 a.sb\nflood 300\n", built, error))
      << error;
  // The same scenario is used twice, once building the flood on request and once with the flood
  // built in advance, so their outputs can be compared.
  Scenario prebuilt = built;
  PrebuildFlood(prebuilt);
  ASSERT_TRUE(prebuilt.traffic.flood_bytes);
  std::string request =
      Msg(SIM_REQUEST_CLIENTS, std::string("\x00\x01", 2)) + Msg(SIM_REQUEST_SERVER_ID, "");
  SimSession a(built, 0);
  Feed(a, kHello + PasswordMsg("pw"), 0);
  a.TakeOutput();
  Feed(a, request, 0);
  std::string expected = a.TakeOutput();
  auto f = Frames(expected);
  // The list's two frames, the 300 flood records, then the server id answer; frame 301 is the last
  // flood record.
  ASSERT_EQ(2u + 300u + 1u, f.size());
  EXPECT_EQ(SIM_CLIENT_LIST_DONE, f[1].opcode);
  EXPECT_EQ(SIM_CLIENT_UPDATE, f[301].opcode);
  EXPECT_EQ(SIM_SERVER_ID, f[302].opcode);

  SimSession whole(prebuilt, 0);
  Feed(whole, kHello + PasswordMsg("pw"), 0);
  whole.TakeOutput();
  Feed(whole, request, 0);
  EXPECT_EQ(expected, whole.TakeOutput());

  SimSession pieces(prebuilt, 0);
  Feed(pieces, kHello + PasswordMsg("pw"), 0);
  pieces.TakeOutput();
  Feed(pieces, request, 0);
  OutputPieces out;
  pieces.TakeOutputPieces(out);
  // Three pieces: what came before the flood, the flood itself, and the server id answer queued
  // after it.
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(prebuilt.traffic.flood_bytes.get(), out[1].get());  // shared, not copied
  std::string joined;
  for (const auto& piece : out) joined += *piece;
  EXPECT_EQ(expected, joined);
  pieces.TakeOutputPieces(out);
  EXPECT_EQ(3u, out.size());  // nothing more was waiting
}

TEST(ScenarioTest, TrafficLinesAreChecked) {
  for (const char* bad : {"client 1 player", "client x monitor h", "cluster 1 2", "var X",
                          "var X float 1", "fork MM 1 2 3", "churn 0", "flood many", "flood 3 open",
                          "trace maybe", "at 1 join 1", "at 1 leave", "at 1 change 1 monitor"}) {
    Scenario sc;
    std::string error;
    EXPECT_EQ(1, ParseScenario(bad, sc, error)) << bad;
    EXPECT_NE("", error) << bad;
  }
  Scenario sc;
  std::string error;
  // Events are kept sorted by time, so the connect at 1 second comes first although the file gives
  // it second.
  ASSERT_EQ(0, ParseScenario("at 2 leave 1\nat 1 connect 4 h\nchurn 2.5 a.sb b.sb\nflood 9 close\n",
                             sc, error))
      << error;
  ASSERT_EQ(2u, sc.traffic.events.size());
  EXPECT_EQ(EV_CONNECT, sc.traffic.events[0].kind);
  EXPECT_EQ(2.5, sc.traffic.churn_per_second);
  EXPECT_EQ(2u, sc.traffic.churn_files.size());
  EXPECT_EQ(9u, sc.traffic.flood);
  EXPECT_TRUE(sc.traffic.flood_close);
}

}  // namespace
