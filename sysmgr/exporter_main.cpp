// ossm-exporter: serves the state of streaming-server clusters to monitoring systems over
// HTTP. Two command lines lead here:
//   ossm-exporter [FLAGS] HOST[:PORT] | --config.file FILE   (exporter_flags.h)
//   ossm --metrics [ADDR:]PORT [ossm options] HOST[:PORT]    (ossm becomes this program,
//        handing over its command line as given, argv[0] included: those options are parsed
//        here exactly as ossm parses them, and every message carries ossm's name)
// The exporter is a program of its own because it links the HTTP, TLS and YAML libraries,
// which ossm would otherwise load and initialise at every start.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "env.h"
#include "exporter_config.h"
#include "exporter_flags.h"
#include "fleet_options.h"
#include "mclient.h"
#include "metrics_exporter.h"
#include "ossm_options.h"
#include "out_of_memory.h"
#include "password_prompt.h"
#include "std_output.h"
#include "web_security.h"

namespace {

// What main hands to Serve.
struct Plan {
  ExporterOptions options;
  std::vector<ClusterTarget> targets;
  std::string config_file;      // the targets file, read again on SIGHUP; empty: none
  std::string web_config_file;  // empty: plain HTTP, no authentication
};

std::string Shown(const ListenAddress& a, int port) {
  std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  return host + ":" + std::to_string(port);
}

// Reads the targets file again and makes its targets the watched set; a file that no longer
// reads is reported and the running set kept.
void Reload(MetricsExporter& exporter, const std::string& config_file) {
  std::vector<ClusterTarget> targets;
  std::string error;
  if (LoadTargetsFile(config_file, targets, error) != 0) {
    fprintf(stderr, "%s: reload failed, keeping the clusters watched: %s\n", osrt::progname,
            error.c_str());
    return;
  }
  exporter.SetTargets(targets);
  fprintf(stderr, "%s: reloaded %s: %zu clusters\n", osrt::progname, config_file.c_str(),
          targets.size());
}

// Serves until SIGINT or SIGTERM; SIGHUP reads the targets file again. Returns 0, or 1 when
// the web configuration cannot be used or a listening address cannot be bound.
int Serve(Plan& plan) {
  WebConfig web;
  std::unique_ptr<BasicAuth> auth;
  std::string error;
  if (!plan.web_config_file.empty() && LoadWebConfig(plan.web_config_file, web, error) != 0) {
    fprintf(stderr, "%s: %s\n", osrt::progname, error.c_str());
    return 1;
  }
  Env* env = Env::Default();
  env->BlockStopSignals();  // before any thread starts, so that all inherit it
  MetricsExporter exporter(plan.options);
  if (web.tls) {
    if (!TlsUsable(web, error)) {  // the certificate and key are checked before binding
      fprintf(stderr, "%s: %s: %s\n", osrt::progname, plan.web_config_file.c_str(), error.c_str());
      return 1;
    }
    exporter.UseTls([web] {
      std::string ignored;
      return MakeTlsContext(web, ignored);
    });
  }
  if (!web.users.empty()) {
    auth.reset(new BasicAuth(web.users));
    BasicAuth* check = auth.get();
    exporter.UseAuthorizer([check](const std::string& header) { return check->Check(header); });
  }
  if (exporter.Bind(error) != 0) {
    fprintf(stderr, "%s: %s\n", osrt::progname, error.c_str());
    return 1;
  }
  exporter.SetTargets(plan.targets);
  exporter.Start();
  std::vector<int> ports = exporter.Ports();
  const char* scheme = web.tls ? "https" : "http";
  for (size_t i = 0; i < ports.size(); i++) {
    fprintf(stderr, "%s: serving metrics on %s://%s%s\n", osrt::progname, scheme,
            Shown(plan.options.listen[i], ports[i]).c_str(), plan.options.telemetry_path.c_str());
  }
  for (;;) {
    EnvSignal signal = env->WaitStopSignal();
    if (signal != kEnvSignalReload) {
      // The clusters' waits end on the stop; a failed wait ends the program the same way.
      if (signal != kEnvSignalStop) env->RequestStop();
      break;
    }
    if (plan.config_file.empty()) {
      fprintf(stderr, "%s: SIGHUP: no targets file to read again\n", osrt::progname);
      continue;
    }
    Reload(exporter, plan.config_file);
  }
  exporter.Stop();
  return 0;
}

// The monitor password of the one cluster: -p, else the password file, else the environment,
// else asked. Returns 0, or -1 with the reason on standard error.
int TakePassword(const ExporterFlags& flags, std::string& password) {
  if (flags.has_password) {
    password = flags.password;
    return 0;
  }
  char* taken = nullptr;
  if (TakePasswordFromFileOrEnvironment(
          flags.password_file.empty() ? nullptr : flags.password_file.c_str(), &taken) != 0)
    return -1;
  if (!taken) taken = ReadPassword();
  password = taken;
  memset(taken, 0, strlen(taken));
  free(taken);
  return 0;
}

// HOST[:PORT] as ossm reads it.
ClusterTarget TargetOf(char* operand, const std::string& password) {
  char* argv[] = {operand, nullptr};
  const char* host;
  int port;
  GetHostnameAndPort(1, argv, host, port);
  ClusterTarget t;
  t.host = host;
  t.port = port;
  t.name = t.host + ":" + std::to_string(port);
  t.password = password;
  return t;
}

// ossm-exporter's own command line.
int RunFlags(int argc, char** argv) {
  ExporterFlags flags;
  std::string error;
  if (ParseExporterFlags(argc, argv, flags, error) != 0) {
    fprintf(stderr, "%s: %s\n(see %s --help)\n", osrt::progname, error.c_str(), osrt::progname);
    return 1;
  }
  if (flags.help) {
    fputs(ExporterHelp(osrt::progname).c_str(), stdout);
    return OUT_FlushStdout(osrt::progname) == 0 ? 0 : 1;
  }
  if (flags.version) {
    printf("%s version %s\n", osrt::progname, kOssmVersion);
    return OUT_FlushStdout(osrt::progname) == 0 ? 0 : 1;
  }
  Plan plan;
  plan.options.listen = flags.listen;
  if (plan.options.listen.empty())
    plan.options.listen.push_back({kDefaultExporterAddress, kDefaultExporterPort});
  plan.options.telemetry_path = flags.telemetry_path;
  plan.options.dns_lookups = flags.dns_lookups ? 1 : 0;
  plan.web_config_file = flags.web_config_file;
  if (!flags.config_file.empty()) {
    plan.options.single = false;
    plan.config_file = flags.config_file;
    if (LoadTargetsFile(flags.config_file, plan.targets, error) != 0) {
      fprintf(stderr, "%s: %s\n", osrt::progname, error.c_str());
      return 1;
    }
  } else {
    std::string password;
    if (TakePassword(flags, password) != 0) return 1;
    std::vector<char> operand(flags.target.begin(), flags.target.end());
    operand.push_back('\0');
    plan.targets.push_back(TargetOf(operand.data(), password));
  }
  return Serve(plan);
}

// ossm --metrics [ADDR:]PORT [ossm options] HOST[:PORT], handed over by ossm.
int RunOssmForm(int argc, char** argv) {
  FleetOptions fleet;
  std::string fleet_error;
  if (TakeFleetOptions(argc, argv, fleet, fleet_error) != 0) {
    fprintf(stderr, "%s: %s\n", osrt::progname, fleet_error.c_str());
    usage();
  }
  ProcessOptions(argc, argv);
  if (!MG.password) MG.password = ReadPassword();
  Plan plan;
  ListenAddress listen;
  listen.host = fleet.metrics_address.empty() ? kAllInterfaces : fleet.metrics_address;
  listen.port = fleet.metrics_port;
  plan.options.listen.push_back(listen);
  plan.options.dns_lookups = MG.dns_lookups;
  plan.targets.push_back(TargetOf(argv[0], MG.password));
  memset(MG.password, 0, strlen(MG.password));
  free(MG.password);
  MG.password = nullptr;
  return Serve(plan);
}

// Whether ossm handed its command line over: --metrics before any "--".
bool IsOssmForm(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--") == 0) return false;
    if (strcmp(argv[i], "--metrics") == 0 || strncmp(argv[i], "--metrics=", 10) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  MG.dns_lookups = MG.log_interval = MG.interactive = MG.quick_check = 0;
  MG.password = nullptr;
  SetProgramName(argv[0]);
  OUT_IgnoreBrokenPipe();
  oom_install(MClient::LiveCount, "clients");  // out of memory: one line, kOutOfMemoryStatus
  return IsOssmForm(argc, argv) ? RunOssmForm(argc, argv) : RunFlags(argc, argv);
}
