// Arbitrary bytes as an event database: opened, read record by record, searched with both
// seeks and the timed check, and edited (a record removed, one inserted). An edit that
// fails must leave the file's bytes as they were, one that succeeds must leave a handle
// opened before it reading the old records, and an inserted record must be found again.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "format_plugin.h"
#include "plugin_input_file.h"

namespace {

unsigned char g_payload[65536];

// Times for the searches, taken from the input's last bytes so the fuzzer can steer them.
uint32_t TimeFrom(const uint8_t* data, size_t size, size_t back) {
  uint32_t t = 0;
  if (size >= back + 4) memcpy(&t, data + size - back - 4, 4);
  return t;
}

void ReadAll(EventService* db) {
  EventData d;
  d.data = g_payload;
  while (Header(db, &d)) EventServiceNext(db, &d);
}

// Number of records a walk from the first one reads.
int CountRecords(EventService* db) {
  EventData d;
  d.data = g_payload;
  int n = 0;
  EventServiceSeek(db, 0);
  while (EventServiceCheck(db, &d) && EventServiceSkip(db, &d)) ++n;
  return n;
}

std::string FileBytes(const char* path) {
  std::string out;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) abort();
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  fclose(f);
  return out;
}

// Runs one edit; a failed edit must not have changed a byte of the file.
template <typename Edit>
int Checked(const char* path, Edit edit) {
  std::string before = FileBytes(path);
  int result = edit();
  if (result == 0 && FileBytes(path) != before) abort();
  return result;
}

void CheckAll(EventService* db) {
  EventData d;
  d.data = g_payload;
  while (EventServiceCheck(db, &d)) EventServiceSkip(db, &d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputFile(data, size);
  EventService* db = EventServiceCreate();
  if (!EventServiceOpen(db, path)) {
    EventServiceDestroy(db);
    return 0;
  }
  uint32_t t1 = TimeFrom(data, size, 0), t2 = TimeFrom(data, size, 4);
  ReadAll(db);
  EventServiceSeek(db, t1);
  CheckAll(db);
  EventServiceSeekExcluding(db, t1, t2);
  CheckAll(db);
  EventServiceSeek(db, t2);
  EventData d;
  d.data = g_payload;
  while (EventServiceCheckAtTime(db, t1, &d)) EventServiceSkip(db, &d);
  EventServiceSeek(db, 0);
  EventServiceCheck(db, &d);
  int32_t first = d.record_offset;
  EventService* before = EventServiceCreate();
  if (!EventServiceOpen(before, path)) abort();
  int old_count = CountRecords(before);
  Checked(path, [&] { return EventServiceRemove(db, first); });
  Checked(path, [&] { return EventServiceRemove(db, static_cast<int32_t>(t2 % (size + 20))); });
  uint16_t length = static_cast<uint16_t>(t1 % 700);
  memset(g_payload, 0xA5, length);
  if (Checked(path, [&] { return EventServiceInsert(db, t1 % 1000, t2, length, g_payload); })) {
    EventData found;
    found.data = g_payload + length;
    if (!Header(db, &found) || found.start != t1 % 1000 || found.end != t2 ||
        found.length != length || !EventServiceNext(db, &found) ||
        memcmp(g_payload, g_payload + length, length) != 0)
      abort();
  }
  if (CountRecords(before) != old_count) abort();  // the replaced file is not this one's
  EventServiceDestroy(before);
  EventServiceSeek(db, 0);
  ReadAll(db);
  EventServiceDestroy(db);
  return 0;
}
