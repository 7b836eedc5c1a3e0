// ossm-exporter's flags.
#include "exporter_flags.h"

#include <string.h>

#include "fleet_options.h"

namespace {

// A handler takes the value after '=' or the next argument and stores it in out. It returns 0, or
// -1 with error set. The file-path handlers accept any value.
typedef int (*FlagHandler)(ExporterFlags& out, const std::string& value, std::string& error);

// Each use appends one address, so repeating the flag listens on several, in command-line order.
int FlagListen(ExporterFlags& out, const std::string& value, std::string& error) {
  ListenAddress a;
  a.host = "\x01";  // "PORT" alone keeps this mark: loopback
  if (ParseListenAddress(value, a.host, a.port) != 0) {
    error = "bad --web.listen-address \"" + value + "\": want HOST:PORT, [IPV6]:PORT or :PORT";
    return -1;
  }
  if (a.host == "\x01") a.host = kDefaultExporterAddress;
  if (a.host.empty()) a.host = kAllInterfaces;
  out.listen.push_back(a);
  return 0;
}

int FlagTelemetry(ExporterFlags& out, const std::string& value, std::string& error) {
  // The path needs a leading '/' and at least one more byte, so "/" and "metrics" are refused.
  // /probe is reserved, and '?', '#', spaces, tabs and line ends are refused.
  if (value.size() < 2 || value[0] != '/' || value == "/probe" ||
      value.find_first_of("?# \t\r\n") != std::string::npos) {
    error = "bad --web.telemetry-path \"" + value + "\": want a path such as /metrics";
    return -1;
  }
  out.telemetry_path = value;
  return 0;
}

int FlagWebConfig(ExporterFlags& out, const std::string& value, std::string&) {
  out.web_config_file = value;
  return 0;
}

int FlagConfig(ExporterFlags& out, const std::string& value, std::string&) {
  out.config_file = value;
  return 0;
}

int FlagPasswordFile(ExporterFlags& out, const std::string& value, std::string&) {
  out.password_file = value;
  return 0;
}

// One table entry drives both parsing in TakeOne and the help text in ExporterHelp. Help lines
// after the first begin with six spaces to line up with the indent that ExporterHelp adds.
struct Flag {
  const char* name;
  FlagHandler handler;
  const char* value_name;
  const char* help;
};

const Flag kFlags[] = {
    {"--web.listen-address", FlagListen, "ADDR",
     "Address to listen on: HOST:PORT, [IPV6]:PORT, or :PORT for every\n"
     "      interface. Repeat to listen on several. Default: 127.0.0.1:9470 (loopback only)."},
    {"--web.telemetry-path", FlagTelemetry, "PATH",
     "Path of the metrics (self-metrics, and the cluster's series when one\n"
     "      cluster is watched). Default: /metrics."},
    {"--web.config.file", FlagWebConfig, "FILE",
     "Web configuration file: TLS (tls_server_config) and basic\n"
     "      authentication (basic_auth_users, bcrypt hashes)."},
    {"--config.file", FlagConfig, "FILE",
     "Targets file (YAML): many clusters, each served on\n"
     "      /probe?target=NAME. SIGHUP reads it again."},
    {"--password-file", FlagPasswordFile, "FILE",
     "Monitor password of the one cluster (not readable by group or\n"
     "      others; one trailing newline dropped). Else -p, else $OSSM_PASSWORD, else asked."},
};

// Applies argument i (a flag or the operand). Returns the number of arguments used, or -1.
int TakeOne(int argc, char** argv, int i, ExporterFlags& out, std::string& error) {
  // Flags without values, and -p, are matched exactly before the table is searched, so none of
  // them accepts an "=value" form.
  const char* arg = argv[i];
  if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
    out.help = true;
    return 1;
  }
  if (strcmp(arg, "--version") == 0) {
    out.version = true;
    return 1;
  }
  if (strcmp(arg, "-k") == 0) {
    out.dns_lookups = true;
    return 1;
  }
  if (strcmp(arg, "-p") == 0) {
    if (i + 1 >= argc) {
      error = "-p needs a value";
      return -1;
    }
    out.password = argv[i + 1];
    out.has_password = true;
    // The value is copied into out.password and then zeroed in place in argv, keeping its length,
    // so the password no longer reads back from the argument vector.
    memset(argv[i + 1], 0, strlen(argv[i + 1]));
    return 2;
  }
  for (const Flag& f : kFlags) {
    size_t n = strlen(f.name);
    // A table name matches only as a whole word: "--web.listen-addressX" is skipped because the
    // byte after the name must be the end of the argument or '='.
    if (strncmp(arg, f.name, n) != 0 || (arg[n] != '\0' && arg[n] != '=')) continue;
    // The joined form uses one argument and the split form two. The return value tells the caller
    // how far to advance i.
    if (arg[n] == '=') return f.handler(out, arg + n + 1, error) == 0 ? 1 : -1;
    if (i + 1 >= argc) {
      error = std::string(f.name) + " needs a value";
      return -1;
    }
    return f.handler(out, argv[i + 1], error) == 0 ? 2 : -1;
  }
  // A lone "-" has no second byte, so it is taken as the operand, not a flag.
  if (arg[0] == '-' && arg[1] != '\0') {
    error = std::string("unknown flag ") + arg;
    return -1;
  }
  if (!out.target.empty()) {
    error = std::string("more than one cluster given: ") + out.target + " and " + arg;
    return -1;
  }
  out.target = arg;
  return 1;
}

}  // namespace

