// lximap.so through its exports: grammar, packet bytes, bit rate and preroll, errors.
#include <string>
#include <vector>

#include "output_capture.h"
#include "plugin_test_support.h"

namespace {

using capture::CaptureStderr;
using capture::GetCapturedStderr;

// The value an area holds in its START or END field when the AREA line gives none. The tests below
// expect it for each omitted time.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The plug-in writes this to stderr for a bad block. It appears once per pass over the file, so a
// failing file shows it twice.
constexpr const char* kParseError = "Error parsing image map file.\n";

// Returns the same loaded table on each call, so the plug-in's process-wide state carries over
// from one test to the next.
const FormatPlugin& Imap() { return LoadFormatPlugin("lximap"); }

// The expected 20-byte block header, all big-endian: sequence 2, area count 2, start 4 and end 4
// in milliseconds, then the four 16-bit MAP coordinates.
Bytes BlockHeader(uint16_t seq, uint16_t areas, uint32_t start, uint32_t end,
                  std::vector<uint16_t> rect) {
  Bytes b;
  Append16(&b, seq);
  Append16(&b, areas);
  Append32(&b, start);
  Append32(&b, end);
  for (uint16_t v : rect) Append16(&b, v);
  return b;
}

// One area as the packet stores it. The fields are in wire order and the times are in
// milliseconds.
struct Area {
  uint32_t start, end;
  uint16_t shape;
  std::vector<uint16_t> coords;
  uint16_t action;
  uint32_t time;
  std::string text, alt;
};

// Writes an area in wire order: 22 fixed bytes, plus 2 per coordinate, plus both strings. A circle
// with a 399-byte text and a 399-byte alt therefore takes 22 + 6 + 798 = 826 bytes.
void AppendArea(Bytes* b, const Area& a) {
  Append32(b, a.start);
  Append32(b, a.end);
  Append16(b, a.shape);
  Append16(b, static_cast<uint16_t>(a.coords.size()));
  for (uint16_t v : a.coords) Append16(b, v);
  Append16(b, a.action);
  Append32(b, a.time);
  Append16(b, static_cast<uint16_t>(a.text.size()));
  AppendText(b, a.text);
  Append16(b, static_cast<uint16_t>(a.alt.size()));
  AppendText(b, a.alt);
}

// "<MAP ...> area... </MAP>" with the given area lines.
std::string Block(const std::string& areas, const std::string& start = "0:0:0:0:0",
                  const std::string& end = "0:0:0:10:0") {
  // The default times run from 0 to 10 s, and the MAP COORDS give the header rectangle 0,0,100,50.
  return "<MAP START=" + start + " END=" + end + " COORDS=0,0,100,50>\n" + areas + "</MAP>\n";
}

// The first line every valid file needs: a 10 s duration, which is 10000 ms.
const std::string kHeader = "DURATION=0:0:0:10:0\n";

class LxImapTest : public TempDirTest {
 protected:
  // Writes the text to map.txt in the scratch directory and opens it. Returns null when the
  // plug-in rejects the file.
  TextFileInfo* OpenText(const std::string& text) {
    return Imap().Open(WriteFile("map.txt", text).c_str());
  }
  // Opens, streams every packet, closes; the stderr output lands in errors_.
  std::vector<Packet> Stream(const std::string& text) {
    CaptureStderr();
    TextFileInfo* h = OpenText(text);
    std::vector<Packet> p;
    if (h != nullptr) p = ReadAllPackets(Imap(), h);
    // Close is called whether or not Open gave a handle, and stderr is read back only afterwards,
    // so messages written during close are kept as well.
    Imap().Close(h);
    errors_ = GetCapturedStderr();
    opened_ = h != nullptr;
    return p;
  }
  // Opens the text, reads stream 0's properties record and copies it out before Close. Returns a
  // zeroed record when the open or the read fails.
  MediaProperties Properties(const std::string& text) {
    TextFileInfo* h = OpenText(text);
    EXPECT_NE(h, nullptr);
    MediaProperties m{};
    if (h == nullptr) return m;
    uint32_t size = 0;
    MediaProperties* p = Imap().ReadMediaProperties(h, 0, &size);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) m = *p;
    // The size reported through the out-parameter must equal the record's own size field.
    EXPECT_EQ(size, m.size);
    Imap().Close(h);
    return m;
  }
  std::string errors_;
  bool opened_ = false;
};

