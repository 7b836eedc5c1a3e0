// ossetup end to end: the installer runs under a pseudo-terminal in a temporary copy of the
// example package, installs into a temporary directory and uses a temporary HOME.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "process_util.h"
#include "profile.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "setup_e2e_support.h"

namespace {

// Path of the installer binary under test, built by joining the OS_BIN_DIR literal with the file
// name at compile time.
const char* const kSetup = OS_BIN_DIR "/ossetup";
// The example package is copied into pkg_ for every test, so tests that edit setup.ini or add
// archives never change this directory.
const char* const kPackage = OS_SOURCE_DIR "/examples/setup-package";

// One question: the text that ends its prompt and the answer typed (a line end is added).
// A step made by Wait only waits for its text.
struct Step {
  // Matched as it appears in the output, so trailing spaces and embedded line ends are part of the
  // text that Walk waits for.
  std::string prompt;
  std::string answer;
  // When false, Walk only waits for the prompt text and types nothing.
  bool send = true;
};

// Used for output that confirms an earlier answer, such as a summary line, where nothing has to be
// typed.
Step Wait(const std::string& text) { return {text, "", false}; }

// Each test gets its own scratch root holding a package copy, an installation directory and a home
// directory; TearDown removes all of it.
class SetupE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ossetup_e2e_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    root_ = tmpl;
    pkg_ = root_ + "/pkg";
    // Nothing is made at inst_ here; the installer creates it when the directory is accepted, and
    // tests that need it earlier make it themselves.
    inst_ = root_ + "/inst/srv";
    home_ = root_ + "/home";
    // Because pkg_ does not exist yet, cp -R creates it as a copy of the package directory itself
    // rather than nesting the package inside it.
    ASSERT_TRUE(RunTool({"cp", "-R", kPackage, pkg_}));
    // The installer writes .kelvo/preferences under this home, and FullInstallationAndASecondRun
    // checks that file.
    ASSERT_TRUE(MakeDir(home_, 0755));
  }
  void TearDown() override { RemoveTree(root_); }

  // Runs on a pseudo-terminal with pkg_ as the working directory, which is where the installer
  // finds setup.ini and the platform directories; every expected text uses plain \n line ends,
  // which relies on strip_cr.
  bool Start(ChildProcess* s) {
    ChildProcess::Options options;
    options.terminal = true;
    options.strip_cr = true;
    options.dir = pkg_;
    options.env = {"HOME=" + home_, "MORE=-e", "TERM=dumb"};
    return s->Start({kSetup}, options);
  }

  // Answers the questions in order. False (with a note of what was seen) when a prompt does
  // not come.
  static bool Walk(ChildProcess* s, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      // Stops at the first prompt that does not appear, so later steps never send answers to the
      // wrong question.
      if (!s->Expect(step.prompt)) {
        ADD_FAILURE() << "prompt not shown: \"" << step.prompt << "\"\nafter:\n" << s->Rest();
        return false;
      }
      // An empty answer sends only the line end, which takes the question's default.
      if (step.send) s->Send(step.answer + "\n");
    }
    return true;
  }

  // Waits for text; false with a note when it does not come.
  static bool See(ChildProcess* s, const std::string& text) {
    // Shares the failure note format with Walk, so a missing text also reports the output that
    // followed it.
    if (s->Expect(text)) return true;
    ADD_FAILURE() << "not shown: \"" << text << "\"\nafter:\n" << s->Rest();
    return false;
  }

  // Welcome, customer name and the accepted agreement, then the installation directory.
  std::vector<Step> Opening(const std::string& name = "Acme Media") const {
    // Five questions in order: Next on the welcome panel, the name, Next on the agreement text,
    // acceptance, and inst_ as the installation directory.
    return {{"Enter [N]ext to begin:", "n"},
            {"Customer name:", name},
            {"Read the agreement:", "n"},
            {"Your answer:", "n"},
            {"Directory: (Default: /usr/local/zqserver) ", inst_}};
  }

  // Confirms the quit on the current question and checks the exit status.
  static void QuitConfirmed(ChildProcess* s, const std::string& prompt) {
    // ASSERT inside this void helper returns only from the helper, so a failed walk still lets the
    // caller go on. Even a confirmed quit is expected to end with status 1.
    ASSERT_TRUE(Walk(s, {{prompt, "x"},
                         {"Are you sure you want to quit the Ondra Server installation? ", "y"}}));
    EXPECT_EQ(1, s->WaitExit());
  }

  // root_ is the mkdtemp directory; the other three paths lie under it and are derived in SetUp.
  std::string root_, pkg_, inst_, home_;
};

