// The event database's names for the big-endian loads and stores of byte_order.h.
#ifndef FORMATPLUGINS_NETBYTE_H
#define FORMATPLUGINS_NETBYTE_H

#include "byte_order.h"

inline void PutNet16(unsigned char* p, uint16_t v) { StoreBe16(p, v); }
inline void PutNet32(unsigned char* p, uint32_t v) { StoreBe32(p, v); }
inline uint16_t GetNet16(const unsigned char* p) { return LoadBe16(p); }
inline uint32_t GetNet32(const unsigned char* p) { return LoadBe32(p); }

#endif
