// Small process operations for tests: pipes, a stop signal to a process, sleeps, the identity
// the test runs under and the system it runs on.
#ifndef TESTING_PROCESS_UTIL_H
#define TESTING_PROCESS_UTIL_H

#include <string>

// A pipe, both ends closed by the destructor (and on exec): input for code that reads a
// descriptor, written by the test.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return read_ >= 0; }
  int read_fd() const { return read_; }
  // Writes all of bytes to the write end; false when it cannot (closed, or no reader).
  bool Write(const std::string& bytes);
  // Closes the write end: the reader sees the end of data once it has read what was written.
  void CloseWrite();

 private:
  int read_ = -1;
  int write_ = -1;
};

// Sleeps for ms milliseconds.
void SleepMs(int ms);
// Sends the process pid SIGTERM (the polite stop a user's kill sends). True when it was sent.
bool TerminateProcess(int pid);
// This process's id.
int ProcessId();
// The real user and group ids of the test.
int UserId();
int GroupId();
// In a child: gives up root for the user and group `nobody` (65534). False when it cannot.
bool BecomeNobody();
// The running system's name and machine as uname gives them, "SYSNAME MACHINE"; "" on failure.
std::string SystemAndMachine();
#endif
