/*
 * Tests the step that builds the installation tree and copies package files. Each test runs in a
 * fresh scratch directory that is also the working directory, so "linux", setup.ini and "inst" are
 * found by relative names. The fixture points HOME at a private directory so that "~/"
 * destinations land inside the scratch area, and TearDown restores HOME. Run captures stdout
 * around INSTALL_CopyFiles so its messages can be matched. The tests then check contents, modes
 * and the created tree, and that planted links change nothing outside the installation directory.
 */
#include "install.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "output_capture.h"
#include "scratch_dir.h"

namespace {

// A package in the working directory with platform "linux" and the given file entries, an
// installation directory and a HOME of its own.
class InstallTest : public ::testing::Test {
 protected:
  // Records whether HOME was set at all, not only its value, so TearDown can unset it again
  // instead of leaving an empty HOME behind.
  void SetUp() override {
    const char* home = getenv("HOME");
    saved_home_ = home ? home : "";
    had_home_ = home != nullptr;
    ASSERT_TRUE(MakeDir("linux", 0755));
    ASSERT_TRUE(WriteFile("linux/prog", "#!/bin/sh\n"));
    ASSERT_TRUE(WriteFile("linux/prefs", "p=1\n"));
    ASSERT_TRUE(WriteFile("linux/readme", "read me\n"));
    // The source is made 0600 so the expected 0755 on its copy shows that destination modes do not
    // follow the source.
    ASSERT_TRUE(SetMode("linux/readme", 0600));
    ASSERT_TRUE(MakeDir("home", 0755));
    // A "~/" subdirectory in setup.ini then resolves under dir/home, which is where the per-user
    // copy is checked.
    setenv("HOME", (dir_.path() + "/home").c_str(), 1);
    install_ = dir_.path() + "/inst";
    // The platform name is the package subfolder that sources are read from, as the test of
    // MakeCopyCommand shows.
    CServerConfig::SetField(config_.installDirectory, install_.c_str());
    CServerConfig::SetField(config_.platform, "linux");
  }
  void TearDown() override {
    if (had_home_)
      setenv("HOME", saved_home_.c_str(), 1);
    else
      unsetenv("HOME");
  }
  // Runs the sequence with stdout captured into *out.
  int Run(std::string* out) {
    // Capture starts before the call and is collected after it, whatever the result, so every
    // message of the run ends up in *out.
    capture::CaptureStdout();
    int result = INSTALL_CopyFiles(config_);
    *out = capture::GetCapturedStdout();
    return result;
  }

