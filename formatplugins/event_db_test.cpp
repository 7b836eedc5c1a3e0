// The event database through the exports of lxevents.so.
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fd_wait.h"
#include "forked.h"
#include "plugin_test_support.h"
#include "process_util.h"

namespace {

// Function pointers for the exported EventService functions, filled once by Api from the loaded
// plug-in. Each pointer type must match its export exactly, because Bind casts the looked-up
// symbol without checking it.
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

// Stores the plug-in's symbol for name into *fn, cast to F. A mismatch between F and the real
// export is not detected here; it shows only when the call misbehaves.
template <typename F>
void Bind(const FormatPlugin& p, F* fn, const char* name) {
  *fn = reinterpret_cast<F>(p.Symbol(name));
}

// The function-local static runs the lambda on the first call only, so the plug-in is loaded and
// every export bound once; later calls return the same table. A forked child that runs after the
// parent's first call uses the table it inherited.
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

// The same value as kEventNoEnd: an end time meaning the event never ends.
constexpr uint32_t kNoEnd = 0xFFFFFFFFu;
// The whole file of an empty database: the five magic bytes, then version 2 as the big-endian
// bytes 00 02. A freshly created database must equal it byte for byte.
const Bytes kEmptyDb = {0x2E, 0x73, 0x62, 0x65, 0xFD, 0x00, 0x02};

// One record to insert. The payload's size becomes the 16-bit length field through a cast, so
// payloads must stay under 65536 bytes.
struct Rec {
  uint32_t start, end;
  std::string payload;
};

// Each test gets a fresh handle without a file from Create in SetUp, and Destroy frees it in
// TearDown, whether or not a file is still open.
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
  // Insert leaves the position at the new record's header, so without the final reopen a following
  // read would start mid-file rather than at the first record.
  void OpenWith(const std::vector<Rec>& records) {
    ASSERT_EQ(Api().Open(db_, "events.db"), 1);
    for (const Rec& r : records)
      ASSERT_EQ(Api().Insert(db_, r.start, r.end, static_cast<uint16_t>(r.payload.size()),
                             r.payload.data()),
                1);
    Reopen();  // reading starts at the first record
  }
  // Close's result is ignored because the handle may have no file here; Open then puts the
  // position at offset 7, the first record header.
  void Reopen() {
    Api().Close(db_);
    ASSERT_EQ(Api().Open(db_, "events.db"), 1);
  }
  // Payloads of the rest of the file, read with Header and Next.
  std::vector<std::string> ReadPayloads() {
    std::vector<std::string> out;
    EventData d;
    // 600 bytes covers every payload these tests insert (the longest is 100 bytes); Next writes at
    // most length bytes into it.
    char buf[600];
    d.data = buf;
    // Header and Next alternate as the contract requires; Header returning 0 at the end of the
    // file ends the loop.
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
    // Check applies any armed seek before reading the header. Skip must follow each header, or the
    // next Check would read payload bytes as a header; its result is not checked.
    while (Api().Check(db_, &d)) {
      starts.push_back(d.start);
      Api().Skip(db_, &d);
    }
    return starts;
  }
  EventService* db_ = nullptr;
};

// A missing path is created holding only the file header, so the closed file equals kEmptyDb.
TEST_F(EventDbTest, OpeningAMissingPathCreatesAnEmptyDatabase) {
  ASSERT_EQ(Api().Open(db_, "new.db"), 1);
  Api().Close(db_);
  EXPECT_EQ(ReadFile("new.db"), kEmptyDb);
}

// Open accepts only a file of at least 7 bytes with the magic and a version below 3. Version 1
// passes; 3 and 0x0100 (256) are refused, and so are the cut files and the wrong magic byte.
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
    // Close returns 0 without a file, so matching c.result shows a refused file was closed again
    // and the handle can be reused for the next case.
    EXPECT_EQ(Api().Close(db_), c.result) << c.name << ": a refused file stays closed";
  }
}

// The second Open fails before touching its path because the handle already has a file; b.db is
// therefore never created.
TEST_F(EventDbTest, OpenFailsWhenTheHandleHasAFileAndCloseWithoutOne) {
  EXPECT_EQ(Api().Close(db_), 0);
  ASSERT_EQ(Api().Open(db_, "a.db"), 1);
  EXPECT_EQ(Api().Open(db_, "b.db"), 0);
  EXPECT_FALSE(Exists("b.db"));
}

