// The status and control pages of monweb, read through the loaded plug-in.
#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "plugin_module.h"

namespace {

// Start of the frame's footer, used to split a page into its header and its footer.
const char kFooterStart[] = "</TABLE><P><CENTER>";
// Last bytes of every page. sizeof counts the closing NUL, hence the - 1 wherever this suffix is
// compared.
const char kPageEnd[] = "</FONT></CENTER></tD></TR></TABLE></BODY></HTML>";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Searching again from at + 1 counts overlapping matches too, so Count("aaa", "aa") is 2.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The body table of the section titled `title` ("" when there is none).
std::string SectionTable(const std::string& page, const std::string& title) {
  size_t at = page.find("&nbsp;&nbsp;" + title + "</B>");
  if (at == std::string::npos) return "";
  // The table is searched for only after the title, so an earlier section's table is not taken.
  size_t start = page.find("<TABLE BORDER=1>", at);
  // If start is npos, find from npos gives npos as well, so the check below covers both cases.
  size_t end = page.find("</TABLE>", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  // The result stops before "</TABLE>", which is why the expected tables below lack it.
  return page.substr(start, end - start);
}

class Monweb : public ::testing::Test {
 protected:
  // The module is loaded once per test, and every Read below makes a fresh plug-in object on the
  // same host.
  Monweb() : module("monweb") {}
  void SetUp() override { ASSERT_TRUE(module.ok()) << module.error(); }

  std::string Read(const char* path) {
    // Host switches and counters therefore carry over from one Read to the next within a test.
    LoadedPlugin p(module, host);
    EXPECT_EQ(p.init_result, ORBO_OK);
    int32_t rc = -1;
    std::string page = p.Read(path, &rc);
    EXPECT_EQ(rc, ORBO_OK) << path;
    // Every buffer the host made during the read, the page and the string answers alike, must
    // already be released.
    EXPECT_EQ(host.live_objects(), 0) << path << ": a host buffer was not released";
    return page;
  }

  PluginModule module;
  FakeHost host;
};

TEST_F(Monweb, StatusPageHasTheThreeSectionsInsideTheFrame) {
  host.info().version = "5.0.0.72 (test)";
  host.info().platform = "x86_64-linux";
  host.info().address = "192.0.2.7";
  // 125 seconds is past a minute and short of an hour, so the row shows 125 / 60 = 2 mins.
  host.info().uptime = 125;
  host.info().clients = 9;
  host.info().players = 3;
  host.info().clients_kbps = 900;
  host.info().players_kbps = 256;
  std::string page = Read("index.html");

  // At position 0 the page opens with the header and the plug-in's title.
  EXPECT_EQ(page.find("<HTML><HEAD>   <TITLE>OndraServer Server Status and Control</TITLE>"
                      "</HEAD>"),
            0u);
  EXPECT_NE(page.find("<BODY BGCOLOR=\"#FFFFFF\" BACKGROUND=\"../Admin/svback.gif\">"),
            std::string::npos);
  // Guards the substr below: the page holds at least the whole end text.
  ASSERT_GE(page.size(), sizeof(kPageEnd));
  EXPECT_EQ(page.substr(page.size() - (sizeof(kPageEnd) - 1)), kPageEnd);

  size_t general = page.find("General Information");
  size_t players = page.find("Player Information");
  size_t shutdown = page.find("Shut Down Server");
  ASSERT_NE(general, std::string::npos);
  // The sections appear in the order AppendStatus builds them, all before the footer.
  EXPECT_LT(general, players);
  EXPECT_LT(players, shutdown);
  EXPECT_LT(shutdown, page.find(kFooterStart));

  EXPECT_EQ(SectionTable(page, "General Information"),
            "<TABLE BORDER=1>"
            "<TR><TD>Version</TD><TD>5.0.0.72 (test)</TD></TR>\n"
            "<TR><TD>Platform</TD><TD>x86_64-linux</TD></TR>\n"
            "<TR><TD>Primary Server IP</TD><TD>192.0.2.7</TD></TR>\n"
            "<TR><TD>Server Up Time</TD><TD>2 mins</TD></TR>\n");
  // The host also reports 9 clients and 900 Kbps, but only the player values appear.
  EXPECT_EQ(SectionTable(page, "Player Information"),
            "<TABLE BORDER=1>"
            "<TR><TD>Player Count</TD><TD>3</TD></TR>\n"
            "<TR><TD>Players' Bandwidth Usage</TD><TD>256 Kbps</TD></TR>\n");
  EXPECT_NE(page.find("<TR>\t<TD BGCOLOR=\"FFCC66\" COLSPAN=3 HEIGHT=20 WIDTH=475><IMG "
                      "SRC=\"../Admin/blkarrow.gif\" WIDTH=12 HEIGHT=12><FONT "
                      "FACE=\"Arial,Geneva,Helvetica\" SIZE=-1><B>&nbsp;&nbsp;Shut Down "
                      "Server</B></FONT></TD></TR><TR>\t<TD BGCOLOR=\"FFFFCC\" "
                      "WIDTH=10><BR>&nbsp;</TD>\t<TD BGCOLOR=\"FFFFCC\" WIDTH=455><FONT "
                      "FACE=\"Arial,Helvetica,Geveva\" SIZE=-1>\t<a href=\"shutdown.html\">Click "
                      "here</a> to stop the server.  Note: You cannot use this interface to "
                      "restart the server!\n<p>\t</TD>\t<TD BGCOLOR=\"FFFFCC\" "
                      "WIDTH=10><BR>&nbsp;</TD></TR>"),
            std::string::npos);
  // The status page only links to the question page; it never shuts the server down.
  EXPECT_EQ(host.shutdown_calls(), 0);
}

TEST_F(Monweb, UpTimeRowTakesTheLargestWholeUnit) {
  struct Case {
    unsigned long uptime;
    const char* shown;
  };
  // Each pair straddles a unit boundary. 176399 seconds is 2 days, 59 mins and 59 s, and still
  // shows only whole days. The largest 32-bit value gives 4294967295 / 86400 = 49710 days.
  const Case kCases[] = {
      {0, "0 seconds"},  {59, "59 seconds"},        {60, "1 mins"},
      {3599, "59 mins"}, {3600, "1 hours"},         {86399, "23 hours"},
      {86400, "1 days"}, {172800 + 3599, "2 days"}, {4294967295ul, "49710 days"},
  };
  for (const Case& c : kCases) {
    host.info().uptime = c.uptime;
    std::string general = SectionTable(Read("index.html"), "General Information");
    EXPECT_NE(
        general.find(std::string("<TR><TD>Server Up Time</TD><TD>") + c.shown + "</TD></TR>\n"),
        std::string::npos)
        << c.uptime << " in " << general;
    // Exactly one unit is printed, never one row per unit.
    EXPECT_EQ(Count(general, "Server Up Time"), 1) << c.uptime;
  }
}

TEST_F(Monweb, FailingHostStringsLeaveTheirRowsOut) {
  struct Case {
    const char* name;
    bool version_fails, platform_fails, ip_fails;
    int rows;
    const char* missing;
  };
  // With all three strings failing, only the up time row stays; this case checks just one of the
  // missing names.
  const Case kCases[] = {
      {"all answered", false, false, false, 4, nullptr},
      {"no server address", false, false, true, 3, "Primary Server IP"},
      {"no version", true, false, false, 3, "Version"},
      {"no platform", false, true, false, 3, "Platform"},
      {"only the up time", true, true, true, 1, "Version"},
  };
  for (const Case& c : kCases) {
    host.version_fails = c.version_fails;
    host.platform_fails = c.platform_fails;
    host.ip_fails = c.ip_fails;
    std::string general = SectionTable(Read("index.html"), "General Information");
    // Every row starts with "<TR><TD>", so counting that text counts rows.
    EXPECT_EQ(Count(general, "<TR><TD>"), c.rows) << c.name << ": " << general;
    if (c.missing) {
      EXPECT_EQ(general.find(std::string("<TD>") + c.missing + "</TD>"), std::string::npos)
          << c.name;
    }
    // The up time has no failure switch and is printed in every case.
    EXPECT_NE(general.find("Server Up Time"), std::string::npos) << c.name;
  }
}

TEST_F(Monweb, PlayerTableAlwaysHasTwoRows) {
  std::string players = SectionTable(Read("index.html"), "Player Information");
  // With the host left as the fixture built it, both counters read 0, yet both rows are still
  // printed.
  EXPECT_EQ(Count(players, "<TR><TD>"), 2);
  EXPECT_NE(players.find("<TD>Player Count</TD><TD>0</TD>"), std::string::npos);
  EXPECT_NE(players.find("<TD>Players' Bandwidth Usage</TD><TD>0 Kbps</TD>"), std::string::npos);
}

TEST_F(Monweb, OtherPathsGiveTheEmptyFrame) {
  std::string index = Read("index.html");
  // An empty path matches no table entry, which gives the header and footer alone.
  std::string frame = Read("");
  size_t footer = frame.find(kFooterStart);
  ASSERT_NE(footer, std::string::npos);
  // The status page is exactly this frame with the sections between header and footer.
  std::string header = frame.substr(0, footer);
  EXPECT_EQ(index.compare(0, header.size(), header), 0);
  EXPECT_EQ(index.substr(index.size() - (frame.size() - footer)), frame.substr(footer));
  EXPECT_EQ(Count(frame, "<TR>\t"), 0);  // no section at all

  // Near misses of the known names: other case, other extension, a leading or trailing slash, a
  // parent step. Each one needs an exact match to be served.
  const char* kOthers[] = {"Index.html",     "index.htm",       "/index.html",   "shutdown2.htm",
                           "SHUTDOWN2.HTML", "shutdown2.html/", "../index.html", "nothing"};
  for (const char* path : kOthers) EXPECT_EQ(Read(path), frame) << path;
  // No near miss reaches the shutdown page, so no shutdown call is made.
  EXPECT_EQ(host.shutdown_calls(), 0);
}

TEST_F(Monweb, ShutdownAsksFirstAndActsOnlyOnTheSecondPage) {
  const char kQuestion[] =
      "<TABLE BGCOLOR=\"#FF0000\" CELLSPACING=0 CELLPADDING=4 BORDER=0>\n<TR><TD>\n"
      "<H3>Warning: you are about to shut down the OndraServer 5.0.<BR>Are you sure?<p>"
      "</TD></TR>\n<TR><TD>\n<HR3><a href=\"shutdown2.html\">Click Here to Confirm</a></H3>\n"
      "</TD></TR></TABLE>\n";
  const char kFailed[] = "<p><p>\n<H3>Shutdown Failed<p>";

  // Any unknown path yields the bare frame, which is split here at the footer to build the
  // expected pages.
  std::string frame = Read("elsewhere");
  std::string header = frame.substr(0, frame.find(kFooterStart));
  std::string footer = frame.substr(frame.find(kFooterStart));

  // The question page only asks, so the shutdown count stays 0.
  EXPECT_EQ(Read("shutdown.html"), header + kQuestion + footer);
  EXPECT_EQ(host.shutdown_calls(), 0);

  // The host's shutdown returns here, so the page must say that it did not happen.
  EXPECT_EQ(Read("shutdown2.html"), header + kFailed + footer);
  EXPECT_EQ(host.shutdown_calls(), 1);
  Read("shutdown2.html");
  EXPECT_EQ(host.shutdown_calls(), 2);  // every request acts
}

TEST_F(Monweb, LongHostTextGrowsThePageAndKeepsTheFooter) {
  // Host strings of 100000 and 40000 bytes must arrive whole, with the rest of the page and the
  // footer after them.
  host.info().version.assign(100000, 'v');
  host.info().platform.assign(40000, 'p');
  std::string page = Read("index.html");
  EXPECT_NE(page.find("<TD>Version</TD><TD>" + host.info().version + "</TD>"), std::string::npos);
  EXPECT_NE(page.find("<TD>Platform</TD><TD>" + host.info().platform + "</TD>"), std::string::npos);
  EXPECT_NE(page.find("Player Information"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - (sizeof(kPageEnd) - 1)), kPageEnd);
}

}  // namespace
