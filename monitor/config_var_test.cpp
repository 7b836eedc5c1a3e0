/*
 * Tests variables with the scalar types and the list type: the initial value of each kind, how
 * set_value shapes the bytes of each kind, null values keeping their size, name copying, the
 * refusal of element access, and the sharing of type instances. The tests are table-driven, and
 * each case carries a label that is streamed into its failure messages.
 */
#include "config_var.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_error.h"
#include "config_list_type.h"
#include "config_type.h"

typedef std::vector<unsigned char> Bytes;

static Bytes value_of(const Config_var& v) {
  // A null value maps to an empty vector, so a null value and a list's empty value compare equal.
  // InitialValues therefore checks value() for null separately.
  return v.value() == nullptr ? Bytes() : Bytes(v.value(), v.value() + v.size());
}

static Config_type* int_type() { return Config_int_type::instance(); }
static Config_type* string_type() { return Config_string_type::instance(); }
static Config_type* bool_type() { return Config_boolean_type::instance(); }

TEST(Config_var, InitialValues) {
  struct Case {
    const char* what;
    Config_type* type;
    Bytes value;
  } cases[] = {
      {"integer", int_type(), {0x00, 0x00}},
      {"string", string_type(), {0x00}},
      {"boolean", bool_type(), {0x00}},
      {"list", Config_list_type::instance(int_type()), {}},
  };
  for (const Case& c : cases) {
    Config_var v(c.type);
    EXPECT_EQ(v.id(), CI_VAR) << c.what;
    EXPECT_EQ(v.type(), c.type) << c.what;
    EXPECT_EQ(v.name(), nullptr) << c.what;
    // A list starts with no bytes, but its value pointer must still be non-null.
    EXPECT_NE(v.value(), nullptr) << c.what;
    EXPECT_EQ(value_of(v), c.value) << c.what;
  }
}

TEST(Config_var, SetValueByKind) {
  struct Case {
    const char* what;
    Config_type* type;
    std::string input;  // the n bytes given
    Bytes value;
  } cases[] = {
      {"integer 5", int_type(), std::string("\x00\x05", 2), {0x00, 0x05}},
      {"integer takes any length", int_type(), "abc", {'a', 'b', 'c'}},
      {"string gets its NUL", string_type(), "abc", {'a', 'b', 'c', 0}},
      {"string with its NUL", string_type(), std::string("abc\0", 4), {'a', 'b', 'c', 0}},
      {"empty string", string_type(), "", {0}},
      {"boolean keeps the first byte", bool_type(), "\x07\x01\x01", {0x07}},
      {"boolean of no bytes is false", bool_type(), "", {0x00}},
  };
  for (const Case& c : cases) {
    Config_var v(c.type);
    // The data() and size() pair passes embedded NULs whole. For that reason, cases such as
    // "\x00\x05" and "abc\0" are built with the two-argument std::string constructor.
    Config_error* e = v.set_value(c.input.data(), c.input.size());
    EXPECT_EQ(e, nullptr) << c.what;
    // Deleting null is harmless, so the result is deleted whether or not a check failed.
    delete e;
    EXPECT_EQ(value_of(v), c.value) << c.what;
    EXPECT_EQ(v.size(), c.value.size()) << c.what;
  }
}

TEST(Config_var, NullValueKeepsSize) {
  Config_var i(int_type());
  // Null data makes the value null, while the size stays at 2 from init; the 7 is ignored.
  EXPECT_EQ(i.set_value(nullptr, 7), nullptr);
  EXPECT_EQ(i.value(), nullptr);
  EXPECT_EQ(i.size(), 2u);

  Config_var s(string_type());
  EXPECT_EQ(s.set_value(nullptr, 0), nullptr);
  EXPECT_EQ(s.value(), nullptr);

  Config_var none;
  // Without a type there is no set_value to call, so the variable itself returns error -1.
  Config_error* e = none.set_value("x", 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code(), -1);
  delete e;
}

TEST(Config_var, Names) {
  Config_var v(int_type());
  char name[] = "max";
  EXPECT_EQ(v.set_name(name), nullptr);
  // Changing the caller's buffer after set_name shows that the name was copied.
  name[0] = 'X';
  EXPECT_STREQ(v.name(), "max");  // a copy
  // Passing the stored name back works because set_name copies before it frees.
  EXPECT_EQ(v.set_name(v.name()), nullptr);
  EXPECT_STREQ(v.name(), "max");
  EXPECT_EQ(v.set_name(nullptr), nullptr);
  EXPECT_EQ(v.name(), nullptr);
}

TEST(Config_var, ScalarsHaveNoElements) {
  Config_type* scalars[] = {int_type(), string_type(), bool_type()};
  Config_var element(int_type());
  for (Config_type* t : scalars) {
    Config_var v(t);
    EXPECT_EQ(v.get_element(0), nullptr) << t->base_type();
    EXPECT_EQ(v.get_element("a"), nullptr) << t->base_type();
    // Both setters run before any check, and each returns its own error, which the loop below
    // deletes.
    Config_error* errors[] = {v.set_element(0, &element), v.set_element("a", &element)};
    for (Config_error* e : errors) {
      ASSERT_NE(e, nullptr) << t->base_type();
      EXPECT_EQ(e->code(), -1);
      EXPECT_STREQ(e->error_msg(), "set element is not supported on this kind of var\n");
      delete e;
    }
  }
  Config_var untyped;
  EXPECT_EQ(untyped.get_element(0), nullptr);
  // Only the call and the deletion are exercised here; the result is not checked.
  delete untyped.set_element(0, &element);
}

TEST(Config_type, ScalarInstancesAreShared) {
  // Repeated calls must return the same pointer, because variables compare their type by address.
  EXPECT_EQ(Config_int_type::instance(), Config_int_type::instance());
  EXPECT_EQ(Config_string_type::instance(), Config_string_type::instance());
  EXPECT_EQ(Config_boolean_type::instance(), Config_boolean_type::instance());
  struct Case {
    Config_type* type;
    CT_base_type base;
  } cases[] = {{int_type(), CT_INT}, {string_type(), CT_STRING}, {bool_type(), CT_BOOLEAN}};
  for (const Case& c : cases) {
    // The base type ties each instance to its kind, and id() marks it as a type rather than a
    // variable.
    EXPECT_EQ(c.type->base_type(), c.base);
    EXPECT_EQ(c.type->id(), CI_TYPE);
  }
}
