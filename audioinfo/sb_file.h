// Reader of audio (.sb) files; the byte layout is in sb_format.h.
//
// SB_file recognises a file, parses the header of any of its four generations into one set of
// stream parameters, validates them, locates chunks of the chunked layout (version 4) through
// the table of contents (rebuilt by walking the chunks when it is damaged), and hands out the
// audio data frame by frame, optionally reordering interleaved blocks. All reading goes
// through a region stream (SIO) and its zero-copy allocations.
//
// Errors: error() is 0, an errno value (the file could not be opened), or kInvalidFile for a
// file that is not a readable audio file. After a failed parse the stream is gone and only
// error() is meaningful; every other operation then returns null, 0 or -1.
#ifndef AUDIOINFO_SB_FILE_H
#define AUDIOINFO_SB_FILE_H

#include <cstdint>

class SIO;

// A time position for read_seek.
struct Timeval {
  long tv_sec;
  long tv_usec;
};

// One entry of the table of contents: a chunk identifier and the file offset of its header.
struct SB_toc_entry {
  uint32_t id;
  uint32_t offset;
};

class SB_file {
 public:
  static constexpr int kInvalidFile = 100;

  // Opens path through a new FSIO(path, oflag, mode) and parses the header. If the open
  // fails, error() is the stream's error number and the stream is deleted.
  SB_file(const char* path, int oflag, unsigned long mode);
  // Takes over stream (deleted by this object in the end, also after a failed parse) and
  // parses the header.
  explicit SB_file(SIO* stream);
  // term(), then frees the path copy.
  ~SB_file();

  // Header parse: 0 on success; 1 with error() = kInvalidFile and the stream deleted.
  int init();
  // Frees the header copy, table of contents, block buffer and codec identifier and deletes
  // the stream. Safe to call more than once.
  void term();

  int error() const { return error_; }

  // The header copy (owned by this object) and its length; null when there is none. For
  // versions 0-2 a 28-byte version-3-style header with three empty strings at 22; version 3
  // the file's header; version 4 the first 16 file bytes followed by the version 4 header,
  // strings at 69.
  const char* read_header(int& length) const;

  // The next frame, n its length; null when there is none (end of data, a live file waiting
  // for more, or an error). The pointer stays valid until the next read_block or read_seek;
  // give it back with read_free. Frames never include bytes past the end of the audio data.
  char* read_block(int& n);

  // The stream's own allocation calls. A pointer into the block buffer (a reordered frame) is
  // not the stream's: read_free and read_undo ignore it, read_realloc returns null for it.
  char* read_alloc(int& n);
  void read_free(const void* p);
  void read_undo(const void* p, int n);
  char* read_realloc(const void* p, int old_n, int& new_n);
  // The file is read-only: null and 0.
  char* write_alloc(int& n);
  int write_free(const void* p);

  // Positions the audio data; offsets count from the data start. Whence 0: offset (at most
  // file size - data start); 2: offset + file size - data start; other whence: -1. The target
  // is never before the data start and is rounded down to a whole block (interleaved version
  // 4) or granule. The next read_block starts a new block. Returns the stream's seek result
  // (the absolute file offset, or 0 on failure); -1 after a failed parse.
  long read_seek(long offset, int whence);
  // The same with a time: seconds x bytes per second + microseconds x bytes per microsecond.
  long read_seek(Timeval time, int whence);
  // Play length of bytes in whole seconds: bytes x 60 / bytes per minute; 0 when the rate
  // is 0.
  long duration(long bytes) const;

