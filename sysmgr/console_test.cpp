#include "console.h"

#include <ctype.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

#include "env.h"
#include "fake_env.h"
#include "mclient.h"
#include "message_builder.h"
#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "mresult.h"
#include "process_util.h"

TEST(SeparateTimeTest, SplitsSeconds) {
  struct Case {
    long seconds;
    int days, hours, mins, secs;
  } cases[] = {
      {0, 0, 0, 0, 0},     {59, 0, 0, 0, 59},    {3600, 0, 1, 0, 0},
      {90061, 1, 1, 1, 1}, {183845, 2, 3, 4, 5}, {86399, 0, 23, 59, 59},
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

namespace {

using msg::Frame;
using msg::Short;

}  // namespace

// The interval log averages every sample since the previous line, rounded up; counts
// beyond what an int holds, summed over many samples, still average to the counts (a
// server may report any 32-bit count, and a long interval takes many samples).
TEST(MonitorLoggingTest, AveragesRoundUpWithoutOverflow) {
  MMonitor manager;
  MemoryIO* io = new MemoryIO;
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  ASSERT_EQ(0, manager.AdoptServer(s));
  ASSERT_EQ(0, s->Attach(io));
  io->Push(Frame(0x0002, Short(0x0102) + Short(0)) + Frame(0x200B, Short(1) + Short(0)));
  s->ProcessArrived(100);
  ASSERT_EQ(MS_READY, s->GetState());
  s->set_player_count(3000000000UL);
  s->set_monitor_count(2000000000UL);
  FakeEnv env;
  manager.SetEnv(&env);
  Monitor m(&manager);
  m.SetIntervalLogging(1);
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  m.DoLogging();  // the first line, from one sample
  // One monitor in one sample of thousands rounds up to 1. The next line is due once more
  // than a second has passed.
  s->set_monitor_count(1);
  m.DoLogging();
  s->set_monitor_count(0);
  for (int i = 0; i < 5000; i++) m.DoLogging();
  env.Advance(1000);
  m.DoLogging();
  const std::string first = out.str();
  EXPECT_EQ(1, std::count(first.begin(), first.end(), '\n'));  // not due yet
  env.Advance(1000);
  m.DoLogging();
  std::cout.rdbuf(old);
  EXPECT_EQ(
      "3e+09   2e+09   0       5e+09   \n"
      "3e+09   1       0       3e+09   \n",
      out.str());
}

// The interactive choice decides the prompt and what the end of input means: leaving, or
// going on with logging only.
TEST(MonitorCommandTest, EndOfInputFollowsTheInteractiveChoice) {
  struct Case {
    int interactive;
    int rc;
    const char* output;
  } cases[] = {{1, -1, "Command: "}, {0, 0, ""}};
  for (const Case& c : cases) {
    MMonitor manager;
    ConsoleOptions options;
    options.interactive = c.interactive;
    Monitor m(&manager, options);
    Pipe keys;
    ASSERT_TRUE(keys.ok());
    keys.CloseWrite();  // input at its end
    m.SetInputFd(keys.read_fd());
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    int rc = m.ProcessCommands();
    std::cout.rdbuf(old);
    EXPECT_EQ(c.rc, rc) << c.interactive;
    EXPECT_EQ(c.output, out.str()) << c.interactive;
  }
}

// A manager on a fake clock with one protocol-2 session over an in-memory device, logged in
// and idle.
struct LoggedIn {
  MMonitor manager;
  FakeEnv env;
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  MemoryIO* io = nullptr;  // owned by the session once attached
  // Fails the calling test (through the result) when the session does not become idle.
  // `device` (taken over) replaces the plain in-memory connection.
  bool Start(MemoryIO* device = nullptr) {
    manager.SetEnv(&env);
    io = device ? device : new MemoryIO;
    if (manager.AdoptServer(s) != 0 || s->Attach(io) != 0) return false;
    io->Push(Frame(0x0002, Short(0x0102) + Short(0)) + Frame(0x200B, Short(1) + Short(0)));
    s->ProcessArrived(100);
    return s->GetState() == MS_READY;
  }
};

// Command lines typed to a console, one ProcessCommands call each, with its standard output
// collected until the end of the test.
class Keyboard {
 public:
  explicit Keyboard(Monitor& m) : m_(m) {
    EXPECT_TRUE(keys_.ok());
    m_.SetInputFd(keys_.read_fd());
    old_ = std::cout.rdbuf(out_.rdbuf());
  }
  ~Keyboard() { std::cout.rdbuf(old_); }
  // Types line (with its newline) and returns what ProcessCommands returns.
  int Type(const std::string& line) {
    EXPECT_TRUE(keys_.Write(line));
    return m_.ProcessCommands();
  }
  std::string Text() const { return out_.str(); }

 private:
  Monitor& m_;
  Pipe keys_;
  std::ostringstream out_;
  std::streambuf* old_;
};

// The quick check gives up after 20 s without counts: 9, with the zero counts printed. The
// time passes on a fake clock, so the wait is measured, not slept through.
TEST(MonitorCheckTest, EndsAfterTheLimitWithoutCounts) {
  LoggedIn session;
  ASSERT_TRUE(session.Start());
  FakeEnv& env = session.env;
  Monitor m(&session.manager);
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  int rc = m.CheckServer();
  std::cout.rdbuf(old);
  EXPECT_EQ(MR_TIMEOUT, rc);
  EXPECT_EQ("0       0       0       0       \n", out.str());
  EXPECT_GE(env.NowMs(), 20000);
  EXPECT_LT(env.NowMs(), 21000);
}

// A request left unanswered is named once after the reply bound, the loop goes on taking
// commands, and the wait never holds the keyboard: the fake clock is never slept on beyond
// the poll cycles.
TEST(MonitorCommandTest, UnansweredRequestIsANoticeNotTheEnd) {
  LoggedIn session;
  ASSERT_TRUE(session.Start());
  FakeEnv& env = session.env;
  Monitor m(&session.manager);
  Keyboard keys(m);
  EXPECT_EQ(0, keys.Type("e\n"));
  env.Advance(kReplyWaitSeconds * 1000);
  EXPECT_EQ(0, keys.Type("h\n"));
  EXPECT_EQ(0, keys.Type("h\n"));
  const std::string notice =
      "\nNo answer to the peak reset request within 20 seconds; still connected.\n";
  const std::string text = keys.Text();
  EXPECT_NE(std::string::npos, text.find(notice)) << text;
  EXPECT_EQ(text.find(notice), text.rfind(notice)) << "named once";
  EXPECT_LT(env.WaitedMs(), 1000);
  EXPECT_EQ(MS_READY, session.s->GetState());
}

// 'l' waits the reply bound for the end of the client list; when it never comes, a line
// says so before the clients known so far. A list that ends prints without it.
TEST(MonitorCommandTest, ClientListNeverEndedIsSaidToBeIncomplete) {
  const std::string notice =
      "\nNo answer to the client list request within 20 seconds; the list is incomplete.\n";
  struct Case {
    std::string reply;  // what the server sends after the request
    std::string output;
  } cases[] = {{"", notice}, {Frame(0x2816, ""), ""}};
  for (const Case& c : cases) {
    LoggedIn session;
    ASSERT_TRUE(session.Start());
    Monitor m(&session.manager);
    session.io->Push(c.reply);
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    m.RunCommand("l");
    std::cout.rdbuf(old);
    EXPECT_EQ(c.output, out.str()) << c.output;
    if (c.reply.empty()) {
      EXPECT_GE(session.env.NowMs(), kReplyWaitSeconds * 1000);
      EXPECT_LT(session.env.NowMs(), kReplyWaitSeconds * 1000 + 1000);
    }
  }
}

// A connection whose `later` bytes arrive only after a few more reads: an answer that comes
// while the console is already doing something else.
class LateIO : public MemoryIO {
 public:
  std::string later;
  int read(void* buffer, int length) override {
    if (!later.empty() && --reads_before_ <= 0) {
      Push(later);
      later.clear();
    }
    return MemoryIO::read(buffer, length);
  }

 private:
  int reads_before_ = 3;
};

// A peak reset typed while an earlier request still waits for its answer keeps its own
// wait: the earlier answer arriving afterwards does not count as the reset's, so the
// unanswered reset is still named, and the earlier request is not.
TEST(MonitorCommandTest, EarlierAnswerDoesNotEndALaterWait) {
  LoggedIn session;
  LateIO* io = new LateIO;
  ASSERT_TRUE(session.Start(io));
  Monitor m(&session.manager);
  session.s->RequestServerStructure();
  io->later = Frame(0x280F, "");  // the structure report, still on its way
  Keyboard keys(m);
  EXPECT_EQ(0, keys.Type("e\n"));
  EXPECT_EQ(0, keys.Type("h\n"));
  session.env.Advance(kReplyWaitSeconds * 1000);
  EXPECT_EQ(0, keys.Type("h\n"));
  EXPECT_TRUE(io->later.empty()) << "the structure report was never read";
  const std::string text = keys.Text();
  EXPECT_NE(std::string::npos, text.find("No answer to the peak reset request")) << text;
  EXPECT_EQ(std::string::npos, text.find("No answer to the cluster structure")) << text;
}

// Each notice: the time in 10 columns, the event in 13, the name in 30 and, for a player,
// the file in 35; longer texts widen their field instead of being cut.
TEST(MonitorNoticeTest, FieldsArePaddedNeverCutAndNullsShown) {
  const std::string long_name(300, 'n');
  struct Case {
    const char* event;  // which notification
    const char* name;
    const char* file;
    std::string expected;  // the line after the time field
  } cases[] = {
      {"Player", "10.0.0.5", "music/jazz.sb",
       "Player       10.0.0.5                      music/jazz.sb                      \n"},
      {"Player", nullptr, nullptr,
       "Player       (null)                        (null)                             \n"},
      {"Player", long_name.c_str(), "a.sb",
       "Player       " + long_name + "a.sb                               \n"},
      {"Unknown", "10.0.0.21", nullptr, "Unknown      10.0.0.21                     \n"},
      {"Monitor", long_name.c_str(), nullptr, "Monitor      " + long_name + "\n"},
      {"Disconnected", "host.example", nullptr, "Disconnected host.example                  \n"},
  };
  for (const Case& c : cases) {
    Monitor m;
    MPlayer player(7, c.name, 1, c.file);
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    if (std::string(c.event) == "Player")
      m.NewPlayerAdded(&player);
    else if (std::string(c.event) == "Unknown")
      m.NewUnknownAdded(&player);
    else if (std::string(c.event) == "Monitor")
      m.NewMonitorAdded(&player);
    else
      m.ClientDisconnected(&player);
    std::cout.rdbuf(old);
    std::string line = out.str();
    ASSERT_GE(line.size(), 10u) << c.event;
    for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(isdigit((unsigned char)line[i])) << line;
    EXPECT_EQ(":", line.substr(2, 1)) << line;
    EXPECT_EQ(":", line.substr(5, 1)) << line;
    EXPECT_EQ("  ", line.substr(8, 2)) << line;
    EXPECT_EQ(c.expected, line.substr(10)) << c.event << " " << (c.name ? c.name : "(null)");
  }
}
