/*
 * Exercises CServerConfig from its construction through the text it generates to the files
 * CreateServerConfig leaves on disk. The generated text is compared byte for byte against
 * kFullConfig, where every option is set, and kMinimalConfig, where each optional setting takes
 * its commented alternative. The file tests run inside an entered ScratchDir and check contents,
 * modes, the backup, the exact messages and which other files change. One failure test runs in a
 * forked child so that a file-size limit applies to that child.
 */
#include "server_config.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>

#include "forked.h"
#include "output_capture.h"
#include "scratch_dir.h"

namespace {

// The file for a record with every option set and commerce and ad insertion configured.
const char* const kFullConfig =
    "# Please read the configuration section of the manual\n"
    "# before adding any new entries to this file.\n"
    "#\n"
    "\n"
    "# Monitor Password\n"
    "MonitorPassword mon pw\n"
    "\n"
    "# Encoder Password\n"
    "EncoderPassword enc\n"
    "\n"
    "# Livefile Archiver Password\n"
    "LiveFilePassword arc\n"
    "\n"
    "# Log mode (1 is the new style)\n"
    "LoggingStyle 1\n"
    "\n"
    "# Stats mask (3 enables complete stats logging)\n"
    "StatsMask 3\n"
    "\n"
    "# Mail message user\n"
    "MailMessageUser ops@example.org\n"
    "\n"
    "# Mail host\n"
    "MailMessageSMTPHost smtp.example.org\n"
    "\n"
    "# Mail message limit\n"
    "MailMessageLimit 2\n"
    "\n"
    "# Mail message level\n"
    "MailMessageLevel INFO\n"
    "\n"
    "# Mail usage CC\n"
    "# MailUsageCC usage-reports@example.com\n"
    "\n"
    "# Mail usage threshold (percent of server capacity)\n"
    "# MailUsageThreshold 90\n"
    "\n"
    "# Mail usage summary period (hours)\n"
    "# MailUsagePeriod 24\n"
    "\n"
    "# User ID\n"
    "User media\n"
    "\n"
    "# Group ID\n"
    "Group staff\n"
    "\n"
    "PluginDirectory /opt/srv/Plugins\n"
    "\n"
    "# Base path for URLs\n"
    "BasePath /opt/srv/content\n"
    "\n"
    "# Filename (not just directory) to which log entries should be appended.\n"
    "LogPath /opt/srv/logs/zqaccess.log\n"
    "\n"
    "# Filename to which error log entries should be appended.\n"
    "ErrorLogPath /opt/srv/logs/zqerror.log\n"
    "\n"
    "# Filename holding zqserver process ID\n"
    "PidPath /opt/srv/logs/zqserver.pid\n"
    "\n"
    "# 7070 is the standard port number.\n"
    "XebPort 8080\n"
    "\n"
    "# Smart Networking port number (80 is recommended)\n"
    "HTTPPort 80\n"
    "\n"
    "# Attempt to bind to the following IP Addresses.\n"
    "IPBindingList [10.0.0.1, 10.0.0.2]\n"
    "\n"
    "# Only accept connections from players at the following IP Addresses.\n"
    "ConnectControlList [{1.2.3.4,255.0.0.0},{5.6.7.8,255.255.0.0}]\n"
    "\n"
    "# Set maximum number of simultaneous System Manager connections\n"
    "MonitorConnections 2\n"
    "\n"
    "# Set timeout for idle connections\n"
    "Timeout 180\n"
    "\n"
    "\n"
    "###\n"
    "### The following parameters apply to the Ondra Server Authentication feature.\n"
    "###\n"
    "\n"
    "# Set AuthMode to 0 for Player-based authentication or 1\n"
    "# for User-based authentication.\n"
    "AuthMode 1\n"
    "\n"
    "# Set AuthPath to the directory where secure content will be stored.\n"
    "# Note: This path must be relative to the BasePath.\n"
    "AuthPath secure\n"
    "\n"
    "# Uncomment and set AuthRegPrefix to the Keyword used by the CGI script.\n"
    "# AuthRegPrefix register\n"
    "\n"
    "# Set AuthDBName to the ODBC Data Source Name, mSQL Database Name, or\n"
    "# BASIC database directory.\n"
    "AuthDBName /opt/srv/commerce/dbdata\n"
    "\n"
    "# Set AuthDBPlugin to the short plugin name\n"
    "AuthDBPlugin qk-ppv-basic\n"
    "\n"
    "# Realm is a unique word that will be used in the encryption of passwords.\n"
    "Realm Acme Media\n"
    "\n"
    "\n"
    "###\n"
    "### The following parameters apply to the Ondra Server Ad Insertion feature.\n"
    "###\n"
    "\n"
    "# Uncomment the following to enable ad insertion.\n"
    "# AdEnabled True\n"
    "\n"
    "# Uncomment the following to specify where ad insertion information is logged.\n"
    "# AdLogPath /opt/srv/logs/zqad.log\n"
    "\n"
    "# Uncomment the following to specify the default or custom ad insertion library.\n"
    "# AdPlugin  /opt/srv/bin/adlist.so.5.0\n"
    "\n"
    "# Uncomment the following to specify a default ad insertion type.\n"
    "# AdDefaultCfg 1\n"
    "\n";

// The file for the initial record (no setup.ini, directory /opt/srv/) plus the fields that
// select the commented alternatives.
const char* const kMinimalConfig =
    "# Please read the configuration section of the manual\n"
    "# before adding any new entries to this file.\n"
    "#\n"
    "\n"
    "# Monitor Password\n"
    "MonitorPassword \n"
    "\n"
    "# Encoder Password\n"
    "EncoderPassword \n"
    "\n"
    "# Livefile Archiver Password\n"
    "LiveFilePassword \n"
    "\n"
    "# Log mode (1 is the new style)\n"
    "LoggingStyle 1\n"
    "\n"
    "# Stats mask (3 enables complete stats logging)\n"
    "StatsMask 3\n"
    "\n"
    "# Mail message user\n"
    "# MailMessageUser your_pop_login\n"
    "\n"
    "# Mail host\n"
    "# MailMessageSMTPHost mail.example.com\n"
    "\n"
    "# Mail message limit\n"
    "MailMessageLimit 2\n"
    "\n"
    "# Mail message level\n"
    "MailMessageLevel INFO\n"
    "\n"
    "# Mail usage CC\n"
    "# MailUsageCC usage-reports@example.com\n"
    "\n"
    "# Mail usage threshold (percent of server capacity)\n"
    "# MailUsageThreshold 90\n"
    "\n"
    "# Mail usage summary period (hours)\n"
    "# MailUsagePeriod 24\n"
    "\n"
    "PluginDirectory /opt/srv//Plugins\n"
    "\n"
    "# Base path for URLs\n"
    "BasePath /opt/srv//content\n"
    "\n"
    "# Filename (not just directory) to which log entries should be appended.\n"
    "LogPath /opt/srv//logs/zqaccess.log\n"
    "\n"
    "# Filename to which error log entries should be appended.\n"
    "ErrorLogPath /opt/srv//logs/zqerror.log\n"
    "\n"
    "# Filename holding zqserver process ID\n"
    "PidPath /opt/srv//logs/zqserver.pid\n"
    "\n"
    "# 7070 is the standard port number.\n"
    "XebPort 7070\n"
    "\n"
    "# Uncomment the following parameter to enable Smart Networking on port 80.\n"
    "# HTTPPort 80\n"
    "\n"
    "# Uncomment and fill in the following parameter to specify which IP Address\n"
    "# the server will bind to.\n"
    "# IPBindingList [ Insert.IP.Address.Here ]\n"
    "\n"
    "# Set maximum number of simultaneous System Manager connections\n"
    "MonitorConnections 2\n"
    "\n"
    "# Set timeout for idle connections\n"
    "Timeout 180\n"
    "\n"
    "\n";

// Sets both features and a value in every field that ServerConfigText tests, so each conditional
// takes its written branch. The mail fields are longer than three characters, and the directory
// has no trailing slash, so the paths come out as "/opt/srv/Plugins".
void FillEverything(CServerConfig* c) {
  c->commerceConfigured = 1;
  c->adInsertionConfigured = 1;
  CServerConfig::SetField(c->installDirectory, "/opt/srv");
  CServerConfig::SetField(c->customerName, "Acme Media");
  CServerConfig::SetField(c->monitorPassword, "mon pw");
  CServerConfig::SetField(c->encoderPassword, "enc");
  CServerConfig::SetField(c->liveFilePassword, "arc");
  CServerConfig::SetField(c->errorMailAddress, "ops@example.org");
  CServerConfig::SetField(c->errorMailServer, "smtp.example.org");
  CServerConfig::SetField(c->userID, "media");
  CServerConfig::SetField(c->groupID, "staff");
  CServerConfig::SetField(c->listeningPort, "8080");
  CServerConfig::SetField(c->ipBindingList, "10.0.0.1, 10.0.0.2");
  CServerConfig::SetField(c->connectControlList, "1.2.3.4,255.0.0.0,5.6.7.8,255.255.0.0");
}

// The scratch directory has no setup.ini, so every setup.ini read falls back to its default and
// the fields hold the starting values.
TEST(ServerConfigTest, InitialValuesWithoutSetupIni) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  EXPECT_EQ(0, c.adInsertionConfigured);
  EXPECT_EQ(0, c.commerceConfigured);
  EXPECT_STREQ("/usr/local/zqserver", c.installDirectory);
  EXPECT_STREQ("7070", c.listeningPort);
  EXPECT_STREQ("Yes", c.smartNetworking);
  EXPECT_STREQ("", c.monitorPassword);
  EXPECT_STREQ("", c.encoderPassword);
  EXPECT_STREQ("", c.liveFilePassword);
}

