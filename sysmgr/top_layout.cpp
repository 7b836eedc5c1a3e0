// Placing the live view's blocks and columns.
#include "top_layout.h"

#include <stdio.h>

namespace {

const int kGap = 1;
const int kIdWidth = 7;
const int kTypeMin = 10;
const int kTypeMax = 15;  // "Splitter Player"
const int kAddressMin = 14;
const int kFileMin = 14;
const int kConnectedWidth = 11;  // "CONNECTED v", ">3d 04:05"
// Indexed by kind alongside TopHeader's counts and rates, so the order here decides which figure
// each name labels.
const char* const kKindNames[kKindCount] = {"players", "monitors", "splitters", "unknowns",
                                            "clients"};

// Packs entries into lines of at most cols characters, two blanks apart.
void Pack(const std::vector<std::string>& entries, int cols, std::vector<std::string>& lines) {
  std::string line;
  for (const std::string& e : entries) {
    // Unknown fields arrive as empty entries; skipping them avoids a double gap.
    if (e.empty()) continue;
    // A break happens only when something is already on the line, so an entry wider than the
    // screen starts its own line and is cut below. At 10 columns, "protocol 2 v1.2" becomes
    // "protocol 2".
    if (!line.empty() && (int)(line.size() + 2 + e.size()) > cols) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : "  ") + e;
    if ((int)line.size() > cols) line.resize((size_t)(cols > 0 ? cols : 0));
  }
  if (!line.empty()) lines.push_back(line);
}

// Unknown values (-1 or empty) give empty entries. The reset age is added only when the peak
// itself is known.
std::vector<std::string> IdentityEntries(const TopHeader& h) {
  std::string protocol = "protocol " + h.protocol;
  if (!h.version.empty()) protocol += " v" + h.version;
  std::string peak;
  if (h.peak >= 0) {
    peak = "peak " + std::to_string(h.peak);
    if (h.peak_age >= 0) peak += " (reset " + FormatDuration(h.peak_age) + " ago)";
  }
  return {h.paused ? "PAUSED (Z resumes)" : "",
          h.server_id,
          h.address,
          protocol,
          h.uptime >= 0 ? "up " + FormatDuration(h.uptime) : "",
          peak};
}

std::vector<std::string> KindEntries(const TopHeader& h) {
  std::vector<std::string> entries;
  for (int k = 0; k < kKindCount; k++) {
    char text[96];
    snprintf(text, sizeof text, "%s %lu +%.1f/s -%.1f/s", kKindNames[k], h.counts[k], h.connects[k],
             h.disconnects[k]);
    entries.push_back(text);
  }
  return entries;
}

}  // namespace

TopLayout ComputeLayout(int rows, int cols, int header_lines, int servers) {
  (void)cols;
  TopLayout l;
  if (rows <= 0) return l;
  l.status_line = rows - 1;
  int above = rows - 1;  // lines above the status line
  // At least one line: on two rows, half of the one line above the status line is 0, which is
  // raised to 1.
  int header_max = above / 2 > 1 ? above / 2 : 1;
  l.header_lines = header_lines < header_max ? header_lines : header_max;
  // On one row nothing lies above the status line, so the header falls back to 0.
  if (l.header_lines > above) l.header_lines = above;
  int avail = above - l.header_lines;
  int cluster = avail / 3;
  // A title plus one line per server at most. Below two lines not even one server fits, and with
  // no servers the cap of 1 drops the block.
  if (cluster > servers + 1) cluster = servers + 1;
  if (cluster < 2) cluster = 0;
  l.cluster_top = l.header_lines;
  l.cluster_lines = cluster;
  l.table_top = l.header_lines + cluster;
  int table = avail - cluster;
  // One table line holds the column titles. For example, 40 rows, 2 header lines and 5 servers
  // leave 37 lines: a cluster of 6 and 31 table lines, which show 30 rows.
  l.page = table > 1 ? table - 1 : 0;
  return l;
}

std::vector<TopColumnSpan> ClientColumns(int cols) {
  // Summing the minimum widths and gaps, the type column needs 60 columns, the file 49 and the
  // connected time 34.
  bool type = cols >= kIdWidth + kTypeMin + kAddressMin + kFileMin + kConnectedWidth + 4 * kGap;
  bool file = cols >= kIdWidth + kAddressMin + kFileMin + kConnectedWidth + 3 * kGap;
  bool connected = cols >= kIdWidth + kAddressMin + kConnectedWidth + 2 * kGap;
  int fixed = kIdWidth + (connected ? kConnectedWidth + kGap : 0) + kGap;
  int type_width = 0;
  if (type) {
    // Room beyond every minimum widens the type, up to 15. At 120 columns the spare is 60, so the
    // type gets 15; at 60 columns there is none, so it gets 10.
    int spare = cols - (fixed + kTypeMin + kGap + kAddressMin + kFileMin + kGap);
    type_width = kTypeMin + (spare < kTypeMax - kTypeMin ? spare : kTypeMax - kTypeMin);
  }
  int flexible = cols - fixed - (type ? type_width + kGap : 0) - (file ? kGap : 0);
  // The address and file split what is left, and the file takes the odd column.
  int address = file ? flexible / 2 : flexible;
  if (address < 1) address = 1;
  std::vector<TopColumnSpan> spans;
  int x = 0;
  auto add = [&](TopColumn c, int w) {
    spans.push_back({c, x, w});
    x += w + kGap;
  };
  add(kColId, kIdWidth);
  if (type) add(kColType, type_width);
  add(kColAddress, address);
  if (file) add(kColFile, flexible - address);
  if (connected) add(kColConnected, kConnectedWidth);
  return spans;
}

std::vector<std::string> HeaderLines(const TopHeader& header, int cols) {
  std::vector<std::string> lines;
  Pack(IdentityEntries(header), cols, lines);
  Pack(KindEntries(header), cols, lines);
  return lines;
}

// Seconds are dropped from one day on: 93784 is 1 day and 7384 seconds, shown as 1d 02:03.
std::string FormatDuration(long seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  long days = seconds / 86400;
  int h = (int)(seconds / 3600 % 24), m = (int)(seconds / 60 % 60), s = (int)(seconds % 60);
  if (days > 0)
    snprintf(text, sizeof text, "%ldd %02d:%02d", days, h, m);
  else
    snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  return text;
}

std::string ColumnTitle(const std::string& title, bool sorted, bool reverse, int width) {
  if (!sorted) return Fit(title, width);
  std::string marker = reverse ? " ^" : " v";
  // When only the marker would fit, just its letter is kept: width 1 gives "v", and width 0 gives
  // nothing.
  if (width <= (int)marker.size()) return Fit(marker.substr(marker.size() - 1), width);
  return Fit(title.substr(0, (size_t)width - marker.size()) + marker, width);
}

std::string Fit(const std::string& text, int width) {
  if (width <= 0) return "";
  std::string out = text.substr(0, (size_t)width);
  out.resize((size_t)width, ' ');
  return out;
}
