// Page memory: zero-filled regions of every size, contents kept across growing and
// shrinking between the allocator and mappings, large regions on huge-page boundaries, and
// a refused growth that leaves the region as it was.
#include "page_memory.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <vector>

#include "forked.h"
#include "sanitizer.h"

namespace {

const size_t kMiB = (size_t)1024 * 1024;

const bool kSanitized = kAddressSanitizer;

unsigned char PatternAt(size_t i) { return (unsigned char)(i * 131 + (i >> 12)); }

void Fill(void* p, size_t from, size_t to) {
  unsigned char* b = static_cast<unsigned char*>(p);
  for (size_t i = from; i < to; i++) b[i] = PatternAt(i);
}

// The first index in [0, n) whose byte is not the pattern's, or n.
size_t FirstDifference(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; i++)
    if (b[i] != PatternAt(i)) return i;
  return n;
}

// The second round takes back the regions the first gave back, filled with the pattern.
TEST(PageMemoryTest, RegionsOfEverySizeAreZeroFilledAndAligned) {
  const size_t sizes[] = {
      0, 1, 100, kPageMemLarge - 1, kPageMemLarge, kPageMemLarge + 1, 2 * kMiB, 3 * kMiB + 17};
  for (int round = 0; round < 2; round++) {
    for (size_t bytes : sizes) {
      unsigned char* p = static_cast<unsigned char*>(PageMem_Alloc(bytes));
      ASSERT_NE(nullptr, p) << bytes;
      EXPECT_EQ(0u, (uintptr_t)p % 16) << bytes;
      size_t nonzero = 0;
      for (size_t i = 0; i < bytes; i++) nonzero += p[i] != 0;
      EXPECT_EQ(0u, nonzero) << "round " << round << ", " << bytes << " bytes";
      Fill(p, 0, bytes);  // every byte is writable
      EXPECT_EQ(bytes, FirstDifference(p, bytes)) << bytes;
      PageMem_Free(p, bytes);

      // A region whose contents are left as they were is as long and as aligned.
      void* raw = PageMem_AllocRaw(bytes);
      ASSERT_NE(nullptr, raw) << bytes;
      EXPECT_EQ(0u, (uintptr_t)raw % 16) << bytes;
      Fill(raw, 0, bytes);
      EXPECT_EQ(bytes, FirstDifference(raw, bytes)) << bytes;
      PageMem_Free(raw, bytes);
    }
  }
  PageMem_Free(nullptr, kPageMemLarge);  // does nothing
}

TEST(PageMemoryTest, ResizingKeepsTheContentsAcrossEveryKindOfRegion) {
  // Small to small, small to mapped, mapped within a huge page, onto huge pages, larger,
  // smaller while still mapped, and back to the allocator.
  const size_t steps[] = {100,      5000,     kPageMemLarge + 8, kMiB, 3 * kMiB,
                          9 * kMiB, 2 * kMiB, kPageMemLarge,     1000, 64};
  size_t bytes = 10;
  void* p = PageMem_Alloc(bytes);
  ASSERT_NE(nullptr, p);
  Fill(p, 0, bytes);
  for (size_t next : steps) {
    void* q = PageMem_Resize(p, bytes, next);
    ASSERT_NE(nullptr, q) << bytes << " -> " << next;
    size_t kept = bytes < next ? bytes : next;
    EXPECT_EQ(kept, FirstDifference(q, kept)) << bytes << " -> " << next;
    Fill(q, kept, next);  // the added bytes are usable
    p = q;
    bytes = next;
  }
  EXPECT_EQ(bytes, FirstDifference(p, bytes));
  PageMem_Free(p, bytes);

  void* fresh = PageMem_Resize(nullptr, 0, 3 * kMiB);  // a null region allocates
  ASSERT_NE(nullptr, fresh);
  PageMem_Free(fresh, 3 * kMiB);
}

TEST(PageMemoryTest, LargeRegionsStartOnHugePageBoundaries) {
  if (kSanitized) GTEST_SKIP() << "every region comes from the allocator here";
  const size_t huge = 2 * kMiB;
  void* p = PageMem_Alloc(5 * kMiB);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, (uintptr_t)p % huge);
  Fill(p, 0, 5 * kMiB);
  p = PageMem_Resize(p, 5 * kMiB, 21 * kMiB);  // moved pages land on a boundary too
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, (uintptr_t)p % huge);
  EXPECT_EQ(5 * kMiB, FirstDifference(p, 5 * kMiB));
  PageMem_Free(p, 21 * kMiB);
}

// With the address space limited, a growth that cannot be had returns null and the region
// keeps its size and contents (checked in a child, which alone lives under the limit).
TEST(PageMemoryTest, RefusedGrowthLeavesTheRegionAsItWas) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than any limit";
  ChildEnd end = RunForked([] {
    const size_t bytes = 4 * kMiB;
    void* p = PageMem_Alloc(bytes);
    if (!p) return 10;
    Fill(p, 0, bytes);
    if (!LimitAddressSpace(1LL << 30)) return 11;  // 1 GiB of address space
    if (PageMem_Resize(p, bytes, (size_t)8 << 30) != nullptr) return 12;
    if (PageMem_Alloc((size_t)8 << 30) != nullptr) return 13;
    if (FirstDifference(p, bytes) != bytes) return 14;
    Fill(p, 0, bytes);  // still mapped and writable to its end
    PageMem_Free(p, bytes);
    return 0;
  });
  ASSERT_EQ(0, end.signal);
  EXPECT_EQ(0, end.status);
}

}  // namespace
