/*
 * Checks MetricsExposition and EscapeLabelValue by finding whole lines in the returned text. No
 * snapshot gives the down form. Two servers and three files give the per-server and per-file
 * series, the escaping and the merging. A bare server gives empty labels.
 */
#include "metrics_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The leading line feed lets the first line match, and the trailing one makes only whole lines
// match, so "oss_up 1" never matches "oss_up 10".
bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

FleetSnapshot TwoServers() {
  FleetSnapshot s;
  s.protocol = "2";
  SnapshotServer root;
  root.id = 100;
  root.name = "alpha";
  root.has_name = true;
  root.players = 3;
  root.monitors = 1;
  root.unknowns = 2;
  root.peak_clients = 17;
  // Edge starts as a copy of root and keeps its name flag and other counts; only the fields set
  // below differ.
  SnapshotServer edge = root;
  edge.id = 200;
  // A quote, a backslash and a line feed, each of which must come out escaped in the server label.
  edge.name = "edge \"1\" \\ x\ny";
  edge.parent = 100;
  edge.level = 1;
  edge.players = 4;
  edge.splitters = 1;
  s.servers = {root, edge};
  // The third name's lone non-UTF-8 byte becomes the code point the second name encodes, so their
  // counts 1 and 2 share one label as 3.
  s.files = {{"news.sb", 2}, {"caf\xC3\xA9.sb", 1}, {"caf\xE9.sb", 2}};
  return s;
}

TEST(MetricsExposition, DownHasOnlyUpAndCounters) {
  ClientEventTotals t;
  t.connects = 5;
  t.disconnects = 2;
  std::string text = MetricsExposition(nullptr, t);
  EXPECT_TRUE(HasLine(text, "# TYPE oss_up gauge"));
  EXPECT_TRUE(HasLine(text, "oss_up 0"));
  EXPECT_TRUE(HasLine(text, "# TYPE oss_client_connects_total counter"));
  EXPECT_TRUE(HasLine(text, "oss_client_connects_total 5"));
  EXPECT_TRUE(HasLine(text, "oss_client_disconnects_total 2"));
  EXPECT_EQ(std::string::npos, text.find("oss_clients{"));
}

TEST(MetricsExposition, SeriesPerServerAndFile) {
  FleetSnapshot s = TwoServers();
  s.uptime_seconds = 3600;
  std::string text = MetricsExposition(&s, ClientEventTotals());
  const char* const lines[] = {
      "oss_up 1",
      "# HELP oss_clients Clients connected to each server, by kind.",
      "# TYPE oss_clients gauge",
      "oss_clients{server=\"alpha\",id=\"100\",kind=\"player\"} 3",
      "oss_clients{server=\"alpha\",id=\"100\",kind=\"monitor\"} 1",
      "oss_clients{server=\"alpha\",id=\"100\",kind=\"splitter\"} 0",
      "oss_clients{server=\"alpha\",id=\"100\",kind=\"unknown\"} 2",
      "oss_clients{server=\"edge \\\"1\\\" \\\\ x\\ny\",id=\"200\",kind=\"player\"} 4",
      "oss_clients{server=\"edge \\\"1\\\" \\\\ x\\ny\",id=\"200\",kind=\"splitter\"} 1",
      "oss_peak_clients{server=\"alpha\",id=\"100\"} 17",
      // Only the connected server (the first of the walk) has an uptime.
      "oss_uptime_seconds{server=\"alpha\",id=\"100\"} 3600",
      "oss_file_players{file=\"news.sb\"} 2",
      // The Latin-1 name reads like the UTF-8 one: one series with both counts.
      "oss_file_players{file=\"caf\xC3\xA9.sb\"} 3",
      "oss_client_connects_total 0",
  };
  for (const char* line : lines) EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
  EXPECT_EQ(std::string::npos, text.find("oss_uptime_seconds{server=\"edge"));
  // Exactly one TYPE line per family, and the text ends with a newline.
  EXPECT_EQ(text.find("# TYPE oss_clients "), text.rfind("# TYPE oss_clients "));
  EXPECT_EQ('\n', text.back());
}

// Without an uptime the family keeps its TYPE line but has no series.
TEST(MetricsExposition, NoUptimeWhenUnknownAndEmptyIdWhenNone) {
  FleetSnapshot s;
  SnapshotServer legacy;  // a protocol-1 server: no id, no name
  s.servers = {legacy};
  std::string text = MetricsExposition(&s, ClientEventTotals());
  EXPECT_TRUE(HasLine(text, "oss_clients{server=\"\",id=\"\",kind=\"player\"} 0"));
  EXPECT_TRUE(HasLine(text, "# TYPE oss_uptime_seconds gauge"));
  EXPECT_EQ(std::string::npos, text.find("oss_uptime_seconds{"));
}

TEST(EscapeLabelValue, EscapesAndRepairs) {
  EXPECT_EQ("a\\\\b\\\"c\\nd", EscapeLabelValue("a\\b\"c\nd"));
  // 0xFF is not UTF-8 and becomes U+00FF, written C3 BF; 0x01 is valid and passes through
  // unchanged.
  EXPECT_EQ("\xC3\xBF\x01", EscapeLabelValue("\xFF\x01"));
}

}  // namespace
