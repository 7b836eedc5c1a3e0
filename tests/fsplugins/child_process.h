// A program started by a test, in a process group of its own, with its standard output read
// through a pipe. Every wait is bounded. The destructor kills the whole group (the program
// and anything it started) and reaps the program, so nothing outlives the test.
#ifndef TESTS_FSPLUGINS_CHILD_PROCESS_H
#define TESTS_FSPLUGINS_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();

  // Starts argv[0] with the given arguments and the test's environment plus `env`
  // ("NAME=value" entries, which win). Standard error goes to `stderr_path` when given,
  // else stays the test's own. Returns false when the program cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::string& stderr_path = "",
             const std::vector<std::string>& env = {});

  // Waits up to `timeout_ms` for an output line containing `needle`; true and the whole
  // line in *line when it comes. Lines read on the way are kept in output().
  bool WaitForLine(const std::string& needle, int timeout_ms, std::string* line = nullptr);

  // Waits up to `timeout_ms` for the program to end; true and its wait status in *status.
  // Output left in the pipe is read into output().
  bool WaitExit(int timeout_ms, int* status);

  // SIGTERM to the group, a bounded wait, then SIGKILL. Safe to call more than once.
  void Stop();

  pid_t pid() const { return m_pid; }
  const std::string& output() const { return m_output; }

 private:
  // Reads what is available within `timeout_ms`; false at end of output.
  bool ReadSome(int timeout_ms);

  pid_t m_pid = -1;
  int m_out = -1;
  bool m_exited = false;
  int m_status = 0;
  std::string m_output;
  size_t m_scanned = 0;  // output() before this offset holds only lines already looked at

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
};

#endif
