// The installation sequence (see install.h).
#include "install.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env.h"
#include "profile.h"
#include "safe_file.h"
#include "unix.h"
#include "util.h"

const char* const INSTALL_USER_SUBDIR = "~/.kelvo";
const char* const INSTALL_USER_DIR_NAME = ".kelvo";

namespace {

// Null means standard output; INSTALL_SetMessages sets it, and the stream is not closed here.
FILE* g_messages = nullptr;

FILE* Messages() { return g_messages ? g_messages : stdout; }

// kEntrySize holds the key built from "File_" and the entry number; kValueReadSize is the size
// passed to the profile reader, so callers allocate kValueReadSize + 1 bytes.
const int kEntrySize = 64;
const unsigned kDirectoryMode = 0755;
const int kValueReadSize = 255;

struct TreeEntry {
  const char* subdir;
  bool commerce_only;
};
// Parents come before their children ("content" before "content/Admin"), so each walk finds the
// level above already made. MakeTree and INSTALL_DirectoryTree both skip commerce_only entries
// unless commerce is configured.
const TreeEntry kTree[] = {
    {"bin", false},           {"Plugins", false},       {"logs", false},
    {"content", false},       {"content/Admin", false}, {"content/Admin/JavaMonitor", false},
    {"content/secure", true}, {"docs", false},          {"commerce", true},
};

std::string Join(const char* dir, const std::string& name) { return std::string(dir) + "/" + name; }

// Prints why the walk down to a directory of the tree stopped at failed_at.
void ReportWalkFailure(const std::string& failed_at, int error) {
  // A link at failed_at, or ELOOP from the walk, is reported as a link before ENOTDIR is
  // considered; any other error is printed with strerror.
  osrt::path_kind kind = osrt::lookup_path(failed_at.c_str());
  if (kind == osrt::PATH_LINK || error == ELOOP)
    fprintf(Messages(), "Unable to use %s: it is a symbolic link.\n", failed_at.c_str());
  else if (error == ENOTDIR)
    fprintf(Messages(), "Unable to use %s: it is not a directory.\n", failed_at.c_str());
  else
    fprintf(Messages(), "Unable to use %s: %s\n", failed_at.c_str(), strerror(error));
}

// The installation directory is made by path, as the operator named it; below it every
// directory is made and opened relative to the one above, never through a link, so that a
// directory swapped for a link meanwhile cannot send the tree elsewhere.
int MakeTree(const CServerConfig& config) {
  const char* dir = config.installDirectory;
  // An existing file or other non-directory at the installation directory is refused before
  // anything is made. A missing one passes and is created by UNIX_MakeDirectories below.
  if (osrt::lookup_path(dir) != osrt::PATH_MISSING && !UNIX_DirExists(dir)) {
    fprintf(Messages(), "Unable to use %s: it is not a directory.\n", dir);
    return -1;
  }
  Env* env = UNIX_GetEnv();
  for (const TreeEntry& entry : kTree) {
    if (entry.commerce_only && !config.commerceConfigured) continue;
    // The lookup check runs first so that a link or file in the way gets its own message; the
    // descriptor walk afterwards is what guards against a swap made after the check.
    if (INSTALL_CheckDirectories(config.installDirectory, entry.subdir) != 0) return -1;
    if (UNIX_MakeDirectories(dir, false) != 0) {
      fprintf(Messages(), "\n");
      return -1;
    }
    std::vector<std::string> made;
    int error = 0;
    std::string failed_at;
    // Directories made are listed even when the walk fails partway. The descriptor is closed only
    // on success, since a failed walk returns a negative fd.
    int fd =
        env->OpenTreeDirectory(dir, entry.subdir, true, kDirectoryMode, &made, &error, &failed_at);
    for (const std::string& path : made)
      fprintf(Messages(), "...making directory %s\n", path.c_str());
    fprintf(Messages(), "\n");
    if (fd < 0) {
      ReportWalkFailure(failed_at, error);
      return -1;
    }
    env->CloseTreeDirectory(fd);
  }
  return 0;
}

// Failure here never stops the installation; it only prints. An empty user_dir (no HOME) is
// reported by the INSTALL_USER_SUBDIR name, because there is no path to show.
void MakeUserDirectory(const std::string& user_dir) {
  if (user_dir.empty()) {
    fprintf(Messages(), "Unable to create directory %s.\n", INSTALL_USER_SUBDIR);
    return;
  }
  if (UNIX_MakeDirectories(user_dir.c_str()) != 0 || !UNIX_DirExists(user_dir.c_str()))
    fprintf(Messages(), "Unable to create directory %s.\n", user_dir.c_str());
}

// Reads Files/<prefix><n><suffix> into value; returns its length.
int ReadFileEntry(int n, const char* suffix, char* value) {
  char key[kEntrySize];
  // The suffix ("" or "_SubDir") is appended to the entry key. A missing key reads as the default
  // "", so the returned length is 0.
  UTIL_MakeProfileEntry("File_", n, key);
  std::string name = std::string(key) + suffix;
  return INI_GetPrivateProfileString("Files", name.c_str(), "", value, kValueReadSize,
                                     CONFIG_SETUP_FILE);
}

// Mode of every installed file.
const unsigned kInstalledFileMode = 0755;

// Prints why a copy of file to destination failed with the system error number error.
void ReportCopyFailure(const FileCopy& copy, const char* file, int error) {
  if (osrt::lookup_path(copy.source.c_str()) == osrt::PATH_MISSING)
    fprintf(Messages(), "File %s not found\n", file);
  else if (osrt::lookup_path(copy.destination.c_str()) == osrt::PATH_DIRECTORY)
    fprintf(Messages(), "Unable to install %s: %s is a directory.\n", file,
            copy.destination.c_str());
  else
    fprintf(Messages(), "Unable to copy %s to %s: %s\n", file, copy.destination.c_str(),
            strerror(error));
}

}  // namespace

