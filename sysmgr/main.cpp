// ossm: connects to a streaming server's monitor port, then runs the quick check, the command
// loop, the JSON snapshot or the live view. The exit status is the final result code. The
// metrics exporter (--metrics) is the companion program ossm-exporter, which ossm becomes.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "console.h"
#include "env.h"
#include "fleet_options.h"
#include "json_snapshot.h"
#include "mclient.h"
#include "mmonitor.h"
#include "mresult.h"
#include "ossm_options.h"
#include "out_of_memory.h"
#include "password_prompt.h"
#include "sanitizer.h"
#include "std_output.h"
#include "terminal.h"
#include "top_view.h"

namespace {

const int kStdout = 1;
// Standard output to a file or a pipe is written in pieces this large: a flood of notices
// then costs one write per piece. Everything printed is still flushed before the program
// waits for input and at its end.
// (The C library sizes a buffer of its own by the device, so the program gives its own.)
const size_t kOutputBufferSize = (size_t)64 * 1024;
char g_output_buffer[kOutputBufferSize];

// The companion program that serves --metrics, in the directory of ossm itself.
const char kExporterProgram[] = "ossm-exporter";

// The quick check, or the command loop until it ends. The console's output is flushed after
// every cycle, so that log lines reach a pipe or a file when they are printed and a failed
// write ends the run with MR_WRITE_FAILED (and a message) instead of going unnoticed.
int RunConsole(Monitor* console) {
  int rc;
  if (MG.quick_check) {
    rc = console->CheckServer();
  } else {
    while ((rc = console->ProcessCommands()) == 0) {
      if (OUT_FlushStdout(osrt::progname) != 0) return MR_WRITE_FAILED;
    }
  }
  if (OUT_FlushStdout(osrt::progname) != 0 && (rc == 0 || rc == -1)) return MR_WRITE_FAILED;
  return rc;
}

// --json, after a successful connection: prints the document and ends the run as the
// console does. Releases the password. The process ends next, and the system takes a model
// of a hundred thousand clients back at once, where deleting it client by client costs a
// good part of what writing the document does; under AddressSanitizer the manager is
// deleted, so that the leak check accounts for every allocation.
int RunJson(MMonitor* manager, const char* host, int port) {
  manager->GetServer()->SetDNSLookups(MG.dns_lookups);
  int rc = RunJsonSnapshot(manager, host, port);
  // Says why when the document could not be written (standard output full, gone or closed).
  if (OUT_FlushStdout(osrt::progname) != 0 && rc == 0) rc = MR_WRITE_FAILED;
  // A successful run leaves standard error empty: the document says everything.
  if (rc != 0) fprintf(stderr, "\nExited with error code: %d\n", rc);
  // The program ends now: the system takes the model back faster than its destructors
  // would; under AddressSanitizer it is deleted, so that the leak check stays meaningful.
  if (kAddressSanitizer) delete manager;
  free(MG.password);
  return rc;
}

// --metrics: replaces this process with the exporter, which parses the command line as given
// (`original`, argv[0] unchanged) and speaks under ossm's name. Returns only when the exporter
// cannot be started, with the reason on standard error: 1.
int StartExporter(char** original) {
  Env::Default()->ExecBeside(kExporterProgram, original);
  fprintf(stderr, "%s: cannot start %s: %s\n", osrt::progname, kExporterProgram, strerror(errno));
  return 1;
}

// --top, after a successful connection: the live view until the user leaves (or, with
// --no-reconnect, the connection is lost). Destroys the manager and releases the password.
// NO_COLOR in the environment, set to anything, turns colours off.
int RunTop(MMonitor* manager, const char* host, int port) {
  manager->GetServer()->SetDNSLookups(MG.dns_lookups);
  TopTarget target;
  target.host = host;
  target.port = port;
  target.password = MG.password ? MG.password : "";
  target.reconnect = MG.no_reconnect == 0;
  target.colour = getenv("NO_COLOR") == nullptr;
  int rc = RunTopView(manager, target);  // destroys the manager
  if (rc < 0) {  // standard input is no terminal, or the terminal type is unknown
    fprintf(stderr, "%s: --top cannot take over the terminal\n", osrt::progname);
    rc = 1;
  } else {
    fprintf(stderr, "\nExited with error code: %d\n", rc);
  }
  free(MG.password);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();  // before any socket: it must never become standard output
  MG.dns_lookups = MG.log_interval = MG.interactive = MG.quick_check = MG.no_reconnect = 0;
  MG.password = nullptr;
  SetProgramName(argv[0]);
  OUT_IgnoreBrokenPipe();  // a closed output pipe is a write failure, not a silent death
  oom_install(MClient::LiveCount, "clients");  // out of memory: one line, kOutOfMemoryStatus
  if (!term_is_terminal(kStdout)) setvbuf(stdout, g_output_buffer, _IOFBF, sizeof g_output_buffer);
  std::vector<char*> original(argv, argv + argc + 1);  // before any option is taken out
  FleetOptions fleet;
  std::string fleet_error;
  if (TakeFleetOptions(argc, argv, fleet, fleet_error) != 0) {
    fprintf(stderr, "%s: %s\n", osrt::progname, fleet_error.c_str());
    usage();
  }
  if (fleet.metrics) return StartExporter(original.data());
  ProcessOptions(argc, argv);
  if (const char* refused = RefusedCombination(fleet.json, fleet.top, argc)) {
    fprintf(stderr, "%s: %s\n", osrt::progname, refused);
    usage();
  }
  const char* host;
  int port;
  GetHostnameAndPort(argc, argv, host, port);
  if (fleet.top && !term_is_terminal(kStdout)) {
    fprintf(stderr, "%s: --top needs a terminal on standard output\n", osrt::progname);
    return 1;
  }

  MMonitor* manager = new MMonitor;
  if (!MG.password) MG.password = ReadPassword();
  int rc = manager->ConnectToServer(host, port, MG.password);
  if (rc != 0) {
    // A refused login has been said already, once.
    if (rc != MR_PASSWORD_REFUSED)
      fprintf(stderr, "%s: cannot connect to %s:%d: %s\n", osrt::progname, host, port,
              manager->ConnectFailure((MResult)rc).c_str());
    delete manager;
    free(MG.password);
    return rc;
  }

  if (fleet.json) return RunJson(manager, host, port);
  if (fleet.top) return RunTop(manager, host, port);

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