TEST_F(LxImapTest, OneRectangleGivesTheDocumentedPacket) {
  std::vector<Packet> p = Stream(
      "DURATION=0:0:0:10:0\n<MAP START=0:0:0:0:0 END=0:0:0:10:0 COORDS=0,0,100,50> "
      "<AREA SHAPE=RECTANGLE COORDS=0,0,10,10 URL=\"x\" ALT=\"y\"> </MAP>\n");
  ASSERT_EQ(p.size(), 1u);
  // The sequence is taken from the packet itself because the plug-in's counter runs on across
  // tests. START 0 and END 10 s become 0 and 10000.
  Bytes expected = BlockHeader(p[0].desc.sequence, 1, 0, 10000, {0, 0, 100, 50});
  // With no START or END on the area, both are kNone. RECTANGLE is shape 1 and URL is action 1,
  // with time 0, text "x" and alt "y".
  AppendArea(&expected, {kNone, kNone, 1, {0, 0, 10, 10}, 1, 0, "x", "y"});
  EXPECT_EQ(p[0].bytes, expected);
  // The packet's timestamp is the block's START in ms. Flags 2 and reserved 0 are what this test
  // expects for a block packet.
  EXPECT_EQ(p[0].desc.timestamp, 0u);
  EXPECT_EQ(p[0].desc.flags, 2);
  EXPECT_EQ(p[0].desc.reserved, 0);
  EXPECT_EQ(errors_, "");
}

// Times are day:hour:minute:second:millisecond, so 0:0:0:1:500 is 1500 ms and 1:0:0:0:0 is
// 86400000 ms. Shape names are matched in any case.
TEST_F(LxImapTest, EveryShapeActionAndOptionalTime) {
  std::vector<Packet> p = Stream(
      kHeader +
      Block(
          "<AREA START=0:0:0:1:500 SHAPE=circle COORDS=50,25,20 PLAYER=\"play it\" ALT=\"round\">\n"
          "<AREA END=0:0:0:9:0 SHAPE=POLYGON COORDS=0,0,10,0,10,10,0,10 SEEK=0:0:1:2:3 ALT=poly>\n"
          "<AREA START=0:0:0:0:1 END=0:0:0:0:2 SHAPE=Rectangle COORDS=1,2,3,65537 "
          "URL=\"http://a/b?c=d\" ALT=\"\">\n",
          "0:0:0:2:0", "1:0:0:0:0"));
  ASSERT_EQ(p.size(), 1u);
  // The block holds three areas. START 0:0:0:2:0 gives 2000, and END of one day gives 86400000.
  Bytes expected = BlockHeader(p[0].desc.sequence, 3, 2000, 86400000, {0, 0, 100, 50});
  // CIRCLE is shape 2 and PLAYER is action 2, which keeps its quoted text and has time 0. The area
  // gives only START, so its END is kNone.
  AppendArea(&expected, {1500, kNone, 2, {50, 25, 20}, 2, 0, "play it", "round"});
  // POLYGON is shape 3 and SEEK is action 3. Its time 0:0:1:2:3 becomes 62003 ms, its text is
  // empty, and the unquoted ALT is still stored.
  AppendArea(&expected, {kNone, 9000, 3, {0, 0, 10, 0, 10, 10, 0, 10}, 3, 62003, "", "poly"});
  // Coordinates are kept in 16 bits, so 65537 comes out as 1. An empty quoted ALT gives length 0.
  AppendArea(&expected, {1, 2, 1, {1, 2, 3, 1}, 1, 0, "http://a/b?c=d", ""});
  EXPECT_EQ(p[0].bytes, expected);
  EXPECT_EQ(p[0].desc.timestamp, 2000u);
}

