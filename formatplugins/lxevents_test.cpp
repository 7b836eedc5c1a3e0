// lxevents.so through its exports: compiling, packets, media properties, the temporary file.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "forked.h"
#include "output_capture.h"
#include "plugin_test_support.h"

namespace {

// The end time a record carries when its line gives 0 as the end, as the "i 0:05 0" line below
// shows.
constexpr uint32_t kNoEnd = 0xFFFFFFFFu;
// The same name as kCompiledEventFile in lxevents.cpp; the tests check that nothing lasting
// appears under it and that a file already there is left alone.
constexpr const char* kTempDb = "~tmpSBE1.~tp";

// Every test reaches the plug-in only through this handle, so the plug-in's process-wide packet
// buffer and sequence counter carry over from test to test.
const FormatPlugin& Events() { return LoadFormatPlugin("lxevents"); }

// The packet bytes of one event.
Bytes EventPacket(uint16_t seq, uint32_t start, uint32_t end, const Bytes& payload) {
  Bytes b;
  Append16(&b, seq);
  Append32(&b, start);
  Append32(&b, end);
  Append16(&b, static_cast<uint16_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// An event payload: a zero byte, the kind byte, then the text as AppendText writes it. For
// example, Payload(0x20, "a") starts 0x00 0x20.
Bytes Payload(unsigned char kind, const std::string& text) {
  Bytes b = {0x00, kind};
  AppendText(&b, text);
  return b;
}

class LxEventsTest : public TempDirTest {
 protected:
  // The names in the working directory, sorted.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Opens the file, reads every packet, closes; fails the test when the open fails.
  std::vector<Packet> Stream(const std::string& path) {
    TextFileInfo* h = Events().Open(path.c_str());
    // EXPECT rather than ASSERT, so a failed open ends the stream with no packets but the test
    // goes on.
    EXPECT_NE(h, nullptr) << path;
    if (h == nullptr) return {};
    std::vector<Packet> packets = ReadAllPackets(Events(), h);
    Events().Close(h);
    return packets;
  }
  std::vector<Packet> StreamText(const std::string& text) {
    return Stream(WriteFile("events.txt", text));
  }
  // Close is called even when the open failed; LXFile_Close accepts a null handle and frees only
  // the shared packet buffer.
  bool Opens(const std::string& text) {
    TextFileInfo* h = Events().Open(WriteFile("events.txt", text).c_str());
    Events().Close(h);
    return h != nullptr;
  }
};

// Leading blanks, a comment and an empty line give no events. The "i" line's end of 0 becomes
// kNoEnd, and its double space is kept. Both start at 0:05, which is 50 tenths, so each timestamp
// is 50 x 100 = 5000 ms.
TEST_F(LxEventsTest, CompilesCommentsBlankLinesUrlAndTextLines) {
  std::vector<Packet> p =
      StreamText("# comment\n\n   u 0:05 0:10 target.html\ni 0:05 0 Hello  World\n");
  ASSERT_EQ(p.size(), 2u);
  // The sequence counter runs on across earlier tests, so only its step from packet to packet is
  // checked.
  uint16_t seq = p[0].desc.sequence;
  EXPECT_EQ(p[0].bytes, EventPacket(seq, 50, 100, Payload(0x20, "target.html")));
  EXPECT_EQ(p[1].bytes, EventPacket(seq + 1, 50, kNoEnd, Payload(0x00, "Hello  World")));
  for (const Packet& pk : p) {
    EXPECT_EQ(pk.desc.timestamp, 5000u);
    EXPECT_EQ(pk.desc.reserved, 0);
    EXPECT_EQ(pk.desc.flags, 10);
  }
  EXPECT_EQ(p[1].desc.sequence, static_cast<uint16_t>(seq + 1));
}

TEST_F(LxEventsTest, EveryLineKindGivesItsPayload) {
  // Packets come back in start order, not file order. "U 0.5" is 5 tenths, "c 2" is 20, "A 3" is
  // 30 and "I 1:00" is 600, while the title record is stored at 0. The CR of the "A" line and the
  // URL's trailing words are dropped.
  std::vector<Packet> p = StreamText(
      "A 3 0 Alert text\r\n"
      "c 2 4\t caption\n"
      "I 1:00 2:00 info\n"
      "TITLE 1:00 263 Intro\n"
      "U 0.5 9 http://x/y?z=1 trailing words ignored\n");
  ASSERT_EQ(p.size(), 5u);
  Bytes title = {0x00, 0x30, 0x07, 0x00, 0x00, 0x02, 0x58};
  AppendText(&title, "Intro");
  title.insert(title.end(), {0, 0, 0, 0, 0});
  struct Expect {
    uint32_t start, end;
    Bytes payload;
  } expected[] = {
      {0, kNoEnd, title},  // stored at 0: before everything later
      {5, 90, Payload(0x20, "http://x/y?z=1")},
      {20, 40, Payload(0x02, " caption")},  // one separator ends the end time
      {30, kNoEnd, Payload(0x01, "Alert text")},
      {600, 1200, Payload(0x00, "info")},
  };
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].bytes, EventPacket(p[i].desc.sequence, expected[i].start, expected[i].end,
                                      expected[i].payload))
        << i;
    EXPECT_EQ(p[i].desc.timestamp, expected[i].start * 100) << i;
  }
}

