// Configuration types: the objects that describe and manipulate the value of a configuration
// variable. A value is one contiguous byte string, laid out the same in memory and on the
// wire:
//
//   CT_INT      2 bytes, big-endian signed 16-bit number          new value: 00 00
//   CT_STRING   the text followed by a NUL                         new value: 00
//   CT_LIST     elements, each u32 length n (big-endian) + n bytes new value: empty
//   CT_BOOLEAN  1 byte, 0 = false, anything else = true          new value: 00
//   CT_STRUCT   one entry per member in declaration order,
//               each u32 length n (big-endian) + n bytes          new value: 00 00 00 00 per member
//
// Type objects are shared: the scalar kinds have one instance each (instance()), list and
// struct types live in small registries (config_list_type.h, config_struct_type.h). Type
// objects are never destroyed; variables point at them without owning them.
#ifndef MONITOR_CONFIG_TYPE_H
#define MONITOR_CONFIG_TYPE_H

#include "config_id.h"

class Config_var;
class Config_error;

typedef int CT_base_type;

enum { CT_INT = 0, CT_STRING = 1, CT_LIST = 2, CT_BOOLEAN = 3, CT_STRUCT = 4 };

class Config_type : public Config_id {
 public:
  explicit Config_type(CT_base_type base);
  ~Config_type() override;

  // Replaces the variable's value with (a form of) the n bytes at data; see each kind.
  // Returns null, or a new error -1 "can't allocate memory\n" (the value is then null).
  // The caller deletes the error.
  virtual Config_error* set_value(Config_var* var, const void* data, unsigned long n) = 0;

  // Element access. The kinds without elements return null from the getters and a new
  // error -1 "set element is not supported on this kind of var\n" from the setters.
  // A returned variable is new and belongs to the caller; the element passed to a setter
  // is only read (the caller keeps it).
  virtual Config_var* get_element(Config_var* var, int index);
  virtual Config_error* set_element(Config_var* var, int index, Config_var* element);
  virtual Config_error* set_element(Config_var* var, const char* name, Config_var* element);
  virtual Config_var* get_element(Config_var* var, const char* name);

  // Gives a new variable its initial value.
  virtual void init(Config_var* var) = 0;

  CT_base_type base_type() const { return _base_type; }

 private:
  Config_type(const Config_type&) = delete;
  Config_type& operator=(const Config_type&) = delete;

  CT_base_type _base_type;
};

// Integer: set_value copies the n bytes as given (any n) and sets the size to n; a null data
// makes the value null and leaves the size as it was.
class Config_int_type : public Config_type {
 public:
  Config_int_type();
  static Config_int_type* instance();  // the shared instance, created on first use

  Config_error* set_value(Config_var* var, const void* data, unsigned long n) override;
  void init(Config_var* var) override;

 private:
  static Config_int_type* _instance;
};

// String: set_value with null data makes the value null. Otherwise it copies the bytes and
// appends a NUL when the last byte given is not NUL (size n + 1), else the size is n; n = 0
// gives the empty string (size 1).
class Config_string_type : public Config_type {
 public:
  Config_string_type();
  static Config_string_type* instance();

  Config_error* set_value(Config_var* var, const void* data, unsigned long n) override;
  void init(Config_var* var) override;

 private:
  static Config_string_type* _instance;
};

// Boolean: set_value keeps the first byte of data (n beyond the first byte is ignored);
// size 1. With n = 0 or null data there is no byte to take and the value is false.
class Config_boolean_type : public Config_type {
 public:
  Config_boolean_type();
  static Config_boolean_type* instance();

  Config_error* set_value(Config_var* var, const void* data, unsigned long n) override;
  void init(Config_var* var) override;

 private:
  static Config_boolean_type* _instance;
};

#endif
