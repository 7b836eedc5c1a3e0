// The metrics of a monitored cluster in the Prometheus text exposition format, version
// 0.0.4: one block per metric family with its # HELP and # TYPE lines.
#ifndef SYSMGR_METRICS_TEXT_H
#define SYSMGR_METRICS_TEXT_H

#include <string>

#include "fleet_snapshot.h"

// The content type a scrape of the exposition is served with.
extern const char kMetricsContentType[];

// Client events seen since the exporter started, over every connection it made.
struct ClientEventTotals {
  unsigned long long connects = 0;
  unsigned long long disconnects = 0;
};

// A label value as the format requires: backslash, double quote and line feed escaped,
// and (through ValidUtf8) every byte that is not UTF-8 turned into its Latin-1 code point.
std::string EscapeLabelValue(const std::string& bytes);

// The whole exposition. `snap` is the model while the session is logged in, or null when
// it is not: then oss_up is 0 and only the counters accompany it. Series that would carry
// the same labels (two files whose names read alike once made valid UTF-8) are merged by
// adding their values, so that no series appears twice.
std::string MetricsExposition(const FleetSnapshot* snap, const ClientEventTotals& totals);

#endif
