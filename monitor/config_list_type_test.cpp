/*
 * Tests list types over integer elements: the byte layout of appended and replaced entries, reads
 * by index including the remembered next position, values whose lengths overrun, and how the type
 * registry is shared and filled. Helpers build lists by appending two-byte big-endian integers.
 * The registry test ends with reset, and no type obtained before it is used afterwards.
 */
#include "config_list_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config_error.h"
#include "config_var.h"

typedef std::vector<unsigned char> Bytes;

static Bytes value_of(const Config_var* v) {
  return v->value() == nullptr ? Bytes() : Bytes(v->value(), v->value() + v->size());
}

static Config_list_type* int_list() {
  return Config_list_type::instance(Config_int_type::instance());
}

static Config_var* make_int(short n) {
  Config_var* v = new Config_var(Config_int_type::instance());
  unsigned char bytes[2] = {(unsigned char)(n >> 8), (unsigned char)n};
  delete v->set_value(bytes, 2);
  return v;
}

// A list of integers built by appending.
static Config_var* make_list(std::vector<short> items) {
  Config_var* list = new Config_var(int_list());
  for (short n : items) {
    std::unique_ptr<Config_var> item(make_int(n));
    // Any index at or past the end appends, and 1000 exceeds the length of every list these tests
    // build.
    EXPECT_EQ(list->set_element(list->size() == 0 ? 0 : 1000, item.get()), nullptr);
  }
  return list;
}

static Bytes element(Config_var* list, int index) {
  std::unique_ptr<Config_var> e(list->get_element(index));
  return e ? value_of(e.get()) : Bytes{0xEE};  // 0xEE marks "no element"
}

