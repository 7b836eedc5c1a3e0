/*
 * Carries out the allocation side of the buffers. init sets up a fresh area. Each ensure_space
 * policy computes a target size in 64-bit arithmetic, refuses any target above INT_MAX, and then
 * hands off to ensure or grow. Both helpers allocate the new area before freeing the old one, so a
 * failure returns -1 and leaves the buffer as it was.
 */
#include "buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

Buffer::Buffer()
    : storage_start(nullptr), storage_end(nullptr), data_start(nullptr), data_end(nullptr) {}

Buffer::~Buffer() { free(storage_start); }

int Buffer::init(int size) {
  if (size < 0) return -1;
  // malloc(0) may return null; ask for at least one byte so that success is unambiguous.
  char* area = static_cast<char*>(malloc(size > 0 ? size : 1));
  if (area == nullptr) return -1;
  free(storage_start);
  storage_start = data_start = data_end = area;
  // For size 0 the area is one byte, but storage_end equals storage_start, so the capacity reads
  // as 0.
  storage_end = area + size;
  return 0;
}

int WrapBuffer::ensure_space(int n) {
  if (n <= 0 || space_count() >= n) return 0;
  long long wanted = (long long)count() + n;
  if (wanted > INT_MAX) return -1;
  return ensure((int)wanted);
}

int WrapBuffer::ensure(int m) {
  // Room is measured from data_start, not data_end. Example: with 16 bytes, 10 written and 8
  // consumed, ensure(12) finds 8 < 12 but a capacity of 16 >= 12, so it only moves the 2 unread
  // bytes to the front.
  if (storage_end - data_start >= m) return 0;
  int keep = count();
  if (size() < m) {
    char* area = static_cast<char*>(malloc(m));
    if (area == nullptr) return -1;
    if (keep > 0) memcpy(area, data_start, keep);
    free(storage_start);
    storage_start = area;
    storage_end = area + m;
  } else if (keep > 0) {
    memmove(storage_start, data_start, keep);
  }
  data_start = storage_start;
  data_end = storage_start + keep;
  return 0;
}

int GrowBuffer::ensure_space(int n) {
  if (n <= 0 || space_count() >= n) return 0;
  long long wanted = 2 * ((long long)used() + n);
  if (wanted > INT_MAX) return -1;
  return grow((int)wanted);
}

int GrowBuffer::grow(int new_size) {
  int keep = used();
  if (new_size < keep) return -1;
  char* area = static_cast<char*>(malloc(new_size > 0 ? new_size : 1));
  if (area == nullptr) return -1;
  if (keep > 0) memcpy(area, storage_start, keep);
  // The consumed bytes before data_start are copied as well, which is what lets data_start keep
  // its offset in the new area.
  long consumed = data_start - storage_start;
  free(storage_start);
  storage_start = area;
  storage_end = area + new_size;
  data_start = area + consumed;
  data_end = area + keep;
  return 0;
}
