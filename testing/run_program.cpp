/*
 * Starts a program, waits up to a timeout, kills it when it runs late, and returns its status with
 * its captured output. The path form puts path in argv[0] and reads from /dev/null.
 */
#include "run_program.h"

#include <signal.h>
#include <sys/wait.h>

#include "child_process.h"

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          int timeout_seconds) {
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.input = ChildProcess::INPUT_NULL;
  return run_program(argv, options, timeout_seconds);
}

ProgramResult run_program(const std::vector<std::string>& argv,
                          const ChildProcess::Options& options, int timeout_seconds) {
  ProgramResult r;
  ChildProcess child;
  if (!child.Start(argv, options)) return r;
  int ws = 0;
  if (!child.WaitExit(timeout_seconds * 1000, &ws)) {
    kill(child.Pid(), SIGKILL);
    // Reaps the killed child so that its status shows the signal.
    child.WaitExit(5000, &ws);
  }
  // A child killed after a timeout with SIGKILL (signal 9) reads as 1009; a normal exit keeps its
  // 0..255 code.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
  r.out = child.Out();
  r.err = child.Err();
  return r;
}
