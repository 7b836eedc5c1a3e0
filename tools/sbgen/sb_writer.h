// Writer of audio files in every header version, from parameters.
//
// File start (all versions): magic 2E 73 62 FD, then the version (2 bytes, big-endian).
//
// Versions 0 to 2: a 20-byte header
//   6 header word (2) | 8 granularity (4) | 12 bytes per minute (4) | 16 bytes total (4)
// followed by the audio data.
//
// Version 3:
//   6 header length h (2; the header occupies bytes 0 .. h+7) | 8 header word (2)
//   10 granularity (4) | 14 bytes per minute (4) | 18 bytes total (4)
//   22 title, author, copyright: length-prefixed strings | optional string "LIVE"
// followed by the audio data at h + 8.
//
// Version 4: bytes 6-7 unused, then chunks from offset 8, each
//   identifier (4) | data size (4) | data
// The stream chunk ".sb4" holds the version 4 header (below) and the audio data; the table of
// contents "SbTC" holds (identifier, offset) pairs and ends with its own entry, so it is the
// last 8 bytes of the file. Version 4 header, relative to the chunk data:
//   0 unused (4) | 4 header length (2) | 6 header word (2) | 8 granularity (4)
//   12 bytes total (4) | 16 bytes per minute, fallback (4) | 20 bytes per minute (4)
//   24 interleave (2) | 26 frame size (2) | 28 unused (10) | 38 channels (2) | 40 unused (5)
//   45 codec length (1) | 46 codec (4) | 50 interleaved (1) | 51 unused (1)
//   52 stream kind, 2 = live (1) | 53 title, author, copyright
//
// All numbers are big-endian. The writer is deliberately permissive: it writes what it is
// told, so tests can make damaged and implausible files as easily as good ones.
#ifndef TOOLS_SBGEN_SB_WRITER_H
#define TOOLS_SBGEN_SB_WRITER_H

#include <cstdint>
#include <string>

// What to do with the table of contents of a version 4 file.
enum class SbToc {
  kGood,       // a correct table at the end of the file
  kNone,       // no table at all
  kBadSize,    // the table's chunk header carries a wrong data size
  kBadId,      // the table's chunk header carries another identifier
  kBadOffset,  // the trailer points past the end of the file
};

struct SbParams {
  int version = 4;
  uint16_t header_word = 0;
  uint32_t granularity = 20;
  uint32_t bytes_per_minute = 60000;
  // Version 4 only: the fallback field at offset 16; -1 means "same as bytes_per_minute".
  int64_t bytes_per_minute_fallback = -1;
  // The header's bytes-total field; -1 means "the size of the audio data".
  int64_t bytes_total = -1;
  // Version 4 only; older versions have 12, 240 and 1 built in.
  uint16_t interleave = 12;
  uint16_t frame_size = 240;
  uint16_t channels = 1;
  std::string codec = "lpcJ";  // at most 4 bytes are written
  int codec_length = -1;       // the length byte; -1 means the codec's length
  bool interleaved = false;    // version 4: the data is stored interleaved
  bool live = false;           // version 3: "LIVE" marker; version 4: stream kind 2
  std::string title, author, copyright;
  // Versions 3 and 4: the header-length field; -1 means the true length.
  int header_length = -1;
  // Size of the audio data; byte i of the data is i & 0xff unless data is given.
  uint32_t data_size = 2400;
  std::string data;  // when not empty, used as the audio data instead of the ramp
  // Version 4: the chunks in file order, comma-separated four-character identifiers;
  // ".sb4" is the stream chunk, any other identifier a filler chunk of filler_size bytes.
  std::string chunks = ".sb4";
  uint32_t filler_size = 16;
  SbToc toc = SbToc::kGood;
};

// The complete file for params.
std::string sb_build(const SbParams& params);

// Writes sb_build(params) to path; 0 on success, -1 with errno on failure.
int sb_write_file(const SbParams& params, const std::string& path);

#endif
