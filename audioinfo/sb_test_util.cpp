/*
 * Writes test audio files into a scratch directory and captures the runtime's log lines in a
 * temporary file.
 */
#include "sb_test_util.h"

#include <cstdio>

#include "log.h"

std::string write_sb(const ScratchDir& dir, const std::string& name, const SbParams& params) {
  return dir.write(name, sb_build(params));
}

LogCatcher::LogCatcher() : file_(std::tmpfile()), saved_(osrt::error_file) {
  // Redirects only when tmpfile succeeded; the destructor restores saved_ either way.
  if (file_) osrt::error_file = file_;
}

LogCatcher::~LogCatcher() {
  osrt::error_file = saved_;
  if (file_) std::fclose(file_);
}

std::string LogCatcher::text() const {
  std::string s;
  if (!file_) return s;
  std::fflush(file_);
  long end = std::ftell(file_);
  std::rewind(file_);
  s.resize(static_cast<size_t>(end));
  size_t got = std::fread(&s[0], 1, s.size(), file_);
  s.resize(got);
  // Back to the end so later log lines append after what was read.
  std::fseek(file_, 0, SEEK_END);
  return s;
}
