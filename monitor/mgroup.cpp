// Groups of clients and the client filter.
#include "mgroup.h"

#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "csblist.h"
#include "mclient.h"
#include "mclient_list.h"
#include "mresult.h"
#include "out_of_memory.h"

namespace {

// Client objects are aligned to 16 bytes: the low 4 bits of their addresses never vary.
const int kAddressLowBits = 4;

unsigned long AddressKey(MClient* c) { return (unsigned long)(uintptr_t)c; }

}  // namespace

MClientGroup::MClientGroup() : nodes_(kAddressLowBits) { InitMe(); }

MClientGroup::MClientGroup(MClientGroup* parent) : nodes_(kAddressLowBits) {
  InitMe();
  parent_ = parent;
}

void MClientGroup::InitMe() {
  clients_ = new MClientList;
  count_ = 0;
  children_[0] = children_[1] = nullptr;
  parent_ = nullptr;
  ids_epoch_ = 0;
  nodes_built_ = 0;
}

MClientGroup::~MClientGroup() {
  MClientGroup* parent = parent_;
  if (parent) parent->RemoveChildGroup(this);
  for (MClientGroup*& child : children_) {
    if (!child) continue;
    child->parent_ = nullptr;
    if (parent) parent->AddChildGroup(child);
    child = nullptr;
  }
  delete clients_;
}

MResult MClientGroup::First(void*& pos) {
  pos = clients_->GetHeadPosition();
  return MR_OK;
}

MResult MClientGroup::Next(void*& pos) {
  if (pos) clients_->GetNext(pos);
  return MR_OK;
}

void* MClientGroup::GetAt(void* pos) { return pos ? clients_->GetAt(pos) : nullptr; }

MResult MClientGroup::Append(MClient* c) {
  RefreshIdIndex();
  void* node = clients_->AddHead(c);
  count_++;
  c->MarkListed();
  if (nodes_built_) {
    // An index that cannot grow ends the program: without it every lookup would walk the list.
    MIdIndex::Entry* n = nodes_.Insert(AddressKey(c));
    if (!n) oom_fail();
    n->target = node;
    n->count++;
  }
  if (ids_epoch_) {
    MIdIndex::Entry* e = ids_.Insert(c->GetUniqueID());
    if (!e) oom_fail();
    e->target = c;
    e->count++;
  }
  for (MClientGroup* child : children_)
    if (child) child->Append(c);
  return MR_OK;
}

// A client is found by its address alone, so a client already destroyed elsewhere can
// still be taken out of the list.
MResult MClientGroup::Remove(MClient* c) {
  for (MClientGroup* child : children_)
    if (child) child->Remove(c);
  MIdIndex::Entry* n = NodeEntry(c);
  void* node = n ? n->target : nodes_built_ ? nullptr : clients_->Find(c);
  if (!node) return MR_NOT_IN_GROUP;
  RefreshIdIndex();
  clients_->RemoveAt(node);
  count_--;
  IndexRemoved(c, n);
  return MR_OK;
}

// Takes the removed node of c out of both indexes; n is c's entry in the address index
// (null when it has none).
void MClientGroup::IndexRemoved(MClient* c, MIdIndex::Entry* n) {
  if (n) {
    // A client listed more than once: the next search from the head meets its next node.
    if (--n->count == 0)
      nodes_.Erase(n);
    else
      n->target = clients_->Find(c);
  }
  if (!ids_epoch_) return;
  MIdIndex::Entry* id = ids_.Find(c->GetUniqueID());
  if (!id) return;
  if (--id->count == 0) {
    ids_.Erase(id);
  } else if (id->target == c) {
    // Several clients share the id: the walk decides which one is met first now.
    for (void* pos = clients_->GetHeadPosition(); pos;) {
      MClient* other = static_cast<MClient*>(clients_->GetNext(pos));
      if (other->GetUniqueID() == c->GetUniqueID()) {
        id->target = other;
        break;
      }
    }
  }
}

MIdIndex::Entry* MClientGroup::NodeEntry(MClient* c) {
  if (!nodes_built_) {
    nodes_.Clear();
    nodes_.Reserve((size_t)count_);  // a failure leaves the table growing step by step
    nodes_built_ = 1;
    for (void* pos = clients_->GetHeadPosition(); pos;) {
      void* node = pos;
      MIdIndex::Entry* e = nodes_.Insert(AddressKey(static_cast<MClient*>(clients_->GetNext(pos))));
      if (!e) oom_fail();  // without the index every lookup would walk the list
      if (e->count++ == 0) {
        e->target = node;  // the first met from the head
      }
    }
  }
  return nodes_built_ ? nodes_.Find(AddressKey(c)) : nullptr;
}

void MClientGroup::RebuildIdIndex() {
  ids_.Clear();
  ids_epoch_ = 0;
  for (void* pos = clients_->GetHeadPosition(); pos;) {
    MClient* c = static_cast<MClient*>(clients_->GetNext(pos));
    MIdIndex::Entry* e = ids_.Insert(c->GetUniqueID());
    if (!e) oom_fail();
    if (e->count++ == 0) e->target = c;  // the first met from the head
  }
  ids_epoch_ = MClient::IdEpoch();
}

MClient* MClientGroup::FindWithID(unsigned long id) {
  RefreshIdIndex(1);  // the first lookup builds the index
  MIdIndex::Entry* e = ids_.Find(id);
  return e ? static_cast<MClient*>(e->target) : nullptr;
}