// A single DefaultPassword fills all three password fields.
TEST(ServerConfigTest, ReadsTheMainSettingsOfSetupIni) {
  ScratchDir dir(ScratchDir::ENTER);
  ASSERT_TRUE(WriteFile("setup.ini",
                        "[Main]\nAdInsertionCfg=1\nCommerceCfg=1\nCommercePackage=shop.tar\n"
                        "DefaultPassword=s3cret ; the deployment's own\n"));
  CServerConfig c;
  EXPECT_EQ(1, c.adInsertionConfigured);
  EXPECT_EQ(1, c.commerceConfigured);
  EXPECT_STREQ("shop.tar", c.commercePackage);
  EXPECT_STREQ("s3cret", c.monitorPassword);
  EXPECT_STREQ("s3cret", c.encoderPassword);
  EXPECT_STREQ("s3cret", c.liveFilePassword);

  // Without commerce the package is not read; a blank password counts as none.
  ASSERT_TRUE(WriteFile("setup.ini", "[Main]\nCommercePackage=shop.tar\nDefaultPassword=\n"));
  // A second object built after setup.ini is rewritten: CommerceCfg is missing, so the package is
  // skipped, and the empty password leaves the fields empty.
  CServerConfig d;
  EXPECT_STREQ("", d.commercePackage);
  EXPECT_STREQ("", d.monitorPassword);
}

