// Fixtures for the audio reader's tests: audio files in a scratch directory, a log catcher,
// and the in-memory device of testing/.
#ifndef AUDIOINFO_SB_TEST_UTIL_H
#define AUDIOINFO_SB_TEST_UTIL_H

#include <cstdio>
#include <string>

#include "memory_file.h"
#include "sb_writer.h"
#include "scratch_dir.h"

// Writes the audio file that params describe to dir/name and returns the full path.
std::string write_sb(const ScratchDir& dir, const std::string& name, const SbParams& params);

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
