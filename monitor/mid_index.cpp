// The flat id table of a client group.
#include "mid_index.h"

#include <stdlib.h>

namespace {

const size_t kMinCapacity = 16;

}  // namespace

MIdIndex::MIdIndex() : slots_(nullptr), mask_(0), bits_(0), size_(0) {}

MIdIndex::~MIdIndex() { free(slots_); }

// Fibonacci hashing: the multiply spreads any pattern of ids (consecutive numbers, strides
// of a power of two) evenly, and its top bits are the best mixed. A hash that kept
// consecutive ids side by side would be kinder to the cache, but under linear probing it
// builds one long run of occupied slots that every removal would have to walk.
size_t MIdIndex::Home(unsigned long id) const {
  unsigned long long h = (unsigned long long)id * 0x9E3779B97F4A7C15ULL;
  return (size_t)(h >> (64 - bits_));
}

MIdIndex::Entry* MIdIndex::Find(unsigned long id) {
  if (!slots_) return nullptr;
  for (size_t i = Home(id);; i = (i + 1) & mask_) {
    Entry* e = &slots_[i];
    if (e->count == 0) return nullptr;
    if (e->id == id) return e;
  }
}

MIdIndex::Entry* MIdIndex::Insert(unsigned long id) {
  if (Entry* e = Find(id)) return e;
  size_t capacity = slots_ ? mask_ + 1 : 0;
  if ((size_ + 1) * 4 > capacity * 3 && !Resize(capacity ? capacity * 2 : kMinCapacity))
    return nullptr;
  size_t i = Home(id);
  while (slots_[i].count != 0) i = (i + 1) & mask_;
  slots_[i].id = id;
  slots_[i].node = nullptr;
  size_++;
  return &slots_[i];
}

// Backward-shift deletion: the entries after the freed slot that could live in it move
// up, so that no probe sequence is broken and no tombstones build up.
void MIdIndex::Erase(Entry* e) {
  size_t hole = (size_t)(e - slots_);
  for (size_t j = (hole + 1) & mask_; slots_[j].count != 0; j = (j + 1) & mask_) {
    size_t home = Home(slots_[j].id);
    // The entry at j stays when its home lies cyclically in (hole, j].
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole].count = 0;
  size_--;
  size_t capacity = mask_ + 1;
  if (capacity > kMinCapacity && size_ * 8 < capacity) Resize(capacity / 4);
}

void MIdIndex::Clear() {
  free(slots_);
  slots_ = nullptr;
  mask_ = 0;
  bits_ = 0;
  size_ = 0;
}

bool MIdIndex::Resize(size_t capacity) {
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  Entry* fresh = static_cast<Entry*>(calloc(capacity, sizeof(Entry)));
  if (!fresh) return false;
  Entry* old = slots_;
  size_t old_capacity = old ? mask_ + 1 : 0;
  slots_ = fresh;
  mask_ = capacity - 1;
  bits_ = 0;
  while ((size_t)1 << bits_ < capacity) bits_++;
  for (size_t i = 0; i < old_capacity; i++) {
    if (old[i].count == 0) continue;
    size_t j = Home(old[i].id);
    while (slots_[j].count != 0) j = (j + 1) & mask_;
    slots_[j] = old[i];
  }
  free(old);
  return true;
}
