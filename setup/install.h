// The installation sequence: the directory tree, the per-user directory, the copies of the
// package's files with their permissions, and the unpacking of the commerce component.
//
// setup.ini, section Files: Count (number of entries), File_n (file name inside the platform
// directory) and File_n_SubDir (destination subdirectory of the installation directory, or
// INSTALL_USER_SUBDIR for the per-user directory).
#ifndef SETUP_INSTALL_H
#define SETUP_INSTALL_H

#include <cstdio>
#include <string>
#include <vector>

#include "server_config.h"

// Subdirectory value that names the per-user directory.
extern const char* const INSTALL_USER_SUBDIR;  // "~/.kelvo"
// Name of the per-user directory under $HOME.
extern const char* const INSTALL_USER_DIR_NAME;  // ".kelvo"
// Most file entries taken from setup.ini.
const int INSTALL_MAX_FILES = 4096;

// Where the messages of the installation go (the progress lines and the reasons of
// failures); null: standard output, as in the dialogue.
void INSTALL_SetMessages(FILE* out);

// One file entry of setup.ini.
struct InstallEntry {
  std::string file;    // File_n: the name inside the platform directory
  std::string subdir;  // File_n_SubDir
};
// The entries 1 to Count (at most INSTALL_MAX_FILES), less those with an empty name or
// subdirectory.
std::vector<InstallEntry> INSTALL_FileEntries();

// A standard utility with its arguments, each path one argument.
struct ProgramCommand {
  std::vector<std::string> args;
  // Runs it and waits (spawn_run): 0 success, -1 failure.
  int Run() const;
};

// The per-user directory, $HOME/.kelvo; "" when HOME is unset or empty.
std::string INSTALL_UserDirectory();

// The directories created under the installation directory, in order (commerce ones only
// when commerce is configured).
std::vector<std::string> INSTALL_DirectoryTree(const CServerConfig& config);

// Where file (of destination subdirectory subdir) is copied: "<dir>/<subdir>/<file>", or
// "<user dir>/<file>" for INSTALL_USER_SUBDIR. "" when that is the per-user directory and it
// cannot be formed.
std::string INSTALL_Destination(const char* subdir, const char* file, const CServerConfig& config,
                                const std::string& user_dir);

// The copy of one file: from the package's platform directory to its destination.
struct FileCopy {
  std::string source;       // <platform>/<file>, relative to the working directory
  std::string destination;  // INSTALL_Destination; "" when it cannot be formed
};
void MakeCopyCommand(const char* subdir, const char* file, const CServerConfig& config,
                     const std::string& user_dir, FileCopy* out);

// Copies one file with mode 0755 through a temporary file beside the destination, renamed
// into place: a link at the destination is replaced, never written through. Every
// subdirectory of the installation directory on the way must be a real directory, not a
// link. Prints the reason of a failure ("File %s not found\n" for a missing source).
// 0 when copied, -1 otherwise (the destination is then as it was).
int INSTALL_CopyFile(const char* subdir, const char* file, const CServerConfig& config,
                     const std::string& user_dir);

// Checks the entries dir/a, dir/a/b, ... along subdir "a/b/...": each that exists must be a
// real directory; dir itself is taken as it is (it may be a link). On the first that is a
// link or not a directory, prints "Unable to use %s: it is a symbolic link.\n" or "... it is
// not a directory.\n" naming it and returns -1; 0 otherwise.
int INSTALL_CheckDirectories(const char* dir, const std::string& subdir);

// Creates the directory tree and the per-user directory and copies the files, printing the
// progress lines. Returns 0 when done, -1 when a directory of the tree could not be created
// (or a link or a file stands where one belongs) or a file could not be copied (what was done
// is left in place).
int INSTALL_CopyFiles(const CServerConfig& config);

// Unpacks the commerce archive: gunzip <dir>/commerce/<package>.gz, then
// ExtractCommercePackage; each failure is reported and the installation goes on.
void INSTALL_ExtractCommerce(const CServerConfig& config);

// Runs "tar xvf <package>" in <dir>/commerce and returns to the working directory.
// 0 success, 1 failure.
int ExtractCommercePackage(const CServerConfig& config);

#endif
