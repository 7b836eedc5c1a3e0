// SB_file construction, header parse and validation, and the stream pass-through calls.
#include "sb_file.h"

#include <cstring>

#include "log.h"
#include "proc.h"
#include "sb_format.h"
#include "sio.h"

using namespace sbfmt;

SB_file::SB_file(const char* path, int oflag, unsigned long mode) {
  // init_members must run before anything else, including the early return below: the destructor
  // deletes path_ and, through term, every buffer and the stream, so each of them has to start out
  // null.
  init_members();
  path_ = osrt::new_string(path);
  oflag_ = oflag;
  mode_ = mode;
  stream_ = new FSIO(path, oflag, mode);
  // An open failure keeps the stream's own error number rather than kInvalidFile; the tests see
  // ENOENT for a missing file. The stream is deleted and init is skipped, so every later call
  // finds no stream.
  if (stream_->error() != 0) {
    error_ = stream_->error();
    delete stream_;
    stream_ = nullptr;
    return;
  }
  init();
}

// The stream is taken over before init, so a failed parse deletes it through invalid and term just
// as for a file opened by path.
SB_file::SB_file(SIO* stream) {
  init_members();
  stream_ = stream;
  init();
}

SB_file::~SB_file() {
  // path_ is freed here and not in term, so path() stays readable after a failed parse has already
  // run term.
  term();
  delete[] path_;
}

void SB_file::init_members() {
  stream_ = nullptr;
  error_ = 0;
  path_ = nullptr;
  oflag_ = 0;
  mode_ = 0;
  // version_ stays -1 until init reads the version field; channels_ starts at 1 because older
  // versions never set it.
  version_ = -1;
  header_word_ = 0;
  codec_ = nullptr;
  codec_length_ = 0;
  bytes_per_minute_ = 0;
  bytes_per_second_ = bytes_per_tenth_ = bytes_per_microsecond_ = 0.0f;
  bytes_total_ = granularity_ = frame_size_ = 0;
  channels_ = 1;
  interleave_ = 0;
  interleaved_ = requested_interleaved_ = false;
  block_size_ = 0;
  next_frame_ = 0;
  handed_out_ = block_length_ = 0;
  block_ = nullptr;
  header_ = nullptr;
  header_length_ = 0;
  live_ = false;
  data_start_ = chunk_size_ = data_end_ = 0;
  toc_ = nullptr;
  toc_size_ = 0;
}

void SB_file::term() {
  // Each pointer is nulled after it is freed, so the second call that follows invalid (from the
  // destructor) frees nothing twice.
  delete[] header_;
  header_ = nullptr;
  header_length_ = 0;
  delete[] toc_;
  toc_ = nullptr;
  toc_size_ = 0;
  delete[] block_;
  block_ = nullptr;
  delete[] codec_;
  codec_ = nullptr;
  delete stream_;
  stream_ = nullptr;
}

int SB_file::invalid() {
  term();
  error_ = kInvalidFile;
  // Always returns 1, so init can return it directly as its failure value.
  return 1;
}

int SB_file::init() {
  if (!stream_) return invalid();
  live_ = false;
  channels_ = 1;
  int n = kStartSize;
  char* start = stream_->read_alloc(n);
  // A file shorter than kStartSize (an empty one too) or one whose first bytes differ from kMagic
  // is refused without any log line.
  if (!start || n < kStartSize || std::memcmp(start, kMagic, sizeof kMagic) != 0) {
    stream_->read_free(start);
    return invalid();
  }
  version_ = static_cast<int>(get16(start + kVersionAt));
  bool ok;
  if (version_ == 4) {
    ok = parse_v4(start);  // gives the start allocation back itself
    // Cleared so that the read_free at the end has nothing of version 4 to give back.
    start = nullptr;
  } else if (version_ == 3) {
    // parse_v3 may grow the allocation; start and n follow it, so the final read_free releases the
    // grown block.
    ok = parse_v3(start, n);
  } else if (version_ >= 0 && version_ <= 2) {
    parse_old(start);
    ok = true;
  } else {
    // Any other version, such as 5, is refused without logging.
    ok = false;
  }
  // A missing header copy or codec fails too; validate comes last so its log line appears only for
  // a header that parsed.
  ok = ok && header_ && codec_ && validate();
  // Derived values are computed only from fields that passed validation.
  if (ok) finish_parse();
  stream_->read_free(start);
  return ok ? 0 : invalid();
}

