// The live view's loop: messages, keys and frames.
#include "top_view.h"

#include <stdio.h>

#include "env.h"
#include "mmonitor.h"
#include "mservertree.h"
#include "terminal.h"
#include "top_layout.h"
#include "top_model.h"
#include "top_screen.h"

namespace {

const int kStdin = 0;
const int kMaxWaitMs = 1000;

// How far the view has come with the reset time of the peak.
enum PeakPhase {
  kPeakNotAsked,  // no request sent yet
  kPeakAsked,     // requested; the answer is taken once the server is idle again
  kPeakKnown,     // peak_age holds the answer
};

// What the view knows beyond the model: the user's choices, the message of the status
// line, and the reset time of the peak as far as it was asked for.
struct ViewState {
  TopChoices choices;
  std::string message;  // a server error or the lost connection; empty for the key help
  bool alert = false;
  PeakPhase peak_phase = kPeakNotAsked;
  long peak_age = -1;        // seconds when the answer came
  long long peak_at_ms = 0;  // monotonic time of the answer
};

// Asks a protocol-2 server for the reset time of its peak once every earlier request is
// answered, and takes the answer when it is in (the server is idle again).
void FollowPeakAge(MServer* s, ViewState& v, Env* env) {
  if (s->GetClassType() != MCT_KTMP2 || v.peak_phase == kPeakKnown || s->GetState() != MS_READY)
    return;
  if (v.peak_phase == kPeakNotAsked) {
    if (s->RequestPeakTime() == MR_OK) v.peak_phase = kPeakAsked;
    return;
  }
  v.peak_age = s->GetPeakTime();
  v.peak_at_ms = env->NowMs();
  v.peak_phase = kPeakKnown;
}

TopHeader CollectHeader(MServer* s, TopModel& model, const ViewState& v, const std::string& address,
                        Env* env) {
  TopHeader h;
  if (s->GetServerID()) h.server_id = s->GetServerID();
  h.address = address;
  h.protocol = MProtocolName(s->GetClassType());
  h.version = s->GetVersionText();
  if (s->GetStartTime() != 0) h.uptime = s->GetUpTime();
  if (s->GetClassType() != MCT_KTMP2 || s->HaveReceivedCounts()) h.peak = (long)s->GetPeakNumber();
  if (v.peak_phase == kPeakKnown)
    h.peak_age = v.peak_age + (long)((env->NowMs() - v.peak_at_ms) / 1000);
  h.counts[kKindPlayers] = s->GetNumOfPlayers();
  h.counts[kKindMonitors] = s->GetNumOfMonitors();
  h.counts[kKindSplitters] = s->GetNumOfSplitters();
  h.counts[kKindUnknowns] = s->GetNumOfUnknowns();
  h.counts[kKindClients] = s->GetNumOfClients();
  for (int k = 0; k < kKindCount; k++) {
    h.connects[k] = model.Rates().ConnectsPerSecond((TopKind)k);
    h.disconnects[k] = model.Rates().DisconnectsPerSecond((TopKind)k);
  }
  return h;
}

std::string ServerLine(MServer* s) {
  std::string line(2 * (size_t)(s->GetTreeLevel() > 0 ? s->GetTreeLevel() : 0), ' ');
  line += s->GetDomainName() ? s->GetDomainName() : "(unnamed)";
  line += "  players " + std::to_string(s->GetNumOfPlayers()) + "  monitors " +
          std::to_string(s->GetNumOfMonitors()) + "  splitters " +
          std::to_string(s->GetNumOfSplitters()) + "  unknowns " +
          std::to_string(s->GetNumOfUnknowns());
  return line;
}

int CountServers(MServerTree* tree) {
  int n = 0;
  void* pos;
  if (tree && tree->First(pos) == 0)
    for (; pos; tree->Next(pos)) n++;
  return n;
}

void DrawCluster(TopScreen& screen, MMonitor* manager, const TopLayout& l) {
  if (l.cluster_lines == 0) return;
  screen.Put(l.cluster_top, 0, "Cluster", kStyleHeader);
  MServerTree* tree = manager->GetServerTree();
  int y = l.cluster_top + 1, end = l.cluster_top + l.cluster_lines;
  void* pos;
  if (CountServers(tree) == 0) {
    screen.Put(y, 0, ServerLine(manager->GetServer()));
    return;
  }
  for (tree->First(pos); pos && y < end; tree->Next(pos))
    screen.Put(y++, 0, ServerLine(tree->GetServerAt(pos)));
}

std::string CellText(const TopClientRow& r, TopColumn c) {
  switch (c) {
    case kColId:
      return std::to_string(r.id);
    case kColType:
      return r.type;
    case kColAddress:
      return r.address;
    case kColFile:
      return r.file;
    default:
      return FormatDuration(r.connected);
  }
}

// Draws rows [scroll, scroll + page) of a table; returns the number of rows.
int DrawClients(TopScreen& screen, MServer* s, ViewState& v, const TopLayout& l, int cols,
                time_t now) {
  int total = 0;
  ClientRows(s->GetClients(), now, v.choices, 0, 0, &total);
  v.choices.scroll = ClampScroll(v.choices.scroll, total, l.page);
  std::vector<TopClientRow> rows =
      ClientRows(s->GetClients(), now, v.choices, v.choices.scroll, l.page);
  std::vector<TopColumnSpan> spans = ClientColumns(cols);
  screen.Bar(l.table_top, kStyleTitle);
  for (const TopColumnSpan& span : spans) {
    std::string title = kColumnTitles[span.column];
    if (span.column == v.choices.sort) title += v.choices.reverse ? " ^" : " v";
    screen.Put(l.table_top, span.x, Fit(title, span.width), kStyleTitle);
  }
  for (size_t i = 0; i < rows.size(); i++) {
    for (const TopColumnSpan& span : spans)
      screen.Put(l.table_top + 1 + (int)i, span.x, Fit(CellText(rows[i], span.column), span.width));
  }
  return total;
}

int DrawFiles(TopScreen& screen, MServer* s, ViewState& v, const TopLayout& l, int cols) {
  std::vector<TopFileRow> rows = FileRows(s->GetFileStats(), v.choices);
  v.choices.scroll = ClampScroll(v.choices.scroll, (int)rows.size(), l.page);
  const int count_width = 8;
  int name_width = cols - count_width - 1 > 1 ? cols - count_width - 1 : 1;
  screen.Bar(l.table_top, kStyleTitle);
  screen.Put(l.table_top, 0, Fit("FILE", name_width), kStyleTitle);
  screen.Put(l.table_top, name_width + 1, "PLAYERS", kStyleTitle);
  for (int i = 0; i < l.page && v.choices.scroll + i < (int)rows.size(); i++) {
    const TopFileRow& r = rows[(size_t)v.choices.scroll + (size_t)i];
    char count[16];
    snprintf(count, sizeof count, "%*d", count_width - 1, r.players);
    screen.Put(l.table_top + 1 + i, 0, Fit(r.name, name_width));
    screen.Put(l.table_top + 1 + i, name_width + 1, count);
  }
  return (int)rows.size();
}

void DrawStatus(TopScreen& screen, const ViewState& v, const TopLayout& l, int rows) {
  if (l.status_line < 0) return;
  const TopChoices& c = v.choices;
  std::string text;
  if (c.editing_filter) {
    text = "Filter: " + c.filter + "_";
  } else if (!v.message.empty()) {
    text = v.message;
  } else {
    text = std::to_string(rows) + (c.files_view ? " files" : " clients");
    if (!c.filter.empty()) text += " matching \"" + c.filter + "\"";
    text += c.files_view ? "  r reverse  / filter  f clients  q quit"
                         : "  s sort  r reverse  / filter  f files  q quit";
  }
  screen.Bar(l.status_line, v.alert ? kStyleAlert : kStyleTitle);
  screen.Put(l.status_line, 0, text, v.alert ? kStyleAlert : kStyleTitle);
}

void DrawFrame(TopScreen& screen, MMonitor* manager, TopModel& model, ViewState& v,
               const std::string& address, Env* env) {
  MServer* s = manager->GetServer();
  int rows = screen.Rows(), cols = screen.Cols();
  std::vector<std::string> header = HeaderLines(CollectHeader(s, model, v, address, env), cols);
  TopLayout l =
      ComputeLayout(rows, cols, (int)header.size(), CountServers(manager->GetServerTree()));
  screen.Clear();
  for (int i = 0; i < l.header_lines; i++)
    screen.Put(i, 0, header[(size_t)i], i == 0 ? kStyleHeader : kStyleNormal);
  DrawCluster(screen, manager, l);
  int shown = v.choices.files_view ? DrawFiles(screen, s, v, l, cols)
                                   : DrawClients(screen, s, v, l, cols, env->WallSeconds());
  DrawStatus(screen, v, l, shown);
  screen.Show();
}

// The rows of the table at the current size, for paging.
int PageRows(TopScreen& screen) {
  int page = screen.Rows() / 2;
  return page > 1 ? page : 1;
}

// Takes every waiting key. Returns 1 when one asks to quit.
int TakeKeys(TopScreen& screen, ViewState& v, bool& changed) {
  for (int key; (key = screen.ReadKey()) >= 0;) {
    changed = true;
    if (key == kKeyResize) continue;
    if (ApplyKey(v.choices, key, PageRows(screen))) return 1;
  }
  return 0;
}

// After a lost connection: shows it, then waits for a key or kTopLostWaitMs.
void ShowLoss(TopScreen& screen, MMonitor* manager, TopModel& model, ViewState& v,
              const std::string& address, Env* env, int rc) {
  v.choices.editing_filter = false;
  v.message = "Connection to the server lost (error " + std::to_string(rc) + "). Press a key.";
  v.alert = true;
  DrawFrame(screen, manager, model, v, address, env);
  long long end = env->NowMs() + kTopLostWaitMs;
  for (long long left; (left = end - env->NowMs()) > 0 && !screen.StopRequested();) {
    env->WaitReadable(kStdin, (int)left);
    int key = screen.ReadKey();
    if (key >= 0 && key != kKeyResize) return;
    if (key < 0 && term_input_ended(kStdin)) return;  // no key can come any more
    if (key == kKeyResize) DrawFrame(screen, manager, model, v, address, env);
  }
}

}  // namespace

