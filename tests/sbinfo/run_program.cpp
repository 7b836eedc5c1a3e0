/*
 * Runs a program as a child with standard input from /dev/null and collects its output and error
 * streams through two pipes. drain polls both pipes together until both close or the deadline
 * passes; after a timeout the child gets SIGKILL. waitpid then gives the exit code, or 1000 plus
 * the signal number (1009 after SIGKILL).
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

[[noreturn]] void exec_child(const std::string& path, const std::vector<std::string>& args,
                             int out_fd, int err_fd) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) dup2(null_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  // Reached only if execv fails; _exit skips the parent's exit handlers.
  _exit(127);
}

long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic, so a change of wall-clock time does not move the deadline.
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Reads both pipes until both are closed or the deadline passes; false on timeout.
bool drain(int out_fd, int err_fd, ProgramResult* r, long deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&r->out, &r->err};
  int open_count = 2;
  while (open_count > 0) {
    long left = deadline - now_ms();
    if (left <= 0) return false;
    // A failed poll, such as one interrupted by a signal, retries until the deadline.
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        // End of file or a read error; poll ignores a negative fd from now on.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

}  // namespace

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          int timeout_seconds) {
  ProgramResult r;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) return r;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) exec_child(path, args, out_pipe[1], err_pipe[1]);
  // Without closing these, the pipes never report end of file and drain runs to the timeout.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid > 0) {
    // A 10-second timeout sets the deadline 10000 ms from now.
    if (!drain(out_pipe[0], err_pipe[0], &r, now_ms() + timeout_seconds * 1000L))
      kill(pid, SIGKILL);
    int ws = 0;
    if (waitpid(pid, &ws, 0) == pid)
      r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return r;
}
