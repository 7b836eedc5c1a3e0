// One watched cluster of the metrics exporter. A thread of its own (the pump) owns the monitor
// session: it connects, keeps continuous updates on, processes messages, and when what the
// exposition shows has changed writes the exposition text and hands it over. A scrape copies
// the last text handed over, so it never waits on the monitored server. When the session is
// lost the pump hands over a text with oss_up 0 and connects again after a delay that doubles
// from 1 s up to 30 s (back to 1 s after a successful login).
#ifndef SYSMGR_CLUSTER_WATCH_H
#define SYSMGR_CLUSTER_WATCH_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "metrics_text.h"

// A cluster to watch: the name scrapes ask for and the monitor address and password.
struct ClusterTarget {
  std::string name;
  std::string host;
  int port = 0;
  std::string password;
  bool operator==(const ClusterTarget& o) const {
    return name == o.name && host == o.host && port == o.port && password == o.password;
  }
};

// Delays between connection attempts, in seconds.
const int kFirstRetrySeconds = 1;
const int kLongestRetrySeconds = 30;

// What the exporter tells about its own work on one cluster.
struct WatchStats {
  double update_age_seconds = 0;      // since the series last changed or a session began
  unsigned long long reconnects = 0;  // connection attempts after the first
};

class ClusterWatch {
 public:
  ClusterWatch(const ClusterTarget& target, int dns_lookups);
  // Stops the pump (Stop).
  ~ClusterWatch();
  ClusterWatch(const ClusterWatch&) = delete;
  ClusterWatch& operator=(const ClusterWatch&) = delete;

  const ClusterTarget& target() const { return target_; }
  // Starts the pump.
  void Start();
  // Asks the pump to end at its next step, without waiting.
  void RequestStop();
  // Asks the pump to end and joins it. A connection attempt under way is waited for (at most
  // the connection's own bounded waits). Safe to call more than once.
  void Stop();

  // The text a scrape gets now (a copy): oss_up 0 until the first session is logged in.
  std::string Exposition();
  WatchStats Stats();
  // The delay before connection attempt n + 1 after n failed ones (n >= 1), in seconds.
  static int RetryDelay(int failures);

 private:
  ClusterTarget target_;
  int dns_lookups_;
  std::thread pump_;
  std::atomic<bool> stopping_{false};

  std::mutex text_mutex_;  // guards text_ and the figures below, held for a copy at most
  std::string text_;
  long long updated_ms_ = 0;  // steady milliseconds of the last change of text_
  unsigned long long reconnects_ = 0;

  std::mutex wake_mutex_;  // with wake_, lets Stop cut a retry delay short
  std::condition_variable wake_;

  ClientEventTotals totals_;  // pump thread only

  void Pump();
  // One session: connect, then process until it is lost or the watch stops. Returns true
  // when it had logged in.
  bool RunSession();
  void StreamUpdates(class MMonitor* manager);
  void Publish(std::string text);
  void PublishDown();
  // Sleeps `seconds` or until Stop. Returns false when stopping.
  bool Pause(int seconds);
};

#endif
