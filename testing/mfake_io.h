// An in-memory device for tests and the fuzz target: reads hand out the bytes pushed into
// it, in chunks of at most `chunk` bytes per read; with nothing left a read would block
// (EAGAIN), or reports the end once Close() was called. Writes are collected.
#ifndef TESTING_MFAKE_IO_H
#define TESTING_MFAKE_IO_H

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <string>

#include "io.h"

class MemoryIO : public IO {
 public:
  explicit MemoryIO(size_t chunk = 1 << 20) : chunk_(chunk ? chunk : 1) { oflags = O_RDWR; }

  // Bytes already read are dropped as more come, so a device fed for long stays small.
  void Push(const std::string& bytes) {
    Push(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  void Push(const unsigned char* p, size_t n) {
    if (pos_ > 0 && pos_ * 2 >= input_.size()) {
      input_.erase(0, pos_);
      pos_ = 0;
    }
    input_.append(reinterpret_cast<const char*>(p), n);
  }
  // The bytes pushed and not read yet.
  size_t Pending() const { return input_.size() - pos_; }
  void Close() { closed_ = 1; }
  std::string& Written() { return written_; }

  int read(void* buffer, int length) override {
    size_t left = input_.size() - pos_;
    if (left == 0) {
      if (closed_) return 0;
      errno = EAGAIN;
      return fail_int(-1);
    }
    size_t n = left < chunk_ ? left : chunk_;
    if (n > (size_t)length) n = (size_t)length;
    memcpy(buffer, input_.data() + pos_, n);
    pos_ += n;
    return (int)n;
  }
  // Every later write fails (EPIPE) and writes nothing.
  void FailWrites() { fail_writes_ = 1; }
  int write(const void* buffer, int length) override {
    if (fail_writes_) {
      errno = EPIPE;
      return fail_int(-1);
    }
    written_.append(static_cast<const char*>(buffer), (size_t)length);
    return length;
  }
  long seek(long, int) override {
    errno = ESPIPE;
    return fail_int(-1);
  }
  int ioctl(unsigned long, char*) override { return 0; }
  int status(struct stat*) override { return -1; }
  long file_size() override { return -1; }

 private:
  std::string input_;
  size_t pos_ = 0;
  size_t chunk_;
  int closed_ = 0;
  int fail_writes_ = 0;
  std::string written_;
};

#endif