// server.cfg of the full installation below; @DIR@ is the installation directory.
const char* const kFullConfig =
    "# Please read the configuration section of the manual\n"
    "# before adding any new entries to this file.\n#\n\n"
    "# Monitor Password\nMonitorPassword mon-Secret1\n\n"
    "# Encoder Password\nEncoderPassword enc-Secret2\n\n"
    "# Livefile Archiver Password\nLiveFilePassword arc-Secret3\n\n"
    "# Log mode (1 is the new style)\nLoggingStyle 1\n\n"
    "# Stats mask (3 enables complete stats logging)\nStatsMask 3\n\n"
    "# Mail message user\nMailMessageUser ops@example.org\n\n"
    "# Mail host\nMailMessageSMTPHost smtp.example.org\n\n"
    "# Mail message limit\nMailMessageLimit 2\n\n"
    "# Mail message level\nMailMessageLevel INFO\n\n"
    "# Mail usage CC\n# MailUsageCC usage-reports@example.com\n\n"
    "# Mail usage threshold (percent of server capacity)\n# MailUsageThreshold 90\n\n"
    "# Mail usage summary period (hours)\n# MailUsagePeriod 24\n\n"
    "# User ID\nUser nobody\n\n"
    "# Group ID\nGroup nogroup\n\n"
    "PluginDirectory @DIR@/Plugins\n\n"
    "# Base path for URLs\nBasePath @DIR@/content\n\n"
    "# Filename (not just directory) to which log entries should be appended.\n"
    "LogPath @DIR@/logs/zqaccess.log\n\n"
    "# Filename to which error log entries should be appended.\n"
    "ErrorLogPath @DIR@/logs/zqerror.log\n\n"
    "# Filename holding zqserver process ID\nPidPath @DIR@/logs/zqserver.pid\n\n"
    "# 7070 is the standard port number.\nXebPort 8554\n\n"
    "# Uncomment the following parameter to enable Smart Networking on port 80.\n"
    "# HTTPPort 80\n\n"
    "# Attempt to bind to the following IP Addresses.\nIPBindingList [127.0.0.1]\n\n"
    "# Only accept connections from players at the following IP Addresses.\n"
    "ConnectControlList [{10.0.0.0,255.0.0.0},{192.168.0.0,255.255.0.0}]\n\n"
    "# Set maximum number of simultaneous System Manager connections\n"
    "MonitorConnections 2\n\n"
    "# Set timeout for idle connections\nTimeout 180\n\n\n";

