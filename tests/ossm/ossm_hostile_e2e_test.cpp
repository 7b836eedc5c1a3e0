// ossm against a simulated server that answers late, not at all, or with crafted bytes:
// the console stays live and truthful, shows what the server sent without obeying it, and
// sends a variable only when it can send it whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "ossm_harness.h"
#include "process_util.h"

namespace {

const char kBase[] = "password pw\nserver 100 main.example\n";

// An interactive ossm on the simulator.
class Console {
 public:
  explicit Console(const Simulator& sim) {
    proc_.Start({kOssm, "-i", "-p", "pw", sim.Address()});
    ready_ = proc_.Expect("Command: ", kWait);
  }
  ~Console() { proc_.Stop(); }
  bool ready() const { return ready_; }
  void Send(const std::string& line) { proc_.Send(line); }
  // Waits (at most timeout_ms) for needle after the previous match.
  bool Expect(const std::string& needle, int timeout_ms = kWait) {
    return proc_.Expect(needle, timeout_ms);
  }
  int Quit() {
    proc_.Send("x\n");
    return proc_.WaitExit(kWait);
  }
  const std::string& Out() const { return proc_.Out(); }

 private:
  ChildProcess proc_;
  bool ready_ = false;
};

// Records hidden inside over-long strings are never read: no forged client, no forged
// server, whatever the string holds.
TEST(OssmHostile, OverlongStringsHideNoRecords) {
  Simulator sim(std::string(kBase) +
                "client 1 player 10.0.0.5 6 music/jazz.sb\n"
                "forged-client 9 1025 66 FORGED-CLIENT\n"
                "cluster 200 100 edge.example 7071\n"
                "forged-server 250 1025 66 FORGED\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-i", "-p", "pw", sim.Address()}, "l\nw\nx\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("10.0.0.5")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Id: 200 Name: edge.example Level: 1")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Id: 250 ")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("FORGED")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Id: 66 ")) << r.out;
}

// Control characters in server text are shown escaped; the rest of the text is unchanged.
// C1 controls too: 0x9B starts a control sequence on an 8-bit terminal, as U+009B (C2 9B)
// does on a UTF-8 one; UTF-8 text (U+65E5, E6 97 A5) passes whole.
TEST(OssmHostile, ServerTextIsShownNotObeyed) {
  Simulator sim(std::string(kBase) +
                "server-id evil\\x1b]0;owned\\x07 server\n"
                "client 1 player 10.0.0.1\\x1b[2J 6 a\\x7fb.sb\n"
                "client 2 player 10.0.0.2\\x9b2J\\xc2\\x9b31m\\xe6\\x97\\xa5\n"
                "at 0.5 error 5 bad\\x1b[31m red\\x0d\n");
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  c.Send("i\n");
  EXPECT_TRUE(c.Expect("evil\\x1b]0;owned\\x07 server\n"));
  c.Send("l\n");  // newest first
  EXPECT_TRUE(c.Expect("10.0.0.2\\x9b2J\\xc2\\x9b31m\xe6\x97\xa5 "));
  EXPECT_TRUE(c.Expect("10.0.0.1\\x1b[2J"));
  EXPECT_TRUE(c.Expect("a\\x7fb.sb"));
  EXPECT_TRUE(c.Expect("Error 5: bad\\x1b[31m red\\x0d\n"));
  EXPECT_EQ(0, c.Quit());
  for (char raw : {'\x1b', '\x07', '\x7f', '\r', '\x9b'})
    EXPECT_EQ(std::string::npos, c.Out().find(raw)) << "raw byte " << (int)raw;
}

// A protocol-1 text over the string limit is refused: the client is listed without it. The
// server sends its clients unasked, so the list is asked for until the last one is in.
TEST(OssmHostile, OverlongProtocolOneAddressIsRefused) {
  Simulator sim(std::string(kBase) +
                "greeting close\nlegacy 5\nlegacy-long-client 1 65000\nlegacy-client 2 10.0.0.2\n");
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  for (int i = 0; i < 30 && c.Out().find("10.0.0.2") == std::string::npos; i++) {
    c.Send("l\n");
    c.Expect("Command: ");
    if (c.Out().find("10.0.0.2") == std::string::npos) SleepMs(300);
  }
  EXPECT_NE(std::string::npos, c.Out().find("10.0.0.2")) << c.Out();
  EXPECT_EQ(0, c.Quit());
  EXPECT_EQ(std::string::npos, c.Out().find(std::string(1025, 'x')));
}

