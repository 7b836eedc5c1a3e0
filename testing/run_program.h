// Runs a built program to its end and collects what it wrote.
#ifndef TESTING_RUN_PROGRAM_H
#define TESTING_RUN_PROGRAM_H

#include <string>
#include <vector>

#include "child_process.h"

struct ProgramResult {
  int status = -1;  // exit status 0..255; 1000 + signal number when killed by a signal;
                    // -1 when the program could not be started
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs path with the given arguments (argv[0] is path as given), standard input
// from /dev/null. The child is killed when it runs longer than timeout_seconds.
ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          int timeout_seconds = 60);
// The same for argv (argv[0] is the program) started with options.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const ChildProcess::Options& options, int timeout_seconds = 60);

#endif