// The first run answers every question and checks the output, the installed tree, file modes and
// the exact server.cfg. A second run over the same directory must back up the first server.cfg and
// write a new one.
TEST_F(SetupE2E, FullInstallationAndASecondRun) {
  {
    ChildProcess s;
    ASSERT_TRUE(Start(&s));
    // The steps are the shared opening followed by the answers to every later question, in the
    // order the installer asks them.
    std::vector<Step> steps = Opening();
    std::vector<Step> rest = {
        {"Addresses: (Default: <none>) ", "127.0.0.1"},
        {"Address,mask pairs: (Default: <none>) ", "10.0.0.0,255.0.0.0,192.168.0.0,255.255.0.0"},
        {"Enter [N]ext to continue:", "n"},
        {"Monitor password: (Default: <none>) ", "mon-Secret1"},
        Wait("Monitor password set."),
        {"Encoder password: (Default: <none>) ", "enc-Secret2"},
        {"Archive password: (Default: <none>) ", "arc-Secret3"},
        {"Port: (Default: 7070) ", "8554"},
        {"E-mail address: (Default: <none>) ", "ops@example.org"},
        {"Mail server: (Default: <none>) ", "smtp.example.org"},
        {"[N]o: (Default: Yes) ", "n"},
        {"User ID: (Default: <none>) ", "nobody"},
        {"Group ID: (Default: <none>) ", "nogroup"},
        {"Enter [N]ext to begin copying files: ", "n"},
        Wait("...creating configuration files..."),
        {"passwords.\nEnter [N]ext to continue: ", "n"},
        {"you chose.\nEnter [N]ext to continue: ", "n"},
        {"Enter [N]ext to leave setup:", "n"},
    };
    // The remaining answers are appended after the five opening steps, in the order the installer
    // asks them.
    steps.insert(steps.end(), rest.begin(), rest.end());
    ASSERT_TRUE(Walk(&s, steps));
    // Interactive runs in these tests end with status 1, even after a complete installation.
    EXPECT_EQ(1, s.WaitExit());
    const std::string& out = s.Out();
    // Confirmation lines echo ordinary answers back, unlike the passwords checked below.
    EXPECT_NE(std::string::npos, out.find("Port set to: 8554\n"));
    EXPECT_NE(std::string::npos, out.find("Email Address set to: ops@example.org\n"));
    EXPECT_NE(std::string::npos, out.find("User ID set to: nobody\n"));
    // Password answers are typed with echo off, so none of the three may appear anywhere in the
    // captured output.
    for (const char* secret : {"mon-Secret1", "enc-Secret2", "arc-Secret3"})
      EXPECT_EQ(std::string::npos, out.find(secret)) << secret;
  }
  // Each directory of the installed tree must exist; a failure names the missing one.
  for (const char* d :
       {"bin", "Plugins", "logs", "content", "content/Admin", "content/Admin/JavaMonitor", "docs"})
    EXPECT_TRUE(FileExists(inst_ + "/" + d)) << d;
  // Without the CommerceCfg setting that CommerceAndAdInsertion adds to setup.ini, no commerce
  // directory is made.
  EXPECT_FALSE(FileExists(inst_ + "/commerce"));
  // Pairs a file of the package's linux directory with the path where it is installed.
  struct Copy {
    const char* source;
    std::string destination;
  } copies[] = {
      {"osstart", inst_ + "/bin/osstart"},
      {"README.txt", inst_ + "/docs/README.txt"},
      {"index.html", inst_ + "/content/index.html"},
      {"admin.html", inst_ + "/content/Admin/admin.html"},
      {"monitor.txt", inst_ + "/content/Admin/JavaMonitor/monitor.txt"},
      {"preferences", home_ + "/.kelvo/preferences"},
  };
  for (const Copy& c : copies) {
    // Contents must equal the package's copy, and every installed file, the docs and preferences
    // included, gets mode 0755.
    EXPECT_EQ(ReadFile(pkg_ + "/linux/" + c.source), ReadFile(c.destination)) << c.destination;
    EXPECT_EQ(0755, FileMode(c.destination)) << c.destination;
  }
  const std::string cfg = inst_ + "/server.cfg";
  const std::string first = ReadFile(cfg);
  // The whole file must match exactly. Replace resumes searching after the inserted text, so an
  // installation path containing @DIR@ would not be replaced again.
  EXPECT_EQ(Replace(kFullConfig, "@DIR@", inst_), first);
  // server.cfg holds the three passwords, so only its owner may read it.
  EXPECT_EQ(0600, FileMode(cfg));
  // A first installation has nothing to back up.
  EXPECT_FALSE(FileExists(cfg + ".old"));

  // Second run: finish from the address question; server.cfg is backed up and rewritten.
  ChildProcess s;
  // The second run uses a new ChildProcess on the same scratch tree, so the first installation is
  // still in place.
  ASSERT_TRUE(Start(&s));
  std::vector<Step> steps = Opening();
  // F at the address question finishes, so the summary follows and later questions keep their
  // defaults.
  steps.push_back({"Addresses: (Default: <none>) ", "F"});
  // Waits for the summary's installation directory line, which shows the same directory as the
  // first run.
  steps.push_back(Wait("Installation directory: " + inst_ + " \n"));
  steps.push_back({"Enter [N]ext to begin copying files: ", "n"});
  // Here f is not a finish: the installer says the files are already installed and asks again, now
  // showing f as the default.
  steps.push_back({"passwords.\nEnter [N]ext to continue: ", "f"});
  steps.push_back(Wait("The files are already installed - type N to continue."));
  steps.push_back({" (Default: f) \nEnter [N]ext to continue: ", "n"});
  steps.push_back({"you chose.\nEnter [N]ext to continue: ", "n"});
  steps.push_back({"Enter [N]ext to leave setup:", "x"});
  ASSERT_TRUE(Walk(&s, steps));
  // Like the first run, this run is expected to end with status 1.
  EXPECT_EQ(1, s.WaitExit());
  EXPECT_EQ(std::string::npos, s.Out().find("Are you sure"));
  // The backup holds exactly the first run's configuration and keeps its 0600 mode.
  EXPECT_EQ(first, ReadFile(cfg + ".old"));
  EXPECT_EQ(0600, FileMode(cfg + ".old"));
  // The second run finished before the port question, so the default 7070 replaces the 8554 typed
  // earlier.
  EXPECT_NE(std::string::npos, ReadFile(cfg).find("\nXebPort 7070\n"));
  EXPECT_EQ(0600, FileMode(cfg));
}