TEST(Config_list_type, EncodingAndElementAccess) {
  std::unique_ptr<Config_var> list(make_list({1, 2}));
  // Each entry is a 4-byte big-endian length of 2 followed by the integer's two bytes.
  EXPECT_EQ(value_of(list.get()), (Bytes{0, 0, 0, 2, 0x00, 0x01, 0, 0, 0, 2, 0x00, 0x02}));

  std::unique_ptr<Config_var> second(list->get_element(1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->type(), Config_int_type::instance());
  EXPECT_EQ(second->name(), nullptr);
  EXPECT_EQ(value_of(second.get()), (Bytes{0x00, 0x02}));
  EXPECT_EQ(list->get_element(2), nullptr);
  EXPECT_EQ(list->get_element(-1), nullptr);

  // Past the end appends; inside replaces, keeping what follows.
  std::unique_ptr<Config_var> x(make_int(0x0A0B));
  // Index 5 is past the two elements, yet x lands at index 2: appending leaves no gaps.
  EXPECT_EQ(list->set_element(5, x.get()), nullptr);
  EXPECT_EQ(element(list.get(), 2), (Bytes{0x0A, 0x0B}));
  std::unique_ptr<Config_var> wide(new Config_var(Config_int_type::instance()));
  delete wide->set_value("wxyz", 4);
  // The 4-byte value replaces element 0's 2-byte entry, and the two later entries move 2 bytes
  // further along, unchanged.
  EXPECT_EQ(list->set_element(0, wide.get()), nullptr);
  EXPECT_EQ(value_of(list.get()), (Bytes{0, 0, 0,    4,    'w', 'x', 'y', 'z', 0,    0,
                                         0, 2, 0x00, 0x02, 0,   0,   0,   2,   0x0A, 0x0B}));
}

TEST(Config_list_type, NextElementIsRememberedPerValue) {
  std::unique_ptr<Config_var> a(make_list({1, 2, 3}));
  std::unique_ptr<Config_var> b(make_list({7, 8}));
  // Reads of a and b are interleaved to check that a position remembered for one variable is not
  // used for the other.
  EXPECT_EQ(element(a.get(), 0), (Bytes{0, 1}));
  EXPECT_EQ(element(a.get(), 1), (Bytes{0, 2}));
  EXPECT_EQ(element(b.get(), 0), (Bytes{0, 7}));
  EXPECT_EQ(element(b.get(), 1), (Bytes{0, 8}));  // B's second, not A's third
  EXPECT_EQ(element(a.get(), 2), (Bytes{0, 3}));
  EXPECT_EQ(element(a.get(), 1), (Bytes{0, 2}));  // going back walks from the start

  // A changed value forgets the remembered position.
  EXPECT_EQ(element(b.get(), 0), (Bytes{0, 7}));
  unsigned char other[] = {0, 0, 0, 1, 9, 0, 0, 0, 1, 5};
  // other holds the one-byte entries {9} and {5}, so reading index 1 right after b's read of index
  // 0 must give 5 from the new bytes.
  delete b->set_value(other, sizeof other);
  EXPECT_EQ(element(b.get(), 1), (Bytes{5}));
}

TEST(Config_list_type, MalformedValuesAreNeverOverrun) {
  struct Case {
    const char* what;
    Bytes value;
    Bytes first, second;  // elements 0 and 1 (0xEE: none)
    Bytes after_set1;     // the value after set_element(1, 00 09)
  } cases[] = {
      {"length past the end",
       {0, 0, 0, 1, 4, 0, 0, 0, 9, 1},
       {4},
       {0xEE},
       {0, 0, 0, 1, 4, 0, 0, 0, 2, 0, 9}},
      {"partial length field",
       {0, 0, 0, 1, 4, 0, 0},
       {4},
       {0xEE},
       {0, 0, 0, 1, 4, 0, 0, 0, 2, 0, 9}},
      {"huge length",
       {0xFF, 0xFF, 0xFF, 0xFF, 1},
       {0xEE},
       {0xEE},
       {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 9}},
  };
  // For each malformed value, reads return only complete entries, and set_element(1) replaces or
  // appends without reading past the end.
  for (const Case& c : cases) {
    Config_var list(int_list());
    delete list.set_value(c.value.data(), c.value.size());
    EXPECT_EQ(element(&list, 0), c.first) << c.what;
    EXPECT_EQ(element(&list, 1), c.second) << c.what;
    std::unique_ptr<Config_var> nine(make_int(9));
    // In "huge length" the skip to index 1 fails on the first entry, so the new entry is appended
    // after all five bytes.
    EXPECT_EQ(list.set_element(1, nine.get()), nullptr) << c.what;
    EXPECT_EQ(value_of(&list), c.after_set1) << c.what;
  }

  // A null list value reads as empty.
  Config_var list(int_list());
  // set_value with null data makes the value null, and set_element(3) then appends onto an empty
  // byte string, giving a single entry.
  delete list.set_value(nullptr, 0);
  EXPECT_EQ(list.get_element(0), nullptr);
  std::unique_ptr<Config_var> one(make_int(1));
  EXPECT_EQ(list.set_element(3, one.get()), nullptr);
  EXPECT_EQ(value_of(&list), (Bytes{0, 0, 0, 2, 0, 1}));
}

TEST(Config_list_type, TypesAreSharedByElementType) {
  Config_list_type* ints = int_list();
  EXPECT_EQ(ints, int_list());
  EXPECT_EQ(ints->base_type(), CT_LIST);
  EXPECT_EQ(ints->element_type(), Config_int_type::instance());
  Config_list_type* strings = Config_list_type::instance(Config_string_type::instance());
  // A list type can itself be an element type, and asking again with strings returns the nested
  // type that is already registered.
  Config_list_type* nested = Config_list_type::instance(strings);
  EXPECT_NE(strings, ints);
  EXPECT_EQ(nested->element_type(), strings);
  EXPECT_EQ(Config_list_type::instance(strings), nested);
  EXPECT_EQ(Config_list_type::instance(nullptr), nullptr);
}

// The registry is emptied after filling it, so that the other tests find free slots.
TEST(Config_list_type, RegistryHoldsTenTypesUntilReset) {
  Config_list_type* first = int_list();
  // Each pass asks for a list of the previous type, so every call names a new element type and
  // takes a new slot until all 10 are used.
  Config_type* element = first;
  while (Config_list_type::registered() < Config_list_type::kRegistrySlots) {
    element = Config_list_type::instance(element);
    ASSERT_NE(element, nullptr);
  }
  EXPECT_EQ(Config_list_type::registered(), 10);
  // element is the tenth type and no list uses it as an element yet, so a new slot would be needed
  // and none is free.
  EXPECT_EQ(Config_list_type::instance(element), nullptr);  // an eleventh
  EXPECT_EQ(int_list(), first);                             // registered types are still found
  // reset deletes first and every other registered type, and int_list() below registers a new one
  // in slot 0.
  Config_list_type::reset();
  EXPECT_EQ(Config_list_type::registered(), 0);
  ASSERT_NE(int_list(), nullptr);
  EXPECT_EQ(Config_list_type::registered(), 1);
  EXPECT_EQ(int_list()->element_type(), Config_int_type::instance());
}