TEST_F(EventDbTest, InsertKeepsStartOrderAndInsertionOrderForTies) {
  // Inserted as 5, 3, 5, 0. Each record goes after every record whose start is <= its own, so
  // five-b lands after five-a and zero goes first.
  OpenWith({{5, 10, "five-a"}, {3, 4, "three"}, {5, kNoEnd, "five-b"}, {0, 1, "zero"}});
  EXPECT_EQ(ReadPayloads(), (std::vector<std::string>{"zero", "three", "five-a", "five-b"}));
  // The expected bytes are built by hand (file header, then start, end, length and payload per
  // record), so the on-disk layout is checked, not only what reads back.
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

// 40 records of 10 + 100 bytes make a 4400-byte body. Inserting start 1 last puts it before all of
// them, so the whole body must follow the new record in its old order.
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

// Intervals: a [0,50], b [80,200], c [90, no end], d [120,130], e [150,160], already in start
// order.
const std::vector<Rec> kSeekRecords = {
    {0, 50, "a"}, {80, 200, "b"}, {90, kNoEnd, "c"}, {120, 130, "d"}, {150, 160, "e"}};

TEST_F(EventDbTest, SeekDeliversActiveEventsThenTheFirstLaterOneThenReadsOn) {
  OpenWith(kSeekRecords);
  // At 100, a has ended and is skipped. b and c are active, d (120) is the first later event, and
  // reading then continues with e, giving 80, 90, 120, 150.
  ASSERT_EQ(Api().Seek(db_, 100), 1);
  EXPECT_EQ(CheckAll(), (std::vector<uint32_t>{80, 90, 120, 150}));
}

TEST_F(EventDbTest, SeekExcludingLeavesOutEventsActiveAtTheExcludedTime) {
  OpenWith(kSeekRecords);
  // b spans 85, so it is left out. c starts at 90, after the excluded time, so it is still
  // delivered with d and e.
  ASSERT_EQ(Api().SeekExcluding(db_, 100, 85), 1);
  EXPECT_EQ(CheckAll(), (std::vector<uint32_t>{90, 120, 150}));
}

TEST_F(EventDbTest, SeekPastTheLastEventEndsAtTheEndOfTheFile) {
  OpenWith(kSeekRecords);
  // Every bounded event has ended by 1000 and no event starts later, so the walk reaches the end
  // of the file after c.
  ASSERT_EQ(Api().Seek(db_, 1000), 1);
  EXPECT_EQ(CheckAll(), (std::vector<uint32_t>{90}));  // only the endless event
}

TEST_F(EventDbTest, CheckAtTimeLeavesAnEventThatIsNotDueUnread) {
  OpenWith({{50, 60, "x"}, {70, kNoEnd, "y"}});
  EventData d;
  // At 40 the first event (start 50) is not due, so it stays unread. The repeated call must again
  // return 0 rather than move on to the next record.
  EXPECT_EQ(Api().CheckAtTime(db_, 40, &d), 0);
  EXPECT_EQ(Api().CheckAtTime(db_, 40, &d), 0);
  ASSERT_EQ(Api().CheckAtTime(db_, 55, &d), 1);
  EXPECT_EQ(d.start, 50u);
  // 7 is the first record header, right after the file header.
  EXPECT_EQ(d.record_offset, 7);
  // After a successful CheckAtTime, Next or Skip must come before the next header read.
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
  // The refused record at 120 is still next: CheckAtTime left the position at its header.
  ASSERT_EQ(Api().Header(db_, &d), 1);
  EXPECT_EQ(d.start, 120u);
}

TEST_F(EventDbTest, RemoveDeletesOneRecordAndShortensTheFile) {
  OpenWith({{1, 2, "one"}, {3, 4, "three"}, {5, 6, "five"}});
  // The second record's header: 7 bytes of file header, plus 10 bytes of record header and the
  // 3-byte payload "one", gives 20.
  EXPECT_EQ(Api().Remove(db_, 7 + 10 + 3), 1);
  Reopen();
  EXPECT_EQ(ReadPayloads(), (std::vector<std::string>{"one", "five"}));
  // After each removal the following record moves up to offset 7, so removing at 7 twice drops
  // "one" and then "five". The file shrinks back to kEmptyDb.
  EXPECT_EQ(Api().Remove(db_, 7), 1);
  EXPECT_EQ(Api().Remove(db_, 7), 1);
  Api().Close(db_);
  EXPECT_EQ(ReadFile("events.db"), kEmptyDb);
}

TEST_F(EventDbTest, RemoveRefusesOffsetsWithoutARecord) {
  OpenWith({{1, 2, "one"}});
  // 0 and 3 lie inside the file header, and -1 is negative. 20 (7 + 13) is the exact end of the
  // only record, where no record starts, and 1000 lies past the end.
  for (int32_t offset : {0, 3, -1, 7 + 13, 1000}) EXPECT_EQ(Api().Remove(db_, offset), 0) << offset;
  Reopen();
  EXPECT_EQ(ReadPayloads(), (std::vector<std::string>{"one"}));
}

TEST_F(EventDbTest, ShortRecordsAtTheEndOfTheFile) {
  Bytes db = kEmptyDb;
  Append32(&db, 1);
  Append32(&db, 2);
  Append16(&db, 8);
  // The header announces an 8-byte payload but only 3 bytes follow: Next returns those 3, and
  // Header then finds the end of the file.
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

  // Only 9 of the 10 record header bytes are kept: Open still accepts the file, but Header returns
  // 0 for the incomplete header.
  WriteFile("cut2.db", std::string(db.begin(), db.begin() + 7 + 9));  // header cut short
  ASSERT_EQ(Api().Open(db_, "cut2.db"), 1);
  EXPECT_EQ(Api().Header(db_, &d), 0);
}

// ---- Failures: what an edit or an open that cannot succeed leaves behind ----

// The payload of the record starting at start in the databases below.
std::string PayloadFor(uint32_t start, size_t size) {
  // Example: start 105, size 7 fills with 'a' + 105 % 26 = 'b'; "105" then replaces the first 3
  // characters, giving "105bbbb". With size 2, replace swaps 2 characters for "105" and substr
  // cuts the result back to "10".
  std::string p(size, static_cast<char>('a' + start % 26));
  p.replace(0, std::min(size, std::to_string(start).size()), std::to_string(start));
  return p.substr(0, size);
}

// Writes a database of count records starting at 100, 101, ... with payloads of size bytes.
void WriteNumberedDb(const char* path, int count, size_t size) {
  // Written directly, without the plug-in, so each test starts from known bytes; each end is start
  // + 1, and count 0 leaves kEmptyDb alone.
  Bytes db = kEmptyDb;
  for (int i = 0; i < count; ++i) {
    uint32_t start = 100u + static_cast<uint32_t>(i);
    Append32(&db, start);
    Append32(&db, start + 1);
    Append16(&db, static_cast<uint16_t>(size));
    AppendText(&db, PayloadFor(start, size));
  }
  FILE* f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(db.data(), 1, db.size(), f), db.size());
  fclose(f);
}

