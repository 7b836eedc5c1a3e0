// The exporter's HTTP side under hostile clients: a body that never ends, a header that never
// ends, hundreds of connections that drip a header line at a time, and a stop while they hang.
// Memory stays flat, scrapes keep answering within a second, a stop takes seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "ossm_harness.h"
#include "proc_probe.h"
#include "scratch_dir.h"
#include "tcp_client.h"

namespace {

const std::string kExporter = std::string(OS_BIN_DIR) + "/ossm-exporter";
using Steady = std::chrono::steady_clock;

long long MsSince(Steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

// An exporter on a free loopback port watching a cluster that is not there (its series say
// oss_up 0, which is all these tests need).
class LoneExporter {
 public:
  explicit LoneExporter(const std::vector<std::string>& flags = {}) {
    std::vector<std::string> argv = {kExporter, "--web.listen-address=127.0.0.1:0"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.insert(argv.end(), {"-p", "pw", "127.0.0.1:1"});
    proc_.Start(argv);
    const std::string kServing = "serving metrics on http://127.0.0.1:";
    if (!proc_.WaitForError("/metrics\n", kWait)) return;
    size_t at = proc_.Err().find(kServing);
    if (at != std::string::npos) port_ = atoi(proc_.Err().c_str() + at + kServing.size());
  }
  int port() const { return port_; }
  ChildProcess& proc() { return proc_; }
  bool ScrapeOk(int timeout_ms) {
    HttpReply r = HttpGet(port_, "/metrics", timeout_ms);
    return r.status == 200 && r.body.find("\noss_up 0\n") != std::string::npos;
  }

 private:
  ChildProcess proc_;
  int port_ = 0;
};

// Sends `head` and then `chunk` over and over for at most `ms` or until the exporter stops
// taking bytes. Returns the bytes sent after the head.
long long Flood(TcpClient& c, const std::string& head, const std::string& chunk, int ms) {
  long long sent = 0;
  if (!c.Send(head)) return 0;
  auto start = Steady::now();
  while (MsSince(start) < ms && c.Send(chunk, 500)) sent += (long long)chunk.size();
  return sent;
}

// A request that declares a huge body and streams it, and one whose header lines never end:
// the exporter refuses either after a few KiB (413 or a closed connection) and its resident
// memory stays where it was.
TEST(ExporterGuard, OversizedRequestsLeaveMemoryFlat) {
  LoneExporter e;
  ASSERT_NE(0, e.port());
  ASSERT_TRUE(e.ScrapeOk(2000));
  long before = ResidentKiB(e.proc().Pid());
  ASSERT_GT(before, 0);
  const struct {
    const char* what;
    std::string head, chunk;
  } kCases[] = {
      {"a streamed body", "GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000000\r\n\r\n",
       std::string(64 * 1024, 'b')},
      {"endless header lines", "GET /metrics HTTP/1.1\r\nHost: x\r\n",
       "X-Filler: " + std::string(8 * 1024 - 12, 'h') + "\r\n"},
  };
  for (const auto& c : kCases) {
    TcpClient client;
    ASSERT_TRUE(client.Connect(e.port())) << c.what;
    long long sent = Flood(client, c.head, c.chunk, 3000);
    std::string reply = client.ReadToEnd(3000);
    EXPECT_TRUE(reply.empty() || reply.compare(0, 12, "HTTP/1.1 413") == 0 ||
                reply.compare(0, 12, "HTTP/1.1 400") == 0)
        << c.what << ": " << reply.substr(0, 40);
    EXPECT_LT(sent, 64LL * 1024 * 1024) << c.what << ": the exporter kept taking bytes";
    long after = ResidentKiB(e.proc().Pid());
    EXPECT_LT(after - before, 16 * 1024) << c.what << ": " << before << " KiB -> " << after;
  }
  EXPECT_TRUE(e.ScrapeOk(2000));
}

// Hundreds of connections each dripping a header line now and then hold no worker a scrape
// needs: scrapes answer within a second throughout, and SIGTERM ends the exporter within a
// few seconds although every one of them is still open.
TEST(ExporterGuard, DrippingClientsNeitherBlockScrapesNorTheStop) {
  const int kClients = 500;
  LoneExporter e;
  ASSERT_NE(0, e.port());
  std::vector<std::unique_ptr<TcpClient>> clients;
  for (int i = 0; i < kClients; i++) {
    clients.emplace_back(new TcpClient);
    ASSERT_TRUE(clients.back()->Connect(e.port())) << i;
    ASSERT_TRUE(clients.back()->Send("GET /metrics HTTP/1.1\r\n")) << i;
  }
  auto start = Steady::now();
  int round = 0;
  while (MsSince(start) < 6000) {
    for (auto& c : clients) c->Send("X-Drip: " + std::to_string(round) + "\r\n", 100);
    auto scrape = Steady::now();
    EXPECT_TRUE(e.ScrapeOk(1000)) << "round " << round;
    EXPECT_LT(MsSince(scrape), 1000) << "round " << round;
    round++;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // New drippers keep coming while the exporter is asked to stop.
  for (auto& c : clients) {
    c->Connect(e.port());
    c->Send("GET /metrics HTTP/1.1\r\n");
  }
  auto stop = Steady::now();
  EXPECT_EQ(0, e.proc().Stop());
  EXPECT_LT(MsSince(stop), 5000);
}

// The status code of one raw request.
int StatusOf(int port, const std::string& request) {
  TcpClient c;
  if (!c.Connect(port) || !c.Send(request)) return 0;
  std::string reply = c.ReadToEnd(3000);
  return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(reply.c_str() + 9) : 0;
}

// Basic authentication from a web configuration file guards every endpoint but the landing
// page; a wrong user or password gets 401.
TEST(ExporterGuard, BasicAuthGuardsAllButTheLandingPage) {
  ScratchDir dir;
  // A bcrypt hash of "secret" (cost 4).
  std::string web =
      dir.write("web.yml",
                "basic_auth_users:\n"
                "  prom: $2b$04$iooNAaKBpH3oNuIjpwx.T.Cm6XxZBa0ms5u4DbIr7qgrWLEkUg5bK\n");
  LoneExporter e({"--web.config.file", web});
  ASSERT_NE(0, e.port()) << e.proc().Err();
  const std::string kRight = "Authorization: Basic cHJvbTpzZWNyZXQ=\r\n";  // prom:secret
  const std::string kWrong = "Authorization: Basic cHJvbTpzZWNyZXU=\r\n";  // prom:secreu
  const std::string kStranger = "Authorization: Basic eDpzZWNyZXQ=\r\n";   // x:secret
  const struct {
    std::string path, header;
    int status;
  } kCases[] = {
      {"/", "", 200},
      {"/metrics", "", 401},
      {"/metrics", kWrong, 401},
      {"/metrics", kStranger, 401},
      {"/metrics", kRight, 200},
      {"/probe?target=127.0.0.1:1", "", 401},
      {"/probe?target=127.0.0.1:1", kRight, 200},
      {"/probe?target=elsewhere", kRight, 404},
  };
  for (const auto& c : kCases) {
    std::string request = "GET " + c.path + " HTTP/1.1\r\nHost: x\r\n" + c.header + "\r\n";
    EXPECT_EQ(c.status, StatusOf(e.port(), request)) << c.path << " " << c.header;
  }
}

}  // namespace