// Keeps the first 16 file bytes for the header copy and gives the start allocation back down
// to offset 8, where the chunks begin; then reads the header of the stream chunk.
bool SB_file::parse_v4(char* start) {
  char prefix[kV4CopyPrefix];
  std::memcpy(prefix, start, sizeof prefix);
  int keep = kChunksAt;
  // Shrinking the allocation to kChunksAt leaves the stream at offset 8, where find_chunk reads
  // the first chunk header at SEEK_CUR; without this the stream chunk would be looked for at the
  // wrong place.
  stream_->read_realloc(start, kStartSize, keep);
  stream_->read_free(start);

  char* h = get_sbff4_header();
  if (!h) return false;
  int length = static_cast<int>(get16(h + kV4LengthAt));
  header_word_ = get16(h + kV4HeaderWordAt);
  granularity_ = get32(h + kV4GranularityAt);
  bytes_total_ = get32(h + kV4BytesTotalAt);
  uint32_t bpm = get32(h + kV4BpmAt);
  // When both rate fields are 0 the rate stays 0, which validate accepts.
  if (bpm == 0) bpm = get32(h + kV4BpmFallbackAt);
  // The cast makes a field above INT32_MAX negative, so validate refuses it; 0x80000000 becomes
  // -2147483648.
  bytes_per_minute_ = static_cast<int32_t>(bpm);
  interleave_ = get16(h + kV4InterleaveAt);
  frame_size_ = get16(h + kV4FrameSizeAt);
  channels_ = get16(h + kV4ChannelsAt);
  interleaved_ = h[kV4InterleavedAt] != 0;
  live_ = static_cast<unsigned char>(h[kV4StreamKindAt]) == kV4StreamKindLive;
  // The codec field is 4 bytes wide; a longer length byte cannot take more than that.
  int codec_length = static_cast<unsigned char>(h[kV4CodecLengthAt]);
  if (codec_length > kV4CodecFieldSize) codec_length = kV4CodecFieldSize;
  bool ok =
      set_codec(h + kV4CodecAt, codec_length) && set_header_copy(prefix, sizeof prefix, h, length);
  // get_sbff4_header read the whole header, so the data starts right after it: stream chunk at 8,
  // its header at 16, 53 fixed bytes and 9 of strings give 78.
  data_start_ = stream_->read_tell();
  stream_->read_free(h);
  return ok;
}

namespace {

// Walks the title, author and copyright from strings_at and reports whether the optional
// string after them is the live marker. Nothing outside header[0, length) is read.
bool has_live_marker(const char* header, int length, int strings_at) {
  // Each string is a length byte followed by that many bytes; with "T", "Au", "Cop" from 22, pos
  // goes 22, 24, 27, 31.
  int pos = strings_at;
  for (int i = 0; i < 3; ++i) {
    // Checking before reading header[pos] keeps each length byte inside the header; a pos past the
    // end after the loop is caught by the next check.
    if (pos >= length) return false;
    pos += 1 + static_cast<unsigned char>(header[pos]);
  }
  if (pos + 1 + kLiveMarkerSize > length) return false;
  return static_cast<unsigned char>(header[pos]) == kLiveMarkerSize &&
         std::memcmp(header + pos + 1, kLiveMarker, kLiveMarkerSize) == 0;
}

}  // namespace

// Grows the start allocation to the whole header; start and start_size follow it.
bool SB_file::parse_v3(char*& start, int& start_size) {
  // The length field does not count the whole header; kV3LengthExtra is added to get the byte
  // count to read.
  int length = static_cast<int>(get16(start + kV3LengthAt)) + kV3LengthExtra;
  header_word_ = get16(start + kV3HeaderWordAt);
  granularity_ = get32(start + kV3GranularityAt);
  bytes_per_minute_ = static_cast<int32_t>(get32(start + kV3BpmAt));
  interleave_ = kOldInterleave;
  frame_size_ = kOldFrameSize;
  int got = length;
  // got may come back smaller than length when the file ends inside the header.
  start = stream_->read_realloc(start, start_size, got);
  start_size = start ? got : 0;
  // A file that ends inside the header keeps the part that is there, as long as the fixed
  // fields are complete.
  if (!start || got < kV3StringsAt) return false;
  header_length_ = got;
  bytes_total_ = get32(start + kV3BytesTotalAt);
  // The marker is looked for only in the bytes that arrived.
  live_ = has_live_marker(start, got, kV3StringsAt);
  // The file size is asked for only when data_end() is first called.
  data_end_ = kDataEndIsFileSize;
  data_start_ = stream_->read_tell();
  return set_codec(kOldCodec, sizeof kOldCodec - 1) && set_header_copy(start, got, nullptr, 0);
}

