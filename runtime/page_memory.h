// Memory for large, long-lived arrays and blocks: the client tables and storage of a busy
// server, which grow to hundreds of megabytes within seconds. Regions of kPageMemLarge
// bytes and more come straight from the system; from 1 MiB on they are made of whole huge
// pages, aligned to them and backed by them where the system allows it (one fault maps
// 2 MiB instead of 4 KiB). A grown region keeps its pages instead of being copied.
// Mappings given back are kept for reuse up to a bound, the way an allocator keeps freed
// memory (those of huge pages, up to 512 MiB, offered to the system meanwhile: it may take
// their pages back when short of memory; smaller ones, up to 32 MiB, as they are): a burst
// of clients that leave and come back takes the same pages again. Smaller regions come from the
// general allocator. The functions may be called from any thread.
//
// Under AddressSanitizer every region comes from the general allocator, so that overruns
// and uses after release are still caught; a tree configured with OS_PAGE_MEMORY=OFF does
// the same everywhere (the functions are then calloc, malloc, realloc and free).
//
// The caller keeps each region's size and hands it back on every call: the size decides
// where the region lives.
#ifndef RUNTIME_PAGE_MEMORY_H
#define RUNTIME_PAGE_MEMORY_H

#include <stddef.h>

// Regions this large and larger are mapped from the system.
const size_t kPageMemLarge = (size_t)64 * 1024;

// A zero-filled region of `bytes` bytes (at least 1), aligned to 16 bytes; null when it
// cannot be had. The caller gives it back with PageMem_Free.
void* PageMem_Alloc(size_t bytes);
// The same with unspecified contents, for a caller that writes before it reads: a kept
// region is handed out without being cleared.
void* PageMem_AllocRaw(size_t bytes);
// The region p of old_bytes made new_bytes long: the first min(old_bytes, new_bytes) bytes
// are kept, the added ones are unspecified. The region may move. Null when it cannot be
// had; p then stays as it was and still belongs to the caller. A null p allocates.
void* PageMem_Resize(void* p, size_t old_bytes, size_t new_bytes);
// Gives back a region of `bytes` bytes that PageMem_Alloc or PageMem_Resize returned.
// Null does nothing.
void PageMem_Free(void* p, size_t bytes);

#endif
