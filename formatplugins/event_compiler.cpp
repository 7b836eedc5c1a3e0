// The event text compiler (grammar in event_compiler.h).
#include "event_compiler.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "byte_order.h"
#include "event_db.h"
#include "event_time.h"

namespace {

constexpr const char* kSeparators = " \t\r\n";
constexpr const char* kLineEnds = "\r\n";
constexpr unsigned char kKindTitle = '0';

// Timed line kinds and the payload code each one writes after its leading 0x00.
struct TimedKind {
  char letter;
  unsigned char code;
};
constexpr TimedKind kTimedKinds[] = {{'u', 0x20}, {'i', 0x00}, {'a', 0x01}, {'c', 0x02}};

const TimedKind* FindTimedKind(char letter) {
  for (const TimedKind& k : kTimedKinds)
    if (k.letter == letter) return &k;
  return nullptr;
}
constexpr size_t kTitleFixedSize = 12;  // 00 '0' number time(4) ... 00 00000000

// Token cursor with the semantics of strtok over a const line.
struct Cursor {
  const char* p;
};

bool IsSeparator(char c) { return c != '\0' && strchr(kSeparators, c) != nullptr; }
bool IsLineEnd(char c) { return c != '\0' && strchr(kLineEnds, c) != nullptr; }

// Next token as [begin, len); false at the end of the line. The cursor stays on the
// separator that ended the token.
bool NextToken(Cursor* c, const char** begin, size_t* len) {
  while (IsSeparator(*c->p)) ++c->p;
  if (*c->p == '\0') return false;
  *begin = c->p;
  while (*c->p != '\0' && !IsSeparator(*c->p)) ++c->p;
  *len = static_cast<size_t>(c->p - *begin);
  return true;
}

// The rest of the line after the one separator that ended the last token, up to the line end.
bool RestOfLine(Cursor* c, const char** begin, size_t* len) {
  if (*c->p == '\0') return false;
  const char* p = c->p + 1;
  while (IsLineEnd(*p)) ++p;
  if (*p == '\0') return false;
  *begin = p;
  while (*p != '\0' && !IsLineEnd(*p)) ++p;
  *len = static_cast<size_t>(p - *begin);
  c->p = p;
  return true;
}

// A time token as its tenths (the token is copied, since it is not terminated in the line).
bool NextTime(Cursor* c, uint32_t* tenths) {
  const char* b;
  size_t n;
  if (!NextToken(c, &b, &n)) return false;
  char text[kMaxEventLineChars + 1];
  memcpy(text, b, n);
  text[n] = '\0';
  *tenths = TimeParse(text);
  return true;
}

// Decimal integer, wrapping modulo 2^32 like the usual conversion does in practice.
bool NextNumber(Cursor* c, uint32_t* value) {
  const char* b;
  size_t n;
  if (!NextToken(c, &b, &n)) return false;
  const char* p = b;
  const char* end = b + n;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint32_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  *value = negative ? 0u - v : v;
  return true;
}

void SetPayload(EventLineRecord* out, unsigned char kind, const char* text, size_t n) {
  out->payload[0] = 0x00;
  out->payload[1] = kind;
  memcpy(out->payload + 2, text, n);
  out->length = static_cast<uint16_t>(2 + n);
}

EventLineResult ParseTimedLine(Cursor* c, const TimedKind& kind, EventLineRecord* out) {
  if (!NextTime(c, &out->start) || !NextTime(c, &out->end)) return kLineError;
  if (out->end == 0) out->end = kEventNoEnd;
  const char* text;
  size_t n;
  bool found = kind.letter == 'u' ? NextToken(c, &text, &n) : RestOfLine(c, &text, &n);
  if (!found) return kLineError;
  SetPayload(out, kind.code, text, n);
  return kLineRecord;
}

EventLineResult ParseTitleLine(Cursor* c, EventLineRecord* out) {
  uint32_t time, number;
  const char* text;
  size_t n;
  if (!NextTime(c, &time) || !NextNumber(c, &number) || !RestOfLine(c, &text, &n)) return kLineStop;
  unsigned char* p = out->payload;
  p[0] = 0x00;
  p[1] = kKindTitle;
  p[2] = static_cast<unsigned char>(number & 0xFF);
  StoreBe32(p + 3, time);
  memcpy(p + 7, text, n);
  memset(p + 7 + n, 0, 5);
  out->length = static_cast<uint16_t>(kTitleFixedSize + n);
  out->start = 0;
  out->end = kEventNoEnd;
  return kLineRecord;
}

// Records gathered from the text, payloads in one arena, sorted before writing.
struct EventList {
  struct Entry {
    uint32_t start, end;
    uint16_t length;
    size_t at;  // payload position in the arena
  };
  Entry* entries = nullptr;
  size_t count = 0, capacity = 0;
  unsigned char* arena = nullptr;
  size_t used = 0, arena_size = 0;

