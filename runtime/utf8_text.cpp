// Repairing text into valid UTF-8, byte by byte.
#include "utf8_text.h"

// RFC 3629: no overlong forms, no surrogates, at most U+10FFFF.
size_t Utf8SequenceLength(const unsigned char* s) {
  unsigned char b = s[0];
  if (b < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;  // overlong below U+10000
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (s[1] < lo || s[1] > hi) return 0;
  for (size_t i = 2; i < n; i++)
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;  // also stops at the terminating NUL
  return n;
}

namespace {

// The two-byte UTF-8 form of the code point b (0x80 to 0xFF).
void AppendLatin1(std::string& out, unsigned char b) {
  out += (char)(0xC0 | (b >> 6));
  out += (char)(0x80 | (b & 0x3F));
}

}  // namespace

std::string ValidUtf8(const char* bytes) {
  std::string out;
  if (!bytes) return out;
  const unsigned char* s = (const unsigned char*)bytes;
  while (*s) {
    size_t n = Utf8SequenceLength(s);
    if (n == 0) {
      AppendLatin1(out, *s);
      s++;
    } else {
      out.append((const char*)s, n);
      s += n;
    }
  }
  return out;
}