// A root run over an installation directory with planted links: links at files are replaced,
// a link where a directory belongs stops the run, and nothing outside ever changes.
TEST_F(SetupE2E, PlantedLinksChangeNothingOutside) {
  // Mode 0700 is checked again at the end, so any change made through a link to this directory
  // would show up.
  const std::string outside = root_ + "/outside";
  ASSERT_TRUE(MakeDir(outside, 0700));
  ASSERT_TRUE(WriteFile(outside + "/program", "outside program\n"));
  ASSERT_TRUE(WriteFile(outside + "/config", "outside config\n"));
  ASSERT_TRUE(RunTool({"mkdir", "-p", inst_ + "/bin"}));
  // The link sits where an installed program belongs and points at a file outside the
  // installation.
  ASSERT_TRUE(MakeLink(outside + "/program", inst_ + "/bin/osstart"));
  // The link sits where server.cfg belongs and points at a file outside the installation.
  ASSERT_TRUE(MakeLink(outside + "/config", inst_ + "/server.cfg"));
  // ASSERT inside the lambda returns only from the lambda, and the caller then goes on with its
  // next check.
  auto install = [&](ChildProcess* s) {
    ASSERT_TRUE(Start(s));
    std::vector<Step> steps = Opening();
    steps.push_back({"Addresses: (Default: <none>) ", "F"});
    steps.push_back({"Enter [N]ext to begin copying files: ", "n"});
    ASSERT_TRUE(Walk(s, steps));
  };
  {
    ChildProcess s;
    install(&s);
    // Every installed file is synced to disk: allow for a slow disk.
    ASSERT_TRUE(s.Expect("...creating configuration files...", 30000)) << s.Rest();
    // The configuration is written before this panel, so quitting here still leaves a server.cfg
    // to check.
    QuitConfirmed(&s, "passwords.\nEnter [N]ext to continue: ");
    EXPECT_NE(std::string::npos, s.Out().find(" is a symbolic link; it is replaced"));
  }
  EXPECT_EQ(ReadFile(pkg_ + "/linux/osstart"), ReadFile(inst_ + "/bin/osstart"));
  // The link at server.cfg was replaced too: a real configuration file with mode 0600 now sits
  // there.
  EXPECT_NE(std::string::npos, ReadFile(inst_ + "/server.cfg").find("MonitorPassword"));
  EXPECT_EQ(0600, FileMode(inst_ + "/server.cfg"));

  // A link where a directory of the tree belongs ends the run before anything is copied.
  ASSERT_EQ(0, std::rename((inst_ + "/Plugins").c_str(), (root_ + "/old-plugins").c_str()));
  // The link sits where the Plugins directory belongs and points at the outside directory.
  ASSERT_TRUE(MakeLink(outside, inst_ + "/Plugins"));
  ChildProcess s;
  install(&s);
  // The run must name the linked directory and stop; no quit question is needed.
  ASSERT_TRUE(See(&s, "Unable to use " + inst_ + "/Plugins: it is a symbolic link.\n"));
  EXPECT_EQ(1, s.WaitExit());
  // Neither run wrote through any link: the outside files keep their contents, the directory its
  // mode, and no installed file appeared inside it.
  EXPECT_EQ("outside program\n", ReadFile(outside + "/program"));
  EXPECT_EQ("outside config\n", ReadFile(outside + "/config"));
  EXPECT_EQ(0700, FileMode(outside));
  EXPECT_FALSE(FileExists(outside + "/osstart"));
}

// Turns on commerce and ad insertion in setup.ini and adds a commerce archive of the test's own
// making, then checks the extraction and the extra configuration entries.
TEST_F(SetupE2E, CommerceAndAdInsertion) {
  // A commerce archive of our own, listed among the files, and the package's own password.
  const std::string work = root_ + "/work";
  ASSERT_TRUE(MakeDir(work, 0755));
  ASSERT_TRUE(WriteFile(work + "/dbdata.txt", "customer records\n"));
  // The archive is made from inside work, so its only entry is dbdata.txt with no leading path.
  ASSERT_TRUE(RunTool({"tar", "-C", work, "-cf", pkg_ + "/linux/shop.tar", "dbdata.txt"}));
  // gzip replaces shop.tar with shop.tar.gz, the name listed as File_7, while CommercePackage
  // keeps the name without .gz.
  ASSERT_TRUE(RunTool({"gzip", pkg_ + "/linux/shop.tar"}));
  const std::string ini = pkg_ + "/setup.ini";
  // Each write is asserted to return 1.
  ASSERT_EQ(1, INI_WritePrivateProfileString("Main", "CommerceCfg", "1", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Main", "AdInsertionCfg", "1", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Main", "CommercePackage", "shop.tar", ini.c_str()));
  ASSERT_EQ(1,
            INI_WritePrivateProfileString("Main", "DefaultPassword", "pkg-Default9", ini.c_str()));
  // Count becomes 7 so that the File_7 entry written next is one of the listed files.
  ASSERT_EQ(1, INI_WritePrivateProfileString("Files", "Count", "7", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Files", "File_7", "shop.tar.gz", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Files", "File_7_SubDir", "commerce", ini.c_str()));

  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  std::vector<Step> steps = Opening("Northwind");
  steps.push_back({"Addresses: (Default: <none>) ", "n"});
  steps.push_back({"Address,mask pairs: (Default: <none>) ", "n"});
  steps.push_back({"Enter [N]ext to continue:", "n"});
  // With a package password the default is shown masked, and n keeps it.
  steps.push_back({"Monitor password: (Default: ********) ", "n"});
  // F at the encoder password finishes; the summary then shows the monitor password masked as
  // well.
  steps.push_back({"Encoder password: (Default: ********) ", "F"});
  steps.push_back(Wait("Monitor password: ******** \n"));
  steps.push_back({"Enter [N]ext to begin copying files: ", "n"});
  steps.push_back({"passwords.\nEnter [N]ext to continue: ", "n"});
  steps.push_back({"you chose.\nEnter [N]ext to continue: ", "n"});
  steps.push_back({"Enter [N]ext to leave setup:", "n"});
  ASSERT_TRUE(Walk(&s, steps));
  EXPECT_EQ(1, s.WaitExit());
  const std::string& out = s.Out();
  EXPECT_NE(std::string::npos, out.find("...extracting commerce components...\n"));
  EXPECT_EQ(std::string::npos, out.find("Unable to automatically extract"));
  // The package password must never appear in the output, just as typed passwords must not.
  EXPECT_EQ(std::string::npos, out.find("pkg-Default9"));
  EXPECT_TRUE(FileExists(inst_ + "/content/secure"));
  EXPECT_EQ("customer records\n", ReadFile(inst_ + "/commerce/dbdata.txt"));
  std::string cfg = ReadFile(inst_ + "/server.cfg");
  // Both unanswered passwords take the package default.
  EXPECT_NE(std::string::npos, cfg.find("\nMonitorPassword pkg-Default9\n"));
  EXPECT_NE(std::string::npos, cfg.find("\nLiveFilePassword pkg-Default9\n"));
  // The database path is the extracted file's path without its .txt suffix.
  EXPECT_NE(std::string::npos, cfg.find("\nAuthDBName " + inst_ + "/commerce/dbdata\n"));
  // The customer name becomes the realm, followed by a blank line and the ### separator.
  EXPECT_NE(std::string::npos, cfg.find("\nRealm Northwind\n\n\n###\n"));
  EXPECT_NE(std::string::npos, cfg.find("\n# AdPlugin  " + inst_ + "/bin/adlist.so.5.0\n\n"));
  // The AdDefaultCfg line and one blank line must end the file. For a 1000-byte file the match
  // starts at 982, and 982 plus the 16 characters of the line without its line ends gives 998,
  // which is 1000 minus 2.
  EXPECT_EQ(cfg.size() - 2, cfg.find("# AdDefaultCfg 1\n\n") + strlen("# AdDefaultCfg 1"));
}

