#include "sb_test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "log.h"

std::string write_sb(const ScratchDir& dir, const std::string& name, const SbParams& params) {
  return dir.write(name, sb_build(params));
}

MemoryFile::MemoryFile(std::string bytes) : bytes_(std::move(bytes)), pos_(0) { oflags = O_RDONLY; }

int MemoryFile::read(void* buffer, int length) {
  long left = static_cast<long>(bytes_.size()) - pos_;
  long n = left < length ? left : length;
  if (n <= 0) return 0;
  std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return static_cast<int>(n);
}

int MemoryFile::write(const void*, int) {
  err = EBADF;
  return -1;
}

long MemoryFile::seek(long offset, int whence) {
  long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : file_size();
  if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) ||
      __builtin_add_overflow(base, offset, &base) || base < 0) {
    err = EINVAL;
    return -1;
  }
  return pos_ = base;
}

int MemoryFile::ioctl(unsigned long, char*) {
  err = ENOTTY;
  return -1;
}

int MemoryFile::status(struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_size = file_size();
  return 0;
}

long MemoryFile::file_size() { return static_cast<long>(bytes_.size()); }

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
