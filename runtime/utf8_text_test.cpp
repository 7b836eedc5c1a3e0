#include "utf8_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* in;
  const char* out;
};

// Valid UTF-8 passes unchanged; each byte that does not belong to a well-formed sequence
// becomes U+0080..U+00FF (two bytes C2/C3 xx).
const Case kCases[] = {
    {"", ""},
    {"plain 10.0.0.5", "plain 10.0.0.5"},
    {"caf\xC3\xA9", "caf\xC3\xA9"},                                      // é, two bytes
    {"\xE2\x82\xAC \xF0\x9F\x8E\xB5", "\xE2\x82\xAC \xF0\x9F\x8E\xB5"},  // €, a 4-byte note
    {"\x01\x7F", "\x01\x7F"},                                  // control bytes are valid UTF-8
    {"caf\xE9", "caf\xC3\xA9"},                                // Latin-1 é
    {"\xFF\xFE", "\xC3\xBF\xC3\xBE"},                          // never valid
    {"\x80x", "\xC2\x80x"},                                    // stray continuation byte
    {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                          // overlong '/'
    {"\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},              // overlong, three bytes
    {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},              // encoded surrogate
    {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // above U+10FFFF
    {"\xE2\x82", "\xC3\xA2\xC2\x82"},                          // truncated at the end
    {"\xE2\x82x", "\xC3\xA2\xC2\x82x"},                        // truncated before ASCII
};

TEST(ValidUtf8, RepairsByteByByte) {
  for (const Case& c : kCases) EXPECT_EQ(c.out, ValidUtf8(c.in)) << "input: " << c.in;
}

TEST(ValidUtf8, NullIsEmpty) { EXPECT_EQ("", ValidUtf8(nullptr)); }

}  // namespace
