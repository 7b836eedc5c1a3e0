// SB_file: frame delivery, block reordering, seeking and play length.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "sb_file.h"
#include "sb_format.h"
#include "sb_interleave.h"
#include "sio.h"

using namespace sbfmt;

// Up to want bytes at the stream position, never past the data end.
//
// A file that is not live gets what is there: the last span of the data may be short. A live
// file is still being written, so a span that is not complete yet is given back and the
// end-of-file flag cleared, and a later call tries again; the data end of a live file
// without chunks moves with the file size.
char* SB_file::read_span(int want, int& n) {
  n = 0;
  long pos = stream_->read_tell();
  if (live_ && version_ <= 3 && data_end() - pos < want)
    data_end_ = std::max(data_end_, stream_->file_size());
  long room = data_end() - pos;
  if (room < want) {
    if (live_) {
      if (!stream_->error()) stream_->clear_eof();
      return nullptr;
    }
    want = room > 0 ? static_cast<int>(room) : 0;
  }
  if (want == 0) return nullptr;
  n = want;
  char* p = stream_->read_alloc(n);
  if (p && n > 0 && (n == want || !live_)) return p;
  if (p && live_ && !stream_->error()) {
    stream_->read_undo(p, n);
  } else {
    stream_->read_free(p);
  }
  if (live_ && !stream_->error()) stream_->clear_eof();
  n = 0;
  return nullptr;
}

long SB_file::data_end() {
  if (data_end_ == kDataEndIsFileSize && stream_) data_end_ = stream_->file_size();
  return data_end_;
}

char* SB_file::read_block(int& n) {
  n = 0;
  if (!stream_ || frame_size_ == 0) return nullptr;
  if (requested_interleaved_ == interleaved_) return read_span(static_cast<int>(frame_size_), n);
  return read_reordered(n);
}

// Reads the next raw block and puts it into the block buffer in the requested order.
bool SB_file::load_block() {
  if (block_size_ <= 0) return false;
  int length;
  char* raw = read_span(block_size_, length);
  if (!raw) return false;
  if (!block_) block_ = new char[block_size_];
  if (interleaved_)
    sb_deinterleave(raw, length, block_, block_size_, frame_size_, granularity_);
  else
    sb_interleave(raw, length, block_, block_size_, frame_size_, granularity_);
  stream_->read_free(raw);
  block_length_ = length;
  next_frame_ = 0;
  handed_out_ = 0;
  return true;
}

// Frame i of the block buffer. The block is shared out evenly among its frames in whole
// granules, so a short final block still yields every frame.
char* SB_file::read_reordered(int& n) {
  if (next_frame_ >= interleave_ && !load_block()) return nullptr;
  uint32_t i = next_frame_;
  int share = (block_length_ - handed_out_) / static_cast<int>(interleave_ - i);
  if (granularity_ > 0 && share % granularity_ != 0) share += granularity_ - share % granularity_;
  // A frame never reaches past its own row of the block buffer.
  n = std::max(std::min(share, static_cast<int>(frame_size_)), 0);
  handed_out_ += n;
  next_frame_ = i + 1;
  return block_ + static_cast<size_t>(i) * frame_size_;
}

long SB_file::read_seek(long offset, int whence) {
  if (!stream_) return -1;
  long span = stream_->file_size() - data_start_;
  long target;
  if (whence == SEEK_SET) {
    target = std::min(offset, span);
  } else if (whence == SEEK_END) {
    // A huge offset saturates instead of overflowing.
    if (__builtin_add_overflow(offset, span, &target)) target = offset < 0 ? 0 : LONG_MAX;
  } else {
    return -1;
  }
  // The absolute target, data start + target, must not overflow either.
  target = std::min(std::max(target, 0L), LONG_MAX - data_start_);
  long unit = (version_ == 4 && interleaved_) ? block_size_ : static_cast<long>(granularity_);
  if (unit > 0) target -= target % unit;
  next_frame_ = interleave_;  // the next read_block starts a new block
  return stream_->read_seek(data_start_ + target, SEEK_SET);
}

long SB_file::read_seek(Timeval time, int whence) {
  float bytes = time.tv_sec * bytes_per_second_ + time.tv_usec * bytes_per_microsecond_;
  // Keep the conversion to an integer defined for any time given.
  const float kLimit = 4.0e18f;
  bytes = std::max(-kLimit, std::min(bytes, kLimit));
  return read_seek(static_cast<long>(bytes), whence);
}

long SB_file::duration(long bytes) const {
  if (bytes_per_minute_ == 0) return 0;
  // bytes * 60 / rate without an intermediate product that could overflow.
  return bytes / bytes_per_minute_ * 60 + bytes % bytes_per_minute_ * 60 / bytes_per_minute_;
}
