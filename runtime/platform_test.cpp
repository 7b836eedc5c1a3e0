// The platform layer: waits and the fake clock, the terminal, programs and shared objects.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dynlib.h"
#include "env.h"
#include "fake_env.h"
#include "fd_wait.h"
#include "forked.h"
#include "spawn_program.h"
#include "terminal.h"

namespace {

// A pipe closed by the destructor.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(0, pipe(fd)); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void Write(const std::string& s) {
    ASSERT_EQ((ssize_t)s.size(), write(fd[1], s.data(), s.size()));
  }
  void CloseWriter() {
    close(fd[1]);
    fd[1] = -1;
  }
};

TEST(WaitTest, ReportsWhichDescriptorIsReadable) {
  Pipe a, b;
  EXPECT_EQ(0, wait_readable_either(a.fd[0], b.fd[0], 0));
  b.Write("x");
  EXPECT_EQ(2, wait_readable_either(a.fd[0], b.fd[0], 1000));
  EXPECT_EQ(2, wait_readable_either(-1, b.fd[0], 0));
  EXPECT_EQ(0, wait_readable_either(b.fd[0], -1, 0) & 2);
  a.CloseWriter();  // end of data counts as readable
  EXPECT_EQ(3, wait_readable_either(a.fd[0], b.fd[0], 0));
  EXPECT_EQ(1, wait_readable(a.fd[0], 0));
  EXPECT_EQ(1, wait_writable(b.fd[1], 0));
}

TEST(FakeEnvTest, WaitsMoveTimeOnlyWhenNothingIsReady) {
  FakeEnv env(500, 1000);
  Pipe p;
  EXPECT_EQ(0, env.WaitReadable(p.fd[0], 20000));  // nothing comes: the whole time passes
  EXPECT_EQ(20500, env.NowMs());
  EXPECT_EQ(1020, env.WallSeconds());
  p.Write("x");
  EXPECT_EQ(1, env.WaitReadable(p.fd[0], 20000));  // ready: no time passes
  EXPECT_EQ(3, env.WaitReadableEither(p.fd[0], p.fd[0], 5));
  EXPECT_EQ(20500, env.NowMs());
  env.SleepMs(999);
  env.SleepMs(-5);
  env.Advance(1);
  EXPECT_EQ(21500, env.NowMs());
  EXPECT_EQ(1021, env.WallSeconds());
  EXPECT_EQ(20999, env.WaitedMs());
}

TEST(RealEnvTest, WaitsOnDescriptors) {
  Env* env = Env::Default();
  Pipe p;
  long long before = env->NowMs();
  EXPECT_EQ(0, env->WaitReadable(p.fd[0], 20));
  EXPECT_GE(env->NowMs() - before, 20);
  p.Write("x");
  EXPECT_EQ(1, env->WaitReadable(p.fd[0], 10000));
}

// A requested stop ends the fake's sleeps and waits at once, without moving time.
TEST(FakeEnvTest, AStopEndsWaitsWithoutMovingTime) {
  FakeEnv env(0);
  Pipe p;
  EXPECT_EQ(0, env.CatchStopSignals());
  EXPECT_FALSE(env.StopRequested());
  env.RequestStop();
  EXPECT_TRUE(env.StopRequested());
  EXPECT_EQ(0, env.WaitReadable(p.fd[0], 20000));
  env.SleepMs(5000);
  EXPECT_EQ(0, env.NowMs());
  env.RestoreStopSignals();
  EXPECT_FALSE(env.Catching());
}

