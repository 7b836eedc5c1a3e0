// The exporter scraped by a real Prometheus: it must see the simulator's player count, and
// oss_up fall to 0 once the simulator is stopped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "child_process.h"
#include "loopback.h"
#include "metrics_harness.h"
#include "ossm_harness.h"
#include "process_util.h"
#include "scratch_dir.h"

namespace {

using nlohmann::json;

const char kPrometheus[] = "/usr/bin/prometheus";
const int kPrometheusWait = 60000;  // start-up and a few scrapes on a busy machine

class PrometheusServer {
 public:
  explicit PrometheusServer(int target_port) {
    char dir[] = "/tmp/ossm_prometheus_XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    std::string config = dir_ + "/prometheus.yml";
    FILE* f = fopen(config.c_str(), "w");
    if (!f) return;
    fprintf(f,
            "global: {scrape_interval: 1s, evaluation_interval: 1s}\n"
            "scrape_configs:\n"
            "  - job_name: ossm\n"
            "    scrape_timeout: 1s\n"
            "    static_configs: [{targets: ['127.0.0.1:%d']}]\n",
            target_port);
    fclose(f);
    port_ = FreeLoopbackPort();
    proc_.Start({kPrometheus, "--config.file=" + config, "--storage.tsdb.path=" + dir_ + "/tsdb",
                 "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
                ChildProcess::INPUT_NULL);
  }
  ~PrometheusServer() {
    proc_.Stop();
    if (!dir_.empty()) {
      ChildProcess rm;
      rm.Start({"/bin/rm", "-rf", dir_}, ChildProcess::INPUT_NULL);
      rm.WaitExit(kWait);
    }
  }

  // Polls /-/ready; false when Prometheus did not become ready in time.
  bool WaitReady() {
    for (int waited = 0; waited < kPrometheusWait; waited += 250) {
      if (HttpGet(port_, "/-/ready", 1000).status == 200) return true;
      SleepMs(250);
    }
    return false;
  }

  // The value of the instant query's single series, or "" when there is none.
  std::string Query(const std::string& promql) {
    HttpReply r = HttpGet(port_, "/api/v1/query?query=" + Encode(promql), 5000);
    json doc = json::parse(r.body, nullptr, false);
    if (doc.is_discarded() || doc["status"] != "success") return "";
    const json& result = doc["data"]["result"];
    if (!result.is_array() || result.size() != 1) return "";
    return result[0]["value"][1].get<std::string>();
  }

  // Queries until promql gives `value`; false after kPrometheusWait.
  bool WaitForValue(const std::string& promql, const std::string& value) {
    for (int waited = 0; waited < kPrometheusWait; waited += 500) {
      if (Query(promql) == value) return true;
      SleepMs(500);
    }
    return false;
  }

  const std::string& Log() const { return proc_.Err(); }

 private:
  std::string dir_;
  int port_ = 0;
  ChildProcess proc_;

  static std::string Encode(const std::string& s) {
    std::string out;
    char hex[4];
    for (unsigned char c : s) {
      if (isalnum(c) || c == '_' || c == '.' || c == '-') {
        out += (char)c;
      } else {
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  }
};

TEST(OssmPrometheus, ScrapedByRealPrometheus) {
  ASSERT_TRUE(IsExecutable(kPrometheus)) << "prometheus is not installed (scripts/bootstrap)";
  int port = FreeLoopbackPort();
  ASSERT_NE(0, port);
  FixedPortSimulator sim(
      "password pw\nserver 100 alpha\nplayers 7\nmonitors 2\ncounts-every 1\n"
      "client 5 player 10.0.0.5 6 news.sb\n",
      port);
  ASSERT_TRUE(sim.Start());
  Exporter exporter(sim.Address(), "pw");
  ASSERT_NE(0, exporter.port());
  PrometheusServer prometheus(exporter.port());
  ASSERT_TRUE(prometheus.WaitReady()) << prometheus.Log();
  EXPECT_TRUE(prometheus.WaitForValue("oss_clients{kind=\"player\"}", "7")) << prometheus.Log();
  EXPECT_EQ("1", prometheus.Query("oss_up"));
  EXPECT_EQ("1", prometheus.Query("oss_file_players{file=\"news.sb\"}"));
  EXPECT_EQ("1", prometheus.Query("up{job=\"ossm\"}"));  // Prometheus's own verdict on the scrape
  sim.Stop();
  EXPECT_TRUE(prometheus.WaitForValue("oss_up", "0")) << exporter.process().Err();
  EXPECT_EQ("1", prometheus.Query("up{job=\"ossm\"}"));  // still scraped while the server is gone
}

}  // namespace
