// A program run under a pseudo-terminal, for tests that answer its questions.
#ifndef TESTS_SETUP_PTY_SESSION_H
#define TESTS_SETUP_PTY_SESSION_H

#include <sys/types.h>

#include <string>
#include <vector>

class PtySession {
 public:
  PtySession() = default;
  // Kills and reaps the child if it still runs.
  ~PtySession();

  // Starts program with args in directory dir and the given environment ("NAME=value").
  // Returns false when the terminal or the process cannot be created.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& dir, const std::vector<std::string>& env);

  // Waits at most timeout_ms for needle to appear in the output after the last match.
  // Carriage returns are removed from the output before matching. True when found; the next
  // search starts after it.
  bool Expect(const std::string& needle, int timeout_ms = 5000);

  // Types text on the terminal.
  void Send(const std::string& text);

  // Waits at most timeout_ms for the program to end, reading its output meanwhile. Returns
  // its exit status, or -1 when it did not end in time or was killed by a signal.
  int WaitExit(int timeout_ms = 10000);

  // Everything the program printed so far (carriage returns removed).
  const std::string& Output() const { return output_; }
  // The output after the last match.
  std::string Rest() const { return output_.substr(mark_); }

  // Whether the terminal echoes typed characters (its current mode, also after the program
  // has ended).
  bool TerminalEchoes() const;

 private:
  // Reads what is available within timeout_ms. False when the terminal has closed.
  bool ReadSome(int timeout_ms);

  int fd_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_;
  size_t mark_ = 0;
};

#endif
