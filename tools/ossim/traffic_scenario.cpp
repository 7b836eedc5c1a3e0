// Scenario lines of the simulated server's clients, cluster, configuration and load.
#include "traffic_scenario.h"

#include <stdlib.h>

#include <algorithm>

#include "scenario.h"
#include "scenario_words.h"

namespace {

struct TypeName {
  const char* name;
  int type;
};

// Names map to entity type numbers; numbers missing here, such as 4, 10 or 13, can still be given
// as digits.
const TypeName kTypeNames[] = {
    {"unknown", 0}, {"server", 1},    {"monitor", 2}, {"encoder", 3}, {"firewall", 5},
    {"event", 6},   {"resolver", 7},  {"live", 8},    {"player", 9},  {"resolver-client", 11},
    {"mixer", 12},  {"splitter", 14},
};

// Tries the names first, then a number up to 0x7FFF; returns 0 or -1 and writes type only on
// success.
int TypeOf(const std::string& word, int& type) {
  for (const TypeName& t : kTypeNames)
    if (word == t.name) return type = t.type, 0;
  uint32_t v;
  if (ParseWordNumber(word, v, 0x7FFF) != 0) return -1;
  type = (int)v;
  return 0;
}

// "<id> <type> <address> [<version> [<file>]]"
std::string ParseClient(const std::vector<std::string>& w, SimClient& c) {
  // Takes 3 to 5 words; the version defaults to 0, the address is unescaped and the file is kept
  // as written. On failure c may already hold the id or type.
  uint32_t version = 0;
  if (w.size() < 3 || w.size() > 5 || ParseWordNumber(w[0], c.id) != 0 ||
      TypeOf(w[1], c.type) != 0 || (w.size() > 3 && ParseWordNumber(w[3], version, 0x7FFF) != 0))
    return "client needs <id> <type> <address> [<version> [<file>]]";
  c.address = UnescapeText(w[2]);
  c.version = (int)version;
  if (w.size() > 4) c.file = w[4];
  return std::string();
}

// upper_bound puts a new event after any event of the same time, so equal times keep file order;
// for example, a leave at 2000 followed by a connect at 1000 ends up connect first.
void AddEvent(TrafficSettings& t, const ClientEvent& e) {
  auto at = std::upper_bound(t.events.begin(), t.events.end(), e.at_ms,
                             [](long long ms, const ClientEvent& x) { return ms < x.at_ms; });
  t.events.insert(at, e);
}

}  // namespace

int IsSimPlayer(int type) { return type == 9 || type == 14; }

int IsTrafficKeyword(const std::string& w) {
  return w == "client" || w == "cluster" || w == "var" || w == "fork" || w == "churn" ||
         w == "flood" || w == "trace";
}

int IsTrafficAction(const std::string& w) {
  return w == "join" || w == "connect" || w == "change" || w == "leave";
}

