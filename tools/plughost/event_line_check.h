// Finds the line of an event file that the event plug-in refuses, so that a failed run can
// name it: the plug-in itself only reports that the file did not open.
#ifndef PLUGHOST_EVENT_LINE_CHECK_H
#define PLUGHOST_EVENT_LINE_CHECK_H

#include <string>

// Reads the event file at path line by line with the plug-in's own line parser, in the
// pieces the plug-in reads. Returns the number (from 1) of the first line the parser
// refuses and puts its text, without the line end, into *text; 0 when every line is
// accepted or the file cannot be read.
int find_bad_event_line(const char* path, std::string* text);

// True when plugin_arg names the event plug-in ("lxevents", "lxevents.so" or a path ending
// in one of them).
bool is_event_plugin(const char* plugin_arg);

#endif
