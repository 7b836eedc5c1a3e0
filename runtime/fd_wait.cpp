// Waiting on descriptors (see fd_wait.h).
#include "fd_wait.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace {

long long MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// poll over count entries, resumed after a signal for the time left. poll's result.
int PollFor(struct pollfd* fds, int count, int timeout_ms) {
  long long deadline = MonotonicMs() + (timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    long long left = deadline - MonotonicMs();
    int rc = poll(fds, (nfds_t)count, left > 0 ? (int)left : 0);
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

}  // namespace

int wait_readable_either(int fd_a, int fd_b, int timeout_ms) {
  // poll ignores an entry of -1 and reports no events for it.
  struct pollfd fds[2] = {{fd_a, POLLIN, 0}, {fd_b, POLLIN, 0}};
  if (PollFor(fds, 2, timeout_ms) < 0) return -1;
  return (fds[0].revents ? 1 : 0) | (fds[1].revents ? 2 : 0);
}

int wait_readable(int fd, int timeout_ms) {
  int rc = wait_readable_either(fd, -1, timeout_ms);
  return rc < 0 ? -1 : (rc & 1);
}

int wait_writable(int fd, int timeout_ms) {
  struct pollfd p = {fd, POLLOUT, 0};
  int rc = PollFor(&p, 1, timeout_ms);
  return rc < 0 ? -1 : (rc > 0 ? 1 : 0);
}
