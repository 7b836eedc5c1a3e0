/*
 * Tests struct types built on the shared port_host type: name lookup that ignores case, the byte
 * layout after members are set, values whose first entry overruns, when member lists compare
 * equal, and filling and emptying the registry. The last test resets the registry twice, so no
 * type obtained before a reset is used after it.
 */
#include "config_struct_type.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "config_error.h"
#include "config_test_support.h"
#include "config_var.h"

typedef std::vector<unsigned char> Bytes;

static Bytes value_of(const Config_var* v) {
  return v->value() == nullptr ? Bytes() : Bytes(v->value(), v->value() + v->size());
}

TEST(Config_struct_type, MembersByName) {
  Config_struct_type* t = port_host();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->base_type(), CT_STRUCT);
  EXPECT_EQ(t->num_of_elements(), 2);
  EXPECT_STREQ(t->element_name(1), "host");
  EXPECT_EQ(t->element_name(2), nullptr);
  EXPECT_EQ(t->element_name(-1), nullptr);
  EXPECT_EQ(t->get_index("HoSt"), 1);
  EXPECT_EQ(t->get_index("nosuch"), -1);
  EXPECT_EQ(t->get_element_type("PORT"), Config_int_type::instance());
  EXPECT_EQ(t->get_element_type("nosuch"), nullptr);
  EXPECT_EQ(t->get_element_type(1), Config_string_type::instance());
  EXPECT_EQ(t->get_element_type(5), nullptr);
}

TEST(Config_struct_type, ValueAccess) {
  Config_var v(port_host());
  // A new variable starts with two empty entries, one 4-byte zero length per member.
  EXPECT_EQ(value_of(&v), Bytes(8, 0));

  std::unique_ptr<Config_var> port(v.get_element("PORT"));
  ASSERT_NE(port, nullptr);
  EXPECT_STREQ(port->name(), "PORT");  // named as asked for
  EXPECT_EQ(port->type(), Config_int_type::instance());
  EXPECT_EQ(port->size(), 0u);  // the empty entry of a new variable

  Config_var host(Config_string_type::instance());
  // The expected entry length of 3 below shows that the string set_value of "ab" with n 2 stores
  // 'a', 'b' and a NUL.
  delete host.set_value("ab", 2);
  EXPECT_EQ(v.set_element("Host", &host), nullptr);
  unsigned char p80[] = {0x00, 0x50};
  delete port->set_value(p80, 2);
  // "Host" and "port" differ in case from the declared names and still find their members.
  EXPECT_EQ(v.set_element("port", port.get()), nullptr);
  EXPECT_EQ(value_of(&v), (Bytes{0, 0, 0, 2, 0x00, 0x50, 0, 0, 0, 3, 'a', 'b', 0}));

  std::unique_ptr<Config_var> back(v.get_element("host"));
  ASSERT_NE(back, nullptr);
  // STREQ works here because the stored string bytes end with the NUL.
  EXPECT_STREQ((const char*)back->value(), "ab");

  Config_error* e = v.set_element("nosuch", &host);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code(), -2);
  EXPECT_STREQ(e->error_msg(), "invalid struct element name 'nosuch'\n");
  delete e;
  EXPECT_EQ(v.get_element("nosuch"), nullptr);
}

TEST(Config_struct_type, MalformedValuesAreNeverOverrun) {
  // The first entry claims more bytes than the value holds: neither member can be reached
  // and nothing is changed.
  Config_var v(port_host());
  // The first entry claims 9 bytes but only 2 follow, so the port entry is incomplete and host's
  // entry cannot be found.
  Bytes bad = {0, 0, 0, 9, 1, 2};
  delete v.set_value(bad.data(), bad.size());
  EXPECT_EQ(v.get_element("port"), nullptr);
  EXPECT_EQ(v.get_element("host"), nullptr);
  Config_var host(Config_string_type::instance());
  // This returns null even though nothing was written.
  EXPECT_EQ(v.set_element("host", &host), nullptr);
  EXPECT_EQ(value_of(&v), bad);
}

TEST(Config_struct_type, SharedByEqualMembers) {
  Config_struct_type* t = port_host();
  // The second port_host() call builds equal members and gets the registered type back.
  EXPECT_EQ(port_host(), t);
  Config_struct_info upper[] = {member("PORT", Config_int_type::instance()),
                                member("HOST", Config_string_type::instance())};
  EXPECT_EQ(Config_struct_type::instance(upper, 2), t);  // names ignore case

  struct Case {
    const char* what;
    std::vector<Config_struct_info> members;
    int equal;
  } cases[] = {
      {"same",
       {member("port", Config_int_type::instance()),
        member("host", Config_string_type::instance())},
       1},
      {"fewer", {member("port", Config_int_type::instance())}, 0},
      {"other type",
       {member("port", Config_boolean_type::instance()),
        member("host", Config_string_type::instance())},
       0},
      {"other order",
       {member("host", Config_string_type::instance()),
        member("port", Config_int_type::instance())},
       0},
      {"other name",
       {member("port", Config_int_type::instance()),
        member("hostx", Config_string_type::instance())},
       0},
  };
  // compare_struct_info is called directly, so these member lists take no registry slots.
  for (Case& c : cases)
    EXPECT_EQ(t->compare_struct_info(c.members.data(), (int)c.members.size()), c.equal) << c.what;

  // The registry keeps its own copy of the members.
  Config_struct_info temp[] = {member("scratch", Config_int_type::instance())};
  Config_struct_type* s = Config_struct_type::instance(temp, 1);
  ASSERT_NE(s, nullptr);
  // Clearing the caller's array after instance() shows that the type copied the names and does not
  // point at them.
  memset(temp, 0, sizeof temp);
  EXPECT_STREQ(s->element_name(0), "scratch");
  EXPECT_EQ(Config_struct_type::instance(nullptr, 1), nullptr);
  EXPECT_EQ(Config_struct_type::instance(temp, -1), nullptr);
}

// The registry is emptied after filling it, so that the other tests find free slots.
TEST(Config_struct_type, RegistryHoldsTenTypesUntilReset) {
  // kept may take a new slot or find one filled in an earlier test; each filler has a distinct
  // name and needs its own slot until all 10 are used.
  Config_struct_type* kept = port_host();
  int made = 0;
  while (Config_struct_type::registered() < Config_struct_type::kRegistrySlots) {
    Config_struct_info m =
        member(("filler" + std::to_string(made++)).c_str(), Config_int_type::instance());
    ASSERT_NE(Config_struct_type::instance(&m, 1), nullptr);
  }
  Config_struct_info eleventh = member("eleventh", Config_int_type::instance());
  EXPECT_EQ(Config_struct_type::instance(&eleventh, 1), nullptr);
  EXPECT_EQ(port_host(), kept);
  // reset deletes kept and every other registered type, so only types obtained after this point
  // are used below.
  Config_struct_type::reset();
  EXPECT_EQ(Config_struct_type::registered(), 0);
  Config_struct_type* again = Config_struct_type::instance(&eleventh, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->element_name(0), "eleventh");
  EXPECT_EQ(Config_struct_type::registered(), 1);
  // The second reset leaves the registry empty for any later test.
  Config_struct_type::reset();
}
