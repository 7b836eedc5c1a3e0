// Tokens of the image-map text file.
//
//   word     a letter followed by letters only (digits, '-' and '.' end it)
//   number   a digit followed by digits only
//   text     "..." returned without the quotes; a CR, LF or the end of the file inside
//            fails the token
//   single   each of < > = : / , is a token by itself
// White space separates tokens; the end of the file or a 0xFF byte ends the input. Any other
// character prints "Error parsing image map file." and gives no token. A token longer than
// kMaxImapToken characters gives no token either. Keywords compare without regard to case.
#ifndef FORMATPLUGINS_IMAP_TOKENIZER_H
#define FORMATPLUGINS_IMAP_TOKENIZER_H

#include <stddef.h>
#include <stdio.h>

constexpr size_t kImapTokenBufferSize = 400;
constexpr size_t kMaxImapToken = kImapTokenBufferSize - 1;

extern const char kImapParseError[];  // "Error parsing image map file.\n"

// Reads the next token from file. Returns it (valid until the next call), or null at the end
// of the input or on a bad token.
const char* GetNextToken(FILE* file);

// 1 when token equals keyword ignoring ASCII case; 0 otherwise and for a null token.
int Match(const char* token, const char* keyword);

#endif
