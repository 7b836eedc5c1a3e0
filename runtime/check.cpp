// Failed precondition checks (see check.h).
#include "check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void check_failed(const char* file, unsigned line, const char* condition) {
  // strrchr finds the last '/', so the message names only the file. Standard output is flushed
  // first so that earlier output appears ahead of the message.
  const char* slash = strrchr(file, '/');
  fflush(stdout);
  fprintf(stderr, "%s:%u: failed assertion `%s'\n", slash ? slash + 1 : file, line, condition);
  abort();
}
