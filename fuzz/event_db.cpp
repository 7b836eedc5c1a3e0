// Arbitrary bytes as an event database: opened, read record by record, searched with both
// seeks and the timed check, and edited (a record removed, one inserted).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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
  EventServiceRemove(db, first);
  EventServiceInsert(db, t1 % 1000, t2, 3, "abc");
  EventServiceSeek(db, 0);
  ReadAll(db);
  EventServiceDestroy(db);
  return 0;
}