TEST_F(SetupE2E, NavigationRules) {
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  // Help on the welcome panel, then the panel again; F before the agreement does nothing.
  ASSERT_TRUE(Walk(&s, {{"Enter [N]ext to begin:", "h"}}));
  ASSERT_TRUE(See(&s, "Setup asks a few questions"));
  ASSERT_TRUE(
      See(&s,
          "\nAnswer N for the next question, P for the previous one, F to finish, X to exit.\n"
          "Press <Enter> to see the question again.\n"));
  // f on the welcome panel does nothing; the same prompt comes again.
  ASSERT_TRUE(Walk(&s, {{"Enter [N]ext to begin:", "f"},
                        {"Enter [N]ext to begin:", "n"},
                        {"Customer name:", "p"},  // back to the welcome
                        {"Enter [N]ext to begin:", "n"},
                        {"Customer name:", "f"},       // a name, not finish
                        {"Read the agreement:", "p"},  // back to the name
                        {"Customer name:", "n"},       // a name again
                        {"Read the agreement:", "n"},
                        {"Your answer:", "n"},
                        {"Directory: (Default: /usr/local/zqserver) ", "relative/dir"}}));
  // A relative path is refused, and the directory question is asked again.
  ASSERT_TRUE(See(&s, "Please enter an absolute directory"));
  // n answers keep each default; the empty e-mail answer leaves no mail address.
  ASSERT_TRUE(Walk(&s, {{"Directory: (Default: /usr/local/zqserver) ", inst_},
                        {"Addresses: (Default: <none>) ", "n"},
                        {"Address,mask pairs: (Default: <none>) ", "n"},
                        {"Enter [N]ext to continue:", "n"},
                        {"Monitor password: (Default: <none>) ", "n"},
                        {"Encoder password: (Default: <none>) ", "n"},
                        {"Archive password: (Default: <none>) ", "n"},
                        {"Port: (Default: 7070) ", "n"},
                        {"E-mail address: (Default: <none>) ", ""}}));
  // No address: the mail server is skipped, and P on the next panel comes back.
  ASSERT_TRUE(See(&s, "[N]o: (Default: Yes) "));
  // Checks the whole output so far, which is everything up to the Smart Networking question.
  EXPECT_EQ(std::string::npos, s.Out().find("Mail server:"));
  // The empty prompt matches at once, so p is sent straight to the Smart Networking question that
  // is already shown.
  ASSERT_TRUE(Walk(&s, {{"", "p"},
                        {"E-mail address: (Default: <none>) ", "a@b.c"},
                        {"Mail server: (Default: <none>) ", "p"},
                        {"E-mail address: (Default: a@b.c) ", "n"},
                        {"Mail server: (Default: <none>) ", "n"},
                        {"[N]o: (Default: Yes) ", "n"},
                        {"User ID: (Default: <none>) ", "p"},  // back over the notice
                        {"[N]o: (Default: No) ", "n"},
                        {"User ID: (Default: <none>) ", "x"},
                        {"Are you sure you want to quit the Ondra Server installation? ", "no"},
                        {"User ID: (Default: <none>) ", "F"}}));
  // The summary shows n as the name: on the name question both f and n are taken as names, and the
  // later n replaced the earlier f.
  ASSERT_TRUE(See(&s, "Platform: linux \nCustomer name: n \n"));
  // Smart Networking was answered No, so no warning about another program on port 80 may appear.
  EXPECT_EQ(std::string::npos, s.Out().find("Another program already accepts"));
  // Quitting before the copy confirms that nothing beyond the installation directory itself has
  // been made.
  QuitConfirmed(&s, "Enter [N]ext to begin copying files: ");
  EXPECT_TRUE(FileExists(inst_));  // made when the directory was accepted
  EXPECT_FALSE(FileExists(inst_ + "/server.cfg"));
  EXPECT_FALSE(FileExists(inst_ + "/bin"));
}

