/*
 * Runs ossm --metrics as a child, learns from its standard error the port it serves on, and
 * scrapes GET /metrics there. FixedPortSimulator writes its scenario to a file and runs ossim on a
 * port the test fixes, so the same address survives a restart.
 */
#include "metrics_harness.h"

#include <stdlib.h>

#include "loopback.h"
#include "ossm_harness.h"
#include "process_util.h"
#include "scratch_dir.h"

namespace {

const char kServing[] = "serving metrics on http://127.0.0.1:";

}  // namespace

Exporter::Exporter(const std::string& target, const std::string& password) {
  proc_.Start({kOssm, "--metrics", "127.0.0.1:0", "-p", password, target});
  if (!proc_.WaitForError("/metrics\n", kWait)) return;
  size_t at = proc_.Err().find(kServing);
  // The number directly follows the announcement; sizeof counts the array's terminating NUL, hence
  // the -1, and atoi stops at the "/metrics" that follows.
  if (at != std::string::npos) port_ = atoi(proc_.Err().c_str() + at + sizeof kServing - 1);
}

std::string Exporter::Scrape() {
  HttpReply r = HttpGet(port_, "/metrics");
  return r.status == 200 ? r.body : std::string();
}

bool Exporter::WaitForLine(const std::string& line, int timeout_ms) {
  // waited adds up only the 100 ms sleeps, not the time each scrape takes.
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    if (HasLine(Scrape(), line)) return true;
    SleepMs(100);
  }
  return false;
}

FixedPortSimulator::FixedPortSimulator(const std::string& scenario, int port)
    : path_(WriteScenarioFile(scenario, "ossm_metrics")), port_(port) {}

FixedPortSimulator::~FixedPortSimulator() {
  Stop();
  RemoveFile(path_);
}

bool FixedPortSimulator::Start() {
  // Stopping first means a restart never leaves the old simulator holding the port; the new one
  // counts as ready once it prints its first line.
  Stop();
  proc_.reset(new ChildProcess);
  return proc_->Start({kOssim, "--port", std::to_string(port_), "--scenario", path_}) &&
         proc_->WaitForOutput("\n", kWait);
}

bool HasLine(const std::string& text, const std::string& line) {
  // The leading newline lets the first line match; the trailing one rejects a longer line that
  // starts with line, and also a last line without a newline.
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}
