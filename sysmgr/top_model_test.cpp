#include "top_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "env.h"
#include "fake_env.h"
#include "mclient.h"
#include "mfilegroup.h"
#include "mgroup.h"

namespace {

const time_t kNow = 1000000;

// A client group of five: two players, a splitter player, a monitor and an unknown, each
// connected a different number of seconds before kNow.
struct Clients {
  MClientGroup group;
  Clients() {
    Add(new MPlayer(3, "10.0.0.7", 6, "news/today.sb"), 30);
    Add(new MPlayer(1, "10.0.0.5", 6, "music/jazz.sb"), 300);
    MPlayer* splitter = new MPlayer(4, "relay-1.example", 6, "live/concert.sb");
    splitter->SetType(ET_SPLITTER_PLAYER);
    Add(splitter, 5);
    Add(new MClient(2, "10.0.0.2", ET_MONITOR, 2), 4000);
    Add(new MClient(5, nullptr, ET_UNKNOWN, 0), 1);
  }
  ~Clients() { group.DeleteAll(); }
  void Add(MClient* c, long age) {
    c->SetConnectTime(kNow - age);
    group.Append(c);
  }
};

std::vector<unsigned long> Ids(const std::vector<TopClientRow>& rows) {
  std::vector<unsigned long> ids;
  for (const TopClientRow& r : rows) ids.push_back(r.id);
  return ids;
}

TEST(TopRows, SortsByEachColumnAndReverses) {
  Clients c;
  struct Case {
    TopColumn column;
    std::vector<unsigned long> ids;
  };
  const Case cases[] = {
      {kColId, {1, 2, 3, 4, 5}},
      {kColType, {2, 1, 3, 4, 5}},       // Monitor, Player, Player, Splitter Player, Unknown
      {kColAddress, {5, 2, 1, 3, 4}},    // no address first
      {kColFile, {2, 5, 4, 1, 3}},       // no file first, then by name
      {kColConnected, {5, 4, 3, 1, 2}},  // shortest first
  };
  for (const Case& k : cases) {
    TopChoices choices;
    choices.sort = k.column;
    EXPECT_EQ(k.ids, Ids(ClientRows(&c.group, kNow, choices))) << kColumnTitles[k.column];
    choices.reverse = true;
    std::vector<unsigned long> reversed(k.ids.rbegin(), k.ids.rend());
    EXPECT_EQ(reversed, Ids(ClientRows(&c.group, kNow, choices))) << kColumnTitles[k.column];
  }
}

TEST(TopRows, GivesAWindowOfTheSortedRows) {
  Clients c;
  for (TopColumn column : {kColAddress, kColConnected}) {
    for (bool reverse : {false, true}) {
      TopChoices choices;
      choices.sort = column;
      choices.reverse = reverse;
      std::vector<unsigned long> all = Ids(ClientRows(&c.group, kNow, choices));
      for (int first = 0; first <= 6; first++) {
        int total = -1;
        std::vector<unsigned long> window =
            Ids(ClientRows(&c.group, kNow, choices, nullptr, first, 2, &total));
        std::vector<unsigned long> expected(all.begin() + (first < 5 ? first : 5),
                                            all.begin() + (first + 2 < 5 ? first + 2 : 5));
        EXPECT_EQ(expected, window) << kColumnTitles[column] << reverse << " from " << first;
        EXPECT_EQ(5, total);
      }
    }
  }
  TopChoices jazz;
  jazz.filter = "jazz";
  int total = 0;
  EXPECT_TRUE(ClientRows(&c.group, kNow, jazz, nullptr, 0, 0, &total).empty());
  EXPECT_EQ(1, total);
}

TEST(TopRows, CarriesTheClientsFigures) {
  Clients c;
  std::vector<TopClientRow> rows = ClientRows(&c.group, kNow, TopChoices());
  ASSERT_EQ(5u, rows.size());
  EXPECT_EQ("Splitter Player", rows[3].type);
  EXPECT_EQ("relay-1.example", rows[3].address);
  EXPECT_EQ("live/concert.sb", rows[3].file);
  EXPECT_EQ(5, rows[3].connected);
  EXPECT_EQ("", rows[1].file);  // a monitor plays nothing
  EXPECT_EQ("", rows[4].address);
}

TEST(TopRows, FiltersOnAddressOrFile) {
  Clients c;
  struct Case {
    const char* filter;
    std::vector<unsigned long> ids;
  };
  const Case cases[] = {
      {"", {1, 2, 3, 4, 5}}, {"10.0.0.", {1, 2, 3}},  {"jazz", {1}},     {"relay", {4}},
      {".sb", {1, 3, 4}},    {"nothing-like-it", {}}, {"10.0.0.5", {1}},  // a prefix of no other
                                                                          // address
  };
  for (const Case& k : cases) {
    TopChoices choices;
    choices.filter = k.filter;
    EXPECT_EQ(k.ids, Ids(ClientRows(&c.group, kNow, choices))) << k.filter;
  }
}

TEST(TopRows, ListsFilesMostPlayedFirst) {
  MFileGroup files;
  for (const char* name : {"b.sb", "a.sb", "c.sb", "a.sb", "c.sb", "c.sb"})
    files.UpdateFileStat(name);
  files.FileDone("c.sb");
  files.FileDone("c.sb");
  TopChoices choices;
  std::vector<TopFileRow> rows = FileRows(&files, choices);
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ("a.sb", rows[0].name);
  EXPECT_EQ(2, rows[0].players);
  EXPECT_EQ("b.sb", rows[1].name);  // one player each: by name
  EXPECT_EQ("c.sb", rows[2].name);
  choices.filter = "c.";
  rows = FileRows(&files, choices);
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(1, rows[0].players);
}

TEST(TopRows, SortsFilesByNameOrPlayersEitherWay) {
  MFileGroup files;
  for (const char* name : {"track10.sb", "track9.sb", "track10.sb", "a.sb"})
    files.UpdateFileStat(name);
  auto names = [&](TopFileColumn column, bool reverse) {
    TopChoices choices;
    choices.file_sort = column;
    choices.reverse = reverse;
    std::vector<std::string> out;
    for (const TopFileRow& r : FileRows(&files, choices)) out.push_back(r.name);
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ((Names{"track10.sb", "a.sb", "track9.sb"}), names(kFileColPlayers, false));
  EXPECT_EQ((Names{"track9.sb", "a.sb", "track10.sb"}), names(kFileColPlayers, true));
  EXPECT_EQ((Names{"a.sb", "track9.sb", "track10.sb"}), names(kFileColName, false));
  EXPECT_EQ((Names{"track10.sb", "track9.sb", "a.sb"}), names(kFileColName, true));
}

TEST(TopRows, ComparesNumbersInTextAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of CompareNatural(a, b)
  };
  const Case cases[] = {
      {"10.0.0.5", "10.0.0.42", -1},
      {"10.0.0.42", "10.0.0.5", 1},
      {"10.0.0.5", "10.0.0.5", 0},
      {"9.1.1.1", "10.0.0.1", -1},
      {"a9", "a10", -1},
      {"a", "a1", -1},
      {"", "0", -1},
      {"x.sb", "9.sb", 1},
      {"07", "7", -1},
      {"host-2", "host-10b", -1},
      {"10.0.0.5", "10.0.0.5x", -1},
      {"99999999999999999999", "1", 1},
  };
  for (const Case& k : cases) {
    int order = CompareNatural(k.a, k.b);
    EXPECT_EQ(k.order, (order > 0) - (order < 0)) << k.a << " vs " << k.b;
  }
}

TEST(TopRows, SortsAddressesAsNumbers) {
  MClientGroup group;
  const char* addresses[] = {"10.0.0.42", "10.0.0.5", "9.9.9.9", "10.0.0.100", "relay.example"};
  for (unsigned long i = 0; i < 5; i++)
    group.Append(new MClient(i + 1, addresses[i], ET_MONITOR, 2));
  TopChoices choices;
  choices.sort = kColAddress;
  EXPECT_EQ((std::vector<unsigned long>{3, 2, 1, 4, 5}), Ids(ClientRows(&group, kNow, choices)));
  group.DeleteAll();
}

// A client of the first list (announced before counting starts) has been seen, not seen
// connecting: its time is a lower bound. Clients announced later, and a known client that
// changes its kind, keep what they were; one that left and came back is new.
TEST(TopRows, MarksClientsKnownBeforeTheViewStarted) {
  FakeEnv env(5000, kNow);
  TopModel model(&env);
  MClientGroup group;
  MPlayer* early = new MPlayer(1, "10.0.0.5", 6, "a.sb");
  MClient* later = new MClient(2, "10.0.0.6", ET_UNKNOWN, 0);
  early->SetConnectTime(kNow - 2);
  later->SetConnectTime(kNow - 1);
  group.Append(early);
  group.Append(later);
  model.SetCounting(false);
  model.NewPlayerAdded(early);
  model.SetCounting(true);
  model.NewUnknownAdded(later);
  model.NewMonitorAdded(early);  // a change of kind: still the early client
  std::vector<TopClientRow> rows = ClientRows(&group, kNow, TopChoices(), &model);
  ASSERT_EQ(2u, rows.size());
  EXPECT_TRUE(rows[0].seen_only);
  EXPECT_EQ(2, rows[0].connected);
  EXPECT_FALSE(rows[1].seen_only);
  EXPECT_FALSE(ClientRows(&group, kNow, TopChoices())[0].seen_only);  // no model: no mark
  model.ClientDisconnected(early);
  model.NewPlayerAdded(early);
  EXPECT_FALSE(model.KnownBeforeView(1));
  model.Forget();
  EXPECT_FALSE(model.KnownBeforeView(2));
  group.DeleteAll();
}

TEST(TopKeys, ChangeTheChoices) {
  const int page = 10;
  TopChoices c;
  EXPECT_EQ(0, ApplyKey(c, 's', page));
  EXPECT_EQ(kColType, c.sort);
  for (int i = 0; i < kColumnCount - 1; i++) ApplyKey(c, 's', page);
  EXPECT_EQ(kColId, c.sort);  // the cycle comes back to the start
  ApplyKey(c, 'r', page);
  EXPECT_TRUE(c.reverse);
  ApplyKey(c, kKeyPageDown, page);
  ApplyKey(c, kKeyDown, page);
  EXPECT_EQ(11, c.scroll);
  ApplyKey(c, kKeyPageUp, page);
  ApplyKey(c, kKeyPageUp, page);
  EXPECT_EQ(0, c.scroll);  // never above the first row
  ApplyKey(c, 'f', page);
  EXPECT_TRUE(c.files_view);
  EXPECT_EQ(1, ApplyKey(c, 'q', page));
  EXPECT_EQ(1, ApplyKey(c, kKeyCtrlC, page));
}

TEST(TopKeys, EditTheFilter) {
  TopChoices c;
  c.scroll = 7;
  ApplyKey(c, '/', 10);
  for (int key : {(int)'j', (int)'a', (int)'z', (int)'x', (int)kKeyBackspace, (int)'q', (int)'s'})
    EXPECT_EQ(0, ApplyKey(c, key, 10));
  EXPECT_EQ("jazqs", c.filter);  // q and s are text while editing
  EXPECT_EQ(kColId, c.sort);
  EXPECT_EQ(0, c.scroll);
  ApplyKey(c, kKeyEnter, 10);
  EXPECT_FALSE(c.editing_filter);
  EXPECT_EQ("jazqs", c.filter);
  ApplyKey(c, '/', 10);
  ApplyKey(c, kKeyEscape, 10);
  EXPECT_EQ("", c.filter);
  ApplyKey(c, '/', 10);
  EXPECT_EQ(1, ApplyKey(c, kKeyCtrlC, 10));  // Ctrl-C leaves even while editing
}

TEST(TopKeys, SortTheTableShownAndClearTheFilterWithEscape) {
  TopChoices c;
  c.filter = "jazz";
  c.scroll = 4;
  EXPECT_EQ(0, ApplyKey(c, kKeyEscape, 10));  // not editing: clears the active filter
  EXPECT_EQ("", c.filter);
  EXPECT_EQ(0, c.scroll);
  ApplyKey(c, 'f', 10);
  EXPECT_EQ(kFileColPlayers, c.file_sort);
  ApplyKey(c, 's', 10);
  EXPECT_EQ(kFileColName, c.file_sort);
  EXPECT_EQ(kColId, c.sort);  // the clients table keeps its column
  ApplyKey(c, 's', 10);
  EXPECT_EQ(kFileColPlayers, c.file_sort);
}

TEST(TopKeys, HelpAndPause) {
  for (int open : {(int)'?', (int)'h'}) {
    TopChoices c;
    ApplyKey(c, open, 10);
    EXPECT_TRUE(c.help);
    EXPECT_EQ(0, ApplyKey(c, kKeyResize, 10));
    EXPECT_TRUE(c.help);                 // a resize is no key
    EXPECT_EQ(0, ApplyKey(c, 'q', 10));  // any key returns, q too, without acting
    EXPECT_FALSE(c.help);
    ApplyKey(c, open, 10);
    EXPECT_EQ(0, ApplyKey(c, 's', 10));
    EXPECT_EQ(kColId, c.sort);
    ApplyKey(c, open, 10);
    EXPECT_EQ(1, ApplyKey(c, kKeyCtrlC, 10));  // Ctrl-C still leaves
  }
  TopChoices c;
  ApplyKey(c, 'Z', 10);
  EXPECT_TRUE(c.paused);
  ApplyKey(c, kKeyDown, 10);  // keys act while paused
  EXPECT_EQ(1, c.scroll);
  ApplyKey(c, 'Z', 10);
  EXPECT_FALSE(c.paused);
  ApplyKey(c, 'z', 10);
  EXPECT_FALSE(c.paused);  // only the capital
}

TEST(TopStatus, AMessageShowsForAWhileOrUntilAKey) {
  FakeEnv env(1000);
  TopMessage m(&env);
  EXPECT_FALSE(m.Active());
  m.Show("Error 5: disk full", true);
  EXPECT_TRUE(m.Active());
  EXPECT_TRUE(m.Alert());
  EXPECT_EQ(TopMessage::kShowMs, m.LeftMs());
  env.Advance(TopMessage::kShowMs - 1);
  EXPECT_TRUE(m.Active());
  EXPECT_EQ(1, m.LeftMs());
  env.Advance(1);
  EXPECT_FALSE(m.Active());
  EXPECT_EQ(0, m.LeftMs());
  m.Show("Error 6: again", true);  // a new message starts its own time
  env.Advance(1000);
  EXPECT_TRUE(m.Active());
  EXPECT_EQ("Error 6: again", m.Text());
  m.Dismiss();
  EXPECT_FALSE(m.Active());
}

TEST(TopStatus, ReconnectionsWaitOneSecondDoublingToThirty) {
  FakeEnv env(1000);
  TopReconnect r(&env);
  std::vector<int> delays;
  for (int i = 0; i < 8; i++) {
    r.Failed();
    delays.push_back(r.Delay());
    EXPECT_EQ(1000LL * r.Delay(), r.LeftMs());
  }
  EXPECT_EQ((std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}), delays);
  env.Advance(29001);
  EXPECT_EQ(1, r.SecondsLeft());  // rounded up: never "in 0 s" before the attempt
  EXPECT_EQ(999, r.LeftMs());
  env.Advance(999);
  EXPECT_EQ(0, r.LeftMs());
  EXPECT_EQ(0, r.SecondsLeft());
  r.Connected();
  r.Failed();
  EXPECT_EQ(1, r.Delay());  // after a success the next loss waits one second again
}

