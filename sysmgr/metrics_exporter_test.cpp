#include "metrics_exporter.h"

#include <gtest/gtest.h>

namespace {

TEST(MetricsExporter, RetryDelayDoublesUpToThirtySeconds) {
  const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
  for (int failures = 1; failures <= 8; failures++)
    EXPECT_EQ(expected[failures - 1], MetricsExporter::RetryDelay(failures)) << failures;
  EXPECT_EQ(30, MetricsExporter::RetryDelay(1000));
}

// Before any session the exporter serves oss_up 0; stopping it right after starting
// (while its first connection attempt fails) ends both threads.
TEST(MetricsExporter, ServesDownBeforeASessionAndStopsAtOnce) {
  ExporterOptions options;
  options.host = "127.0.0.1";
  options.port = 1;  // nothing listens there
  MetricsExporter exporter(options);
  ASSERT_GT(exporter.Bind(), 0);
  EXPECT_NE(std::string::npos, exporter.Exposition().find("\noss_up 0\n"));
  exporter.Start();
  exporter.Stop();
  exporter.Stop();  // a second stop is harmless
}

}  // namespace
