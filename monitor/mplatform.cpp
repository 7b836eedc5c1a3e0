// The thin platform layer: poll, nanosleep, the monotonic clock and terminal echo.
#include "mplatform.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Seconds and nanoseconds are folded into whole milliseconds; for example 3 s and 250400000 ns
// give 3250.
long long MPLAT_NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int MPLAT_WaitEither(int fd_a, int fd_b, int timeout_ms) {
  struct pollfd fds[2] = {{fd_a, POLLIN, 0}, {fd_b, POLLIN, 0}};
  // A fixed deadline lets a poll cut short by a signal resume for only the time left; a timeout of
  // 0 or less makes a single look without waiting.
  long long deadline = MPLAT_NowMs() + (timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    long long left = deadline - MPLAT_NowMs();
    int rc = poll(fds, 2, left > 0 ? (int)left : 0);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    int ready = 0;
    // A descriptor of -1 is ignored by poll and reports no events.
    if (fds[0].revents) ready |= 1;
    // revents also carries POLLHUP and POLLERR, so end of data or an error on a descriptor counts
    // as readable.
    if (fds[1].revents) ready |= 2;
    return ready;
  }
}

int MPLAT_WaitReadable(int fd, int timeout_ms) {
  int rc = MPLAT_WaitEither(fd, -1, timeout_ms);
  return rc < 0 ? -1 : (rc & 1);
}

void MPLAT_Sleep(int timeout_ms) {
  if (timeout_ms <= 0) return;
  // 1500 ms, for example, becomes 1 s and 500000000 ns.
  struct timespec ts = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000L};
  // nanosleep writes the time still left back into ts, so an interrupted sleep goes on with only
  // the rest.
  while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

int MPLAT_IsTerminal(int fd) { return isatty(fd); }

int MPLAT_SetEcho(int fd, int on) {
  struct termios t;
  if (tcgetattr(fd, &t) < 0) return -1;
  int was_on = (t.c_lflag & ECHO) != 0;
  if (on)
    t.c_lflag |= ECHO;
  else
    t.c_lflag &= ~ECHO;
  // TCSANOW: an answer typed right after the prompt is neither echoed nor lost.
  tcsetattr(fd, TCSANOW, &t);
  // The earlier setting is returned so the caller can restore it later.
  return was_on;
}

int MPLAT_ReadLine(int fd, char* line, int size) {
  int kept = 0, seen = 0;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    seen++;
    if (c == '\n') break;
    // Bytes past size - 1 are still read, so the next call starts at the next line.
    if (kept < size - 1) line[kept++] = c;
  }
  if (size > 0) line[kept] = '\0';
  // seen also counts the newline, so an empty line returns 0 rather than -1.
  return (seen == 0) ? -1 : kept;
}

int MPLAT_ReverseLookup(const char* dotted, char* name, int size) {
  in_addr_t addr = inet_addr(dotted);
  if (addr == INADDR_NONE) return 1;
  struct hostent* host = gethostbyaddr(&addr, sizeof addr, AF_INET);
  if (!host) return 2;
  snprintf(name, (size_t)size, "%s", host->h_name ? host->h_name : "");
  return 0;
}
