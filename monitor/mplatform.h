// The thin platform layer of the monitor client and its console: waiting on descriptors,
// sleeping, the clock in milliseconds and terminal echo. Everything that calls poll,
// nanosleep or the terminal settings lives here.
#ifndef MONITOR_MPLATFORM_H
#define MONITOR_MPLATFORM_H

// Waits until fd is readable (or at end of data / in error) for at most timeout_ms
// (0 = just look). Returns 1 when readable, 0 on timeout, -1 when the wait failed.
// Interrupted waits are resumed for the time left.
int MPLAT_WaitReadable(int fd, int timeout_ms);

// Waits on two descriptors at once (either may be -1 to leave it out). Returns a bit set:
// 1 when fd_a is readable, 2 when fd_b is; 0 on timeout, -1 when the wait failed.
int MPLAT_WaitEither(int fd_a, int fd_b, int timeout_ms);

// Sleeps for timeout_ms milliseconds.
void MPLAT_Sleep(int timeout_ms);

// Milliseconds of a monotonic clock; only differences are meaningful.
long long MPLAT_NowMs();

// 1 when fd is a terminal.
int MPLAT_IsTerminal(int fd);

// Switches echo of the terminal fd on or off. Returns the previous setting (1 = echo on),
// or -1 when fd is not a terminal (nothing changed).
int MPLAT_SetEcho(int fd, int on);

// Reverse lookup of a dotted IPv4 address. Returns 0 with the host name in `name` (empty
// when the host entry has none), 1 when `dotted` is not a dotted address (the broadcast
// address counts as not one), 2 when the lookup failed.
int MPLAT_ReverseLookup(const char* dotted, char* name, int size);

// Reads one line from fd one byte at a time, so that nothing is buffered beyond the line
// and later waits on fd stay truthful. Keeps at most size - 1 characters (the rest of a
// longer line is read and dropped); the newline is not kept. Returns the number of
// characters kept, or -1 at end of data with nothing read.
int MPLAT_ReadLine(int fd, char* line, int size);

#endif
