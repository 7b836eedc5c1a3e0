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
// kOpenReadOnly, the open flag of File_IO and SB_file for reading, is declared in io.h.

// Size in bytes of the file at path (links followed), or -1.
long long FileSize(const std::string& path);
// Makes the directory path with the permission bits mode, less the umask (as mkdir does).
bool MakeDir(const std::string& path, int mode = 0755);
// Makes a symbolic link at path that points to target.
bool MakeLink(const std::string& target, const std::string& path);
// Makes a named pipe at path.
bool MakeFifo(const std::string& path, int mode = 0600);
// Sets the permission bits of path (links followed).
bool SetMode(const std::string& path, int mode);
// Gives path (not following a link) to the user and group ids.
bool SetOwner(const std::string& path, int uid, int gid);
// Whether this process may execute path.
bool IsExecutable(const std::string& path);
// Sets the process's file-creation mask; returns the previous one.
int SetUmask(int mask);
// A new empty file /tmp/PREFIX_XXXXXX (owner-only); its path, or "" when it could not be
// made. The caller removes it (RemoveFile).
std::string MakeTempFile(const std::string& prefix);
// Removes the file (or link) at path; true when it is gone.
bool RemoveFile(const std::string& path);
// Removes a directory tree, making its directories writable first; links are not followed.
void RemoveTree(const std::string& path);

#endif
