// Block storage for client objects, one class per multiple of 16 bytes.
#include "mclient_pool.h"

#include <stdlib.h>

#include "mblock_chain.h"
#include "sanitizer.h"

namespace {

const size_t kGrain = 16;  // the alignment any object needs
const size_t kClasses = kMaxPooledSize / kGrain;
const size_t kFirstBlockBytes = (size_t)64 * 1024;

struct FreeSlot {
  FreeSlot* next;
};

static_assert(MBlockChain::kHeaderBytes % kGrain == 0, "slots after a block header stay aligned");

struct SizeClass {
  MBlockChain blocks;
  FreeSlot* free;  // slots given back
  char* fresh;     // the newest block's slots never handed out, up to fresh_end
  char* fresh_end;
  long live;  // objects handed out and not given back
};

// One set per thread: each thread that keeps a model carves its clients from blocks of its
// own, so that models in several threads never share a free list.
thread_local SizeClass g_classes[kClasses];

// Under AddressSanitizer every object goes to the general allocator, so that a use of a
// destroyed client is still caught rather than hidden by a reused slot.
const bool kPooling = !kAddressSanitizer;

size_t ClassOf(size_t size) { return (size + kGrain - 1) / kGrain - 1; }

void ReleaseBlocks(SizeClass& c) {
  c.blocks.ReleaseAll();
  c.free = nullptr;
  c.fresh = c.fresh_end = nullptr;
}

}  // namespace

void* MClientPool_Alloc(size_t size) {
  if (!kPooling || size == 0 || size > kMaxPooledSize) return malloc(size ? size : 1);
  SizeClass& c = g_classes[ClassOf(size)];
  size_t slot = (ClassOf(size) + 1) * kGrain;
  void* p;
  if (c.free) {
    p = c.free;
    c.free = c.free->next;
  } else {
    if (c.fresh == nullptr || c.fresh + slot > c.fresh_end) {
      size_t usable = 0;
      char* room = c.blocks.Add(usable, kFirstBlockBytes);
      if (!room) return nullptr;
      c.fresh = room;
      c.fresh_end = room + usable;
    }
    p = c.fresh;
    c.fresh += slot;
  }
  c.live++;
  return p;
}

void MClientPool_Free(void* p, size_t size) {
  if (!p) return;
  if (!kPooling || size == 0 || size > kMaxPooledSize) {
    free(p);
    return;
  }
  SizeClass& c = g_classes[ClassOf(size)];
  FreeSlot* s = static_cast<FreeSlot*>(p);
  s->next = c.free;
  c.free = s;
  if (--c.live == 0) ReleaseBlocks(c);
}
