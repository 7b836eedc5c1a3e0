// Loading plug-ins with dlopen.
#include "plugin_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

struct PluginLibrary {
  void* handle;
};

namespace {

// Directory of this program, from /proc/self/exe; empty when unknown.
std::string ProgramDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

}  // namespace

std::string plugin_resolve(const char* arg) {
  std::string name = arg;
  if (name.find('/') != std::string::npos) return name;
  if (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0) name += ".so";
  std::string dirs[3];
  if (const char* env = getenv("PLUGHOST_PLUGIN_DIR")) dirs[0] = env;
  std::string self = ProgramDir();
  if (!self.empty()) {
    dirs[1] = self + "/../plugins";
    dirs[2] = self + "/../" PLUGHOST_INSTALL_PLUGINDIR;
  }
  for (const std::string& d : dirs)
    if (!d.empty() && Exists(d + "/" + name)) return d + "/" + name;
  return arg;
}

PluginLibrary* plugin_load(const char* path, std::string* error) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "cannot load";
    return nullptr;
  }
  return new PluginLibrary{h};
}

void plugin_unload(PluginLibrary* lib) {
  if (lib == nullptr) return;
  dlclose(lib->handle);
  delete lib;
}

bool plugin_bind(PluginLibrary* lib, const PluginSymbol* table, size_t count,
                 std::string* missing) {
  missing->clear();
  for (size_t i = 0; i < count; ++i) {
    *table[i].slot = dlsym(lib->handle, table[i].name);
    if (*table[i].slot == nullptr) {
      if (!missing->empty()) *missing += ", ";
      *missing += table[i].name;
    }
  }
  return missing->empty();
}
