// Checks of preconditions that only a programming error can violate.
#ifndef RUNTIME_CHECK_H
#define RUNTIME_CHECK_H

// Writes "<file>:<line>: failed assertion `<condition>'" to standard error (standard output
// flushed first; file without its directories) and aborts.
[[noreturn]] void check_failed(const char* file, unsigned line, const char* condition);

// Ends the program through check_failed when cond is false; kept in every build type.
#define OS_CHECK(cond)                                    \
  do {                                                    \
    if (!(cond)) check_failed(__FILE__, __LINE__, #cond); \
  } while (0)

#endif
