// String escaping of the JSON writer, into the buffer in one pass.
#include "json_writer.h"

#include <cstring>

#include "utf8_text.h"

namespace {

// What each byte becomes inside a string: 0 itself, 'u' \u00xx, any other letter a
// backslash and that letter.
const char kEscape[256] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u',  // 00
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',  // 10
    0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 20
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 30
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 40
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\'};               // 50
const char kHex[] = "0123456789abcdef";
const size_t kLongestEscape = 6;  // \u00xx

}  // namespace

// Text of length bytes as a string; with kRepair the text ends with a NUL (at length) and
// bytes outside well-formed UTF-8 are replaced.
template <bool kRepair>
void JsonWriter::Out::Escaped(const char* text, size_t length) {
  Prefix(rapidjson::kStringType);
  // Room for the worst case at once (every byte escaped, or repaired into two); what is
  // not used is given back at the end.
  size_t room = 2 + length * kLongestEscape;
  char* start = os_->Push(room);
  char* out = start;
  *out++ = '"';
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = in + length;
  while (in < end) {
    // Texts are short: copying byte by byte beats finding the run's end and copying it.
    while (in < end && kEscape[*in] == 0 && (!kRepair || *in < 0x80))
      *out++ = static_cast<char>(*in++);
    if (in == end) break;
    if (kRepair && *in >= 0x80) {
      size_t n = Utf8SequenceLength(in);
      if (n == 0) {  // the character of the byte's value, as Latin-1 reads it
        *out++ = static_cast<char>(0xC0 | (*in >> 6));
        *out++ = static_cast<char>(0x80 | (*in & 0x3F));
        n = 1;
      } else {
        std::memcpy(out, in, n);
        out += n;
      }
      in += n;
      continue;
    }
    char e = kEscape[*in];
    *out++ = '\\';
    *out++ = e;
    if (e == 'u') {
      *out++ = '0';
      *out++ = '0';
      *out++ = kHex[*in >> 4];
      *out++ = kHex[*in & 15];
    }
    in++;
  }
  *out++ = '"';
  os_->Pop(room - static_cast<size_t>(out - start));
  EndValue(true);
}

void JsonWriter::Out::EscapedString(const char* text, size_t length) {
  Escaped<false>(text, length);
}

void JsonWriter::Out::RepairedString(const char* bytes) {
  Escaped<true>(bytes, std::strlen(bytes));
}
