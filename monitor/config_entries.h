// Entries of list and struct values: each a u32 big-endian length n followed by n bytes.
// These helpers walk and rebuild such values without ever reading outside them.
#ifndef MONITOR_CONFIG_ENTRIES_H
#define MONITOR_CONFIG_ENTRIES_H

static const unsigned long kConfigEntryHeader = 4;  // the u32 length

// The length field of the entry at `offset`.
unsigned long config_entry_length(const unsigned char* value, unsigned long offset);
void config_put_entry_length(unsigned char* at, unsigned long n);

// 1 when a complete entry (its length field and all its bytes) starts at `offset` of a value
// of `size` bytes; then *end is the offset after it. Else 0.
int config_entry_complete(const unsigned char* value, unsigned long size, unsigned long offset,
                          unsigned long* end);

// Skips `steps` complete entries from `offset`. Returns 1 with *offset at the entry reached
// (which may be `size`, the end of the value); 0 when the end of the value or an incomplete
// entry comes first (then *offset is where the walk stopped).
int config_entry_skip(const unsigned char* value, unsigned long size, unsigned long* offset,
                      int steps);

// A new malloc'ed value: value[0, from), then an entry holding the n bytes at data, then
// value[to, size). *new_size gets its size. Null when memory runs out.
unsigned char* config_entry_splice(const unsigned char* value, unsigned long size,
                                   unsigned long from, unsigned long to, const unsigned char* data,
                                   unsigned long n, unsigned long* new_size);

#endif