MClient* MClientGroup::After(MClient* c) {
  MIdIndex::Entry* n = NodeEntry(c);
  void* pos = n ? n->target : nodes_built_ ? nullptr : clients_->Find(c);
  if (!pos) return nullptr;
  clients_->GetNext(pos);
  return pos ? static_cast<MClient*>(clients_->GetAt(pos)) : nullptr;
}

int MClientGroup::NumberMatching(MGroupMask& mask) {
  int n = 0;
  for (void* pos = clients_->GetHeadPosition(); pos;)
    if (mask.IsClientIncluded(static_cast<MClient*>(clients_->GetNext(pos)))) n++;
  return n;
}

void MClientGroup::DeleteAll() {
  if (!parent_ && !children_[0] && !children_[1]) {
    // No other group to keep in step: the indexes go at once rather than entry by entry
    // (a million departures would otherwise shrink and copy them again and again).
    nodes_.Clear();
    nodes_built_ = 0;
    ids_.Clear();
    ids_epoch_ = 0;
    while (!clients_->IsEmpty()) {
      MClient* c = static_cast<MClient*>(clients_->RemoveHead());
      count_--;
      delete c;
    }
    return;
  }
  while (!clients_->IsEmpty()) {
    MClient* c = static_cast<MClient*>(clients_->RemoveHead());
    count_--;
    MIdIndex::Entry* n = nodes_built_ ? nodes_.Find(AddressKey(c)) : nullptr;
    if (n && --n->count == 0)
      nodes_.Erase(n);
    else if (n)
      n->target = clients_->Find(c);
    for (MClientGroup* child : children_)
      if (child) child->Remove(c);
    if (parent_) parent_->Remove(c);
    delete c;
  }
  ids_.Clear();
  ids_epoch_ = 0;  // rebuilt by the next lookup
}

int MClientGroup::GetFreeChildGroupSlot() {
  if (!children_[0]) return 0;
  if (!children_[1]) return 1;
  return -1;
}

MClientGroup* MClientGroup::GetClientsMatching(MGroupMask& mask) {
  int slot = GetFreeChildGroupSlot();
  if (slot < 0) return nullptr;
  MClientGroup* group = new MClientGroup(this);
  children_[slot] = group;
  for (void* pos = clients_->GetHeadPosition(); pos;) {
    MClient* c = static_cast<MClient*>(clients_->GetNext(pos));
    if (mask.IsClientIncluded(c)) group->Append(c);
  }
  return group;
}

MResult MClientGroup::AddChildGroup(MClientGroup* g) {
  int slot = GetFreeChildGroupSlot();
  if (slot < 0) return MR_NO_FREE_SLOT;
  children_[slot] = g;
  g->parent_ = this;
  return MR_OK;
}

MResult MClientGroup::RemoveChildGroup(MClientGroup* g) {
  for (MClientGroup*& child : children_) {
    if (child == g && g) {
      child = nullptr;
      g->parent_ = nullptr;
      return MR_OK;
    }
  }
  return MR_NOT_IN_GROUP;
}

void LowerString(char*& s) {
  if (!s) return;
  for (char* p = s; *p; p++) *p = (char)tolower((unsigned char)*p);
}

namespace {

int MatchesAll(const char* pattern) { return pattern[0] == '\0' || strcmp(pattern, "*") == 0; }

// Substring test, on lower-case copies unless case-sensitive; the copies die here.
int ContainsPattern(const char* text, const char* pattern, int case_sensitive) {
  if (case_sensitive) return strstr(text, pattern) != nullptr;
  char* t = strdup(text);
  char* p = strdup(pattern);
  LowerString(t);
  LowerString(p);
  int found = strstr(t, p) != nullptr;
  free(t);
  free(p);
  return found;
}

void ReplacePattern(char*& slot, const char* pattern) {
  free(slot);
  slot = pattern ? strdup(pattern) : nullptr;
}

}  // namespace

MGroupMask::MGroupMask()
    : client_type_(0),
      domain_pattern_(nullptr),
      file_pattern_(nullptr),
      file_case_sensitive_(0),
      domain_case_sensitive_(0) {}

MGroupMask::~MGroupMask() {
  free(domain_pattern_);
  free(file_pattern_);
}

void MGroupMask::IncludeClientType(int type) { client_type_ = type; }

void MGroupMask::IncludeDomainName(const char* pattern, int case_sensitive) {
  ReplacePattern(domain_pattern_, pattern);
  domain_case_sensitive_ = case_sensitive;
}

void MGroupMask::IncludeFiles(const char* pattern, int case_sensitive) {
  ReplacePattern(file_pattern_, pattern);
  file_case_sensitive_ = case_sensitive;
}

int MGroupMask::IsIncludedClientType(MClient* c) { return c->GetType() == client_type_; }

int MGroupMask::IsIncludedDomainName(MClient* c) {
  if (MatchesAll(domain_pattern_)) return 1;
  if (!c->GetDomainName()) return 0;
  return ContainsPattern(c->GetDomainName(), domain_pattern_, domain_case_sensitive_);
}

int MGroupMask::IsIncludedFiles(MClient* c) {
  if (MatchesAll(file_pattern_)) return 1;
  MPlayer* p = PlayingPlayer(c);
  if (!p) return 0;
  return ContainsPattern(p->GetCurrentFile(), file_pattern_, file_case_sensitive_);
}

int MGroupMask::IsClientIncluded(MClient* c) {
  if (client_type_ != 0 && !IsIncludedClientType(c)) return 0;
  if (domain_pattern_ && !IsIncludedDomainName(c)) return 0;
  if (file_pattern_ && !IsIncludedFiles(c)) return 0;
  return 1;
}