// Walks a database from the front: the records must follow one another up to the exact end
// of the file, in start order, each with its numbered payload or the payload "front".
// Returns the number of records, or -1 for a database that is not sound.
int SoundRecords(const char* path, size_t size) {
  // A fresh handle on every call reads the file at path as it is now, not an older copy another
  // handle still holds.
  EventService* db = Api().Create();
  if (!Api().Open(db, path)) {
    Api().Destroy(db);
    return -1;
  }
  EventData d;
  // 65536 bytes hold any payload a 16-bit length can announce.
  std::string buf(65536, '\0');
  d.data = &buf[0];
  // end is where the next record header must start; each record adds 10 + length.
  long end = 7;
  uint32_t last = 0;
  int count = 0;
  bool sound = true;
  while (sound && Api().Header(db, &d)) {
    // Each record must start exactly where the previous one ended, keep start order, and carry
    // either its numbered payload or the inserted "front".
    sound = Api().Next(db, &d) == 1 && d.start >= last && d.record_offset == end &&
            (buf.substr(0, d.length) == "front" ||
             buf.substr(0, d.length) == PayloadFor(d.start, size));
    last = d.start;
    end += 10 + d.length;
    ++count;
  }
  Api().Destroy(db);
  // The walk must end exactly at the file size; trailing bytes or a cut record make the database
  // unsound.
  if (FileSize(path) != end) sound = false;
  return sound ? count : -1;
}

