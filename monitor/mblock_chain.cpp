// Growing blocks of client storage from the general allocator.
#include "mblock_chain.h"

#include <stdlib.h>

// Sits at the start of each block and links the blocks so that ReleaseAll can free them all.
struct MBlockChain::Block {
  Block* next;
};

static_assert(sizeof(MBlockChain::Block) <= MBlockChain::kHeaderBytes,
              "a block header fits before the usable part");

char* MBlockChain::Add(size_t& usable, size_t first_bytes) {
  // next_bytes is 0 only before the first block and after ReleaseAll.
  size_t bytes = next_bytes ? next_bytes : first_bytes;
  Block* b = static_cast<Block*>(malloc(bytes));
  if (!b) return nullptr;
  b->next = blocks;
  blocks = b;
  // Starting at 4096 the sizes run 8192, 16384 and so on; once a block of at least 256 KiB is
  // added, every later one is 2 MiB.
  next_bytes = bytes < kLastSmallBytes ? bytes * 2 : kMaxBlockBytes;
  usable = bytes - kHeaderBytes;
  return reinterpret_cast<char*>(b) + kHeaderBytes;
}

void MBlockChain::ReleaseAll() {
  while (blocks) {
    Block* next = blocks->next;
    free(blocks);
    blocks = next;
  }
  next_bytes = 0;
}
