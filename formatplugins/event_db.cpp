// Event database: creating, filling, searching and editing the record file (layout in
// event_db.h). The file is the only state: every operation works at the handle's position.
#include "event_db.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "netbyte.h"

namespace {

constexpr size_t kMoveChunk = 1024;

void ResetHandle(EventService* s) {
  s->file = nullptr;
  s->offset = static_cast<int32_t>(kEventDbHeaderSize);
  s->mode = kSearchNone;
  s->excluded_time = 0;
  s->seek_time = 0;
}

// The file header of a new database: magic and the current version.
void FillFileHeader(unsigned char* head) {
  memcpy(head, kEventDbMagic, kEventDbMagicSize);
  PutNet16(head + kEventDbVersionOffset, kEventDbVersion);
}

// Reads the 7-byte header of a freshly opened file, writing one into an empty file.
bool CheckOrWriteHeader(FILE* f) {
  unsigned char head[kEventDbHeaderSize];
  size_t got = fread(head, 1, kEventDbMagicSize, f);
  if (got == 0) {
    FillFileHeader(head);
    fseek(f, 0, SEEK_SET);
    fwrite(head, 1, kEventDbHeaderSize, f);  // write errors are not reported
    fflush(f);
    return true;
  }
  if (got != kEventDbMagicSize || memcmp(head, kEventDbMagic, kEventDbMagicSize) != 0) return false;
  if (fread(head + kEventDbVersionOffset, 1, 2, f) != 2) return false;
  return GetNet16(head + kEventDbVersionOffset) < kEventDbFirstRefusedVersion;
}

bool SeekTo(EventService* s, long pos) {
  if (fseek(s->file, pos, SEEK_SET) != 0) return false;
  s->offset = static_cast<int32_t>(pos);
  return true;
}

// Advances the offset; wraps instead of overflowing in files past 2 GiB.
void AddToOffset(EventService* s, size_t n) {
  s->offset = static_cast<int32_t>(static_cast<uint32_t>(s->offset) + static_cast<uint32_t>(n));
}

// Goes back to the header just read, so that the next read sees the same record again.
void PutBack(EventService* s, const EventData* data) { SeekTo(s, data->record_offset); }

// The event is active at time t (unsigned comparisons: an open end is later than any time).
bool ActiveAt(const EventData* d, uint32_t t) { return d->start <= t && t <= d->end; }

void WriteRecordHeader(unsigned char* h, uint32_t start, uint32_t end, uint16_t length) {
  PutNet32(h + kEventRecordStartOffset, start);
  PutNet32(h + kEventRecordEndOffset, end);
  PutNet16(h + kEventRecordLengthOffset, length);
}

// Finds where a record with this start belongs: the header of the first record that starts
// later, else the end of the last record.
long FindInsertionPoint(EventService* s, uint32_t start) {
  SeekTo(s, kEventDbHeaderSize);
  EventData d;
  while (Header(s, &d)) {
    if (d.start > start) return d.record_offset;
    EventServiceSkip(s, &d);
  }
  return s->offset;
}

}  // namespace

EventService* EventServiceCreate(void) {
  EventService* s = static_cast<EventService*>(malloc(sizeof(EventService)));
  if (s != nullptr) ResetHandle(s);
  return s;
}

void EventServiceDestroy(EventService* s) {
  if (s == nullptr) return;
  EventServiceClose(s);
  free(s);
}

int EventServiceOpen(EventService* s, const char* path) {
  if (s == nullptr || path == nullptr || s->file != nullptr) return 0;
  FILE* f = fopen(path, "r+b");
  if (f == nullptr) f = fopen(path, "rb");
  if (f == nullptr) f = fopen(path, "w+b");
  if (f == nullptr) return 0;
  s->mode = kSearchNone;
  if (!CheckOrWriteHeader(f)) {
    fclose(f);
    return 0;
  }
  s->file = f;
  SeekTo(s, kEventDbHeaderSize);
  return 1;
}

int EventServiceCreateNew(EventService* s, const char* path) {
  if (s == nullptr || path == nullptr || s->file != nullptr) return 0;
  if (unlink(path) != 0 && errno != ENOENT) return 0;
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "w+b");
  if (f == nullptr) {
    close(fd);
    return 0;
  }
  unsigned char head[kEventDbHeaderSize];
  FillFileHeader(head);
  if (fwrite(head, 1, sizeof head, f) != sizeof head) {
    fclose(f);
    return 0;
  }
  s->file = f;
  s->mode = kSearchNone;
  s->offset = static_cast<int32_t>(kEventDbHeaderSize);
  return 1;
}

int EventServiceAppend(EventService* s, uint32_t start, uint32_t end, uint16_t length,
                       const void* payload) {
  if (s == nullptr || s->file == nullptr) return 0;
  unsigned char h[kEventRecordHeaderSize];
  WriteRecordHeader(h, start, end, length);
  if (fwrite(h, 1, sizeof h, s->file) != sizeof h) return 0;
  if (length > 0 && fwrite(payload, 1, length, s->file) != length) return 0;
  AddToOffset(s, kEventRecordHeaderSize + length);
  return 1;
}

int EventServiceClose(EventService* s) {
  if (s == nullptr || s->file == nullptr) return 0;
  fclose(s->file);
  ResetHandle(s);
  return 1;
}

int EventServiceInsert(EventService* s, uint32_t start, uint32_t end, uint16_t length,
                       const void* payload) {
  if (s == nullptr || s->file == nullptr) return 0;
  long point = FindInsertionPoint(s, start);
  if (!SeekTo(s, point)) return 0;  // repositioning flushes pending writes
  long size = GetFileLength(s->file);
  if (size < point) return 0;
  long shift = static_cast<long>(kEventRecordHeaderSize + length);
  if (!FileMove(s->file, point + shift, point, size - point)) return 0;
  if (!SeekTo(s, point)) return 0;
  unsigned char h[kEventRecordHeaderSize];
  WriteRecordHeader(h, start, end, length);
  fwrite(h, 1, sizeof h, s->file);
  if (length > 0) fwrite(payload, 1, length, s->file);
  SeekTo(s, point);
  return 1;
}

