#include "mreply_waits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Unanswered(MReplyWaits& w) {
  std::vector<std::string> names;
  while (const char* n = w.TakeUnanswered()) names.push_back(n);
  return names;
}

}  // namespace

// A reply ends the wait for its own request only; each request is given up on its own
// time; a report nobody asked for changes nothing.
TEST(MReplyWaitsTest, EachReplyEndsItsOwnWait) {
  MReplyWaits w;
  w.Await("cluster structure", 0);
  w.Await("peak reset", 5000);
  EXPECT_EQ(0, w.Arrived("configuration"));  // sent by the server on its own
  EXPECT_EQ(2, w.Count());
  EXPECT_EQ(1, w.Arrived("cluster structure"));
  EXPECT_EQ(1, w.Count());
  EXPECT_EQ(0, w.Expire(24999, 20000));
  EXPECT_EQ(1, w.Expire(25000, 20000));
  EXPECT_EQ(0, w.Count());
  EXPECT_EQ(std::vector<std::string>{"peak reset"}, Unanswered(w));
}

// A reply that answers either of two requests ends the oldest of them; two requests of one
// name take two replies; several given up together are named oldest first, an unnamed one
// as "last".
TEST(MReplyWaitsTest, OldestFirstAndUnnamedAsLast) {
  MReplyWaits w;
  w.Await("peak time", 0);
  w.Await("peak reset", 1);
  w.Await("peak reset", 2);
  EXPECT_EQ(1, w.Arrived("peak time", "peak reset"));
  EXPECT_EQ(2, w.Count());
  EXPECT_EQ(1, w.Arrived("peak reset"));
  w.Await(nullptr, 3);
  EXPECT_EQ(2, w.Expire(30000, 20000));
  EXPECT_EQ((std::vector<std::string>{"peak reset", "last"}), Unanswered(w));
  EXPECT_EQ(nullptr, w.TakeUnanswered());
}

// More requests than are kept: the oldest is given up at once and named, the others stay.
TEST(MReplyWaitsTest, OverflowGivesUpTheOldest) {
  MReplyWaits w;
  w.Await("first", 0);
  for (int i = 1; i < MReplyWaits::kMax; i++) w.Await("other", i);
  EXPECT_EQ(MReplyWaits::kMax, w.Count());
  w.Await("newest", 100);
  EXPECT_EQ(MReplyWaits::kMax, w.Count());
  EXPECT_EQ(std::vector<std::string>{"first"}, Unanswered(w));
  EXPECT_EQ(0, w.Arrived("first"));
  EXPECT_EQ(1, w.Arrived("newest"));
  w.Clear();
  EXPECT_EQ(0, w.Count());
}
