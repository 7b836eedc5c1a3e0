// The live view's model: it takes the client events of the connected server (counting
// them for the rates and noting that something changed) and turns the client list and
// the file statistics into the sorted, filtered rows the screen shows. It also holds what
// the user chose with the keys. Nothing here draws or reads the terminal.
#ifndef SYSMGR_TOP_MODEL_H
#define SYSMGR_TOP_MODEL_H

#include <time.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "mserver.h"
#include "top_rates.h"

class Env;
class MFileGroup;
class TopModel;

// The columns of the clients table, in the order `s` cycles through them.
enum TopColumn { kColId, kColType, kColAddress, kColFile, kColConnected, kColumnCount };
extern const char* const kColumnTitles[kColumnCount];

struct TopClientRow {
  unsigned long id = 0;
  std::string type;        // display name of the entity type
  std::string address;     // empty when the server gave none
  std::string file;        // the current file of a player; else empty
  long connected = 0;      // seconds since the client connected, or since the view saw it
  bool seen_only = false;  // connected before the view started: `connected` is a lower bound
};

// The columns of the files table, in the order `s` cycles through them.
enum TopFileColumn { kFileColName, kFileColPlayers, kFileColumnCount };
extern const char* const kFileColumnTitles[kFileColumnCount];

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
  TopFileColumn file_sort = kFileColPlayers;  // the files table's own sort column
  bool reverse = false;                       // both tables
  bool files_view = false;                    // the files table instead of the clients table
  std::string filter;                         // substring of address or file; empty shows all
  bool editing_filter = false;
  bool help = false;    // the help screen instead of the tables
  bool paused = false;  // the screen is frozen; the model goes on underneath
  int scroll = 0;       // first row shown
};

// One line of the help screen: the key as shown and what it does.
struct TopKeyHelp {
  const char* keys;
  const char* what;
};
// Every key ApplyKey understands, in the order the help screen lists them.
extern const TopKeyHelp kTopKeyHelp[];
extern const int kTopKeyHelpCount;

// Applies one key to the choices; page is the number of table rows on the screen.
// Returns 1 when the key asks to quit, else 0. While the filter is edited, printable keys
// go into it, Backspace takes one back, Enter ends the edit and Escape clears it. While
// the help screen shows, any key closes it (only Ctrl-C quits). Otherwise Escape clears
// an active filter, s cycles the sort column of the table shown, Z pauses and resumes.
int ApplyKey(TopChoices& choices, int key, int page);

// Orders two texts with runs of digits compared as numbers ("10.0.0.5" before
// "10.0.0.42", "a9" before "a10"), the rest byte by byte. Negative, 0 or positive; 0 only
// for equal texts (numbers with leading zeros tie-break by their bytes).
int CompareNatural(const char* a, const char* b);

// The clients of `clients` whose address or file contains the filter, sorted by the
// chosen column (the id breaks ties; addresses and files in CompareNatural's order),
// reversed when asked: the rows from `first` on, at most `count` of them (only these are
// sorted into place and copied, so that a frame of a huge list stays cheap). `total`, when
// given, receives the number of matching clients. `now` is the wall clock's seconds, for
// the connected time. `model`, when given, marks the clients it knew before the view
// started (seen_only). Texts are as the server sent them; the screen makes them safe.
std::vector<TopClientRow> ClientRows(MClientGroup* clients, time_t now, const TopChoices& choices,
                                     const TopModel* model = nullptr, int first = 0,
                                     int count = 1 << 30, int* total = nullptr);
// The files whose name contains the filter, by the chosen file column: the most played
// first (name breaks ties), or by name in CompareNatural's order; reversed when asked.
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

// A message of the status line (a server error, a notice): shown for kShowMs, or until
// the user presses a key, whichever comes first; then the key hints come back.
class TopMessage {
 public:
  static constexpr int kShowMs = 5000;

  // The clock is not owned; it must outlive the message.
  explicit TopMessage(Env* env) : env_(env) {}
  // Shows text from now on (replacing any message shown); alert for an error's colours.
  void Show(const std::string& text, bool alert);
  // A key was pressed: the message goes.
  void Dismiss() { text_.clear(); }
  // Whether a message shows now.
  bool Active() const;
  // Milliseconds until the message goes by itself; 0 when none shows.
  long long LeftMs() const;
  const std::string& Text() const { return text_; }
  bool Alert() const { return alert_; }

 private:
  Env* env_;
  std::string text_;
  bool alert_ = false;
  long long until_ms_ = 0;
};

// When to try again after the connection was lost: 1 s after the loss, then twice as
// long after each failed attempt, at most 30 s; a successful attempt starts over.
class TopReconnect {
 public:
  static constexpr int kFirstDelaySeconds = 1;
  static constexpr int kLongestDelaySeconds = 30;

  // The clock is not owned; it must outlive this.
  explicit TopReconnect(Env* env) : env_(env) {}
  // The connection was lost or an attempt failed: schedules the next attempt.
  void Failed();
  // An attempt succeeded: the next loss waits kFirstDelaySeconds again.
  void Connected() { failures_ = 0; }
  // Milliseconds until the scheduled attempt; 0 when it is due.
  long long LeftMs() const;
  // LeftMs in whole seconds, rounded up ("reconnecting in 3 s").
  int SecondsLeft() const;
  // The delay in seconds the last Failed chose.
  int Delay() const { return delay_; }

 private:
  Env* env_;
  int failures_ = 0;
  int delay_ = 0;
  long long at_ms_ = 0;
};

// Receives the client events of a server (register it with SetUpcallObject) and counts
// them. Each event moves Generation() on, so the screen knows there is something new. A
// known client announced again has changed its kind: it counts as a connect of its new
// kind, not as one more client. Clients announced while counting is off (the first client
// list) are remembered as known before the view started: their connect time is only when
// the view first saw them.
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
  // Forgets every client (a new connection announces them all again); the rates stay.
  void Forget() {
    live_.clear();
    generation_++;
  }
  // Whether the client with this id was announced while counting was off and has not left.
  bool KnownBeforeView(unsigned long id) const;
  TopRates& Rates() { return rates_; }
  unsigned long long Generation() const { return generation_; }

 private:
  TopRates rates_;
  unsigned long long generation_ = 0;
  bool counting_ = true;
  // The clients announced and not gone, by id: true for those known before the view started.
  std::unordered_map<unsigned long, bool> live_;

  int Event(MClient* c, int leaving);
};

#endif
