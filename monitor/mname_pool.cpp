// Reference-counted shared names.
#include "mname_pool.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string_view>
#include <unordered_map>

#include "out_of_memory.h"

namespace {

struct Name {
  long holds;
  size_t length;
  char text[1];  // length + 1 bytes, allocated with the record
};

typedef std::unordered_map<std::string_view, Name*> NameTable;

// Allocated once and never destroyed, so that objects destroyed during the program's exit
// can still give their names back.
NameTable& Table() {
  static NameTable* table = new NameTable;
  return *table;
}

Name* RecordOf(const char* text) {
  return reinterpret_cast<Name*>(const_cast<char*>(text) - offsetof(Name, text));
}

}  // namespace

const char* MNamePool_Acquire(const char* name) {
  if (!name) return nullptr;
  std::string_view key(name);
  NameTable& table = Table();
  auto it = table.find(key);
  if (it != table.end()) {
    it->second->holds++;
    return it->second->text;
  }
  Name* n = static_cast<Name*>(malloc(offsetof(Name, text) + key.size() + 1));
  if (!n) oom_fail();
  n->holds = 1;
  n->length = key.size();
  memcpy(n->text, name, key.size() + 1);
  table.emplace(std::string_view(n->text, n->length), n);
  return n->text;
}

void MNamePool_Release(const char* name) {
  if (!name) return;
  Name* n = RecordOf(name);
  if (--n->holds > 0) return;
  Table().erase(std::string_view(n->text, n->length));
  free(n);
}
