// plughost: loads plug-ins the way the streaming server does and shows what they return.
//
//   plughost MODE [options] ...      one row of the mode table below per mode
//   plughost help                    lists the modes (also --help)
//   plughost --version               prints the version
#include <stdio.h>
#include <string.h>

#include <string>

#include "format_modes.h"
// Page plug-in modes: add their header here.
#include "http_serve.h"
#include "plughost_exit.h"
#include "std_output.h"

namespace {

int help_mode(int argc, char** argv);

struct Mode {
  const char* name;
  const char* usage;
  const char* help;
  int (*handler)(int argc, char** argv);  // argv[0] is the mode name
};

// The modes, one row each.
const Mode kModes[] = {
    {"format", "format [-x] PLUGIN FILE",
     "stream FILE through a format plug-in (lxevents, lximap or a path); print the media "
     "properties and every decoded packet, with -x a hex dump of each",
     format_mode},
    {"svg", "svg [-p PLUGIN] [-o OUT.svg] FILE",
     "draw every map block of an image-map FILE as an SVG picture (plug-in lximap unless -p)",
     svg_mode},
    // Page plug-in modes: add their rows here.
    {"serve", "serve [--port N] [--images DIR] [--info FILE] [--set KEY=VALUE]... PLUGIN...",
     "load page plug-ins (monweb, demoweb or paths) and serve their pages over HTTP on "
     "127.0.0.1, each under /SHORTNAME/, the images of DIR under /Admin/; a shutdown "
     "requested through a page is reported and ends plughost",
     serve_main},
    {"help", "help", "list the modes", help_mode},
};

const char kVersion[] = "plughost (OndraServer tools) 5.0";
const size_t kHelpWidth = 79;  // the help fits an 80-column terminal

// Writes text word by word: the first line starts with first_indent, the others with indent,
// none longer than kHelpWidth.
void PrintWrapped(FILE* out, const char* first_indent, const char* indent, const char* text) {
  std::string line = first_indent;
  size_t line_start = line.size();
  for (const char* p = text; *p;) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (end == p) break;
    std::string word(p, end);
    if (line.size() > line_start && line.size() + 1 + word.size() > kHelpWidth) {
      fprintf(out, "%s\n", line.c_str());
      line = indent;
      line_start = line.size();
    }
    if (line.size() > line_start) line += ' ';
    line += word;
    p = end;
  }
  fprintf(out, "%s\n", line.c_str());
}

void PrintHelp(FILE* out) {
  fprintf(out,
          "usage: plughost MODE [options] ...\n       plughost --help | --version\n\nmodes:\n");
  for (const Mode& m : kModes) {
    PrintWrapped(out, "  plughost ", "           ", m.usage);  // continued under the mode
    PrintWrapped(out, "      ", "      ", m.help);
  }
  fprintf(out, "\n");
  PrintWrapped(out, "", "",
               "A bare plug-in name is looked up in $PLUGHOST_PLUGIN_DIR, then beside the "
               "program.");
  PrintWrapped(out, "", "",
               "Exit status: 0 success, 1 the file failed or wrong usage, 3 the plug-in "
               "failed to load.");
}

int help_mode(int, char**) {
  PrintHelp(stdout);
  return OUT_FlushStdout("plughost") == 0 ? kExitOk : kExitWriteFailed;
}

// A usage error at the top level: the reason, then the help, on standard error.
int usage_error(const char* what, const char* arg) {
  fprintf(stderr, "plughost: unknown %s '%s'\n", what, arg);
  PrintHelp(stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  // A reader that has gone away makes writes fail with EPIPE, reported like a full disk.
  OUT_IgnoreBrokenPipe();
  if (argc < 2) {
    fprintf(stderr, "plughost: no mode given\n");
    PrintHelp(stderr);
    return kExitUsage;
  }
  if (strcmp(argv[1], "--help") == 0) return help_mode(argc - 1, argv + 1);
  if (strcmp(argv[1], "--version") == 0) {
    printf("%s\n", kVersion);
    return OUT_FlushStdout("plughost") == 0 ? kExitOk : kExitWriteFailed;
  }
  if (argv[1][0] == '-') return usage_error("option", argv[1]);
  for (const Mode& m : kModes)
    if (strcmp(argv[1], m.name) == 0) return m.handler(argc - 1, argv + 1);
  return usage_error("mode", argv[1]);
}