// The system's catcher: a stop signal is noted (the process goes on), a wait in progress
// or begun afterwards ends within a fraction of its time-out, and the handler in place
// before is put back. SIGHUP counts as a stop here.
TEST(RealEnvTest, CaughtStopSignalsEndWaitsAndAreRestored) {
  Env* env = Env::Default();
  struct sigaction before = {};
  before.sa_handler = SIG_IGN;
  sigemptyset(&before.sa_mask);
  ASSERT_EQ(0, sigaction(SIGHUP, &before, nullptr));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ASSERT_EQ(0, env->CatchStopSignals()) << sig;
    EXPECT_FALSE(env->StopRequested()) << sig;
    Pipe p;
    long long start = env->NowMs();
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {  // signals the parent while it waits
      usleep(100 * 1000);
      kill(parent, sig);
      _exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(0, env->WaitReadable(p.fd[0], 20000)) << sig;
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(env->StopRequested()) << sig;
    EXPECT_LT(env->NowMs() - start, 2000) << sig;
    start = env->NowMs();
    EXPECT_EQ(0, env->WaitWritable(-1, 20000)) << sig;  // begun after the stop: at once
    env->SleepMs(20000);
    EXPECT_LT(env->NowMs() - start, 1000) << sig;
    env->RestoreStopSignals();
  }
  struct sigaction now = {};
  ASSERT_EQ(0, sigaction(SIGHUP, nullptr, &now));
  EXPECT_EQ(SIG_IGN, now.sa_handler);
  // Without the catcher a wait runs its full time again.
  Pipe p;
  long long start = env->NowMs();
  EXPECT_EQ(0, env->WaitReadable(p.fd[0], 300));
  EXPECT_GE(env->NowMs() - start, 300);
}

// The threaded form: blocked signals are taken by a wait that tells a reload request
// (SIGHUP) from a stop, and a wait with a time-out ends empty. In a child, so that the
// blocked mask stays out of the test program.
TEST(RealEnvTest, BlockedSignalsAreTakenByTheWaitWithTheirKind) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Env* env = Env::Default();
    int code = 0;
    if (env->BlockStopSignals() != 0) _exit(10);
    if (env->WaitStopSignal(50) != kEnvSignalNone) code |= 1;
    kill(getpid(), SIGHUP);
    if (env->WaitStopSignal() != kEnvSignalReload) code |= 2;
    kill(getpid(), SIGTERM);
    if (env->WaitStopSignal(5000) != kEnvSignalStop) code |= 4;
    kill(getpid(), SIGINT);
    if (env->WaitStopSignal() != kEnvSignalStop) code |= 8;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(TerminalTest, ReadsOneLineAtATime) {
  Pipe p;
  p.Write("short\n" + std::string(10, 'y') + "\nlast");
  p.CloseWriter();
  char line[6];
  EXPECT_EQ(5, term_read_line(p.fd[0], line, sizeof line));
  EXPECT_STREQ("short", line);
  EXPECT_EQ(5, term_read_line(p.fd[0], line, sizeof line));  // cut, the rest dropped
  EXPECT_STREQ("yyyyy", line);
  EXPECT_EQ(4, term_read_line(p.fd[0], line, sizeof line));  // no newline at the end
  EXPECT_STREQ("last", line);
  EXPECT_EQ(-1, term_read_line(p.fd[0], line, sizeof line));
  EXPECT_STREQ("", line);
  EXPECT_FALSE(term_is_terminal(p.fd[0]));
  EXPECT_EQ(-1, term_set_echo(p.fd[0], 0));
}

// The end of input is told from input not taken yet, on a pipe and on a terminal whose other
// side was closed, without reading anything.
TEST(TerminalTest, TellsTheEndOfInput) {
  Pipe p;
  EXPECT_FALSE(term_input_ended(p.fd[0]));  // nothing yet, the writer still there
  p.Write("k");
  EXPECT_FALSE(term_input_ended(p.fd[0]));
  p.CloseWriter();
  EXPECT_FALSE(term_input_ended(p.fd[0]));  // a byte is still waiting
  char c;
  ASSERT_EQ(1, read(p.fd[0], &c, 1));
  EXPECT_TRUE(term_input_ended(p.fd[0]));

  int master = -1, slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  EXPECT_FALSE(term_input_ended(slave));
  close(master);
  EXPECT_TRUE(term_input_ended(slave));
  close(slave);
}

// The echo flag of the terminal behind master, or -1.
int Echo(int master) {
  termios t;
  if (tcgetattr(master, &t) != 0) return -1;
  return (t.c_lflag & ECHO) != 0 ? 1 : 0;
}

