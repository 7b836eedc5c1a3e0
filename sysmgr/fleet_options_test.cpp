/*
 * Runs TakeFleetOptions over tables of argument lists and checks what it leaves behind. Each case
 * builds a writable argv, parses it, then compares the remaining words, the null pointer written
 * after them, the mode flags and the metrics address and port. The accepted table covers the ways
 * a --metrics value is given, classic options whose value looks like one of ours, the "--" stop
 * and look-alike words. The refused table expects -1 with a non-empty error. The live-view test
 * checks --top separately, including as a password.
 */
#include "fleet_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns the words so that argv can point into them. The pointers refer to the strings' own storage,
// so an Args must not be copied and its text must not change. The trailing nullptr matches a real
// argv, and argc() leaves it out.
struct Args {
  std::vector<std::string> text;
  std::vector<char*> argv;
  explicit Args(std::vector<std::string> words) : text(std::move(words)) {
    for (std::string& w : text) argv.push_back(&w[0]);
    argv.push_back(nullptr);
  }
  int argc() const { return (int)argv.size() - 1; }
};

// Copies the first argc pointers as strings, after the parser has lowered argc.
std::vector<std::string> Rest(char** argv, int argc) {
  return std::vector<std::string>(argv, argv + argc);
}

TEST(FleetOptions, TakesOnlyItsOwnOptions) {
  struct Case {
    std::vector<std::string> in, rest;
    int json, metrics;
    const char* address;
    int port;
  };
  // In "-ppw" the letter p is followed by its value, so the next word "--json" is free to be
  // taken. In "-kp" the p ends the word, so "--json" is p's value and stays.
  const Case cases[] = {
      {{"ossm", "-c", "alpha:7070"}, {"ossm", "-c", "alpha:7070"}, 0, 0, "127.0.0.1", 0},
      {{"ossm", "--json", "-p", "pw", "alpha"},
       {"ossm", "-p", "pw", "alpha"},
       1,
       0,
       "127.0.0.1",
       0},
      {{"ossm", "alpha", "--metrics", "9100"}, {"ossm", "alpha"}, 0, 1, "127.0.0.1", 9100},
      {{"ossm", "--metrics=0.0.0.0:9101", "alpha"}, {"ossm", "alpha"}, 0, 1, "0.0.0.0", 9101},
      {{"ossm", "--metrics", "::1:0", "a"}, {"ossm", "a"}, 0, 1, "::1", 0},
      {{"ossm", "--metrics", "[::1]:0", "a"}, {"ossm", "a"}, 0, 1, "::1", 0},
      {{"ossm", "--metrics", ":9470", "a"}, {"ossm", "a"}, 0, 1, "", 9470},
      // A classic option's value is never taken for one of ours.
      {{"ossm", "-p", "--json", "alpha"}, {"ossm", "-p", "--json", "alpha"}, 0, 0, "127.0.0.1", 0},
      {{"ossm", "-kp", "--json", "alpha"},
       {"ossm", "-kp", "--json", "alpha"},
       0,
       0,
       "127.0.0.1",
       0},
      {{"ossm", "-ppw", "--json", "a"}, {"ossm", "-ppw", "a"}, 1, 0, "127.0.0.1", 0},
      // Nothing after "--" is looked at.
      {{"ossm", "--", "--json"}, {"ossm", "--", "--json"}, 0, 0, "127.0.0.1", 0},
      // Look-alikes are left to the classic parser, which refuses them.
      {{"ossm", "--jsonx", "--metricsx"}, {"ossm", "--jsonx", "--metricsx"}, 0, 0, "127.0.0.1", 0},
  };
  for (const Case& c : cases) {
    Args a(c.in);
    int argc = a.argc();
    FleetOptions out;
    std::string error;
    ASSERT_EQ(0, TakeFleetOptions(argc, a.argv.data(), out, error)) << c.in[1] << " " << error;
    EXPECT_EQ(c.rest, Rest(a.argv.data(), argc)) << c.in[1];
    // The parser writes a null pointer at argv[kept], and here argc equals kept.
    EXPECT_EQ(nullptr, a.argv[argc]) << c.in[1];
    EXPECT_EQ(c.json, out.json) << c.in[1];
    EXPECT_EQ(c.metrics, out.metrics) << c.in[1];
    EXPECT_EQ(c.address, out.metrics_address) << c.in[1];
    EXPECT_EQ(c.port, out.metrics_port) << c.in[1];
  }
}

TEST(FleetOptions, TakesTheLiveViewOption) {
  Args a({"ossm", "-p", "pw", "--top", "alpha:7070"});
  int argc = a.argc();
  FleetOptions out;
  std::string error;
  ASSERT_EQ(0, TakeFleetOptions(argc, a.argv.data(), out, error)) << error;
  EXPECT_EQ(1, out.top);
  EXPECT_EQ(std::vector<std::string>({"ossm", "-p", "pw", "alpha:7070"}),
            Rest(a.argv.data(), argc));

  // "-p" takes the next word as its value, so "--top" is kept and argc stays 4.
  Args value({"ossm", "-p", "--top", "alpha"});  // the password "--top"
  argc = value.argc();
  FleetOptions kept;
  ASSERT_EQ(0, TakeFleetOptions(argc, value.argv.data(), kept, error));
  EXPECT_EQ(0, kept.top);
  EXPECT_EQ(4, argc);
}

TEST(FleetOptions, RefusesBadValues) {
  // Failure reasons, in order: no value; not digits; above 65535; no "]:"; empty brackets;
  // unclosed bracket; a '-' among the digits; no port after the colon; and three pairs of modes
  // that cannot be combined.
  const std::vector<std::string> refused[] = {
      {"ossm", "--metrics"},
      {"ossm", "--metrics", "x"},
      {"ossm", "--metrics=65536", "a"},
      {"ossm", "--metrics=[::1]", "a"},
      {"ossm", "--metrics=[]:80", "a"},
      {"ossm", "--metrics=[::1:80", "a"},
      {"ossm", "--metrics=-1", "a"},
      {"ossm", "--metrics=host:", "a"},
      {"ossm", "--json", "--metrics", "9100", "a"},
      {"ossm", "--top", "--json", "a"},
      {"ossm", "--metrics", "9100", "--top", "a"},
  };
  for (const auto& words : refused) {
    Args a(words);
    int argc = a.argc();
    FleetOptions out;
    std::string error;
    EXPECT_EQ(-1, TakeFleetOptions(argc, a.argv.data(), out, error)) << words[1] << words.size();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
