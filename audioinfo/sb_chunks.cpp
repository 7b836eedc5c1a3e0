// SB_file: chunks of the version 4 layout and the table of contents.
#include <climits>
#include <cstdio>
#include <cstring>

#include "log.h"
#include "sb_file.h"
#include "sb_format.h"
#include "sio.h"

using namespace sbfmt;

char* SB_file::get_chunk(long offset, int whence) {
  if (!stream_) return nullptr;
  int n = kChunkHeaderSize;
  char* p = stream_->read_alloc(n, offset, whence);
  if (p && n < kChunkHeaderSize) {
    stream_->read_free(p);
    p = nullptr;
  }
  return p;
}

char* SB_file::find_chunk(uint32_t id) {
  char* h = get_chunk(0, SEEK_CUR);
  if (!h) return nullptr;
  if (get32(h) == id) return h;
  stream_->read_free(h);
  if (!get_TOC()) return nullptr;
  for (int i = 0; i < toc_size_ && toc_[i].id != kTocChunk; ++i) {
    if (toc_[i].id == id) return get_chunk(toc_[i].offset, SEEK_SET);
  }
  return nullptr;
}

char* SB_file::get_sbff4_header() {
  char* chunk = find_chunk(kStreamChunk);
  if (!chunk) {
    osrt::errmsg("No valid format-4 chunk\n");
    return nullptr;
  }
  chunk_size_ = get32(chunk + kChunkSizeAt);
  data_end_ = stream_->read_tell() + chunk_size_;
  stream_->read_free(chunk);

  int n = kStartSize;
  char* h = stream_->read_alloc(n);
  if (!h || n < kStartSize) {
    stream_->read_free(h);
    return nullptr;
  }
  // The fixed fields must be there in full, whatever the length field claims.
  int length = static_cast<int>(get16(h + kV4LengthAt));
  if (length < kV4FixedSize) {
    stream_->read_free(h);
    return nullptr;
  }
  n = length;
  h = stream_->read_realloc(h, kStartSize, n);
  if (h && n < length) {
    stream_->read_free(h);
    h = nullptr;
  }
  return h;
}

void SB_file::set_toc(SB_toc_entry* entries, int count) {
  delete[] toc_;
  toc_ = entries;
  toc_size_ = count;
}

namespace {

// What the trailer of a file says about its table of contents.
enum TrailerResult {
  kNoTrailer,    // fewer than 8 bytes: no table at all
  kTableLoaded,  // the table is whole and loaded
  kNotATable,    // the trailer does not name a table, or nothing can be read where it points
  kBadTable,     // a chunk header is where the trailer points, but it is not a whole table
};

}  // namespace

int SB_file::load_toc_from_trailer() {
  char* trailer = get_chunk(-kTocEntrySize, SEEK_END);
  if (!trailer) return kNoTrailer;
  uint32_t trailer_id = get32(trailer);
  long at = get32(trailer + kChunkSizeAt);
  stream_->read_free(trailer);
  if (trailer_id != kTocChunk) return kNotATable;

  char* h = get_chunk(at, SEEK_SET);
  if (!h) return kNotATable;
  uint32_t id = get32(h);
  long size = get32(h + kChunkSizeAt);
  stream_->read_free(h);
  if (id != kTocChunk || size != stream_->file_size() - at - kChunkHeaderSize || size > INT_MAX)
    return kBadTable;

  int n = static_cast<int>(size);
  char* data = stream_->read_alloc(n);
  if (!data || n < size) {
    stream_->read_free(data);
    return kBadTable;
  }
  int count = n / kTocEntrySize;
  SB_toc_entry* entries = new SB_toc_entry[count > 0 ? count : 1];
  for (int i = 0; i < count; ++i) {
    const char* entry = data + static_cast<size_t>(i) * kTocEntrySize;
    entries[i].id = get32(entry);
    entries[i].offset = get32(entry + 4);
  }
  stream_->read_free(data);
  set_toc(entries, count);
  return kTableLoaded;
}

const SB_toc_entry* SB_file::get_TOC() {
  if (toc_ || !stream_) return toc_;
  switch (load_toc_from_trailer()) {
    case kNoTrailer:
      return nullptr;
    case kTableLoaded:
      return toc_;
    case kBadTable:
      osrt::errmsg("Bad TOC chunk, reconstructing it...\n");
      break;
    default:
      break;
  }
  return reconstruct_TOC();
}

const SB_toc_entry* SB_file::reconstruct_TOC() {
  if (!stream_) return nullptr;
  SB_toc_entry* entries = new SB_toc_entry[kTocMaxEntries];
  int count = 0;
  long at = kChunksAt;
  while (count < kTocMaxEntries - 1) {
    char* h = get_chunk(at, SEEK_SET);
    if (!h) break;
    uint32_t id = get32(h);
    long size = get32(h + kChunkSizeAt);
    stream_->read_free(h);
    if (id == kTocChunk) break;
    entries[count].id = id;
    entries[count].offset = static_cast<uint32_t>(at);
    ++count;
    at += kChunkHeaderSize + size;
  }
  entries[count].id = kTocChunk;
  entries[count].offset = static_cast<uint32_t>(at);
  set_toc(entries, count + 1);
  return toc_;
}
