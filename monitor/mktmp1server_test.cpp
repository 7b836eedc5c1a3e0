/*
 * Tests the protocol-1 session by pushing server bytes into an in-memory device and stepping
 * GetAndProcessMessage. Each test then checks the greeting the session wrote, its state and server
 * fields, its client group, its file statistics and the upcall notices. The Legacy fixture
 * registers the session with an MMonitor manager and attaches the device in SetUp. Ready feeds a
 * version-5 reply and only then installs the Recorder, so notices start with the first client
 * event. The small builders produce the wire records listed in the header's message table.
 */
#include "mktmp1server.h"

#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "fake_env.h"
#include "message_builder.h"
#include "mfake_io.h"
#include "mfilegroup.h"
#include "mmonitor.h"
#include "mresult.h"

namespace {

using msg::Long;
using msg::Short;
using msg::Str;
// The 9-byte greeting reply: three signature bytes, the u16 version, and a zero long for the four
// bytes the session does not read.
std::string Reply(const char* sig, int version) {
  return std::string(sig, 3) + Short(version) + Long(0);
}
std::string Connected(int id, const std::string& addr) { return "c" + Short(id) + Str(addr); }
std::string Activity(int id, const std::string& text) { return "a" + Short(id) + Str(text); }
std::string Gone(int id) { return "C" + Short(id); }

// Records the notices as short strings.
struct Recorder : MUpcall {
  std::vector<std::string> seen;
  int NewUnknownAdded(MClient* c) override { return Note("unknown", c); }
  int NewMonitorAdded(MClient* c) override { return Note("monitor", c); }
  int NewPlayerAdded(MPlayer* p) override {
    // A player without a file gives a null current file, which is recorded as "-".
    return Note(std::string("player ") + (p->GetCurrentFile() ? p->GetCurrentFile() : "-"), p);
  }
  int ClientDisconnected(MClient* c) override { return Note("gone", c); }
  int Note(const std::string& what, MClient* c) {
    seen.push_back(what + " " + std::to_string(c->GetUniqueID()));
    return 0;
  }
};

// A protocol-1 session attached to an in-memory device, registered with a manager.
struct Legacy : ::testing::Test {
  MMonitor manager;
  MKTMP1Server* s = new MKTMP1Server("host", 7070, "pw");
  MemoryIO* io = new MemoryIO;
  Recorder notices;
  void SetUp() override {
    s->SetMonitor(&manager);
    manager.AddServer(s);
    // Attach writes the greeting at once, so tests can inspect io->Written() before any step.
    ASSERT_EQ(MR_OK, s->Attach(io));
  }
  // Steps the receive machine; returns the first non-zero result, else 0.
  int Pump(int steps = 200) {
    for (int i = 0; i < steps; i++) {
      int rc = s->GetAndProcessMessage();
      if (rc != 0) return rc;
    }
    return 0;
  }
  void Ready() {
    io->Push(Reply("XEB", 5));
    ASSERT_EQ(MR_OK, Pump());
    ASSERT_EQ(MS_READY, s->GetState());
    s->SetUpcallObject(&notices);
  }
  MClient* Client(unsigned long id) { return s->GetClients()->FindWithID(id); }
};

TEST_F(Legacy, GreetingCarriesClockAndPassword) {
  const std::string& w = io->Written();
  // 14 header bytes plus the 2 bytes of "pw".
  ASSERT_EQ(16u, w.size());
  EXPECT_EQ(std::string("XEB\0\x07\0\0", 7), w.substr(0, 7));
  // Bytes 7 to 10 hold the big-endian clock; five seconds of slack cover a slow run.
  long sent = (long)(((unsigned char)w[7] << 24) | ((unsigned char)w[8] << 16) |
                     ((unsigned char)w[9] << 8) | (unsigned char)w[10]);
  EXPECT_LE(labs(sent - (long)time(nullptr)), 5);
  // The kind 'm', the u16 length 2, then the password with no NUL after it.
  EXPECT_EQ(std::string("m\0\x02pw", 5), w.substr(11));
  EXPECT_EQ(MS_CONNECTING, s->GetState());
  EXPECT_EQ(RS1_HELLO_REPLY, s->GetReceiveState());
}

TEST_F(Legacy, GreetingReplyDecidesTheVersion) {
  struct Case {
    const char* sig;
    int version;
    int rc;
    MServerState state;
    float version_shown;
    int connected;
  } cases[] = {
      {"XEB", 5, MR_OK, MS_READY, 5.0f, 1},
      {"XEB", 6, MR_OK, MS_READY, 6.0f, 1},
      {"XEB", 7, MR_VERSION_7, MS_CONNECTING, 0.0f, 1},
      {"XEB", 8, MR_BAD_VERSION, MS_CONNECTING, 0.0f, 0},
      {"XEA", 5, MR_BAD_SIGNATURE, MS_CONNECTING, 0.0f, 0},
  };
  for (const Case& c : cases) {
    MKTMP1Server session("host", 1, "pw");
    // The loop stops at MS_READY or the first non-zero result. That lets MR_VERSION_7,
    // MR_BAD_VERSION and MR_BAD_SIGNATURE reach rc even though they leave the state MS_CONNECTING.
    // Version 7 keeps the connection for the 1.7 session; the other failures drop it.
    MemoryIO* dev = new MemoryIO(2);  // the reply arrives in pieces
    ASSERT_EQ(MR_OK, session.Attach(dev));
    dev->Push(Reply(c.sig, c.version));
    int rc = 0;
    for (int i = 0; i < 20 && rc == 0 && session.GetState() != MS_READY; i++)
      rc = session.GetAndProcessMessage();
    EXPECT_EQ(c.rc, rc) << c.sig << c.version;
    EXPECT_EQ(c.state, session.GetState()) << c.version;
    EXPECT_EQ(c.version_shown, session.GetProtocolVersion()) << c.version;
    EXPECT_EQ(c.connected, session.IsConnected()) << c.version;
  }
}

TEST(LegacyPassword, LongestPasswordFitsAndLongerIsRefusedUnsent) {
  // kLegacyMaxPassword is 1024 - 14 - 1 = 1009, so the greeting is 14 + 1009 = 1023 bytes, one
  // less than the buffer.
  MKTMP1Server fits("host", 1, std::string(kLegacyMaxPassword, 'p').c_str());
  MemoryIO* dev = new MemoryIO;
  ASSERT_EQ(MR_OK, fits.Attach(dev));
  EXPECT_EQ((size_t)kLegacyHelloBufferSize - 1, dev->Written().size());

  dev->Written().clear();
  // One byte over the limit is refused and nothing is written.
  fits.SetPassword(std::string(kLegacyMaxPassword + 1, 'p').c_str());
  EXPECT_EQ(MR_PASSWORD_REFUSED, fits.SendHello());
  EXPECT_EQ("", dev->Written());
  // Connect refuses before any connection is tried: the port 1 of this host would give 2.
  MKTMP1Server unconnected("127.0.0.1", 1, std::string(5000, 'p').c_str());
  EXPECT_EQ(MR_PASSWORD_REFUSED, unconnected.Connect());
}

TEST_F(Legacy, ServerFields) {
  Ready();
  // 100 tenths is 10 seconds of uptime, so the start time is now minus 10. The peak 0xFFFF must
  // read back as 65535.
  io->Push("I" + Str("Old server 4.0") + "u" + Long(100) + "p" + Short(0xFFFF));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_STREQ("Old server 4.0", s->GetServerID());
  EXPECT_LE(labs(s->GetStartTime() - (time(nullptr) - 10)), 1);
  EXPECT_EQ(65535ul, s->GetPeakNumber());  // a count, never sign-extended
  EXPECT_EQ(RS1_HEADER, s->GetReceiveState());
}

// The greeting's clock, the start time, the uptime and the clients' connect times are read
// from the manager's environment: moving its time moves every one of them.
TEST(LegacyTimes, FollowTheEnvironment) {
  // The session's times come from this environment: the greeting clock, checked below, equals
  // 2000000000.
  FakeEnv env(0, 2000000000);
  MMonitor manager;
  manager.SetEnv(&env);
  MKTMP1Server* s = new MKTMP1Server("host", 7070, "pw");
  MemoryIO* io = new MemoryIO;
  s->SetMonitor(&manager);
  manager.AddServer(s);
  ASSERT_EQ(MR_OK, s->Attach(io));
  const unsigned char* hello = reinterpret_cast<const unsigned char*>(io->Written().data());
  ASSERT_GE(io->Written().size(), 11u);
  EXPECT_EQ(2000000000ul, (unsigned long)hello[7] << 24 | (unsigned long)hello[8] << 16 |
                              (unsigned long)hello[9] << 8 | hello[10]);
  io->Push(Reply("XEB", 5) + "u" + Long(100) + Connected(1, "a"));  // up 10 s (tenths)
  // i grows only in the body, so the loop ends at the first non-zero result or after 50 steps.
  for (int i = 0; i < 50 && s->GetAndProcessMessage() == 0;) i++;
  ASSERT_NE(nullptr, s->GetClients()->FindWithID(1));
  MClient* c = s->GetClients()->FindWithID(1);
  EXPECT_EQ(2000000000 - 10, s->GetStartTime());
  EXPECT_EQ(10, s->GetUpTime());
  EXPECT_EQ(2000000000, c->GetStartTime());
  // Advance takes milliseconds: 61000 adds 61 seconds, so the uptime becomes 10 + 61 = 71.
  env.Advance(61000);
  EXPECT_EQ(71, s->GetUpTime());
  EXPECT_EQ(61, c->GetElapsedTime(env.WallSeconds()));
}

// Texts over the string limit are not kept: the id stays, the address is unknown, the
// activity is not applied; the records after them are read as usual.
TEST_F(Legacy, OverlongTextsAreRefused) {
  Ready();
  // 65535 bytes exceeds the string limit, while 1024 bytes (pushed further down) is still
  // accepted.
  std::string huge(65535, 'x');
  io->Push("I" + Str("Old server 4.0") + "I" + Str(huge) + Connected(1, huge) + Connected(2, "b") +
           Activity(2, huge) + Activity(1, "a.sb"));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_STREQ("Old server 4.0", s->GetServerID());
  ASSERT_NE(nullptr, Client(1));
  EXPECT_EQ(nullptr, Client(1)->GetDomainName());
  EXPECT_EQ(ET_UNKNOWN, Client(2)->GetType());
  // Client 1 is still announced despite its overlong address. Client 2's overlong activity is
  // dropped, so only client 1 gets a player notice.
  EXPECT_EQ(std::vector<std::string>({"unknown 1", "unknown 2", "player a.sb 1"}), notices.seen);
  io->Push(Connected(3, std::string(1024, 'y')));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(1024u, strlen(Client(3)->GetDomainName()));
}

TEST_F(Legacy, ActivityTextsTellWhatAClientIs) {
  struct Case {
    const char* text;
    int type;
    const char* file;  // null: not a player with a file
    const char* notice;
  } cases[] = {
      {"Monitor", ET_MONITOR, nullptr, "monitor"},
      {"mONITOR", ET_MONITOR, nullptr, "monitor"},
      {"Relay_client", ET_SPLITTER_PLAYER, nullptr, nullptr},
      {"PLAYER CLIENT", ET_SPLITTER_PLAYER, nullptr, nullptr},
      {"new connection", ET_PLAYER, nullptr, "player -"},
      {"x.sb", ET_PLAYER, "x.sb", "player x.sb"},
  };
  Ready();
  int id = 10;
  for (const Case& c : cases) {
    notices.seen.clear();
    std::string tag = " " + std::to_string(++id);
    io->Push(Connected(id, "abc") + Activity(id, c.text));
    EXPECT_EQ(MR_OK, Pump()) << c.text;
    MClient* cl = Client(id);
    ASSERT_NE(nullptr, cl) << c.text;
    EXPECT_EQ(c.type, cl->GetType()) << c.text;
    EXPECT_STREQ("abc", cl->GetDomainName()) << c.text;
    MPlayer* p = dynamic_cast<MPlayer*>(cl);
    EXPECT_EQ(c.type == ET_PLAYER, p != nullptr) << c.text;
    if (p) {
      EXPECT_STREQ(c.file, p->GetCurrentFile()) << c.text;
    }
    std::vector<std::string> want = {"unknown" + tag};
    if (c.notice) want.push_back(c.notice + tag);
    EXPECT_EQ(want, notices.seen) << c.text;
  }
  // Six clients for six ids: each replaced client leaves the group when its player takes its
  // place.
  EXPECT_EQ(6, s->GetClients()->Number());  // replaced clients leave no trace behind
}

TEST_F(Legacy, FileAccessesFollowPlayersAndDisconnects) {
  Ready();
  // Client 5 plays a.sb and then b.sb, so a.sb has one total and no current access. Client 6 also
  // plays b.sb, so b.sb reaches two totals. The second Gone(5) and the activity for the absent id
  // 9 change nothing and raise no notice, and Pump still returns MR_OK.
  io->Push(Connected(5, "abc") + Activity(5, "a.sb") + Activity(5, "b.sb") + Connected(6, "d") +
           Activity(6, "b.sb") + Gone(5) + Gone(5) + Activity(9, "z.sb"));
  EXPECT_EQ(MR_OK, Pump());
  MFileStat* a = s->GetFileStats()->FindFileStatByName("a.sb");
  MFileStat* b = s->GetFileStats()->FindFileStatByName("b.sb");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(1, a->TotalAccesses());
  EXPECT_EQ(0, a->CurrentAccesses());  // client 5 moved on to b.sb
  EXPECT_EQ(2, b->TotalAccesses());
  EXPECT_EQ(1, b->CurrentAccesses());  // client 5 left, client 6 still plays it
  EXPECT_EQ(nullptr, s->GetFileStats()->FindFileStatByName("z.sb"));  // no client 9
  EXPECT_EQ(1, s->GetClients()->Number());
  EXPECT_EQ(nullptr, Client(5));
  EXPECT_EQ((std::vector<std::string>{"unknown 5", "player a.sb 5", "player b.sb 5", "unknown 6",
                                      "player b.sb 6", "gone 5"}),
            notices.seen);
  // Called directly, the same events report MR_NO_SUCH_ID.
  EXPECT_EQ(MR_NO_SUCH_ID, s->ClientDisconnected(5));
  EXPECT_EQ(MR_NO_SUCH_ID, s->UpdateClientActivity(5, "Monitor"));
}

TEST_F(Legacy, CountsComeFromTheClientGroup) {
  // The server reports its clients right behind the greeting reply.
  EXPECT_FALSE(s->HaveReceivedCounts());
  // Five clients in all (1, 2, 3, 4, 7). Client 2 is the monitor and client 3 the player with
  // f.sb. Client 4 is a player client, counted as neither player nor splitter. Clients 1 and 7,
  // with no activity, are the two unknowns.
  io->Push(Reply("XEB", 6) + Connected(1, "a") + Connected(2, "b") + Activity(2, "Monitor") +
           Connected(3, "c") + Activity(3, "f.sb") + Connected(4, "d") +
           Activity(4, "Player client") + Connected(7, "e"));
  // Catching up with what arrived is what makes the counts complete.
  while (!s->HaveReceivedCounts()) ASSERT_EQ(MR_OK, s->GetAndProcessMessage());
  EXPECT_EQ(5ul, s->GetNumOfClients());
  EXPECT_EQ(1ul, s->GetNumOfMonitors());
  EXPECT_EQ(1ul, s->GetNumOfPlayers());
  EXPECT_EQ(2ul, s->GetNumOfUnknowns());
  EXPECT_EQ(0ul, s->GetNumOfSplitters());
  // The requests protocol 1 lacks keep the defaults.
  EXPECT_EQ(MR_NOT_SUPPORTED, s->StartCurrentCounts());
  EXPECT_EQ(MR_NOT_SUPPORTED, s->RequestClientList(1));
  EXPECT_EQ(MR_NOT_SUPPORTED, s->RequestConfig());
  EXPECT_EQ(nullptr, s->GetConfigVars());
}

TEST_F(Legacy, UnknownKindIsReportedAndTheNextByteReadAgain) {
  Ready();
  // The unknown kind 'z' is reported. The machine returns to the kind state, so the following 'p'
  // is read as a kind and its peak applies.
  io->Push("z" + std::string("p") + Short(9));
  EXPECT_EQ(MR_BAD_KIND, s->GetAndProcessMessage());
  EXPECT_EQ(RS1_HEADER, s->GetReceiveState());
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(9ul, s->GetPeakNumber());
}

TEST_F(Legacy, RefusalIsReportedOnceThenNothingIsRead) {
  Ready();
  // The refusal is returned once. After it the machine reads nothing, so the 'p' record behind it
  // never sets the peak, and the session counts as caught up.
  io->Push("r" + std::string("p") + Short(9));
  EXPECT_EQ(MR_PASSWORD_REFUSED, Pump());
  EXPECT_EQ(MS_REJECTED, s->GetState());
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(0ul, s->GetPeakNumber());
  EXPECT_TRUE(s->HaveReceivedCounts());
}

TEST_F(Legacy, ClosingMidMessageEndsWithFour) {
  Ready();
  // The record announces 10 address bytes but only 3 arrive before the close, so the step reports
  // the closed connection and no client is added.
  io->Push("c" + Short(5) + Short(10) + "abc");
  io->Close();
  EXPECT_EQ(MR_CONNECTION_CLOSED, Pump());
  EXPECT_EQ(0, s->GetClients()->Number());
}

}  // namespace
