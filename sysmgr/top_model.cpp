// The live view's rows, choices and event counting.
#include "top_model.h"

#include <algorithm>
#include <tuple>

#include "mclient.h"
#include "mfilegroup.h"
#include "mgroup.h"

const char* const kColumnTitles[kColumnCount] = {"ID", "TYPE", "ADDRESS", "FILE", "CONNECTED"};

namespace {

bool Matches(const std::string& text, const std::string& filter) {
  return text.find(filter) != std::string::npos;
}

// Strict ordering of two rows by `column`, the id breaking ties.
bool Before(const TopClientRow& a, const TopClientRow& b, TopColumn column) {
  switch (column) {
    case kColType:
      if (a.type != b.type) return a.type < b.type;
      break;
    case kColAddress:
      if (a.address != b.address) return a.address < b.address;
      break;
    case kColFile:
      if (a.file != b.file) return a.file < b.file;
      break;
    case kColConnected:
      if (a.connected != b.connected) return a.connected < b.connected;
      break;
    default:
      break;
  }
  return a.id < b.id;
}

TopClientRow RowOf(MClient* c, time_t now) {
  TopClientRow row;
  row.id = c->GetUniqueID();
  row.type = EntityName(c->GetType());
  if (c->GetDomainName()) row.address = c->GetDomainName();
  MPlayer* p = PlayingPlayer(c);
  if (p) row.file = p->GetCurrentFile();
  row.connected = c->GetStartTime() > 0 ? (long)(now - c->GetStartTime()) : 0;
  if (row.connected < 0) row.connected = 0;
  return row;
}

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
  if (choices.editing_filter) return EditFilter(choices, key);
  if (page < 1) page = 1;
  switch (key) {
    case 'q':
    case kKeyCtrlC:
      return 1;
    case 's':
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
  if (choices.scroll < 0) choices.scroll = 0;
  return 0;
}

std::vector<TopClientRow> ClientRows(MClientGroup* clients, time_t now, const TopChoices& choices) {
  std::vector<TopClientRow> rows;
  rows.reserve((size_t)clients->Number());
  void* pos;
  for (clients->First(pos); pos; clients->Next(pos)) {
    TopClientRow row = RowOf(clients->GetClientAt(pos), now);
    if (choices.filter.empty() || Matches(row.address, choices.filter) ||
        Matches(row.file, choices.filter))
      rows.push_back(std::move(row));
  }
  TopColumn column = choices.sort;
  std::sort(rows.begin(), rows.end(), [column](const TopClientRow& a, const TopClientRow& b) {
    return Before(a, b, column);
  });
  if (choices.reverse) std::reverse(rows.begin(), rows.end());
  return rows;
}

std::vector<TopFileRow> FileRows(MFileGroup* files, const TopChoices& choices) {
  std::vector<TopFileRow> rows;
  void* pos;
  for (files->First(pos); pos; files->Next(pos)) {
    MFileStat* f = files->GetFileAt(pos);
    if (!f->FileName() || !Matches(f->FileName(), choices.filter)) continue;
    rows.push_back({f->FileName(), f->CurrentAccesses()});
  }
  std::sort(rows.begin(), rows.end(), [](const TopFileRow& a, const TopFileRow& b) {
    return std::make_tuple(-a.players, a.name) < std::make_tuple(-b.players, b.name);
  });
  if (choices.reverse) std::reverse(rows.begin(), rows.end());
  return rows;
}

int ClampScroll(int scroll, int rows, int page) {
  int last = rows - page;
  if (scroll > last) scroll = last;
  return scroll < 0 ? 0 : scroll;
}

int TopModel::Event(MClient* c, int leaving) {
  generation_++;
  unsigned long id = c->GetUniqueID();
  if (leaving) {
    live_.erase(id);
    if (counting_) rates_.Disconnect(c->GetType());
  } else if (live_.insert(id).second) {
    if (counting_) rates_.Connect(c->GetType());
  } else if (counting_) {
    rates_.Retype(c->GetType());
  }
  return 0;
}
