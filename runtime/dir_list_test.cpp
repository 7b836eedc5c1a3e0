/*
 * Tests Dir_list against a real temporary directory that the fixture makes fresh for each test.
 * Each test creates files and subdirectories through make_file and make_dir, which record every
 * path so TearDown can remove them. The tests check that the listing returns each name once, that
 * is_empty counts only names other than "." and "..", and what happens when the directory is
 * missing or removed after the listing was opened.
 */
#include "dir_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

class DirList : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dirlist_test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    root_ = tmpl;
  }
  void TearDown() override {
    // Paths are removed newest first, so a file such as dotted/.profile goes before its directory.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) remove(it->c_str());
    rmdir(root_.c_str());
  }
  std::string make_file(const std::string& name) {
    std::string path = root_ + "/" + name;
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(fd, 0);
    close(fd);
    made_.push_back(path);
    return path;
  }
  std::string make_dir(const std::string& name) {
    std::string path = root_ + "/" + name;
    EXPECT_EQ(0, mkdir(path.c_str(), 0700));
    made_.push_back(path);
    return path;
  }
  std::string root_;
  std::vector<std::string> made_;
};

TEST(DirListNames, ValidFileName) {
  const struct {
    const char* name;
    int want;
  } cases[] = {{".", 0}, {"..", 0}, {".hidden", 1}, {"...", 1}, {"a", 1}, {"a.", 1}};
  for (const auto& c : cases) EXPECT_EQ(c.want, valid_file_name(c.name)) << c.name;
}

TEST_F(DirList, ListsEveryEntryOnce) {
  make_file("a");
  make_file(".hidden");
  make_dir("sub");

  std::unique_ptr<Dir_list> list(Dir_list::create(root_.c_str()));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0, list->error());
  std::multiset<std::string> names;
  // One name is read before is_empty is called, so the check below shows that is_empty does not
  // move the listing.
  const char* name = list->get_next();
  ASSERT_NE(nullptr, name);
  names.insert(name);
  // is_empty looks on its own and must not move the listing.
  EXPECT_EQ(0, list->is_empty());
  while ((name = list->get_next()) != nullptr) names.insert(name);
  // A multiset is used so that a name returned twice would make the test fail.
  EXPECT_EQ(std::multiset<std::string>({".", "..", ".hidden", "a", "sub"}), names);
  EXPECT_EQ(nullptr, list->get_next());
  EXPECT_EQ(0, list->error());
}

TEST_F(DirList, IsEmpty) {
  std::string empty = make_dir("empty");
  std::string dotted = make_dir("dotted");
  make_file("dotted/.profile");

  std::unique_ptr<Dir_list> e(Dir_list::create(empty.c_str()));
  EXPECT_EQ(1, e->is_empty()) << "only . and ..";
  EXPECT_EQ(0, e->error());
  std::unique_ptr<Dir_list> d(Dir_list::create(dotted.c_str()));
  EXPECT_EQ(0, d->is_empty()) << "a name that begins with a dot counts";
}

TEST_F(DirList, MissingDirectory) {
  std::string missing = root_ + "/none";
  std::unique_ptr<Dir_list> list(Dir_list::create(missing.c_str()));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(ENOENT, list->error());
  EXPECT_EQ(nullptr, list->get_next());
  // is_empty opens the path again and sets the error again.
  EXPECT_EQ(1, list->is_empty());
  EXPECT_EQ(ENOENT, list->error());

  // A directory that disappears after the listing was made: is_empty reports it.
  std::string gone = make_dir("gone");
  // The stream was opened while the directory existed; is_empty reopens it by path after the rmdir
  // and gets ENOENT.
  std::unique_ptr<Dir_list> later(Dir_list::create(gone.c_str()));
  ASSERT_EQ(0, later->error());
  ASSERT_EQ(0, rmdir(gone.c_str()));
  EXPECT_EQ(1, later->is_empty());
  EXPECT_EQ(ENOENT, later->error());
}

}  // namespace
