/*
 * Implements the protocol-2 writer. A WrapBuffer of fixed capacity is zero-filled on allocation,
 * and _length is the write position. Every add_ call checks fits before put copies and advances.
 * The position starts at 2, past the opcode, so the caller's add_fill(2) reserves the length
 * field, and message() later writes opcode and length in place. The header writers and
 * write_n_bits write at fixed offsets; only the padding in write_length_to_header moves the
 * position.
 */
#include "ktmp2message.h"

#include <limits.h>
#include <string.h>

#include <new>

#include "buffer.h"
#include "byte_order.h"

KTMP2Message::KTMP2Message() {
  init_me();
  // A failed allocation is not reported here; the capacity stays 0, so every later add_ call
  // returns -1.
  allocate_message(kDefaultCapacity);
}

KTMP2Message::KTMP2Message(unsigned long capacity) {
  init_me();
  allocate_message(capacity);
}

KTMP2Message::~KTMP2Message() { delete_message_body(); }

void KTMP2Message::init_me() {
  _body = nullptr;
  _length = 0;
  _capacity = 0;
  _opcode = 0;
  _long_length = 1;
}

int KTMP2Message::allocate_message(unsigned long n) {
  delete_message_body();
  // WrapBuffer::init takes an int, so a larger size is refused before the cast can truncate it.
  if (n > (unsigned long)INT_MAX) return -1;
  WrapBuffer* body = new (std::nothrow) WrapBuffer;
  if (body == nullptr) return -1;
  if (body->init((int)n) != 0) {
    delete body;
    return -1;
  }
  // The zero fill is what makes add_fill bytes, and a length field that is never written, read as
  // zero.
  memset(body->storage_start, 0, n);
  _body = body;
  _capacity = n;
  _length = kOpcodeSize;
  return 0;
}

void KTMP2Message::delete_message_body() {
  delete _body;
  _body = nullptr;
  _capacity = 0;
}

void KTMP2Message::clear() {
  delete_message_body();
  allocate_message(kDefaultCapacity);
}

int KTMP2Message::set_opcode(int opcode) {
  _opcode = opcode;
  return 0;
}

int KTMP2Message::set_long_length(int) {
  _long_length = 1;
  return 0;
}

int KTMP2Message::fits(unsigned long n) const {
  // Written as n <= capacity - length, so a huge n such as ~0UL cannot wrap around. The first
  // length check keeps that subtraction from underflowing.
  return _body != nullptr && _length <= _capacity && n <= _capacity - _length;
}

unsigned char* KTMP2Message::at(unsigned long offset) const {
  // No bounds check: callers check fits or the capacity first.
  return (unsigned char*)_body->storage_start + offset;
}

void KTMP2Message::put(const void* bytes, unsigned long n) {
  // For n 0 memcpy is skipped, so a null source with nothing to copy is never passed to it.
  if (n > 0) memcpy(at(_length), bytes, n);
  _length += n;
}

int KTMP2Message::add_fill(unsigned long n) {
  if (!fits(n)) return -1;
  _length += n;
  return 0;
}

int KTMP2Message::add_byte(unsigned char b) {
  if (!fits(1)) return -1;
  put(&b, 1);
  return 0;
}

int KTMP2Message::add_short(short v) {
  unsigned char bytes[2];
  StoreBe16(bytes, (uint16_t)v);
  if (!fits(sizeof bytes)) return -1;
  put(bytes, sizeof bytes);
  return 0;
}

int KTMP2Message::add_long(long v) {
  unsigned char bytes[4];
  // The cast keeps the low 32 bits: -1 becomes FF FF FF FF.
  StoreBe32(bytes, (uint32_t)v);
  if (!fits(sizeof bytes)) return -1;
  put(bytes, sizeof bytes);
  return 0;
}

int KTMP2Message::add_string(const char* s) {
  // The & 0xFFFF keeps the length within the field, and the copy stays in step with it: a
  // 65537-byte string is written with length 1 and 1 byte.
  unsigned long n = s != nullptr ? strlen(s) & 0xFFFF : 0;
  if (!fits(2 + n)) return -1;
  unsigned char len[2];
  StoreBe16(len, (uint16_t)n);
  put(len, sizeof len);
  put(s, n);
  return 0;
}

int KTMP2Message::add_buffer(unsigned char* p, int n) {
  if (n < 0 || (p == nullptr && n > 0) || !fits((unsigned long)n)) return -1;
  put(p, (unsigned long)n);
  return 0;
}

int KTMP2Message::write_n_bits(short value, short bits, short shift, unsigned long offset) {
  if (bits < 0 || bits > 16 || shift < 0 || shift > 15) return -1;
  // The whole 2-byte word must lie inside the buffer. With capacity 8, offset 7 is refused.
  if (_body == nullptr || offset > _capacity || _capacity - offset < 2) return -1;
  // With bits 3 and shift 4: 0xFFFF >> 13 = 7, shifted by 4 gives mask 0x70. With bits 0 the mask
  // is 0.
  unsigned int mask = ((0xFFFFu >> (16 - bits)) << shift) & 0xFFFFu;
  unsigned char* p = at(offset);
  unsigned int word = LoadBe16(p);
  // The value is cast to unsigned short first, so a negative value's sign bits go no further than
  // 16 bits before masking. For example, with value 5 and mask 0x70, FFFF becomes FFDF.
  word = (word & ~mask) | ((((unsigned int)(unsigned short)value) << shift) & mask);
  StoreBe16(p, (uint16_t)word);
  return 0;
}

int KTMP2Message::write_opcode_to_header() {
  if (_body == nullptr || _capacity < kHeaderSize) return -1;
  // Only the low 16 bits are stored: opcode 0x12003 is written as 20 03.
  StoreBe16(at(0), (uint16_t)_opcode);
  return 0;
}

int KTMP2Message::write_length_to_header() {
  // The length is counted from the header's end, and the header is 4 bytes, so the body
  // reaches a multiple of 4 exactly when the whole message does.
  unsigned long r = _length % 4;
  // For example, length 9 gives r 1 and fill 3, so the length becomes 12 and the word count is (12
  // - 4) / 4 = 2.
  unsigned long fill = r != 0 ? 4 - r : 0;
  if (!fits(fill)) return -1;
  if (_capacity < kHeaderSize) return -1;
  unsigned long words = (_length + fill - kHeaderSize) / 4;
  // Every check comes before the first write, so a refusal leaves the bytes and the position
  // untouched.
  if (words > kMaxBodyWords) return -1;
  memset(at(_length), 0, fill);
  _length += fill;
  StoreBe16(at(kLengthOffset), (uint16_t)words);
  return 0;
}

unsigned char* KTMP2Message::message() {
  // The results are ignored. After padding, a repeat call adds no fill and writes the same word
  // count; if the length write is refused, bytes 2-3 keep their earlier contents.
  write_opcode_to_header();
  write_length_to_header();
  return _body != nullptr ? at(0) : nullptr;
}
