/*
 * Starts a program in its own process group with standard output on a pipe, then collects that
 * output while it waits for a line or for the exit. ReadSome is the one reader: it appends to
 * m_output and closes m_out at end of data. WaitForLine and WaitExit both call it, so the pipe
 * keeps draining. m_scanned marks how far lines were checked, so each line is matched once.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& stderr_path,
                         const std::vector<std::string>& env) {
  int pipe_fds[2];
  // The pipe is close-on-exec; dup2 in the child gives descriptor 1 a copy without that flag.
  if (argv.empty() || pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& entry : env) environment.push_back(const_cast<char*>(entry.c_str()));
  for (char** entry = environ; *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // name counts the variable's name plus the '=', so an env entry X=1 replaces X but not XY.
    size_t name = equals ? (size_t)(equals - *entry) + 1 : std::strlen(*entry);
    bool replaced = false;
    for (const std::string& own : env)
      replaced = replaced || own.compare(0, name, *entry, name) == 0;
    if (!replaced) environment.push_back(*entry);
  }
  environment.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    // Its own group lets Stop signal the program together with any children it starts.
    setpgid(0, 0);
    dup2(pipe_fds[1], STDOUT_FILENO);
    if (!stderr_path.empty()) {
      int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, STDERR_FILENO);
    }
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    execve(args[0], args.data(), environment.data());
    // Reached only when execve fails; 127 is the status a shell gives for a command it could not
    // run.
    _exit(127);
  }
  setpgid(pid, pid);  // also from here, so that Stop never finds the group missing
  close(pipe_fds[1]);
  m_pid = pid;
  m_out = pipe_fds[0];
  return true;
}

bool ChildProcess::ReadSome(int timeout_ms) {
  if (m_out < 0) return false;
  struct pollfd p = {m_out, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  // A timeout or poll error is not end of stream, so callers keep reading.
  if (ready <= 0) return true;
  char chunk[4096];
  ssize_t n = read(m_out, chunk, sizeof chunk);
  if (n <= 0) {
    close(m_out);
    m_out = -1;
    return false;
  }
  m_output.append(chunk, (size_t)n);
  return true;
}

bool ChildProcess::WaitForLine(const std::string& needle, int timeout_ms, std::string* line) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    size_t end;
    while ((end = m_output.find('\n', m_scanned)) != std::string::npos) {
      std::string current = m_output.substr(m_scanned, end - m_scanned);
      m_scanned = end + 1;
      if (current.find(needle) != std::string::npos) {
        if (line) *line = current;
        return true;
      }
    }
    long long left = deadline - now_ms();
    if (left <= 0 || !ReadSome((int)left)) return false;
  }
}

bool ChildProcess::WaitExit(int timeout_ms, int* status) {
  long long deadline = now_ms() + timeout_ms;
  while (!m_exited) {
    pid_t done = waitpid(m_pid, &m_status, WNOHANG);
    if (done == m_pid) {
      m_exited = true;
      break;
    }
    if (done < 0 || now_ms() >= deadline) return false;
    // While the child runs, its output is drained; once the pipe is closed ReadSome returns false
    // and the loop sleeps instead.
    if (!ReadSome(20)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After the exit, reads what is still buffered in the pipe until nothing more is ready or the
  // pipe reaches its end.
  while (ReadSome(0) && m_out >= 0) {
    struct pollfd p = {m_out, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
  *status = m_status;
  return true;
}

void ChildProcess::Stop() {
  if (m_pid > 0 && !m_exited) {
    kill(-m_pid, SIGTERM);
    int status = 0;
    if (!WaitExit(5000, &status)) {
      kill(-m_pid, SIGKILL);
      waitpid(m_pid, &m_status, 0);
      m_exited = true;
    }
  }
  if (m_pid > 0) kill(-m_pid, SIGKILL);  // anything the program left behind in its group
  if (m_out >= 0) {
    close(m_out);
    m_out = -1;
  }
  m_pid = -1;
}
