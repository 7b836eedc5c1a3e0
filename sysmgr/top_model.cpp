// The live view's rows, choices and event counting.
#include "top_model.h"

#include <string.h>

#include <algorithm>

#include "env.h"
#include "mclient.h"
#include "mfilegroup.h"
#include "mgroup.h"

const char* const kColumnTitles[kColumnCount] = {"ID", "TYPE", "ADDRESS", "FILE", "CONNECTED"};
const char* const kFileColumnTitles[kFileColumnCount] = {"FILE", "PLAYERS"};

const TopKeyHelp kTopKeyHelp[] = {
    {"s", "sort by the next column"},
    {"r", "reverse the order"},
    {"/", "filter on address or file (Enter keeps it, Escape clears it)"},
    {"Escape", "clear the filter"},
    {"f", "switch between the clients and the files table"},
    {"Up Down", "scroll one row"},
    {"PgUp PgDn", "scroll one page"},
    {"Home End", "first or last page"},
    {"Z", "pause the screen (the data goes on underneath); Z again resumes"},
    {"? h", "this help; any key returns"},
    {"q Ctrl-C", "quit"},
};
const int kTopKeyHelpCount = (int)(sizeof kTopKeyHelp / sizeof kTopKeyHelp[0]);

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain substring test; an empty filter matches every text, because find of an empty string
// returns 0.
bool Matches(const std::string& text, const std::string& filter) {
  return text.find(filter) != std::string::npos;
}

// Turns a null text into an empty one, so that strstr and CompareNatural never get a null; a
// client without an address shows and sorts as "".
const char* Text(const char* s) { return s ? s : ""; }

// Only a client for which PlayingPlayer yields a player has a file; every other client gives the
// empty text.
const char* FileOf(MClient* c) {
  MPlayer* p = PlayingPlayer(c);
  return p ? p->GetCurrentFile() : "";
}

// An unset start time (0 or less) gives 0, and so does a start after now. For example, a start of
// 999700 with now at 1000000 gives 300.
long Connected(MClient* c, time_t now) {
  long seconds = c->GetStartTime() > 0 ? (long)(now - c->GetStartTime()) : 0;
  return seconds < 0 ? 0 : seconds;
}

// Strict ordering of two clients by `column`, the id breaking ties.
bool Before(MClient* a, MClient* b, TopColumn column, time_t now) {
  // For kColId the order stays 0, so the id alone decides.
  int order = 0;
  switch (column) {
    case kColType:
      // Types sort by their display names byte by byte, not by their enum values.
      order = strcmp(EntityName(a->GetType()), EntityName(b->GetType()));
      break;
    case kColAddress:
      order = CompareNatural(Text(a->GetDomainName()), Text(b->GetDomainName()));
      break;
    case kColFile:
      order = CompareNatural(FileOf(a), FileOf(b));
      break;
    case kColConnected: {
      long x = Connected(a, now), y = Connected(b, now);
      order = x < y ? -1 : x > y ? 1 : 0;
      break;
    }
    default:
      break;
  }
  // partial_sort is not stable, so the id tie-break keeps clients with equal keys in the same
  // order from frame to frame.
  if (order != 0) return order < 0;
  return a->GetUniqueID() < b->GetUniqueID();
}

bool Shown(MClient* c, const std::string& filter) {
  return filter.empty() || strstr(Text(c->GetDomainName()), filter.c_str()) ||
         strstr(FileOf(c), filter.c_str());
}

TopClientRow RowOf(MClient* c, time_t now, const TopModel* model) {
  TopClientRow row;
  row.id = c->GetUniqueID();
  row.type = EntityName(c->GetType());
  row.address = Text(c->GetDomainName());
  row.file = FileOf(c);
  row.connected = Connected(c, now);
  row.seen_only = model && model->KnownBeforeView(row.id);
  return row;
}

// Every key but Ctrl-C resets the scroll, since the filter may change the number of rows. Ctrl-C
// returns before that reset. Only printable ASCII (0x20 to 0x7e) goes into the filter; arrows and
// other keys are ignored, though they still reset the scroll.
int EditFilter(TopChoices& choices, int key) {
  if (key == kKeyEnter) {
    choices.editing_filter = false;
  } else if (key == kKeyEscape) {
    choices.filter.clear();
    choices.editing_filter = false;
  } else if (key == kKeyBackspace) {
    if (!choices.filter.empty()) choices.filter.pop_back();
  } else if (key == kKeyCtrlC) {
    return 1;
  } else if (key >= 0x20 && key < 0x7f) {
    choices.filter += (char)key;
  }
  choices.scroll = 0;
  return 0;
}

}  // namespace

