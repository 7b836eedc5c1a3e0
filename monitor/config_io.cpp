// The add_config_... writers of KTMP2Message and the get_config_... readers of KTMP2Parser:
// the wire form of configuration variables and types described in config_io.h.
#include "config_io.h"

#include <string.h>

#include "config_error.h"
#include "config_var.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"

// Writers.

int KTMP2Message::add_config_base_type(Config_type* type) {
  // The base type is written as a short, and that value is its wire code. A null type returns -1
  // and writes nothing.
  return type == nullptr ? -1 : add_short((short)type->base_type());
}

int KTMP2Message::add_config_int_type(Config_type* type) { return add_config_base_type(type); }

int KTMP2Message::add_config_string_type(Config_type* type) { return add_config_base_type(type); }

int KTMP2Message::add_config_bool_type(Config_type* type) { return add_config_base_type(type); }

// The list's own code is written first, then the element descriptor through add_config_type, so
// nested lists recurse.
int KTMP2Message::add_config_list_type(Config_type* type) {
  if (type == nullptr || type->base_type() != CT_LIST) return -1;
  if (add_config_base_type(type) != 0) return -1;
  return add_config_type(static_cast<Config_list_type*>(type)->element_type());
}

int KTMP2Message::add_config_struct_type(Config_type* type) {
  if (type == nullptr || type->base_type() != CT_STRUCT) return -1;
  Config_struct_type* st = static_cast<Config_struct_type*>(type);
  // The member count goes out as a short, right after the struct's base code.
  if (add_config_base_type(type) != 0 || add_short((short)st->num_of_elements()) != 0) return -1;
  for (int i = 0; i < st->num_of_elements(); i++) {
    if (add_string(st->element_name(i)) != 0 || add_config_type(st->get_element_type(i)) != 0)
      return -1;
  }
  return 0;
}

int KTMP2Message::add_config_type(Config_type* type) {
  if (type == nullptr) return -1;
  switch (type->base_type()) {
    case CT_INT:
      return add_config_int_type(type);
    case CT_STRING:
      return add_config_string_type(type);
    case CT_LIST:
      return add_config_list_type(type);
    case CT_BOOLEAN:
      return add_config_bool_type(type);
    case CT_STRUCT:
      return add_config_struct_type(type);
  }
  // A base type outside the five cases gives -1 without writing anything.
  return -1;
}

int KTMP2Message::add_config_var(Config_var* var) {
  if (var == nullptr) return -1;
  // A null value has nothing to send whatever its recorded size.
  unsigned long n = var->value() != nullptr ? var->size() : 0;
  // The length is sent as a signed 4-byte long and passed to add_buffer as an int, so anything
  // above 0x7FFFFFFF is refused.
  if (n > 0x7FFFFFFFUL) return -1;
  // The fields go out as name, type, length, then value. This is the order get_config_var reads
  // them in.
  if (add_string(var->name()) != 0 || add_config_type(var->type()) != 0 || add_long((long)n) != 0 ||
      add_buffer(var->value(), (int)n) != 0)
    return -1;
  return 0;
}

namespace {

const unsigned long kShortSize = 2;
const unsigned long kLongSize = 4;

// A string field: the u16 length and the bytes the writer sends (the length's low 16 bits).
unsigned long StringWireSize(const char* s) {
  // Only the low 16 bits of the length count. For example, a string of 65,537 characters counts 2
  // + 1 = 3 bytes.
  return kShortSize + (s ? (unsigned long)(strlen(s) & 0xFFFF) : 0);
}

}  // namespace

unsigned long ConfigTypeWireSize(Config_type* type) {
  if (type == nullptr) return 0;
  switch (type->base_type()) {
    case CT_INT:
    case CT_STRING:
    case CT_BOOLEAN:
      return kShortSize;
    case CT_LIST: {
      unsigned long element =
          ConfigTypeWireSize(static_cast<Config_list_type*>(type)->element_type());
      // A zero for the element means the list cannot be written either, so the zero passes up.
      return element ? kShortSize + element : 0;
    }
    case CT_STRUCT: {
      Config_struct_type* st = static_cast<Config_struct_type*>(type);
      // These two shorts are the struct's base code and its member count.
      unsigned long n = 2 * kShortSize;
      for (int i = 0; i < st->num_of_elements(); i++) {
        unsigned long member = ConfigTypeWireSize(st->get_element_type(i));
        if (member == 0) return 0;
        n += StringWireSize(st->element_name(i)) + member;
      }
      return n;
    }
  }
  return 0;
}

unsigned long ConfigVarWireSize(Config_var* var) {
  if (var == nullptr) return 0;
  unsigned long type = ConfigTypeWireSize(var->type());
  if (type == 0) return 0;
  // A null value counts as zero bytes, the same as add_config_var.
  unsigned long value = var->value() != nullptr ? var->size() : 0;
  return StringWireSize(var->name()) + type + kLongSize + value;
}

