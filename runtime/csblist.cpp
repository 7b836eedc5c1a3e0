/*
 * Implements a doubly linked list of untyped pointers, whose positions are node addresses passed
 * around as void*. Every insertion goes through NewNode, which counts the node. Every removal
 * except the destructor's goes through FreeNode, which uncounts it, so m_nCount follows the chain.
 * The head, tail and whole-list operations first call IsPtrListValid to compare that count with
 * the head and tail pointers. GetNext and GetPrev walk positions until they turn null; broken
 * preconditions end the program through LIST_CHECK, and failed allocations go to oom_fail.
 */
#include "csblist.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "out_of_memory.h"

// Precondition check that holds in every build type. A failure writes the same line as the C
// library's assert ("prog: file:line: function: Assertion `expr' failed.") and aborts.
#define LIST_CHECK(expr) \
  ((expr) ? (void)0 : list_check_failed(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__))

namespace {

// program_invocation_short_name comes from the GNU C library's <errno.h>. stdout is flushed before
// the message and stderr after it, so nothing buffered is lost when abort ends the process.
[[noreturn]] void list_check_failed(const char* expr, const char* file, unsigned line,
                                    const char* function) {
  fflush(stdout);
  fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", program_invocation_short_name, file,
          line, function, expr);
  fflush(stderr);
  abort();
}

// A position is the address of a CNode cast to void*; this turns it back without any check.
inline CSbPtrList::CNode* node_at(void* position) {
  return static_cast<CSbPtrList::CNode*>(position);
}

}  // namespace

CSbPtrList::CSbPtrList() : m_pNodeHead(nullptr), m_pNodeTail(nullptr), m_nCount(0) {}

// Virtual calls do not reach a derived class here, so the nodes still in the list are freed
// as this class allocates them, without going through FreeNode.
CSbPtrList::~CSbPtrList() {
  CNode* node = m_pNodeHead;
  while (node != nullptr) {
    CNode* next = node->pNext;
    delete node;
    node = next;
  }
  m_pNodeHead = m_pNodeTail = nullptr;
  m_nCount = 0;
}

// The non-const form returns a reference, so a caller can replace the stored pointer in place; an
// empty list ends the program.
void*& CSbPtrList::GetHead() {
  LIST_CHECK(m_pNodeHead != NULL);
  return m_pNodeHead->pData;
}

void* CSbPtrList::GetHead() const {
  LIST_CHECK(m_pNodeHead != NULL);
  return m_pNodeHead->pData;
}

void*& CSbPtrList::GetTail() {
  LIST_CHECK(m_pNodeTail != NULL);
  return m_pNodeTail->pData;
}

void* CSbPtrList::GetTail() const {
  LIST_CHECK(m_pNodeTail != NULL);
  return m_pNodeTail->pData;
}

// Returns the element at rPosition and moves rPosition on to the next node, null after the tail.
// Calling it repeatedly from GetHeadPosition visits every element in order.
void*& CSbPtrList::GetNext(void*& rPosition) {
  CNode* pNode = node_at(rPosition);
  LIST_CHECK(pNode != NULL);
  rPosition = pNode->pNext;
  return pNode->pData;
}

void* CSbPtrList::GetNext(void*& rPosition) const {
  CNode* pNode = node_at(rPosition);
  LIST_CHECK(pNode != NULL);
  rPosition = pNode->pNext;
  return pNode->pData;
}

// The mirror of GetNext: rPosition moves toward the head and becomes null after the first node.
void*& CSbPtrList::GetPrev(void*& rPosition) {
  CNode* pNode = node_at(rPosition);
  LIST_CHECK(pNode != NULL);
  rPosition = pNode->pPrev;
  return pNode->pData;
}

void* CSbPtrList::GetPrev(void*& rPosition) const {
  CNode* pNode = node_at(rPosition);
  LIST_CHECK(pNode != NULL);
  rPosition = pNode->pPrev;
  return pNode->pData;
}

void*& CSbPtrList::GetAt(void* position) {
  CNode* pNode = node_at(position);
  LIST_CHECK(pNode != NULL);
  return pNode->pData;
}

void* CSbPtrList::GetAt(void* position) const {
  CNode* pNode = node_at(position);
  LIST_CHECK(pNode != NULL);
  return pNode->pData;
}