// Any change in wording, order or blank lines of ServerConfigText shows here.
TEST(ServerConfigTest, WritesTheFullFileByteForByte) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  FillEverything(&c);
  EXPECT_EQ(std::string(kFullConfig), c.ServerConfigText());
}

// The trailing slash gives the "//" paths in kMinimalConfig. Two-letter mail fields fall under the
// three-character minimum, "No" selects the commented HTTPPort line, and the empty lists give the
// commented IPBindingList and no ConnectControlList at all. Empty passwords still write their keys
// followed by a space.
TEST(ServerConfigTest, WritesTheCommentedAlternatives) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  CServerConfig::SetField(c.installDirectory, "/opt/srv/");
  CServerConfig::SetField(c.errorMailAddress, "ab");  // shorter than 3: not a setting
  CServerConfig::SetField(c.errorMailServer, "xy");
  CServerConfig::SetField(c.smartNetworking, "No");
  EXPECT_EQ(std::string(kMinimalConfig), c.ServerConfigText());
}

// With commerce on and no customer name, the Realm key is still written, with an empty value.
TEST(ServerConfigTest, RealmIsEmptyWithoutACustomerName) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  c.commerceConfigured = 1;
  EXPECT_NE(std::string::npos, c.ServerConfigText().find("\nRealm \n\n\n"));
}

