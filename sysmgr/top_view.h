// ossm --top: the full-screen live view of a connected cluster. It switches on the
// continuous client updates, takes every message as it arrives and redraws at most ten
// times a second, only when something changed (or once a second, for the clocks), as
// FramePacer decides.
#ifndef SYSMGR_TOP_VIEW_H
#define SYSMGR_TOP_VIEW_H

#include <string>

class MMonitor;

// How long the notice of a lost connection stays unless a key is pressed.
const int kTopLostWaitMs = 5000;

// Runs the view over `manager` (connected; not owned) until the user quits with q or
// Ctrl-C, a stop signal arrives (both return 0), or the connection is lost: the loss is
// shown, and after a key or kTopLostWaitMs the processing result is returned
// (MR_CONNECTION_CLOSED for a closed connection). `address` is the host:port shown in the header.
// The terminal is given back before returning in every case. Returns -1, having changed nothing,
// when standard output is not a terminal.
int RunTopView(MMonitor* manager, const std::string& address);

#endif