void INSTALL_SetMessages(FILE* out) { g_messages = out; }

std::vector<InstallEntry> INSTALL_FileEntries() {
  std::vector<InstallEntry> entries;
  int count = INI_GetPrivateProfileInt("Files", "Count", 0, CONFIG_SETUP_FILE);
  // Count is capped at INSTALL_MAX_FILES. An entry lacking either its name or its subdirectory is
  // skipped rather than failing, so fewer than Count entries may be returned.
  if (count > INSTALL_MAX_FILES) count = INSTALL_MAX_FILES;
  for (int n = 1; n <= count; ++n) {
    char file[kValueReadSize + 1];
    char subdir[kValueReadSize + 1];
    if (ReadFileEntry(n, "", file) == 0 || ReadFileEntry(n, "_SubDir", subdir) == 0) continue;
    entries.push_back({file, subdir});
  }
  return entries;
}

int ProgramCommand::Run() const {
  // With no arguments nothing is run. The argv pointers point into args, which stays unchanged
  // during the call, and the array ends with the null terminator the spawn needs.
  if (args.empty()) return -1;
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return UNIX_RunProgram(argv.data());
}

std::string INSTALL_UserDirectory() {
  const char* home = getenv("HOME");
  // An empty HOME counts as unset. The "" result makes INSTALL_Destination return "" for per-user
  // files, and INSTALL_CopyFile then reports them as not found.
  if (!home || !home[0]) return "";
  return Join(home, INSTALL_USER_DIR_NAME);
}

std::vector<std::string> INSTALL_DirectoryTree(const CServerConfig& config) {
  std::vector<std::string> tree;
  for (const TreeEntry& entry : kTree)
    if (!entry.commerce_only || config.commerceConfigured)
      tree.push_back(Join(config.installDirectory, entry.subdir));
  return tree;
}

std::string INSTALL_Destination(const char* subdir, const char* file, const CServerConfig& config,
                                const std::string& user_dir) {
  // The match is exact against "~/.kelvo". For example, subdir "bin", file "osstart" and install
  // directory "/srv" give "/srv/bin/osstart".
  if (strcmp(subdir, INSTALL_USER_SUBDIR) == 0)
    return user_dir.empty() ? "" : user_dir + "/" + file;
  return Join(config.installDirectory, std::string(subdir) + "/" + file);
}

void MakeCopyCommand(const char* subdir, const char* file, const CServerConfig& config,
                     const std::string& user_dir, FileCopy* out) {
  // The source is relative to the working directory, for example "linux/osstart", so the process
  // must still be in the package directory.
  out->source = std::string(config.platform) + "/" + file;
  out->destination = INSTALL_Destination(subdir, file, config, user_dir);
}

int INSTALL_CheckDirectories(const char* dir, const std::string& subdir) {
  std::string path = dir;
  size_t start = 0;
  // Components are checked from the top down, for example dir/content and then dir/content/Admin.
  // Empty components from "//" or a leading slash are skipped because end equals start. Missing
  // entries and real directories pass.
  while (start < subdir.size()) {
    size_t end = subdir.find('/', start);
    if (end == std::string::npos) end = subdir.size();
    if (end > start) {
      path += '/';
      path.append(subdir, start, end - start);
      osrt::path_kind kind = osrt::lookup_path(path.c_str());
      if (kind == osrt::PATH_LINK || kind == osrt::PATH_OTHER) {
        fprintf(Messages(), "Unable to use %s: it is %s.\n", path.c_str(),
                kind == osrt::PATH_LINK ? "a symbolic link" : "not a directory");
        return -1;
      }
    }
    start = end + 1;
  }
  return 0;
}

