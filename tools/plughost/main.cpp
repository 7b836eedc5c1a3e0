// plughost: loads plug-ins the way the streaming server does and shows what they return.
//
//   plughost MODE [options] ...      one row of the mode table per mode (mode_table.cpp)
//   plughost help                    lists the modes (also --help)
//   plughost --version               prints the version
//
// This program answers the command line itself and hands every mode that loads plug-ins to
// the companion plughost-host in its own directory, so that it starts without the C++
// runtime and the HTTP library the plug-ins and the page server need.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "env.h"
#include "mode_table.h"
#include "plughost_exit.h"
#include "std_output.h"

namespace {

const char kHostProgram[] = "plughost-host";
char** g_argv = nullptr;  // the command line as given, for the hand-over

int hand_over(const char*, int, char**) {
  Env::Default()->ExecBeside(kHostProgram, g_argv);
  fprintf(stderr, "plughost: cannot start %s: %s\n", kHostProgram, strerror(errno));
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone away makes writes fail with EPIPE, reported like a full disk.
  OUT_IgnoreBrokenPipe();
  g_argv = argv;
  return plughost_main(argc, argv, hand_over);
}
