// Event database: creating, filling, searching and editing the record file (layout in
// event_db.h). The file is the only state: every operation works at the handle's position.
#include "event_db.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "event_db_lock.h"
#include "netbyte.h"

namespace {

constexpr size_t kMoveChunk = 1024;

// The largest file position a record offset can hold: every record, and the end of the
// last one, must lie at or below it.
constexpr int64_t kMaxEventOffset = INT32_MAX;

void ResetHandle(EventService* s) {
  s->file = nullptr;
  s->path = nullptr;
  s->writable = 0;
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

// Writes the whole buffer and pushes it to the file; false when any byte is not written.
bool WriteAll(FILE* f, const void* p, size_t n) {
  return (n == 0 || fwrite(p, 1, n, f) == n) && fflush(f) == 0;
}

// Reads the 7-byte header of a freshly opened file, writing one into an empty, writable
// file. A file that cannot be read (a directory, a device error) is refused.
bool CheckOrWriteHeader(FILE* f, bool writable) {
  unsigned char head[kEventDbHeaderSize];
  size_t got = fread(head, 1, kEventDbMagicSize, f);
  if (got == 0) {
    if (ferror(f) || !writable) return false;
    FillFileHeader(head);
    return fseek(f, 0, SEEK_SET) == 0 && WriteAll(f, head, sizeof head);
  }
  if (got != kEventDbMagicSize || memcmp(head, kEventDbMagic, kEventDbMagicSize) != 0) return false;
  if (fread(head + kEventDbVersionOffset, 1, 2, f) != 2) return false;
  return GetNet16(head + kEventDbVersionOffset) < kEventDbFirstRefusedVersion;
}

// Positions the file and the offset; refuses a position the offset cannot hold.
bool SeekTo(EventService* s, int64_t pos) {
  if (pos < 0 || pos > kMaxEventOffset) return false;
  if (fseek(s->file, static_cast<long>(pos), SEEK_SET) != 0) return false;
  s->offset = static_cast<int32_t>(pos);
  return true;
}

// The offset n bytes further on, or -1 when the offset cannot hold it.
int64_t OffsetAfter(const EventService* s, size_t n) {
  int64_t pos = static_cast<int64_t>(s->offset) + static_cast<int64_t>(n);
  return pos <= kMaxEventOffset ? pos : -1;
}

// After a payload that ends past the largest offset the walk cannot go on: the offset
// becomes -1, so that no later read takes payload bytes for a record header, until a seek
// (or an edit) sets a position again. Returns 0 for the caller's failure.
int LosePosition(EventService* s) {
  s->offset = -1;
  return 0;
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
// later, else the end of the last record; -1 when the walk cannot go on.
long FindInsertionPoint(EventService* s, uint32_t start) {
  if (!SeekTo(s, kEventDbHeaderSize)) return -1;
  EventData d;
  while (Header(s, &d)) {
    if (d.start > start) return d.record_offset;
    if (!EventServiceSkip(s, &d)) return -1;
  }
  return s->offset;
}

// Copies count bytes from the current position of in to out; false on a short read or write.
bool CopyBytes(FILE* in, FILE* out, long count) {
  unsigned char buf[kMoveChunk];
  while (count > 0) {
    size_t chunk = count < static_cast<long>(kMoveChunk) ? static_cast<size_t>(count) : kMoveChunk;
    if (fread(buf, 1, chunk, in) != chunk || fwrite(buf, 1, chunk, out) != chunk) return false;
    count -= static_cast<long>(chunk);
  }
  return true;
}

// The directory part of path ("." for a bare name), for a file created beside it.
std::string DirectoryOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

// Creates an exclusive, uniquely named file beside the database with the database's mode
// (and owner, where permitted); returns its stream and stores the name, or null.
FILE* CreateBeside(EventService* s, std::string* name) {
  struct stat st;
  if (fstat(fileno(s->file), &st) != 0) return nullptr;
  std::string tmpl = DirectoryOf(s->path) + "/.sbe-replace.XXXXXX";
  int fd = mkostemp(&tmpl[0], O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fchmod(fd, st.st_mode & 07777) != 0) {
    close(fd);
    unlink(tmpl.c_str());
    return nullptr;
  }
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not permitted for an unprivileged caller; the file then belongs to the caller.
  }
  FILE* f = fdopen(fd, "w+b");
  if (f == nullptr) {
    close(fd);
    unlink(tmpl.c_str());
    return nullptr;
  }
  *name = tmpl;
  return f;
}

// Replaces the database by a copy of it in which the bytes [cut, resume) are replaced by the
// n bytes at insert: the copy is written beside the file, pushed to the disk and renamed
// over it, so the name always holds either the old or the new database. On success the
// handle reads the new file; on failure the database and the handle are as they were.
bool ReplaceRange(EventService* s, long cut, long resume, long size, const void* insert, size_t n) {
  std::string name;
  FILE* out = CreateBeside(s, &name);
  if (out == nullptr) return false;
  bool ok = fseek(s->file, 0, SEEK_SET) == 0 && CopyBytes(s->file, out, cut) &&
            (n == 0 || fwrite(insert, 1, n, out) == n) && fseek(s->file, resume, SEEK_SET) == 0 &&
            CopyBytes(s->file, out, size - resume) && fflush(out) == 0 && fsync(fileno(out)) == 0 &&
            rename(name.c_str(), s->path) == 0;
  if (!ok) {
    fclose(out);
    unlink(name.c_str());
    return false;
  }
  fclose(s->file);
  s->file = out;
  return true;
}

// The file length after pending writes have been flushed (a reposition flushes), or -1.
long FlushedLength(EventService* s) {
  if (fflush(s->file) != 0) return -1;
  return GetFileLength(s->file);
}

enum CurrentFile { kSameFile, kReplacedFile, kNoCurrentFile };

// Called under the database's lock: another process may have replaced the file at the path
// since this handle opened or last edited it, and an edit must copy the records that are in
// the database now. When the path names another file than the handle's, the handle reads
// that file from then on (kReplacedFile); kSameFile leaves the handle as it is;
// kNoCurrentFile (the path cannot be opened, is no regular file or has no valid header)
// leaves the handle on its own file.
CurrentFile ReadCurrentFile(EventService* s) {
  struct stat mine, now;
  if (fstat(fileno(s->file), &mine) != 0) return kNoCurrentFile;
  FILE* f = fopen(s->path, "r+be");
  if (f == nullptr) return kNoCurrentFile;
  if (fstat(fileno(f), &now) != 0 || !S_ISREG(now.st_mode)) {
    fclose(f);
    return kNoCurrentFile;
  }
  if (now.st_dev == mine.st_dev && now.st_ino == mine.st_ino) {
    fclose(f);
    return kSameFile;
  }
  if (!CheckOrWriteHeader(f, false)) {
    fclose(f);
    return kNoCurrentFile;
  }
  fclose(s->file);
  s->file = f;
  return kReplacedFile;
}

// The insert itself, with the database's lock held.
int InsertLocked(EventService* s, uint32_t start, uint32_t end, uint16_t length,
                 const void* payload) {
  if (ReadCurrentFile(s) == kNoCurrentFile) return 0;
  long size = FlushedLength(s);
  size_t record_size = kEventRecordHeaderSize + length;
  if (size < 0 || static_cast<int64_t>(size) + static_cast<int64_t>(record_size) > kMaxEventOffset)
    return 0;  // the grown file would hold offsets past the largest one
  long point = FindInsertionPoint(s, start);
  if (point < 0 || size < point) return 0;
  std::string record(kEventRecordHeaderSize, '\0');
  WriteRecordHeader(reinterpret_cast<unsigned char*>(&record[0]), start, end, length);
  record.append(static_cast<const char*>(payload), length);
  if (!ReplaceRange(s, point, point, size, record.data(), record.size())) {
    SeekTo(s, point);
    return 0;
  }
  return SeekTo(s, point) ? 1 : 0;
}

// The removal itself, with the database's lock held. An offset read from a file another
// process has replaced since may name another record in the current one: refused.
int RemoveLocked(EventService* s, int32_t record_offset) {
  CurrentFile current = ReadCurrentFile(s);
  if (current != kSameFile) {
    SeekTo(s, record_offset);
    return 0;
  }
  if (!SeekTo(s, record_offset)) return 0;
  EventData d;
  if (!Header(s, &d)) return 0;
  long record_end = static_cast<long>(record_offset) + kEventRecordHeaderSize + d.length;
  long size = FlushedLength(s);
  if (size < record_end) return 0;  // payload cut short (or no length): nothing to remove
  bool replaced = ReplaceRange(s, record_offset, record_end, size, nullptr, 0);
  return SeekTo(s, record_offset) && replaced ? 1 : 0;
}

// Gives a new, empty file (fd, or a failed open's -1) its header and attaches it to the
// handle; 1, or 0 with the descriptor closed.
int AttachNewDatabase(EventService* s, int fd) {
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
  s->path = nullptr;
  s->writable = 0;  // filled by appends only
  s->mode = kSearchNone;
  s->offset = static_cast<int32_t>(kEventDbHeaderSize);
  return 1;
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
  bool writable = true;
  FILE* f = fopen(path, "r+b");
  if (f == nullptr) {
    f = fopen(path, "rb");
    writable = f == nullptr;
  }
  if (f == nullptr) f = fopen(path, "w+b");
  if (f == nullptr) return 0;
  s->mode = kSearchNone;
  struct stat st;
  char* resolved = realpath(path, nullptr);  // edits replace the file there, not a link
  if (resolved == nullptr || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) ||
      !CheckOrWriteHeader(f, writable)) {
    free(resolved);
    fclose(f);
    return 0;
  }
  s->file = f;
  s->path = resolved;
  s->writable = writable ? 1 : 0;
  if (!SeekTo(s, kEventDbHeaderSize)) {
    EventServiceClose(s);
    return 0;
  }
  return 1;
}

int EventServiceCreateNew(EventService* s, const char* path) {
  if (s == nullptr || path == nullptr || s->file != nullptr) return 0;
  if (unlink(path) != 0 && errno != ENOENT) return 0;
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return AttachNewDatabase(s, fd);
}

int EventServiceCreateUnnamed(EventService* s, const char* name_hint) {
  if (s == nullptr || name_hint == nullptr || s->file != nullptr) return 0;
  std::string dir = DirectoryOf(name_hint);
  int fd = open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string tmpl = std::string(name_hint) + ".XXXXXX";
    fd = mkostemp(&tmpl[0], O_CLOEXEC);
    if (fd >= 0 && unlink(tmpl.c_str()) != 0) {
      close(fd);
      fd = -1;
    }
  }
  return AttachNewDatabase(s, fd);
}

