// Arbitrary bytes as an audio file: header parse, table of contents, frames to the end in both
// orders, seeks. A damaged file must give error 100 or a clean parse; frames delivered in file
// order must be exactly the file's bytes from the data start on, never past the data end.
#include "sb_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "memory_io.h"
#include "sio.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// Frames in file order from the current position, compared with the input itself.
void read_in_order(SB_file& f, const uint8_t* data, long from) {
  long at = from;
  int n;
  while (char* p = f.read_block(n)) {
    check(n > 0 && static_cast<uint32_t>(n) <= f.frame_size(), "frame size");
    check(at + n <= f.data_end(), "frame past the data end");
    check(std::memcmp(p, data + at, static_cast<size_t>(n)) == 0, "frame bytes");
    at += n;
    f.read_free(p);
  }
}

void read_reordered(SB_file& f) {
  int n;
  for (int frames = 0; frames < 1 << 16; ++frames) {
    char* p = f.read_block(n);
    if (!p) return;
    check(n >= 0 && static_cast<uint32_t>(n) <= f.frame_size(), "reordered frame size");
    volatile char sink = n > 0 ? p[n - 1] : 0;  // the whole frame must be readable
    (void)sink;
    f.read_free(p);
  }
  check(false, "reordered frames never end");
}

void exercise(const uint8_t* data, size_t size, int block_size) {
  SB_file f(new FSIO(new MemoryIO(data, size), block_size));
  check(f.error() == 0 || f.error() == SB_file::kInvalidFile, "error is 0 or 100");
  if (f.error() != 0) return;
  int length = 0;
  check(f.read_header(length) != nullptr && length > 0, "header copy");
  check(f.data_start() <= static_cast<long>(size), "data start inside the file");

  read_in_order(f, data, f.data_start());
  f.get_TOC();
  f.duration(f.bytes_total());

  long size_l = static_cast<long>(size);
  const long offsets[] = {0, size_l / 3, size_l, -8};
  for (long off : offsets) {
    long r = f.read_seek(off, off < 0 ? SEEK_END : SEEK_SET);
    if (r > 0 && r >= f.data_start()) read_in_order(f, data, r);
  }
  f.read_seek(Timeval{static_cast<long>(size % 7), static_cast<long>(size * 997)}, SEEK_SET);
  f.set_requested_interleaved(!f.interleaved());
  f.read_seek(0, SEEK_SET);
  read_reordered(f);
  if (char* h = f.find_chunk(0x434D4E54)) f.read_free(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet) osrt::error_file = quiet;
  exercise(data, size, 4096);
  exercise(data, size, 64);  // small regions: allocations relocate and span regions
  return 0;
}