TEST_F(SetupE2E, EndOfInputEndsTheRun) {
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  ASSERT_TRUE(Walk(&s, {{"Enter [N]ext to begin:", "n"}}));
  ASSERT_TRUE(See(&s, "Customer name:"));
  // Ctrl-D is the terminal's end-of-file character; the installer must end instead of waiting for
  // another answer.
  s.Send("\x04");  // end of input on the terminal
  EXPECT_EQ(1, s.WaitExit());
}

// --help, --version and a wrong option answer before the installer starts anything: no
// screen clearing, no look for the package's files (setup.ini is away, which would end a
// run with "no installation package"). The same run without an option and with the
// package whole shows that the stand-in for clear would have been seen.
TEST_F(SetupE2E, OptionsAnswerBeforeAnythingStarts) {
  // A fake clear in bin appends its arguments to marker, and PATH lists bin first, so any start of
  // clear leaves the marker file behind.
  const std::string bin = root_ + "/bin", marker = root_ + "/cleared";
  ASSERT_TRUE(MakeDir(bin, 0755));
  ASSERT_TRUE(WriteFile(bin + "/clear", "#!/bin/sh\necho \"$*\" >> '" + marker + "'\n"));
  ASSERT_TRUE(SetMode(bin + "/clear", 0755));
  const std::string ini = pkg_ + "/setup.ini", away = pkg_ + "/setup.ini.away";
  ASSERT_EQ(0, std::rename(ini.c_str(), away.c_str()));
  // For each option: the expected exit status and a text that must appear in stdout or stderr.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* shown;
  } cases[] = {{{"--help"}, 0, "Usage: ossetup"},
               {{"--version"}, 0, "ossetup (OndraServer tools)"},
               {{"--frobnicate"}, 1, "unknown option '--frobnicate'"}};
  // No terminal for these runs: only the exit status and the output matter.
  ChildProcess::Options options;
  options.dir = pkg_;
  options.env = {"HOME=" + home_, "PATH=" + bin + ":/usr/bin:/bin"};
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kSetup};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess p;
    ASSERT_TRUE(p.Start(argv, options));
    // Options end with 0 for --help and --version and with 1 for an unknown option.
    EXPECT_EQ(c.status, p.WaitExit()) << c.args[0];
    EXPECT_NE(std::string::npos, (p.Out() + p.Err()).find(c.shown)) << c.args[0];
    EXPECT_EQ(std::string::npos, p.Err().find("no installation package")) << c.args[0];
  }
  // None of the three option runs may have cleared the screen.
  EXPECT_FALSE(FileExists(marker)) << "clear was started";
  ASSERT_EQ(0, std::rename(away.c_str(), ini.c_str()));
  ChildProcess run;
  // Input comes from null so this run cannot wait for answers. Its exit status is not checked; the
  // test only needs it to reach the screen clearing.
  options.input = ChildProcess::INPUT_NULL;
  ASSERT_TRUE(run.Start({kSetup}, options));
  run.WaitExit();
  // Shows that the marker test can see a clear run, so the earlier absence means something.
  EXPECT_TRUE(FileExists(marker)) << "the stand-in for clear was not used";
}

TEST_F(SetupE2E, InterruptedPasswordQuestionRestoresTheEcho) {
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  std::vector<Step> steps = Opening();
  steps.push_back({"Addresses: (Default: <none>) ", "n"});
  steps.push_back({"Address,mask pairs: (Default: <none>) ", "n"});
  steps.push_back({"Enter [N]ext to continue:", "n"});
  steps.push_back(Wait("Monitor password: (Default: <none>) "));
  ASSERT_TRUE(Walk(&s, steps));
  // Echo is off while the password is typed.
  EXPECT_EQ(0, s.TerminalEcho());  // the password is not shown while typed
  // Ctrl-C is the terminal's interrupt character; it arrives after three characters of the
  // password.
  s.Send("sec\x03");               // interrupted in the middle of the password
  EXPECT_EQ(-1, s.WaitExit());     // ended by the signal itself
  // Echo is back on after the signal ended the installer.
  EXPECT_EQ(1, s.TerminalEcho());
}

