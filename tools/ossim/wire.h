// The simulator's side of the monitor protocol-2 frame.
//
//   offset 0  u16  bit 15: padded flag; bits 14..0: opcode
//   offset 2  u16  body length in 32-bit words
//   offset 4  ...  body (4 x words bytes), zero-filled to a multiple of 4
//
// Body fields are big-endian: byte, short (16 bits), long (32 bits), string (u16 length,
// then the bytes, no NUL). Records inside a body may be aligned to 4-byte boundaries.
#ifndef OSSIM_WIRE_H
#define OSSIM_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

const size_t kFrameHeaderSize = 4;
const size_t kMaxBodyBytes = size_t{0xFFFF} * 4;

// The big-endian bytes of a 16-bit and a 32-bit field, for bodies assembled as strings.
std::string WireShort(uint16_t v);
std::string WireLong(uint32_t v);

// Builds one message; Finish() pads the body and writes the header.
class WireMessage {
 public:
  explicit WireMessage(int opcode);
  void AddByte(uint8_t b);
  void AddShort(uint16_t v);
  void AddLong(uint32_t v);
  void AddString(const std::string& s);  // longer than 65535 bytes: cut there
  void AddBytes(const std::string& s);
  void Align();  // zero bytes up to the next 4-byte boundary of the body
  // Pads, writes the header and returns the whole message.
  const std::string& Finish();

 private:
  std::string bytes_;
};

// One complete client message taken from the front of a byte buffer.
struct WireFrame {
  int opcode;        // padded flag masked off
  std::string body;  // exactly the announced body
};

// Takes one complete message off the front of `buffer`. Returns 1 and fills `frame`, or 0
// when the buffer does not hold a whole message yet (nothing is taken).
int TakeFrame(std::string& buffer, WireFrame& frame);

// Reader over a body; reads past the end yield zeros and set failed.
class WireReader {
 public:
  explicit WireReader(const std::string& body) : body_(body), pos_(0), failed_(0) {}
  uint16_t Short();
  uint32_t Long();
  std::string String();
  int failed() const { return failed_; }

 private:
  const std::string& body_;
  size_t pos_;
  int failed_;
};

#endif
