// Profile files: the installer's settings (setup.ini) and its text files (menu.ini, help.ini,
// error.ini), in a sectioned key=value format.
//
// Layout, as the readers see it:
//   - the file is read in pieces of at most PROFILE_LINE_MAX characters; a longer line is
//     read as several lines;
//   - "[name]..." in the first column opens section name (case-sensitive; the name is followed
//     at once by ']', the rest of the line is ignored);
//   - "key=value" in the first column is a key line of the nearest section above it; there is
//     no white space around '=';
//   - the search for a key ends at the next line starting with '[';
//   - a string value that starts with '"' runs to the next '"' inclusive (to the end of the
//     line without one); any other value ends before its first ';'. Trailing white space,
//     the line end included, is then removed, but never the first character: an empty value
//     reads as "\n" and a value of one space stays " ";
//   - an integer value is the leading decimal number of the value (0 when there is none).
//
// Every function opens the file by the given name (relative to the working directory) and
// closes it before returning; nothing is cached.
#ifndef SETUP_PROFILE_H
#define SETUP_PROFILE_H

#include <cstdio>

// Longest piece of a line read at once; line buffers hold PROFILE_LINE_MAX + 1 bytes.
const int PROFILE_LINE_MAX = 255;

// The key's integer value, or def when the file, the section or the key is missing. Values
// beyond the range of int are clamped to it.
int INI_GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Copies the key's string value, cut to size - 1 characters and terminated, into dest and
// returns the number of characters copied. When the file, section or key is missing it copies
// def (null counts as "") the same way. With size <= 0 nothing is written and 0 is returned.
int INI_GetPrivateProfileString(const char* section, const char* key, const char* def, char* dest,
                                int size, const char* file);

// Sets key to value in section, inserting the key or the section as needed. The change is
// made in a temporary file (the name with its last character replaced by '$') which then
// replaces the file; the old file is kept under the backup name (last two characters replaced
// by '$') until the replacement has succeeded. A missing file is created holding just the
// section and the key. Returns 1 on success, 0 on failure; a failure leaves the file as it
// was. Names shorter than two characters, or whose temporary or backup name would equal the
// file's own name, are refused (0).
int INI_WritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* file);

// Building blocks of the functions above.

// Reads f from its current position up to the key line of key in section. Returns the offset
// of the value in line (key length + 1), with line holding that line; 0 when not found.
// line must hold size bytes.
int ScanFor(const char* section, const char* key, char* line, int size, FILE* f);

// Writes "[section]\nkey=value\n" to out. Returns 1, or 0 on a write error.
int InsertSection(const char* section, const char* key, const char* value, FILE* out);

// Writes "key=value\n" to out. Returns 1, or 0 on a write error.
int InsertKey(const char* key, const char* value, FILE* out);

// Copies in to out up to the place of the change and makes it. Returns 1 when the change was
// made inside an existing section (the caller copies the rest of in), 0 when the section was
// missing and has been appended at the end, -1 on a read or write error. A last line without
// a line end gets one before anything is appended after it.
int ScanForCopyInsert(const char* section, const char* key, const char* value, FILE* in, FILE* out);

#endif
