/*
 * Exercises the pointer list through its public calls, using addresses in a static int array as
 * elements so that results read back as small indexes. walk checks every list both ways, so a bad
 * link anywhere shows up. Three derived lists reach the protected hooks and fields: PoolList shows
 * that all node traffic goes through NewNode and FreeNode, OpenList builds broken states, and
 * FailingList makes allocation fail on a chosen call. The death tests check that each broken
 * precondition aborts with its own assertion line, and that a failed allocation from any inserting
 * call exits with the out-of-memory status.
 */
#include "csblist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "out_of_memory.h"

namespace {

// Elements are addresses into this array, so each test can name them by index.
int cell[10];
// walk turns an element back into its index by pointer subtraction, for example &cell[3] - cell is
// 3.
void* P(int i) { return &cell[i]; }

// Walks the list both ways and checks that the two walks agree, so that a wrong pPrev or
// pNext link anywhere shows up. Returns the elements as indexes into cell.
std::vector<int> walk(const CSbPtrList& list) {
  std::vector<int> forward, backward;
  // The forward walk pushes each element as GetNext moves pos on; pos becomes null after the tail.
  void* pos = list.GetHeadPosition();
  while (pos != nullptr) forward.push_back((int*)list.GetNext(pos) - cell);
  // The backward walk inserts at the front, so it also reads head to tail and can be compared with
  // the forward walk.
  pos = list.GetTailPosition();
  while (pos != nullptr) backward.insert(backward.begin(), (int*)list.GetPrev(pos) - cell);
  EXPECT_EQ(forward, backward) << "forward and backward links disagree";
  EXPECT_EQ((int)forward.size(), list.GetCount());
  EXPECT_TRUE(list.IsPtrListValid());
  return forward;
}

typedef std::vector<int> V;

TEST(PtrList, AddAndInsertLinkBothWays) {
  CSbPtrList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(nullptr, list.GetHeadPosition());
  EXPECT_EQ(V(), walk(list));

  // AddTail returns the new node's position; two and four are kept so that nodes can be inserted
  // around them later.
  void* two = list.AddTail(P(2));
  list.AddHead(P(1));
  void* four = list.AddTail(P(4));
  EXPECT_EQ(V({1, 2, 4}), walk(list));

  // Inserting after four, the tail, must make the new node the tail, which GetTail checks below.
  list.InsertAfter(two, P(3));
  list.InsertBefore(list.GetHeadPosition(), P(0));
  list.InsertAfter(four, P(5));
  EXPECT_EQ(V({0, 1, 2, 3, 4, 5}), walk(list));
  EXPECT_EQ(P(0), list.GetHead());
  EXPECT_EQ(P(5), list.GetTail());

  // A null position means the list's ends.
  list.InsertBefore(nullptr, P(6));
  // InsertAfter(nullptr) acts as AddTail, just as InsertBefore(nullptr) above acts as AddHead.
  list.InsertAfter(nullptr, P(7));
  EXPECT_EQ(V({6, 0, 1, 2, 3, 4, 5, 7}), walk(list));

  // SetAt on the kept position replaces element 2 in place; the node and its place stay the same,
  // so 9 shows up third in the walk.
  list.SetAt(two, P(9));
  EXPECT_EQ(P(9), list.GetAt(two));
  list.GetHead() = P(8);  // references let the caller replace an element in place
  EXPECT_EQ(V({8, 0, 1, 9, 3, 4, 5, 7}), walk(list));
}

// The positions from AddTail stay usable after other nodes are removed: pos[0] and pos[5] are
// still used after pos[3] is freed.
TEST(PtrList, RemoveFromEveryPlace) {
  CSbPtrList list;
  std::vector<void*> pos;
  for (int i = 0; i < 6; i++) pos.push_back(list.AddTail(P(i)));

  list.RemoveAt(pos[3]);  // middle
  EXPECT_EQ(V({0, 1, 2, 4, 5}), walk(list));
  list.RemoveAt(pos[0]);  // head
  EXPECT_EQ(V({1, 2, 4, 5}), walk(list));
  list.RemoveAt(pos[5]);  // tail
  EXPECT_EQ(V({1, 2, 4}), walk(list));
  // RemoveHead and RemoveTail return the element they unlink, leaving only element 2.
  EXPECT_EQ(P(1), list.RemoveHead());
  EXPECT_EQ(P(4), list.RemoveTail());
  EXPECT_EQ(V({2}), walk(list));

  // The last element: head and tail both become null.
  EXPECT_EQ(P(2), list.RemoveHead());
  EXPECT_EQ(nullptr, list.GetHeadPosition());
  EXPECT_EQ(nullptr, list.GetTailPosition());
  EXPECT_EQ(0, list.GetCount());

  list.AddTail(P(7));
  EXPECT_EQ(P(7), list.RemoveTail());
  EXPECT_TRUE(list.IsEmpty());

  // After RemoveAll the list must be usable again, as AddHead below checks.
  for (int i = 0; i < 4; i++) list.AddTail(P(i));
  list.RemoveAll();
  EXPECT_EQ(V(), walk(list));
  list.AddHead(P(1));
  EXPECT_EQ(V({1}), walk(list));
}

TEST(PtrList, FindAndFindIndex) {
  CSbPtrList list;
  void* a = list.AddTail(P(1));
  void* b = list.AddTail(P(2));
  void* c = list.AddTail(P(1));  // the same pointer stored twice

  EXPECT_EQ(a, list.Find(P(1)));
  EXPECT_EQ(c, list.Find(P(1), a)) << "search starts after the given position";
  // c is the last node, so a search that starts after it finds nothing.
  EXPECT_EQ(nullptr, list.Find(P(1), c));
  EXPECT_EQ(nullptr, list.Find(P(5)));

  EXPECT_EQ(a, list.FindIndex(0));
  EXPECT_EQ(b, list.FindIndex(1));
  EXPECT_EQ(c, list.FindIndex(2));
  EXPECT_EQ(nullptr, list.FindIndex(3));
  // A temporary empty list has no index 0.
  EXPECT_EQ(nullptr, CSbPtrList().FindIndex(0));
}

TEST(PtrList, CopyingAnotherListKeepsItsOrder) {
  CSbPtrList list, other;
  list.AddTail(P(1));
  list.AddTail(P(2));
  other.AddTail(P(7));
  other.AddTail(P(8));
  other.AddTail(P(9));

  list.AddTail(&other);
  EXPECT_EQ(V({1, 2, 7, 8, 9}), walk(list));
  // AddHead copies other's elements in their own order, 7 8 9, and does not reverse them as
  // one-by-one AddHead calls would.
  list.AddHead(&other);
  EXPECT_EQ(V({7, 8, 9, 1, 2, 7, 8, 9}), walk(list));
  EXPECT_EQ(V({7, 8, 9}), walk(other)) << "the source list is not changed";

  // Copying an empty list adds nothing: the count stays at 8.
  CSbPtrList empty;
  list.AddTail(&empty);
  EXPECT_EQ(8, list.GetCount());
}

// A derived list that keeps freed nodes for re-use: all node traffic must go through
// NewNode and FreeNode, which alone keep the count.
class PoolList : public CSbPtrList {
 public:
  // RemoveAll runs here, while the PoolList override of FreeNode can still be reached, so the
  // nodes go into pool; only then are the pooled nodes deleted.
  ~PoolList() override {
    RemoveAll();
    for (CNode* n : pool) delete n;
  }
  int made = 0, reused = 0;
  std::vector<CNode*> pool;

