// Block-allocated nodes for the client group's list.
#include "mclient_list.h"

#include <new>

namespace {

const int kNodesPerBlock = 256;

}  // namespace

struct MClientList::Block {
  Block* next;
  CNode nodes[kNodesPerBlock];
};

MClientList::MClientList() : blocks_(nullptr), free_(nullptr), block_used_(kNodesPerBlock) {}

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
    if (block_used_ == kNodesPerBlock) {
      Block* b = new (std::nothrow) Block;
      if (!b) return nullptr;
      b->next = blocks_;
      blocks_ = b;
      block_used_ = 0;
    }
    node = &blocks_->nodes[block_used_++];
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
  while (blocks_) {
    Block* next = blocks_->next;
    delete blocks_;
    blocks_ = next;
  }
  free_ = nullptr;
  block_used_ = kNodesPerBlock;
}
