// The handle a format plug-in gives its host for one open file.
#ifndef FORMATPLUGINS_TEXT_FILE_INFO_H
#define FORMATPLUGINS_TEXT_FILE_INFO_H

#include <stdio.h>

#include "format_plugin.h"

struct TextFileInfo {
  FILE* file;              // the stream packets are read from, or null
  MediaProperties* props;  // owned by the handle, freed at close
};

#endif
