// Fixtures for the audio reader's tests: a scratch directory and a log catcher.
#ifndef AUDIOINFO_SB_TEST_UTIL_H
#define AUDIOINFO_SB_TEST_UTIL_H

#include <cstdio>
#include <string>

#include "io.h"
#include "sb_writer.h"

// A fresh directory under $TMPDIR (or /tmp), removed with its files on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  // Writes bytes to path()/name and returns the full path.
  std::string write(const std::string& name, const std::string& bytes) const;
  std::string write(const std::string& name, const SbParams& params) const {
    return write(name, sb_build(params));
  }
  // Appends bytes to path()/name.
  void append(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// A read-only device over bytes held in memory; seeks to any offset from 0 up succeed, as on
// a file system that allows files of any size.
class MemoryFile : public IO {
 public:
  explicit MemoryFile(std::string bytes);
  int read(void* buffer, int length) override;
  int write(const void* buffer, int length) override;
  long seek(long offset, int whence) override;
  int ioctl(unsigned long request, char* argument) override;
  int status(struct stat* st) override;
  long file_size() override;

 private:
  std::string bytes_;
  long pos_;
};

// Sends the runtime's log lines to a temporary file while it lives.
class LogCatcher {
 public:
  LogCatcher();
  ~LogCatcher();
  // Everything logged so far.
  std::string text() const;

 private:
  FILE* file_;
  FILE* saved_;
};

#endif
