// Interface identifiers and result codes of the page plug-ins' component model.
//
// An identifier is 16 bytes: a 32-bit number, two 16-bit numbers and 8 bytes, the numbers in
// the machine's byte order. Identifiers are compared as 16 raw bytes.
#ifndef FSPLUGINS_ORBO_GUID_H
#define FSPLUGINS_ORBO_GUID_H

#include <cstdint>
#include <cstring>

struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(_GUID) == 16, "an interface identifier is 16 bytes");

// Results of every interface operation: 0 is success, the rest are failures.
constexpr int32_t ORBO_OK = 0;
constexpr int32_t ORBO_E_NOTIMPL = (int32_t)0x80004001u;      // operation not implemented
constexpr int32_t ORBO_E_NOINTERFACE = (int32_t)0x80004002u;  // interface not supported
constexpr int32_t ORBO_E_FAIL = (int32_t)0x80004005u;         // general failure
constexpr int32_t ORBO_E_OUTOFMEMORY = (int32_t)0x8007000Eu;  // out of memory

// True when both identifiers hold the same 16 bytes.
inline bool orbo_same_id(const _GUID& a, const _GUID& b) {
  return std::memcmp(&a, &b, sizeof(_GUID)) == 0;
}

// The identifier values. The plug-ins export them under their IID_ names (orbo_iids.h);
// hosts and tests that do not link a plug-in use these.
namespace orbo_id {
constexpr _GUID kServerFamily(uint32_t n) {
  return _GUID{n, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
}
constexpr _GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr _GUID kIMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr _GUID kIOrboCommonClassFactory = kServerFamily(0x00000000);
constexpr _GUID kIOrboStatistics = kServerFamily(0x00000001);
constexpr _GUID kIOrboRegistryID = kServerFamily(0x00000002);
constexpr _GUID kIOrboServerFork = kServerFamily(0x00000003);
constexpr _GUID kIOrboPlugin = kServerFamily(0x00000C00);
constexpr _GUID kIOrboPluginEnumerator = kServerFamily(0x00000C01);
constexpr _GUID kIOrboPluginGroupEnumerator = kServerFamily(0x00000C02);
constexpr _GUID kIOrboBuffer = kServerFamily(0x00001300);
constexpr _GUID kIOrboPacket = kServerFamily(0x00001301);
constexpr _GUID kIOrboValues = kServerFamily(0x00001302);
constexpr _GUID kIOrboPPVDatabase = kServerFamily(0x00001D00);
constexpr _GUID kIOrboSimpleFileSystem = kServerFamily(0x00001E00);
constexpr _GUID kIOrboSimpleInformationControl = kServerFamily(0x00002000);
}  // namespace orbo_id

#endif
