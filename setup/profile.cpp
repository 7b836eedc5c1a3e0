// Profile-file reader and writer; the format is described in profile.h.
#include "profile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int kLineBufferSize = PROFILE_LINE_MAX + 1;

// Reads one piece of a line: up to size - 1 bytes, stopping after a '\n'. The piece is
// NUL-terminated; returns its length in bytes (it may hold NUL bytes), 0 at the end of the
// file or on a read error.
int ReadPiece(FILE* f, char* line, int size) {
  int n = 0;
  while (n < size - 1) {
    int c = getc_unlocked(f);
    if (c == EOF) break;
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  return n;
}

bool IsSectionLine(const char* line, const char* section) {
  size_t n = strlen(section);
  return line[0] == '[' && strncmp(line + 1, section, n) == 0 && line[1 + n] == ']';
}

bool IsKeyLine(const char* line, const char* key) {
  size_t n = strlen(key);
  return strncmp(line, key, n) == 0 && line[n] == '=';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The string value starting at value: its length after the quote/comment rule and the
// trimming of trailing white space (never the first character).
size_t StringValueLength(const char* value) {
  const char* end;
  if (value[0] == '"') {
    const char* close = strchr(value + 1, '"');
    end = close ? close + 1 : value + strlen(value);
  } else {
    const char* semicolon = strchr(value, ';');
    end = semicolon ? semicolon : value + strlen(value);
  }
  while (end - value > 1 && IsBlank(end[-1])) --end;
  return static_cast<size_t>(end - value);
}

int CopyCut(const char* text, size_t length, char* dest, int size) {
  if (size <= 0) return 0;
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  memcpy(dest, text, length);
  dest[length] = '\0';
  return static_cast<int>(length);
}

// Writes n bytes and remembers whether the output now stands at the start of a line.
struct Writer {
  FILE* out;
  bool at_line_start = true;
  bool failed = false;

  void Write(const char* data, size_t n) {
    if (n == 0) return;
    if (fwrite(data, 1, n, out) != n) failed = true;
    at_line_start = data[n - 1] == '\n';
  }
  // Ends an unterminated last line so that what follows starts a line of its own.
  void EndLine() {
    if (!at_line_start) Write("\n", 1);
  }
};

// Copies the rest of the current physical line (after a piece without '\n').
bool CopyRestOfLine(FILE* in, Writer* w, bool keep) {
  int c;
  while ((c = getc(in)) != EOF) {
    if (keep) {
      char ch = static_cast<char>(c);
      w->Write(&ch, 1);
    }
    if (c == '\n') break;
  }
  return !ferror(in);
}

bool PieceEndsLine(const char* piece, int n) { return n > 0 && piece[n - 1] == '\n'; }

// Writes the replacement of a key line whose old text is in piece (length n).
bool ReplaceKeyLine(const char* key, const char* value, const char* piece, int n, FILE* in,
                    Writer* w) {
  const char* old_value = piece + strlen(key) + 1;
  const char* semicolon = strchr(old_value, ';');
  bool cut = !PieceEndsLine(piece, n);
  std::string line = std::string(key) + "=" + value;
  if (!semicolon) {
    line += "\n";
    w->Write(line.data(), line.size());
    return !cut || CopyRestOfLine(in, w, false);
  }
  const char* comment = semicolon;
  while (comment > old_value && (comment[-1] == ' ' || comment[-1] == '\t')) --comment;
  line += std::string(comment, piece + n);
  w->Write(line.data(), line.size());
  // A comment longer than one piece keeps the rest of its line.
  if (cut && !CopyRestOfLine(in, w, true)) return false;
  w->EndLine();
  return true;
}

bool CopyRest(FILE* in, Writer* w) {
  char piece[kLineBufferSize];
  int n;
  while ((n = ReadPiece(in, piece, kLineBufferSize)) > 0) w->Write(piece, static_cast<size_t>(n));
  return !ferror(in);
}

}  // namespace

int ScanFor(const char* section, const char* key, char* line, int size, FILE* f) {
  if (size < 2) return 0;
  bool in_section = false;
  while (ReadPiece(f, line, size) > 0) {
    if (!in_section) {
      in_section = IsSectionLine(line, section);
      continue;
    }
    if (line[0] == '[') return 0;
    if (IsKeyLine(line, key)) return static_cast<int>(strlen(key)) + 1;
  }
  return 0;
}

int INI_GetPrivateProfileString(const char* section, const char* key, const char* def, char* dest,
                                int size, const char* file) {
  if (!def) def = "";
  if (!dest || size <= 0) return 0;
  FILE* f = (section && key && file) ? fopen(file, "r") : nullptr;
  if (!f) return CopyCut(def, strlen(def), dest, size);
  char line[kLineBufferSize];
  int offset = ScanFor(section, key, line, kLineBufferSize, f);
  fclose(f);
  if (offset == 0) return CopyCut(def, strlen(def), dest, size);
  const char* value = line + offset;
  return CopyCut(value, StringValueLength(value), dest, size);
}

int INI_GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  FILE* f = (section && key && file) ? fopen(file, "r") : nullptr;
  if (!f) return def;
  char line[kLineBufferSize];
  int offset = ScanFor(section, key, line, kLineBufferSize, f);
  fclose(f);
  if (offset == 0) return def;
  long number = strtol(line + offset, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

int InsertSection(const char* section, const char* key, const char* value, FILE* out) {
  return fprintf(out, "[%s]\n%s=%s\n", section, key, value) < 0 ? 0 : 1;
}

int InsertKey(const char* key, const char* value, FILE* out) {
  return fprintf(out, "%s=%s\n", key, value) < 0 ? 0 : 1;
}

int ScanForCopyInsert(const char* section, const char* key, const char* value, FILE* in,
                      FILE* out) {
  Writer w{out};
  char piece[kLineBufferSize];
  int n;
  // Up to and including the section line.
  for (;;) {
    n = ReadPiece(in, piece, kLineBufferSize);
    if (n == 0) {
      if (ferror(in)) return -1;
      w.EndLine();
      if (!InsertSection(section, key, value, out) || w.failed) return -1;
      return 0;
    }
    w.Write(piece, static_cast<size_t>(n));
    if (IsSectionLine(piece, section)) break;
  }
  // The section's lines, up to the key line or the end of the section.
  for (;;) {
    n = ReadPiece(in, piece, kLineBufferSize);
    if (n == 0) {
      if (ferror(in)) return -1;
      w.EndLine();
      return InsertKey(key, value, out) && !w.failed ? 1 : -1;
    }
    if (piece[0] == '[') {
      w.EndLine();
      if (!InsertKey(key, value, out)) return -1;
      w.Write(piece, static_cast<size_t>(n));
      return w.failed ? -1 : 1;
    }
    if (IsKeyLine(piece, key)) {
      bool ok = ReplaceKeyLine(key, value, piece, n, in, &w);
      return ok && !w.failed ? 1 : -1;
    }
    w.Write(piece, static_cast<size_t>(n));
  }
}

int INI_WritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* file) {
  if (!section || !key || !value || !file) return 0;
  FILE* in = fopen(file, "r");
  if (!in) {
    FILE* created = fopen(file, "w");
    if (!created) return 0;
    int ok = InsertSection(section, key, value, created);
    if (fclose(created) != 0) ok = 0;
    if (!ok) remove(file);
    return ok;
  }
  std::string name(file);
  if (name.size() < 2) {
    fclose(in);
    return 0;
  }
  std::string temp = name;
  temp[temp.size() - 1] = '$';
  std::string backup = temp;
  backup[backup.size() - 2] = '$';
  if (temp == name || backup == name || temp == backup) {
    fclose(in);
    return 0;
  }
  FILE* out = fopen(temp.c_str(), "w");
  if (!out) {
    fclose(in);
    return 0;
  }
  int result = ScanForCopyInsert(section, key, value, in, out);
  bool ok = result >= 0;
  if (result == 1) {
    Writer w{out};
    ok = CopyRest(in, &w) && !w.failed;
  }
  fclose(in);
  if (fclose(out) != 0) ok = false;
  if (!ok) {
    remove(temp.c_str());
    return 0;
  }
  if (rename(file, backup.c_str()) != 0) {
    remove(temp.c_str());
    return 0;
  }
  if (rename(temp.c_str(), file) != 0) {
    rename(backup.c_str(), file);
    remove(temp.c_str());
    return 0;
  }
  remove(backup.c_str());
  return 1;
}
