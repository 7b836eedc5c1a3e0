// Time texts of the event file: [[[days:]hours:]minutes:]seconds[.tenth], in tenths of a second.
#ifndef FORMATPLUGINS_EVENT_TIME_H
#define FORMATPLUGINS_EVENT_TIME_H

#include <stddef.h>
#include <stdint.h>

// Tenths of a second of a time text. Each part is read like a decimal integer (leading blanks
// and a sign allowed, stops at the first non-digit); only the first digit after a '.' in the
// seconds counts. Four or more ':' give 0. Arithmetic wraps modulo 2^32.
uint32_t TimeParse(const char* text);

// Size of a buffer that holds every TimeOutput text.
constexpr size_t kTimeOutputSize = 32;

// Writes the time as [days:][hh:]mm:ss.t into out (kTimeOutputSize bytes) and returns out.
// Days appear right-aligned in nine columns when non-zero; hours when hours or days are.
char* TimeOutput(uint32_t tenths, char* out);

#endif
