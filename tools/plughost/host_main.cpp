// plughost-host: runs plughost's modes, loading the plug-ins (started by plughost, which
// answers the command line; see main.cpp).
#include <string.h>

#include "format_modes.h"
// Page plug-in modes: add their header here.
#include "http_serve.h"
#include "mode_table.h"
#include "std_output.h"

namespace {

struct ModeRun {
  const char* name;
  int (*handler)(int argc, char** argv);  // argv[0] is the mode name
};

// The modes that load plug-ins, one row each (their texts are in mode_table.cpp).
const ModeRun kRuns[] = {
    {"format", format_mode},
    {"svg", svg_mode},
    // Page plug-in modes: add their rows here.
    {"serve", serve_main},
};

int run_mode(const char* name, int argc, char** argv) {
  for (const ModeRun& r : kRuns)
    if (strcmp(name, r.name) == 0) return r.handler(argc, argv);
  return kExitUsage;  // not reached: every mode of the table has a row
}

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  // A reader that has gone away makes writes fail with EPIPE, reported like a full disk.
  OUT_IgnoreBrokenPipe();
  return plughost_main(argc, argv, run_mode);
}
