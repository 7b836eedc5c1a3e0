// Descriptor I/O: one operating-system descriptor behind a small virtual
// interface (read, write, seek, close, ioctl, status, file size), so that the
// buffered streams and the protocol client work over a file or a socket alike.
//
// Every operation is a thin pass-through to one system call and returns that
// call's result unchanged. When the result is negative, errno is first copied
// into the object's error number (error()); a later success does not clear it.
// A read or write interrupted by a signal before it moved any byte (EINTR) is
// issued again, so an interruption is never reported as the device's error;
// nothing retries on a would-block error or completes a short count. No
// operation throws.
//
// Ownership: an IO object owns its descriptor; close() or the destructor
// closes it. Whoever creates the IO object deletes it (a stream deletes the
// device it wraps only when told to, see sio.h).
#ifndef RUNTIME_IO_H
#define RUNTIME_IO_H

#include <sys/types.h>

#include <cerrno>

struct stat;

// The open flag for reading only (O_RDONLY), for callers that include no system header.
extern const int kOpenReadOnly;

class IO {
 public:
  // Descriptor -1, error number 0, open flags 0.
  IO();
  // Closes the descriptor if it is still >= 0 (error recorded on failure).
  virtual ~IO();

  // Bytes read (0 at end of data), or negative on failure.
  virtual int read(void* buffer, int length) = 0;
  // Bytes written, or negative on failure.
  virtual int write(const void* buffer, int length) = 0;
  // New offset, or negative on failure.
  virtual long seek(long offset, int whence) = 0;
  // Descriptor < 0: returns 0 and does nothing. Otherwise closes it, sets it
  // to -1 (also when close fails) and returns close's result.
  virtual int close();
  virtual int ioctl(unsigned long request, char* argument) = 0;
  // Switches non-blocking mode on or off (ioctl FIONBIO): ioctl's result.
  int set_nonblocking(bool on);
  virtual int status(struct stat* buffer) = 0;
  // Size in bytes, or -1.
  virtual long file_size() = 0;

  int filenum() const { return fd; }
  int error() const { return err; }
  // The open flags the descriptor was created with (access mode in the
  // O_ACCMODE bits); sockets carry O_RDWR.
  int flags() const { return oflags; }

 protected:
  // Stores errno as the error number and passes the result through.
  int fail_int(int result);
  // Runs one read- or write-like call until it is not interrupted by a signal
  // (EINTR), then records a failure as fail_int does.
  template <typename Call>
  int retry_int(Call call) {
    long r;
    do {
      r = call();
    } while (r < 0 && errno == EINTR);
    return fail_int(static_cast<int>(r));
  }
  long fail_long(long result);

  int fd;      // the descriptor; -1 when there is none
  int err;     // errno of the last failed call on this object
  int oflags;  // open flags of the descriptor

 private:
  IO(const IO&) = delete;
  IO& operator=(const IO&) = delete;
};

// A descriptor obtained by opening a path.
class File_IO : public IO {
 public:
  // open(path, oflag, mode). On failure the object is still valid: the
  // descriptor stays negative and error() holds the reason; every later
  // pass-through then fails with EBADF. The creator tests filenum().
  File_IO(const char* path, int oflag, unsigned long mode);
  ~File_IO() override;

  int read(void* buffer, int length) override;         // read(2)
  int write(const void* buffer, int length) override;  // write(2)
  long seek(long offset, int whence) override;         // lseek(2)
  // Calls close(2) whatever the descriptor holds and sets it to -1, so a
  // second close fails with EBADF.
  int close() override;
  int ioctl(unsigned long request, char* argument) override;
  int status(struct stat* buffer) override;  // fstat(2)
  // st_size from status(), or -1 when status fails.
  long file_size() override;
};

#endif
