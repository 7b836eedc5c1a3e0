/*
 * Checks sb_deinterleave and sb_interleave against hand-worked blocks and a full-size round trip.
 * Each call goes through run, which presets the output with '?' so any byte the functions fail to
 * write shows in the comparison.
 */
#include "sb_interleave.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string run(bool de, const std::string& in, int block, int frame, int gran) {
  std::string out(block, '?');
  (de ? sb_deinterleave : sb_interleave)(in.data(), static_cast<int>(in.size()), &out[0], block,
                                         frame, gran);
  return out;
}

TEST(SbInterleave, KnownBlocks) {
  const struct {
    const char* what;
    bool de;
    std::string in;
    int block, frame, gran;
    std::string out;
  } cases[] = {
      {"2 rows of 4, granules of 2", true, "abcdefgh", 8, 4, 2, "abefcdgh"},
      {"the inverse", false, "abefcdgh", 8, 4, 2, "abcdefgh"},
      {"3 rows of 4, granules of 2", true, "abcdefghijkl", 12, 4, 2, "abefijcdghkl"},
      {"3 rows of 4, granules of 2, inverse", false, "abefijcdghkl", 12, 4, 2, "abcdefghijkl"},
      {"granule = frame: unchanged", true, "abcdefgh", 8, 4, 4, "abcdefgh"},
      {"granularity 0 copies the block", true, "abcdefgh", 8, 4, 0, "abcdefgh"},
      {"short block: missing bytes are zero", true, "abcde", 8, 4, 2,
       std::string("abe\0cd\0\0", 8)},
      {"granule not dividing the frame stays inside the block", true, "abcdefghijkl", 12, 6, 4,
       "abcdghijefgh"},
  };
  // Trace of the non-dividing case, block 12, frame 6, granule 4: o=0 takes in[0,4) "abcd", s=6;
  // o=4 takes "ghij", s=12 wraps to 4; o=8 takes "efgh".
  for (const auto& c : cases) EXPECT_EQ(c.out, run(c.de, c.in, c.block, c.frame, c.gran)) << c.what;
}

TEST(SbInterleave, RoundTripOfAFullSizeBlock) {
  const int frame = 240, rows = 12, gran = 20, block = frame * rows;
  std::string raw(block, '\0');
  // Adding i/256 shifts each 256-byte run, so a misplaced granule cannot match by the pattern
  // repeating.
  for (int i = 0; i < block; ++i) raw[i] = static_cast<char>(i * 7 + i / 256);
  EXPECT_EQ(raw, run(false, run(true, raw, block, frame, gran), block, frame, gran));
}

}  // namespace
