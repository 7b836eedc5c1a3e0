// Taking the long options out of ossm's argument list.
#include "fleet_options.h"

#include <stdlib.h>
#include <string.h>

namespace {

const char kJson[] = "--json";
const char kMetrics[] = "--metrics";
const char kTop[] = "--top";
const char kClassicWithValue[] = "dlp";  // the classic letters that take a value

// Applies one option. `value` is the text after "=", or null. Sets `used_next` when the
// value was taken from the next argument. Returns 1 when the argument was one of ours,
// 0 when not, -1 on error.
int TakeOne(char** argv, int i, int argc, FleetOptions& out, int& used_next, std::string& error) {
  const char* arg = argv[i];
  used_next = 0;
  if (strcmp(arg, kJson) == 0) {
    out.json = 1;
    return 1;
  }
  if (strcmp(arg, kTop) == 0) {
    out.top = 1;
    return 1;
  }
  size_t n = strlen(kMetrics);
  if (strncmp(arg, kMetrics, n) != 0 || (arg[n] != '\0' && arg[n] != '=')) return 0;
  const char* value = arg[n] == '=' ? arg + n + 1 : nullptr;
  if (!value && i + 1 < argc) {
    value = argv[i + 1];
    used_next = 1;
  }
  if (!value || ParseListenAddress(value, out.metrics_address, out.metrics_port) != 0) {
    error = std::string("bad --metrics value: ") + (value ? value : "(none)");
    return -1;
  }
  out.metrics = 1;
  return 1;
}

// Whether the classic option word arg ("-cp", "-l") ends with a letter whose value is the
// next argument, which must then be left alone whatever it reads ("-p --json").
bool ClassicTakesNext(const char* arg) {
  if (arg[0] != '-' || arg[1] == '-' || arg[1] == '\0') return false;
  for (const char* c = arg + 1; *c; c++) {
    if (strchr(kClassicWithValue, *c)) return c[1] == '\0';
  }
  return false;
}

}  // namespace

int ParseListenAddress(const std::string& text, std::string& address, int& port) {
  std::string host;
  std::string digits = text;
  bool has_host = false;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find("]:");
    if (close == std::string::npos || close < 2) return -1;
    host = text.substr(1, close - 1);
    if (host.find_first_of("[]") != std::string::npos) return -1;
    digits = text.substr(close + 2);
    has_host = true;
  } else {
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
      host = text.substr(0, colon);  // empty: every interface
      digits = text.substr(colon + 1);
      has_host = true;
    }
  }
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  long value = strtol(digits.c_str(), nullptr, 10);
  if (value > 65535) return -1;
  if (has_host) address = host;
  port = (int)value;
  return 0;
}

int TakeFleetOptions(int& argc, char** argv, FleetOptions& out, std::string& error) {
  if (argc < 1) return 0;
  int kept = 1;
  int i = 1;
  for (; i < argc; i++) {
    if (strcmp(argv[i], "--") == 0) break;
    int used_next;
    int r = TakeOne(argv, i, argc, out, used_next, error);
    if (r < 0) return -1;
    if (r == 0) {
      argv[kept++] = argv[i];
      if (ClassicTakesNext(argv[i]) && i + 1 < argc) argv[kept++] = argv[++i];
    }
    i += used_next;
  }
  for (; i < argc; i++) argv[kept++] = argv[i];
  argv[kept] = nullptr;
  argc = kept;
  if (out.json && out.metrics) {
    error = "--json and --metrics cannot be used together";
    return -1;
  }
  if (out.top && (out.json || out.metrics)) {
    error = std::string("--top and ") + (out.json ? "--json" : "--metrics") +
            " cannot be used together";
    return -1;
  }
  return 0;
}
