// sbinfo run as a process over files made by the generator: lines, streams, exit statuses.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "run_program.h"
#include "sb_test_util.h"
#include "sb_writer.h"

namespace {

// Both paths come from the build's OS_BIN_DIR macro, so the tests run the binaries of this same
// build, each in a fresh process.
const std::string kSbinfo = std::string(OS_BIN_DIR) + "/sbinfo";
const std::string kSbgen = std::string(OS_BIN_DIR) + "/sbgen";
// The tests expect this usage text byte for byte: on standard error after an option mistake, and
// on standard output for --help.
const char kUsage[] =
    "Usage: sbinfo [parameters] file\n"
    " where parameters are:\n"
    "   -r\t\t     Recurse into bandwidth directories.\n"
    "   -v\t\t     Print version and exit.\n";
// What -v, -rv and --version print on standard output, with status 0.
const char kBanner[] = "OndraAudio File Info, 5.0-sbinfo-build-33\n";

// Whether text starts with the logged alert line "***<time> sbinfo(<pid>): <message>"; the
// rest of text after that line goes to *rest.
bool starts_with_log_line(const std::string& text, const std::string& message, std::string* rest) {
  // In this pattern 'd' matches any digit, 'a' any letter and every other character only itself,
  // so the timestamp's shape is checked but never its value.
  const std::string shape = "***dd-aaa-dd dd:dd:dd.ddd sbinfo(";
  // Shorter text cannot hold the fixed prefix, and this check also keeps text[i] in range in the
  // loop below.
  if (text.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool ok = shape[i] == 'd'   ? std::isdigit(c) != 0
              : shape[i] == 'a' ? std::isalpha(c) != 0
                                : c == shape[i];
    if (!ok) return false;
  }
  size_t pos = shape.size();
  // digits keeps the position where the process id starts, and the loop then moves pos past every
  // digit.
  size_t digits = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  const std::string tail = "): " + message;
  // pos == digits means the process id had no digits, and that is refused. compare also gives
  // nonzero when fewer than tail.size() characters remain. With message "M\n", the text
  // "...sbinfo(42): M\nrest" passes and *rest becomes "rest".
  if (pos == digits || text.compare(pos, tail.size(), tail) != 0) return false;
  *rest = text.substr(pos + tail.size());
  return true;
}

// Builds the six lines sbinfo prints for one file, each ending in a newline. The callers pass the
// expected minutes and seconds, and nothing is derived here.
std::string lines(const std::string& title, const std::string& author, const std::string& copyright,
                  int version, long total, int minutes, int seconds) {
  return "Title: " + title + "\nAuthor: " + author + "\nCopyright: " + copyright +
         "\nSB Format Version: " + std::to_string(version) +
         "\nBytes Total: " + std::to_string(total) + "\nLength: " + std::to_string(minutes) +
         " minutes, " + std::to_string(seconds) + " seconds\n";
}

SbParams clip(int version, const std::string& title, uint32_t total, uint32_t rate) {
  SbParams s;
  s.version = version;
  s.title = title;
  s.author = "A";
  s.copyright = "C";
  s.bytes_total = total;
  s.bytes_per_minute = rate;
  return s;
}

// One run of sbinfo: its arguments, the scratch file to write first, and the expected standard
// output, standard error and exit status.
struct Case {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the scratch file, "@dir" for the directory
  std::string file;               // bytes of the scratch file
  std::string out;
  std::string err;  // standard error after the log line, if any
  // The exit status the run must end with.
  int status;
  std::string log = "";  // the message of a log line that starts standard error
};

// Writes c.file as clip.sb before every run, even when it is empty, so each case reads its own
// bytes and never the file of the case before.
void run_case(const Case& c, const ScratchDir& dir) {
  std::string path = dir.write("clip.sb", c.file);
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "@" ? path : a == "@dir" ? dir.path() : a);
  ProgramResult r = run_program(kSbinfo, args);
  EXPECT_EQ(c.status, r.status) << c.what;
  std::string out = c.out;  // "==> @ <==" names the scratch file
  // Only an expected output that starts with the marker is rewritten, and only its first '@'
  // (index 4 of "==> @ <=="), so a single named block can stand for the scratch file.
  if (out.compare(0, 8, "==> @ <=") == 0) out.replace(4, 1, path);
  EXPECT_EQ(out, r.out) << c.what;
  std::string err = r.err;
  // On a match the log line is cut off and only the rest is compared. On no match *rest is left
  // unset, so err stays the whole standard error and the comparison below shows it.
  if (!c.log.empty()) {
    EXPECT_TRUE(starts_with_log_line(r.err, c.log, &err))
        << c.what << "\nstandard error: " << r.err;
  }
  EXPECT_EQ(c.err, err) << c.what;
}