TEST_F(EventDbTest, AnEditThatCannotBeWrittenLeavesTheDatabaseAsItWas) {
  struct Case {
    const char* name;
    bool insert;     // else remove the second record
    uint32_t start;  // of the inserted record
    long limit;      // file-size limit; 0: the database's own size
  } cases[] = {
      {"insert at the front", true, 0, 0},
      {"insert in the middle", true, 105, 0},
      {"insert at the end", true, 500, 0},
      {"remove, new file over the limit", false, 0, 60},
  };
  for (const Case& c : cases) {
    WriteNumberedDb("events.db", 10, 7);
    Bytes before = ReadFile("events.db");
    // With the limit at the database's own size, any insert would need a larger file. The removal
    // leaves 160 bytes (7 + 9 × 17), above the 60-byte limit. Either way the edit's write must
    // fail.
    long limit = c.limit != 0 ? c.limit : static_cast<long>(before.size());
    // Exit status: 1 for the call's result, 2 when the handle still reads the ten records.
    int status = RunForked([&] {
                   LimitFileSize(limit);
                   EventService* db = Api().Create();
                   if (!Api().Open(db, "events.db")) return 9;
                   // 7 + 17 = 24 is the second record's header, since each numbered record is 10 +
                   // 7 bytes.
                   int result = c.insert ? Api().Insert(db, c.start, kNoEnd, 5, "front")
                                         : Api().Remove(db, 7 + 17);
                   // Seek rewinds to the first record, so the count covers the whole database the
                   // handle reads after the failed edit.
                   Api().Seek(db, 0);
                   EventData d;
                   int seen = 0;
                   while (Api().Check(db, &d) && Api().Skip(db, &d)) ++seen;
                   Api().Destroy(db);
                   // Expected total 2: the call returned 0 and the handle still reads all ten
                   // records.
                   return result + (seen == 10 ? 2 : 0);
                 }).status;
    EXPECT_EQ(status, 2) << c.name;
    EXPECT_EQ(ReadFile("events.db"), before) << c.name;
  }
}

// The child inserts start-50 records into a database of 2000 records of 1010 bytes each, and is
// killed after growing delays. Whenever the kill lands, the file at the name must be a whole
// database.
TEST_F(EventDbTest, AnInsertKilledMidwayLeavesTheOldOrTheNewDatabase) {
  constexpr int kRecords = 2000;
  constexpr size_t kSize = 1000;
  WriteNumberedDb("events.db", kRecords, kSize);
  int last = kRecords;
  for (int delay_ms : {2, 7, 15, 30, 60}) {
    ForkedChild inserter([] {
      EventService* db = Api().Create();
      if (!Api().Open(db, "events.db")) return 1;
      for (;;) Api().Insert(db, 50, 60, 5, "front");
    });
    SleepMs(delay_ms);
    inserter.Kill();
    int count = SoundRecords("events.db", kSize);
    // The count never drops: a kill leaves either the old or the new database, so records already
    // renamed into place survive.
    EXPECT_GE(count, last) << "killed after " << delay_ms << " ms";
    last = count;
  }
}

// ---- Two processes editing one database ----

// Inserts count records starting at first, first + step, ... with their numbered payloads
// of 7 bytes through handle db; returns how many inserts were refused.
int InsertNumbered(EventService* db, uint32_t first, uint32_t step, int count) {
  int refused = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t start = first + step * static_cast<uint32_t>(i);
    if (Api().Insert(db, start, start + 1, 7, PayloadFor(start, 7).data()) != 1) ++refused;
  }
  return refused;
}

TEST_F(EventDbTest, TwoProcessesInsertingTogetherKeepEveryRecord) {
  WriteNumberedDb("events.db", 0, 7);
  // Each child and the parent close their write ends. When the last one closes, the read end turns
  // readable at end of file, releasing both writers at once.
  Pipe go;  // both writers start when its write end closes everywhere
  ASSERT_TRUE(go.ok());
  auto writer = [&go](uint32_t first) {
    return [&go, first] {
      go.CloseWrite();
      EventService* db = Api().Create();
      if (!Api().Open(db, "events.db")) return 99;
      // 98 when the start signal does not come within 10000 ms.
      if (wait_readable(go.read_fd(), 10000) != 1) return 98;
      // Interleaved starts, so that every insert lands between the other writer's records.
      int refused = InsertNumbered(db, first, 2, 300);
      Api().Destroy(db);
      return refused > 0 ? 1 : 0;
    };
  };
  ForkedChild a(writer(100));
  ForkedChild b(writer(101));
  ASSERT_TRUE(a.started() && b.started());
  go.CloseWrite();
  EXPECT_EQ(a.Wait().status, 0) << "an insert was refused";
  EXPECT_EQ(b.Wait().status, 0) << "an insert was refused";
  // 300 records from each writer, with starts 100, 102, ... and 101, 103, ...: all 600 must be
  // present and in order.
  EXPECT_EQ(SoundRecords("events.db", 7), 600);
}