// The last case has an odd number of entries and spaces around the commas: the spaces are kept,
// and the third entry forms a group of its own.
TEST(ServerConfigTest, FormatsTheConnectControlList) {
  struct Case {
    const char* list;
    const char* braced;
  } cases[] = {
      {"", "{}"},
      {"1.2.3.4,255.0.0.0", "{1.2.3.4,255.0.0.0}"},
      {"1.2.3.4,255.0.0.0,5.6.7.8,255.255.0.0", "{1.2.3.4,255.0.0.0},{5.6.7.8,255.255.0.0}"},
      {"1.2.3.4 , 255.0.0.0 , 5.6.7.8", "{1.2.3.4 , 255.0.0.0 },{ 5.6.7.8}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(c.braced), CServerConfig::FormatConnectControlList(c.list)) << c.list;
}

// The directory is given with a trailing slash, so ConfigPath adds no second one. On the first run
// nothing exists yet, so no backup is made.
TEST(ServerConfigTest, CreatesAPrivateFileAndAPrivateBackup) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  CServerConfig::SetField(c.installDirectory, (dir.path() + "/").c_str());
  const std::string cfg = dir.path() + "/server.cfg";
  const std::string old = dir.path() + "/server.cfg.old";
  ASSERT_EQ(1, c.CreateServerConfig());
  EXPECT_EQ(c.ServerConfigText(), ReadFile(cfg));
  EXPECT_EQ(0600, FileMode(cfg));
  EXPECT_FALSE(FileExists(old));

  // Second run: the first file becomes the backup, replacing an older, wider-mode one.
  const std::string first = ReadFile(cfg);
  // A stale backup with mode 0644 stands ready. The second run must replace it with a copy of the
  // first file that has mode 0600, not keep the old mode.
  ASSERT_TRUE(WriteFile(old, "stale"));
  ASSERT_TRUE(SetMode(old, 0644));
  CServerConfig::SetField(c.listeningPort, "9090");
  ASSERT_EQ(1, c.CreateServerConfig());
  EXPECT_EQ(first, ReadFile(old));
  EXPECT_EQ(0600, FileMode(old));
  EXPECT_NE(std::string::npos, ReadFile(cfg).find("XebPort 9090\n"));
  EXPECT_EQ(0600, FileMode(cfg));
}

// The directory does not exist, so the write fails with ENOENT; exactly one line is printed, and
// it names the file.
TEST(ServerConfigTest, ReportsAFileThatCannotBeCreated) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  const std::string missing = dir.path() + "/missing";
  CServerConfig::SetField(c.installDirectory, missing.c_str());
  capture::CaptureStdout();
  EXPECT_EQ(0, c.CreateServerConfig());
  EXPECT_EQ("Unable to write " + missing + "/server.cfg: No such file or directory\n",
            capture::GetCapturedStdout());
}

// A write that fails part way (here the file-size limit) leaves server.cfg and its backup as
// they were, no temporary file, and says which file failed and why.
TEST(ServerConfigTest, ADirectoryAtServerCfgIsAnError) {
  // A directory already stands at server.cfg. The write fails with EISDIR, and only that line is
  // printed, with no backup warning.
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  CServerConfig::SetField(c.installDirectory, dir.path().c_str());
  ASSERT_TRUE(MakeDir("server.cfg", 0755));
  capture::CaptureStdout();
  EXPECT_EQ(0, c.CreateServerConfig());
  EXPECT_EQ("Unable to write " + dir.path() + "/server.cfg: Is a directory\n",
            capture::GetCapturedStdout());
  // No backup file was created for the directory.
  EXPECT_FALSE(FileExists("server.cfg.old"));
}

