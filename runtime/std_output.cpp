#include "std_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/kcmp.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// A read-only descriptor that is exactly fd, the lowest free one; -1 when none can be made.
int open_read_only_as(int fd) {
  int got = open("/dev/null", O_RDONLY);
  if (got < 0) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    got = ends[0];
    close(ends[1]);
  }
  if (got != fd) {
    if (dup2(got, fd) != fd) fd = -1;
    close(got);
  }
  return fd;
}

}  // namespace

int OUT_OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open_read_only_as(fd) != fd) _exit(kOutNoStandardDescriptors);
  }
  return 0;
}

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

namespace {

// Whether descriptors a and b of this process share one open file description (one
// offset); false when the system cannot tell.
bool same_description(int a, int b) {
#if defined(__linux__) && defined(SYS_kcmp)
  pid_t self = getpid();
  return syscall(SYS_kcmp, self, self, KCMP_FILE, a, b) == 0;
#else
  (void)a;
  (void)b;
  return false;
#endif
}

bool appends(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) != 0;
}

}  // namespace

int OUT_StderrSharesStdout() {
  struct stat out, err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return 0;
  if (out.st_dev != err.st_dev || out.st_ino != err.st_ino) return 0;
  // Streams without an offset take writes in the order they come.
  if (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode) || S_ISCHR(out.st_mode)) return 1;
  if (same_description(STDOUT_FILENO, STDERR_FILENO)) return 1;
  return appends(STDOUT_FILENO) && appends(STDERR_FILENO) ? 1 : 0;
}
