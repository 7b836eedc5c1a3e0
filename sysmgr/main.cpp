// ossm: connects to a streaming server's monitor port, then runs the quick check or the
// command loop. The exit status is the final result code.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "console.h"
#include "mmonitor.h"
#include "ossm_options.h"
#include "terminal.h"

namespace {

const int kStdin = 0;

// Asks for the password on standard error, without echo on a terminal; a signal that ends
// the program at the prompt puts the echo back first. Returns a heap copy of the line
// (empty at end of input); the line buffer is wiped.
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

int RunConsole(Monitor* console) {
  if (MG.quick_check) return console->CheckServer();
  int rc;
  while ((rc = console->ProcessCommands()) == 0) {
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  MG.dns_lookups = MG.log_interval = MG.interactive = MG.quick_check = 0;
  MG.password = nullptr;
  SetProgramName(argv[0]);
  ProcessOptions(argc, argv);
  const char* host;
  int port;
  GetHostnameAndPort(argc, argv, host, port);

  MMonitor* manager = new MMonitor;
  if (!MG.password) MG.password = ReadPassword();
  int rc = manager->ConnectToServer(host, port, MG.password);
  if (rc != 0) {
    fprintf(stderr, "%s: cannot connect to %s:%d\n", osrt::progname, host, port);
    delete manager;
    free(MG.password);
    return rc;
  }

  ConsoleOptions console_options;
  console_options.interactive = MG.interactive;
  Monitor* console = new Monitor(manager, console_options);
  if (!MG.interactive)
    console->SetIntervalLogging(MG.log_interval ? MG.log_interval : kDefaultLogInterval);
  console->DoDNSLookup(MG.dns_lookups);
  manager->RequestServerStructure();
  manager->StartCurrentCounts();

  rc = RunConsole(console);
  if (rc == -1) rc = 0;
  fprintf(stderr, "\nExited with error code: %d\n", rc);

  delete manager;
  delete console;
  free(MG.password);
  return rc;
}
