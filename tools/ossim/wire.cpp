// The simulator's side of the monitor protocol-2 frame.
#include "wire.h"

WireMessage::WireMessage(int opcode) : bytes_(kFrameHeaderSize, '\0') {
  bytes_[0] = (char)((opcode >> 8) & 0x7F);
  bytes_[1] = (char)(opcode & 0xFF);
}

void WireMessage::AddByte(uint8_t b) { bytes_.push_back((char)b); }

void WireMessage::AddShort(uint16_t v) {
  AddByte((uint8_t)(v >> 8));
  AddByte((uint8_t)v);
}

void WireMessage::AddLong(uint32_t v) {
  AddShort((uint16_t)(v >> 16));
  AddShort((uint16_t)v);
}

void WireMessage::AddString(const std::string& s) {
  size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
  AddShort((uint16_t)n);
  bytes_.append(s, 0, n);
}

void WireMessage::AddBytes(const std::string& s) { bytes_.append(s); }

void WireMessage::Align() {
  while ((bytes_.size() - kFrameHeaderSize) % 4 != 0) AddByte(0);
}

const std::string& WireMessage::Finish() {
  Align();
  size_t body = bytes_.size() - kFrameHeaderSize;
  if (body > kMaxBodyBytes) {
    bytes_.resize(kFrameHeaderSize + kMaxBodyBytes);
    body = kMaxBodyBytes;
  }
  size_t words = body / 4;
  bytes_[2] = (char)(words >> 8);
  bytes_[3] = (char)words;
  return bytes_;
}

int TakeFrame(std::string& buffer, WireFrame& frame) {
  if (buffer.size() < kFrameHeaderSize) return 0;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer.data());
  size_t body = (((size_t)b[2] << 8) | b[3]) * 4;
  if (buffer.size() < kFrameHeaderSize + body) return 0;
  frame.opcode = ((b[0] << 8) | b[1]) & 0x7FFF;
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
  return (uint16_t)((b[0] << 8) | b[1]);
}

uint32_t WireReader::Long() {
  uint32_t high = Short();
  uint32_t low = Short();
  return failed_ ? 0 : (high << 16) | low;
}

std::string WireReader::String() {
  uint16_t n = Short();
  if (failed_ || pos_ + n > body_.size()) {
    failed_ = 1;
    return std::string();
  }
  std::string s = body_.substr(pos_, n);
  pos_ += n;
  return s;
}
