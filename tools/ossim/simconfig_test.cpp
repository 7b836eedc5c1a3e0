/*
 * Checks that each scenario notation gives the expected descriptor and value bytes, and that what
 * EncodeSimVar writes, followed by unrelated bytes, is decoded back to the same type and value
 * with pos stopping at the variable's end. Then checks that malformed notation is refused with an
 * error message, and that truncated or invalid wire forms give -1 while pos stays at 0.
 */
#include "simconfig.h"

#include <gtest/gtest.h>

#include <string>

#include "message_builder.h"

namespace {

using msg::Elem;
using msg::Long;
using msg::Short;
using msg::Str;
// The NUL that ends every string value.
const std::string kNul(1, '\0');

TEST(SimConfigTest, NotationGivesTheWireForm) {
  struct Case {
    const char* text;
    std::string type, value;
  } cases[] = {
      {"int -2", Short(0), Short(0xFFFE)},
      {"int 0x10", Short(0), Short(16)},
      {"int", Short(0), Short(0)},
      {"string \"two words, \\\"quoted\\\"\"", Short(1), "two words, \"quoted\"" + kNul},
      {"string plain", Short(1), "plain" + kNul},
      {"bool TRUE", Short(3), std::string(1, '\1')},
      {"list<int> [1, 2]", Short(2) + Short(0), Elem(Short(1)) + Elem(Short(2))},
      {"list<string> []", Short(2) + Short(1), ""},
      {"list<list<bool>> [[true], []]", Short(2) + Short(2) + Short(3),
       Elem(Elem(std::string(1, '\1'))) + Elem("")},
      {"struct{a:int,b:string} {B=x}",
       Short(4) + Short(2) + Str("a") + Short(0) + Str("b") + Short(1),
       Elem("") + Elem("x" + kNul)},
      {"struct{p:list<int>} {p=[7]}", Short(4) + Short(1) + Str("p") + Short(2) + Short(0),
       Elem(Elem(Short(7)))},
  };
  for (const Case& c : cases) {
    SimVar v;
    v.name = "v";
    // The name is set beforehand because ParseSimVar fills only type and value, while EncodeSimVar
    // writes the name.
    EXPECT_EQ("", ParseSimVar(c.text, v)) << c.text;
    EXPECT_EQ(c.type, v.type) << c.text;
    EXPECT_EQ(c.value, v.value) << c.text;
    // What is encoded decodes to the same variable.
    std::string wire = EncodeSimVar(v) + "tail";
    size_t pos = 0;
    SimVar back;
    ASSERT_EQ(0, DecodeSimVar(wire, pos, back)) << c.text;
    // The 4 bytes of "tail" must remain unread: decoding stops exactly at the end of the variable.
    EXPECT_EQ(wire.size() - 4, pos);
    EXPECT_EQ(v.type, back.type);
    EXPECT_EQ(v.value, back.value);
  }
}

TEST(SimConfigTest, BadNotationAndBadWireFormAreRefused) {
  // The cases are, in order: an unknown type, a bad integer, a bad boolean, a missing '>', a
  // missing ']', an unknown member, a member without a type, extra text, and list nesting deeper
  // than kMaxDepth.
  for (const char* text : {"float 1", "int x", "bool maybe", "list<int [1]", "list<int> [1",
                           "struct{a:int} {z=1}", "struct{a} {}", "int 1 2",
                           "list<list<list<list<list<list<list<list<list<list<list<list<list<"
                           "list<list<list<list<list<int>>>>>>>>>>>>>>>>>> []"}) {
    SimVar v;
    EXPECT_NE("", ParseSimVar(text, v)) << text;
  }
  // A valid variable named "n" of type int, with a value length of 2 and the value 5.
  const std::string good = Str("n") + Short(0) + Long(2) + Short(5);
  // The cases are: the value one byte short, base type 9, and a value length far beyond the body.
  for (const std::string& bad : {good.substr(0, good.size() - 1), Str("n") + Short(9) + Long(0),
                                 Str("n") + Short(0) + Long(0xFFFFFFFF)}) {
    size_t pos = 0;
    SimVar v;
    EXPECT_EQ(-1, DecodeSimVar(bad, pos, v));
    EXPECT_EQ(0u, pos);
  }
}

}  // namespace
