/*
 * Checks the osrt process helpers against the system itself: program names cut from paths, the
 * host name compared with uname's node name, $HOME, the soft descriptor limit, the process title
 * and string copies. The descriptor-limit tests share a fixture that saves the limits before each
 * test and restores them afterwards, so a lowered limit never outlives its test. The title tests
 * write into a fabricated argument and environment block laid out like the system's, with guard
 * bytes after it, so every byte the call may touch can be checked.
 */
#include "proc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(Proc, ProgramNameIsTheLastPathComponent) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"/usr/local/bin/sbinfo", "sbinfo"},
      {"./ossm", "ossm"},
      {"sbinfo", "sbinfo"},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const char* got = osrt::getprogname(c.path);
    EXPECT_STREQ(c.want, got) << c.path;
    // For "dir/" the result is the empty string at the path's own terminator, which is why the end
    // itself counts as inside the path.
    EXPECT_TRUE(got >= c.path && got <= c.path + strlen(c.path)) << "points into the path";
  }
}

TEST(Proc, HostName) {
  struct utsname system;
  ASSERT_EQ(0, uname(&system));

  char name[256];
  ASSERT_EQ(0, osrt::gethostname(name, sizeof name));
  EXPECT_STREQ(system.nodename, name);
  // Length 0 leaves no room even for the terminator. With length 2 only one character and the NUL
  // fit, so any node name of two or more characters must fail.
  EXPECT_EQ(-1, osrt::gethostname(name, 0));
  if (strlen(system.nodename) > 1) {
    EXPECT_EQ(-1, osrt::gethostname(name, 2)) << "a name that does not fit is an error";
  }

  char* server = osrt::getservername();
  ASSERT_NE(nullptr, server);
  EXPECT_STREQ(system.nodename, server);
  delete[] server;
}

TEST(Proc, HomePath) {
  // The value is copied at once because setenv and unsetenv may invalidate the pointer getenv
  // returned.
  const char* old = getenv("HOME");
  std::string saved = old != nullptr ? old : "";
  setenv("HOME", "/home/tester", 1);
  EXPECT_STREQ("/home/tester", osrt::gethomepath());
  unsetenv("HOME");
  EXPECT_EQ(nullptr, osrt::gethomepath());
  if (old != nullptr) setenv("HOME", saved.c_str(), 1);
}

class FdLimit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved_)); }
  // Restores the limits saved in SetUp, so the tests below can lower the soft limit freely.
  void TearDown() override { setrlimit(RLIMIT_NOFILE, &saved_); }
  rlim_t soft() {
    struct rlimit now;
    getrlimit(RLIMIT_NOFILE, &now);
    return now.rlim_cur;
  }
  struct rlimit saved_;
};

TEST_F(FdLimit, AboveTheHardLimitGivesTheHardLimit) {
  // The bound keeps hard + 1000 inside int; an unlimited hard limit leaves nothing to lower the
  // wish to.
  if (saved_.rlim_max == RLIM_INFINITY || saved_.rlim_max > 1000000000)
    GTEST_SKIP() << "no usable hard limit";
  int hard = (int)saved_.rlim_max;
  EXPECT_EQ(hard, osrt::setfdlimit(hard + 1000));
  EXPECT_EQ((rlim_t)hard, soft()) << "the soft limit is raised to the hard limit";
}

TEST_F(FdLimit, RaisesButNeverLowers) {
  // Lowering the soft limit to 32 and raising it to 48 needs a hard limit of at least 48, which a
  // soft limit of 64 guarantees.
  if (saved_.rlim_cur < 64) GTEST_SKIP() << "soft limit too small to test with";
  struct rlimit lower = saved_;
  lower.rlim_cur = 32;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lower));

  // 16 is below the soft limit of 32: setfdlimit reports 16 back yet does not lower the limit; 48
  // then raises it.
  EXPECT_EQ(16, osrt::setfdlimit(16));
  EXPECT_EQ(32u, soft()) << "a smaller wish leaves the limit alone";
  EXPECT_EQ(48, osrt::setfdlimit(48));
  EXPECT_EQ(48u, soft());
}

// A fabricated argument and environment block laid out the way the system lays it out:
// consecutive strings, followed by guard bytes that must never be touched.
struct ProcBlock {
  char bytes[64];
  char* argv[4];
  char* envp[3];
  int argc = 3;

  ProcBlock() {
    // prog starts at byte 0, arg1 at 5, arg2 at 10, HOME=/x at 15 and PATH=/y at 23, each followed
    // by its NUL; the last NUL is byte 30, and bytes 31 to 63 stay '#'.
    static const char layout[] = "prog\0arg1\0arg2\0HOME=/x\0PATH=/y\0";  // 31 bytes
    memset(bytes, '#', sizeof bytes);
    memcpy(bytes, layout, sizeof layout - 1);
    argv[0] = bytes;
    argv[1] = bytes + 5;
    argv[2] = bytes + 10;
    argv[3] = nullptr;
    envp[0] = bytes + 15;
    envp[1] = bytes + 23;
    envp[2] = nullptr;
  }
  bool guard_intact() const {
    for (size_t i = 31; i < sizeof bytes; i++)
      if (bytes[i] != '#') return false;
    return true;
  }
  bool zero(size_t from, size_t to) const {
    for (size_t i = from; i < to; i++)
      if (bytes[i] != '\0') return false;
    return true;
  }
};

