/*
 * These tests check the wire form of configuration types and variables byte for byte against
 * hand-built bytes, then read each one back through KTMP2Parser. They also cover inputs the reader
 * must refuse, together with the error value each refusal leaves. str and cat build the expected
 * fields. The last test fills the struct-type registry and empties it again at its end.
 */
#include "config_io.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "config_error.h"
#include "config_test_support.h"
#include "config_var.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"

typedef std::vector<unsigned char> Bytes;

// The body bytes written by `write` into a fresh message (header excluded, no fill).
template <typename F>
static Bytes body_of(F write, int* result = nullptr) {
  // The message is a fresh 4096-byte one. The 4 header bytes are cut off, and the written result
  // is passed back only when result is non-null.
  KTMP2Message m(4096);
  m.add_fill(2);
  int r = write(m);
  if (result) *result = r;
  unsigned char* p = m.message();
  return Bytes(p + 4, p + m.length());
}

static Bytes str(const std::string& s) {
  // The expected string field is a big-endian u16 length followed by the bytes, with no NUL.
  Bytes b(2 + s.size());
  b[0] = (unsigned char)(s.size() >> 8);
  b[1] = (unsigned char)s.size();
  memcpy(b.data() + 2, s.data(), s.size());
  return b;
}

static Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// These bytes are the name "max" (00 03 then three letters), the int base type (00 00), the value
// length 2 (00 00 00 02) and the value 0x000A, which is 10.
static const Bytes kMaxVar = {0x00, 0x03, 'm',  'a',  'x',  0x00, 0x00,
                              0x00, 0x00, 0x00, 0x02, 0x00, 0x0A};

TEST(ConfigWire, VariableIsByteExact) {
  Config_var v(Config_int_type::instance());
  delete v.set_name("max");
  unsigned char ten[] = {0x00, 0x0A};
  delete v.set_value(ten, 2);
  int r = -9;
  Bytes body = body_of([&](KTMP2Message& m) { return m.add_config_var(&v); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Bytes(body.begin(), body.begin() + kMaxVar.size()), kMaxVar);
  EXPECT_EQ(body.size(), 16u);  // 13 bytes and 3 of fill

  KTMP2Parser p(body.data(), body.size());
  std::unique_ptr<Config_var> back(p.get_config_var());
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->name(), "max");
  EXPECT_EQ(back->type(), Config_int_type::instance());
  EXPECT_EQ(Bytes(back->value(), back->value() + back->size()), (Bytes{0x00, 0x0A}));
  EXPECT_EQ(p.get_config_var(), nullptr);  // the fill ends the sequence
}

TEST(ConfigWire, TypeDescriptors) {
  Config_list_type* ints = Config_list_type::instance(Config_int_type::instance());
  Config_list_type* lists =
      Config_list_type::instance(Config_list_type::instance(Config_string_type::instance()));
  Config_struct_info with_list[] = {member("ports", ints)};
  struct Case {
    const char* what;
    Config_type* type;
    Bytes wire;
  } cases[] = {
      {"integer", Config_int_type::instance(), {0, 0}},
      {"string", Config_string_type::instance(), {0, 1}},
      {"boolean", Config_boolean_type::instance(), {0, 3}},
      {"list of integers", ints, {0, 2, 0, 0}},
      {"list of lists of strings", lists, {0, 2, 0, 2, 0, 1}},
      {"struct", port_host(), cat({{0, 4, 0, 2}, str("port"), {0, 0}, str("host"), {0, 1}})},
      {"struct with a list", Config_struct_type::instance(with_list, 1),
       cat({{0, 4, 0, 1}, str("ports"), {0, 2, 0, 0}})},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.type, nullptr) << c.what;
    Bytes body = body_of([&](KTMP2Message& m) { return m.add_config_type(c.type); });
    EXPECT_EQ(Bytes(body.begin(), body.begin() + c.wire.size()), c.wire) << c.what;
    Bytes wire = c.wire;
    KTMP2Parser p(wire.data(), wire.size());
    // Types come from shared registries, so a parsed type must be the very same object as the
    // written one, not an equal copy.
    EXPECT_EQ(p.get_config_type(), c.type) << c.what << ": not the shared object";
    EXPECT_EQ(p.end_of_message(), 1) << c.what;
  }
}

TEST(ConfigWire, SequenceOfVariables) {
  Config_var a(port_host());
  delete a.set_name("listen");
  Config_var b(Config_boolean_type::instance());
  delete b.set_name("verbose");
  unsigned char yes = 1;
  delete b.set_value(&yes, 1);
  Config_var c(Config_string_type::instance());  // null value: sent as empty
  delete c.set_name("motd");
  delete c.set_value(nullptr, 0);

  Bytes body = body_of([&](KTMP2Message& m) {
    // The results are joined with | rather than ||, so all three writes always happen, and any -1
    // leaves the combined result nonzero.
    return m.add_config_var(&a) | m.add_config_var(&b) | m.add_config_var(&c);
  });
  KTMP2Parser p(body.data(), body.size());
  const char* names[] = {"listen", "verbose", "motd"};
  Bytes values[] = {Bytes(8, 0), {1}, {0}};
  for (int i = 0; i < 3; i++) {
    std::unique_ptr<Config_var> v(p.get_config_var());
    ASSERT_NE(v, nullptr) << names[i];
    EXPECT_STREQ(v->name(), names[i]);
    EXPECT_EQ(Bytes(v->value(), v->value() + v->size()), values[i]) << names[i];
  }
  EXPECT_EQ(p.get_config_var(), nullptr);
}

