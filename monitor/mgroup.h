// Groups of clients: the iteration interface shared by every group, the client group with
// its filtered child views, and the mask that filters clients.
#ifndef MONITOR_MGROUP_H
#define MONITOR_MGROUP_H

#include "mclient.h"
#include "mid_index.h"
#include "mresult.h"

class CSbPtrList;

// Iteration over any group: First, then while the position is non-null, GetAt and Next.
// A position is opaque; null means there is no element.
class MGroup {
 public:
  virtual MResult First(void*& pos) = 0;  // MR_OK (MR_TREE_EMPTY: empty tree)
  virtual MResult Next(void*& pos) = 0;   // MR_OK
  virtual void* GetAt(void* pos) = 0;
  virtual int Number() = 0;

 protected:
  ~MGroup() = default;
};

class MGroupMask;

// A list of clients, most recently appended first. The group does not own its clients
// (DeleteAll destroys them). It can hold up to two child groups: filtered views that receive
// every later Append and Remove of this group.
//
// Beside the list the group keeps two indexes, so that a busy server's thousands of
// arrivals and departures cost a constant time each: client -> its list node (Remove) and
// id -> the client a walk from the head meets first (FindWithID). They never change the
// walk order or which client a lookup returns; the id index rebuilds itself after any
// client's id has changed (MClient::IdEpoch).
class MClientGroup final : public MGroup {
 public:
  MClientGroup();
  // A group whose parent link is `parent` (it does not take a child slot of the parent).
  explicit MClientGroup(MClientGroup* parent);
  // Leaves the clients alive. A group with a parent leaves the parent's child slot and
  // offers its own children to the parent; without a parent, its children lose theirs.
  ~MClientGroup();

  MResult First(void*& pos) override;
  MResult Next(void*& pos) override;
  void* GetAt(void* pos) override;
  int Number() override { return count_; }
  MClient* GetClientAt(void* pos) { return static_cast<MClient*>(GetAt(pos)); }

  // Adds c at the head, then to each child group. Returns MR_OK.
  MResult Append(MClient* c);
  // Removes c from the children, then from this group: MR_OK, or MR_NOT_IN_GROUP when c
  // is not here.
  MResult Remove(MClient* c);
  // First client with that id in walking order, or null.
  MClient* FindWithID(unsigned long id);
  // The client a walk meets after the first listing of c, or null when that listing is the
  // last or c is not in the group. A constant time, so that a walk that keeps only the
  // current client (the cluster tree's) stays linear.
  MClient* After(MClient* c);
  int NumberMatching(MGroupMask& mask);
  // Destroys every client, taking each out of the child groups and the parent group too.
  void DeleteAll();

  // 0 or 1, or -1 when both slots are taken.
  int GetFreeChildGroupSlot();
  // A new child group of the clients the mask includes (oldest first); the caller deletes
  // it. Null when both child slots are taken.
  MClientGroup* GetClientsMatching(MGroupMask& mask);
  // MR_OK, or MR_NO_FREE_SLOT when both slots are taken.
  MResult AddChildGroup(MClientGroup* g);
  // MR_OK, or MR_NOT_IN_GROUP when g is not a child of this group.
  MResult RemoveChildGroup(MClientGroup* g);
  MClientGroup* GetParentGroup() const { return parent_; }

 private:
  CSbPtrList* clients_;
  int count_;
  MClientGroup* children_[2];
  MClientGroup* parent_;

  // client address -> {the node a search from the head meets first, how often listed}:
  // built at the first removal (or At), so that a group that only grows, such as a busy
  // server's client list as it arrives, never pays for it.
  MIdIndex nodes_;
  int nodes_built_;
  // id -> {the client with that id a walk from the head meets first, how many carry it}
  MIdIndex ids_;
  unsigned long ids_epoch_;  // MClient::IdEpoch() when ids_ was built; 0: not built

  void InitMe();
  // Rebuilds the id index when a client's id changed since it was built (or, with
  // build set, when it was never built).
  // (The check is inline: it runs on every arrival, departure and lookup.)
  void RefreshIdIndex(int build = 0) {
    if ((ids_epoch_ == 0 && !build) || ids_epoch_ == MClient::IdEpoch()) return;
    RebuildIdIndex();
  }
  void RebuildIdIndex();
  void IndexRemoved(MClient* c, MIdIndex::Entry* n);
  // The address index's entry of c (building the index first when it is not built), or
  // null when c is not listed or the index cannot be had.
  MIdIndex::Entry* NodeEntry(MClient* c);
  MClientGroup(const MClientGroup&) = delete;
  MClientGroup& operator=(const MClientGroup&) = delete;
};

// A filter over clients; the filters that are set must all include the client.
class MGroupMask {
 public:
  MGroupMask();
  ~MGroupMask();

  // 0 = no type filter; otherwise only clients of exactly this type.
  void IncludeClientType(int type);
  // Substring patterns ("*" or "" match all); a null pattern clears the filter.
  void IncludeDomainName(const char* pattern, int case_sensitive);
  void IncludeFiles(const char* pattern, int case_sensitive);

  int IsClientIncluded(MClient* c);
  int IsIncludedClientType(MClient* c);
  int IsIncludedDomainName(MClient* c);
  int IsIncludedFiles(MClient* c);

 private:
  int client_type_;
  char* domain_pattern_;
  char* file_pattern_;
  int file_case_sensitive_;
  int domain_case_sensitive_;

  MGroupMask(const MGroupMask&) = delete;
  MGroupMask& operator=(const MGroupMask&) = delete;
};

// Lower-cases s in place; null or empty strings are left alone.
void LowerString(char*& s);

#endif