TEST(ProcTitle, TextThatFitsArgvZeroLeavesTheRestAlone) {
  for (const char* text : {"ab", "abcd", ""}) {
    ProcBlock b;
    osrt::setprocstr(text, b.argv, b.argc, b.envp);
    EXPECT_STREQ(text, b.argv[0]);
    // From the end of the text through byte 4, the terminator of "prog", every byte must be NUL:
    // for "ab" bytes 2 to 4.
    EXPECT_TRUE(b.zero(strlen(text), 5));
    EXPECT_STREQ("arg1", b.argv[1]);
    EXPECT_STREQ("arg2", b.argv[2]);
    EXPECT_STREQ("HOME=/x", b.envp[0]);
    EXPECT_TRUE(b.guard_intact());
  }
}

TEST(ProcTitle, LongerTextTakesOverFollowingStrings) {
  // The area runs over all arguments and the environment: 30 bytes and a terminator.
  ProcBlock b;
  osrt::setprocstr("a-longer-title", b.argv, b.argc, b.envp);
  EXPECT_STREQ("a-longer-title", b.argv[0]);
  // The 14 title bytes are followed by NULs through byte 30, so envp[1], which starts at byte 23,
  // now reads as empty.
  EXPECT_TRUE(b.zero(14, 31)) << "the rest of the area is cleared";
  EXPECT_STREQ("", b.envp[1]);
  EXPECT_TRUE(b.guard_intact());

  ProcBlock cut;
  std::string huge(100, 'x');
  osrt::setprocstr(huge.c_str(), cut.argv, cut.argc, cut.envp);
  // An area of 31 bytes leaves 30 characters and the NUL at byte 30.
  EXPECT_EQ(std::string(30, 'x'), cut.argv[0]) << "cut so that a terminator remains";
  EXPECT_TRUE(cut.guard_intact());

  ProcBlock no_env;
  osrt::setprocstr(huge.c_str(), no_env.argv, no_env.argc, nullptr);
  // Without an environment only the three argument strings, bytes 0 to 14, form the area: 14
  // characters and a terminator.
  EXPECT_EQ(std::string(14, 'x'), no_env.argv[0]);
  EXPECT_STREQ("HOME=/x", no_env.envp[0]);
}

TEST(ProcTitle, OnlyContiguousStringsJoinTheArea) {
  ProcBlock b;
  char elsewhere[] = "moved";
  b.argv[1] = elsewhere;  // breaks the chain right after argv[0]
  osrt::setprocstr("much-too-long", b.argv, b.argc, b.envp);
  // With argv[1] elsewhere only "prog" and its NUL, 5 bytes, are free, so the title is cut to 4
  // characters; arg2 stays although its bytes lie right behind.
  EXPECT_STREQ("much", b.argv[0]);
  EXPECT_STREQ("moved", elsewhere);
  EXPECT_STREQ("arg2", b.bytes + 10);
  EXPECT_STREQ("HOME=/x", b.envp[0]);

  ProcBlock args_only;
  args_only.envp[0] = elsewhere;  // the environment does not follow the arguments
  // With the environment pointing away, the arguments join the area but HOME=/x at byte 15 does
  // not, although it is adjacent.
  osrt::setprocstr("much-too-long-for-args", args_only.argv, args_only.argc, args_only.envp);
  EXPECT_STREQ("much-too-long-", args_only.argv[0]);  // the 14 bytes of the arguments
  EXPECT_STREQ("moved", elsewhere);
  EXPECT_STREQ("HOME=/x", args_only.bytes + 15);
}

TEST(Proc, NewString) {
  char* copy = osrt::new_string("text");
  EXPECT_STREQ("text", copy);
  delete[] copy;

  const char data[] = {'a', '\0', 'b', 'c'};
  char* bytes = osrt::new_string(data, 3);
  ASSERT_NE(nullptr, bytes);
  // The NUL at data[1] is copied like any other byte: new_string goes by the length, not the first
  // NUL, and adds its own terminator after 'b'.
  EXPECT_EQ(0, memcmp(bytes, "a\0b\0", 4)) << "the data and a NUL";
  delete[] bytes;

  char* empty = osrt::new_string(data, 0);
  EXPECT_STREQ("", empty);
  delete[] empty;
  EXPECT_EQ(nullptr, osrt::new_string(nullptr));
  EXPECT_EQ(nullptr, osrt::new_string(data, -1));
}

}  // namespace
