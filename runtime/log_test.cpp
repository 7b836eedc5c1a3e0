// Includes the C library headers that declare dprintf, vdprintf, gethostname and killpg, to
// show that they and ours both build and each call reaches the function it names.
#include "log.h"

#include <gtest/gtest.h>
#include <regex.h>
#include <stdio.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace {

// Whole-text match against a POSIX extended regular expression; the first group's text goes
// to *group when asked for.
bool matches(const std::string& text, const std::string& pattern, std::string* group = nullptr) {
  regex_t re;
  if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED) != 0) {
    ADD_FAILURE() << "bad pattern " << pattern;
    return false;
  }
  regmatch_t m[3];
  bool ok = regexec(&re, text.c_str(), 3, m, 0) == 0;
  if (ok && group != nullptr && m[2].rm_so >= 0)
    *group = text.substr(m[2].rm_so, m[2].rm_eo - m[2].rm_so);
  regfree(&re);
  return ok;
}

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = tmpfile();
    ASSERT_NE(nullptr, file_);
    saved_file_ = osrt::error_file;
    saved_name_ = osrt::progname;
    osrt::error_file = file_;
    osrt::progname = "logtest";
  }
  void TearDown() override {
    osrt::error_file = saved_file_;
    osrt::progname = saved_name_;
    fclose(file_);
  }
  // Starts a fresh log file.
  void reset() {
    fclose(file_);
    file_ = tmpfile();
    ASSERT_NE(nullptr, file_);
    osrt::error_file = file_;
  }
  // Everything written so far; the file position is left at the end.
  std::string written() {
    fflush(file_);
    std::string text;
    rewind(file_);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    return text;
  }
  std::string prefix_pattern() {
    return "[0-3][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]"
           "\\.([0-9][0-9][0-9]) logtest\\(" +
           std::to_string(getpid()) + "\\): ";
  }
  FILE* file_ = nullptr;
  FILE* saved_file_ = nullptr;
  const char* saved_name_ = nullptr;
};

TEST_F(Log, LineKinds) {
  osrt::dprintfx("plain %d\n", 7);
  EXPECT_EQ("plain 7\n", written());

  reset();
  osrt::dprintf("stamped %s\n", "line");
  EXPECT_TRUE(matches(written(), prefix_pattern() + "stamped line\n")) << written();

  reset();
  EXPECT_EQ(1, osrt::errmsg("No valid format-%d chunk\n", 4));
  EXPECT_TRUE(matches(written(), "\\*\\*\\*" + prefix_pattern() + "No valid format-4 chunk\n"))
      << written();
}

TEST_F(Log, MissingProgramNameIsShownAsNull) {
  osrt::progname = nullptr;
  osrt::dprintf("x\n");
  EXPECT_NE(std::string::npos, written().find(" (null)("));
}

// Waits until just after a second begins, so the milliseconds are below 100 and must be
// written with leading zeros.
TEST_F(Log, MillisecondsAlwaysHaveThreeDigits) {
  bool small_seen = false;
  for (int attempt = 0; attempt < 5 && !small_seen; attempt++) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    usleep((useconds_t)(1000000 - now.tv_usec + 10000));
    reset();
    osrt::dprintf("tick\n");
    std::string text, millis;
    text = written();
    ASSERT_TRUE(matches(text, prefix_pattern() + "tick\n", &millis)) << text;
    if (millis[0] == '0') small_seen = true;
  }
  EXPECT_TRUE(small_seen) << "never logged within the first 100 ms of a second";
}

// A line longer than the line buffer is cut to it, keeping its line break.
TEST_F(Log, LongLinesAreCut) {
  std::string big(10000, 'a');
  osrt::dprintf("%s\n", big.c_str());
  std::string text = written();
  EXPECT_EQ(4095u, text.size());
  EXPECT_EQ('\n', text.back());
  EXPECT_TRUE(matches(text, prefix_pattern() + "a+\n"));

  reset();
  osrt::dprintfx("%s", big.c_str());
  EXPECT_EQ(std::string(4095, 'a'), written());

  reset();
  osrt::dprintfx("short\n");
  EXPECT_EQ("short\n", written()) << "the next line is not affected";
}

TEST_F(Log, CoexistsWithTheCLibraryNames) {
  ::dprintf(fileno(file_), "system %d\n", 1);  // the C library's: to a descriptor
  osrt::dprintfx("ours %d\n", 2);
  {
    using namespace osrt;
    dprintf("unqualified %d\n", 3);
  }
  EXPECT_TRUE(matches(written(), "system 1\nours 2\n" + prefix_pattern() + "unqualified 3\n"))
      << written();
}

}  // namespace
