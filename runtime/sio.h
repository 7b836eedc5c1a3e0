// Buffered region streams over an IO device.
//
// A reader asks for n bytes and receives a pointer to n bytes inside the
// stream's own buffer, uses them in place and gives the pointer back; any
// number of such allocations may be outstanding. Buffered data lives in
// regions: one buffer each, with the file offset of its first byte and a pin
// count of outstanding allocations. A request that does not fit behind the
// cursor moves the unread tail to the start of the area (or to a new, larger
// area); when the current region is still pinned, a new region is started and
// the pinned one lives on untouched until its last allocation comes back. A
// pinned region is never moved or freed. Seeks re-use a region that already
// holds the target offset. The write side mirrors this: writers obtain space,
// fill it and return it; regions go to the device in file order once they are
// no longer pinned.
//
// Failures: null (allocation), 0 (seek) or -1 (write free / flush), with the
// errno value in error(): EINVAL for a negative size, a bad whence or a bad
// write free, ENOMEM when a buffer cannot be allocated, EBADF for reading a
// stream without a read side, otherwise the device's error number. A device
// that would block (EAGAIN) is not an error: the read returns what is
// buffered, possibly nothing (non-null pointer, n = 0). After an error or end
// of file, reads keep returning the bytes still buffered and null once none
// are left. Nothing throws.
#ifndef RUNTIME_SIO_H
#define RUNTIME_SIO_H

#include "io.h"

class SIO {
 public:
  struct Region {
    Region* next;    // next region of the same side, ascending offset
    long start;      // file offset of the first byte of the area
    long flushed;    // write side: offset written up to; read side: = start
    char* area;      // the buffer (owned by the stream)
    char* area_end;  // end of the buffer, or of the valid data once closed
    int pins;        // allocations from this region not yet returned
  };
  struct Region_list {
    char* cursor;     // read: next byte to hand out; write: next free byte
    char* data_end;   // read: end of bytes read; write: end of bytes handed out
    Region* regions;  // first region (lowest offset)
    Region* current;  // the region cursor and data_end point into
    int eof;          // read side: the device reported end of data
  };

  virtual ~SIO() = 0;

  // ---- Reading. The two fast paths are inline and non-virtual.

  // n bytes at the read cursor. n < 0: EINVAL, null. On return n holds the
  // number of bytes actually available at the pointer, which may be fewer
  // than asked (short device read, end of file, would-block device). n = 0
  // yields the current area start (non-null) and pins it like any other
  // allocation. Null at end of file / after an error once nothing is left.
  // Every non-null result must be given back with read_free or read_undo
  // (read_realloc resizes it).
  char* read_alloc(int& n) {
    if (n > 0 && rd.data_end - rd.cursor >= n) {
      char* p = rd.cursor;
      rd.cursor = p + n;
      ++rd.current->pins;
      return p;
    }
    return read_alloc_slow(n);
  }
  // Gives back an allocation. Null does nothing; pointers the stream never
  // handed out are ignored. The current region is never freed by a return.
  void read_free(const void* p) {
    const char* c = static_cast<const char*>(p);
    Region* cur = rd.current;
    if (cur && c >= cur->area && c <= rd.data_end && cur->pins > 0) {
      --cur->pins;
      return;
    }
    if (c) _read_free(p);
  }
  // Gives back the most recent allocation (p, n) as unread: the next read
  // returns the same bytes again. Does nothing while error() is set. Clears
  // the end-of-file flag.
  void read_undo(const void* p, int n);
  // Resizes the most recent allocation p of old_n bytes. If p is not the
  // most recent allocation, new_n := old_n and p is returned. Shrinking
  // returns p and gives the tail back as unread. Growing may return another
  // pointer (the bytes from p on are carried along) and sets new_n to what
  // is available; when it returns null (end of file, error) the old
  // allocation has been given back. new_n < 0: EINVAL, null, and the
  // allocation stays as it was.
  char* read_realloc(const void* p, int old_n, int& new_n);
  // read_seek(offset, whence), then read_alloc(n); null if the seek failed.
  virtual char* read_alloc(int& n, long offset, int whence) = 0;
  // Moves the read cursor to offset (whence SEEK_SET, SEEK_CUR, SEEK_END).
  // Clears error() and the end-of-file flag. Returns the new offset, or 0
  // with error() set: EINVAL for another whence or a negative target,
  // EOVERFLOW for a target past the largest offset, ESPIPE for SEEK_END on
  // a device without a size, else the device's error.
  virtual long read_seek(long offset, int whence) = 0;
  // Makes n bytes available for reading as if they had come from the
  // device, after any unread data, and advances the current region's start
  // offset by n. When the room after the data end is too small, the unread
  // bytes move to the start of a large enough area (a new region if the
  // current one is held); nothing unread is dropped. Returns n, or -1 with
  // EINVAL (n < 0, or no data), EBADF (no read side) or ENOMEM.
  virtual int read_pushback(const void* data, int n) = 0;

