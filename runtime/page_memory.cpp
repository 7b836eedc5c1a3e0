// Large regions from anonymous mappings, small ones from the general allocator.
#include "page_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "sanitizer.h"

namespace {

const size_t kHugePage = (size_t)2 * 1024 * 1024;

// OS_PAGE_MEMORY (the CMake option of that name, on by default) set to 0 builds the family
// on the general allocator alone, as under AddressSanitizer.
#ifndef OS_PAGE_MEMORY
#define OS_PAGE_MEMORY 1
#endif

const bool kMapping = OS_PAGE_MEMORY && !kAddressSanitizer;

bool Mapped(size_t bytes) { return kMapping && bytes >= kPageMemLarge; }

size_t PageSize() {
  static const size_t size = (size_t)sysconf(_SC_PAGESIZE);
  return size;
}

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// Regions from this size on are made of whole huge pages: an ordinary page fault costs as
// much as clearing several kilobytes, and some systems charge far more, so a region half a
// huge page long or longer is better served by huge pages even with part of one unused.
const size_t kHugeFrom = kHugePage / 2;

// The length of the mapping that holds `bytes`: whole huge pages from kHugeFrom on, so that
// the region can be backed by huge pages to its end; whole pages below that.
size_t MappedLength(size_t bytes) {
  return RoundUp(bytes, bytes >= kHugeFrom ? kHugePage : PageSize());
}

// Asks for huge pages over a mapping of `length` (from MappedLength) at p. A refusal (huge
// pages off, or not offered for this memory) leaves ordinary pages, which work the same.
void AdviseHuge(void* p, size_t length) {
  if (length >= kHugePage) madvise(p, length, MADV_HUGEPAGE);
}

// A fresh zero-filled mapping of `length` bytes (from MappedLength), starting on a huge-page
// boundary when it spans huge pages (the system aligns only to a page): a larger span is
// mapped and the ends around the aligned part are given back. Null when it cannot be had.
void* MapAligned(size_t length) {
  size_t align = length >= kHugePage ? kHugePage : PageSize();
  size_t span = length + align - PageSize();
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  char* base = static_cast<char*>(m);
  char* start = base + (RoundUp((uintptr_t)base, align) - (uintptr_t)base);
  if (start > base) munmap(base, (size_t)(start - base));
  size_t tail = span - (size_t)(start - base) - length;
  if (tail > 0) munmap(start + length, tail);
  AdviseHuge(start, length);
  return start;
}

// Mappings given back are kept for reuse: a session whose clients come and go in bursts
// takes the same regions again and again, and reusing them spares the system's work of
// mapping and clearing every page once more. A kept region of huge pages is marked free to
// the system, which takes its pages back only when it runs short of memory (a page taken
// back is simply mapped anew), so up to kKeptBytes of them can be kept at little cost.
// Smaller regions are kept as they are, up to kKeptSmallBytes in all: marking them would
// cost more than it saves, each mark flushing the address translations of the process.
const size_t kKeptBytes = (size_t)512 * 1024 * 1024;
const size_t kKeptSmallBytes = (size_t)32 * 1024 * 1024;
const int kKeptRegions = 256;

struct KeptRegion {
  void* start;
  size_t length;
};

std::mutex g_kept_lock;
KeptRegion g_kept[kKeptRegions];
size_t g_kept_bytes = 0;        // all kept regions
size_t g_kept_small_bytes = 0;  // those below a huge page

// A kept mapping of exactly `length` bytes (contents unspecified), or null.
void* TakeKept(size_t length) {
  std::lock_guard<std::mutex> hold(g_kept_lock);
  for (KeptRegion& r : g_kept) {
    if (r.start && r.length == length) {
      void* p = r.start;
      r.start = nullptr;
      g_kept_bytes -= length;
      if (length < kHugePage) g_kept_small_bytes -= length;
      return p;
    }
  }
  return nullptr;
}

// Keeps a mapping for reuse when there is room, else unmaps it.
void GiveBack(void* p, size_t length) {
  {
    std::lock_guard<std::mutex> hold(g_kept_lock);
    bool small = length < kHugePage;
    if (g_kept_bytes + length <= kKeptBytes &&
        (!small || g_kept_small_bytes + length <= kKeptSmallBytes)) {
      for (KeptRegion& r : g_kept) {
        if (!r.start) {
          r.start = p;
          r.length = length;
          g_kept_bytes += length;
          if (small)
            g_kept_small_bytes += length;
          else
            madvise(p, length, MADV_FREE);
          return;
        }
      }
    }
  }
  munmap(p, length);
}

// Grows or shrinks a mapped region; the pages already there move with it, uncopied.
void* ResizeMapped(void* p, size_t old_bytes, size_t new_bytes) {
  size_t old_length = MappedLength(old_bytes);
  size_t new_length = MappedLength(new_bytes);
  if (new_length == old_length) return p;
  if (new_length < old_length) {
    munmap(static_cast<char*>(p) + new_length, old_length - new_length);
    return p;
  }
  // A kept mapping of the new length has its pages already: the contents are copied over,
  // which costs less than mapping fresh pages for the rest, and the old mapping is kept.
  if (void* kept = TakeKept(new_length)) {
    memcpy(kept, p, old_bytes);
    GiveBack(p, old_length);
    return kept;
  }
  // Otherwise the pages move to the start of a fresh aligned mapping of the new length,
  // replacing its first old_length bytes, so that the moved huge pages stay whole.
  void* target = MapAligned(new_length);
  if (!target) return nullptr;
  void* moved = mremap(p, old_length, old_length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) {
    munmap(target, new_length);
    return nullptr;
  }
  AdviseHuge(target, new_length);
  return target;
}

}  // namespace

void* PageMem_Alloc(size_t bytes) {
  if (!Mapped(bytes)) return calloc(1, bytes ? bytes : 1);
  size_t length = MappedLength(bytes);
  if (void* kept = TakeKept(length)) return memset(kept, 0, bytes);
  return MapAligned(length);
}

void* PageMem_AllocRaw(size_t bytes) {
  if (!Mapped(bytes)) return malloc(bytes ? bytes : 1);
  size_t length = MappedLength(bytes);
  if (void* kept = TakeKept(length)) return kept;
  return MapAligned(length);
}

void* PageMem_Resize(void* p, size_t old_bytes, size_t new_bytes) {
  if (!p) return PageMem_Alloc(new_bytes);
  if (Mapped(old_bytes) && Mapped(new_bytes)) return ResizeMapped(p, old_bytes, new_bytes);
  if (!Mapped(old_bytes) && !Mapped(new_bytes)) return realloc(p, new_bytes ? new_bytes : 1);
  // Between the allocator and a mapping: a copy.
  void* q = PageMem_Alloc(new_bytes);
  if (!q) return nullptr;
  memcpy(q, p, old_bytes < new_bytes ? old_bytes : new_bytes);
  PageMem_Free(p, old_bytes);
  return q;
}

void PageMem_Free(void* p, size_t bytes) {
  if (!p) return;
  if (Mapped(bytes))
    GiveBack(p, MappedLength(bytes));
  else
    free(p);
}
