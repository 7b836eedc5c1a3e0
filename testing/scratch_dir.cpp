/*
 * Makes a uniquely named temporary directory that lives as long as a ScratchDir object, and wraps
 * small POSIX file calls for tests. The constructor can also move the working directory into the
 * new directory. The destructor returns to previous_ before it deletes path_ recursively, so the
 * process has left the tree before the tree is removed. The free functions report failure as
 * false, -1 or an empty string and never throw.
 */
#include "scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

ScratchDir::ScratchDir(Place place) {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the six X characters in place,
  // so templ has to be a writable buffer.
  std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ostest.XXXXXX";
  // On failure path_ stays empty, which callers of path() and the destructor both take to mean
  // there is no directory.
  if (mkdtemp(&templ[0]) == nullptr) return;
  path_ = templ;
  if (place != ENTER) return;
  char* cwd = getcwd(nullptr, 0);
  // getcwd with a null buffer allocates the string, hence the free; when getcwd fails, / is
  // remembered instead.
  previous_ = cwd != nullptr ? cwd : "/";
  free(cwd);
  // Clearing previous_ when chdir fails keeps the destructor from changing directory back.
  if (chdir(path_.c_str()) != 0) previous_.clear();
}

ScratchDir::~ScratchDir() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    // Nothing more to do: the tree goes all the same.
  }
  if (!path_.empty()) RemoveTree(path_);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::string full = path_ + "/" + name;
  WriteFile(full, bytes);
  return full;
}

void ScratchDir::append(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ + "/" + name, std::ios::binary | std::ios::app) << bytes;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int FileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

int CountEntries(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat makes a symbolic link get unlinked itself instead of followed into its target.
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  // Restoring owner read, write and search first lets a test remove a tree in which it took those
  // bits away from a directory.
  chmod(path.c_str(), 0700);
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path;
      child += '/';
      RemoveTree(child += name);
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool MakeDir(const std::string& path, int mode) {
  return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool MakeLink(const std::string& target, const std::string& path) {
  return symlink(target.c_str(), path.c_str()) == 0;
}

bool MakeFifo(const std::string& path, int mode) {
  return mkfifo(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool SetMode(const std::string& path, int mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool SetOwner(const std::string& path, int uid, int gid) {
  return lchown(path.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0;
}

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

int SetUmask(int mask) { return static_cast<int>(umask(static_cast<mode_t>(mask))); }

std::string MakeTempFile(const std::string& prefix) {
  std::string path = "/tmp/" + prefix + "_XXXXXX";
  int fd = mkstemp(&path[0]);
  if (fd < 0) return "";
  close(fd);
  return path;
}

// A file that was already missing counts as removed.
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }
