// Asking a freshly connected server for everything its protocol offers and waiting, within
// bounded times, until the answers are in the model: the one-shot collection behind
// `ossm --json`.
#ifndef SYSMGR_FLEET_COLLECT_H
#define SYSMGR_FLEET_COLLECT_H

#include "fleet_snapshot.h"

class MMonitor;

// Milliseconds of each bounded wait: one for the counts, the structure, the client list,
// the server id and the fork information together, one more for the peak time (protocol 2
// only).
const int kCollectWaitMs = 20000;

// Sends the requests the connected server's protocol supports (structure, current counts,
// server id, client list, fork information) and processes messages until all answers are
// there, at most wait_ms; then, over protocol 2, asks for the peak time and waits for it
// as long again. Switches the session's printing of fork-information replies off, so that
// nothing is written on standard output. Server error messages met meanwhile are dropped.
// Fills `extras`. Returns 0; 9 when no counts arrived in time (over the older protocols:
// when the session never caught up with what the server sent); or the first non-zero
// processing result (4 when the server closed the connection). Any other late answer, the
// fork information among them, leaves the result alone. The model keeps whatever arrived
// in every case.
int CollectAnswers(MMonitor* manager, SnapshotExtras& extras, int wait_ms = kCollectWaitMs);

#endif
