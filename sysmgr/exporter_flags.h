// The command line of ossm-exporter, in the flag style of monitoring exporters
// ("--web.listen-address=HOST:PORT" or "--web.listen-address HOST:PORT"), and the help text.
#ifndef SYSMGR_EXPORTER_FLAGS_H
#define SYSMGR_EXPORTER_FLAGS_H

#include <string>
#include <vector>

// The port the exporter listens on when no --web.listen-address is given: one of the range
// that monitoring exporters use (9100 to 9999), free of the well-known ones.
const int kDefaultExporterPort = 9470;
// The address it listens on then: loopback only, so that a cluster's shape is not published
// on the network before an operator says so.
const char kDefaultExporterAddress[] = "127.0.0.1";
// What ":PORT" listens on: every IPv4 and IPv6 interface.
const char kAllInterfaces[] = "::";

struct ListenAddress {
  std::string host;  // never empty: ":PORT" gives kAllInterfaces
  int port = 0;      // 0: any free port
};

struct ExporterFlags {
  std::vector<ListenAddress> listen;  // empty: kDefaultExporterAddress:kDefaultExporterPort
  std::string telemetry_path = "/metrics";
  std::string web_config_file;  // TLS and basic authentication
  std::string config_file;      // the targets file: many clusters
  std::string password_file;    // the monitor password of the one cluster
  std::string password;         // -p; wiped from argv
  bool has_password = false;
  bool dns_lookups = false;  // -k
  std::string target;        // HOST[:PORT]: the one cluster
  bool help = false;
  bool version = false;
};

// Parses argv[1..argc-1]. Every flag takes "--name=value" or "--name value". Returns 0, or
// -1 with `error` set (an unknown flag, a missing or bad value, a bad telemetry path, both a
// targets file and a target, neither, more than one target). With --help or --version the
// rest is not checked. The -p value is copied and overwritten in argv.
int ParseExporterFlags(int argc, char** argv, ExporterFlags& out, std::string& error);

// The --help text (for standard output).
std::string ExporterHelp(const char* program);

#endif
