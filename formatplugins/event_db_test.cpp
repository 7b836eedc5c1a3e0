// The event database through the exports of lxevents.so.
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace {

struct EventDbApi {
  EventService* (*Create)();
  void (*Destroy)(EventService*);
  int (*Open)(EventService*, const char*);
  int (*Close)(EventService*);
  int (*Insert)(EventService*, uint32_t, uint32_t, uint16_t, const void*);
  int (*Header)(EventService*, EventData*);
  int (*Next)(EventService*, EventData*);
  int (*Skip)(EventService*, EventData*);
  int (*Check)(EventService*, EventData*);
  int (*CheckAtTime)(EventService*, uint32_t, EventData*);
  int (*Seek)(EventService*, uint32_t);
  int (*SeekExcluding)(EventService*, uint32_t, uint32_t);
  int (*Remove)(EventService*, int32_t);
  long (*FileLength)(FILE*);
  int (*Move)(FILE*, long, long, long);
};

template <typename F>
void Bind(const FormatPlugin& p, F* fn, const char* name) {
  *fn = reinterpret_cast<F>(p.Symbol(name));
}

const EventDbApi& Api() {
  static EventDbApi api = [] {
    const FormatPlugin& p = LoadFormatPlugin("lxevents");
    EventDbApi a{};
    Bind(p, &a.Create, "EventServiceCreate");
    Bind(p, &a.Destroy, "EventServiceDestroy");
    Bind(p, &a.Open, "EventServiceOpen");
    Bind(p, &a.Close, "EventServiceClose");
    Bind(p, &a.Insert, "EventServiceInsert");
    Bind(p, &a.Header, "Header");
    Bind(p, &a.Next, "EventServiceNext");
    Bind(p, &a.Skip, "EventServiceSkip");
    Bind(p, &a.Check, "EventServiceCheck");
    Bind(p, &a.CheckAtTime, "EventServiceCheckAtTime");
    Bind(p, &a.Seek, "EventServiceSeek");
    Bind(p, &a.SeekExcluding, "EventServiceSeekExcluding");
    Bind(p, &a.Remove, "EventServiceRemove");
    Bind(p, &a.FileLength, "GetFileLength");
    Bind(p, &a.Move, "FileMove");
    return a;
  }();
  return api;
}

constexpr uint32_t kNoEnd = 0xFFFFFFFFu;
const Bytes kEmptyDb = {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x02};

struct Rec {
  uint32_t start, end;
  std::string payload;
};

class EventDbTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    db_ = Api().Create();
    ASSERT_NE(db_, nullptr);
  }
  void TearDown() override {
    Api().Destroy(db_);
    TempDirTest::TearDown();
  }
  void OpenWith(const std::vector<Rec>& records) {
    ASSERT_EQ(Api().Open(db_, "events.db"), 1);
    for (const Rec& r : records)
      ASSERT_EQ(Api().Insert(db_, r.start, r.end, static_cast<uint16_t>(r.payload.size()),
                             r.payload.data()),
                1);
    Reopen();  // reading starts at the first record
  }
  void Reopen() {
    Api().Close(db_);
    ASSERT_EQ(Api().Open(db_, "events.db"), 1);
  }
  // Payloads of the rest of the file, read with Header and Next.
  std::vector<std::string> ReadPayloads() {
    std::vector<std::string> out;
    EventData d;
    char buf[600];
    d.data = buf;
    while (Api().Header(db_, &d)) {
      EXPECT_EQ(Api().Next(db_, &d), 1);
      out.emplace_back(buf, d.length);
    }
    return out;
  }
  // Starts of the records that successive EventServiceCheck calls return.
  std::vector<uint32_t> CheckAll() {
    std::vector<uint32_t> starts;
    EventData d;
    while (Api().Check(db_, &d)) {
      starts.push_back(d.start);
      Api().Skip(db_, &d);
    }
    return starts;
  }
  EventService* db_ = nullptr;
};

TEST_F(EventDbTest, OpeningAMissingPathCreatesAnEmptyDatabase) {
  ASSERT_EQ(Api().Open(db_, "new.db"), 1);
  Api().Close(db_);
  EXPECT_EQ(ReadFile("new.db"), kEmptyDb);
}

