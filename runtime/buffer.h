// Byte buffers: a byte area with a read position and a write position.
//
//   storage_start <= data_start <= data_end <= storage_end
//
// Writers copy bytes to data_end and advance it; readers consume from data_start.
// The area belongs to the buffer and is freed by its destructor. The subclasses differ only
// in how ensure_space makes room:
//   WrapBuffer: first moves the unread bytes to the front, grows to exactly the size needed.
//   GrowBuffer: append-only accumulator whose data starts at storage_start; grows to twice
//               the size needed.
#ifndef RUNTIME_BUFFER_H
#define RUNTIME_BUFFER_H

class Buffer {
 public:
  // No storage; all four positions null.
  Buffer();
  virtual ~Buffer();

  // Allocates size bytes and points storage_start, data_start and data_end at them.
  // Returns 0. On a failed allocation (or a negative size) returns -1 and leaves the
  // buffer as it was. A second init replaces (and frees) the earlier area.
  int init(int size);

  // Makes room for at least n more bytes after data_end (n <= 0 asks for nothing).
  // Returns 0 on success. When the room cannot be had (allocation failure, or a size that
  // does not fit an int) returns -1 and leaves positions, contents and area unchanged.
  virtual int ensure_space(int n) = 0;

  int used() const { return (int)(data_end - storage_start); }       // bytes before data_end
  int size() const { return (int)(storage_end - storage_start); }    // capacity
  int space_count() const { return (int)(storage_end - data_end); }  // free bytes at the end
  int count() const { return (int)(data_end - data_start); }         // unread bytes

  char* storage_start;
  char* storage_end;
  char* data_start;  // read position: first byte not yet consumed
  char* data_end;    // write position: first free byte

 private:
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
};

class WrapBuffer : public Buffer {
 public:
  // If fewer than n bytes are free after data_end, calls ensure(count() + n).
  int ensure_space(int n) override;

  // If fewer than m bytes lie between data_start and storage_end: moves the unread bytes
  // to storage_start, replacing the area by one of exactly m bytes when the capacity is
  // below m. Returns 0, or -1 (buffer unchanged) when the allocation fails.
  int ensure(int m);
};

class GrowBuffer : public Buffer {
 public:
  // If fewer than n bytes are free after data_end, calls grow(2 * (used() + n)).
  int ensure_space(int n) override;

  // Replaces the area by one of new_size bytes holding everything from storage_start to
  // data_end; data_start keeps its offset from storage_start (0 in an accumulator).
  // Returns 0, or -1 (buffer unchanged) when the allocation fails or new_size is smaller
  // than used().
  int grow(int new_size);
};

#endif