// A late structure report does not hold the keyboard: a command typed meanwhile is run at
// once, and the report is taken up when it comes.
TEST(OssmHostile, LateAnswerLeavesTheKeyboardLive) {
  Simulator sim(std::string(kBase) + "delay 0x2004 4\ncluster 200 100 edge.example 7071\n");
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  // 'v' answers from the model alone ('i' may rightly wait when the id has not come yet).
  c.Send("v\n");
  EXPECT_TRUE(c.Expect("Server version: 2", 2000));  // well inside the delay
  c.Expect("Command: ");
  std::string w;
  for (int i = 0; i < 30 && w.find("edge.example") == std::string::npos; i++) {
    SleepMs(300);
    c.Send("w\n");
    c.Expect("Command: ");
    w = c.Out();
  }
  EXPECT_NE(std::string::npos, w.find("Id: 200 Name: edge.example Level: 1")) << w;
  EXPECT_EQ(std::string::npos, w.find("No answer")) << w;
  EXPECT_EQ(0, c.Quit());
}

// Errors arriving while a command waits for its reply are all shown, in order.
TEST(OssmHostile, ErrorsDuringAWaitAreAllShown) {
  Simulator sim(std::string(kBase) +
                "delay 0x2011 2.5\nat 1 error 1 first\nat 1.2 error 2 second\n");
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  c.Send("g\n");
  EXPECT_TRUE(c.Expect("Peak was last reset"));
  EXPECT_TRUE(c.Expect("Error 1: first\n"));
  EXPECT_TRUE(c.Expect("Error 2: second\n"));
  EXPECT_EQ(0, c.Quit());
}

// A request the server never answers is a notice after 20 seconds; the console goes on.
TEST(OssmHostile, UnansweredRequestIsANotice) {
  Simulator sim(std::string(kBase) + "ignore 0x2011\n");
  ASSERT_NE(0, sim.port());
  Console c(sim);
  ASSERT_TRUE(c.ready());
  c.Send("e\n");
  EXPECT_TRUE(
      c.Expect("No answer to the peak reset request within 20 seconds; still connected.", 30000));
  c.Send("i\n");
  EXPECT_TRUE(c.Expect("OndraServer 5.0 (simulated)"));
  EXPECT_EQ(0, c.Quit());
}

// A 1.7 server answering the configuration request with another message: the listing ends
// at once with what there is (nothing), rather than after minutes.
TEST(OssmHostile, OtherReplyEndsTheConfigurationWait) {
  Simulator sim(std::string(kBase) +
                "greeting close\nlegacy 7\nlegacy-config-reply other\nvar Max int 5\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-i", "-p", "pw", sim.Address()}, "c\nx\n", 40000);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("Command: Command: ", r.out);  // an empty listing, then the next prompt
}

// The end of input in the middle of the dialogue sends nothing.
TEST(OssmHostile, EndOfInputAbandonsAnEdit) {
  Simulator sim(std::string(kBase) + "var MaxClients int 100\ntrace on\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-i", "-p", "pw", sim.Address()}, "c\nn\nMaxClients\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("Please enter new value for 'MaxClients':")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("has been set")) << r.out;
  std::string log = sim.Log();
  EXPECT_EQ(std::string::npos, log.find("got 0x2002")) << log;
  EXPECT_EQ(std::string::npos, log.find("got 0x2008")) << log;
}

// A variable whose type description is long (a struct of 60 members) goes out whole.
TEST(OssmHostile, WideStructIsSentWhole) {
  std::string members, values;
  for (int i = 0; i < 60; i++) {
    std::string name = "a_rather_long_member_name_" + std::to_string(10 + i);
    members += (i ? "," : "") + name + ":int";
    values += (i ? ", " : "") + name + "=" + std::to_string(i);
  }
  Simulator sim(std::string(kBase) + "var Wide struct{" + members + "} {" + values + "}\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-i", "-p", "pw", sim.Address()},
                     "c\nn\nWide\na_rather_long_member_name_17\n42\nx\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("'Wide' has been set.")) << r.out;
  EXPECT_TRUE(sim.WaitForLog("variable Wide received")) << sim.LogSoFar();
  EXPECT_EQ(std::string::npos, sim.LogSoFar().find("unreadable")) << sim.LogSoFar();
}

}  // namespace
