// Groups of clients and the client filter.
#include "mgroup.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "csblist.h"
#include "mclient.h"
#include "mclient_list.h"
#include "mresult.h"

void MClientGroup::InitMe() {
  clients_ = new MClientList;
  count_ = 0;
  children_[0] = children_[1] = nullptr;
  parent_ = nullptr;
  ids_epoch_ = MClient::IdEpoch();  // the empty index is up to date
}

MClientGroup::MClientGroup() { InitMe(); }

MClientGroup::MClientGroup(MClientGroup* parent) {
  InitMe();
  parent_ = parent;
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
  if (ids_epoch_) {
    MIdIndex::Entry* e = index_.Insert(c->GetUniqueID());
    if (e) {
      e->node = node;  // the new head is met first
      e->count++;
    } else {
      ids_epoch_ = 0;  // out of memory: walk the list until a rebuild succeeds
    }
  }
  for (MClientGroup* child : children_)
    if (child) child->Append(c);
  return MR_OK;
}

void* MClientGroup::NodeOf(MClient* c) {
  MIdIndex::Entry* e = ids_epoch_ ? index_.Find(c->GetUniqueID()) : nullptr;
  if (ids_epoch_ && !e) return nullptr;
  if (e && clients_->GetAt(e->node) == c) return e->node;
  if (e && e->count == 1) return nullptr;  // the only client with c's id is another one
  return clients_->Find(c);
}

MResult MClientGroup::Remove(MClient* c) {
  for (MClientGroup* child : children_)
    if (child) child->Remove(c);
  RefreshIdIndex();
  void* node = NodeOf(c);
  if (!node) return MR_NOT_IN_GROUP;
  Unindex(node, c);
  clients_->RemoveAt(node);
  count_--;
  return MR_OK;
}

// Takes c's node, still linked, out of the id index before it is unlinked.
void MClientGroup::Unindex(void* node, MClient* c) {
  MIdIndex::Entry* e = ids_epoch_ ? index_.Find(c->GetUniqueID()) : nullptr;
  if (!e) return;
  if (--e->count == 0) {
    index_.Erase(e);
    return;
  }
  if (e->node != node) return;
  // Several clients share the id: the next one after this node is met first now.
  void* after = node;
  clients_->GetNext(after);
  while (after && static_cast<MClient*>(clients_->GetAt(after))->GetUniqueID() != e->id)
    clients_->GetNext(after);
  e->node = after;
}

void MClientGroup::RefreshIdIndex() {
  if (ids_epoch_ == MClient::IdEpoch()) return;
  index_.Clear();
  ids_epoch_ = 0;
  for (void* pos = clients_->GetHeadPosition(); pos;) {
    void* node = pos;
    MClient* c = static_cast<MClient*>(clients_->GetNext(pos));
    MIdIndex::Entry* e = index_.Insert(c->GetUniqueID());
    if (!e) {
      index_.Clear();
      return;
    }
    if (e->count++ == 0) e->node = node;  // the first met from the head
  }
  ids_epoch_ = MClient::IdEpoch();
}

MClient* MClientGroup::FindWithID(unsigned long id) {
  RefreshIdIndex();
  if (ids_epoch_) {
    MIdIndex::Entry* e = index_.Find(id);
    return e ? static_cast<MClient*>(clients_->GetAt(e->node)) : nullptr;
  }
  for (void* pos = clients_->GetHeadPosition(); pos;) {
    MClient* c = static_cast<MClient*>(clients_->GetNext(pos));
    if (c->GetUniqueID() == id) return c;
  }
  return nullptr;
}

int MClientGroup::NumberMatching(MGroupMask& mask) {
  int n = 0;
  for (void* pos = clients_->GetHeadPosition(); pos;)
    if (mask.IsClientIncluded(static_cast<MClient*>(clients_->GetNext(pos)))) n++;
  return n;
}

void MClientGroup::DeleteAll() {
  while (!clients_->IsEmpty()) {
    // The index follows each removal: the parent's Remove below comes back to this group.
    RefreshIdIndex();
    MClient* c = static_cast<MClient*>(clients_->GetHead());
    Unindex(clients_->GetHeadPosition(), c);
    clients_->RemoveHead();
    count_--;
    for (MClientGroup* child : children_)
      if (child) child->Remove(c);
    if (parent_) parent_->Remove(c);
    delete c;
  }
  index_.Clear();
  ids_epoch_ = MClient::IdEpoch();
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
