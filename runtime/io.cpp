// Descriptor I/O pass-throughs; see io.h for the contracts.
#include "io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

const int kOpenReadOnly = O_RDONLY;

IO::IO() : fd(-1), err(0), oflags(0) {}

int IO::set_nonblocking(bool on) {
  int value = on ? 1 : 0;
  // This goes through the virtual ioctl, so the subclass decides which descriptor receives
  // FIONBIO; the int is passed by address, as FIONBIO expects.
  return ioctl(FIONBIO, reinterpret_cast<char*>(&value));
}

IO::~IO() {
  if (fd >= 0) {
    // File_IO's destructor runs first, closes the descriptor and sets fd to -1, so for a File_IO
    // this branch does nothing.
    if (::close(fd) < 0) err = errno;
    fd = -1;
  }
}

int IO::close() {
  if (fd < 0) return 0;
  int r = ::close(fd);
  // fd is cleared before fail_int runs; the assignment leaves errno as close set it, so the
  // recorded error is close's.
  fd = -1;
  return fail_int(r);
}

int IO::fail_int(int result) {
  if (result < 0) err = errno;
  return result;
}

long IO::fail_long(long result) {
  if (result < 0) err = errno;
  return result;
}

File_IO::File_IO(const char* path, int oflag, unsigned long mode) {
  oflags = oflag;
  fd = fail_int(::open(path, oflag, static_cast<mode_t>(mode)));
}

File_IO::~File_IO() {
  if (fd >= 0) {
    if (::close(fd) < 0) err = errno;
    fd = -1;
  }
}

int File_IO::read(void* buffer, int length) {
  // A negative length becomes 0, so the call reads nothing instead of converting to a huge size_t.
  size_t n = length < 0 ? 0 : static_cast<size_t>(length);
  return retry_int([&] { return ::read(fd, buffer, n); });
}

int File_IO::write(const void* buffer, int length) {
  size_t n = length < 0 ? 0 : static_cast<size_t>(length);
  return retry_int([&] { return ::write(fd, buffer, n); });
}

long File_IO::seek(long offset, int whence) { return fail_long(::lseek(fd, offset, whence)); }

int File_IO::close() {
  int r = ::close(fd);
  fd = -1;
  return fail_int(r);
}

int File_IO::ioctl(unsigned long request, char* argument) {
  return fail_int(::ioctl(fd, request, argument));
}

int File_IO::status(struct stat* buffer) { return fail_int(::fstat(fd, buffer)); }

long File_IO::file_size() {
  struct stat st;
  // A closed or never-opened descriptor makes fstat fail, which gives -1 here.
  if (status(&st) < 0) return -1;
  return static_cast<long>(st.st_size);
}
