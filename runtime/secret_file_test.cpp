/*
 * Checks secret_file_read on files in a scratch directory: accepted owner-only files and the exact
 * secret each yields, then refused files with their error number, a phrase of the reason, and the
 * secret left as it was.
 */
#include "secret_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "scratch_dir.h"

namespace {

TEST(SecretFile, ReadsAnOwnerOnlyFileLessOneLineFeed) {
  const struct {
    const char* content;
    const char* secret;
  } kCases[] = {
      {"s3cret\n", "s3cret"},
      {"s3cret", "s3cret"},
      {"s3cret\n\n", "s3cret\n"},  // only one line end is the editor's
      {"with space \r\n", "with space \r"},
      {"", ""},
  };
  ScratchDir dir;
  for (const auto& c : kCases) {
    std::string path = dir.write("pw", c.content);
    // The owner-only mode is set explicitly before each read.
    ASSERT_EQ(0, chmod(path.c_str(), 0600));
    // Starting from "old" shows that the empty file really replaces the secret with an empty one.
    std::string secret = "old", reason;
    EXPECT_EQ(0, secret_file_read(path.c_str(), secret, reason)) << c.content << reason;
    EXPECT_EQ(c.secret, secret) << c.content;
  }
}

TEST(SecretFile, RefusesFilesOthersMayReadOrThatAreNoSecret) {
  ScratchDir dir;
  const struct {
    const char* what;
    mode_t mode;
    std::string content;
    int error;
    const char* reason_part;
  } kCases[] = {
      {"group may read", 0640, "pw\n", EPERM, "permissions 0640 are too open"},
      {"others may read", 0604, "pw\n", EPERM, "permissions 0604 are too open"},
      {"group may write", 0620, "pw\n", EPERM, "too open"},
      {"too long", 0600, std::string(kSecretFileMax + 1, 'x'), EFBIG, "longer than"},
      {"a NUL inside", 0600, std::string("p\0w", 3), EINVAL, "NUL"},
  };
  for (const auto& c : kCases) {
    std::string path = dir.write("pw", c.content);
    ASSERT_EQ(0, chmod(path.c_str(), c.mode));
    std::string secret = "kept", reason;
    EXPECT_EQ(c.error, secret_file_read(path.c_str(), secret, reason)) << c.what;
    EXPECT_NE(std::string::npos, reason.find(c.reason_part)) << c.what << ": " << reason;
    EXPECT_EQ("kept", secret) << c.what;
  }
  std::string secret, reason;
  EXPECT_EQ(ENOENT, secret_file_read((dir.path() + "/none").c_str(), secret, reason));
  // A directory opens read-only, then fails the regular-file check.
  EXPECT_EQ(EINVAL, secret_file_read(dir.path().c_str(), secret, reason)) << "a directory";
}

}  // namespace
