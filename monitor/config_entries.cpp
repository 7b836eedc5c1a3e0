/*
 * These functions walk and rebuild values made of entries, where each entry is a big-endian u32
 * length n followed by n bytes. config_entry_complete checks that one entry fits and reports its
 * end. config_entry_skip chains that check to step over several entries. config_entry_splice makes
 * a new buffer that replaces [from, to) with one new entry.
 */
#include "config_entries.h"

#include <stdlib.h>
#include <string.h>

#include "byte_order.h"

unsigned long config_entry_length(const unsigned char* value, unsigned long offset) {
  return LoadBe32(value + offset);
}

void config_put_entry_length(unsigned char* at, unsigned long n) { StoreBe32(at, (uint32_t)n); }

int config_entry_complete(const unsigned char* value, unsigned long size, unsigned long offset,
                          unsigned long* end) {
  if (value == nullptr || offset > size || size - offset < kConfigEntryHeader) return 0;
  unsigned long n = config_entry_length(value, offset);
  // The checks compare what is left against the needs, so nothing is added to n and no subtraction
  // wraps. For example, size 10, offset 2 and n 4 leave 4, which is enough, so the entry ends at
  // 10.
  if (size - offset - kConfigEntryHeader < n) return 0;
  *end = offset + kConfigEntryHeader + n;
  return 1;
}

int config_entry_skip(const unsigned char* value, unsigned long size, unsigned long* offset,
                      int steps) {
  for (int i = 0; i < steps; i++) {
    unsigned long end;
    if (!config_entry_complete(value, size, *offset, &end)) return 0;
    *offset = end;
  }
  return 1;
}

unsigned char* config_entry_splice(const unsigned char* value, unsigned long size,
                                   unsigned long from, unsigned long to, const unsigned char* data,
                                   unsigned long n, unsigned long* new_size) {
  unsigned long tail = size - to;
  // For example, with from 4, to 12, size 20 and n 3, the tail is 8 and the total is 4+4+3+8 = 19.
  unsigned long total = from + kConfigEntryHeader + n + tail;
  unsigned char* out = (unsigned char*)malloc(total);
  if (out == nullptr) return nullptr;
  if (from > 0) memcpy(out, value, from);
  config_put_entry_length(out + from, n);
  if (n > 0) memcpy(out + from + kConfigEntryHeader, data, n);
  if (tail > 0) memcpy(out + from + kConfigEntryHeader + n, value + to, tail);
  *new_size = total;
  return out;
}
