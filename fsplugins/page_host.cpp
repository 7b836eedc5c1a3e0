/*
 * Implements the host side of the plug-in interfaces. HostBuffer and HostValues are
 * reference-counted objects that delete themselves on their last Release. Each one raises and
 * lowers the owning PageHost's m_live counter, so that counter gives the number still alive.
 * PageHost answers a context query with its class factory or its information control view. It
 * makes buffers and values through CreateInstance, and it serves version, platform, address, up
 * time and connection counters from its ServerInfo and Env. String answers are copied into new
 * buffers by Text, which refuses empty strings.
 */
#include "page_host.h"

#include <new>

#include "env.h"

// ---- HostBuffer ----

HostBuffer::HostBuffer(int* live) : m_live(live) {
  // m_live may be null. Otherwise it points at the host's count of live objects, so that count
  // shows the objects not yet released.
  if (m_live != nullptr) ++*m_live;
}

HostBuffer::~HostBuffer() {
  if (m_live != nullptr) --*m_live;
}

int32_t HostBuffer::QueryInterface(const _GUID& iid, void** out) {
  if (orbo_same_id(iid, orbo_id::kIUnknown) || orbo_same_id(iid, orbo_id::kIOrboBuffer)) {
    // A reference is added before the pointer is handed out, so the caller must release what it
    // receives.
    AddRef();
    *out = static_cast<IOrboBuffer*>(this);
    return ORBO_OK;
  }
  *out = nullptr;
  return ORBO_E_NOINTERFACE;
}

uint32_t HostBuffer::AddRef() { return (uint32_t)++m_refs; }

uint32_t HostBuffer::Release() {
  // The last Release deletes the object, so each one must come from new, as NewBuffer and
  // CreateInstance do.
  if (--m_refs > 0) return (uint32_t)m_refs;
  delete this;
  return 0;
}

int32_t HostBuffer::Get(unsigned char*& data, unsigned long& size) {
  data = GetBuffer();
  size = GetSize();
  return ORBO_OK;
}

int32_t HostBuffer::Set(const unsigned char* data, unsigned long size) {
  ++m_set_calls;
  // Null data is accepted only with size 0, which empties the buffer.
  if (!data && size) return ORBO_E_FAIL;
  m_bytes.assign((const char*)data, size);
  return ORBO_OK;
}

int32_t HostBuffer::SetSize(unsigned long size) {
  // Growth is filled with NUL bytes, and GetBuffer still sees a NUL after the last byte.
  m_bytes.resize(size, '\0');
  return ORBO_OK;
}

unsigned long HostBuffer::GetSize() { return m_bytes.size(); }

unsigned char* HostBuffer::GetBuffer() {
  return (unsigned char*)&m_bytes[0];  // a std::string keeps a NUL after its bytes
}

// ---- HostValues ----

HostValues::HostValues(int* live) : m_live(live) {
  if (m_live != nullptr) ++*m_live;
}

HostValues::~HostValues() {
  if (m_live != nullptr) --*m_live;
}

int32_t HostValues::QueryInterface(const _GUID& iid, void** out) {
  if (orbo_same_id(iid, orbo_id::kIUnknown) || orbo_same_id(iid, orbo_id::kIOrboValues)) {
    AddRef();
    *out = static_cast<IOrboValues*>(this);
    return ORBO_OK;
  }
  *out = nullptr;
  return ORBO_E_NOINTERFACE;
}

uint32_t HostValues::AddRef() { return (uint32_t)++m_refs; }

uint32_t HostValues::Release() {
  if (--m_refs > 0) return (uint32_t)m_refs;
  delete this;
  return 0;
}

int32_t HostValues::GetPropertyULONG32(const char* name, unsigned long& value) {
  // A null name is looked up as the empty string.
  auto found = m_values.find(name ? name : "");
  if (found == m_values.end()) return ORBO_E_FAIL;
  value = found->second;
  return ORBO_OK;
}

int32_t HostValues::SetPropertyULONG32(const char* name, unsigned long value) {
  if (!name) return ORBO_E_FAIL;
  m_values[name] = value;
  return ORBO_OK;
}

