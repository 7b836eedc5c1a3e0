// Fixtures for the audio reader's tests: audio files in a scratch directory, an in-memory
// device and a log catcher.
#ifndef AUDIOINFO_SB_TEST_UTIL_H
#define AUDIOINFO_SB_TEST_UTIL_H

#include <cstdio>
#include <string>

#include "io.h"
#include "sb_writer.h"
#include "scratch_dir.h"

// Writes the audio file that params describe to dir/name and returns the full path.
std::string write_sb(const ScratchDir& dir, const std::string& name, const SbParams& params);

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
