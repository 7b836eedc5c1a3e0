// Starting programs (see spawn_program.h).
#include "spawn_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace {

// Starts argv; posix_spawnp's result (0, or the error number).
int Start(const char* const argv[], bool null_input, pid_t* pid) {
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

int spawn_run(const char* const argv[], bool null_input) {
  if (argv == nullptr || argv[0] == nullptr) {
    errno = EINVAL;
    return -1;
  }
  fflush(stdout);
  fflush(stderr);
  pid_t pid;
  int started = Start(argv, null_input, &pid);
  if (started != 0) {
    errno = started;
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  errno = 0;
  return -1;
}