TEST(TopKeys, ClampsTheScroll) {
  EXPECT_EQ(0, ClampScroll(5, 3, 10));  // everything fits
  EXPECT_EQ(90, ClampScroll(1 << 30, 100, 10));
  EXPECT_EQ(42, ClampScroll(42, 100, 10));
  EXPECT_EQ(0, ClampScroll(-3, 100, 10));
}

TEST(TopFrames, ArePacedByChangesAndTheirCost) {
  FakeEnv env(100000);
  FramePacer pacer(&env);
  EXPECT_TRUE(pacer.Due(false));  // the first frame at once
  pacer.Drawn(env.NowMs());
  EXPECT_FALSE(pacer.Due(true));
  EXPECT_EQ(100, pacer.Wait(true));
  EXPECT_EQ(1000, pacer.Wait(false));
  env.Advance(100);
  EXPECT_TRUE(pacer.Due(true));
  EXPECT_FALSE(pacer.Due(false));  // nothing new: only the idle frame
  env.Advance(900);
  EXPECT_TRUE(pacer.Due(false));

  long long started = env.NowMs();
  env.Advance(50);  // a frame that took 50 ms
  pacer.Drawn(started);
  EXPECT_EQ(450, pacer.Wait(true));  // nine times its cost before the next
  env.Advance(450);
  EXPECT_TRUE(pacer.Due(true));
  started = env.NowMs();
  env.Advance(200);
  pacer.Drawn(started);
  EXPECT_EQ(1800, pacer.Wait(false));  // even the idle frame waits
  env.Advance(10);
  pacer.Drawn(env.NowMs());  // cheap again: back to the normal rhythm
  EXPECT_EQ(100, pacer.Wait(true));
  EXPECT_EQ(4, pacer.Frames());
}

