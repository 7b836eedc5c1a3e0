// Checked standard output for the console programs: a program whose output cannot be
// written says so and fails, instead of ending with status 0 and nothing written.
#ifndef RUNTIME_STD_OUTPUT_H
#define RUNTIME_STD_OUTPUT_H

// Ignores SIGPIPE, so that a write to a pipe whose reader has gone fails with EPIPE and the
// program can report it, instead of dying silently. Returns 0, or -1 with errno set.
int OUT_IgnoreBrokenPipe();

// Flushes standard output. Returns 0 when everything written to it so far has been
// delivered; otherwise writes "<program>: cannot write standard output: <reason>" to
// standard error and returns -1. Standard output keeps its error state, so later calls
// fail too (without a second message: the caller stops at the first failure).
int OUT_FlushStdout(const char* program);

#endif
