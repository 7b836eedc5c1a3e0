// Storage for client objects. A busy server's clients come and go by the hundred thousand;
// carving their objects from large blocks, one free list per size, saves the allocator's
// per-object overhead and most of its work. The blocks of a size go back once no object of
// that size is left. Sizes above kMaxPooledSize go to the general allocator.
//
// The model is single-threaded, but a program may keep one model per thread (the exporter
// watches each cluster in a thread of its own): each thread has pools of its own, and an
// object goes back to the pool of the thread that took it.
#ifndef MONITOR_MCLIENT_POOL_H
#define MONITOR_MCLIENT_POOL_H

#include <stddef.h>

const size_t kMaxPooledSize = 256;

// Room for an object of `size` bytes, or null when none can be had.
void* MClientPool_Alloc(size_t size);
// Gives back what MClientPool_Alloc returned for the same size. Null does nothing.
void MClientPool_Free(void* p, size_t size);

#endif
