// plughost playing the server for the page plug-ins, driven over HTTP on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "loopback.h"
#include "plughost_process.h"
#include "process_util.h"
#include "scratch_dir.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Each search restarts one character past the last hit, so overlapping matches count too:
  // Count("aaa", "aa") is 2.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The General Information table of a status page.
std::string GeneralTable(const std::string& page) {
  size_t at = page.find("General Information");
  // When the heading is missing, `at` is npos and a find from npos yields npos as well, so the one
  // check below catches every miss and returns "".
  size_t start = page.find("<TABLE BORDER=1>", at);
  size_t end = page.find("</TABLE>", start);
  if (at == std::string::npos || start == std::string::npos || end == std::string::npos) return "";
  return page.substr(start, end - start);
}

// A file in /tmp that lives as long as the object.
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    m_path = MakeTempFile("fsplugins-info");
    // The temporary stream is flushed and closed at the end of this statement, so the text is on
    // disk before the path is handed out.
    std::ofstream(m_path) << text;
  }
  ~TempFile() { RemoveFile(m_path); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

TEST(PlughostServe, StatusPageShowsTheSettingsGivenOnTheCommandLine) {
  // uptime 90061 is 86400 + 3661 seconds, just over one day, which the page is expected to show as
  // "1 days" below.
  PlugHost host({"--set", "version=5.0.0.72 test", "--set", "platform=TestOS 1.0", "--set",
                 "address=198.51.100.4", "--set", "uptime=90061", "--set", "players=5", "--set",
                 "players_kbps=320", "--set", "clients=7"});
  ASSERT_TRUE(host.Ready()) << host.errors();
  auto page = host.Get("/qk-stat-fs/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // A find result of 0 means the header starts with text/html, which still allows a charset
  // parameter after it.
  EXPECT_EQ(page->get_header_value("Content-Type").find("text/html"), 0u);
  std::string general = GeneralTable(page->body);
  EXPECT_NE(general.find("<TR><TD>Version</TD><TD>5.0.0.72 test</TD></TR>"), std::string::npos);
  EXPECT_NE(general.find("<TR><TD>Platform</TD><TD>TestOS 1.0</TD></TR>"), std::string::npos);
  EXPECT_NE(general.find("<TR><TD>Primary Server IP</TD><TD>198.51.100.4</TD></TR>"),
            std::string::npos);
  EXPECT_NE(general.find("<TR><TD>Server Up Time</TD><TD>1 days</TD></TR>"), std::string::npos);
  // The player rows are looked for in the whole body, not in the General Information table.
  EXPECT_NE(page->body.find("<TR><TD>Player Count</TD><TD>5</TD></TR>"), std::string::npos);
  EXPECT_NE(page->body.find("<TR><TD>Players' Bandwidth Usage</TD><TD>320 Kbps</TD></TR>"),
            std::string::npos);
}

TEST(PlughostServe, InfoFileWithoutAnAddressLeavesTheAddressRowOut) {
  // The comment line and the blank line must be skipped; with no address key the table holds only
  // the version, platform and uptime rows.
  TempFile info("# test server\nversion=5.0.1\nplatform=FileOS\n\nuptime=59\nplayers=2\n");
  PlugHost host({"--info", info.path()});
  ASSERT_TRUE(host.Ready()) << host.errors();
  auto page = host.Get("/qk-stat-fs/index.html");
  ASSERT_TRUE(page);
  std::string general = GeneralTable(page->body);
  EXPECT_EQ(Count(general, "<TR><TD>"), 3) << general;
  EXPECT_EQ(general.find("Primary Server IP"), std::string::npos);
  EXPECT_NE(general.find("<TD>5.0.1</TD>"), std::string::npos);
  EXPECT_NE(general.find("<TD>FileOS</TD>"), std::string::npos);
  EXPECT_NE(general.find("<TD>59 seconds</TD>"), std::string::npos);
}

TEST(PlughostServe, TestPageAndEveryImageThePagesReferTo) {
  PlugHost host({"--images", images_dir()});
  ASSERT_TRUE(host.Ready()) << host.errors();
  auto test_page = host.Get("/qk-test-fs/index.html");
  ASSERT_TRUE(test_page);
  // The test page must carry eight links into /sbmgen/.
  EXPECT_EQ(Count(test_page->body, "<A HREF=\"/sbmgen/"), 8);
  auto status_page = host.Get("/qk-stat-fs/index.html");
  ASSERT_TRUE(status_page);

  std::set<std::string> images;
  // Both bodies are copied into the initializer list; each "../Admin/" reference is cut at its
  // closing quote.
  for (const std::string& page : {test_page->body, status_page->body}) {
    for (size_t at = page.find("../Admin/"); at != std::string::npos;
         at = page.find("../Admin/", at + 1)) {
      size_t end = page.find('"', at);
      // Skipping the two dots turns "../Admin/banner.gif" into the server path
      // "/Admin/banner.gif"; the set keeps one copy of an image both pages use.
      images.insert(page.substr(at + 2, end - at - 2));  // "/Admin/<name>"
    }
  }
  // At least five distinct images, so a scan that found nothing cannot pass.
  EXPECT_GE(images.size(), 5u);
  for (const std::string& image : images) {
    auto got = host.Get(image);
    ASSERT_TRUE(got) << image;
    EXPECT_EQ(got->status, 200) << image;
    EXPECT_EQ(got->get_header_value("Content-Type"), "image/gif") << image;
    // Each body must start with the GIF89a signature, not merely carry the right content type.
    EXPECT_EQ(got->body.compare(0, 6, "GIF89a"), 0) << image;
  }
}

TEST(PlughostServe, PathsOutsideThePagesAreHandledAsTheServerWould) {
  PlugHost host({"--images", images_dir()});
  ASSERT_TRUE(host.Ready()) << host.errors();
  struct Case {
    const char* path;
    int status;
    const char* must;      // in the body
    const char* must_not;  // not in the body
  };
  // An empty `must` always passes, because find("") returns 0; those cases check only the status
  // and `must_not`.
  const Case kCases[] = {
      {"/qk-stat-fs/Index.html", 200, "</TABLE><P><CENTER>", "General Information"},
      {"/qk-stat-fs/shutdown.html", 200, "Click Here to Confirm", "Shutdown Failed"},
      // An escaped NUL would cut the plug-in's C-string path short to shutdown2.html.
      {"/qk-stat-fs/shutdown2.html%00x", 400, "", "Shutdown Failed"},
      {"/qk-test-fs/shutdown.html", 200, "", "<"},
      {"/qk-test-fs/index.html?x=1", 200, "/sbmgen/welcome.lx", "Server Up Time"},
      {"/no-such-fs/index.html", 404, "", "<HTML>"},
      {"/Admin/../../etc/passwd", 404, "", "root:"},
      {"/Admin/missing.gif", 404, "", "GIF89a"},
      // A C string ends at the NUL: this would open banner.gif.
      {"/Admin/banner.gif%00.txt", 400, "", "GIF89a"},
      // The images folder serves images, not every file it holds.
      {"/Admin/make_images.py", 404, "", "import"},
      {"/Admin/banner.gif", 200, "GIF89a", "plughost:"},
  };
  for (const Case& c : kCases) {
    auto got = host.Get(c.path);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(got->status, c.status) << c.path;
    EXPECT_NE(got->body.find(c.must), std::string::npos) << c.path;
    EXPECT_EQ(got->body.find(c.must_not), std::string::npos) << c.path;
  }
  // Nothing of that stopped the server.
  auto still = host.Get("/qk-stat-fs/index.html");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
  // Out() is the program's standard output; no "shutdown" there shows that neither NUL-cut path
  // reached the confirmed shutdown.
  EXPECT_EQ(host.process().Out().find("shutdown"), std::string::npos);
}

TEST(PlughostServe, ConfirmedShutdownIsReportedAndEndsPlughost) {
  PlugHost host({});
  ASSERT_TRUE(host.Ready()) << host.errors();
  auto asked = host.Get("/qk-stat-fs/shutdown.html");
  ASSERT_TRUE(asked);
  // The confirmation link is relative, so it resolves to the shutdown2.html fetched next.
  EXPECT_NE(asked->body.find("<a href=\"shutdown2.html\">"), std::string::npos);

  auto confirmed = host.Get("/qk-stat-fs/shutdown2.html");
  ASSERT_TRUE(confirmed);
  EXPECT_NE(confirmed->body.find("shut down"), std::string::npos) << confirmed->body;
  // plughost reports the request on standard output first; only then is the exit and its status 0
  // awaited.
  EXPECT_TRUE(host.process().WaitForLine("plughost: shutdown requested", 10000))
      << host.process().Out();
  int status = -1;
  ASSERT_TRUE(host.process().WaitExit(20000, &status)) << "plughost kept running";
  EXPECT_EQ(0, ChildProcess::ExitStatus(status)) << status << host.errors();
}

// A stop signal sent the moment the address is out stops the server cleanly: the signals are
// caught before the address is shown, and the serving loop is already running to take them.
TEST(PlughostServe, StopSignalRightAfterTheAddressEndsItCleanly) {
  // Ten rounds, because a signal arriving right after the address line hits a timing window that a
  // single round may miss.
  for (int round = 0; round < 10; ++round) {
    PlugHost host({}, {plugin_path("monweb")});
    ASSERT_TRUE(host.Ready()) << host.errors();
    // Ready has just returned, so the signal follows the listening line as closely as the test can
    // manage.
    ASSERT_TRUE(TerminateProcess(host.process().Pid()));
    int status = -1;
    ASSERT_TRUE(host.process().WaitExit(20000, &status)) << "plughost kept running";
    ASSERT_EQ(0, ChildProcess::ExitStatus(status)) << round << ": " << status;
    EXPECT_NE(std::string::npos, host.process().Out().find("plughost: stopped")) << round;
  }
}

TEST(PlughostServe, ASecondServerCannotTakeTheSamePort) {
  PlugHost first({});
  ASSERT_TRUE(first.Ready()) << first.errors();
  // The second host is never asked for Ready: it must fail to bind, print the address-in-use
  // message and exit with status 1.
  PlugHost second({"--port", std::to_string(first.port())});
  int status = -1;
  ASSERT_TRUE(second.process().WaitExit(20000, &status)) << "the second server kept running";
  EXPECT_EQ(1, ChildProcess::ExitStatus(status)) << status;
  EXPECT_NE(second.errors().find("cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                                 ": address in use"),
            std::string::npos)
      << second.errors();
  // Every request still reaches the first one.
  for (int i = 0; i < 8; ++i) {
    auto got = first.Get("/qk-stat-fs/index.html");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
  }
}

TEST(PlughostServe, ShutdownFromAnotherSiteIsRefused) {
  PlugHost host({});
  ASSERT_TRUE(host.Ready()) << host.errors();
  const std::string self = "http://127.0.0.1:" + std::to_string(host.port());
  // port + 1 is the same address on another port, which the refused cases treat as a different
  // origin.
  const std::string other = "http://127.0.0.1:" + std::to_string(host.port() + 1);
  // Each entry is one header set that must make shutdown2.html answer 403; the last one pairs
  // same-origin fetch metadata with a Referer from the other port, so one matching header is not
  // enough.
  const httplib::Headers kRefused[] = {
      {{"Sec-Fetch-Site", "cross-site"}},
      {{"Sec-Fetch-Site", "same-site"}},  // another port of this host is another site too
      {{"Origin", "http://evil.example"}},
      {{"Origin", other}},
      {{"Origin", "null"}},
      {{"Referer", "http://evil.example/page.html"}},
      {{"Referer", self + ".evil.example/"}},
      {{"Sec-Fetch-Site", "same-origin"}, {"Referer", other + "/qk-stat-fs/shutdown.html"}},
  };
  httplib::Client client("127.0.0.1", host.port());
  for (const httplib::Headers& headers : kRefused) {
    // The first header of the set names the case in failure messages.
    std::string what = headers.begin()->first + ": " + headers.begin()->second;
    auto got = client.Get("/qk-stat-fs/shutdown2.html", headers);
    ASSERT_TRUE(got) << what;
    EXPECT_EQ(got->status, 403) << what;
  }
  // No refused request may have led to the shutdown report on standard output.
  EXPECT_EQ(host.process().Out().find("shutdown"), std::string::npos) << host.process().Out();
  // The confirmation link of the server's own page still shuts it down.
  auto confirmed =
      client.Get("/qk-stat-fs/shutdown2.html", {{"Sec-Fetch-Site", "same-origin"},
                                                {"Origin", self},
                                                {"Referer", self + "/qk-stat-fs/shutdown.html"}});
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->status, 200);
  EXPECT_TRUE(host.process().WaitForLine("plughost: shutdown requested", 10000));
}

// Clients that send their header a line at a time, slower than any single read waits for,
// neither starve the others nor hold a connection beyond the time a request may take.
TEST(PlughostServe, SlowClientsCannotStarveTheHost) {
  PlugHost host({});
  ASSERT_TRUE(host.Ready()) << host.errors();
  // Each of the 32 connections sends only a request line, leaving its header unfinished.
  const int kSlow = 32;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    int fd = ConnectTcp(host.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "GET /qk-stat-fs/index.html HTTP/1.1\r\n"));
    slow.push_back(fd);
  }
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  // Keep them trickling while a page is asked for.
  httplib::Client client("127.0.0.1", host.port());
  client.set_connection_timeout(2);
  client.set_read_timeout(2);
  bool served = false;
  std::vector<bool> cut(kSlow, false);
  int open = kSlow;
  // Each round adds one header line per open connection and checks whether the host has closed it;
  // 30 rounds 500 ms apart give the host about 15 s to cut them all, and the loop ends early once
  // none is open.
  for (int round = 0; round < 30 && open > 0; ++round) {
    for (int i = 0; i < kSlow; ++i) {
      if (cut[i]) continue;
      SendAll(slow[i], "X-Slow: 1\r\n");
      bool closed = false;
      // A read that does not wait; `closed` reports that the host ended the connection.
      ReadSome(slow[i], 0, 512, &closed);
      if (closed) {
        cut[i] = true;
        --open;
      }
    }
    // The page is fetched in the first round, while every slow connection is open; the 2 s limits
    // make a starved host fail the assertion instead of stalling the test.
    if (!served) {
      auto got = client.Get("/qk-test-fs/index.html");
      ASSERT_TRUE(got) << "no page while " << kSlow << " slow clients were connected";
      EXPECT_EQ(got->status, 200);
      served = true;
    }
    SleepMs(500);
  }
  EXPECT_EQ(open, 0) << "slow connections still open after "
                     << std::chrono::duration_cast<std::chrono::seconds>(elapsed()).count() << " s";
  // Closes every descriptor, including the ones the host already cut.
  for (int fd : slow) CloseFd(fd);
}

