// Text the server sends, made safe for formats that require UTF-8 (JSON documents, metric
// label values). The server may send any bytes; nothing it sends is dropped.
#ifndef SYSMGR_UTF8_TEXT_H
#define SYSMGR_UTF8_TEXT_H

#include <string>

// Returns `bytes` as valid UTF-8: well-formed UTF-8 sequences are kept as they are; every
// other byte (a stray continuation byte, a truncated or overlong sequence, an encoded
// surrogate, anything above U+10FFFF) becomes the code point of the same value, U+0080 to
// U+00FF, as Latin-1 would read it. A null pointer gives the empty string.
std::string ValidUtf8(const char* bytes);

#endif
