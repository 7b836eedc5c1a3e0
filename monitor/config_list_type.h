// List types: a value is a sequence of elements, each a u32 big-endian length n followed by
// the n bytes of the element's value (in the element type's layout).
//
// List types are shared through a registry of kRegistrySlots slots: two lists whose element
// type is the same object share one list type.
#ifndef MONITOR_CONFIG_LIST_TYPE_H
#define MONITOR_CONFIG_LIST_TYPE_H

#include "config_type.h"

class Config_list_type : public Config_type {
 public:
  static const int kRegistrySlots = 10;

  // The registered list type whose element type is `element`; otherwise a new one placed
  // in the first free slot. Null when all slots are used or element is null.
  static Config_list_type* instance(Config_type* element);
  // The number of registry slots in use.
  static int registered();
  // Destroys every registered list type and frees all the slots. Every variable, type
  // and element made with one of them is left dangling: only for a caller that holds none
  // any more (a test between cases, a fuzz target between inputs).
  static void reset();

  // An unregistered list type; prefer instance().
  explicit Config_list_type(Config_type* element);

  Config_type* element_type() const { return _element_type; }

  // Raw copy of the whole encoded list (as the integer kind; null data makes it null).
  Config_error* set_value(Config_var* var, const void* data, unsigned long n) override;
  // Empty: no bytes, size 0.
  void init(Config_var* var) override;

  // A new unnamed variable of the element type holding a copy of element `index`; null when
  // index is negative or past the end, or when an element's length runs past the end of
  // the value. Reading indexes 0, 1, 2 ... of one variable in turn does not walk from the
  // start each time (the variable remembers where the next element starts).
  Config_var* get_element(Config_var* var, int index) override;

  // Replaces element `index` with the bytes of `element`, or appends them when index is at
  // or past the end of the list. Returns null; a new error -1 "can't allocate memory\n"
  // (value unchanged) when memory runs out, or -1 for a negative index or null element.
  Config_error* set_element(Config_var* var, int index, Config_var* element) override;

  using Config_type::get_element;
  using Config_type::set_element;

 private:
  static Config_list_type* _instance_list[kRegistrySlots];

  Config_type* _element_type;  // not owned
};

#endif
