// The page host as the plug-in tests use it: the real host side, plus switches that withhold
// the class factory or the information control or make a call fail, and a record of the
// interfaces the plug-in asked for.
#ifndef FSPLUGINS_FAKE_HOST_H
#define FSPLUGINS_FAKE_HOST_H

#include <string>
#include <vector>

#include "page_host.h"

class FakeHost final : public PageHost {
 public:
  FakeHost();

  // What the host offers and answers; a test changes these before the call it checks.
  bool offer_factory = true;
  bool offer_info = true;
  bool factory_fails = false;
  bool version_fails = false;
  bool platform_fails = false;
  bool ip_fails = false;

  // Interface names asked of the context, in order.
  std::vector<std::string> queries;

  int32_t QueryInterface(const _GUID& iid, void** out) override;
  int32_t CreateInstance(const _GUID& iid, void** out) override;
  int32_t VersionString(IOrboBuffer*& text) override;
  int32_t PlatformString(IOrboBuffer*& text) override;
  int32_t GetServerIP(IOrboBuffer*& text) override;
};

#endif
