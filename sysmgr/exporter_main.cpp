// ossm-exporter: the metrics exporter of ossm (--metrics). ossm replaces itself with this
// program when its options ask for the exporter, handing over its command line as it was given,
// argv[0] included: the options are parsed here exactly as ossm parses them, and every message
// carries ossm's name. The exporter is a program of its own because it links the HTTP library,
// which ossm would otherwise load and initialise at every start.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "env.h"
#include "fleet_options.h"
#include "mclient.h"
#include "metrics_exporter.h"
#include "ossm_options.h"
#include "out_of_memory.h"
#include "password_prompt.h"
#include "std_output.h"

namespace {

// Run without --metrics, as users do not run it: says what it is and that ossm starts it.
// --help: on standard output, status 0; otherwise on standard error, status 1.
int ExplainCompanion(int argc, char** argv) {
  bool help = false;
  for (int i = 1; i < argc; i++) help = help || strcmp(argv[i], "--help") == 0;
  FILE* out = help ? stdout : stderr;
  fprintf(out,
          "usage: %s --metrics [ADDR:]PORT [ossm options] [host[:port]]\n"
          "The metrics exporter of ossm: \"ossm --metrics\" starts it; run that instead.\n",
          osrt::progname);
  if (!help) return 1;
  return OUT_FlushStdout(osrt::progname) == 0 ? 0 : 1;
}

// Serves the exporter until SIGINT or SIGTERM. Returns 0, or 1 when the listening port
// cannot be bound.
int RunMetrics(const FleetOptions& fleet, const char* host, int port) {
  if (!MG.password) MG.password = ReadPassword();
  ExporterOptions options;
  options.listen_address = fleet.metrics_address;
  options.listen_port = fleet.metrics_port;
  options.host = host;
  options.port = port;
  options.password = MG.password;
  options.dns_lookups = MG.dns_lookups;
  free(MG.password);
  MG.password = nullptr;
  Env* env = Env::Default();
  env->BlockStopSignals();  // before the exporter's threads start, so they inherit it
  MetricsExporter exporter(options);
  int bound = exporter.Bind();
  if (bound < 0) {
    fprintf(stderr, "%s: cannot listen on %s:%d\n", osrt::progname, options.listen_address.c_str(),
            options.listen_port);
    return 1;
  }
  fprintf(stderr, "%s: serving metrics on http://%s:%d/metrics\n", osrt::progname,
          options.listen_address.c_str(), bound);
  exporter.Start();
  // A reload request (SIGHUP) ends the exporter too, until it can read its settings again.
  env->WaitStopSignal();
  exporter.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  MG.dns_lookups = MG.log_interval = MG.interactive = MG.quick_check = 0;
  MG.password = nullptr;
  SetProgramName(argv[0]);
  OUT_IgnoreBrokenPipe();
  oom_install(MClient::LiveCount, "clients");  // out of memory: one line, kOutOfMemoryStatus
  FleetOptions fleet;
  std::string fleet_error;
  if (TakeFleetOptions(argc, argv, fleet, fleet_error) != 0) {
    fprintf(stderr, "%s: %s\n", osrt::progname, fleet_error.c_str());
    usage();
  }
  if (!fleet.metrics) return ExplainCompanion(argc, argv);
  ProcessOptions(argc, argv);
  const char* host;
  int port;
  GetHostnameAndPort(argc, argv, host, port);
  return RunMetrics(fleet, host, port);
}
