// Shared by the ossm end-to-end tests: the built programs, a simulator on a free loopback
// port playing a scenario written by the test, and one-shot runs of ossm.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

extern const std::string kOssm;   // build/bin/ossm
extern const std::string kOssim;  // build/bin/ossim
constexpr int kWait = 10000;      // milliseconds: the bound of every wait in these tests

// Writes scenario to a new temporary file (/tmp/PREFIX_XXXXXX) and returns its path; the
// caller removes it. A file that could not be written whole holds a short scenario, which the
// simulator then refuses, so the test fails on that.
std::string WriteScenarioFile(const std::string& scenario, const std::string& prefix);

// ossim on a free loopback port, playing scenario (written to a temporary file that the
// destructor removes, after stopping the simulator). port() is 0 when it did not start.
class Simulator {
 public:
  explicit Simulator(const std::string& scenario);
  ~Simulator();
  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The simulator's log so far, after waiting up to 200 ms for more.
  std::string Log();
  // The simulator's log as collected so far, without waiting.
  const std::string& LogSoFar() const { return proc_.Err(); }
  // Waits (at most kWait) until needle appears in the log.
  bool WaitForLog(const std::string& needle) { return proc_.WaitForError(needle, kWait); }

 private:
  std::string path_;
  ChildProcess proc_;
  int port_ = 0;
};

struct Result {
  int status;
  std::string out, err;
};

// Runs ossm with args, feeds it input and closes its standard input; waits at most
// timeout_ms for it to end.
Result RunOssm(const std::vector<std::string>& args, const std::string& input = "",
               int timeout_ms = kWait);

// A flood of a million players on continuous updates (ids 1000000 on), more than a program
// under a limit of UnderAddressLimit can hold; the connection stays open after it.
extern const char kFloodScenario[];

// argv run through prlimit with its address space limited to limit_mb megabytes, and the
// stack of each thread to 1 MB, so that the room a program's threads reserve does not
// depend on the number of processors (a thread's stack is sized by that limit).
std::vector<std::string> UnderAddressLimit(int limit_mb, const std::vector<std::string>& argv);
// Why a program cannot be run out of memory here (empty when it can): AddressSanitizer
// reserves far more address space than any limit leaves, or prlimit is missing.
std::string WhyNoAddressLimit();
