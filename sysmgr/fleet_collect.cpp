// The one-shot collection of a server's answers.
#include "fleet_collect.h"

#include "env.h"
#include "mmonitor.h"
#include "mresult.h"
#include "mserver.h"

namespace {

const int kWaitSliceMs = 1000;

bool IsProtocol2(MServer* s) { return s->GetClassType() == MCT_KTMP2; }

// Everything asked for has been answered.
bool AllAnswered(MServer* s) {
  if (!IsProtocol2(s)) return s->HaveReceivedCounts();  // caught up with the server
  return s->HaveReceivedCounts() && s->ClientListReady() && s->GetState() == MS_READY &&
         s->GetServerID() != nullptr && s->GetForkInfo() != nullptr;
}

// Processes messages until done(s) holds or deadline_ms passes. Returns the first
// non-zero processing result, MR_TIMEOUT on timeout, MR_STOPPED when a caught stop signal
// ended the wait, else 0.
template <typename Done>
int ProcessUntil(MServer* s, Done done, long long deadline_ms) {
  for (;;) {
    int rc = s->ProcessArrived(kDrainSteps);
    if (s->GetError() != 0) s->ClearError();  // nobody to show it to; keep reading
    if (rc != MR_OK) return rc;
    if (done(s)) return MR_OK;
    if (s->GetEnv()->StopRequested()) return MR_STOPPED;
    long long left = deadline_ms - s->GetEnv()->NowMs();
    if (left <= 0) return MR_TIMEOUT;
    s->WaitForData(left < kWaitSliceMs ? (int)left : kWaitSliceMs);
  }
}

// Asks a protocol-2 server for its peak time and, when the reply comes in time, records
// how long ago the peak was reset.
int CollectPeakAge(MServer* s, SnapshotExtras& extras, int wait_ms) {
  if (s->GetState() != MS_READY) return MR_OK;  // another reply is still awaited
  s->RequestPeakTime();
  auto ready = [](MServer* x) { return x->GetState() == MS_READY; };
  int rc = ProcessUntil(s, ready, s->GetEnv()->NowMs() + wait_ms);
  if (rc == MR_OK) extras.peak_age_seconds = s->GetPeakTime();
  return rc == MR_TIMEOUT ? MR_OK : rc;
}

}  // namespace

int CollectAnswers(MMonitor* manager, SnapshotExtras& extras, int wait_ms) {
  MServer* s = manager->GetServer();
  manager->RequestServerStructure();
  s->StartCurrentCounts();
  s->RequestServerID();
  s->RequestClientList(0);
  s->SetForkInfoPrinting(0);  // the caller's output must stay its own
  s->RequestForkInfo();
  int rc = ProcessUntil(s, AllAnswered, s->GetEnv()->NowMs() + wait_ms);
  extras.counts_received = IsProtocol2(s) && s->HaveReceivedCounts();
  if (rc == MR_TIMEOUT && s->HaveReceivedCounts()) rc = MR_OK;  // some other answer is late
  if (rc == MR_OK && IsProtocol2(s)) rc = CollectPeakAge(s, extras, wait_ms);
  return rc;
}
