// plughost playing the server for the page plug-ins, driven over HTTP on loopback.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "plughost_process.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The General Information table of a status page.
std::string GeneralTable(const std::string& page) {
  size_t at = page.find("General Information");
  size_t start = page.find("<TABLE BORDER=1>", at);
  size_t end = page.find("</TABLE>", start);
  if (at == std::string::npos || start == std::string::npos || end == std::string::npos) return "";
  return page.substr(start, end - start);
}

// A file in /tmp that lives as long as the object.
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    char path[] = "/tmp/fsplugins-info-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    m_path = path;
    std::ofstream(m_path) << text;
  }
  ~TempFile() { unlink(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

TEST(PlughostServe, StatusPageShowsTheSettingsGivenOnTheCommandLine) {
  PlugHost host({"--set", "version=5.0.0.72 test", "--set", "platform=TestOS 1.0", "--set",
                 "address=198.51.100.4", "--set", "uptime=90061", "--set", "players=5", "--set",
                 "players_kbps=320", "--set", "clients=7"});
  ASSERT_TRUE(host.Ready()) << host.errors();
  auto page = host.Get("/qk-stat-fs/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type").find("text/html"), 0u);
  std::string general = GeneralTable(page->body);
  EXPECT_NE(general.find("<TR><TD>Version</TD><TD>5.0.0.72 test</TD></TR>"), std::string::npos);
  EXPECT_NE(general.find("<TR><TD>Platform</TD><TD>TestOS 1.0</TD></TR>"), std::string::npos);
  EXPECT_NE(general.find("<TR><TD>Primary Server IP</TD><TD>198.51.100.4</TD></TR>"),
            std::string::npos);
  EXPECT_NE(general.find("<TR><TD>Server Up Time</TD><TD>1 days</TD></TR>"), std::string::npos);
  EXPECT_NE(page->body.find("<TR><TD>Player Count</TD><TD>5</TD></TR>"), std::string::npos);
  EXPECT_NE(page->body.find("<TR><TD>Players' Bandwidth Usage</TD><TD>320 Kbps</TD></TR>"),
            std::string::npos);
}

TEST(PlughostServe, InfoFileWithoutAnAddressLeavesTheAddressRowOut) {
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
  EXPECT_EQ(Count(test_page->body, "<A HREF=\"/sbmgen/"), 8);
  auto status_page = host.Get("/qk-stat-fs/index.html");
  ASSERT_TRUE(status_page);

  std::set<std::string> images;
  for (const std::string& page : {test_page->body, status_page->body}) {
    for (size_t at = page.find("../Admin/"); at != std::string::npos;
         at = page.find("../Admin/", at + 1)) {
      size_t end = page.find('"', at);
      images.insert(page.substr(at + 2, end - at - 2));  // "/Admin/<name>"
    }
  }
  EXPECT_GE(images.size(), 5u);
  for (const std::string& image : images) {
    auto got = host.Get(image);
    ASSERT_TRUE(got) << image;
    EXPECT_EQ(got->status, 200) << image;
    EXPECT_EQ(got->get_header_value("Content-Type"), "image/gif") << image;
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
  EXPECT_EQ(host.process().Out().find("shutdown"), std::string::npos);
}

TEST(PlughostServe, ConfirmedShutdownIsReportedAndEndsPlughost) {
  PlugHost host({});
  ASSERT_TRUE(host.Ready()) << host.errors();
  auto asked = host.Get("/qk-stat-fs/shutdown.html");
  ASSERT_TRUE(asked);
  EXPECT_NE(asked->body.find("<a href=\"shutdown2.html\">"), std::string::npos);

  auto confirmed = host.Get("/qk-stat-fs/shutdown2.html");
  ASSERT_TRUE(confirmed);
  EXPECT_NE(confirmed->body.find("shut down"), std::string::npos) << confirmed->body;
  EXPECT_TRUE(host.process().WaitForLine("plughost: shutdown requested", 10000))
      << host.process().Out();
  int status = -1;
  ASSERT_TRUE(host.process().WaitExit(20000, &status)) << "plughost kept running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << host.errors();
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
    PlugHost host(c.options, c.plugins);
    int status = -1;
    ASSERT_TRUE(host.process().WaitExit(20000, &status)) << c.message;
    EXPECT_TRUE(WIFEXITED(status)) << c.message;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_status) << c.message << ": " << host.errors();
    EXPECT_NE(host.errors().find(c.message), std::string::npos)
        << c.message << " not in: " << host.errors();
    // One failure, one reason: nothing about listening after a refused images directory.
    EXPECT_EQ(host.errors().find("cannot listen"), std::string::npos) << host.errors();
  }
}

}  // namespace