TEST_F(SetupE2E, AnswersAreCutAt80Characters) {
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  // Exactly 80 characters, the most an answer keeps.
  const std::string name(80, 'A');
  // The 20 characters beyond the 80th answer the agreement panel: two or more mean next.
  ASSERT_TRUE(Walk(&s, {{"Enter [N]ext to begin:", "n"},
                        {"Customer name:", name + std::string(20, 'B')},
                        {"Your answer:", "n"},
                        {"Directory: (Default: /usr/local/zqserver) ", inst_},
                        {"Addresses: (Default: <none>) ", "f"}}));
  // The summary shows the name cut to its first 80 characters.
  ASSERT_TRUE(See(&s, "Customer name: " + name + " \n"));
  QuitConfirmed(&s, "Enter [N]ext to begin copying files: ");
  EXPECT_NE(std::string::npos,
            s.Out().find("Your answer was cut after 80 characters; the rest is read as the "
                         "next answer."));
}

// Each address list is checked when entered: a wrong one brings a note and the same question
// again.
TEST_F(SetupE2E, ValidatesTheAddressLists) {
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  std::vector<Step> steps = Opening();
  // A doubled dot makes the list invalid.
  steps.push_back({"Addresses: (Default: <none>) ", "1..2.3.4"});
  ASSERT_TRUE(Walk(&s, steps));
  ASSERT_TRUE(See(&s, "That is not a list of IP addresses."));
  ASSERT_TRUE(Walk(&s, {{"Addresses: (Default: <none>) ", "1.2.3.4,5.6.7.8,9.10.11.12"},
                        {"Address,mask pairs: (Default: <none>) ", "1.2.3.4"}}));
  ASSERT_TRUE(See(&s, "That is not a list of address,mask pairs."));
  // After going back, the address question clears with an empty answer, while the pair question
  // keeps its value with n.
  ASSERT_TRUE(Walk(&s, {{"Address,mask pairs: (Default: <none>) ", "1.2.3.4,255.255.255.0"},
                        {"Enter [N]ext to continue:", "p"},
                        {"Address,mask pairs: (Default: 1.2.3.4,255.255.255.0) ", "p"},
                        {"Addresses: (Default: 1.2.3.4,5.6.7.8,9.10.11.12) ", ""},  // clears it
                        {"Address,mask pairs: (Default: 1.2.3.4,255.255.255.0) ", "n"},  // keeps it
                        {"Enter [N]ext to continue:", "f"},
                        Wait("Connect Control List: 1.2.3.4,255.255.255.0 \n"),
                        {"Enter [N]ext to begin copying files: ", "n"},
                        {"passwords.\nEnter [N]ext to continue: ", "n"},
                        {"you chose.\nEnter [N]ext to continue: ", "n"},
                        {"Enter [N]ext to leave setup:", "n"}}));
  EXPECT_EQ(1, s.WaitExit());
  std::string cfg = ReadFile(inst_ + "/server.cfg");
  // With no binding addresses, the entry stays commented out with its placeholder.
  EXPECT_NE(std::string::npos, cfg.find("\n# IPBindingList [ Insert.IP.Address.Here ]\n"));
  EXPECT_NE(std::string::npos, cfg.find("\nConnectControlList [{1.2.3.4,255.255.255.0}]\n"));
}

// Flavour_1 names a platform with no directory in the package.
TEST_F(SetupE2E, PlatformPanelWithoutAPlatform) {
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavour_1", "solaris",
                                             (pkg_ + "/setup.ini").c_str()));
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  // With no usable platform the run ends before the welcome panel.
  ASSERT_TRUE(See(&s, "holds no platform directory"));
  EXPECT_EQ(1, s.WaitExit());
  EXPECT_EQ(std::string::npos, s.Out().find("Welcome"));
}

// Of the three platforms listed, only linux has a directory in the package.
TEST_F(SetupE2E, PlatformPanelWithOnePlatformOfThree) {
  const std::string ini = pkg_ + "/setup.ini";
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavours", "3", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavour_1", "aix", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavour_2", "linux", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavour_3", "hpux", ini.c_str()));
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  // With a single usable platform, no choice panel is shown.
  ASSERT_TRUE(See(&s, "Looking for the platforms of this installation package..."));
  ASSERT_TRUE(See(&s, "Enter [N]ext to begin:"));
  EXPECT_EQ(std::string::npos, s.Out().find("Please enter the number"));
  std::vector<Step> steps = Opening();
  // The welcome prompt was already consumed by See, so its step is dropped and its answer is sent
  // directly.
  steps.erase(steps.begin());
  s.Send("n\n");
  steps.push_back({"Addresses: (Default: <none>) ", "f"});
  ASSERT_TRUE(Walk(&s, steps));
  ASSERT_TRUE(See(&s, "Platform: linux \n"));
  QuitConfirmed(&s, "Enter [N]ext to begin copying files: ");
}