TEST(Sbinfo, OptionsAndUsage) {
  const std::string usage = kUsage, banner = kBanner;
  // The unknown-option message names kSbinfo, the path as it was passed to exec, while the
  // named-form messages begin with the bare "sbinfo". Usage errors give status 1, --help and the
  // version give 0, and a path that cannot be opened gives 2. A single path fails with "Error:
  // ...", while two paths switch to the named form.
  const Case cases[] = {
      {"no argument", {}, "", "", usage, 1},
      {"unknown letter, named with the invocation as typed",
       {"-x", "@"},
       "",
       "",
       kSbinfo + ": unknown option -x\n" + usage,
       1},
      {"unknown letter inside a cluster",
       {"-rq"},
       "",
       "",
       kSbinfo + ": unknown option -q\n" + usage,
       1},
      {"-v -r", {"-v", "-r", "@"}, "", "", banner, 0},
      {"-rv", {"-rv"}, "", "", banner, 0},
      {"-v acts before a bad letter after it", {"-vx"}, "", "", banner, 0},
      {"-- ends the options", {"--", "-v"}, "", "", ("Error: No such file or directory.\n"), 2},
      {"options stop at the first operand: -x after it is a path",
       {"@", "-x"},
       sb_build(clip(3, "T", 60000, 60000)),
       "==> @ <==\n" + lines("T", "A", "C", 3, 60000, 1, 0),
       "sbinfo: -x: No such file or directory\n",
       2},
      {"--help", {"--help", "-x"}, "", usage, "", 0},
      {"--version", {"--version"}, "", banner, "", 0},
      {"an unknown long option",
       {"--all", "@"},
       "",
       "",
       kSbinfo + ": unknown option --all\n" + usage,
       1},
  };
  // One directory serves all cases, because run_case overwrites clip.sb each time.
  ScratchDir dir;
  for (const Case& c : cases) run_case(c, dir);
}

