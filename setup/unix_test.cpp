/*
 * Runs the system layer against the real machine rather than a scripted one. It covers path
 * splitting, making directories inside a scratch directory that each test enters, permission
 * judgments that need root, the platform-directory slots and their assertion, the port test
 * against a live listener, and programs run without a shell. The layer's messages are read back
 * from captured standard output and compared word for word.
 */
#include "unix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback.h"
#include "output_capture.h"
#include "process_util.h"
#include "scratch_dir.h"
#include "spawn_program.h"

namespace {

// The "/a//b/" case shows a doubled or trailing slash becoming a component "/" of its own; the
// twelve-component path keeps only ten.
TEST(UnixTest, SplitsPathsIntoComponents) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  } cases[] = {
      {"/usr/local", {"/usr", "/local"}},
      {"/", {"/"}},
      {"rel/dir", {"rel", "/dir"}},
      {"/a//b/", {"/a", "/", "/b", "/"}},
      {"", {}},
      {"/1/2/3/4/5/6/7/8/9/10/11/12",
       {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parts, UNIX_SplitPath(c.path)) << c.path;
  // One '/' and 300 letters give one component of 255 characters, because the walk resumes at the
  // true end of the name rather than at the cut.
  std::string long_name = "/" + std::string(300, 'n');
  ASSERT_EQ(1u, UNIX_SplitPath(long_name.c_str()).size());
  EXPECT_EQ(255u, UNIX_SplitPath(long_name.c_str())[0].size());
}

TEST(UnixTest, MakesTheMissingDirectories) {
  ScratchDir dir(ScratchDir::ENTER);
  const std::string opt = dir.path() + "/opt";
  ASSERT_TRUE(MakeDir(opt, 0755));
  capture::CaptureStdout();
  EXPECT_EQ(0, UNIX_MakeDirectories((opt + "/a/b").c_str()));
  EXPECT_EQ(0, UNIX_MakeDirectories((opt + "/a/b").c_str()));  // nothing to do
  // Each call ends with its own "\n", so two bare line ends follow the two made directories; the
  // second call makes nothing.
  EXPECT_EQ("...making directory " + opt + "/a\n...making directory " + opt + "/a/b\n\n\n",
            capture::GetCapturedStdout());
  EXPECT_EQ(0755, FileMode(opt + "/a/b"));

  // Only the first ten components are made.
  capture::CaptureStdout();
  // The relative path splits into "deep" and "/2" to "/10", so 11 and 12 are never attempted and
  // the call still returns 0.
  EXPECT_EQ(0, UNIX_MakeDirectories("deep/2/3/4/5/6/7/8/9/10/11/12"));
  capture::GetCapturedStdout();
  EXPECT_TRUE(UNIX_DirExists("deep/2/3/4/5/6/7/8/9/10"));
  EXPECT_FALSE(UNIX_DirExists("deep/2/3/4/5/6/7/8/9/10/11"));

  // A component that cannot be made (a file is in the way) fails.
  ASSERT_TRUE(WriteFile("file", "x"));
  capture::CaptureStdout();
  // The prefix ending in /file is a plain file, so making it fails, and so does /file/sub after
  // it; that last result, -1, is returned.
  EXPECT_EQ(-1, UNIX_MakeDirectories((dir.path() + "/file/sub").c_str()));
  capture::GetCapturedStdout();
}

// Owner, group and others decide; the test changes the owner, so it needs root.
TEST(UnixTest, JudgesWhetherADirectoryIsUsable) {
  if (UserId() != 0) GTEST_SKIP() << "needs root to give directories to other users";
  ScratchDir dir(ScratchDir::ENTER);
  const int other = 65534;
  struct Case {
    unsigned mode;
    bool own;
    bool expected;
    bool message;
  } cases[] = {
      {0700, true, 1, false},  {0500, true, 0, true},   {0755, false, 0, true},
      {0707, false, 1, false}, {0770, false, 1, false}, {0000, false, 0, true},
  };
  int i = 0;
  // Traced through the checks: 0755 not owned has neither others nor group at 7, so it prints and
  // fails; 0770 not owned passes because the directory's group is the test's own.
  for (const Case& c : cases) {
    std::string d = dir.path() + "/d" + std::to_string(i++);
    ASSERT_TRUE(MakeDir(d, 0700));
    ASSERT_TRUE(SetMode(d, static_cast<int>(c.mode)));
    ASSERT_TRUE(SetOwner(d, c.own ? UserId() : other, GroupId()));
    capture::CaptureStdout();
    EXPECT_EQ(c.expected, UNIX_IsDirectoryWriteable(d.c_str())) << std::oct << c.mode;
    std::string out = capture::GetCapturedStdout();
    EXPECT_EQ(c.message ? "Directory " + d + " not writeable\n" : "", out) << std::oct << c.mode;
  }

  // An existing directory is accepted without a test; a new path below an unusable one is not.
  std::string locked = dir.path() + "/locked";
  ASSERT_TRUE(MakeDir(locked, 0755));
  ASSERT_TRUE(SetOwner(locked, other, other));
  capture::CaptureStdout();
  EXPECT_TRUE(UNIX_WriteAccessExists(locked.c_str()));
  // locked is the deepest existing prefix and belongs to another user and group with 0755, so its
  // refusal message is printed.
  EXPECT_FALSE(UNIX_WriteAccessExists((locked + "/new/deeper").c_str()));
  EXPECT_EQ("Directory " + locked + " not writeable\n", capture::GetCapturedStdout());
  EXPECT_TRUE(UNIX_WriteAccessExists((dir.path() + "/new/deeper").c_str()));
  EXPECT_FALSE(UNIX_IsDirectoryWriteable((dir.path() + "/absent").c_str()));
}

TEST(UnixTest, FindsThePlatformDirectoriesPresent) {
  ScratchDir dir(ScratchDir::ENTER);
  ASSERT_TRUE(MakeDir("linux", 0755));
  ASSERT_TRUE(WriteFile("aix", "a file, not a directory"));
  char storage[4][256] = {"w", "x", "y", "z"};
  char* slots[4] = {storage[0], storage[1], storage[2], storage[3]};
  // Only linux is a directory: aix is a plain file and the third entry is empty, so exactly one
  // slot is filled, at index 1.
  EXPECT_EQ(1, UNIX_CheckUnixFlavour({"aix", "linux", ""}, slots, 4));
  EXPECT_STREQ("", slots[0]);
  EXPECT_STREQ("linux", slots[1]);
  EXPECT_STREQ("", slots[2]);
  EXPECT_STREQ("", slots[3]);  // every slot is emptied
}

TEST(UnixDeathTest, MoreEntriesThanSlotsIsAProgrammingError) {
  char storage[256];
  char* slots[1] = {storage};
  EXPECT_DEATH(
      UNIX_CheckUnixFlavour({"a", "b"}, slots, 1),
      "unix.cpp:[0-9]+: failed assertion `static_cast<int>\\(entries.size\\(\\)\\) <= count'");
}

// A listener on the address the host name resolves to: the address the port test tries.
TEST(UnixTest, PortIsAvailableOnlyWithoutAListener) {
  std::string address = HostNameAddress();
  ASSERT_NE("", address);
  LoopbackListener listener(address);
  ASSERT_NE(0, listener.port());
  EXPECT_FALSE(UNIX_IsPortAvailable(listener.port()));
  listener.Close();
  EXPECT_TRUE(UNIX_IsPortAvailable(listener.port()));
}

TEST(UnixTest, RunsProgramsWithoutAnInterpreter) {
  ScratchDir dir(ScratchDir::ENTER);
  const char* ok[] = {"true", nullptr};
  const char* fails[] = {"false", nullptr};
  const char* absent[] = {"no-such-program-here", nullptr};
  EXPECT_EQ(0, spawn_run(ok));
  EXPECT_EQ(-1, spawn_run(fails));
  EXPECT_EQ(-1, spawn_run(absent));
  // Each path is one argument, whatever it holds.
  ASSERT_TRUE(WriteFile("a b;$(touch pwned)", "data"));
  const char* copy[] = {"cp", "a b;$(touch pwned)", "c d", nullptr};
  EXPECT_EQ(0, spawn_run(copy));
  EXPECT_EQ("data", ReadFile("c d"));
  EXPECT_FALSE(FileExists("pwned"));
}

TEST(UnixTest, PathArgumentsNeverLookLikeOptions) {
  EXPECT_EQ("./-rf/x", UNIX_PathArgument("-rf/x"));
  EXPECT_EQ("linux/x", UNIX_PathArgument("linux/x"));
  EXPECT_EQ("/abs", UNIX_PathArgument("/abs"));
}

}  // namespace