// Any key other than the six checked here is treated as trace, so callers pass only words accepted
// by IsTrafficKeyword.
std::string ParseTrafficLine(const std::string& key, const std::string& rest, TrafficSettings& t) {
  std::vector<std::string> w = Words(rest);
  if (key == "client") {
    SimClient c;
    std::string err = ParseClient(w, c);
    if (err.empty()) t.clients.push_back(c);
    return err;
  }
  if (key == "cluster") {
    ClusterServer s;
    uint32_t port = 0;
    // Three to six words; the port must fit in 16 bits, and players and monitors are optional.
    if (w.size() < 3 || w.size() > 6 || ParseWordNumber(w[0], s.id) != 0 ||
        ParseWordNumber(w[1], s.parent) != 0 ||
        (w.size() > 3 && ParseWordNumber(w[3], port, 0xFFFF) != 0) ||
        (w.size() > 4 && ParseWordNumber(w[4], s.players) != 0) ||
        (w.size() > 5 && ParseWordNumber(w[5], s.monitors) != 0))
      return "cluster needs <id> <parent-id> <host> [<port> [<players> [<monitors>]]]";
    s.host = UnescapeText(w[2]);
    s.port = (int)port;
    t.cluster.push_back(s);
    return std::string();
  }
  if (key == "var") {
    // The name ends at the first blank or tab of the raw text, and everything after it goes to
    // ParseSimVar as one piece; a name with nothing after it is refused.
    size_t b = rest.find_first_of(" \t");
    SimVar v;
    v.name = rest.substr(0, b);
    if (v.name.empty() || b == std::string::npos) return "var needs <name> <type> [<value>]";
    std::string err = ParseSimVar(rest.substr(b), v);
    if (!err.empty()) return "var " + v.name + ": " + err;
    t.vars.push_back(v);
    return std::string();
  }
  if (key == "fork") {
    // Exactly four words, and the first must be a single character.
    if (w.size() != 4 || w[0].size() != 1 || ParseWordNumber(w[1], t.fork_counts[0]) != 0 ||
        ParseWordNumber(w[2], t.fork_counts[1]) != 0 ||
        ParseWordNumber(w[3], t.fork_counts[2]) != 0)
      return "fork needs <char> <clients> <subservers> <monitors>";
    t.fork_char = w[0][0];
    t.fork_given = 1;
    return std::string();
  }
  if (key == "churn") {
    const char* kChurnUsage = "churn needs a rate per second";
    if (w.empty()) return kChurnUsage;
    char* end = nullptr;
    // strtod must use the whole word; !(rate > 0) refuses zero, negatives and NaN, and rates above
    // 1000 are refused too.
    double rate = strtod(w[0].c_str(), &end);
    if (*end != '\0' || !(rate > 0) || rate > 1000) return kChurnUsage;
    t.churn_per_second = rate;
    // Any words after the rate are the files the arriving players play.
    t.churn_files.assign(w.begin() + 1, w.end());
    return std::string();
  }
  if (key == "flood") {
    // One or two words: a count up to 10,000,000, then optionally the exact word close.
    if (w.empty() || w.size() > 2 || ParseWordNumber(w[0], t.flood, 10000000) != 0 ||
        (w.size() == 2 && w[1] != "close"))
      return "flood needs a number of records [close]";
    t.flood_close = w.size() == 2;
    return std::string();
  }
  // The raw rest is compared, so only exactly on or off is accepted.
  if (rest != "on" && rest != "off") return "trace is on or off";
  t.trace = rest == "on";
  return std::string();
}

std::string ParseTrafficAction(long long at_ms, const std::string& what, const std::string& rest,
                               TrafficSettings& t) {
  std::vector<std::string> w = Words(rest);
  ClientEvent e;
  e.at_ms = at_ms;
  if (what == "join") {
    e.kind = EV_JOIN;
    std::string err = ParseClient(w, e.client);
    // The usage message from ParseClient is replaced by the one for join.
    if (!err.empty()) return "join needs <id> <type> <address> [<version> [<file>]]";
  } else if (what == "connect") {
    e.kind = EV_CONNECT;
    if (w.size() != 2 || ParseWordNumber(w[0], e.client.id) != 0)
      return "connect needs <id> <address>";
    e.client.address = UnescapeText(w[1]);
  } else if (what == "change") {
    e.kind = EV_CHANGE;
    uint32_t version;
    if (w.size() < 3 || w.size() > 4 || ParseWordNumber(w[0], e.client.id) != 0 ||
        TypeOf(w[1], e.client.type) != 0 || ParseWordNumber(w[2], version, 0x7FFF) != 0)
      return "change needs <id> <type> <version> [<file>]";
    e.client.version = (int)version;
    if (w.size() == 4) e.client.file = w[3];
  } else {
    e.kind = EV_LEAVE;
    // Any action word other than join, connect or change is handled as leave, so callers pass only
    // words accepted by IsTrafficAction.
    if (w.size() != 1 || ParseWordNumber(w[0], e.client.id) != 0) return "leave needs <id>";
  }
  AddEvent(t, e);
  return std::string();
}
