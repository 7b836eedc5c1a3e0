/*
 * Encodes protocol fields as byte strings. Short and Long write big-endian integers, Str and Elem
 * put a length before bytes, and Frame wraps a padded body in its header. ClientBurst combines
 * these into a long stream of messages.
 */
#include "message_builder.h"

#include "byte_order.h"

namespace msg {

std::string Short(long v) {
  unsigned char b[2];
  StoreBe16(b, static_cast<uint16_t>(v));
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string Long(unsigned long v) {
  unsigned char b[4];
  StoreBe32(b, static_cast<uint32_t>(v));
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string Str(const std::string& s) { return Short(static_cast<long>(s.size())) + s; }

std::string Elem(const std::string& s) { return Long(s.size()) + s; }

std::string Var(const std::string& name, const std::string& type, const std::string& value) {
  return Str(name) + type + Elem(value);
}

std::string Pad(std::string s) {
  // Rounds up to a multiple of 4: 5 bytes become 8, while 8 and 0 stay as they are.
  s.resize((s.size() + 3) / 4 * 4, '\0');
  return s;
}

std::string Frame(int opcode, const std::string& body) {
  std::string padded = Pad(body);
  // The length counts 32-bit words of the padded body; e.g. a 6-byte body pads to 8 and gives 2.
  return Short(opcode) + Short(static_cast<long>(padded.size() / 4)) + padded;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string ClientBurst(long n) {
  static const char* const kFiles[] = {"news/today.sb", "music/jazz.sb", "lectures/intro.sb",
                                       "live/feed.sb"};
  std::string s = Frame(0x0002, Short(0x0102)) + Frame(0x200B, Short(1));
  // Only a size hint; the string grows past it if needed.
  s.reserve((size_t)n * 64);
  for (long i = 0; i < n; i++) {
    std::string addr = "10." + std::to_string((i >> 16) & 255) + "." +
                       std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
    s += Frame(0x2812, Short('I') + Long((unsigned long)i) + Short(9) + Str(addr) + Short(6) +
                           Str(kFiles[i % 4]));
  }
  for (long i = 0; i < n; i++) s += Frame(0x2812, Short('S') + Long((unsigned long)i));
  return s;
}

}  // namespace msg
