// Diagnostic line writer.
//
// A stamped line begins with the prefix
//     "%s.%03ld %s(%d): "   local time ("%d-%b-%y %H:%M:%S"), milliseconds, progname, pid
// and an alert line has "***" right before it. The caller supplies the line break.
// Each line is formatted into one 4096-byte buffer (a longer line is cut to fit, never
// overrun), written to error_file with one write and flushed. Logging never reports failure.
//
// These names clash with the C library (dprintf, vdprintf), so they live in namespace osrt;
// call them as osrt::dprintf(...).
#ifndef RUNTIME_LOG_H
#define RUNTIME_LOG_H

#include <cstdarg>
#include <cstdio>

namespace osrt {

// The program's name for the log prefix and usage texts; set at start-up, e.g.
// osrt::progname = osrt::getprogname(argv[0]). Null until then (logged as "(null)").
extern const char* progname;
// Where log lines go; standard error initially.
extern FILE* error_file;
// Verbosity for the programs' own use; nothing here consults it. 0 initially.
extern int debug_level;

// Formats one line: with stamp the prefix first, with alert "***" before everything.
void vdprintf(int stamp, int alert, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Stamped line.
void dprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The message alone.
void dprintfx(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Stamped alert line; always returns 1.
int errmsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace osrt

#endif
