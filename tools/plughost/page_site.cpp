/*
 * Loads one page plug-in through plugin_loader and walks it through the start-up calls in a fixed
 * order: bind OrboCreateInstance and OrboShutdown, create the instance, query the file-system
 * interface, InitPlugin, GetPluginInfo for the title, GetFileSystemInfo for the short name, then
 * InitFileSystem. Every failure goes through fail, which records the message and closes the
 * half-built site. page_site_close can therefore rely on each field being either valid or null.
 * page_site_read wraps Read and always releases the returned buffer.
 */
#include "page_site.h"

#include <cstdio>
#include <cstring>

#include "plugin_loader.h"

namespace {

typedef int32_t (*CreateInstanceFn)(IUnknown**);

std::string hex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", (unsigned)code);
  return text;
}

int fail(PageSite& site, std::string* error, const std::string& why) {
  *error = site.file + ": " + why;
  page_site_close(site);
  return -1;
}

}  // namespace

int page_site_open(PageSite& site, const char* path, PageHost& host, std::string* error) {
  // Starting from an empty PageSite matters because fail closes whatever fields are set.
  site = PageSite();
  site.file = plugin_resolve(path);
  std::string why;
  site.module = plugin_load(site.file.c_str(), &why);
  if (!site.module) return fail(site, error, why);
  CreateInstanceFn create = nullptr;
  const PluginSymbol kSymbols[] = {
      {"OrboCreateInstance", (void**)&create},
      {"OrboShutdown", (void**)&site.shutdown},
  };
  if (!plugin_bind(site.module, kSymbols, sizeof kSymbols / sizeof kSymbols[0], &why)) {
    // plugin_bind fills the slots it finds even when others are missing. Clearing shutdown keeps
    // close from calling it on a module that failed to bind.
    site.shutdown = nullptr;
    return fail(site, error, "missing symbol: " + why);
  }

  IUnknown* unknown = nullptr;
  int32_t rc = create(&unknown);
  if (rc != ORBO_OK || !unknown)
    return fail(site, error, "OrboCreateInstance failed (" + hex(rc) + ")");
  // plugin is set before the query so that any later fail releases the instance.
  site.plugin = static_cast<IOrboPlugin*>(unknown);
  rc = unknown->QueryInterface(orbo_id::kIOrboSimpleFileSystem, (void**)&site.fs);
  if (rc != ORBO_OK || !site.fs) {
    // A pointer left by a failed query is dropped so that close does not release it.
    site.fs = nullptr;
    return fail(site, error, "not a file-system plug-in (" + hex(rc) + ")");
  }
  rc = site.plugin->InitPlugin(host.context());
  if (rc != ORBO_OK) return fail(site, error, "InitPlugin failed (" + hex(rc) + ")");

  int flag = 0;
  const char* description = nullptr;
  const char* copyright = nullptr;
  const char* url = nullptr;
  unsigned long version = 0;
  if (site.plugin->GetPluginInfo(flag, description, copyright, url, version) == ORBO_OK &&
      description)
    site.title = std::string(description).substr(0, std::strcspn(description, "$"));

  const char* short_name = nullptr;
  const char* other = nullptr;
  rc = site.fs->GetFileSystemInfo(short_name, other);
  // The short name becomes the first path segment, so it must be non-empty and contain no '/'.
  if (rc != ORBO_OK || !short_name || !*short_name || std::strchr(short_name, '/'))
    return fail(site, error, "no usable short name (" + hex(rc) + ")");
  site.short_name = short_name;

  IOrboValues* options = nullptr;
  if (host.CreateInstance(orbo_id::kIOrboValues, (void**)&options) != ORBO_OK)
    return fail(site, error, "cannot make the options");
  rc = site.fs->InitFileSystem(options);
  // The options are released right after InitFileSystem, whether it succeeded or not.
  options->Release();
  if (rc != ORBO_OK) return fail(site, error, "InitFileSystem failed (" + hex(rc) + ")");
  return 0;
}

int32_t page_site_read(PageSite& site, const std::string& path, std::string* page) {
  IOrboBuffer* out = nullptr;
  int32_t rc = site.fs->Read(path.c_str(), out);
  // A success without a buffer is reported as a failure.
  if (rc == ORBO_OK && !out) rc = ORBO_E_FAIL;
  if (out) {
    if (rc == ORBO_OK) {
      unsigned char* bytes = nullptr;
      unsigned long size = 0;
      out->Get(bytes, size);
      page->assign((const char*)bytes, size);
    }
    out->Release();
  }
  return rc;
}

void page_site_close(PageSite& site) {
  if (site.fs) site.fs->Release();
  if (site.plugin) site.plugin->Release();
  site.fs = nullptr;
  site.plugin = nullptr;
  // Both references are dropped first, and OrboShutdown runs before the unload because it lives in
  // the module.
  if (site.shutdown) site.shutdown();
  site.shutdown = nullptr;
  plugin_unload(site.module);
  site.module = nullptr;
}
