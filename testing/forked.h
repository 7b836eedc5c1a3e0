// Runs a piece of a test in a forked child and reports how it ended: for what must happen in
// a process of its own (a resource limit, a process killed midway, a second process working
// on the same files, a peer that serves a socket).
#ifndef TESTING_FORKED_H
#define TESTING_FORKED_H

#include <functional>
#include <string>

// How a forked child ended.
struct ChildEnd {
  int status = -1;  // exit status 0..255; -1 when killed by a signal or never started
  int signal = 0;   // the signal that ended it; 0 when it exited
  std::string out;  // what it wrote on standard output, when that was captured
};

class ForkedChild {
 public:
  struct Options {
    // Standard output goes to a pipe read by Wait (ChildEnd::out).
    bool capture_stdout = false;
    // The child's standard input, output and error are a new pseudo-terminal, which is its
    // controlling terminal; the test holds the other side (terminal()). Not with
    // capture_stdout.
    bool terminal = false;
  };

  // Flushes the test's stdio buffers, then forks; the child runs body, flushes what it wrote
  // and exits with body's result (through _exit: no destructor or atexit handler of the
  // test runs in the child). started() is false when fork failed.
  explicit ForkedChild(const std::function<int()>& body);
  ForkedChild(const std::function<int()>& body, const Options& options);
  // Kills (SIGKILL) and reaps a child that is still running.
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // The test's side of the child's terminal (read what the child wrote, write its input,
  // ask its settings); -1 without Options::terminal. Open until the object is destroyed.
  int terminal() const { return terminal_; }

  // Waits for the child to end (reading its captured output meanwhile). Calling it again
  // returns the same end.
  ChildEnd Wait();
  // Waits at most timeout_ms (a negative one: as long as it takes); false while the child
  // still runs.
  bool WaitFor(int timeout_ms, ChildEnd* end);
  // Kills the child with SIGKILL, then waits for it.
  ChildEnd Kill();

 private:
  void Collect();
  int pid_ = -1;
  int out_ = -1;
  int terminal_ = -1;
  bool ended_ = false;
  ChildEnd end_;
};

// Runs body in a forked child and waits for it.
ChildEnd RunForked(const std::function<int()>& body, const ForkedChild::Options& options = {});

// In a child: limits the size of files the process may write to bytes; SIGXFSZ is ignored,
// so a write over the limit fails with EFBIG instead of killing the process. False when the
// limit cannot be set.
bool LimitFileSize(long long bytes);
// In a child: limits the process's address space to bytes. False when it cannot be set.
bool LimitAddressSpace(long long bytes);

#endif
