/*
 * Provides the host side given to page plug-ins. ServerInfo is filled from key=value assignments
 * or a file of them. FsHost keeps a copy of it and answers the information control's questions
 * from it, while its class factory hands out reference-counted HostBuffer and HostValues objects.
 * Each text answer comes back as a new HostBuffer with a count of 1, owned by the caller. Uptime
 * comes from the record or from the time the FsHost was built. ShutdownServer only sets a flag,
 * which the owner reads through shutdown_requested.
 */
#include "fs_host.h"

#include <sys/utsname.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

namespace {

// ---- server information: key table ----

bool parse_number(const std::string& text, unsigned long max, unsigned long* out) {
  // Signs are refused up front because strtoull would accept "-1" and negate it into a huge value;
  // "+5" is refused as well.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  // errno catches values beyond unsigned long long, *end rejects trailing text such as "12x", and
  // max bounds the target field.
  if (errno != 0 || *end != '\0' || n > max) return false;
  *out = (unsigned long)n;
  return true;
}

bool set_text(std::string ServerInfo::*field, ServerInfo& info, const std::string& value) {
  info.*field = value;
  return true;
}

// Counters accept any value an unsigned long can hold.
bool set_counter(unsigned long ServerInfo::*field, ServerInfo& info, const std::string& value) {
  return parse_number(value, ULONG_MAX, &(info.*field));
}

// A row names the field its key writes: text for strings, counter for unsigned counts. The row
// with both null is uptime, which set_field handles itself.
struct InfoKey {
  const char* key;
  std::string ServerInfo::*text;
  unsigned long ServerInfo::*counter;
};

const InfoKey kInfoKeys[] = {
    {"version", &ServerInfo::version, nullptr},
    {"platform", &ServerInfo::platform, nullptr},
    {"address", &ServerInfo::address, nullptr},
    {"uptime", nullptr, nullptr},
    {"clients", nullptr, &ServerInfo::clients},
    {"players", nullptr, &ServerInfo::players},
    {"clients_kbps", nullptr, &ServerInfo::clients_kbps},
    {"players_kbps", nullptr, &ServerInfo::players_kbps},
};

bool set_field(const InfoKey& key, ServerInfo& info, const std::string& value) {
  if (key.text) return set_text(key.text, info, value);
  if (key.counter) return set_counter(key.counter, info, value);
  // uptime is a signed long, so it is bounded by LONG_MAX and the cast cannot turn negative. Since
  // signs are refused, the negative "since start" value cannot be set this way.
  unsigned long seconds = 0;  // uptime
  if (!parse_number(value, LONG_MAX, &seconds)) return false;
  info.uptime = (long)seconds;
  return true;
}

// Used when no platform is set; the text is "unknown" when uname fails.
std::string machine_platform() {
  struct utsname names;
  if (uname(&names) != 0) return "unknown";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

}  // namespace

// The key is the text before the first '='. The value is everything after it, which may hold
// further '=' signs or be empty.
int server_info_set(ServerInfo& info, const std::string& assignment, std::string* error) {
  size_t equals = assignment.find('=');
  std::string key = assignment.substr(0, equals);
  std::string value = equals == std::string::npos ? "" : assignment.substr(equals + 1);
  for (const InfoKey& entry : kInfoKeys) {
    if (key != entry.key) continue;
    // A known key without '=' is an error here, while an unknown key is reported as unknown even
    // without '='.
    if (equals == std::string::npos) {
      *error = "missing '=' in '" + assignment + "'";
      return -1;
    }
    // The change goes to a copy and is committed only once it parses, so a bad number leaves info
    // as it was.
    ServerInfo changed = info;
    if (!set_field(entry, changed, value)) {
      *error = "bad number for " + key + ": '" + value + "'";
      return -1;
    }
    info = changed;
    return 0;
  }
  *error = "unknown server setting '" + key + "'";
  return -1;
}

int server_info_load(ServerInfo& info, const char* path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = std::string(path) + ": cannot be read";
    return -1;
  }
  std::string line;
  // number counts every line read, blank and comment lines included, so messages match the file's
  // own line numbers.
  for (int number = 1; std::getline(in, line); ++number) {
    // Strips the '\r' that CRLF files leave; otherwise it would end up in text fields and make
    // number parsing fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string why;
    if (server_info_set(info, line, &why) != 0) {
      *error = std::string(path) + ":" + std::to_string(number) + ": " + why;
      return -1;
    }
  }
  return 0;
}

// ---- HostBuffer ----

HostBuffer::HostBuffer() : m_refs(1) {}
HostBuffer::~HostBuffer() {}

// Success hands out a new reference, which the caller must release.
int32_t HostBuffer::QueryInterface(const _GUID& iid, void** out) {
  if (orbo_same_id(iid, orbo_id::kIUnknown) || orbo_same_id(iid, orbo_id::kIOrboBuffer)) {
    AddRef();
    *out = static_cast<IOrboBuffer*>(this);
    return ORBO_OK;
  }
  *out = nullptr;
  return ORBO_E_NOINTERFACE;
}

uint32_t HostBuffer::AddRef() { return (uint32_t)++m_refs; }

