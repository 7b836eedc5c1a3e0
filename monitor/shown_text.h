// Text that came from the server, made safe to print on a terminal: the server's bytes are
// shown, never obeyed. Control characters become "\xHH" with two lowercase hex digits, one
// escape per byte:
//   - the C0 controls (bytes below 0x20) and DEL (0x7F);
//   - the C1 controls, both as single bytes 0x80-0x9F (which an 8-bit terminal obeys, 0x9B
//     starting a control sequence as ESC [ does) and as their UTF-8 form U+0080-U+009F
//     (C2 80 to C2 9F, which a UTF-8 terminal obeys).
// Every other byte is kept as it is: printable ASCII, valid UTF-8 sequences of other
// characters (whose continuation bytes may lie in 0x80-0x9F, as in U+65E5 = E6 97 A5), and
// bytes 0xA0-0xFF outside such a sequence (Latin-1 text), so printable text is unchanged
// byte for byte.
#ifndef MONITOR_SHOWN_TEXT_H
#define MONITOR_SHOWN_TEXT_H

#include <stddef.h>

#include <string>

// The n bytes at s in their shown form.
std::string ShownText(const char* s, size_t n);
// The NUL-terminated s in its shown form; "(null)" when s is null.
std::string ShownText(const char* s);

#endif
