// ossetup unattended: installations from an answers file (--answers, --dry-run), answers
// recorded by the dialogue (--record), and a fleet installed at once. Each test works in a
// temporary copy of the example package, installs below a temporary directory and uses a
// temporary HOME.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "setup_e2e_support.h"

namespace {

// String literals joined with the build's macros, so both paths are fixed when the test is
// compiled.
const char* const kSetup = OS_BIN_DIR "/ossetup";
const char* const kPackage = OS_SOURCE_DIR "/examples/setup-package";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  // Searching again from at + 1 counts overlapping occurrences: "aaa" holds "aa" twice.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SetupAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test when the scratch directory has no path, before any path is built from it.
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    pkg_ = root_ + "/pkg";
    inst_ = root_ + "/inst/srv";
    home_ = root_ + "/home";
    bin_ = root_ + "/bin";
    // Tests change the package (one removes monitor.txt), so each works on its own copy.
    ASSERT_TRUE(RunTool({"cp", "-R", kPackage, pkg_}));
    ASSERT_TRUE(RunTool({"mkdir", home_, bin_}));
    // A stand-in for clear that leaves a mark: an unattended run never clears the screen.
    ASSERT_TRUE(WriteFile(bin_ + "/clear", "#!/bin/sh\necho cleared >> '" + root_ + "/cleared'\n"));
    // bin_ comes first in the PATH that Options gives, so ossetup finds this script before the
    // system's clear. The cleared file exists only if the script ran.
    ASSERT_TRUE(RunTool({"chmod", "755", bin_ + "/clear"}));
  }

  // The answers of a complete installation into dir.
  static std::string Answers(const std::string& dir) {
    return "# a test installation\n"
           "platform = linux\n"
           "customer_name = Acme Media\n"
           "accept_license = yes\n"
           "install_dir = " +
           dir +
           "\n"
           "ip_binding_list = 127.0.0.1\n"
           "connect_control_list=10.0.0.0,255.0.0.0,192.168.0.0,255.255.0.0\n"
           "monitor_password = mon-Secret1\n"
           "encoder_password = enc-Secret2\n"
           "archive_password = arc-Secret3\n"
           "port = 8554\n"
           "\n"
           "mail_address = ops@example.org\n"
           "mail_server = smtp.example.org\n"
           "smart_networking = no\n"
           "user_id = nobody\n"
           "group_id = nogroup\n";
  }

  // Writes an answers file readable by its owner only; returns its path.
  std::string WriteAnswers(const std::string& name, const std::string& text) const {
    // Made 0600 because ossetup refuses a readable file that holds passwords. Writing to the same
    // name again replaces the earlier file.
    std::string path = root_ + "/" + name;
    EXPECT_TRUE(WriteFile(path, text));
    EXPECT_TRUE(RunTool({"chmod", "600", path}));
    return path;
  }

  ChildProcess::Options Options() const {
    ChildProcess::Options options;
    // Standard input is the null device, so a run that asked a question would read end of file
    // instead of waiting.
    options.input = ChildProcess::INPUT_NULL;
    options.dir = pkg_;
    // The environment is only these two variables. HOME is the scratch home, where the per-user
    // directory is made.
    options.env = {"HOME=" + home_, "PATH=" + bin_ + ":/usr/bin:/bin"};
    return options;
  }

  // Runs ossetup with args to its end: the exit status, and its output in *out and *err.
  int Run(const std::vector<std::string>& args, std::string* out, std::string* err) const {
    std::vector<std::string> argv = {kSetup};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess p;
    // -2 cannot be an exit status, so it marks a failed start. The output is collected even when
    // WaitExit gives up.
    if (!p.Start(argv, Options())) return -2;
    int status = p.WaitExit(30000);
    *out = p.Out();
    *err = p.Err();
    return status;
  }

  ScratchDir scratch_;
  std::string root_, pkg_, inst_, home_, bin_;
};

