// ossetup: the console installer. Run from the directory of the installation package; it
// asks the installation settings panel by panel, installs the files and writes server.cfg.

#include <cstdio>
#include <cstring>

#include "env.h"
#include "log.h"
#include "panel.h"
#include "proc.h"
#include "questions.h"
#include "server_config.h"
#include "std_output.h"
#include "unattended.h"
#include "unix.h"

namespace {

const char kVersion[] = "ossetup (OndraServer tools) 5.0";
const int kExitUsage = 1;
const int kExitNoPackage = 1;

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: %s [--record FILE]\n"
               "       %s --answers FILE [--dry-run] [--record FILE]\n"
               "       %s --help | --version\n"
               "Installs the streaming server from an installation package, one question at\n"
               "a time, and writes server.cfg. Start it from the package's directory, the one\n"
               "that holds setup.ini, menu.ini, help.ini and error.ini.\n"
               "  --record FILE    after a completed installation, write its answers to FILE\n"
               "  --answers FILE   install without questions, from the answers in FILE\n"
               "  --dry-run        with --answers: check the answers and show what would be\n"
               "                   done, change nothing\n"
               "  --help           print this help and exit\n"
               "  --version        print the version and exit\n",
               osrt::progname, osrt::progname, osrt::progname);
}

struct Options {
  const char* answers = nullptr;
  const char* record = nullptr;
  bool dry_run = false;
};

int UsageError(const char* message, const char* arg) {
  std::fprintf(stderr, "%s: ", osrt::progname);
  std::fprintf(stderr, message, arg);
  std::fprintf(stderr, "\n");
  PrintUsage(stderr);
  return kExitUsage;
}

// Answers --help and --version and reads the other options into *options; returns -1 to go
// on with the installation, otherwise the exit status (a wrong option is reported on
// standard error). Arguments that are not options are ignored, as they always were.
int HandleArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') continue;
    if (std::strcmp(arg, "--help") == 0) {
      PrintUsage(stdout);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("%s\n", kVersion);
      return 0;
    }
    if (std::strcmp(arg, "--dry-run") == 0) {
      options->dry_run = true;
      continue;
    }
    bool answers = std::strcmp(arg, "--answers") == 0;
    if (answers || std::strcmp(arg, "--record") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("%s needs a file name", arg);
      const char** slot = answers ? &options->answers : &options->record;
      if (*slot) return UsageError("%s given twice", arg);
      *slot = argv[++i];
      continue;
    }
    return UsageError("unknown option '%s'", arg);
  }
  if (options->dry_run && !options->answers)
    return UsageError("%s goes with --answers FILE", "--dry-run");
  return -1;
}

// The installer's texts and settings are opened by relative names; without its settings
// file the directory is not a package and every panel would be empty.
bool InPackageDirectory() { return UNIX_FileReadable(CONFIG_SETUP_FILE); }

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  osrt::progname = osrt::getprogname(argv[0]);
  UNIX_SetEnv(
      Env::Default());  // the system's: every platform call of the installer goes through it
  Options options;
  int handled = HandleArguments(argc, argv, &options);
  if (handled >= 0) return handled;
  if (!InPackageDirectory()) {
    std::fprintf(stderr,
                 "%s: no installation package in the current directory (no readable %s).\n"
                 "Change to the package's directory and start it from there, for example:\n"
                 "  cd examples/setup-package && ../../build/bin/ossetup\n",
                 osrt::progname, CONFIG_SETUP_FILE);
    return kExitNoPackage;
  }
  if (options.answers) return UNATTENDED_Run(options.answers, options.dry_run, options.record);
  QUESTION_SetRecordFile(options.record);
  // One byte at a time: what follows an answer stays unread for the next one.
  setvbuf(stdin, nullptr, _IONBF, 0);
  UNIX_ClearScreen();
  CServerConfig* config = new CServerConfig();
  PANEL_SetPanelID(1);
  PANEL_InitPanels();
  int status = PANEL_RunPanels(config);
  delete config;
  fflush(stdout);
  return status;
}
