#include "fleet_collect.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "env.h"
#include "fake_env.h"
#include "fleet_snapshot.h"
#include "message_builder.h"
#include "mfake_io.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "output_capture.h"

namespace {

using msg::Frame;
using msg::Long;
using msg::Short;

// A server at the other end of an in-memory connection: each complete request it is sent
// is answered at once with the reply scripted for its opcode; a request without one is
// left unanswered.
class AnsweringIO : public MemoryIO {
 public:
  std::map<int, std::string> replies;

  int write(const void* buffer, int length) override {
    int n = MemoryIO::write(buffer, length);
    std::string& sent = Written();
    while (sent.size() - taken_ >= 4) {
      const unsigned char* h = reinterpret_cast<const unsigned char*>(sent.data() + taken_);
      size_t whole = 4 + 4 * (size_t)((h[2] << 8) | h[3]);
      if (sent.size() - taken_ < whole) break;
      auto reply = replies.find(((h[0] << 8) | h[1]) & 0x7FFF);
      if (reply != replies.end()) Push(reply->second);
      taken_ += whole;
    }
    return n;
  }

 private:
  size_t taken_ = 0;
};

const int kWaitMs = 5000;

// A logged-in protocol-2 session with a server that answers structure, counts, server id,
// client list and peak time, on a fake clock so that the bounded waits are measured.
struct Collect : ::testing::Test {
  MMonitor manager;
  FakeEnv env;
  MKTMP2Server* s = new MKTMP2Server("host", 7070, "pw");
  AnsweringIO* io = new AnsweringIO;
  SnapshotExtras extras;

  void SetUp() override {
    manager.SetEnv(&env);
    ASSERT_EQ(0, manager.AdoptServer(s));
    ASSERT_EQ(0, s->Attach(io));
    io->Push(Frame(0x0002, Short(0x0102) + Short(0)) + Frame(0x200B, Short(1) + Short(0)));
    s->ProcessArrived(100);
    ASSERT_EQ(MS_READY, s->GetState());
    io->replies = {
        {0x2004, Frame(0x280F, "")},        // an empty cluster structure
        {0x2003, Frame(0x2817, "")},        // a counts report
        {0x200D, Frame(0x200E, "Sim")},     // the server id
        {0x2007, Frame(0x2816, "")},        // the end of the client list
        {0x2011, Frame(0x2012, Long(90))},  // the peak time
    };
  }

  // Runs the collection with standard output captured; returns what was printed.
  std::string Run(int& rc) {
    OutputCapture out(1);
    rc = CollectAnswers(&manager, extras, kWaitMs);
    return out.Finish();
  }
};

// The fork information comes with the other answers; its line is not printed, so that
// standard output carries the document alone.
TEST_F(Collect, ForkInformationIsCollectedSilently) {
  io->replies[0x200C] = Frame(0x2815, "\x1b" + Long(100) + Long(6) + Long(1) + Long(2));
  int rc = -1;
  EXPECT_EQ("", Run(rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, env.WaitedMs());  // every answer was there without waiting
  FleetSnapshot snap = TakeSnapshot(&manager, "host", 7070, extras);
  ASSERT_TRUE(snap.fork.has_value());
  EXPECT_EQ("\x1b", snap.fork->kind);
  EXPECT_EQ(100u, snap.fork->id);
  EXPECT_EQ(6u, snap.fork->clients);
  EXPECT_EQ(1u, snap.fork->subservers);
  EXPECT_EQ(2u, snap.fork->monitors);
  EXPECT_EQ(90, extras.peak_age_seconds.value_or(-1));
}

// A server that never answers it holds the first wait up to its bound, and no longer; the
// result and the peak time are as without the request.
TEST_F(Collect, UnansweredForkInformationEndsWithTheBound) {
  int rc = -1;
  EXPECT_EQ("", Run(rc));
  EXPECT_EQ(0, rc);
  EXPECT_GE(env.WaitedMs(), kWaitMs);
  EXPECT_LT(env.WaitedMs(), 2 * kWaitMs);
  EXPECT_FALSE(TakeSnapshot(&manager, "host", 7070, extras).fork.has_value());
  EXPECT_TRUE(extras.counts_received);
  EXPECT_EQ(90, extras.peak_age_seconds.value_or(-1));
}

// The kind is one byte of any value; in the snapshot it is a valid UTF-8 string of one
// character.
TEST_F(Collect, ForkKindBecomesOneCharacter) {
  const struct {
    std::string byte;
    std::string kind;
  } cases[] = {{"M", "M"}, {"\xe9", "\xc3\xa9"}, {std::string(1, '\0'), std::string(1, '\0')}};
  for (const auto& c : cases) {
    io->Push(Frame(0x2815, c.byte + Long(1) + Long(2) + Long(3) + Long(4)));
    s->SetForkInfoPrinting(0);
    s->ProcessArrived(100);
    FleetSnapshot snap = TakeSnapshot(&manager, "host", 7070, extras);
    ASSERT_TRUE(snap.fork.has_value()) << c.kind;
    EXPECT_EQ(c.kind, snap.fork->kind) << c.kind;
  }
}

}  // namespace
