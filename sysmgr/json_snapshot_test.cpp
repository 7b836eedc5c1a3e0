/*
 * Checks that SnapshotToJson writes exactly the bytes that a reference writer built on
 * nlohmann::ordered_json produces, and that the document parses back to the expected values.
 * ReferenceJson builds the same keys in insertion order and dumps them compactly. The first test
 * drives both writers over every byte value, every optional field set and unset, each protocol and
 * numbers at their limits. The other tests parse the output and check single fields: nulls, the
 * protocol's number type, the fork's place and how server text is escaped.
 */
#include "json_snapshot.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "utf8_text.h"

namespace {

using nlohmann::json;

// The document as nlohmann-json's ordered objects write it: the writer's earlier form, kept
// as the reference its output must match byte for byte.
using Ordered = nlohmann::ordered_json;

// A present optional becomes its value and an absent one becomes JSON null, so each optional field
// of the reference covers both cases.
template <typename T>
Ordered OrNull(const std::optional<T>& v) {
  return v ? Ordered(*v) : Ordered(nullptr);
}

std::string ReferenceJson(const FleetSnapshot& snap) {
  Ordered doc;
  doc["host"] = snap.host;
  doc["port"] = snap.port;
  // Only "1.7" is written as a floating-point number. Any other protocol text goes through
  // std::stoi, so "2" becomes the integer 2. Text that does not start with a number would throw
  // std::invalid_argument here.
  doc["protocol"] = snap.protocol == "1.7" ? Ordered(1.7) : Ordered(std::stoi(snap.protocol));
  doc["server_id"] = OrNull(snap.server_id);
  doc["version"] = OrNull(snap.version);
  doc["uptime_seconds"] = OrNull(snap.uptime_seconds);
  doc["peak_clients"] = OrNull(snap.peak_clients);
  doc["peak_age_seconds"] = OrNull(snap.peak_age_seconds);
  doc["counts"] = {{"players", snap.players},
                   {"monitors", snap.monitors},
                   {"splitters", snap.splitters},
                   {"unknowns", snap.unknowns},
                   {"clients", snap.clients}};
  // Setting fork to null first fixes its place after counts: assigning an existing key of an
  // ordered_json later keeps that key's position.
  doc["fork"] = nullptr;
  if (snap.fork) {
    const SnapshotFork& f = *snap.fork;
    doc["fork"] = {{"kind", f.kind},
                   {"id", f.id},
                   {"clients", f.clients},
                   {"subservers", f.subservers},
                   {"monitors", f.monitors}};
  }
  doc["servers"] = Ordered::array();
  for (const SnapshotServer& s : snap.servers) {
    Ordered j;
    j["id"] = OrNull(s.id);
    // The name is null or text according to has_name, not according to an optional, so an empty
    // name can still be written as "".
    j["name"] = s.has_name ? Ordered(s.name) : Ordered(nullptr);
    j["parent"] = OrNull(s.parent);
    j["level"] = s.level;
    j["players"] = s.players;
    j["monitors"] = s.monitors;
    j["splitters"] = s.splitters;
    doc["servers"].push_back(j);
  }
  doc["clients"] = Ordered::array();
  for (const SnapshotClient& c : snap.clients_list) {
    Ordered j;
    j["id"] = c.id;
    j["type"] = c.type;
    j["address"] = OrNull(c.address);
    j["file"] = OrNull(c.file);
    doc["clients"].push_back(j);
  }
  doc["files"] = Ordered::array();
  for (const SnapshotFile& f : snap.files)
    doc["files"].push_back({{"name", f.name}, {"players", f.players}});
  // Indent -1 writes the document on one line with no spaces. ensure_ascii false lets UTF-8 pass
  // through unescaped. The replace handler writes a replacement character for invalid UTF-8
  // instead of throwing type_error.
  return doc.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

// Every byte value in the texts, every optional value present and absent, each protocol,
// numbers at their limits: the document is the reference's byte for byte.
TEST(SnapshotToJson, SameBytesAsTheReference) {
  std::string all_bytes;
  // Byte 0 is left out because ValidUtf8 receives a C string, which would end at that byte.
  for (int b = 1; b < 256; b++) all_bytes += static_cast<char>(b);
  const std::string text = ValidUtf8(all_bytes.c_str());
  // Pieces of the bytes, each repaired on its own as the snapshot repairs each text.
  auto slice = [&all_bytes](size_t from, size_t length = std::string::npos) {
    // all_bytes[0] holds byte 1, so slice(5, 5) covers byte values 6 to 10. A length of npos runs
    // to the end.
    return ValidUtf8(all_bytes.substr(from, length).c_str());
  };
  // Three protocols times present and absent gives six documents to compare.
  for (const char* protocol : {"2", "1", "1.7"}) {
    for (bool present : {true, false}) {
      FleetSnapshot s;
      s.host = "host-" + text;
      // Numbers at their limits: the largest port, a player count above the signed 32-bit range, a
      // negative uptime, INT64_MAX as the peak age and the unsigned 32-bit maximum in the fork.
      s.port = 65535;
      s.protocol = protocol;
      s.players = 4000000000ul;
      s.clients = 7;
      if (present) {
        s.server_id = text;
        s.version = "5.0";
        s.uptime_seconds = -1;
        s.peak_clients = 0;
        s.peak_age_seconds = 9223372036854775807l;
        s.fork = SnapshotFork{"\x07", 1, 2, 3, 4294967295ul};
      }
      for (int i = 0; i < 300; i++) {
        SnapshotServer server;
        // When the fields are absent, ids are set only on odd i and names only where i % 3 is
        // nonzero, so set and unset values alternate within one document.
        if (present || i % 2) server.id = 100 + i;
        // i = 0 gives an empty name, and names grow to 89 bytes as i % 90 rises.
        server.name = slice(i % 40, i % 90);
        server.has_name = present || i % 3;
        // Only the first server has no parent, like the root of a walk.
        if (i > 0) server.parent = 100;
        server.level = i % 4;
        server.players = i * 1000ul;
        s.servers.push_back(server);
        SnapshotClient c;
        // Client ids count down from 4294967295, so the largest unsigned 32-bit value is written
        // too.
        c.id = 4294967295ul - i;
        c.type = i % 2 ? "Player" : "Splitter player";
        if (present || i % 2) c.address = slice(i % 100);
        if (present || i % 3) c.file = "dir/" + slice(0, i % 120) + ".sb";
        s.clients_list.push_back(c);
        // File names come from 7-byte slices starting at byte 121 or later, which covers the high
        // byte values.
        s.files.push_back({slice(i % 50 + 120, 7), i});
      }
      EXPECT_EQ(ReferenceJson(s), SnapshotToJson(s)) << protocol << (present ? " present" : "");
    }
  }
}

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
  // A default server writes null for id, name and parent, and zero for every count.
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
  // The text mixes a quote, a backslash, control bytes, a valid two-byte sequence and lone bytes
  // that are not valid UTF-8.
  const char* raw = "q\"b\\s/\x01\x1F\t\n\x7F \xFF\xC3\xA9 \xE9";
  FleetSnapshot s;
  s.protocol = "2";
  s.server_id = ValidUtf8(raw);
  std::string text = SnapshotToJson(s);
  // Raw control bytes are missing from the output, so they were written as escapes.
  EXPECT_EQ(std::string::npos, text.find('\x01'));  // control bytes are escaped
  EXPECT_EQ(std::string::npos, text.find('\n'));
  json doc = json::parse(text);
  EXPECT_EQ(ValidUtf8(raw), doc["server_id"].get<std::string>());
  // As the expected text shows, each invalid lone byte becomes a two-byte sequence, while the
  // valid pair is kept as it is.
  EXPECT_EQ("q\"b\\s/\x01\x1F\t\n\x7F \xC3\xBF\xC3\xA9 \xC3\xA9",
            doc["server_id"].get<std::string>());
}

}  // namespace
