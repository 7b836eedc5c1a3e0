// The error returned by failing operations on configuration variables: a code and a text
// that can be built up piece by piece with operator<<.
//
// Operations that can fail return a newly allocated Config_error* (null on success); the
// caller deletes it.
#ifndef MONITOR_CONFIG_ERROR_H
#define MONITOR_CONFIG_ERROR_H

class WrapBuffer;

// Codes in use.
enum {
  CE_FAILED = -1,    // operation not possible, or memory exhausted
  CE_NO_MEMBER = -2  // no struct member of that name
};

class Config_error {
 public:
  // Code 0, empty text with room for 256 bytes.
  Config_error();
  // The given code, empty text with room for 256 bytes.
  explicit Config_error(int code);
  // The given code and a copy of text (null reads as the empty text).
  Config_error(int code, const char* text);
  Config_error(const Config_error& other);
  Config_error& operator=(const Config_error& other);
  ~Config_error();

  int code() const { return _code; }

  // The NUL-terminated text; never null. Valid until the next append or the destructor.
  const char* error_msg() const;

  // Append the text (null appends "(null)"; it may be this error's own text), a decimal
  // number or one character. The text grows as needed; when memory runs out the append
  // is dropped.
  Config_error& operator<<(const char* text);
  Config_error& operator<<(int n);
  Config_error& operator<<(unsigned int n);
  Config_error& operator<<(unsigned long n);
  Config_error& operator<<(char c);

 private:
  void init_text(int room);
  void append(const char* bytes, int n);

  int _code;
  WrapBuffer* _text;  // owned; always NUL-terminated after data_end
};

#endif
