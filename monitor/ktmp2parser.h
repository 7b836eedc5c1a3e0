// Reader of protocol-2 message bodies (and of the 4-byte header) over a byte range it does
// not own. Field encodings are those of ktmp2message.h; all numbers are big-endian.
//
// Reads never go past the limit. A read that would go past it sets the error, returns 0
// (or null, or -1 for get_string) and leaves the position unchanged. The error is sticky:
// once set it is never cleared, so a caller may test it once after a group of fields.
#ifndef MONITOR_KTMP2PARSER_H
#define MONITOR_KTMP2PARSER_H

#include <stdint.h>

#include "byte_order.h"

class Config_var;
class Config_type;

class KTMP2Parser {
 public:
  static const unsigned long kHeaderSize = 4;

  // No data: every read fails.
  KTMP2Parser();
  // For looking at a 4-byte header: position 2, limit 4.
  explicit KTMP2Parser(unsigned char* header)
      : _data(header), _position(2), _limit(header != nullptr ? kHeaderSize : 0), _error(0) {}
  // Over the n bytes at p: position 0, limit n. The bytes must outlive the parser.
  KTMP2Parser(unsigned char* p, unsigned long n)
      : _data(p), _position(0), _limit(p != nullptr ? n : 0), _error(0) {}

  // ((data[0] << 8) | data[1]) & 0x7FFF whatever the position (the padded flag masked
  // off); 0 when fewer than 2 bytes are readable.
  // (The fields are read inline: a client record is a handful of them, and a flood is
  // millions of records.)
  int get_opcode() { return _limit < 2 ? 0 : LoadBe16(_data) & 0x7FFF; }
  // The body length in bytes, ((data[2] << 8) | data[3]) x 4; 0 when the limit is below 4.
  int get_length() { return _limit < kHeaderSize ? 0 : LoadBe16(_data + 2) * 4; }

  unsigned char get_byte() {
    if (!readable(1)) return fail_byte();
    return _data[_position++];
  }
  short get_short() {
    if (!readable(2)) return (short)fail_byte();
    const unsigned char* p = _data + _position;
    _position += 2;
    return (short)LoadBe16(p);
  }
  // The 32-bit field, sign-extended (0xFFFFFFFF reads as -1).
  long get_long() {
    if (!readable(4)) return (long)fail_byte();
    const unsigned char* p = _data + _position;
    _position += 4;
    return (long)(int32_t)LoadBe32(p);
  }

  // Reads the u16 length n, then the text into dst with a NUL after it (dst needs max + 1
  // bytes). Returns n; -1 when the error is set after reading the length (it could not be
  // read, or an earlier read failed); -2 when n > max and -3 when dst is null: the text
  // is then skipped whole (the error left alone), or, when it runs past the limit, the
  // position moves to the limit and the error is set, so that no byte of an uncopied text
  // is ever read as a field. -1 with the error set and the position after the length when
  // a text that fits runs past the limit.
  int get_string(char* dst, long max);

  // Skips n bytes; returns n, or 0 on failure.
  unsigned long skip_bytes(unsigned long n);
  // At a multiple of 4: returns 0 and does nothing. Otherwise skips to the next multiple
  // of 4 and returns the new position (0 when that skip fails).
  unsigned long move_to_boundary() {
    unsigned long r = _position % 4;
    if (r == 0) return 0;
    if (skip_bytes(4 - r) == 0) return 0;
    return _position;
  }
  // 1 when the position has reached the limit.
  int end_of_message() const { return _position >= _limit; }
  // A pointer to the next n bytes inside the data (no copy), advancing past them; null on
  // failure.
  unsigned char* get_buffer(unsigned long n);

  // The 16-bit word at byte `offset`, sign-extended, shifted right arithmetically by shift
  // and masked with 0xFFFF >> (16 - bits). The position stays. When the word is not
  // inside the limit, or bits is outside 0..16 or shift outside 0..15: error 1, result 0.
  short get_n_bits(short bits, short shift, unsigned long offset);

  unsigned long position() const { return _position; }
  unsigned long limit() const { return _limit; }
  int error() const { return _error; }

  // Configuration variables and types (wire form in config_io.h).
  // A new variable owned by the caller; null when it cannot be read: a read error, a name
  // longer than its buffer, an unreadable type, or a value running past the limit. Also
  // null at the end of the body, which is how a sequence of variables ends.
  Config_var* get_config_var();
  // The shared type object (through the registries), or null: a read error, a base type
  // outside 0..4 (without setting the error), a full registry, or a nesting deeper than
  // the registries could ever hold.
  Config_type* get_config_type();
  // The parts after the base type short.
  Config_type* get_config_list_type();
  Config_type* get_config_struct_type();

 private:
  void init_me();
  int readable(unsigned long n) const { return _position <= _limit && n <= _limit - _position; }
  // Sets the error; 0.
  unsigned char fail_byte() {
    _error = -1;
    return 0;
  }
  void SkipUnreadText(unsigned long n);  // 1 when n more bytes lie inside the limit
  Config_type* get_config_type_at_depth(int depth);
  Config_type* get_config_list_type_at_depth(int depth);
  Config_type* get_config_struct_type_at_depth(int depth);

  unsigned char* _data;  // not owned
  unsigned long _position;
  unsigned long _limit;
  int _error;
};

#endif
