// Starting programs (see spawn_program.h).
#include "spawn_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The spawned program inherits this process's environment through this variable.
extern char** environ;

namespace {

// Starts argv; posix_spawnp's result (0, or the error number).
int Start(const char* const argv[], bool null_input, pid_t* pid) {
  // The file actions are destroyed on every path after a successful init, whether or not the spawn
  // happened.
  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return rc;
  if (null_input)
    rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0)
    rc = posix_spawnp(pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

bool spawn_self_path(std::string* path) {
  const size_t kLongest = 1 << 16;
  std::vector<char> buf(256);
  for (;;) {
    // readlink does not write a terminating null and silently cuts the name at the buffer size.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return false;
    // A result of exactly the buffer size may be cut short, so the buffer doubles: 256, 512 and so
    // on up to 65536 bytes, after which ENAMETOOLONG is given.
    if (static_cast<size_t>(n) < buf.size()) {  // not cut short by the buffer
      path->assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    if (buf.size() >= kLongest) {
      errno = ENAMETOOLONG;
      return false;
    }
    buf.resize(buf.size() * 2);
  }
}

int spawn_run(const char* const argv[], bool null_input) {
  if (argv == nullptr || argv[0] == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Flushing first keeps this program's buffered output ahead of anything the child writes.
  fflush(stdout);
  fflush(stderr);
  pid_t pid;
  int started = Start(argv, null_input, &pid);
  if (started != 0) {
    errno = started;
    return -1;
  }
  int status = 0;
  // A signal can interrupt waitpid; it is retried until the child's status arrives.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  // Nonzero exit or death by a signal: errno 0 tells this apart from a failure to start or wait.
  errno = 0;
  return -1;
}

int spawn_exec_beside(const char* name, char* const argv[]) {
  if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr || argv == nullptr ||
      argv[0] == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::string path;
  if (!spawn_self_path(&path)) return -1;
  // A program replaced while it runs reads "/dir/prog (deleted)": the directory still holds.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  // Everything after the last slash is dropped, so "/dir/prog" becomes "/dir/" followed by name.
  path.erase(slash + 1);
  path += name;
  fflush(stdout);
  fflush(stderr);
  execv(path.c_str(), argv);
  return -1;  // errno from execv
}
