#include "shown_text.h"

#include <string.h>

namespace {

const unsigned char kFirstPrintable = 0x20;
const unsigned char kDelete = 0x7F;
const unsigned char kFirstC1 = 0x80;
const unsigned char kLastC1 = 0x9F;

int IsControl(unsigned char c) {
  return c < kFirstPrintable || c == kDelete || (c >= kFirstC1 && c <= kLastC1);
}

int IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence of two to four bytes that starts at s[0] (n bytes
// available), or 0 when none does. Overlong forms, surrogates and code points above U+10FFFF
// are not valid.
size_t Utf8Length(const unsigned char* s, size_t n) {
  unsigned char lead = s[0];
  size_t len;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (n < len || s[1] < low || s[1] > high) return 0;
  for (size_t i = 2; i < len; i++)
    if (!IsContinuation(s[i])) return 0;
  return len;
}

// Whether the valid sequence of len bytes at s encodes a C1 control (U+0080-U+009F).
int IsUtf8C1(const unsigned char* s, size_t len) {
  return len == 2 && s[0] == 0xC2 && s[1] <= kLastC1;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kDigits[c >> 4]);
  out.push_back(kDigits[c & 15]);
}

}  // namespace

std::string ShownText(const char* s, size_t n) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(s);
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    unsigned char c = bytes[i];
    size_t len = c >= 0xC2 ? Utf8Length(bytes + i, n - i) : 0;
    if (len > 0) {
      if (IsUtf8C1(bytes + i, len)) {
        for (size_t k = 0; k < len; k++) AppendEscaped(out, bytes[i + k]);
      } else {
        out.append(s + i, len);
      }
      i += len;
      continue;
    }
    if (IsControl(c))
      AppendEscaped(out, c);
    else
      out.push_back((char)c);
    i++;
  }
  return out;
}

std::string ShownText(const char* s) { return s ? ShownText(s, strlen(s)) : "(null)"; }