int ParseExporterFlags(int argc, char** argv, ExporterFlags& out, std::string& error) {
  // Scanning stops at the first bad argument, so only one error is reported.
  for (int i = 1; i < argc;) {
    int used = TakeOne(argc, argv, i, out, error);
    if (used < 0) return -1;
    i += used;
  }
  // Help and version skip the checks below, though a bad argument anywhere still fails the scan
  // first.
  if (out.help || out.version) return 0;
  if (!out.config_file.empty() && !out.target.empty()) {
    error = "give either --config.file or one HOST[:PORT], not both";
    return -1;
  }
  if (out.config_file.empty() && out.target.empty()) {
    error = "no cluster to watch: give HOST[:PORT] or --config.file FILE";
    return -1;
  }
  // -p or --password-file together with --config.file is refused, since each target brings its own
  // password_file.
  if (!out.config_file.empty() && (out.has_password || !out.password_file.empty())) {
    error = "with --config.file each target names its own password_file";
    return -1;
  }
  return 0;
}

std::string ExporterHelp(const char* program) {
  std::string text = std::string("usage: ") + program +
                     " [FLAGS] HOST[:PORT]\n"
                     "       " +
                     program +
                     " [FLAGS] --config.file FILE\n"
                     "Serves the state of streaming-server clusters to monitoring systems: one\n"
                     "cluster (the monitor port HOST:PORT, port 7070 by default) on the telemetry\n"
                     "path, or the clusters of a targets file on /probe?target=NAME.\n"
                     "It listens on loopback (127.0.0.1:9470) unless --web.listen-address says\n"
                     "otherwise; GET / names the exporter and links its paths.\n\nFlags:\n";
  // Every table flag is listed as NAME=VALUE with its help on the next lines. -p, -k, --version
  // and --help are outside the table and are written by hand below.
  for (const Flag& f : kFlags)
    text += std::string("  ") + f.name + "=" + f.value_name + "\n      " + f.help + "\n";
  text +=
      "  -p PASSWORD\n      Monitor password on the command line (visible to others; prefer\n"
      "      --password-file or $OSSM_PASSWORD).\n"
      "  -k\n      Look up client host names.\n"
      "  --version\n      Print the version and exit.\n"
      "  --help\n      Print this text and exit.\n"
      "See ossm-exporter(1) for the targets file, the web configuration file and a scrape\n"
      "configuration.\n";
  return text;
}
