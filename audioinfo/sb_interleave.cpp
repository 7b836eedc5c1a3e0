#include "sb_interleave.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies up to count bytes from in[from] to out[to], clipped to in[0, length) and
// out[0, size).
void copy_clipped(const char* in, int length, int from, char* out, int size, int to, int count) {
  int n = std::min({count, length - from, size - to});
  if (n > 0) std::memcpy(out + to, in + from, static_cast<size_t>(n));
}

// The walk shared by both directions: o runs through the block granule by granule while s
// steps a frame at a time, wrapping to the next granule column at the end of the block.
void reorder(const char* in, int length, char* out, int block_size, int frame_size, int granularity,
             bool deinterleave) {
  std::memset(out, 0, static_cast<size_t>(block_size));
  length = std::min(length, block_size);
  if (granularity <= 0 || frame_size <= 0) {
    copy_clipped(in, length, 0, out, block_size, 0, length);
    return;
  }
  int s = 0;
  for (int o = 0; o < block_size; o += granularity) {
    if (deinterleave)
      copy_clipped(in, length, s, out, block_size, o, granularity);
    else
      copy_clipped(in, length, o, out, block_size, s, granularity);
    s += frame_size;
    if (s >= block_size) s -= block_size - granularity;
  }
}

}  // namespace

void sb_deinterleave(const char* in, int length, char* out, int block_size, int frame_size,
                     int granularity) {
  reorder(in, length, out, block_size, frame_size, granularity, true);
}

void sb_interleave(const char* in, int length, char* out, int block_size, int frame_size,
                   int granularity) {
  reorder(in, length, out, block_size, frame_size, granularity, false);
}