  // With ENTER the scratch directory is the working directory, which the relative names used by
  // the fixture and the check on current_path below rely on.
  ScratchDir dir_{ScratchDir::ENTER};
  CServerConfig config_;
  std::string install_;
  std::string saved_home_;
  bool had_home_ = false;
};

TEST_F(InstallTest, CreatesTheTreeAndCopiesTheFiles) {
  // Entry 3 has an empty subdirectory and is skipped.
  ASSERT_TRUE(WriteFile("setup.ini",
                        "[Files]\nCount=4\nFile_1=prog\nFile_1_SubDir=bin\n"
                        "File_2=prefs\nFile_2_SubDir=~/.kelvo\n"
                        "File_3=readme\nFile_3_SubDir=;none\n"
                        "File_4=readme\nFile_4_SubDir=docs\n"));
  std::string out;
  ASSERT_EQ(0, Run(&out));
  // INSTALL_DirectoryTree lists the directories a run must create for this config; each one is
  // checked to exist.
  for (const std::string& d : INSTALL_DirectoryTree(config_)) EXPECT_TRUE(FileExists(d)) << d;
  // Without commerceConfigured the commerce directories are not part of the tree.
  EXPECT_FALSE(FileExists(install_ + "/commerce"));
  EXPECT_FALSE(FileExists(install_ + "/content/secure"));
  EXPECT_EQ("#!/bin/sh\n", ReadFile(install_ + "/bin/prog"));
  EXPECT_EQ(0755, FileMode(install_ + "/bin/prog"));
  EXPECT_EQ("read me\n", ReadFile(install_ + "/docs/readme"));
  // The copy is 0755 even though its source was made 0600 in SetUp.
  EXPECT_EQ(0755, FileMode(install_ + "/docs/readme"));
  EXPECT_EQ("p=1\n", ReadFile(dir_.path() + "/home/.kelvo/prefs"));
  EXPECT_EQ(0755, FileMode(dir_.path() + "/home/.kelvo/prefs"));
  // Position 0: the directory heading and the first directory message come before anything else.
  EXPECT_EQ(0, out.find("...making directories...\n...making directory "));
  EXPECT_NE(std::string::npos, out.find("...copying files...\n"));

  // A second run copies again over the earlier copies.
  ASSERT_TRUE(WriteFile("linux/prog", "#!/bin/sh\n# v2\n"));
  // Rewriting the source and running again shows that an existing destination is overwritten, not
  // kept.
  ASSERT_EQ(0, Run(&out));
  EXPECT_EQ("#!/bin/sh\n# v2\n", ReadFile(install_ + "/bin/prog"));
}

TEST_F(InstallTest, CommerceAddsItsDirectories) {
  config_.commerceConfigured = 1;
  std::string out;
  ASSERT_EQ(0, Run(&out));
  EXPECT_TRUE(FileExists(install_ + "/commerce"));
  EXPECT_TRUE(FileExists(install_ + "/content/secure"));
}

// The missing first entry makes the run return -1 before the second entry, so prog is never copied
// although its source exists.
TEST_F(InstallTest, StopsAtAMissingFile) {
  ASSERT_TRUE(WriteFile("setup.ini",
                        "[Files]\nCount=2\nFile_1=absent\nFile_1_SubDir=bin\n"
                        "File_2=prog\nFile_2_SubDir=bin\n"));
  std::string out;
  EXPECT_EQ(-1, Run(&out));
  EXPECT_NE(std::string::npos, out.find("File absent not found\n"));
  EXPECT_FALSE(FileExists(install_ + "/bin/prog"));
}

TEST_F(InstallTest, StopsWhenTheTreeCannotBeMade) {
  // A regular file at the installation path makes the tree impossible to build; the copy heading
  // must never be printed.
  ASSERT_TRUE(WriteFile("inst", "a file where the directory should be"));
  std::string out;
  EXPECT_EQ(-1, Run(&out));
  EXPECT_EQ(std::string::npos, out.find("...copying files..."));
}

// Without HOME the "~/" subdirectory cannot be created, and the message names it unexpanded; the
// copy then reports the file not found and the run returns -1. The check on "/prefs" shows that
// "~" was not replaced by an empty home.
TEST_F(InstallTest, WithoutHomeThePerUserFilesCannotBeCopied) {
  unsetenv("HOME");
  ASSERT_TRUE(WriteFile("setup.ini", "[Files]\nCount=1\nFile_1=prefs\nFile_1_SubDir=~/.kelvo\n"));
  std::string out;
  EXPECT_EQ(-1, Run(&out));
  EXPECT_NE(std::string::npos, out.find("Unable to create directory ~/.kelvo.\n"));
  EXPECT_NE(std::string::npos, out.find("File prefs not found\n"));
  EXPECT_FALSE(FileExists("/prefs"));
}

// MakeCopyCommand only builds paths. Source is platform/name relative to the working directory.
// Destination joins the installation directory, subdirectory and name, with "~" taken from the
// home argument rather than from HOME. A platform with a leading dash and a space must pass
// through unchanged.
TEST_F(InstallTest, BuildsTheCopyOfOneFile) {
  CServerConfig::SetField(config_.platform, "-odd platform");
  FileCopy copy, user;
  MakeCopyCommand("content/Admin", "a file", config_, "/home/u/.kelvo", &copy);
  MakeCopyCommand("~/.kelvo", "a file", config_, "/home/u/.kelvo", &user);
  EXPECT_EQ("-odd platform/a file", copy.source);
  EXPECT_EQ(install_ + "/content/Admin/a file", copy.destination);
  EXPECT_EQ("/home/u/.kelvo/a file", user.destination);
}

// Links and files planted in the installation directory: nothing outside it changes, a link
// at a file's destination is replaced, a link or a file where a directory belongs stops the
// installation with a message naming it.
TEST_F(InstallTest, NeverWritesThroughALinkInTheInstallationDirectory) {
  ASSERT_TRUE(WriteFile("setup.ini", "[Files]\nCount=1\nFile_1=prog\nFile_1_SubDir=bin\n"));
  const std::string outside = dir_.path() + "/outside";
  ASSERT_TRUE(MakeDir(outside, 0700));
  ASSERT_TRUE(WriteFile(outside + "/victim", "precious\n"));
  struct Case {
    const char* name;
    // A link here points outside; cases with "" plant nothing at this spot.
    const char* link_at;  // relative to the installation directory; "" for none
    const char* link_to;  // relative to the outside directory
    const char* dir_at;   // a directory planted where a file belongs
    const char* file_at;  // a file planted where a directory belongs
    int result;
    const char* message;  // the path in it is relative to the installation directory
  } cases[] = {
      {"link at a file", "bin/prog", "victim", "", "", 0, ""},
      {"link at a tree directory", "Plugins", ".", "", "", -1, "Plugins: it is a symbolic link"},
      {"deep link", "content/Admin", ".", "", "", -1, "content/Admin: it is a symbolic link"},
      {"directory at a file", "", "", "bin/prog", "", -1, "bin/prog is a directory"},
      {"file at a tree directory", "", "", "", "logs", -1, "logs: it is not a directory"},
  };
  // Each case starts from a new installation directory with bin and content, so nothing planted by
  // an earlier case carries over.
  for (const Case& c : cases) {
    RemoveTree(install_);
    ASSERT_TRUE(MakeDir(install_, 0755));
    ASSERT_TRUE(MakeDir(install_ + "/bin", 0755));
    ASSERT_TRUE(MakeDir(install_ + "/content", 0755));
    if (c.link_at[0]) {
      ASSERT_TRUE(MakeLink(outside + "/" + c.link_to, install_ + "/" + c.link_at));
    }
    if (c.dir_at[0]) {
      ASSERT_TRUE(MakeDir(install_ + "/" + c.dir_at, 0755));
    }
    if (c.file_at[0]) {
      ASSERT_TRUE(WriteFile(install_ + "/" + c.file_at, "a file"));
    }
    std::string out;
    EXPECT_EQ(c.result, Run(&out)) << c.name;
    // The victim's content, the outside directory's 0700 mode and its single entry together show
    // that nothing was written, chmodded or created through a link.
    EXPECT_EQ("precious\n", ReadFile(outside + "/victim")) << c.name;
    EXPECT_EQ(0700, FileMode(outside)) << c.name;
    EXPECT_EQ(1, CountEntries(outside)) << c.name;
    if (c.message[0]) {
      // Messages give the full path, installation directory included.
      EXPECT_NE(std::string::npos, out.find(install_ + "/" + c.message)) << c.name << out;
    }
    if (c.result == 0) {
      EXPECT_EQ("#!/bin/sh\n", ReadFile(install_ + "/bin/prog")) << c.name;
    }
    if (c.dir_at[0]) {
      // A directory at a file's destination must not receive the file inside it.
      EXPECT_FALSE(FileExists(install_ + "/bin/prog/prog")) << c.name;
    }
  }
}

// Only links inside the tree are refused: the installation directory itself may be a symbolic
// link, and the copy lands in its target.
TEST_F(InstallTest, TheTypedDirectoryMayBeALink) {
  ASSERT_TRUE(WriteFile("setup.ini", "[Files]\nCount=1\nFile_1=prog\nFile_1_SubDir=bin\n"));
  ASSERT_TRUE(MakeDir("real", 0755));
  ASSERT_TRUE(MakeLink(dir_.path() + "/real", install_));
  std::string out;
  ASSERT_EQ(0, Run(&out)) << out;
  EXPECT_EQ("#!/bin/sh\n", ReadFile(dir_.path() + "/real/bin/prog"));
}

TEST_F(InstallTest, CreatesDirectoriesWithMode755WhateverTheUmask) {
  // A 077 umask would strip group and other bits from a plain mkdir, yet every directory must be
  // 0755. The umask is restored before any assertion, so a failure cannot leave it changed for
  // later tests.
  int old_mask = SetUmask(077);
  std::string out;
  int result = Run(&out);
  SetUmask(old_mask);
  ASSERT_EQ(0, result);
  EXPECT_EQ(0755, FileMode(install_));
  for (const std::string& d : INSTALL_DirectoryTree(config_)) EXPECT_EQ(0755, FileMode(d)) << d;
  EXPECT_EQ(0755, FileMode(dir_.path() + "/home/.kelvo"));
}

// The first run creates the commerce directory; the archive is built there afterwards, and
// extraction then unpacks it in place.
TEST_F(InstallTest, ExtractsTheCommercePackage) {
  config_.commerceConfigured = 1;
  CServerConfig::SetField(config_.commercePackage, "shop.tar");
  std::string out;
  ASSERT_EQ(0, Run(&out));
  // Build shop.tar.gz in the commerce directory with the system tools.
  ASSERT_TRUE(WriteFile("db.txt", "records\n"));
  const std::string archive = install_ + "/commerce/shop.tar";
  // gzip -f replaces shop.tar with shop.tar.gz, the name the extraction derives from the commerce
  // package "shop.tar".
  ProgramCommand tar{{"tar", "cf", archive, "db.txt"}}, gzip{{"gzip", "-f", archive}};
  ASSERT_EQ(0, tar.Run());
  ASSERT_EQ(0, gzip.Run());
  // Saved to show that extraction leaves the working directory as it was.
  std::string here = dir_.path();
  capture::CaptureStdout();
  INSTALL_ExtractCommerce(config_);
  out = capture::GetCapturedStdout();
  EXPECT_EQ("records\n", ReadFile(install_ + "/commerce/db.txt"));
  EXPECT_EQ(0, out.find("...extracting commerce components...\n"));
  EXPECT_EQ(std::string::npos, out.find("Unable"));
  EXPECT_EQ(here, std::filesystem::current_path().string());

  // A missing archive: both steps report and the installer goes on.
  CServerConfig::SetField(config_.commercePackage, "none.tar");
  capture::CaptureStdout();
  INSTALL_ExtractCommerce(config_);
  out = capture::GetCapturedStdout();
  // Both messages appear for a missing archive, one for the .tar.gz and one for the .tar, and the
  // call still returns normally.
  EXPECT_NE(std::string::npos,
            out.find("Unable to automatically extract " + install_ +
                     "/commerce/none.tar.gz.\nPlease extract the file manually.\n"));
  EXPECT_NE(std::string::npos,
            out.find("Unable to automatically extract " + install_ +
                     "/commerce/none.tar.\nPlease extract the file manually.\n"));
}

}  // namespace
