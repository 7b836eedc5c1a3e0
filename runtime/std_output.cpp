#include "std_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

int OUT_IgnoreBrokenPipe() { return std::signal(SIGPIPE, SIG_IGN) == SIG_ERR ? -1 : 0; }

int OUT_FlushStdout(const char* program) {
  static bool reported = false;
  errno = 0;
  int flushed = std::fflush(stdout);
  int error = errno;
  // An earlier write that failed inside printf leaves only the error flag behind.
  if (flushed == 0 && std::ferror(stdout) == 0) return 0;
  if (!reported)
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
                 error != 0 ? std::strerror(error) : "write error");
  reported = true;
  return -1;
}