// Every bad answers file stops the run with its line and reason and status 2, and nothing is
// written: no directory, no per-user directory, no server.cfg.
TEST_F(SetupAnswers, BadAnswersFilesAreRefusedBeforeAnythingIsWritten) {
  const std::string good = Answers(inst_);
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "ossetup: <file>"
    bool private_file = true;
  } cases[] = {
      {"bad port", Replace(good, "port = 8554", "port = 70000"),
       ":11: port: not a port number (1 to 65535)"},
      {"port of letters", Replace(good, "port = 8554", "port = abc"),
       ":11: port: not a port number (1 to 65535)"},
      {"relative directory", Replace(good, "install_dir = " + inst_, "install_dir = srv/here"),
       ":5: install_dir: not an absolute directory"},
      {"unknown key", good + "colour = blue\n", ":18: colour: unknown key"},
      {"repeated key", good + "port = 9000\n", ":18: port: repeated (first given on line 11)"},
      {"missing password", Replace(good, "encoder_password = enc-Secret2\n", ""),
       ": encoder_password: missing"},
      {"missing licence", Replace(good, "accept_license = yes\n", ""),
       ": accept_license: missing; the licence is accepted only by accept_license = yes"},
      {"licence not accepted", Replace(good, "accept_license = yes", "accept_license = true"),
       ":4: accept_license: the licence is accepted only by the value yes"},
      {"world-readable file", good,
       ": holds passwords and can be read by group or others; make it private with \"chmod 600 ",
       false},
      {"line without =", Replace(good, "port = 8554", "port 8554"),
       ":11: not a \"key = value\" line (no '=')"},
      {"value with a newline escape", Replace(good, "Acme Media", "Acme\\nMedia"),
       ":3: customer_name: a value cannot hold a line end"},
      {"unknown escape", Replace(good, "Acme Media", "Acme\\tMedia"),
       ":3: customer_name: unknown escape"},
      {"bad address list", Replace(good, "127.0.0.1", "1..2.3.4"),
       ":6: ip_binding_list: not a list of IP addresses"},
      {"unknown platform", Replace(good, "platform = linux", "platform = beos"),
       ":2: platform: not a platform of this package"},
      {"a navigation letter", Replace(good, "user_id = nobody", "user_id = x"),
       ":16: user_id: a question letter"},
      {"empty file", "", ": no answers in the file"},
      {"comments only", "# nothing yet\n\n", ": no answers in the file"},
  };
  // Every case reuses answers.txt, rewritten and made 0600 again each time; only the
  // world-readable case then opens it to 644.
  for (const Case& c : cases) {
    std::string file = WriteAnswers("answers.txt", c.text);
    if (!c.private_file) {
      ASSERT_TRUE(RunTool({"chmod", "644", file}));
    }
    std::string out, err;
    EXPECT_EQ(2, Run({"--answers", file}, &out, &err)) << c.what << "\n" << err;
    EXPECT_TRUE(Contains(err, "ossetup: " + file + c.message)) << c.what << "\n" << err;
    // Exactly one newline means the refusal is a single line.
    EXPECT_EQ(1, CountOf(err, "\n")) << c.what << ": one line\n" << err;
    // No password value may be echoed, whatever the reason for the refusal.
    EXPECT_FALSE(Contains(err, "Secret")) << c.what;
    // Neither the installation root nor the per-user directory may exist after any refusal.
    EXPECT_FALSE(FileExists(root_ + "/inst")) << c.what;
    EXPECT_FALSE(FileExists(home_ + "/.kelvo")) << c.what;
  }
  // A file without passwords may be read by others; it is still refused for what is missing.
  std::string file = WriteAnswers("open.txt", "platform = linux\n");
  ASSERT_TRUE(RunTool({"chmod", "644", file}));
  std::string out, err;
  EXPECT_EQ(2, Run({"--answers", file}, &out, &err));
  EXPECT_TRUE(Contains(err, file + ": accept_license: missing")) << err;
  // No run in this test may have called clear.
  EXPECT_FALSE(FileExists(root_ + "/cleared")) << "the screen was cleared";
}

