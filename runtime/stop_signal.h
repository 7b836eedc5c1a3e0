// The signals that ask a long-running program to stop (SIGINT, SIGTERM) or to read its
// configuration again (SIGHUP), in two forms:
//  - caught: a handler notes that one came, without SA_RESTART so that a wait in progress
//    ends at once; the program asks SIG_StopRequested() between steps (one thread);
//  - taken synchronously: the signals are blocked everywhere and taken by one waiting
//    thread, so that no handler runs in the middle of another thread's work.
#ifndef RUNTIME_STOP_SIGNAL_H
#define RUNTIME_STOP_SIGNAL_H

// Installs the catcher for SIGINT, SIGTERM and SIGHUP and clears the noted stop; the
// handlers it replaces are kept for SIG_RestoreStopSignals. Returns 0, or -1 with errno set
// when a handler could not be installed (those installed are put back then). A second call
// without a restore in between only clears the noted stop.
int SIG_CatchStopSignals();

// Whether a stop came since SIG_CatchStopSignals or SIG_BlockStopSignals: a caught SIGINT,
// SIGTERM or SIGHUP, or a SIGINT or SIGTERM taken by SIG_WaitStopSignal. Any thread may ask.
bool SIG_StopRequested();

// Notes a stop as a stop signal would (for a program that ends on another request too).
void SIG_NoteStop();

// Whether the catcher is installed.
bool SIG_CatchingStopSignals();

// Whether the stop signals are caught or blocked (SIG_BlockStopSignals): the waits of the
// Env then look at SIG_StopRequested.
bool SIG_HandlingStopSignals();

// Puts back the handlers SIG_CatchStopSignals replaced; nothing when it is not installed.
void SIG_RestoreStopSignals();

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread it starts
// afterwards, and ignores SIGPIPE (a write to a closed connection then fails with EPIPE
// instead of ending the process). Call it before starting threads. Returns 0, or -1 with
// errno set.
int SIG_BlockStopSignals();

// Waits until SIGINT, SIGTERM or SIGHUP arrives (they must be blocked), at most timeout_ms
// milliseconds when that is 0 or more. Returns the signal number, 0 when none came in time,
// or -1 with errno set when the wait failed. SIGINT and SIGTERM also note the stop
// (SIG_StopRequested), so that the waits of the other threads end.
int SIG_WaitStopSignal(int timeout_ms = -1);

// Whether signal_number (from SIG_WaitStopSignal) asks for a reload (SIGHUP) rather than a stop.
bool SIG_IsReload(int signal_number);

#endif
