#include "config_error.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "buffer.h"

static const int kInitialRoom = 256;

Config_error::Config_error() : _code(0), _text(nullptr) { init_text(kInitialRoom); }

Config_error::Config_error(int code) : _code(code), _text(nullptr) { init_text(kInitialRoom); }

Config_error::Config_error(int code, const char* text) : _code(code), _text(nullptr) {
  if (text == nullptr) text = "";
  int n = (int)strnlen(text, 0x7FFFFFFE);
  init_text(n + 1);
  append(text, n);
}

Config_error::Config_error(const Config_error& other) : _code(other._code), _text(nullptr) {
  int n = (int)strlen(other.error_msg());
  init_text(n + 1);
  append(other.error_msg(), n);
}

Config_error& Config_error::operator=(const Config_error& other) {
  if (this == &other) return *this;
  _code = other._code;
  int n = (int)strlen(other.error_msg());
  delete _text;
  init_text(n + 1);
  append(other.error_msg(), n);
  return *this;
}

Config_error::~Config_error() { delete _text; }

// An empty NUL-terminated text with room for `room` bytes (the NUL included). When memory
// runs out there is no buffer and the text reads as empty.
void Config_error::init_text(int room) {
  _text = new (std::nothrow) WrapBuffer;
  if (_text == nullptr) return;
  if (_text->init(room) != 0) {
    delete _text;
    _text = nullptr;
    return;
  }
  *_text->data_end = '\0';
}

const char* Config_error::error_msg() const {
  if (_text == nullptr) return "";
  return _text->data_start;
}

// Copies n bytes to the end of the text and keeps a NUL after them. The bytes may be part
// of the text itself; they are found again after the text has grown.
void Config_error::append(const char* bytes, int n) {
  if (_text == nullptr || n < 0 || n == 0x7FFFFFFF) return;
  uintptr_t at = (uintptr_t)bytes, own = (uintptr_t)_text->data_start;
  int inside = at >= own && at < (uintptr_t)_text->data_end;
  uintptr_t offset = at - own;
  if (_text->ensure_space(n + 1) != 0) return;
  if (inside) bytes = _text->data_start + offset;
  memcpy(_text->data_end, bytes, n);
  _text->data_end += n;
  *_text->data_end = '\0';
}

Config_error& Config_error::operator<<(const char* text) {
  if (text == nullptr) text = "(null)";
  append(text, (int)strnlen(text, 0x7FFFFFFE));
  return *this;
}

Config_error& Config_error::operator<<(int n) {
  char digits[32];
  append(digits, snprintf(digits, sizeof digits, "%d", n));
  return *this;
}

Config_error& Config_error::operator<<(unsigned int n) {
  char digits[32];
  append(digits, snprintf(digits, sizeof digits, "%u", n));
  return *this;
}

Config_error& Config_error::operator<<(unsigned long n) {
  char digits[32];
  append(digits, snprintf(digits, sizeof digits, "%lu", n));
  return *this;
}

Config_error& Config_error::operator<<(char c) {
  append(&c, 1);
  return *this;
}
