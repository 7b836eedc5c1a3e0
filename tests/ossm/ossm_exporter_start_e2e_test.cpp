// ossm --metrics becomes the exporter program found beside ossm: what is said when it cannot,
// that a link to ossm still leads to it, that it keeps the name ossm was started under and the
// whole command line, and what the exporter says on its own and on a busy port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "ossm_harness.h"
#include "scratch_dir.h"

namespace {

const std::string kExporter = std::string(OS_BIN_DIR) + "/ossm-exporter";

Result RunArgv(const std::vector<std::string>& argv) {
  ChildProcess p;
  if (!p.Start(argv, ChildProcess::INPUT_NULL)) return {-1, "", ""};
  int status = p.WaitExit(kWait);
  return {status, p.Out(), p.Err()};
}

// A copy of `from` at dir/name with the given permission bits.
bool CopyProgram(const std::string& from, const ScratchDir& dir, const std::string& name,
                 int mode) {
  std::string bytes = ReadFile(from);
  if (bytes.empty()) return false;
  return SetMode(dir.write(name, bytes), mode);
}

TEST(OssmExporterStart, ReportsWhyTheExporterCannotStart) {
  const struct {
    const char* what;
    int exporter_mode;  // 0: no exporter beside ossm
    const char* reason;
  } kCases[] = {
      {"ossm alone", 0, "No such file or directory"},
      {"an exporter that may not be run", 0644, "Permission denied"},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    ASSERT_TRUE(CopyProgram(kOssm, dir, "ossm", 0755)) << c.what;
    if (c.exporter_mode) {
      ASSERT_TRUE(CopyProgram(kExporter, dir, "ossm-exporter", c.exporter_mode)) << c.what;
    }
    Result r =
        RunArgv({dir.path() + "/ossm", "--metrics", "127.0.0.1:0", "-p", "pw", "127.0.0.1:1"});
    EXPECT_EQ(1, r.status) << c.what;
    EXPECT_EQ("", r.out) << c.what;
    EXPECT_EQ(std::string("ossm: cannot start ossm-exporter: ") + c.reason + "\n", r.err) << c.what;
  }
}

// A link to ossm under another name: the exporter is found beside the real program, speaks
// under the link's name, and has every argument (the listening address among them).
TEST(OssmExporterStart, LinkedOssmFindsTheExporterAndKeepsItsName) {
  ScratchDir dir;
  ASSERT_TRUE(MakeLink(kOssm, dir.path() + "/manager"));
  LoopbackListener taken;  // holds the port for the test
  ASSERT_NE(0, taken.port());
  std::string listen = "127.0.0.1:" + std::to_string(taken.port());
  Result r = RunArgv({dir.path() + "/manager", "--metrics", listen, "-p", "pw", "127.0.0.1:1"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("manager: cannot listen on " + listen + ": Address already in use\n", r.err);
}

// The exporter answers ossm's own options as ossm did: --help gives ossm's usage.
TEST(OssmExporterStart, AnswersOssmsOptions) {
  Result plain = RunArgv({kOssm, "--help"});
  Result metrics = RunArgv({kOssm, "--metrics", "0", "--help"});
  EXPECT_EQ(0, plain.status);
  EXPECT_EQ(0, metrics.status);
  EXPECT_NE("", plain.out);
  EXPECT_EQ(plain.out, metrics.out);
  EXPECT_EQ(plain.err, metrics.err);
}

// Run on its own, the exporter is a program with flags of its own: --help and --version on
// standard output, a usage error with a hint.
TEST(OssmExporterStart, ExporterOnItsOwn) {
  const struct {
    std::vector<std::string> args;
    int status;
    bool on_stdout;
    const char* said;
  } kCases[] = {
      {{}, 1, false, "ossm-exporter: no cluster to watch"},
      {{"--web.listen-address=nonsense", "h"}, 1, false, "bad --web.listen-address"},
      {{"--help"}, 0, true, "usage: ossm-exporter [FLAGS] HOST[:PORT]\n"},
      {{"--version"}, 0, true, "ossm-exporter version 4.0.0.0-ossm-build-3\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> argv = {kExporter};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Result r = RunArgv(argv);
    std::string said = c.on_stdout ? r.out : r.err;
    EXPECT_EQ(c.status, r.status) << c.said;
    EXPECT_EQ("", c.on_stdout ? r.err : r.out) << c.said;
    EXPECT_NE(std::string::npos, said.find(c.said)) << said;
  }
}

// A second exporter on a port the first one holds fails with the reason instead of sharing
// the port; so does one on a port another program holds.
TEST(OssmExporterStart, BusyPortIsAnError) {
  ChildProcess first;
  ASSERT_TRUE(
      first.Start({kExporter, "--web.listen-address=127.0.0.1:0", "-p", "pw", "127.0.0.1:1"}));
  ASSERT_TRUE(first.WaitForError("/metrics\n", kWait));
  const std::string kServing = "serving metrics on http://127.0.0.1:";
  size_t at = first.Err().find(kServing);
  ASSERT_NE(std::string::npos, at) << first.Err();
  int port = atoi(first.Err().c_str() + at + kServing.size());
  LoopbackListener taken;  // a port another program holds
  for (int busy : {port, taken.port()}) {
    std::string listen = "127.0.0.1:" + std::to_string(busy);
    Result second = RunArgv({kExporter, "--web.listen-address", listen, "-p", "pw", "127.0.0.1:1"});
    EXPECT_EQ(1, second.status) << busy;
    EXPECT_EQ("ossm-exporter: cannot listen on " + listen + ": Address already in use\n",
              second.err);
  }
  first.Stop();
}

}  // namespace
