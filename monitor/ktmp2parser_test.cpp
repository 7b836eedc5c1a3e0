/*
 * Exercises KTMP2Parser with gtest: header fields, big-endian signed numbers, the sticky error,
 * the result codes of get_string, alignment to 4, in-place buffers and bit extraction. Most tests
 * run a table of cases in a loop, each with a fresh parser over the same bytes, and check the
 * return value, the position and the error after one call. The labels streamed after each check
 * name the failing case.
 */
#include "ktmp2parser.h"

#include <gtest/gtest.h>
#include <string.h>

TEST(KTMP2Parser, Header) {
  unsigned char padded[4] = {0x80, 0x02, 0x00, 0x03};
  // The header constructor starts at position 2 with limit 4, so the next short read is the length
  // field, and after it the position equals the limit.
  KTMP2Parser h(padded);
  EXPECT_EQ(h.get_opcode(), 2);  // padded flag masked off
  // The length field 0x0003 counts 4-byte words: 3 x 4 = 12.
  EXPECT_EQ(h.get_length(), 12);
  EXPECT_EQ(h.position(), 2u);
  EXPECT_EQ(h.get_short(), 3);  // the length field, read as a short
  EXPECT_EQ(h.end_of_message(), 1);

  unsigned char shortish[3] = {0x20, 0x01, 0x00};
  KTMP2Parser cut(shortish, 3);
  // The opcode needs only 2 bytes, so a 3-byte limit still gives 0x2001, which the 0x7FFF mask
  // leaves unchanged.
  EXPECT_EQ(cut.get_opcode(), 0x2001);
  EXPECT_EQ(cut.get_length(), 0);  // no length field inside the limit

  // Null data and limit 0: every read fails and sets the error.
  KTMP2Parser none;
  EXPECT_EQ(none.get_opcode(), 0);
  EXPECT_EQ(none.get_length(), 0);
  EXPECT_EQ(none.get_byte(), 0);
  EXPECT_EQ(none.error(), -1);
}

TEST(KTMP2Parser, NumbersAreBigEndianAndSigned) {
  unsigned char body[] = {0xAB, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF};
  KTMP2Parser p(body, sizeof body);
  EXPECT_EQ(p.get_byte(), 0xAB);
  // 0xFFFE read as a signed 16-bit value is -2.
  EXPECT_EQ(p.get_short(), -2);
  EXPECT_EQ(p.get_long(), 0x12345678L);
  EXPECT_EQ(p.get_long(), -1L);
  EXPECT_EQ(p.error(), 0);
  EXPECT_EQ(p.end_of_message(), 1);
}

TEST(KTMP2Parser, FailedReadIsStickyAndDoesNotMove) {
  unsigned char body[] = {1, 2, 3};
  KTMP2Parser p(body, sizeof body);
  // Four bytes are needed and only three lie inside the limit: the result is 0, the error is set,
  // and the position stays at 0.
  EXPECT_EQ(p.get_long(), 0);
  EXPECT_EQ(p.error(), -1);
  EXPECT_EQ(p.position(), 0u);
  EXPECT_EQ(p.get_byte(), 1);  // later reads still work ...
  EXPECT_EQ(p.error(), -1);    // ... but the error stays
  EXPECT_EQ(p.position(), 1u);

  // Every reader refuses a read past the limit the same way.
  struct Reader {
    // Printed with a failed check to say which reader it was.
    const char* what;
    // True when the reader returned its failure value (0 or null).
    bool (*read)(KTMP2Parser&);
  } readers[] = {
      {"byte", [](KTMP2Parser& q) { return q.get_byte() == 0; }},
      {"short", [](KTMP2Parser& q) { return q.get_short() == 0; }},
      {"long", [](KTMP2Parser& q) { return q.get_long() == 0; }},
      {"skip", [](KTMP2Parser& q) { return q.skip_bytes(2) == 0; }},
      {"huge skip", [](KTMP2Parser& q) { return q.skip_bytes(~0UL) == 0; }},
      {"buffer", [](KTMP2Parser& q) { return q.get_buffer(2) == nullptr; }},
      {"huge buffer", [](KTMP2Parser& q) { return q.get_buffer(~0UL) == nullptr; }},
  };
  for (const Reader& r : readers) {
    unsigned char one[] = {0x7F};
    KTMP2Parser q(one, sizeof one);
    // Consumes the only byte, so the position equals the limit and any read of 1 byte or more must
    // fail. The ~0UL cases pass because readable compares n with limit - position instead of
    // adding n to the position, which would wrap around.
    q.get_byte();
    EXPECT_TRUE(r.read(q)) << r.what;
    EXPECT_EQ(q.error(), -1) << r.what;
    EXPECT_EQ(q.position(), 1u) << r.what;
  }
}

