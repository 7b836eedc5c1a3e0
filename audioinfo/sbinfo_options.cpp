/*
 * Parses sbinfo's leading options: single-letter clusters are looked up in a small table whose
 * entries set fields of SbinfoOptions or end the run, while arguments starting with two dashes go
 * through a separate long-option check. Parsing stops at the first operand, after "--", or at the
 * first result other than kOptionsRun, which the caller then acts on.
 */
#include "sbinfo_options.h"

#include <cstdio>
#include <cstring>

namespace {

const char kVersion[] = "5.0-sbinfo-build-33";

struct OptionLetter {
  char letter;
  // Applies the letter; kOptionsRun to continue.
  SbinfoOptionResult (*apply)(SbinfoOptions* options);
};

// Letters are found by a linear scan; an entry returning anything but kOptionsRun ends parsing at
// once.
const OptionLetter kLetters[] = {
    {'r',
     [](SbinfoOptions* o) {
       o->recurse = 1;
       return kOptionsRun;
     }},
    {'v',
     [](SbinfoOptions*) {
       sbinfo_print_banner();
       return kOptionsExit;
     }},
};

// --help and --version, answered on standard output, and --json; any other long option is
// reported.
SbinfoOptionResult long_option(const char* arg, const char* program, SbinfoOptions* options) {
  if (std::strcmp(arg, "--json") == 0) {
    options->json = true;
    return kOptionsRun;
  }
  if (std::strcmp(arg, "--help") == 0) return kOptionsHelp;
  if (std::strcmp(arg, "--version") == 0) {
    sbinfo_print_banner(stdout);
    return kOptionsExit;
  }
  std::fprintf(stderr, "%s: unknown option %s\n", program, arg);
  return kOptionsUsage;
}

const OptionLetter* find_letter(char c) {
  for (const OptionLetter& l : kLetters)
    if (l.letter == c) return &l;
  return nullptr;
}

}  // namespace

void sbinfo_print_banner(FILE* out) { std::fprintf(out, "OndraAudio File Info, %s\n", kVersion); }

void sbinfo_print_usage(const char* program, FILE* out) {
  std::fprintf(out,
               "Usage: %s [parameters] file\n"
               " where parameters are:\n"
               "   -r\t\t     Recurse into bandwidth directories.\n"
               "   -v\t\t     Print version and exit.\n",
               program);
}

SbinfoOptionResult sbinfo_parse_options(int argc, char** argv, SbinfoOptions* options,
                                        int* first_operand) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" or an argument without a leading dash is the first operand, not an option.
    if (arg[0] != '-' || arg[1] == '\0') break;
    if (std::strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
    if (arg[1] == '-') {
      SbinfoOptionResult r = long_option(arg, argv[0], options);
      if (r != kOptionsRun) return r;
      continue;
    }
    // Letters of one cluster apply left to right: "-rv" sets recurse, then exits on v.
    for (const char* c = arg + 1; *c; ++c) {
      const OptionLetter* l = find_letter(*c);
      if (!l) {
        std::fprintf(stderr, "%s: unknown option -%c\n", argv[0], *c);
        return kOptionsUsage;
      }
      SbinfoOptionResult r = l->apply(options);
      if (r != kOptionsRun) return r;
    }
  }
  *first_operand = i;
  return kOptionsRun;
}
