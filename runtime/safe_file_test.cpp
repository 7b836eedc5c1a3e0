/*
 * Exercises the file replacement helpers inside a scratch directory: each test works in its
 * subdirectory d, beside a file named outside that serves as a link target and must keep its
 * content. Modes are checked with lstat after setting a strict umask, to show the requested mode
 * is applied exactly. The failure tests run the writer in a forked child, so a lowered file-size
 * limit or a kill affects only that child, and then inspect what it left behind.
 */
#include "safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "forked.h"
#include "scratch_dir.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int Mode(const std::string& path) {
  struct stat st;
  // lstat reports the mode of a link itself rather than of its target; 07777 keeps the permission,
  // set-id and sticky bits.
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    outside_ = dir_ + "/outside";
    ASSERT_EQ(0, mkdir((dir_ + "/d").c_str(), 0755));
    Write(outside_, "outside file\n");
  }
  std::string In(const std::string& name) const { return dir_ + "/d/" + name; }
  ScratchDir scratch_;
  std::string dir_, outside_;
};

TEST_F(SafeFileTest, ReplacesAFileAndReplacesALinkInsteadOfWritingThroughIt) {
  Write(In("cfg"), "old\n");
  ASSERT_EQ(0, symlink(outside_.c_str(), In("link").c_str()));
  // A umask of 077 would strip the group and other bits from 0644 and 0755 if the functions relied
  // on the creation mode.
  mode_t old_mask = umask(077);
  EXPECT_EQ(0, osrt::replace_file(In("cfg").c_str(), "new\n", 0600));
  EXPECT_EQ(0, osrt::replace_file(In("link").c_str(), "via link\n", 0644));
  EXPECT_EQ(0, osrt::copy_file(In("cfg").c_str(), In("new").c_str(), 0755, true));
  umask(old_mask);
  EXPECT_EQ("new\n", Read(In("cfg")));
  EXPECT_EQ(0600, Mode(In("cfg")));
  // The link has been replaced by a regular file, and the outside file it pointed to keeps its
  // content.
  EXPECT_EQ(osrt::PATH_OTHER, osrt::lookup_path(In("link").c_str()));
  EXPECT_EQ("via link\n", Read(In("link")));
  EXPECT_EQ(0644, Mode(In("link")));
  EXPECT_EQ("outside file\n", Read(outside_));
  EXPECT_EQ("new\n", Read(In("new")));
  EXPECT_EQ(0755, Mode(In("new")));         // whatever the umask
  EXPECT_EQ(3, CountEntries(dir_ + "/d"));  // no temporary file left
}

TEST_F(SafeFileTest, RefusesDirectoriesAndLinkedSources) {
  ASSERT_EQ(0, mkdir(In("sub").c_str(), 0755));
  Write(In("src"), "data");
  ASSERT_EQ(0, symlink(outside_.c_str(), In("linked_src").c_str()));
  EXPECT_EQ(EISDIR, osrt::replace_file(In("sub").c_str(), "x", 0600));
  EXPECT_EQ(EISDIR, osrt::copy_file(In("src").c_str(), In("sub").c_str(), 0755, true));
  // With follow_source false the source is opened with O_NOFOLLOW, which fails with ELOOP on a
  // link.
  EXPECT_EQ(ELOOP, osrt::copy_file(In("linked_src").c_str(), In("dst").c_str(), 0600, false));
  EXPECT_EQ(ENOENT, osrt::copy_file(In("absent").c_str(), In("dst").c_str(), 0600, true));
  // The missing parent directory makes the temporary-file creation fail, and its ENOENT comes
  // back.
  EXPECT_EQ(ENOENT, osrt::replace_file(In("no_dir/cfg").c_str(), "x", 0600));
  EXPECT_EQ(osrt::PATH_MISSING, osrt::lookup_path(In("dst").c_str()));
  EXPECT_EQ(osrt::PATH_DIRECTORY, osrt::lookup_path(In("sub").c_str()));
  EXPECT_EQ(osrt::PATH_LINK, osrt::lookup_path(In("linked_src").c_str()));
  // Only sub, src and linked_src remain: the refused calls created neither dst nor a temporary
  // file.
  EXPECT_EQ(3, CountEntries(dir_ + "/d"));
}

// A write cut short by the file-size limit leaves the old file whole and no temporary file.
TEST_F(SafeFileTest, AFailedWriteLeavesTheOldFile) {
  const std::string old_text = "old content\n";
  Write(In("cfg"), old_text);
  Write(In("big"), std::string(5000, 'b'));
  int result = RunForked([&] {
                 LimitFileSize(1000);
                 int a = osrt::replace_file(In("cfg").c_str(), std::string(4000, 'n'), 0600);
                 int b = osrt::copy_file(In("big").c_str(), In("cfg").c_str(), 0600, true);
                 // Both writes exceed the 1000-byte limit (4000 and 5000 bytes); the child reports
                 // success only when each call returns EFBIG.
                 return a == EFBIG && b == EFBIG ? 0 : 1;
               }).status;
  EXPECT_EQ(0, result);
  EXPECT_EQ(old_text, Read(In("cfg")));
  // Only cfg and big remain.
  EXPECT_EQ(2, CountEntries(dir_ + "/d"));
}

// A writer killed at any moment leaves the old or the new content, never a mix or a cut.
TEST_F(SafeFileTest, AKilledWriterLeavesOldOrNewContent) {
  const std::string old_text(1 << 20, 'o');
  const std::string new_text(8 << 20, 'n');
  // The delays spread the kill over the stages of the replacement; 8 MiB of new text makes the
  // write long enough to be caught midway.
  for (int delay_us : {0, 200, 1000, 3000, 10000, 30000}) {
    Write(In("cfg"), old_text);
    ForkedChild writer([&] { return osrt::replace_file(In("cfg").c_str(), new_text, 0600); });
    usleep(static_cast<useconds_t>(delay_us));
    writer.Kill();
    std::string now = Read(In("cfg"));
    EXPECT_TRUE(now == old_text || now == new_text) << "delay " << delay_us << " us";
  }
}

TEST_F(SafeFileTest, MakesDirectoriesWithTheExactMode) {
  mode_t old_mask = umask(077);
  EXPECT_EQ(0, osrt::make_directory(In("made").c_str(), 0755));
  umask(old_mask);
  EXPECT_EQ(0755, Mode(In("made")));
  EXPECT_EQ(EEXIST, osrt::make_directory(In("made").c_str(), 0755));
}

}  // namespace
