// The installation against a neighbour who swaps a directory of the tree for a link to a
// folder of someone else while it runs: nothing of the installation may land there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "install.h"
#include "output_capture.h"
#include "path_swapper.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

// Installs are tried until this many completed (the swap hits a window in only a few of
// them), or this many were tried.
const int kCompleted = 150;
const int kMostInstalls = 5000;

int run_mkdir(const std::string& path) { return run_program("mkdir", {path}).status; }

TEST(InstallRaceTest, ASwappedDirectoryNeverSendsAFileElsewhere) {
  ScratchDir dir(ScratchDir::ENTER);
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(WriteFile("setup.ini",
                        "[Files]\nCount=2\nFile_1=osstart\nFile_1_SubDir=bin\n"
                        "File_2=page.html\nFile_2_SubDir=content\n"));
  ASSERT_EQ(0, run_mkdir("linux"));
  ASSERT_TRUE(WriteFile("linux/osstart", "#!/bin/sh\necho started\n"));
  ASSERT_TRUE(WriteFile("linux/page.html", "<p>page</p>\n"));
  const std::string victim = dir.path() + "/victim";
  ASSERT_EQ(0, run_mkdir(victim));
  const char* home = getenv("HOME");
  std::string saved_home = home ? home : "";
  setenv("HOME", (dir.path() + "/home").c_str(), 1);

  CServerConfig config;
  CServerConfig::SetField(config.platform, "linux");
  const std::string inst = dir.path() + "/inst";
  CServerConfig::SetField(config.installDirectory, inst.c_str());
  capture::CaptureStdout();
  int first = INSTALL_CopyFiles(config);
  std::string out = capture::GetCapturedStdout();
  ASSERT_EQ(0, first) << out;

  PathSwapper swapper;
  ASSERT_TRUE(swapper.Start(inst + "/bin", inst + "/bin-spare", victim));
  int completed = 0, tried = 0;
  capture::CaptureStdout();
  for (; tried < kMostInstalls && completed < kCompleted; ++tried)
    if (INSTALL_CopyFiles(config) == 0) ++completed;
  capture::GetCapturedStdout();
  long swaps = swapper.Stop();
  setenv("HOME", saved_home.c_str(), 1);

  int landed = CountEntries(victim);
  std::cout << "installs " << tried << ", completed " << completed << ", swaps " << swaps
            << ", entries in the victim folder " << landed << "\n";
  EXPECT_GT(swaps, 0);
  EXPECT_EQ(0, landed) << "files written through the link";
  EXPECT_EQ("#!/bin/sh\necho started\n", ReadFile(inst + "/bin/osstart"));
}

}  // namespace
