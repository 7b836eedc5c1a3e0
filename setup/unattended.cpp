// The unattended installation (see unattended.h).
#include "unattended.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "answers.h"
#include "env.h"
#include "install.h"
#include "log.h"
#include "safe_file.h"
#include "text_diff.h"
#include "unix.h"

namespace {

// A destination with any other mode is not counted as installed, so it is copied again.
const unsigned kInstalledFileMode = 0755;
const unsigned kDirectoryMode = 0755;
// Shown for a password in the dry run's copy of server.cfg.
const char* const kPasswordKeys[] = {"MonitorPassword ", "EncoderPassword ", "LiveFilePassword "};

// The whole content of a regular file into *text; false when it cannot be read.
bool ReadWhole(const std::string& path, std::string* text) {
  // *text is left untouched when the open fails; ferror tells a read error apart from the end of
  // the file.
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  text->clear();
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, file)) > 0) text->append(block, n);
  bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

// Whether destination already holds source as an installed file: a regular file (not a
// link) with the installed mode and the same bytes.
bool AlreadyInstalled(const std::string& source, const std::string& destination) {
  // Anything lookup_path does not report as PATH_OTHER, such as a missing path or a link, is never
  // taken as installed.
  if (osrt::lookup_path(destination.c_str()) != osrt::PATH_OTHER) return false;
  EnvFileAccess access;
  if (UNIX_GetEnv()->FileAccess(destination.c_str(), &access) != 0 ||
      access.permission_bits != kInstalledFileMode)
    return false;
  std::string a, b;
  // An unreadable source or destination also means not installed, so the copy is planned.
  return ReadWhole(source, &a) && ReadWhole(destination, &b) && a == b;
}

// Adds the missing prefixes of path to the plan (each once). A prefix below below_dir that
// is a link, or any prefix that is something else than a directory, is a problem.
void PlanDirectories(const std::string& path, size_t below, std::set<std::string>* planned,
                     InstallPlan* plan) {
  std::string prefix;
  // Prefixes grow part by part, so a missing parent is planned before its children; the shared set
  // lists each prefix once across all paths.
  for (const std::string& part : UNIX_SplitPath(path.c_str())) {
    prefix += part;
    if (planned->count(prefix)) continue;
    osrt::path_kind kind = osrt::lookup_path(prefix.c_str());
    if (kind == osrt::PATH_MISSING) {
      planned->insert(prefix);
      plan->directories.push_back(prefix);
    } else if (kind == osrt::PATH_LINK && prefix.size() > below) {
      // Only the first problem is kept.
      if (plan->problem.empty())
        plan->problem = "Unable to use " + prefix + ": it is a symbolic link.";
    } else if (!UNIX_DirExists(prefix.c_str())) {
      if (plan->problem.empty())
        plan->problem = "Unable to use " + prefix + ": it is not a directory.";
    }
  }
}

// Lines that start with a password key followed by a value become key plus CONFIG_PASSWORD_MASK.
// The line end is kept only if the line had one. "MonitorPassword \n", with no value, stays as it
// is.
std::string MaskPasswords(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t stop = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, stop - start);
    for (const char* key : kPasswordKeys) {
      size_t k = strlen(key);
      if (line.compare(0, k, key) == 0 && line.size() > k && line[k] != '\n')
        line = std::string(key) + CONFIG_PASSWORD_MASK + (end == std::string::npos ? "" : "\n");
    }
    out += line;
    start = stop;
  }
  return out;
}

}  // namespace

