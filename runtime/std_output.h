// Checked standard output for the console programs: a program whose output cannot be
// written says so and fails, instead of ending with status 0 and nothing written.
#ifndef RUNTIME_STD_OUTPUT_H
#define RUNTIME_STD_OUTPUT_H

// The status a program ends with when OUT_OpenStandardDescriptors cannot give it its
// standard descriptors.
const int kOutNoStandardDescriptors = 125;

// Makes sure descriptors 0, 1 and 2 are open, so that no file or socket the program opens
// later becomes its standard input, output or error (a document meant for standard output
// would otherwise be written into that socket). Each missing one is given /dev/null opened
// read-only (where /dev/null cannot be opened, the read end of a pipe whose write end is
// closed): reading it gives end of file, and writing to it fails with EBADF as writing to a
// closed descriptor does, so a program started with ">&-" reports that it cannot write its
// output instead of claiming success. Descriptors that are open are left as they are.
// Call it first in main, before anything opens a descriptor. Returns 0; when not even a
// pipe can be made, ends the process at once with kOutNoStandardDescriptors.
int OUT_OpenStandardDescriptors();

// Ignores SIGPIPE, so that a write to a pipe whose reader has gone fails with EPIPE and the
// program can report it, instead of dying silently. Returns 0, or -1 with errno set.
int OUT_IgnoreBrokenPipe();

// Flushes standard output. Returns 0 when everything written to it so far has been
// delivered; otherwise writes "<program>: cannot write standard output: <reason>" to
// standard error and returns -1. Standard output keeps its error state, so later calls
// fail too (without a second message: the caller stops at the first failure).
int OUT_FlushStdout(const char* program);

// Whether bytes written to standard output and standard error reach one destination in the
// order of the writes, whichever of the two descriptors each goes through: 1 when the two
// are one open file (2>&1, a terminal's shared description), the same pipe, socket or
// character device, or the same regular file opened for appending on both; otherwise 0. A
// regular file or block device opened twice without appending gives 0 (there the two
// offsets decide what survives), and so does anything that cannot be told.
int OUT_StderrSharesStdout();

#endif
