// Text that came from the server, made safe to print on a terminal: the server's bytes are
// shown, never obeyed. Control characters (bytes below 0x20 and 0x7F) become "\xHH" with
// two lowercase hex digits; every other byte, including those of 0x80 and above, is kept as
// it is, so printable text is unchanged byte for byte.
#ifndef MONITOR_SHOWN_TEXT_H
#define MONITOR_SHOWN_TEXT_H

#include <stddef.h>

#include <string>

// The n bytes at s in their shown form.
std::string ShownText(const char* s, size_t n);
// The NUL-terminated s in its shown form; "(null)" when s is null.
std::string ShownText(const char* s);

#endif
