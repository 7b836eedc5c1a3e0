// Stop signals taken synchronously.
#include "stop_signal.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>

namespace {

void StopSet(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
}

}  // namespace

int SIG_BlockStopSignals() {
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) return -1;
  sigset_t set;
  StopSet(&set);
  int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return 0;
}

int SIG_WaitStopSignal() {
  sigset_t set;
  StopSet(&set);
  int sig = 0;
  int rc;
  while ((rc = sigwait(&set, &sig)) == EINTR) {
  }
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return sig;
}
