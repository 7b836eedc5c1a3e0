// What every program says when asked for help or its version, and when given an option it
// does not know: --help and --version on standard output with status 0; an unknown option
// with a one-line reason and the usage on standard error with status 1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace {

const std::string kBin = OS_BIN_DIR;
const int kWaitMs = 20000;

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the program with args in directory dir (the current one when empty), no input. The
// program is started by its bare name, found on PATH, as a user who installed it types it: a
// usage line that names the program as typed is then as wide as the user sees it, wherever
// the tree lies.
Outcome RunIn(const std::string& dir, const std::string& program, std::vector<std::string> args) {
  std::string command = "PATH='" + kBin + "':\"$PATH\"; export PATH; " +
                        (dir.empty() ? "" : "cd '" + dir + "' && ") + "exec " + program;
  for (const std::string& a : args) command += " '" + a + "'";
  ChildProcess p;
  if (!p.Start({"/bin/sh", "-c", command}, ChildProcess::INPUT_NULL)) return {-1, "", ""};
  int status = p.WaitExit(kWaitMs);
  return {status, p.Out(), p.Err()};
}

Outcome RunProgram(const std::string& program, std::vector<std::string> args) {
  return RunIn("", program, args);
}

// The widest line of text, with tabs expanded to the next multiple of 8.
size_t WidestLine(const std::string& text) {
  size_t widest = 0, column = 0;
  for (char c : text) {
    if (c == '\n') {
      widest = std::max(widest, column);
      column = 0;
    } else {
      column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
    }
  }
  return std::max(widest, column);
}

const char* const kPrograms[] = {"ossm",     "ossim",    "ossetup", "sbinfo",
                                 "viewgate", "plughost", "sbgen"};

TEST(ProgramOptions, HelpAndVersionOnStandardOutput) {
  for (const char* program : kPrograms) {
    Outcome help = RunProgram(program, {"--help"});
    EXPECT_EQ(0, help.status) << program;
    EXPECT_EQ("", help.err) << program;
    EXPECT_NE(std::string::npos, help.out.find("sage")) << program << ":\n" << help.out;
    EXPECT_LE(WidestLine(help.out), 80u) << program << ":\n" << help.out;
    Outcome version = RunProgram(program, {"--version"});
    EXPECT_EQ(0, version.status) << program;
    EXPECT_EQ("", version.err) << program;
    EXPECT_NE("", version.out) << program;
  }
}

TEST(ProgramOptions, UnknownOptionGivesReasonAndUsage) {
  // viewgate has no options: any three arguments are a realm, a user and a password.
  for (const char* program : {"ossm", "ossim", "ossetup", "sbinfo", "plughost", "sbgen"}) {
    Outcome r = RunProgram(program, {"--frobnicate", "x"});
    EXPECT_EQ(1, r.status) << program;
    EXPECT_EQ("", r.out) << program;
    std::string reason = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_NE(std::string::npos, reason.find("--frobnicate")) << program << ":\n" << r.err;
    // ossm's usage after a wrong option is its short classic text; its --help lists more.
    std::string usage = std::string(program) == "ossm" ? RunProgram(program, {}).err
                                                       : RunProgram(program, {"--help"}).out;
    EXPECT_EQ(reason + usage, r.err) << program;
  }
}

TEST(ProgramOptions, PartsKeepTheirOwnUsageAndStatus) {
  Outcome ossm_v = RunProgram("ossm", {"-v"});  // -v stays on standard error
  EXPECT_EQ(0, ossm_v.status);
  EXPECT_EQ("", ossm_v.out);
  EXPECT_EQ("ossm (OndraServer tools) 5.0\n", RunProgram("ossm", {"--version"}).out);
  Outcome sbinfo_v = RunProgram("sbinfo", {"-v"});
  EXPECT_EQ(0, sbinfo_v.status);
  EXPECT_EQ("", sbinfo_v.out);
  EXPECT_EQ(sbinfo_v.err, RunProgram("sbinfo", {"--version"}).out);
  // viewgate: --help alone is help; too few other arguments stay a usage error (255).
  Outcome viewgate = RunProgram("viewgate", {"R"});
  EXPECT_EQ(255, viewgate.status);
  EXPECT_EQ(viewgate.out, RunProgram("viewgate", {"--help"}).out);
  EXPECT_EQ(33u, RunProgram("viewgate", {"--help", "U", "P"}).out.size());  // a digest line
}

TEST(ProgramOptions, BadValuesSayWhatIsWrong) {
  Outcome port = RunProgram("ossim", {"--port", "abc"});
  EXPECT_EQ(1, port.status);
  EXPECT_EQ(0u, port.err.find("ossim: bad port 'abc': give a number from 0 to 65535\n"))
      << port.err;
  Outcome extra = RunProgram("ossim", {"stray"});
  EXPECT_EQ(1, extra.status);
  EXPECT_EQ(0u, extra.err.find("ossim: unexpected argument 'stray'\n")) << extra.err;
}

TEST(ProgramOptions, GeneratorTakesNoShortOptionForAFileName) {
  ScratchDir dir;
  ASSERT_NE("", dir.path());
  for (const char* arg : {"-h", "-v"}) {
    Outcome r = RunIn(dir.path(), "sbgen", {arg});
    EXPECT_EQ(1, r.status) << arg;
    EXPECT_EQ(0u, r.err.find(std::string("sbgen: unknown option ") + arg + "\n")) << r.err;
    EXPECT_FALSE(FileExists(dir.path() + "/" + arg)) << arg << " was created";
  }
}

TEST(ProgramOptions, InstallerOutsideAPackageSaysSoBeforeClearing) {
  ScratchDir dir;
  ASSERT_NE("", dir.path());
  Outcome r = RunIn(dir.path(), "ossetup", {});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);  // the screen was not cleared
  EXPECT_NE(std::string::npos, r.err.find("no installation package in the current directory"))
      << r.err;
}

}  // namespace
