// ossm and its exporter run out of memory under an address-space limit, against a flood of
// clients: each ends promptly with one line and its status, never with a core dump, an
// uncaught exception or a crawl through lists whose indexes were given up.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "ossm_harness.h"

namespace {

const int kOutOfMemory = 12;  // the documented status

struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program; the simulator's address is added
  const char* input;              // sent to standard input, which stays open
  int limit_mb;
};

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

// The number in "ossm: out of memory after N clients", the last line of err and the only
// one of its kind; -1 when err does not end so.
long ClientsAtTheEnd(const std::string& err) {
  static const std::regex line("(^|\n)ossm: out of memory after ([0-9]+) clients\n$");
  std::smatch m;
  if (Count(err, "out of memory") != 1 || !std::regex_search(err, m, line)) return -1;
  return std::stol(m[2]);
}

TEST(OssmMemory, ConsoleAndExporterEndWithOneLineAndTheirStatus) {
  std::string why = WhyNoAddressLimit();
  if (!why.empty()) GTEST_SKIP() << why;
  Simulator sim(kFloodScenario);
  ASSERT_NE(0, sim.port());
  // Two limits each, which ended the console with status 134 (a failed assertion in the
  // client list, then an uncaught exception), and left the exporter crawling for most of a
  // minute before the same exception, or aborted it at once.
  const Case cases[] = {
      {"-i", {"-i", "-p", "pw"}, "u\n", 64},
      {"-i", {"-i", "-p", "pw"}, "u\n", 128},
      {"--metrics", {"--metrics", "0", "-p", "pw"}, "", 64},
      {"--metrics", {"--metrics", "0", "-p", "pw"}, "", 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " under " + std::to_string(c.limit_mb) + " MB");
    std::vector<std::string> argv = {kOssm};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(sim.Address());
    ChildProcess p;
    ASSERT_TRUE(p.Start(UnderAddressLimit(c.limit_mb, argv)));
    p.Send(c.input);
    auto start = std::chrono::steady_clock::now();
    int wait_status = 0;
    bool ended = p.WaitExit(kWait, &wait_status);
    long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    ASSERT_TRUE(ended) << "still running after " << ms << " ms\n" << p.Err().substr(0, 2000);
    EXPECT_EQ(kOutOfMemory, ChildProcess::ExitStatus(wait_status))
        << "wait status " << wait_status << "\n"
        << p.Err().substr(0, 2000);
    long clients = ClientsAtTheEnd(p.Err());
    EXPECT_GT(clients, 1000) << p.Err().substr(0, 2000);  // the flood was under way
    EXPECT_EQ(std::string::npos, p.Err().find("Exited with error code")) << p.Err();
    if (c.input[0] == 'u') {
      // Every notice printed before the end reached the output: one per client held (the
      // last one counted may have been held when its record's storage ran out).
      long notices = (long)Count(p.Out(), "  Player  ");
      EXPECT_GE(notices, clients - 1);
      EXPECT_LE(notices, clients);
    }
  }
}

}  // namespace
