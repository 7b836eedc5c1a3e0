// Loading plug-ins through the runtime's shared-object loader.
#include "plugin_loader.h"

#include <stdlib.h>

#include "dynlib.h"
#include "env.h"

// The DynLib handle stays hidden behind the opaque type declared in the header.
struct PluginLibrary {
  DynLib* lib;
};

namespace {

// Directory of this program, from /proc/self/exe; empty when unknown.
std::string ProgramDir() {
  std::string p;
  if (!Env::Default()->ExecutablePath(&p) || p.empty()) return "";
  return p.substr(0, p.rfind('/'));
}

bool Exists(const std::string& path) { return Env::Default()->IsReadable(path.c_str()); }

}  // namespace

std::string plugin_resolve(const char* arg) {
  std::string name = arg;
  // A path is used as given, without ".so" appended.
  if (name.find('/') != std::string::npos) return name;
  // "lxevents" becomes "lxevents.so", while "lxevents.so" is left as it is.
  if (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0) name += ".so";
  // The slots are searched in order: the environment variable, the build tree, then the install
  // directory. Empty slots are skipped.
  std::string dirs[3];
  if (const char* env = getenv("PLUGHOST_PLUGIN_DIR")) dirs[0] = env;
  std::string self = ProgramDir();
  if (!self.empty()) {
    dirs[1] = self + "/../plugins";
    // This relies on PLUGHOST_INSTALL_PLUGINDIR being a string literal joined at compile time.
    dirs[2] = self + "/../" PLUGHOST_INSTALL_PLUGINDIR;
  }
  for (const std::string& d : dirs) {
    if (d.empty()) continue;
    std::string candidate = d;
    candidate += '/';
    candidate += name;
    if (Exists(candidate)) return candidate;
  }
  // The fallback is the original argument, not the name with ".so" added.
  return arg;
}

PluginLibrary* plugin_load(const char* path, std::string* error) {
  DynLib* lib = dynlib_open(path, error);
  // The wrapper is allocated here and deleted by plugin_unload.
  return lib != nullptr ? new PluginLibrary{lib} : nullptr;
}

void plugin_unload(PluginLibrary* lib) {
  if (lib == nullptr) return;
  dynlib_close(lib->lib);
  delete lib;
}

bool plugin_bind(PluginLibrary* lib, const PluginSymbol* table, size_t count,
                 std::string* missing) {
  missing->clear();
  std::string why;
  for (size_t i = 0; i < count; ++i) {
    *table[i].slot = dynlib_symbol(lib->lib, table[i].name, &why);
    if (*table[i].slot == nullptr) {
      if (!missing->empty()) *missing += ", ";
      *missing += table[i].name;
    }
  }
  return missing->empty();
}