// An unknown kind, a missing text or a blank text refuses the file. A "t" line with only a start
// ends the file, so later lines, even bad ones, are never checked.
TEST_F(LxEventsTest, BadLinesFailTheOpenAndAShortTitleLineEndsTheFile) {
  struct Case {
    const char* text;
    bool opens;
  } cases[] = {
      {"x 0 0 text\n", false},
      {"u 0:01\n", false},
      {"u 0:01 0:02\n", false},
      {"i 0:01 0:02\n", false},
      {"i 0:01 0:02 \n", false},
      {"5 0 0 text\n", false},
      {"i 1 2 fine\nt 0:01\nx this line is never read\n", true},
      {"t 0:01 5\n", true},
      {"# only a comment\n", true},
      {"", false},  // shorter than 5 bytes
      {"i 1     \n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Opens(c.text), c.opens) << c.text;
  // Only the event before the short title line is streamed.
  EXPECT_EQ(StreamText("i 1 2 fine\nt 0:01\nx never read\n").size(), 1u);
}

TEST_F(LxEventsTest, ALineOrAnEventTheStreamCannotCarryRefusesTheFile) {
  const std::string good = "u 1 2 first.html\n";
  struct Case {
    const char* name;
    std::string line;
    const char* message;  // expected on standard error; null: the file opens
  } cases[] = {
      {"510 characters, payload of 502", "i    0  0 " + std::string(500, 'x') + "\n", nullptr},
      {"510 characters and CR LF", "i    0  0 " + std::string(500, 'x') + "\r\n", nullptr},
      {"a comment of 600 characters", "  # " + std::string(596, 'u') + "\n", nullptr},
      {"510 characters, payload of 506", "i 0 0 " + std::string(504, 'x') + "\n",
       "Error: events.txt: line 2: an event of 506 bytes does not fit in a packet.\n"},
      {"511 characters", "u 0 0 " + std::string(505, 'x') + "\n",
       "Error: events.txt: line 2 is longer than 510 characters.\n"},
      {"540 characters", "u 1 2 " + std::string(534, 'x') + " 9\n",
       "Error: events.txt: line 2 is longer than 510 characters.\n"},
      {"title of 503 bytes", "t 1 7 " + std::string(491, 'x') + "\n",
       "Error: events.txt: line 2: an event of 503 bytes does not fit in a packet.\n"},
  };
  for (const Case& c : cases) {
    capture::CaptureStderr();
    TextFileInfo* h = Events().Open(WriteFile("events.txt", good + c.line + good).c_str());
    std::vector<Packet> p;
    if (h != nullptr) p = ReadAllPackets(Events(), h);
    Events().Close(h);
    std::string err = capture::GetCapturedStderr();
    EXPECT_EQ(h != nullptr, c.message == nullptr) << c.name;
    EXPECT_EQ(err, c.message != nullptr ? c.message : "") << c.name;
    if (h == nullptr) continue;
    // The comment line gives no event, so only the two good lines stream.
    if (c.line.find('#') != std::string::npos) {
      EXPECT_EQ(p.size(), 2u) << c.name;
      continue;
    }
    // The long event starts at 0, before the good lines' 10 tenths, so it comes first with 12 +
    // 502 bytes.
    ASSERT_EQ(p.size(), 3u) << c.name;
    EXPECT_EQ(p[0].bytes.size(), 12u + 502u) << c.name << ": it starts first";
  }
}

TEST_F(LxEventsTest, MissingAndTooShortFilesDoNotOpen) {
  EXPECT_EQ(Events().Open("no-such-file"), nullptr);
  // "u 1" is 3 bytes, shorter than the 5 a file needs, and the refusal leaves no database at the
  // temporary name.
  WriteFile("tiny", "u 1");
  EXPECT_EQ(Events().Open("tiny"), nullptr);
  EXPECT_FALSE(Exists(kTempDb));
}

TEST_F(LxEventsTest, MediaPropertiesDescribeOneEventStream) {
  TextFileInfo* h = Events().Open(WriteFile("e.txt", "u 1 2 a.html\n").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Events().NumMediaHeaders(h), 1);
  EXPECT_EQ(Events().ReadContent(h), nullptr);
  uint32_t size = 0;
  // Only stream 0 exists; stream 1 gives null.
  EXPECT_EQ(Events().ReadMediaProperties(h, 1, &size), nullptr);
  MediaProperties* m = Events().ReadMediaProperties(h, 0, &size);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->object_id, 0x4D445052u);
  EXPECT_EQ(std::string(m->mime_type, m->mime_type_length), "application/x-zq-ondraevent");
  EXPECT_EQ(m->size, 46u + 27u);
  EXPECT_EQ(size, m->size);
  uint32_t zeros[] = {m->max_bit_rate,    m->avg_bit_rate,        m->max_packet_size,
                      m->avg_packet_size, m->start_time,          m->preroll,
                      m->duration,        m->type_specific_length};
  for (uint32_t z : zeros) EXPECT_EQ(z, 0u);
  EXPECT_EQ(m->object_version, 0);
  EXPECT_EQ(m->stream_number, 0);
  EXPECT_EQ(m->stream_name_length, 0);
  EXPECT_EQ(m->stream_name, nullptr);
  EXPECT_EQ(m->type_specific_data, nullptr);
  Events().Close(h);
  EXPECT_EQ(Events().ReadMediaProperties(nullptr, 0, &size), nullptr);
  EXPECT_EQ(Events().NumMediaHeaders(nullptr), 0);
  Events().Close(nullptr);
}

TEST_F(LxEventsTest, SequenceNumbersContinueAcrossFiles) {
  std::vector<Packet> a = StreamText("u 1 2 a\nu 2 3 b\nu 3 4 c\n");
  ASSERT_EQ(a.size(), 3u);
  std::vector<Packet> b = Stream(WriteFile("second.txt", "i 0 0 x\n"));
  ASSERT_EQ(b.size(), 1u);
  // The counter ran 3 steps through the first file and goes on in the second. The packet's first 2
  // bytes hold the same number as its description.
  EXPECT_EQ(b[0].desc.sequence, static_cast<uint16_t>(a[0].desc.sequence + 3));
  EXPECT_EQ(Get16(b[0].bytes, 0), b[0].desc.sequence);
}

TEST_F(LxEventsTest, TheCompiledDatabaseHasNoNameAndNothingIsLeftBehind) {
  WriteFile("e.txt", "u 1 2 a.html\n");
  WriteFile("bad.txt", "u 1 2 a.html\nx 1\n");
  TextFileInfo* h = Events().Open("e.txt");
  ASSERT_NE(h, nullptr);
  // While the compiled database is open, the directory still holds only the two inputs.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"bad.txt", "e.txt"}));
  EXPECT_EQ(ReadAllPackets(Events(), h).size(), 1u);
  Events().Close(h);
  // A compile that fails at the second line also leaves nothing behind.
  EXPECT_EQ(Events().Open("bad.txt"), nullptr);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"bad.txt", "e.txt"}));
}

