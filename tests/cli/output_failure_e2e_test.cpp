// Every program whose job is to print something fails loudly when its standard output cannot
// be written: on a full device, on a pipe whose reader has gone, and when it was started with
// standard output closed. Each run really meets the failure: standard output is /dev/full,
// the write end of a pipe whose read end was closed before the program started, or no
// descriptor at all (where a program that does not reopen it would write its output into
// whatever it opens next, such as its server connection).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "ossm_harness.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tcp_relay.h"

namespace {

const std::string kBin = OS_BIN_DIR;

enum Sink { kDevFull, kClosedPipe, kClosedOutput };
const char* SinkName(Sink s) {
  return s == kDevFull ? "/dev/full" : s == kClosedPipe ? "closed pipe" : "no descriptor 1";
}

// Runs path with args in directory dir, standard output on the sink, standard input from
// /dev/null; collects standard error. Kills the program after timeout_seconds.
ProgramResult RunWithBrokenOutput(const std::string& path, const std::vector<std::string>& args,
                                  Sink sink, const std::string& dir, int timeout_seconds = 20) {
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.input = ChildProcess::INPUT_NULL;
  options.output = sink == kDevFull        ? ChildProcess::OUTPUT_DEV_FULL
                   : sink == kClosedOutput ? ChildProcess::OUTPUT_CLOSED
                                           : ChildProcess::OUTPUT_CLOSED_PIPE;
  options.dir = dir;
  return run_program(argv, options, timeout_seconds);
}

struct Case {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  int status;          // the program's documented status for a failed write
  std::string prefix;  // how the message starts
};

void ExpectLoudFailure(const Case& c, const std::string& dir) {
  for (Sink sink : {kDevFull, kClosedPipe, kClosedOutput}) {
    ProgramResult r = RunWithBrokenOutput(c.program, c.args, sink, dir);
    std::string where = std::string(c.what) + " on " + SinkName(sink);
    EXPECT_EQ(c.status, r.status) << where << "\n" << r.err;
    // The reason follows (the system's text, when the failed write left it known).
    EXPECT_NE(std::string::npos, r.err.find(c.prefix + ": cannot write standard output: "))
        << where << "\n"
        << r.err;
  }
}

TEST(OutputFailure, ToolsReportAndFail) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string sb = dir.path() + "/t.sb";
  ASSERT_EQ(0, run_program(kBin + "/sbgen", {"--title=T", sb}).status);
  std::string events = std::string(OS_SOURCE_DIR) + "/examples/events/tour.txt";
  const Case cases[] = {
      {"sbinfo file", kBin + "/sbinfo", {sb}, 254, "sbinfo"},
      {"sbinfo two paths", kBin + "/sbinfo", {sb, sb}, 254, "sbinfo"},
      {"sbinfo --help", kBin + "/sbinfo", {"--help"}, 254, "sbinfo"},
      {"viewgate digest", kBin + "/viewgate", {"R", "U", "P"}, 1, "viewgate"},
      {"viewgate --version", kBin + "/viewgate", {"--version"}, 1, "viewgate"},
      {"plughost format", kBin + "/plughost", {"format", "lxevents", events}, 1, "plughost"},
      {"plughost --help", kBin + "/plughost", {"--help"}, 1, "plughost"},
      {"sbgen --help", kBin + "/sbgen", {"--help"}, 1, "sbgen"},
  };
  for (const Case& c : cases) ExpectLoudFailure(c, dir.path());
  // The message comes once, even when several writes fail.
  ProgramResult twice = RunWithBrokenOutput(kBin + "/sbinfo", {sb, sb}, kDevFull, dir.path());
  EXPECT_EQ(twice.err.find("cannot write"), twice.err.rfind("cannot write")) << twice.err;
}

TEST(OutputFailure, OssmQuickCheckAndLoggingReportAndFail) {
  Simulator sim("password pw\nplayers 2\nmonitors 1\ncounts-every 1\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  const Case cases[] = {
      {"ossm -c", kOssm, {"-c", "-p", "pw", sim.Address()}, 3, "ossm"},
      {"ossm --json", kOssm, {"--json", "-p", "pw", sim.Address()}, 3, "ossm"},
      // Logging writes its first line at once; the failed write ends the run.
      {"ossm -l", kOssm, {"-l", "1", "-p", "pw", sim.Address()}, 3, "ossm"},
  };
  for (const Case& c : cases) ExpectLoudFailure(c, dir.path());
}

// Started with standard output closed, ossm must not take its server connection for standard
// output: what it sends over the connection is the protocol only, never its report.
TEST(OutputFailure, OssmWithoutStandardOutputWritesNothingIntoItsConnection) {
  Simulator sim("password pw\nplayers 2\nmonitors 1\ncounts-every 0\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  const struct {
    const char* mode;
    const char* report;  // a piece of what the mode prints
  } cases[] = {{"--json", "\"server_id\""}, {"-c", "2\t1\t"}};
  for (const auto& c : cases) {
    TcpRelay relay(sim.port());
    ASSERT_NE(0, relay.port());
    ProgramResult r = RunWithBrokenOutput(kOssm, {c.mode, "-p", "pw", relay.Address()},
                                          kClosedOutput, dir.path());
    std::string sent = relay.ClientBytes(kWait);
    EXPECT_EQ(3, r.status) << c.mode << "\n" << r.err;
    EXPECT_NE(std::string::npos, r.err.find("ossm: cannot write standard output: ")) << r.err;
    EXPECT_FALSE(sent.empty()) << c.mode << ": the relay saw no connection";
    EXPECT_EQ(std::string::npos, sent.find(c.report)) << c.mode << " sent its report to the server";
  }
}

}  // namespace
