// The unattended installation: ossetup --answers FILE [--dry-run]. No terminal, no screen
// clearing, no question: the answers come from the file (answers.h), every one checked before
// anything is written, and only what differs from the installation already there is done.
#ifndef SETUP_UNATTENDED_H
#define SETUP_UNATTENDED_H

#include <string>
#include <vector>

#include "server_config.h"

// Exit statuses of an unattended run.
const int UNATTENDED_DONE = 0;         // installed, or nothing to change (or, dry: would be)
const int UNATTENDED_FAILED = 1;       // a step of the installation failed
const int UNATTENDED_BAD_ANSWERS = 2;  // the answers file was refused; nothing was written

// What an installation with config would do over what is already there.
struct InstallPlan {
  std::vector<std::string> directories;  // to make, in order
  struct Copy {
    std::string file;         // the name in the platform directory
    std::string subdir;       // its setup.ini subdirectory
    std::string source;       // <platform>/<file>
    std::string destination;  // where it goes
  };
  std::vector<Copy> copies;     // files missing or different at their destination
  std::string config_path;      // server.cfg
  bool config_exists = false;   // a file stands there (it is then backed up)
  std::string config_before;    // its text ("" when there is none)
  std::string config_after;     // the text to write
  bool config_changes = false;  // the file is to be written
  std::string user_dir;         // the per-user directory ("" when HOME is not set)
  std::string problem;          // why the installation would fail; "" when it would not

  bool NothingToDo() const { return directories.empty() && copies.empty() && !config_changes; }
};

// Looks at the installation directory, the per-user directory and the package (working
// directory) and says what installing config would do. Writes nothing.
InstallPlan UNATTENDED_Plan(const CServerConfig& config);

// The plan as a dry run shows it: the directories and copies, then server.cfg as a unified
// diff against the file already there (passwords masked on both sides).
std::string UNATTENDED_Describe(const InstallPlan& plan);

// Carries the plan out, one line on messages per step ("ossetup: ..."), the reasons of
// failures too. UNATTENDED_DONE or UNATTENDED_FAILED.
int UNATTENDED_Execute(const InstallPlan& plan, const CServerConfig& config, FILE* messages);

// The whole run from the working directory's package: reads and checks answers_path, then
// (with dry_run) prints the plan on standard output, or carries it out with its progress on
// standard error; with record_path, a completed installation also records its answers
// there. Returns the exit status.
int UNATTENDED_Run(const char* answers_path, bool dry_run, const char* record_path);

#endif
