// The stream operations shared by every region stream: the slow entry of
// read_alloc, giving reads back, resizing them, and the write queue count.
#include "sio.h"

#include <fcntl.h>

#include <cerrno>

// Without a device the mode falls back to O_RDONLY; both sides start with no regions.
SIO::SIO(IO* device)
    : io(device),
      mode(device ? (device->flags() & O_ACCMODE) : O_RDONLY),
      write_offset(0),
      rd{nullptr, nullptr, nullptr, nullptr, 0},
      wr{nullptr, nullptr, nullptr, nullptr, 0},
      err(0) {}

SIO::~SIO() {}

char* SIO::read_alloc_slow(int& n) {
  if (n < 0) {
    err = EINVAL;
    return nullptr;
  }
  if (!rd.current) {  // no read side (write-only, or its buffer failed)
    if (!err) err = EBADF;
    return nullptr;
  }
  // A zero-byte request still pins the current region, so it must be given back like any other.
  if (n == 0) {
    ++rd.current->pins;
    return rd.current->area;
  }
  return _read_alloc(n);
}

void SIO::read_undo(const void* p, int n) {
  if (err || !p) return;
  char* c = const_cast<char*>(static_cast<const char*>(p));
  Region* cur = rd.current;
  // Only the latest allocation can be undone: 10 bytes taken at area byte 100 leave the cursor at
  // 110, and undo moves it back to 100; anything else is freed normally.
  if (cur && n >= 0 && c >= cur->area && c + n == rd.cursor) {
    rd.cursor = c;
    if (cur->pins > 0) --cur->pins;
  } else {
    _read_free(p);
  }
  rd.eof = 0;
}

char* SIO::read_realloc(const void* p, int old_n, int& new_n) {
  char* c = const_cast<char*>(static_cast<const char*>(p));
  Region* cur = rd.current;
  if (!c || !cur || old_n < 0 || c < cur->area || c + old_n != rd.cursor) {
    new_n = old_n;
    return c;
  }
  if (new_n < 0) {
    err = EINVAL;
    return nullptr;
  }
  if (new_n <= old_n) {
    rd.cursor = c + new_n;
    rd.eof = 0;
    return c;
  }
  // Growing releases the old pin and rewinds the cursor to p, so the new allocation starts at the
  // same bytes.
  rd.cursor = c;
  if (cur->pins > 0) --cur->pins;
  return read_alloc(new_n);
}

int SIO::write_flush_count() const {
  long sum = 0;
  for (Region* r = wr.regions; r && r != wr.current; r = r->next) {
    // Regions are written in order, so counting stops at the first pinned one; the current region
    // is not counted.
    if (r->pins > 0) break;
    sum += (r->area_end - r->area) - (r->flushed - r->start);
  }
  return static_cast<int>(sum);
}

long SIO::read_tell() const {
  if (!rd.current) return 0;
  // A region starting at 4096 with the cursor 10 bytes into its area gives 4106.
  return rd.current->start + (rd.cursor - rd.current->area);
}
