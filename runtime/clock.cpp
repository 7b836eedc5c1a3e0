// The system clock and the fake clock of the tests.
#include "clock.h"

#include <cerrno>

#include "fd_wait.h"

namespace {

class RealClock : public Clock {
 public:
  long long NowMs() override {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and the nanosecond part are both turned into milliseconds; any remainder below a
    // millisecond is dropped.
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  }

  time_t WallSeconds() override { return time(nullptr); }

  void SleepMs(int timeout_ms) override {
    if (timeout_ms <= 0) return;
    struct timespec ts = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000L};
    // On EINTR, nanosleep writes the time still left into ts, so each retry sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
  }

  int WaitReadableEither(int fd_a, int fd_b, int timeout_ms) override {
    return wait_readable_either(fd_a, fd_b, timeout_ms);
  }
};

}  // namespace

int Clock::WaitReadable(int fd, int timeout_ms) {
  int rc = WaitReadableEither(fd, -1, timeout_ms);
  // fd_b is -1, so only bit 1 can be set; a failed wait stays -1.
  return rc < 0 ? -1 : (rc & 1);
}

Clock* Clock::Real() {
  static RealClock clock;
  return &clock;
}

FakeClock::FakeClock(long long now_ms, time_t wall_seconds)
    : now_ms_(now_ms), start_ms_(now_ms), wall_start_(wall_seconds) {}

// The wall clock follows the fake monotonic clock from its start in whole seconds: 1999 ms after
// the start adds 1 second.
time_t FakeClock::WallSeconds() { return wall_start_ + (time_t)((now_ms_ - start_ms_) / 1000); }

void FakeClock::Advance(long long ms) {
  if (ms > 0) now_ms_ += ms;
}

void FakeClock::SleepMs(int timeout_ms) {
  if (timeout_ms <= 0) return;
  Advance(timeout_ms);
  waited_ms_ += timeout_ms;
}

int FakeClock::WaitReadableEither(int fd_a, int fd_b, int timeout_ms) {
  // A zero time-out polls without blocking. A ready descriptor or a failure (-1) returns at once;
  // only a wait with nothing ready advances the clock.
  int ready = wait_readable_either(fd_a, fd_b, 0);
  if (ready != 0) return ready;
  SleepMs(timeout_ms);
  return 0;
}