// ---- PageHost ----

PageHost::PageHost(const ServerInfo& info, Env* env)
    : m_info(info), m_env(env ? env : Env::Default()), m_start(m_env->WallSeconds()) {
  // An empty platform is filled from the environment, so PlatformString answers even when no
  // platform was given.
  if (m_info.platform.empty()) m_info.platform = m_env->PlatformName();
}

int32_t PageHost::QueryInterface(const _GUID& iid, void** out) {
  // IUnknown is answered with the class factory view, so both identifiers yield the same pointer.
  if (orbo_same_id(iid, orbo_id::kIUnknown) ||
      orbo_same_id(iid, orbo_id::kIOrboCommonClassFactory)) {
    *out = static_cast<IOrboCommonClassFactory*>(this);
    AddRef();
    return ORBO_OK;
  }
  if (orbo_same_id(iid, orbo_id::kIOrboSimpleInformationControl)) {
    *out = static_cast<IOrboSimpleInformationControl*>(this);
    AddRef();
    return ORBO_OK;
  }
  *out = nullptr;
  return ORBO_E_NOINTERFACE;
}

int32_t PageHost::CreateInstance(const _GUID& iid, void** out) {
  *out = nullptr;
  if (orbo_same_id(iid, orbo_id::kIOrboBuffer))
    *out = static_cast<IOrboBuffer*>(NewBuffer());
  else if (orbo_same_id(iid, orbo_id::kIOrboValues))
    *out = static_cast<IOrboValues*>(new (std::nothrow) HostValues(&m_live));
  else
    return ORBO_E_NOINTERFACE;
  // Nothrow new yields null instead of throwing, and that null becomes ORBO_E_OUTOFMEMORY.
  return *out ? ORBO_OK : ORBO_E_OUTOFMEMORY;
}

HostBuffer* PageHost::NewBuffer() { return new (std::nothrow) HostBuffer(&m_live); }

int32_t PageHost::Text(const std::string& text, IOrboBuffer*& out) {
  out = nullptr;
  // An empty string counts as a failure, so monweb leaves out the row. For example, an empty
  // address gives no Primary Server IP row.
  if (text.empty()) return ORBO_E_FAIL;
  HostBuffer* buffer = NewBuffer();
  if (!buffer) return ORBO_E_OUTOFMEMORY;
  buffer->Set((const unsigned char*)text.data(), text.size());
  out = buffer;
  return ORBO_OK;
}

int32_t PageHost::GetStartTime(unsigned long& start) {
  start = (unsigned long)m_start;
  return ORBO_OK;
}

int32_t PageHost::GetUpTime(unsigned long& seconds) {
  // A negative uptime means the live value: now minus the start time taken at construction.
  if (m_info.uptime >= 0) {
    seconds = (unsigned long)m_info.uptime;
  } else {
    std::time_t now = m_env->WallSeconds();
    // A clock set back before the start reads as 0 rather than wrapping around.
    seconds = now > m_start ? (unsigned long)(now - m_start) : 0;
  }
  return ORBO_OK;
}

int32_t PageHost::VersionString(IOrboBuffer*& text) { return Text(m_info.version, text); }

int32_t PageHost::PlatformString(IOrboBuffer*& text) { return Text(m_info.platform, text); }

int32_t PageHost::GetServerIP(IOrboBuffer*& text) { return Text(m_info.address, text); }

int32_t PageHost::GetConnInfo(unsigned long& clients, unsigned long& players,
                              unsigned long& clients_kbps, unsigned long& players_kbps) {
  clients = m_info.clients;
  players = m_info.players;
  clients_kbps = m_info.clients_kbps;
  players_kbps = m_info.players_kbps;
  return ORBO_OK;
}

int32_t PageHost::ShutdownServer() {
  ++m_shutdown_calls;
  // The optional hook runs, and either way the call returns ORBO_OK, which monweb reports as a
  // failed shutdown.
  if (on_shutdown) on_shutdown();
  return ORBO_OK;
}
