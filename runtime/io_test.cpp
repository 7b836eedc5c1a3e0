/*
 * Checks File_IO against a real file: each test gets a fresh temporary directory, opens a file f
 * inside it, and checks return values, error() and descriptor state after each call. TearDown
 * unlinks the file and removes the directory; the unlink simply fails when a test never created
 * the file.
 */
#include "io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class FileIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/io_test_XXXXXX";
    // mkdtemp fills in the X characters of tmpl in place; the assertion ends the test if no
    // directory was made.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/f";
  }
  void TearDown() override {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, path;
};

TEST_F(FileIOTest, PassesCallsThroughAndKeepsTheOpenFlags) {
  File_IO f(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(f.filenum(), 0);
  EXPECT_EQ(f.flags() & O_ACCMODE, O_RDWR);
  EXPECT_EQ(f.error(), 0);

  EXPECT_EQ(f.write("hello world", 11), 11);
  EXPECT_EQ(f.file_size(), 11);
  EXPECT_EQ(f.seek(6, SEEK_SET), 6);
  char buf[16] = {};
  // After seeking to 6, only the five bytes of world remain; buf was zeroed, so it stays
  // terminated.
  EXPECT_EQ(f.read(buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f.read(buf, sizeof buf), 0);  // end of file

  struct stat st;
  EXPECT_EQ(f.status(&st), 0);
  EXPECT_EQ(st.st_size, 11);
}

TEST_F(FileIOTest, FailedOpenLeavesAValidObjectThatFailsWithEBADF) {
  File_IO f(path.c_str(), O_RDONLY, 0);  // does not exist
  EXPECT_LT(f.filenum(), 0);
  EXPECT_EQ(f.error(), ENOENT);

  char buf[4];
  EXPECT_LT(f.read(buf, sizeof buf), 0);
  // The failed read replaces ENOENT, since error() keeps only the latest failure.
  EXPECT_EQ(f.error(), EBADF);
  EXPECT_EQ(f.file_size(), -1);
  EXPECT_EQ(f.close(), -1);
  EXPECT_EQ(f.error(), EBADF);
}

TEST_F(FileIOTest, ErrorSurvivesLaterSuccess) {
  File_IO f(path.c_str(), O_RDWR | O_CREAT, 0600);
  // A negative offset with SEEK_SET makes lseek fail with EINVAL.
  EXPECT_EQ(f.seek(-5, SEEK_SET), -1);
  EXPECT_EQ(f.error(), EINVAL);
  EXPECT_EQ(f.write("x", 1), 1);
  EXPECT_EQ(f.error(), EINVAL);
}

TEST_F(FileIOTest, SecondCloseFailsWithEBADF) {
  File_IO f(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(f.filenum(), 0);
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(f.filenum(), -1);
  EXPECT_EQ(f.close(), -1);
  EXPECT_EQ(f.error(), EBADF);
  EXPECT_EQ(f.file_size(), -1);  // fstat fails now
}

TEST_F(FileIOTest, DestructionClosesTheDescriptor) {
  int fd;
  {
    File_IO f(path.c_str(), O_RDWR | O_CREAT, 0600);
    fd = f.filenum();
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
