// `ossm --metrics`: a Prometheus exporter over a monitor session. One thread (the pump)
// owns the session: it connects, keeps continuous updates on, processes messages, and after
// each batch writes the exposition text and hands it over. The HTTP server answers every
// scrape with the last text handed over, so a scrape never waits on the monitored server.
// When the session is lost the pump hands over a text with oss_up 0 and connects again
// after a delay that doubles from 1 s up to 30 s (back to 1 s after a successful login).
#ifndef SYSMGR_METRICS_EXPORTER_H
#define SYSMGR_METRICS_EXPORTER_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "metrics_text.h"

namespace httplib {
class Server;
}
class MMonitor;

struct ExporterOptions {
  std::string listen_address = "127.0.0.1";
  int listen_port = 0;  // 0: any free port
  std::string host;     // the monitored server
  int port = 0;
  std::string password;
  int dns_lookups = 0;
};

// Delays between connection attempts, in seconds.
const int kFirstRetrySeconds = 1;
const int kLongestRetrySeconds = 30;

class MetricsExporter {
 public:
  explicit MetricsExporter(const ExporterOptions& options);
  // Stops both threads (Stop).
  ~MetricsExporter();

  // Binds the HTTP listening socket. Returns the port bound, or -1 when it cannot be bound.
  int Bind();
  // Starts serving (after a successful Bind) and starts the pump.
  void Start();
  // Stops serving, asks the pump to end and joins both threads. The pump ends at its next
  // step; a connection attempt under way is waited for (at most the connection's own
  // bounded waits). Safe to call more than once.
  void Stop();

  // The text a scrape gets now (a copy).
  std::string Exposition();
  // The delay before connection attempt n + 1 after n failed ones (n >= 1), in seconds.
  static int RetryDelay(int failures);

 private:
  ExporterOptions options_;
  std::unique_ptr<httplib::Server> http_;
  std::thread http_thread_, pump_thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> http_done_{false};  // the listening loop has returned

  std::mutex text_mutex_;  // guards text_ only, held for a copy at most
  std::string text_;

  std::mutex wake_mutex_;  // with wake_, lets Stop cut a retry delay short
  std::condition_variable wake_;

  ClientEventTotals totals_;  // pump thread only

  void Pump();
  // One session: connect, then process until it is lost or the exporter stops. Returns
  // true when it had logged in.
  bool RunSession();
  void StreamUpdates(MMonitor* manager);
  void Publish(std::string text);
  void PublishDown();
  // Sleeps `seconds` or until Stop. Returns false when stopping.
  bool Pause(int seconds);
};

#endif
