// Pre-order walk over a cluster of servers.
#include "mservertree.h"

#include "mresult.h"
#include "mserver.h"

namespace {

// The child that follows `after` in parent's child group; the first child when after is
// null. Null when there is none.
MServer* ChildAfter(MServer* parent, MServer* after) {
  MClientGroup* children = parent->GetChildren();
  // A protocol without a child group has no children.
  if (!children) return nullptr;
  if (after) return static_cast<MServer*>(children->After(after));
  void* pos;
  children->First(pos);
  return static_cast<MServer*>(children->GetClientAt(pos));
}

}  // namespace

MServerTree::MServerTree() : root_(nullptr), count_(0) {}

MServerTree::MServerTree(MServer* any) : MServerTree() { Init(any); }

void MServerTree::Init(MServer* any) {
  root_ = any;
  count_ = 0;
  if (!root_) return;
  while (root_->GetParent()) root_ = root_->GetParent();
  void* pos;
  // The count comes from a full walk, so it holds only until the links change.
  for (First(pos); pos; Next(pos)) count_++;
}

MResult MServerTree::First(void*& pos) {
  if (!root_) {
    pos = nullptr;
    return MR_TREE_EMPTY;
  }
  pos = new MServerPos{root_, root_};
  return MR_OK;
}

void MServerTree::GetNext(MServerPos* p) {
  // A current equal to the anchor means the anchor was just reached, so its first child comes
  // next; otherwise the sibling after current comes next.
  p->current = ChildAfter(p->anchor, p->current == p->anchor ? nullptr : p->current);
}

MResult MServerTree::Next(void*& pos) {
  MServerPos* p = static_cast<MServerPos*>(pos);
  if (!p) return MR_OK;
  while (p->anchor) {
    if (p->current) {
      GetNext(p);
      if (p->current) {
        p->anchor = p->current;
        return MR_OK;
      }
    }
    // With no further child, the walk climbs one level: the anchor becomes current and its parent
    // the anchor. For R with children Y then X, after Y it climbs to R, and the next step finds X.
    // Climbing past the root ends the walk.
    p->current = p->anchor;
    p->anchor = p->anchor->GetParent();
  }
  delete p;
  pos = nullptr;
  return MR_OK;
}

void* MServerTree::GetAt(void* pos) {
  return pos ? static_cast<MServerPos*>(pos)->current : nullptr;
}
