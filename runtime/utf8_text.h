// Text from outside (what a server sends, what a file holds), made safe for formats that
// require UTF-8 (JSON documents, metric label values). Any bytes may come; none is dropped.
#ifndef RUNTIME_UTF8_TEXT_H
#define RUNTIME_UTF8_TEXT_H

#include <cstddef>
#include <string>

// Returns `bytes` as valid UTF-8: well-formed UTF-8 sequences are kept as they are; every
// other byte (a stray continuation byte, a truncated or overlong sequence, an encoded
// surrogate, anything above U+10FFFF) becomes the code point of the same value, U+0080 to
// U+00FF, as Latin-1 would read it. A null pointer gives the empty string.
std::string ValidUtf8(const char* bytes);

// The length of the well-formed UTF-8 sequence starting at s (1 to 4), or 0 when the byte
// there starts none and ValidUtf8 would replace it. s must be NUL-terminated: the check
// stops at the NUL.
size_t Utf8SequenceLength(const unsigned char* s);

#endif
