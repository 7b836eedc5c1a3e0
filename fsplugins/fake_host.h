// A small stand-in for the server in the plug-in tests: a host context that offers a class
// factory and an information control, each of which a test can withhold or make fail, and
// host buffers that count themselves so a test can see every one released.
#ifndef FSPLUGINS_FAKE_HOST_H
#define FSPLUGINS_FAKE_HOST_H

#include <string>
#include <vector>

#include "orbo_interfaces.h"

class FakeHost;

// A host buffer: a copy of the bytes given to Set, NUL-terminated. Deleted by its last
// Release; the host's live-buffer count follows it.
class FakeBuffer final : public IOrboBuffer {
 public:
  explicit FakeBuffer(FakeHost& host);
  ~FakeBuffer();

  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t Get(unsigned char*& data, unsigned long& size) override;
  int32_t Set(const unsigned char* data, unsigned long size) override;
  int32_t SetSize(unsigned long size) override;
  unsigned long GetSize() override;
  unsigned char* GetBuffer() override;

  int set_calls = 0;
  std::string bytes;

 private:
  FakeHost& m_host;
  int m_refs = 1;
};

class FakeHost final : public IOrboCommonClassFactory, public IOrboSimpleInformationControl {
 public:
  // What the host offers and answers; a test changes these before the call it checks.
  bool offer_factory = true;
  bool offer_info = true;
  bool factory_fails = false;
  bool version_fails = false;
  bool platform_fails = false;
  bool ip_fails = false;
  std::string version = "5.0.0.72";
  std::string platform = "test-platform";
  std::string address = "127.0.0.1";
  unsigned long uptime = 42;
  unsigned long counters[4] = {0, 0, 0, 0};

  // What the plug-in did.
  std::vector<std::string> queries;  // interface names asked of the context, in order
  int shutdown_calls = 0;
  int live_buffers = 0;

  // The context handed to InitPlugin (any view of the host answers the same queries).
  IUnknown* context() { return static_cast<IOrboCommonClassFactory*>(this); }

  // The host lives on the test's stack: its counts never destroy it.
  int32_t QueryInterface(const _GUID& iid, void** out) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  int32_t CreateInstance(const _GUID& iid, void** out) override;

  int32_t GetStartTime(unsigned long& start) override;
  int32_t GetUpTime(unsigned long& seconds) override;
  int32_t VersionString(IOrboBuffer*& text) override;
  int32_t PlatformString(IOrboBuffer*& text) override;
  int32_t GetServerIP(IOrboBuffer*& text) override;
  int32_t GetConnInfo(unsigned long& a, unsigned long& b, unsigned long& c,
                      unsigned long& d) override;
  int32_t ShutdownServer() override;

 private:
  // A new buffer holding `text`, or null and E_FAIL when `fails`.
  int32_t Text(const std::string& text, bool fails, IOrboBuffer*& out);
};

#endif