// An installation, the same answers again (nothing to change: server.cfg untouched, no
// backup, no copy), then one installed file spoiled (only it is copied again), then a
// changed answer (server.cfg rewritten with the usual backup).
TEST_F(SetupAnswers, InstallsThenChangesOnlyWhatDiffers) {
  std::string file = WriteAnswers("answers.txt", Answers(inst_));
  std::string out, err;
  ASSERT_EQ(0, Run({"--answers", file}, &out, &err)) << err;
  EXPECT_EQ("", out);
  // A first installation reports each directory made, each copy and each write on standard error,
  // while standard output stays empty.
  EXPECT_TRUE(Contains(err, "ossetup: making directory " + inst_ + "/content/Admin/JavaMonitor\n"));
  EXPECT_TRUE(Contains(err, "ossetup: copying linux/osstart to " + inst_ + "/bin/osstart\n"));
  EXPECT_TRUE(Contains(err, "ossetup: writing " + inst_ + "/server.cfg\n"));
  EXPECT_TRUE(Contains(err, "ossetup: installed in " + inst_ + "\n"));
  // The per-user preferences are copied from the package's linux directory.
  EXPECT_EQ(ReadFile(pkg_ + "/linux/preferences"), ReadFile(home_ + "/.kelvo/preferences"));
  EXPECT_EQ(0755, FileMode(inst_ + "/content/Admin/JavaMonitor/monitor.txt"));
  const std::string cfg = inst_ + "/server.cfg";
  const std::string first = ReadFile(cfg);
  EXPECT_TRUE(Contains(first, "\nXebPort 8554\n"));
  EXPECT_TRUE(Contains(first, "\nConnectControlList [{10.0.0.0,255.0.0.0},{192.168.0.0,"));
  EXPECT_EQ(0600, FileMode(cfg));

  // A rewrite would give the file mode 0600 again: 0640 shows it was left alone.
  ASSERT_TRUE(RunTool({"chmod", "640", cfg}));
  // The same answers again: ossetup must report that nothing changes, leave the mode and contents
  // alone, and make no .old file.
  ASSERT_EQ(0, Run({"--answers", file}, &out, &err)) << err;
  EXPECT_EQ("ossetup: nothing to change in " + inst_ + "\n", err);
  EXPECT_EQ(first, ReadFile(cfg));
  EXPECT_EQ(0640, FileMode(cfg));
  EXPECT_FALSE(FileExists(cfg + ".old"));

  ASSERT_TRUE(WriteFile(inst_ + "/docs/README.txt", "spoiled\n"));
  // A mode changed to 700 counts as a difference too. osstart is copied again and ends at 0755,
  // with the spoiled README copied beside it; server.cfg is not touched.
  ASSERT_TRUE(RunTool({"chmod", "700", inst_ + "/bin/osstart"}));
  ASSERT_EQ(0, Run({"--answers", file}, &out, &err)) << err;
  EXPECT_EQ("ossetup: copying linux/osstart to " + inst_ + "/bin/osstart\n" +
                "ossetup: copying linux/README.txt to " + inst_ + "/docs/README.txt\n" +
                "ossetup: installed in " + inst_ + "\n",
            err);
  EXPECT_EQ(ReadFile(pkg_ + "/linux/README.txt"), ReadFile(inst_ + "/docs/README.txt"));
  EXPECT_EQ(0755, FileMode(inst_ + "/bin/osstart"));
  EXPECT_FALSE(FileExists(cfg + ".old"));

  // Only the port differs, so only server.cfg is rewritten. The former contents move to
  // server.cfg.old, and the new file differs only in the XebPort line.
  std::string changed = WriteAnswers("changed.txt", Replace(Answers(inst_), "8554", "8555"));
  ASSERT_EQ(0, Run({"--answers", changed}, &out, &err)) << err;
  EXPECT_EQ("ossetup: writing " + cfg + " (the previous one kept as server.cfg.old)\n" +
                "ossetup: installed in " + inst_ + "\n",
            err);
  EXPECT_EQ(first, ReadFile(cfg + ".old"));
  EXPECT_EQ(Replace(first, "XebPort 8554", "XebPort 8555"), ReadFile(cfg));
  EXPECT_EQ(0600, FileMode(cfg));
  EXPECT_FALSE(FileExists(root_ + "/cleared")) << "the screen was cleared";
}

