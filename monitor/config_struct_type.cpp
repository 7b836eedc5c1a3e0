/*
 * Implements struct configuration types, whose value holds one length-prefixed entry per member in
 * declaration order, plus a fixed registry that shares one type among member lists that
 * compare_struct_info finds equal. Each type keeps its own copy of the member names and type
 * pointers. Member access maps a name to an index with a case-insensitive search, then walks the
 * entries with config_entry_skip and config_entry_complete. Reads copy one payload into a new
 * named variable, and writes splice a replacement entry in with config_entry_splice and
 * adopt_value.
 */
#include "config_struct_type.h"

#include <string.h>
#include <strings.h>

#include <new>

#include "config_entries.h"
#include "config_error.h"
#include "config_var.h"

static const char kNoMemory[] = "can't allocate memory\n";
static const char kBadElement[] = "invalid struct element\n";

Config_struct_type* Config_struct_type::_instance_list[kRegistrySlots];

Config_struct_type* Config_struct_type::instance(Config_struct_info* members, int n) {
  // A null member list with n of 0 passes and yields a type with no members.
  if (n < 0 || (members == nullptr && n > 0)) return nullptr;
  for (int i = 0; i < kRegistrySlots; i++) {
    Config_struct_type* t = _instance_list[i];
    if (t == nullptr) {
      _instance_list[i] = new Config_struct_type(members, n);
      return _instance_list[i];
    }
    if (t->compare_struct_info(members, n)) return t;
  }
  return nullptr;
}

void Config_struct_type::reset() {
  for (Config_struct_type*& slot : _instance_list) {
    delete slot;
    slot = nullptr;
  }
}

int Config_struct_type::registered() {
  int n = 0;
  while (n < kRegistrySlots && _instance_list[n] != nullptr) n++;
  return n;
}

Config_struct_type::Config_struct_type(Config_struct_info* members, int n)
    : Config_type(CT_STRUCT), _members(nullptr), _count(0) {
  // When n is 0 or less, or members is null, the type has no members and _members stays null,
  // which the destructor's delete[] accepts.
  if (n <= 0 || members == nullptr) return;
  _members = new Config_struct_info[n];
  _count = n;
  for (int i = 0; i < n; i++) {
    // strncpy leaves the copy unterminated when the source has 255 or more characters, so the last
    // byte is set to NUL, cutting longer names to 255.
    strncpy(_members[i].name, members[i].name, Config_struct_info::kNameMax);
    _members[i].name[Config_struct_info::kNameMax] = '\0';
    _members[i].type = members[i].type;
  }
}

Config_struct_type::~Config_struct_type() { delete[] _members; }

int Config_struct_type::get_index(const char* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < _count; i++)
    if (strcasecmp(_members[i].name, name) == 0) return i;
  return -1;
}

Config_type* Config_struct_type::get_element_type(const char* name) const {
  return get_element_type(get_index(name));
}

Config_type* Config_struct_type::get_element_type(int index) const {
  return index >= 0 && index < _count ? _members[index].type : nullptr;
}

const char* Config_struct_type::element_name(int index) const {
  return index >= 0 && index < _count ? _members[index].name : nullptr;
}

int Config_struct_type::compare_struct_info(Config_struct_info* members, int n) const {
  if (n != _count) return 0;
  for (int i = 0; i < n; i++) {
    // The caller's names may fill their whole array without a NUL.
    if (strncasecmp(_members[i].name, members[i].name, Config_struct_info::kNameMax + 1) != 0)
      return 0;
    if (_members[i].type != members[i].type) return 0;
  }
  return 1;
}

Config_error* Config_struct_type::set_value(Config_var* var, const void* data, unsigned long n) {
  if (data == nullptr) {
    var->clear_value();
    return nullptr;
  }
  return var->copy_value(data, n);
}

void Config_struct_type::init(Config_var* var) {
  // Each member gets a 4-byte zero length, which is an empty entry, so two members give 8 zero
  // bytes.
  unsigned long n = kConfigEntryHeader * (unsigned long)_count;
  // The () zero-fills the buffer; at least one byte is allocated even with no members, while only
  // n bytes are copied.
  unsigned char* zeros = new (std::nothrow) unsigned char[n > 0 ? n : 1]();
  if (zeros == nullptr) {
    var->clear_value();
    return;
  }
  delete var->copy_value(zeros, n);
  delete[] zeros;
}

Config_var* Config_struct_type::get_element(Config_var* var, const char* name) {
  int index = get_index(name);
  if (index < 0 || var->value() == nullptr) return nullptr;
  unsigned long offset = 0, end;
  // There is no remembered position here, unlike in list types, so each read walks from the first
  // entry.
  if (!config_entry_skip(var->value(), var->size(), &offset, index) ||
      !config_entry_complete(var->value(), var->size(), offset, &end))
    return nullptr;

  Config_var* member = new Config_var(_members[index].type);
  // The payload excludes the 4-byte length: in {0,0,0,2,0x00,0x50,0,0,0,3,'a','b',0}, "host" has
  // offset 6, end 13 and n 3.
  unsigned long n = end - offset - kConfigEntryHeader;
  Config_error* err = member->copy_value(var->value() + offset + kConfigEntryHeader, n);
  // The name is set as passed, so asking for "PORT" gives a member named "PORT" although the
  // declared name is "port".
  if (err == nullptr) err = member->set_name(name);
  if (err != nullptr) {
    delete err;
    delete member;
    return nullptr;
  }
  return member;
}

Config_error* Config_struct_type::set_element(Config_var* var, const char* name,
                                              Config_var* element) {
  int index = get_index(name);
  if (index < 0) {
    Config_error* err = new Config_error(CE_NO_MEMBER, "invalid struct element name '");
    *err << name << "'\n";
    return err;
  }
  if (element == nullptr) return new Config_error(CE_FAILED, kBadElement);
  const unsigned char* value = var->value();
  unsigned long size = value != nullptr ? var->size() : 0;
  unsigned long offset = 0, end;
  // Unlike a list, a struct never gains a missing entry: when the member's entry is absent or
  // overruns, the value is left as it is and no error is returned.
  if (!config_entry_skip(value, size, &offset, index) ||
      !config_entry_complete(value, size, offset, &end))
    return nullptr;

  const unsigned char* data = element->value();
  unsigned long n = data != nullptr ? element->size() : 0;
  unsigned long new_size;
  // Only the bytes from offset to end are replaced, by a new length and the element's bytes, so
  // every other member keeps its entry.
  unsigned char* bytes = config_entry_splice(value, size, offset, end, data, n, &new_size);
  if (bytes == nullptr) return new Config_error(CE_FAILED, kNoMemory);
  var->adopt_value(bytes, new_size);
  return nullptr;
}
