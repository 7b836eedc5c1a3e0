/*
 * Runs a callable in a forked child, optionally with stdout sent to a close-on-exec pipe or on a
 * new pseudo-terminal, and lets the parent poll for its end. The constructor forks. WaitFor loops,
 * draining the pipe with Collect and reaping with a non-blocking waitpid, then latches the result
 * in end_ and ended_ so later waits return the same ChildEnd. Kill and the destructor send SIGKILL
 * and then reap through Wait.
 */
#include "forked.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <iostream>

namespace {

long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic milliseconds, so deadlines ignore changes to the wall clock; e.g. 3 s and 250000000
  // ns give 3250.
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ForkedChild::ForkedChild(const std::function<int()>& body) : ForkedChild(body, Options()) {}

ForkedChild::ForkedChild(const std::function<int()>& body, const Options& options) {
  // Nothing the test buffered may be written a second time by the child.
  std::cout.flush();
  fflush(nullptr);
  int out[2] = {-1, -1};
  // When the pipe cannot be made, pid_ stays -1 and no child exists, so started() is false.
  if (options.capture_stdout && pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = options.terminal ? forkpty(&terminal_, nullptr, nullptr, nullptr) : fork();
  if (pid_ == 0) {
    // Status 126 reports that the redirection failed before body ran.
    if (out[1] >= 0 && dup2(out[1], STDOUT_FILENO) < 0) _exit(126);
    int result = body();
    std::cout.flush();
    fflush(stdout);
    // _exit skips the static destructors and atexit handlers copied from the parent, so the
    // flushes just above are what get the child's buffered output out.
    _exit(result);
  }
  // The parent drops its copy of the write end; otherwise the read end would never see end of data
  // after the child exits.
  if (out[1] >= 0) close(out[1]);
  out_ = out[0];
  // When fork failed, the pipe's read end has no writer and is closed here.
  if (pid_ < 0 && out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

ForkedChild::~ForkedChild() {
  // Kill also reaps, so no zombie is left behind.
  if (pid_ > 0 && !ended_) Kill();
  if (out_ >= 0) close(out_);
  if (terminal_ >= 0) close(terminal_);
}

// Reads what the child wrote and is there to be read, without waiting for more.
void ForkedChild::Collect() {
  char buf[4096];
  while (out_ >= 0) {
    struct pollfd p = {out_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    // With a zero poll timeout this returns as soon as nothing is ready, instead of waiting.
    if (ready <= 0) return;
    ssize_t n = read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means every writer closed, and an error also gives up on the pipe; either way
    // out_ becomes -1 and later calls do nothing.
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return;
    }
    end_.out.append(buf, (size_t)n);
  }
}

bool ForkedChild::WaitFor(int timeout_ms, ChildEnd* end) {
  if (pid_ <= 0) {
    *end = end_;
    return true;
  }
  long long deadline = NowMs() + timeout_ms;
  while (!ended_) {
    Collect();
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      end_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      end_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      break;
    }
    if (done < 0 && errno != EINTR) {
      ended_ = true;  // not ours to wait for any more: reported as never started
      break;
    }
    // A negative timeout has no deadline; the 2 ms sleep below sets how often the child is polled.
    if (timeout_ms >= 0 && NowMs() >= deadline) return false;
    usleep(2000);
  }
  Collect();  // the rest: all the child wrote is in the pipe once it has ended
  *end = end_;
  return true;
}

ChildEnd ForkedChild::Wait() {
  ChildEnd end;
  // -1 waits without a deadline, so this returns only once the child is reaped.
  WaitFor(-1, &end);
  return end;
}

ChildEnd ForkedChild::Kill() {
  // A child already reaped is not signalled; Wait then returns the stored end.
  if (pid_ > 0 && !ended_) kill(pid_, SIGKILL);
  return Wait();
}

ChildEnd RunForked(const std::function<int()>& body, const ForkedChild::Options& options) {
  ForkedChild child(body, options);
  return child.Wait();
}

bool LimitFileSize(long long bytes) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {(rlim_t)bytes, (rlim_t)bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool LimitAddressSpace(long long bytes) {
  struct rlimit limit = {(rlim_t)bytes, (rlim_t)bytes};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}
