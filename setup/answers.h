// The answers of an installation written down: a file of "key = value" lines that an
// unattended run installs from (ossetup --answers) and that an interactive run writes on a
// completed installation (ossetup --record).
//
// Format: one answer per line, "key = value" (blanks around '=' optional; blanks after '='
// are not part of the value); a line whose first non-blank character is '#' is a comment,
// a blank line is skipped. A value runs to the end of its line (a carriage return before the
// line end is dropped); "\n" and "\\" are its only escapes. Keys: ANSWER_KEYS.
//
// Every value passes the check of the panel that asks for it (questions.h): the same
// functions, so an answers file takes exactly what the dialogue takes.
#ifndef SETUP_ANSWERS_H
#define SETUP_ANSWERS_H

#include <string>

#include "server_config.h"

// The keys, in the order a record writes them.
extern const char* const ANSWER_KEYS[];
extern const int ANSWER_KEY_COUNT;

// Reads the answers file at path and fills config (created from setup.ini beforehand) with
// its answers; a key that is missing keeps the panel's default. Nothing is written anywhere.
// Returns 0, or -1 with the first fault in *error as "path:line: key: reason" (or
// "path: key: reason" for a missing key, "path: reason" for the file as a whole). A file
// that holds a password and can be read by group or others is refused. config may have been
// changed in part on failure.
int ANSWERS_Load(const char* path, CServerConfig* config, std::string* error);

// The same over text already read; name stands for the file in messages. The permission
// test is the caller's.
int ANSWERS_Apply(const std::string& text, const char* name, CServerConfig* config,
                  std::string* error);

// The record of config: every key with its value (escaped), licence accepted.
std::string ANSWERS_Format(const CServerConfig& config);

// Writes ANSWERS_Format(config) to path with mode 0600, replacing it atomically (safe_file.h).
// 0, or the system error number.
int ANSWERS_Record(const char* path, const CServerConfig& config);

#endif
