/*
 * Gives tests a throwaway working directory plus small file helpers. TempWorkDir's constructor
 * makes a unique /tmp directory, remembers the current directory and moves into the new one. Its
 * destructor moves back and deletes the tree with RemoveTree. An empty path() means creation or
 * the move failed, and then nothing is removed.
 */
#include "test_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

TempWorkDir::TempWorkDir() {
  char tmpl[] = "/tmp/setup_test_XXXXXX";
  char* made = mkdtemp(tmpl);
  // mkdtemp fills in the XXXXXX of tmpl in place and returns null on failure.
  path_ = made ? made : "";
  char* cwd = getcwd(nullptr, 0);
  previous_ = cwd ? cwd : "/";
  free(cwd);
  if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
}

TempWorkDir::~TempWorkDir() {
  if (chdir(previous_.c_str()) != 0) {
    // Nothing else to do: the tree is removed by path below.
  }
  if (!path_.empty()) RemoveTree(path_);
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
  // lstat, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

int FileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100755 gives
  // 0755.
  return static_cast<int>(st.st_mode & 07777);
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // Restores owner access first, so a directory a test made unreadable or unwritable can still
    // be listed and emptied.
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string child = path;
        child += '/';
        child += name;
        RemoveTree(child);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}
