// Command line of ossm.
#include "ossm_options.h"

#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "proc.h"
#include "secret_file.h"

// The platform the program was built for; the build sets it from the target system's name
// and processor.
#ifndef OSSM_PLATFORM
#define OSSM_PLATFORM "unknown"
#endif

MGlobals MG;
const char kOssmVersion[] = "4.0.0.0-ossm-build-3";
using osrt::progname;  // the one program name of the runtime library

namespace {

const char kOptionString[] = "d:ikl:vcp:h";

// --version, in the form of the other programs of the tools.
const char kVersionLine[] = "ossm (OndraServer tools) 5.0";

int g_log_interval_given = 0;  // -l appeared on the command line (even as -l 0)

// The long options have no letter of their own, so getopt_long reports them with these
// codes; --help and --version answer on standard output with status 0; --no-reconnect is
// taken for --top.
enum { kLongHelp = 256, kLongVersion, kLongPasswordFile, kLongNoReconnect };
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, kLongHelp},
    {"version", no_argument, nullptr, kLongVersion},
    {"password-file", required_argument, nullptr, kLongPasswordFile},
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

// --help: every option, in 80 columns. The usage text of a wrong option (kUsageLines)
// stays the short classic one.
const char* const kHelpLines[] = {
    "Watches the monitor port of a streaming server (port 7070 unless given).",
    "",
    "  -c                     do a quick server check: print the counts, then exit",
    "  -i                     interactive: commands at a prompt ('h' lists them)",
    "  -l SECONDS             time between log lines (default 300; not with -i)",
    "  -k                     do DNS lookups of the clients",
    "  -p PASSWORD            the monitor password (otherwise it is asked for)",
    "  --password-file FILE   read the monitor password from the first line of FILE",
    "                         (or from the environment variable OSSM_PASSWORD)",
    "  --json                 print one JSON document of the cluster, then exit",
    "  --top                  full-screen live view of the clients and files",
    "  --no-reconnect         with --top: a lost connection ends the view",
    "  --metrics [ADDR:]PORT  serve Prometheus metrics on port PORT of address ADDR",
    "                         (127.0.0.1 when not given)",
    "  -v                     print the version banner on standard error and exit",
    "  -h, --help             print this help and exit",
    "  --version              print the version and exit",
    "",
    "--json, --top and --metrics exclude each other; --json and --top take one",
    "hostname and neither -c, -i nor -l.",
};

const char* g_password_file = nullptr;  // --password-file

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
      g_log_interval_given = 1;
      return 0;
    }
    case 'p':
      TakePassword(arg);
      return 0;
    case 'v':
      PrintVersion(stderr);
      exit(0);
    case 'h':
    case kLongHelp:
      PrintHelp(stdout);
      exit(0);
    case kLongVersion:
      fprintf(stdout, "%s\n", kVersionLine);
      exit(0);
    case kLongPasswordFile:
      g_password_file = arg;
      return 0;
    case kLongNoReconnect:
      MG.no_reconnect = 1;
      return 0;
    default:
      return -1;  // -d, unknown letters, missing arguments
  }
}

}  // namespace

int TakePasswordFromFileOrEnvironment(const char* file, char** password) {
  std::string secret;
  if (file) {
    std::string reason;
    if (secret_file_read(file, secret, reason) != 0) {
      fprintf(stderr, "%s: password file %s: %s\n", progname, file, reason.c_str());
      return -1;
    }
  } else {
    const char* env = getenv(kPasswordVariable);
    if (!env) return 0;
    secret = env;
  }
  *password = strdup(secret.c_str());
  if (!secret.empty()) memset(&secret[0], 0, secret.size());
  return 0;
}

void SetProgramName(char* argv0) { progname = osrt::getprogname(argv0); }

void PrintUsage(FILE* out) {
  fprintf(out, "Usage: %s [options] hostname[:port]\n", progname ? progname : "ossm");
  for (const char* line : kUsageLines) fprintf(out, "%s\n", line);
}

void PrintHelp(FILE* out) {
  fprintf(out, "Usage: %s [options] hostname[:port]\n", progname ? progname : "ossm");
  for (const char* line : kHelpLines) fprintf(out, "%s\n", line);
}

void usage() {
  PrintUsage(stderr);
  exit(1);
}

void PrintVersion(FILE* out) {
  fprintf(out, "OndraServer System Manager - console monitor for the streaming server\n");
  fprintf(out, "Version:  %s\n", kOssmVersion);
  fprintf(out, "Platform: %s\n", OSSM_PLATFORM);
  fprintf(out, "Revision: $Revision: 1.43 $ $Date: 1997/06/12 17:26:50 $\n");
}

int ProcessOptions(int& argc, char**& argv) {
  MG.reserved = 0;
  MG.log_interval = 0;
  g_log_interval_given = 0;
  int letter;
  while ((letter = getopt_long(argc, argv, kOptionString, kLongOptions, nullptr)) != -1) {
    if (ApplyOption(letter, optarg) != 0) usage();
  }
  argc -= optind;
  argv += optind;
  if (argc < 1) usage();
  if (!MG.password && TakePasswordFromFileOrEnvironment(g_password_file, &MG.password) != 0)
    exit(1);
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

const char* RefusedCombination(int json, int top, int operands) {
  if (MG.no_reconnect && !top) return "--no-reconnect goes only with --top";
  if (!json && !top) return nullptr;
  const char* mode = json ? "--json" : "--top";
  static std::string reason;
  if (MG.quick_check)
    reason = std::string(mode) + " cannot be used with -c";
  else if (MG.interactive)
    reason = std::string(mode) + " cannot be used with -i";
  else if (g_log_interval_given)
    reason = std::string(mode) + " cannot be used with -l";
  else if (operands > 1)
    reason = std::string(mode) + " watches one server: give one hostname";
  else
    return nullptr;
  return reason.c_str();
}
