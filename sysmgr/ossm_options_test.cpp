#include "ossm_options.h"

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
  GetHostnameAndPort(0, nullptr, host, port);
  EXPECT_STREQ("localhost", host);
  EXPECT_EQ(7070, port);
}

TEST(ProcessOptionsTest, ReadsFlagsAndHidesThePassword) {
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
  EXPECT_EQ(std::string::npos, std::string(argv_store[4]).find("secret"));
  free(MG.password);
  MG.password = nullptr;
}