  ~EventList() {
    free(entries);
    free(arena);
  }
  bool Add(const EventLineRecord& r) {
    if (count == capacity && !Grow(reinterpret_cast<void**>(&entries), &capacity, sizeof(Entry), 1))
      return false;
    // The arena exists before the first copy, also for an empty payload (no copy to null).
    if ((arena == nullptr || used + r.length > arena_size) &&
        !Grow(reinterpret_cast<void**>(&arena), &arena_size, 1, r.length))
      return false;
    if (r.length > 0) memcpy(arena + used, r.payload, r.length);  // arena is null until a payload
    entries[count++] = Entry{r.start, r.end, r.length, used};
    used += r.length;
    return true;
  }
  static bool Grow(void** block, size_t* size, size_t unit, size_t at_least) {
    size_t want = *size * 2 + at_least + 64;
    void* p = realloc(*block, want * unit);
    if (p == nullptr) return false;
    *block = p;
    *size = want;
    return true;
  }
  // Stable by start: records with equal starts stay in line order, as insertion keeps them.
  void Sort() {
    std::stable_sort(entries, entries + count,
                     [](const Entry& a, const Entry& b) { return a.start < b.start; });
  }
  bool WriteTo(EventService* db) const {
    for (size_t i = 0; i < count; ++i)
      if (!EventServiceAppend(db, entries[i].start, entries[i].end, entries[i].length,
                              arena + entries[i].at))
        return false;
    return true;
  }
};

// The content of a line read with getline: without its line end ("\n" or "\r\n").
size_t ContentLength(const char* line, size_t n) {
  if (n > 0 && line[n - 1] == '\n') --n;
  if (n > 0 && line[n - 1] == '\r') --n;
  return n;
}

// A line with nothing but blanks, or whose first non-blank character is '#'.
bool IsBlankOrComment(const char* line) {
  while (*line == ' ' || (*line >= '\t' && *line <= '\r')) ++line;
  return *line == '\0' || *line == '#';
}

// Checks that a line fits one read and its event one packet; prints why not, naming the
// line, so that a refused file says where to look.
bool LineFits(const char* text_path, unsigned long number, size_t chars,
              const EventLineRecord* record) {
  if (chars > kMaxEventLineChars) {
    fprintf(stderr, "Error: %s: line %lu is longer than %zu characters.\n", text_path, number,
            kMaxEventLineChars);
    return false;
  }
  if (record != nullptr && record->length > kMaxEventPacketPayload) {
    fprintf(stderr, "Error: %s: line %lu: an event of %u bytes does not fit in a packet.\n",
            text_path, number, static_cast<unsigned>(record->length));
    return false;
  }
  return true;
}

// Reads every line into the list; kCompileError on a bad line, a line the stream cannot
// carry, a read error or without memory.
int ReadLines(FILE* text, const char* text_path, EventList* list) {
  char* line = nullptr;
  size_t capacity = 0;
  EventLineRecord record;
  unsigned long number = 0;
  int result = kCompileOk;
  for (ssize_t n; result == kCompileOk && (n = getline(&line, &capacity, text)) >= 0;) {
    ++number;
    size_t chars = ContentLength(line, static_cast<size_t>(n));
    line[chars] = '\0';
    if (IsBlankOrComment(line)) continue;  // of any length: nothing of it is streamed
    if (!LineFits(text_path, number, chars, nullptr)) {
      result = kCompileError;
      break;
    }
    EventLineResult kind = ParseEventLine(line, &record);
    if (kind == kLineStop) break;
    if (kind == kLineError) result = kCompileError;
    if (kind == kLineRecord && (!LineFits(text_path, number, chars, &record) || !list->Add(record)))
      result = kCompileError;
  }
  if (result == kCompileOk && ferror(text)) result = kCompileError;
  free(line);
  return result;
}

// Compiles the open text into the database; the text stays open.
int CompileInto(FILE* text, const char* text_path, EventService* db) {
  EventList list;
  int result = ReadLines(text, text_path, &list);
  list.Sort();
  if (!list.WriteTo(db)) result = kCompileError;
  return result;
}

FILE* OpenText(const char* text_path) {
  FILE* text = fopen(text_path, "r");
  if (text == nullptr) fprintf(stderr, "Error: cannot open %s.\n", text_path);
  return text;
}

}  // namespace

EventLineResult ParseEventLine(const char* line, EventLineRecord* out) {
  Cursor c{line};
  while (*c.p == ' ' || (*c.p >= '\t' && *c.p <= '\r')) ++c.p;
  if (*c.p == '\0' || *c.p == '#') return kLineSkip;
  const char* first;
  size_t n;
  if (!NextToken(&c, &first, &n)) return kLineSkip;
  char kind = *first >= 'A' && *first <= 'Z' ? static_cast<char>(*first - 'A' + 'a') : *first;
  if (kind == 't') return ParseTitleLine(&c, out);
  const TimedKind* timed = FindTimedKind(kind);
  return timed != nullptr ? ParseTimedLine(&c, *timed, out) : kLineError;
}

int ProcessEventFile(const char* text_path, const char* db_path) {
  EventService* db = EventServiceCreate();
  if (db == nullptr) return kCompileError;
  FILE* text = OpenText(text_path);
  if (text == nullptr) {
    EventServiceDestroy(db);
    return kCompileError;
  }
  if (!EventServiceCreateNew(db, db_path)) {
    fprintf(stderr, "Error: cannot open %s.\n", db_path);
    fclose(text);
    EventServiceDestroy(db);
    return kCompileError;
  }
  int result = CompileInto(text, text_path, db);
  fclose(text);
  EventServiceDestroy(db);
  return result;
}

FILE* CompileEventFile(const char* text_path, const char* name_hint) {
  EventService* db = EventServiceCreate();
  if (db == nullptr) return nullptr;
  FILE* text = OpenText(text_path);
  if (text == nullptr) {
    EventServiceDestroy(db);
    return nullptr;
  }
  FILE* out = nullptr;
  if (!EventServiceCreateUnnamed(db, name_hint))
    fprintf(stderr, "Error: cannot open %s.\n", name_hint);
  else if (CompileInto(text, text_path, db) == kCompileOk)
    out = EventServiceRelease(db);
  fclose(text);
  EventServiceDestroy(db);  // closes, and so removes, a database that was not handed out
  return out;
}
