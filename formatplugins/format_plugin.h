/*
 * The interface between a streaming server and a format plug-in (lxevents.so, lximap.so).
 *
 * These declarations are fixed: every plug-in and every host is built against them, so that
 * any host can load any plug-in. C linkage, natural alignment.
 *
 * Calling order a host follows: LXFile_Open; LXFile_NumMediaHeaders; LXFile_ReadMediaProperties
 * with stream 0; optionally LXFile_ReadContent; then LXFile_ReadPacket and LXFile_ReadFree in
 * turn until LXFile_ReadPacket returns null; LXFile_Close. A returned packet stays valid until
 * the next LXFile_ReadPacket or LXFile_Close: the host copies what it keeps. A plug-in reads
 * one file at a time and must not be called from two threads at once.
 */
#ifndef FORMATPLUGINS_FORMAT_PLUGIN_H
#define FORMATPLUGINS_FORMAT_PLUGIN_H

#include <stdint.h>
#include <stdio.h>

#if defined(__GNUC__)
#define LX_EXPORT __attribute__((visibility("default")))
#else
#define LX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Value of MediaProperties.object_id: the characters 'MDPR' read as a big-endian number. */
#define LX_MDPR_OBJECT_ID 0x4D445052u

typedef struct MediaProperties {
  uint32_t object_id; /* the value 0x4D445052 ('MDPR'), host order */
  uint32_t size;
  uint16_t object_version;
  uint16_t stream_number;
  uint32_t max_bit_rate, avg_bit_rate, max_packet_size, avg_packet_size;
  uint32_t start_time, preroll, duration;
  uint8_t stream_name_length;
  const char* stream_name;
  uint8_t mime_type_length;
  const char* mime_type;
  uint32_t type_specific_length;
  const unsigned char* type_specific_data;
} MediaProperties;

typedef struct PacketDescription {
  uint32_t timestamp; /* milliseconds */
  uint16_t reserved;  /* 0 */
  uint16_t sequence;
  uint16_t flags; /* 10 event packets, 2 image-map packets */
} PacketDescription;

typedef struct TextFileInfo TextFileInfo; /* opaque to the host */

/* Opens a file for streaming. Returns a handle, or null when the file cannot be opened or
 * parsed. The handle belongs to the plug-in until LXFile_Close. */
LX_EXPORT TextFileInfo* LXFile_Open(const char* path);
/* Closes the handle (null allowed) and frees the plug-in's packet buffer. */
LX_EXPORT void LXFile_Close(TextFileInfo* file);
/* Always null: the plug-ins offer no content record. */
LX_EXPORT void* LXFile_ReadContent(TextFileInfo* file);
/* 1 when the handle has its media-properties record, else 0. */
LX_EXPORT int LXFile_NumMediaHeaders(TextFileInfo* file);
/* The record of stream 0 (owned by the handle) and its size field through *size; null for a
 * null handle or another stream index. */
LX_EXPORT MediaProperties* LXFile_ReadMediaProperties(TextFileInfo* file, int stream,
                                                      uint32_t* size);
/* The next packet and its description and length, or null at the end or on an error. The
 * bytes live in the plug-in's buffer until the next call or LXFile_Close. */
LX_EXPORT unsigned char* LXFile_ReadPacket(TextFileInfo* file, PacketDescription* desc,
                                           uint32_t* length);
/* Does nothing: the packet stays in the plug-in's buffer. */
LX_EXPORT void LXFile_ReadFree(TextFileInfo* file);

/* Function types, for hosts that look the family up with dlsym. */
typedef TextFileInfo* (*LXFile_Open_fn)(const char*);
typedef void (*LXFile_Close_fn)(TextFileInfo*);
typedef void* (*LXFile_ReadContent_fn)(TextFileInfo*);
typedef int (*LXFile_NumMediaHeaders_fn)(TextFileInfo*);
typedef MediaProperties* (*LXFile_ReadMediaProperties_fn)(TextFileInfo*, int, uint32_t*);
typedef unsigned char* (*LXFile_ReadPacket_fn)(TextFileInfo*, PacketDescription*, uint32_t*);
typedef void (*LXFile_ReadFree_fn)(TextFileInfo*);

/* ---- Event database, exported by lxevents.so only (contracts in event_db.h) ---- */

typedef struct EventService EventService; /* opaque handle */

typedef struct EventData {
  uint32_t start, end; /* tenths of a second, host order */
  uint16_t length;     /* payload length */
  int32_t record_offset;
  void* data; /* caller's buffer, at least length bytes */
} EventData;

LX_EXPORT EventService* EventServiceCreate(void);
LX_EXPORT void EventServiceDestroy(EventService*);
LX_EXPORT int EventServiceOpen(EventService*, const char* path);
LX_EXPORT int EventServiceClose(EventService*);
LX_EXPORT int EventServiceInsert(EventService*, uint32_t start, uint32_t end, uint16_t length,
                                 const void* payload);
LX_EXPORT int Header(EventService*, EventData*);
LX_EXPORT int EventServiceNext(EventService*, EventData*);
LX_EXPORT int EventServiceSkip(EventService*, EventData*);
LX_EXPORT int EventServiceCheck(EventService*, EventData*);
LX_EXPORT int EventServiceCheckAtTime(EventService*, uint32_t time, EventData*);
LX_EXPORT int EventServiceSeek(EventService*, uint32_t time);
LX_EXPORT int EventServiceSeekExcluding(EventService*, uint32_t time, uint32_t excluded);
LX_EXPORT int EventServiceRemove(EventService*, int32_t record_offset);
LX_EXPORT long GetFileLength(FILE*);
LX_EXPORT int FileMove(FILE*, long destination, long source, long count);

#ifdef __cplusplus
}
#endif

#endif
