// The live view's model: it takes the client events of the connected server (counting
// them for the rates and noting that something changed) and turns the client list and
// the file statistics into the sorted, filtered rows the screen shows. It also holds what
// the user chose with the keys. Nothing here draws or reads the terminal.
#ifndef SYSMGR_TOP_MODEL_H
#define SYSMGR_TOP_MODEL_H

#include <time.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "mserver.h"
#include "top_rates.h"

class Env;
class MFileGroup;

// The columns of the clients table, in the order `s` cycles through them.
enum TopColumn { kColId, kColType, kColAddress, kColFile, kColConnected, kColumnCount };
extern const char* const kColumnTitles[kColumnCount];

struct TopClientRow {
  unsigned long id = 0;
  std::string type;     // display name of the entity type
  std::string address;  // empty when the server gave none
  std::string file;     // the current file of a player; else empty
  long connected = 0;   // seconds since the client connected
};

struct TopFileRow {
  std::string name;
  int players = 0;
};

// Keys the view understands, as the screen translates them; printable keys are their
// character codes.
enum TopKey {
  kKeyUp = 0x10001,
  kKeyDown,
  kKeyPageUp,
  kKeyPageDown,
  kKeyHome,
  kKeyEnd,
  kKeyBackspace,
  kKeyEnter,
  kKeyEscape,
  kKeyResize,
  kKeyCtrlC = 3,
};

// What the user chose.
struct TopChoices {
  TopColumn sort = kColId;
  bool reverse = false;
  bool files_view = false;  // the files table instead of the clients table
  std::string filter;       // substring of address or file; empty shows all
  bool editing_filter = false;
  int scroll = 0;  // first row shown
};

// Applies one key to the choices; page is the number of table rows on the screen.
// Returns 1 when the key asks to quit, else 0. While the filter is edited, printable keys
// go into it, Backspace takes one back, Enter ends the edit and Escape clears it.
int ApplyKey(TopChoices& choices, int key, int page);

// The clients of `clients` whose address or file contains the filter, sorted by the
// chosen column (the id breaks ties), reversed when asked: the rows from `first` on, at
// most `count` of them (only these are sorted into place and copied, so that a frame of a
// huge list stays cheap). `total`, when given, receives the number of matching clients.
// `now` is the wall clock's seconds, for the connected time.
std::vector<TopClientRow> ClientRows(MClientGroup* clients, time_t now, const TopChoices& choices,
                                     int first = 0, int count = 1 << 30, int* total = nullptr);
// The files whose name contains the filter, the most played first (name breaks ties),
// reversed when asked.
std::vector<TopFileRow> FileRows(MFileGroup* files, const TopChoices& choices);
// Keeps scroll within [0, rows - page] (0 when everything fits).
int ClampScroll(int scroll, int rows, int page);

// Paces the frames: one at most every kFrameMs while something changes, one every
// kIdleFrameMs anyway (for the clocks on the screen), and never so often that building
// frames takes more than a tenth of the time: after a frame that took c ms the next one
// waits at least 9 c ms, changes or not.
class FramePacer {
 public:
  static const int kFrameMs = 100;
  static const int kIdleFrameMs = 1000;

  // The clock is not owned; it must outlive the pacer.
  explicit FramePacer(Env* env);
  // Whether a frame is due now, given whether anything changed since the last one.
  bool Due(bool changed);
  // Milliseconds until Due(changed) may hold; 0 when it holds now.
  long long Wait(bool changed);
  // Records a frame that started at started_ms on the clock and has just ended.
  void Drawn(long long started_ms);
  long Frames() const { return frames_; }

 private:
  Env* env_;
  long long last_ = 0;
  long long gap_ = kFrameMs;
  long frames_ = 0;
};

// Receives the client events of a server (register it with SetUpcallObject) and counts
// them. Each event moves Generation() on, so the screen knows there is something new. A
// known client announced again has changed its kind: it counts as a connect of its new
// kind, not as one more client.
class TopModel : public MUpcall {
 public:
  // The clock is not owned; it must outlive the model.
  explicit TopModel(Env* env) : rates_(env) {}

  int NewUnknownAdded(MClient* c) override { return Event(c, 0); }
  int NewMonitorAdded(MClient* c) override { return Event(c, 0); }
  int NewPlayerAdded(MPlayer* p) override { return Event(p, 0); }
  int ClientDisconnected(MClient* c) override { return Event(c, 1); }

  // Whether events count for the rates (on from the start). The clients of the first
  // client list are announced like newcomers; the view leaves counting off until that
  // list is complete, so that they are known without counting as connects.
  void SetCounting(bool on) { counting_ = on; }
  TopRates& Rates() { return rates_; }
  unsigned long long Generation() const { return generation_; }

 private:
  TopRates rates_;
  unsigned long long generation_ = 0;
  bool counting_ = true;
  std::unordered_set<unsigned long> live_;  // ids of the clients announced and not gone

  int Event(MClient* c, int leaving);
};

#endif
