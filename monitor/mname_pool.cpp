// Reference-counted shared names.
#include "mname_pool.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

typedef std::unordered_map<std::string_view, struct Name*> NameTable;

struct Name {
  long holds;
  NameTable* table;  // the table of the thread that made the name
  size_t length;
  char text[1];  // length + 1 bytes, allocated with the record
};

// Every thread that keeps a model has a table of its own (the model is single-threaded, but
// a program may keep one model per thread). A table lives as long as a name in it: one
// still holding names when its thread ends is kept, reachable from the list of kept tables,
// so that objects destroyed during the program's exit can still give their names back.
struct ThreadTable {
  NameTable* table = new NameTable;
  ~ThreadTable() {
    if (table->empty()) {
      delete table;
      return;
    }
    static std::mutex kept_mutex;
    static std::vector<NameTable*>* kept = new std::vector<NameTable*>;
    std::lock_guard<std::mutex> lock(kept_mutex);
    kept->push_back(table);
  }
};

NameTable& Table() {
  static thread_local ThreadTable mine;
  return *mine.table;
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
  if (!n) return nullptr;
  n->holds = 1;
  n->table = &table;
  n->length = key.size();
  memcpy(n->text, name, key.size() + 1);
  table.emplace(std::string_view(n->text, n->length), n);
  return n->text;
}

void MNamePool_Release(const char* name) {
  if (!name) return;
  Name* n = RecordOf(name);
  if (--n->holds > 0) return;
  n->table->erase(std::string_view(n->text, n->length));
  free(n);
}