int ApplyKey(TopChoices& choices, int key, int page) {
  // Editing is checked first, so that q, s and the other command letters become filter text.
  if (choices.editing_filter) return EditFilter(choices, key);
  if (choices.help) {
    if (key == kKeyResize) return 0;
    choices.help = false;
    // The key that closes help is used up and does nothing else.
    return key == kKeyCtrlC ? 1 : 0;
  }
  // A page of at least 1 makes PgUp and PgDn always move.
  if (page < 1) page = 1;
  switch (key) {
    case 'q':
    case kKeyCtrlC:
      return 1;
    case '?':
    case 'h':
      choices.help = true;
      break;
    case 'Z':
      choices.paused = !choices.paused;
      break;
    case kKeyEscape:
      choices.filter.clear();
      choices.scroll = 0;
      break;
    case 's':
      // The modulo wraps the last column back to the first: kColConnected (4) + 1 = 5, and 5 % 5
      // gives kColId.
      if (choices.files_view)
        choices.file_sort = (TopFileColumn)((choices.file_sort + 1) % kFileColumnCount);
      else
        choices.sort = (TopColumn)((choices.sort + 1) % kColumnCount);
      break;
    case 'r':
      choices.reverse = !choices.reverse;
      break;
    case 'f':
      choices.files_view = !choices.files_view;
      choices.scroll = 0;
      break;
    case '/':
      choices.editing_filter = true;
      break;
    case kKeyUp:
      choices.scroll--;
      break;
    case kKeyDown:
      choices.scroll++;
      break;
    case kKeyPageUp:
      choices.scroll -= page;
      break;
    case kKeyPageDown:
      choices.scroll += page;
      break;
    case kKeyHome:
      choices.scroll = 0;
      break;
    case kKeyEnd:
      choices.scroll = 1 << 30;  // clamped to the last page when drawn
      break;
    default:
      break;
  }
  // Only the lower bound is kept here; the upper bound depends on the row count and is applied by
  // ClampScroll.
  if (choices.scroll < 0) choices.scroll = 0;
  return 0;
}

int CompareNatural(const char* a, const char* b) {
  const char* x = a;
  const char* y = b;
  while (*x && *y) {
    if (IsDigit(*x) && IsDigit(*y)) {
      while (*x == '0') x++;
      while (*y == '0') y++;
      // Magnitudes are compared by digit count rather than by converting, so
      // "99999999999999999999" cannot overflow.
      size_t nx = 0, ny = 0;
      while (IsDigit(x[nx])) nx++;
      while (IsDigit(y[ny])) ny++;
      if (nx != ny) return nx < ny ? -1 : 1;  // more significant digits: the larger number
      // With equal digit counts, byte order is numeric order.
      int order = strncmp(x, y, nx);
      if (order != 0) return order;
      x += nx;
      y += ny;
      continue;
    }
    // Bytes are compared as unsigned, so bytes above 0x7f sort after ASCII.
    if (*x != *y) return (unsigned char)*x < (unsigned char)*y ? -1 : 1;
    x++;
    y++;
  }
  if (*x || *y) return *x ? 1 : -1;  // a text that goes on comes after its beginning
  return strcmp(a, b);               // equal numbers written differently ("07", "7")
}

std::vector<TopClientRow> ClientRows(MClientGroup* clients, time_t now, const TopChoices& choices,
                                     const TopModel* model, int first, int count, int* total) {
  // Filtering comes before the window is cut, so that total counts every match.
  std::vector<MClient*> shown;
  shown.reserve((size_t)clients->Number());
  void* pos;
  for (clients->First(pos); pos; clients->Next(pos)) {
    MClient* c = clients->GetClientAt(pos);
    if (Shown(c, choices.filter)) shown.push_back(c);
  }
  if (total) *total = (int)shown.size();
  if (first < 0) first = 0;
  // A first row past the end clamps begin to the size, which gives an empty window. A negative
  // count also gives an empty window.
  size_t begin = (size_t)first < shown.size() ? (size_t)first : shown.size();
  size_t end = count < 0 ? begin : begin + (size_t)count;
  if (end > shown.size()) end = shown.size();
  TopColumn column = choices.sort;
  bool reverse = choices.reverse;
  auto order = [column, reverse, now](MClient* a, MClient* b) {
    return reverse ? Before(b, a, column, now) : Before(a, b, column, now);
  };
  // Only the first `end` elements are put in their sorted places; the order of the rest is left
  // unspecified. For example, with 5 matches, first 2 and count 2, end is 4, and the four smallest
  // are sorted so that rows 2 and 3 are right.
  std::partial_sort(shown.begin(), shown.begin() + (long)end, shown.end(), order);
  std::vector<TopClientRow> rows;
  for (size_t i = begin; i < end; i++) rows.push_back(RowOf(shown[i], now, model));
  return rows;
}

std::vector<TopFileRow> FileRows(MFileGroup* files, const TopChoices& choices) {
  std::vector<TopFileRow> rows;
  void* pos;
  for (files->First(pos); pos; files->Next(pos)) {
    MFileStat* f = files->GetFileAt(pos);
    // Files without a name are skipped.
    if (!f->FileName() || !Matches(f->FileName(), choices.filter)) continue;
    rows.push_back({f->FileName(), f->CurrentAccesses()});
  }
  bool by_name = choices.file_sort == kFileColName;
  // By players, the most played come first and names break ties. By name, the player count is
  // ignored.
  std::sort(rows.begin(), rows.end(), [by_name](const TopFileRow& a, const TopFileRow& b) {
    int names = CompareNatural(a.name.c_str(), b.name.c_str());
    if (by_name || a.players == b.players) return names < 0;
    return a.players > b.players;
  });
  // The whole sorted list is reversed, so the name tie-break is reversed too.
  if (choices.reverse) std::reverse(rows.begin(), rows.end());
  return rows;
}

int ClampScroll(int scroll, int rows, int page) {
  // When everything fits, last is negative and the result becomes 0. For example, 100 rows with a
  // page of 10 give at most 90.
  int last = rows - page;
  if (scroll > last) scroll = last;
  return scroll < 0 ? 0 : scroll;
}

// last_ starts one idle period back, so the first Due(false) holds at once.
FramePacer::FramePacer(Env* env) : env_(env), last_(env->NowMs() - kIdleFrameMs) {}

long long FramePacer::Wait(bool changed) {
  long long since = env_->NowMs() - last_;
  // The idle wait is kIdleFrameMs unless an expensive frame has made gap_ longer.
  long long idle = gap_ > kIdleFrameMs ? gap_ : kIdleFrameMs;
  long long left = (changed ? gap_ : idle) - since;
  return left > 0 ? left : 0;
}

bool FramePacer::Due(bool changed) { return Wait(changed) == 0; }

void FramePacer::Drawn(long long started_ms) {
  long long now = env_->NowMs();
  long long cost = now - started_ms;
  // Waiting nine times the cost keeps drawing to about a tenth of the time. A 50 ms frame gives a
  // gap of 450; a cheap frame falls back to kFrameMs.
  gap_ = 9 * cost > kFrameMs ? 9 * cost : kFrameMs;
  last_ = now;
  frames_++;
}

void TopMessage::Show(const std::string& text, bool alert) {
  text_ = text;
  alert_ = alert;
  // Each Show restarts the full kShowMs.
  until_ms_ = env_->NowMs() + kShowMs;
}

bool TopMessage::Active() const { return LeftMs() > 0; }

long long TopMessage::LeftMs() const {
  // Dismiss empties the text, which ends the message whatever until_ms_ says.
  if (text_.empty()) return 0;
  long long left = until_ms_ - env_->NowMs();
  return left > 0 ? left : 0;
}

void TopReconnect::Failed() {
  failures_++;
  int delay = kFirstDelaySeconds;
  // The delay doubles failures_ - 1 times and stops once it reaches the cap. On the sixth failure
  // it goes 1, 2, 4, 8, 16, 32, which is then capped to 30.
  for (int i = 1; i < failures_ && delay < kLongestDelaySeconds; i++) delay *= 2;
  delay_ = delay < kLongestDelaySeconds ? delay : kLongestDelaySeconds;
  at_ms_ = env_->NowMs() + 1000LL * delay_;
}

long long TopReconnect::LeftMs() const {
  long long left = at_ms_ - env_->NowMs();
  return left > 0 ? left : 0;
}

// Rounding up: 999 ms left gives 1, so 0 shows only when the attempt is due.
int TopReconnect::SecondsLeft() const { return (int)((LeftMs() + 999) / 1000); }

bool TopModel::KnownBeforeView(unsigned long id) const {
  auto it = live_.find(id);
  return it != live_.end() && it->second;
}

int TopModel::Event(MClient* c, int leaving) {
  // Every event moves the generation, counted or not.
  generation_++;
  unsigned long id = c->GetUniqueID();
  if (leaving) {
    // Erasing the id makes a client that comes back count as new.
    live_.erase(id);
    if (counting_) rates_.Disconnect(c->GetType());
  } else if (live_.emplace(id, !counting_).second) {
    if (counting_) rates_.Connect(c->GetType());
  } else if (counting_) {
    rates_.Retype(c->GetType());
  }
  return 0;
}
