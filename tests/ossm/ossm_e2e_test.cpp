// ossm against the simulator over 127.0.0.1: command line, connection results, the quick
// check, the interactive commands, server errors, a closing server and interval logging.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "ossm_harness.h"
#include "process_util.h"
#include "scratch_dir.h"

namespace {

// The simulator sends counts every second; peak-age 90061 s is 1 day, 1 hour, 1 minute and 1
// second, which 'g' shows as "1:1:1:".
const char kBaseScenario[] =
    "password pw\n"
    "server-id Test server 5.0\n"
    "server 100 sim.example\n"
    "players 3\n"
    "monitors 1\n"
    "splitters 2\n"
    "peak-clients 9\n"
    "peak-age 90061\n"
    "counts-every 1\n";

// A loopback port on which nothing listens.
int ClosedPort() { return FreeLoopbackPort(); }

// The trailer ossm writes to standard error when it ends with status 0.
const char kExit0[] = "\nExited with error code: 0\n";

TEST(OssmCommandLine, VersionBanner) {
  // -v writes exactly four lines to standard error and nothing to standard output.
  Result r = RunOssm({"-v"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  std::istringstream lines(r.err);
  std::string l1, l2, l3, l4, rest;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  std::getline(lines, l4);
  EXPECT_EQ(0u, l1.find("OndraServer System Manager"));
  EXPECT_EQ("Version:  4.0.0.0-ossm-build-3", l2);
  // Compared with what SystemAndMachine reports, so the test passes on any machine.
  std::string platform = SystemAndMachine();
  ASSERT_NE("", platform);
  EXPECT_EQ("Platform: " + platform, l3);
  EXPECT_EQ("Revision: $Revision: 1.43 $ $Date: 1997/06/12 17:26:50 $", l4);
  // A fifth line would be an error.
  EXPECT_FALSE(std::getline(lines, rest));
}

TEST(OssmCommandLine, UsageErrors) {
  const std::string usage =
      "Usage: ossm [options] hostname[:port]\n"
      "  where options are: \n"
      "\t -c\t\t  Do a quick server check, then exit.\n"
      "\t -i\t\t  Interactive mode\n"
      "\t -l update freq   Time (in secs) between each log update\n"
      "\t -k\t\t  Do DNS lookups\n"
      "\t -p password\t  Specify a password to use\n"
      "\t -v\t\t  Print version and exit\n";
  Result none = RunOssm({});
  EXPECT_EQ(1, none.status);
  EXPECT_EQ(usage, none.err);
  // Each case is an unknown option or -l without its value; the usage may follow a message, so
  // only its presence in standard error is checked.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-dX", "alpha"}, {"-z", "alpha"}, {"alpha", "-l"}, {"-l"}}) {
    Result r = RunOssm(args);
    EXPECT_EQ(1, r.status) << args[0];
    EXPECT_NE(std::string::npos, r.err.find(usage)) << args[0];
  }
}

// --help and -h list every option, each line within 80 columns; --version is one line.
TEST(OssmCommandLine, HelpListsEveryOption) {
  Result help = RunOssm({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);
  EXPECT_EQ(0u, help.out.find("Usage: ossm [options] hostname[:port]\n")) << help.out;
  // Each option must begin a line indented by two spaces, which "\n  " ensures.
  for (const char* option : {"-c ", "-i ", "-l SECONDS", "-k ", "-p PASSWORD", "--json", "--top",
                             "--metrics [ADDR:]PORT", "-v ", "-h, --help", "--version"})
    EXPECT_NE(std::string::npos, help.out.find("\n  " + std::string(option))) << option;
  std::istringstream lines(help.out);
  // Every help line fits in 80 columns with no tabs, which could widen it on a terminal.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(std::string::npos, line.find('\t')) << line;
  }
  Result h = RunOssm({"-h"});
  EXPECT_EQ(0, h.status);
  EXPECT_EQ(help.out, h.out);
  Result version = RunOssm({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("ossm (OndraServer tools) 5.0\n", version.out);
  EXPECT_EQ("", version.err);
}

// A mode that cannot go with other options is refused before any connection: the reason,
// the usage, status 1. (127.0.0.1:1 is never reached: connecting would end with 2.)
TEST(OssmCommandLine, OptionsThatCannotGoTogether) {
  // The usage text comes from ossm itself, so this test checks only the reason placed before it.
  const std::string usage = RunOssm({}).err;
  ASSERT_EQ(0u, usage.find("Usage: ossm")) << usage;
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--json", "-p", "pw", "127.0.0.1:1", "127.0.0.1:2"},
       "--json watches one server: give one hostname"},
      {{"-c", "--json", "-p", "pw", "127.0.0.1:1"}, "--json cannot be used with -c"},
      {{"--json", "-i", "-p", "pw", "127.0.0.1:1"}, "--json cannot be used with -i"},
      {{"--json", "-l", "0", "-p", "pw", "127.0.0.1:1"}, "--json cannot be used with -l"},
      {{"--top", "-l", "5", "-p", "pw", "127.0.0.1:1"}, "--top cannot be used with -l"},
      {{"--top", "-c", "-p", "pw", "127.0.0.1:1"}, "--top cannot be used with -c"},
      {{"--top", "-p", "pw", "a", "b"}, "--top watches one server: give one hostname"},
      {{"--no-reconnect", "-p", "pw", "127.0.0.1:1"}, "--no-reconnect goes only with --top"},
      {{"--json", "--no-reconnect", "-p", "pw", "127.0.0.1:1"},
       "--no-reconnect goes only with --top"},
  };
  for (const auto& c : cases) {
    Result r = RunOssm(c.args);
    EXPECT_EQ(1, r.status) << c.reason;
    // Standard error is exactly "ossm: ", the reason, a newline, then the usage.
    EXPECT_EQ("ossm: " + c.reason + "\n" + usage, r.err);
    EXPECT_EQ("", r.out) << c.reason;
  }
}

TEST(OssimProgram, HelpAndBadScenario) {
  ChildProcess help;
  help.Start({kOssim, "--help"});
  EXPECT_EQ(0, help.WaitExit(kWait));
  EXPECT_NE(std::string::npos, help.Out().find("--scenario FILE"));
  std::string path = MakeTempFile("ossm_e2e");
  ASSERT_NE("", path);
  // The second line names an action ossim does not know; it must end with status 2 and report file
  // and line.
  ASSERT_TRUE(WriteFile(path, "players 1\nat 1 explode\n"));
  ChildProcess bad;
  bad.Start({kOssim, "--port", "0", "--scenario", path});
  EXPECT_EQ(2, bad.WaitExit(kWait));
  EXPECT_EQ(std::string("ossim: ") + path + ":2: unknown action 'explode'\n", bad.Err());
  EXPECT_EQ("", bad.Out());
  RemoveFile(path);
}

// The line that says no connection was made gives the reason the connection failed.
TEST(OssmConnect, FailedConnectionSaysWhy) {
  // Nothing listens on this port, so connecting is refused.
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  const struct {
    std::string address;
    std::string err;
  } cases[] = {
      {closed, "ossm: cannot connect to " + closed + ": connection refused\n"},
      // The reserved top-level name never resolves, also without a network.
      {"no-such-host.invalid:7070",
       "ossm: cannot connect to no-such-host.invalid:7070: no such host\n"},
  };
  for (const auto& c : cases) {
    Result r = RunOssm({"-c", "-p", "pw", c.address});
    // A connection that cannot be made ends with 2, whatever the cause.
    EXPECT_EQ(2, r.status) << c.address;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out) << c.address;
  }
}

TEST(OssmConnect, RefusedPasswordEndsWithSixWithoutAnotherAttempt) {
  Simulator sim(kBaseScenario);
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-c", "-p", "wrong", sim.Address()});
  EXPECT_EQ(6, r.status);
  // Said once: no "cannot connect" line after it.
  EXPECT_EQ("ossm: the server at " + sim.Address() + " refused the login\n", r.err);
  std::string log = sim.Log();
  EXPECT_NE(std::string::npos, log.find("connection 1 opened"));
  // No "connection 2" in the simulator's log shows that ossm did not try again.
  EXPECT_EQ(std::string::npos, log.find("connection 2"));
}

TEST(OssmConnect, ServerClosingAtTheGreetingEndsWithFour) {
  // The older protocol is tried next; this server closes that connection too, so the
  // connection result is 4.
  Simulator sim(std::string(kBaseScenario) + "greeting close\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-c", "-p", "pw", sim.Address()});
  EXPECT_EQ(4, r.status);
  EXPECT_EQ("ossm: cannot connect to " + sim.Address() + ": the server closed the connection\n",
            r.err);
}

