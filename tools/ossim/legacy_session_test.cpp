/*
 * Tests build a scenario from text with ParseScenario, then drive a LegacySession (or a
 * ConnectionSession) by feeding client bytes, advancing the clock with Tick and comparing what
 * TakeOutput hands back against byte layouts built with Short. Greeting assembles a protocol-1
 * client greeting, Parse insists the scenario text is valid, and Feed wraps the pointer-and-length
 * call. Play runs a whole conversation through the ServerSession interface, so sessions built in
 * different ways can be compared by their output alone. Timed actions are given in seconds in the
 * scenario and run in milliseconds after the greeting.
 */
#include "legacy_session.h"

#include <gtest/gtest.h>

#include <string>

#include "message_builder.h"
#include "protocol_switch.h"
#include "wire.h"

namespace {

using msg::Short;
// The layout is the 7 fixed bytes, a 4-byte clock of 0x11s, 'm', a two-byte length and the
// password, so "pw" gives 7 + 4 + 1 + 2 + 2 = 16 bytes; the explicit length 7 keeps the embedded
// NULs in the first literal.
std::string Greeting(const std::string& pw) {
  return std::string("XEB\0\x07\0\0", 7) + std::string(4, '\x11') + "m" +
         Short((uint32_t)pw.size()) + pw;
}

Scenario Parse(const std::string& text) {
  Scenario s;
  std::string error;
  // EXPECT rather than ASSERT: a bad scenario is reported, yet whatever was parsed is still
  // returned so the test can go on.
  EXPECT_EQ(0, ParseScenario(text, s, error)) << error;
  return s;
}

void Feed(LegacySession& s, const std::string& bytes, long long now = 0) {
  s.Feed(bytes.data(), bytes.size(), now);
}

const char kBase[] =
    "password pw\n"
    "server-id Old server\n"
    "peak-clients 258\n"
    "legacy 7\n"
    "legacy-uptime 100\n"
    "legacy-client 5 10.0.0.1 Monitor\n"
    "legacy-client 6 10.0.0.2\n"
    "var max int 10\n"
    "var motd string \"hello there\"\n";

// The actions are kept in file order here, not sorted: actions[0] is the activity at 2 s and
// actions[1] the kind at 1 s.
TEST(LegacyScenario, LinesAndTheirErrors) {
  Scenario s =
      Parse(std::string(kBase) +
            "legacy-signature ABC\nlegacy-refuse\n"
            "at 2 legacy-activity 6 clip one.sb\nat 1 legacy-kind z\nat 3 legacy-disconnect 6\n");
  EXPECT_TRUE(s.legacy.enabled);
  EXPECT_EQ(7, s.legacy.version);
  EXPECT_EQ("ABC", s.legacy.signature);
  EXPECT_TRUE(s.legacy.refuse);
  ASSERT_EQ(2u, s.legacy.clients.size());
  EXPECT_EQ("Monitor", s.legacy.clients[0].activity);
  EXPECT_EQ("", s.legacy.clients[1].activity);
  ASSERT_EQ(3u, s.legacy.actions.size());
  EXPECT_EQ("clip one.sb", s.legacy.actions[0].text);
  // A single character after legacy-kind is stored as its own byte value, so "z" becomes 122.
  EXPECT_EQ('z', s.legacy.actions[1].id);

  struct Bad {
    const char* line;
    const char* error;
  } bad[] = {
      {"legacy five", "legacy needs a protocol version"},
      {"legacy-signature XE", "legacy-signature needs three characters"},
      {"legacy-client 70000 a", "legacy-client needs a client id (0 to 65535)"},
      {"legacy-client 5", "legacy-client needs a client id and a text"},
      {"legacy-whatever", "unknown keyword 'legacy-whatever'"},
      {"at 1 legacy-disconnect 5 6", "legacy-disconnect needs only a client id"},
      {"at 1 legacy-kind 300", "legacy-kind needs one character or a byte value"},
      {"at 1 legacy-jump", "unknown action 'legacy-jump'"},
  };
  for (const Bad& b : bad) {
    Scenario t;
    std::string error;
    // ParseScenario returns 2 on a bad line and passes on the legacy parsers' message; client and
    // action messages come back prefixed with their keyword.
    EXPECT_EQ(2, ParseScenario(std::string("password pw\n") + b.line + "\n", t, error)) << b.line;
    EXPECT_EQ(b.error, error) << b.line;
  }
}

TEST(LegacySessionTest, GreetingReplyThenServerAndClients) {
  LegacySession s(Parse(kBase), 0);
  // Ten of the 16 greeting bytes are fewer than the 14-byte header, so nothing is answered yet.
  Feed(s, Greeting("pw").substr(0, 10));
  EXPECT_EQ("", s.TakeOutput());  // the greeting is not complete yet
  Feed(s, Greeting("pw").substr(10));
  EXPECT_TRUE(s.LoggedIn());
  std::string out = s.TakeOutput();
  // The first 9 bytes are the signature, the version and the server clock; the clock changes from
  // run to run, so only the first 5 bytes are compared.
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(std::string("XEB\0\x07", 5), out.substr(0, 5));
  EXPECT_EQ("I" + Short(10) + "Old server" + "u" + std::string("\0\0\0\x64", 4) + "p" + Short(258) +
                "c" + Short(5) + Short(8) + "10.0.0.1" + "a" + Short(5) + Short(7) + "Monitor" +
                "c" + Short(6) + Short(8) + "10.0.0.2",
            out.substr(9));
}

TEST(LegacySessionTest, WrongPasswordOrRefusingScenarioAnswersR) {
  for (const char* text :
       {"password pw\nlegacy 5\n", "password other\nlegacy 6\nlegacy-refuse\n"}) {
    LegacySession s(Parse(text), 0);
    Feed(s, Greeting("other"));
    std::string out = s.TakeOutput();
    // Ten bytes are the 9-byte reply plus the 'r'. The first scenario refuses because the password
    // is wrong; the second has the right password but refuses anyway.
    EXPECT_EQ(10u, out.size()) << text;
    EXPECT_EQ('r', out.back()) << text;
    EXPECT_FALSE(s.LoggedIn());
  }
}

TEST(LegacySessionTest, ConfigurationChannel) {
  LegacySession s(Parse(kBase), 0);
  Feed(s, Greeting("pw"));
  s.TakeOutput();
  Feed(s, "t");
  std::string out = s.TakeOutput();
  ASSERT_EQ('t', out[0]);
  std::string rest = out.substr(1);
  WireFrame f;
  ASSERT_TRUE(TakeFrame(rest, f));
  EXPECT_EQ(0x2001, f.opcode);
  size_t pos = 0;
  SimVar v;
  ASSERT_EQ(0, DecodeSimVar(f.body, pos, v));
  EXPECT_EQ("max", v.name);
  EXPECT_EQ(Short(10), v.value);
  ASSERT_EQ(0, DecodeSimVar(f.body, pos, v));
  EXPECT_EQ("motd", v.name);
  // The string value carries its terminating NUL, hence 12 bytes for "hello there".
  EXPECT_EQ(std::string("hello there\0", 12), v.value);

  // 'v' sets a variable (names compare ignoring case); it may arrive in pieces.
  WireMessage set(0x2002);
  set.AddBytes(EncodeSimVar({"MAX", Short(0), Short(99)}));
  std::string bytes = "v" + set.Finish();
  // The cut at 6 leaves the frame incomplete: the session keeps the bytes and applies the change
  // only once the rest arrives.
  Feed(s, bytes.substr(0, 6));
  Feed(s, bytes.substr(6));
  ASSERT_EQ(2u, s.Config().size());
  EXPECT_EQ(Short(99), s.Config()[0].value);
  // The name keeps its stored spelling; only the type and value are replaced.
  EXPECT_EQ("max", s.Config()[0].name);
  // A malformed variable changes nothing and the stream goes on.
  WireMessage broken(0x2002);
  broken.AddBytes(Short(3) + "new" + Short(9));
  // The trailing 't' proves that the malformed frame was consumed and reading went on behind it.
  Feed(s, "v" + broken.Finish() + "t");
  EXPECT_EQ(2u, s.Config().size());
  EXPECT_EQ('t', s.TakeOutput()[0]);
}

TEST(LegacySessionTest, RefusedClientCannotSetVariables) {
  LegacySession s(Parse(kBase), 0);
  Feed(s, Greeting("wrong"));
  s.TakeOutput();
  WireMessage set(0x2002);
  set.AddBytes(EncodeSimVar({"max", Short(0), Short(99)}));
  Feed(s, "v" + set.Finish() + "t");
  ASSERT_EQ(2u, s.Config().size());
  EXPECT_EQ(Short(10), s.Config()[0].value);
  // 't' as the last kind shows the 'v' frame was taken off the stream; the output stays empty
  // because a refused client gets no configuration reply.
  EXPECT_EQ('t', s.LastOpcode());  // the message was consumed, the next one read
  EXPECT_EQ("", s.TakeOutput());
}

TEST(LegacySessionTest, TimedActionsRunInOrderUntilClose) {
  // The session is created and greeted at 1000 ms, so the times count from 1000. The sorted order
  // is connect at 1 s, disconnect at 2 s, close at 3 s and kind at 4 s.
  LegacySession s(Parse("password pw\nlegacy 5\nat 2 legacy-disconnect 6\nat 1 legacy-connect 6 h\n"
                        "at 3 close\nat 4 legacy-kind z\n"),
                  1000);
  Feed(s, Greeting("pw"), 1000);
  s.TakeOutput();
  // The first action is due at 1000 + 1000 = 2000 ms, which is 1000 ms after now.
  EXPECT_EQ(1000, s.NextDueIn(1000));
  // At 2500 ms, 1500 ms have passed: the connect at 1000 runs, and the disconnect at 2000 must
  // wait.
  s.Tick(2500);
  EXPECT_EQ("c" + Short(6) + Short(1) + "h", s.TakeOutput());
  // At 5000 ms, 4000 ms have passed: the disconnect runs, then the close at 3000 ends the session
  // before the 'z' at 4000 can be sent.
  s.Tick(5000);
  EXPECT_EQ("C" + Short(6), s.TakeOutput());
  EXPECT_TRUE(s.Closing());
}

// What a session sends to a client that greets with `password`, asks for the configuration
// and stays for `seconds`, and whether the session ends: driven through the interface the
// simulator holds every session by.
std::string Play(ServerSession& s, const std::string& password, int seconds) {
  // The 't' rides in the same feed as the greeting, so a version-7 scenario answers it right after
  // the login output.
  std::string g = Greeting(password) + "t";
  s.Feed(g.data(), g.size(), 0);
  std::string out = s.TakeOutput();
  // Ticks come every 250 ms, up to and including the last second.
  for (long long now = 0; now <= seconds * 1000LL; now += 250) {
    s.Tick(now);
    out += s.TakeOutput();
  }
  return out + (s.Closing() ? "<closed>" : "<open>");
}

TEST(LegacyScenario, CrLfLineEndsReadAsLf) {
  const std::string lf[] = {
      std::string(kBase) +
          "legacy-signature ABC\nat 1 legacy-connect 7 10.0.0.3\n"
          "at 2 legacy-activity 7 clip one.sb\nat 3 legacy-kind z\nat 4 close\n",
      "password pw\nlegacy 6\nlegacy-refuse\nlegacy-client 5 10.0.0.1 Monitor\n",
  };
  for (const std::string& text : lf) {
    std::string crlf;
    // Every '\n' becomes "\r\n"; the other characters are copied as they are.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Scenario a, b;
    std::string error;
    ASSERT_EQ(0, ParseScenario(text, a, error)) << text << error;
    ASSERT_EQ(0, ParseScenario(crlf, b, error)) << crlf << error;
    LegacySession from_lf(a, 0), from_crlf(b, 0);
    std::string expected = Play(from_lf, "pw", 5);
    EXPECT_EQ(expected, Play(from_crlf, "pw", 5)) << text;
    // A ConnectionSession given a protocol-1 greeting must produce exactly the bytes of a
    // LegacySession built directly.
    ConnectionSession switched(b, 0);
    EXPECT_EQ(expected, Play(switched, "pw", 5)) << text;
  }
}

TEST(ConnectionSessionTest, FirstByteChoosesTheProtocol) {
  Scenario with = Parse("password pw\nlegacy 6\n");
  ConnectionSession legacy(with, 0);
  std::string g = Greeting("pw");
  legacy.Feed(g.data(), g.size(), 0);
  EXPECT_TRUE(legacy.IsLegacy());
  // The fifth reply byte is the scenario's version, 6 here.
  EXPECT_EQ(std::string("XEB\0\x06", 5), legacy.TakeOutput().substr(0, 5));

  ConnectionSession modern(with, 0);
  // This hello does not begin with the protocol-1 signature, so the session must not take the
  // legacy path; only the first two reply bytes are checked.
  const std::string hello("\x00\x02\x00\x01\x08\x01\x00\x00", 8);
  modern.Feed(hello.data(), hello.size(), 0);
  EXPECT_FALSE(modern.IsLegacy());
  EXPECT_EQ(std::string("\x00\x02", 2), modern.TakeOutput().substr(0, 2));

  ConnectionSession without(Parse("password pw\n"), 0);
  without.Feed(g.data(), g.size(), 0);
  // Without a legacy line, a protocol-1 greeting is not served: the session closes without sending
  // anything.
  EXPECT_TRUE(without.Closing());
  EXPECT_EQ("", without.TakeOutput());
}

}  // namespace