TEST(Sbinfo, OneFile) {
  SbParams v1 = clip(1, "", 120000, 60000);
  SbParams v4 = clip(4, "Four", 90000, 60000);
  // A stream chunk after INFO plus a table of contents of bad size. sbinfo logs that it rebuilds
  // the table, then still prints the lines with status 0.
  v4.chunks = "INFO,.sb4";
  v4.toc = SbToc::kBadSize;
  SbParams overlong = clip(3, "Title", 60000, 60000);
  overlong.header_length = 14 + 3;  // the header ends inside the title
  SbParams implausible = clip(4, "T", 60000, 60000);
  // An interleave of 17 makes the header implausible. The log line reports it with the other
  // header values, and the file counts as invalid (status 100).
  implausible.interleave = 17;
  SbParams no_stream = clip(4, "T", 60000, 60000);
  // INFO alone, with no stream chunk, is logged as lacking a format-4 chunk and is also invalid.
  no_stream.chunks = "INFO";
  const std::string bad_header = "Error reading header.\n";
  // The length is bytes_total over bytes_per_minute. 100000 at 60000 is 1 minute with 40000 bytes
  // left, and 40000 * 60 / 60000 = 40 seconds. 40000000 at 240000 is 166 minutes with 160000 left,
  // so 40 seconds; 40000000 * 60 = 2400000000 is above the signed 32-bit maximum. 4294967295 at
  // 60000 gives 71582 minutes and 47295 bytes, so 47 seconds. A rate of 0 must give 0 minutes, 0
  // seconds and status 0. Single-path errors end with a period.
  const Case cases[] = {
      {"version 3",
       {"@"},
       sb_build(clip(3, "T", 60000, 60000)),
       lines("T", "A", "C", 3, 60000, 1, 0),
       "",
       0},
      {"1 minute 40",
       {"@"},
       sb_build(clip(3, "T", 100000, 60000)),
       lines("T", "A", "C", 3, 100000, 1, 40),
       "",
       0},
      {"long play, no overflow",
       {"@"},
       sb_build(clip(3, "T", 40000000, 240000)),
       lines("T", "A", "C", 3, 40000000, 166, 40),
       "",
       0},
      {"bytes total is unsigned 32 bits",
       {"@"},
       sb_build(clip(3, "T", 4294967295u, 60000)),
       lines("T", "A", "C", 3, 4294967295L, 71582, 47),
       "",
       0},
      {"rate 0 gives length 0",
       {"@"},
       sb_build(clip(3, "T", 40000000, 0)),
       lines("T", "A", "C", 3, 40000000, 0, 0),
       "",
       0},
      {"version 1 has no texts", {"@"}, sb_build(v1), lines("", "", "", 1, 120000, 2, 0), "", 0},
      {"version 4 found through a damaged table",
       {"@"},
       sb_build(v4),
       lines("Four", "A", "C", 4, 90000, 1, 30),
       "",
       0,
       "Bad TOC chunk, reconstructing it...\n"},
      {"version 2",
       {"@"},
       sb_build(clip(2, "", 1, 1)),
       "",
       ("Version 2 files are not supported.\n"),
       255},
      {"version 0",
       {"@"},
       sb_build(clip(0, "", 1, 1)),
       "",
       ("Version 0 files are not supported.\n"),
       255},
      {"string past the header", {"@"}, sb_build(overlong), "", bad_header, 255},
      {"not an audio file",
       {"@"},
       "just some text, long enough for a header\n",
       "",
       ("Invalid SB file.\n"),
       100},
      {"implausible header",
       {"@"},
       sb_build(implausible),
       "",
       "Invalid SB file.\n",
       100,
       "Bad header: ileave: 17 gran: 20, channels: 1, frame: 240, bpm: 60000\n"},
      {"no stream chunk",
       {"@"},
       sb_build(no_stream),
       "",
       "Invalid SB file.\n",
       100,
       "No valid format-4 chunk\n"},
      {"missing file",
       {"/nonexistent/clip.sb"},
       "",
       "",
       ("Error: No such file or directory.\n"),
       2},
  };
  // Again one directory for all cases, with clip.sb rewritten per case.
  ScratchDir dir;
  for (const Case& c : cases) run_case(c, dir);
}

