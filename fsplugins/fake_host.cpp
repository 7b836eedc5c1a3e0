#include "fake_host.h"

FakeBuffer::FakeBuffer(FakeHost& host) : m_host(host) { ++m_host.live_buffers; }

FakeBuffer::~FakeBuffer() { --m_host.live_buffers; }

int32_t FakeBuffer::QueryInterface(const _GUID& iid, void** out) {
  if (orbo_same_id(iid, orbo_id::kIUnknown) || orbo_same_id(iid, orbo_id::kIOrboBuffer)) {
    AddRef();
    *out = static_cast<IOrboBuffer*>(this);
    return ORBO_OK;
  }
  *out = nullptr;
  return ORBO_E_NOINTERFACE;
}

uint32_t FakeBuffer::AddRef() { return (uint32_t)++m_refs; }

uint32_t FakeBuffer::Release() {
  if (--m_refs > 0) return (uint32_t)m_refs;
  delete this;
  return 0;
}

int32_t FakeBuffer::Get(unsigned char*& data, unsigned long& size) {
  data = GetBuffer();
  size = GetSize();
  return ORBO_OK;
}

int32_t FakeBuffer::Set(const unsigned char* data, unsigned long size) {
  ++set_calls;
  bytes.assign((const char*)data, size);
  return ORBO_OK;
}

int32_t FakeBuffer::SetSize(unsigned long size) {
  bytes.resize(size);
  return ORBO_OK;
}

unsigned long FakeBuffer::GetSize() { return bytes.size(); }

unsigned char* FakeBuffer::GetBuffer() {
  return (unsigned char*)bytes.data();  // std::string keeps a NUL after its bytes
}

int32_t FakeHost::QueryInterface(const _GUID& iid, void** out) {
  *out = nullptr;
  if (orbo_same_id(iid, orbo_id::kIOrboCommonClassFactory)) {
    queries.push_back("factory");
    if (offer_factory) *out = static_cast<IOrboCommonClassFactory*>(this);
  } else if (orbo_same_id(iid, orbo_id::kIOrboSimpleInformationControl)) {
    queries.push_back("info");
    if (offer_info) *out = static_cast<IOrboSimpleInformationControl*>(this);
  } else if (orbo_same_id(iid, orbo_id::kIUnknown)) {
    queries.push_back("unknown");
    *out = context();
  } else {
    queries.push_back("other");
  }
  return *out ? ORBO_OK : ORBO_E_NOINTERFACE;
}

int32_t FakeHost::CreateInstance(const _GUID& iid, void** out) {
  if (factory_fails || !orbo_same_id(iid, orbo_id::kIOrboBuffer)) {
    *out = nullptr;
    return ORBO_E_FAIL;
  }
  *out = static_cast<IOrboBuffer*>(new FakeBuffer(*this));
  return ORBO_OK;
}

int32_t FakeHost::Text(const std::string& text, bool fails, IOrboBuffer*& out) {
  out = nullptr;
  if (fails) return ORBO_E_FAIL;
  FakeBuffer* buffer = new FakeBuffer(*this);
  buffer->bytes = text;
  out = buffer;
  return ORBO_OK;
}

int32_t FakeHost::GetStartTime(unsigned long& start) {
  start = 0;
  return ORBO_OK;
}

int32_t FakeHost::GetUpTime(unsigned long& seconds) {
  seconds = uptime;
  return ORBO_OK;
}

int32_t FakeHost::VersionString(IOrboBuffer*& text) { return Text(version, version_fails, text); }

int32_t FakeHost::PlatformString(IOrboBuffer*& text) {
  return Text(platform, platform_fails, text);
}

int32_t FakeHost::GetServerIP(IOrboBuffer*& text) { return Text(address, ip_fails, text); }

int32_t FakeHost::GetConnInfo(unsigned long& a, unsigned long& b, unsigned long& c,
                              unsigned long& d) {
  a = counters[0];
  b = counters[1];
  c = counters[2];
  d = counters[3];
  return ORBO_OK;
}

int32_t FakeHost::ShutdownServer() {
  ++shutdown_calls;
  return ORBO_OK;
}
