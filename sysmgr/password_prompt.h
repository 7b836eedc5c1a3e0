// The password prompt of ossm and of its metrics exporter, asked when -p is not given.
#ifndef SYSMGR_PASSWORD_PROMPT_H
#define SYSMGR_PASSWORD_PROMPT_H

// Asks for the password on standard error, reading standard input without echo on a
// terminal; a signal that ends the program at the prompt puts the echo back first. Returns a
// heap copy of the line, at most kPasswordLineSize - 1 characters (empty at end of input);
// the caller frees it. The line buffer is wiped.
char* ReadPassword();

#endif