// The names in dir in the order the system lists them, "." and ".." left out.
std::vector<std::string> listed(const std::string& dir) {
  // When opendir fails the list is just empty; callers that need entries check the count.
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// "==> path <==" and the lines of a file: one block of the named form.
std::string block(const std::string& path, const std::string& text) {
  return "==> " + path + " <==\n" + text;
}

TEST(Sbinfo, Directories) {
  ScratchDir empty;
  // An empty directory fails with status 1. Without -r the message is the plain form; with -r it
  // takes the named form, which has no final period.
  ProgramResult r = run_program(kSbinfo, {empty.path()});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("Directory is empty.\n", r.err);
  r = run_program(kSbinfo, {"-r", empty.path()});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("sbinfo: " + empty.path() + ": Directory is empty\n", r.err);

  // Made in a shuffled order of their names (5 steps at a time around 12), so that neither a
  // system listing in the order of creation nor one listing in its reverse gives them sorted.
  ScratchDir dir;
  // The names run rate00.sb to rate11.sb, and %02d makes their sorted order equal their numeric
  // order.
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "rate%02d.sb", i);
    names.push_back(name);
  }
  for (int i = 0; i < 12; ++i) {
    // 5 and 12 share no factor, so i * 5 % 12 visits each index once: 0, 5, 10, 3, 8, 1, 6, 11, 4,
    // 9, 2, 7.
    const std::string& name = names[i * 5 % 12];
    // Each clip's title is its own file name, so the output shows which file was read.
    write_sb(dir, name, clip(3, name, 60000, 60000));
  }
  auto text = [](const std::string& name) { return lines(name, "A", "C", 3, 60000, 1, 0); };

  // Without -r only the first file in the system's order, as it always was.
  std::vector<std::string> order = listed(dir.path());
  // The listing must see all twelve files, or order[0] below might not be the entry sbinfo takes
  // first.
  ASSERT_EQ(names.size(), order.size());
  r = run_program(kSbinfo, {dir.path()});
  EXPECT_EQ(0, r.status);
  // Without -r the output is the bare six lines, with no "==>" name line.
  EXPECT_EQ(text(order[0]), r.out);
  EXPECT_EQ("", r.err);

  // With -r every file, named, in the order of their names.
  std::string expected;
  // Blocks are joined by one empty line, so the separator goes before every block but the first.
  // The blocks follow names, the sorted order, not the creation order.
  for (const std::string& name : names)
    expected += (expected.empty() ? "" : "\n") + block(dir.path() + "/" + name, text(name));
  r = run_program(kSbinfo, {"-r", dir.path()});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ("", r.err);

  // A failing file is named and does not end the directory; its status is the run's.
  dir.write(names[0], "not audio, but long enough to be read as a header");
  // names[0] now fails and prints no block, so the expected blocks start at index 1 and the empty
  // lines separate only the blocks that are printed.
  expected.clear();
  for (size_t i = 1; i < names.size(); ++i)
    expected += (expected.empty() ? "" : "\n") + block(dir.path() + "/" + names[i], text(names[i]));
  r = run_program(kSbinfo, {"-r", dir.path()});
  // The invalid file's status, 100, becomes the run's, although every later file succeeds.
  EXPECT_EQ(100, r.status);
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ("sbinfo: " + dir.path() + "/" + names[0] + ": Invalid SB file\n", r.err);
}

TEST(Sbinfo, SeveralPathsAreNamed) {
  ScratchDir dir;
  const std::string one = write_sb(dir, "one.sb", clip(3, "one", 60000, 60000));
  const std::string two = write_sb(dir, "two.sb", clip(3, "two", 120000, 60000));
  const std::string bad = dir.write("bad.sb", "not audio, but long enough to be read as a header");
  const std::string missing = dir.path() + "/missing.sb";
  ScratchDir rates;
  write_sb(rates, "only.sb", clip(3, "rate", 60000, 60000));
  const std::string text_one = block(one, lines("one", "A", "C", 3, 60000, 1, 0));
  const std::string text_two = block(two, lines("two", "A", "C", 3, 120000, 2, 0));
  const std::string text_rate =
      block(rates.path() + "/only.sb", lines("rate", "A", "C", 3, 60000, 1, 0));
  // Unlike Case, these runs write no scratch file and compare standard error whole. In the third
  // case the missing path comes first, so the run ends with 2, not with the invalid file's 100.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {"two files", {one, two}, text_one + "\n" + text_two, "", 0},
      {"a failure does not hide the paths after it; its status is kept",
       {one, bad, two},
       text_one + "\n" + text_two,
       "sbinfo: " + bad + ": Invalid SB file\n",
       100},
      {"the first failure gives the status",
       {missing, bad},
       "",
       "sbinfo: " + missing + ": No such file or directory\nsbinfo: " + bad + ": Invalid SB file\n",
       2},
      {"a file and a directory", {one, rates.path()}, text_one + "\n" + text_rate, "", 0},
  };
  for (const auto& c : cases) {
    ProgramResult r = run_program(kSbinfo, c.args);
    EXPECT_EQ(c.status, r.status) << c.what;
    EXPECT_EQ(c.out, r.out) << c.what;
    EXPECT_EQ(c.err, r.err) << c.what;
  }
}