// A child on a terminal turns the echo off and waits; the signal sent to it ends it as the
// signal does (the exit status says so), and the echo is back on.
TEST(TerminalTest, SignalsAtAPromptRestoreTheEcho) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ForkedChild::Options on_terminal;
    on_terminal.terminal = true;
    ForkedChild child(
        [] {
          int was = term_set_echo(STDIN_FILENO, 0);
          if (write(STDOUT_FILENO, was == 1 ? "off\n" : "bad\n", 4) != 4) return 2;
          for (;;) pause();
        },
        on_terminal);
    ASSERT_TRUE(child.started());
    int master = child.terminal();
    std::string out;
    char buf[64];
    while (out.find('\n') == std::string::npos && wait_readable(master, 5000) == 1) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, (size_t)n);
    }
    EXPECT_EQ("off\r\n", out) << sig;
    EXPECT_EQ(0, Echo(master)) << sig;
    kill(child.pid(), sig);
    EXPECT_EQ(sig, child.Wait().signal) << sig;
    EXPECT_EQ(1, Echo(master)) << sig;  // the master is still open: the settings are the child's
  }
}

TEST(SpawnTest, RunsProgramsAndKeepsTheReason) {
  const char* ok[] = {"true", nullptr};
  const char* fails[] = {"false", nullptr};
  const char* absent[] = {"no-such-program-here", nullptr};
  const char* reads[] = {"cat", nullptr};  // ends at once on /dev/null
  EXPECT_EQ(0, spawn_run(ok));
  errno = EBADF;
  EXPECT_EQ(-1, spawn_run(fails));
  EXPECT_EQ(0, errno);
  EXPECT_EQ(-1, spawn_run(absent));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(0, spawn_run(reads, true));
  const char* empty[] = {nullptr};
  EXPECT_EQ(-1, spawn_run(empty));
  EXPECT_EQ(EINVAL, errno);
}

// The child runs this test program again by its file name from another working directory,
// under another argv[0], and lists one test suite; the listing comes back over a pipe.
TEST(SpawnTest, ExecBesideBecomesTheProgramInThisProgramsDirectory) {
  ForkedChild::Options capture;
  capture.capture_stdout = true;
  ChildEnd end = RunForked(
      [] {
        if (chdir("/") != 0) return 126;
        char argv0[] = "another-name";
        char list[] = "--gtest_list_tests";
        char filter[] = "--gtest_filter=SpawnTest.*";
        char* argv[] = {argv0, list, filter, nullptr};
        spawn_exec_beside(program_invocation_short_name, argv);
        return 127;
      },
      capture);
  const std::string& listing = end.out;
  EXPECT_TRUE(end.signal == 0 && end.status == 0) << end.status << " " << end.signal;
  EXPECT_NE(std::string::npos, listing.find("ExecBesideBecomesTheProgramInThisProgramsDirectory"))
      << listing;
  EXPECT_EQ(std::string::npos, listing.find("DynLibTest")) << listing;
}

TEST(SpawnTest, ExecBesideReturnsTheReasonItCannot) {
  char argv0[] = "x";
  char* argv[] = {argv0, nullptr};
  const struct {
    const char* name;
    int error;
  } kCases[] = {
      {"no-such-program-here", ENOENT},
      {"", EINVAL},
      {"../bin/true", EINVAL},
      {nullptr, EINVAL},
  };
  for (const auto& c : kCases) {
    errno = 0;
    EXPECT_EQ(-1, spawn_exec_beside(c.name, argv)) << (c.name ? c.name : "null");
    EXPECT_EQ(c.error, errno) << (c.name ? c.name : "null");
  }
  char* no_args[] = {nullptr};
  EXPECT_EQ(-1, spawn_exec_beside("true", no_args));
  EXPECT_EQ(EINVAL, errno);
}

TEST(DynLibTest, NamesWhatIsMissing) {
  std::string error;
  EXPECT_EQ(nullptr, dynlib_open("/no/such/library.so", &error));
  EXPECT_NE(std::string::npos, error.find("/no/such/library.so")) << error;

  DynLib* lib = dynlib_open("libc.so.6", &error);
  ASSERT_NE(nullptr, lib) << error;
  EXPECT_NE(nullptr, dynlib_symbol(lib, "strlen", &error));
  EXPECT_EQ(nullptr, dynlib_symbol(lib, "no_such_symbol_here", &error));
  EXPECT_EQ(0u, error.find("missing symbol no_such_symbol_here")) << error;
  dynlib_close(lib);
  dynlib_close(nullptr);
}

}  // namespace
