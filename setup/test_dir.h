// Test helpers: a temporary working directory and small file utilities.
#ifndef SETUP_TEST_DIR_H
#define SETUP_TEST_DIR_H

#include <string>

// Creates a fresh directory under /tmp and makes it the working directory; the destructor
// returns to the previous working directory and removes the tree.
class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Writes text to path (replacing it). Returns false on failure.
bool WriteFile(const std::string& path, const std::string& text);
// The whole content of path; "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Permission bits of path, or -1.
int FileMode(const std::string& path);
// Removes a directory tree.
void RemoveTree(const std::string& path);

#endif
