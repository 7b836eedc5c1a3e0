// Process helpers: program and host name, home directory, descriptor limit, process title,
// string copies.
//
// gethostname and killpg (and getprogname on some systems) clash with the C library, so all
// of these, new_string included, live in namespace osrt.
#ifndef RUNTIME_PROC_H
#define RUNTIME_PROC_H

#include <string>

namespace osrt {

// The part of path after its last '/', or path itself (a pointer into path).
const char* getprogname(const char* path);

// A new 80-byte buffer (delete[]) holding the host name; on failure logs
// "gethostname failed: <error>" as an alert and returns null.
char* getservername();

// Host name into buffer (length bytes, always NUL-terminated on success). 0 on success,
// -1 on failure.
int gethostname(char* buffer, int length);

// Value of $HOME, or null when unset. Not a copy.
char* gethomepath();

// path unchanged (the place where a platform would translate paths).
char* localfilepath(char* path);

// Does nothing; returns 0.
int killpg(long process_group, int signal);

// Raises the soft RLIMIT_NOFILE to wanted (lowered to the hard limit first). Failures are
// logged. Returns wanted after the lowering, whether or not the setting succeeded.
int setfdlimit(int wanted);

// Shows text as the process's command line by overwriting argv[0] in place; a longer text
// also takes over the following argument strings and then environment strings that lie
// contiguously after it (those are destroyed: read them before the call). The text is cut so
// that a terminator remains.
void setprocstr(const char* text, char** argv, int argc, char** envp);

// "<system> <release> <machine>" of the running kernel (uname), or "unknown".
std::string platform_name();

// A new copy of text (delete[]); null when text is null or allocation fails.
char* new_string(const char* text);
// A new buffer (delete[]) of length + 1 bytes: data followed by a NUL. Null when length is
// negative or allocation fails.
char* new_string(const void* data, int length);

}  // namespace osrt

#endif
