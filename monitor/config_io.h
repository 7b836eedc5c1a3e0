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

// The longest variable name the reader stores; a longer one makes the variable unreadable.
static const int kConfigVarNameMax = 256;
// The longest member name the reader stores; a longer one makes the type unreadable.
static const int kConfigMemberNameMax = Config_struct_info::kNameMax;
// A type can nest at most as deep as the registries hold composite types; a descriptor
// nesting deeper can never be registered and is refused before it exhausts the stack.
static const int kConfigTypeMaxDepth =
    Config_list_type::kRegistrySlots + Config_struct_type::kRegistrySlots + 1;

#endif
