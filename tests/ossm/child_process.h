// A program started for a test, with pipes (or a pseudo-terminal) to its standard streams.
// Every wait is bounded; the destructor kills and reaps a child that is still running.
#ifndef TESTS_OSSM_CHILD_PROCESS_H
#define TESTS_OSSM_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  enum Input { INPUT_PIPE, INPUT_NULL };
  ChildProcess() = default;
  ~ChildProcess();

  // Starts argv[0] with pipes for standard output and error and a pipe (or /dev/null)
  // for standard input. Returns false when it cannot start.
  bool Start(const std::vector<std::string>& argv, Input input = INPUT_PIPE);
  // Starts it on a pseudo-terminal (standard input, output and error all on it).
  bool StartOnTerminal(const std::vector<std::string>& argv);

  void Send(const std::string& text);
  void CloseInput();
  // Reads until standard output holds `needle` (from `from` on); false after timeout_ms.
  bool WaitForOutput(const std::string& needle, int timeout_ms, size_t from = 0);
  bool WaitForError(const std::string& needle, int timeout_ms);
  // Waits for the exit, collecting output meanwhile. Returns the exit status, or -1 on
  // timeout or death by a signal.
  int WaitExit(int timeout_ms);
  // SIGTERM, then the exit within a bounded time.
  int Stop();
  // The terminal's echo flag as the child sees it (pseudo-terminal only); -1 otherwise.
  int TerminalEcho() const;

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1, pty_ = -1;
  std::string out_, err_;
  int status_ = -2;

  // Collects what has arrived, waiting at most timeout_ms. False when nothing is open.
  bool Pump(int timeout_ms);
  bool Reap(bool block);
};

#endif
