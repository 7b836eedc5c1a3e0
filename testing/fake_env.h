// An environment for tests: time moves only when told to, or when something sleeps or waits
// on it in vain; stop signals, programs and the port probe are scripted. File operations are
// the system's (tests run them in a scratch directory).
//
// Waits look at the descriptors without blocking: when one is ready the wait returns at
// once, otherwise the clocks move on by the whole time-out and the wait reports it.
#ifndef TESTING_FAKE_ENV_H
#define TESTING_FAKE_ENV_H

#include <string>
#include <vector>

#include "env.h"

class FakeEnv : public Env {
 public:
  // Starts at now_ms on the monotonic clock and at wall_seconds on the wall clock.
  explicit FakeEnv(long long now_ms = 0, time_t wall_seconds = 1000000000);

  long long NowMs() override { return now_ms_; }
  time_t WallSeconds() override;
  void SleepMs(int timeout_ms) override;
  int WaitReadableEither(int fd_a, int fd_b, int timeout_ms) override;
  int WaitWritable(int fd, int timeout_ms) override;

  // Moves both clocks on by ms milliseconds.
  void Advance(long long ms);
  // Total milliseconds slept or waited through so far.
  long long WaitedMs() const { return waited_ms_; }

  // Stop signals: nothing is installed; RequestStop plays a signal's arrival. Once a stop
  // is requested, sleeps and waits end at once without moving time (as the system's do).
  int CatchStopSignals() override;
  bool StopRequested() override { return stop_; }
  void RestoreStopSignals() override { catching_ = false; }
  void RequestStop() override { stop_ = true; }
  bool Catching() const { return catching_; }

  // Programs are not started: each call is recorded (arguments joined by spaces) and
  // answered with program_result.
  int RunProgram(const char* const argv[], bool null_input = false) override;
  int ExecBeside(const char* name, char* const argv[]) override;
  std::vector<std::string> programs_run;
  int program_result = 0;

  // The port probe answers from this list: a port in it is taken.
  bool IsPortFree(int port, int timeout_ms) override;
  std::vector<int> ports_taken;

 private:
  long long now_ms_;
  long long start_ms_;
  time_t wall_start_;
  long long waited_ms_ = 0;
  bool stop_ = false;
  bool catching_ = false;
};

#endif
