/*
 * A test host built on PageHost. It reports fixed server details and records each interface query
 * by kind. Public flags let a test withhold the factory or info interface, make object creation
 * fail, or make the version, platform or IP string fail. Calls that are not refused pass on to
 * PageHost.
 */
#include "fake_host.h"

namespace {

// What the tests' host reports unless a test changes it.
ServerInfo TestInfo() {
  ServerInfo info;
  info.platform = "test-platform";
  info.address = "127.0.0.1";
  info.uptime = 42;
  return info;
}

// Clears the out-parameter so the caller sees no buffer alongside the failure.
int32_t Refuse(IOrboBuffer*& text) {
  text = nullptr;
  return ORBO_E_FAIL;
}

}  // namespace

FakeHost::FakeHost() : PageHost(TestInfo()) {}

// Every query is recorded, including refused ones. An unrecognized id is logged as "other" and
// still passed to PageHost.
int32_t FakeHost::QueryInterface(const _GUID& iid, void** out) {
  *out = nullptr;
  if (orbo_same_id(iid, orbo_id::kIOrboCommonClassFactory)) {
    queries.push_back("factory");
    if (!offer_factory) return ORBO_E_NOINTERFACE;
  } else if (orbo_same_id(iid, orbo_id::kIOrboSimpleInformationControl)) {
    queries.push_back("info");
    if (!offer_info) return ORBO_E_NOINTERFACE;
  } else {
    queries.push_back(orbo_same_id(iid, orbo_id::kIUnknown) ? "unknown" : "other");
  }
  return PageHost::QueryInterface(iid, out);
}

// With factory_fails set, the call returns ORBO_E_FAIL and a null out-pointer before PageHost is
// reached.
int32_t FakeHost::CreateInstance(const _GUID& iid, void** out) {
  if (factory_fails) {
    *out = nullptr;
    return ORBO_E_FAIL;
  }
  return PageHost::CreateInstance(iid, out);
}

int32_t FakeHost::VersionString(IOrboBuffer*& text) {
  return version_fails ? Refuse(text) : PageHost::VersionString(text);
}

int32_t FakeHost::PlatformString(IOrboBuffer*& text) {
  return platform_fails ? Refuse(text) : PageHost::PlatformString(text);
}

int32_t FakeHost::GetServerIP(IOrboBuffer*& text) {
  return ip_fails ? Refuse(text) : PageHost::GetServerIP(text);
}
