// String-keyed hash dictionary with chained buckets.
//
// Keys are copied (the dictionary owns its copies); values are the caller's and never
// touched. New entries go to the head of their chain. When an insertion takes the load above
// two thirds (buckets * 2 < count * 3) the table grows to count * 3 buckets, re-chaining every
// entry by its stored hash (the hash function is not called again).
#ifndef RUNTIME_DICT_H
#define RUNTIME_DICT_H

struct Dict_entry {
  char* key;          // the dictionary's own copy
  void* value;        // not owned
  unsigned int hash;  // full hash of key
  Dict_entry* next;   // next entry of the same chain
};

// h = 12798; for each byte c (unsigned): h = h * 33 + c, modulo 2^32.
unsigned int default_strhash(const char* key);
// The same over the bytes folded to lower case, so that keys equal under strcasecmp hash
// alike; the hash of the default, case-insensitive dictionary. Equals default_strhash for
// keys without upper-case letters.
unsigned int default_strcasehash(const char* key);

class Dict {
 public:
  typedef int (*Compare)(const char*, const char*);  // 0 means equal
  typedef unsigned int (*Hash)(const char*);

  // Case-insensitive keys (strcasecmp, default_strcasehash). A bucket count of 0 is taken
  // as 1; if the bucket array cannot be allocated bucket_count() is 0 and enter fails.
  explicit Dict(unsigned int buckets);
  Dict(Compare compare, Hash hash, unsigned int buckets);
  // Frees every entry and key copy; values are not touched.
  ~Dict();

  // The entry for key: the existing one (value unchanged) or a new one holding value.
  // Null when memory runs out (the dictionary is then unchanged). A failed growth is not an
  // error: the entry goes into the current table.
  Dict_entry* enter(const char* key, void* value);
  // The entry for key, or null.
  Dict_entry* find(const char* key);
  // Removes key's entry and returns its value; null when absent.
  void* remove(const char* key);

  // Iteration in bucket order, chain order within a bucket. first positions bucket/entry at
  // the first entry (entry null when empty); next moves on. Both return the new entry, null
  // at the end. Do not enter or remove during an iteration.
  Dict_entry* first(unsigned int& bucket, Dict_entry*& entry);
  Dict_entry* next(unsigned int& bucket, Dict_entry*& entry);

  unsigned int entry_count() const { return m_count; }
  unsigned int bucket_count() const { return m_nbuckets; }

 private:
  Dict(const Dict&) = delete;
  Dict& operator=(const Dict&) = delete;
  void init_members(Compare compare, Hash hash, unsigned int buckets);
  void grow();

  unsigned int m_count;
  unsigned int m_nbuckets;
  Dict_entry** m_buckets;
  Compare m_compare;
  Hash m_hash;
};

#endif
