// The README's commands, run as a newcomer runs them: from the project's root, against the
// built tree. Every line of a code block fenced as "```sh run" is run; a program that stays
// in the foreground gets the short session a user would have with it (below), everything
// else must end by itself with status 0. The run must leave the source tree as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "scratch_dir.h"

namespace {

const std::string kRoot = OS_SOURCE_DIR;
const std::string kBuild = std::string(OS_BIN_DIR).substr(0, std::string(OS_BIN_DIR).rfind('/'));
const int kWaitMs = 30000;

// The command lines of the runnable blocks, in README order.
std::vector<std::string> RunnableCommands(const std::string& readme) {
  std::vector<std::string> commands;
  std::istringstream in(readme);
  std::string line;
  bool inside = false, runnable = false;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "```") == 0) {
      runnable = !inside && line == "```sh run";
      inside = !inside;
    } else if (inside && runnable && !line.empty()) {
      commands.push_back(line);
    }
  }
  return commands;
}

// The command as the test runs it, without its comment: build/ (also ../../build/) names the
// tree under test, PORT the simulator's port; a single command is exec'd so that a signal
// reaches it.
std::string Prepared(const std::string& command, const std::string& port) {
  std::string c = std::regex_replace(command, std::regex(R"(\s+#.*$)"), "");
  c = std::regex_replace(c, std::regex(R"((^|[\s=])(\.\./)*build/)"), "$1" + kBuild + "/");
  c = std::regex_replace(c, std::regex(R"(\bPORT\b)"), port);
  bool single = c.find("&&") == std::string::npos && c.find(';') == std::string::npos;
  return "cd '" + kRoot + "' && " + (single ? "exec " : "") + c;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every file and directory under the source root (links not followed), without the build
// trees and .git.
std::set<std::string> SourceListing() {
  namespace fs = std::filesystem;
  std::set<std::string> kept;
  std::error_code error;
  fs::recursive_directory_iterator it(kRoot, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string p = it->path().string().substr(kRoot.size());
    std::string top =
        p.substr(1, p.find('/', 1) == std::string::npos ? std::string::npos : p.find('/', 1) - 1);
    if (top.compare(0, 5, "build") != 0 && top != ".git" && top != ".cache") {
      kept.insert(p);
    } else if (it.depth() == 0) {
      it.disable_recursion_pending();  // nothing below is listed
    }
  }
  return kept;
}

class ReadmeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream f(kRoot + "/README.md");
    ASSERT_TRUE(f.good()) << "README.md not found in " << kRoot;
    std::stringstream text;
    text << f.rdbuf();
    commands_ = RunnableCommands(text.str());
  }
  std::vector<std::string> commands_;
};

TEST_F(ReadmeCommands, RunFromTheRootAsShown) {
  ASSERT_FALSE(commands_.empty()) << "no ```sh run block in README.md";
  const std::set<std::string> before = SourceListing();
  ChildProcess simulator;  // runs until the end, like the terminal it was started in
  std::string port;
  for (const std::string& command : commands_) {
    SCOPED_TRACE(command);
    if (Has(command, "bin/ossim ")) {
      ASSERT_TRUE(simulator.Start({"/bin/sh", "-c", Prepared(command, "")}));
      ASSERT_TRUE(simulator.WaitForOutput("\n", kWaitMs)) << simulator.Err();
      port = simulator.Out().substr(0, simulator.Out().find('\n'));
      continue;
    }
    ChildProcess p;
    if (Has(command, "bin/ossm -i")) {  // the password, then the command that leaves
      ASSERT_FALSE(port.empty()) << "ossm before the simulator";
      ASSERT_TRUE(p.Start({"/bin/sh", "-c", Prepared(command, port)}));
      p.Send("demo\nx\n");
      EXPECT_EQ(0, p.WaitExit(kWaitMs)) << p.Err();
      EXPECT_TRUE(Has(p.Err(), "Exited with error code: 0")) << p.Err();
    } else if (Has(command, "plughost serve")) {  // the index page as a browser gets it, Ctrl-C
      ASSERT_TRUE(p.Start({"/bin/sh", "-c", Prepared(command, port)}, ChildProcess::INPUT_NULL));
      const std::string listening = "plughost: listening on http://127.0.0.1:";
      ASSERT_TRUE(p.WaitForOutput(listening, kWaitMs)) << p.Err();
      ASSERT_TRUE(p.WaitForOutput("/\n", kWaitMs, p.Out().find(listening)));
      int page_port = atoi(p.Out().c_str() + p.Out().find(listening) + listening.size());
      EXPECT_EQ(0u, HttpGet(page_port, "/", 10000).headers.find("HTTP/1.1 200"));
      EXPECT_EQ(0, p.Stop()) << p.Err();
      EXPECT_EQ("", p.Err());
    } else if (Has(command, "bin/ossetup")) {  // the first question, then X and yes
      ASSERT_TRUE(p.Start({"/bin/sh", "-c", Prepared(command, port)}));
      p.Send("x\ny\n");
      EXPECT_EQ(1, p.WaitExit(kWaitMs)) << p.Err();  // the installer always ends with 1
      EXPECT_TRUE(Has(p.Out(), "Are you sure you want to quit")) << p.Out() << p.Err();
    } else {  // ends by itself and shows something, on standard output or in its -o file
      ASSERT_TRUE(p.Start({"/bin/sh", "-c", Prepared(command, port)}, ChildProcess::INPUT_NULL));
      EXPECT_EQ(0, p.WaitExit(kWaitMs)) << p.Out() << p.Err();
      std::smatch out_file;
      if (std::regex_search(command, out_file, std::regex(R"( -o (\S+))"))) {
        EXPECT_GT(FileSize(out_file[1].str()), 0);
      } else {
        EXPECT_NE("", p.Out());
      }
    }
  }
  if (!port.empty()) {
    EXPECT_EQ(0, simulator.Stop()) << simulator.Err();
  }
  std::string added, removed;
  const std::set<std::string> after = SourceListing();
  for (const std::string& p : after)
    if (before.count(p) == 0) added += " " + p;
  for (const std::string& p : before)
    if (after.count(p) == 0) removed += " " + p;
  EXPECT_EQ("", added) << "README commands wrote into the source tree";
  EXPECT_EQ("", removed) << "README commands removed from the source tree";
}

// The helper above must find the blocks the way a reader sees them.
TEST(ReadmeBlocks, OnlyRunBlocksAndTheirLinesAreTaken) {
  const std::string text =
      "intro\n```sh\nscripts/demo\n```\n```sh run\nbuild/bin/a x\n\n../../build/bin/b\n```\n"
      "```text\nnot a command\n```\n";
  EXPECT_EQ((std::vector<std::string>{"build/bin/a x", "../../build/bin/b"}),
            RunnableCommands(text));
  EXPECT_EQ("cd '" + kRoot + "' && exec " + kBuild + "/bin/ossm -i 127.0.0.1:77",
            Prepared("build/bin/ossm -i 127.0.0.1:PORT   # a comment; with a semicolon", "77"));
  EXPECT_EQ("cd '" + kRoot + "' && cd x && " + kBuild + "/bin/ossetup",
            Prepared("cd x && ../../build/bin/ossetup", ""));
}

}  // namespace
