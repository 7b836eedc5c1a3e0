#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config_error.h"
#include "config_struct_type.h"
#include "config_type.h"
#include "config_var.h"
#include "env.h"
#include "fake_env.h"
#include "ktmp2parser.h"
#include "mconfiggroup.h"
#include "message_builder.h"
#include "mfake_io.h"
#include "mfilegroup.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "mresult.h"

namespace {

using msg::Frame;
using msg::Long;
using msg::Pad;
using msg::Short;
using msg::Str;

// Client records, each padded to its 4-byte boundary.
std::string RecA(unsigned long id, int type, const std::string& addr) {
  return Pad(Short('A') + Long(id) + Short(type) + Str(addr));
}
std::string RecI(unsigned long id, int type, const std::string& addr, int version = 0,
                 const std::string& file = "") {
  std::string r = Short('I') + Long(id) + Short(type) + Str(addr);
  if (type != 0) r += Short(version);
  if (type == 9 || type == 14) r += Str(file);
  return Pad(r);
}
std::string RecS(unsigned long id) { return Pad(Short('S') + Long(id)); }
std::string RecU(unsigned long id, int type, int version, const std::string& file = "") {
  std::string r = Short('U') + Long(id) + Short(type) + Short(version);
  if (type == 9 || type == 14) r += Str(file);
  return Pad(r);
}

// Records every notice as "event name [file] in-group".
struct Recorder : MUpcall {
  MServer* server = nullptr;
  std::vector<std::string> seen;
  std::string Note(const char* what, MClient* c, const char* file) {
    std::string s = std::string(what) + " " + (c->GetDomainName() ? c->GetDomainName() : "-");
    if (file) s += std::string(" ") + file;
    s += server->GetClients()->FindWithID(c->GetUniqueID()) == c ? " listed" : " unlisted";
    return s;
  }
  int NewUnknownAdded(MClient* c) override {
    return seen.push_back(Note("unknown", c, nullptr)), 0;
  }
  int NewMonitorAdded(MClient* c) override {
    return seen.push_back(Note("monitor", c, nullptr)), 0;
  }
  int NewPlayerAdded(MPlayer* p) override {
    return seen.push_back(Note("player", p, p->GetCurrentFile())), 0;
  }
  int ClientDisconnected(MClient* c) override {
    return seen.push_back(Note("gone", c, nullptr)), 0;
  }
};

struct Traffic : ::testing::Test {
  MMonitor manager;
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  MemoryIO* io = new MemoryIO;
  Recorder rec;
  void SetUp() override {
    s->SetMonitor(&manager);
    manager.AddServer(s);
    ASSERT_EQ(MR_OK, s->Attach(io));
    io->Push(Frame(0x0002, Short(0x0102)) + Frame(0x200B, Short(1)));
    ASSERT_EQ(MR_OK, s->ProcessArrived(100));
    ASSERT_EQ(MS_READY, s->GetState());
    io->Written().clear();
    rec.server = s;
    s->SetUpcallObject(&rec);
  }
  std::string Walk() {
    std::string ids;
    void* pos;
    for (s->GetClients()->First(pos); pos; s->GetClients()->Next(pos))
      ids += std::to_string(s->GetClients()->GetClientAt(pos)->GetUniqueID()) + " ";
    return ids;
  }
  MFileStat* Stat(const char* name) { return s->GetFileStats()->FindFileStatByName(name); }
};

TEST_F(Traffic, ClientRecordsBuildTheListWithTheirNotices) {
  io->Push(Frame(0x2812, RecA(7, 0, "10.0.0.1") + RecS(7)));
  EXPECT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ(0, s->GetClients()->Number());
  EXPECT_EQ((std::vector<std::string>{"unknown 10.0.0.1 listed", "gone 10.0.0.1 unlisted"}),
            rec.seen);
  rec.seen.clear();

  // A type-0 'I' has no version: the next record follows at the address's boundary. An
  // unknown kind is skipped; a player counts an access to its file and is announced
  // before it joins the list.
  io->Push(Frame(0x2812, RecI(1, 0, "10.0.0.2") + Pad(Short('Q') + Long(99)) +
                             RecI(2, 2, "mon.example", 3) + RecI(3, 9, "10.0.0.3", 5, "a.sb") +
                             RecI(4, 14, "10.0.0.4", 5, "a.sb") + RecI(2, 9, "dup", 1, "b.sb")));
  EXPECT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ("4 3 2 1 ", Walk());
  EXPECT_EQ(
      (std::vector<std::string>{"monitor 10.0.0.2 unlisted", "monitor mon.example unlisted",
                                "player 10.0.0.3 a.sb unlisted", "player 10.0.0.4 a.sb unlisted"}),
      rec.seen);
  EXPECT_EQ(3, s->GetClients()->FindWithID(2)->GetVersion());
  MPlayer* splitter = dynamic_cast<MPlayer*>(s->GetClients()->FindWithID(4));
  ASSERT_NE(nullptr, splitter);
  EXPECT_EQ(14, splitter->GetType());
  ASSERT_NE(nullptr, Stat("a.sb"));
  EXPECT_EQ(2, Stat("a.sb")->CurrentAccesses());
  EXPECT_EQ(nullptr, Stat("b.sb"));  // the duplicate changed nothing
  rec.seen.clear();

  // 'U' re-types and re-versions; a player's file follows the record. 'S' of a player
  // ends its file access. Unknown ids change nothing.
  io->Push(
      Frame(0x2812, RecU(1, 2, 7) + RecU(3, 9, 6, "c.sb") + RecU(50, 2, 1) + RecS(3) + RecS(51)));
  EXPECT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ(2, s->GetClients()->FindWithID(1)->GetType());
  EXPECT_EQ(7, s->GetClients()->FindWithID(1)->GetVersion());
  EXPECT_EQ((std::vector<std::string>{"monitor 10.0.0.2 listed", "monitor 10.0.0.3 listed",
                                      "gone 10.0.0.3 unlisted"}),
            rec.seen);
  EXPECT_EQ("4 2 1 ", Walk());
  EXPECT_EQ(1, Stat("a.sb")->CurrentAccesses());
  EXPECT_EQ(2, Stat("a.sb")->TotalAccesses());
  EXPECT_EQ(0, Stat("c.sb")->CurrentAccesses());
  EXPECT_EQ(1, Stat("c.sb")->TotalAccesses());
}

// A client that changes kind keeps what it plays, and the file statistics agree: one of
// unknown kind that turns out a player plays the record's file (same id, address, connect
// time); a player that turns splitter keeps its file when the record names none; one that
// stops being a player stops playing it.
TEST_F(Traffic, AClientThatChangesKindKeepsItsFile) {
  io->Push(Frame(0x2812, RecA(1, 0, "10.0.0.5") + RecI(2, 9, "10.0.0.6", 5, "a.sb")));
  ASSERT_EQ(MR_OK, s->ProcessArrived(100));
  s->GetClients()->FindWithID(1)->SetConnectTime(12345);
  rec.seen.clear();
  io->Push(Frame(0x2812, RecU(1, 9, 6, "b.sb") + RecU(2, 14, 6, "")));
  ASSERT_EQ(MR_OK, s->ProcessArrived(100));
  MPlayer* now_player = PlayingPlayer(s->GetClients()->FindWithID(1));
  ASSERT_NE(nullptr, now_player);
  EXPECT_STREQ("b.sb", now_player->GetCurrentFile());
  EXPECT_STREQ("10.0.0.5", now_player->GetDomainName());
  EXPECT_EQ(12345, now_player->GetStartTime());
  EXPECT_EQ(6, now_player->GetVersion());
  MPlayer* splitter = PlayingPlayer(s->GetClients()->FindWithID(2));
  ASSERT_NE(nullptr, splitter);
  EXPECT_STREQ("a.sb", splitter->GetCurrentFile());
  EXPECT_EQ(2, s->GetClients()->Number());
  EXPECT_EQ((std::vector<std::string>{"monitor 10.0.0.5 listed", "monitor 10.0.0.6 listed"}),
            rec.seen);
  EXPECT_EQ(1, Stat("a.sb")->CurrentAccesses());
  EXPECT_EQ(1, Stat("b.sb")->CurrentAccesses());

  io->Push(Frame(0x2812, RecU(2, 2, 6) + RecS(1)));  // a monitor now; the other leaves
  ASSERT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ(0, Stat("a.sb")->CurrentAccesses());
  EXPECT_EQ(0, Stat("b.sb")->CurrentAccesses());
  EXPECT_EQ(1, s->GetClients()->Number());
}

// The record handler of a kind, called directly.
int Handle(MKTMP2Server* s, char kind, KTMP2Parser& p) {
  switch (kind) {
    case 'A':
      return s->NewClient(p);
    case 'I':
      return s->AddClient(p);
    case 'U':
      return s->UpdateClient(p);
    default:
      return s->RemoveClient(p);
  }
}

TEST_F(Traffic, RecordHandlersReturnTheirCodes) {
  struct Case {
    char kind;
    std::string record;  // without the kind short
    int rc;
  } cases[] = {
      {'A', Long(1) + Short(0) + Str("a"), MR_OK},
      {'A', Long(1) + Short(0) + Str("b"), MR_DUPLICATE_CLIENT},
      {'I', Long(1) + Short(2) + Str("c") + Short(1), MR_DUPLICATE_CLIENT},
      {'I', Long(2) + Short(2) + Str("c") + Short(1), MR_OK},
      {'U', Long(3) + Short(2) + Short(1), MR_NO_SUCH_ID},
      {'U', Long(2) + Short(9) + Short(1) + Str("f"), MR_OK},
      {'S', Long(3), MR_NO_SUCH_ID},
      {'S', Long(1), MR_OK},
  };
  for (Case& c : cases) {
    KTMP2Parser p(reinterpret_cast<unsigned char*>(&c.record[0]), c.record.size());
    EXPECT_EQ(c.rc, Handle(s, c.kind, p)) << c.kind;
    EXPECT_TRUE(p.end_of_message()) << c.kind;
  }
  EXPECT_EQ("2 ", Walk());
  EXPECT_STREQ("c", s->GetClients()->FindWithID(2)->GetDomainName());
}

TEST_F(Traffic, TruncatedAndOverlongRecordsEndCleanly) {
  // An 'I' cut after its id, a last record cut inside its kind, an address over the limit.
  std::string cut = Short('I') + Long(8) + Short(9);
  io->Push(Frame(0x2812, RecI(1, 2, std::string(1025, 'x'), 1) + RecI(2, 2, "ok", 1)) +
           Frame(0x2812, cut));
  EXPECT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ(RS_HEADER, s->GetReceiveState());
  ASSERT_NE(nullptr, s->GetClients()->FindWithID(8));
  // A body that is not a whole number of words ends too (its last kind cannot be read).
  EXPECT_EQ(MR_OK, s->StateClientUpdate(reinterpret_cast<unsigned char*>(&cut[0]), 5));
}

// A text over the limit is skipped whole: records hidden inside it are never read, in an
// 'A' (text begins 2 bytes short of a boundary) as in an 'I' with its file.
TEST_F(Traffic, OverlongStringsHideNoRecords) {
  std::string forged = std::string(2, '\0') + RecA(66, 0, "forged") + RecI(67, 9, "f", 6, "x.sb");
  std::string text = forged + std::string(1025 - forged.size(), 'z');
  io->Push(Frame(0x2812, RecA(1, 0, text) + RecI(2, 9, "ok", 6, std::string(2, '\0') + text) +
                             RecA(3, 0, "10.0.0.3")));
  EXPECT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ("3 2 1 ", Walk());
  EXPECT_EQ(nullptr, s->GetClients()->FindWithID(66));
  EXPECT_EQ(nullptr, Stat("x.sb"));
  // One running past the body ends it: nothing after its length is read.
  io->Push(Frame(0x2812, Pad(Short('A') + Long(4) + Short(0) + Short(2000) + RecA(68, 0, "f"))));
  EXPECT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ(nullptr, s->GetClients()->FindWithID(68));
  EXPECT_EQ(RS_HEADER, s->GetReceiveState());
}

TEST_F(Traffic, ClientListRequestAndItsEnd) {
  io->Push(Frame(0x2812, RecI(3, 9, "p", 1, "a.sb")));
  s->ProcessArrived(100);
  ASSERT_EQ(1, s->GetClients()->Number());
  EXPECT_EQ(MR_OK, s->RequestClientList(1));
  EXPECT_EQ(std::string("\x20\x07\x00\x01\x00\x01\x00\x00", 8), io->Written());
  EXPECT_EQ(0, s->GetClients()->Number());
  EXPECT_EQ(0, s->GetFileStats()->Number());
  EXPECT_FALSE(s->ClientListReady());
  io->Push(Frame(0x2816, ""));
  s->ProcessArrived(100);
  EXPECT_TRUE(s->ClientListReady());
  io->Written().clear();
  EXPECT_EQ(MR_CONTINUOUS_ON, s->RequestClientList(1));
  EXPECT_EQ(MR_CONTINUOUS_ON, s->RequestClientList(0));
  EXPECT_EQ("", io->Written());
}

// The fork line as the console prints it on arrival, and the reply as the session keeps it.
struct ForkCase {
  std::string body;
  const char* line;
  MForkInfo kept;
};

std::string ProcessPrinting(MKTMP2Server* s, MemoryIO* io, const std::string& body) {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  io->Push(Frame(0x2815, body));
  s->ProcessArrived(100);
  std::cout.rdbuf(old);
  return out.str();
}

void ExpectKept(const MForkInfo& want, const MForkInfo* got, const std::string& what) {
  ASSERT_NE(nullptr, got) << what;
  EXPECT_EQ(want.kind, got->kind) << what;
  EXPECT_EQ(want.id, got->id) << what;
  EXPECT_EQ(want.clients, got->clients) << what;
  EXPECT_EQ(want.subservers, got->subservers) << what;
  EXPECT_EQ(want.monitors, got->monitors) << what;
}

// Each reply is printed as it arrives, its character shown rather than sent to the
// terminal, and kept until the next one.
TEST_F(Traffic, ForkInformationIsPrintedAndKept) {
  EXPECT_EQ(nullptr, s->GetForkInfo());
  const ForkCase cases[] = {
      {"P" + Long(0xFFFFFFFF) + Long(12) + Long(3) + Long(1),
       "P: Id: 4294967295 Clients: 12 Subservers: 3 Monitors: 1\n",
       {'P', 0xFFFFFFFF, 12, 3, 1}},
      {"\x1b" + Long(100) + Long(6) + Long(1) + Long(2),
       "\\x1b: Id: 100 Clients: 6 Subservers: 1 Monitors: 2\n",
       {'\x1b', 100, 6, 1, 2}},
      {std::string(1, '\0') + Long(1) + Long(0) + Long(0) + Long(0),
       "\\x00: Id: 1 Clients: 0 Subservers: 0 Monitors: 0\n",
       {'\0', 1, 0, 0, 0}},
      {"\xe9" + Long(2) + Long(3) + Long(4) + Long(5),
       "\xe9: Id: 2 Clients: 3 Subservers: 4 Monitors: 5\n",
       {'\xe9', 2, 3, 4, 5}},
  };
  for (const ForkCase& c : cases) {
    EXPECT_EQ(c.line, ProcessPrinting(s, io, c.body)) << c.line;
    ExpectKept(c.kept, s->GetForkInfo(), c.line);
  }
  EXPECT_EQ(MR_OK, s->RequestForkInfo());
  EXPECT_EQ(std::string("\x20\x0C\x00\x00", 4), io->Written());
}

// A reply cut short is printed as it reads, but the last complete one stays kept; with
// printing switched off a reply is kept and nothing is printed.
TEST_F(Traffic, ForkInformationCutShortOrUnprinted) {
  ProcessPrinting(s, io, "A" + Long(1) + Long(2) + Long(3) + Long(4));
  EXPECT_EQ("B: Id: 9 Clients: 8 Subservers: 7 Monitors: 0\n",
            ProcessPrinting(s, io, "B" + Long(9) + Long(8) + Long(7)));
  ExpectKept({'A', 1, 2, 3, 4}, s->GetForkInfo(), "cut short");
  s->SetForkInfoPrinting(0);
  EXPECT_EQ("", ProcessPrinting(s, io, "C" + Long(5) + Long(6) + Long(7) + Long(8)));
  ExpectKept({'C', 5, 6, 7, 8}, s->GetForkInfo(), "unprinted");
  EXPECT_EQ(RS_HEADER, s->GetReceiveState());
}

std::string IntVar(const std::string& name, int v) {
  return Str(name) + Short(0) + Long(2) + Short(v);
}

Config_var* ReadVar(std::string wire) {
  KTMP2Parser p(reinterpret_cast<unsigned char*>(&wire[0]), wire.size());
  return p.get_config_var();
}

// The message is sized from the variable: a type description of any length goes out whole;
// a variable no frame can announce, or a failed write, is reported and nothing is sent.
TEST_F(Traffic, SettingAVariableSendsItWholeOrNotAtAll) {
  std::string type = Short(4) + Short(60);
  std::string value;
  for (int i = 0; i < 60; i++) {
    type += Str("a_rather_long_member_name_" + std::to_string(i)) + Short(0);
    value += Short(i);
  }
  Config_var* wide = ReadVar(msg::Var("Wide", type, value));
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(MR_OK, s->SendConfigVar(wide));
  std::string& w = io->Written();
  ASSERT_GT(w.size(), 1024u + 4);
  KTMP2Parser header(reinterpret_cast<unsigned char*>(&w[0]));
  EXPECT_EQ(0x2002, header.get_opcode());
  EXPECT_EQ(w.size() - 4, (size_t)header.get_length());
  Config_var* back = ReadVar(w.substr(4));
  ASSERT_NE(nullptr, back);
  EXPECT_STREQ("Wide", back->name());
  EXPECT_EQ(0, memcmp(value.data(), back->value(), value.size()));
  delete back;

  io->Written().clear();
  Config_var* huge = ReadVar(msg::Var("Huge", Short(1), std::string(0xFFFF * 4, 'h')));
  ASSERT_NE(nullptr, huge);
  EXPECT_EQ(MR_TOO_LARGE, s->SendConfigVar(huge));
  EXPECT_EQ("", io->Written());

  io->FailWrites();
  EXPECT_EQ(MR_WRITE_FAILED, s->SendConfigVar(wide));
  delete wide;
  delete huge;
}

// A request left unanswered never blocks the pump: after the reply bound the wait is given
// up and named once, the session stays ready for more, and a late reply is still taken up.
TEST(UnansweredRequests, AreGivenUpWithoutEndingTheSession) {
  MMonitor manager;
  FakeEnv env;
  manager.SetEnv(&env);
  MemoryIO* io = new MemoryIO;
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  ASSERT_EQ(MR_OK, manager.AdoptServer(s));
  ASSERT_EQ(MR_OK, s->Attach(io));
  io->Push(Frame(0x0002, Short(0x0102)) + Frame(0x200B, Short(1)));
  ASSERT_EQ(MR_OK, s->ProcessArrived(100));
  ASSERT_EQ(MS_READY, s->GetState());
  struct Case {
    const char* request;
    std::function<void()> ask;
  } cases[] = {
      {"cluster structure", [&] { s->RequestServerStructure(); }},
      {"cluster structure", [&] { io->Push(Frame(0x280F, Short('L') + Long(1))); }},
      {"peak reset", [&] { s->ResetPeak(); }},
      {"peak time", [&] { s->RequestPeakTime(); }},
      {"configuration", [&] { s->RequestConfig(); }},
  };
  for (const Case& c : cases) {
    c.ask();
    EXPECT_EQ(MR_OK, manager.GetAndProcessMessage()) << c.request;
    EXPECT_EQ(MS_UPDATING, s->GetState()) << c.request;
    env.Advance(kReplyWaitSeconds * 1000 - 1);
    EXPECT_EQ(MR_OK, manager.GetAndProcessMessage()) << c.request;
    EXPECT_EQ(nullptr, s->TakeUnanswered()) << c.request;
    env.Advance(1);
    EXPECT_EQ(MR_OK, manager.GetAndProcessMessage()) << c.request;
    EXPECT_EQ(MS_READY, s->GetState()) << c.request;
    EXPECT_STREQ(c.request, s->TakeUnanswered());
    EXPECT_EQ(nullptr, s->TakeUnanswered()) << c.request;
  }
  EXPECT_EQ(0, env.WaitedMs());
  io->Push(Frame(0x2012, Long(90)));
  EXPECT_EQ(MR_OK, manager.GetAndProcessMessage());
  EXPECT_GE(s->GetPeakTime(), 90);
  EXPECT_LE(s->GetPeakTime(), 91);
}

// The peak's age and the clients' connect times are counted on the manager's environment:
// moving its time ages them, without another message.
TEST(Protocol2Times, FollowTheEnvironment) {
  FakeEnv env(0, 1500000000);
  MMonitor manager;
  manager.SetEnv(&env);
  MemoryIO* io = new MemoryIO;
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  ASSERT_EQ(MR_OK, manager.AdoptServer(s));
  ASSERT_EQ(MR_OK, s->Attach(io));
  io->Push(Frame(0x0002, Short(0x0102)) + Frame(0x200B, Short(1)));
  ASSERT_EQ(MR_OK, s->ProcessArrived(100));
  env.Advance(5000);
  io->Push(Frame(0x2812, RecA(7, 0, "10.0.0.1") + RecI(8, 9, "10.0.0.2", 5, "a.sb")));
  ASSERT_EQ(MR_OK, s->ProcessArrived(100));
  ASSERT_EQ(MR_OK, s->RequestPeakTime());
  io->Push(Frame(0x2012, Long(90)));
  ASSERT_EQ(MR_OK, manager.GetAndProcessMessage());
  EXPECT_EQ(90, s->GetPeakTime());
  for (unsigned long id : {7ul, 8ul})
    EXPECT_EQ(1500000005, s->GetClients()->FindWithID(id)->GetStartTime()) << id;
  env.Advance(3600 * 1000);
  EXPECT_EQ(3690, s->GetPeakTime());
  EXPECT_EQ(3600, s->GetClients()->FindWithID(8)->GetElapsedTime(env.WallSeconds()));
  EXPECT_EQ(0, env.WaitedMs());  // nothing was asked again: the age came from the clock
}

// A caught stop signal ends a wait for a reply at once, with its own result, and moves no
// time (a wait that went on would spin: the environment's sleeps end at once after a stop).
TEST(StopSignal, EndsTheWaitForAState) {
  FakeEnv env;
  MMonitor manager;
  manager.SetEnv(&env);
  MemoryIO* io = new MemoryIO;
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  ASSERT_EQ(MR_OK, manager.AdoptServer(s));
  ASSERT_EQ(MR_OK, s->Attach(io));
  io->Push(Frame(0x0002, Short(0x0102)) + Frame(0x200B, Short(1)));
  ASSERT_EQ(MR_OK, s->ProcessArrived(100));
  ASSERT_EQ(MR_OK, s->RequestPeakTime());
  env.CatchStopSignals();
  env.RequestStop();
  EXPECT_EQ(MR_STOPPED, s->WaitForState(MS_READY, kReplyWaitSeconds));
  EXPECT_EQ(0, env.NowMs());
  EXPECT_EQ(MS_UPDATING, s->GetState());
}

TEST_F(Traffic, ConfigurationTransferStopsAtAnUnreadableVariable) {
  EXPECT_EQ(MR_OK, s->RequestConfig());
  EXPECT_EQ(std::string("\x20\x00\x00\x00", 4), io->Written());
  EXPECT_EQ(MS_UPDATING, s->GetState());
  std::string bad = Str("odd") + Short(7) + Long(1) + "x";
  io->Push(Frame(0x2001, IntVar("max", 10) + bad + IntVar("min", 1)));
  s->ProcessArrived(100);
  EXPECT_EQ(MS_READY, s->GetState());
  ASSERT_EQ(1, s->GetConfigVars()->Number());
  Config_var* max = s->GetConfigVars()->FindByName("MAX");
  ASSERT_NE(nullptr, max);

  // A new request empties the group; the answer fills it sorted by name.
  io->Written().clear();
  s->RequestConfig();
  EXPECT_EQ(0, s->GetConfigVars()->Number());
  io->Push(Frame(0x2001, IntVar("beta", 2) + IntVar("Alpha", 1) + IntVar("gamma", 3)));
  s->ProcessArrived(100);
  void* pos;
  std::string names;
  for (s->GetConfigVars()->First(pos); pos; s->GetConfigVars()->Next(pos))
    names += std::string(s->GetConfigVars()->GetVarAt(pos)->name()) + " ";
  EXPECT_EQ("Alpha beta gamma ", names);

  io->Written().clear();
  Config_var* beta = s->GetConfigVars()->FindByName("beta");
  unsigned char v[] = {0x00, 0x10};
  delete beta->set_value(v, 2);
  EXPECT_EQ(MR_OK, s->SendConfigVar(beta));
  EXPECT_EQ(MR_OK, s->UpdateConfig());
  EXPECT_EQ(Frame(0x2002, IntVar("beta", 16)) + Frame(0x2008, ""), io->Written());
}

TEST_F(Traffic, ProcessArrivedTakesUpEveryCompleteMessage) {
  std::string burst;
  for (int i = 0; i < 500; i++) burst += Frame(0x2812, RecI(100 + i, 9, "p", 1, "f.sb"));
  io->Push(burst + Frame(0x2812, RecS(100)).substr(0, 6));
  EXPECT_EQ(MR_OK, s->ProcessArrived(10000));
  EXPECT_EQ(500, s->GetClients()->Number());
  EXPECT_TRUE(s->AwaitsData());
  EXPECT_EQ(500, Stat("f.sb")->CurrentAccesses());
  // A step limit leaves the rest for later, and says so.
  io->Push(Frame(0x2812, RecS(100)).substr(6) + Frame(0x2812, RecS(101)) +
           Frame(0x2812, RecS(102)));
  EXPECT_EQ(MR_OK, s->ProcessArrived(2));
  EXPECT_FALSE(s->AwaitsData());
  EXPECT_EQ(MR_OK, s->ProcessArrived(100));
  EXPECT_EQ(497, s->GetClients()->Number());
}

}  // namespace
