// The blocks under the client storage (client objects, list nodes). A quiet server's
// storage stays small, a busy one's grows by the megabyte: each new block of a chain is
// twice the size of the one before up to kLastSmallBytes, and every later one is
// kMaxBlockBytes: a million clients take a few dozen blocks from the allocator.
//
// A chain is plain data: zero-initialised it is empty (so that it can live in static
// storage without a destructor), and its blocks stay until ReleaseAll.
#ifndef MONITOR_MBLOCK_CHAIN_H
#define MONITOR_MBLOCK_CHAIN_H

#include <stddef.h>

struct MBlockChain {
  static constexpr size_t kFirstBlockBytes = (size_t)4 * 1024;
  static constexpr size_t kLastSmallBytes = (size_t)256 * 1024;
  static constexpr size_t kMaxBlockBytes = (size_t)2 * 1024 * 1024;
  // The usable part of every block starts this far in, aligned for any object.
  static constexpr size_t kHeaderBytes = 16;

  struct Block;
  Block* blocks;      // the newest first; owned
  size_t next_bytes;  // the size of the next block; 0 means kFirstBlockBytes

  // Adds a block and returns its usable part (contents unspecified), 16-byte aligned, with its
  // length in `usable`; `first_bytes` (a power of two) sets the first block's size when it
  // is not yet chosen. Null when no memory can be had (the chain stays as it was).
  char* Add(size_t& usable, size_t first_bytes = kFirstBlockBytes);
  // Gives every block back; the chain is empty again and the next block is a first one.
  void ReleaseAll();
};

#endif
