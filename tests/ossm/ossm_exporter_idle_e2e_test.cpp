// Idle is idle: an exporter watching a server of a million clients at rest uses next to no
// CPU, because it builds only what the exposition shows (never a copy of the client list)
// and hands over a new text only when that changed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "ossm_harness.h"
#include "proc_probe.h"

namespace {

const std::string kExporter = std::string(OS_BIN_DIR) + "/ossm-exporter";

TEST(ExporterIdle, MillionClientsAtRestCostUnderOnePercentOfACore) {
  Simulator sim("password pw\nflood 1000000\n");
  ASSERT_NE(0, sim.port());
  ChildProcess e;
  ASSERT_TRUE(e.Start({kExporter, "--web.listen-address=127.0.0.1:0", "-p", "pw", sim.Address()}));
  ASSERT_TRUE(e.WaitForError("connected to", kWait)) << e.Err();
  // Until the flood is taken in: a second with less than 50 ms of CPU (at most a minute).
  long long last = CpuMs(e.Pid());
  for (int i = 0; i < 60; i++) {
    sleep(1);
    long long now = CpuMs(e.Pid());
    bool settled = now - last < 50;
    last = now;
    if (settled) break;
  }
  const int kSeconds = 10;
  sleep(kSeconds);
  long long used = CpuMs(e.Pid()) - last;
  EXPECT_LT(used, kSeconds * 1000 / 100) << used << " ms of CPU in " << kSeconds << " s";
  EXPECT_GT(ResidentKiB(e.Pid()), 50 * 1024) << "the million clients are in the model";
}

}  // namespace
