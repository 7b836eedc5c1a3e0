// Wire form of configuration variables and types inside protocol-2 message bodies, written
// by the add_config_... family of KTMP2Message and read by the get_config_... family of
// KTMP2Parser (field encodings in ktmp2message.h).
//
// Type descriptor:
//   short   base type (0 int, 1 string, 2 list, 3 boolean, 4 struct)
//   list:   the element type's descriptor follows
//   struct: short member count, then per member: string name, type descriptor
//
// Variable:
//   string  name (at most kConfigVarNameMax characters when read)
//   ...     type descriptor
//   long    value length n
//   n bytes value, as in memory (no alignment)
//
// A variable whose value is null is written with length 0.
#ifndef MONITOR_CONFIG_IO_H
#define MONITOR_CONFIG_IO_H

#include "config_list_type.h"
#include "config_struct_type.h"
#include "mresult.h"

// The longest variable name the reader stores; a longer one makes the variable unreadable.
static const int kConfigVarNameMax = 256;
// The longest member name the reader stores; a longer one makes the type unreadable.
static const int kConfigMemberNameMax = Config_struct_info::kNameMax;
// A type can nest at most as deep as the registries hold composite types; a descriptor
// nesting deeper can never be registered and is refused before it exhausts the stack.
static const int kConfigTypeMaxDepth =
    Config_list_type::kRegistrySlots + Config_struct_type::kRegistrySlots + 1;

class Config_var;
class Config_type;
class KTMP2Message;

// The number of bytes the writers above produce for the type, or for the variable (name,
// type, value length and value); 0 when it cannot be written (no variable, no type, a base
// type outside 0..4). Sizes a message from what it carries.
unsigned long ConfigTypeWireSize(Config_type* type);
unsigned long ConfigVarWireSize(Config_var* var);

// Builds in m, allocated here to the variable's size, the message of `opcode` that carries
// var alone, its header written; the caller then sends m.length() bytes from m.message().
// MR_OK; MR_TOO_LARGE when the body would need more than 65,535 words; MR_WRITE_FAILED
// when var cannot be written whole. On failure nothing is to be sent.
MResult BuildConfigVarMessage(KTMP2Message& m, int opcode, Config_var* var);

#endif