TEST(PlughostServe, RefusesBadCommandLinesAndPlugins) {
  TempFile bad_info("version=5\nbogus=1\n");
  TempFile not_a_plugin("plain text\n");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> plugins;
    int exit_status;
    const char* message;
  };
  // Command-line and setting errors end with status 1; a plug-in file that is missing or cannot be
  // loaded ends with 3, and the message names the file.
  const Case kCases[] = {
      {{}, {}, 1, "no plug-in given"},
      {{"--bogus"}, {plugin_path("monweb")}, 1, "unknown option '--bogus'"},
      {{"--set", "colour=red"}, {plugin_path("monweb")}, 1, "unknown server setting 'colour'"},
      {{"--set", "uptime=-5"}, {plugin_path("monweb")}, 1, "bad number for uptime"},
      {{"--port", "70000"}, {plugin_path("monweb")}, 1, "bad port"},
      {{"--info", bad_info.path()}, {plugin_path("monweb")}, 1, ":2: unknown server setting"},
      {{"--info", "/nonexistent/info"}, {plugin_path("monweb")}, 1, "cannot be read"},
      {{}, {"/nonexistent/monweb.so"}, 3, "/nonexistent/monweb.so"},
      {{}, {not_a_plugin.path()}, 3, not_a_plugin.path().c_str()},
      {{"--images", "/nonexistent/images"}, {plugin_path("monweb")}, 1, "not a directory"},
  };
  for (const Case& c : kCases) {
    // A fresh host for each case; its destructor stops it and deletes its error file before the
    // next case starts.
    PlugHost host(c.options, c.plugins);
    int status = -1;
    // No Ready here: each bad start must end on its own within 20 s.
    ASSERT_TRUE(host.process().WaitExit(20000, &status)) << c.message;
    EXPECT_NE(-1, ChildProcess::ExitStatus(status)) << c.message;
    EXPECT_EQ(ChildProcess::ExitStatus(status), c.exit_status)
        << c.message << ": " << host.errors();
    EXPECT_NE(host.errors().find(c.message), std::string::npos)
        << c.message << " not in: " << host.errors();
    // One failure, one reason: nothing about listening after a refused images directory.
    EXPECT_EQ(host.errors().find("cannot listen"), std::string::npos) << host.errors();
  }
}

}  // namespace
