// Command-line options of sbinfo: [-r] [-v] path.
#ifndef AUDIOINFO_SBINFO_OPTIONS_H
#define AUDIOINFO_SBINFO_OPTIONS_H

#include <cstdio>

struct SbinfoOptions {
  int recurse = 0;    // -r: every file of a directory, not only the first
  bool json = false;  // --json: one JSON document
};

// What the caller does after reading the options.
enum SbinfoOptionResult {
  kOptionsRun,    // go on with the operand at *first_operand (argc when there is none)
  kOptionsExit,   // the program is done (-v, --version): exit status 0
  kOptionsHelp,   // --help: print the usage text on standard output, status 0
  kOptionsUsage,  // an unknown option, already reported: print the usage text, status 1
};

// Reads option clusters from argv[1] on: an argument "-" followed by at least one letter is a
// cluster; "--" ends the options and is skipped; any other argument ends them. Letters take
// effect in order, so -v ends the program as soon as it is reached. An unknown letter is
// reported on standard error as "<argv[0]>: unknown option -<letter>". The long option
// --version prints the banner on standard output, --help asks for the usage text there,
// --json sets json; any other "--word" is reported as "<argv[0]>: unknown option --word".
SbinfoOptionResult sbinfo_parse_options(int argc, char** argv, SbinfoOptions* options,
                                        int* first_operand);

// "OndraAudio File Info, <version>" on out (standard error for -v).
void sbinfo_print_banner(FILE* out = stderr);
// The usage text on out (standard error for a usage error), with program in place of the
// program name.
void sbinfo_print_usage(const char* program, FILE* out = stderr);

#endif
