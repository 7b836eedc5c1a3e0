#include "json_snapshot.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "utf8_text.h"

namespace {

using nlohmann::json;

TEST(SnapshotToJson, FieldsAndNulls) {
  FleetSnapshot s;
  s.host = "127.0.0.1";
  s.port = 7070;
  s.protocol = "1.7";
  s.peak_clients = 4;
  s.players = 1;
  s.clients = 2;
  SnapshotServer root;  // no id, no name: a protocol-1 server
  s.servers = {root};
  SnapshotClient player{5, "Player", std::string("10.0.0.5"), std::string("news.sb")};
  SnapshotClient unknown{6, "Unknown", std::nullopt, std::nullopt};
  s.clients_list = {player, unknown};
  s.files = {{"news.sb", 1}};
  std::string text = SnapshotToJson(s);
  // Keys keep the documented order.
  EXPECT_EQ(0u, text.find("{\"host\":\"127.0.0.1\",\"port\":7070,\"protocol\":1.7,"));
  json doc = json::parse(text);
  EXPECT_EQ(1.7, doc["protocol"].get<double>());
  for (const char* key : {"server_id", "version", "uptime_seconds", "peak_age_seconds", "fork"})
    EXPECT_TRUE(doc[key].is_null()) << key;
  EXPECT_EQ(4, doc["peak_clients"]);
  EXPECT_EQ(
      json({{"players", 1}, {"monitors", 0}, {"splitters", 0}, {"unknowns", 0}, {"clients", 2}}),
      doc["counts"]);
  EXPECT_EQ(json({{"id", nullptr},
                  {"name", nullptr},
                  {"parent", nullptr},
                  {"level", 0},
                  {"players", 0},
                  {"monitors", 0},
                  {"splitters", 0}}),
            doc["servers"][0]);
  EXPECT_EQ(json({{"id", 6}, {"type", "Unknown"}, {"address", nullptr}, {"file", nullptr}}),
            doc["clients"][1]);
  EXPECT_EQ("news.sb", doc["clients"][0]["file"]);
  EXPECT_EQ(json::array({{{"name", "news.sb"}, {"players", 1}}}), doc["files"]);
}

TEST(SnapshotToJson, ProtocolTwoIsAnInteger) {
  FleetSnapshot s;
  s.protocol = "2";
  json doc = json::parse(SnapshotToJson(s));
  EXPECT_TRUE(doc["protocol"].is_number_integer());
  EXPECT_EQ(2, doc["protocol"]);
}

// The fork information follows the counts, its kind escaped like any server text.
TEST(SnapshotToJson, ForkFollowsTheCounts) {
  FleetSnapshot s;
  s.protocol = "2";
  s.players = 3;
  s.fork = SnapshotFork{"\x1b", 100, 6, 1, 2};
  std::string text = SnapshotToJson(s);
  EXPECT_NE(std::string::npos,
            text.find("\"clients\":0},\"fork\":{\"kind\":\"\\u001b\",\"id\":100,\"clients\":6,"
                      "\"subservers\":1,\"monitors\":2},\"servers\":[]"))
      << text;
}

// Any bytes from the server, once repaired, make a document that parses back to them.
TEST(SnapshotToJson, ServerTextRoundTrips) {
  const char* raw = "q\"b\\s/\x01\x1F\t\n\x7F \xFF\xC3\xA9 \xE9";
  FleetSnapshot s;
  s.protocol = "2";
  s.server_id = ValidUtf8(raw);
  std::string text = SnapshotToJson(s);
  EXPECT_EQ(std::string::npos, text.find('\x01'));  // control bytes are escaped
  EXPECT_EQ(std::string::npos, text.find('\n'));
  json doc = json::parse(text);
  EXPECT_EQ(ValidUtf8(raw), doc["server_id"].get<std::string>());
  EXPECT_EQ("q\"b\\s/\x01\x1F\t\n\x7F \xC3\xBF\xC3\xA9 \xC3\xA9",
            doc["server_id"].get<std::string>());
}

}  // namespace