InstallPlan UNATTENDED_Plan(const CServerConfig& config) {
  InstallPlan plan;
  std::set<std::string> planned;
  std::string dir = config.installDirectory;
  // below is the length of the installation directory, passed to PlanDirectories as its link
  // limit.
  size_t below = dir.size();  // the installation directory itself may be a link
  for (const std::string& path : INSTALL_DirectoryTree(config))
    PlanDirectories(path, below, &planned, &plan);
  plan.user_dir = INSTALL_UserDirectory();
  if (!plan.user_dir.empty()) {
    // The user directory is planned into a separate plan whose problem is dropped, and only its
    // directories are merged. Its limit is its own full length, so a link anywhere on its path is
    // accepted.
    InstallPlan user;
    PlanDirectories(plan.user_dir, plan.user_dir.size(), &planned, &user);
    plan.directories.insert(plan.directories.end(), user.directories.begin(),
                            user.directories.end());
  }
  for (const InstallEntry& entry : INSTALL_FileEntries()) {
    FileCopy copy;
    MakeCopyCommand(entry.subdir.c_str(), entry.file.c_str(), config, plan.user_dir, &copy);
    // Planning goes on after a problem, so the later entries are still checked and listed.
    if (copy.destination.empty() || !UNIX_FileReadable(copy.source.c_str())) {
      if (plan.problem.empty()) plan.problem = "File " + entry.file + " not found";
      continue;
    }
    // Up-to-date files are skipped, so a second run plans no copies.
    if (AlreadyInstalled(copy.source, copy.destination)) continue;
    plan.copies.push_back({entry.file, entry.subdir, copy.source, copy.destination});
  }
  plan.config_path = config.ConfigPath("server.cfg");
  plan.config_after = config.ServerConfigText();
  osrt::path_kind kind = osrt::lookup_path(plan.config_path.c_str());
  plan.config_exists = kind == osrt::PATH_OTHER;
  // A file that cannot be read is treated as absent: no server.cfg.old is announced and the diff
  // starts from nothing.
  if (plan.config_exists && !ReadWhole(plan.config_path, &plan.config_before)) {
    plan.config_exists = false;
    plan.config_before.clear();
  }
  plan.config_changes = kind != osrt::PATH_OTHER || plan.config_before != plan.config_after;
  return plan;
}

std::string UNATTENDED_Describe(const InstallPlan& plan) {
  std::string out;
  for (const std::string& d : plan.directories) out += "would make directory " + d + "\n";
  for (const InstallPlan::Copy& c : plan.copies)
    out += "would copy " + c.source + " to " + c.destination + "\n";
  if (!plan.config_changes) {
    out += plan.config_path + " is unchanged\n";
  } else {
    out += "would write " + plan.config_path;
    out += plan.config_exists ? " (the present file kept as server.cfg.old):\n" : ":\n";
    // Passwords are masked before comparing and diffing, so they never appear in the description.
    // Equal masked texts here mean that only passwords differ.
    std::string before = MaskPasswords(plan.config_before);
    std::string after = MaskPasswords(plan.config_after);
    if (before == after)
      out += "(only passwords change; they are not shown)\n";
    else
      out += DIFF_Unified(before, after, plan.config_exists ? plan.config_path : "/dev/null",
                          plan.config_path);
  }
  if (plan.NothingToDo()) out += "nothing to change\n";
  return out;
}