TEST_F(EventDbTest, OpenChecksMagicLengthAndVersion) {
  struct Case {
    const char* name;
    Bytes content;
    int result;
  } cases[] = {
      {"version 2", kEmptyDb, 1},
      {"version 1", {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x01}, 1},
      {"version 3", {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x03}, 0},
      {"version 0x0100", {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x01, 0x00}, 0},
      {"six bytes", {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00}, 0},
      {"three bytes", {0x2E, 0x73, 0x62}, 0},
      {"wrong magic", {0x2E, 0x73, 0x62, 0x65, 0xFE, 0x00, 0x02}, 0},
  };
  for (const Case& c : cases) {
    WriteFile("x.db", std::string(c.content.begin(), c.content.end()));
    EXPECT_EQ(Api().Open(db_, "x.db"), c.result) << c.name;
    EXPECT_EQ(Api().Close(db_), c.result) << c.name << ": a refused file stays closed";
  }
}

TEST_F(EventDbTest, OpenFailsWhenTheHandleHasAFileAndCloseWithoutOne) {
  EXPECT_EQ(Api().Close(db_), 0);
  ASSERT_EQ(Api().Open(db_, "a.db"), 1);
  EXPECT_EQ(Api().Open(db_, "b.db"), 0);
  EXPECT_FALSE(Exists("b.db"));
}

TEST_F(EventDbTest, InsertKeepsStartOrderAndInsertionOrderForTies) {
  OpenWith({{5, 10, "five-a"}, {3, 4, "three"}, {5, kNoEnd, "five-b"}, {0, 1, "zero"}});
  EXPECT_EQ(ReadPayloads(), (std::vector<std::string>{"zero", "three", "five-a", "five-b"}));
  Bytes expected = kEmptyDb;
  for (const Rec& r : std::vector<Rec>{
           {0, 1, "zero"}, {3, 4, "three"}, {5, 10, "five-a"}, {5, kNoEnd, "five-b"}}) {
    Append32(&expected, r.start);
    Append32(&expected, r.end);
    Append16(&expected, static_cast<uint16_t>(r.payload.size()));
    AppendText(&expected, r.payload);
  }
  EXPECT_EQ(ReadFile("events.db"), expected);
}

TEST_F(EventDbTest, InsertMovesATailLongerThanOneChunk) {
  std::vector<Rec> recs;
  for (int i = 0; i < 40; ++i)
    recs.push_back({10, 20, std::string(100, static_cast<char>('a' + i % 26))});
  recs.push_back({1, 2, "first"});
  OpenWith(recs);
  std::vector<std::string> got = ReadPayloads();
  ASSERT_EQ(got.size(), 41u);
  EXPECT_EQ(got[0], "first");
  for (int i = 0; i < 40; ++i) EXPECT_EQ(got[i + 1], recs[i].payload) << i;
}

const std::vector<Rec> kSeekRecords = {
    {0, 50, "a"}, {80, 200, "b"}, {90, kNoEnd, "c"}, {120, 130, "d"}, {150, 160, "e"}};

TEST_F(EventDbTest, SeekDeliversActiveEventsThenTheFirstLaterOneThenReadsOn) {
  OpenWith(kSeekRecords);
  ASSERT_EQ(Api().Seek(db_, 100), 1);
  EXPECT_EQ(CheckAll(), (std::vector<uint32_t>{80, 90, 120, 150}));
}

TEST_F(EventDbTest, SeekExcludingLeavesOutEventsActiveAtTheExcludedTime) {
  OpenWith(kSeekRecords);
  ASSERT_EQ(Api().SeekExcluding(db_, 100, 85), 1);
  EXPECT_EQ(CheckAll(), (std::vector<uint32_t>{90, 120, 150}));
}

TEST_F(EventDbTest, SeekPastTheLastEventEndsAtTheEndOfTheFile) {
  OpenWith(kSeekRecords);
  ASSERT_EQ(Api().Seek(db_, 1000), 1);
  EXPECT_EQ(CheckAll(), (std::vector<uint32_t>{90}));  // only the endless event
}

TEST_F(EventDbTest, CheckAtTimeLeavesAnEventThatIsNotDueUnread) {
  OpenWith({{50, 60, "x"}, {70, kNoEnd, "y"}});
  EventData d;
  EXPECT_EQ(Api().CheckAtTime(db_, 40, &d), 0);
  EXPECT_EQ(Api().CheckAtTime(db_, 40, &d), 0);
  ASSERT_EQ(Api().CheckAtTime(db_, 55, &d), 1);
  EXPECT_EQ(d.start, 50u);
  EXPECT_EQ(d.record_offset, 7);
  Api().Skip(db_, &d);
  EXPECT_EQ(Api().CheckAtTime(db_, 0xFFFFFFFEu, &d), 1) << "an endless event stays due";
  EXPECT_EQ(d.start, 70u);
}

