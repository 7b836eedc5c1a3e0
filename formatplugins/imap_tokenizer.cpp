// Tokens of the image-map text file (grammar in imap_tokenizer.h).
#include "imap_tokenizer.h"

#include <string.h>

const char kImapParseError[] = "Error parsing image map file.\n";

namespace {

constexpr int kEndByte = 0xFF;  // ends the input like the end of the file
constexpr const char* kSingles = "<>=:/,";

char g_token[kImapTokenBufferSize];  // the token buffer; tokens point into it

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsEnd(int c) { return c == EOF || c == kEndByte; }
int Lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A run of characters of one class; the character that ends it is pushed back.
const char* ReadRun(FILE* file, int first, bool (*in_class)(int)) {
  size_t n = 0;
  g_token[n++] = static_cast<char>(first);
  int c;
  while (in_class(c = getc(file))) {
    if (n == kMaxImapToken) return nullptr;
    g_token[n++] = static_cast<char>(c);
  }
  if (c != EOF) ungetc(c, file);
  g_token[n] = '\0';
  return g_token;
}

const char* ReadQuoted(FILE* file) {
  size_t n = 0;
  for (;;) {
    int c = getc(file);
    if (IsEnd(c) || c == '\n' || c == '\r') return nullptr;
    if (c == '"') break;
    if (n == kMaxImapToken) return nullptr;
    g_token[n++] = static_cast<char>(c);
  }
  g_token[n] = '\0';
  return g_token;
}

}  // namespace

const char* GetNextToken(FILE* file) {
  int c;
  do c = getc(file);
  while (IsBlank(c));
  if (IsEnd(c)) return nullptr;
  if (IsLetter(c)) return ReadRun(file, c, IsLetter);
  if (IsDigit(c)) return ReadRun(file, c, IsDigit);
  if (c == '"') return ReadQuoted(file);
  if (strchr(kSingles, c) != nullptr) {
    g_token[0] = static_cast<char>(c);
    g_token[1] = '\0';
    return g_token;
  }
  fputs(kImapParseError, stderr);
  return nullptr;
}

int Match(const char* token, const char* keyword) {
  if (token == nullptr) return 0;
  for (; *token != '\0' && *keyword != '\0'; ++token, ++keyword)
    if (Lower(static_cast<unsigned char>(*token)) != Lower(static_cast<unsigned char>(*keyword)))
      return 0;
  return *token == '\0' && *keyword == '\0';
}
