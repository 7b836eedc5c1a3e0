// Loading shared objects (see dynlib.h).
#include "dynlib.h"

#include <dlfcn.h>

struct DynLib {
  void* handle;
};

DynLib* dynlib_open(const char* path, std::string* error) {
  // RTLD_NOW binds every undefined symbol while loading, so a library with a missing dependency
  // fails here rather than at its first call. RTLD_LOCAL keeps its symbols from satisfying
  // libraries loaded later.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "cannot load";
    return nullptr;
  }
  return new DynLib{handle};
}

void dynlib_close(DynLib* lib) {
  if (lib == nullptr) return;
  dlclose(lib->handle);
  delete lib;
}

void* dynlib_symbol(DynLib* lib, const char* name, std::string* error) {
  // dlsym's null alone is not a full answer, so the stale message is cleared first and the one
  // read after a failed lookup is added only when dlerror gives one.
  dlerror();  // clears an earlier message
  void* address = dlsym(lib->handle, name);
  if (address != nullptr) return address;
  const char* why = dlerror();
  *error = "missing symbol ";
  *error += name;
  if (why != nullptr) {
    *error += " (";
    *error += why;
    *error += ")";
  }
  return nullptr;
}
