// Loading shared objects and finding their symbols.
#ifndef RUNTIME_DYNLIB_H
#define RUNTIME_DYNLIB_H

#include <string>

struct DynLib;  // one loaded shared object

// Loads the shared object at path with every symbol bound at once, its symbols kept to
// itself. Returns the handle (the caller releases it with dynlib_close), or null with the
// loader's message in *error.
DynLib* dynlib_open(const char* path, std::string* error);

// Unloads lib; null is allowed.
void dynlib_close(DynLib* lib);

// The address of the symbol name, or null with "missing symbol <name>" and the loader's
// message in *error.
void* dynlib_symbol(DynLib* lib, const char* name, std::string* error);

#endif