int INSTALL_CopyFile(const char* subdir, const char* file, const CServerConfig& config,
                     const std::string& user_dir) {
  FileCopy copy;
  MakeCopyCommand(subdir, file, config, user_dir, &copy);
  // The destination is empty only for a per-user file when HOME gave no directory.
  if (copy.destination.empty()) {
    fprintf(Messages(), "File %s not found\n", file);
    return -1;
  }
  // The per-user directory lies outside the installation directory; its own subdirectories
  // are not the installer's to check.
  bool in_tree = strcmp(subdir, INSTALL_USER_SUBDIR) != 0;
  if (in_tree && INSTALL_CheckDirectories(config.installDirectory, subdir) != 0) return -1;
  // The destination's directory is opened step by step from the installation directory (or
  // the per-user directory), never through a link, and the file is written and renamed in
  // it through its descriptor: no path is looked up twice.
  std::string relative = in_tree ? subdir : "";
  std::string name = file;
  // A file name with directories is split, for example subdir "bin" and file "lib/x.so" give
  // relative "bin/lib" and name "x.so", so only the last component is written through the
  // descriptor.
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    relative += "/" + name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  Env* env = UNIX_GetEnv();
  int error = 0;
  std::string failed_at;
  // No directory is created here (create false, mode 0), so the walk relies on MakeTree having
  // run. When the walk fails with ENOENT and the source is missing, the missing source is reported
  // instead of the walk.
  int fd = env->OpenTreeDirectory(in_tree ? config.installDirectory : user_dir.c_str(), relative,
                                  false, 0, nullptr, &error, &failed_at);
  if (fd < 0) {
    if (error == ENOENT && osrt::lookup_path(copy.source.c_str()) == osrt::PATH_MISSING)
      fprintf(Messages(), "File %s not found\n", file);
    else
      ReportWalkFailure(failed_at, error);
    return -1;
  }
  error = env->CopyFileAt(fd, name.c_str(), copy.source.c_str(), kInstalledFileMode);
  // The descriptor is closed before the result is examined, so it is released on both success and
  // failure.
  env->CloseTreeDirectory(fd);
  if (error == 0) return 0;
  ReportCopyFailure(copy, file, error);
  return -1;
}

int INSTALL_CopyFiles(const CServerConfig& config) {
  fprintf(Messages(), "...making directories...\n");
  if (MakeTree(config) != 0) return -1;
  // The tree comes first, and a failure there stops everything. A user-directory failure is only
  // reported. Files are copied in entry order, and the first failure stops the rest, leaving
  // earlier copies in place.
  std::string user_dir = INSTALL_UserDirectory();
  MakeUserDirectory(user_dir);
  fprintf(Messages(), "...copying files...\n");
  for (const InstallEntry& entry : INSTALL_FileEntries())
    if (INSTALL_CopyFile(entry.subdir.c_str(), entry.file.c_str(), config, user_dir) != 0)
      return -1;
  return 0;
}

int ExtractCommercePackage(const CServerConfig& config) {
  std::string here;
  // If the working directory cannot be read or the commerce directory entered, 1 is returned
  // before tar runs. The return to here happens whatever tar returned, and its own result is not
  // checked.
  if (UNIX_GetCurrentDirectory(&here) != 0) return 1;
  std::string commerce = Join(config.installDirectory, "commerce");
  if (UNIX_ChangeDirectory(commerce.c_str()) != 0) return 1;
  ProgramCommand tar;
  // The package path is given relative to the commerce directory, because the chdir above has
  // already happened.
  tar.args = {"tar", "xvf", UNIX_PathArgument(config.commercePackage)};
  int result = tar.Run();
  UNIX_ChangeDirectory(here.c_str());
  return result != 0 ? 1 : 0;
}

void INSTALL_ExtractCommerce(const CServerConfig& config) {
  const char* dir = config.installDirectory;
  const char* package = config.commercePackage;
  fprintf(Messages(), "...extracting commerce components...\n");
  ProgramCommand gunzip;
  // -f: on a repeated installation the earlier decompressed archive is replaced instead of
  // gunzip asking on the terminal.
  gunzip.args = {"gunzip", "-f", UNIX_PathArgument(Join(dir, "commerce/") + package + ".gz")};
  if (gunzip.Run() != 0) {
    fprintf(Messages(), "Unable to automatically extract %s/commerce/%s.gz.\n", dir, package);
    fprintf(Messages(), "Please extract the file manually.\n");
  }
  if (ExtractCommercePackage(config) != 0) {
    fprintf(Messages(), "Unable to automatically extract %s/commerce/%s.\n", dir, package);
    fprintf(Messages(), "Please extract the file manually.\n");
  }
}
