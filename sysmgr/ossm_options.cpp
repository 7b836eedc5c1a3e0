// Command line of ossm.
#include "ossm_options.h"

#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "proc.h"

// The platform the program was built for; the build sets it from the target system's name
// and processor.
#ifndef OSSM_PLATFORM
#define OSSM_PLATFORM "unknown"
#endif

MGlobals MG;
using osrt::progname;  // the one program name of the runtime library

namespace {

const char kOptionString[] = "d:ikl:vcp:";

// --help and --version answer on standard output with status 0; --no-reconnect is taken
// for --top. The long options have no letter of their own, so getopt_long reports them
// with these codes.
enum { kLongHelp = 256, kLongVersion, kLongNoReconnect };
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, kLongHelp},
    {"version", no_argument, nullptr, kLongVersion},
    {"no-reconnect", no_argument, nullptr, kLongNoReconnect},
    {nullptr, 0, nullptr, 0},
};

const char* const kUsageLines[] = {
    "  where options are: ",
    "\t -c\t\t  Do a quick server check, then exit.",
    "\t -i\t\t  Interactive mode",
    "\t -l update freq   Time (in secs) between each log update",
    "\t -k\t\t  Do DNS lookups",
    "\t -p password\t  Specify a password to use",
    "\t -v\t\t  Print version and exit",
};

// Copies the password and wipes the original so it does not stay visible in the
// process's argument list.
void TakePassword(char* arg) {
  free(MG.password);
  MG.password = strdup(arg);
  memset(arg, 0, strlen(arg));
}

// The logging interval: a number (base prefixes allowed) from 0 to 2^31 - 1, read as far as
// it goes; -1 for a negative one or one out of that range.
long long ParseInterval(const char* arg) {
  errno = 0;
  long long v = strtoll(arg, nullptr, 0);
  if (errno == ERANGE || v < 0 || v > INT_MAX) return -1;
  return v;
}

// Applies one option letter; returns 0, or -1 when it must be refused.
int ApplyOption(int letter, char* arg) {
  switch (letter) {
    case 'c':
      MG.quick_check = 1;
      return 0;
    case 'i':
      MG.interactive = 1;
      return 0;
    case 'k':
      MG.dns_lookups = 1;
      return 0;
    case 'l': {
      long long seconds = ParseInterval(arg);
      if (seconds < 0) return -1;
      MG.log_interval = (int)seconds;
      return 0;
    }
    case 'p':
      TakePassword(arg);
      return 0;
    case 'v':
      PrintVersion(stderr);
      exit(0);
    case kLongHelp:
      PrintUsage(stdout);
      exit(0);
    case kLongVersion:
      PrintVersion(stdout);
      exit(0);
    case kLongNoReconnect:
      MG.no_reconnect = 1;
      return 0;
    default:
      return -1;  // -d, unknown letters, missing arguments
  }
}

}  // namespace

void SetProgramName(char* argv0) { progname = osrt::getprogname(argv0); }

void PrintUsage(FILE* out) {
  fprintf(out, "Usage: %s [options] hostname[:port]\n", progname ? progname : "ossm");
  for (const char* line : kUsageLines) fprintf(out, "%s\n", line);
}

void usage() {
  PrintUsage(stderr);
  exit(1);
}

void PrintVersion(FILE* out) {
  fprintf(out, "OndraServer System Manager - console monitor for the streaming server\n");
  fprintf(out, "Version:  4.0.0.0-ossm-build-3\n");
  fprintf(out, "Platform: %s\n", OSSM_PLATFORM);
  fprintf(out, "Revision: $Revision: 1.43 $ $Date: 1997/06/12 17:26:50 $\n");
}

int ProcessOptions(int& argc, char**& argv) {
  MG.reserved = 0;
  MG.log_interval = 0;
  int letter;
  while ((letter = getopt_long(argc, argv, kOptionString, kLongOptions, nullptr)) != -1) {
    if (ApplyOption(letter, optarg) != 0) usage();
  }
  argc -= optind;
  argv += optind;
  if (argc < 1) usage();
  if (MG.interactive && MG.log_interval > 0)
    fprintf(stderr, "You cannot use the -l option with the -i option. -l disabled.\n");
  return 0;
}

int GetHostnameAndPort(int argc, char** argv, const char*& host, int& port) {
  if (argc < 1) {
    host = kDefaultHost;
    port = kDefaultPort;
    return 0;
  }
  char* colon = strrchr(argv[0], ':');
  if (colon) {
    *colon = '\0';
    port = (int)strtol(colon + 1, nullptr, 0);
  } else {
    port = kDefaultPort;
  }
  host = argv[0];
  return 0;
}
