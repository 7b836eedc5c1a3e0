/*
 * Drives an MKTMP2Server through an in-memory device: each test pushes protocol frames built by
 * the msg helpers, runs the receive machine, and checks the session state, the bytes written back
 * and what the manager's server list holds. The Session fixture attaches the session at setup, so
 * every test starts after the greeting has been sent; Login then completes the password exchange
 * and clears the written bytes, so later expectations see only what the test itself causes.
 */
#include "mktmp2server.h"

#include <gtest/gtest.h>

#include <string>

#include "message_builder.h"
#include "mfake_io.h"
#include "mmonitor.h"
#include "mresult.h"
#include "mservertree.h"

namespace {

using msg::Bytes;
using msg::Frame;
using msg::Long;
using msg::Short;
using msg::Str;

const std::string kGreeting = Frame(0x0002, Bytes({0x01, 0x02}));
const std::string kAccepted = Frame(0x200B, Short(1));
const std::string kHello = Bytes({0x00, 0x02, 0x00, 0x01, 0x08, 0x01, 0x00, 0x00});

// A session attached to an in-memory device, registered with a manager.
struct Session : ::testing::Test {
  MMonitor manager;
  // The manager registered in SetUp is what the counts and structure tests look other servers up
  // in.
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  MemoryIO* io = new MemoryIO;
  void SetUp() override {
    s->SetMonitor(&manager);
    manager.AddServer(s);
    ASSERT_EQ(MR_OK, s->Attach(io));
  }
  // Runs the receive machine until it stops making progress; returns the last result.
  int Pump(int max_steps = 100) {
    int rc = 0;
    for (int i = 0; i < max_steps && rc == 0; i++) {
      int before = s->GetReceiveState();
      std::string::size_type written = io->Written().size();
      rc = s->GetAndProcessMessage();
      // A step counts as idle only when it starts and ends in RS_HEADER and writes nothing;
      // progress does not reset idle_, so the count bounds the idle steps of the whole call, and
      // the loop breaks on the fifth one.
      if (rc == 0 && before == RS_HEADER && s->GetReceiveState() == RS_HEADER &&
          written == io->Written().size() && i > 0 && idle_++ > 3)
        break;
    }
    // Reset so the next Pump call starts with a fresh idle allowance.
    idle_ = 0;
    return rc;
  }
  void Login() {
    io->Push(kGreeting + kAccepted);
    ASSERT_EQ(MR_OK, Pump());
    ASSERT_EQ(MS_READY, s->GetState());
    io->Written().clear();
  }
  int idle_ = 0;
};

TEST_F(Session, GreetingSplitOverReadsIsAnsweredOnceWithThePassword) {
  // Attach alone has written the greeting; the state stays MS_CONNECTING until the server's
  // greeting is read.
  EXPECT_EQ(kHello, io->Written());
  EXPECT_EQ(MS_CONNECTING, s->GetState());
  io->Written().clear();
  // The greeting arrives one byte per read, so the header and body steps find partial data many
  // times; the password must still be sent only once, after the whole greeting is in.
  for (char c : kGreeting) {
    io->Push(std::string(1, c));
    s->GetAndProcessMessage();
  }
  Pump();
  EXPECT_EQ(MS_PASSWORD_SENT, s->GetState());
  EXPECT_EQ(Frame(0x200A, Str("pw")), io->Written());
  io->Push(kAccepted);
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(MS_READY, s->GetState());
  EXPECT_TRUE(s->IsConnected());
}

TEST_F(Session, RefusedPasswordGivesSixAndStateZero) {
  io->Push(kGreeting + Frame(0x200B, Short(0)));
  EXPECT_EQ(MR_PASSWORD_REFUSED, Pump());
  EXPECT_EQ(MS_NOT_CONNECTED, s->GetState());
  EXPECT_FALSE(s->IsConnected());
}

TEST_F(Session, NoopsAndUnknownOpcodesAreSkipped) {
  Login();
  // Two empty noop frames and a 12-byte body of an unhandled opcode come before the error; the
  // error is read correctly only if each skipped body was consumed exactly.
  io->Push(Bytes({0, 1, 0, 0}) + Frame(0x1234, std::string(12, 'x')) + Bytes({0, 1, 0, 0}) +
           Frame(0x2009, Short(5) + Str("disk full")));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(5, s->GetError());
  EXPECT_STREQ("disk full", s->GetErrorMessage());
  EXPECT_EQ(MS_READY, s->GetState());
  s->ClearError();
  EXPECT_EQ(0, s->GetError());
  EXPECT_STREQ("", s->GetErrorMessage());
}

TEST_F(Session, OverlongErrorTextKeepsThePreviousText) {
  Login();
  io->Push(Frame(0x2009, Short(1) + Str("first")) +
           Frame(0x2009, Short(2) + Str(std::string(1024, 'y'))));
  Pump();
  EXPECT_EQ(1, s->GetError());
  s->ClearError();
  EXPECT_EQ(2, s->GetError());
  EXPECT_STREQ("first", s->GetErrorMessage());
}

// Errors arriving while one waits to be shown (a command waiting for its reply) are kept
// in order, each shown once.
TEST_F(Session, ErrorsArrivingTogetherAreAllKeptInOrder) {
  Login();
  // ResetPeak leaves the session waiting for the peak-time reply, so the errors arriving before
  // that reply are queued rather than overwriting one another.
  s->ResetPeak();
  io->Push(Frame(0x2009, Short(1) + Str("one")) + Frame(0x2009, Short(2) + Str("two")) +
           Frame(0x2009, Short(0) + Str("none")) + Frame(0x2009, Short(3) + Str("three")) +
           Frame(0x2012, Long(5)));
  EXPECT_EQ(MR_OK, s->WaitForState(MS_READY, 20));
  std::string seen;
  // Each ClearError brings up the next queued error; the error with code 0 is not kept, which is
  // why "none" is absent.
  for (; s->GetError() != 0; s->ClearError())
    seen += std::to_string(s->GetError()) + s->GetErrorMessage() + " ";
  EXPECT_EQ("1one 2two 3three ", seen);
}

TEST_F(Session, ServerIdAndPeakTimeCarryTheirHeader) {
  Login();
  EXPECT_EQ(MR_OK, s->RequestServerID());
  // The server-id request is a frame with no body; the peak request carries one word whose first
  // byte is the reset flag.
  EXPECT_EQ(Bytes({0x20, 0x0D, 0, 0}), io->Written());
  io->Written().clear();
  s->ResetPeak();
  EXPECT_EQ(Bytes({0x20, 0x11, 0, 1, 1, 0, 0, 0}), io->Written());
  EXPECT_EQ(MS_UPDATING, s->GetState());
  io->Push(Frame(0x200E, std::string("Sim 5.0") + '\0') + Frame(0x2012, Long(100)));
  Pump();
  EXPECT_STREQ("Sim 5.0", s->GetServerID());
  EXPECT_EQ(MS_READY, s->GetState());
  long age = s->GetPeakTime();
  // The age is the reported 100 seconds plus the time since receipt, so a slow run may add one
  // second.
  EXPECT_GE(age, 100);
  EXPECT_LE(age, 101);
}

TEST_F(Session, ServerIdWithoutTerminatorStaysInsideTheMessage) {
  Login();
  // The 4-byte id has no terminator; it must be read within its own body, and the error frame
  // after it must still be parsed.
  io->Push(Frame(0x200E, "ABCD") + Frame(0x2009, Short(3) + Str("e")));
  Pump();
  EXPECT_STREQ("ABCD", s->GetServerID());
  EXPECT_EQ(3, s->GetError());
}

TEST_F(Session, CountsUpdateListedServersOnly) {
  Login();
  MKTMP2Server* other = new MKTMP2Server;
  other->SetUniqueID(5);
  manager.AddServer(other);
  s->SetUniqueID(1);
  // The report holds records for ids 1 and 5; the expectations show the first applied to this
  // session and the second to the other listed server.
  io->Push(Frame(0x2817, Long(1) + Long(3) + Long(2) + Long(9) + Long(1) +  //
                             Long(77) + Long(8) + Long(8) + Long(8) + Long(8) + Long(5) + Long(4) +
                             Long(0) + Long(6) + Long(0)));
  EXPECT_FALSE(s->HaveReceivedCounts());
  Pump();
  EXPECT_TRUE(s->HaveReceivedCounts());
  EXPECT_EQ(3UL, s->GetNumOfPlayers());
  EXPECT_EQ(2UL, s->GetNumOfMonitors());
  EXPECT_EQ(1UL, s->GetNumOfSplitters());
  EXPECT_EQ(5UL, s->GetNumOfClients());  // splitters are not clients
  EXPECT_EQ(9UL, s->GetPeakNumber());
  EXPECT_EQ(4UL, other->GetNumOfPlayers());
}

TEST_F(Session, TruncatedCountRecordEndsTheReport) {
  Login();
  s->SetUniqueID(1);
  // The body stops partway through the record for id 1; nothing of it is applied, yet counts are
  // marked received and the following error frame is read.
  io->Push(Frame(0x2817, Long(1) + Long(3) + Long(2)) + Frame(0x2009, Short(4) + Str("z")));
  Pump();
  EXPECT_TRUE(s->HaveReceivedCounts());
  EXPECT_EQ(0UL, s->GetNumOfPlayers());
  EXPECT_EQ(4, s->GetError());
}

TEST_F(Session, StructureReportsNameTheServerAndItsCluster) {
  Login();
  s->RequestServerStructure();
  EXPECT_EQ(MS_UPDATING, s->GetState());
  // The 'L' record gives the connected server its id; the descriptions come in a later message, so
  // the state stays MS_UPDATING.
  std::string local = Frame(0x280F, Short('L') + Long(10));
  io->Push(local);
  Pump();
  EXPECT_EQ(10UL, s->GetUniqueID());
  EXPECT_EQ(MS_UPDATING, s->GetState());  // the descriptions follow
  // Own record renames; a child and a grandchild; a record of an unknown kind; an 'S' for
  // the connected server itself, which must not destroy it.
  std::string add_self = Short('A') + Long(10) + Long(10) + Str("main") + Short(7070);
  std::string add_child = Short('A') + Long(11) + Long(10) + Str("edge") + Short(7071);
  std::string add_leaf = Short('A') + Long(12) + Long(11) + Str("leaf") + Short(7072);
  // Each record starts on a 4-byte boundary of the body, so the records are padded before being
  // joined.
  auto pad = [](std::string r) {
    while (r.size() % 4) r.push_back('\0');
    return r;
  };
  io->Push(Frame(0x280F, pad(add_self) + pad(add_child) + pad(add_leaf) +
                             pad(Short('Q') + Long(1)) + pad(Short('S') + Long(10))));
  Pump();
  EXPECT_EQ(MS_READY, s->GetState());
  EXPECT_STREQ("main", s->GetDomainName());
  EXPECT_EQ(3, manager.GetServers()->Number());
  MServer* leaf = manager.FindServer(12);
  ASSERT_NE(nullptr, leaf);
  // Level 2 follows from the parent chain: id 12 hangs under 11, which hangs under the connected
  // server.
  EXPECT_EQ(2, leaf->GetTreeLevel());
  EXPECT_EQ(7072, leaf->GetPort());
  EXPECT_EQ(s, manager.FindServer(11)->GetParent());
  // A repeated description leaves the entry as it was; 'S' removes a described server.
  io->Push(Frame(0x280F, pad(Short('A') + Long(11) + Long(10) + Str("other") + Short(1)) +
                             pad(Short('S') + Long(12))));
  Pump();
  EXPECT_STREQ("edge", manager.FindServer(11)->GetDomainName());
  EXPECT_EQ(nullptr, manager.FindServer(12));
  EXPECT_EQ(2, manager.GetServerTree()->Number());
}

// Describing new servers never makes the listed servers' id index rebuild: the report's
// cost stays one lookup per record however many servers it names.
TEST_F(Session, DescribingNewServersLeavesTheIdEpoch) {
  Login();
  s->RequestServerStructure();
  io->Push(Frame(0x280F, Short('L') + Long(10)));
  Pump();
  const unsigned long kServers = 300;
  std::string chain;
  for (unsigned long id = 11; id < 11 + kServers; id++) {
    // Each server names the previous one as parent, so the last one of the 300 ends at tree level
    // 300.
    std::string r = Short('A') + Long((long)id) + Long((long)id - 1) + Str("edge") + Short(7071);
    while (r.size() % 4) r.push_back('\0');
    chain += r;
  }
  unsigned long epoch = MClient::IdEpoch();
  io->Push(Frame(0x280F, chain));
  Pump();
  EXPECT_EQ(epoch, MClient::IdEpoch());
  EXPECT_EQ(1 + (int)kServers, manager.GetServerTree()->Number());
  EXPECT_EQ((int)kServers, manager.FindServer(10 + kServers)->GetTreeLevel());
}

// A host name over the limit is skipped whole: a server description hidden in it is not
// read (the port would take its first 2 bytes, the boundary the next 2).
TEST_F(Session, OverlongHostNameHidesNoServer) {
  Login();
  s->RequestServerStructure();
  io->Push(Frame(0x280F, Short('L') + Long(10)));
  Pump();
  // A complete 'A' record for id 66, aligned as it would be if parsing resumed inside the host
  // string after the first 4 bytes.
  std::string forged = std::string(4, '\0') + Short('A') + Long(66) + Long(10) + Str("FORGED") +
                       Short(1) + std::string(2, '\0');
  // Filled up to 1025 characters, one more than the 1024 of the test above, so the whole string is
  // skipped and the port is read from the bytes after it.
  std::string host = forged + std::string(1025 - forged.size(), 'z');
  std::string rec = Short('A') + Long(11) + Long(10) + Str(host) + Short(7071);
  while (rec.size() % 4) rec.push_back('\0');
  io->Push(Frame(0x280F, rec));
  Pump();
  EXPECT_EQ(nullptr, manager.FindServer(66));
  ASSERT_NE(nullptr, manager.FindServer(11));
  EXPECT_EQ(7071, manager.FindServer(11)->GetPort());
}

TEST_F(Session, ClosedConnectionIsReportedAlsoInTheMiddleOfAMessage) {
  Login();
  // Seven bytes: the 4-byte header and 3 bytes of the body, then the device closes.
  io->Push(Frame(0x2009, Short(1) + Str("cut")).substr(0, 7));
  io->Close();
  EXPECT_EQ(MR_CONNECTION_CLOSED, Pump());
  // A closed connection is reported again on every later step, not just once.
  EXPECT_EQ(MR_CONNECTION_CLOSED, s->GetAndProcessMessage());
}

TEST(MKTMP2ServerTest, DescribedServerHasNoConversation) {
  MKTMP2Server s;
  EXPECT_EQ(MS_NOT_CONNECTED, s.GetState());
  // With no device there is nothing to read, so a step reports the connection closed.
  EXPECT_EQ(MR_CONNECTION_CLOSED, s.GetAndProcessMessage());
  EXPECT_FLOAT_EQ(2.0f, s.GetProtocolVersion());
  EXPECT_EQ(ET_SERVER, s.GetType());
  // With no password the password cannot be sent, and the refusal result is returned at once.
  MKTMP2Server nopw("h", 1, nullptr);
  EXPECT_EQ(MR_PASSWORD_REFUSED, nopw.SendPassword());
}

}  // namespace
