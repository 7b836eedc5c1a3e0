#include "ktmp2parser.h"

#include <string.h>

#include "byte_order.h"

KTMP2Parser::KTMP2Parser() { init_me(); }

KTMP2Parser::KTMP2Parser(unsigned char* header) {
  init_me();
  _data = header;
  _position = 2;
  _limit = header != nullptr ? kHeaderSize : 0;
}

KTMP2Parser::KTMP2Parser(unsigned char* p, unsigned long n) {
  init_me();
  _data = p;
  _limit = p != nullptr ? n : 0;
}

KTMP2Parser::~KTMP2Parser() {}

void KTMP2Parser::init_me() {
  _data = nullptr;
  _position = 0;
  _limit = 0;
  _error = 0;
}

int KTMP2Parser::readable(unsigned long n) const {
  return _position <= _limit && n <= _limit - _position;
}

int KTMP2Parser::get_opcode() {
  if (_limit < 2) return 0;
  return LoadBe16(_data) & 0x7FFF;
}

int KTMP2Parser::get_length() {
  if (_limit < kHeaderSize) return 0;
  return LoadBe16(_data + 2) * 4;
}

unsigned char KTMP2Parser::get_byte() {
  if (!readable(1)) {
    _error = -1;
    return 0;
  }
  return _data[_position++];
}

short KTMP2Parser::get_short() {
  if (!readable(2)) {
    _error = -1;
    return 0;
  }
  const unsigned char* p = _data + _position;
  _position += 2;
  return (short)LoadBe16(p);
}

long KTMP2Parser::get_long() {
  if (!readable(4)) {
    _error = -1;
    return 0;
  }
  const unsigned char* p = _data + _position;
  _position += 4;
  return (long)(int32_t)LoadBe32(p);
}

int KTMP2Parser::get_string(char* dst, long max) {
  unsigned long n = (unsigned short)get_short();
  if (_error != 0) return -1;
  if ((long)n > max || dst == nullptr) {
    SkipUnreadText(n);
    return dst == nullptr && (long)n <= max ? -3 : -2;
  }
  if (!readable(n)) {
    _error = -1;
    return -1;
  }
  memcpy(dst, _data + _position, n);
  dst[n] = '\0';
  _position += n;
  return (int)n;
}

// A text that is not copied is still consumed whole, so that nothing inside it is ever
// read as a field; one running past the limit ends the body.
void KTMP2Parser::SkipUnreadText(unsigned long n) {
  if (readable(n)) {
    _position += n;
    return;
  }
  _position = _limit;
  _error = -1;
}

unsigned long KTMP2Parser::skip_bytes(unsigned long n) {
  if (!readable(n)) {
    _error = -1;
    return 0;
  }
  _position += n;
  return n;
}

unsigned long KTMP2Parser::move_to_boundary() {
  unsigned long r = _position % 4;
  if (r == 0) return 0;
  if (skip_bytes(4 - r) == 0) return 0;
  return _position;
}

int KTMP2Parser::end_of_message() { return _position >= _limit; }

unsigned char* KTMP2Parser::get_buffer(unsigned long n) {
  if (!readable(n)) {
    _error = -1;
    return nullptr;
  }
  unsigned char* p = _data + _position;
  _position += n;
  return p;
}

short KTMP2Parser::get_n_bits(short bits, short shift, unsigned long offset) {
  if (bits < 0 || bits > 16 || shift < 0 || shift > 15 || offset > _limit || _limit - offset < 2) {
    _error = 1;
    return 0;
  }
  int word = (short)LoadBe16(_data + offset);
  int shifted = word >> shift;  // arithmetic: the word is sign-extended first
  return (short)(unsigned short)(shifted & (0xFFFF >> (16 - bits)));
}