TEST(OssmQuickCheck, PrintsTheCountsWithEveryPortForm) {
  Simulator sim(kBaseScenario);
  ASSERT_NE(0, sim.port());
  char hex[16];
  // The port also given in hexadecimal, "0x" form, which ossm must read as the same port.
  snprintf(hex, sizeof hex, "0x%x", sim.port());
  for (const std::string& addr : {sim.Address(), std::string("127.0.0.1:") + hex}) {
    Result r = RunOssm({"-c", "-p", "pw", addr});
    EXPECT_EQ(0, r.status) << addr;
    // Four fields, each padded to 8 columns.
    EXPECT_EQ("3       1       0       4       \n", r.out) << addr;
    EXPECT_EQ(kExit0, r.err) << addr;
  }
  // The quick check wins over interactive mode.
  Result r = RunOssm({"-c", "-i", "-p", "pw", sim.Address()}, "h\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("3       1       0       4       \n", r.out);
}

TEST(OssmQuickCheck, ServerThatNeverReportsCountsEndsAfterTheLimit) {
  // The simulator ignores messages of type 0x2003, so no counts come back: ossm prints zeros and
  // ends with 9.
  Simulator sim(std::string(kBaseScenario) + "ignore 0x2003\n");
  ASSERT_NE(0, sim.port());
  Result r = RunOssm({"-c", "-p", "pw", sim.Address()}, "", 30000);
  EXPECT_EQ(9, r.status);
  EXPECT_EQ("0       0       0       0       \n", r.out);
  EXPECT_EQ("\nExited with error code: 9\n", r.err);
}

TEST(OssmPassword, PromptOnTerminalDoesNotEcho) {
  Simulator sim(kBaseScenario);
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  // Without -p, ossm asks for the password; on a pseudo-terminal it sees a terminal.
  ASSERT_TRUE(p.StartOnTerminal({kOssm, "-c", sim.Address()}));
  ASSERT_TRUE(p.WaitForOutput("Please enter password: ", kWait));
  // Echo must be off while the password is typed.
  EXPECT_EQ(0, p.TerminalEcho());
  p.Send("pw\n");
  EXPECT_EQ(0, p.WaitExit(kWait));
  EXPECT_NE(std::string::npos, p.Out().find("3       1       0       4"));
  // Had the terminal echoed, the password would appear in the output followed by "\r\n".
  EXPECT_EQ(std::string::npos, p.Out().find("pw\r\n"));
}

// Ctrl-C at the prompt ends ossm as the signal does, with the echo put back first.
TEST(OssmPassword, InterruptAtThePromptRestoresTheEcho) {
  Simulator sim(kBaseScenario);
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  ASSERT_TRUE(p.StartOnTerminal({kOssm, "-c", sim.Address()}));
  ASSERT_TRUE(p.WaitForOutput("Please enter password: ", kWait));
  ASSERT_EQ(0, p.TerminalEcho());
  // \x03 is Ctrl-C, which the terminal turns into SIGINT for ossm.
  p.Send("p\x03");  // interrupted in the middle of the password
  // Read the terminal's settings without collecting output, so that the terminal stays open
  // after ossm has ended and shows what ossm left behind.
  for (int i = 0; i < kWait / 10 && p.TerminalEcho() == 0; i++) SleepMs(10);
  EXPECT_EQ(1, p.TerminalEcho());
  // WaitExit gives -1 for a child killed by a signal.
  EXPECT_EQ(-1, p.WaitExit(kWait));  // ended by the signal itself
}

TEST(OssmPassword, TypedOnAPipeAndHiddenFromTheProcessTable) {
  Simulator sim(kBaseScenario);
  ASSERT_NE(0, sim.port());
  Result typed = RunOssm({"-c", sim.Address()}, "pw\n");
  EXPECT_EQ(0, typed.status);
  // With no terminal, the prompt still goes to standard error and the password is read from
  // standard input.
  EXPECT_EQ("Please enter password: \nExited with error code: 0\n", typed.err);

  ChildProcess p;
  p.Start({kOssm, "-i", "-p", "pw", sim.Address()});
  ASSERT_TRUE(p.WaitForOutput("Command: ", kWait));
  // /proc/PID/cmdline holds the arguments as ossm's process currently shows them; "pw" was passed
  // with -p but must not be visible there.
  std::ifstream cmdline("/proc/" + std::to_string(p.Pid()) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, args.find("-i"));
  EXPECT_EQ(std::string::npos, args.find("pw"));
  p.Send("x\n");
  EXPECT_EQ(0, p.WaitExit(kWait));
}

TEST(OssmInteractive, Commands) {
  Simulator sim(kBaseScenario);
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  p.Start({kOssm, "-i", "-p", "pw", sim.Address()});
  struct Step {
    const char* line;
    const char* expected;
  } steps[] = {
      {"i\n", "Test server 5.0\n"},
      {"v\n", "Server version: 2\n"},
      {"g\n", "Peak was last reset 1:1:1:"},
      {"s\n", "sim.example:  Players: 3 Monitors: 1 Unknowns: 0 Splitters: 2 Clients: 4 Peak: 9\n"},
      {"w\n", "Id: 100 Name: sim.example Level: 0\n"},
      {"q\n", "Invalid command. Press 'h' for help\n"},
      {"A\n", "Invalid command. Press 'h' for help\n"},
      {"\n", "Invalid command. Press 'h' for help\n"},
      {"hello\n", "h/? - This Message\n"},
      {"?\n", "c   - List configuration variables\ne   - Reset server peak count\n"},
      {"e\n", ""},
      {"g\n", "Peak was last reset 0:0:0:"},
      {"k\n", "Doing lookups. Please wait.\nDNS Lookups done.\n"},
      {"k\n", "DNS Lookups off.\n"},
      {"o\n", ""},
  };
  ASSERT_TRUE(p.WaitForOutput("Command: ", kWait));
  for (const Step& s : steps) {
    // Only output after this point counts, so text printed by an earlier step cannot satisfy this
    // one.
    size_t from = p.Out().size();
    p.Send(s.line);
    EXPECT_TRUE(p.WaitForOutput(s.expected, kWait, from))
        << "after " << s.line << "got: " << p.Out().substr(from);
    // Waiting for the next prompt keeps one step's output from running into the next.
    EXPECT_TRUE(p.WaitForOutput("Command: ", kWait, from)) << s.line;
  }
  // 'o' switched logging on: a log line comes at once.
  EXPECT_TRUE(p.WaitForOutput("3       1       0       4       \n", kWait));
  p.Send("x\n");
  EXPECT_EQ(0, p.WaitExit(kWait));
  EXPECT_EQ(kExit0, p.Err());
}

TEST(OssmInteractive, EndOfInputLeavesLikeExit) {
  Simulator sim(kBaseScenario);
  ASSERT_NE(0, sim.port());
  // Standard input holds only "i\n"; the end of input after it must act like 'x'.
  Result r = RunOssm({"-i", "-p", "pw", sim.Address()}, "i\n");
  EXPECT_EQ(0, r.status);
  // Exactly two prompts: one before "i", one after it.
  EXPECT_EQ("Command: Test server 5.0\nCommand: ", r.out);
  EXPECT_EQ(kExit0, r.err);
}

TEST(OssmServer, ErrorLineAndClosedConnection) {
  Simulator sim(std::string(kBaseScenario) +
                "at 0.3 error 5 Disk almost full\n"
                "at 0.5 error 6 first\n"
                "at 0.5 error 7 second\n"
                "at 1 close\n");
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  // -l with -i is refused with a warning, and the simulator's close at 1 s ends ossm with 4.
  p.Start({kOssm, "-i", "-l", "60", "-p", "pw", sim.Address()});
  EXPECT_EQ(4, p.WaitExit(kWait));
  // Two errors arriving together are both shown, each on its own line.
  EXPECT_EQ("Command: \nError 5: Disk almost full\n\nError 6: first\n\nError 7: second\n", p.Out());
  EXPECT_EQ(
      "You cannot use the -l option with the -i option. -l disabled.\n"
      "\nExited with error code: 4\n",
      p.Err());
}

TEST(OssmLogging, IntervalLinesUntilTheServerCloses) {
  // At 1000000 players the counts print in exponent form; the close at 4.5 s bounds how many lines
  // can come.
  Simulator sim("password pw\nplayers 1000000\nmonitors 2\ncounts-every 1\nat 4.5 close\n");
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  // Standard input is /dev/null, so ossm sees end of input at once rather than a pipe left open.
  p.Start({kOssm, "-l", "1", "-p", "pw", sim.Address()}, ChildProcess::INPUT_NULL);
  EXPECT_EQ(4, p.WaitExit(kWait));
  std::istringstream lines(p.Out());
  std::vector<std::string> all;
  for (std::string l; std::getline(lines, l);) all.push_back(l);
  // The first line comes at once from a single sample (taken before the first counts may
  // have arrived), then one per second or so; the last one averages the steady counts.
  ASSERT_GE(all.size(), 2u) << p.Out();
  // One line at once plus about one a second until the close at 4.5 s gives at most six.
  ASSERT_LE(all.size(), 6u) << p.Out();
  EXPECT_EQ("1e+06   2       0       1e+06   ", all.back());
  EXPECT_EQ("\nExited with error code: 4\n", p.Err());
}

}  // namespace