TEST(TopModel, CountsEventsPerKindOverTenSeconds) {
  FakeEnv env(5000);
  TopModel model(&env);
  MPlayer player(1, "10.0.0.5", 6, "a.sb");
  MPlayer splitter(2, "relay", 6, "b.sb");
  splitter.SetType(ET_SPLITTER_PLAYER);
  MClient monitor(3, "10.0.0.2", ET_MONITOR, 2);
  MClient unknown(4, "10.0.0.9", ET_UNKNOWN, 0);

  unsigned long long g = model.Generation();
  model.NewPlayerAdded(&player);
  model.NewPlayerAdded(&splitter);
  model.NewMonitorAdded(&monitor);
  model.NewUnknownAdded(&unknown);
  EXPECT_EQ(g + 4, model.Generation());
  env.Advance(3000);
  unknown.SetType(ET_PLAYER);
  model.NewMonitorAdded(&unknown);  // the unknown turned out a player: no new client
  model.ClientDisconnected(&player);

  TopRates& r = model.Rates();
  EXPECT_DOUBLE_EQ(0.3, r.ConnectsPerSecond(kKindPlayers));
  EXPECT_DOUBLE_EQ(0.1, r.ConnectsPerSecond(kKindSplitters));
  EXPECT_DOUBLE_EQ(0.1, r.ConnectsPerSecond(kKindMonitors));
  EXPECT_DOUBLE_EQ(0.1, r.ConnectsPerSecond(kKindUnknowns));
  EXPECT_DOUBLE_EQ(0.4, r.ConnectsPerSecond(kKindClients));
  EXPECT_DOUBLE_EQ(0.1, r.DisconnectsPerSecond(kKindPlayers));
  EXPECT_DOUBLE_EQ(0.1, r.DisconnectsPerSecond(kKindClients));
  EXPECT_DOUBLE_EQ(0.0, r.DisconnectsPerSecond(kKindMonitors));

  env.Advance(7500);  // the first second has left the window, the later one not
  EXPECT_DOUBLE_EQ(0.1, r.ConnectsPerSecond(kKindPlayers));
  EXPECT_DOUBLE_EQ(0.0, r.ConnectsPerSecond(kKindClients));
  EXPECT_DOUBLE_EQ(0.1, r.DisconnectsPerSecond(kKindClients));
  model.SetCounting(false);  // known, but not counted
  model.NewMonitorAdded(&monitor);
  model.ClientDisconnected(&unknown);
  model.SetCounting(true);
  model.NewMonitorAdded(&monitor);  // still known: a change of kind, no new client
  EXPECT_DOUBLE_EQ(0.1, r.ConnectsPerSecond(kKindMonitors));
  EXPECT_DOUBLE_EQ(0.0, r.ConnectsPerSecond(kKindClients));
  EXPECT_DOUBLE_EQ(0.1, r.DisconnectsPerSecond(kKindClients));
  env.Advance(60000);  // a bucket slot reused much later starts empty
  model.NewPlayerAdded(&player);
  EXPECT_DOUBLE_EQ(0.1, r.ConnectsPerSecond(kKindPlayers));
  EXPECT_DOUBLE_EQ(0.0, r.DisconnectsPerSecond(kKindClients));
}

}  // namespace