// Flavour_1 is left as the package has it; aix has no directory and is left out of the list, while
// bsd gets a copy of the linux directory.
TEST_F(SetupE2E, PlatformPanelWithAChoice) {
  const std::string ini = pkg_ + "/setup.ini";
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavours", "3", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavour_2", "aix", ini.c_str()));
  ASSERT_EQ(1, INI_WritePrivateProfileString("Platforms", "Flavour_3", "bsd", ini.c_str()));
  ASSERT_TRUE(RunTool({"cp", "-R", pkg_ + "/linux", pkg_ + "/bsd"}));
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  ASSERT_TRUE(See(&s,
                  "\nOndra Server 5.0 Setup\n=====================\n\n1. linux\n2. bsd\n\n"
                  "Please enter the number corresponding to the platform you would\n"
                  "like to setup and press <Enter>: "));
  // Only two platforms are numbered, so 3 is out of range.
  s.Send("3\n");  // out of range: the panel again
  ASSERT_TRUE(See(&s, "like to setup and press <Enter>: "));
  s.Send("x\n");  // not a number
  ASSERT_TRUE(See(&s, "like to setup and press <Enter>: "));
  // 2 picks bsd, as the summary shows later.
  s.Send("2\n");
  std::vector<Step> steps = Opening();
  steps.push_back({"Addresses: (Default: <none>) ", "f"});
  ASSERT_TRUE(Walk(&s, steps));
  ASSERT_TRUE(See(&s, "Platform: bsd \n"));
  QuitConfirmed(&s, "Enter [N]ext to begin copying files: ");
}

// Port 80 of the address the host name resolves to: listening (or only bound, which refuses
// connections). Waits up to 10 s for the port while another test holds it; -1 when it stays
// taken.
int HoldPort80(bool listening) {
  // With no address for the host name there is nothing to bind, and the caller skips its test.
  std::string address = HostNameAddress();
  if (address.empty()) return -1;
  // 100 attempts 100 ms apart give the 10 seconds.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // No SO_REUSEADDR: a second test holding the port must wait for this one.
    bool in_use = false;
    // in_use tells a port held by someone else, worth waiting for, from any other bind failure,
    // which ends at once.
    int s = BindTcpPort(address, 80, listening, &in_use);
    if (s >= 0) return s;
    if (!in_use) return -1;
    SleepMs(100);
  }
  return -1;
}

// The answers up to the Smart Networking question (no mail address).
std::vector<Step> ToSmartNetworking(std::vector<Step> steps) {
  // Every answer keeps its default, and the empty e-mail answer skips the mail server question.
  std::vector<Step> rest = {{"Addresses: (Default: <none>) ", "n"},
                            {"Address,mask pairs: (Default: <none>) ", "n"},
                            {"Enter [N]ext to continue:", "n"},
                            {"Monitor password: (Default: <none>) ", "n"},
                            {"Encoder password: (Default: <none>) ", "n"},
                            {"Archive password: (Default: <none>) ", "n"},
                            {"Port: (Default: 7070) ", "n"},
                            {"E-mail address: (Default: <none>) ", ""}};
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

TEST_F(SetupE2E, SmartNetworkingWithAListenerOnPort80) {
  // A listener on port 80 makes the installer warn and turn the yes into No.
  int listener = HoldPort80(true);
  if (listener < 0) GTEST_SKIP() << "port 80 of the local host is taken by another program";
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  std::vector<Step> steps = ToSmartNetworking(Opening());
  steps.push_back({"[N]o: (Default: Yes) ", "yes"});
  steps.push_back({"\n Enter [N]ext to continue: ", "n"});
  steps.push_back({"User ID: (Default: <none>) ", "f"});
  // The walk's result is kept so the port is closed before ASSERT can leave the test.
  bool walked = Walk(&s, steps);
  CloseFd(listener);
  ASSERT_TRUE(walked);
  ASSERT_TRUE(See(&s, "Enable Smart Networking: No \n"));
  QuitConfirmed(&s, "Enter [N]ext to begin copying files: ");
}

TEST_F(SetupE2E, SmartNetworkingWithPort80Free) {
  // Nothing accepts connections on the port, so the installer finds it free.
  int bound = HoldPort80(false);  // bound without listening: connections are refused
  if (bound < 0) GTEST_SKIP() << "port 80 of the local host is taken by another program";
  ChildProcess s;
  ASSERT_TRUE(Start(&s));
  std::vector<Step> steps = ToSmartNetworking(Opening());
  // F here is not a finish request but a yes; an unknown answer is refused.
  steps.push_back({"[N]o: (Default: Yes) ", "f"});
  // Going back brings the Smart Networking question again, to try an unknown answer.
  steps.push_back({"User ID: (Default: <none>) ", "p"});
  steps.push_back({"[N]o: (Default: Yes) ", "q"});
  steps.push_back(Wait("Please answer Y or N."));
  // The empty answer takes the default Yes.
  steps.push_back({"[N]o: (Default: Yes) ", ""});
  steps.push_back({"User ID: (Default: <none>) ", "f"});
  bool walked = Walk(&s, steps);
  CloseFd(bound);
  ASSERT_TRUE(walked);
  // A free port must not bring the warning.
  EXPECT_EQ(std::string::npos, s.Out().find("Another program already accepts"));
  ASSERT_TRUE(See(&s, "Enable Smart Networking: Yes \n"));
  QuitConfirmed(&s, "Enter [N]ext to begin copying files: ");
}

}  // namespace
