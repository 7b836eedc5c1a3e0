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

const OptionLetter* find_letter(char c) {
  for (const OptionLetter& l : kLetters)
    if (l.letter == c) return &l;
  return nullptr;
}

}  // namespace

void sbinfo_print_banner() { std::fprintf(stderr, "OndraAudio File Info, %s\n", kVersion); }

void sbinfo_print_usage(const char* program) {
  std::fprintf(stderr,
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
    if (arg[0] != '-' || arg[1] == '\0') break;
    if (std::strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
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
