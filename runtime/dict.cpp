/*
 * A chained hash table with string keys. enter hashes the key once and searches that chain with
 * m_compare. On a miss it copies the key, stores the hash in the entry, may grow the table, and
 * then pushes the entry onto its chain's head. find and remove walk the same chain. grow re-chains
 * entries by their stored hash. first and next iterate using a bucket index and entry pointer that
 * the caller holds. A bucket count of zero means the bucket array could not be allocated, and
 * every lookup then returns null.
 */
#include "dict.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

unsigned int default_strhash(const char* key) {
  uint32_t h = 12798;
  for (const unsigned char* p = (const unsigned char*)key; *p != '\0'; p++) h = h * 33u + *p;
  return h;
}

// tolower is given an unsigned byte value, as it requires; the loop is otherwise the same as
// default_strhash.
unsigned int default_strcasehash(const char* key) {
  uint32_t h = 12798;
  for (const unsigned char* p = (const unsigned char*)key; *p != '\0'; p++)
    h = h * 33u + (unsigned char)tolower(*p);
  return h;
}

Dict::Dict(unsigned int buckets) { init_members(strcasecmp, default_strcasehash, buckets); }

Dict::Dict(Compare compare, Hash hash, unsigned int buckets) {
  init_members(compare, hash, buckets);
}

void Dict::init_members(Compare compare, Hash hash, unsigned int buckets) {
  m_count = 0;
  m_compare = compare;
  m_hash = hash;
  // A zero count becomes 1 so that h % m_nbuckets never divides by zero.
  m_nbuckets = buckets > 0 ? buckets : 1;
  m_buckets = new (std::nothrow) Dict_entry*[m_nbuckets]();
  if (m_buckets == nullptr) m_nbuckets = 0;  // enter reports every insertion as out of memory
}

Dict::~Dict() {
  for (unsigned int b = 0; b < m_nbuckets; b++) {
    Dict_entry* e = m_buckets[b];
    while (e != nullptr) {
      Dict_entry* next = e->next;
      delete[] e->key;
      delete e;
      e = next;
    }
  }
  delete[] m_buckets;
}

void Dict::grow() {
  // The 64-bit product cannot wrap; past UINT_MAX buckets the table simply stops growing.
  unsigned long long wanted = (unsigned long long)m_count * 3;
  if (wanted > UINT_MAX) return;
  unsigned int size = (unsigned int)wanted;
  Dict_entry** table = new (std::nothrow) Dict_entry*[size]();
  if (table == nullptr) return;  // keep the old table: longer chains, nothing lost
  for (unsigned int b = 0; b < m_nbuckets; b++) {
    Dict_entry* e = m_buckets[b];
    while (e != nullptr) {
      Dict_entry* next = e->next;
      // Each entry is pushed onto the head of its new chain, so entries that share a new bucket
      // end up in reverse order.
      unsigned int nb = e->hash % size;
      e->next = table[nb];
      table[nb] = e;
      e = next;
    }
  }
  delete[] m_buckets;
  m_buckets = table;
  m_nbuckets = size;
}

Dict_entry* Dict::enter(const char* key, void* value) {
  if (key == nullptr || m_nbuckets == 0) return nullptr;
  unsigned int h = m_hash(key);
  for (Dict_entry* e = m_buckets[h % m_nbuckets]; e != nullptr; e = e->next) {
    if (m_compare(e->key, key) == 0) return e;
  }

  Dict_entry* entry = new (std::nothrow) Dict_entry;
  size_t len = strlen(key);
  // The key copy is tried only if the entry was allocated, so one null check covers both failures,
  // and the dictionary is unchanged.
  char* copy = entry != nullptr ? new (std::nothrow) char[len + 1] : nullptr;
  if (copy == nullptr) {
    delete entry;
    return nullptr;
  }
  memcpy(copy, key, len + 1);
  entry->key = copy;
  entry->value = value;
  entry->hash = h;

  // The count is raised first so that the new entry counts toward the load. For example, with 2
  // buckets and the count going to 2, 4 < 6 grows the table to 6.
  m_count++;
  if ((unsigned long long)m_nbuckets * 2 < (unsigned long long)m_count * 3) grow();
  // The bucket is taken after any growth, using the new m_nbuckets. The entry is not yet linked,
  // so grow does not move it.
  unsigned int b = h % m_nbuckets;
  entry->next = m_buckets[b];
  m_buckets[b] = entry;
  return entry;
}

Dict_entry* Dict::find(const char* key) {
  if (key == nullptr || m_nbuckets == 0) return nullptr;
  for (Dict_entry* e = m_buckets[m_hash(key) % m_nbuckets]; e != nullptr; e = e->next) {
    if (m_compare(e->key, key) == 0) return e;
  }
  return nullptr;
}

void* Dict::remove(const char* key) {
  if (key == nullptr || m_nbuckets == 0) return nullptr;
  // link points at the pointer that leads to each entry, so unlinking a chain's head or an inner
  // entry is the same single store.
  Dict_entry** link = &m_buckets[m_hash(key) % m_nbuckets];
  for (; *link != nullptr; link = &(*link)->next) {
    Dict_entry* e = *link;
    if (m_compare(e->key, key) == 0) {
      *link = e->next;
      void* value = e->value;
      delete[] e->key;
      delete e;
      m_count--;
      return value;
    }
  }
  return nullptr;
}

Dict_entry* Dict::first(unsigned int& bucket, Dict_entry*& entry) {
  for (unsigned int b = 0; b < m_nbuckets; b++) {
    if (m_buckets[b] != nullptr) {
      bucket = b;
      entry = m_buckets[b];
      return entry;
    }
  }
  bucket = 0;
  entry = nullptr;
  return nullptr;
}

Dict_entry* Dict::next(unsigned int& bucket, Dict_entry*& entry) {
  if (entry != nullptr && entry->next != nullptr) {
    entry = entry->next;
    return entry;
  }
  // b > bucket stops the scan if bucket + 1 wraps to 0. After the last entry, or after first on an
  // empty table, the scan finds nothing and returns null.
  for (unsigned int b = bucket + 1; b < m_nbuckets && b > bucket; b++) {
    if (m_buckets[b] != nullptr) {
      bucket = b;
      entry = m_buckets[b];
      return entry;
    }
  }
  entry = nullptr;
  return nullptr;
}
