#include "sb_test_util.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include "log.h"

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/sbtest.XXXXXX";
  char* made = mkdtemp(&templ[0]);
  path_ = made ? made : "";
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(path_.c_str());
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::string full = path_ + "/" + name;
  if (FILE* f = std::fopen(full.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return full;
}

void ScratchDir::append(const std::string& name, const std::string& bytes) const {
  if (FILE* f = std::fopen((path_ + "/" + name).c_str(), "ab")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

LogCatcher::LogCatcher() : file_(std::tmpfile()), saved_(osrt::error_file) {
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
  std::fseek(file_, 0, SEEK_END);
  return s;
}
