// Command-line options of sbinfo: [-r] [-v] path.
#ifndef AUDIOINFO_SBINFO_OPTIONS_H
#define AUDIOINFO_SBINFO_OPTIONS_H

struct SbinfoOptions {
  int recurse = 0;  // -r: every file of a directory, not only the first
};

// What the caller does after reading the options.
enum SbinfoOptionResult {
  kOptionsRun,    // go on with the operand at *first_operand (argc when there is none)
  kOptionsExit,   // the program is done (-v): exit status 0
  kOptionsUsage,  // an unknown letter, already reported: print the usage text, status 1
};

// Reads option clusters from argv[1] on: an argument "-" followed by at least one letter is a
// cluster; "--" ends the options and is skipped; any other argument ends them. Letters take
// effect in order, so -v ends the program as soon as it is reached. An unknown letter is
// reported on standard error as "<argv[0]>: unknown option -<letter>".
SbinfoOptionResult sbinfo_parse_options(int argc, char** argv, SbinfoOptions* options,
                                        int* first_operand);

// "OndraAudio File Info, <version>" on standard error.
void sbinfo_print_banner();
// The usage text on standard error, with program in place of the program name.
void sbinfo_print_usage(const char* program);

#endif
