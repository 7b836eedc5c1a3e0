/*
 * Implements IO over a string with a read position pos_. read copies from pos_ and advances it,
 * seek moves it, and file_size and status report the string's length. write and ioctl set err and
 * fail.
 */
#include "memory_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

MemoryFile::MemoryFile(std::string bytes) : bytes_(std::move(bytes)), pos_(0) { oflags = O_RDONLY; }

int MemoryFile::read(void* buffer, int length) {
  long left = static_cast<long>(bytes_.size()) - pos_;
  long n = left < length ? left : length;
  // After a seek pos_ may lie past the end; there, and for a length of 0 or less, reads return 0.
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
  // An overflowing sum or a negative result is EINVAL; e.g. SEEK_END with offset -5 on 3 bytes
  // gives -2 and fails.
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
