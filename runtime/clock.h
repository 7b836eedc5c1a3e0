// The clock of waits and timers. Code that waits or measures time takes it from a Clock,
// so that tests can put a FakeClock in its place and never sleep through a real time-out.
#ifndef RUNTIME_CLOCK_H
#define RUNTIME_CLOCK_H

#include <time.h>

class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds of a monotonic clock; only differences mean anything.
  virtual long long NowMs() = 0;
  // Seconds since the epoch (the wall clock), for intervals shown to people.
  virtual time_t WallSeconds() = 0;
  // Sleeps for timeout_ms milliseconds (nothing for 0 or less).
  virtual void SleepMs(int timeout_ms) = 0;
  // Waits at most timeout_ms until fd_a or fd_b is readable; either may be -1. Returns a
  // bit set, 1 for fd_a and 2 for fd_b; 0 on time-out; -1 when the wait failed.
  virtual int WaitReadableEither(int fd_a, int fd_b, int timeout_ms) = 0;

  // One descriptor: 1 readable, 0 time-out, -1 failure.
  int WaitReadable(int fd, int timeout_ms);

  // The system's clock. It lives for the whole run; never delete it.
  static Clock* Real();
};

// A clock that moves only when told to, or when something sleeps or waits on it in vain.
// Waits look at the descriptors without blocking: when one is ready the wait returns at
// once, otherwise the clock moves on by the whole time-out and the wait reports it.
class FakeClock : public Clock {
 public:
  // Starts at now_ms on the monotonic clock and at wall_seconds on the wall clock.
  explicit FakeClock(long long now_ms = 0, time_t wall_seconds = 1000000000);

  long long NowMs() override { return now_ms_; }
  time_t WallSeconds() override;
  void SleepMs(int timeout_ms) override;
  int WaitReadableEither(int fd_a, int fd_b, int timeout_ms) override;

  // Moves both clocks on by ms milliseconds.
  void Advance(long long ms);
  // Total milliseconds slept or waited through so far.
  long long WaitedMs() const { return waited_ms_; }

 private:
  long long now_ms_;
  long long start_ms_;
  time_t wall_start_;
  long long waited_ms_ = 0;
};

#endif
