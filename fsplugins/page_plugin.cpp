/*
 * Implements the shared half of a page plug-in: one reference count behind two interface views, a
 * handshake that takes the host's class factory and information control, and SendPage, which puts
 * a finished PageText into a buffer obtained from that factory. InitPlugin must succeed before
 * SendPage can produce a buffer. ReleaseHost is the one place host references are dropped; both
 * InitPlugin and the destructor call it.
 */
#include "page_plugin.h"

#include "orbo_iids.h"

CPagePlugin::CPagePlugin(const PagePluginStrings& strings)
    : m_strings(strings), m_nRefs(0), m_pFactory(nullptr), m_pInfo(nullptr) {}

CPagePlugin::~CPagePlugin() { ReleaseHost(); }

// Nulling after the release lets the destructor and a repeated InitPlugin call this again without
// releasing a host interface twice.
void CPagePlugin::ReleaseHost() {
  if (m_pFactory) m_pFactory->Release();
  if (m_pInfo) m_pInfo->Release();
  m_pFactory = nullptr;
  m_pInfo = nullptr;
}

int32_t CPagePlugin::QueryInterface(const _GUID& iid, void** out) {
  // IUnknown answers with the IOrboPlugin view, so every IUnknown handed out is the same pointer,
  // the one CreatePagePlugin stores.
  if (orbo_same_id(iid, IID_IUnknown) || orbo_same_id(iid, IID_IOrboPlugin)) {
    AddRef();
    *out = static_cast<IOrboPlugin*>(this);
    return ORBO_OK;
  }
  if (orbo_same_id(iid, IID_IOrboSimpleFileSystem)) {
    AddRef();
    *out = static_cast<IOrboSimpleFileSystem*>(this);
    return ORBO_OK;
  }
  *out = nullptr;
  return ORBO_E_NOINTERFACE;
}

uint32_t CPagePlugin::AddRef() { return (uint32_t)++m_nRefs; }

uint32_t CPagePlugin::Release() {
  // The count starts at 0 and CreatePagePlugin's AddRef makes it 1, so with no other references
  // the first Release destroys the object through the virtual destructor.
  if (--m_nRefs > 0) return (uint32_t)m_nRefs;
  delete this;
  return 0;
}

int32_t CPagePlugin::GetPluginInfo(int& flag, const char*& description, const char*& copyright,
                                   const char*& more_info_url, unsigned long& version) {
  flag = 0;
  description = m_strings.description;
  copyright = m_strings.copyright;
  more_info_url = m_strings.more_info_url;
  version = kPagePluginVersion;
  return ORBO_OK;
}

int32_t CPagePlugin::InitPlugin(IUnknown* context) {
  // Drops what an earlier handshake took first, so calling InitPlugin twice leaves one set of
  // references, not two.
  ReleaseHost();
  if (!context) return ORBO_E_FAIL;
  // A refusing host may still have stored something: only a success counts as a reference.
  if (context->QueryInterface(IID_IOrboCommonClassFactory, (void**)&m_pFactory) != ORBO_OK) {
    m_pFactory = nullptr;
    return ORBO_E_FAIL;
  }
  if (context->QueryInterface(IID_IOrboSimpleInformationControl, (void**)&m_pInfo) != ORBO_OK) {
    m_pInfo = nullptr;
    ReleaseHost();  // without both the plug-in cannot serve
    return ORBO_E_FAIL;
  }
  return ORBO_OK;
}

int32_t CPagePlugin::GetFileSystemInfo(const char*& short_name, const char*& other) {
  short_name = m_strings.short_name;
  other = nullptr;
  return ORBO_OK;
}

int32_t CPagePlugin::InitFileSystem(IOrboValues*) { return ORBO_OK; }

int32_t CPagePlugin::Write(const char*, IOrboBuffer*) { return ORBO_E_NOTIMPL; }

int32_t CPagePlugin::SendPage(const PageText& page, IOrboBuffer*& out) {
  out = nullptr;
  // Checked before asking for a buffer, so a page that could not be built in full never reaches
  // the host and no buffer is made.
  if (page.failed()) return ORBO_E_OUTOFMEMORY;
  if (!m_pFactory || m_pFactory->CreateInstance(IID_IOrboBuffer, (void**)&out) != ORBO_OK || !out) {
    out = nullptr;
    return ORBO_E_FAIL;
  }
  out->Set((const unsigned char*)page.c_str(), (unsigned long)page.size());
  return ORBO_OK;
}