FILE* EventServiceRelease(EventService* s) {
  if (s == nullptr || s->file == nullptr) return nullptr;
  if (fflush(s->file) != 0 || !SeekTo(s, kEventDbHeaderSize)) return nullptr;
  FILE* f = s->file;
  free(s->path);
  ResetHandle(s);
  return f;
}

int EventServiceAppend(EventService* s, uint32_t start, uint32_t end, uint16_t length,
                       const void* payload) {
  if (s == nullptr || s->file == nullptr) return 0;
  unsigned char h[kEventRecordHeaderSize];
  WriteRecordHeader(h, start, end, length);
  int64_t after = OffsetAfter(s, kEventRecordHeaderSize + length);
  if (after < 0) return 0;
  if (fwrite(h, 1, sizeof h, s->file) != sizeof h) return 0;
  if (length > 0 && fwrite(payload, 1, length, s->file) != length) return 0;
  s->offset = static_cast<int32_t>(after);
  return 1;
}

int EventServiceClose(EventService* s) {
  if (s == nullptr || s->file == nullptr) return 0;
  int closed = fclose(s->file);
  free(s->path);
  ResetHandle(s);
  return closed == 0 ? 1 : 0;
}

int EventServiceInsert(EventService* s, uint32_t start, uint32_t end, uint16_t length,
                       const void* payload) {
  if (s == nullptr || s->file == nullptr || !s->writable || (length > 0 && payload == nullptr))
    return 0;
  int lock = EventDbLock(s->path);
  if (lock < 0) return 0;
  int inserted = InsertLocked(s, start, end, length, payload);
  EventDbUnlock(lock);
  return inserted;
}

