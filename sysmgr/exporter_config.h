// The exporter's two YAML files: the targets file (--config.file), which lists the clusters
// to watch, and the web configuration file (--web.config.file), which asks for TLS and basic
// authentication. Both are read whole (at most kConfigFileMax bytes) and checked before
// anything is used: a file that does not parse is reported with its line, a key the format
// does not know with its name.
//
//   targets:                       # the targets file
//     - name: east                 # unique; what /probe?target= names
//       address: 10.0.0.1:7070     # HOST[:PORT] of the monitor port (7070 by default)
//       password_file: east.pw     # owner-only file; relative to the targets file's folder
//
//   tls_server_config:             # the web configuration file; both parts optional
//     cert_file: server.crt        # paths relative to the file's folder
//     key_file: server.key
//     client_auth_type: RequireAndVerifyClientCert   # or NoClientCert (default),
//                                  # RequestClientCert, RequireAnyClientCert,
//                                  # VerifyClientCertIfGiven
//     client_ca_file: ca.crt       # needed to verify client certificates
//     min_version: TLS12           # TLS10, TLS11, TLS12 (default) or TLS13
//   basic_auth_users:
//     prometheus: $2y$10$...       # user: bcrypt hash
#ifndef SYSMGR_EXPORTER_CONFIG_H
#define SYSMGR_EXPORTER_CONFIG_H

#include <map>
#include <string>
#include <vector>

#include "cluster_watch.h"

const long kConfigFileMax = 1024L * 1024;
const size_t kMostTargets = 10000;

// Reads the targets file: the targets in file order, each with the password read from its
// password file. Returns 0, or -1 with `error` (one printable line, control bytes shown as
// \xHH, naming the file and the line or key at fault) and `targets` left alone.
int LoadTargetsFile(const std::string& path, std::vector<ClusterTarget>& targets,
                    std::string& error);

// The same over the file's text; `path` names the file in messages and is the folder
// relative paths are taken from.
int ParseTargetsText(const std::string& path, const std::string& text,
                     std::vector<ClusterTarget>& targets, std::string& error);

struct WebConfig {
  bool tls = false;
  std::string cert_file, key_file, client_ca_file;
  std::string client_auth_type = "NoClientCert";
  std::string min_version = "TLS12";
  std::map<std::string, std::string> users;  // user -> bcrypt hash
};

// Reads and checks the web configuration file: known keys only, certificate and key files
// present, client_ca_file given when client certificates are verified, every hash bcrypt.
// Returns 0, or -1 with `error`.
int LoadWebConfig(const std::string& path, WebConfig& config, std::string& error);
// The same over the file's text (see ParseTargetsText).
int ParseWebConfigText(const std::string& path, const std::string& text, WebConfig& config,
                       std::string& error);

#endif
