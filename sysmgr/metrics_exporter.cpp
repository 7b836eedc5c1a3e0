// The exporter's two threads: the pump over the monitor session, the HTTP server.
#include "metrics_exporter.h"

#include <httplib.h>
#include <stdio.h>

#include <chrono>

#include "env.h"
#include "fleet_snapshot.h"
#include "mclient.h"
#include "mgroup.h"
#include "mmonitor.h"
#include "mresult.h"
#include "mserver.h"

namespace {

const int kStepWaitMs = 200;      // longest wait for data between two batches
const int kPublishEveryMs = 250;  // a new text at most this often while data flows
const int kStopRetryMs = 10;

// Counts client events for the connects and disconnects counters. The clients a session
// finds connected when it starts are reported to it too, as new ones: events count only
// once the session has its first complete picture (the end of the client list over
// protocol 2; having caught up with the server over the older protocols), so that a
// reconnection does not count everybody again. A notice of a new monitor or player also
// comes when a known client changes kind (it is then already in the server's client
// group); only a client that is not there yet is a new connection.
class EventCounter : public MUpcall {
 public:
  EventCounter(MServer* server, ClientEventTotals& totals) : server_(server), totals_(totals) {}
  int NewUnknownAdded(MClient*) override {
    if (Live()) totals_.connects++;
    return 0;
  }
  int NewMonitorAdded(MClient* c) override { return CountIfNew(c); }
  int NewPlayerAdded(MPlayer* p) override { return CountIfNew(p); }
  int ClientDisconnected(MClient*) override {
    if (Live()) totals_.disconnects++;
    return 0;
  }

 private:
  MServer* server_;
  ClientEventTotals& totals_;

  bool Live() {
    if (server_->GetClassType() == MCT_KTMP2) return server_->ClientListReady() != 0;
    return server_->HaveReceivedCounts() != 0;
  }
  int CountIfNew(MClient* c) {
    if (Live() && server_->GetClients()->FindWithID(c->GetUniqueID()) != c) totals_.connects++;
    return 0;
  }
};

bool SessionLost(MServer* s, int rc) {
  return rc != MR_OK || !s->IsConnected() || s->GetState() == MS_REJECTED;
}

}  // namespace

MetricsExporter::MetricsExporter(const ExporterOptions& options)
    : options_(options), http_(new httplib::Server) {
  text_ = MetricsExposition(nullptr, totals_);
  http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& r) {
    r.set_content(Exposition(), kMetricsContentType);
  });
}

MetricsExporter::~MetricsExporter() { Stop(); }

int MetricsExporter::Bind() {
  if (options_.listen_port == 0) return http_->bind_to_any_port(options_.listen_address);
  return http_->bind_to_port(options_.listen_address, options_.listen_port) ? options_.listen_port
                                                                            : -1;
}

void MetricsExporter::Start() {
  http_thread_ = std::thread([this] {
    http_->listen_after_bind();
    http_done_ = true;
  });
  pump_thread_ = std::thread([this] { Pump(); });
}

void MetricsExporter::Stop() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (http_thread_.joinable()) {
    // A stop that comes before the server has begun to listen is lost: repeat it until
    // the listening loop has ended.
    while (!http_done_) {
      http_->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(kStopRetryMs));
    }
    http_thread_.join();
  }
  if (pump_thread_.joinable()) pump_thread_.join();
}

std::string MetricsExporter::Exposition() {
  std::lock_guard<std::mutex> lock(text_mutex_);
  return text_;
}

int MetricsExporter::RetryDelay(int failures) {
  int delay = kFirstRetrySeconds;
  for (int i = 1; i < failures && delay < kLongestRetrySeconds; i++) delay *= 2;
  return delay < kLongestRetrySeconds ? delay : kLongestRetrySeconds;
}

void MetricsExporter::Publish(std::string text) {
  std::lock_guard<std::mutex> lock(text_mutex_);
  text_.swap(text);
}

void MetricsExporter::PublishDown() { Publish(MetricsExposition(nullptr, totals_)); }

bool MetricsExporter::Pause(int seconds) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
  return !stopping_;
}

void MetricsExporter::Pump() {
  int failures = 0;
  while (!stopping_) {
    failures = RunSession() ? 1 : failures + 1;
    PublishDown();
    if (stopping_) break;
    int delay = RetryDelay(failures);
    fprintf(stderr, "ossm: no session with %s:%d; connecting again in %d s\n",
            options_.host.c_str(), options_.port, delay);
    if (!Pause(delay)) break;
  }
}

bool MetricsExporter::RunSession() {
  MMonitor* manager = new MMonitor;
  int rc =
      manager->ConnectToServer(options_.host.c_str(), options_.port, options_.password.c_str());
  bool logged_in = rc == MR_OK;
  if (rc == MR_STOPPED) {  // a stop signal came: the program is ending, nothing to say
    stopping_ = true;
  } else if (logged_in) {
    fprintf(stderr, "ossm: connected to %s:%d\n", options_.host.c_str(), options_.port);
    StreamUpdates(manager);
  } else {
    fprintf(stderr, "ossm: cannot connect to %s:%d (code %d)\n", options_.host.c_str(),
            options_.port, rc);
  }
  delete manager;
  return logged_in;
}

void MetricsExporter::StreamUpdates(MMonitor* manager) {
  MServer* s = manager->GetServer();
  EventCounter counter(s, totals_);
  s->SetUpcallObject(&counter);
  s->SetDNSLookups(options_.dns_lookups);
  manager->RequestServerStructure();
  s->StartCurrentCounts();
  s->RequestServerID();
  s->RequestClientList(1);
  SnapshotExtras extras;
  long long next_publish = 0;
  while (!stopping_) {
    if (s->GetError() != 0) s->ClearError();  // errors are not metrics; keep reading
    int rc = s->ProcessArrived(kDrainSteps);
    if (SessionLost(s, rc)) break;
    if (s->GetEnv()->NowMs() >= next_publish) {
      extras.counts_received = s->HaveReceivedCounts() != 0;
      FleetSnapshot snap = TakeSnapshot(manager, options_.host, options_.port, extras);
      Publish(MetricsExposition(&snap, totals_));
      next_publish = s->GetEnv()->NowMs() + kPublishEveryMs;
    }
    s->WaitForData(kStepWaitMs);
  }
  s->SetUpcallObject(nullptr);
}
