// `ossm --json`: the model of a cluster as one JSON document on standard output.
#ifndef SYSMGR_JSON_SNAPSHOT_H
#define SYSMGR_JSON_SNAPSHOT_H

#include <string>

#include "fleet_snapshot.h"

class MMonitor;

// The document for snap, on one line without a final newline. Absent values are null;
// every string is valid UTF-8 (the snapshot made it so), escaped as JSON requires.
std::string SnapshotToJson(const FleetSnapshot& snap);

// Collects the answers of the connected server of `manager` (CollectAnswers), then prints
// the document and a newline on standard output. Returns the collection result (0, 9 when
// no counts came in time, 4 when the connection was lost meanwhile); the document is
// printed in every case. 3 when standard output could not be written.
int RunJsonSnapshot(MMonitor* manager, const std::string& host, int port);

#endif
