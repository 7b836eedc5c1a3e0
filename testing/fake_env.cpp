// The environment of the tests (see fake_env.h).
#include "fake_env.h"

#include <cerrno>

#include "fd_wait.h"

FakeEnv::FakeEnv(long long now_ms, time_t wall_seconds)
    : now_ms_(now_ms), start_ms_(now_ms), wall_start_(wall_seconds) {}

// Whole seconds only: 1999 ms after the start adds 1.
time_t FakeEnv::WallSeconds() { return wall_start_ + (time_t)((now_ms_ - start_ms_) / 1000); }

// Zero or negative steps are ignored, so the clocks never go back.
void FakeEnv::Advance(long long ms) {
  if (ms > 0) now_ms_ += ms;
}

// After a stop request nothing moves; waited_ms_ counts only waits that moved time.
void FakeEnv::SleepMs(int timeout_ms) {
  if (timeout_ms <= 0 || stop_) return;
  Advance(timeout_ms);
  waited_ms_ += timeout_ms;
}

int FakeEnv::WaitReadableEither(int fd_a, int fd_b, int timeout_ms) {
  int ready = wait_readable_either(fd_a, fd_b, 0);
  if (ready != 0) return ready;
  SleepMs(timeout_ms);
  return 0;
}

int FakeEnv::WaitWritable(int fd, int timeout_ms) {
  int ready = wait_writable(fd, 0);
  if (ready != 0) return ready;
  SleepMs(timeout_ms);
  return 0;
}

int FakeEnv::CatchStopSignals() {
  stop_ = false;
  catching_ = true;
  return 0;
}

int FakeEnv::RunProgram(const char* const argv[], bool /*null_input*/) {
  std::string line;
  for (int i = 0; argv[i]; i++) line += (i ? " " : "") + std::string(argv[i]);
  programs_run.push_back(line);
  return program_result;
}

// Recorded, then failing with ENOENT as an exec of a missing program would.
int FakeEnv::ExecBeside(const char* name, char* const /*argv*/[]) {
  programs_run.push_back(std::string("exec ") + name);
  errno = ENOENT;
  return -1;
}

// Any port not listed counts as free; the timeout is not used.
bool FakeEnv::IsPortFree(int port, int /*timeout_ms*/) {
  for (int taken : ports_taken)
    if (taken == port) return false;
  return true;
}
