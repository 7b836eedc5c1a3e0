// The password prompt (see password_prompt.h).
#include "password_prompt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ossm_options.h"
#include "terminal.h"

namespace {

const int kStdin = 0;

}  // namespace

char* ReadPassword() {
  int echo_was = term_set_echo(kStdin, 0);  // before the prompt, so nothing is echoed
  fprintf(stderr, "Please enter password: ");
  fflush(stderr);
  char line[kPasswordLineSize];
  if (term_read_line(kStdin, line, sizeof line) < 0) line[0] = '\0';
  if (echo_was >= 0) {
    term_set_echo(kStdin, echo_was);
    fprintf(stderr, "\n");
  }
  char* copy = strdup(line);
  memset(line, 0, sizeof line);
  return copy;
}
