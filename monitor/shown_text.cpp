#include "shown_text.h"

#include <string.h>

namespace {

const unsigned char kFirstPrintable = 0x20;
const unsigned char kDelete = 0x7F;

int IsControl(unsigned char c) { return c < kFirstPrintable || c == kDelete; }

}  // namespace

std::string ShownText(const char* s, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)s[i];
    if (!IsControl(c)) {
      out.push_back((char)c);
      continue;
    }
    out += "\\x";
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string ShownText(const char* s) { return s ? ShownText(s, strlen(s)) : "(null)"; }
