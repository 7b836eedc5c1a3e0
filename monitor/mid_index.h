// A flat hash table from a client id to a list position and a count, kept beside a client
// list so that looking up, adding and removing an id cost a constant time without an
// allocation per entry. Open addressing with linear probing over a power-of-two table; a
// slot whose count is 0 is free. The table grows at three quarters full and shrinks when
// it is less than an eighth full, so its size follows the number of ids.
#ifndef MONITOR_MID_INDEX_H
#define MONITOR_MID_INDEX_H

#include <stddef.h>

class MIdIndex {
 public:
  struct Entry {
    unsigned long id;
    void* node;  // the caller's: the list node of the id a walk from the head meets first
    int count;   // the caller's: how many listed clients carry the id; 0 marks a free slot
  };

  MIdIndex();
  ~MIdIndex();

  // The entry of id, or null. The pointer stays valid until the next Insert, Erase or Clear.
  Entry* Find(unsigned long id);
  // The entry of id, added with a null node and count 0 when new (the caller then raises
  // the count: an entry left at 0 counts as free). Null only when the table cannot grow.
  Entry* Insert(unsigned long id);
  // Frees an entry that Find or Insert returned.
  void Erase(Entry* e);
  // Frees every entry and the table.
  void Clear();
  size_t Size() const { return size_; }

 private:
  Entry* slots_;
  size_t mask_;  // table size - 1; the table is empty when slots_ is null
  int bits_;     // log2 of the table size
  size_t size_;  // slots in use

  size_t Home(unsigned long id) const;
  // Moves every entry into a new table of `capacity` slots (a power of two). False when the
  // table cannot be allocated (the old one stays).
  bool Resize(size_t capacity);

  MIdIndex(const MIdIndex&) = delete;
  MIdIndex& operator=(const MIdIndex&) = delete;
};

#endif
