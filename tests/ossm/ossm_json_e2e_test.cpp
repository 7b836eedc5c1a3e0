// ossm --json against the simulator: the document field by field over protocol 2 and the
// older protocols, bytes that are not UTF-8, and the failures a script must be able to tell.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "ossm_harness.h"

namespace {

using nlohmann::json;

// A cluster of three servers in three levels, four clients, and text that is not UTF-8 in
// the server id, a cluster host name, a client address and a file name; the fork
// information's character is a control character.
const char kCluster[] =
    "password pw\n"
    "server-id Sim \"5.0\" \xff\x01 end\n"
    "server 100 alpha\n"
    "players 3\n"
    "monitors 1\n"
    "splitters 2\n"
    "peak-clients 9\n"
    "peak-age 90061\n"
    "counts-every 1\n"
    "fork \x07 6 1 1\n"
    "cluster 200 100 edge-\xe9 7071 4 1\n"
    "cluster 300 200 relay 7072 1 0\n"
    "client 5 player 10.0.0.5 6 news.sb\n"
    "client 6 monitor 10.0.0.6 2\n"
    "client 7 player 10.0.0.7\xff\x01\"\\ 6 caf\xe9.sb\n"
    "client 8 unknown 10.0.0.8\n";

// A strict outside parser must accept the document as it is.
bool PythonAccepts(const std::string& text) {
  // Pipes the text through Python's json module. A failed start or a nonzero exit both count as
  // rejection.
  ChildProcess p;
  if (!p.Start({"/usr/bin/python3", "-m", "json.tool"})) return false;
  p.Send(text);
  // Closing standard input gives json.tool its end of input; without it the tool would wait and
  // WaitExit would run out kWait.
  p.CloseInput();
  return p.WaitExit(kWait) == 0;
}

// Runs ossm --json, checks the exit status and the output, and returns the parsed document. A
// successful run must leave standard error empty, and any run must print a document that Python
// accepts and that ends in a newline. The raw output goes to text when it is given.
json RunJson(const std::string& address, int expected_status, const std::string& password = "pw",
             int timeout_ms = kWait, std::string* text = nullptr) {
  Result r = RunOssm({"--json", "-p", password, address}, "", timeout_ms);
  if (text) *text = r.out;
  EXPECT_EQ(expected_status, r.status) << r.err;
  if (expected_status == 0) {
    EXPECT_EQ("", r.err);  // a successful run says nothing more
  }
  EXPECT_TRUE(PythonAccepts(r.out)) << r.out;
  // An empty output is compared with 0 so the check fails instead of reading back() of an empty
  // string.
  EXPECT_EQ('\n', r.out.empty() ? 0 : r.out.back());
  // With exceptions off, bad input gives a discarded value instead of throwing, so callers test
  // is_discarded().
  return json::parse(r.out, nullptr, false);
}

// Linear search of the clients array by id. The pointer refers into doc and is valid only while
// doc lives unchanged; nullptr when no client has the id.
const json* ClientWithId(const json& doc, int id) {
  for (const json& c : doc["clients"])
    if (c["id"] == id) return &c;
  return nullptr;
}

// Port 0 means the simulator could not start, so every test checks it before running ossm.
TEST(OssmJson, ProtocolTwoCluster) {
  Simulator sim(kCluster);
  ASSERT_NE(0, sim.port());
  json doc = RunJson(sim.Address(), 0);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ("127.0.0.1", doc["host"]);
  EXPECT_EQ(sim.port(), doc["port"]);
  EXPECT_EQ(2, doc["protocol"]);
  // The quotes and the control byte pass through unchanged, while the byte that is not UTF-8 is
  // expected as the two-byte sequence shown.
  EXPECT_EQ("Sim \"5.0\" \xc3\xbf\x01 end", doc["server_id"]);
  EXPECT_EQ("2.0", doc["version"]);
  EXPECT_TRUE(doc["uptime_seconds"].is_null());  // protocol 2 does not report it
  EXPECT_EQ(9, doc["peak_clients"]);
  ASSERT_TRUE(doc["peak_age_seconds"].is_number());
  // The scenario sets the age to 90061 s, and the reported age may have grown while the test ran,
  // so up to 60 s more is allowed.
  EXPECT_GE(doc["peak_age_seconds"].get<long>(), 90061);
  EXPECT_LT(doc["peak_age_seconds"].get<long>(), 90061 + 60);
  // The players, monitors and splitters come from the scenario's count lines (3, 1, 2), not from
  // the client list. unknowns is 0 even though client 8 is unknown.
  EXPECT_EQ(
      json({{"players", 3}, {"monitors", 1}, {"splitters", 2}, {"unknowns", 0}, {"clients", 4}}),
      doc["counts"]);
  // The kind is the fork line's control byte as a one-character string. id 100 is the main
  // server's, and the fork line's numbers 6 1 1 appear in order.
  EXPECT_EQ(
      json({{"kind", "\x07"}, {"id", 100}, {"clients", 6}, {"subservers", 1}, {"monitors", 1}}),
      doc["fork"]);

  // Each level is the depth of the parent chain: 100 has no parent (level 0), 200's parent is 100
  // (1), and 300's parent is 200 (2). The cluster lines' last two numbers give players and
  // monitors, and their splitters are 0.
  json servers = json::array({{{"id", 100},
                               {"name", "alpha"},
                               {"parent", nullptr},
                               {"level", 0},
                               {"players", 3},
                               {"monitors", 1},
                               {"splitters", 2}},
                              {{"id", 200},
                               {"name", "edge-\xc3\xa9"},
                               {"parent", 100},
                               {"level", 1},
                               {"players", 4},
                               {"monitors", 1},
                               {"splitters", 0}},
                              {{"id", 300},
                               {"name", "relay"},
                               {"parent", 200},
                               {"level", 2},
                               {"players", 1},
                               {"monitors", 0},
                               {"splitters", 0}}});
  // The whole array is compared, so the servers must also come in this order.
  EXPECT_EQ(servers, doc["servers"]);

  // address and file are json so nullptr can stand for a field that must be null, as for the
  // monitor and the unknown client.
  struct Expected {
    int id;
    const char* type;
    json address, file;
  };
  // Client 7's address keeps its quote and backslash, which the JSON writer must escape.
  const Expected clients[] = {
      {5, "Player", "10.0.0.5", "news.sb"},
      {6, "Monitor", "10.0.0.6", nullptr},
      {7, "Player", "10.0.0.7\xc3\xbf\x01\"\\", "caf\xc3\xa9.sb"},
      {8, "Unknown", "10.0.0.8", nullptr},
  };
  // The count is checked on its own because the loop only looks up the listed ids and would miss
  // extra clients.
  EXPECT_EQ(4u, doc["clients"].size());
  for (const Expected& e : clients) {
    const json* c = ClientWithId(doc, e.id);
    ASSERT_NE(nullptr, c) << e.id;
    EXPECT_EQ(e.type, (*c)["type"]) << e.id;
    EXPECT_EQ(e.address, (*c)["address"]) << e.id;
    EXPECT_EQ(e.file, (*c)["file"]) << e.id;
  }
  std::map<std::string, int> files;
  // A duplicate file name would overwrite the earlier entry in the map.
  for (const json& f : doc["files"]) files[f["name"]] = f["players"];
  EXPECT_EQ((std::map<std::string, int>{{"news.sb", 1}, {"caf\xc3\xa9.sb", 1}}), files);
}

TEST(OssmJson, OlderProtocols) {
  struct Case {
    const char* scenario;
    json protocol, version;
  };
  // Versions 5 and 6 report protocol 1 with a version string. Version 7 reports protocol 1.7 and a
  // null version.
  const Case cases[] = {
      {"legacy 5\n", 1, "5.0"},
      {"legacy 6\n", 1, "6.0"},
      {"legacy 7\n", 1.7, nullptr},
  };
  for (const Case& c : cases) {
    // "greeting close" ends the protocol-2 attempt, so ossm falls back to the older protocol.
    Simulator sim(std::string("password old\n"
                              "server-id Old \xe9 server\n"
                              "peak-clients 7\n"
                              "greeting close\n"
                              "legacy-uptime 864000\n"
                              "legacy-client 1 10.0.0.1 Monitor\n"
                              "legacy-client 2 10.0.0.2 news/today.sb\n"
                              "legacy-client 3 10.0.0.3\xff\n") +
                  c.scenario);
    ASSERT_NE(0, sim.port());
    json doc = RunJson(sim.Address(), 0, "old");
    ASSERT_FALSE(doc.is_discarded()) << c.scenario;
    EXPECT_EQ(c.protocol, doc["protocol"]) << c.scenario;
    EXPECT_EQ(c.version, doc["version"]) << c.scenario;
    EXPECT_EQ("Old \xc3\xa9 server", doc["server_id"]) << c.scenario;
    // The upper bound leaves 60 s for the time the run took.
    EXPECT_GE(doc["uptime_seconds"].get<long>(), 86400) << c.scenario;
    EXPECT_LT(doc["uptime_seconds"].get<long>(), 86400 + 60) << c.scenario;
    EXPECT_EQ(7, doc["peak_clients"]) << c.scenario;
    EXPECT_TRUE(doc["peak_age_seconds"].is_null()) << c.scenario;
    EXPECT_TRUE(doc["fork"].is_null()) << c.scenario;
    // Counted from the three legacy clients: the "Monitor" activity is a monitor, the file is a
    // player, and the one with no activity is unknown.
    EXPECT_EQ(
        json({{"players", 1}, {"monitors", 1}, {"splitters", 0}, {"unknowns", 1}, {"clients", 3}}),
        doc["counts"])
        << c.scenario;
    // One server, without an id of its own.
    ASSERT_EQ(1u, doc["servers"].size()) << c.scenario;
    EXPECT_TRUE(doc["servers"][0]["id"].is_null()) << c.scenario;
    EXPECT_TRUE(doc["servers"][0]["parent"].is_null()) << c.scenario;
    const json* player = ClientWithId(doc, 2);
    ASSERT_NE(nullptr, player) << c.scenario;
    EXPECT_EQ("Player", (*player)["type"]) << c.scenario;
    EXPECT_EQ("news/today.sb", (*player)["file"]) << c.scenario;
    const json* unknown = ClientWithId(doc, 3);
    ASSERT_NE(nullptr, unknown) << c.scenario;
    EXPECT_EQ("10.0.0.3\xc3\xbf", (*unknown)["address"]) << c.scenario;
    // Only client 2 names a file, so the list holds one entry.
    EXPECT_EQ(json::array({{{"name", "news/today.sb"}, {"players", 1}}}), doc["files"])
        << c.scenario;
  }
}

// A server that never answers the fork-information request: after the bounded wait the
// document comes with the status of a complete collection, fork null, the keys in their
// order. The simulator's default reply names the live counts.
TEST(OssmJson, ForkInformationUnansweredOrDefault) {
  const std::string scenario =
      "password pw\nserver 100 alpha\nplayers 3\n"
      "client 5 player 10.0.0.5 6 news.sb\nclient 6 monitor 10.0.0.6 2\n";
  // The silent variant adds an ignore line so the fork-information request goes unanswered.
  Simulator silent(scenario + "ignore 0x200C\n");
  ASSERT_NE(0, silent.port());
  std::string text;
  // 40 s covers ossm's bounded wait for the fork answer, and the raw text is kept to read the key
  // order.
  json doc = RunJson(silent.Address(), 0, "pw", 40000, &text);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_TRUE(doc["fork"].is_null());
  EXPECT_EQ(3, doc["counts"]["players"]);
  EXPECT_TRUE(doc["peak_age_seconds"].is_number());
  std::vector<std::string> keys;
  // Reparsed as ordered_json because plain json sorts its object keys, which would hide the order
  // ossm wrote them in.
  nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(text);
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ((std::vector<std::string>{"host", "port", "protocol", "server_id", "version",
                                      "uptime_seconds", "peak_clients", "peak_age_seconds",
                                      "counts", "fork", "servers", "clients", "files"}),
            keys);

  // Without the ignore line, the simulator's default fork reply uses server 100 and the live
  // counts: 2 clients, 1 monitor.
  Simulator answering(scenario);
  ASSERT_NE(0, answering.port());
  doc = RunJson(answering.Address(), 0);
  EXPECT_EQ(json({{"kind", "M"}, {"id", 100}, {"clients", 2}, {"subservers", 0}, {"monitors", 1}}),
            doc["fork"]);
}

TEST(OssmJson, ConnectionFailuresPrintNoDocument) {
  Simulator sim("password pw\n");
  ASSERT_NE(0, sim.port());
  // A refused login exits with 6, prints nothing on standard output and one line on standard
  // error.
  Result refused = RunOssm({"--json", "-p", "wrong", sim.Address()});
  EXPECT_EQ(6, refused.status);
  EXPECT_EQ("", refused.out);
  EXPECT_EQ("ossm: the server at " + sim.Address() + " refused the login\n", refused.err);
  // A free loopback port has nothing listening, so the connection fails with status 2 and no
  // document.
  Result closed =
      RunOssm({"--json", "-p", "pw", "127.0.0.1:" + std::to_string(FreeLoopbackPort())});
  EXPECT_EQ(2, closed.status);
  EXPECT_EQ("", closed.out);
}

// Without counts in time the document still comes, with the status -c gives.
TEST(OssmJson, NoCountsInTime) {
  // The ignore line leaves the counts request unanswered.
  Simulator sim("password pw\nserver 100 alpha\nplayers 3\nignore 0x2003\n");
  ASSERT_NE(0, sim.port());
  // Status 9 is expected, yet RunJson still requires a document that Python accepts.
  json doc = RunJson(sim.Address(), 9, "pw", 40000);
  ASSERT_FALSE(doc.is_discarded());
  // The counts default to zero and peak_clients to null, while the server list still arrives.
  EXPECT_EQ(0, doc["counts"]["players"]);
  EXPECT_TRUE(doc["peak_clients"].is_null());
  EXPECT_EQ("alpha", doc["servers"][0]["name"]);
}

TEST(OssmJson, UnwritableOutput) {
  Simulator sim("password pw\n");
  ASSERT_NE(0, sim.port());
  ChildProcess p;
  // exec makes the shell's exit status ossm's own. $0 and $1 carry the path and the address
  // without quoting them into the script. /dev/full makes every write fail.
  ASSERT_TRUE(p.Start(
      {"/bin/sh", "-c", "exec \"$0\" --json -p pw \"$1\" >/dev/full", kOssm, sim.Address()}));
  EXPECT_EQ(3, p.WaitExit(kWait));
}

// --json with --metrics, a --metrics value that is not a port, and --metrics with no value must
// each exit with 1 and print the usage.
TEST(OssmJson, RefusedOptions) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--json", "--metrics", "0", "a"},
                                        {"--metrics", "no-port", "a"},
                                        {"--metrics"}}) {
    Result r = RunOssm(args);
    EXPECT_EQ(1, r.status) << args[1];
    EXPECT_NE(std::string::npos, r.err.find("Usage: ossm")) << args[1];
  }
}

}  // namespace