int RunTopView(MMonitor* manager, const std::string& address) {
  Env* env = manager->GetEnv();
  MServer* s = manager->GetServer();
  TopModel model(env);
  ViewState v;
  TopScreen screen;
  if (screen.Open(env) != 0) return -1;
  model.SetCounting(false);
  s->SetUpcallObject(&model);
  manager->RequestServerStructure();
  manager->StartCurrentCounts();
  s->RequestServerID();
  s->RequestClientList(1);

  int rc = 0;
  bool changed = true;
  unsigned long long seen = model.Generation();
  FramePacer pacer(env);
  while (!screen.StopRequested()) {
    long long wait = s->AwaitsData() ? pacer.Wait(changed) : 0;  // more may be waiting
    if (wait > kMaxWaitMs) wait = kMaxWaitMs;
    int ready = env->WaitReadableEither(kStdin, s->ConnectionFd(), (int)wait);
    if (ready < 0) continue;  // a signal: look at the stop flag
    rc = s->ProcessArrived(kDrainSteps);
    if (s->GetError() != 0) {
      v.message = "Error " + std::to_string(s->GetError()) + ": " +
                  (s->GetErrorMessage() ? s->GetErrorMessage() : "(null)");
      s->ClearError();
      changed = true;
    }
    if (rc != MR_OK) {
      ShowLoss(screen, manager, model, v, address, env, rc);
      break;
    }
    FollowPeakAge(s, v, env);
    if (s->ClientListReady()) model.SetCounting(true);
    if (ready & 2) changed = true;  // messages came in: counts or lists may have moved
    if (model.Generation() != seen) changed = true, seen = model.Generation();
    if (TakeKeys(screen, v, changed)) break;
    if ((ready & 1) && term_input_ended(kStdin)) break;  // the terminal is gone: as on SIGHUP
    if (pacer.Due(changed)) {
      long long started = env->NowMs();
      DrawFrame(screen, manager, model, v, address, env);
      pacer.Drawn(started);
      changed = false;
    }
  }
  s->SetUpcallObject(nullptr);
  screen.Close();
  return rc;
}
