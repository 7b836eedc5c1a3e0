// Byte order of the plug-ins' files and packets: every number is big-endian (network order).
// WToNet/DwToNet turn a host value into its network-order representation and WToHost/DwToHost
// back; on a big-endian host they are the identity. The put/get helpers read and write
// big-endian numbers at a byte pointer, which avoids unaligned access.
#ifndef FORMATPLUGINS_NETBYTE_H
#define FORMATPLUGINS_NETBYTE_H

#include <stdint.h>

inline uint16_t WToNet(uint16_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  return __builtin_bswap16(v);
#endif
}
inline uint16_t WToHost(uint16_t v) { return WToNet(v); }

inline uint32_t DwToNet(uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  return __builtin_bswap32(v);
#endif
}
inline uint32_t DwToHost(uint32_t v) { return DwToNet(v); }

inline void PutNet16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void PutNet32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline uint16_t GetNet16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t GetNet32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

#endif
