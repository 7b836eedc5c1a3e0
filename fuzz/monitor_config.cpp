// Feeds arbitrary bytes to the message reader as a configuration transfer body: reads
// variables until one cannot be read, walks the list elements and struct members of each,
// and checks that writing a variable and reading it back gives the same bytes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "config_error.h"
#include "config_list_type.h"
#include "config_struct_type.h"
#include "config_var.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"

typedef std::vector<unsigned char> Bytes;

static void fail(const char* what) {
  fprintf(stderr, "monitor_config: %s\n", what);
  abort();
}

static Bytes value_of(Config_var* v) {
  return v->value() == nullptr ? Bytes() : Bytes(v->value(), v->value() + v->size());
}

// The variable's wire form; the capacity is the room the writer is allowed.
static Bytes wire_form(Config_var* v, unsigned long capacity) {
  KTMP2Message m(capacity);
  m.add_fill(2);
  if (m.add_config_var(v) != 0) fail("variable does not fit the room its own wire form took");
  unsigned char* p = m.message();
  return Bytes(p + KTMP2Message::kHeaderSize, p + m.length());
}

static Config_var* copy_of(Config_var* v) {
  Config_var* c = new Config_var(v->type());
  delete c->set_value(v->value(), v->size());
  return c;
}

// Putting an element back where it was read from must leave the value as it was.
static void check_put_back(Config_var* v, int index, const char* name, Config_var* element) {
  Config_var* c = copy_of(v);
  Config_error* e =
      name != nullptr ? c->set_element(name, element) : c->set_element(index, element);
  if (e != nullptr) fail("putting an element back failed");
  if (value_of(c) != value_of(v)) fail("putting an element back changed the value");
  delete c;
}

static void walk_elements(Config_var* v) {
  Config_type* t = v->type();
  if (t->base_type() == CT_LIST) {
    for (int i = 0;; i++) {
      Config_var* e = v->get_element(i);
      if (e == nullptr) break;
      if (e->type() != static_cast<Config_list_type*>(t)->element_type())
        fail("list element of the wrong type");
      walk_elements(e);
      check_put_back(v, i, nullptr, e);
      delete e;
    }
  } else if (t->base_type() == CT_STRUCT) {
    Config_struct_type* st = static_cast<Config_struct_type*>(t);
    for (int i = 0; i < st->num_of_elements(); i++) {
      Config_var* e = v->get_element(st->element_name(i));
      if (e == nullptr) continue;
      walk_elements(e);
      check_put_back(v, 0, st->element_name(i), e);
      delete e;
    }
    if (st->get_index("?") < 0) {
      Config_var* c = copy_of(v);
      Config_error* e = c->set_element("?", c);
      if (e == nullptr || e->code() != CE_NO_MEMBER || value_of(c) != value_of(v))
        fail("unknown member accepted");
      delete e;
      delete c;
    }
  }
}

static void round_trip(Config_var* v, unsigned long consumed) {
  // Reading adds at most a string's NUL or a boolean's byte to what was consumed.
  Bytes first = wire_form(v, KTMP2Message::kHeaderSize + consumed + 8);
  KTMP2Parser p(first.data(), first.size());
  Config_var* back = p.get_config_var();
  if (back == nullptr) fail("written variable does not read back");
  if (p.position() > first.size() || first.size() - p.position() >= 4)
    fail("read back a different length");
  if (back->type() != v->type() || strcmp(back->name(), v->name()) != 0 ||
      value_of(back) != value_of(v))
    fail("read back a different variable");
  if (wire_form(back, first.size() + KTMP2Message::kHeaderSize) != first)
    fail("second wire form differs");
  delete back;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly sized copy, so that any read past the end is caught.
  unsigned char* body = (unsigned char*)malloc(size > 0 ? size : 1);
  if (size > 0) memcpy(body, data, size);
  KTMP2Parser p(body, size);
  for (;;) {
    unsigned long start = p.position();
    Config_var* v = p.get_config_var();
    if (v == nullptr) break;
    if (v->type() == nullptr || v->name() == nullptr || v->value() == nullptr)
      fail("incomplete variable");
    walk_elements(v);
    round_trip(v, p.position() - start);
    delete v;
  }
  free(body);
  // Each input starts with empty type registries: otherwise, once the types of earlier
  // inputs have filled them, every new list or struct type would read as null.
  Config_list_type::reset();
  Config_struct_type::reset();
  return 0;
}
