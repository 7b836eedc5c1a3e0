// Header parse, validation and header copies of SB_file.
#include "sb_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sb_test_util.h"

namespace {

// The three strings take 1+1, 1+2 and 1+3 bytes, which is where the +2+3+4 and +9 in the expected
// offsets come from.
SbParams params_of(int version) {
  SbParams s;
  s.version = version;
  s.title = "T";
  s.author = "Au";
  s.copyright = "Cop";
  return s;
}

struct GoodCase {
  const char* what;
  SbParams params;
  uint32_t interleave, frame_size, channels;
  const char* codec;
  long bytes_per_minute;
  bool live, interleaved;
  long data_start;
};

// Expected data starts: 20 for old versions (no strings), 22 plus 9 bytes of strings for version
// 3, and 16 copied bytes plus 53 fixed bytes plus 9 of strings for version 4.
std::vector<GoodCase> good_cases() {
  std::vector<GoodCase> cases;
  for (int v = 0; v <= 2; ++v)
    cases.push_back({"old version fixes its parameters", params_of(v), 12, 240, 1, "lpcJ", 60000,
                     false, false, 20});
  cases.push_back(
      {"version 3", params_of(3), 12, 240, 1, "lpcJ", 60000, false, false, 22 + 2 + 3 + 4});
  SbParams v3live = params_of(3);
  v3live.live = true;
  // The live marker string adds 5 bytes after the strings, so the data starts at 22 + 9 + 5 = 36.
  cases.push_back(
      {"version 3 live marker", v3live, 12, 240, 1, "lpcJ", 60000, true, false, 22 + 9 + 5});
  // Every limited field sits exactly at its maximum here; RefusesInvalidFiles shows one above each
  // being refused.
  SbParams v4 = params_of(4);
  v4.interleave = 16;
  v4.frame_size = 10240;
  v4.channels = 4;
  v4.granularity = 1024;
  v4.bytes_per_minute = 4 * 5760000;
  v4.codec = "ab";
  cases.push_back(
      {"version 4 at every limit", v4, 16, 10240, 4, "ab", 4 * 5760000, false, false, 16 + 53 + 9});
  SbParams fallback = params_of(4);
  fallback.bytes_per_minute = 0;
  fallback.bytes_per_minute_fallback = 48000;
  // The fallback rate field is read only because the main one is 0.
  cases.push_back({"version 4 rate 0 takes the fallback field", fallback, 12, 240, 1, "lpcJ", 48000,
                   false, false, 16 + 53 + 9});
  SbParams zero = params_of(4);
  zero.bytes_per_minute = 0;
  zero.bytes_per_minute_fallback = 0;
  cases.push_back({"rate 0 is valid", zero, 12, 240, 1, "lpcJ", 0, false, false, 16 + 53 + 9});
  SbParams live4 = params_of(4);
  live4.live = true;
  live4.interleaved = true;
  live4.codec_length = 200;  // the 4-byte field caps the copy
  cases.push_back({"version 4 live, interleaved, long codec length", live4, 12, 240, 1, "lpcJ",
                   60000, true, true, 16 + 53 + 9});
  return cases;
}

// Besides the parsed fields, each case checks the derived block size and per-second rate from
// finish_parse.
TEST(SbFileHeader, ParsesEveryVersion) {
  ScratchDir dir;
  for (const GoodCase& c : good_cases()) {
    SB_file f(write_sb(dir, "a.sb", c.params).c_str(), kOpenReadOnly, 0666);
    ASSERT_EQ(0, f.error()) << c.what;
    EXPECT_EQ(c.params.version, f.version()) << c.what;
    EXPECT_EQ(c.interleave, f.interleave()) << c.what;
    EXPECT_EQ(c.frame_size, f.frame_size()) << c.what;
    EXPECT_EQ(c.channels, f.channels()) << c.what;
    EXPECT_STREQ(c.codec, f.codec()) << c.what;
    EXPECT_EQ(c.bytes_per_minute, f.bytes_per_minute()) << c.what;
    EXPECT_EQ(c.params.granularity, f.granularity()) << c.what;
    EXPECT_EQ(c.params.data_size, f.bytes_total()) << c.what;
    EXPECT_EQ(c.live, f.live()) << c.what;
    EXPECT_EQ(c.interleaved, f.interleaved()) << c.what;
    EXPECT_EQ(c.data_start, f.data_start()) << c.what;
    EXPECT_EQ(static_cast<int>(c.interleave * c.frame_size), f.block_size()) << c.what;
    EXPECT_FLOAT_EQ(c.bytes_per_minute / 60.0f, f.bytes_per_second()) << c.what;
  }
}

struct BadCase {
  const char* what;
  std::string bytes;
  const char* log;  // the line logged, or "" for none
};

// Works on a copy of s, so one base SbParams can feed several cases.
std::string with(SbParams s, void (*change)(SbParams&)) {
  change(s);
  return sb_build(s);
}

// Each file must end with kInvalidFile, no header copy and no frame, and must log exactly the
// expected line or nothing at all.
TEST(SbFileHeader, RefusesInvalidFiles) {
  const SbParams v4 = params_of(4);
  const std::string good3 = sb_build(params_of(3));
  std::string wrong_magic = good3;
  // Changing a single byte of the magic is enough to refuse the file.
  wrong_magic[3] = 'x';
  const BadCase cases[] = {
      {"19 bytes", sb_build(params_of(1)).substr(0, 19), ""},
      {"empty file", "", ""},
      {"wrong magic", wrong_magic, ""},
      {"version 5", with(v4, [](SbParams& s) { s.version = 5; }), ""},
      {"interleave 17", with(v4, [](SbParams& s) { s.interleave = 17; }),
       "Bad header: ileave: 17 gran: 20, channels: 1, frame: 240, bpm: 60000\n"},
      {"granularity 1025", with(v4, [](SbParams& s) { s.granularity = 1025; }),
       "Bad header: ileave: 12 gran: 1025, channels: 1, frame: 240, bpm: 60000\n"},
      {"channels 5", with(v4, [](SbParams& s) { s.channels = 5; }),
       "Bad header: ileave: 12 gran: 20, channels: 5, frame: 240, bpm: 60000\n"},
      {"frame size 10241", with(v4, [](SbParams& s) { s.frame_size = 10241; }),
       "Bad header: ileave: 12 gran: 20, channels: 1, frame: 10241, bpm: 60000\n"},
      {"rate above the channel limit",
       with(v4,
            [](SbParams& s) {
              // 11520001 is one more than twice the per-channel cap that "version 4 at every
              // limit" accepts.
              s.channels = 2;
              s.bytes_per_minute = 11520001;
            }),
       "Bad header: ileave: 12 gran: 20, channels: 2, frame: 240, bpm: 11520001\n"},
      {"negative rate", with(params_of(3), [](SbParams& s) { s.bytes_per_minute = 0x80000000u; }),
       "Bad header: ileave: 12 gran: 20, channels: 1, frame: 240, bpm: -2147483648\n"},
      {"old version granularity", with(params_of(1), [](SbParams& s) { s.granularity = 5000; }),
       "Bad header: ileave: 12 gran: 5000, channels: 1, frame: 240, bpm: 60000\n"},
      {"no stream chunk", with(v4, [](SbParams& s) { s.chunks = "INFO,DATA"; }),
       "No valid format-4 chunk\n"},
      {"version 4 header shorter than its fixed fields",
       with(v4, [](SbParams& s) { s.header_length = 52; }), ""},
      {"version 4 header longer than the file",
       with(v4,
            [](SbParams& s) {
              s.header_length = 60000;
              s.toc = SbToc::kNone;
            }),
       ""},
      {"version 4 file ending in the chunk header", sb_build(v4).substr(0, 20), ""},
      {"version 3 ending inside the fixed fields", good3.substr(0, 21), ""},
      {"version 3 header length below the fixed fields",
       with(params_of(3), [](SbParams& s) { s.header_length = 10; }), ""},
  };
  ScratchDir dir;
  for (const BadCase& c : cases) {
    // A fresh catcher for each case keeps one case's log out of the next.
    LogCatcher log;
    SB_file f(dir.write("bad.sb", c.bytes).c_str(), kOpenReadOnly, 0666);
    EXPECT_EQ(SB_file::kInvalidFile, f.error()) << c.what;
    int length = -1;
    EXPECT_EQ(nullptr, f.read_header(length)) << c.what;
    int n;
    EXPECT_EQ(nullptr, f.read_block(n)) << c.what;
    std::string logged = log.text();
    if (*c.log) {
      // The logged text must start with the "***" that comes before the message.
      EXPECT_EQ(0u, logged.find("***")) << c.what;
      EXPECT_NE(std::string::npos, logged.find(c.log)) << c.what << ": " << logged;
    } else {
      // Refusals without a message must leave the log empty.
      EXPECT_EQ("", logged) << c.what;
    }
  }
}

TEST(SbFileHeader, OpenFailureKeepsTheSystemError) {
  ScratchDir dir;
  // No file is created, so the open itself fails and no parse is attempted.
  SB_file f((dir.path() + "/missing.sb").c_str(), kOpenReadOnly, 0666);
  EXPECT_EQ(ENOENT, f.error());
  int length;
  EXPECT_EQ(nullptr, f.read_header(length));
  // read_seek returns -1 when the stream is gone.
  EXPECT_EQ(-1, f.read_seek(0, SEEK_SET));
}

TEST(SbFileHeader, HeaderCopies) {
  ScratchDir dir;
  SbParams old = params_of(1);
  old.header_word = 0x1234;
  old.granularity = 0x0102;
  old.bytes_per_minute = 0x00050607;
  old.bytes_total = 0x08090a0b;
  // 28 bytes, the version 3 style copy built for older versions.
  const std::string old_copy(
      "\x2e\x73\x62\xfd\x00\x03\x00\x14\x12\x34\x00\x00\x01\x02"
      "\x00\x05\x06\x07\x08\x09\x0a\x0b\x00\x00\x00\x00\x00\x00",
      28);
  const std::string v3_file = sb_build(params_of(3));
  const std::string v4_file = sb_build(params_of(4));
  const struct {
    const char* what;
    std::string file;
    std::string copy;
  } cases[] = {
      {"version 1: a version 3 header with empty strings", sb_build(old), old_copy},
      {"version 3: the file's header", v3_file, v3_file.substr(0, 22 + 2 + 3 + 4)},
      {"version 4: 16 file bytes and the header", v4_file, v4_file.substr(0, 16 + 53 + 9)},
  };
  for (const auto& c : cases) {
    SB_file f(dir.write("h.sb", c.file).c_str(), kOpenReadOnly, 0666);
    ASSERT_EQ(0, f.error()) << c.what;
    int length = 0;
    const char* h = f.read_header(length);
    ASSERT_NE(nullptr, h) << c.what;
    EXPECT_EQ(c.copy, std::string(h, length)) << c.what;
  }
  // The strings of a version 4 copy start at 69.
  SB_file f(dir.write("h.sb", v4_file).c_str(), kOpenReadOnly, 0666);
  int length;
  EXPECT_EQ(std::string("\x01T\x02"
                        "Au",
                        5),
            std::string(f.read_header(length) + 69, 5));
}

TEST(SbFileHeader, Version3HeaderCutByTheFileEnd) {
  // The header-length field claims more than the file holds: the header is what arrived.
  SbParams s = params_of(3);
  // A length of 400 with no data reaches past the end of the file, so only the header bytes that
  // exist arrive.
  s.header_length = 400;
  s.data_size = 0;
  ScratchDir dir;
  SB_file f(write_sb(dir, "cut.sb", s).c_str(), kOpenReadOnly, 0666);
  ASSERT_EQ(0, f.error());
  int length;
  f.read_header(length);
  EXPECT_EQ(22 + 2 + 3 + 4, length);
  // The data starts right where the bytes that arrived end.
  EXPECT_EQ(length, f.data_start());
}

}  // namespace
