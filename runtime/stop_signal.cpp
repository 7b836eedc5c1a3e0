// Stop signals, caught or taken synchronously.
#include "stop_signal.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>

namespace {

const int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
const int kCaughtCount = sizeof kCaught / sizeof kCaught[0];

// Read by every thread's waits; set by the handler or by the thread that takes the signals.
std::atomic<int> g_stop(0);
// Setting an atomic from a signal handler is only sound when it needs no lock.
static_assert(std::atomic<int>::is_always_lock_free, "the handler sets it");
bool g_installed = false;
std::atomic<bool> g_blocked(false);
// The handlers replaced, one per entry of kCaught, kept for SIG_RestoreStopSignals.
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
  // sa_flags stays 0, so no SA_RESTART: a blocking call in progress returns EINTR when a stop
  // signal arrives.
  struct sigaction sa = {};
  sa.sa_handler = NoteStop;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kCaughtCount; i++) {
    if (sigaction(kCaught[i], &sa, &g_saved[i]) != 0) {
      // errno is kept because the sigaction calls that put the earlier handlers back may change
      // it.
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

void SIG_NoteStop() { g_stop = 1; }

bool SIG_CatchingStopSignals() { return g_installed; }

// After SIG_BlockStopSignals no handler is installed, so the blocked flag alone makes this true.
bool SIG_HandlingStopSignals() { return g_installed || g_blocked; }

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
  g_stop = 0;
  g_blocked = true;
  return 0;
}

int SIG_WaitStopSignal(int timeout_ms) {
  sigset_t set;
  StopSet(&set);
  int sig = 0;
  if (timeout_ms >= 0) {
    // Milliseconds split into seconds and nanoseconds: 2500 gives 2 seconds and 500000000
    // nanoseconds.
    struct timespec left = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000L};
    sig = sigtimedwait(&set, nullptr, &left);
    // EAGAIN means the time ran out; EINTR is also answered with 0, as if no signal came.
    if (sig < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  } else {
    int rc;
    // sigwait returns its error number instead of setting errno.
    while ((rc = sigwait(&set, &sig)) == EINTR) {
    }
    if (rc != 0) {
      errno = rc;
      return -1;
    }
  }
  // SIGHUP asks for a reload, so it is returned without noting a stop.
  if (sig != SIGHUP) g_stop = 1;  // the other threads' waits end now
  return sig;
}

bool SIG_IsReload(int signal_number) { return signal_number == SIGHUP; }
