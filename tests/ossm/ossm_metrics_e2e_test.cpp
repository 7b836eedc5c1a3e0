// ossm --metrics against the simulator: the exposition of a cluster, client event
// counters, bytes that are not UTF-8 in labels, promtool's verdict, losing the server and
// connecting again, and scrapes answered while no session is possible.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "child_process.h"
#include "loopback.h"
#include "metrics_harness.h"
#include "ossm_harness.h"

namespace {

const char kScenario[] =
    "password pw\n"
    "server 100 alpha\n"
    "players 3\n"
    "monitors 1\n"
    "splitters 2\n"
    "peak-clients 9\n"
    "counts-every 1\n"
    "cluster 200 100 edge-\xe9\"\\ 7071 4 1\n"
    "client 5 player 10.0.0.5 6 news.sb\n"
    "client 6 monitor 10.0.0.6 2\n"
    "client 7 player 10.0.0.7 6 caf\xe9.sb\n"
    "at 1 join 21 player 10.0.0.21 6 news.sb\n"
    "at 1.5 connect 22 10.0.0.22\n"
    "at 2 change 22 monitor 2\n"
    "at 2.5 leave 21\n";

// Lints a scrape with the real tool; returns its verdict and keeps its output.
int Promtool(const std::string& exposition, std::string& output) {
  ChildProcess p;
  if (!p.Start({"/usr/bin/promtool", "check", "metrics"})) return -1;
  p.Send(exposition);
  p.CloseInput();
  int status = p.WaitExit(kWait);
  output = p.Out() + p.Err();
  return status;
}

TEST(OssmMetrics, ClusterEventsAndLint) {
  Simulator sim(kScenario);
  ASSERT_NE(0, sim.port());
  Exporter exporter(sim.Address(), "pw");
  ASSERT_NE(0, exporter.port()) << exporter.process().Err();
  // Three clients there from the start (not counted), one joining, one connecting and
  // turning into a monitor (one connection, not two), one leaving.
  ASSERT_TRUE(exporter.WaitForLine("oss_client_disconnects_total 1", kWait));
  EXPECT_TRUE(exporter.WaitForLine("oss_client_connects_total 2", kWait)) << exporter.Scrape();
  std::string text = exporter.Scrape();
  const char* const lines[] = {
      "# TYPE oss_up gauge",
      "oss_up 1",
      "# TYPE oss_clients gauge",
      "oss_clients{server=\"alpha\",id=\"100\",kind=\"player\"} 3",
      "oss_clients{server=\"alpha\",id=\"100\",kind=\"monitor\"} 1",
      "oss_clients{server=\"alpha\",id=\"100\",kind=\"splitter\"} 2",
      "oss_clients{server=\"edge-\xc3\xa9\\\"\\\\\",id=\"200\",kind=\"player\"} 4",
      "oss_peak_clients{server=\"alpha\",id=\"100\"} 9",
      "# TYPE oss_uptime_seconds gauge",
      "oss_file_players{file=\"news.sb\"} 1",
      "oss_file_players{file=\"caf\xc3\xa9.sb\"} 1",
      "# TYPE oss_client_connects_total counter",
  };
  for (const char* line : lines) EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
  std::string lint;
  EXPECT_EQ(0, Promtool(text, lint)) << lint << "\n" << text;

  HttpReply reply = HttpGet(exporter.port(), "/metrics");
  EXPECT_NE(std::string::npos, reply.headers.find("text/plain; version=0.0.4"));
  EXPECT_EQ(404, HttpGet(exporter.port(), "/other").status);
  // The exporter's own series beside the cluster's, and the cluster alone on its probe: both
  // pass the linter.
  EXPECT_TRUE(HasLine(reply.body, "ossm_exporter_build_info{version=\"4.0.0.0-ossm-build-3\"} 1"))
      << reply.body;
  EXPECT_TRUE(
      HasLine(reply.body, "ossm_exporter_reconnects_total{target=\"" + sim.Address() + "\"} 0"));
  EXPECT_NE(std::string::npos,
            reply.body.find("\nossm_exporter_last_update_age_seconds{target=\"" + sim.Address()))
      << reply.body;
  EXPECT_EQ(0, Promtool(reply.body, lint)) << lint << "\n" << reply.body;
  HttpReply probe = HttpGet(exporter.port(), "/probe?target=" + sim.Address());
  EXPECT_EQ(200, probe.status);
  EXPECT_TRUE(HasLine(probe.body, "oss_up 1")) << probe.body;
  EXPECT_EQ(std::string::npos, probe.body.find("ossm_exporter_")) << probe.body;
  EXPECT_EQ(0, Promtool(probe.body, lint)) << lint << "\n" << probe.body;
  // The landing page names the exporter and links its paths.
  HttpReply landing = HttpGet(exporter.port(), "/");
  EXPECT_EQ(200, landing.status);
  EXPECT_NE(std::string::npos, landing.headers.find("text/html"));
  EXPECT_NE(std::string::npos, landing.body.find("<a href=\"/metrics\">")) << landing.body;
  // SIGTERM ends the exporter at once and cleanly.
  EXPECT_EQ(0, exporter.process().Stop());
}

// The older protocols report no cluster and no counts; the clients they report are
// counted by kind, and their uptime is served.
TEST(OssmMetrics, OlderProtocols) {
  for (const char* version : {"5", "7"}) {
    Simulator sim(std::string("password old\n"
                              "greeting close\n"
                              "peak-clients 7\n"
                              "legacy-uptime 864000\n"
                              "legacy-client 1 10.0.0.1 Monitor\n"
                              "legacy-client 2 10.0.0.2 news.sb\n"
                              "at 1 legacy-connect 4 10.0.0.4\n"
                              "at 1.5 legacy-activity 4 caf\xe9.sb\n"
                              "at 2 legacy-disconnect 2\n"
                              "legacy ") +
                  version + "\n");
    ASSERT_NE(0, sim.port());
    Exporter exporter(sim.Address(), "old");
    ASSERT_NE(0, exporter.port());
    ASSERT_TRUE(exporter.WaitForLine("oss_client_disconnects_total 1", kWait)) << version;
    std::string text = exporter.Scrape();
    const char* const lines[] = {
        "oss_up 1",
        "oss_clients{server=\"127.0.0.1\",id=\"\",kind=\"player\"} 1",
        "oss_clients{server=\"127.0.0.1\",id=\"\",kind=\"monitor\"} 1",
        "oss_peak_clients{server=\"127.0.0.1\",id=\"\"} 7",
        "oss_file_players{file=\"news.sb\"} 0",
        "oss_file_players{file=\"caf\xc3\xa9.sb\"} 1",
        "oss_client_connects_total 1",
    };
    for (const char* line : lines) EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
    EXPECT_NE(std::string::npos,
              text.find("\noss_uptime_seconds{server=\"127.0.0.1\",id=\"\"} 864"))
        << text;
    std::string lint;
    EXPECT_EQ(0, Promtool(text, lint)) << lint;
  }
}

TEST(OssmMetrics, DownWhileServerGoneThenBack) {
  int port = FreeLoopbackPort();
  ASSERT_NE(0, port);
  FixedPortSimulator sim("password pw\nserver 100 alpha\nplayers 3\ncounts-every 1\n", port);
  ASSERT_TRUE(sim.Start());
  Exporter exporter(sim.Address(), "pw");
  ASSERT_NE(0, exporter.port());
  ASSERT_TRUE(
      exporter.WaitForLine("oss_clients{server=\"alpha\",id=\"100\",kind=\"player\"} 3", kWait));
  sim.Stop();
  ASSERT_TRUE(exporter.WaitForLine("oss_up 0", kWait)) << exporter.process().Err();
  std::string down = exporter.Scrape();
  EXPECT_EQ(std::string::npos, down.find("oss_clients{")) << down;
  std::string lint;
  EXPECT_EQ(0, Promtool(down, lint)) << lint;
  ASSERT_TRUE(sim.Start());
  // The retries wait 1, 2, 4 s while the simulator is away; it is back within the third.
  EXPECT_TRUE(exporter.WaitForLine("oss_up 1", 3 * kWait)) << exporter.process().Err();
  EXPECT_TRUE(exporter.process().WaitForError("connecting again in 1 s", kWait));
}

// A server that never answers the greeting keeps the session from logging in for the
// whole bounded wait; scrapes are answered meanwhile, each within a short bound.
TEST(OssmMetrics, ScrapesAnsweredWhileConnecting) {
  Simulator sim("password pw\ngreeting silent\n");
  ASSERT_NE(0, sim.port());
  Exporter exporter(sim.Address(), "pw");
  ASSERT_NE(0, exporter.port());
  ASSERT_TRUE(sim.WaitForLog("127.0.0.1"));  // the session is connecting
  for (int i = 0; i < 5; i++) {
    HttpReply r = HttpGet(exporter.port(), "/metrics", 2000);
    ASSERT_EQ(200, r.status) << i;
    EXPECT_TRUE(HasLine(r.body, "oss_up 0")) << r.body;
  }
}

// SIGTERM while the session waits for a greeting that never comes ends the exporter at
// once and cleanly: the wait ends on the stop instead of running out its 20 seconds (and
// the older protocol's after it).
TEST(OssmMetrics, AStopEndsTheWaitForAGreeting) {
  Simulator sim("password pw\ngreeting silent\n");
  ASSERT_NE(0, sim.port());
  Exporter exporter(sim.Address(), "pw");
  ASSERT_NE(0, exporter.port());
  ASSERT_TRUE(sim.WaitForLog("127.0.0.1"));  // the session is connecting
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, exporter.process().Stop());
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 1500);
  EXPECT_EQ(std::string::npos, exporter.process().Err().find("cannot connect"))
      << exporter.process().Err();
}

TEST(OssmMetrics, PortInUse) {
  Simulator sim("password pw\n");
  ASSERT_NE(0, sim.port());
  // The simulator's own port is taken.
  Result r = RunOssm({"--metrics", std::to_string(sim.port()), "-p", "pw", sim.Address()});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("cannot listen on 127.0.0.1:"));
}

}  // namespace

namespace {

// Every metric the example dashboard queries is one the exporter serves.
TEST(OssmMetrics, DashboardQueriesServedMetrics) {
  std::ifstream file(std::string(OS_SOURCE_DIR) + "/examples/grafana/ondraserver-fleet.json");
  ASSERT_TRUE(file.good());
  std::string dashboard((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Simulator sim("password pw\nserver 100 alpha\n");
  ASSERT_NE(0, sim.port());
  Exporter exporter(sim.Address(), "pw");
  ASSERT_NE(0, exporter.port());
  std::string text = exporter.Scrape();
  std::regex name("oss_[a-z_]+");
  int seen = 0;
  for (std::sregex_iterator m(dashboard.begin(), dashboard.end(), name), end; m != end; ++m) {
    EXPECT_NE(std::string::npos, text.find("# TYPE " + m->str() + " ")) << m->str();
    seen++;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
