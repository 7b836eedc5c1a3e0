// Idle is idle: an exporter watching a server of a million clients at rest uses next to no
// CPU, because it builds only what the exposition shows (never a copy of the client list)
// and hands over a new text only when that changed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "child_process.h"
#include "loopback.h"
#include "ossm_harness.h"
#include "proc_probe.h"
#include "process_util.h"

namespace {

const std::string kExporter = std::string(OS_BIN_DIR) + "/ossm-exporter";

TEST(ExporterIdle, MillionClientsAtRestCostUnderOnePercentOfACore) {
  Simulator sim("password pw\nflood 1000000\n");
  ASSERT_NE(0, sim.port());
  ChildProcess e;
  ASSERT_TRUE(e.Start({kExporter, "--web.listen-address=127.0.0.1:0", "-p", "pw", sim.Address()}));
  ASSERT_TRUE(e.WaitForError("/metrics\n", kWait)) << e.Err();
  const std::string kServing = "serving metrics on http://127.0.0.1:";
  size_t at = e.Err().find(kServing);
  ASSERT_NE(std::string::npos, at) << e.Err();
  int port = atoi(e.Err().c_str() + at + kServing.size());
  // Until the flood is in the model: every flooded player counted on its file (a minute at
  // most, on a busy machine).
  const std::string kAll = "\noss_file_players{file=\"flood/stream.sb\"} 1000000\n";
  bool all = false;
  for (int i = 0; i < 600 && !all; i++) {
    all = HttpGet(port, "/metrics", 2000).body.find(kAll) != std::string::npos;
    if (!all) SleepMs(100);
  }
  ASSERT_TRUE(all) << HttpGet(port, "/metrics").body;
  long long last = CpuMs(e.Pid());
  const int kSeconds = 10;
  SleepMs(kSeconds * 1000);
  long long used = CpuMs(e.Pid()) - last;
  EXPECT_LT(used, kSeconds * 1000 / 100) << used << " ms of CPU in " << kSeconds << " s";
  EXPECT_GT(ResidentKiB(e.Pid()), 50 * 1024) << "the million clients are in the model";
}

}  // namespace
