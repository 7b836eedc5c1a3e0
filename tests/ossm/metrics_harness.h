// Shared by the exporter tests: ossm --metrics as a child process, its scrapes, and a
// simulator on a port chosen by the test, so that it can be stopped and started again.
#ifndef TESTS_OSSM_METRICS_HARNESS_H
#define TESTS_OSSM_METRICS_HARNESS_H

#include <memory>
#include <string>

#include "child_process.h"

// ossm --metrics 127.0.0.1:0 -p password target; port() is the port it serves on (0 when
// it did not come up within kWait).
class Exporter {
 public:
  Exporter(const std::string& target, const std::string& password);
  int port() const { return port_; }
  // The body of GET /metrics; empty when the scrape failed.
  std::string Scrape();
  // Scrapes until the exposition holds `line` as a whole line; false after timeout_ms.
  bool WaitForLine(const std::string& line, int timeout_ms);
  ChildProcess& process() { return proc_; }

 private:
  ChildProcess proc_;
  int port_ = 0;
};

// ossim --port port playing `scenario` (written to a temporary file), stoppable and
// restartable on the same port.
class FixedPortSimulator {
 public:
  FixedPortSimulator(const std::string& scenario, int port);
  ~FixedPortSimulator();
  bool Start();
  void Stop() {
    if (proc_) proc_->Stop();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::string path_;
  int port_;
  std::unique_ptr<ChildProcess> proc_;
};

// Whether text has `line` as one of its lines.
bool HasLine(const std::string& text, const std::string& line);

#endif
