/*
 * Implements the variable. It owns a malloc'ed name and value, forwards value and element calls to
 * its type object, and gives the type objects copy_value, adopt_value and clear_value to replace
 * the value. Each of these three forgets the remembered next list element, so an offset is never
 * reused after the bytes change. A variable without a type answers with null or a new error.
 */
#include "config_var.h"

#include <stdlib.h>
#include <string.h>

#include "config_error.h"
#include "config_type.h"

static const char kNoMemory[] = "can't allocate memory\n";
static const char kNoElements[] = "set element is not supported on this kind of var\n";
static const char kNoType[] = "variable has no type\n";

Config_var::Config_var() : Config_id(CI_VAR) { init_members(); }

Config_var::Config_var(Config_type* t) : Config_id(CI_VAR) {
  init_members();
  _type = t;
  // Runs after init_members, so _value is null when the type's init frees the old value through
  // copy_value or adopt_value.
  if (t != nullptr) t->init(this);
}

Config_var::~Config_var() {
  free(_name);
  free(_value);
}

void Config_var::init_members() {
  _reserved = 0;
  _size = 0;
  _value = nullptr;
  _name = nullptr;
  _type = nullptr;
  // Sets the remembered index to -1, which is what remembered_element treats as nothing
  // remembered.
  forget_next_element();
}

Config_error* Config_var::set_name(const char* name) {
  // Copy before freeing: the new name may be the current one.
  char* copy = name != nullptr ? strdup(name) : nullptr;
  free(_name);
  _name = copy;
  // Reached when strdup failed. The old name was already freed, so the name is now null.
  if (name != nullptr && copy == nullptr) return new Config_error(CE_FAILED, kNoMemory);
  return nullptr;
}

Config_error* Config_var::set_value(const void* data, unsigned long n) {
  if (_type == nullptr) return new Config_error(CE_FAILED, kNoType);
  return _type->set_value(this, data, n);
}

Config_var* Config_var::get_element(int index) {
  return _type == nullptr ? nullptr : _type->get_element(this, index);
}

Config_var* Config_var::get_element(const char* name) {
  return _type == nullptr ? nullptr : _type->get_element(this, name);
}

Config_error* Config_var::set_element(int index, Config_var* element) {
  if (_type == nullptr) return new Config_error(CE_FAILED, kNoElements);
  return _type->set_element(this, index, element);
}

Config_error* Config_var::set_element(const char* name, Config_var* element) {
  if (_type == nullptr) return new Config_error(CE_FAILED, kNoElements);
  return _type->set_element(this, name, element);
}

Config_error* Config_var::copy_value(const void* data, unsigned long n) {
  // At least one byte, so that an empty value is not mistaken for a null one.
  unsigned char* bytes = (unsigned char*)malloc(n > 0 ? n : 1);
  if (bytes == nullptr) {
    clear_value();
    return new Config_error(CE_FAILED, kNoMemory);
  }
  if (n > 0) memcpy(bytes, data, n);
  // The recorded size is n even when one byte was allocated for n 0, so an empty value has size 0
  // and a non-null pointer.
  adopt_value(bytes, n);
  return nullptr;
}

void Config_var::adopt_value(unsigned char* bytes, unsigned long n) {
  free(_value);
  _value = bytes;
  _size = n;
  forget_next_element();
}

// The size keeps its old value. For example, an integer cleared through set_value(nullptr, 7)
// still reports size 2.
void Config_var::clear_value() {
  free(_value);
  _value = nullptr;
  forget_next_element();
}

void Config_var::remember_next_element(int index, unsigned long offset) {
  _next_index = index;
  _next_offset = offset;
}

// All four conditions must hold. For example, after remember_next_element(3, 40) on a 32-byte
// value, asking for index 3 returns 0 because the offset lies past the end.
int Config_var::remembered_element(int index, unsigned long* offset) const {
  if (_next_index < 0 || index != _next_index || _value == nullptr || _next_offset > _size)
    return 0;
  *offset = _next_offset;
  return 1;
}
