// Loading plug-ins: a thin layer over the dynamic loader.
#ifndef PLUGHOST_PLUGIN_LOADER_H
#define PLUGHOST_PLUGIN_LOADER_H

#include <stddef.h>

#include <string>

struct PluginLibrary;  // one loaded shared object

// One symbol a host needs: its name and where to store its address.
struct PluginSymbol {
  const char* name;
  void** slot;
};

// Turns a plug-in argument into a path. An argument containing '/' is a path as it stands;
// a bare name ("lxevents" or "lxevents.so") is looked for in $PLUGHOST_PLUGIN_DIR, then in
// ../plugins beside this program (the build tree), then in the installed plug-in directory.
// Returns the first existing candidate, else the argument unchanged.
std::string plugin_resolve(const char* arg);

// Loads the shared object at path with every symbol bound at once. Returns null with the
// loader's message in *error. The caller releases the result with plugin_unload.
PluginLibrary* plugin_load(const char* path, std::string* error);

void plugin_unload(PluginLibrary* lib);

// Looks up every symbol of the table. Returns true when all are there; otherwise false, with
// the missing names, separated by ", ", in *missing (the found slots are filled anyway).
bool plugin_bind(PluginLibrary* lib, const PluginSymbol* table, size_t count, std::string* missing);

#endif
