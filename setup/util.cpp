// Small text helpers of the installer (see util.h).
#include "util.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int UTIL_MakeProfileEntry(const char* prefix, int number, char* out, size_t size) {
  if (size == 0) return 0;
  // snprintf returns the length it wanted, so "Line_" with 3 and size 5 gives n = 6, out "Line",
  // and a return of 4.
  int n = snprintf(out, size, "%s%d", prefix, number);
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

int UTIL_FirstLetter(const char* answer) { return toupper(static_cast<unsigned char>(answer[0])); }

int UTIL_IsNavigationLetter(const char* answer) {
  // The empty test matters: strchr would match a 0 against the terminator of "NPFHX".
  if (answer[0] == '\0' || answer[1] != '\0') return 0;
  return strchr("NPFHX", UTIL_FirstLetter(answer)) != nullptr ? 1 : 0;
}
