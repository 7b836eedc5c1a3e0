// Stop signals, caught or taken synchronously.
#include "stop_signal.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace {

const int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
const int kCaughtCount = sizeof kCaught / sizeof kCaught[0];

volatile sig_atomic_t g_stop = 0;
bool g_installed = false;
struct sigaction g_saved[kCaughtCount];

void NoteStop(int) { g_stop = 1; }

void StopSet(sigset_t* set) {
  sigemptyset(set);
  for (int sig : kCaught) sigaddset(set, sig);
}

}  // namespace

int SIG_CatchStopSignals() {
  g_stop = 0;
  if (g_installed) return 0;
  struct sigaction sa = {};
  sa.sa_handler = NoteStop;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kCaughtCount; i++) {
    if (sigaction(kCaught[i], &sa, &g_saved[i]) != 0) {
      int err = errno;
      while (i-- > 0) sigaction(kCaught[i], &g_saved[i], nullptr);
      errno = err;
      return -1;
    }
  }
  g_installed = true;
  return 0;
}

bool SIG_StopRequested() { return g_stop != 0; }

bool SIG_CatchingStopSignals() { return g_installed; }

void SIG_RestoreStopSignals() {
  if (!g_installed) return;
  for (int i = 0; i < kCaughtCount; i++) sigaction(kCaught[i], &g_saved[i], nullptr);
  g_installed = false;
}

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

int SIG_WaitStopSignal(int timeout_ms) {
  sigset_t set;
  StopSet(&set);
  if (timeout_ms >= 0) {
    struct timespec left = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000L};
    int sig = sigtimedwait(&set, nullptr, &left);
    if (sig >= 0) return sig;
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
  }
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

bool SIG_IsReload(int signal_number) { return signal_number == SIGHUP; }