void SB_file::parse_old(const char* start) {
  // Old versions fix interleave and frame size whatever the file says; the tests expect 12 and
  // 240.
  header_word_ = get16(start + kOldHeaderWordAt);
  granularity_ = get32(start + kOldGranularityAt);
  bytes_per_minute_ = static_cast<int32_t>(get32(start + kOldBpmAt));
  bytes_total_ = get32(start + kOldBytesTotalAt);
  interleave_ = kOldInterleave;
  frame_size_ = kOldFrameSize;
  // A version 3 header of length field 20 with three empty strings.
  char copy[kOldCopySize] = {};
  std::memcpy(copy, kMagic, sizeof kMagic);
  copy[kVersionAt + 1] = 3;
  copy[kV3LengthAt + 1] = kOldCopySize - kV3LengthExtra;
  // Carries the old header's fields into the version 3 layout of the copy.
  std::memcpy(copy + kOldCopyFieldsTo, start + kOldCopyFieldsFrom, kOldCopyFieldsSize);
  set_codec(kOldCodec, sizeof kOldCodec - 1);
  set_header_copy(copy, sizeof copy, nullptr, 0);
  data_end_ = kDataEndIsFileSize;
  data_start_ = stream_->read_tell();
}

bool SB_file::set_codec(const char* text, int length) {
  delete[] codec_;
  codec_ = osrt::new_string(text, length);
  // codec_length_ is 0 whenever no copy was made, so codec() and codec_length() agree.
  codec_length_ = codec_ ? length : 0;
  return codec_ != nullptr;
}

bool SB_file::set_header_copy(const char* prefix, int prefix_size, const char* rest,
                              int rest_size) {
  delete[] header_;
  // The copy is the prefix followed by rest; version 3 and older pass no rest.
  header_length_ = prefix_size + rest_size;
  header_ = new char[header_length_];
  std::memcpy(header_, prefix, prefix_size);
  if (rest_size > 0) std::memcpy(header_ + prefix_size, rest, rest_size);
  return true;
}

bool SB_file::validate() {
  // The rate cap grows with the channel count: 4 channels at 4 × 5760000 pass, 2 channels at
  // 11520001 fail.
  if (interleave_ <= kMaxInterleave && granularity_ <= kMaxGranularity &&
      channels_ <= kMaxChannels && bytes_per_minute_ >= 0 &&
      bytes_per_minute_ <= kMaxBpmPerChannel * static_cast<long>(channels_) &&
      frame_size_ <= kMaxFrameSize)
    return true;
  osrt::errmsg("Bad header: ileave: %d gran: %d, channels: %d, frame: %d, bpm: %d\n",
               static_cast<int>(interleave_), static_cast<int>(granularity_),
               static_cast<int>(channels_), static_cast<int>(frame_size_),
               static_cast<int>(bytes_per_minute_));
  return false;
}

void SB_file::finish_parse() {
  // For example 16 × 10240 = 163840 bytes per block.
  block_size_ = static_cast<int>(interleave_ * frame_size_);
  requested_interleaved_ = interleaved_;
  // next_frame_ equal to interleave_ means no block is loaded, so the first reordered read loads
  // one.
  next_frame_ = interleave_;
  handed_out_ = block_length_ = 0;
  // 60000 bytes per minute gives 1000 per second, 100 per tenth and 0.001 per microsecond.
  bytes_per_second_ = bytes_per_minute_ / 60.0f;
  bytes_per_tenth_ = bytes_per_minute_ / 600.0f;
  bytes_per_microsecond_ = bytes_per_minute_ / 60000000.0f;
}

const char* SB_file::read_header(int& length) const {
  // After a failed parse header_ is null and length becomes 0.
  length = header_ ? header_length_ : 0;
  return header_;
}

void SB_file::set_requested_interleaved(bool interleaved) {
  // Asking for the order already in use keeps a partly handed-out block going.
  if (interleaved == requested_interleaved_) return;
  requested_interleaved_ = interleaved;
  next_frame_ = interleave_;  // the next read starts a fresh block
}

bool SB_file::in_block_buffer(const void* p) const {
  const char* c = static_cast<const char*>(p);
  // Half-open range over block_size_ bytes; false while no block buffer has been allocated.
  return block_ && c >= block_ && c < block_ + block_size_;
}

char* SB_file::read_alloc(int& n) {
  if (!stream_) {
    n = 0;
    return nullptr;
  }
  return stream_->read_alloc(n);
}

void SB_file::read_free(const void* p) {
  // Frames in the block buffer belong to this object and are freed with it in term.
  if (stream_ && !in_block_buffer(p)) stream_->read_free(p);
}

void SB_file::read_undo(const void* p, int n) {
  if (stream_ && !in_block_buffer(p)) stream_->read_undo(p, n);
}

char* SB_file::read_realloc(const void* p, int old_n, int& new_n) {
  if (!stream_ || in_block_buffer(p)) return nullptr;
  return stream_->read_realloc(p, old_n, new_n);
}

char* SB_file::write_alloc(int& n) {
  // Nothing is ever written; n is set to 0 so callers see an empty allocation.
  n = 0;
  return nullptr;
}

int SB_file::write_free(const void*) { return 0; }
