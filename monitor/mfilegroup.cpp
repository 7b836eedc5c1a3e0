// Access counters of the files that players play.
#include "mfilegroup.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "csblist.h"
#include "mresult.h"
#include "out_of_memory.h"

namespace {

// A file's name, copied; a copy that cannot be had ends the program (out of memory).
char* CopyName(const char* name) {
  // A null name leaves the entry nameless. Such entries stay out of the name index, so
  // UpdateFileStat(nullptr) makes a new entry on every call.
  if (!name) return nullptr;
  char* copy = strdup(name);
  if (!copy) oom_fail();
  return copy;
}

}  // namespace

MFileStat::MFileStat() : file_name_(nullptr), total_(0), current_(0) {}

MFileStat::MFileStat(const char* name) : MFileStat() { file_name_ = CopyName(name); }

unsigned long MFileStat::name_epoch_ = 1;

MFileStat::~MFileStat() { free(file_name_); }

void MFileStat::SetFileName(const char* name) {
  // The epoch moves on before the old name is freed. Each group's by_name_ keys point into these
  // names, so the group rebuilds its index before its next lookup.
  name_epoch_++;
  free(file_name_);
  file_name_ = CopyName(name);
}

int MFileStat::AddAccess() {
  total_++;
  return ++current_;
}

int MFileStat::AccessDone() { return --current_; }

// Starting at the current epoch marks the empty index as up to date.
MFileGroup::MFileGroup() : stats_(new CSbPtrList), count_(0), names_epoch_(MFileStat::NameEpoch()) {
  ForgetRecent();
}

void MFileGroup::ForgetRecent() {
  for (Recent& r : recent_) r = {nullptr, nullptr};
}

MFileGroup::~MFileGroup() {
  DeleteAllFileStats();
  delete stats_;
}

MResult MFileGroup::First(void*& pos) {
  pos = stats_->GetHeadPosition();
  return MR_OK;
}

MResult MFileGroup::Next(void*& pos) {
  if (pos) stats_->GetNext(pos);
  return MR_OK;
}

void* MFileGroup::GetAt(void* pos) { return pos ? stats_->GetAt(pos) : nullptr; }

void MFileGroup::DeleteAllFileStats() {
  while (!stats_->IsEmpty()) delete static_cast<MFileStat*>(stats_->RemoveHead());
  count_ = 0;
  by_name_.clear();
  ForgetRecent();
}

void MFileGroup::RefreshNameIndex() {
  if (names_epoch_ == MFileStat::NameEpoch()) return;
  names_epoch_ = MFileStat::NameEpoch();
  by_name_.clear();
  ForgetRecent();
  for (void* pos = stats_->GetHeadPosition(); pos;) {
    MFileStat* s = static_cast<MFileStat*>(stats_->GetNext(pos));
    // insert keeps a key already there, so of two entries with one name the one nearer the head
    // stays, as a walk would find.
    if (s->FileName()) by_name_.insert({s->FileName(), s});  // the head-most one stays
  }
}

MFileStat* MFileGroup::FindFileStatByName(const char* name) {
  if (!name) return nullptr;
  RefreshNameIndex();
  // The slot comes from the lookup string's address without its low 4 bits: for example, 0x1040
  // gives 0x104 % 8 = 4.
  Recent& slot = recent_[((uintptr_t)name >> 4) % kRecentSlots];
  // The address alone is not enough, because a buffer can be reused for other text. The stored
  // stat came from the index, so its name is never null.
  if (slot.name == name && strcmp(slot.stat->FileName(), name) == 0) return slot.stat;
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return nullptr;
  slot = {name, it->second};
  return it->second;
}

int MFileGroup::UpdateFileStat(const char* name) {
  MFileStat* s = FindFileStatByName(name);
  if (!s) {
    s = new MFileStat(name);
    stats_->AddHead(s);
    count_++;
    // The lookup just refreshed the index and found no key for this name, so the key is new. Its
    // slot fills on the next lookup.
    if (s->FileName()) by_name_[s->FileName()] = s;
  }
  return s->AddAccess();
}

MResult MFileGroup::FileDone(const char* name) {
  MFileStat* s = FindFileStatByName(name);
  if (!s) return MR_NO_FILE_STATS;
  s->AccessDone();
  return MR_OK;
}
