// Writer of protocol-2 messages into a buffer of fixed capacity.
//
// Frame (all numbers big-endian):
//   offset 0  u16  bit 15: padded flag (written clear); bits 14..0: opcode
//   offset 2  u16  body length in 32-bit words, counting the bytes after the header
//   offset 4  ...  body: 4 x words bytes; the writer fills up to a multiple of 4 with zeros
//
// Body fields follow one another without alignment:
//   byte    8 bits
//   short   16 bits, two's complement
//   long    32 bits (the low 32 bits of the value)
//   string  u16 length n, then n bytes of text; no NUL
//   buffer  raw bytes whose length is carried elsewhere
//   fill    bytes skipped; they keep their zero value
//
// Configuration variables and their types have their own wire form, written by the
// add_config_... family (see config_io.h).
//
// Building a message: construct (with a capacity when the content may be large),
// set_opcode, set_long_length(1), add_fill(2) (reserving the length field), the add_...
// calls of the body, write_length_to_header(), message(), then send length() bytes from the
// returned pointer.
//
// Every add_... and header writer returns 0, or -1 when the field does not fit in the
// capacity; then nothing is written and the position is unchanged. Nothing is ever written
// beyond the capacity and the buffer never grows.
#ifndef MONITOR_KTMP2MESSAGE_H
#define MONITOR_KTMP2MESSAGE_H

class WrapBuffer;
class Config_var;
class Config_type;

class KTMP2Message {
 public:
  static const unsigned long kDefaultCapacity = 1024;
  static const unsigned long kHeaderSize = 4;    // opcode + length
  static const unsigned long kOpcodeSize = 2;    // position right after allocation
  static const unsigned long kLengthOffset = 2;  // the body length field
  static const unsigned long kMaxBodyWords = 0xFFFF;

  // Capacity kDefaultCapacity, or the given capacity (a capacity the buffer cannot hold,
  // above INT_MAX or failing allocation, leaves the message without a buffer, capacity 0).
  KTMP2Message();
  explicit KTMP2Message(unsigned long capacity);
  ~KTMP2Message();

  // Releases any body and allocates a zero-filled one of n bytes; length 2, capacity n.
  // Returns 0, or -1 (no buffer, capacity 0) when it cannot be allocated.
  int allocate_message(unsigned long n);
  // Releases the body; afterwards no buffer and capacity 0. A second call does nothing.
  void delete_message_body();
  // delete_message_body() then allocate_message(kDefaultCapacity).
  void clear();

  int set_opcode(int opcode);     // -> 0; only the low 16 bits are ever written
  int set_long_length(int flag);  // -> 0; the flag becomes 1 whatever the argument

  int add_fill(unsigned long n);
  int add_byte(unsigned char b);
  int add_short(short v);
  int add_long(long v);
  // The low 16 bits of strlen(s) as the length, then that many bytes of s. Fits only when
  // 2 + length bytes fit. A null s is written as the empty string.
  int add_string(const char* s);
  // Copies n bytes from p (-1 for a negative n, or a null p with n > 0).
  int add_buffer(unsigned char* p, int n);

  // Read-modify-write of the 16-bit word at byte `offset`, which must lie inside the
  // capacity: mask = (0xFFFF >> (16 - bits)) << shift; word = (word & ~mask) |
  // ((value << shift) & mask). bits 0..16, shift 0..15, else -1. The position stays.
  int write_n_bits(short value, short bits, short shift, unsigned long offset);

  // Bytes 0-1 = the low 16 bits of the opcode. -1 when the capacity is below 4.
  int write_opcode_to_header();
  // Fills the body with zeros up to a multiple of 4 and writes its length in words to
  // bytes 2-3. -1 (nothing written) when the fill does not fit, the capacity is below 4,
  // or the body is longer than kMaxBodyWords words (the header could not describe it).
  int write_length_to_header();

  // write_opcode_to_header(), write_length_to_header(), then the start of the buffer
  // (null when there is none). The message's bytes are the first length() bytes there;
  // they belong to the message and live until it is destroyed or reallocated.
  unsigned char* message();

  unsigned long length() const { return _length; }  // write position = bytes so far
  unsigned long capacity() const { return _capacity; }
  int opcode() const { return _opcode; }

  // Configuration variables and types (wire form in config_io.h). Each stops at the first
  // part that does not fit and returns -1; the parts already written stay.
  int add_config_var(Config_var* var);
  int add_config_type(Config_type* type);       // -1 for a base type outside 0..4
  int add_config_base_type(Config_type* type);  // the base type short
  int add_config_int_type(Config_type* type);
  int add_config_string_type(Config_type* type);
  int add_config_bool_type(Config_type* type);
  int add_config_list_type(Config_type* type);    // short, element descriptor
  int add_config_struct_type(Config_type* type);  // short, member count, members

 private:
  KTMP2Message(const KTMP2Message&) = delete;
  KTMP2Message& operator=(const KTMP2Message&) = delete;

  void init_me();
  int fits(unsigned long n) const;                // 1 when n more bytes fit
  unsigned char* at(unsigned long offset) const;  // byte `offset` of the buffer
  void put(const void* bytes, unsigned long n);   // copy at the position and advance

  WrapBuffer* _body;  // owned
  unsigned long _length;
  unsigned long _capacity;
  int _opcode;
  int _long_length;
};

#endif
