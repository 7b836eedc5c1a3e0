// What the live view puts where on a screen of a given size: the header's lines, the
// cluster block, the table and the status line, and the table columns that fit. Pure: it
// knows sizes and texts, not the terminal.
#ifndef SYSMGR_TOP_LAYOUT_H
#define SYSMGR_TOP_LAYOUT_H

#include <string>
#include <vector>

#include "top_model.h"

// The smallest screen the view is designed for; smaller ones get what fits.
const int kMinCols = 40;
const int kMinRows = 10;

// Line blocks from the top of the screen. A block of 0 lines is not drawn.
struct TopLayout {
  int header_lines = 0;   // starting at line 0
  int cluster_top = 0;    // the "Cluster" title, then one server per line
  int cluster_lines = 0;  // including the title
  int table_top = 0;      // the column titles, then the rows
  int page = 0;           // rows of the table shown
  int status_line = -1;   // the last line; -1 when the screen has no line for it
};

// Splits a screen of rows x cols. header_lines is what the header needs at this width
// (HeaderLines); servers the number of servers in the cluster. The header gets at most
// half the lines above the status line; the cluster block at most a third of what is
// left, and none when that would not show a single server; the table the rest.
TopLayout ComputeLayout(int rows, int cols, int header_lines, int servers);

struct TopColumnSpan {
  TopColumn column;
  int x;      // first screen column
  int width;  // characters; texts are cut to it
};

// The clients table's columns that fit in `cols`, left to right, one blank between them.
// The type goes first when space is short, then the file, then the connected time; the
// id and the address always stay (the address cut to what is left).
std::vector<TopColumnSpan> ClientColumns(int cols);

// A column's title for a title bar `width` wide: with the sort marker (" v" in the
// column's own order, " ^" reversed) when it is the sort column, the title cut to make
// room for it; then cut or padded to width.
std::string ColumnTitle(const std::string& title, bool sorted, bool reverse, int width);

// The identity and figures of the header, as the model has them (texts shown as they are:
// the caller makes server text safe first).
struct TopHeader {
  bool paused = false;    // the screen is frozen: said first
  std::string server_id;  // empty when unknown
  std::string address;    // host:port
  std::string protocol;   // "2", "1" or "1.7"
  std::string version;    // empty when unknown
  long uptime = -1;       // seconds; -1 when unknown
  long peak = -1;         // clients; -1 when unknown
  long peak_age = -1;     // seconds since the peak was reset; -1 when unknown
  unsigned long counts[kKindCount] = {};
  double connects[kKindCount] = {};     // per second
  double disconnects[kKindCount] = {};  // per second
};

// The header's lines for a screen `cols` wide: first the identity ("PAUSED" when paused, id,
// address, protocol, uptime, peak), then one entry per kind ("players 4 +0.2/s -0.1/s"), each group
// packed into as few lines as its entries allow, two blanks apart. An entry wider than the screen
// is cut.
std::vector<std::string> HeaderLines(const TopHeader& header, int cols);

// "12:03:04" below a day, "3d 04:05" from one day on; negative values read as 0.
std::string FormatDuration(long seconds);

// text cut or padded with blanks to exactly width characters.
std::string Fit(const std::string& text, int width);

#endif