void CSbPtrList::SetAt(void* position, void* newElement) {
  CNode* pNode = node_at(position);
  LIST_CHECK(pNode != NULL);
  pNode->pData = newElement;
}

// NewNode has already pointed the new node at the old head and counted it. Only the old head's
// back link, or the tail of an empty list, is left to set. The new node's address is returned as
// its position.
void* CSbPtrList::AddHead(void* newElement) {
  LIST_CHECK(IsPtrListValid());
  CNode* pNewNode = NewNode(nullptr, m_pNodeHead);
  if (pNewNode == nullptr) oom_fail();
  pNewNode->pData = newElement;
  if (m_pNodeHead != nullptr)
    m_pNodeHead->pPrev = pNewNode;
  else
    m_pNodeTail = pNewNode;
  m_pNodeHead = pNewNode;
  return pNewNode;
}

// Symmetric to AddHead: the old tail gets its forward link, or an empty list gets its head.
void* CSbPtrList::AddTail(void* newElement) {
  LIST_CHECK(IsPtrListValid());
  CNode* pNewNode = NewNode(m_pNodeTail, nullptr);
  if (pNewNode == nullptr) oom_fail();
  pNewNode->pData = newElement;
  if (m_pNodeTail != nullptr)
    m_pNodeTail->pNext = pNewNode;
  else
    m_pNodeHead = pNewNode;
  m_pNodeTail = pNewNode;
  return pNewNode;
}

void CSbPtrList::AddHead(CSbPtrList* pNewList) {
  LIST_CHECK(pNewList != NULL);
  // Appending a list to itself would never end, because each AddTail extends the list being
  // walked.
  LIST_CHECK(this != pNewList);
  LIST_CHECK(IsPtrListValid());
  LIST_CHECK(pNewList->IsPtrListValid());
  // Prepending from the other list's tail backwards keeps its order.
  void* pos = pNewList->GetTailPosition();
  while (pos != nullptr) AddHead(pNewList->GetPrev(pos));
}

void CSbPtrList::AddTail(CSbPtrList* pNewList) {
  LIST_CHECK(pNewList != NULL);
  LIST_CHECK(this != pNewList);
  LIST_CHECK(IsPtrListValid());
  LIST_CHECK(pNewList->IsPtrListValid());
  // Walking the other list from its head keeps its order. The elements are shared pointers; the
  // nodes are new.
  void* pos = pNewList->GetHeadPosition();
  while (pos != nullptr) AddTail(pNewList->GetNext(pos));
}

// The node is freed through FreeNode, but the stored pointer is returned, not freed.
void* CSbPtrList::RemoveHead() {
  LIST_CHECK(IsPtrListValid());
  LIST_CHECK(m_pNodeHead != NULL);
  CNode* pOldNode = m_pNodeHead;
  void* returnValue = pOldNode->pData;
  m_pNodeHead = pOldNode->pNext;
  if (m_pNodeHead != nullptr)
    m_pNodeHead->pPrev = nullptr;
  else
    m_pNodeTail = nullptr;
  FreeNode(pOldNode);
  return returnValue;
}

void* CSbPtrList::RemoveTail() {
  LIST_CHECK(IsPtrListValid());
  LIST_CHECK(m_pNodeTail != NULL);
  CNode* pOldNode = m_pNodeTail;
  void* returnValue = pOldNode->pData;
  m_pNodeTail = pOldNode->pPrev;
  if (m_pNodeTail != nullptr)
    m_pNodeTail->pNext = nullptr;
  else
    m_pNodeHead = nullptr;
  FreeNode(pOldNode);
  return returnValue;
}

// Unlike RemoveHead and RemoveTail, there is no IsPtrListValid check here. An inner node must have
// neighbours on both sides, and at either end the head or tail pointer moves instead.
void CSbPtrList::RemoveAt(void* position) {
  CNode* pOldNode = node_at(position);
  LIST_CHECK(pOldNode != NULL);
  if (pOldNode == m_pNodeHead) {
    m_pNodeHead = pOldNode->pNext;
  } else {
    LIST_CHECK(pOldNode->pPrev != NULL);
    pOldNode->pPrev->pNext = pOldNode->pNext;
  }
  if (pOldNode == m_pNodeTail) {
    m_pNodeTail = pOldNode->pPrev;
  } else {
    LIST_CHECK(pOldNode->pNext != NULL);
    pOldNode->pNext->pPrev = pOldNode->pPrev;
  }
  FreeNode(pOldNode);
}

