/*
 * Runs a test's program through fork and exec, with its standard streams on pipes or a
 * pseudo-terminal as Options choose, and gathers its output into out_ and err_. Only Pump reads;
 * every wait calls it in slices of at most 100 ms until a monotonic deadline passes or no stream
 * is left. WaitForLine and Expect each resume from their own offset in out_. Reap records the end
 * in exited_, which Signal, Stop and the destructor check before signalling the pid.
 */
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

extern char** environ;

namespace {

long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A deadline 250 ms away with most 100 gives 100, one 30 ms away gives 30, and a past one gives 0,
// so the poll only looks.
int Slice(long long deadline, int most) {
  long long left = deadline - NowMs();
  if (left < 0) return 0;
  return left < most ? (int)left : most;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> v;
  v.reserve(strings.size() + 1);
  for (const std::string& s : strings) v.push_back(const_cast<char*>(s.c_str()));
  v.push_back(nullptr);
  return v;
}

// The test's environment with `own` added; an entry of `own` replaces a same-named one.
std::vector<std::string> Environment(const std::vector<std::string>& own) {
  // name includes the '=', so own "HOME=x" drops an inherited "HOME=..." but keeps "HOMEDIR=...".
  std::vector<std::string> env = own;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = strchr(*entry, '=');
    size_t name = equals != nullptr ? (size_t)(equals - *entry) + 1 : strlen(*entry);
    bool replaced = false;
    for (const std::string& o : own) replaced = replaced || o.compare(0, name, *entry, name) == 0;
    if (!replaced) env.push_back(*entry);
  }
  return env;
}

// In the child: the streams in place, then the program. Never returns.
[[noreturn]] void Exec(const ChildProcess::Options& o, char* const* argv, char* const* envp, int in,
                       int out, int err) {
  if (o.own_group) setpgid(0, 0);
  // Start ignores SIGPIPE, and an ignored signal stays ignored across exec, so it is reset for the
  // failing-output modes.
  if (o.output != ChildProcess::OUTPUT_PIPE) signal(SIGPIPE, SIG_DFL);
  if (!o.terminal) {
    if (o.input == ChildProcess::INPUT_NULL) in = open("/dev/null", O_RDONLY);
    if (!o.stderr_path.empty())
      err = open(o.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0) dup2(in, 0);
    dup2(out, 1);
    // An unopenable stderr_path leaves the test's standard error in place.
    if (err >= 0) dup2(err, 2);
    if (o.output == ChildProcess::OUTPUT_CLOSED) close(1);
  }
  // 126 tells a bad directory apart from a failed exec (127).
  if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(126);
  execvpe(argv[0], argv, envp);  // a name without a slash is looked up in PATH
  _exit(127);
}

}  // namespace

// The group is signalled again after the reap, as the program's children may outlive it.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exited_) {
    Signal(SIGKILL);
    Reap(true);
  }
  if (pid_ > 0 && own_group_) Signal(SIGKILL);  // what the program left in its group
  for (int fd : {in_, out_fd_, err_fd_, pty_})
    if (fd >= 0) close(fd);
}

