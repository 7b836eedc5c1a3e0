// Command line of ossm: the global options record, the option parser, the usage text and
// the version banner. Everything here runs once, before the connection is made.
#ifndef OSSM_OPTIONS_H
#define OSSM_OPTIONS_H

#include <stdio.h>

#include "log.h"  // osrt::progname

// The one options record, filled by main and ProcessOptions, read-only afterwards.
struct MGlobals {
  char* password;    // heap copy of the -p value (or of the typed line); null when none
  int reserved;      // kept for layout; always 0
  int log_interval;  // seconds between log lines (-l); 0 when not given
  int dns_lookups;   // -k
  int interactive;   // -i
  int quick_check;   // -c
  int no_reconnect;  // --no-reconnect: a lost connection ends --top
};

extern MGlobals MG;

const char* const kDefaultHost = "localhost";
const int kDefaultPort = 7070;
const int kDefaultLogInterval = 300;
const int kPasswordLineSize = 100;  // at most 99 characters are kept
// The environment variable a password is taken from when neither -p nor --password-file
// gives one.
const char* const kPasswordVariable = "OSSM_PASSWORD";
// The version the banner and the exporter's build information name.
extern const char kOssmVersion[];

// Sets the program name, osrt::progname, from argv0 (the text after the last '/'); it points
// into argv0. The usage text and the error messages print it.
void SetProgramName(char* argv0);

// Prints the usage text on out: standard error for a usage error, standard output for --help.
void PrintUsage(FILE* out);

// Prints the help of --help and -h on out: the usage line, then every option, each line
// at most 80 columns wide.
void PrintHelp(FILE* out);

// Prints the usage text on standard error and ends the process with status 1.
[[noreturn]] void usage();

// Prints the four version lines of -v on out. The platform line names the system the
// program was built for. (--version prints one line, "ossm (OndraServer tools) 5.0", on
// standard output, as the other programs of the tools do.)
void PrintVersion(FILE* out);

// The password when -p gave none: read from `file` (--password-file; a file others may read
// is refused, one trailing line feed is dropped) or, with no file, from the environment
// variable kPasswordVariable. Sets *password to a heap copy (the caller frees it), or leaves
// it null when neither gives one. Returns 0, or -1 with the reason on standard error when the
// file cannot be used.
int TakePasswordFromFileOrEnvironment(const char* file, char** password);

// Parses the options into MG and advances argv/argc past them so that argv[0] is the first
// operand. Ends the process for -v, -h, --help and --version (status 0) and for every error
// (usage, status 1).
// The -p value is copied and then overwritten in argv so that it leaves the process table.
// Without -p the password comes from --password-file or OSSM_PASSWORD
// (TakePasswordFromFileOrEnvironment; a file that cannot be used ends the process, status 1).
// Returns 0.
int ProcessOptions(int& argc, char**& argv);

// After ProcessOptions: why the options cannot go together, or null when they can. The
// modes --json (json != 0) and --top (top != 0) take no -c, -i or -l and exactly one
// hostname (operands: the operands left after the options); --no-reconnect goes only
// with --top. The text is static, valid until the next call.
const char* RefusedCombination(int json, int top, int operands);

// Splits the first operand "host[:port]" at its last ':' (overwritten with a NUL); the port
// is read with base prefixes (0x.., 0..). No operand: localhost:7070. Returns 0.
int GetHostnameAndPort(int argc, char** argv, const char*& host, int& port);

#endif
