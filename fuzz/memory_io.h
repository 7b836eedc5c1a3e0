// A read-only device over a fuzz input, so that a stream reads the bytes as a file. Shared
// by the audio file targets.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io.h"

namespace {

// A read-only device over the fuzz input, so that the stream reads the bytes as a file.
class MemoryIO : public IO {
 public:
  MemoryIO(const uint8_t* data, size_t size) : data_(data), size_(static_cast<long>(size)) {
    oflags = O_RDONLY;
  }
  int read(void* buffer, int length) override {
    long n = length < size_ - pos_ ? length : size_ - pos_;
    if (n <= 0) return 0;
    std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return static_cast<int>(n);
  }
  int write(const void*, int) override { return fail(EBADF); }
  long seek(long offset, int whence) override {
    long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : size_;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0)
      return fail(EINVAL);
    return pos_ = base + offset;
  }
  int ioctl(unsigned long, char*) override { return fail(ENOTTY); }
  int status(struct stat* st) override {
    std::memset(st, 0, sizeof *st);
    st->st_size = size_;
    return 0;
  }
  long file_size() override { return size_; }

 private:
  int fail(int e) {
    err = e;
    return -1;
  }
  const uint8_t* data_;
  long size_;
  long pos_ = 0;
};

}  // namespace
