// Shared by the configuration-variable tests: struct members and a small struct type.
#ifndef MONITOR_CONFIG_TEST_SUPPORT_H
#define MONITOR_CONFIG_TEST_SUPPORT_H

#include <string.h>

#include "config_struct_type.h"
#include "config_type.h"

// A struct member description with the given name (cut to the field) and type.
inline Config_struct_info member(const char* name, Config_type* type) {
  Config_struct_info m;
  memset(&m, 0, sizeof m);
  strncpy(m.name, name, sizeof m.name - 1);
  m.type = type;
  return m;
}

// The struct type {int port; string host}, from the shared registry.
inline Config_struct_type* port_host() {
  Config_struct_info members[] = {member("port", Config_int_type::instance()),
                                  member("host", Config_string_type::instance())};
  return Config_struct_type::instance(members, 2);
}

#endif
