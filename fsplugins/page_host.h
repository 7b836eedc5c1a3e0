// The server's side of the page plug-ins: host buffers, an options collection, a class
// factory and an information control that answers from a ServerInfo record. One PageHost is
// the context handed to every plug-in's InitPlugin. Every object the host makes counts
// itself while it lives, so the owner can see that the plug-ins released them all.
//
// Not thread-safe: the caller lets one request at a time into the plug-ins and this host.
#ifndef FSPLUGINS_PAGE_HOST_H
#define FSPLUGINS_PAGE_HOST_H

#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "orbo_interfaces.h"

class Env;

// What the information control reports.
struct ServerInfo {
  std::string version = "5.0.0.72";
  std::string platform;       // empty: the machine's own (uname)
  std::string address;        // empty: GetServerIP fails, the page leaves the row out
  long uptime = -1;           // seconds; negative: seconds since the host started
  unsigned long clients = 0;  // the four connection counters, in GetConnInfo order
  unsigned long players = 0;
  unsigned long clients_kbps = 0;
  unsigned long players_kbps = 0;
};

// A host buffer: a copy of the bytes given to Set with a NUL kept after them. Made with a
// count of 1; its last Release deletes it. While it lives, *live (when given) is one higher.
class HostBuffer final : public IOrboBuffer {
 public:
  explicit HostBuffer(int* live = nullptr);
  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t Get(unsigned char*& data, unsigned long& size) override;
  int32_t Set(const unsigned char* data, unsigned long size) override;
  int32_t SetSize(unsigned long size) override;  // keeps the bytes that fit, pads with 0
  unsigned long GetSize() override;
  unsigned char* GetBuffer() override;

  // How many times Set was called, and the bytes held.
  int set_calls() const { return m_set_calls; }
  const std::string& bytes() const { return m_bytes; }

 private:
  ~HostBuffer();
  int* m_live;
  int m_refs = 1;
  int m_set_calls = 0;
  std::string m_bytes;
};

// Named numbers handed to InitFileSystem. Same counting as HostBuffer.
class HostValues final : public IOrboValues {
 public:
  explicit HostValues(int* live = nullptr);
  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // E_FAIL for a name never set.
  int32_t GetPropertyULONG32(const char* name, unsigned long& value) override;
  int32_t SetPropertyULONG32(const char* name, unsigned long value) override;

 private:
  ~HostValues();
  int* m_live;
  int m_refs = 1;
  std::map<std::string, unsigned long> m_values;
};

class PageHost : public IOrboCommonClassFactory, public IOrboSimpleInformationControl {
 public:
  // `info` is copied. The host lives as long as its owner keeps it; the counting
  // operations never delete it.
  // The start time, the uptime and the platform come from env (not owned; it must outlive
  // the host; null for the system's).
  explicit PageHost(const ServerInfo& info = ServerInfo(), Env* env = nullptr);
  virtual ~PageHost() = default;
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // What the information control answers; the owner may change it between requests.
  ServerInfo& info() { return m_info; }
  // Called by every ShutdownServer (after it is counted); empty: nothing more happens.
  std::function<void()> on_shutdown;
  int shutdown_calls() const { return m_shutdown_calls; }
  // Buffers and value collections made by this host and not yet released.
  int live_objects() const { return m_live; }

  // The context for InitPlugin: it answers for the class factory and the information
  // control.
  IUnknown* context() { return static_cast<IOrboCommonClassFactory*>(this); }

  // The host lives as long as its owner decides; the count only records the references
  // that plug-ins hold on it (QueryInterface and AddRef take one, Release gives it back),
  // so that a plug-in that forgets one shows.
  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override { return (uint32_t)++m_refs; }
  uint32_t Release() override { return (uint32_t)--m_refs; }
  int references() const { return m_refs; }

  // Makes a HostBuffer (IID_IOrboBuffer) or a HostValues (IID_IOrboValues).
  int32_t CreateInstance(const _GUID& iid, void** out) override;
  // A new buffer counted by this host, count 1, or null when memory runs out.
  HostBuffer* NewBuffer();

  int32_t GetStartTime(unsigned long& start) override;
  int32_t GetUpTime(unsigned long& seconds) override;
  int32_t VersionString(IOrboBuffer*& text) override;
  int32_t PlatformString(IOrboBuffer*& text) override;
  int32_t GetServerIP(IOrboBuffer*& text) override;
  int32_t GetConnInfo(unsigned long& clients, unsigned long& players, unsigned long& clients_kbps,
                      unsigned long& players_kbps) override;
  // Counts the request, calls on_shutdown and returns 0.
  int32_t ShutdownServer() override;

 protected:
  // A new buffer holding `text`; E_FAIL and null when `text` is empty.
  int32_t Text(const std::string& text, IOrboBuffer*& out);

 private:
  ServerInfo m_info;
  Env* m_env;
  std::time_t m_start;
  int m_shutdown_calls = 0;
  int m_live = 0;
  int m_refs = 0;
};

#endif