MResult BuildConfigVarMessage(KTMP2Message& m, int opcode, Config_var* var) {
  const unsigned long kHeader = 4;
  const unsigned long kMaxBodyWords = 0xFFFF;
  unsigned long size = ConfigVarWireSize(var);
  if (size == 0) return MR_WRITE_FAILED;
  // The size is rounded up to whole 4-byte words. For example, the 13-byte "max" variable needs 4
  // words, so the message is 4 + 16 = 20 bytes.
  unsigned long words = size / 4 + (size % 4 != 0);
  if (words > kMaxBodyWords) return MR_TOO_LARGE;
  if (m.allocate_message(kHeader + words * 4) != 0) return MR_WRITE_FAILED;
  m.set_opcode(opcode);
  m.set_long_length(1);
  m.add_fill(2);
  // The length goes into the header only after the body is written, so the header holds the final
  // length.
  if (m.add_config_var(var) != 0 || m.write_length_to_header() != 0) return MR_WRITE_FAILED;
  return m.message() != nullptr ? MR_OK : MR_WRITE_FAILED;
}

// Readers.

Config_type* KTMP2Parser::get_config_type() { return get_config_type_at_depth(0); }

Config_type* KTMP2Parser::get_config_list_type() { return get_config_list_type_at_depth(0); }

Config_type* KTMP2Parser::get_config_struct_type() { return get_config_struct_type_at_depth(0); }

// depth grows only when a list or struct is entered; scalar types end the recursion without
// counting.
Config_type* KTMP2Parser::get_config_type_at_depth(int depth) {
  short base = get_short();
  if (_error != 0) return nullptr;
  switch (base) {
    case CT_INT:
      return Config_int_type::instance();
    case CT_STRING:
      return Config_string_type::instance();
    case CT_BOOLEAN:
      return Config_boolean_type::instance();
    case CT_LIST:
      return get_config_list_type_at_depth(depth + 1);
    case CT_STRUCT:
      return get_config_struct_type_at_depth(depth + 1);
  }
  return nullptr;
}

Config_type* KTMP2Parser::get_config_list_type_at_depth(int depth) {
  // The depth test comes before any further read, so the recursion stays bounded by
  // kConfigTypeMaxDepth. A descriptor nested deeper is refused with _error still 0.
  if (depth > kConfigTypeMaxDepth) return nullptr;
  // depth is passed on unchanged because get_config_type_at_depth adds one whenever it enters
  // another composite.
  Config_type* element = get_config_type_at_depth(depth);
  if (_error != 0 || element == nullptr) return nullptr;
  return Config_list_type::instance(element);
}

Config_type* KTMP2Parser::get_config_struct_type_at_depth(int depth) {
  if (depth > kConfigTypeMaxDepth) return nullptr;
  short count = get_short();
  if (_error != 0 || count < 0) return nullptr;
  // A struct with zero members still gets a one-slot array, and instance is then called with count
  // 0.
  Config_struct_info* members = new Config_struct_info[count > 0 ? count : 1];
  Config_type* result = nullptr;
  int i = 0;
  for (; i < count; i++) {
    // A member name longer than kConfigMemberNameMax, or one cut off by the end of the body, stops
    // the loop. The tests show that 255 characters read and 256 do not.
    if (get_string(members[i].name, kConfigMemberNameMax) < 0) break;
    members[i].type = get_config_type_at_depth(depth);
    if (_error != 0 || members[i].type == nullptr) break;
  }
  // A type is registered only when every member was read. instance may still return null, as when
  // the struct registry is full. members is freed on every path.
  if (i == count) result = Config_struct_type::instance(members, count);
  delete[] members;
  return result;
}

Config_var* KTMP2Parser::get_config_var() {
  char name[kConfigVarNameMax + 1];
  // The name buffer has one byte more than the longest name, for the terminating NUL.
  if (get_string(name, kConfigVarNameMax) < 0) return nullptr;
  Config_type* type = get_config_type();
  if (_error != 0 || type == nullptr) return nullptr;
  long n = get_long();
  if (_error != 0) return nullptr;
  // get_long itself succeeded here, so the negative length has to set _error itself.
  if (n < 0) {  // longer than any body could be
    _error = -1;
    return nullptr;
  }
  unsigned char* bytes = get_buffer((unsigned long)n);
  if (bytes == nullptr) return nullptr;

  Config_var* var = new Config_var(type);
  // set_value runs only if set_name succeeded. On either failure, both the error and the new
  // variable are deleted. Refusals on meaning, such as an unknown base type, leave _error 0, so
  // callers look at both the result and error().
  Config_error* err = var->set_name(name);
  if (err == nullptr) err = var->set_value(bytes, (unsigned long)n);
  if (err != nullptr) {
    delete err;
    delete var;
    return nullptr;
  }
  return var;
}
