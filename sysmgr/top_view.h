// ossm --top: the full-screen live view of a connected cluster. It switches on the
// continuous client updates, takes every message as it arrives and redraws at most ten
// times a second, only when something changed (or once a second, for the clocks), as
// FramePacer decides. A lost connection is tried again (TopReconnect's delays) with the
// user's choices kept, unless the caller asks for the view to end then.
#ifndef SYSMGR_TOP_VIEW_H
#define SYSMGR_TOP_VIEW_H

#include <string>

class MMonitor;

// How long the notice of a lost connection stays unless a key is pressed (no reconnection).
const int kTopLostWaitMs = 5000;

// Where the view is connected, and how it behaves.
struct TopTarget {
  std::string host;
  int port = 0;
  std::string password;   // for a reconnection
  bool reconnect = true;  // false: a lost connection ends the view
  bool colour = true;     // false: attributes only, whatever the terminal can
};

// Runs the view over `manager` (connected; the view takes it and destroys it, and every
// manager of a later reconnection, before returning) until the user quits with q or Ctrl-C,
// or a stop signal arrives (both return 0). A lost connection is shown with the time to
// the next attempt and tried again, the view going on with the last data meanwhile; with
// target.reconnect false it is shown instead, and after a key or kTopLostWaitMs the
// processing result is returned (MR_CONNECTION_CLOSED for a closed connection). The header
// shows host:port. The terminal is given back before returning in every case. Returns -1
// when standard input or output is no terminal the view can drive (the terminal is then
// as it was).
int RunTopView(MMonitor* manager, const TopTarget& target);

#endif
