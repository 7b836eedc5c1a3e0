#include "tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

struct TreeWalkTest : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    root = dir.path() + "/root";
    outside = dir.path() + "/outside";
    ASSERT_EQ(0, mkdir(root.c_str(), 0755));
    ASSERT_EQ(0, mkdir(outside.c_str(), 0700));
    ASSERT_TRUE(WriteFile(dir.path() + "/source", "new content\n"));
  }
  ScratchDir dir;
  std::string root, outside;
};

// Missing directories are made with exactly the mode asked for and reported; a second walk
// finds them and makes nothing.
TEST_F(TreeWalkTest, MakesWhatIsMissingWithItsMode) {
  mode_t old = umask(077);
  std::vector<std::string> made;
  int error = 0;
  int fd = osrt::tree_open_dir(root.c_str(), "a//b/c", true, 0755, &made, &error);
  umask(old);
  ASSERT_GE(fd, 0) << strerror(error);
  osrt::tree_close(fd);
  EXPECT_EQ((std::vector<std::string>{root + "/a", root + "/a/b", root + "/a/b/c"}), made);
  EXPECT_EQ(0755, FileMode(root + "/a/b/c"));
  made.clear();
  fd = osrt::tree_open_dir(root.c_str(), "a/b/c", true, 0755, &made, &error);
  ASSERT_GE(fd, 0);
  osrt::tree_close(fd);
  EXPECT_TRUE(made.empty());
}

// A link, a file or a step out of the tree stops the walk at that entry; nothing is made
// beyond it, and nothing outside changes.
TEST_F(TreeWalkTest, StopsAtALinkAFileOrAStepOut) {
  ASSERT_EQ(0, mkdir((root + "/a").c_str(), 0755));
  ASSERT_EQ(0, symlink(outside.c_str(), (root + "/a/link").c_str()));
  ASSERT_TRUE(WriteFile(root + "/file", "x"));
  const struct {
    const char* relative;
    int error;
    const char* failed_at;
  } cases[] = {
      {"a/link/b", ELOOP, "/a/link"},
      {"file/b", ENOTDIR, "/file"},
      {"a/../../outside", EINVAL, "/a/.."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> made;
    int error = 0;
    std::string failed_at;
    EXPECT_EQ(-1,
              osrt::tree_open_dir(root.c_str(), c.relative, true, 0755, &made, &error, &failed_at))
        << c.relative;
    EXPECT_EQ(c.error, error) << c.relative;
    EXPECT_EQ(root + c.failed_at, failed_at) << c.relative;
    EXPECT_TRUE(made.empty()) << c.relative;
  }
  EXPECT_EQ(0, CountEntries(outside));
}

// A file is replaced through its directory's descriptor: a link at the name is replaced, not
// written through; a directory there is refused; no temporary file stays behind.
TEST_F(TreeWalkTest, CopiesIntoTheDirectoryReplacingALink) {
  ASSERT_TRUE(WriteFile(outside + "/target", "outside\n"));
  ASSERT_EQ(0, symlink((outside + "/target").c_str(), (root + "/prog").c_str()));
  ASSERT_EQ(0, mkdir((root + "/sub").c_str(), 0755));
  int error = 0;
  int fd = osrt::tree_open_dir(root.c_str(), "", false, 0, nullptr, &error);
  ASSERT_GE(fd, 0);
  const std::string source = dir.path() + "/source";
  EXPECT_EQ(0, osrt::tree_copy_file_at(fd, "prog", source.c_str(), 0751, false));
  EXPECT_EQ(EISDIR, osrt::tree_copy_file_at(fd, "sub", source.c_str(), 0755, false));
  EXPECT_EQ(EINVAL, osrt::tree_copy_file_at(fd, "sub/x", source.c_str(), 0755, false));
  EXPECT_EQ(ENOENT, osrt::tree_copy_file_at(fd, "y", (source + "-missing").c_str(), 0755, false));
  osrt::tree_close(fd);
  EXPECT_EQ("new content\n", ReadFile(root + "/prog"));
  EXPECT_EQ(0751, FileMode(root + "/prog"));
  EXPECT_EQ("outside\n", ReadFile(outside + "/target"));
  EXPECT_EQ(2, CountEntries(root));  // prog and sub
}

}  // namespace
