// Starting programs without a command interpreter: waiting for them, or becoming them.
#ifndef RUNTIME_SPAWN_PROGRAM_H
#define RUNTIME_SPAWN_PROGRAM_H

#include <string>

// Runs argv[0] (searched in PATH) with the arguments argv (null-terminated), each passed as
// it is, with this program's standard output and error; standard input is this program's,
// or /dev/null with null_input. Standard output and error are flushed first. Waits for the
// end. Returns 0 when the program ran and exited with status 0; -1 when it could not be
// started (errno tells why), could not be waited for (errno kept), or ended otherwise
// (errno then 0).
int spawn_run(const char* const argv[], bool null_input = false);

// The path of the running executable as the system names it (/proc/self/exe) into *path;
// false with errno set when it cannot be read (*path untouched).
bool spawn_self_path(std::string* path);

// Replaces this process with the program `name` (a file name, no '/') in the directory of the
// running executable as the system names it (/proc/self/exe: a link to this program leads to
// the real program's directory), passing argv (null-terminated) as it is, argv[0] included,
// and the environment; descriptors and ignored signals carry over as exec leaves them.
// Standard output and error are flushed first. Returns only on failure: -1 with errno telling
// why (ENOENT when there is no such program, EACCES when it may not be run, EINVAL for a bad
// name or argv, or the error met reading /proc/self/exe).
int spawn_exec_beside(const char* name, char* const argv[]);

#endif
