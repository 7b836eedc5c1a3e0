// Test side: a page plug-in loaded with dlopen the way the server loads it, and one plug-in
// object made through its OrboCreateInstance, initialised against a FakeHost.
#ifndef FSPLUGINS_PLUGIN_MODULE_H
#define FSPLUGINS_PLUGIN_MODULE_H

#include <string>

#include "fake_host.h"
#include "orbo_interfaces.h"

struct DynLib;

class PluginModule {
 public:
  // Loads build/plugins/<name>.so; ok() tells whether that worked, error() why not.
  explicit PluginModule(const std::string& name);
  ~PluginModule();

  bool ok() const { return m_handle != nullptr; }
  const std::string& error() const { return m_error; }
  // The exported symbol, or null.
  void* symbol(const char* name) const;
  // Calls OrboCreateInstance; its result and the object it stored.
  int32_t Create(IUnknown** out) const;

 private:
  DynLib* m_handle;
  std::string m_error;

  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
};

// One plug-in object with both views, initialised against `host` unless told not to. The
// destructor drops the references it holds, which destroys the object.
class LoadedPlugin {
 public:
  LoadedPlugin(const PluginModule& module, FakeHost& host, bool init = true);
  ~LoadedPlugin();

  IOrboPlugin* plugin = nullptr;
  IOrboSimpleFileSystem* fs = nullptr;
  int32_t init_result = -1;

  // Reads `path`; the page's bytes, with the result in *rc when given. An empty string
  // when no buffer came back. Releases the buffer.
  std::string Read(const char* path, int32_t* rc = nullptr);
};

#endif
