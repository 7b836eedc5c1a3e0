// Starting programs without a command interpreter and waiting for them.
#ifndef RUNTIME_SPAWN_PROGRAM_H
#define RUNTIME_SPAWN_PROGRAM_H

// Runs argv[0] (searched in PATH) with the arguments argv (null-terminated), each passed as
// it is, with this program's standard output and error; standard input is this program's,
// or /dev/null with null_input. Standard output and error are flushed first. Waits for the
// end. Returns 0 when the program ran and exited with status 0; -1 when it could not be
// started (errno tells why), could not be waited for (errno kept), or ended otherwise
// (errno then 0).
int spawn_run(const char* const argv[], bool null_input = false);

#endif
