/*
 * Checks the host and port split and ProcessOptions. Each case copies its arguments into
 * std::string buffers because both functions write into the argument text. Each case also resets
 * the global MG so that no case sees another's options.
 */
#include "ossm_options.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <string>

TEST(GetHostnameAndPortTest, SplitsAtTheLastColon) {
  struct Case {
    const char* operand;
    const char* host;
    int port;
  } cases[] = {
      {"alpha", "alpha", 7070},        {"alpha:8080", "alpha", 8080},
      {"alpha:0x1f90", "alpha", 8080}, {"alpha:017620", "alpha", 8080},
      {"a:b:9000", "a:b", 9000},       {"127.0.0.1:0", "127.0.0.1", 0},
  };
  // Both 0x1f90 and 017620 read as 8080 through their base prefixes, and "a:b:9000" splits at its
  // last colon.
  for (const Case& c : cases) {
    std::string buf = c.operand;
    char* argv[] = {&buf[0], nullptr};
    const char* host = nullptr;
    int port = -1;
    EXPECT_EQ(0, GetHostnameAndPort(1, argv, host, port));
    EXPECT_STREQ(c.host, host) << c.operand;
    EXPECT_EQ(c.port, port) << c.operand;
  }
  const char* host = nullptr;
  int port = 0;
  // With no operand argv is never read, so null can be passed.
  GetHostnameAndPort(0, nullptr, host, port);
  EXPECT_STREQ("localhost", host);
  EXPECT_EQ(7070, port);
}

TEST(ProcessOptionsTest, ReadsFlagsAndHidesThePassword) {
  // -ck bundles two flags, -l 0x10 reads as 16, and -psecret attaches its argument to the letter.
  std::string a0 = "/usr/bin/ossm", a1 = "-ck", a2 = "-l", a3 = "0x10", a4 = "-psecret",
              a5 = "alpha";
  char* argv_store[] = {&a0[0], &a1[0], &a2[0], &a3[0], &a4[0], &a5[0], nullptr};
  char** argv = argv_store;
  int argc = 6;
  MG = MGlobals{};
  SetProgramName(argv[0]);
  EXPECT_STREQ("ossm", osrt::progname);
  EXPECT_EQ(0, ProcessOptions(argc, argv));
  EXPECT_EQ(1, argc);
  EXPECT_STREQ("alpha", argv[0]);
  EXPECT_EQ(1, MG.quick_check);
  EXPECT_EQ(1, MG.dns_lookups);
  EXPECT_EQ(0, MG.interactive);
  EXPECT_EQ(16, MG.log_interval);
  ASSERT_NE(nullptr, MG.password);
  EXPECT_STREQ("secret", MG.password);
  // The pointer still names the original buffer, whose password bytes are now zeros, so only "-p"
  // remains.
  EXPECT_EQ(std::string::npos, std::string(argv_store[4]).find("secret"));
  free(MG.password);
  MG.password = nullptr;
}

// An interval outside 0 .. 2^31 - 1 is refused with the usage text and status 1.
TEST(ProcessOptionsTest, LoggingIntervalOutOfRangeIsRefused) {
  // 2147483648 is one past INT_MAX, 4294967297 needs more than 32 bits, and the twenty nines
  // overflow long long, so strtoll reports ERANGE.
  const struct {
    const char* arg;
    int accepted;
    int seconds;
  } cases[] = {
      {"0", 1, 0},          {"2147483647", 1, 2147483647},  {"0x7fffffff", 1, 2147483647},
      {"-1", 0, 0},         {"-2147483648", 0, 0},          {"2147483648", 0, 0},
      {"4294967297", 0, 0}, {"99999999999999999999", 0, 0},
  };
  for (const auto& c : cases) {
    std::string a0 = "ossm", a1 = "-l", a2 = c.arg, a3 = "alpha";
    char* argv_store[] = {&a0[0], &a1[0], &a2[0], &a3[0], nullptr};
    char** argv = argv_store;
    int argc = 4;
    MG = MGlobals{};
    optind = 0;  // a fresh scan of the new arguments
    if (c.accepted) {
      EXPECT_EQ(0, ProcessOptions(argc, argv)) << c.arg;
      EXPECT_EQ(c.seconds, MG.log_interval) << c.arg;
    } else {
      // A refused interval calls usage, which exits. The call therefore runs as a death test, and
      // the usage text is matched on standard error.
      EXPECT_EXIT(ProcessOptions(argc, argv), ::testing::ExitedWithCode(1), "Usage: ") << c.arg;
    }
  }
}
