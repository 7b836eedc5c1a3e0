#include "std_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "scratch_dir.h"

namespace {

// Puts out and err in place of standard output and error (closing both), asks, and puts
// the test program's own streams back before anything is printed.
int shares_with(int out, int err) {
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  close(out);
  if (err != out) close(err);
  int shared = OUT_StderrSharesStdout();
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

}  // namespace