TEST(KTMP2Parser, GetString) {
  unsigned char hello[] = {0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};
  char dst[16];

  struct Case {
    const char* what;
    // How many bytes of hello the parser may see; the other fields give the expected outcome.
    unsigned long limit;
    long max;
    bool null_dst;
    int result;
    unsigned long position;
    int error;
  } cases[] = {
      {"fits", sizeof hello, 5, false, 5, 7, 0},
      {"longer than max: the text is skipped", sizeof hello, 3, false, -2, 7, 0},
      {"no destination: the text is skipped", sizeof hello, 5, true, -3, 7, 0},
      {"longer than max and cut short: the body ends", 5, 3, false, -2, 5, -1},
      {"text cut short", 5, 5, false, -1, 2, -1},
      {"length cut short", 1, 5, false, -1, 0, -1},
  };
  for (const Case& c : cases) {
    // Filled with '#' so that a write by a failing call shows up at dst[0].
    memset(dst, '#', sizeof dst);
    KTMP2Parser p(hello, c.limit);
    // "longer than max and cut short": n = 5 > 3, and only 3 bytes remain after the length, so the
    // position jumps to the limit 5, the error is set, and the result is still -2.
    EXPECT_EQ(p.get_string(c.null_dst ? nullptr : dst, c.max), c.result) << c.what;
    EXPECT_EQ(p.position(), c.position) << c.what;
    EXPECT_EQ(p.error(), c.error) << c.what;
    if (c.result >= 0)
      EXPECT_STREQ(dst, "hello") << c.what;
    else
      EXPECT_EQ(dst[0], '#') << c.what << ": destination touched";
  }

  // An earlier failure makes a readable string fail too.
  unsigned char two[] = {0x00, 0x01, 'x'};
  KTMP2Parser p(two, sizeof two);
  p.get_long();
  // The failed get_long set the error without moving, so the length 1 is read and get_string then
  // returns -1 at once.
  EXPECT_EQ(p.get_string(dst, 10), -1);

  // The length is unsigned: 0xFFFF is 65535, not -1.
  unsigned char big[] = {0xFF, 0xFF};
  KTMP2Parser q(big, sizeof big);
  // n = 65535 > 10 gives -2; the skip runs past the limit of 2, so the error is set and the
  // position stays at the limit.
  EXPECT_EQ(q.get_string(dst, 10), -2);
  EXPECT_EQ(q.position(), 2u);
  EXPECT_NE(q.error(), 0);
}

TEST(KTMP2Parser, MoveToBoundary) {
  unsigned char body[8] = {0};
  KTMP2Parser p(body, sizeof body);
  EXPECT_EQ(p.move_to_boundary(), 0u);  // at 0: nothing to do
  p.skip_bytes(6);
  // Position 6 leaves remainder 2, so 2 bytes are skipped and the new position 8 is returned.
  EXPECT_EQ(p.move_to_boundary(), 8u);
  EXPECT_EQ(p.position(), 8u);
  EXPECT_EQ(p.move_to_boundary(), 0u);
  EXPECT_EQ(p.error(), 0);

  KTMP2Parser cut(body, 7);
  cut.skip_bytes(5);
  // From position 5 the boundary 8 needs 3 bytes, but the limit 7 leaves 2, so the skip fails and
  // the position stays.
  EXPECT_EQ(cut.move_to_boundary(), 0u);  // the boundary lies past the limit
  EXPECT_EQ(cut.position(), 5u);
  EXPECT_EQ(cut.error(), -1);
}

TEST(KTMP2Parser, GetBufferPointsIntoTheData) {
  unsigned char body[] = {1, 2, 3, 4};
  KTMP2Parser p(body, sizeof body);
  p.get_byte();
  // The pointer lies inside body itself, which shows that nothing was copied.
  EXPECT_EQ(p.get_buffer(2), body + 1);
  EXPECT_EQ(p.position(), 3u);
  // A zero-length buffer is readable at any position up to the limit and does not move it; 3 < 4,
  // so the message has not ended.
  EXPECT_EQ(p.get_buffer(0), body + 3);
  EXPECT_EQ(p.end_of_message(), 0);
}

TEST(KTMP2Parser, GetNBits) {
  unsigned char body[] = {0xFF, 0xDF, 0x80, 0x00};
  // First case: 0xFFDF sign-extends to 0xFFFFFFDF, >> 4 gives ...FFFD, and the mask 0xFFFF >> 13 =
  // 7 leaves 5. Offset 2 holds 0x8000, which is -32768, so >> 15 gives -1.
  struct Case {
    short bits, shift;
    unsigned long offset;
    short result;
    int error;
  } cases[] = {
      {3, 4, 0, 5, 0},                         // bits 4..6 of FF DF
      {16, 0, 0, -33, 0},                      // the whole word, signed
      {1, 15, 2, 1, 0},   {16, 15, 2, -1, 0},  // arithmetic shift keeps the sign
      {4, 0, 1, 0, 0},                         // 0xDF80 & 0xF
      {4, 0, 3, 0, 1},                         // word would end past the limit
      {17, 0, 0, 0, 1},   {4, 16, 0, 0, 1},
  };
  for (const Case& c : cases) {
    KTMP2Parser p(body, sizeof body);
    EXPECT_EQ(p.get_n_bits(c.bits, c.shift, c.offset), c.result)
        << c.bits << "/" << c.shift << "/" << c.offset;
    // Offset 3 leaves 4 - 3 = 1 byte, fewer than the 2 a word needs; 17 bits and shift 16 are out
    // of range. All three give error 1.
    EXPECT_EQ(p.error(), c.error) << c.bits << "/" << c.shift << "/" << c.offset;
    // get_n_bits reads at the given offset and never moves the position.
    EXPECT_EQ(p.position(), 0u);
  }
}
