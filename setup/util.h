// Small text helpers of the installer.
#ifndef SETUP_UTIL_H
#define SETUP_UTIL_H

#include <cstddef>

// Writes prefix followed by number in decimal into out (size bytes, cut to fit and
// terminated): "Menu_Pannel_" with 12 gives "Menu_Pannel_12", "Line_" with 3 gives "Line_3".
// Returns the length of the result as written; 0 (nothing written) when size is 0.
int UTIL_MakeProfileEntry(const char* prefix, int number, char* out, size_t size);
template <size_t N>
int UTIL_MakeProfileEntry(const char* prefix, int number, char (&out)[N]) {
  return UTIL_MakeProfileEntry(prefix, number, out, N);
}

// 1 when answer is exactly one character that, in upper case, is N, P, F, H or X; else 0.
int UTIL_IsNavigationLetter(const char* answer);

// The upper-case form of the answer's first character (0 for an empty answer).
int UTIL_FirstLetter(const char* answer);

#endif
