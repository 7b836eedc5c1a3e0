// Frame delivery, reordering, seeking and play length.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "sb_file.h"
#include "sb_test_util.h"
#include "sio.h"

namespace {

std::string ramp(size_t from, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((from + i) & 0xff);
  return s;
}

// Every frame up to the first null.
std::vector<std::string> all_frames(SB_file& f) {
  std::vector<std::string> frames;
  int n;
  while (char* p = f.read_block(n)) {
    frames.emplace_back(p, n);
    f.read_free(p);
    if (frames.size() > 1000) break;
  }
  return frames;
}

TEST(SbFileFrames, FramesEndAtTheDataEnd) {
  // 500 bytes in frames of 240: two whole frames and a short last one, for a file whose data
  // runs to the end and for a stream chunk followed by other chunks.
  SbParams v3;
  v3.version = 3;
  v3.data_size = 500;
  SbParams v4 = v3;
  v4.version = 4;
  v4.chunks = ".sb4,CMNT";
  ScratchDir dir;
  for (const SbParams& s : {v3, v4}) {
    SB_file f(write_sb(dir, "f.sb", s).c_str(), kOpenReadOnly, 0666);
    ASSERT_EQ(0, f.error());
    std::vector<std::string> frames = all_frames(f);
    ASSERT_EQ(3u, frames.size()) << s.version;
    EXPECT_EQ(ramp(0, 240), frames[0]);
    EXPECT_EQ(ramp(240, 240), frames[1]);
    EXPECT_EQ(ramp(480, 20), frames[2]);
    int n;
    EXPECT_EQ(nullptr, f.read_block(n));
  }
}

TEST(SbFileFrames, ReorderingAKnownBlock) {
  // Interleave 2, frame 4, granularity 2. A file stored interleaved, read in playing order,
  // and a plain file read interleaved; the last block is short.
  const struct {
    bool stored_interleaved;
    std::string data;
    std::vector<std::string> frames;
  } cases[] = {
      {true, "abcdefghijkl", {"abef", "cdgh", "ij", "kl"}},
      {false, "abcdefghijkl", {"abef", "cdgh", "ij", "kl"}},
      {true, "abcdefghijk", {"abef", "cdgh", "ij", std::string("k\0", 2)}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SbParams s;
    s.interleave = 2;
    s.frame_size = 4;
    s.granularity = 2;
    s.interleaved = c.stored_interleaved;
    s.data = c.data;
    SB_file f(write_sb(dir, "i.sb", s).c_str(), kOpenReadOnly, 0666);
    ASSERT_EQ(0, f.error());
    EXPECT_EQ(c.stored_interleaved, f.interleaved());
    f.set_requested_interleaved(!c.stored_interleaved);
    EXPECT_EQ(c.frames, all_frames(f)) << c.data << " stored interleaved " << c.stored_interleaved;
  }
}

TEST(SbFileFrames, BlockBufferPointersAreNotTheStreams) {
  SbParams s;
  s.interleave = 2;
  s.frame_size = 4;
  s.granularity = 2;
  s.interleaved = true;
  ScratchDir dir;
  SB_file f(write_sb(dir, "i.sb", s).c_str(), kOpenReadOnly, 0666);
  f.set_requested_interleaved(false);
  int n;
  char* frame = f.read_block(n);
  ASSERT_NE(nullptr, frame);
  int more = 8;
  EXPECT_EQ(nullptr, f.read_realloc(frame, n, more));
  f.read_undo(frame, n);
  f.read_free(frame);
  char* next = f.read_block(n);
  ASSERT_NE(nullptr, next);
  EXPECT_EQ(ramp(2, 2) + ramp(6, 2), std::string(next, n));
}

TEST(SbFileFrames, Seeks) {
  SbParams s;
  s.version = 3;
  s.granularity = 20;
  s.data_size = 3000;
  ScratchDir dir;
  SB_file f(write_sb(dir, "s.sb", s).c_str(), kOpenReadOnly, 0666);
  ASSERT_EQ(0, f.error());
  const long start = f.data_start();
  const struct {
    const char* what;
    long offset;
    int whence;
    long result;  // absolute offset the stream stands at
  } cases[] = {
      {"rounded down to a granule", 1019, SEEK_SET, start + 1000},
      {"limited to the file", 999999, SEEK_SET, start + 3000},
      {"from the end", -45, SEEK_END, start + 2940},
      {"never before the data", -500, SEEK_SET, start},
      {"whence 1 is refused", 0, SEEK_CUR, -1},
      {"other whence is refused", 0, 7, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, f.read_seek(c.offset, c.whence)) << c.what;

  int n;
  // Offsets at the limits of a long saturate instead of wrapping around: far past the end
  // (nothing to read), or back to the data start.
  EXPECT_NE(start, f.read_seek(LONG_MAX, SEEK_END));
  EXPECT_EQ(nullptr, f.read_block(n));
  EXPECT_EQ(start, f.read_seek(LONG_MIN, SEEK_END));

  EXPECT_EQ(start + 1000, f.read_seek(1000, SEEK_SET));
  char* p = f.read_block(n);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(ramp(1000, 240), std::string(p, n));
  f.read_free(p);
  // 1.51 seconds at 60000 bytes per minute: 1510 bytes, rounded down to a granule.
  EXPECT_EQ(start + 1500, f.read_seek(Timeval{1, 510000}, SEEK_SET));
}

TEST(SbFileFrames, LiveFileSoughtFarPastItsEnd) {
  // A live file waits for data wherever it stands, also at the largest offset a device takes.
  SbParams s;
  s.version = 3;
  s.live = true;
  SB_file f(new FSIO(new MemoryFile(sb_build(s)), 4096));
  ASSERT_EQ(0, f.error());
  for (bool interleaved : {false, true}) {
    f.set_requested_interleaved(interleaved);
    EXPECT_LT(f.data_start(), f.read_seek(LONG_MAX, SEEK_END));
    int n;
    EXPECT_EQ(nullptr, f.read_block(n)) << interleaved;
  }
}

TEST(SbFileFrames, SeekStartsAFreshBlock) {
  SbParams s;
  s.interleave = 2;
  s.frame_size = 4;
  s.granularity = 2;
  s.interleaved = true;
  s.data = "abcdefghijklmnop";
  ScratchDir dir;
  SB_file f(write_sb(dir, "i.sb", s).c_str(), kOpenReadOnly, 0666);
  f.set_requested_interleaved(false);
  int n;
  f.read_free(f.read_block(n));                              // first frame of block 0
  EXPECT_EQ(f.data_start() + 8, f.read_seek(11, SEEK_SET));  // rounded to the block
  char* p = f.read_block(n);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ("ijmn", std::string(p, n));
}

TEST(SbFileFrames, Duration) {
  SbParams s;
  s.bytes_per_minute = 240000;
  SbParams zero = s;
  zero.bytes_per_minute = 0;
  zero.bytes_per_minute_fallback = 0;
  ScratchDir dir;
  SB_file f(write_sb(dir, "d.sb", s).c_str(), kOpenReadOnly, 0666);
  EXPECT_EQ(60, f.duration(240000));
  EXPECT_EQ(10000, f.duration(40000000));
  EXPECT_EQ(0, f.duration(3999));
  EXPECT_EQ(50000000000000L, f.duration(200000000000000000L));  // no overflow of bytes x 60
  SB_file z(write_sb(dir, "z.sb", zero).c_str(), kOpenReadOnly, 0666);
  ASSERT_EQ(0, z.error());
  EXPECT_EQ(0, z.duration(240000));
}

TEST(SbFileFrames, LiveFileIsReadAsItGrows) {
  // A live file whose last frame is incomplete: the reader waits for it instead of ending.
  SbParams s;
  s.version = 3;
  s.live = true;
  s.data_size = 300;
  ScratchDir dir;
  std::string path = write_sb(dir, "live.sb", s);
  SB_file f(path.c_str(), kOpenReadOnly, 0666);
  ASSERT_EQ(0, f.error());
  ASSERT_TRUE(f.live());
  int n;
  char* p = f.read_block(n);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(240, n);
  f.read_free(p);
  EXPECT_EQ(nullptr, f.read_block(n));
  EXPECT_EQ(nullptr, f.read_block(n));
  dir.append("live.sb", ramp(300, 200));
  p = f.read_block(n);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(ramp(240, 240), std::string(p, n));
  f.read_free(p);
  EXPECT_EQ(nullptr, f.read_block(n));
}

TEST(SbFileFrames, LiveChunkEndsAtItsChunk) {
  // In a chunked live file the stream chunk's end is the data end; the next chunk is never
  // delivered as audio.
  SbParams s;
  s.live = true;
  s.data_size = 300;
  s.chunks = ".sb4,CMNT";
  ScratchDir dir;
  SB_file f(write_sb(dir, "live4.sb", s).c_str(), kOpenReadOnly, 0666);
  ASSERT_EQ(0, f.error());
  std::vector<std::string> frames = all_frames(f);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(ramp(0, 240), frames[0]);
}

}  // namespace
