// What both page plug-ins share: one object with an IOrboPlugin view and an
// IOrboSimpleFileSystem view, one reference count for both, the handshake that takes the
// host's class factory and information control, and the hand-over of a finished page in a
// new host buffer. A plug-in class adds its strings and its Read.
#ifndef FSPLUGINS_PAGE_PLUGIN_H
#define FSPLUGINS_PAGE_PLUGIN_H

#include <new>

#include "orbo_interfaces.h"
#include "page_text.h"

// The fixed strings of one plug-in; they must outlive every object.
struct PagePluginStrings {
  const char* description;
  const char* copyright;
  const char* more_info_url;
  const char* short_name;
};

// The version every page plug-in reports.
constexpr unsigned long kPagePluginVersion = 0x50000048ul;

class CPagePlugin : public IOrboPlugin, public IOrboSimpleFileSystem {
 public:
  // IUnknown, the same for both views. IUnknown and IOrboPlugin give the IOrboPlugin view,
  // IOrboSimpleFileSystem the file-system view; anything else null and E_NOINTERFACE.
  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override;
  // Destroys the object when the count reaches 0 (and returns 0).
  uint32_t Release() override;

  // IOrboPlugin
  int32_t GetPluginInfo(int& flag, const char*& description, const char*& copyright,
                        const char*& more_info_url, unsigned long& version) override;
  // Asks `context` for the class factory, then the information control; E_FAIL at the
  // first that is refused (a null context counts as refusing both). After a failure the
  // plug-in holds neither and cannot serve; a second call gives back what the first took.
  int32_t InitPlugin(IUnknown* context) override;

  // IOrboSimpleFileSystem, except Read which each plug-in gives.
  int32_t GetFileSystemInfo(const char*& short_name, const char*& other) override;
  int32_t InitFileSystem(IOrboValues* options) override;        // ignores the options, 0
  int32_t Write(const char* path, IOrboBuffer* data) override;  // always E_NOTIMPL

 protected:
  explicit CPagePlugin(const PagePluginStrings& strings);
  virtual ~CPagePlugin();  // releases the host interfaces taken by InitPlugin

  // Hands `page` to the caller in a new host buffer stored in `out` (the caller releases
  // it): 0; E_FAIL when there is no class factory or it refuses a buffer, E_OUTOFMEMORY
  // when the page could not be built in full. On failure `out` is null.
  int32_t SendPage(const PageText& page, IOrboBuffer*& out);

  IOrboSimpleInformationControl* information() const { return m_pInfo; }

 private:
  // Gives back the host interfaces held, if any.
  void ReleaseHost();

  const PagePluginStrings& m_strings;
  int m_nRefs;
  IOrboCommonClassFactory* m_pFactory;
  IOrboSimpleInformationControl* m_pInfo;
};

// The body of a plug-in's OrboCreateInstance: a new T with one reference, its IOrboPlugin view
// (also its IUnknown) stored in *out, 0; null and E_OUTOFMEMORY when it cannot be made.
template <class T>
int32_t CreatePagePlugin(IUnknown** out) {
  T* plugin = new (std::nothrow) T;
  if (!plugin) {
    *out = nullptr;
    return ORBO_E_OUTOFMEMORY;
  }
  IOrboPlugin* view = plugin;
  view->AddRef();
  *out = view;
  return ORBO_OK;
}

#endif