int UNATTENDED_Execute(const InstallPlan& plan, const CServerConfig& config, FILE* messages) {
  const char* name = osrt::progname;
  Env* env = UNIX_GetEnv();
  // The trailing slash keeps a sibling such as "/opt/srv2/x" from matching the tree "/opt/srv".
  const std::string tree = std::string(config.installDirectory) + "/";
  for (const std::string& d : plan.directories) {
    fprintf(messages, "%s: making directory %s\n", name, d.c_str());
    int error = 0;
    if (d.compare(0, tree.size(), tree) == 0) {
      // Below the installation directory, by descriptors: never through a link.
      std::string failed_at;
      // This creates the missing directory relative to the tree. The descriptor is only needed to
      // tell success, so it is closed at once.
      int fd = env->OpenTreeDirectory(config.installDirectory, d.substr(tree.size()), true,
                                      kDirectoryMode, nullptr, &error, &failed_at);
      env->CloseTreeDirectory(fd);
      if (fd >= 0) continue;
    } else {
      error = env->MakeDirectory(d.c_str(), kDirectoryMode);
    }
    // Another installer sharing the directory (the per-user one) may have made it meanwhile.
    if (error == 0 || (error == EEXIST && UNIX_DirExists(d.c_str()))) continue;
    // The failure is not fatal for a directory that is a prefix of the per-user directory and lies
    // outside the installation directory. Any other failure stops the installation.
    bool user = !plan.user_dir.empty() && plan.user_dir.compare(0, d.size(), d) == 0 &&
                d.compare(0, strlen(config.installDirectory), config.installDirectory) != 0;
    fprintf(messages, "%s: unable to make directory %s: %s\n", name, d.c_str(), strerror(error));
    if (!user) return UNATTENDED_FAILED;
  }
  // Installer messages go to messages until they are reset. Each return after this point resets
  // them to nullptr first.
  INSTALL_SetMessages(messages);
  bool commerce_copied = false;
  for (const InstallPlan::Copy& c : plan.copies) {
    fprintf(messages, "%s: copying %s to %s\n", name, c.source.c_str(), c.destination.c_str());
    if (INSTALL_CopyFile(c.subdir.c_str(), c.file.c_str(), config, plan.user_dir) != 0) {
      INSTALL_SetMessages(nullptr);
      return UNATTENDED_FAILED;
    }
    // The commerce archive is extracted only if it was copied in this run, and only after
    // server.cfg is written.
    if (c.subdir == "commerce" && c.file == std::string(config.commercePackage) + ".gz")
      commerce_copied = true;
  }
  if (plan.config_changes) {
    fprintf(messages, "%s: writing %s%s\n", name, plan.config_path.c_str(),
            plan.config_exists ? " (the previous one kept as server.cfg.old)" : "");
    if (!config.CreateServerConfig(messages)) {
      INSTALL_SetMessages(nullptr);
      return UNATTENDED_FAILED;
    }
  }
  if (config.commerceConfigured && commerce_copied) INSTALL_ExtractCommerce(config);
  INSTALL_SetMessages(nullptr);
  if (plan.NothingToDo())
    fprintf(messages, "%s: nothing to change in %s\n", name, config.installDirectory);
  else
    fprintf(messages, "%s: installed in %s\n", name, config.installDirectory);
  return UNATTENDED_DONE;
}

int UNATTENDED_Run(const char* answers_path, bool dry_run, const char* record_path) {
  CServerConfig config;
  std::string error;
  if (ANSWERS_Load(answers_path, &config, &error) != 0) {
    // stdout is flushed before writing to stderr, so output that shares a terminal keeps its
    // order.
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", osrt::progname, error.c_str());
    return UNATTENDED_BAD_ANSWERS;
  }
  InstallPlan plan = UNATTENDED_Plan(config);
  // A dry run changes nothing. It fails only when the plan already holds a problem.
  if (dry_run) {
    fputs(UNATTENDED_Describe(plan).c_str(), stdout);
    fflush(stdout);
    if (plan.problem.empty()) return UNATTENDED_DONE;
    fprintf(stderr, "%s: the installation would fail: %s\n", osrt::progname, plan.problem.c_str());
    return UNATTENDED_FAILED;
  }
  // A plan with a problem stops the run before any directory or file is touched.
  if (!plan.problem.empty()) {
    fprintf(stderr, "%s: %s\n", osrt::progname, plan.problem.c_str());
    return UNATTENDED_FAILED;
  }
  int status = UNATTENDED_Execute(plan, config, stderr);
  // The answers are recorded only after a successful installation. A failure to record them turns
  // the result into UNATTENDED_FAILED even though the installation is done.
  if (status == UNATTENDED_DONE && record_path) {
    int rc = ANSWERS_Record(record_path, config);
    if (rc != 0) {
      fprintf(stderr, "%s: unable to record the answers in %s: %s\n", osrt::progname, record_path,
              strerror(rc));
      return UNATTENDED_FAILED;
    }
  }
  return status;
}
