// plughost: loads plug-ins the way the streaming server does and shows what they return.
//
//   plughost MODE [options] ...      one row of the mode table below per mode
//   plughost help                    lists the modes
#include <stdio.h>
#include <string.h>

#include "format_modes.h"
// Page plug-in modes: add their header here.
#include "http_serve.h"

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

int help_mode(int, char**) {
  printf("usage: plughost MODE [options] ...\n\nmodes:\n");
  for (const Mode& m : kModes) printf("  plughost %s\n      %s\n", m.usage, m.help);
  printf(
      "\nA bare plug-in name is looked up in $PLUGHOST_PLUGIN_DIR, then beside the program.\n"
      "Exit status: 0 success, 1 the file failed, 2 usage, 3 the plug-in failed to load.\n");
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    help_mode(0, nullptr);
    return kExitUsage;
  }
  for (const Mode& m : kModes)
    if (strcmp(argv[1], m.name) == 0) return m.handler(argc - 1, argv + 1);
  fprintf(stderr, "plughost: unknown mode '%s' (try: plughost help)\n", argv[1]);
  return kExitUsage;
}
