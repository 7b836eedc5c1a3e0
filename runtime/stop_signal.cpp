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

void StopAndReloadSet(sigset_t* set) {
  StopSet(set);
  sigaddset(set, SIGHUP);
}

int Block(void (*make)(sigset_t*)) {
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) return -1;
  sigset_t set;
  make(&set);
  int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return 0;
}

int Wait(void (*make)(sigset_t*)) {
  sigset_t set;
  make(&set);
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

}  // namespace

int SIG_BlockStopSignals() { return Block(StopSet); }

int SIG_WaitStopSignal() { return Wait(StopSet); }

int SIG_BlockStopAndReloadSignals() { return Block(StopAndReloadSet); }

int SIG_WaitStopOrReload() {
  int sig = Wait(StopAndReloadSet);
  if (sig < 0) return -1;
  return sig == SIGHUP ? 1 : 0;
}
