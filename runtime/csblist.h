// Doubly linked list of untyped pointers with position-based iteration.
//
// A position is a void* holding a node's address; null means "no element" (before the first
// or after the last). The list never owns or touches what its elements point to: removing
// elements or destroying the list frees nodes only.
//
// Every operation checks its preconditions (non-empty list, non-null position, valid list,
// not copying a list into itself, ...). A failed check is a programming error: it writes an
// assertion line to standard error and aborts, in every build type. A node that cannot be
// allocated is no programming error: the program ends as out of memory (out_of_memory.h).
//
// Node allocation goes through the virtual NewNode/FreeNode, which alone keep m_nCount, so a
// derived list may pool its nodes. Such a list empties itself (RemoveAll) in its own
// destructor: the base destructor cannot reach the derived FreeNode and deletes the nodes
// still linked as NewNode of this class makes them.
#ifndef RUNTIME_CSBLIST_H
#define RUNTIME_CSBLIST_H

class CSbPtrList {
 public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    void* pData;
  };

  CSbPtrList();
  virtual ~CSbPtrList();

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  void* GetHeadPosition() const { return m_pNodeHead; }  // null when empty
  void* GetTailPosition() const { return m_pNodeTail; }  // null when empty

  // Element of the head / tail node; the list must not be empty.
  void*& GetHead();
  void* GetHead() const;
  void*& GetTail();
  void* GetTail() const;

  // Element at rPosition (non-null); rPosition moves to the next / previous node (null past
  // the end).
  void*& GetNext(void*& rPosition);
  void* GetNext(void*& rPosition) const;
  void*& GetPrev(void*& rPosition);
  void* GetPrev(void*& rPosition) const;

  // Element at a non-null position.
  void*& GetAt(void* position);
  void* GetAt(void* position) const;
  void SetAt(void* position, void* newElement);

  // New node at the head / tail; returns its position.
  void* AddHead(void* newElement);
  void* AddTail(void* newElement);

  // Copies another (different, valid) list's elements in, keeping their order: AddHead puts
  // them before this list's elements, AddTail after. pNewList is not changed.
  void AddHead(CSbPtrList* pNewList);
  void AddTail(CSbPtrList* pNewList);

  // Unlink and free the head / tail node, returning its element; list must not be empty.
  void* RemoveHead();
  void* RemoveTail();
  // Unlinks and frees the node at a non-null position.
  void RemoveAt(void* position);
  // Frees every node.
  void RemoveAll();

  // New node before / after position; a null position means AddHead / AddTail.
  void* InsertBefore(void* position, void* newElement);
  void* InsertAfter(void* position, void* newElement);

  // First node after startAfter (from the head when null) whose element is searchValue
  // (pointer identity); null when none.
  virtual void* Find(void* searchValue, void* startAfter = nullptr) const;
  // Node at zero-based nIndex (>= 0); null when nIndex >= count.
  void* FindIndex(int nIndex) const;

  // Count 0: head and tail null. Count 1: both non-null and equal. Count > 1: both non-null
  // and different.
  virtual bool IsPtrListValid() const;

 protected:
  // One node with the given links and a null element; increments m_nCount. Null when the
  // allocation fails (m_nCount unchanged): the inserting operation then calls oom_fail.
  virtual CNode* NewNode(CNode* pPrev, CNode* pNext);
  // Frees a non-null node and decrements m_nCount.
  virtual void FreeNode(void* pNode);

  CNode* m_pNodeHead;
  CNode* m_pNodeTail;
  int m_nCount;

 private:
  CSbPtrList(const CSbPtrList&) = delete;
  CSbPtrList& operator=(const CSbPtrList&) = delete;
};

#endif
