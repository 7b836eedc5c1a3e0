// The id and address tables of a client group.
#include "mid_index.h"

#include <stdlib.h>

namespace {

const size_t kMinCapacity = 16;

// The bucket function of a table, held apart from it so that the loops that refill a
// table keep it in registers rather than reading the table's fields after every store.
struct BucketOf {
  int low_bits;
  int bits;
  size_t mask;

  size_t operator()(unsigned long id) const {
    unsigned long long h = id >> low_bits;
    h ^= h >> bits;
    h ^= h >> (2 * bits);
    return (size_t)h & mask;
  }
};

}  // namespace

MIdIndex::MIdIndex(int fixed_low_bits)
    : entries_(nullptr),
      heads_(nullptr),
      capacity_(0),
      bits_(0),
      low_bits_(fixed_low_bits),
      used_(0),
      free_(0),
      size_(0) {}

MIdIndex::~MIdIndex() { Clear(); }

inline size_t MIdIndex::Bucket(unsigned long id) const {
  return BucketOf{low_bits_, bits_, capacity_ - 1}(id);
}

MIdIndex::Entry* MIdIndex::Find(unsigned long id) {
  if (size_ == 0) return nullptr;
  for (unsigned i = heads_[Bucket(id)]; i != 0; i = entries_[i - 1].next)
    if (entries_[i - 1].id == id) return &entries_[i - 1];
  return nullptr;
}

MIdIndex::Entry* MIdIndex::Insert(unsigned long id) {
  if (Entry* e = Find(id)) return e;
  if (size_ == capacity_ && !Grow()) return nullptr;
  unsigned index;
  if (free_ != 0) {
    index = free_;
    free_ = entries_[index - 1].next;
  } else {
    index = (unsigned)++used_;
  }
  Entry* e = &entries_[index - 1];
  size_t b = Bucket(id);
  e->id = id;
  e->target = nullptr;
  e->count = 0;
  e->next = heads_[b];
  heads_[b] = index;
  size_++;
  return e;
}

void MIdIndex::Erase(Entry* e) {
  unsigned index = (unsigned)(e - entries_) + 1;
  unsigned* link = &heads_[Bucket(e->id)];
  while (*link != index) link = &entries_[*link - 1].next;
  *link = e->next;
  e->next = free_;
  free_ = index;
  size_--;
  if (size_ == 0)
    Clear();
  else if (capacity_ > kMinCapacity && size_ * 8 < capacity_)
    Rebuild(capacity_ / 4);  // a failure keeps the larger arrays, which still work
}

void MIdIndex::Clear() {
  free(entries_);
  free(heads_);
  entries_ = nullptr;
  heads_ = nullptr;
  capacity_ = 0;
  bits_ = 0;
  used_ = 0;
  free_ = 0;
  size_ = 0;
}

bool MIdIndex::Reserve(size_t n) {
  if (size_ != 0) return false;
  size_t capacity = kMinCapacity;
  while (capacity < n) capacity *= 2;
  if (capacity <= capacity_) return true;
  Clear();
  return Rebuild(capacity);
}

// A full table has every entry of its array in use, so the array can simply be extended
// (realloc, which for a large array can often move its pages rather than copy them);
// only the bucket heads are made anew.
bool MIdIndex::Grow() {
  size_t capacity = capacity_ ? capacity_ * 2 : kMinCapacity;
  unsigned* heads = static_cast<unsigned*>(calloc(capacity, sizeof(unsigned)));
  if (!heads) return false;
  Entry* entries = static_cast<Entry*>(realloc(entries_, capacity * sizeof(Entry)));
  if (!entries) {
    free(heads);
    return false;
  }
  entries_ = entries;
  free(heads_);
  heads_ = heads;
  capacity_ = capacity;
  bits_ = 0;
  while ((size_t)1 << bits_ < capacity) bits_++;
  const BucketOf bucket{low_bits_, bits_, capacity_ - 1};
  for (size_t i = 0, used = used_; i < used; i++) {
    size_t b = bucket(entries[i].id);
    entries[i].next = heads[b];
    heads[b] = (unsigned)(i + 1);
  }
  return true;
}

bool MIdIndex::Rebuild(size_t capacity) {
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  Entry* entries = static_cast<Entry*>(malloc(capacity * sizeof(Entry)));
  unsigned* heads = static_cast<unsigned*>(calloc(capacity, sizeof(unsigned)));
  if (!entries || !heads) {
    free(entries);
    free(heads);
    return false;
  }
  Entry* old_entries = entries_;
  unsigned* old_heads = heads_;
  size_t old_capacity = capacity_;
  entries_ = entries;
  heads_ = heads;
  capacity_ = capacity;
  bits_ = 0;
  while ((size_t)1 << bits_ < capacity) bits_++;
  // The live entries move to the front of the new array in the order of the old one, so
  // that neighbouring ids stay neighbours.
  const BucketOf bucket{low_bits_, bits_, capacity_ - 1};
  size_t moved = 0;
  for (size_t i = 0; i < old_capacity && old_heads; i++) {
    for (unsigned j = old_heads[i]; j != 0; j = old_entries[j - 1].next) {
      Entry* e = &entries[moved++];
      *e = old_entries[j - 1];
      size_t b = bucket(e->id);
      e->next = heads[b];
      heads[b] = (unsigned)moved;
    }
  }
  used_ = moved;
  free_ = 0;
  free(old_entries);
  free(old_heads);
  return true;
}