// Unlike the destructor, each node here goes through FreeNode, which lets the count drop back to 0
// one node at a time.
void CSbPtrList::RemoveAll() {
  LIST_CHECK(IsPtrListValid());
  CNode* pNode = m_pNodeHead;
  while (pNode != nullptr) {
    CNode* pNext = pNode->pNext;
    FreeNode(pNode);
    pNode = pNext;
  }
  m_pNodeHead = m_pNodeTail = nullptr;
  m_nCount = 0;
}

// A null position means the head; InsertAfter likewise treats null as the tail. Any other position
// must belong to this list.
void* CSbPtrList::InsertBefore(void* position, void* newElement) {
  if (position == nullptr) return AddHead(newElement);
  CNode* pOldNode = node_at(position);
  CNode* pNewNode = NewNode(pOldNode->pPrev, pOldNode);
  if (pNewNode == nullptr) oom_fail();
  pNewNode->pData = newElement;
  if (pOldNode->pPrev != nullptr) {
    pOldNode->pPrev->pNext = pNewNode;
  } else {
    LIST_CHECK(pOldNode == m_pNodeHead);
    m_pNodeHead = pNewNode;
  }
  pOldNode->pPrev = pNewNode;
  return pNewNode;
}

void* CSbPtrList::InsertAfter(void* position, void* newElement) {
  if (position == nullptr) return AddTail(newElement);
  CNode* pOldNode = node_at(position);
  CNode* pNewNode = NewNode(pOldNode, pOldNode->pNext);
  if (pNewNode == nullptr) oom_fail();
  pNewNode->pData = newElement;
  if (pOldNode->pNext != nullptr) {
    pOldNode->pNext->pPrev = pNewNode;
  } else {
    LIST_CHECK(pOldNode == m_pNodeTail);
    m_pNodeTail = pNewNode;
  }
  pOldNode->pNext = pNewNode;
  return pNewNode;
}

// Compares pointer values only and returns the first matching position. With startAfter given, the
// search begins at the node after it, so passing back the last match finds the next one.
void* CSbPtrList::Find(void* searchValue, void* startAfter) const {
  CNode* pNode = m_pNodeHead;
  if (startAfter != nullptr) pNode = node_at(startAfter)->pNext;
  for (; pNode != nullptr; pNode = pNode->pNext) {
    if (pNode->pData == searchValue) return pNode;
  }
  return nullptr;
}

// An index at or beyond the count gives null. Otherwise the walk takes nIndex steps: with 3
// elements, index 2 reaches the tail.
void* CSbPtrList::FindIndex(int nIndex) const {
  LIST_CHECK(nIndex >= 0);
  if (nIndex >= m_nCount) return nullptr;
  CNode* pNode = m_pNodeHead;
  while (nIndex-- > 0 && pNode != nullptr) pNode = pNode->pNext;
  return pNode;
}

// Checks only the count against the head and tail pointers, not the links in between.
bool CSbPtrList::IsPtrListValid() const {
  if (m_nCount == 0) return m_pNodeHead == nullptr && m_pNodeTail == nullptr;
  if (m_pNodeHead == nullptr || m_pNodeTail == nullptr) return false;
  return m_nCount == 1 ? m_pNodeHead == m_pNodeTail : m_pNodeHead != m_pNodeTail;
}

// Uses a nothrow new, so failure returns null with the count unchanged. On success the count rises
// here, so callers must not add to it.
CSbPtrList::CNode* CSbPtrList::NewNode(CNode* pPrev, CNode* pNext) {
  CNode* pNode = new (std::nothrow) CNode;
  if (pNode == nullptr) return nullptr;
  pNode->pPrev = pPrev;
  pNode->pNext = pNext;
  pNode->pData = nullptr;
  m_nCount++;
  return pNode;
}

// Each successful NewNode must be matched by one FreeNode; the check stops the count from going
// negative.
void CSbPtrList::FreeNode(void* pNode) {
  LIST_CHECK(pNode != NULL);
  delete node_at(pNode);
  m_nCount--;
  LIST_CHECK(m_nCount >= 0);
}
