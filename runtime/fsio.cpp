// The concrete region stream over an IO device or a file opened by path.
//
// Each side keeps a list of regions in ascending file offset; the current
// region is the one the cursor points into. On the read side every other
// region is still pinned by outstanding allocations (an unpinned non-current
// region is freed at once); on the write side the others are held by writers
// or queued for the device. A region is moved or freed only while nothing is
// pinned in it, so every pointer handed out stays valid until it is given
// back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sio.h"

namespace {

int g_default_blksize = 4096;

bool can_read(int mode) { return mode == O_RDONLY || mode == O_RDWR; }
bool can_write(int mode) { return mode == O_WRONLY || mode == O_RDWR; }

int clamp_int(long n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

void FSIO::set_default_blksize(int n) {
  if (n > 0) g_default_blksize = n;
}

int FSIO::default_blksize() { return g_default_blksize; }

FSIO::FSIO(IO* device, int blksize) : SIO(device) { init_me(blksize); }

FSIO::FSIO(const char* path_name, int oflag, unsigned long mode_bits) : SIO(nullptr) {
  mode = oflag & O_ACCMODE;
  init_me(g_default_blksize);
  cmode = mode_bits;
  if (path_name) {
    path = strdup(path_name);
    if (!path) err = ENOMEM;
  }
  io = new (std::nothrow) File_IO(path_name ? path_name : "", oflag, mode_bits);
  if (!io)
    err = ENOMEM;
  else if (io->filenum() < 0)
    err = io->error();
}

void FSIO::init_me(int blksize) {
  path = nullptr;
  cmode = 0;
  block = blksize > 0 ? blksize : g_default_blksize;
  delete_io = 1;
  Region_list* sides[2] = {can_read(mode) ? &rd : nullptr, can_write(mode) ? &wr : nullptr};
  for (Region_list* s : sides) {
    if (!s) continue;
    Region* r = new_region(0, block);
    if (!r) {
      err = ENOMEM;
      continue;
    }
    s->regions = s->current = r;
    s->cursor = s->data_end = r->area;
  }
}

FSIO::~FSIO() {
  Region_list* sides[2] = {&rd, &wr};
  for (Region_list* s : sides) {
    Region* r = s->regions;
    while (r) {
      Region* next = r->next;
      free_region(r);
      r = next;
    }
    s->regions = s->current = nullptr;
  }
  if (delete_io) delete io;
  std::free(path);
}

// ---- Region records.

SIO::Region* FSIO::new_region(long start, long size) {
  Region* r = new (std::nothrow) Region;
  if (!r) return nullptr;
  r->area = static_cast<char*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
  if (!r->area) {
    delete r;
    return nullptr;
  }
  r->next = nullptr;
  r->start = r->flushed = start;
  r->area_end = r->area + size;
  r->pins = 0;
  return r;
}

void FSIO::free_region(Region* r) {
  std::free(r->area);
  delete r;
}

void FSIO::unlink_region(Region_list& side, Region* r) {
  Region** link = &side.regions;
  while (*link && *link != r) link = &(*link)->next;
  if (*link) *link = r->next;
  r->next = nullptr;
}

// Inserts r at its place in ascending start offset (after regions with the
// same offset).
void FSIO::insert_region(Region_list& side, Region* r) {
  Region** link = &side.regions;
  while (*link && (*link)->start <= r->start) link = &(*link)->next;
  r->next = *link;
  *link = r;
}

// The region whose area holds p. Failing that, a region that p bounds: an
// empty region matches its start, a full one its end (a zero-length
// allocation there).
SIO::Region* FSIO::find_region(Region* first, const char* p) {
  for (Region* r = first; r; r = r->next)
    if (p >= r->area && p < r->area_end) return r;
  for (Region* r = first; r; r = r->next)
    if (p == r->area || p == r->area_end) return r;
  return nullptr;
}

// Makes room for n bytes at p on one side: the `available` bytes from p on
// move to the start of an area that holds at least n bytes. A pinned current
// region is closed at p and a new region follows it; an unpinned one keeps
// its area when it is large enough, else gets one of n rounded up to whole
// blocks. Returns the new
// area start (the caller sets the cursor), or null with ENOMEM and nothing
// changed.
char* FSIO::relocate(Region_list& s, char* p, long n, long available) {
  Region* cur = s.current;
  long old_offset = cur->start + (p - cur->area);

  // The common case of sequential reading: nothing held, the area is large
  // enough, and at most a short tail to move.
  if (cur->pins == 0 && n <= cur->area_end - cur->area) {
    if (available > 0) std::memmove(cur->area, p, static_cast<size_t>(available));
    cur->start = cur->flushed = old_offset;
    s.data_end = cur->area + available;
    return cur->area;
  }

  long size = ((n + block - 1) / block) * block;
  if (cur->pins > 0) {
    Region* r = new_region(old_offset, size);
    if (!r) {
      err = ENOMEM;
      return nullptr;
    }
    std::memcpy(r->area, p, static_cast<size_t>(available));
    cur->area_end = p;
    insert_region(s, r);
    s.current = cur = r;
  } else {  // unpinned but too small: a larger area
    char* a = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!a) {
      err = ENOMEM;
      return nullptr;
    }
    std::memcpy(a, p, static_cast<size_t>(available));
    std::free(cur->area);
    cur->area = a;
    cur->area_end = a + size;
  }
  cur->start = cur->flushed = old_offset;
  s.data_end = cur->area + available;
  return cur->area;
}

// ---- Reading.

char* FSIO::_read_alloc(int& n) {
  Region* cur = rd.current;
  if (!cur || n < 0) {
    err = cur ? EINVAL : (err ? err : EBADF);
    return nullptr;
  }
  long available = rd.data_end - rd.cursor;
  if (available == 0 && (rd.eof || err)) return nullptr;

  char* p = rd.cursor;
  if (n > cur->area_end - p) {
    p = relocate(rd, p, n, available);
    if (!p) return nullptr;
    cur = rd.current;
  }
  char* want_end = p + n;

  // One device read into the room after the data end.
  int got;
  if (io) {
    got = io->read(rd.data_end, clamp_int(cur->area_end - rd.data_end));
    if (got < 0 && io->error() != EAGAIN && io->error() != EWOULDBLOCK) err = io->error();
  } else {
    got = -1;
    err = EBADF;
  }
  if (got > 0)
    rd.data_end += got;
  else if (got == 0)
    rd.eof = 1;
  if (got <= 0 && available == 0 && (rd.eof || err)) {
    rd.cursor = rd.data_end;
    return nullptr;
  }

  if (want_end > rd.data_end) {
    n = static_cast<int>(rd.data_end - p);
    rd.cursor = rd.data_end;
  } else {
    rd.cursor = want_end;
  }
  ++cur->pins;
  return p;
}

void FSIO::_read_free(const void* p) {
  Region* r = find_region(rd.regions, static_cast<const char*>(p));
  if (!r) return;
  if (r->pins > 0) --r->pins;
  if (r->pins == 0 && r != rd.current) {
    unlink_region(rd, r);
    free_region(r);
  }
}

char* FSIO::read_alloc(int& n, long offset, int whence) {
  read_seek(offset, whence);
  if (err) return nullptr;
  return read_alloc(n);
}

// The offset a seek goes to: offset counted from the start (SEEK_SET), from
// here (SEEK_CUR) or from the end of the file (SEEK_END). False with the
// error set for another whence or a negative target (EINVAL), a device
// without a size to count from (ESPIPE, or the error of the size query), and
// a target beyond the largest offset (EOVERFLOW).
bool FSIO::seek_target(long offset, int whence, long here, long* target) {
  long base;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = here;
      break;
    case SEEK_END:
      errno = 0;
      base = file_size();
      if (base < 0) {  // a socket has no size; errno tells why a file has none
        err = errno ? errno : ESPIPE;
        return false;
      }
      break;
    default:
      err = EINVAL;
      return false;
  }
  if (__builtin_add_overflow(base, offset, target)) {
    err = EOVERFLOW;
    return false;
  }
  if (*target < 0) {
    err = EINVAL;
    return false;
  }
  return true;
}

