// The event text compiler: turns an operator's event file into an event database.
//
// Event file: one event per line; leading blanks skipped; empty lines and lines starting
// with '#' ignored. Tokens are separated by space, tab, CR and LF; the first letter of the
// first token (any case) gives the kind:
//   u START END URL      payload 00 20 URL
//   i START END TEXT     payload 00 00 TEXT   (TEXT: the rest of the line, starting right
//   a START END TEXT     payload 00 01 TEXT    after the one separator that ended END)
//   c START END TEXT     payload 00 02 TEXT
//   t TIME NUMBER TEXT   payload 00 '0' NUMBER%256 TIME(4, big-endian) TEXT 00 00000000,
//                        stored with start 0 and no end
// START, END and TIME are time texts (event_time.h); an END of 0 means no end (0xFFFFFFFF).
// An event line holds at most kMaxEventLineChars characters before its line end (blank and
// comment lines may be of any length), and its event's
// payload at most kMaxEventPacketPayload bytes (what one packet of the event stream carries);
// a file with a longer line or a bigger event is refused, with a message naming the line.
#ifndef FORMATPLUGINS_EVENT_COMPILER_H
#define FORMATPLUGINS_EVENT_COMPILER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

constexpr size_t kMaxEventLineChars = 510;
constexpr size_t kMaxEventPayload = 12 + kMaxEventLineChars;
constexpr size_t kMaxEventPacketPayload = 502;
constexpr int kCompileOk = 0;
constexpr int kCompileError = 23;

enum EventLineResult {
  kLineSkip,    // blank or comment
  kLineRecord,  // *out holds a record
  kLineStop,    // a t line lacking a field: stop reading, no error
  kLineError    // another kind, or a u/i/a/c line lacking a field
};

struct EventLineRecord {
  uint32_t start;
  uint32_t end;
  uint16_t length;
  unsigned char payload[kMaxEventPayload];
};

// Parses one line (a C string of at most kMaxEventLineChars characters, line end included
// or not). Fills *out only for kLineRecord.
EventLineResult ParseEventLine(const char* line, EventLineRecord* out);

// Compiles the text file at text_path into a new database at db_path (whatever was there is
// removed first, and the file is created exclusively). The records are sorted stably by
// start in one pass, so the file equals what inserting the lines one by one gives. Returns
// kCompileOk, or kCompileError after printing "Error: cannot open <path>." to standard error
// when a file cannot be opened, "Error: <text path>: line <n> ..." for a line too long or an
// event too big, and silently for another bad line (the records before it are kept).
int ProcessEventFile(const char* text_path, const char* db_path);

// Compiles the text file at text_path into a new database that has no name (see
// EventServiceCreateUnnamed; name_hint gives its directory). Returns the database's stream,
// positioned at its first record, which the caller closes (the file vanishes then); null
// on failure, with the messages of ProcessEventFile, and nothing left in the directory.
FILE* CompileEventFile(const char* text_path, const char* name_hint);

#endif
