// Struct types: a value holds one entry per member, in declaration order, each a u32
// big-endian length n followed by the n bytes of the member's value.
//
// Struct types are shared through a registry of kRegistrySlots slots: two member lists that
// compare_struct_info finds equal share one struct type.
#ifndef MONITOR_CONFIG_STRUCT_TYPE_H
#define MONITOR_CONFIG_STRUCT_TYPE_H

#include "config_type.h"

// One struct member: a NUL-terminated name of at most kNameMax characters and its type.
struct Config_struct_info {
  static const int kNameMax = 255;
  char name[kNameMax + 1];
  Config_type* type;  // not owned (a shared type object)
};

class Config_struct_type : public Config_type {
 public:
  static const int kRegistrySlots = 10;

  // The registered struct type with equal members (compare_struct_info); otherwise a new
  // one (copying the members) in the first free slot. Null when all slots are used, when
  // n is negative or when members is null with n > 0. The caller keeps `members`.
  static Config_struct_type* instance(Config_struct_info* members, int n);
  // The number of registry slots in use.
  static int registered();
  // Destroys every registered struct type and frees all the slots. Every variable, type
  // and element made with one of them is left dangling: only for a caller that holds none
  // any more (a test between cases, a fuzz target between inputs).
  static void reset();

  // An unregistered struct type; prefer instance(). Copies the n members (names cut to
  // kNameMax characters).
  Config_struct_type(Config_struct_info* members, int n);
  ~Config_struct_type() override;

  // Member index by name, ignoring case; -1 when absent.
  int get_index(const char* name) const;
  // The member's type; null when absent or out of range.
  Config_type* get_element_type(const char* name) const;
  Config_type* get_element_type(int index) const;
  // The member's name; null when out of range.
  const char* element_name(int index) const;
  int num_of_elements() const { return _count; }

  // 1 when n equals the number of members and each member has the same name (ignoring
  // case) and the very same type object, in the same order; else 0.
  int compare_struct_info(Config_struct_info* members, int n) const;

  // Raw copy of the whole encoded struct (null data makes the value null).
  Config_error* set_value(Config_var* var, const void* data, unsigned long n) override;
  // One empty entry per member: 4 x members zero bytes.
  void init(Config_var* var) override;

  // A new variable of the member's type holding a copy of the member's bytes, named `name`
  // exactly as passed; null when there is no such member or the entries run past the end
  // of the value. The caller deletes it.
  Config_var* get_element(Config_var* var, const char* name) override;

  // Replaces the member's entry with the bytes of `element` (length rewritten). Returns
  // null, also when the entries run past the end of the value (nothing changed then);
  // a new error -2 "invalid struct element name '<name>'\n" when there is no such member;
  // -1 "can't allocate memory\n" when memory runs out; -1 when element is null.
  Config_error* set_element(Config_var* var, const char* name, Config_var* element) override;

  using Config_type::get_element;
  using Config_type::set_element;

 private:
  static Config_struct_type* _instance_list[kRegistrySlots];

  Config_struct_info* _members;  // owned copy
  int _count;
};

#endif
