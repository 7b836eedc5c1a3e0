/*
 * Runs a program under a pseudo-terminal made by forkpty, so tests can answer its prompts. Expect
 * and WaitExit both pull output through ReadSome into one buffer with carriage returns dropped,
 * and mark_ makes each Expect search begin after the previous match. WaitExit reaps the child,
 * drains what it left and caches its status. The destructor kills and reaps a child that still
 * runs, then closes the terminal. Start must succeed before the other calls can use fd_.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

// steady_clock does not move when the wall clock is changed, so deadlines stay valid.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PtySession::~PtySession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

bool PtySession::Start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The child's terminal gets a fixed size of 40 rows and 100 columns.
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 100;
  pid_t pid = forkpty(&fd_, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    // In the child: status 126 when dir cannot be entered, 127 when execve fails. envp is the
    // whole environment, and nothing is inherited.
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  return true;
}

bool PtySession::ReadSome(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  // A timeout or a poll error reads nothing but still reports the terminal as open.
  if (poll(&p, 1, timeout_ms) <= 0) return true;
  char buffer[4096];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  // End of file or a read error, which Linux gives once the child's side has closed, means the
  // terminal is finished.
  if (n <= 0) return false;
  for (ssize_t i = 0; i < n; ++i)
    if (buffer[i] != '\r') output_ += buffer[i];
  return true;
}

bool PtySession::Expect(const std::string& needle, int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    size_t at = output_.find(needle, mark_);
    if (at != std::string::npos) {
      mark_ = at + needle.size();
      return true;
    }
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    // Once the terminal has closed no more output can come, so one last search decides.
    if (!ReadSome(static_cast<int>(left))) {
      at = output_.find(needle, mark_);
      if (at == std::string::npos) return false;
      mark_ = at + needle.size();
      return true;
    }
  }
}

void PtySession::Send(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int PtySession::WaitExit(int timeout_ms) {
  if (pid_ <= 0) return status_;
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Keeps reading until a read finds the terminal closed or nothing more is waiting.
      while (ReadSome(50)) {
        // Drain what the program left on the terminal.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
      }
      // A child ended by a signal yields -1, the same value as a timeout.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    // On a timeout the child keeps running; only the destructor kills it.
    if (NowMs() >= deadline) return -1;
    ReadSome(50);
  }
}

bool PtySession::TerminalEchoes() const {
  termios t;
  return fd_ >= 0 && tcgetattr(fd_, &t) == 0 && (t.c_lflag & ECHO) != 0;
}
