// A program started for a test, with bounded waits on everything.
#include "child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// Monotonic milliseconds, so every deadline built from this is unaffected by changes to the wall
// clock.
long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The returned pointers borrow the strings inside args, so args must outlive the vector and stay
// unchanged until execv has run; the trailing null ends the list as execv requires.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

}  // namespace

// Only a child not yet reaped (status_ still -2) is killed; the blocking waitpid after SIGKILL
// collects it so no zombie is left behind.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && status_ == -2) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_fd_, err_fd_, pty_})
    if (fd >= 0) close(fd);
}

bool ChildProcess::Start(const std::vector<std::string>& args, Input input) {
  int in[2], out[2], err[2];
  if (pipe(in) < 0 || pipe(out) < 0 || pipe(err) < 0) return false;
  std::vector<char*> argv = Argv(args);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (input == INPUT_NULL) {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    } else {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Every original pipe descriptor is closed in the child; one still holding in[1] would keep
    // its own standard input from ever reaching end of file after CloseInput.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execv(argv[0], argv.data());
    // Reached only when execv fails; 127 is the status a shell gives a command it cannot run, and
    // _exit skips the atexit handlers and stdio buffers the child inherited from the test.
    _exit(127);
  }
  // The parent drops the child's ends, so reading out_fd_ and err_fd_ returns 0 once the child,
  // the last writer, has gone.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (input == INPUT_NULL) CloseInput();
  // With SIGPIPE ignored, a write to a child that has already exited fails with EPIPE instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

bool ChildProcess::StartOnTerminal(const std::vector<std::string>& args) {
  std::vector<char*> argv = Argv(args);
  // pty_ gets the master side and the child's three standard streams all use the terminal, so
  // everything it prints lands in out_ and err_ stays empty.
  pid_ = forkpty(&pty_, nullptr, nullptr, nullptr);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  return true;
}

void ChildProcess::Send(const std::string& text) {
  // The terminal wins when there is one; with neither descriptor open the text is dropped.
  int fd = pty_ >= 0 ? pty_ : in_;
  if (fd >= 0 && write(fd, text.data(), text.size()) < 0) {
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

// owners points back at the member, so a stream that ends is closed and its field set to -1 for
// every later call; false only when no stream is left, while a poll timeout or error still returns
// true.
bool ChildProcess::Pump(int timeout_ms) {
  struct pollfd fds[3];
  int n = 0;
  int* owners[3];
  std::string* sinks[3];
  if (out_fd_ >= 0) {
    fds[n] = {out_fd_, POLLIN, 0};
    owners[n] = &out_fd_;
    sinks[n++] = &out_;
  }
  if (err_fd_ >= 0) {
    fds[n] = {err_fd_, POLLIN, 0};
    owners[n] = &err_fd_;
    sinks[n++] = &err_;
  }
  if (pty_ >= 0) {
    fds[n] = {pty_, POLLIN, 0};
    owners[n] = &pty_;
    sinks[n++] = &out_;
  }
  if (n == 0) return false;
  if (poll(fds, n, timeout_ms) <= 0) return true;
  for (int i = 0; i < n; i++) {
    if (!fds[i].revents) continue;
    char buf[4096];
    // At most 4096 bytes per ready descriptor per call; longer output arrives over repeated calls.
    ssize_t got = read(*owners[i], buf, sizeof buf);
    if (got > 0) {
      sinks[i]->append(buf, (size_t)got);
    } else if (got == 0 || errno != EINTR) {
      close(*owners[i]);  // the end, or EIO once a terminal's child has gone
      *owners[i] = -1;
    }
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& needle, int timeout_ms, size_t from) {
  long long deadline = NowMs() + timeout_ms;
  while (out_.find(needle, from) == std::string::npos) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    // Pumps in slices of at most 100 ms so the deadline is checked often: with 250 ms left the
    // waits are 100, 100, then 50. Once every stream is closed the needle can no longer arrive, so
    // it fails early.
    if (!Pump((int)(left < 100 ? left : 100)) && out_.find(needle, from) == std::string::npos)
      return false;
  }
  return true;
}

bool ChildProcess::WaitForError(const std::string& needle, int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  while (err_.find(needle) == std::string::npos) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    if (!Pump((int)(left < 100 ? left : 100)) && err_.find(needle) == std::string::npos)
      return false;
  }
  return true;
}

// status_ -2 means not yet reaped; once set it is the exit code, or -1 for death by a signal, and
// later calls return true without calling waitpid again.
bool ChildProcess::Reap(bool block) {
  if (status_ != -2) return true;
  int st;
  pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return true;
}

int ChildProcess::WaitExit(int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    if (Reap(false)) {
      // After the exit, drain what the child wrote before ending, until all streams close or the
      // deadline passes, so Out() and Err() are complete.
      while (Pump(50)) {
        if (out_fd_ < 0 && err_fd_ < 0 && pty_ < 0) break;
        if (NowMs() > deadline) break;
      }
      return status_;
    }
    long long left = deadline - NowMs();
    if (left <= 0) return -1;
    // While the child runs, pumping doubles as the pause between waitpid checks; only when no
    // stream is open does it sleep 20 ms instead.
    if (!Pump((int)(left < 50 ? left : 50))) {
      struct timespec ts = {0, 20 * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
}

int ChildProcess::Stop() {
  // SIGTERM goes only to a child not yet reaped; one that ignores it makes WaitExit return -1
  // after 5 s, and the destructor then kills it.
  if (pid_ > 0 && status_ == -2) kill(pid_, SIGTERM);
  return WaitExit(5000);
}

int ChildProcess::TerminalEcho() const {
  struct termios t;
  if (pty_ < 0 || tcgetattr(pty_, &t) < 0) return -1;
  // 1 or 0 from the ECHO flag read through the master side.
  return (t.c_lflag & ECHO) != 0;
}