  // The 8-byte chunk header at (offset, whence), pinned in the stream (give it back with
  // read_free); the stream then stands at the chunk's data. Null when fewer than 8 bytes
  // are there.
  char* get_chunk(long offset, int whence);
  // The header of the chunk at the current position if it has identifier id, else of the
  // first chunk with that identifier in the table of contents; null if none. Pinned as above.
  char* find_chunk(uint32_t id);
  // The table of contents (owned by this object; toc_size() entries, the last one normally
  // "SbTC"), read from the file or rebuilt when damaged; null only when the file is too
  // short to hold a trailer. Logs "Bad TOC chunk, reconstructing it..." when the trailer
  // points at a chunk header that is not a whole table.
  const SB_toc_entry* get_TOC();
  // A table rebuilt by walking the chunks from offset 8 (replaces any loaded one). At most
  // 102 entries: chunks beyond the 101st are not listed; the end entry ("SbTC", offset where
  // the walk stopped) is always there.
  const SB_toc_entry* reconstruct_TOC();
  int toc_size() const { return toc_size_; }
  // The version 4 header (header length bytes), pinned in the stream; give it back with
  // read_free. Null (after logging "No valid format-4 chunk" when there is no stream chunk)
  // when there is none or it is short. Sets the data end to the end of the stream chunk.
  char* get_sbff4_header();

  // Whether read_block delivers interleaved (true) or playing-order frames. The header parse
  // sets it to the file's own order; a caller may ask for the other order before reading.
  void set_requested_interleaved(bool interleaved);

  // Stream parameters.
  int version() const { return version_; }
  uint32_t header_word() const { return header_word_; }
  const char* codec() const { return codec_; }
  int codec_length() const { return codec_length_; }
  long bytes_per_minute() const { return bytes_per_minute_; }
  float bytes_per_second() const { return bytes_per_second_; }
  float bytes_per_tenth() const { return bytes_per_tenth_; }
  float bytes_per_microsecond() const { return bytes_per_microsecond_; }
  uint32_t bytes_total() const { return bytes_total_; }
  uint32_t granularity() const { return granularity_; }
  uint32_t frame_size() const { return frame_size_; }
  uint32_t channels() const { return channels_; }
  uint32_t interleave() const { return interleave_; }
  bool interleaved() const { return interleaved_; }
  bool live() const { return live_; }
  int block_size() const { return block_size_; }
  long data_start() const { return data_start_; }
  // File offset where the audio data ends: the end of the stream chunk (version 4) or the
  // file size (asked of the stream when first needed, so that inspecting a header costs no
  // extra system call).
  long data_end();
  long chunk_size() const { return chunk_size_; }
  const char* path() const { return path_; }

 private:
  SB_file(const SB_file&) = delete;
  SB_file& operator=(const SB_file&) = delete;

  void init_members();
  int invalid();
  bool parse_v4(char* start);
  bool parse_v3(char*& start, int& start_size);
  void parse_old(const char* start);
  bool validate();
  void finish_parse();
  bool set_codec(const char* text, int length);
  bool set_header_copy(const char* prefix, int prefix_size, const char* rest, int rest_size);
  int load_toc_from_trailer();
  void set_toc(SB_toc_entry* entries, int count);
  char* read_span(int want, int& n);
  char* read_reordered(int& n);
  bool load_block();
  bool in_block_buffer(const void* p) const;

  static constexpr long kDataEndIsFileSize = -1;

  SIO* stream_;
  int error_;
  char* path_;
  int oflag_;
  unsigned long mode_;

  int version_;
  uint32_t header_word_;
  char* codec_;
  int codec_length_;
  long bytes_per_minute_;
  float bytes_per_second_;
  float bytes_per_tenth_;
  float bytes_per_microsecond_;
  uint32_t bytes_total_;
  uint32_t granularity_;
  uint32_t frame_size_;
  uint32_t channels_;
  uint32_t interleave_;
  bool interleaved_;            // the file's order
  bool requested_interleaved_;  // the order read_block delivers
  int block_size_;

  // Block state of reordered delivery.
  uint32_t next_frame_;  // index of the next frame within the block; interleave_ = none
  int handed_out_;       // bytes of the block already handed out
  int block_length_;     // bytes in the block (short at the end of the data)
  char* block_;          // block_size_ bytes, allocated on first use

  char* header_;
  int header_length_;
  bool live_;
  long data_start_;
  long chunk_size_;
  long data_end_;  // kDataEndIsFileSize until first needed for versions 0-3

  SB_toc_entry* toc_;
  int toc_size_;
};

#endif