// upper holds an empty block, then a one-area block. lower spells the same content in lower case,
// with spaces around = and :, and with a line break inside a map tag.
TEST_F(LxImapTest, KeywordsInAnyCaseAndABlockWithoutAreas) {
  std::string upper = kHeader + Block("") + Block("<AREA SHAPE=CIRCLE COORDS=1,2,3 URL=u ALT=a>");
  std::string lower =
      "duration = 0 : 0 : 0 : 10 : 0\n<map start=0:0:0:0:0 end=0:0:0:10:0 "
      "coords=0,0,100,50></map>\n<map\nstart=0:0:0:0:0 end=0:0:0:10:0 "
      "coords=0,0,100,50><area shape=circle coords=1,2,3 url=u alt=a></map>";
  std::vector<Packet> a = Stream(upper);
  std::vector<Packet> b = Stream(lower);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(Get16(a[0].bytes, 2), 0) << "no areas";
  // A block without areas is just the 20-byte header.
  EXPECT_EQ(a[0].bytes.size(), 20u);
  // Bytes 0-1 hold the sequence number, which differs between the two streams, so the comparison
  // skips them.
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(Bytes(a[i].bytes.begin() + 2, a[i].bytes.end()),
              Bytes(b[i].bytes.begin() + 2, b[i].bytes.end()))
        << i;
}

