#include "mservertree.h"

#include <gtest/gtest.h>

#include <string>

#include "mktmp2server.h"
#include "mresult.h"

namespace {

struct Cluster : ::testing::Test {
  MKTMP2Server r, x, y, z;
  void SetUp() override {
    r.SetDomainName("R");
    x.SetDomainName("X");
    y.SetDomainName("Y");
    z.SetDomainName("Z");
    x.SetUniqueID(2);
    y.SetUniqueID(3);
    z.SetUniqueID(4);
    x.SetParent(&r);
    y.SetParent(&r);
    z.SetParent(&x);
  }
};

std::string Walk(MServerTree& t) {
  std::string out;
  void* pos;
  for (t.First(pos); pos; t.Next(pos)) out += t.GetServerAt(pos)->GetDomainName();
  return out;
}

TEST_F(Cluster, WalksPreOrderNewestChildFirst) {
  MServerTree tree(&r);
  EXPECT_EQ("RYXZ", Walk(tree));
  EXPECT_EQ(4, tree.Number());
  MServerTree from_leaf(&z);
  EXPECT_EQ(&r, from_leaf.GetRoot());
  EXPECT_EQ("RYXZ", Walk(from_leaf));
}

TEST_F(Cluster, DestroyedServerLeavesTheWalk) {
  {
    MKTMP2Server w;
    w.SetDomainName("W");
    w.SetUniqueID(5);
    w.SetParent(&z);
    MServerTree tree(&r);
    EXPECT_EQ("RYXZW", Walk(tree));
  }
  MServerTree tree(&r);
  EXPECT_EQ("RYXZ", Walk(tree));
}

TEST(MServerTreeTest, EmptyTree) {
  MServerTree tree;
  void* pos = &tree;
  EXPECT_EQ(MR_TREE_EMPTY, tree.First(pos));
  EXPECT_EQ(nullptr, pos);
  EXPECT_EQ(0, tree.Number());
}

}  // namespace

namespace {

// Two servers under one id (a server may take over an id by a later report): the parent
// holds only the first, so the second must not keep a link to it.
TEST(MKTMP2ServerLinksTest, ParentRefusingADuplicateIdLeavesTheServerARoot) {
  MKTMP2Server a, b;
  a.SetUniqueID(5);
  b.SetUniqueID(5);
  {
    MKTMP2Server parent;
    parent.SetUniqueID(1);
    EXPECT_EQ(MR_OK, a.SetParent(&parent));
    EXPECT_EQ(MR_OK, b.SetParent(&parent));
    EXPECT_EQ(&parent, a.GetParent());
    EXPECT_EQ(1UL, a.GetParentID());
    EXPECT_EQ(nullptr, b.GetParent());
    EXPECT_EQ(5UL, b.GetParentID());
    EXPECT_EQ(1, parent.GetChildren()->Number());
  }
  EXPECT_EQ(nullptr, a.GetParent());  // orphaned by the parent's destruction
  EXPECT_EQ(nullptr, b.GetParent());
}

}  // namespace