  // ---- Writing.

  // n bytes of space at the write cursor; give it back with write_free,
  // which queues it and writes it to the device in file order. Null when
  // error() is set or the space cannot be allocated.
  char* write_alloc(int& n) { return _write_alloc(n); }
  // 0, or -1 with EINVAL for a pointer not handed out, or -1 when writing
  // the region failed with error() set.
  int write_free(const void* p) { return _write_free(p); }
  // Bytes queued and not yet written to the device.
  int write_flush_count() const;
  virtual char* write_alloc(int& n, long offset, int whence) = 0;
  // Positions the write side (clearing error() first, as read_seek does);
  // refused (EINVAL, 0) while data is queued or space is still held.
  // Returns the target, or 0 with error() set.
  virtual long write_seek(long offset, int whence) = 0;

  // ---- Other operations.

  // Size of the underlying file, or -1.
  virtual long file_size() = 0;
  // The path the stream was opened with, or null.
  virtual char* get_pathname() { return nullptr; }
  // Whether destruction deletes the device.
  virtual void set_delete_io(int flag) = 0;
  // Replaces the device pointer and nothing else: buffered data and
  // offsets stay; the old device is not deleted.
  virtual void switch_io(IO* device) = 0;

  int error() const { return err; }
  int eof() const { return rd.eof; }
  void clear_eof() { rd.eof = 0; }
  IO* get_io() const { return io; }
  // File offset of the read cursor (no device access).
  long read_tell() const;
  // O_RDONLY, O_WRONLY or O_RDWR.
  int access_mode() const { return mode; }

 protected:
  explicit SIO(IO* device);

  virtual char* _read_alloc(int& n) = 0;
  virtual void _read_free(const void* p) = 0;
  virtual char* _write_alloc(int& n) = 0;
  virtual int _write_free(const void* p) = 0;
  virtual int _write_flush(Region* region) = 0;

  IO* io;             // the device
  int mode;           // device open flags & O_ACCMODE
  long write_offset;  // device offset of the next write
  Region_list rd;
  Region_list wr;
  int err;  // errno value of the last failure, 0 when none

 private:
  // Negative and zero-length requests, then the virtual slow path.
  char* read_alloc_slow(int& n);

  SIO(const SIO&) = delete;
  SIO& operator=(const SIO&) = delete;
};

// The concrete stream: over an existing device, or over a file opened by path.
class FSIO : public SIO {
 public:
  // Wraps device (which it deletes on destruction unless set_delete_io(0)).
  // The access mode is device->flags() & O_ACCMODE; each side it allows gets
  // one region of blksize bytes at offset 0. A buffer that cannot be
  // allocated leaves error() = ENOMEM and that side without a region.
  FSIO(IO* device, int blksize);
  // Opens a File_IO(path, oflag, mode) with the default block size. If the
  // open failed, error() holds its error number from the start (the stream
  // is still built; every read returns null).
  FSIO(const char* path, int oflag, unsigned long mode);
  // Frees all regions, deletes the device if so flagged, frees the path.
  // Write data not yet given back with write_free is discarded.
  ~FSIO() override;

  using SIO::read_alloc;
  using SIO::write_alloc;

  char* read_alloc(int& n, long offset, int whence) override;
  long read_seek(long offset, int whence) override;
  int read_pushback(const void* data, int n) override;
  // Not supported: returns null.
  char* write_alloc(int& n, long offset, int whence) override;
  long write_seek(long offset, int whence) override;
  // Writes the queued regions again from the first one, for a device that
  // took only part of them earlier (it would have blocked). 0 when the
  // first queued region is now written (or there is none, or it is still
  // held); -1 when it is still incomplete, with error() set if the device
  // failed.
  int write_flush();
  long file_size() override;
  char* get_pathname() override { return path; }
  void set_delete_io(int flag) override { delete_io = flag; }
  void switch_io(IO* device) override { io = device; }

  int blksize() const { return block; }
  unsigned long create_mode() const { return cmode; }

  // Block size of streams constructed by path afterwards (default 4096).
  static void set_default_blksize(int n);
  static int default_blksize();

 protected:
  char* _read_alloc(int& n) override;
  void _read_free(const void* p) override;
  char* _write_alloc(int& n) override;
  int _write_free(const void* p) override;
  int _write_flush(Region* region) override;

 private:
  void init_me(int blksize);
  Region* new_region(long start, long size);
  void free_region(Region* r);
  void unlink_region(Region_list& side, Region* r);
  void insert_region(Region_list& side, Region* r);
  char* relocate(Region_list& side, char* p, long n, long available);
  bool seek_target(long offset, int whence, long here, long* target);
  Region* find_region(Region* first, const char* p);

  char* path;           // own copy, or null
  unsigned long cmode;  // mode given to the path constructor
  int block;            // block size
  int delete_io;        // destruction deletes the device
};

#endif
