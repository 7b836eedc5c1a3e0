// The format plug-in modes of plughost and what they share.
#ifndef PLUGHOST_FORMAT_MODES_H
#define PLUGHOST_FORMAT_MODES_H

#include <string>

#include "format_host.h"
#include "plughost_exit.h"

constexpr const char* kEventMimeType = "application/x-zq-ondraevent";
constexpr const char* kImageMapMimeType = "application/x-zq-imagemap";

// Loads the plug-in named by plugin_arg, streams file through it into *out and reports
// every problem on standard error. Returns kExitOk, kExitFileFailed or kExitPluginFailed.
int load_and_stream(const char* plugin_arg, const char* file, StreamResult* out);

// plughost format [-x] PLUGIN FILE
int format_mode(int argc, char** argv);
// plughost svg [-p PLUGIN] [-o OUT] FILE
int svg_mode(int argc, char** argv);

#endif
