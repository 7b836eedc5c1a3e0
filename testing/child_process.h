// A program started by a test: its standard streams on pipes or on a pseudo-terminal, every
// wait bounded, and nothing left running afterwards (the destructor kills and reaps the
// program, and with own_group everything it started).
#ifndef TESTING_CHILD_PROCESS_H
#define TESTING_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  enum Input { INPUT_PIPE, INPUT_NULL };
  // Where standard output goes: a pipe read by the test, /dev/full (every write fails with
  // ENOSPC), or a pipe whose read end is closed before the program starts (every write fails
  // with EPIPE or raises SIGPIPE), or no descriptor 1 at all (the program starts with it
  // closed, as after `>&-`). With the last three the program starts with SIGPIPE at its
  // default action, so that it decides for itself.
  enum Output { OUTPUT_PIPE, OUTPUT_DEV_FULL, OUTPUT_CLOSED_PIPE, OUTPUT_CLOSED };
  struct Options {
    Input input = INPUT_PIPE;
    // Standard input, output and error all on one pseudo-terminal (40 rows, 100 columns);
    // its output is read as standard output.
    bool terminal = false;
    // Carriage returns are left out of what is read (a terminal turns "\n" into "\r\n").
    bool strip_cr = false;
    // With terminal: the program leads a session of its own without a controlling terminal,
    // so that closing the terminal (CloseTerminal) only ends its input and sends no hang-up.
    bool detached_terminal = false;
    Output output = OUTPUT_PIPE;
    // With pipes: standard error goes to this file (created or truncated) instead of a pipe.
    std::string stderr_path;
    // "NAME=value" entries added to the test's environment; they replace a same-named one.
    std::vector<std::string> env;
    // The working directory of the program; empty: the test's.
    std::string dir;
    // The program leads a process group of its own; Stop and the destructor signal the
    // whole group.
    bool own_group = false;
  };

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path, or a name looked up in PATH) with the arguments argv[1..]. False when
  // it cannot be started; a program that cannot be executed ends with status 127.
  bool Start(const std::vector<std::string>& argv, const Options& options);
  bool Start(const std::vector<std::string>& argv, Input input = INPUT_PIPE);
  bool StartOnTerminal(const std::vector<std::string>& argv);

  // Writes all of text to standard input (or the terminal).
  void Send(const std::string& text);
  void CloseInput();
  // Closes the test's side of the terminal: the program's reads end and its writes fail.
  void CloseTerminal();

  // Reads until standard output holds needle at or after `from`; false after timeout_ms or
  // when the output ends without it.
  bool WaitForOutput(const std::string& needle, int timeout_ms, size_t from = 0);
  bool WaitForError(const std::string& needle, int timeout_ms);
  // Waits for a whole output line containing needle, not looking again at lines already
  // looked at; true and the line in *line when it comes.
  bool WaitForLine(const std::string& needle, int timeout_ms, std::string* line = nullptr);
  // Waits for needle after the previous match; on success the next search starts after it.
  bool Expect(const std::string& needle, int timeout_ms = 5000);
  // The output after the previous Expect match.
  std::string Rest() const { return out_.substr(mark_); }

  // Waits for the program to end, reading its output meanwhile. True and the raw wait status
  // in *wait_status when it ended within timeout_ms.
  bool WaitExit(int timeout_ms, int* wait_status);
  // The exit status, or -1 on timeout or death by a signal.
  int WaitExit(int timeout_ms = 10000);
  // SIGTERM, a bounded wait, then SIGKILL. Returns what WaitExit(timeout) returns; safe to
  // call more than once.
  int Stop();

  // The exit status in a raw wait status, or -1 when the program was ended by a signal.
  static int ExitStatus(int wait_status);

  // The terminal's echo flag (1 or 0, also after the program ended); -1 without a terminal.
  int TerminalEcho() const;

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  pid_t Pid() const { return pid_; }

 private:
  // Collects what has arrived within timeout_ms. False when no stream is open any more.
  bool Pump(int timeout_ms);
  void Append(std::string* sink, const char* bytes, size_t n);
  bool Reap(bool block);
  void Signal(int sig);

  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1, pty_ = -1;
  std::string out_, err_;
  bool exited_ = false;
  int wait_status_ = 0;
  bool own_group_ = false;
  bool strip_cr_ = false;
  bool pty_ended_ = false;  // the terminal gave end of output
  size_t scanned_ = 0;      // out_ before this offset holds only lines WaitForLine looked at
  size_t mark_ = 0;         // where the next Expect starts
};

#endif
