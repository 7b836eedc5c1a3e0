// The terminal (see terminal.h).
#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

// The signals that end a program at a prompt; while the echo is off each one first puts the
// terminal back.
const int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const size_t kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

termios g_before;
int g_guarded_fd = -1;
volatile sig_atomic_t g_guarded = 0;
struct sigaction g_previous[kGuardedCount];

// Only async-signal-safe calls: tcsetattr, signal and raise.
void RestoreAndResend(int sig) {
  if (g_guarded) tcsetattr(g_guarded_fd, TCSANOW, &g_before);
  signal(sig, SIG_DFL);
  raise(sig);
}

void Guard(int fd, const termios& before) {
  g_before = before;
  g_guarded_fd = fd;
  g_guarded = 1;
  struct sigaction guard {};
  guard.sa_handler = RestoreAndResend;
  sigemptyset(&guard.sa_mask);
  for (size_t i = 0; i < kGuardedCount; ++i) {
    sigaction(kGuardedSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) sigaction(kGuardedSignals[i], &guard, nullptr);
  }
}

void Unguard() {
  if (!g_guarded) return;
  for (size_t i = 0; i < kGuardedCount; ++i) sigaction(kGuardedSignals[i], &g_previous[i], nullptr);
  g_guarded = 0;
}

}  // namespace

bool term_is_terminal(int fd) { return isatty(fd) == 1; }

// Readable (or hung up) with nothing to read is the end: a read would return 0 or fail.
bool term_input_ended(int fd) {
  pollfd p = {fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  if ((p.revents & POLLNVAL) != 0) return true;
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) return (p.revents & (POLLHUP | POLLERR)) != 0;
  return waiting == 0;
}

int term_set_echo(int fd, int on) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return -1;
  int was_on = (t.c_lflag & ECHO) != 0 ? 1 : 0;
  if (on) {
    t.c_lflag |= ECHO;
    tcsetattr(fd, TCSANOW, &t);
    Unguard();
  } else {
    if (was_on && !g_guarded) Guard(fd, t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSANOW, &t);
  }
  return was_on;
}

int term_read_line(int fd, char* line, int size) {
  int kept = 0, seen = 0;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    seen++;
    if (c == '\n') break;
    if (kept < size - 1) line[kept++] = c;
  }
  if (size > 0) line[kept] = '\0';
  return (seen == 0) ? -1 : kept;
}
