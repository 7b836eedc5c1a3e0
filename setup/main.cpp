// ossetup: the console installer. Run from the directory of the installation package; it
// asks the installation settings panel by panel, installs the files and writes server.cfg.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "log.h"
#include "panel.h"
#include "proc.h"
#include "server_config.h"
#include "std_output.h"
#include "unix.h"

namespace {

const char kVersion[] = "ossetup (OndraServer tools) 5.0";
const int kExitUsage = 1;
const int kExitNoPackage = 1;

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: %s [--help | --version]\n"
               "Installs the streaming server from an installation package, one question at\n"
               "a time, and writes server.cfg. Start it from the package's directory, the one\n"
               "that holds setup.ini, menu.ini, help.ini and error.ini.\n"
               "  --help      print this help and exit\n"
               "  --version   print the version and exit\n",
               osrt::progname);
}

// Answers --help and --version; returns -1 to go on with the installation, otherwise the
// exit status (an unknown option is reported on standard error). Other arguments are
// ignored, as they always were.
int HandleArguments(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '-') return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  std::fprintf(stderr, "%s: unknown option '%s'\n", osrt::progname, argv[1]);
  PrintUsage(stderr);
  return kExitUsage;
}

// The installer's texts and settings are opened by relative names; without its settings
// file the directory is not a package and every panel would be empty.
bool InPackageDirectory() { return access(CONFIG_SETUP_FILE, R_OK) == 0; }

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  osrt::progname = osrt::getprogname(argv[0]);
  int handled = HandleArguments(argc, argv);
  if (handled >= 0) return handled;
  if (!InPackageDirectory()) {
    std::fprintf(stderr,
                 "%s: no installation package in the current directory (no readable %s).\n"
                 "Change to the package's directory and start it from there, for example:\n"
                 "  cd examples/setup-package && ../../build/bin/ossetup\n",
                 osrt::progname, CONFIG_SETUP_FILE);
    return kExitNoPackage;
  }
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
