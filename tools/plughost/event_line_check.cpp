/*
 * Replays an event file through the plug-in's own line parser, in the same fixed-size pieces, and
 * reports the first refused line with its number and text. is_event_plugin decides from the
 * plug-in argument whether this check applies.
 */
#include "event_line_check.h"

#include <stdio.h>
#include <string.h>

#include "event_compiler.h"

int find_bad_event_line(const char* path, std::string* text) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return 0;
  char piece[kMaxEventLineChars + 1];
  EventLineRecord record;
  int number = 1;  // the line the next piece starts in
  int bad = 0;
  while (bad == 0 && fgets(piece, sizeof piece, file) != nullptr) {
    EventLineResult result = ParseEventLine(piece, &record);
    if (result == kLineStop) break;  // the plug-in stops reading here, without an error
    size_t length = strlen(piece);
    bool line_ends = length > 0 && piece[length - 1] == '\n';
    if (result == kLineError) {
      bad = number;
      *text = std::string(piece, line_ends ? length - 1 : length);
    }
    // A piece cut short by the buffer has no newline, so number stays put and the next piece
    // counts as the same line.
    if (line_ends) ++number;
  }
  fclose(file);
  return bad;
}

bool is_event_plugin(const char* plugin_arg) {
  const char* slash = strrchr(plugin_arg, '/');
  const char* name = slash ? slash + 1 : plugin_arg;
  return strcmp(name, "lxevents") == 0 || strcmp(name, "lxevents.so") == 0;
}
