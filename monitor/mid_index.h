// A hash table from a key (a client id, or a client's address) to a pointer and a count,
// kept beside a client list so that looking up, adding and removing a key cost a constant
// time without an allocation per entry. The entries sit in one array and chain through array
// indexes from a table of bucket heads; both are as long as a power of two at least the number of
// entries, grown by doubling and shrunk when less than an eighth is in use.
//
// Servers number their clients consecutively, and clients are stored one after another, so
// the live keys are mostly one window of neighbours: the bucket is the key (without its
// low bits that never vary) modulo the table size, with the higher bits folded in so that
// keys differing only there still spread, and a burst of arrivals or departures walks both
// arrays in order instead of missing the cache once per client.
#ifndef MONITOR_MID_INDEX_H
#define MONITOR_MID_INDEX_H

#include <stddef.h>

class MIdIndex {
 public:
  struct Entry {
    unsigned long id;  // the key
    void* target;      // the caller's
    int count;         // the caller's
    unsigned next;     // the table's: the next entry of the bucket (index + 1; 0 ends it)
  };

  // Keys whose `fixed_low_bits` low bits are always the same (addresses of aligned
  // objects) give those bits no say in the bucket.
  explicit MIdIndex(int fixed_low_bits = 0);
  ~MIdIndex();

  // The entry of id, or null. The pointer stays valid until the next Insert, Erase or Clear.
  Entry* Find(unsigned long id);
  // The entry of id, added with a null target and count 0 when new. Null only when the table
  // cannot grow.
  Entry* Insert(unsigned long id);
  // Removes an entry that Find or Insert returned.
  void Erase(Entry* e);
  // Removes every entry and frees the arrays.
  void Clear();
  // On an empty table: makes room for n entries at once, so that filling it does not grow
  // it step by step. False when the arrays cannot be had or the table is not empty (it
  // stays as it was, and still works).
  bool Reserve(size_t n);
  size_t Size() const { return size_; }

 private:
  Entry* entries_;   // capacity_ of them; used_ handed out so far
  unsigned* heads_;  // capacity_ bucket heads (index + 1; 0: empty)
  size_t capacity_;  // 0, or a power of two
  int bits_;         // log2 of capacity_
  int low_bits_;     // key bits below the ones that vary
  size_t used_;      // entries taken from the array's unused end
  unsigned free_;    // erased entries to reuse, chained through next (index + 1)
  size_t size_;      // entries in use

  size_t Bucket(unsigned long id) const;
  // Doubles a full table. False when it cannot (the table stays as it was).
  bool Grow();
  // Moves every entry into new arrays of `capacity` (a power of two, at least size_): the
  // shrinking of a table that has emptied.
  // False when they cannot be allocated (the old ones stay).
  bool Rebuild(size_t capacity);

  MIdIndex(const MIdIndex&) = delete;
  MIdIndex& operator=(const MIdIndex&) = delete;
};

#endif
