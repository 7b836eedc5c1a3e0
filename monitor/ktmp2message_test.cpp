/*
 * Byte-exact tests of the protocol-2 writer. They cover frames built through the usual sequence,
 * refused fields that leave the position and the bytes untouched, the limits of the length header,
 * the body lifecycle, and write_n_bits masking. The helper sent() goes through message(), so every
 * comparison includes the header writes and the padding.
 */
#include "ktmp2message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

static Bytes sent(KTMP2Message& m) {
  unsigned char* p = m.message();
  // message() may pad first, so length() is read only after it returns.
  return p == nullptr ? Bytes() : Bytes(p, p + m.length());
}

// A request built the usual way: opcode, length flag, the reserved length field, the body.
static void start(KTMP2Message& m, int opcode) {
  m.set_opcode(opcode);
  m.set_long_length(1);
  // Moves the position from 2 to 4, past the length field that message() fills in later.
  m.add_fill(2);
}

struct FrameCase {
  const char* what;
  int opcode;
  void (*body)(KTMP2Message&);
  Bytes expected;
};

TEST(KTMP2Message, FramesAreByteExact) {
  static const FrameCase cases[] = {
      {"empty request", 0x2003, [](KTMP2Message&) {}, {0x20, 0x03, 0x00, 0x00}},
      {"string abc",
       0x200A,
       [](KTMP2Message& m) { m.add_string("abc"); },
       {0x20, 0x0A, 0x00, 0x02, 0x00, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x00}},
      {"empty string",
       0x2001,
       [](KTMP2Message& m) { m.add_string(""); },
       {0x20, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"null string",
       0x2001,
       [](KTMP2Message& m) { m.add_string(nullptr); },
       {0x20, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"short, long, byte big-endian",
       0x2812,
       [](KTMP2Message& m) {
         // -2 is written in two's complement as FF FE.
         m.add_short(-2);
         m.add_long(0x12345678);
         m.add_byte(0xAB);
       },
       {0x28, 0x12, 0x00, 0x02, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xAB, 0x00}},
      {"long keeps its low 32 bits",
       0x2002,
       [](KTMP2Message& m) { m.add_long(-1); },
       {0x20, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"fill stays zero",
       0x2002,
       [](KTMP2Message& m) {
         m.add_byte(1);
         m.add_fill(2);
         m.add_byte(2);
       },
       {0x20, 0x02, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02}},
      {"opcode keeps its low 16 bits", 0x12003, [](KTMP2Message&) {}, {0x20, 0x03, 0x00, 0x00}},
  };
  for (const FrameCase& c : cases) {
    KTMP2Message m;
    start(m, c.opcode);
    c.body(m);
    // Comparing through sent() pads the body, so the length checked next is the padded one.
    EXPECT_EQ(sent(m), c.expected) << c.what;
    EXPECT_EQ(m.length(), c.expected.size()) << c.what;
  }
}

TEST(KTMP2Message, EmptyRequestIsFourBytes) {
  KTMP2Message m;
  start(m, 0x2003);
  // With an empty body, the length is 4, so no fill is needed and the word count is 0.
  EXPECT_EQ(m.write_length_to_header(), 0);
  EXPECT_EQ(m.length(), 4u);
  EXPECT_EQ(sent(m), (Bytes{0x20, 0x03, 0x00, 0x00}));
}

TEST(KTMP2Message, StringLengthBeforeAndAfterFill) {
  KTMP2Message m;
  start(m, 0x200A);
  m.add_string("abc");
  // 4 header bytes, 2 length bytes and 3 text bytes make 9.
  EXPECT_EQ(m.length(), 9u);
  EXPECT_EQ(m.write_length_to_header(), 0);
  // Padded to 12, which gives 2 words for the 8 body bytes.
  EXPECT_EQ(m.length(), 12u);
  // A second header write (as message() does) changes nothing.
  EXPECT_EQ(sent(m), (Bytes{0x20, 0x0A, 0x00, 0x02, 0x00, 0x03, 'a', 'b', 'c', 0, 0, 0}));
}

TEST(KTMP2Message, FieldThatDoesNotFitIsNotWritten) {
  KTMP2Message big;
  start(big, 0x2002);
  EXPECT_EQ(big.capacity(), 1024u);
  // 1020 characters need 1022 bytes, but only 1020 remain after the header.
  EXPECT_EQ(big.add_string(std::string(1020, 'x').c_str()), -1);
  EXPECT_EQ(big.length(), 4u);
  // 2 + 1018 bytes fill the capacity exactly, to 1024.
  EXPECT_EQ(big.add_string(std::string(1018, 'x').c_str()), 0);
  EXPECT_EQ(big.length(), 1024u);
  EXPECT_EQ(big.write_length_to_header(), 0);
  EXPECT_EQ(sent(big)[2], 0x00);
  EXPECT_EQ(sent(big)[3], 0xFF);  // 1020 body bytes = 255 words

  // Each refused field leaves the length alone and writes nothing past the capacity
  // (the sanitizer build catches any stray byte).
  unsigned char raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Refused {
    const char* what;
    int (*add)(KTMP2Message&, unsigned char*);
  } refused[] = {
      {"fill", [](KTMP2Message& m, unsigned char*) { return m.add_fill(2); }},
      {"huge fill", [](KTMP2Message& m, unsigned char*) { return m.add_fill(~0UL); }},
      {"short", [](KTMP2Message& m, unsigned char*) { return m.add_short(1); }},
      {"long", [](KTMP2Message& m, unsigned char*) { return m.add_long(1); }},
      {"string", [](KTMP2Message& m, unsigned char*) { return m.add_string("a"); }},
      {"buffer", [](KTMP2Message& m, unsigned char* p) { return m.add_buffer(p, 2); }},
      {"negative buffer", [](KTMP2Message& m, unsigned char* p) { return m.add_buffer(p, -1); }},
  };
  for (const Refused& r : refused) {
    // Capacity 8. start takes the position to 4, the short to 6 and the byte to 7, so any field of
    // 2 or more bytes is refused.
    KTMP2Message m(8);
    start(m, 0x2002);
    m.add_short(7);
    m.add_byte(0xBB);  // one byte left
    EXPECT_EQ(r.add(m, raw), -1) << r.what;
    EXPECT_EQ(m.length(), 7u) << r.what;
    // sent() then pads the one free byte, which gives 1 word of body.
    EXPECT_EQ(sent(m), (Bytes{0x20, 0x02, 0x00, 0x01, 0x00, 0x07, 0xBB, 0x00})) << r.what;
  }
}

TEST(KTMP2Message, LengthHeaderRefusals) {
  // The fill to the next word does not fit: nothing is written.
  KTMP2Message tight(7);
  start(tight, 0x2002);
  // Position 7 gives r 3, which needs 1 fill byte, but the capacity is 7.
  tight.add_fill(3);
  EXPECT_EQ(tight.write_length_to_header(), -1);
  EXPECT_EQ(tight.length(), 7u);

  // Below the header size there is no frame at all.
  KTMP2Message tiny(3);
  // Capacity 3 cannot even hold the opcode.
  EXPECT_EQ(tiny.write_opcode_to_header(), -1);
  EXPECT_EQ(tiny.write_length_to_header(), -1);

  // A body the 16-bit word count cannot describe is refused instead of sent with a
  // truncated length.
  const unsigned long words = KTMP2Message::kMaxBodyWords + 1;
  // Capacity 4 + 262144: exactly room for 65536 words of body.
  KTMP2Message huge(4 + 4 * words);
  start(huge, 0x2002);
  EXPECT_EQ(huge.add_fill(4 * words), 0);
  // 65536 words is one more than kMaxBodyWords, so the write is refused.
  EXPECT_EQ(huge.write_length_to_header(), -1);
  // The length field keeps its zeros from allocation, because message() is refused again and
  // writes nothing there.
  EXPECT_EQ(huge.message()[2], 0x00);
  EXPECT_EQ(huge.message()[3], 0x00);
}

TEST(KTMP2Message, BodyLifecycle) {
  KTMP2Message m(16);
  EXPECT_EQ(m.capacity(), 16u);
  EXPECT_EQ(m.length(), 2u);
  m.delete_message_body();
  // The second delete finds no body and changes nothing.
  m.delete_message_body();
  EXPECT_EQ(m.capacity(), 0u);
  EXPECT_EQ(m.message(), nullptr);
  // Without a body, fits always fails.
  EXPECT_EQ(m.add_byte(1), -1);
  m.clear();
  EXPECT_EQ(m.capacity(), 1024u);
  EXPECT_EQ(m.length(), 2u);
  // ~0UL is above INT_MAX. The old body is freed first, so the message is left with no buffer.
  EXPECT_EQ(m.allocate_message(~0UL), -1);
  EXPECT_EQ(m.capacity(), 0u);
}

TEST(KTMP2Message, WriteNBits) {
  KTMP2Message m(8);
  // Capacity 8, starting at position 2. The fill takes it to 6, so the short lands at bytes 6-7.
  m.add_fill(4);
  m.add_short(-1);  // word at offset 6: FF FF
  struct Case {
    short value, bits, shift;
    unsigned long offset;
    int result;
    unsigned char hi, lo;
  } cases[] = {
      {5, 3, 4, 6, 0, 0xFF, 0xDF},    // bits 4..6 become 101
      {0, 16, 0, 6, 0, 0x00, 0x00},   // whole word
      {-1, 1, 15, 6, 0, 0x80, 0x00},  // top bit only
      {1, 4, 0, 7, -1, 0x80, 0x00},   // word would end past the capacity
      {1, 17, 0, 6, -1, 0x80, 0x00},  // bad bit count
      {1, 4, 16, 6, -1, 0x80, 0x00},  // bad shift
  };
  // The cases run in order on the same word, so each expects the state left by the previous one:
  // FFDF, then 0000, then 8000, which the refused cases leave as it is.
  for (const Case& c : cases) {
    EXPECT_EQ(m.write_n_bits(c.value, c.bits, c.shift, c.offset), c.result)
        << c.value << "/" << c.bits << "/" << c.shift;
    // The length is already 8, a multiple of 4, so message() pads nothing and reads the word in
    // place.
    EXPECT_EQ(m.message()[6], c.hi) << c.value << "/" << c.bits << "/" << c.shift;
    EXPECT_EQ(m.message()[7], c.lo) << c.value << "/" << c.bits << "/" << c.shift;
    EXPECT_EQ(m.length(), 8u);
  }
}
