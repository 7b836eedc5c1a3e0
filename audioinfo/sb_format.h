// Byte layout of audio (.sb) files. All numbers are big-endian and unsigned unless noted;
// a length-prefixed string is one length byte n followed by n bytes of text.
//
// File start, all versions:
//   0  magic 2E 73 62 FD (4)      4  format version (2)
//
// Versions 0, 1, 2 (20-byte header, audio data from 20 to the end of the file):
//   6  header word (2)   8  granularity (4)   12  bytes per minute (4)   16  bytes total (4)
//
// Version 3 (audio data from h + 8 to the end of the file):
//   6  header length h (2): the header occupies bytes 0 .. h+7
//   8  header word (2)   10  granularity (4)   14  bytes per minute (4)   18  bytes total (4)
//   22 title, author, copyright (strings), then optionally the string "LIVE"
//
// Version 4: bytes 6-7 unused; from offset 8 a sequence of chunks
//   0  identifier (4)   4  data size (4, not counting these 8 bytes)   8  data
// The stream chunk ".sb4" holds the version 4 header and then the audio data up to the end
// of the chunk. The table of contents "SbTC" is a list of 8-byte entries (identifier,
// file offset of that chunk); its last entry is ("SbTC", its own offset) and the chunk ends
// the file, so the last 8 bytes of the file point at the table.
//
// Version 4 header, relative to the start of the stream chunk's data:
//   0  unused (4)            4  header length, strings included (2)   6  header word (2)
//   8  granularity (4)       12 bytes total (4)
//   16 bytes per minute, used only when the field at 20 is 0 (4)       20 bytes per minute (4)
//   24 interleave factor (2) 26 frame size (2)      28 unused (10)       38 channels (2)
//   40 unused (5)            45 codec length (1)    46 codec identifier (4)
//   50 interleaved flag (1)  51 unused (1)          52 stream kind, 2 = live (1)
//   53 title, author, copyright (strings)
#ifndef AUDIOINFO_SB_FORMAT_H
#define AUDIOINFO_SB_FORMAT_H

#include <cstdint>

#include "byte_order.h"

namespace sbfmt {

constexpr unsigned char kMagic[4] = {0x2E, 0x73, 0x62, 0xFD};
constexpr int kVersionAt = 4;
constexpr int kStartSize = 20;  // the first read: long enough for a version 0-2 header

// Versions 0 to 2.
constexpr int kOldHeaderWordAt = 6;
constexpr int kOldGranularityAt = 8;
constexpr int kOldBpmAt = 12;
constexpr int kOldBytesTotalAt = 16;
constexpr int kOldHeaderSize = 20;
// The version-3-style header copy that stands in for a version 0-2 header.
constexpr int kOldCopySize = 28;
constexpr int kOldCopyFieldsFrom = 6;  // file bytes 6..19 go to copy bytes 8..21
constexpr int kOldCopyFieldsTo = 8;
constexpr int kOldCopyFieldsSize = 14;

// Version 3.
constexpr int kV3LengthAt = 6;
constexpr int kV3LengthExtra = 8;  // the header occupies h + 8 bytes
constexpr int kV3HeaderWordAt = 8;
constexpr int kV3GranularityAt = 10;
constexpr int kV3BpmAt = 14;
constexpr int kV3BytesTotalAt = 18;
constexpr int kV3StringsAt = 22;
constexpr char kLiveMarker[] = "LIVE";
constexpr int kLiveMarkerSize = 4;

// Version 4 chunks.
constexpr int kChunksAt = 8;
constexpr int kChunkHeaderSize = 8;
constexpr int kChunkSizeAt = 4;
constexpr uint32_t kStreamChunk = 0x2E736234;  // ".sb4"
constexpr uint32_t kTocChunk = 0x53625443;     // "SbTC"
constexpr int kTocEntrySize = 8;
constexpr int kTocMaxEntries = 102;  // a rebuilt table, end entry included

// Version 4 header.
constexpr int kV4LengthAt = 4;
constexpr int kV4HeaderWordAt = 6;
constexpr int kV4GranularityAt = 8;
constexpr int kV4BytesTotalAt = 12;
constexpr int kV4BpmFallbackAt = 16;
constexpr int kV4BpmAt = 20;
constexpr int kV4InterleaveAt = 24;
constexpr int kV4FrameSizeAt = 26;
constexpr int kV4ChannelsAt = 38;
constexpr int kV4CodecLengthAt = 45;
constexpr int kV4CodecAt = 46;
constexpr int kV4CodecFieldSize = 4;
constexpr int kV4InterleavedAt = 50;
constexpr int kV4StreamKindAt = 52;
constexpr int kV4StreamKindLive = 2;
constexpr int kV4FixedSize = 53;   // fixed fields; the strings follow
constexpr int kV4CopyPrefix = 16;  // the header copy starts with the first 16 file bytes

// Fixed parameters of versions 0 to 3.
constexpr int kOldInterleave = 12;
constexpr int kOldFrameSize = 240;
constexpr char kOldCodec[] = "lpcJ";

// Plausibility limits of a header.
constexpr unsigned kMaxInterleave = 16;
constexpr unsigned kMaxGranularity = 1024;
constexpr unsigned kMaxChannels = 4;
constexpr long kMaxBpmPerChannel = 5760000;
constexpr unsigned kMaxFrameSize = 10240;

inline uint32_t get16(const void* p) { return LoadBe16(static_cast<const unsigned char*>(p)); }

inline uint32_t get32(const void* p) { return LoadBe32(static_cast<const unsigned char*>(p)); }

}  // namespace sbfmt

#endif
