#include "mmonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "env.h"
#include "fake_env.h"
#include "forked.h"
#include "loopback.h"
#include "message_builder.h"
#include "mktmp2server.h"
#include "mresult.h"
#include "mservertree.h"

namespace {

MKTMP2Server* Described(unsigned long id, unsigned long parent, const char* name) {
  MKTMP2Server* s = new MKTMP2Server;
  s->SetUniqueID(id);
  s->SetParentID(parent);
  s->SetDomainName(name);
  return s;
}

TEST(MMonitorTest, ServerListRefusesDuplicatesAndUnknownIds) {
  MMonitor m;
  MKTMP2Server* a = Described(1, 1, "a");
  EXPECT_EQ(MR_OK, m.AddServer(a));
  MKTMP2Server b;
  b.SetUniqueID(1);
  EXPECT_EQ(MR_DUPLICATE_SERVER, m.AddServer(&b));
  EXPECT_EQ(1, m.GetServers()->Number());
  EXPECT_EQ(MR_NO_SUCH_ID, m.RemoveServer(7));
  EXPECT_EQ(MR_OK, m.RemoveServer(1));
  EXPECT_EQ(0, m.GetServers()->Number());
}

TEST(MMonitorTest, TreeLevelsFollowParentIds) {
  MMonitor m;
  m.AddServer(Described(1, 1, "root"));
  m.AddServer(Described(2, 1, "mid"));
  m.AddServer(Described(3, 2, "leaf"));
  ASSERT_EQ(MR_OK, m.UpdateServerTree());
  EXPECT_EQ(0, m.FindServer(1)->GetTreeLevel());
  EXPECT_EQ(1, m.FindServer(2)->GetTreeLevel());
  EXPECT_EQ(2, m.FindServer(3)->GetTreeLevel());
  EXPECT_EQ(3, m.GetServerTree()->Number());
  // Removing the root re-roots the walk on a live server and orphans its children.
  EXPECT_EQ(MR_OK, m.RemoveServer(1));
  void* pos;
  int seen = 0;
  for (m.GetServerTree()->First(pos); pos; m.GetServerTree()->Next(pos)) seen++;
  EXPECT_GE(seen, 1);
}

TEST(MMonitorTest, MissingParentStopsTheUpdate) {
  MMonitor m;
  m.AddServer(Described(1, 1, "root"));
  m.AddServer(Described(2, 9, "stray"));
  EXPECT_EQ(MR_NO_PARENT, m.UpdateServerTree());
}

// A server whose parent is not listed (the connected server that never described itself)
// is a root; the servers under it still get their links and levels.
TEST(MMonitorTest, UnlistedParentMakesARootAndTheTreeIsStillBuilt) {
  MMonitor m;
  m.AddServer(Described(10, kNoId, "connected"));
  m.AddServer(Described(11, 10, "edge"));
  m.AddServer(Described(12, 11, "leaf"));
  m.FindServer(12)->SetTreeLevel(7);  // a stale level
  EXPECT_EQ(MR_NO_PARENT, m.UpdateServerTree());
  EXPECT_EQ(nullptr, m.FindServer(10)->GetParent());
  EXPECT_EQ(0, m.FindServer(10)->GetTreeLevel());
  EXPECT_EQ(1, m.FindServer(11)->GetTreeLevel());
  EXPECT_EQ(2, m.FindServer(12)->GetTreeLevel());
  EXPECT_EQ(3, m.GetServerTree()->Number());
  EXPECT_EQ(m.FindServer(10), m.GetServerTree()->GetRoot());
}

TEST(MMonitorTest, ParentRingsAreBrokenInsteadOfLoopingForever) {
  struct Ring {
    unsigned long ids[3];
    unsigned long parents[3];
  } rings[] = {
      {{1, 2, 0}, {2, 1, 0}},  // two servers naming each other
      {{1, 2, 3}, {2, 3, 1}},  // a ring of three
  };
  for (const Ring& r : rings) {
    MMonitor m;
    int n = r.ids[2] ? 3 : 2;
    for (int i = 0; i < n; i++) m.AddServer(Described(r.ids[i], r.parents[i], "s"));
    EXPECT_EQ(MR_OK, m.UpdateServerTree());
    int roots = 0;
    for (int i = 0; i < n; i++) roots += m.FindServer(r.ids[i])->GetParent() == nullptr;
    EXPECT_EQ(1, roots) << n << " servers";
    EXPECT_EQ(n, m.GetServerTree()->Number());
  }
}

TEST(MMonitorTest, FallbackOnlyWhenTheGreetingWentUnanswered) {
  struct Case {
    int rc;
    MServerState state;
    int fallback;
  } cases[] = {
      {MR_TIMEOUT, MS_CONNECTING, 1},
      {MR_CONNECTION_CLOSED, MS_CONNECTING, 1},
      {MR_TIMEOUT, MS_PASSWORD_SENT, 0},
      {MR_CONNECTION_CLOSED, MS_PASSWORD_SENT, 0},
      {MR_PASSWORD_REFUSED, MS_NOT_CONNECTED, 0},
      {MR_CONNECT_FAILED, MS_CONNECTING, 0},
      {MR_OK, MS_READY, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.fallback, MMonitor::NeedsLegacyFallback(c.rc, c.state))
        << "rc " << c.rc << " state " << c.state;
}

using msg::Frame;
using msg::Long;
using msg::Pad;
using msg::Short;
using msg::Str;
std::string StructureAdd(unsigned long id, unsigned long parent, const std::string& host) {
  return Pad(Short('A') + Long(id) + Long(parent) + Str(host) + Short(7070));
}

// A monitor port on loopback served by a child process: each connection in turn gets its
// scripted bytes, then the end of data at once or only when the client closes (waited for
// 30 s at most). The destructor kills and reaps the child.
struct ScriptedPort {
  struct Conversation {
    std::string bytes;
    int keep_open;
  };
  LoopbackListener listener;
  std::unique_ptr<ForkedChild> server;
  int port = 0;
  explicit ScriptedPort(const std::vector<Conversation>& script) {
    if (listener.port() == 0) return;
    port = listener.port();
    server.reset(new ForkedChild([&] {
      for (const Conversation& c : script) {
        int s = listener.Accept();
        if (s < 0) return 1;
        SendAll(s, c.bytes);
        if (!c.keep_open) ShutdownWrite(s);
        // What the client sends is read, so that closing resets nothing.
        std::string sink;
        ReadToEnd(s, &sink, 30000);
        CloseFd(s);
      }
      return 0;
    }));
    listener.Close();
  }
  bool started() const { return server && server->started(); }
};

// Structure reports that arrive while the connection is being made must leave the
// connected session listed exactly once, as the connected server, whatever they list.
TEST(MMonitorTest, ReportsReadWhileConnectingKeepTheSessionListedOnce) {
  const std::string greeting = Frame(0x0002, Short(0x0102)) + Frame(0x200B, Short(1));
  // An 'L' record keeps the session waiting (MS_UPDATING) after each report.
  const std::string local = Pad(Short('L') + Long(kNoId));
  struct Case {
    const char* what;
    std::vector<ScriptedPort::Conversation> script;
    int protocol2;  // the protocol-2 session is kept
    const char* name;
  } cases[] = {
      {"the session describes itself before the greeting",
       {{Frame(0x280F, StructureAdd(kNoId, kNoId, "self") + local) + greeting, 1}},
       1,
       "self"},
      {"a described server takes the id the session is then given",
       {{Frame(0x280F, StructureAdd(5, 5, "other") + Pad(Short('L') + Long(5))) + greeting, 1}},
       1,
       "127.0.0.1"},
      {"the reports are followed by a close before the greeting: protocol 1 is tried",
       {{Frame(0x280F,
               StructureAdd(kNoId, kNoId, "self") + StructureAdd(7, kNoId, "child") + local),
         0},
        {"", 0}},
       0,
       "127.0.0.1"},
  };
  for (const Case& c : cases) {
    ScriptedPort port(c.script);
    ASSERT_TRUE(port.started());
    MMonitor m;
    int rc = m.ConnectToServer("127.0.0.1", port.port, "pw");
    MServer* s = m.GetServer();
    ASSERT_NE(nullptr, s) << c.what;
    if (c.protocol2) {
      EXPECT_EQ(MR_OK, rc) << c.what;
      EXPECT_TRUE(s->IsConnected()) << c.what;
    }
    EXPECT_EQ(c.protocol2 ? MCT_KTMP2 : MCT_KTMP1, s->GetClassType()) << c.what;
    EXPECT_STREQ(c.name, s->GetDomainName()) << c.what;
    EXPECT_EQ(1, m.GetServers()->Number()) << c.what;
    EXPECT_EQ(s, m.FindServer(s->GetUniqueID())) << c.what;
    EXPECT_EQ(s, m.GetServerTree()->GetRoot()) << c.what;
  }
}

// A connection that cannot be opened fails with MR_CONNECT_FAILED and says why.
TEST(MMonitorTest, FailedConnectionGivesItsReason) {
  const struct {
    const char* host;
    const char* reason;
  } cases[] = {
      // Port 1 on loopback: nothing listens there on a test machine.
      {"127.0.0.1", "connection refused"},
      // The reserved top-level name never resolves, also without a network.
      {"no-such-host.invalid", "no such host"},
  };
  for (const auto& c : cases) {
    MMonitor m;
    MResult rc = m.ConnectToServer(c.host, 1, "pw");
    EXPECT_EQ(MR_CONNECT_FAILED, rc) << c.host;
    EXPECT_EQ(c.reason, m.ConnectFailure(rc)) << c.host;
  }
  MMonitor connected;
  EXPECT_EQ("", connected.ConnectFailure(MR_OK));
}

// A server whose steps are counted; it reaches `target` after `steps_to_target` steps.
class CountingServer : public MServer {
 public:
  CountingServer() : MServer(MCT_KTMP2) {}
  MResult Connect() override { return MR_OK; }
  int IsConnected() override { return 1; }
  MResult GetAndProcessMessage() override {
    polls++;
    if (polls == steps_to_target) SetState(target);
    return polls == fail_at ? MR_CONNECTION_CLOSED : MR_OK;
  }
  int polls = 0;
  int steps_to_target = -1;
  int fail_at = -1;
  MServerState target = MS_READY;
};

TEST(MServerTest, WaitForStateEndsOnStateFailureOrTime) {
  FakeEnv env;
  CountingServer ready;
  ready.SetEnv(&env);
  ready.SetState(MS_READY);
  EXPECT_EQ(MR_OK, ready.WaitForState(MS_READY, 20));
  EXPECT_EQ(1, ready.polls);

  CountingServer later;
  later.SetEnv(&env);
  later.SetState(MS_UPDATING);
  later.steps_to_target = 3;
  EXPECT_EQ(MR_OK, later.WaitForState(MS_READY, 20));
  EXPECT_EQ(3, later.polls);

  CountingServer failing;
  failing.SetEnv(&env);
  failing.SetState(MS_UPDATING);
  failing.fail_at = 2;
  EXPECT_EQ(MR_CONNECTION_CLOSED, failing.WaitForState(MS_READY, 20));

  // Never reaching the state: 9 after the limit, and the wait sleeps instead of spinning.
  FakeEnv silent_clock;
  CountingServer silent;
  silent.SetEnv(&silent_clock);
  silent.SetState(MS_UPDATING);
  EXPECT_EQ(MR_TIMEOUT, silent.WaitForState(MS_READY, 20));
  EXPECT_EQ(20000, silent_clock.NowMs());
  EXPECT_EQ(20000, silent_clock.WaitedMs());
  EXPECT_LE(silent.polls, 21);
}

}  // namespace