 protected:
  // A reused node still holds its old links and element, so all three fields are set again.
  // m_nCount is raised here because the base class leaves the count to NewNode.
  CNode* NewNode(CNode* pPrev, CNode* pNext) override {
    CNode* node;
    if (!pool.empty()) {
      node = pool.back();
      pool.pop_back();
      reused++;
    } else {
      node = new CNode;
      made++;
    }
    node->pPrev = pPrev;
    node->pNext = pNext;
    node->pData = nullptr;
    m_nCount++;
    return node;
  }
  // The node is kept for reuse instead of being deleted; only the count drops.
  void FreeNode(void* node) override {
    pool.push_back(static_cast<CNode*>(node));
    m_nCount--;
  }
};

// Trace: three AddTail calls make 3 nodes. RemoveHead and RemoveAt leave only element 1 and put
// two nodes in the pool. The two inserts take both pooled nodes, giving 5 6 1 and reused 2.
// RemoveAll then pools all 3.
TEST(PtrList, DerivedListControlsNodeAllocation) {
  PoolList list;
  for (int i = 0; i < 3; i++) list.AddTail(P(i));
  list.RemoveHead();
  list.RemoveAt(list.GetTailPosition());
  list.InsertBefore(list.GetHeadPosition(), P(5));
  list.InsertAfter(list.GetHeadPosition(), P(6));
  EXPECT_EQ(V({5, 6, 1}), walk(list));
  EXPECT_EQ(3, list.made);
  EXPECT_EQ(2, list.reused);
  list.RemoveAll();
  EXPECT_EQ(3u, list.pool.size());
}

// Gives the tests access to the list's fields, to build the broken states the checks catch.
class OpenList : public CSbPtrList {
 public:
  // These helpers let a test set the count and head, and call FreeNode directly, skipping the
  // list's own checks.
  void set_count(int n) { m_nCount = n; }
  void free_node(void* node) { FreeNode(node); }
  CNode* head() { return m_pNodeHead; }
  CNode* tail() { return m_pNodeTail; }
  void set_head(CNode* n) { m_pNodeHead = n; }
};

// Gives `nodes` nodes, then none.
class FailingList : public CSbPtrList {
 public:
  explicit FailingList(int nodes) : nodes_(nodes) {}
  ~FailingList() override { RemoveAll(); }

 protected:
  CNode* NewNode(CNode* pPrev, CNode* pNext) override {
    // Post-decrement: with nodes_ 1, the first call sees 1 and gets a real node; every later call
    // sees 0 or less and gets null.
    return nodes_-- > 0 ? CSbPtrList::NewNode(pPrev, pNext) : nullptr;
  }