// The last Release deletes the object. The destructor is private, so this is the only path that
// frees it.
uint32_t HostBuffer::Release() {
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
  // A null pointer is accepted only with a size of 0, which empties the buffer.
  if (!data && size) return ORBO_E_FAIL;
  // The bytes are copied, so the caller's memory may go away right after.
  m_bytes.assign((const char*)data, size);
  return ORBO_OK;
}

int32_t HostBuffer::SetSize(unsigned long size) {
  // Growing pads with zero bytes; shrinking keeps the first size bytes.
  m_bytes.resize(size, '\0');
  return ORBO_OK;
}

unsigned long HostBuffer::GetSize() { return m_bytes.size(); }

unsigned char* HostBuffer::GetBuffer() {
  return (unsigned char*)&m_bytes[0];  // a std::string keeps a NUL after its bytes
}

// ---- HostValues ----

HostValues::HostValues() : m_refs(1) {}
HostValues::~HostValues() {}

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
  // A null name is looked up as the empty string rather than dereferenced.
  auto found = m_values.find(name ? name : "");
  if (found == m_values.end()) return ORBO_E_FAIL;
  value = found->second;
  return ORBO_OK;
}

int32_t HostValues::SetPropertyULONG32(const char* name, unsigned long value) {
  if (!name) return ORBO_E_FAIL;
  // Setting a name again replaces its value.
  m_values[name] = value;
  return ORBO_OK;
}

// ---- FsHost ----

FsHost::FsHost(const ServerInfo& info)
    : m_info(info), m_start(std::time(nullptr)), m_shutdown(false) {
  // An empty platform is filled in once here, so PlatformString answers with the machine's names.
  if (m_info.platform.empty()) m_info.platform = machine_platform();
}

// No reference is added, since AddRef and Release on FsHost do nothing. IUnknown maps to the class
// factory base, the same pointer that context() returns.
int32_t FsHost::QueryInterface(const _GUID& iid, void** out) {
  if (orbo_same_id(iid, orbo_id::kIUnknown) ||
      orbo_same_id(iid, orbo_id::kIOrboCommonClassFactory)) {
    *out = static_cast<IOrboCommonClassFactory*>(this);
    return ORBO_OK;
  }
  if (orbo_same_id(iid, orbo_id::kIOrboSimpleInformationControl)) {
    *out = static_cast<IOrboSimpleInformationControl*>(this);
    return ORBO_OK;
  }
  *out = nullptr;
  return ORBO_E_NOINTERFACE;
}

// The new object starts with a count of 1, which passes to the caller. nothrow new turns an
// allocation failure into ORBO_E_OUTOFMEMORY instead of an exception.
int32_t FsHost::CreateInstance(const _GUID& iid, void** out) {
  *out = nullptr;
  if (orbo_same_id(iid, orbo_id::kIOrboBuffer))
    *out = static_cast<IOrboBuffer*>(new (std::nothrow) HostBuffer);
  else if (orbo_same_id(iid, orbo_id::kIOrboValues))
    *out = static_cast<IOrboValues*>(new (std::nothrow) HostValues);
  else
    return ORBO_E_NOINTERFACE;
  return *out ? ORBO_OK : ORBO_E_OUTOFMEMORY;
}

int32_t FsHost::Text(const std::string& text, IOrboBuffer*& out) {
  out = nullptr;
  // An empty text fails so the plug-in sees the value as missing, e.g. GetServerIP with no address
  // set.
  if (text.empty()) return ORBO_E_FAIL;
  HostBuffer* buffer = new (std::nothrow) HostBuffer;
  if (!buffer) return ORBO_E_OUTOFMEMORY;
  // Set can fail only for null data with a nonzero size, which a string's data never is.
  buffer->Set((const unsigned char*)text.data(), text.size());
  out = buffer;
  return ORBO_OK;
}

int32_t FsHost::GetStartTime(unsigned long& start) {
  // Reports the time_t taken at construction, as seconds.
  start = (unsigned long)m_start;
  return ORBO_OK;
}

int32_t FsHost::GetUpTime(unsigned long& seconds) {
  // An uptime of 0 or more is reported as set. Otherwise it is the seconds since construction,
  // held at 0 if the clock went back: built at 1000 and asked at 1065 gives 65.
  if (m_info.uptime >= 0) {
    seconds = (unsigned long)m_info.uptime;
  } else {
    std::time_t now = std::time(nullptr);
    seconds = now > m_start ? (unsigned long)(now - m_start) : 0;
  }
  return ORBO_OK;
}

int32_t FsHost::VersionString(IOrboBuffer*& text) { return Text(m_info.version, text); }

int32_t FsHost::PlatformString(IOrboBuffer*& text) { return Text(m_info.platform, text); }

int32_t FsHost::GetServerIP(IOrboBuffer*& text) { return Text(m_info.address, text); }

int32_t FsHost::GetConnInfo(unsigned long& clients, unsigned long& players,
                            unsigned long& clients_kbps, unsigned long& players_kbps) {
  clients = m_info.clients;
  players = m_info.players;
  clients_kbps = m_info.clients_kbps;
  players_kbps = m_info.players_kbps;
  return ORBO_OK;
}

int32_t FsHost::ShutdownServer() {
  std::printf("plughost: shutdown requested\n");
  // Flushed so the line appears before the owner reacts, even when output is piped.
  std::fflush(stdout);
  m_shutdown = true;
  return ORBO_OK;
}
