// The terminal: echo of typed characters and reading lines.
#ifndef RUNTIME_TERMINAL_H
#define RUNTIME_TERMINAL_H

// true when fd is a terminal.
bool term_is_terminal(int fd);

// Switches the echo of the terminal fd on or off at once (TCSANOW: an answer typed right
// after a prompt is neither echoed nor lost). Returns the previous setting (1 on, 0 off), or
// -1 when fd is not a terminal (nothing changed).
//
// While the echo is off through this call, SIGINT, SIGTERM, SIGHUP and SIGQUIT first put the
// terminal back as it was before and then end the program as they would without the guard
// (the signal is raised again with its default action); signals that were ignored stay
// ignored. Switching the echo on again puts back the previous signal actions.
int term_set_echo(int fd, int on);

// true when fd has reached its end without a byte left to read: the terminal was hung up
// (its other side closed) or the file or pipe ended. Never waits and reads nothing, so input
// a reader of its own (a screen library) has not taken yet stays where it is.
bool term_input_ended(int fd);

// Reads one line from fd one byte at a time, so that nothing is buffered beyond the line and
// later waits on fd stay truthful. Keeps at most size - 1 characters (the rest of a longer
// line is read and dropped); the newline is not kept; line is always terminated when size >
// 0. Returns the number of characters kept, or -1 at end of data (or a read error) with
// nothing read.
int term_read_line(int fd, char* line, int size);

#endif
