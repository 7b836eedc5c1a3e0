// Small process and descriptor operations for tests: pipes, signals to a process, waits,
// and the identity the test runs under.
#ifndef TESTING_PROCESS_UTIL_H
#define TESTING_PROCESS_UTIL_H

#include <string>

// A pipe, both ends closed by the destructor. Both ends are closed on exec.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return read_ >= 0; }
  int read_fd() const { return read_; }
  int write_fd() const { return write_; }
  void CloseRead();
  void CloseWrite();
  // Writes all of bytes to the write end; false when the reader is gone.
  bool Write(const std::string& bytes);
  // Reads until every writer has closed its end, at most timeout_ms; what came.
  std::string ReadToEnd(int timeout_ms = 10000);

 private:
  int read_ = -1;
  int write_ = -1;
};

// Sleeps for ms milliseconds.
void SleepMs(int ms);
// Sends the process pid SIGKILL / SIGTERM / SIGHUP. True when the signal was sent.
bool KillProcess(int pid);
bool TerminateProcess(int pid);
bool HangUpProcess(int pid);
// This process's id.
int ProcessId();
// Whether the test runs as root (modes then bind no one).
bool RunningAsRoot();
// The real user and group ids of the test.
int UserId();
int GroupId();
// In a child: gives up root for the user and group `nobody` (65534). False when it cannot.
bool BecomeNobody();
// The running system's name and machine as uname gives them, "SYSNAME MACHINE"; "" on failure.
std::string SystemAndMachine();
// Whether fd refers to a terminal.
bool IsTerminal(int fd);
// Makes fd (0, 1 or 2) refer to what other refers to. False on failure.
bool Redirect(int other, int fd);

#endif