long FSIO::read_seek(long offset, int whence) {
  err = 0;
  Region* cur = rd.current;
  if (!cur) {
    err = EBADF;
    return 0;
  }
  long here = cur->start + (rd.cursor - cur->area);
  long target;
  if (!seek_target(offset, whence, here, &target)) return 0;

  // Inside the buffered window: only the cursor moves.
  if (cur->start <= target && target <= here + (rd.data_end - rd.cursor)) {
    rd.cursor += target - here;
    rd.eof = 0;
    return target;
  }

  // A region still held by earlier allocations may already cover the target.
  Region* found = nullptr;
  for (Region* r = rd.regions; r && r->start <= target; r = r->next)
    if (r != cur && target <= r->start + (r->area_end - r->area)) {
      found = r;
      break;
    }

  long resume;
  if (found) {
    if (cur->pins > 0) {
      cur->area_end = rd.data_end;
    } else {
      unlink_region(rd, cur);
      free_region(cur);
    }
    rd.current = found;
    rd.cursor = found->area + (target - found->start);
    rd.data_end = found->area_end;
    resume = found->start + (found->area_end - found->area);
  } else {
    Region* r;
    if (cur->pins > 0) {
      r = new_region(target, block);
      if (!r) {
        err = ENOMEM;
        return 0;
      }
      cur->area_end = rd.data_end;
    } else {
      // The unpinned current region is left behind: re-use its record
      // and area for the new position.
      unlink_region(rd, cur);
      r = cur;
      r->start = r->flushed = target;
    }
    insert_region(rd, r);
    rd.current = r;
    rd.cursor = rd.data_end = r->area;
    resume = target;
  }

  rd.eof = 0;
  if (!io) {
    err = EBADF;
    return 0;
  }
  if (io->seek(resume, SEEK_SET) == -1) {
    err = io->error();
    return 0;
  }
  return target;
}