TEST_F(LxEventsTest, ADatabaseIsReadDirectlyAndCloseDeletesNothing) {
  Bytes db = {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x02};
  Bytes payload = Payload(0x20, "direct.html");
  Bytes packet = EventPacket(0, 7, 9, payload);
  // A record is a packet without its 2-byte sequence number.
  db.insert(db.end(), packet.begin() + 2, packet.end());
  WriteFile("events.sbe", std::string(db.begin(), db.end()));
  // A file under the temporary name must survive, since a database is read without compiling.
  WriteFile(kTempDb, "not ours");
  TextFileInfo* h = Events().Open("events.sbe");
  ASSERT_NE(h, nullptr);
  std::vector<Packet> p = ReadAllPackets(Events(), h);
  Events().Close(h);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].bytes, EventPacket(p[0].desc.sequence, 7, 9, payload));
  EXPECT_EQ(ReadFile(kTempDb), Bytes({'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));
}

// Both processes compile and stream in one working directory at the same time, many times
// over; each must only ever see its own events.
TEST_F(LxEventsTest, TwoProcessesCompilingInOneDirectoryEachStreamTheirOwnEvents) {
  // Each process streams its own 1000 events 60 times. Any failed open, wrong packet count or
  // foreign event counts as a fault.
  auto run = [this](const std::string& who) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
      text += "u " + std::to_string(i) + " 0 " + who + std::to_string(i) + ".html\n";
    std::string path = WriteFile(who + ".txt", text);
    int faults = 0;
    for (int round = 0; round < 60; ++round) {
      TextFileInfo* h = Events().Open(path.c_str());
      if (h == nullptr) {
        ++faults;
        continue;
      }
      std::vector<Packet> p = ReadAllPackets(Events(), h);
      Events().Close(h);
      if (p.size() != 1000) ++faults;
      for (const Packet& k : p)
        if (k.bytes.size() < 15 || k.bytes[14] != who[0]) ++faults;
    }
    return faults;
  };
  // The child's status is 0 only when it saw no fault.
  ForkedChild child([&] { return run("child") == 0 ? 0 : 1; });
  EXPECT_EQ(run("parent"), 0);
  EXPECT_EQ(child.Wait().status, 0);
  // Neither process left a database behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"child.txt", "parent.txt"}));
}

TEST_F(LxEventsTest, OversizedRecordsRefuseADatabaseAndCutOnesEndTheStream) {
  struct Case {
    const char* name;
    uint16_t announced;
    size_t present;
    size_t packets;
  } cases[] = {
      {"502 bytes fit", 502, 502, 2},
      {"503 bytes refuse the file", 503, 503, 0},
      {"payload cut short", 40, 10, 0},
  };
  for (const Case& c : cases) {
    Bytes db = {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x02};
    for (int i = 0; i < 2; ++i) {
      Append32(&db, 1);
      Append32(&db, 2);
      Append16(&db, c.announced);
      // With a cut payload, the loop stops after the first record, so the file ends mid-payload.
      db.insert(db.end(), c.present, 'p');
      if (c.present < c.announced) break;
    }
    WriteFile("big.sbe", std::string(db.begin(), db.end()));
    capture::CaptureStderr();
    TextFileInfo* h = Events().Open("big.sbe");
    std::string err = capture::GetCapturedStderr();
    // The open walks every header: a 503-byte payload refuses the file, while a cut one still
    // opens and then streams nothing.
    EXPECT_EQ(h != nullptr, c.announced <= 502) << c.name;
    if (h == nullptr) {
      EXPECT_EQ(err,
                "Error: big.sbe: the event at offset 7 has 503 bytes, too many for a packet.\n");
      continue;
    }
    EXPECT_EQ(ReadAllPackets(Events(), h).size(), c.packets) << c.name;
    Events().Close(h);
  }
}

TEST_F(LxEventsTest, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  WriteFile("victim", "precious");
  // The compile must not write through a link at its temporary name: the target keeps its
  // contents.
  ASSERT_TRUE(MakeLink("victim", kTempDb));
  std::vector<Packet> p = StreamText("u 1 2 a.html\n");
  EXPECT_EQ(p.size(), 1u);
  EXPECT_EQ(ReadFile("victim"), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

// The one-pass compiler must write exactly the file that inserting the lines one by one
// with EventServiceInsert gives, also when many events share a start time.
TEST_F(LxEventsTest, CompiledDatabaseEqualsOneByOneInsertion) {
  using Create = EventService* (*)();
  using Open = int (*)(EventService*, const char*);
  using Insert = int (*)(EventService*, uint32_t, uint32_t, uint16_t, const void*);
  using Destroy = void (*)(EventService*);
  // The one-by-one inserter is looked up from the same plug-in, so both files come from the
  // plug-in's own code.
  auto create = reinterpret_cast<Create>(Events().Symbol("EventServiceCreate"));
  auto open = reinterpret_cast<Open>(Events().Symbol("EventServiceOpen"));
  auto insert = reinterpret_cast<Insert>(Events().Symbol("EventServiceInsert"));
  auto destroy = reinterpret_cast<Destroy>(Events().Symbol("EventServiceDestroy"));

  std::string text;
  EventService* ref = create();
  ASSERT_EQ(open(ref, "reference.sbe"), 1);
  // A fixed seed makes the event list, and so the expected file, the same on every run.
  srand(7);
  for (int i = 0; i < 600; ++i) {
    // Starts of 0 to 5 seconds across 600 events put about 100 events on each start.
    uint32_t sec = static_cast<uint32_t>(rand() % 6);  // many equal starts
    std::string at = std::to_string(sec);
    std::string body = "event" + std::to_string(i);
    uint32_t rec_start = sec * 10, end = kNoEnd;
    Bytes payload;
    switch (i % 4) {
      case 0:
        text += "u " + at + " " + std::to_string(sec + 1) + ".5 " + body + "\n";
        // "sec+1 .5" seconds is (sec + 1) x 10 + 5 tenths; for sec 2 that is "3.5", 35.
        end = (sec + 1) * 10 + 5;
        payload = Payload(0x20, body);
        break;
      case 1:
        text += "i " + at + " 0 " + body + "\n";
        payload = Payload(0x00, body);
        break;
      case 2:
        text += "# comment " + body + "\nc " + at + " 0:59  " + body + "\n";
        end = 590;
        // Of the two spaces after "0:59", one ends the end time and the other starts the text.
        payload = Payload(0x02, " " + body);
        break;
      case 3:
        text += "t " + at + " " + std::to_string(i) + " " + body + "\n";
        payload = {0x00, 0x30, static_cast<unsigned char>(i & 0xFF), 0,
                   0,    0,    static_cast<unsigned char>(sec * 10)};
        AppendText(&payload, body);
        payload.insert(payload.end(), {0, 0, 0, 0, 0});
        // A title record is stored at 0, and its real start, sec x 10 (at most 50), goes into the
        // payload's last header byte.
        rec_start = 0;
        break;
    }
    ASSERT_EQ(insert(ref, rec_start, end, static_cast<uint16_t>(payload.size()), payload.data()),
              1);
  }
  destroy(ref);

  // The compiled database has no name; its records come back as the packets' tails.
  Bytes compiled = {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x02};
  for (const Packet& p : Stream(WriteFile("many.txt", text)))
    compiled.insert(compiled.end(), p.bytes.begin() + 2, p.bytes.end());
  Bytes expected = ReadFile("reference.sbe");
  // 600 records of at least a 10-byte header each after the 7-byte file header; a smaller
  // reference means the inserts went wrong.
  ASSERT_GT(expected.size(), 7u + 600u * 10u);
  EXPECT_TRUE(compiled == expected)
      << "compiled " << compiled.size() << " bytes, inserted " << expected.size();
}

}  // namespace