// A rectangle takes 4 numbers, a circle 3, and a polygon an even count from 6 to 24. An unknown
// shape or an empty list entry fails.
TEST_F(LxImapTest, CoordinateCountsMustFitTheShape) {
  struct Case {
    const char* shape;
    const char* coords;
    bool fits;
  } cases[] = {
      {"RECTANGLE", "1,2,3,4", true},
      {"RECTANGLE", "1,2,3", false},
      {"CIRCLE", "1,2,3", true},
      {"CIRCLE", "1,2,3,4", false},
      {"POLYGON", "1,2,3,4,5,6", true},
      {"POLYGON", "1,2,3,4,5", false},
      {"POLYGON", "1,2,3,4,5,6,7", false},
      {"POLYGON", "1,2,3,4", false},
      {"POLYGON", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24", true},
      {"POLYGON", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26", false},
      {"TRIANGLE", "1,2,3,4,5,6", false},
      {"RECTANGLE", "1,2,,3,4", false},
  };
  for (const Case& c : cases) {
    std::vector<Packet> p = Stream(kHeader + Block(std::string("<AREA SHAPE=") + c.shape +
                                                   " COORDS=" + c.coords + " URL=u ALT=a>"));
    EXPECT_EQ(p.size(), c.fits ? 1u : 0u) << c.shape << " " << c.coords;
    // Each failing case writes the parse error twice: once for the first pass and once for the
    // packet pass.
    EXPECT_EQ(errors_, c.fits ? "" : std::string(kParseError) + kParseError)
        << c.shape << " " << c.coords << ": once per pass";
  }
}

// Each case places a good empty block, then the bad one, then another good block. Only the first
// block yields a packet.
TEST_F(LxImapTest, TheStreamEndsAtABadBlock) {
  struct Case {
    const char* name;
    std::string bad;
    const char* errors_per_pass;
  } cases[] = {
      {"unknown keyword", Block("<AREA SHAPE=CIRCLE COORDS=1,2,3 MAIL=u ALT=a>"), kParseError},
      {"line break in quotes", Block("<AREA SHAPE=CIRCLE COORDS=1,2,3 URL=\"a\nb\" ALT=a>"),
       kParseError},
      {"character not allowed", Block("<AREA SHAPE=CIRCLE COORDS=1,2,3 URL=u ALT=a;>"),
       "Error parsing image map file.\nError parsing image map file.\n"},
      {"six-part time", Block("", "0:0:0:0:0:0"), kParseError},
      {"four-part time", Block("", "0:0:0:0"), kParseError},
      {"missing end line", "<MAP START=0:0:0:0:0 END=0:0:0:1:0 COORDS=1,2,3,4>\n", kParseError},
  };
  for (const Case& c : cases) {
    std::vector<Packet> p = Stream(kHeader + Block("") + c.bad + Block(""));
    // The file still opens, because the bad block is found only when the blocks are read.
    EXPECT_TRUE(opened_) << c.name;
    EXPECT_EQ(p.size(), 1u) << c.name;
    // The expected errors repeat for both passes. A disallowed character reports twice within each
    // pass.
    EXPECT_EQ(errors_, std::string(c.errors_per_pass) + c.errors_per_pass) << c.name;
  }
}

// The area line breaks off after START with /MAP>. No error is reported, and one packet still
// comes out.
TEST_F(LxImapTest, AnAreaThatStopsPartWayLeavesItsBytesUncounted) {
  std::vector<Packet> p = Stream(
      kHeader +
      "<MAP START=0:0:0:0:0 END=0:0:0:1:0 COORDS=0,0,100,50>\n<AREA START=0:0:0:0:5 /MAP>\n");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(errors_, "");
  // The header counts no areas, yet the START already parsed (5 ms) and an unset END (kNone)
  // follow it.
  Bytes expected = BlockHeader(p[0].desc.sequence, 0, 0, 1000, {0, 0, 100, 50});
  Append32(&expected, 5);
  Append32(&expected, kNone);
  EXPECT_EQ(p[0].bytes, expected);
}

// Whether quoted or bare, a 400-character token fails while 399 passes. A block packet larger than
// 31120 bytes also fails.
TEST_F(LxImapTest, OversizedTokensAndPacketsAreParseErrors) {
  std::string ok_alt(399, 'a');
  std::string long_alt(400, 'a');
  auto area = [](const std::string& alt) {
    return "<AREA SHAPE=CIRCLE COORDS=1,2,3 URL=\"" + std::string(399, 'u') + "\" ALT=\"" + alt +
           "\">\n";
  };
  EXPECT_EQ(Stream(kHeader + Block(area(ok_alt))).size(), 1u);
  EXPECT_EQ(Stream(kHeader + Block(area(long_alt))).size(), 0u);
  // A bare 400-character URL fails too.
  EXPECT_EQ(Stream(kHeader + Block("<AREA SHAPE=CIRCLE COORDS=1,2,3 URL=" + std::string(400, 'w') +
                                   " ALT=a>"))
                .size(),
            0u);
  std::string many;
  for (int i = 0; i < 38; ++i) many += area(ok_alt);  // 20 + 38 x 826 bytes > 31120
  EXPECT_EQ(Stream(kHeader + Block(many)).size(), 0u);
  // Only the last Stream's errors are kept: the oversized block, reported once per pass.
  EXPECT_EQ(errors_, std::string(kParseError) + kParseError);
  many.clear();
  for (int i = 0; i < 37; ++i) many += area(ok_alt);  // 20 + 37 x 826 bytes fit
  std::vector<Packet> p = Stream(kHeader + Block(many));
  ASSERT_EQ(p.size(), 1u);
  // 37 areas fit, and the header counts every one of them.
  EXPECT_EQ(Get16(p[0].bytes, 2), 37);
}

// The file must start with DURATION= and five colon-separated numbers. Otherwise Open returns null
// after writing one DURATION message.
TEST_F(LxImapTest, DurationLineMustBeFirstWithFiveParts) {
  struct Case {
    const char* text;
    bool opens;
  } cases[] = {
      {"DURATION=0:0:0:10:0\n", true},
      {"DURATION=0:0:10:0\n", false},
      {"DURATION 0:0:0:10:0\n", false},
      {"<MAP START=0:0:0:0:0>", false},
      {"", false},
      {"DURATION=0:0:0:10:x", false},
  };
  for (const Case& c : cases) {
    Stream(c.text);
    EXPECT_EQ(opened_, c.opens) << c.text;
    EXPECT_EQ(errors_, c.opens ? "" : "Error parsing DURATION line.\n") << c.text;
  }
  // A file that does not exist also gives null.
  EXPECT_EQ(Imap().Open("no-such-file"), nullptr);
}

TEST_F(LxImapTest, MediaProperties) {
  MediaProperties m = Properties("DURATION=1:2:3:4:5\n");
  EXPECT_EQ(m.object_id, 0x4D445052u);
  EXPECT_EQ(std::string(m.mime_type, m.mime_type_length), "application/x-zq-imagemap");
  // The fixed part is 46 bytes, plus the 25-byte MIME type. There is no stream name and no
  // type-specific data.
  EXPECT_EQ(m.size, 46u + 25u);
  // 1:2:3:4:5 is read as days, hours, minutes, seconds and milliseconds.
  EXPECT_EQ(m.duration, 86400000u + 2 * 3600000u + 3 * 60000u + 4 * 1000u + 5u);
  EXPECT_EQ(m.max_packet_size, 0u);
  EXPECT_EQ(m.avg_packet_size, 0u);
  EXPECT_EQ(m.start_time, 0u);
  EXPECT_EQ(m.stream_name_length, 0);
  EXPECT_EQ(m.type_specific_length, 0u);
}

// Both bit rates come out equal. The preroll is the largest byte lead over the rate, converted to
// ms as lead x 8000 / bit rate, e.g. 5000 x 8000 / 4000 = 10000.
TEST_F(LxImapTest, BitRateAndPrerollFromTheFirstPass) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t bit_rate, preroll;
  } cases[] = {
      // 250 blocks of 20 bytes at 0 in 10 s: 4000 bit/s; all 5000 bytes are due at once.
      {"all at zero",
       kHeader +
           [] {
             // Builds 250 empty blocks, all with START 0.
             std::string s;
             for (int i = 0; i < 250; ++i) s += Block("");
             return s;
           }(),
       4000, 10000},
      // 40 bytes in 10 s is below the floor of 100 bit/s; the lead is the first packet.
      {"floor", kHeader + Block("") + Block("", "0:0:0:5:0"), 100, 20 * 8000 / 100},
      // A packet late in the file that is ahead of the rate sets the preroll.
      // 189 bytes in 1 s: 1512 bit/s. The 149-byte block at 100 ms is 151 bytes ahead of
      // the 18 bytes the rate has carried by then: the largest lead.
      {"lead after the first packet",
       "DURATION=0:0:0:1:0\n" + Block("") +
           Block("<AREA SHAPE=CIRCLE COORDS=1,2,3 URL=\"" + std::string(100, 'u') + "\" ALT=a>",
                 "0:0:0:0:100") +
           Block("", "0:0:0:0:500"),
       1512, 151 * 8000 / 1512},
      {"no blocks", kHeader, 100, 0},
  };
  for (const Case& c : cases) {
    MediaProperties m = Properties(c.text);
    EXPECT_EQ(m.max_bit_rate, c.bit_rate) << c.name;
    EXPECT_EQ(m.avg_bit_rate, c.bit_rate) << c.name;
    EXPECT_EQ(m.preroll, c.preroll) << c.name;
  }
}