int FSIO::read_pushback(const void* data, int n) {
  Region* cur = rd.current;
  if (n < 0 || (n > 0 && !data) || !cur) {
    err = cur ? EINVAL : EBADF;
    return -1;
  }
  // Too little room after the data end: the unread bytes and the pushed
  // ones go to the start of a large enough area (a new region while the
  // current one is held), rather than past the end of the buffer.
  if (cur->area_end - rd.data_end < n) {
    long unread = rd.data_end - rd.cursor;
    char* p = relocate(rd, rd.cursor, unread + n, unread);
    if (!p) return -1;
    rd.cursor = p;
    cur = rd.current;
  }
  if (n > 0) std::memcpy(rd.data_end, data, static_cast<size_t>(n));
  rd.data_end += n;
  cur->start += n;
  cur->flushed = cur->start;
  return n;
}

long FSIO::file_size() { return io ? io->file_size() : -1; }

// ---- Writing.

char* FSIO::_write_alloc(int& n) {
  if (err) return nullptr;
  if (n < 0 || !wr.current) {
    err = n < 0 ? EINVAL : EBADF;
    return nullptr;
  }
  char* p = wr.cursor;
  if (n > wr.current->area_end - p) {
    p = relocate(wr, p, n, wr.data_end - wr.cursor);
    if (!p) return nullptr;
  }
  wr.cursor = p + n;
  if (wr.data_end < wr.cursor) wr.data_end = wr.cursor;
  ++wr.current->pins;
  return p;
}

int FSIO::_write_free(const void* p) {
  Region* r = p ? find_region(wr.regions, static_cast<const char*>(p)) : nullptr;
  if (!r || r->pins == 0) {
    err = EINVAL;
    return -1;
  }
  if (--r->pins > 0) return 0;
  if (r != wr.current && r->area_end - r->area == r->flushed - r->start &&
      r->flushed != write_offset) {
    // Nothing of its own left to write, and the device is already past
    // it (a zero-length allocation kept it alive while the data after it
    // went out). Queued, it would block every later flush; drop it.
    unlink_region(wr, r);
    free_region(r);
    return 0;
  }
  if (r == wr.current) {
    // Close the region at its data end; writing goes on in a fresh one.
    Region* fresh = new_region(r->start + (wr.cursor - r->area), block);
    if (!fresh) {
      err = ENOMEM;  // the data stays in the current region
      return -1;
    }
    r->area_end = wr.data_end;
    fresh->next = r->next;
    r->next = fresh;
    wr.current = fresh;
    wr.cursor = wr.data_end = fresh->area;
  }
  if (_write_flush(r) < 0) return err ? -1 : 0;
  unlink_region(wr, r);
  free_region(r);
  return 0;
}

int FSIO::_write_flush(Region* region) {
  if (region->pins > 0 || region->flushed != write_offset) return -1;
  Region* r = region;
  int written;
  long length;
  for (;;) {
    long done = r->flushed - r->start;
    length = (r->area_end - r->area) - done;
    if (length > 0) {
      written = io ? io->write(r->area + done, clamp_int(length)) : -1;
      if (!io) err = EBADF;
    } else {
      written = 0;
    }
    if (written < length) break;
    r->flushed += length;
    write_offset = r->flushed;
    Region* next = r->next;
    if (r != region) free_region(r);
    if (!next || next->pins > 0 || next == wr.current) {
      region->next = next;
      return 0;
    }
    r = next;
  }

  // A short or failed write of r.
  bool failed = false;
  if (written < 0) {
    if (io && io->error() != EAGAIN && io->error() != EWOULDBLOCK) {
      err = io->error();
      failed = true;
    }
  } else {
    r->flushed += written;
    write_offset += written;
  }
  if (r != region) region->next = r;
  return (r == region || failed) ? -1 : 0;
}

int FSIO::write_flush() {
  Region* head = wr.regions;
  if (!head || head == wr.current || head->pins > 0)
    return 0;  // nothing queued, or the first queued region is still held
  if (_write_flush(head) < 0) return -1;
  unlink_region(wr, head);
  free_region(head);
  return 0;
}

char* FSIO::write_alloc(int&, long, int) { return nullptr; }

long FSIO::write_seek(long offset, int whence) {
  err = 0;  // as read_seek: a new position starts without the old failure
  Region* cur = wr.current;
  if (!cur) {
    err = EBADF;
    return 0;
  }
  // Moving the write position while data is queued or still being filled
  // would drop that data or write it at the wrong place.
  if (wr.regions != cur || cur->pins > 0) {
    err = EINVAL;
    return 0;
  }
  long target;
  if (!seek_target(offset, whence, cur->start, &target)) return 0;
  wr.cursor = wr.data_end = cur->area;
  cur->start = cur->flushed = write_offset = target;
  if (!io) {
    err = EBADF;
    return 0;
  }
  if (io->seek(target, SEEK_SET) == -1) {
    err = io->error();
    return 0;
  }
  return target;
}
