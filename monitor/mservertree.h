// Pre-order walk over a cluster of servers: a server, then each child's subtree, children
// in the order of the parent's child group.
#ifndef MONITOR_MSERVERTREE_H
#define MONITOR_MSERVERTREE_H

#include "mgroup.h"
#include "mresult.h"

class MServer;

// Position of a walk: allocated by First, freed by Next when the walk runs off the end.
// A caller that stops early deletes it.
struct MServerPos {
  MServer* current;  // the element GetAt returns
  MServer* anchor;   // the server whose children are being enumerated
};

// The root and count are a snapshot taken by Init; the walk follows the live links.
class MServerTree final : public MGroup {
 public:
  MServerTree();
  explicit MServerTree(MServer* any);

  // Climbs from `any` to the root and counts the servers of a full walk; null empties it.
  void Init(MServer* any);

  // MR_OK, or MR_TREE_EMPTY with a null position when the tree is empty.
  MResult First(void*& pos) override;
  // 0; the position becomes null (and is freed) after the last server.
  MResult Next(void*& pos) override;
  void* GetAt(void* pos) override;
  int Number() override { return count_; }
  MServer* GetServerAt(void* pos) { return static_cast<MServer*>(GetAt(pos)); }
  MServer* GetRoot() const { return root_; }

  // Moves p's current server one step among the anchor's children.
  void GetNext(MServerPos* p);

 private:
  MServer* root_;
  int count_;
};

#endif
