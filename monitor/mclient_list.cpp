// Block-allocated nodes for the client group's list.
#include "mclient_list.h"

MClientList::MClientList()
    : blocks_{nullptr, 0}, free_(nullptr), fresh_(nullptr), fresh_end_(nullptr) {}

MClientList::~MClientList() {
  // The base destructor would free the nodes through its own FreeNode: free them here.
  RemoveAll();
  ReleaseBlocks();
}

CSbPtrList::CNode* MClientList::NewNode(CNode* pPrev, CNode* pNext) {
  CNode* node = free_;
  if (node) {
    free_ = node->pNext;
  } else {
    if (fresh_ == fresh_end_) {
      size_t usable = 0;
      char* room = blocks_.Add(usable);
      if (!room) return nullptr;
      fresh_ = reinterpret_cast<CNode*>(room);
      fresh_end_ = fresh_ + usable / sizeof(CNode);
    }
    node = fresh_++;
  }
  node->pPrev = pPrev;
  node->pNext = pNext;
  node->pData = nullptr;
  m_nCount++;
  return node;
}

void MClientList::FreeNode(void* pNode) {
  CNode* node = static_cast<CNode*>(pNode);
  node->pNext = free_;
  free_ = node;
  // The count drops after the caller has unlinked the node; when it reaches 0 no node is
  // in use any more and the blocks can go.
  if (--m_nCount == 0) ReleaseBlocks();
}

void MClientList::ReleaseBlocks() {
  blocks_.ReleaseAll();
  free_ = nullptr;
  fresh_ = fresh_end_ = nullptr;
}