TEST_F(EventDbTest, AnInsertThroughAnOlderHandleKeepsAnotherProcesssRecords) {
  WriteNumberedDb("events.db", 0, 7);
  ASSERT_EQ(Api().Open(db_, "events.db"), 1);  // opened before the other process's inserts
  EXPECT_EQ(RunForked([] {
              EventService* db = Api().Create();
              if (!Api().Open(db, "events.db")) return 99;
              int refused = InsertNumbered(db, 100, 1, 5);
              Api().Destroy(db);
              return refused;
            }).status,
            0);
  // db_ was opened before the child's inserts of 100..104, yet its insert goes into the current
  // file, so all six records are present.
  ASSERT_EQ(Api().Insert(db_, 103, 104, 5, "front"), 1);
  EXPECT_EQ(SoundRecords("events.db", 7), 6);
  // The handle reads the database it has just written: the new record after 100..103.
  EventData d;
  ASSERT_EQ(Api().Header(db_, &d), 1);
  // Records 100..103 take 17 bytes each, and the new start-103 record goes after the existing 103:
  // 7 + 68 = 75.
  EXPECT_EQ(d.record_offset, 7 + 4 * 17);
  EXPECT_EQ(d.length, 5);

  // A removal by an offset read before another process's insert is refused, not applied
  // to whatever record lies there now; read again, the offset is taken.
  EventData first;
  ASSERT_EQ(Api().Seek(db_, 0), 1);
  ASSERT_EQ(Api().Header(db_, &first), 1);
  // The child inserts start 50 at the front, so offset 7 in the current file now names a different
  // record.
  EXPECT_EQ(RunForked([] {
              EventService* db = Api().Create();
              int refused = Api().Open(db, "events.db") ? InsertNumbered(db, 50, 1, 1) : 99;
              Api().Destroy(db);
              return refused;
            }).status,
            0);
  // Refused because the file was replaced since db_ read it; the handle now reads the current
  // database.
  EXPECT_EQ(Api().Remove(db_, first.record_offset), 0);
  EXPECT_EQ(SoundRecords("events.db", 7), 7);
  ASSERT_EQ(Api().Seek(db_, 0), 1);
  ASSERT_EQ(Api().Header(db_, &first), 1);
  EXPECT_EQ(first.start, 50u);
  // Read again from the current file, offset 7 is start 50, so the removal is applied.
  ASSERT_EQ(Api().Remove(db_, first.record_offset), 1);
  EXPECT_EQ(SoundRecords("events.db", 7), 6);
  ASSERT_EQ(Api().Seek(db_, 0), 1);
  ASSERT_EQ(Api().Header(db_, &first), 1);
  EXPECT_EQ(first.start, 100u);
}

// A sparse database of 32768 records with 65535-byte payloads, 2.15 GB long: only the first
// 32763 records end at offsets that a record offset can hold.
TEST_F(EventDbTest, WalksStopWhereOffsetsLeaveThirtyTwoBitsAndInsertsAreRefused) {
  // kRecord is 65545 bytes. (INT32_MAX − 7) / 65545 = 32763, so record 32763 has its header at
  // 2147450842 but its payload would end past INT32_MAX.
  constexpr long kRecord = 10 + 65535;
  constexpr int kRecords = 32768, kReachable = (INT32_MAX - 7) / kRecord;
  ASSERT_EQ(kReachable, 32763);
  {
    // Each header written at its offset: what lies between stays a hole.
    std::ofstream big("big.db", std::ios::binary | std::ios::trunc);
    big.write(reinterpret_cast<const char*>(kEmptyDb.data()), 7);
    for (int i = 0; i < kRecords; ++i) {
      Bytes h;
      Append32(&h, static_cast<uint32_t>(i));
      Append32(&h, static_cast<uint32_t>(i));
      Append16(&h, 65535);
      // i * kRecord is computed as long, so offsets beyond 2 GB do not overflow.
      big.seekp(7 + i * kRecord);
      big.write(reinterpret_cast<const char*>(h.data()), 10);
    }
    ASSERT_TRUE(big.good());
  }
  std::error_code error;
  // Extends the file to 7 + 32768 × 65545 = 2147778567 bytes, so the last payload is a hole and
  // the size is complete.
  std::filesystem::resize_file("big.db", 7 + kRecords * kRecord, error);
  ASSERT_FALSE(error) << error.message();

  ASSERT_EQ(Api().Open(db_, "big.db"), 1);
  EventData d;
  int walked = 0;
  // For record 32763, Header succeeds but Skip returns 0, ending the walk at kReachable.
  while (Api().Header(db_, &d) && Api().Skip(db_, &d)) {
    EXPECT_EQ(d.start, static_cast<uint32_t>(walked));
    ++walked;
  }
  EXPECT_EQ(walked, kReachable);
  EXPECT_EQ(Api().Header(db_, &d), 0) << "payload bytes are not read as a header";
  EXPECT_EQ(Api().Seek(db_, 0xFFFFFFFEu), 1);
  EXPECT_EQ(Api().Check(db_, &d), 0) << "seek past every event: start " << d.start;
  // Refused because the grown file would hold offsets past INT32_MAX. The unchanged size below
  // shows nothing was written.
  EXPECT_EQ(Api().Insert(db_, 5, 6, 1, "x"), 0);
  Api().Close(db_);
  EXPECT_EQ(FileSize("big.db"), 7 + kRecords * kRecord);
}

