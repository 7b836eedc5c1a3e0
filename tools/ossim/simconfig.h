// The simulated server's configuration variables: a small notation for them in scenarios,
// and their wire form.
//
// Notation (scenario line "var <name> <type> <value>"):
//   type  := int | string | bool | list<type> | struct{name:type,name:type,...}
//   value := integer (base prefixes 0x, 0 allowed; low 16 bits kept)
//          | "text" (\" and \\ escape) | word   for strings
//          | true | false                      for booleans
//          | [value, value, ...]               for lists
//          | {name=value, ...}                 for structs; members not given keep their
//                                              initial value (0, "", false, empty, ...)
// Wire form (big-endian): string name (u16 length + bytes), type descriptor, u32 value
// length, value bytes. Type descriptor: u16 base type (0 int, 1 string, 2 list, 3 bool,
// 4 struct); a list's element descriptor follows; a struct's u16 member count and, per
// member, its name (string) and descriptor. Values: int 2 bytes; string the text and a
// NUL; bool 1 byte; list and struct entries each a u32 length and the bytes.
#ifndef OSSIM_SIMCONFIG_H
#define OSSIM_SIMCONFIG_H

#include <string>

struct SimVar {
  std::string name;
  std::string type;   // the wire descriptor
  std::string value;  // the value bytes
};

// Parses "<type> <value>" into var.type and var.value. Returns "" or an error message.
std::string ParseSimVar(const std::string& text, SimVar& var);

// The variable's wire form.
std::string EncodeSimVar(const SimVar& var);

// Reads one variable in wire form from body at pos (advanced past it). Returns 0, or -1
// when the bytes do not hold a whole, well-formed variable (pos is then unchanged).
int DecodeSimVar(const std::string& body, size_t& pos, SimVar& var);

#endif
