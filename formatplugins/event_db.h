// Event database: a file of timed event records sorted by start time.
//
// File layout (numbers big-endian):
//   offset 0  size 5  magic 2E 73 62 65 FD (".sbe", 0xFD)
//   offset 5  size 2  format version; written as 2, version 3 and higher refused
//   offset 7  ...     records back to back up to the end of the file
// Record layout:
//   offset 0  size 4  start time (tenths of a second)
//   offset 4  size 4  end time (0xFFFFFFFF: no end)
//   offset 8  size 2  payload length n
//   offset 10 size n  payload, opaque here
// Records are in ascending start order; equal starts keep their insertion order.
//
// The exported EventService functions are declared in format_plugin.h; their contracts:
//   EventServiceCreate   new handle without a file (offset 7, mode 0); null without memory.
//                        EventServiceDestroy closes and frees it.
//   EventServiceOpen     opens (read-write, else read-only) or creates the database; 1 on
//                        success, 0 when the handle has a file already, nothing can be opened,
//                        the path is not a regular file, the file cannot be read, an empty
//                        file cannot be given its header, or the header is bad (the file is
//                        then closed again).
//   EventServiceClose    closes the file and ends a seek; 0 when there was none or the close
//                        failed.
//   EventServiceInsert   inserts a record after every record with a start <= its start; the
//                        position is left at the new record's header. 0 when the database was
//                        opened read-only, the grown file would hold offsets past INT32_MAX,
//                        the records cannot be walked, or any read or write fails; the file
//                        is then as it was.
//   EventServiceRemove   deletes the record whose header is at the offset; 0 when no complete
//                        record is there (offsets inside the file header are refused), the
//                        database was opened read-only, or any read or write fails; the file
//                        is then as it was.
//                        Insert and remove write the changed database beside the file and
//                        rename it over the file, so that the name holds either the old or
//                        the new database at every instant (also when the process is killed
//                        midway). The handle then reads the new file; other handles open on
//                        the same database keep reading the old one until their next edit.
//                        The directory of the database must be writable.
//                        Edits of one database, in any process, take turns: each holds an
//                        exclusive flock on "<path>.lock" (created beside the database, and
//                        left there) while it copies the file that is at the path at that
//                        moment, so an edit never drops a record another handle has
//                        inserted. Insert returns 0 too when the lock cannot be taken.
//                        Remove returns 0 also when another handle has replaced the
//                        database since this handle last read it (the offset may name
//                        another record there); the handle then reads the current database.
//   Header               reads the next record header at the current position into *data
//                        (start, end, length, record_offset); 0 at the end of the file, or
//                        when the position after the header would be past INT32_MAX.
//   EventServiceNext     reads the payload of the header just read into data->data (at most
//                        length bytes); 0 when a non-empty payload has no byte left.
//   EventServiceSkip     skips the payload of the header just read; 0 when the position after
//                        it would be past INT32_MAX. Walks (insert, the checks) stop there.
//   EventServiceCheck    reads the next header, first skipping what an armed seek leaves out.
//   EventServiceCheckAtTime reads the next header when that event is due at the time, else
//                        leaves it unread and returns 0.
//   EventServiceSeek / EventServiceSeekExcluding arm a seek and rewind to the first record.
//   GetFileLength        the size of the stream's file (flush buffered writes first), -1 on error.
//   FileMove             moves count bytes from source to destination inside the file through
//                        a 1024-byte buffer, overlap allowed; 0 when a read, write or seek
//                        fails or a position or range is negative or past the largest file
//                        offset. A failure midway leaves the range partly moved: the move is
//                        done in place (the database edits above do not use it).
// After Header, EventServiceCheck or a successful EventServiceCheckAtTime the caller must call
// EventServiceNext or EventServiceSkip before reading the next header.
#ifndef FORMATPLUGINS_EVENT_DB_H
#define FORMATPLUGINS_EVENT_DB_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "format_plugin.h"

constexpr unsigned char kEventDbMagic[5] = {0x2E, 0x73, 0x62, 0x65, 0xFD};
constexpr size_t kEventDbMagicSize = 5;
constexpr size_t kEventDbVersionOffset = 5;
constexpr size_t kEventDbHeaderSize = 7;
constexpr uint16_t kEventDbVersion = 2;
constexpr uint16_t kEventDbFirstRefusedVersion = 3;
constexpr size_t kEventRecordHeaderSize = 10;
constexpr size_t kEventRecordStartOffset = 0;
constexpr size_t kEventRecordEndOffset = 4;
constexpr size_t kEventRecordLengthOffset = 8;
constexpr uint32_t kEventNoEnd = 0xFFFFFFFFu;

enum EventSearchMode { kSearchNone = 0, kSearchSeek = 1, kSearchSeekExcluding = 2 };

struct EventService {
  FILE* file;              // the open database, or null
  char* path;              // resolved path of a database opened by name (owned), or null
  int writable;            // 1 when inserts and removals may change the file
  int32_t offset;          // position of the next record header to read
  int mode;                // EventSearchMode
  uint32_t excluded_time;  // second time of a seek excluding
  uint32_t seek_time;      // time of an armed seek
};

// Not exported: used by the event compiler.
//
// Creates a new, empty database at path for a handle without a file: whatever is at path
// (a file or a link) is removed first, then the file is created exclusively (never through
// a link), mode 0600, and its header written. Returns 1 with the handle positioned after the
// header, 0 on failure (handle left without a file).
int EventServiceCreateNew(EventService* service, const char* path);

// Not exported: used by the event plug-in for its temporary database.
//
// Creates a new, empty database that has no name, in the directory of name_hint (a path
// whose last part is only a hint: the file is made with O_TMPFILE there, or, where the file
// system lacks it, created exclusively under a unique name derived from the hint and
// unlinked at once). Nothing in the directory can reach or replace it, and it vanishes with
// its last descriptor. Returns 1 with the handle positioned after the header, 0 on failure
// (handle left without a file, nothing left in the directory).
int EventServiceCreateUnnamed(EventService* service, const char* name_hint);

// Not exported: hands the handle's stream to the caller, flushed and positioned at the
// first record; the handle is left without a file, the caller closes the stream. Null when
// the handle has no file or the flush or the seek fails (the handle then keeps its file).
FILE* EventServiceRelease(EventService* service);

// Not exported: writes one record at the current position, which must be the end of the
// file (right after EventServiceCreateNew or a previous append). The caller appends in
// start order. Returns 1, or 0 when the handle has no file or the write fails.
int EventServiceAppend(EventService* service, uint32_t start, uint32_t end, uint16_t length,
                       const void* payload);

#endif