TEST_F(EventDbTest, OpenRefusesWhatItCannotReadOrWriteAHeaderInto) {
  // A directory, a fifo and a file whose reads fail: none of them can be opened as a database.
  ASSERT_TRUE(MakeDir("a-directory", 0755));
  ASSERT_TRUE(MakeFifo("a-fifo", 0600));
  // Reading our own memory at address 0 fails with EIO: a file whose reads fail.
  for (const char* path : {"a-directory", "a-fifo", "/proc/self/mem"}) {
    EXPECT_EQ(Api().Open(db_, path), 0) << path;
    // Each refusal leaves the handle without a file, so Close returns 0.
    EXPECT_EQ(Api().Close(db_), 0) << path;
  }
}

// Modes do not bind root, so the opens run in a child that has given up root.
TEST_F(EventDbTest, AReadOnlyOpenReadsButNeverWrites) {
  // nobody cannot write into the directory, so no copy can be written beside a database.
  ASSERT_TRUE(SetMode(".", 0755));
  WriteNumberedDb("events.db", 3, 4);
  WriteFile("empty.db", "");
  WriteFile("secret.db", "x");
  ASSERT_TRUE(SetMode("events.db", 0444));
  ASSERT_TRUE(SetMode("empty.db", 0444));
  // Mode 0 makes secret.db unreadable for nobody; empty.db at 0444 cannot be given its header.
  ASSERT_TRUE(SetMode("secret.db", 0));
  Bytes before = ReadFile("events.db");
  // Exit status bits: 1 opened, 2 read three records, 4 insert, 8 remove, 16 empty file
  // opened, 32 unreadable file opened.
  int status = RunForked([] {
                 // 128 when dropping root fails, so the test does not pass under root's unbound
                 // permissions.
                 if (!BecomeNobody()) return 128;
                 EventService* db = Api().Create();
                 int bits = Api().Open(db, "events.db");
                 EventData d;
                 int seen = 0;
                 while (Api().Header(db, &d) && Api().Skip(db, &d)) ++seen;
                 bits |= seen == 3 ? 2 : 0;
                 bits |= Api().Insert(db, 0, 1, 1, "x") << 2;
                 bits |= Api().Remove(db, 7) << 3;
                 Api().Close(db);
                 bits |= Api().Open(db, "empty.db") << 4;
                 Api().Close(db);
                 bits |= Api().Open(db, "secret.db") << 5;
                 Api().Destroy(db);
                 return bits;
               }).status;
  // Only opening and reading succeed: insert, remove and both other opens return 0.
  EXPECT_EQ(status, 1 | 2);
  EXPECT_EQ(ReadFile("events.db"), before);
  // The read-only empty file must not have received a header.
  EXPECT_EQ(FileSize("empty.db"), 0);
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
    // The bytes vary with position, so a byte moved to the wrong place shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    // The written bytes are flushed to the file before Move works on it through the same stream.
    fflush(f);
    EXPECT_EQ(Api().Move(f, c.destination, c.source, c.count), 1)
        << c.destination << "<-" << c.source;
    // memmove on the in-memory copy gives the expected result for overlapping ranges.
    memmove(data.data() + c.destination, data.data() + c.source, static_cast<size_t>(c.count));
    fflush(f);
    // Every case stays inside the 5000 bytes, so the file must not grow.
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
