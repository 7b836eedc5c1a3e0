#include "mfilegroup.h"

#include <gtest/gtest.h>

#include "mresult.h"

TEST(MFileGroupTest, CountsAccessesPerFile) {
  MFileGroup g;
  EXPECT_EQ(1, g.UpdateFileStat("a.sb"));
  EXPECT_EQ(2, g.UpdateFileStat("a.sb"));
  EXPECT_EQ(1, g.UpdateFileStat("b.sb"));
  EXPECT_EQ(MR_OK, g.FileDone("a.sb"));
  MFileStat* a = g.FindFileStatByName("a.sb");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(2, a->TotalAccesses());
  EXPECT_EQ(1, a->CurrentAccesses());
  EXPECT_EQ(2, g.Number());
  EXPECT_EQ(MR_NO_FILE_STATS, g.FileDone("never.sb"));
  EXPECT_EQ(nullptr, g.FindFileStatByName("A.SB"));  // names compare exactly
  EXPECT_EQ(nullptr, g.FindFileStatByName(nullptr));
  void* pos;
  g.First(pos);
  EXPECT_STREQ("b.sb", g.GetFileAt(pos)->FileName());  // newest entry first
  g.DeleteAllFileStats();
  EXPECT_EQ(0, g.Number());
}

// The name index must follow entries renamed after they were counted.
TEST(MFileGroupTest, RenamedEntryIsFoundByItsNewName) {
  MFileGroup g;
  g.UpdateFileStat("a.sb");
  g.UpdateFileStat("b.sb");
  MFileStat* a = g.FindFileStatByName("a.sb");
  ASSERT_NE(nullptr, a);
  a->SetFileName("b.sb");  // two entries named b.sb now: the head one (the old b) wins
  MFileStat* first = g.FindFileStatByName("b.sb");
  EXPECT_NE(a, first);
  EXPECT_EQ(nullptr, g.FindFileStatByName("a.sb"));
  EXPECT_EQ(2, g.UpdateFileStat("b.sb"));
  EXPECT_EQ(2, first->CurrentAccesses());
  g.DeleteAllFileStats();
  EXPECT_EQ(nullptr, g.FindFileStatByName("b.sb"));
  EXPECT_EQ(1, g.UpdateFileStat("b.sb"));
}

// Lookups are remembered by the address of the name: one buffer whose text changes must
// still find the entry of what it holds now, or none.
TEST(MFileGroupTest, ABufferReusedForAnotherNameFindsThatName) {
  MFileGroup g;
  g.UpdateFileStat("a.sb");
  g.UpdateFileStat("b.sb");
  char name[8] = "a.sb";
  MFileStat* a = g.FindFileStatByName(name);
  ASSERT_NE(nullptr, a);
  EXPECT_STREQ("a.sb", a->FileName());
  name[0] = 'b';
  MFileStat* b = g.FindFileStatByName(name);
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("b.sb", b->FileName());
  name[0] = 'c';
  EXPECT_EQ(nullptr, g.FindFileStatByName(name));
  EXPECT_EQ(1, g.UpdateFileStat(name));  // a new entry, not a count on b
  EXPECT_EQ(1, b->CurrentAccesses());
  EXPECT_EQ(3, g.Number());
}
