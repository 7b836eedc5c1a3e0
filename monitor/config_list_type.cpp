/*
 * Implements list configuration types, whose value is a run of length-prefixed entries, plus a
 * fixed registry that hands out one shared list type per element-type object. Reads walk the
 * entries with config_entry_skip and config_entry_complete and copy one payload into a new element
 * variable. Writes splice an entry into a fresh buffer with config_entry_splice and give that
 * buffer to the variable with adopt_value.
 */
#include "config_list_type.h"

#include "config_entries.h"
#include "config_error.h"
#include "config_var.h"

static const char kNoMemory[] = "can't allocate memory\n";
static const char kBadElement[] = "invalid list element\n";

Config_list_type* Config_list_type::_instance_list[kRegistrySlots];

Config_list_type* Config_list_type::instance(Config_type* element) {
  if (element == nullptr) return nullptr;
  // Slots fill from the front and are emptied only all together by reset, so every registered type
  // lies before the first null slot.
  for (int i = 0; i < kRegistrySlots; i++) {
    Config_list_type* t = _instance_list[i];
    if (t == nullptr) {
      _instance_list[i] = new Config_list_type(element);
      return _instance_list[i];
    }
    if (t->_element_type == element) return t;
  }
  return nullptr;
}

void Config_list_type::reset() {
  for (Config_list_type*& slot : _instance_list) {
    delete slot;
    slot = nullptr;
  }
}

int Config_list_type::registered() {
  int n = 0;
  while (n < kRegistrySlots && _instance_list[n] != nullptr) n++;
  return n;
}

Config_list_type::Config_list_type(Config_type* element)
    : Config_type(CT_LIST), _element_type(element) {}

Config_error* Config_list_type::set_value(Config_var* var, const void* data, unsigned long n) {
  if (data == nullptr) {
    var->clear_value();
    return nullptr;
  }
  return var->copy_value(data, n);
}

void Config_list_type::init(Config_var* var) { delete var->copy_value(nullptr, 0); }

Config_var* Config_list_type::get_element(Config_var* var, int index) {
  if (index < 0 || var->value() == nullptr) return nullptr;
  unsigned long offset = 0;
  int steps = index;
  // A hit means offset already points at element index, so nothing is left to skip.
  if (var->remembered_element(index, &offset)) steps = 0;
  unsigned long end;
  if (!config_entry_skip(var->value(), var->size(), &offset, steps) ||
      !config_entry_complete(var->value(), var->size(), offset, &end))
    return nullptr;

  Config_var* element = new Config_var(_element_type);
  // The payload excludes the 4-byte length: for {0,0,0,2,0,1,0,0,0,2,0,2} at index 1, offset is 6,
  // end is 12 and n is 2.
  unsigned long n = end - offset - kConfigEntryHeader;
  Config_error* err = element->copy_value(var->value() + offset + kConfigEntryHeader, n);
  if (err != nullptr) {
    delete err;
    delete element;
    return nullptr;
  }
  // end is where element index+1 starts, so reading the next index in turn skips nothing.
  var->remember_next_element(index + 1, end);
  return element;
}

Config_error* Config_list_type::set_element(Config_var* var, int index, Config_var* element) {
  if (index < 0 || element == nullptr) return new Config_error(CE_FAILED, kBadElement);
  const unsigned char* value = var->value();
  unsigned long size = value != nullptr ? var->size() : 0;

  // Replace the element at `index` when there is one; otherwise append after the value.
  unsigned long from = 0, to = size;
  // With {0,0,0,1,4,0,0,0,9,1} and index 1, from is 5 but the entry there overruns, so to becomes
  // 10 and the result is {0,0,0,1,4,0,0,0,2,0,9}.
  if (config_entry_skip(value, size, &from, index) && from < size) {
    if (!config_entry_complete(value, size, from, &to))
      to = size;  // an element cut short by the end of the value is replaced whole
  } else {
    // The new entry is appended when index is past the last element, or when a length overruns
    // before index is reached.
    from = size;
    to = size;
  }

  const unsigned char* data = element->value();
  unsigned long n = data != nullptr ? element->size() : 0;
  unsigned long new_size;
  unsigned char* bytes = config_entry_splice(value, size, from, to, data, n, &new_size);
  if (bytes == nullptr) return new Config_error(CE_FAILED, kNoMemory);
  var->adopt_value(bytes, new_size);
  return nullptr;
}
