// A read-only device over bytes held in memory, for code that reads files through IO: seeks
// to any offset from 0 up succeed, as on a file system that allows files of any size; reads
// past the end give the end of data; writes fail with EBADF.
#ifndef TESTING_MEMORY_FILE_H
#define TESTING_MEMORY_FILE_H

#include <string>

#include "io.h"

class MemoryFile : public IO {
 public:
  explicit MemoryFile(std::string bytes);
  int read(void* buffer, int length) override;
  int write(const void* buffer, int length) override;
  long seek(long offset, int whence) override;
  int ioctl(unsigned long request, char* argument) override;
  // The size, all else zero.
  int status(struct stat* st) override;
  long file_size() override;

 private:
  std::string bytes_;
  long pos_;
};

#endif
