/*
 * Checks the big-endian loads and stores against known byte patterns, at unaligned addresses, and
 * inside a constant expression.
 */
#include "byte_order.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

// Values with the top bit of every byte set catch a sign-extending or truncating load.
TEST(ByteOrderTest, LoadsAndStoresAreBigEndian) {
  struct Case {
    uint32_t value;
    unsigned char bytes[4];
  } cases[] = {
      {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
      {0x01020304u, {0x01, 0x02, 0x03, 0x04}},
      {0xFFFEFDFCu, {0xFF, 0xFE, 0xFD, 0xFC}},
      {0x80008000u, {0x80, 0x00, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value);
    EXPECT_EQ(LoadBe32(c.bytes), c.value);
    EXPECT_EQ(LoadBe16(c.bytes), c.value >> 16);
    EXPECT_EQ(LoadBe16(c.bytes + 2), c.value & 0xFFFF);
    // The 0xAA guard bytes on both sides show that each store writes only its own bytes.
    unsigned char out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    StoreBe32(out + 1, c.value);
    EXPECT_EQ(0, memcmp(out + 1, c.bytes, 4));
    EXPECT_EQ(out[0], 0xAA);  // nothing written outside the four bytes
    EXPECT_EQ(out[5], 0xAA);
    // StoreBe16 overwrites only the first two bytes, so out[3] must still hold the third byte
    // written by StoreBe32.
    StoreBe16(out + 1, (uint16_t)(c.value >> 16));
    EXPECT_EQ(0, memcmp(out + 1, c.bytes, 2));
    EXPECT_EQ(out[3], c.bytes[2]);
  }
}

TEST(ByteOrderTest, WorksAtAnyAlignment) {
  // buf + 1 and buf + 5 are not 4-byte aligned; loading and storing byte by byte is what makes
  // them work.
  unsigned char buf[9] = {0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0};
  EXPECT_EQ(LoadBe32(buf + 1), 0x12345678u);
  StoreBe32(buf + 5, LoadBe32(buf + 1));
  EXPECT_EQ(LoadBe32(buf + 5), 0x12345678u);
}

constexpr unsigned char kTwo[2] = {0x01, 0x02};
// This static_assert compiles only because byte_order.h makes LoadBe16 constexpr under C++.
static_assert(LoadBe16(kTwo) == 0x0102, "usable at compile time");

}  // namespace
