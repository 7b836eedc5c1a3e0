// The exporter scraped by a real Prometheus: it must see the simulator's player count, and
// oss_up fall to 0 once the simulator is stopped; over TLS with basic authentication; and 50
// clusters through /probe with file_sd and the relabelling of the example configuration,
// one of which then leaves the targets file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "metrics_harness.h"
#include "ossm_harness.h"
#include "proc_probe.h"
#include "process_util.h"
#include "scratch_dir.h"

namespace {

using nlohmann::json;

const char kPrometheus[] = "/usr/bin/prometheus";
const int kPrometheusWait = 60000;  // start-up and a few scrapes on a busy machine

const std::string kExporterProgram = std::string(OS_BIN_DIR) + "/ossm-exporter";
const std::string kExamples = std::string(OS_SOURCE_DIR) + "/examples/prometheus";

// The scrape configuration of one job scraping 127.0.0.1:port every second.
std::string OneTarget(int port) {
  return "  - job_name: ossm\n"
         "    scrape_timeout: 1s\n"
         "    static_configs: [{targets: ['127.0.0.1:" +
         std::to_string(port) + "']}]\n";
}

// Prometheus on a free loopback port with its own data folder, scraping every second with
// the given scrape_configs entries; "@DIR@" in them stands for its folder, where Write puts
// files (file_sd lists).
class PrometheusServer {
 public:
  explicit PrometheusServer(const std::string& scrape_configs) {
    char dir[] = "/tmp/ossm_prometheus_XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    std::string jobs = scrape_configs;
    for (size_t at; (at = jobs.find("@DIR@")) != std::string::npos;) jobs.replace(at, 5, dir_);
    if (!Write("prometheus.yml",
               "global: {scrape_interval: 1s, evaluation_interval: 1s}\n"
               "scrape_configs:\n" +
                   jobs))
      return;
    std::string config = dir_ + "/prometheus.yml";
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

  // Writes dir/name. False when it cannot.
  bool Write(const std::string& name, const std::string& text) {
    return !dir_.empty() && WriteFile(dir_ + "/" + name, text);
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

  // Every series of the instant query: instance label -> value.
  std::map<std::string, std::string> QueryByInstance(const std::string& promql) {
    std::map<std::string, std::string> out;
    HttpReply r = HttpGet(port_, "/api/v1/query?query=" + Encode(promql), 5000);
    json doc = json::parse(r.body, nullptr, false);
    if (doc.is_discarded() || doc["status"] != "success") return out;
    for (const json& series : doc["data"]["result"]) {
      if (series["metric"].contains("instance") && series["value"].is_array())
        out[series["metric"]["instance"].get<std::string>()] =
            series["value"][1].get<std::string>();
    }
    return out;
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
  PrometheusServer prometheus(OneTarget(exporter.port()));
  ASSERT_TRUE(prometheus.WaitReady()) << prometheus.Log();
  EXPECT_TRUE(prometheus.WaitForValue("oss_clients{kind=\"player\"}", "7")) << prometheus.Log();
  EXPECT_EQ("1", prometheus.Query("oss_up"));
  EXPECT_EQ("1", prometheus.Query("oss_file_players{file=\"news.sb\"}"));
  EXPECT_EQ("1", prometheus.Query("up{job=\"ossm\"}"));  // Prometheus's own verdict on the scrape
  sim.Stop();
  EXPECT_TRUE(prometheus.WaitForValue("oss_up", "0")) << exporter.process().Err();
  EXPECT_EQ("1", prometheus.Query("up{job=\"ossm\"}"));  // still scraped while the server is gone
}

// An exporter started with `args` and listening on a free loopback port; port() is 0 when
// it did not come up.
class ExporterProcess {
 public:
  explicit ExporterProcess(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kExporterProgram, "--web.listen-address=127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    proc_.Start(argv, ChildProcess::INPUT_NULL);
    if (!proc_.WaitForError("/metrics\n", kWait)) return;
    const std::string kServing = "://127.0.0.1:";
    size_t at = proc_.Err().find(kServing);
    if (at != std::string::npos) port_ = atoi(proc_.Err().c_str() + at + kServing.size());
  }
  int port() const { return port_; }
  ChildProcess& process() { return proc_; }

 private:
  ChildProcess proc_;
  int port_ = 0;
};

// The example web configuration (TLS with the example certificate, the user prometheus with
// the password "example-password"): Prometheus scrapes over https with that CA and user; a job
// with a wrong password is refused (up 0).
TEST(OssmPrometheus, ScrapesOverTlsWithBasicAuth) {
  ASSERT_EQ(0, access(kPrometheus, X_OK)) << "prometheus is not installed (scripts/bootstrap)";
  Simulator sim("password pw\nserver 100 alpha\nplayers 7\ncounts-every 1\n");
  ASSERT_NE(0, sim.port());
  ExporterProcess exporter(
      {"--web.config.file=" + kExamples + "/web-config.yml", "-p", "pw", sim.Address()});
  ASSERT_NE(0, exporter.port()) << exporter.process().Err();
  EXPECT_NE(std::string::npos, exporter.process().Err().find("serving metrics on https://"));
  std::string address = "127.0.0.1:" + std::to_string(exporter.port());
  auto job = [&](const std::string& name, const std::string& password) {
    return "  - job_name: " + name +
           "\n"
           "    scrape_timeout: 1s\n"
           "    scheme: https\n"
           "    tls_config: {ca_file: '" +
           kExamples +
           "/exporter.crt'}\n"
           "    basic_auth: {username: prometheus, password: '" +
           password +
           "'}\n"
           "    static_configs: [{targets: ['" +
           address + "']}]\n";
  };
  PrometheusServer prometheus(job("secure", "example-password") + job("wrong", "guess"));
  ASSERT_TRUE(prometheus.WaitReady()) << prometheus.Log();
  EXPECT_TRUE(prometheus.WaitForValue("oss_clients{job=\"secure\",kind=\"player\"}", "7"))
      << prometheus.Log();
  EXPECT_EQ("1", prometheus.Query("up{job=\"secure\"}"));
  EXPECT_TRUE(prometheus.WaitForValue("up{job=\"wrong\"}", "0"));
  EXPECT_EQ("", prometheus.Query("oss_up{job=\"wrong\"}"));
  // Plain HTTP to the TLS port gets no answer.
  EXPECT_EQ(0, HttpGet(exporter.port(), "/metrics", 2000).status);
}

// One exporter watching 50 clusters from a targets file; Prometheus finds them by name in a
// file_sd list and probes each through the relabelling of the example configuration, until
// every cluster's player count is its scenario's. Then one cluster leaves the targets file:
// after SIGHUP its probe is refused and its series go stale, while the others keep their
// sessions.
TEST(OssmPrometheus, FiftyClustersThroughProbe) {
  ASSERT_EQ(0, access(kPrometheus, X_OK)) << "prometheus is not installed (scripts/bootstrap)";
  const int kClusters = 50;
  ScratchDir dir;
  std::vector<std::unique_ptr<Simulator>> sims;
  std::string targets = "targets:\n", names;
  for (int i = 1; i <= kClusters; i++) {
    sims.emplace_back(new Simulator("password pw" + std::to_string(i) + "\nserver 100 c\nplayers " +
                                    std::to_string(i) + "\ncounts-every 1\n"));
    ASSERT_NE(0, sims.back()->port()) << i;
    std::string name = "c" + std::to_string(i);
    std::string password = dir.write(name + ".pw", "pw" + std::to_string(i) + "\n");
    ASSERT_TRUE(SetFileMode(password, 0600));
    targets += "  - name: " + name + "\n    address: " + sims.back()->Address() +
               "\n    password_file: " + name + ".pw\n";
    names += (i > 1 ? ", " : "") + name;
  }
  std::string targets_file = dir.write("targets.yml", targets);
  ExporterProcess exporter({"--config.file", targets_file});
  ASSERT_NE(0, exporter.port()) << exporter.process().Err();
  PrometheusServer prometheus(
      "  - job_name: ondraserver\n"
      "    scrape_timeout: 1s\n"
      "    metrics_path: /probe\n"
      "    file_sd_configs: [{files: ['@DIR@/clusters.yml'], refresh_interval: 1s}]\n"
      "    relabel_configs:\n"
      "      - source_labels: [__address__]\n"
      "        target_label: __param_target\n"
      "      - source_labels: [__param_target]\n"
      "        target_label: instance\n"
      "      - target_label: __address__\n"
      "        replacement: 127.0.0.1:" +
      std::to_string(exporter.port()) + "\n");
  ASSERT_TRUE(prometheus.Write("clusters.yml", "- targets: [" + names + "]\n"));
  ASSERT_TRUE(prometheus.WaitReady()) << prometheus.Log();

  std::map<std::string, std::string> expected;
  for (int i = 1; i <= kClusters; i++) expected["c" + std::to_string(i)] = std::to_string(i);
  const std::string players = "oss_clients{job=\"ondraserver\",kind=\"player\"}";
  std::map<std::string, std::string> seen;
  for (int waited = 0; waited < kPrometheusWait && seen != expected; waited += 500) {
    seen = prometheus.QueryByInstance(players);
    if (seen != expected) usleep(500 * 1000);
  }
  EXPECT_EQ(expected, seen);

  // c7 leaves the targets file (it stays in the file_sd list).
  std::string without = targets;
  size_t at = without.find("  - name: c7\n");
  ASSERT_NE(std::string::npos, at);
  without.erase(at, without.find("  - name: c8\n") - at);
  dir.write("targets.yml", without);
  ASSERT_TRUE(SendHangup(exporter.process().Pid()));
  ASSERT_TRUE(exporter.process().WaitForError("reloaded", kWait));
  EXPECT_TRUE(prometheus.WaitForValue("up{instance=\"c7\"}", "0"));
  EXPECT_TRUE(prometheus.WaitForValue("absent(oss_up{instance=\"c7\"})", "1"))
      << "the series of a removed cluster go stale";
  EXPECT_EQ("1", prometheus.Query("oss_up{instance=\"c8\"}"));
  EXPECT_EQ("8", prometheus.Query("oss_clients{instance=\"c8\",kind=\"player\"}"));
  // The clusters that stayed kept their sessions: one login each.
  const std::string& log = exporter.process().Err();
  size_t logins = 0;
  for (size_t p = 0; (p = log.find("connected to c8 ", p)) != std::string::npos; p++) logins++;
  EXPECT_EQ(1u, logins) << log;
  // A targets file that no longer parses is reported and the running set kept.
  dir.write("targets.yml", "targets: [\n");
  ASSERT_TRUE(SendHangup(exporter.process().Pid()));
  EXPECT_TRUE(
      exporter.process().WaitForError("reload failed, keeping the clusters watched", kWait));
  HttpReply probe = HttpGet(exporter.port(), "/probe?target=c8");
  EXPECT_EQ(200, probe.status);
  EXPECT_NE(std::string::npos, probe.body.find("\noss_up 1\n")) << probe.body;
}

}  // namespace
