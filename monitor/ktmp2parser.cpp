#include "ktmp2parser.h"

#include <string.h>

#include "byte_order.h"

KTMP2Parser::KTMP2Parser() { init_me(); }

void KTMP2Parser::init_me() {
  _data = nullptr;
  _position = 0;
  _limit = 0;
  _error = 0;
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
