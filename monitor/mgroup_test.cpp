#include "mgroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mclient.h"
#include "mresult.h"

namespace {

std::string Walk(MGroup& g) {
  std::string out;
  void* pos;
  for (g.First(pos); pos; g.Next(pos)) out += static_cast<MClient*>(g.GetAt(pos))->GetDomainName();
  return out;
}

struct ThreeClients : ::testing::Test {
  MClientGroup group;
  MClient* a = new MClient(1, "A", ET_MONITOR);
  MClient* b = new MClient(2, "B", ET_PLAYER);
  MClient* c = new MClient(3, "C", ET_UNKNOWN);
  void SetUp() override {
    group.Append(a);
    group.Append(b);
    group.Append(c);
  }
  void TearDown() override { group.DeleteAll(); }
};

TEST_F(ThreeClients, WalksNewestFirstAndMatchingViewOldestFirst) {
  EXPECT_EQ("CBA", Walk(group));
  MGroupMask all;
  MClientGroup* view = group.GetClientsMatching(all);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ("ABC", Walk(*view));
  EXPECT_EQ(3, view->Number());
  delete view;
}

TEST_F(ThreeClients, ChildViewsFollowTheParentAndAreLimitedToTwo) {
  MGroupMask monitors;
  monitors.IncludeClientType(ET_MONITOR);
  MClientGroup* v1 = group.GetClientsMatching(monitors);
  MClientGroup* v2 = group.GetClientsMatching(monitors);
  ASSERT_NE(nullptr, v1);
  ASSERT_NE(nullptr, v2);
  EXPECT_EQ(nullptr, group.GetClientsMatching(monitors));
  EXPECT_EQ("A", Walk(*v1));
  // Every later client reaches the views, whatever their filter.
  MClient* d = new MClient(4, "D", ET_PLAYER);
  group.Append(d);
  EXPECT_EQ("DA", Walk(*v1));
  group.Remove(a);
  EXPECT_EQ("D", Walk(*v1));
  EXPECT_EQ("D", Walk(*v2));
  delete a;
  delete v1;
  EXPECT_EQ(0, group.GetFreeChildGroupSlot());
  delete v2;
}

TEST_F(ThreeClients, RemoveOfAStrangerChangesNothing) {
  MClient stranger(9, "X", ET_UNKNOWN);
  EXPECT_EQ(MR_NOT_IN_GROUP, group.Remove(&stranger));
  EXPECT_EQ(3, group.Number());
  EXPECT_EQ(b, group.FindWithID(2));
  EXPECT_EQ(nullptr, group.FindWithID(7));
}

TEST_F(ThreeClients, DeleteAllEmptiesViewsAndParent) {
  MClientGroup outer;
  for (MClient* x : {a, b, c}) outer.Append(x);
  MClientGroup* inner = new MClientGroup(&outer);
  for (MClient* x : {a, b, c}) inner->Append(x);
  MGroupMask all;
  MClientGroup* view = inner->GetClientsMatching(all);
  inner->DeleteAll();  // destroys a, b, c
  EXPECT_EQ(0, inner->Number());
  EXPECT_EQ(0, view->Number());
  EXPECT_EQ(0, outer.Number());
  delete view;
  delete inner;
  // The fixture's own group still lists the destroyed clients: forget them.
  for (MClient* x : {a, b, c}) group.Remove(x);
}

// The indexes beside the list must answer as a walk from the head would.
TEST(MClientGroupTest, LookupsMatchTheWalkWithSharedAndChangedIds) {
  MClientGroup g;
  MClient a(5, "a", 2), b(5, "b", 2), c(6, "c", 2);
  g.Append(&a);
  g.Append(&c);
  EXPECT_EQ(&a, g.FindWithID(5));
  g.Append(&b);
  EXPECT_EQ(&b, g.FindWithID(5));  // the newest of the two
  EXPECT_EQ(MR_OK, g.Remove(&b));
  EXPECT_EQ(&a, g.FindWithID(5));
  EXPECT_EQ(MR_NOT_IN_GROUP, g.Remove(&b));
  c.SetUniqueID(9);  // a listed client renamed
  EXPECT_EQ(nullptr, g.FindWithID(6));
  EXPECT_EQ(&c, g.FindWithID(9));
  g.Append(&a);  // listed twice: each Remove takes one entry
  EXPECT_EQ(3, g.Number());
  EXPECT_EQ(MR_OK, g.Remove(&a));
  EXPECT_EQ(&a, g.FindWithID(5));
  EXPECT_EQ(MR_OK, g.Remove(&a));
  EXPECT_EQ(nullptr, g.FindWithID(5));
  EXPECT_EQ(MR_NOT_IN_GROUP, g.Remove(&a));
  EXPECT_EQ(1, g.Number());
  g.Remove(&c);
}

// Thousands of arrivals and departures, many ids shared, against a plain list walked from
// the head: lookups, removals and the walk order must agree at every step, while the index
// grows, wraps around and shrinks again.
TEST(MClientGroupTest, LookupsAndRemovalsAgreeWithAWalkThroughGrowthAndShrinking) {
  const int kClients = 3000;
  std::vector<MClient*> clients;
  for (int i = 0; i < kClients; i++)
    clients.push_back(new MClient((unsigned long)(i * 7919 % 1200), "x", ET_PLAYER));
  MClientGroup g;
  std::vector<MClient*> model;  // newest first, as the group walks
  auto model_find = [&](unsigned long id) -> MClient* {
    for (MClient* c : model)
      if (c->GetUniqueID() == id) return c;
    return nullptr;
  };
  unsigned int seed = 12345;
  auto next = [&seed](unsigned int n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 20000; step++) {
    // Mostly arrivals in the first half, mostly departures in the second.
    bool arrive = next(100) < (step < 10000 ? 70u : 25u);
    MClient* c = clients[next(kClients)];
    if (arrive) {
      g.Append(c);
      model.insert(model.begin(), c);
    } else {
      auto it = std::find(model.begin(), model.end(), c);
      MResult expected = it == model.end() ? MR_NOT_IN_GROUP : MR_OK;
      if (it != model.end()) model.erase(it);
      ASSERT_EQ(expected, g.Remove(c)) << "step " << step;
    }
    unsigned long id = next(1300);
    ASSERT_EQ(model_find(id), g.FindWithID(id)) << "step " << step << ", id " << id;
    ASSERT_EQ((int)model.size(), g.Number()) << "step " << step;
  }
  std::vector<MClient*> walked;
  void* pos;
  for (g.First(pos); pos; g.Next(pos)) walked.push_back(g.GetClientAt(pos));
  EXPECT_EQ(model, walked);
  while (!model.empty()) {
    ASSERT_EQ(MR_OK, g.Remove(model.back()));
    model.pop_back();
  }
  EXPECT_EQ(0, g.Number());
  EXPECT_EQ(nullptr, g.FindWithID(0));
  for (MClient* c : clients) delete c;
}

// Large enough that the tables and blocks outgrow the general allocator, move onto large
// pages, shrink back as the clients leave, and (second round) reuse the memory the first
// round gave back.
TEST(MClientGroupTest, ALargeGroupStaysConsistentAsItsStorageGrowsAndShrinks) {
  const unsigned long kClients = 150000;
  for (int round = 0; round < 2; round++) {
    MClientGroup g;
    std::vector<MClient*> clients;
    for (unsigned long i = 0; i < kClients; i++) {
      clients.push_back(new MPlayer(i, "10.1.2.3", 6, "f.sb"));
      g.Append(clients.back());
    }
    ASSERT_EQ((int)kClients, g.Number());
    for (unsigned long i = 0; i < kClients; i += 97)
      ASSERT_EQ(clients[i], g.FindWithID(i)) << "round " << round << ", id " << i;
    void* pos;
    g.First(pos);
    EXPECT_EQ(clients.back(), g.GetClientAt(pos));  // the newest first
    // The even ids leave first, then the odd ones; the rest stay findable throughout.
    for (int parity = 0; parity < 2; parity++) {
      for (unsigned long i = (unsigned long)parity; i < kClients; i += 2) {
        ASSERT_EQ(MR_OK, g.Remove(clients[i])) << "round " << round << ", id " << i;
        if (i % 1001 > 1) continue;
        for (unsigned long other = i + 1; other < i + 3 && other < kClients; other++) {
          bool gone = parity == 1 && other % 2 == 0;  // ids above i: only the evens left
          ASSERT_EQ(gone ? nullptr : clients[other], g.FindWithID(other)) << "id " << other;
        }
      }
    }
    EXPECT_EQ(0, g.Number());
    EXPECT_EQ(nullptr, g.FindWithID(1));
    for (MClient* c : clients) delete c;
  }
}

TEST(MClientGroupTest, DestroyedViewHandsItsChildrenToItsParent) {
  MClientGroup top;
  MGroupMask all;
  MClientGroup* mid = top.GetClientsMatching(all);
  MClientGroup* low = mid->GetClientsMatching(all);
  delete mid;
  EXPECT_EQ(&top, low->GetParentGroup());
  MClient* c = new MClient(1, "n", ET_MONITOR);
  top.Append(c);
  EXPECT_EQ(1, low->Number());
  delete low;
  EXPECT_EQ(0, top.GetFreeChildGroupSlot());
  top.DeleteAll();
}

TEST(MGroupMaskTest, Filters) {
  MClient named(1, "alpha-host", ET_MONITOR);
  MClient unnamed(2, nullptr, ET_MONITOR);
  MPlayer player(3, "10.0.0.1", 1, "Music/Song.sb");
  MPlayer idle(4, "10.0.0.2");
  MClient splitter(5, "s", ET_SPLITTER_PLAYER);  // a re-typed client, not a player
  struct Case {
    const char* domain;
    int domain_cs;
    const char* file;
    int file_cs;
    MClient* client;
    int included;
  } cases[] = {
      {"*", 0, nullptr, 0, &unnamed, 1},     {"", 0, nullptr, 0, &unnamed, 1},
      {"alpha", 0, nullptr, 0, &unnamed, 0}, {"Alpha", 0, nullptr, 0, &named, 1},
      {"Alpha", 1, nullptr, 0, &named, 0},   {"-ho", 1, nullptr, 0, &named, 1},
      {nullptr, 0, "song", 0, &player, 1},   {nullptr, 0, "song", 1, &player, 0},
      {nullptr, 0, "song", 0, &idle, 0},     {nullptr, 0, "song", 0, &named, 0},
      {nullptr, 0, "s", 0, &splitter, 0},    {nullptr, 0, "*", 0, &splitter, 1},
      {"10.0", 0, "Music", 1, &player, 1},   {"10.1", 0, "Music", 1, &player, 0},
  };
  for (const Case& k : cases) {
    MGroupMask m;
    m.IncludeDomainName(k.domain, k.domain_cs);
    m.IncludeFiles(k.file, k.file_cs);
    EXPECT_EQ(k.included, m.IsClientIncluded(k.client) != 0)
        << "domain " << (k.domain ? k.domain : "-") << " file " << (k.file ? k.file : "-")
        << " client " << k.client->GetUniqueID();
  }
  EXPECT_STREQ("alpha-host", named.GetDomainName());  // the tests work on copies
}

TEST(MGroupMaskTest, TypeFilterSelectsOneTypeAndZeroSelectsAll) {
  MClientGroup g;
  for (int type : {ET_MONITOR, ET_PLAYER, ET_SPLITTER_PLAYER, ET_ENCODER, ET_PLAYER})
    g.Append(new MClient(0, "h", type));
  MGroupMask m;
  EXPECT_EQ(5, g.NumberMatching(m));
  m.IncludeClientType(ET_PLAYER);
  EXPECT_EQ(2, g.NumberMatching(m));
  m.IncludeClientType(ET_MONITOR);
  EXPECT_EQ(1, g.NumberMatching(m));
  g.DeleteAll();
}

TEST(MClientTest, EntityNamesAndLookupOfAHostName) {
  EXPECT_STREQ("Splitter Player", EntityName(14));
  EXPECT_STREQ("Event Generator", EntityName(6));
  for (int type : {4, 10, 13, 15, -1, 1000}) EXPECT_STREQ("Unknown", EntityName(type)) << type;
  MClient c(1, "not-an-address", ET_PLAYER);
  EXPECT_EQ(MR_NOT_DOTTED, c.ResolveDomainName());
  EXPECT_TRUE(c.IsDNSDone());
  EXPECT_STREQ("not-an-address", c.GetDomainName());
  MClient copy(ET_MONITOR, &c);
  EXPECT_STREQ("not-an-address", copy.GetDomainName());
  EXPECT_EQ(1UL, copy.GetUniqueID());
  EXPECT_EQ(ET_MONITOR, copy.GetType());
}

TEST(LowerStringTest, LowersInPlaceAndLeavesNullAlone) {
  char text[] = "MiXeD 1";
  char* p = text;
  LowerString(p);
  EXPECT_STREQ("mixed 1", text);
  char* none = nullptr;
  LowerString(none);
  EXPECT_EQ(nullptr, none);
}

}  // namespace

// Models kept in several threads at once (one per watched cluster) take their client objects
// and shared file names from pools of their own thread: players made, renamed and destroyed
// in four threads at once keep their names, and nothing is handed out twice.
TEST(MClientThreads, ModelsInSeveralThreadsShareNoPool) {
  const int kThreads = 4, kPlayers = 2000, kRounds = 20;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < kRounds; round++) {
        std::vector<MPlayer*> players;
        for (int i = 0; i < kPlayers; i++) {
          std::string file = "f" + std::to_string(i % 7) + ".sb";
          players.push_back(
              new MPlayer((unsigned long)(t * kPlayers + i), "10.0.0.1", 6, file.c_str()));
        }
        for (int i = 0; i < kPlayers; i++) {
          std::string file = "f" + std::to_string(i % 7) + ".sb";
          if (players[i]->GetUniqueID() != (unsigned long)(t * kPlayers + i) ||
              file != players[i]->GetCurrentFile())
            wrong++;
          players[i]->SetFile(("g" + std::to_string(i % 5)).c_str());
        }
        for (MPlayer* p : players) delete p;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}
