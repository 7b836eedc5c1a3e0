// One page plug-in loaded the way the server loads it: dlopen, OrboCreateInstance, the
// IOrboSimpleFileSystem view, InitPlugin with the host's context, GetFileSystemInfo and
// InitFileSystem. The site then answers Read requests under its short name.
#ifndef PLUGHOST_PAGE_SITE_H
#define PLUGHOST_PAGE_SITE_H

#include <string>

#include "page_host.h"

struct PluginLibrary;

struct PageSite {
  std::string file;        // the shared object's path
  std::string short_name;  // the first path segment it is served under
  std::string title;       // the description up to its '$'
  PluginLibrary* module = nullptr;
  int32_t (*shutdown)() = nullptr;  // the module's OrboShutdown
  IOrboPlugin* plugin = nullptr;
  IOrboSimpleFileSystem* fs = nullptr;
};

// Loads the plug-in at `path` (a path, or a bare name looked up like every plug-in argument of
// plughost) into `site` against `host`. Returns 0; or -1 with a message in *error that names
// the file and the step that failed (missing symbols, refused interface, failed handshake),
// and `site` closed.
int page_site_open(PageSite& site, const char* path, PageHost& host, std::string* error);

// Reads `path` from the plug-in. Returns the plug-in's result; on 0 the page's bytes are in
// *page. The host buffer is released.
int32_t page_site_read(PageSite& site, const std::string& path, std::string* page);

// Drops the references, calls OrboShutdown and unloads the module. Safe on a closed site.
void page_site_close(PageSite& site);

#endif