int Header(EventService* s, EventData* data) {
  if (s == nullptr || s->file == nullptr || data == nullptr) return 0;
  int32_t at = s->offset;
  int64_t after = OffsetAfter(s, kEventRecordHeaderSize);
  if (at < 0 || after < 0) return 0;
  unsigned char h[kEventRecordHeaderSize];
  if (fread(h, 1, sizeof h, s->file) != sizeof h) return 0;
  data->start = GetNet32(h + kEventRecordStartOffset);
  data->end = GetNet32(h + kEventRecordEndOffset);
  data->length = GetNet16(h + kEventRecordLengthOffset);
  data->record_offset = at;
  s->offset = static_cast<int32_t>(after);
  return 1;
}

int EventServiceNext(EventService* s, EventData* data) {
  if (s == nullptr || s->file == nullptr || data == nullptr) return 0;
  if (data->length == 0) return 1;
  if (s->offset < 0) return 0;
  if (OffsetAfter(s, data->length) < 0) return LosePosition(s);
  size_t got = fread(data->data, 1, data->length, s->file);
  if (got == 0) return 0;
  s->offset = static_cast<int32_t>(OffsetAfter(s, got));
  return 1;
}

int EventServiceSkip(EventService* s, EventData* data) {
  if (s == nullptr || s->file == nullptr || data == nullptr) return 0;
  if (s->offset < 0) return 0;
  return SeekTo(s, OffsetAfter(s, data->length)) ? 1 : LosePosition(s);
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
    if (!EventServiceSkip(s, data)) {  // the walk cannot go past this record
      s->mode = kSearchNone;
      return 0;
    }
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
    if (!EventServiceSkip(s, data)) {
      s->mode = kSearchNone;
      return 0;
    }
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
  if (s == nullptr || s->file == nullptr || !s->writable) return 0;
  if (record_offset < static_cast<int32_t>(kEventDbHeaderSize)) return 0;
  int lock = EventDbLock(s->path);
  if (lock < 0) return 0;
  int removed = RemoveLocked(s, record_offset);
  EventDbUnlock(lock);
  return removed;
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
    if (fwrite(buf, 1, static_cast<size_t>(chunk), f) != static_cast<size_t>(chunk)) return 0;
    done += chunk;
  }
  return fflush(f) == 0 ? 1 : 0;  // a write error may only show when the last chunk goes out
}