int Header(EventService* s, EventData* data) {
  if (s == nullptr || s->file == nullptr || data == nullptr) return 0;
  int32_t at = s->offset;
  unsigned char h[kEventRecordHeaderSize];
  if (fread(h, 1, sizeof h, s->file) != sizeof h) return 0;
  data->start = GetNet32(h + kEventRecordStartOffset);
  data->end = GetNet32(h + kEventRecordEndOffset);
  data->length = GetNet16(h + kEventRecordLengthOffset);
  data->record_offset = at;
  AddToOffset(s, kEventRecordHeaderSize);
  return 1;
}

int EventServiceNext(EventService* s, EventData* data) {
  if (s == nullptr || s->file == nullptr || data == nullptr) return 0;
  if (data->length == 0) return 1;
  size_t got = fread(data->data, 1, data->length, s->file);
  if (got == 0) return 0;
  AddToOffset(s, got);
  return 1;
}

int EventServiceSkip(EventService* s, EventData* data) {
  if (s == nullptr || s->file == nullptr || data == nullptr) return 0;
  return SeekTo(s, static_cast<long>(s->offset) + data->length) ? 1 : 0;
}

int EventServiceCheck(EventService* s, EventData* data) {
  if (s == nullptr || s->file == nullptr) return 0;
  if (s->mode == kSearchNone) return Header(s, data);
  for (;;) {
    if (!Header(s, data)) {
      s->mode = kSearchNone;
      return 0;
    }
    if (s->seek_time < data->start) {  // first event after the seek time
      s->mode = kSearchNone;
      return 1;
    }
    bool over = data->end < s->seek_time;
    bool excluded = s->mode == kSearchSeekExcluding && ActiveAt(data, s->excluded_time);
    if (!over && !excluded) return 1;  // active at the seek time
    EventServiceSkip(s, data);
  }
}

int EventServiceCheckAtTime(EventService* s, uint32_t time, EventData* data) {
  if (s == nullptr || s->file == nullptr) return 0;
  if (s->mode == kSearchNone) {
    if (!Header(s, data)) return 0;
    if (ActiveAt(data, time)) return 1;
    PutBack(s, data);
    return 0;
  }
  for (;;) {
    if (!Header(s, data)) {
      s->mode = kSearchNone;
      return 0;
    }
    if (time < data->start) {
      s->mode = kSearchNone;
      PutBack(s, data);
      return 0;
    }
    if (data->end >= time) return 1;
    EventServiceSkip(s, data);
  }
}

int EventServiceSeek(EventService* s, uint32_t time) {
  if (s == nullptr || s->file == nullptr) return 0;
  s->mode = kSearchSeek;
  s->seek_time = time;
  return SeekTo(s, kEventDbHeaderSize) ? 1 : 0;
}

int EventServiceSeekExcluding(EventService* s, uint32_t time, uint32_t excluded) {
  if (s == nullptr || s->file == nullptr) return 0;
  s->mode = kSearchSeekExcluding;
  s->seek_time = time;
  s->excluded_time = excluded;
  return SeekTo(s, kEventDbHeaderSize) ? 1 : 0;
}

int EventServiceRemove(EventService* s, int32_t record_offset) {
  if (s == nullptr || s->file == nullptr) return 0;
  if (record_offset < static_cast<int32_t>(kEventDbHeaderSize)) return 0;
  if (!SeekTo(s, record_offset)) return 0;
  EventData d;
  if (!Header(s, &d)) return 0;
  long record_end = static_cast<long>(record_offset) + kEventRecordHeaderSize + d.length;
  if (!SeekTo(s, record_offset)) return 0;  // flushes before the length is asked
  long size = GetFileLength(s->file);
  if (size < record_end) return 0;  // payload cut short: nothing sensible to move
  if (!FileMove(s->file, record_offset, record_end, size - record_end)) return 0;
  fflush(s->file);
  if (ftruncate(fileno(s->file), size - (record_end - record_offset)) != 0) return 0;
  SeekTo(s, record_offset);
  return 1;
}

long GetFileLength(FILE* f) {
  struct stat st;
  if (f == nullptr || fstat(fileno(f), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

int FileMove(FILE* f, long destination, long source, long count) {
  if (f == nullptr || destination < 0 || source < 0 || count < 0) return 0;
  // Both ranges must end at representable file offsets.
  if (count > LONG_MAX - destination || count > LONG_MAX - source) return 0;
  if (destination == source || count == 0) return 1;
  unsigned char buf[kMoveChunk];
  bool forward = destination < source;  // copy from the front, else from the back
  long done = 0;
  while (done < count) {
    long chunk =
        count - done < static_cast<long>(kMoveChunk) ? count - done : static_cast<long>(kMoveChunk);
    long from = forward ? source + done : source + count - done - chunk;
    long to = forward ? destination + done : destination + count - done - chunk;
    if (fseek(f, from, SEEK_SET) != 0) return 0;
    if (fread(buf, 1, static_cast<size_t>(chunk), f) != static_cast<size_t>(chunk)) return 0;
    if (fseek(f, to, SEEK_SET) != 0) return 0;
    fwrite(buf, 1, static_cast<size_t>(chunk), f);
    done += chunk;
  }
  return fseek(f, 0, SEEK_CUR) == 0 ? 1 : 0;  // flushes the last chunk
}
