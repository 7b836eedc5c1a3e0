// The server's side of the page plug-ins: host buffers, a class factory, an information
// control that answers from a ServerInfo record, and an options collection. One FsHost is the
// context handed to every plug-in's InitPlugin.
//
// Not thread-safe: the caller lets one request at a time into the plug-ins and this host.
#ifndef PLUGHOST_FS_HOST_H
#define PLUGHOST_FS_HOST_H

#include <ctime>
#include <map>
#include <string>

#include "orbo_interfaces.h"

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

// Sets one field from "key=value" (keys: version, platform, address, uptime, clients,
// players, clients_kbps, players_kbps). Returns 0, or -1 with a message in *error for an
// unknown key or a number that does not parse; `info` is then unchanged.
int server_info_set(ServerInfo& info, const std::string& assignment, std::string* error);

// Reads "key=value" lines from `path` into `info`; blank lines and lines starting with '#'
// are skipped. Returns 0, or -1 with a message in *error (naming the file and line) when the
// file cannot be read or a line is refused; lines before the bad one are applied.
int server_info_load(ServerInfo& info, const char* path, std::string* error);

// A host buffer: a copy of the bytes given to Set with a NUL kept after them. Made with a
// count of 1; its last Release deletes it.
class HostBuffer final : public IOrboBuffer {
 public:
  HostBuffer();
  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t Get(unsigned char*& data, unsigned long& size) override;
  int32_t Set(const unsigned char* data, unsigned long size) override;
  int32_t SetSize(unsigned long size) override;  // keeps the bytes that fit, pads with 0
  unsigned long GetSize() override;
  unsigned char* GetBuffer() override;

 private:
  ~HostBuffer();
  int m_refs;
  std::string m_bytes;
};

// Named numbers handed to InitFileSystem. Same counting as HostBuffer.
class HostValues final : public IOrboValues {
 public:
  HostValues();
  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // E_FAIL for a name never set.
  int32_t GetPropertyULONG32(const char* name, unsigned long& value) override;
  int32_t SetPropertyULONG32(const char* name, unsigned long value) override;

 private:
  ~HostValues();
  int m_refs;
  std::map<std::string, unsigned long> m_values;
};

class FsHost final : public IOrboCommonClassFactory, public IOrboSimpleInformationControl {
 public:
  // `info` is copied. The host lives as long as its owner keeps it; the counting
  // operations never delete it.
  explicit FsHost(const ServerInfo& info);

  // True once ShutdownServer has been called.
  bool shutdown_requested() const { return m_shutdown; }

  // The context for InitPlugin: it answers for the class factory and the information
  // control.
  IUnknown* context() { return static_cast<IOrboCommonClassFactory*>(this); }

  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  // Makes a HostBuffer (IID_IOrboBuffer) or a HostValues (IID_IOrboValues).
  int32_t CreateInstance(const _GUID& iid, void** out) override;

  int32_t GetStartTime(unsigned long& start) override;
  int32_t GetUpTime(unsigned long& seconds) override;
  int32_t VersionString(IOrboBuffer*& text) override;
  int32_t PlatformString(IOrboBuffer*& text) override;
  int32_t GetServerIP(IOrboBuffer*& text) override;
  int32_t GetConnInfo(unsigned long& clients, unsigned long& players, unsigned long& clients_kbps,
                      unsigned long& players_kbps) override;
  // Prints "plughost: shutdown requested" on standard output, notes the request and
  // returns 0. The server this host stands for goes down: its owner stops serving.
  int32_t ShutdownServer() override;

 private:
  // A new buffer holding `text`; E_FAIL and null when `text` is empty.
  static int32_t Text(const std::string& text, IOrboBuffer*& out);

  ServerInfo m_info;
  std::time_t m_start;
  bool m_shutdown;
};

#endif