// With both streams on one destination every name, message and log line stands between
// the lines of the files it belongs between, whether the two streams are one open
// file (2>&1 into a pipe or a file) or two descriptions appending to the same file.
TEST(Sbinfo, SharedOutputKeepsTheOrder) {
  ScratchDir dir;
  const std::string one = write_sb(dir, "one.sb", clip(3, "one", 60000, 60000));
  const std::string two = write_sb(dir, "two.sb", clip(3, "two", 120000, 60000));
  const std::string bad = dir.write("bad.sb", "not audio, but long enough to be read as a header");
  ScratchDir rates;  // one file, whose damaged table is logged before its lines
  SbParams damaged = clip(4, "rate", 60000, 60000);
  damaged.chunks = "INFO,.sb4";
  damaged.toc = SbToc::kBadSize;
  write_sb(rates, "rate.sb", damaged);
  // The destination for the cases that write to a file. It lies in dir but is never passed to
  // sbinfo as a path.
  const std::string out = dir.path() + "/out.txt";
  const std::string before = block(one, lines("one", "A", "C", 3, 60000, 1, 0));
  // The log line for the damaged table comes right after one's block, before the empty line that
  // opens rate.sb's block. bad's error follows rate.sb's lines with no empty line of its own, and
  // two's block is separated as usual.
  const std::string after =
      "\n" + block(rates.path() + "/rate.sb", lines("rate", "A", "C", 4, 60000, 1, 0)) +
      "sbinfo: " + bad + ": Invalid SB file\n\n" +
      block(two, lines("two", "A", "C", 3, 120000, 2, 0));
  const struct {
    const char* what;
    const char* script;  // $0 is sbinfo, $1 the output file, the rest its arguments
    bool to_file;
  } cases[] = {
      {"2>&1 into a pipe", "shift; exec \"$0\" \"$@\" 2>&1", false},
      {"2>&1 into a file", "f=$1; shift; exec \"$0\" \"$@\" >\"$f\" 2>&1", true},
      {"both appending to one file", "f=$1; shift; exec \"$0\" \"$@\" >>\"$f\" 2>>\"$f\"", true},
  };
  for (const auto& c : cases) {
    // Emptied before each case, so the appending case reads back only its own run.
    WriteFile(out, "");
    ProgramResult r =
        run_program("/bin/sh", {"-c", c.script, kSbinfo, out, "-r", one, rates.path(), bad, two});
    EXPECT_EQ(100, r.status) << c.what;
    // In the pipe case the merged streams arrive on the captured standard output; in the file
    // cases they are read back from out.
    std::string text = c.to_file ? ReadFile(out) : r.out;
    if (c.to_file) {
      // When both streams go to the file, nothing may reach the captured pipes.
      EXPECT_EQ("", r.out + r.err) << c.what;
    }
    // An ASSERT failure here ends the whole test, not only this case.
    ASSERT_EQ(before, text.substr(0, before.size())) << c.what << "\n" << text;
    std::string rest;
    ASSERT_TRUE(starts_with_log_line(text.substr(before.size()),
                                     "Bad TOC chunk, reconstructing it...\n", &rest))
        << c.what << "\n"
        << text;
    EXPECT_EQ(after, rest) << c.what;
  }
}

// A shared destination that cannot be written: nothing shows, and the status is the one of
// the first failure in the order of the paths, the lines that could not be written
// counting as one (254) where they come.
TEST(Sbinfo, SharedOutputThatCannotBeWritten) {
  ScratchDir dir;
  const std::string one = write_sb(dir, "one.sb", clip(3, "one", 60000, 60000));
  const std::string bad = dir.write("bad.sb", "not audio, but long enough to be read as a header");
  // With one first, its unwritable lines are the first failure (254) even when bad follows. With
  // bad first, its 100 comes earlier and is kept.
  const struct {
    const char* what;
    std::vector<std::string> paths;
    int status;
  } cases[] = {
      {"one file", {one}, 254},
      {"lines, then a failing file", {one, bad}, 254},
      {"a failing file, then lines", {bad, one}, 100},
      {"a failing file only", {bad}, 100},
  };
  for (const auto& c : cases) {
    // Every write to /dev/full fails for lack of space, so both streams fail. $0 is kSbinfo and
    // the paths follow as "$@".
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full 2>&1", kSbinfo};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    ProgramResult r = run_program("/bin/sh", args);
    EXPECT_EQ(c.status, r.status) << c.what;
    // The shell redirected both streams before exec, so nothing reaches the test's own pipes.
    EXPECT_EQ("", r.out + r.err) << c.what;
  }
}