TEST_F(EventDbTest, CheckAtTimeAfterASeekSkipsEndedEventsAndStopsBeforeLaterOnes) {
  OpenWith(kSeekRecords);
  ASSERT_EQ(Api().Seek(db_, 0), 1);
  EventData d;
  ASSERT_EQ(Api().CheckAtTime(db_, 100, &d), 1);  // [0,50] is over: skipped
  EXPECT_EQ(d.start, 80u);
  Api().Skip(db_, &d);
  ASSERT_EQ(Api().CheckAtTime(db_, 100, &d), 1);
  EXPECT_EQ(d.start, 90u);
  Api().Skip(db_, &d);
  EXPECT_EQ(Api().CheckAtTime(db_, 100, &d), 0);  // 120 is later: search ends, record kept
  ASSERT_EQ(Api().Header(db_, &d), 1);
  EXPECT_EQ(d.start, 120u);
}

TEST_F(EventDbTest, RemoveDeletesOneRecordAndShortensTheFile) {
  OpenWith({{1, 2, "one"}, {3, 4, "three"}, {5, 6, "five"}});
  EXPECT_EQ(Api().Remove(db_, 7 + 10 + 3), 1);
  Reopen();
  EXPECT_EQ(ReadPayloads(), (std::vector<std::string>{"one", "five"}));
  EXPECT_EQ(Api().Remove(db_, 7), 1);
  EXPECT_EQ(Api().Remove(db_, 7), 1);
  Api().Close(db_);
  EXPECT_EQ(ReadFile("events.db"), kEmptyDb);
}

TEST_F(EventDbTest, RemoveRefusesOffsetsWithoutARecord) {
  OpenWith({{1, 2, "one"}});
  for (int32_t offset : {0, 3, -1, 7 + 13, 1000}) EXPECT_EQ(Api().Remove(db_, offset), 0) << offset;
  Reopen();
  EXPECT_EQ(ReadPayloads(), (std::vector<std::string>{"one"}));
}

TEST_F(EventDbTest, ShortRecordsAtTheEndOfTheFile) {
  Bytes db = kEmptyDb;
  Append32(&db, 1);
  Append32(&db, 2);
  Append16(&db, 8);
  AppendText(&db, "abc");  // payload of 8 announced, 3 present
  WriteFile("cut.db", std::string(db.begin(), db.end()));
  ASSERT_EQ(Api().Open(db_, "cut.db"), 1);
  EventData d;
  char buf[8] = {};
  d.data = buf;
  ASSERT_EQ(Api().Header(db_, &d), 1);
  EXPECT_EQ(Api().Next(db_, &d), 1) << "a cut payload is read as far as it goes";
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(Api().Header(db_, &d), 0);
  Api().Close(db_);

  WriteFile("cut2.db", std::string(db.begin(), db.begin() + 7 + 9));  // header cut short
  ASSERT_EQ(Api().Open(db_, "cut2.db"), 1);
  EXPECT_EQ(Api().Header(db_, &d), 0);
}

TEST(FileMoveTest, MovesOverlappingRangesLikeMemmove) {
  struct Case {
    long destination, source, count;
  } cases[] = {
      {0, 100, 3000},  {100, 0, 3000},  {1, 0, 2049}, {0, 1, 2049},
      {500, 500, 100}, {3000, 0, 1024}, {10, 20, 0},
  };
  for (const Case& c : cases) {
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fflush(f);
    EXPECT_EQ(Api().Move(f, c.destination, c.source, c.count), 1)
        << c.destination << "<-" << c.source;
    memmove(data.data() + c.destination, data.data() + c.source, static_cast<size_t>(c.count));
    fflush(f);
    EXPECT_EQ(Api().FileLength(f), 5000);
    Bytes got(5000);
    fseek(f, 0, SEEK_SET);
    ASSERT_EQ(fread(got.data(), 1, got.size(), f), got.size());
    EXPECT_EQ(got, data) << c.destination << "<-" << c.source << " x" << c.count;
    fclose(f);
  }
}

TEST(FileMoveTest, RefusesRangesOutsideTheFileOffsets) {
  struct Case {
    long destination, source, count;
  } cases[] = {
      {-1, 0, 4},
      {0, -1, 4},
      {0, 4, -1},
      {LONG_MAX - 5, 0, 10},
      {0, LONG_MAX - 5, 10},
      {LONG_MAX, LONG_MAX - 1, LONG_MAX},
  };
  for (const Case& c : cases) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("hello world", f);
    fflush(f);
    EXPECT_EQ(Api().Move(f, c.destination, c.source, c.count), 0)
        << c.destination << "<-" << c.source << " x" << c.count;
    EXPECT_EQ(Api().FileLength(f), 11) << c.destination << "<-" << c.source;
    fclose(f);
  }
}

}  // namespace
