/*
 * Tests the buffers by driving their public positions directly. put writes past data_end without
 * asking for room, so a test must make room first; unread returns the bytes from data_start to
 * data_end. The growth test builds each buffer from a GrowthCase row and checks four things after
 * ensure_space: the size, whether the area moved, the read offset and the unread text. The other
 * tests cover the empty start, failures that change nothing, and NUL-terminated accumulation.
 */
#include "buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

void put(Buffer& b, const char* text) {
  size_t n = strlen(text);
  memcpy(b.data_end, text, n);
  b.data_end += n;
}

std::string unread(const Buffer& b) { return std::string(b.data_start, b.count()); }

TEST(Buffer, StartsEmptyAndInitPointsEverythingAtTheArea) {
  WrapBuffer b;
  EXPECT_EQ(nullptr, b.storage_start);
  EXPECT_EQ(nullptr, b.storage_end);
  EXPECT_EQ(nullptr, b.data_start);
  EXPECT_EQ(nullptr, b.data_end);
  EXPECT_EQ(0, b.size());

  ASSERT_EQ(0, b.init(16));
  EXPECT_NE(nullptr, b.storage_start);
  EXPECT_EQ(b.storage_start, b.data_start);
  EXPECT_EQ(b.storage_start, b.data_end);
  EXPECT_EQ(16, b.size());
  EXPECT_EQ(16, b.space_count());

  put(b, "abcdef");
  b.data_start += 2;
  EXPECT_EQ(6, b.used());
  EXPECT_EQ(4, b.count());
  EXPECT_EQ(10, b.space_count());

  // A negative size fails before any allocation, so the area, contents and read position all stay.
  EXPECT_EQ(-1, b.init(-1));
  EXPECT_EQ(16, b.size()) << "a failed init leaves the buffer alone";
  EXPECT_EQ("cdef", unread(b));
}

enum Kind { WRAP, GROW };

// One row of kGrowth, with results that follow from the policy. In "wrap has room", ask 6 meets
// exactly 6 free bytes, so nothing moves and data_start stays 8 bytes in.
struct GrowthCase {
  const char* name;
  Kind kind;
  int capacity;
  int written;
  int consumed;
  int ask;
  int want_size;
  bool want_same_area;
  int want_data_offset;  // data_start - storage_start afterwards
};

// Every case starts from a buffer of `capacity` bytes holding `written` bytes of which the
// first `consumed` have been read.
const GrowthCase kGrowth[] = {
    // A wrap buffer reclaims consumed space before it allocates: 2 + 10 <= 16.
    {"wrap reclaims", WRAP, 16, 10, 8, 10, 16, true, 0},
    // 2 + 20 > 16: exactly 22 bytes.
    {"wrap grows to exact size", WRAP, 16, 10, 8, 20, 22, false, 0},
    {"wrap has room", WRAP, 16, 10, 8, 6, 16, true, 8},
    {"wrap nothing consumed", WRAP, 16, 10, 0, 7, 17, false, 0},
    // A grow buffer doubles the needed size: 2 * (10 + 10).
    {"grow doubles", GROW, 16, 10, 0, 10, 40, false, 0},
    {"grow has room", GROW, 16, 10, 0, 6, 16, true, 0},
    {"grow keeps read offset", GROW, 16, 10, 4, 7, 34, false, 4},
};

std::unique_ptr<Buffer> make(Kind kind) {
  if (kind == WRAP) return std::unique_ptr<Buffer>(new WrapBuffer);
  return std::unique_ptr<Buffer>(new GrowBuffer);
}

TEST(Buffer, EnsureSpaceFollowsEachGrowthPolicy) {
  const char* text = "0123456789abcdefghij";
  for (const GrowthCase& c : kGrowth) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Buffer> b = make(c.kind);
    ASSERT_EQ(0, b->init(c.capacity));
    std::string written(text, c.written);
    put(*b, written.c_str());
    // Consuming by moving data_start is what gives a wrap buffer space to reclaim and a grow
    // buffer an offset to keep.
    b->data_start += c.consumed;
    char* old_area = b->storage_start;

    ASSERT_EQ(0, b->ensure_space(c.ask));
    EXPECT_EQ(c.want_size, b->size());
    EXPECT_EQ(c.want_same_area, b->storage_start == old_area);
    EXPECT_EQ(c.want_data_offset, b->data_start - b->storage_start);
    EXPECT_EQ(written.substr(c.consumed), unread(*b));
    EXPECT_GE(b->space_count(), c.ask);
  }
}

// With no area every count is 0. The wrap buffer calls ensure(0 + 5) and gets exactly 5 bytes; the
// grow buffer gets 2 * (0 + 5) = 10.
TEST(Buffer, EnsureSpaceOnAnEmptyBufferAllocates) {
  WrapBuffer w;
  ASSERT_EQ(0, w.ensure_space(5));
  EXPECT_EQ(5, w.size());
  GrowBuffer g;
  ASSERT_EQ(0, g.ensure_space(5));
  EXPECT_EQ(10, g.size());
  put(g, "hello");
  EXPECT_EQ("hello", unread(g));
}

// A request that no int-sized area can hold fails and leaves the buffer as it was.
TEST(Buffer, ImpossibleGrowthFailsWithoutChange) {
  for (Kind kind : {WRAP, GROW}) {
    std::unique_ptr<Buffer> b = make(kind);
    ASSERT_EQ(0, b->init(8));
    put(*b, "abc");
    char* area = b->storage_start;
    // 3 unread bytes plus INT_MAX, or twice used() plus INT_MAX for the grow buffer, exceeds
    // INT_MAX, so ensure_space refuses before allocating.
    EXPECT_EQ(-1, b->ensure_space(INT_MAX));
    EXPECT_EQ(area, b->storage_start);
    EXPECT_EQ(8, b->size());
    EXPECT_EQ("abc", unread(*b));
  }
  GrowBuffer g;
  ASSERT_EQ(0, g.init(8));
  put(g, "abc");
  // grow refuses any size below used(), here 3, instead of cutting data.
  EXPECT_EQ(-1, g.grow(2)) << "smaller than the data it holds";
  EXPECT_EQ("abc", unread(g));
}

// The text-accumulation pattern: append, NUL after the data (not counted).
TEST(Buffer, WrapBufferAccumulatesText) {
  // Starting from 4 bytes, each step asks for the part plus its NUL. "first " gets ensure(7), so 7
  // bytes; "second " gets 6 + 8 = 14; "third" gets 13 + 6 = 19, which holds the 18 characters and
  // the terminator.
  WrapBuffer b;
  ASSERT_EQ(0, b.init(4));
  for (const char* part : {"first ", "second ", "third"}) {
    int n = (int)strlen(part);
    // The extra byte is room for the NUL, which sits at data_end and so is not counted.
    ASSERT_EQ(0, b.ensure_space(n + 1));
    memcpy(b.data_end, part, n);
    b.data_end += n;
    *b.data_end = '\0';
  }
  EXPECT_STREQ("first second third", b.data_start);
}

}  // namespace