TEST(Sbinfo, FilesMadeByTheGenerator) {
  // The generator's command line, end to end: a live, interleaved version 4 clip with its
  // table of contents, and a version 3 clip.
  ScratchDir dir;
  const std::string v4 = dir.path() + "/v4.sb", v3 = dir.path() + "/v3.sb";
  // The v4 clip's 240000 bytes at 96000 per minute make 2.5 minutes, which the text prints as 2
  // minutes, 30 seconds.
  ProgramResult g =
      run_program(kSbgen, {"--title=Evening News", "--author=Desk", "--copyright=(c) 2026 Station",
                           "--bytes-per-minute=96000", "--data-size=240000", "--interleaved",
                           "--live", "--chunks=INFO,.sb4", v4});
  ASSERT_EQ(0, g.status) << g.err;
  g = run_program(kSbgen, {"--version=3", "--title=Old", "--bytes-total=30000",
                           "--bytes-per-minute=60000", v3});
  ASSERT_EQ(0, g.status) << g.err;
  ProgramResult r = run_program(kSbinfo, {v4});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(lines("Evening News", "Desk", "(c) 2026 Station", 4, 240000, 2, 30), r.out);
  r = run_program(kSbinfo, {v3});
  EXPECT_EQ(lines("Old", "", "", 3, 30000, 0, 30), r.out);

  // An unknown --toc value is a usage error for the generator: status 1, and standard error starts
  // with the message and then the usage.
  g = run_program(kSbgen, {"--toc=sideways", v3});
  EXPECT_EQ(1, g.status);
  EXPECT_EQ(0u, g.err.find("sbgen: bad option --toc=sideways\nUsage: ")) << g.err;
}

// One fixture of every kind of path: a good file, a damaged one, an unsupported version, a
// missing file, and a bandwidth directory holding files and a subdirectory. The named form
// and the JSON document say the same of each, in the same order, with the status of the
// first failure.
class PathKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The title holds a byte above 127. The text form prints it unchanged, while the JSON document
    // is expected to hold a two-byte sequence in its place.
    good = write_sb(dir, "good.sb", clip(3, "T\xe9", 100000, 60000));
    damaged = dir.write("damaged.sb", "not audio, but long enough to be read as a header");
    v2 = write_sb(dir, "v2.sb", clip(2, "", 1, 1));
    missing = dir.path() + "/missing.sb";
    // b.sb is made before a.sb, so output that lists a.sb first shows sorting, not creation order.
    write_sb(rates, "b.sb", clip(4, "Four", 90000, 60000));
    write_sb(rates, "a.sb", clip(1, "", 120000, 60000));
    // A subdirectory inside the bandwidth directory is reported as "Is a directory" and is not
    // entered.
    ASSERT_EQ(0, mkdir((rates.path() + "/sub").c_str(), 0755));
    // The order of the paths fixes the order of the output: good, the three failures, then the
    // directory's entries.
    args = {"-r", good, damaged, v2, missing, rates.path()};
  }
  ScratchDir dir, rates;
  std::string good, damaged, v2, missing;
  std::vector<std::string> args;
};

TEST_F(PathKinds, NamedForm) {
  ProgramResult r = run_program(kSbinfo, args);
  // damaged is the first failure, so the run ends with 100 although v2 (255), missing (2) and sub
  // fail later.
  EXPECT_EQ(100, r.status);
  EXPECT_EQ(block(good, lines("T\xe9", "A", "C", 3, 100000, 1, 40)) + "\n" +
                block(rates.path() + "/a.sb", lines("", "", "", 1, 120000, 2, 0)) + "\n" +
                block(rates.path() + "/b.sb", lines("Four", "A", "C", 4, 90000, 1, 30)),
            r.out);
  // The failures go to standard error, named, in the same order as the paths.
  EXPECT_EQ("sbinfo: " + damaged + ": Invalid SB file\n" +  //
                "sbinfo: " + v2 + ": Version 2 files are not supported\n" + "sbinfo: " + missing +
                ": No such file or directory\n" +  //
                "sbinfo: " + rates.path() + "/sub: Is a directory\n",
            r.err);
}

