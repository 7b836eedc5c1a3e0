// Reference-counted shared names.
#include "mname_pool.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

#include "out_of_memory.h"

namespace {

typedef std::unordered_map<std::string_view, struct Name*> NameTable;

struct Name {
  long holds;
  NameTable* table;  // the table of the thread that made the name
  size_t length;
  char text[1];  // length + 1 bytes, allocated with the record
};

// Every thread that keeps a model has a table of its own (the model is single-threaded, but
// a program may keep one model per thread). A table lives as long as a name in it: one still
// holding names when its thread ends stays on the list of tables, reachable, so that objects
// destroyed during the program's exit can still give their names back.
struct TableNode {
  NameTable names;
  TableNode* prev = nullptr;
  TableNode* next = nullptr;
};

std::mutex g_tables_mutex;      // guards the links of the list
TableNode* g_tables = nullptr;  // every table of a running thread or still holding names

struct ThreadTable {
  TableNode* node;
  ThreadTable() : node(new TableNode) {
    std::lock_guard<std::mutex> lock(g_tables_mutex);
    node->next = g_tables;
    if (g_tables) g_tables->prev = node;
    g_tables = node;
  }
  ~ThreadTable() {
    if (!node->names.empty()) return;
    {
      std::lock_guard<std::mutex> lock(g_tables_mutex);
      if (node->prev) node->prev->next = node->next;
      if (node->next) node->next->prev = node->prev;
      if (g_tables == node) g_tables = node->next;
    }
    delete node;
  }
};

NameTable& Table() {
  static thread_local ThreadTable mine;
  return mine.node->names;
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