 private:
  int nodes_;
};

struct DeathCase {
  const char* name;
  std::function<void()> run;
  const char* expression;  // as it appears in the assertion line, regex-escaped
};

TEST(PtrListDeathTest, BrokenPreconditionsAbortWithTheAssertionLine) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const DeathCase cases[] = {
      {"GetHead of empty",
       [] {
         CSbPtrList l;
         l.GetHead();
       },
       "m_pNodeHead != NULL"},
      {"GetTail of empty",
       [] {
         const CSbPtrList l;
         l.GetTail();
       },
       "m_pNodeTail != NULL"},
      {"RemoveHead of empty",
       [] {
         CSbPtrList l;
         l.RemoveHead();
       },
       "m_pNodeHead != NULL"},
      {"RemoveTail of empty",
       [] {
         CSbPtrList l;
         l.RemoveTail();
       },
       "m_pNodeTail != NULL"},
      {"GetNext at null",
       [] {
         CSbPtrList l;
         void* p = nullptr;
         l.GetNext(p);
       },
       "pNode != NULL"},
      {"GetPrev at null",
       [] {
         CSbPtrList l;
         void* p = nullptr;
         l.GetPrev(p);
       },
       "pNode != NULL"},
      {"GetAt null",
       [] {
         CSbPtrList l;
         l.GetAt(nullptr);
       },
       "pNode != NULL"},
      {"SetAt null",
       [] {
         CSbPtrList l;
         l.SetAt(nullptr, P(1));
       },
       "pNode != NULL"},
      {"RemoveAt null",
       [] {
         CSbPtrList l;
         l.RemoveAt(nullptr);
       },
       "pOldNode != NULL"},
      {"negative index",
       [] {
         CSbPtrList l;
         l.FindIndex(-1);
       },
       "nIndex >= 0"},
      {"copy into itself",
       [] {
         CSbPtrList l;
         l.AddTail(&l);
       },
       "this != pNewList"},
      {"copy into itself at head",
       [] {
         CSbPtrList l;
         l.AddHead(&l);
       },
       "this != pNewList"},
      {"invalid list",
       [] {
         // A count of 2 with null head and tail fails the validity check that the insertion makes
         // first.
         OpenList l;
         l.set_count(2);
         l.AddTail(P(1));
       },
       "IsPtrListValid\\(\\)"},
      {"invalid source list",
       [] {
         // The source list claims one element but has no head or tail, so copying from it fails
         // its validity check.
         CSbPtrList l;
         OpenList o;
         o.set_count(1);
         l.AddTail(&o);
       },
       "pNewList->IsPtrListValid\\(\\)"},
      {"count below zero",
       [] {
         // With the count forced to 0, freeing the one real node would take the count to -1.
         OpenList l;
         l.AddTail(P(1));
         l.set_count(0);
         l.free_node(l.head());
       },
       "m_nCount >= 0"},
      {"FreeNode null",
       [] {
         OpenList l;
         l.free_node(nullptr);
       },
       "pNode != NULL"},
      // A first node that the list does not know as its head.
      {"unlinked predecessor",
       [] {
         // After set_head, the list's head is the second node. The first node still has a null
         // pPrev, so InsertBefore on it takes it for the head and checks that it is.
         OpenList l;
         l.AddTail(P(1));
         l.AddTail(P(2));
         void* first = l.head();
         l.set_head(l.tail());
         l.InsertBefore(first, P(3));
       },
       "pOldNode == m_pNodeHead"},
  };
  for (const DeathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The pattern wants a path starting with csblist, a colon, a line number, and then the
    // assertion text with the case's expression.
    std::string pattern =
        std::string("csblist[^:]*:[0-9]+: .*Assertion `") + c.expression + "' failed";
    EXPECT_DEATH(c.run(), pattern);
  }
}

// A node that cannot be had ends the program as out of memory, from every inserting call.
TEST(PtrListDeathTest, AllocationFailureEndsAsOutOfMemory) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const std::pair<const char*, std::function<void(CSbPtrList&)>> cases[] = {
      {"AddHead", [](CSbPtrList& l) { l.AddHead(P(1)); }},
      {"AddTail", [](CSbPtrList& l) { l.AddTail(P(1)); }},
      {"InsertBefore", [](CSbPtrList& l) { l.InsertBefore(l.GetHeadPosition(), P(1)); }},
      {"InsertAfter", [](CSbPtrList& l) { l.InsertAfter(l.GetHeadPosition(), P(1)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // FailingList(1) gives the first AddTail its one node, so the head position the Insert cases
    // need exists. The case's insertion then gets null from NewNode and must exit with
    // kOutOfMemoryStatus, with "out of memory" ending the error output.
    EXPECT_EXIT(
        {
          FailingList l(1);
          l.AddTail(P(0));
          c.second(l);
        },
        ::testing::ExitedWithCode(kOutOfMemoryStatus), "out of memory\n$");
  }
}

}  // namespace