// A strict outside parser must accept the document as it is.
bool python_accepts(const std::string& text) {
  ChildProcess p;
  // A python3 that cannot start counts as a refusal, so the test fails then too; json.tool exits
  // nonzero on input it cannot parse.
  if (!p.Start({"/usr/bin/python3", "-m", "json.tool"})) return false;
  p.Send(text);
  // Closing the input lets json.tool see the end of the document and finish.
  p.CloseInput();
  return p.WaitExit() == 0;
}

TEST_F(PathKinds, JsonDocument) {
  std::vector<std::string> json_args = args;
  json_args.insert(json_args.begin(), "--json");
  ProgramResult r = run_program(kSbinfo, json_args);
  EXPECT_EQ(100, r.status);
  // In JSON mode failures go into the document as elements, so standard error stays empty.
  EXPECT_EQ("", r.err);
  EXPECT_TRUE(python_accepts(r.out)) << r.out;
  // Builds one failure element. version, when given, is a ready "\"version\":N," fragment placed
  // between path and error, and code matches the status that failure gives.
  auto error = [](const std::string& path, int code, const std::string& message,
                  const char* version = "") {
    return "{\"path\":\"" + path + "\"," + version + "\"error\":{\"code\":" + std::to_string(code) +
           ",\"message\":\"" + message + "\"}}";
  };
  // The elements follow the order of the paths, with the directory expanded into a.sb, b.sb and
  // sub. duration_seconds is the length as a number: 100000 bytes at 60000 per minute is 100.0.
  EXPECT_EQ(
      "[{\"path\":\"" + good +
          "\",\"version\":3,\"title\":\"T\xc3\xa9\",\"author\":\"A\",\"copyright\":\"C\","
          "\"bytes_total\":100000,\"length\":\"1 minutes, 40 "
          "seconds\",\"duration_seconds\":100.0}," +
          error(damaged, 100, "Invalid SB file") + "," +
          error(v2, 255, "Version 2 files are not supported", "\"version\":2,") + "," +
          error(missing, 2, "No such file or directory") + ",{\"path\":\"" + rates.path() +
          "/a.sb\",\"version\":1,\"title\":\"\",\"author\":\"\",\"copyright\":\"\","
          "\"bytes_total\":120000,\"length\":\"2 minutes, 0 seconds\",\"duration_seconds\":120.0},"
          "{\"path\":\"" +
          rates.path() +
          "/b.sb\",\"version\":4,\"title\":\"Four\",\"author\":\"A\",\"copyright\":\"C\","
          "\"bytes_total\":90000,\"length\":\"1 minutes, 30 seconds\",\"duration_seconds\":90.0}," +
          error(rates.path() + "/sub", 21, "Is a directory") + "]\n",
      r.out);
}

// Always an array, also of one path; an empty directory and an unreadable one are
// elements too; a fraction of a second shows in the duration but not in the text.
TEST(SbinfoJson, Elements) {
  ScratchDir dir, empty;
  // 60500 bytes at 60000 per minute is 60.5 seconds. The text drops the half second ("1 minutes, 0
  // seconds"), while duration_seconds keeps it.
  const std::string tenths = write_sb(dir, "tenths.sb", clip(3, "T", 60500, 60000));
  const std::string quote = write_sb(dir, "q\"\x01.sb", clip(3, "a\"b\\c\n\x7f", 60000, 60000));
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {"one file, with a fraction of a second",
       {"--json", tenths},
       "[{\"path\":\"" + tenths +
           "\",\"version\":3,\"title\":\"T\",\"author\":\"A\",\"copyright\":\"C\","
           "\"bytes_total\":60500,\"length\":\"1 minutes, 0 seconds\","
           "\"duration_seconds\":60.5}]\n",
       0},
      {"texts and names escaped",
       {"--json", quote},
       "[{\"path\":\"" + dir.path() +
           "/q\\\"\\u0001.sb\",\"version\":3,\"title\":\"a\\\"b\\\\c\\n\x7f\",\"author\":\"A\","
           "\"copyright\":\"C\",\"bytes_total\":60000,\"length\":\"1 minutes, 0 seconds\","
           "\"duration_seconds\":60.0}]\n",
       0},
      {"an empty directory",
       {"--json", empty.path()},
       "[{\"path\":\"" + empty.path() +
           "\",\"error\":{\"code\":1,\"message\":\"Directory is empty\"}}]\n",
       1},
  };
  for (const auto& c : cases) {
    ProgramResult r = run_program(kSbinfo, c.args);
    EXPECT_EQ(c.status, r.status) << c.what;
    EXPECT_EQ(c.out, r.out) << c.what;
    // Each document must also pass the outside parser, including the error element for the empty
    // directory.
    EXPECT_TRUE(python_accepts(r.out)) << c.what;
  }
}