TEST(ConfigWire, UnreadableVariablesReadAsNull) {
  // These are the limits on each side: 256 and 257 for a variable name, and 255 and 256 for a
  // member name.
  std::string name256(256, 'n'), name257(257, 'n');
  std::string member255(255, 'm'), member256(256, 'm');
  Bytes deep;
  // This is 100,000 list codes, then the int code and a zero value length. The reader refuses it
  // at kConfigTypeMaxDepth without reading further, so error stays 0.
  for (int i = 0; i < 100000; i++) deep.insert(deep.end(), {0, 2});
  deep.insert(deep.end(), {0, 0, 0, 0, 0, 0});

  struct Case {
    const char* what;
    Bytes wire;
    bool readable;
    int error;
  } cases[] = {
      {"name of 256", cat({str(name256), {0, 0, 0, 0, 0, 0}}), true, 0},
      {"name of 257", cat({str(name257), {0, 0, 0, 0, 0, 0}}), false, 0},
      {"member name of 255",
       cat({str("s"), {0, 4, 0, 1}, str(member255), {0, 0, 0, 0, 0, 4}, {0, 0, 0, 0}}), true, 0},
      {"member name of 256",
       cat({str("s"), {0, 4, 0, 1}, str(member256), {0, 0, 0, 0, 0, 4}, {0, 0, 0, 0}}), false, 0},
      {"base type 7", cat({str("x"), {0, 7, 0, 0, 0, 0}}), false, 0},
      {"negative base type", cat({str("x"), {0xFF, 0xFF, 0, 0, 0, 0}}), false, 0},
      {"list of base type 9", cat({str("x"), {0, 2, 0, 9, 0, 0, 0, 0}}), false, 0},
      {"negative member count", cat({str("x"), {0, 4, 0xFF, 0xFF, 0, 0, 0, 0}}), false, 0},
      {"value past the end", cat({str("x"), {0, 0, 0, 0, 0, 3, 1, 2}}), false, -1},
      {"negative value length", cat({str("x"), {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}}), false, -1},
      {"cut in the type", cat({str("x"), {0, 4, 0, 1}, str("m")}), false, -1},
      {"nesting deeper than any registry", cat({str("x"), deep}), false, 0},
      {"empty body", {}, false, -1},
  };
  for (Case& c : cases) {
    KTMP2Parser p(c.wire.data(), c.wire.size());
    std::unique_ptr<Config_var> v(p.get_config_var());
    EXPECT_EQ(v != nullptr, c.readable) << c.what;
    EXPECT_EQ(p.error(), c.error) << c.what;
  }
}

TEST(ConfigWire, WriterStopsWhenFull) {
  Config_var v(Config_string_type::instance());
  delete v.set_name("greeting");
  std::string text(100, 'g');
  delete v.set_value(text.data(), text.size());
  // A 64-byte message cannot hold a 100-byte value. The write fails, and the length must still
  // stay within the buffer.
  KTMP2Message m(64);
  m.add_fill(2);
  EXPECT_EQ(m.add_config_var(&v), -1);
  EXPECT_LE(m.length(), 64u);
  EXPECT_EQ(m.add_config_type(nullptr), -1);
  // A default-constructed variable has no type given to it, and the writer refuses it.
  Config_var untyped;
  EXPECT_EQ(m.add_config_var(&untyped), -1);
}

// A struct type over the wire that the full registry cannot take reads as null; after a
// reset the same bytes read as a variable again. The registry is emptied at the end so
// that the other tests find free slots.
TEST(ConfigWire, EleventhStructTypeReadsAsNullUntilReset) {
  int made = 0;
  // Distinct one-member struct types f0, f1 and so on are registered until the registry is full.
  // The count starts from whatever earlier tests have already registered.
  while (Config_struct_type::registered() < Config_struct_type::kRegistrySlots) {
    Bytes wire = cat({{0, 4, 0, 1}, str("f" + std::to_string(made++)), {0, 0}});
    KTMP2Parser p(wire.data(), wire.size());
    ASSERT_NE(p.get_config_type(), nullptr);
  }
  // Here the descriptor parses, but the full registry refuses the type, so the variable reads as
  // null.
  Bytes wire = cat({str("v"), {0, 4, 0, 1}, str("eleventh"), {0, 0}, {0, 0, 0, 4}, {0, 0, 0, 0}});
  KTMP2Parser full(wire.data(), wire.size());
  EXPECT_EQ(full.get_config_var(), nullptr);
  Config_struct_type::reset();
  KTMP2Parser emptied(wire.data(), wire.size());
  std::unique_ptr<Config_var> v(emptied.get_config_var());
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->name(), "v");
  // The variable is destroyed before the final reset, so no variable of a registered struct type
  // remains when the registry is emptied.
  v.reset();
  Config_struct_type::reset();
}
