// The status pages in a real browser: headless Chromium, driven over WebDriver, opens the
// status page that plughost serves, follows the shutdown link, confirms, and plughost reports
// the shutdown and ends.
#include <gtest/gtest.h>

#include <string>

#include "plughost_process.h"
#include "scratch_dir.h"
#include "webdriver.h"

namespace {

const char kDriver[] = "/usr/bin/chromedriver";
const char kBrowser[] = "/usr/bin/chromium";

TEST(Browser, StatusPageShutdownTakesTwoClicks) {
  // Both binaries are checked first, so a missing install fails with a hint instead of a WebDriver
  // error.
  ASSERT_TRUE(IsExecutable(kDriver)) << kDriver << " missing: run scripts/bootstrap";
  ASSERT_TRUE(IsExecutable(kBrowser)) << kBrowser << " missing: run scripts/bootstrap";

  // The monweb plugin serves the status pages; players=3 is the value the Player Count cell must
  // show below.
  PlugHost host({"--images", images_dir(), "--set", "address=127.0.0.1", "--set", "players=3",
                 "--set", "players_kbps=96"},
                {plugin_path("monweb")});
  ASSERT_TRUE(host.Ready()) << host.errors();

  WebDriver browser;
  ASSERT_TRUE(browser.Start(kDriver, kBrowser)) << browser.error();
  ASSERT_TRUE(browser.Navigate(host.Url("/qk-stat-fs/index.html")));

  for (const char* title : {"General Information", "Player Information", "Shut Down Server"}) {
    std::string section =
        browser.FindElement("xpath", std::string("//b[contains(., '") + title + "')]");
    ASSERT_NE(section, "") << title;
    EXPECT_TRUE(browser.IsDisplayed(section)) << title;
  }
  // Finds the cell beside the Player Count label in the same table row.
  std::string players = browser.FindElement("xpath", "//td[.='Player Count']/../td[2]");
  ASSERT_NE(players, "");
  EXPECT_EQ(browser.Text(players), "3");
  std::string banner = browser.FindElement("css selector", "img[src='../Admin/banner.gif']");
  ASSERT_NE(banner, "");
  EXPECT_TRUE(browser.IsDisplayed(banner));

  std::string link = browser.FindElement("link text", "Click here");
  ASSERT_NE(link, "");
  ASSERT_TRUE(browser.Click(link));
  // The first link only opens the confirmation page; the test waits for the URL to change before
  // it reads the new page.
  ASSERT_TRUE(browser.WaitForUrlEnding("/qk-stat-fs/shutdown.html", 20000)) << browser.CurrentUrl();
  std::string warning = browser.FindElement("xpath", "//h3[contains(., 'Are you sure?')]");
  ASSERT_NE(warning, "");
  EXPECT_NE(browser.Text(warning).find("Warning: you are about to shut down"), std::string::npos);
  // Asking is harmless: the server is still up.
  EXPECT_EQ(host.process().Out().find("shutdown requested"), std::string::npos);

  std::string confirm = browser.FindElement("link text", "Click Here to Confirm");
  ASSERT_NE(confirm, "");
  ASSERT_TRUE(browser.Click(confirm));
  // Only the confirm click makes plughost print its shutdown line on standard output.
  EXPECT_TRUE(host.process().WaitForLine("plughost: shutdown requested", 20000))
      << host.process().Out();
  int status = -1;
  // plughost has to exit on its own; a timeout here means the shutdown did not take effect.
  ASSERT_TRUE(host.process().WaitExit(20000, &status)) << "plughost kept running";
  EXPECT_EQ(0, ChildProcess::ExitStatus(status)) << status << host.errors();
}

}  // namespace
