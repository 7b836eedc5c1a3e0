#include "process_util.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

Pipe::Pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  read_ = fds[0];
  write_ = fds[1];
}

Pipe::~Pipe() {
  CloseRead();
  CloseWrite();
}

void Pipe::CloseRead() {
  if (read_ >= 0) close(read_);
  read_ = -1;
}

void Pipe::CloseWrite() {
  if (write_ >= 0) close(write_);
  write_ = -1;
}

bool Pipe::Write(const std::string& bytes) {
  size_t done = 0;
  while (write_ >= 0 && done < bytes.size()) {
    ssize_t n = write(write_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return done == bytes.size();
}

std::string Pipe::ReadToEnd(int timeout_ms) {
  std::string got;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  char buf[4096];
  while (read_ >= 0) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long waited =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= timeout_ms) break;
    struct pollfd p = {read_, POLLIN, 0};
    int ready = poll(&p, 1, (int)(timeout_ms - waited));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t n = read(read_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, (size_t)n);
  }
  return got;
}

void SleepMs(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

bool KillProcess(int pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }
bool TerminateProcess(int pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }
bool HangUpProcess(int pid) { return pid > 0 && kill(pid, SIGHUP) == 0; }

int ProcessId() { return (int)getpid(); }
bool RunningAsRoot() { return geteuid() == 0; }
int UserId() { return (int)getuid(); }
int GroupId() { return (int)getgid(); }

bool BecomeNobody() { return setgid(65534) == 0 && setuid(65534) == 0; }

std::string SystemAndMachine() {
  struct utsname system;
  if (uname(&system) != 0) return "";
  return std::string(system.sysname) + " " + system.machine;
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool Redirect(int other, int fd) { return dup2(other, fd) == fd; }
