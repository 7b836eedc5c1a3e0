// Chunks of version 4 files and the table of contents.
#include <gtest/gtest.h>

#include <string>

#include "sb_file.h"
#include "sb_format.h"
#include "sb_test_util.h"

namespace {

const char kBadToc[] = "Bad TOC chunk, reconstructing it...\n";

SbParams stream_chunk_second(SbToc toc) {
  SbParams s;
  s.title = "T";
  s.chunks = "INFO,.sb4,CMNT";
  s.filler_size = 24;
  s.toc = toc;
  return s;
}

// Offsets of the three chunks of stream_chunk_second: 8, then 8 + 8 + 24, then after the
// stream chunk (8 + header 53 + strings 4 + data).
const uint32_t kInfoAt = 8, kStreamAt = 40, kCommentAt = 40 + 8 + 53 + 4 + 2400;
const uint32_t kTocAt = kCommentAt + 8 + 24;

TEST(SbFileToc, StreamChunkFoundThroughTheTable) {
  // The table is read whole when it is good and rebuilt otherwise; the rebuild is logged
  // only when the trailer names a table and a chunk header stands where it points.
  // A table chunk under another identifier is walked over like any chunk.
  const struct {
    SbToc toc;
    bool logged;
    int entries;
    uint32_t end;  // offset of the end entry
  } cases[] = {
      {SbToc::kGood, false, 4, kTocAt},      {SbToc::kNone, false, 4, kTocAt},
      {SbToc::kBadSize, true, 4, kTocAt},    {SbToc::kBadId, true, 5, kTocAt + 8 + 32},
      {SbToc::kBadOffset, false, 4, kTocAt},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.toc));
    LogCatcher log;
    SB_file f(write_sb(dir, "t.sb", stream_chunk_second(c.toc)).c_str(), kOpenReadOnly, 0666);
    ASSERT_EQ(0, f.error());
    EXPECT_EQ(kStreamAt + 8 + 53 + 4, f.data_start());
    EXPECT_EQ(kStreamAt + 8 + 53 + 4 + 2400, f.data_end());
    EXPECT_EQ(c.logged, log.text().find(kBadToc) != std::string::npos) << log.text();

    const SB_toc_entry* toc = f.get_TOC();
    ASSERT_NE(nullptr, toc);
    ASSERT_EQ(c.entries, f.toc_size());
    const SB_toc_entry expect[] = {{0x494E464F, kInfoAt},
                                   {sbfmt::kStreamChunk, kStreamAt},
                                   {0x434D4E54, kCommentAt},
                                   {sbfmt::kTocChunk, 0}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(expect[i].id, toc[i].id) << i;
      EXPECT_EQ(expect[i].offset, toc[i].offset) << i;
    }
    EXPECT_EQ(sbfmt::kTocChunk, toc[c.entries - 1].id);
    EXPECT_EQ(c.end, toc[c.entries - 1].offset);
  }
}

TEST(SbFileToc, FindChunk) {
  ScratchDir dir;
  SB_file f(write_sb(dir, "t.sb", stream_chunk_second(SbToc::kGood)).c_str(), kOpenReadOnly, 0666);
  ASSERT_EQ(0, f.error());
  char* h = f.find_chunk(0x434D4E54);  // "CMNT"
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(0x434D4E54u, sbfmt::get32(h));
  EXPECT_EQ(24u, sbfmt::get32(h + 4));
  f.read_free(h);
  EXPECT_EQ(nullptr, f.find_chunk(0x4E4F4E45));  // "NONE"
}

TEST(SbFileToc, RebuiltTableHoldsAtMost102Entries) {
  SbParams s;
  s.filler_size = 0;
  s.toc = SbToc::kNone;
  for (int i = 0; i < 150; ++i) s.chunks += ",F" + std::to_string(1000 + i).substr(1);
  ScratchDir dir;
  SB_file f(write_sb(dir, "many.sb", s).c_str(), kOpenReadOnly, 0666);
  ASSERT_EQ(0, f.error());
  const SB_toc_entry* toc = f.reconstruct_TOC();
  ASSERT_EQ(102, f.toc_size());
  EXPECT_EQ(sbfmt::kStreamChunk, toc[0].id);
  EXPECT_EQ(sbfmt::kTocChunk, toc[101].id);
  // The walk stopped at the 102nd chunk, which is the 101st filler.
  uint32_t stream_chunk = 8 + 53 + 3 + 2400;
  EXPECT_EQ(8 + stream_chunk + 100 * 8, toc[101].offset);
}

}  // namespace
