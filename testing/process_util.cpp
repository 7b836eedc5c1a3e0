/*
 * Thin wrappers over POSIX calls for tests. Pipe owns both ends of a close-on-exec pipe, and Write
 * loops until every byte is written.
 */
#include "process_util.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

Pipe::Pipe() {
  int fds[2];
  // On failure both ends stay -1, and ok() is false.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  read_ = fds[0];
  write_ = fds[1];
}

Pipe::~Pipe() {
  if (read_ >= 0) close(read_);
  CloseWrite();
}

void Pipe::CloseWrite() {
  if (write_ >= 0) close(write_);
  write_ = -1;
}

bool Pipe::Write(const std::string& bytes) {
  size_t done = 0;
  // A closed write end stops the loop, so the check below gives false for bytes not sent; empty
  // input gives true.
  while (write_ >= 0 && done < bytes.size()) {
    ssize_t n = write(write_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return done == bytes.size();
}

void SleepMs(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000};
  // nanosleep writes the time left into t, so an interrupted sleep resumes for what remains; e.g.
  // 1500 ms is {1, 500000000}.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

bool TerminateProcess(int pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

int ProcessId() { return (int)getpid(); }
int UserId() { return (int)getuid(); }
int GroupId() { return (int)getgid(); }

// The group goes first: once setuid drops root, setgid would no longer be permitted.
bool BecomeNobody() { return setgid(65534) == 0 && setuid(65534) == 0; }

std::string SystemAndMachine() {
  struct utsname system;
  if (uname(&system) != 0) return "";
  return std::string(system.sysname) + " " + system.machine;
}
