// The simulator's side of the monitor protocol-2 frame.
#include "wire.h"

#include "byte_order.h"

// StoreBe16 puts the high byte first, so 0x2817 gives the bytes 0x28, 0x17.
std::string WireShort(uint16_t v) {
  unsigned char b[2];
  StoreBe16(b, v);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string WireLong(uint32_t v) {
  unsigned char b[4];
  StoreBe32(b, v);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// The header starts as four zero bytes for Finish to fill in; the opcode keeps 15 bits, so the
// padded flag stays clear.
WireMessage::WireMessage(int opcode) : bytes_(kFrameHeaderSize, '\0') {
  bytes_.replace(0, 2, WireShort((uint16_t)(opcode & 0x7FFF)));
}

void WireMessage::AddByte(uint8_t b) { bytes_.push_back((char)b); }

void WireMessage::AddShort(uint16_t v) { bytes_ += WireShort(v); }

void WireMessage::AddLong(uint32_t v) { bytes_ += WireLong(v); }

void WireMessage::AddString(const std::string& s) {
  // Longer strings are cut to 65535 bytes so that the length fits its 16-bit prefix.
  size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
  AddShort((uint16_t)n);
  bytes_.append(s, 0, n);
}

void WireMessage::AddBytes(const std::string& s) { bytes_.append(s); }

void WireMessage::Align() {
  while ((bytes_.size() - kFrameHeaderSize) % 4 != 0) AddByte(0);
}

// A 5-byte body is padded to 8 and announced as 2 words; a body over 0xFFFF words is cut so that
// its count fits the 16-bit field.
const std::string& WireMessage::Finish() {
  Align();
  size_t body = bytes_.size() - kFrameHeaderSize;
  if (body > kMaxBodyBytes) {
    bytes_.resize(kFrameHeaderSize + kMaxBodyBytes);
    body = kMaxBodyBytes;
  }
  size_t words = body / 4;
  bytes_.replace(2, 2, WireShort((uint16_t)words));
  return bytes_;
}

// The header announces its body in words, so a count of 3 needs 4 + 12 = 16 bytes in the buffer
// before anything is taken.
int TakeFrame(std::string& buffer, WireFrame& frame) {
  if (buffer.size() < kFrameHeaderSize) return 0;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer.data());
  size_t body = (size_t)LoadBe16(b + 2) * 4;
  if (buffer.size() < kFrameHeaderSize + body) return 0;
  frame.opcode = LoadBe16(b) & 0x7FFF;
  frame.body = buffer.substr(kFrameHeaderSize, body);
  buffer.erase(0, kFrameHeaderSize + body);
  return 1;
}

uint16_t WireReader::Short() {
  if (pos_ + 2 > body_.size()) {
    failed_ = 1;
    return 0;
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(body_.data()) + pos_;
  pos_ += 2;
  return LoadBe16(b);
}

uint32_t WireReader::Long() {
  uint32_t high = Short();
  uint32_t low = Short();
  // The high half is read first; if either half runs past the end, the result is 0.
  return failed_ ? 0 : (high << 16) | low;
}

std::string WireReader::String() {
  uint16_t n = Short();
  // Fails when the announced length is more than the bytes left; the position then stays past the
  // length field.
  if (failed_ || pos_ + n > body_.size()) {
    failed_ = 1;
    return std::string();
  }
  std::string s = body_.substr(pos_, n);
  pos_ += n;
  return s;
}
