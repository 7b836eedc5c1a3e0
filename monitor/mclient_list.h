// The pointer list under a client group, with its nodes carved from blocks instead of one
// allocation each: a busy server's group holds hundreds of thousands of nodes, and the
// per-allocation overhead and allocator work would dominate both its memory and the time
// of an arrival or a departure. Freed nodes are reused; the blocks go back when the list
// becomes empty and when it is destroyed.
#ifndef MONITOR_MCLIENT_LIST_H
#define MONITOR_MCLIENT_LIST_H

#include "csblist.h"
#include "mblock_chain.h"

class MClientList final : public CSbPtrList {
 public:
  MClientList();
  // Frees the nodes, then the blocks.
  ~MClientList() override;

 protected:
  CNode* NewNode(CNode* pPrev, CNode* pNext) override;
  void FreeNode(void* pNode) override;

 private:
  MBlockChain blocks_;
  CNode* free_;   // reusable nodes, linked through pNext
  CNode* fresh_;  // the newest block's nodes never handed out, up to fresh_end_
  CNode* fresh_end_;

  void ReleaseBlocks();

  MClientList(const MClientList&) = delete;
  MClientList& operator=(const MClientList&) = delete;
};

#endif