bool ChildProcess::Start(const std::vector<std::string>& args, const Options& o) {
  if (args.empty() || pid_ > 0) return false;
  std::vector<std::string> env_strings = Environment(o.env);
  std::vector<char*> argv = Pointers(args), envp = Pointers(env_strings);
  own_group_ = o.own_group;
  strip_cr_ = o.strip_cr;
  // From here the test process ignores SIGPIPE, so writing to a program that has gone fails in
  // Send instead of ending the test.
  signal(SIGPIPE, SIG_IGN);
  if (o.terminal) {
    struct winsize size = {};
    size.ws_row = 40;
    size.ws_col = 100;
    if (!o.detached_terminal) {
      pid_ = forkpty(&pty_, nullptr, nullptr, &size);
      if (pid_ == 0) Exec(o, argv.data(), envp.data(), -1, -1, -1);
      return pid_ > 0;
    }
    int program_side = -1;
    if (openpty(&pty_, &program_side, nullptr, nullptr, &size) != 0) return false;
    // Close-on-exec keeps the test's side out of the program, so CloseTerminal does end its input.
    fcntl(pty_, F_SETFD, FD_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();  // a session without a controlling terminal: no hang-up will come
      for (int fd = 0; fd < 3; fd++) dup2(program_side, fd);
      close(program_side);
      Exec(o, argv.data(), envp.data(), -1, -1, -1);
    }
    close(program_side);
    return pid_ > 0;
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  bool out_ok;
  if (o.output == OUTPUT_DEV_FULL || o.output == OUTPUT_CLOSED) {
    // With OUTPUT_CLOSED the descriptor only holds place 1 until the child closes it.
    out[1] = open(o.output == OUTPUT_CLOSED ? "/dev/null" : "/dev/full", O_WRONLY | O_CLOEXEC);
    out_ok = out[1] >= 0;
  } else {
    // Close-on-exec leaves the program only its copies on 0 to 2, so with the parent's copies
    // closed below, end of output comes when those close.
    out_ok = pipe2(out, O_CLOEXEC) == 0;
    if (out_ok && o.output == OUTPUT_CLOSED_PIPE) {
      close(out[0]);  // no reader, ever
      out[0] = -1;
    }
  }
  // On a failed pipe no fork happens and Start returns false; with stderr_path set, err[1] stays
  // -1 and the child opens the file.
  bool piped =
      pipe2(in, O_CLOEXEC) == 0 && out_ok && (!o.stderr_path.empty() || pipe2(err, O_CLOEXEC) == 0);
  if (piped) pid_ = fork();
  if (piped && pid_ == 0) Exec(o, argv.data(), envp.data(), in[0], out[1], err[1]);
  for (int fd : {in[0], out[1], err[1]})
    if (fd >= 0) close(fd);
  in_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (pid_ > 0 && own_group_) setpgid(pid_, pid_);  // also here, so Stop never misses it
  if (o.input == INPUT_NULL) CloseInput();
  return pid_ > 0;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, Input input) {
  Options o;
  o.input = input;
  return Start(argv, o);
}

bool ChildProcess::StartOnTerminal(const std::vector<std::string>& argv) {
  Options o;
  o.terminal = true;
  return Start(argv, o);
}

// Short writes continue and EINTR retries; any other failure, such as EPIPE once the program has
// gone, drops the rest.
void ChildProcess::Send(const std::string& text) {
  int fd = pty_ >= 0 ? pty_ : in_;
  size_t done = 0;
  while (fd >= 0 && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += (size_t)n;
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void ChildProcess::CloseTerminal() {
  if (pty_ >= 0) close(pty_);
  pty_ = -1;
}

void ChildProcess::Append(std::string* sink, const char* bytes, size_t n) {
  if (!strip_cr_) {
    sink->append(bytes, n);
    return;
  }
  for (size_t i = 0; i < n; i++)
    if (bytes[i] != '\r') sink->push_back(bytes[i]);
}

// One read of up to 4096 bytes per ready stream. A timeout or interrupted poll returns true, since
// the streams are still open; end of output closes a pipe but only marks the terminal ended. False
// once nothing is left to watch, which ends waits early.
bool ChildProcess::Pump(int timeout_ms) {
  struct pollfd fds[3];
  int* owners[3];
  std::string* sinks[3];
  int n = 0;
  for (int* fd : {&out_fd_, &err_fd_, &pty_}) {
    if (*fd < 0 || (fd == &pty_ && pty_ended_)) continue;
    fds[n] = {*fd, POLLIN, 0};
    owners[n] = fd;
    sinks[n++] = fd == &err_fd_ ? &err_ : &out_;
  }
  if (n == 0) return false;
  if (poll(fds, n, timeout_ms) <= 0) return true;
  for (int i = 0; i < n; i++) {
    if (fds[i].revents == 0) continue;
    char buf[4096];
    ssize_t got = read(*owners[i], buf, sizeof buf);
    if (got > 0) {
      Append(sinks[i], buf, (size_t)got);
    } else if (got == 0 || errno != EINTR) {
      if (owners[i] == &pty_) {
        pty_ended_ = true;  // EIO once the program has gone; kept open for TerminalEcho
      } else {
        close(*owners[i]);
        *owners[i] = -1;
      }
    }
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& needle, int timeout_ms, size_t from) {
  long long deadline = NowMs() + timeout_ms;
  while (out_.find(needle, from) == std::string::npos) {
    if (NowMs() >= deadline || !Pump(Slice(deadline, 100)))
      return out_.find(needle, from) != std::string::npos;
  }
  return true;
}

bool ChildProcess::WaitForError(const std::string& needle, int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  while (err_.find(needle) == std::string::npos) {
    if (NowMs() >= deadline || !Pump(Slice(deadline, 100)))
      return err_.find(needle) != std::string::npos;
  }
  return true;
}

// Each complete line checked moves scanned_ past it, match or not; an unfinished line waits. With
// out_ "a\nready\npar" and needle "ready", "a" is passed and "ready" returned with scanned_ 8.
bool ChildProcess::WaitForLine(const std::string& needle, int timeout_ms, std::string* line) {
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    size_t end;
    while ((end = out_.find('\n', scanned_)) != std::string::npos) {
      std::string current = out_.substr(scanned_, end - scanned_);
      scanned_ = end + 1;
      if (current.find(needle) != std::string::npos) {
        if (line != nullptr) *line = current;
        return true;
      }
    }
    if (NowMs() >= deadline || !Pump(Slice(deadline, 100))) return false;
  }
}

// With out_ "ok ok" and mark_ 0, Expect("ok") sets mark_ 2; the next call finds the second at 3
// and sets 5.
bool ChildProcess::Expect(const std::string& needle, int timeout_ms) {
  if (!WaitForOutput(needle, timeout_ms, mark_)) return false;
  mark_ = out_.find(needle, mark_) + needle.size();
  return true;
}

bool ChildProcess::Reap(bool block) {
  if (exited_) return true;
  if (pid_ <= 0) return false;
  pid_t r = waitpid(pid_, &wait_status_, block ? 0 : WNOHANG);
  exited_ = r == pid_;
  return exited_;
}

// The group may outlive its leader, so only the pid itself is spared once reaped.
void ChildProcess::Signal(int sig) {
  if (pid_ <= 0) return;
  if (own_group_) kill(-pid_, sig);
  if (!exited_) kill(pid_, sig);
}

// Pumping while waiting lets a program blocked on a full pipe go on; with no stream left it sleeps
// 20 ms per round.
bool ChildProcess::WaitExit(int timeout_ms, int* wait_status) {
  long long deadline = NowMs() + timeout_ms;
  while (!Reap(false)) {
    if (pid_ <= 0 || NowMs() >= deadline) return false;
    if (!Pump(Slice(deadline, 50))) {
      struct timespec ts = {0, 20 * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
  // What the program wrote before it ended; a grandchild holding a pipe open does not keep
  // the wait beyond the deadline.
  while (Pump(Slice(deadline, 50)) && NowMs() < deadline) {
    struct pollfd p[3] = {
        {out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {pty_ended_ ? -1 : pty_, POLLIN, 0}};
    if (poll(p, 3, 0) <= 0) break;
  }
  if (wait_status != nullptr) *wait_status = wait_status_;
  return true;
}

int ChildProcess::WaitExit(int timeout_ms) {
  int status = 0;
  if (!WaitExit(timeout_ms, &status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// A timeout gives -1 although SIGKILL then ends the program; a second call sends nothing and
// answers from the recorded status.
int ChildProcess::Stop() {
  if (pid_ <= 0) return -1;
  if (!exited_) Signal(SIGTERM);
  int result = WaitExit(5000);
  if (!exited_) {
    Signal(SIGKILL);
    Reap(true);
  }
  return result;
}

// pty_ stays open after the program ends, so the flag can still be read.
int ChildProcess::TerminalEcho() const {
  struct termios t;
  if (pty_ < 0 || tcgetattr(pty_, &t) < 0) return -1;
  return (t.c_lflag & ECHO) != 0 ? 1 : 0;
}
