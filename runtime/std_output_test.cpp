/*
 * Checks the standard-output helpers on real descriptors. OUT_StderrSharesStdout is asked after
 * putting prepared descriptors in place of 1 and 2, with a table of pairs and their expected
 * answer. OUT_OpenStandardDescriptors runs in forked children that close some of 0, 1 and 2 first,
 * and each child's exit status names the first check that failed.
 */
#include "std_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

// Puts out and err in place of standard output and error (closing both), asks, and puts
// the test program's own streams back before anything is printed.
int shares_with(int out, int err) {
  // Flushing before the swap keeps the test's buffered output from landing in the prepared
  // descriptors.
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  close(out);
  // When out and err are one descriptor it is closed once; after the dup2 calls only 1 and 2 hold
  // it.
  if (err != out) close(err);
  int shared = OUT_StderrSharesStdout();
  // The saved copies put the test program's own standard output and error back before any result
  // is printed.
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  return shared;
}

TEST(StdOutput, TellsWhenBothStreamsReachOneDestinationInOrder) {
  ScratchDir dir;
  const std::string file = dir.write("out.txt", "");
  const std::string other = dir.write("other.txt", "");
  const struct {
    const char* what;
    int expected;
    int (*setup)(const std::string&, const std::string&, int* err);
  } cases[] = {
      {"one pipe through both (2>&1)", 1,
       [](const std::string&, const std::string&, int* err) {
         int p[2];
         if (pipe(p) != 0) return -1;
         // No byte is written, so closing the read end cannot raise SIGPIPE; only fstat looks at
         // the pipe.
         close(p[0]);
         *err = p[1];
         return p[1];
       }},
      {"two pipes", 0,
       [](const std::string&, const std::string&, int* err) {
         int a[2], b[2];
         if (pipe(a) != 0 || pipe(b) != 0) return -1;
         close(a[0]);
         close(b[0]);
         *err = b[1];
         return a[1];
       }},
      {"one file description through both", 1,
       [](const std::string& f, const std::string&, int* err) {
         *err = open(f.c_str(), O_WRONLY);
         return *err;
       }},
      {"the same file opened twice, two offsets", 0,
       [](const std::string& f, const std::string&, int* err) {
         *err = open(f.c_str(), O_WRONLY);
         return open(f.c_str(), O_WRONLY);
       }},
      {"the same file opened twice for appending", 1,
       [](const std::string& f, const std::string&, int* err) {
         *err = open(f.c_str(), O_WRONLY | O_APPEND);
         return open(f.c_str(), O_WRONLY | O_APPEND);
       }},
      {"the same file, only one of them appending", 0,
       [](const std::string& f, const std::string&, int* err) {
         *err = open(f.c_str(), O_WRONLY);
         // Only one side appends, so the appends check on both descriptors fails and the answer is
         // 0.
         return open(f.c_str(), O_WRONLY | O_APPEND);
       }},
      {"two files", 0,
       [](const std::string& f, const std::string& o, int* err) {
         *err = open(o.c_str(), O_WRONLY);
         return open(f.c_str(), O_WRONLY);
       }},
      {"/dev/null opened twice", 1,
       [](const std::string&, const std::string&, int* err) {
         *err = open("/dev/null", O_WRONLY);
         // /dev/null is a character device, so two separate opens still give 1.
         return open("/dev/null", O_WRONLY);
       }},
  };
  for (const auto& c : cases) {
    int err = -1;
    int out = c.setup(file, other, &err);
    ASSERT_GE(out, 0) << c.what;
    ASSERT_GE(err, 0) << c.what;
    EXPECT_EQ(c.expected, shares_with(out, err)) << c.what;
  }
}

// In a child that starts with the standard descriptors in `closed` shut: what
// OUT_OpenStandardDescriptors leaves. The exit status names the first check that failed.
int standard_descriptors_in_child(const std::vector<int>& closed) {
  // Flushing before fork keeps buffered output from being written twice, by parent and child.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    struct stat kept[3];
    // The identity of each descriptor is recorded while all three are still open, to check later
    // that the kept ones are unchanged.
    for (int fd = 0; fd <= 2; ++fd) fstat(fd, &kept[fd]);
    for (int fd : closed) close(fd);
    OUT_OpenStandardDescriptors();
    // With 0, 1 and 2 all open again, a new descriptor must get 3 or more.
    int later = open("/dev/null", O_RDWR);  // what the program opens next: never 0, 1 or 2
    if (later <= 2) _exit(10);
    char byte = 'x';
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat now;
      if (fstat(fd, &now) != 0) _exit(20 + fd);
      bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (!was_closed) {
        if (now.st_ino != kept[fd].st_ino || now.st_dev != kept[fd].st_dev) _exit(30 + fd);
        continue;
      }
      // A descriptor filled in read-only gives end of file on read and EBADF on write; for
      // example, with {1} closed, a write to 1 that succeeded would exit with 51.
      if (read(fd, &byte, 1) != 0) _exit(40 + fd);  // end of file
      errno = 0;
      if (write(fd, &byte, 1) != -1 || errno != EBADF) _exit(50 + fd);  // writes fail
    }
    // _exit ends the child without running the test framework's exit handlers.
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  // A child that did not exit normally, for example one killed by a signal, gives -1, which never
  // equals 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StdOutput, MissingStandardDescriptorsAreOpenedSoThatWritesFail) {
  // All three closed, one, two that are not adjacent, only 2, and none closed, where every
  // descriptor must stay as it was.
  const std::vector<int> cases[] = {{0, 1, 2}, {1}, {0, 2}, {2}, {}};
  for (const std::vector<int>& closed : cases) {
    std::string name;
    for (int fd : closed) name += std::to_string(fd) + " ";
    EXPECT_EQ(standard_descriptors_in_child(closed), 0) << "closed: " << name;
  }
}

}  // namespace