// A dry run checks, shows the plan and server.cfg (a diff, passwords masked) and writes
// nothing; a failing plan is said and gives status 1.
TEST_F(SetupAnswers, DryRunShowsThePlanAndWritesNothing) {
  std::string file = WriteAnswers("answers.txt", Answers(inst_));
  std::string out, err;
  ASSERT_EQ(0, Run({"--answers", file, "--dry-run"}, &out, &err)) << err;
  EXPECT_EQ("", err);
  // The plan includes making root_/inst, the parent of inst_, because it does not exist yet.
  EXPECT_TRUE(Contains(out, "would make directory " + root_ + "/inst\n"));
  EXPECT_TRUE(Contains(out, "would make directory " + home_ + "/.kelvo\n"));
  EXPECT_TRUE(Contains(out, "would copy linux/preferences to " + home_ + "/.kelvo/preferences\n"));
  // The new server.cfg is shown as a unified diff from /dev/null, with passwords as asterisks and
  // no secret anywhere.
  EXPECT_TRUE(Contains(out, "would write " + inst_ + "/server.cfg:\n--- /dev/null\n+++ " + inst_ +
                                "/server.cfg\n@@ -0,0 +1,"));
  EXPECT_TRUE(Contains(out, "\n+XebPort 8554\n"));
  EXPECT_TRUE(Contains(out, "\n+MonitorPassword ********\n"));
  EXPECT_FALSE(Contains(out, "Secret"));
  EXPECT_FALSE(FileExists(root_ + "/inst"));
  EXPECT_FALSE(FileExists(home_ + "/.kelvo"));

  // A real installation, so the next dry runs compare against an existing file.
  ASSERT_EQ(0, Run({"--answers", file}, &out, &err)) << err;
  const std::string cfg = ReadFile(inst_ + "/server.cfg");
  std::string changed = WriteAnswers("changed.txt", Replace(Answers(inst_), "8554", "8555"));
  ASSERT_EQ(0, Run({"--answers", changed, "--dry-run"}, &out, &err)) << err;
  // The port change gives one hunk, @@ -59,7 +59,7 @@, with three lines of context on each side
  // and the old and new XebPort lines between them.
  EXPECT_EQ("would write " + inst_ + "/server.cfg (the present file kept as server.cfg.old):\n" +
                "--- " + inst_ + "/server.cfg\n+++ " + inst_ + "/server.cfg\n" +
                "@@ -59,7 +59,7 @@\n PidPath " + inst_ + "/logs/zqserver.pid\n \n" +
                " # 7070 is the standard port number.\n-XebPort 8554\n+XebPort 8555\n \n" +
                " # Uncomment the following parameter to enable Smart Networking on port 80.\n" +
                " # HTTPPort 80\n",
            out);
  EXPECT_EQ(cfg, ReadFile(inst_ + "/server.cfg"));
  EXPECT_FALSE(FileExists(inst_ + "/server.cfg.old"));
  ASSERT_EQ(0, Run({"--answers", file, "--dry-run"}, &out, &err)) << err;
  // The same answers against the installed tree: the config is unchanged and there is nothing to
  // change.
  EXPECT_EQ(inst_ + "/server.cfg is unchanged\nnothing to change\n", out);

  // A file missing from the package: the run would fail, and says why.
  ASSERT_TRUE(RunTool({"rm", pkg_ + "/linux/monitor.txt"}));
  // With inst removed, the dry run must plan the copies again, so the missing monitor.txt shows up
  // as the failure: status 1, and nothing is made.
  RemoveTree(root_ + "/inst");
  EXPECT_EQ(1, Run({"--answers", file, "--dry-run"}, &out, &err));
  EXPECT_EQ("ossetup: the installation would fail: File monitor.txt not found\n", err);
  EXPECT_FALSE(FileExists(root_ + "/inst"));
}

