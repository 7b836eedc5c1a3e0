/*
 * Implements the integer, string and boolean configuration types and the element operations that
 * the base type refuses. Each scalar kind has one shared instance, made on first use. A variable
 * routes its set_value and init calls here. The type builds the bytes and hands them to the
 * variable through copy_value, adopt_value or clear_value, so the variable owns every buffer. The
 * init methods delete whatever copy_value returns, so a failed allocation at init leaves the value
 * null and nothing is reported.
 */
#include "config_type.h"

#include <stdlib.h>
#include <string.h>

#include "config_error.h"
#include "config_var.h"

static const char kNoMemory[] = "can't allocate memory\n";
static const char kNoElements[] = "set element is not supported on this kind of var\n";

Config_type::Config_type(CT_base_type base) : Config_id(CI_TYPE), _base_type(base) {}

Config_type::~Config_type() {}

Config_var* Config_type::get_element(Config_var*, int) { return nullptr; }

Config_var* Config_type::get_element(Config_var*, const char*) { return nullptr; }

// Each refusal allocates a fresh error, so the caller can always delete what it gets back.
Config_error* Config_type::set_element(Config_var*, int, Config_var*) {
  return new Config_error(CE_FAILED, kNoElements);
}

Config_error* Config_type::set_element(Config_var*, const char*, Config_var*) {
  return new Config_error(CE_FAILED, kNoElements);
}

// Integer: two bytes, big-endian.

Config_int_type* Config_int_type::_instance = nullptr;

Config_int_type::Config_int_type() : Config_type(CT_INT) {}

Config_int_type* Config_int_type::instance() {
  // Made on the first call and never freed, so every later call returns the same pointer.
  if (_instance == nullptr) _instance = new Config_int_type;
  return _instance;
}

Config_error* Config_int_type::set_value(Config_var* var, const void* data, unsigned long n) {
  if (data == nullptr) {
    var->clear_value();
    return nullptr;
  }
  // The length is not checked: with n 3 the value becomes those 3 bytes and the size becomes 3.
  return var->copy_value(data, n);
}

void Config_int_type::init(Config_var* var) {
  static const unsigned char zero[2] = {0, 0};
  // copy_value returns null or a new error. Deleting it covers both cases, and on failure the
  // value is left null.
  delete var->copy_value(zero, sizeof zero);
}

// String: the text and its NUL.

Config_string_type* Config_string_type::_instance = nullptr;

Config_string_type::Config_string_type() : Config_type(CT_STRING) {}

Config_string_type* Config_string_type::instance() {
  if (_instance == nullptr) _instance = new Config_string_type;
  return _instance;
}

Config_error* Config_string_type::set_value(Config_var* var, const void* data, unsigned long n) {
  if (data == nullptr) {
    var->clear_value();
    return nullptr;
  }
  const unsigned char* text = (const unsigned char*)data;
  // Decides whether a NUL must be appended. For "abc" with n 3 the size becomes 4; for "abc\0"
  // with n 4 it stays 4; with n 0 the size is 1.
  int terminated = n > 0 && text[n - 1] == '\0';
  unsigned long size = terminated ? n : n + 1;
  unsigned char* bytes = (unsigned char*)malloc(size);
  if (bytes == nullptr) {
    var->clear_value();
    return new Config_error(CE_FAILED, kNoMemory);
  }
  // With n 0 nothing is copied, and the single byte becomes the NUL below.
  if (n > 0) memcpy(bytes, text, n);
  // When the text was already terminated, this rewrites the copied NUL; otherwise it fills the
  // extra byte.
  bytes[size - 1] = '\0';
  // The buffer is already malloc'ed at its final size, so it is handed over instead of copied a
  // second time.
  var->adopt_value(bytes, size);
  return nullptr;
}

void Config_string_type::init(Config_var* var) { delete var->copy_value("", 1); }

// Boolean: one byte.

Config_boolean_type* Config_boolean_type::_instance = nullptr;

Config_boolean_type::Config_boolean_type() : Config_type(CT_BOOLEAN) {}

Config_boolean_type* Config_boolean_type::instance() {
  if (_instance == nullptr) _instance = new Config_boolean_type;
  return _instance;
}

Config_error* Config_boolean_type::set_value(Config_var* var, const void* data, unsigned long n) {
  unsigned char flag = 0;
  // Only the first byte counts: "\x07\x01" stores 0x07. Unlike the other kinds, null data stores
  // false rather than a null value.
  if (data != nullptr && n > 0) flag = *(const unsigned char*)data;
  return var->copy_value(&flag, 1);
}

void Config_boolean_type::init(Config_var* var) {
  static const unsigned char zero = 0;
  delete var->copy_value(&zero, 1);
}
