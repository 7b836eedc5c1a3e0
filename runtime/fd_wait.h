// Waiting on descriptors with poll. Interrupted waits are resumed for the time left; a
// negative time-out counts as 0 (just look).
#ifndef RUNTIME_FD_WAIT_H
#define RUNTIME_FD_WAIT_H

// Waits until fd_a or fd_b is readable (or at end of data, or in error) for at most
// timeout_ms milliseconds. Either descriptor may be -1 to leave it out. Returns a bit set,
// 1 when fd_a is ready and 2 when fd_b is; 0 on time-out; -1 when the wait failed (errno
// kept).
int wait_readable_either(int fd_a, int fd_b, int timeout_ms);

// The same for one descriptor: 1 readable, 0 time-out, -1 failure (errno kept).
int wait_readable(int fd, int timeout_ms);

// Waits at most timeout_ms until fd is writable (a connection in progress has ended):
// 1 writable, 0 time-out, -1 failure (errno kept).
int wait_writable(int fd, int timeout_ms);

#endif
