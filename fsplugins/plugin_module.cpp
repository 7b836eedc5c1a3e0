/*
 * Opens a plug-in shared object by name, looks up its exports and calls its OrboCreateInstance.
 * LoadedPlugin then holds the created reference plus a file-system view, optionally runs the
 * handshake against a FakeHost, and releases both views in its destructor.
 */
#include "plugin_module.h"

#include "dynlib.h"

PluginModule::PluginModule(const std::string& name) {
  std::string path = std::string(OS_PLUGIN_DIR) + "/" + name + ".so";
  m_handle = dynlib_open(path.c_str(), &m_error);
}

PluginModule::~PluginModule() { dynlib_close(m_handle); }

void* PluginModule::symbol(const char* name) const {
  std::string error;
  // The lookup error is discarded; a module that failed to open gives null for every name.
  return m_handle ? dynlib_symbol(m_handle, name, &error) : nullptr;
}

int32_t PluginModule::Create(IUnknown** out) const {
  typedef int32_t (*CreateFn)(IUnknown**);
  CreateFn create = (CreateFn)symbol("OrboCreateInstance");
  if (!create) {
    *out = nullptr;
    return ORBO_E_FAIL;
  }
  return create(out);
}

LoadedPlugin::LoadedPlugin(const PluginModule& module, FakeHost& host, bool init) {
  IUnknown* unknown = nullptr;
  if (module.Create(&unknown) != ORBO_OK || !unknown) return;
  // OrboCreateInstance stores the IOrboPlugin view, so this cast recovers it.
  plugin = static_cast<IOrboPlugin*>(unknown);
  if (unknown->QueryInterface(orbo_id::kIOrboSimpleFileSystem, (void**)&fs) != ORBO_OK)
    fs = nullptr;
  // Without the handshake init_result keeps its default of -1.
  if (init) init_result = plugin->InitPlugin(host.context());
}

LoadedPlugin::~LoadedPlugin() {
  if (fs) fs->Release();
  if (plugin) plugin->Release();
}

std::string LoadedPlugin::Read(const char* path, int32_t* rc) {
  IOrboBuffer* out = nullptr;
  int32_t result = fs->Read(path, out);
  if (rc) *rc = result;
  if (!out) return std::string();
  // The length comes from GetSize, so the string holds exactly the buffer's bytes, even past an
  // embedded NUL.
  std::string page((const char*)out->GetBuffer(), out->GetSize());
  out->Release();
  return page;
}
