// Builds monitor-protocol bytes for tests: the fields of a message body and whole messages,
// as strings that can be pushed into a fake connection or compared with what a program sent.
//
//   message:  u16 opcode, u16 body length in 32-bit words, body zero-filled to a multiple of 4
//   fields:   big-endian short (16 bits) and long (32 bits); a string is a u16 length and the
//             bytes; a configuration value element is a u32 length and the bytes
#ifndef TESTING_MESSAGE_BUILDER_H
#define TESTING_MESSAGE_BUILDER_H

#include <stdint.h>

#include <initializer_list>
#include <string>

namespace msg {

// The low 16 bits of v, big-endian (negative values give their two's complement).
std::string Short(long v);
// The low 32 bits of v, big-endian.
std::string Long(unsigned long v);
// A u16 length, then the bytes of s.
std::string Str(const std::string& s);
// A u32 length, then the bytes of s: one element of a configuration value.
std::string Elem(const std::string& s);
// A configuration variable as it travels: name, type descriptor, value length, value.
std::string Var(const std::string& name, const std::string& type, const std::string& value);
// s zero-filled to a multiple of 4 bytes.
std::string Pad(std::string s);
// One whole message: the header, then the body padded to a multiple of 4.
std::string Frame(int opcode, const std::string& body);
// The bytes listed, each taken modulo 256.
std::string Bytes(std::initializer_list<int> bytes);
// A logged-in burst of client traffic: the greeting and the password's acceptance, then n
// players joining ('I' records, ids 0..n-1, addresses 10.x.y.z, four files in turn), then
// the same n leaving ('S' records), one record per message.
std::string ClientBurst(long n);

}  // namespace msg

#endif
