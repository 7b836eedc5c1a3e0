/*
 * Checks the live view's layout. For ComputeLayout it checks rules every screen size must keep
 * rather than exact numbers. For ClientColumns it checks which columns survive each width and that
 * they tile the row. It then checks header packing, sort markers, durations and cells, with
 * DemoHeader giving the figures the expected strings rest on.
 */
#include "top_layout.h"

#include <gtest/gtest.h>

namespace {

// 93784 seconds is 1d 02:03:04, and 59 seconds reads 00:00:59.
TopHeader DemoHeader() {
  TopHeader h;
  h.server_id = "OndraServer 5.0 demo server (simulated)";
  h.address = "127.0.0.1:7070";
  h.protocol = "2";
  h.version = "1.2";
  h.uptime = 93784;
  h.peak = 20;
  h.peak_age = 59;
  const unsigned long counts[kKindCount] = {4, 1, 1, 0, 6};
  for (int k = 0; k < kKindCount; k++) h.counts[k] = counts[k];
  h.connects[kKindPlayers] = 0.2;
  h.disconnects[kKindPlayers] = 0.1;
  return h;
}

TEST(TopLayout, SplitsTheScreenAtEverySize) {
  struct Case {
    int rows, cols, servers;
    bool cluster;  // the cluster block is shown
    int min_page;  // table rows at least
  };
  // At 10x40 the demo header packs into nine lines but gets four (half of the nine above the
  // status line), leaving five. A third of five is one line, too few for a server, so the table
  // takes all five and shows four rows.
  const Case cases[] = {
      {40, 120, 5, true, 25}, {15, 60, 5, true, 4}, {10, 40, 5, false, 3},
      {24, 80, 0, false, 15},  // no tree: the server alone is no block worth its title
      {5, 20, 5, false, 0},   {1, 40, 5, false, 0}, {60, 200, 50, true, 30},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    // The header's own need at this width is what ComputeLayout expects as header_lines.
    int header = (int)HeaderLines(DemoHeader(), c.cols).size();
    TopLayout l = ComputeLayout(c.rows, c.cols, header, c.servers);
    EXPECT_EQ(c.rows - 1, l.status_line) << name;
    EXPECT_LE(l.header_lines, header) << name;
    // On one row the header gets no line, since the status line takes the only one.
    if (c.rows >= 3) {
      EXPECT_GE(l.header_lines, 1) << name;
    }
    EXPECT_EQ(c.cluster, l.cluster_lines > 0) << name;
    EXPECT_LE(l.cluster_lines, c.servers + 1) << name;
    EXPECT_EQ(l.header_lines, l.cluster_top) << name;
    EXPECT_EQ(l.cluster_top + l.cluster_lines, l.table_top) << name;
    EXPECT_GE(l.page, c.min_page) << name;
    // The blocks fill the lines above the status line and never run into it.
    if (l.page > 0) {
      // The column-title line plus the page rows end exactly at the status line.
      EXPECT_EQ(l.status_line, l.table_top + 1 + l.page) << name;
    }
    EXPECT_LE(l.table_top + (l.page > 0 ? 1 + l.page : 0), l.status_line) << name;
  }
  TopLayout big = ComputeLayout(40, 120, 2, 5);
  EXPECT_EQ(6, big.cluster_lines);  // every server of a small cluster
  EXPECT_EQ(2, big.header_lines);
}

TEST(TopLayout, KeepsTheColumnsThatFit) {
  struct Case {
    int cols;
    std::vector<TopColumn> columns;
  };
  // 60 is the least width with the type column, 50 just passes the file's 49, 40 passes the
  // connected time's 34, and 20 keeps only the id and address.
  const Case cases[] = {
      {120, {kColId, kColType, kColAddress, kColFile, kColConnected}},
      {60, {kColId, kColType, kColAddress, kColFile, kColConnected}},
      {50, {kColId, kColAddress, kColFile, kColConnected}},
      {40, {kColId, kColAddress, kColConnected}},
      {20, {kColId, kColAddress}},
  };
  for (const Case& c : cases) {
    std::vector<TopColumnSpan> spans = ClientColumns(c.cols);
    std::vector<TopColumn> columns;
    for (const TopColumnSpan& s : spans) columns.push_back(s.column);
    EXPECT_EQ(c.columns, columns) << c.cols;
    int x = 0;
    for (const TopColumnSpan& s : spans) {
      EXPECT_GE(s.x, x) << c.cols << " " << kColumnTitles[s.column];  // no overlap
      EXPECT_GE(s.width, 1) << c.cols;
      x = s.x + s.width + 1;
    }
    EXPECT_LE(spans.back().x + spans.back().width, c.cols) << c.cols;
    EXPECT_GE(spans.back().x + spans.back().width, c.cols - 1) << c.cols;  // and fill it
  }
  // Index 1 is the type column, which at 120 columns has 60 spare and takes its full 15.
  EXPECT_EQ(15, ClientColumns(120)[1].width);  // "Splitter Player" whole when there is room
}

TEST(TopLayout, PacksTheHeaderIntoTheWidth) {
  std::vector<std::string> wide = HeaderLines(DemoHeader(), 200);
  // At 200 columns the identity (115 characters) and the five kind entries (127) each fit on one
  // line.
  ASSERT_EQ(2u, wide.size());
  EXPECT_EQ(
      "OndraServer 5.0 demo server (simulated)  127.0.0.1:7070  protocol 2 v1.2  up 1d 02:03  "
      "peak 20 (reset 00:00:59 ago)",
      wide[0]);
  EXPECT_NE(std::string::npos, wide[1].find("players 4 +0.2/s -0.1/s  monitors 1 +0.0/s -0.0/s"));
  EXPECT_NE(std::string::npos, wide[1].find("clients 6 "));
  for (int cols : {120, 60, 40, 10}) {
    std::vector<std::string> lines = HeaderLines(DemoHeader(), cols);
    std::string all;
    for (const std::string& line : lines) {
      EXPECT_LE((int)line.size(), cols) << cols << ": " << line;
      all += line + "\n";
    }
    EXPECT_GT(lines.size(), wide.size()) << cols;
    // From 40 columns each kind entry, at most 25 characters, fits whole; at 10 columns the
    // entries are cut.
    if (cols >= 40) {
      EXPECT_NE(std::string::npos, all.find("unknowns 0 +0.0/s -0.0/s")) << all;
    }
  }
  // A default header has uptime and peak at -1 and an empty id, and none of these leaves a gap.
  TopHeader unknown;  // nothing known yet: only what there is
  unknown.address = "h:1";
  unknown.protocol = "1";
  EXPECT_EQ("h:1  protocol 1", HeaderLines(unknown, 80)[0]);
  unknown.paused = true;  // said first
  EXPECT_EQ("PAUSED (Z resumes)  h:1  protocol 1", HeaderLines(unknown, 80)[0]);
}

// Whatever the width, the sort column's title keeps its marker, at the end of its cell.
TEST(TopLayout, EverySortColumnShowsItsMarker) {
  for (int cols : {40, 50, 60, 80, 120, 200}) {
    for (const TopColumnSpan& span : ClientColumns(cols)) {
      for (bool reverse : {false, true}) {
        std::string title = ColumnTitle(kColumnTitles[span.column], true, reverse, span.width);
        std::string bare = ColumnTitle(kColumnTitles[span.column], false, reverse, span.width);
        ASSERT_EQ((size_t)span.width, title.size());
        std::string marker = reverse ? "^" : "v";
        EXPECT_NE(std::string::npos, title.find(" " + marker)) << cols << ": " << title;
        EXPECT_EQ(std::string::npos, bare.find(" " + marker)) << bare;
        EXPECT_EQ(title.substr(0, 2), bare.substr(0, 2)) << title;  // the title stays readable
      }
    }
  }
  EXPECT_EQ("CONNECTED v", ColumnTitle("CONNECTED", true, false, 11));
  // Width 10 leaves eight characters for the title before the two-character marker.
  EXPECT_EQ("CONNECTE ^", ColumnTitle("CONNECTED", true, true, 10));  // cut to make room
  EXPECT_EQ("ID v   ", ColumnTitle("ID", true, false, 7));
  EXPECT_EQ("v", ColumnTitle("ADDRESS", true, false, 1));
  EXPECT_EQ("", ColumnTitle("ADDRESS", true, false, 0));
}

TEST(TopLayout, FormatsDurationsAndCells) {
  EXPECT_EQ("00:00:00", FormatDuration(-5));
  EXPECT_EQ("00:01:05", FormatDuration(65));
  EXPECT_EQ("23:59:59", FormatDuration(86399));
  EXPECT_EQ("1d 00:00", FormatDuration(86400));
  // 12 days, 3 hours, 25 minutes and 7 seconds: the seconds are dropped once days show.
  EXPECT_EQ("12d 03:25", FormatDuration(12 * 86400 + 3 * 3600 + 25 * 60 + 7));
  EXPECT_EQ("ab  ", Fit("ab", 4));
  EXPECT_EQ("abc", Fit("abcdef", 3));
  EXPECT_EQ("", Fit("abc", 0));
}

}  // namespace
