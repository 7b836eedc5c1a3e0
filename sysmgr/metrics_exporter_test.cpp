#include "metrics_exporter.h"

#include <gtest/gtest.h>

#include "log.h"

namespace {

TEST(ClusterWatch, RetryDelayDoublesUpToThirtySeconds) {
  const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
  for (int failures = 1; failures <= 8; failures++)
    EXPECT_EQ(expected[failures - 1], ClusterWatch::RetryDelay(failures)) << failures;
  EXPECT_EQ(30, ClusterWatch::RetryDelay(1000));
}

// A cluster nothing listens for. The watches log under the program name, which other tests
// of this program point into their own (gone) buffers: it is set to a lasting one first.
ClusterTarget Unreachable(const std::string& name) {
  osrt::progname = "sysmgr_test";
  ClusterTarget t;
  t.name = name;
  t.host = "127.0.0.1";
  t.port = 1;  // nothing listens there
  t.password = "pw";
  return t;
}

ExporterOptions LoopbackAnyPort(bool single) {
  ExporterOptions options;
  options.listen.push_back({"127.0.0.1", 0});
  options.single = single;
  return options;
}

// Before any session a cluster is served with oss_up 0; stopping right after starting (while
// the first connection attempts fail) ends every thread.
TEST(MetricsExporter, ServesDownBeforeASessionAndStopsAtOnce) {
  MetricsExporter exporter(LoopbackAnyPort(true));
  std::string error;
  ASSERT_EQ(0, exporter.Bind(error)) << error;
  ASSERT_GT(exporter.Ports()[0], 0);
  exporter.SetTargets({Unreachable("a:1")});
  exporter.Start();
  std::string text = exporter.Telemetry();
  EXPECT_NE(std::string::npos, text.find("\noss_up 0\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nossm_exporter_build_info{version=\"")) << text;
  EXPECT_NE(std::string::npos, text.find("\nossm_exporter_reconnects_total{target=\"a:1\"} 0\n"))
      << text;
  exporter.Stop();
  exporter.Stop();  // a second stop is harmless
}

// The set of targets: probes find exactly the watched names; a kept target keeps its watch
// (its reconnect counter goes on), a removed one's series go.
TEST(MetricsExporter, TargetsComeAndGoByName) {
  MetricsExporter exporter(LoopbackAnyPort(false));
  exporter.SetTargets({Unreachable("east"), Unreachable("west")});
  std::string body;
  EXPECT_EQ(200, exporter.Probe("east", body));
  EXPECT_NE(std::string::npos, body.find("\noss_up 0\n")) << body;
  EXPECT_EQ(404, exporter.Probe("north", body));
  EXPECT_EQ("no target named \"north\" is watched\n", body);
  EXPECT_EQ(404, exporter.Probe("bad\nname", body));
  EXPECT_EQ("no target named \"bad?name\" is watched\n", body);
  // Many clusters: the telemetry path carries the exporter's own series only.
  std::string self = exporter.Telemetry();
  EXPECT_EQ(std::string::npos, self.find("oss_up")) << self;
  EXPECT_NE(std::string::npos, self.find("{target=\"west\"}")) << self;

  exporter.SetTargets({Unreachable("east")});
  EXPECT_EQ(200, exporter.Probe("east", body));
  EXPECT_EQ(404, exporter.Probe("west", body));
  EXPECT_EQ(std::string::npos, exporter.Telemetry().find("west"));
  exporter.Stop();
}

TEST(MetricsExporter, LandingPageNamesTheExporterAndLinksItsPaths) {
  ExporterOptions options = LoopbackAnyPort(false);
  options.telemetry_path = "/m\"etrics";
  MetricsExporter exporter(options);
  std::string page = exporter.LandingPage();
  EXPECT_NE(std::string::npos, page.find("<h1>ossm-exporter</h1>")) << page;
  EXPECT_NE(std::string::npos, page.find("Version 4.0.0.0-ossm-build-3")) << page;
  EXPECT_NE(std::string::npos, page.find("<a href=\"/m&quot;etrics\">")) << page;
  EXPECT_NE(std::string::npos, page.find("<a href=\"/probe?target=NAME\">")) << page;
}

}  // namespace