TEST(ServerConfigTest, AFailedWriteLeavesTheOldFileAndBackupWhole) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  CServerConfig::SetField(c.installDirectory, dir.path().c_str());
  const std::string cfg = dir.path() + "/server.cfg";
  const std::string old = dir.path() + "/server.cfg.old";
  const std::string previous(100, 'p'), previous_backup = "older backup\n";
  ASSERT_TRUE(WriteFile(cfg, previous));
  ASSERT_TRUE(WriteFile(old, previous_backup));
  ForkedChild::Options capture;
  capture.capture_stdout = true;
  // The limit is set inside a forked child, so it ends with the child. At 50 bytes it is below
  // both the 100-byte old file and the new text, so both the backup copy and the replacement fail
  // with EFBIG.
  ChildEnd end = RunForked(
      [&] {
        LimitFileSize(50);  // less than either file: the backup and the new file both fail
        return c.CreateServerConfig();
      },
      capture);
  const std::string& out = end.out;
  // The child must end normally and report status 0, the failure result of CreateServerConfig.
  ASSERT_EQ(0, end.signal);
  EXPECT_EQ(0, end.status);
  EXPECT_EQ(previous, ReadFile(cfg));
  EXPECT_EQ(previous_backup, ReadFile(old));
  EXPECT_EQ("Warning: Unable to copy old server.cfg to server.cfg.old!\n" + old +
                ": File too large\nUnable to write " + cfg + ": File too large\n",
            out);
  // Only server.cfg and server.cfg.old may remain; names starting with '.' are skipped, which
  // leaves out "." and "..".
  DIR* d = opendir(dir.path().c_str());
  int entries = 0;
  while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(2, entries);  // no temporary file left behind
}

// server.cfg or its backup planted as links to files elsewhere: the links are replaced, the
// files they point to never change.
TEST(ServerConfigTest, ALinkAtServerCfgIsReplacedNotWrittenThrough) {
  // server.cfg is a symbolic link to a 0644 file in the same directory. The first run must warn,
  // take no backup and leave a regular file with the new text at server.cfg.
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  CServerConfig::SetField(c.installDirectory, dir.path().c_str());
  CServerConfig::SetField(c.monitorPassword, "pw-in-clear");
  const std::string cfg = dir.path() + "/server.cfg";
  const std::string old = dir.path() + "/server.cfg.old";
  ASSERT_TRUE(WriteFile("victim", "precious\n"));
  ASSERT_TRUE(SetMode("victim", 0644));
  ASSERT_TRUE(MakeLink(dir.path() + "/victim", cfg));
  capture::CaptureStdout();
  ASSERT_EQ(1, c.CreateServerConfig());
  EXPECT_EQ("Warning: " + cfg + " is a symbolic link; it is replaced, not written through.\n",
            capture::GetCapturedStdout());
  EXPECT_EQ(c.ServerConfigText(), ReadFile(cfg));
  EXPECT_FALSE(FileExists(old));

  // The backup planted as a link: the second run replaces the link by the copy.
  ASSERT_TRUE(MakeLink(dir.path() + "/victim", old));
  // On the second run server.cfg is a regular file, so the backup is taken. It replaces the link
  // at server.cfg.old with a 0600 copy and prints nothing.
  capture::CaptureStdout();
  ASSERT_EQ(1, c.CreateServerConfig());
  EXPECT_EQ("", capture::GetCapturedStdout());
  EXPECT_EQ(c.ServerConfigText(), ReadFile(old));
  EXPECT_EQ(0600, FileMode(old));
  // The file both links pointed to keeps its contents and mode through both runs.
  EXPECT_EQ("precious\n", ReadFile("victim"));
  EXPECT_EQ(0644, FileMode("victim"));
}

// The encoder password is emptied to show the empty case, which prints nothing after its label,
// while the other two print the mask. The empty platform prints "Platform:  ".
TEST(ServerConfigTest, SummaryMasksThePasswords) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig c;
  FillEverything(&c);
  CServerConfig::SetField(c.encoderPassword, "");
  capture::CaptureStdout();
  c.PrintDefaults();
  std::string out = capture::GetCapturedStdout();
  EXPECT_EQ(
      "\n\nPlatform:  \nCustomer name: Acme Media \nInstallation directory: /opt/srv \n"
      "Connect Control List: 1.2.3.4,255.0.0.0,5.6.7.8,255.255.0.0 \n"
      "Monitor password: ******** \nLive Encoder password:  \n"
      "Live File Archive password: ******** \nOndra Server listening port: 8080 \n"
      "Ondra Server system error messages email address: ops@example.org \n"
      "Ondra Server system error messages email server: smtp.example.org \n"
      "Enable Smart Networking: Yes \nUser ID used to run the server: media \n"
      "Group ID used to run the server: staff \n",
      out);
  // The clear text of the monitor password never appears.
  EXPECT_EQ(std::string::npos, out.find("mon pw"));
}

}  // namespace
