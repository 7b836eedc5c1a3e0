// Where the monitor password comes from: -p, --password-file, OSSM_PASSWORD, for the console,
// --json and the exporter; a password file others may read is refused before any connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "ossm_harness.h"
#include "proc_probe.h"
#include "scratch_dir.h"

namespace {

const std::string kExporter = std::string(OS_BIN_DIR) + "/ossm-exporter";

// Starts argv with standard input from the null device and the given environment, then waits up to
// kWait. A failed start returns status -1 with empty output, so the caller's status check fails
// instead of hanging.
Result RunWith(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  ChildProcess p;
  ChildProcess::Options options;
  options.input = ChildProcess::INPUT_NULL;
  options.env = env;
  if (!p.Start(argv, options)) return {-1, "", ""};
  int status = p.WaitExit(kWait);
  return {status, p.Out(), p.Err()};
}

// Writes the file, then sets its mode. The cases use 0600 for accepted files, and 0644 or 0640 to
// make the refusal of files others may read happen.
std::string SecretFile(const ScratchDir& dir, const std::string& name, const std::string& text,
                       int mode) {
  std::string path = dir.write(name, text);
  SetFileMode(path, mode);
  return path;
}

TEST(OssmPassword, SourcesOfThePassword) {
  Simulator sim("password pw\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  std::string good = SecretFile(dir, "good", "pw\n", 0600);
  std::string two_lines = SecretFile(dir, "two", "pw\n\n", 0600);  // only one newline goes
  std::string open = SecretFile(dir, "open", "pw\n", 0644);
  // The two_lines file holds "pw\n\n". Only the last newline is dropped, so the password sent is
  // "pw\n", the simulator rejects it, and the case expects status 6 with this message.
  const std::string refused = "ossm: the server at " + sim.Address() + " refused the login\n";
  // Each case lists its extra arguments and environment, the exit status it expects, and a
  // substring that stderr must contain.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string err_part;
  } kCases[] = {
      {"file", {"-c", "--password-file", good}, {}, 0, "Exited with error code: 0"},
      {"file, --json (quiet when it succeeds)", {"--json", "--password-file=" + good}, {}, 0, ""},
      {"environment", {"-c"}, {"OSSM_PASSWORD=pw"}, 0, "Exited with error code: 0"},
      {"-p before the environment", {"-c", "-p", "pw"}, {"OSSM_PASSWORD=no"}, 0, "code: 0"},
      {"file before the environment",
       {"-c", "--password-file", good},
       {"OSSM_PASSWORD=no"},
       0,
       "code: 0"},
      {"a second newline is the password's", {"-c", "--password-file", two_lines}, {}, 6, refused},
      {"a file others may read",
       {"-c", "--password-file", open},
       {"OSSM_PASSWORD=pw"},
       1,
       "ossm: password file " + open + ": permissions 0644 are too open"},
      {"a missing file",
       {"-c", "--password-file", dir.path() + "/none"},
       {},
       1,
       "No such file or directory"},
  };
  // The address always goes last, after the case's own options.
  for (const auto& c : kCases) {
    std::vector<std::string> argv = {kOssm};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(sim.Address());
    Result r = RunWith(argv, c.env);
    EXPECT_EQ(c.status, r.status) << c.what << "\n" << r.err;
    // An empty err_part means stderr must be entirely empty. This checks that --json prints
    // nothing to stderr when it succeeds.
    if (c.err_part.empty())
      EXPECT_EQ("", r.err) << c.what;
    else
      EXPECT_NE(std::string::npos, r.err.find(c.err_part)) << c.what << "\n" << r.err;
  }
}

// The exporter logs in with a password file or the environment, and refuses a file others
// may read (status 1, before it listens).
TEST(OssmPassword, ExporterTakesFileAndEnvironment) {
  Simulator sim("password pw\n");
  ASSERT_NE(0, sim.port());
  ScratchDir dir;
  std::string good = SecretFile(dir, "good", "pw\n", 0600);
  std::string open = SecretFile(dir, "open", "pw\n", 0640);
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
  } kLogsIn[] = {
      {{"--password-file", good}, {}},
      {{}, {"OSSM_PASSWORD=pw"}},
  };
  for (const auto& c : kLogsIn) {
    ChildProcess e;
    ChildProcess::Options options;
    options.input = ChildProcess::INPUT_NULL;
    options.env = c.env;
    std::vector<std::string> argv = {kExporter, "--web.listen-address=127.0.0.1:0"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(sim.Address());
    ASSERT_TRUE(e.Start(argv, options));
    EXPECT_TRUE(e.WaitForError("ossm-exporter: connected to", kWait)) << e.Err();
  }
  // The 0640 file gives read access to its group, which is enough to be refused. The exact
  // message, with its chmod hint, is compared.
  Result r = RunWith({kExporter, "--password-file", open, sim.Address()}, {});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("ossm-exporter: password file " + open +
                ": permissions 0640 are too open: group and others must have no access "
                "(chmod 600)\n",
            r.err);
}

}  // namespace
