// The seed corpus of the configuration-transfer fuzz target: valid transfer bodies built
// with the codec itself. The committed files must match what the codec writes today; set
// OS_WRITE_SEEDS=1 to (re)write them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config_error.h"
#include "config_list_type.h"
#include "config_struct_type.h"
#include "config_test_support.h"
#include "config_var.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"

typedef std::vector<unsigned char> Bytes;

// The corpus directory sits beside this source file: __FILE__ is cut at its last slash, and the
// fuzz corpus path is taken relative to that directory.
static std::string corpus_dir() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../fuzz/corpus/monitor_config/";
}

// set_name returns a newly allocated error or null (config_error.h), and the result is deleted
// unread. That discards either case, so every helper below hands back a named variable with no
// check.
static Config_var* var(const char* name, Config_type* type) {
  Config_var* v = new Config_var(type);
  delete v->set_name(name);
  return v;
}

// The short is stored as two big-endian bytes. For example, 7070 is 0x1B9E, which gives {0x1B,
// 0x9E}, and 10 gives {0x00, 0x0A}.
static Config_var* int_var(const char* name, short n) {
  Config_var* v = var(name, Config_int_type::instance());
  unsigned char bytes[2] = {(unsigned char)(n >> 8), (unsigned char)n};
  delete v->set_value(bytes, 2);
  return v;
}

static Config_var* string_var(const char* name, const char* text) {
  Config_var* v = var(name, Config_string_type::instance());
  delete v->set_value(text, strlen(text));
  return v;
}

static Config_var* bool_var(const char* name, bool on) {
  Config_var* v = var(name, Config_boolean_type::instance());
  // The boolean value is one byte, 1 for true and 0 for false.
  unsigned char b = on;
  delete v->set_value(&b, 1);
  return v;
}

// Elements have no name and are set at indexes 0, 1, 2 and so on. Each element stays owned by its
// unique_ptr and is deleted at the end of its loop turn, after set_element.
static Config_var* int_list(const char* name, std::vector<short> items) {
  Config_var* v = var(name, Config_list_type::instance(Config_int_type::instance()));
  for (size_t i = 0; i < items.size(); i++) {
    std::unique_ptr<Config_var> e(int_var(nullptr, items[i]));
    delete v->set_element((int)i, e.get());
  }
  return v;
}

// This builds a list of lists of strings with two inner lists. The second inner list holds "/test"
// and an empty string, so the corpus also carries a zero-length string entry.
static Config_var* nested_list(const char* name) {
  Config_type* strings = Config_list_type::instance(Config_string_type::instance());
  Config_var* v = var(name, Config_list_type::instance(strings));
  const char* groups[][2] = {{"/live", "/vod"}, {"/test", ""}};
  for (int i = 0; i < 2; i++) {
    std::unique_ptr<Config_var> inner(var(nullptr, strings));
    for (int j = 0; j < 2; j++) {
      std::unique_ptr<Config_var> s(string_var(nullptr, groups[i][j]));
      delete inner->set_element(j, s.get());
    }
    delete v->set_element(i, inner.get());
  }
  return v;
}

static Config_var* listen_struct(const char* name) {
  Config_struct_info members[] = {member("port", Config_int_type::instance()),
                                  member("host", Config_string_type::instance())};
  Config_var* v = var(name, Config_struct_type::instance(members, 2));
  std::unique_ptr<Config_var> port(int_var(nullptr, 7070));
  std::unique_ptr<Config_var> host(string_var(nullptr, "127.0.0.1"));
  delete v->set_element("port", port.get());
  delete v->set_element("host", host.get());
  return v;
}

// This struct has a list as one of its members, so the seed nests a composite type inside a
// composite type.
static Config_var* mixed_struct(const char* name) {
  Config_struct_info members[] = {
      member("ports", Config_list_type::instance(Config_int_type::instance())),
      member("enabled", Config_boolean_type::instance())};
  Config_var* v = var(name, Config_struct_type::instance(members, 2));
  std::unique_ptr<Config_var> ports(int_list(nullptr, {554, 7070, 8080}));
  std::unique_ptr<Config_var> on(bool_var(nullptr, true));
  delete v->set_element("ports", ports.get());
  delete v->set_element("enabled", on.get());
  return v;
}

// A transfer body holding the variables (the caller's, deleted here).
static Bytes transfer(std::vector<Config_var*> vars) {
  // The message buffer is 8192 bytes. Each variable is deleted right after its write, even when
  // the write failed, so this function releases every pointer in the vector.
  KTMP2Message m(8192);
  m.set_opcode(0x2001);
  m.add_fill(2);
  for (Config_var* v : vars) {
    EXPECT_EQ(m.add_config_var(v), 0) << v->name();
    delete v;
  }
  unsigned char* p = m.message();
  // Only the body is kept, from kHeaderSize up to the message length. The seed therefore starts
  // where a parser given just the body starts reading.
  return Bytes(p + KTMP2Message::kHeaderSize, p + m.length());
}

// file is the name under corpus_dir(). vars is how many variables parsing the body must yield.
struct Seed {
  std::string file;
  int vars;
  Bytes body;
};

// Every call rebuilds all eight bodies with the codec, so the comparison below always uses what
// the codec writes now.
static std::vector<Seed> seeds() {
  return {
      {"int", 1, transfer({int_var("max", 10)})},
      {"string", 1, transfer({string_var("motd", "hello")})},
      {"boolean", 1, transfer({bool_var("verbose", true)})},
      {"list", 1, transfer({int_list("ports", {1, 2, 3})})},
      {"nested_list", 1, transfer({nested_list("mounts")})},
      {"struct", 1, transfer({listen_struct("listen")})},
      {"mixed_struct", 1, transfer({mixed_struct("service")})},
      {"transfer", 6,
       transfer({int_var("max", 10), string_var("motd", "hello"), bool_var("verbose", false),
                 int_list("ports", {554}), listen_struct("listen"), mixed_struct("service")})},
  };
}

TEST(ConfigCorpus, SeedsAreValidTransfers) {
  for (Seed& s : seeds()) {
    KTMP2Parser p(s.body.data(), s.body.size());
    int n = 0;
    while (Config_var* v = p.get_config_var()) {
      n++;
      delete v;
    }
    EXPECT_EQ(n, s.vars) << s.file;
    // At most three bytes may stay unread after the last variable. For example, the "int" seed is
    // 2+3 name, 2 type, 4 length and 2 value bytes, which is 13 bytes followed by 3 bytes of fill.
    EXPECT_LT(s.body.size() - p.position(), 4u) << s.file << ": unread bytes";
  }
}

TEST(ConfigCorpus, CommittedSeedsMatchTheCodec) {
  // Any value of OS_WRITE_SEEDS turns on writing, including "0" or an empty value, because only
  // the variable's presence is tested.
  bool write = getenv("OS_WRITE_SEEDS") != nullptr;
  for (Seed& s : seeds()) {
    std::string path = corpus_dir() + s.file;
    if (write) {
      std::ofstream out(path, std::ios::binary);
      out.write((const char*)s.body.data(), (std::streamsize)s.body.size());
      ASSERT_TRUE(out.good()) << path;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path << " missing (OS_WRITE_SEEDS=1 writes it)";
    // The file is read whole in binary mode, so the comparison is byte for byte.
    Bytes committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(committed, s.body) << path;
  }
}