// Every sample of examples/audio: the JSON element says field by field what the text says.
TEST(SbinfoJson, SamplesAgreeWithTheText) {
  const std::string samples = std::string(OS_SOURCE_DIR) + "/examples/audio";
  std::vector<std::string> paths;
  // From the top directory only names longer than ".sb" that end in it are taken; from news-rates
  // every entry is taken.
  for (const std::string& name : listed(samples))
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".sb") == 0)
      paths.push_back(samples + "/" + name);
  for (const std::string& name : listed(samples + "/news-rates"))
    paths.push_back(samples + "/news-rates/" + name);
  // Stops the test if the sample directory is missing or nearly empty, so the loop cannot pass
  // without checking anything.
  ASSERT_GE(paths.size(), 10u);
  for (const std::string& path : paths) {
    ProgramResult text = run_program(kSbinfo, {path});
    ProgramResult json_run = run_program(kSbinfo, {"--json", path});
    EXPECT_EQ(text.status, json_run.status) << path;
    EXPECT_TRUE(python_accepts(json_run.out)) << path;
    // With allow_exceptions false, bad input yields a discarded value instead of an exception, and
    // the is_array check below then fails.
    nlohmann::json doc = nlohmann::json::parse(json_run.out, nullptr, false);
    ASSERT_TRUE(doc.is_array() && doc.size() == 1) << path << "\n" << json_run.out;
    const nlohmann::json& e = doc[0];
    EXPECT_EQ(path, e["path"].get<std::string>()) << path;
    // A failing sample's single-path error ends with the message plus ".\n", so that suffix is
    // compared. std::min keeps substr in range when err is shorter than the message.
    if (text.status != 0) {
      ASSERT_TRUE(e.contains("error")) << path;
      EXPECT_EQ(text.status, e["error"]["code"].get<int>()) << path;
      const std::string message = e["error"]["message"].get<std::string>() + ".\n";
      EXPECT_EQ(message,
                text.err.substr(text.err.size() - std::min(text.err.size(), message.size())))
          << path;
      continue;
    }
    // The length is read back from the text. lines() then rebuilds the whole text from the JSON
    // fields and those numbers, so any field that differs shows up as a mismatch.
    int minutes = 0, seconds = 0;
    ASSERT_EQ(2, std::sscanf(text.out.substr(text.out.find("Length: ")).c_str(),
                             "Length: %d minutes, %d seconds", &minutes, &seconds))
        << path;
    const std::string expected =
        lines(e["title"].get<std::string>(), e["author"].get<std::string>(),
              e["copyright"].get<std::string>(), e["version"].get<int>(),
              e["bytes_total"].get<long>(), minutes, seconds);
    EXPECT_EQ(expected, text.out) << path;
    EXPECT_EQ(std::to_string(minutes) + " minutes, " + std::to_string(seconds) + " seconds",
              e["length"].get<std::string>())
        << path;
    double duration = e["duration_seconds"].get<double>();
    // duration_seconds cut to an int must give the text's whole seconds: 60.5 becomes 60 = 1 * 60
    // + 0.
    EXPECT_EQ(minutes * 60 + seconds, static_cast<int>(duration)) << path;
  }
}

}  // namespace
