// Big-endian (network order) numbers at a byte pointer: every number on the monitor wire, in
// the configuration values and in the audio and plug-in files is stored this way. The loads
// and stores go byte by byte, so they need no alignment and behave the same on any host.
// Header-only, C and C++: the plug-ins include it without linking the runtime library.
#ifndef RUNTIME_BYTE_ORDER_H
#define RUNTIME_BYTE_ORDER_H

#include <stdint.h>

#ifdef __cplusplus
#define OS_BYTE_ORDER_INLINE constexpr inline
#else
#define OS_BYTE_ORDER_INLINE static inline
#endif

// The 16-bit number stored big-endian at p[0..1].
OS_BYTE_ORDER_INLINE uint16_t LoadBe16(const unsigned char* p) {
  return (uint16_t)(((unsigned)p[0] << 8) | (unsigned)p[1]);
}

// The 32-bit number stored big-endian at p[0..3].
OS_BYTE_ORDER_INLINE uint32_t LoadBe32(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

// Writes v big-endian to p[0..1].
OS_BYTE_ORDER_INLINE void StoreBe16(unsigned char* p, uint16_t v) {
  p[0] = (unsigned char)(v >> 8);
  p[1] = (unsigned char)v;
}

// Writes v big-endian to p[0..3].
OS_BYTE_ORDER_INLINE void StoreBe32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

#undef OS_BYTE_ORDER_INLINE

#endif
