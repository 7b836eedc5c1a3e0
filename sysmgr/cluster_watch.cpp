// The pump of one watched cluster.
#include "cluster_watch.h"

#include <stdio.h>

#include <chrono>
#include <utility>

#include "env.h"
#include "fleet_snapshot.h"
#include "log.h"
#include "mclient.h"
#include "mgroup.h"
#include "mmonitor.h"
#include "mresult.h"
#include "mserver.h"

namespace {

const int kStepWaitMs = 200;      // longest wait for data between two batches
const int kPublishEveryMs = 250;  // the exposition is looked at most this often

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

ClusterWatch::ClusterWatch(const ClusterTarget& target, int dns_lookups)
    : target_(target), dns_lookups_(dns_lookups), updated_ms_(SteadyMs()) {
  text_ = MetricsExposition(nullptr, totals_);
}

ClusterWatch::~ClusterWatch() { Stop(); }

void ClusterWatch::Start() {
  pump_ = std::thread([this] { Pump(); });
}

void ClusterWatch::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void ClusterWatch::Stop() {
  RequestStop();
  if (pump_.joinable()) pump_.join();
}

std::string ClusterWatch::Exposition() {
  std::lock_guard<std::mutex> lock(text_mutex_);
  return text_;
}

WatchStats ClusterWatch::Stats() {
  std::lock_guard<std::mutex> lock(text_mutex_);
  WatchStats stats;
  stats.update_age_seconds = (double)(SteadyMs() - updated_ms_) / 1000.0;
  stats.reconnects = reconnects_;
  return stats;
}

int ClusterWatch::RetryDelay(int failures) {
  int delay = kFirstRetrySeconds;
  for (int i = 1; i < failures && delay < kLongestRetrySeconds; i++) delay *= 2;
  return delay < kLongestRetrySeconds ? delay : kLongestRetrySeconds;
}

void ClusterWatch::Publish(std::string text) {
  std::lock_guard<std::mutex> lock(text_mutex_);
  if (text == text_) return;
  text_.swap(text);
  updated_ms_ = SteadyMs();
}

void ClusterWatch::PublishDown() { Publish(MetricsExposition(nullptr, totals_)); }

bool ClusterWatch::Pause(int seconds) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
  return !stopping_;
}

void ClusterWatch::Pump() {
  int failures = 0;
  while (!stopping_) {
    failures = RunSession() ? 1 : failures + 1;
    PublishDown();
    if (stopping_) break;
    int delay = RetryDelay(failures);
    fprintf(stderr, "%s: no session with %s (%s:%d); connecting again in %d s\n", osrt::progname,
            target_.name.c_str(), target_.host.c_str(), target_.port, delay);
    if (!Pause(delay)) break;
    std::lock_guard<std::mutex> lock(text_mutex_);
    reconnects_++;
  }
}

bool ClusterWatch::RunSession() {
  MMonitor* manager = new MMonitor;
  int rc = manager->ConnectToServer(target_.host.c_str(), target_.port, target_.password.c_str());
  bool logged_in = rc == MR_OK;
  if (rc == MR_STOPPED) {  // a stop signal came: the program is ending, nothing to say
    stopping_ = true;
  } else if (logged_in) {
    fprintf(stderr, "%s: connected to %s (%s:%d)\n", osrt::progname, target_.name.c_str(),
            target_.host.c_str(), target_.port);
    StreamUpdates(manager);
  } else {
    std::string reason = manager->ConnectFailure((MResult)rc);
    if (!reason.empty())  // empty: a refused login, said once already
      fprintf(stderr, "%s: cannot connect to %s (%s:%d): %s\n", osrt::progname,
              target_.name.c_str(), target_.host.c_str(), target_.port, reason.c_str());
  }
  delete manager;
  return logged_in;
}

// The exposition needs the server tree's counts and the file statistics, never the client
// list: the snapshot leaves the clients out, so that looking at a cluster of a million clients
// costs what looking at its few servers and files costs. A text equal to the one served is
// not handed over (Publish).
void ClusterWatch::StreamUpdates(MMonitor* manager) {
  MServer* s = manager->GetServer();
  EventCounter counter(s, totals_);
  s->SetUpcallObject(&counter);
  s->SetDNSLookups(dns_lookups_);
  manager->RequestServerStructure();
  s->StartCurrentCounts();
  s->RequestServerID();
  s->RequestClientList(1);
  SnapshotExtras extras;
  long long next_look = 0;
  while (!stopping_) {
    if (s->GetError() != 0) s->ClearError();  // errors are not metrics; keep reading
    int rc = s->ProcessArrived(kDrainSteps);
    if (SessionLost(s, rc)) break;
    long long now = SteadyMs();
    if (now >= next_look) {
      extras.counts_received = s->HaveReceivedCounts() != 0;
      FleetSnapshot snap =
          TakeSnapshot(manager, target_.host, target_.port, extras, SnapshotParts::kNoClients);
      Publish(MetricsExposition(&snap, totals_));
      next_look = now + kPublishEveryMs;
    }
    s->WaitForData(kStepWaitMs);
  }
  s->SetUpcallObject(nullptr);
}