// Every pass that builds packets draws numbers from the plug-in's single counter.
TEST_F(LxImapTest, TheFirstPassNumbersItsPacketsExceptForAZeroDuration) {
  std::vector<Packet> a = Stream(kHeader + Block("") + Block(""));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].desc.sequence, static_cast<uint16_t>(a[0].desc.sequence + 1));
  // Bytes 0-1 of a packet repeat its sequence field.
  EXPECT_EQ(Get16(a[1].bytes, 0), a[1].desc.sequence);
  std::vector<Packet> zero = Stream("DURATION=0:0:0:0:0\n" + Block(""));
  ASSERT_EQ(zero.size(), 1u);
  // With a zero duration no first pass runs, so the packet takes the very next number.
  EXPECT_EQ(zero[0].desc.sequence, static_cast<uint16_t>(a[1].desc.sequence + 1))
      << "no first pass for a zero duration";
  MediaProperties m = Properties("DURATION=0:0:0:0:0\n" + Block(""));
  // For a zero duration both the bit rate and the preroll are 0. This Properties call also takes
  // no number, as the next check shows.
  EXPECT_EQ(m.max_bit_rate, 0u);
  EXPECT_EQ(m.preroll, 0u);
  std::vector<Packet> b = Stream(kHeader + Block(""));
  ASSERT_EQ(b.size(), 1u);
  // The 10 s file's first pass uses one number, and the streamed packet gets the one after it.
  EXPECT_EQ(b[0].desc.sequence, static_cast<uint16_t>(zero[0].desc.sequence + 2))
      << "the first pass took one number";
}

}  // namespace
