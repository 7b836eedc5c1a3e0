// Scratch directories and small file utilities for tests.
#ifndef TESTING_SCRATCH_DIR_H
#define TESTING_SCRATCH_DIR_H

#include <string>

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
// With ENTER it is also the working directory until then; the previous one is restored.
// path() is empty when the directory could not be made.
class ScratchDir {
 public:
  enum Place { STAY, ENTER };
  explicit ScratchDir(Place place = STAY);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes bytes to path()/name (replacing it) and returns the full path.
  std::string write(const std::string& name, const std::string& bytes) const;
  // Appends bytes to path()/name.
  void append(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
  std::string previous_;  // the working directory to return to; empty with STAY
};

// Writes text to path (replacing it). Returns false on failure.
bool WriteFile(const std::string& path, const std::string& text);
// The whole content of path; "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Whether path exists (a dangling link counts).
bool FileExists(const std::string& path);
// Permission bits of path, or -1.
int FileMode(const std::string& path);
// Entries of a directory other than . and .. (hidden names are not counted); 0 when it
// cannot be read.
int CountEntries(const std::string& dir);
// Removes a directory tree, making its directories writable first; links are not followed.
void RemoveTree(const std::string& path);

#endif
