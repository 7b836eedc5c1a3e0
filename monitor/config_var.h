// A named, typed configuration variable of the monitored server. Its value is one byte
// string interpreted by its type object (config_type.h); the variable owns its name and its
// value, and points at a shared type object it does not own.
#ifndef MONITOR_CONFIG_VAR_H
#define MONITOR_CONFIG_VAR_H

#include "config_id.h"

class Config_type;
class Config_error;

class Config_var : public Config_id {
 public:
  // No name, no value, no type.
  Config_var();
  // No name; type t, which gives the initial value (t->init(this)). t may be null.
  explicit Config_var(Config_type* t);
  // Frees the name and the value.
  ~Config_var() override;

  unsigned long size() const { return _size; }     // number of value bytes
  unsigned char* value() const { return _value; }  // may be null
  const char* name() const { return _name; }       // may be null
  Config_type* type() const { return _type; }

  // Replaces the name with a copy of name (null stores null; name may be the current
  // name itself). Returns null, or a new error -1 "can't allocate memory\n" (the name is
  // then null). The caller deletes the error.
  Config_error* set_name(const char* name);

  // type()->set_value(this, data, n). A variable without a type returns a new error -1.
  Config_error* set_value(const void* data, unsigned long n);

  // Forward to the type's operation of the same shape with this variable; without a type
  // the getters return null and the setters a new error -1.
  Config_var* get_element(int index);
  Config_var* get_element(const char* name);
  Config_error* set_element(int index, Config_var* element);
  Config_error* set_element(const char* name, Config_var* element);

  // For the type objects, which build values.
  // Frees the old value and copies n bytes from data (data may be null only when n is 0);
  // size n. On memory exhaustion returns a new error -1 "can't allocate memory\n" and the
  // value is null.
  Config_error* copy_value(const void* data, unsigned long n);
  // Frees the old value and takes `bytes` (allocated with malloc) of n bytes as the value.
  void adopt_value(unsigned char* bytes, unsigned long n);
  // Frees the value; it becomes null and the size stays as it was.
  void clear_value();

  // The remembered start of the next list element: valid only until the value changes.
  // Used by the list type to read elements 0, 1, 2 ... in turn without walking from the
  // start; anything that changes the value forgets it.
  void remember_next_element(int index, unsigned long offset);
  // Sets *offset and returns 1 when `index` is the remembered next element; else 0.
  int remembered_element(int index, unsigned long* offset) const;

 private:
  Config_var(const Config_var&) = delete;
  Config_var& operator=(const Config_var&) = delete;

  void init_members();
  void forget_next_element() {
    _next_index = -1;
    _next_offset = 0;
  }

  int _reserved;
  unsigned long _size;
  unsigned char* _value;  // owned, malloc'ed
  char* _name;            // owned, malloc'ed
  Config_type* _type;     // not owned

  int _next_index;  // -1 when nothing is remembered
  unsigned long _next_offset;
};

#endif
