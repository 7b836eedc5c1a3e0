// Feeds arbitrary bytes to the exporter's two YAML readers, as a targets file and as a web
// configuration file: each either gives a result or one error line naming the file, never an
// exception, a crash or a hang.
#include "exporter_config.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

static void check_error(const std::string& error, const char* what) {
  const std::string kName = "/nonexistent/fuzz.yml";
  if (error.compare(0, kName.size(), kName) != 0 || error.find('\n') != std::string::npos) {
    fprintf(stderr, "exporter_config: %s: bad error \"%s\"\n", what, error.c_str());
    abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A folder that does not exist: no password, certificate or key file is ever found.
  const std::string path = "/nonexistent/fuzz.yml";
  std::vector<ClusterTarget> targets;
  std::string error;
  if (ParseTargetsText(path, text, targets, error) != 0) {
    check_error(error, "targets");
  } else if (!targets.empty()) {
    fprintf(stderr, "exporter_config: a target without a readable password file\n");
    abort();
  }
  WebConfig web;
  error.clear();
  if (ParseWebConfigText(path, text, web, error) != 0) {
    check_error(error, "web configuration");
  } else if (web.tls) {
    fprintf(stderr, "exporter_config: TLS without a readable certificate\n");
    abort();
  }
  return 0;
}
