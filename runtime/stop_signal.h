// Waiting for the signals that ask a long-running program to stop, in a program with
// several threads: the signals are blocked everywhere and taken by one waiting thread,
// so that no handler runs in the middle of another thread's work.
#ifndef RUNTIME_STOP_SIGNAL_H
#define RUNTIME_STOP_SIGNAL_H

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts
// afterwards, and ignores SIGPIPE (a write to a closed connection then fails with EPIPE
// instead of ending the process). Call it before starting threads. Returns 0, or -1 with
// errno set.
int SIG_BlockStopSignals();

// Waits until SIGINT or SIGTERM arrives (they must be blocked). Returns the signal
// number, or -1 with errno set when the wait failed.
int SIG_WaitStopSignal();

// The same for a program that also reads its configuration again on SIGHUP: blocks SIGINT,
// SIGTERM and SIGHUP (and ignores SIGPIPE). Returns 0, or -1 with errno set.
int SIG_BlockStopAndReloadSignals();

// Waits until SIGINT, SIGTERM or SIGHUP arrives (they must be blocked). Returns 1 for SIGHUP
// (reload), 0 for a stop signal, or -1 with errno set when the wait failed.
int SIG_WaitStopOrReload();

#endif