// The dialogue through a terminal, recorded; then twenty unattended runs in parallel from
// copies of the record that differ only in install_dir, sharing one HOME: each server.cfg
// equals the dialogue's byte for byte (but for the directory).
TEST_F(SetupAnswers, ARecordedDialogueInstallsAFleet) {
  const std::string record = root_ + "/record.txt";
  // An existing readable record; after the dialogue it must have been replaced and made 0600.
  ASSERT_TRUE(WriteFile(record, "an older record\n"));
  ASSERT_TRUE(RunTool({"chmod", "644", record}));
  {
    ChildProcess s;
    ChildProcess::Options options;
    options.terminal = true;
    options.strip_cr = true;
    options.dir = pkg_;
    options.env = {"HOME=" + home_, "MORE=-e", "TERM=dumb"};
    ASSERT_TRUE(s.Start({kSetup, "--record", record}, options));
    // Each pair is a prompt to wait for and the answer typed after it, followed by a newline.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"Enter [N]ext to begin:", "n"},
        {"Customer name:", "Acme Media"},
        {"Read the agreement:", "n"},
        {"Your answer:", "n"},
        {"Directory: (Default: /usr/local/zqserver) ", inst_},
        {"Addresses: (Default: <none>) ", "127.0.0.1"},
        {"Address,mask pairs: (Default: <none>) ", "10.0.0.0,255.0.0.0,192.168.0.0,255.255.0.0"},
        {"Enter [N]ext to continue:", "n"},
        {"Monitor password: (Default: <none>) ", "mon-Secret1"},
        {"Encoder password: (Default: <none>) ", "enc-Secret2"},
        {"Archive password: (Default: <none>) ", "arc-Secret3"},
        {"Port: (Default: 7070) ", "99999"},  // refused: the panel again
        {"Port: (Default: 7070) ", "8554"},
        {"E-mail address: (Default: <none>) ", "ops@example.org"},
        {"Mail server: (Default: <none>) ", "smtp.example.org"},
        {"[N]o: (Default: Yes) ", "n"},
        {"User ID: (Default: <none>) ", "nobody"},
        {"Group ID: (Default: <none>) ", "nogroup"},
        {"Enter [N]ext to begin copying files: ", "n"},
        {"passwords.\nEnter [N]ext to continue: ", "n"},
        {"you chose.\nEnter [N]ext to continue: ", "n"},
        {"Enter [N]ext to leave setup:", "n"},
    };
    for (const auto& step : steps) {
      ASSERT_TRUE(s.Expect(step.first, 30000)) << step.first << "\n" << s.Rest();
      s.Send(step.second + "\n");
    }
    // The dialogue's run is expected to end with status 1, and the refused port 99999 must have
    // brought the range message on the way.
    EXPECT_EQ(1, s.WaitExit());
    EXPECT_TRUE(Contains(s.Out(), "Please enter a port number from 1 to 65535."));
  }
  const std::string recorded = ReadFile(record);
  // The record holds the passwords in clear, which is why it must end up readable by its owner
  // only.
  EXPECT_EQ(0600, FileMode(record));
  EXPECT_TRUE(Contains(recorded, "\ninstall_dir = " + inst_ + "\n")) << recorded;
  EXPECT_TRUE(Contains(recorded, "\naccept_license = yes\n")) << recorded;
  EXPECT_TRUE(Contains(recorded, "\nport = 8554\n")) << recorded;
  EXPECT_TRUE(Contains(recorded, "\nsmart_networking = no\n")) << recorded;
  EXPECT_TRUE(Contains(recorded, "\nmonitor_password = mon-Secret1\n")) << recorded;
  const std::string dialogue_cfg = ReadFile(inst_ + "/server.cfg");
  ASSERT_TRUE(Contains(dialogue_cfg, "XebPort 8554"));

  const int kFleet = 20;
  std::vector<std::unique_ptr<ChildProcess>> runs;
  // All twenty runs start before any is waited on, so they run at the same time against one HOME.
  for (int i = 0; i < kFleet; ++i) {
    std::string dir = root_ + "/fleet/srv" + std::to_string(i);
    // The copies differ only in install_dir, and WriteAnswers makes each of them 0600.
    std::string file =
        WriteAnswers("answers" + std::to_string(i) + ".txt",
                     Replace(recorded, "install_dir = " + inst_, "install_dir = " + dir));
    runs.emplace_back(new ChildProcess);
    ASSERT_TRUE(runs.back()->Start({kSetup, "--answers", file}, Options()));
  }
  for (int i = 0; i < kFleet; ++i) {
    std::string dir = root_ + "/fleet/srv" + std::to_string(i);
    EXPECT_EQ(0, runs[i]->WaitExit(60000)) << i << "\n" << runs[i]->Err();
    // Each fleet server.cfg must equal the dialogue's, byte for byte, with only the directory
    // substituted.
    EXPECT_EQ(Replace(dialogue_cfg, inst_, dir), ReadFile(dir + "/server.cfg")) << i;
    EXPECT_EQ(ReadFile(pkg_ + "/linux/osstart"), ReadFile(dir + "/bin/osstart")) << i;
  }
  EXPECT_EQ(ReadFile(pkg_ + "/linux/preferences"), ReadFile(home_ + "/.kelvo/preferences"));
  // Exactly one entry in the per-user directory, despite twenty concurrent writers.
  EXPECT_EQ(1, CountEntries(home_ + "/.kelvo"));  // no temporary file left behind
}

// The new options are checked before anything starts: each mistake gives its reason, the
// usage and status 1.
TEST_F(SetupAnswers, OptionMistakesAreUsageErrors) {
  // A valid answers file, so only the option mistake can cause each refusal.
  std::string file = WriteAnswers("answers.txt", Answers(inst_));
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--dry-run"}, "ossetup: --dry-run goes with --answers FILE\n"},
      {{"--answers"}, "ossetup: --answers needs a file name\n"},
      {{"--record"}, "ossetup: --record needs a file name\n"},
      {{"--answers", file, "--answers", file}, "ossetup: --answers given twice\n"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(1, Run(c.args, &out, &err)) << c.reason;
    // The reason must come first on standard error, followed by the usage.
    EXPECT_EQ(0u, err.find(c.reason)) << err;
    EXPECT_TRUE(Contains(err, "Usage: ossetup")) << err;
    EXPECT_EQ("", out);
  }
  // No mistake may have created the installation root or cleared the screen.
  EXPECT_FALSE(FileExists(root_ + "/inst"));
  EXPECT_FALSE(FileExists(root_ + "/cleared")) << "the screen was cleared";
}

}  // namespace
