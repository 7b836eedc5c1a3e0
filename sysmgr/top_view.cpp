// The live view's loop: messages, keys, frames and reconnections.
#include "top_view.h"

#include <errno.h>
#include <stdio.h>

#include <memory>

#include "env.h"
#include "mktmp2server.h"
#include "mmonitor.h"
#include "mresult.h"
#include "mservertree.h"
#include "shown_text.h"
#include "socket_io.h"
#include "terminal.h"
#include "top_layout.h"
#include "top_model.h"
#include "top_screen.h"

namespace {

const int kStdin = 0;
const int kMaxWaitMs = 1000;
const int kConnectPollMs = 50;  // how often a connection being opened is looked at

// How far the view has come with the reset time of the peak.
enum PeakPhase {
  kPeakNotAsked,  // no request sent yet
  kPeakAsked,     // requested; the answer is taken once the server is idle again
  kPeakKnown,     // peak_age holds the answer
};

// What the view knows beyond the model: the user's choices, the message of the status
// line, the state of the connection and the reset time of the peak as far as it was asked
// for.
struct ViewState {
  explicit ViewState(Env* env) : message(env), reconnect(env) {}
  TopChoices choices;
  TopMessage message;       // a server error, for a few seconds
  bool lost = false;        // the connection is gone; reconnect says when to try again
  int lost_rc = 0;          // the result that ended it, or of the last failed attempt
  bool attempting = false;  // a connection attempt is under way (drawn before it blocks)
  TopReconnect reconnect;
  PeakPhase peak_phase = kPeakNotAsked;
  long peak_age = -1;        // seconds when the answer came
  long long peak_at_ms = 0;  // monotonic time of the answer
};

// Server text as the screen may show it: control bytes as \xHH, never obeyed.
std::string Shown(const char* text) { return text ? ShownText(text) : std::string(); }
std::string Shown(const std::string& text) { return ShownText(text.data(), text.size()); }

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
  h.paused = v.choices.paused;
  if (s->GetServerID()) h.server_id = Shown(s->GetServerID());
  h.address = Shown(address);
  h.protocol = MProtocolName(s->GetClassType());
  h.version = Shown(s->GetVersionText());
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
  line += s->GetDomainName() ? Shown(s->GetDomainName()) : "(unnamed)";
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
  // The walk goes to the end even when the block is full: only that frees its position.
  for (tree->First(pos); pos; tree->Next(pos))
    if (y < end) screen.Put(y++, 0, ServerLine(tree->GetServerAt(pos)));
}

std::string CellText(const TopClientRow& r, TopColumn c) {
  switch (c) {
    case kColId:
      return std::to_string(r.id);
    case kColType:
      return r.type;
    case kColAddress:
      return Shown(r.address);
    case kColFile:
      return Shown(r.file);
    default:
      return (r.seen_only ? ">" : "") + FormatDuration(r.connected);
  }
}

// Draws rows [scroll, scroll + page) of a table; returns the number of rows.
int DrawClients(TopScreen& screen, MServer* s, const TopModel& model, ViewState& v,
                const TopLayout& l, int cols, time_t now) {
  int total = 0;
  ClientRows(s->GetClients(), now, v.choices, &model, 0, 0, &total);
  v.choices.scroll = ClampScroll(v.choices.scroll, total, l.page);
  std::vector<TopClientRow> rows =
      ClientRows(s->GetClients(), now, v.choices, &model, v.choices.scroll, l.page);
  std::vector<TopColumnSpan> spans = ClientColumns(cols);
  screen.Bar(l.table_top, kStyleTitle);
  for (const TopColumnSpan& span : spans) {
    std::string title = ColumnTitle(kColumnTitles[span.column], span.column == v.choices.sort,
                                    v.choices.reverse, span.width);
    screen.Put(l.table_top, span.x, title, kStyleTitle);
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
  const int count_width = 9;  // "PLAYERS v"
  int name_width = cols - count_width - 1 > 1 ? cols - count_width - 1 : 1;
  const TopChoices& c = v.choices;
  screen.Bar(l.table_top, kStyleTitle);
  screen.Put(l.table_top, 0,
             ColumnTitle(kFileColumnTitles[kFileColName], c.file_sort == kFileColName, c.reverse,
                         name_width),
             kStyleTitle);
  screen.Put(l.table_top, name_width + 1,
             ColumnTitle(kFileColumnTitles[kFileColPlayers], c.file_sort == kFileColPlayers,
                         c.reverse, count_width),
             kStyleTitle);
  for (int i = 0; i < l.page && v.choices.scroll + i < (int)rows.size(); i++) {
    const TopFileRow& r = rows[(size_t)v.choices.scroll + (size_t)i];
    char count[16];
    snprintf(count, sizeof count, "%*d", count_width - 2, r.players);
    screen.Put(l.table_top + 1 + i, 0, Fit(Shown(r.name), name_width));
    screen.Put(l.table_top + 1 + i, name_width + 1, count);
  }
  return (int)rows.size();
}

// The keys in place of the tables, from the cluster block down.
void DrawHelp(TopScreen& screen, const TopLayout& l) {
  int top = l.cluster_top;
  screen.Bar(top, kStyleTitle);
  screen.Put(top, 0, "Keys of the live view", kStyleTitle);
  for (int i = 0; i < kTopKeyHelpCount && top + 1 + i < l.status_line; i++) {
    screen.Put(top + 1 + i, 2, kTopKeyHelp[i].keys, kStyleHeader);
    screen.Put(top + 1 + i, 14, kTopKeyHelp[i].what);
  }
}

void DrawStatus(TopScreen& screen, const ViewState& v, const TopLayout& l, int rows) {
  if (l.status_line < 0) return;
  const TopChoices& c = v.choices;
  std::string text;
  bool alert = false;
  if (c.editing_filter) {
    text = "Filter: " + c.filter + "_";
  } else if (c.help) {
    text = "Press any key to return";
  } else if (v.lost) {
    alert = true;
    text = "Connection to the server lost (error " + std::to_string(v.lost_rc) + "); ";
    text += v.attempting ? "reconnecting now"
                         : "reconnecting in " + std::to_string(v.reconnect.SecondsLeft()) + " s";
    text += "  q quit";
  } else if (v.message.Active()) {
    text = v.message.Text();
    alert = v.message.Alert();
  } else {
    text = std::to_string(rows) + (c.files_view ? " files" : " clients");
    if (!c.filter.empty()) text += " matching \"" + c.filter + "\"";
    text += c.files_view ? "  s sort  r reverse  / filter  f clients  ? help  q quit"
                         : "  s sort  r reverse  / filter  f files  ? help  q quit";
  }
  screen.Bar(l.status_line, alert ? kStyleAlert : kStyleTitle);
  screen.Put(l.status_line, 0, text, alert ? kStyleAlert : kStyleTitle);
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
  int shown = 0;
  if (v.choices.help) {
    DrawHelp(screen, l);
  } else {
    DrawCluster(screen, manager, l);
    shown = v.choices.files_view ? DrawFiles(screen, s, v, l, cols)
                                 : DrawClients(screen, s, model, v, l, cols, env->WallSeconds());
  }
  DrawStatus(screen, v, l, shown);
  screen.Show();
}

// The rows of the table at the current size, for paging.
int PageRows(TopScreen& screen) {
  int page = screen.Rows() / 2;
  return page > 1 ? page : 1;
}

// Takes every waiting key; a key ends the message shown. Returns 1 when one asks to quit.
int TakeKeys(TopScreen& screen, ViewState& v, bool& keyed) {
  for (int key; (key = screen.ReadKey()) >= 0;) {
    keyed = true;
    if (key == kKeyResize) continue;
    v.message.Dismiss();
    if (ApplyKey(v.choices, key, PageRows(screen))) return 1;
  }
  return 0;
}

// After a lost connection, when the view is not to reconnect: shows it, then waits for a
// key or kTopLostWaitMs.
void ShowLoss(TopScreen& screen, MMonitor* manager, TopModel& model, ViewState& v,
              const std::string& address, Env* env, int rc) {
  v.choices.editing_filter = false;
  v.choices.help = false;
  v.message.Show("Connection to the server lost (error " + std::to_string(rc) + "). Press a key.",
                 true);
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

// Asks a newly connected server for everything the view shows; the clients of its first
// list are known without counting as connects.
void StartSession(MMonitor* manager, TopModel& model, ViewState& v) {
  MServer* s = manager->GetServer();
  model.Forget();
  model.SetCounting(false);
  s->SetUpcallObject(&model);
  manager->RequestServerStructure();
  manager->StartCurrentCounts();
  s->RequestServerID();
  s->RequestClientList(1);
  v.peak_phase = kPeakNotAsked;
}

// A connection attempt in steps, so that the view's loop goes on (keys, frames) while it
// runs: the connection is opened without blocking (only looking up a host name blocks),
// then the greeting and the login are taken as they arrive, within the time the session
// gives them when it connects in one go. Protocol 2 only.
class Attempt {
 public:
  Attempt(const TopTarget& target, Env* env) : target_(target), env_(env) {}
  ~Attempt() { delete session_; }

  bool Started() const { return manager_ != nullptr; }
  // Opens the connection. false when that failed at once (Result() says why).
  bool Start() {
    manager_.reset(new MMonitor);
    manager_->SetEnv(env_);
    deadline_ms_ = env_->NowMs() + 1000LL * kConnectWaitSeconds;
    socket_ = new TCP_IO;
    if (socket_->connect(target_.host.c_str(), target_.port, 0) < 0 &&
        socket_->error() != EINPROGRESS) {
      Fail(MR_CONNECT_FAILED);
      return false;
    }
    return true;
  }
  // The descriptor to wait on for reading: -1 while the connection is being opened (it
  // is polled for writing then by Step).
  int ReadFd() { return session_ ? session_->ConnectionFd() : -1; }
  // One step after a wait: 1 logged in (Take the manager), 0 not yet, -1 failed.
  int Step() {
    if (!session_) {
      int fd = socket_->sockfd();
      if (env_->WaitWritable(fd, 0) != 1) return Expired(MR_CONNECT_FAILED);
      session_ = new MKTMP2Server(target_.host.c_str(), target_.port, target_.password.c_str());
      session_->SetMonitor(manager_.get());
      IO* socket = socket_;
      socket_ = nullptr;
      // A connection that was refused fails its first write: the greeting.
      if (session_->Attach(socket) != MR_OK) return Fail(MR_CONNECT_FAILED);
    }
    int rc = session_->ProcessArrived(kDrainSteps);
    if (rc != MR_OK) return Fail(rc);
    if (session_->GetState() != MS_READY) return Expired(MR_TIMEOUT);
    if (manager_->AdoptServer(session_) != MR_OK) return Fail(MR_CONNECT_FAILED);
    session_ = nullptr;  // the manager's now
    return 1;
  }
  MMonitor* Take() { return manager_.release(); }
  int Result() const { return result_; }

 private:
  const TopTarget& target_;
  Env* env_;
  std::unique_ptr<MMonitor> manager_;
  TCP_IO* socket_ = nullptr;  // while the connection is being opened
  MKTMP2Server* session_ = nullptr;
  long long deadline_ms_ = 0;
  int result_ = MR_OK;

  // Ends the attempt with rc: -1.
  int Fail(int rc) {
    result_ = rc;
    delete socket_;
    socket_ = nullptr;
    delete session_;
    session_ = nullptr;
    return -1;
  }
  // 0 while there is time left, else the attempt fails with rc: -1.
  int Expired(int rc) { return env_->NowMs() < deadline_ms_ ? 0 : Fail(rc); }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
};

// A connection attempt to a server of an older protocol, in one go (the older sessions
// connect only that way); the new manager on success (the caller takes it), else null
// with the attempt's result in rc.
MMonitor* ReconnectLegacy(const TopTarget& target, Env* env, int& rc) {
  std::unique_ptr<MMonitor> fresh(new MMonitor);
  fresh->SetEnv(env);
  rc = fresh->ConnectToServer(target.host.c_str(), target.port, target.password.c_str());
  return rc == MR_OK ? fresh.release() : nullptr;
}

}  // namespace

int RunTopView(MMonitor* manager_in, const TopTarget& target) {
  std::unique_ptr<MMonitor> manager(manager_in);
  Env* env = manager->GetEnv();
  const std::string address = target.host + ":" + std::to_string(target.port);
  const bool dns_lookups = manager->GetServer()->IsDoingDNSLookups() != 0;
  TopModel model(env);
  ViewState v(env);
  TopScreen screen;
  if (screen.Open(env, target.colour) != 0) return -1;
  StartSession(manager.get(), model, v);

  const bool legacy = manager->GetServer()->GetClassType() != MCT_KTMP2;
  std::unique_ptr<Attempt> attempt;  // a reconnection under way
  int rc = 0;
  bool changed = true;     // the data may have moved: a frame when the pacer allows
  bool must_draw = false;  // the user or the connection changed something: a frame even paused
  bool was_paused = false;
  unsigned long long seen = model.Generation();
  FramePacer pacer(env);
  while (!screen.StopRequested()) {
    MServer* s = manager->GetServer();
    bool frames = !v.choices.paused || must_draw;  // whether a frame can come at all
    long long wait = frames ? pacer.Wait(changed || must_draw) : kMaxWaitMs;
    if (!v.lost && !s->AwaitsData()) wait = 0;  // more may be waiting
    if (v.lost && v.reconnect.LeftMs() < wait) wait = v.reconnect.LeftMs();
    if (v.message.Active() && v.message.LeftMs() < wait) wait = v.message.LeftMs();
    int read_fd = !v.lost ? s->ConnectionFd() : attempt ? attempt->ReadFd() : -1;
    if (attempt && read_fd < 0 && wait > kConnectPollMs) wait = kConnectPollMs;
    if (wait > kMaxWaitMs) wait = kMaxWaitMs;
    bool message_before = v.message.Active();
    int ready = env->WaitReadableEither(kStdin, read_fd, (int)wait);
    if (ready < 0) continue;                                    // a signal: look at the stop flag
    bool state_changed = message_before != v.message.Active();  // the message has gone
    if (!v.lost) {
      rc = s->ProcessArrived(kDrainSteps);
      if (s->GetError() != 0) {
        v.message.Show("Error " + std::to_string(s->GetError()) + ": " +
                           (s->GetErrorMessage() ? Shown(s->GetErrorMessage()) : "(null)"),
                       true);
        s->ClearError();
        state_changed = true;
      }
      if (rc != MR_OK) {
        if (!target.reconnect) {
          ShowLoss(screen, manager.get(), model, v, address, env, rc);
          break;
        }
        v.lost = true;
        v.lost_rc = rc;
        v.reconnect.Failed();
        s->SetUpcallObject(nullptr);
        state_changed = true;
      } else {
        FollowPeakAge(s, v, env);
        if (s->ClientListReady()) model.SetCounting(true);
        if (ready & 2) changed = true;  // messages came in: counts or lists may have moved
      }
    } else if (attempt || v.reconnect.LeftMs() == 0) {
      MMonitor* fresh = nullptr;
      int attempt_rc = MR_OK;
      if (legacy) {
        v.attempting = true;
        DrawFrame(screen, manager.get(), model, v, address, env);  // it may take a while
        fresh = ReconnectLegacy(target, env, attempt_rc);
        screen.Repaint();  // a refused login says so on the terminal
      } else {
        if (!attempt) {
          attempt.reset(new Attempt(target, env));
          state_changed = true;  // "reconnecting now"
        }
        int step = attempt->Started() ? attempt->Step() : attempt->Start() ? 0 : -1;
        if (step == 1) fresh = attempt->Take();
        if (step != 0) attempt_rc = attempt->Result(), attempt.reset();
      }
      v.attempting = attempt != nullptr;
      if (fresh) {
        manager.reset(fresh);
        manager->GetServer()->SetDNSLookups(dns_lookups ? 1 : 0);
        v.lost = false;
        v.reconnect.Connected();
        StartSession(manager.get(), model, v);
        rc = MR_OK;
        state_changed = true;
      } else if (!v.attempting) {
        v.lost_rc = attempt_rc;
        v.reconnect.Failed();
        state_changed = true;
      }
    } else if (ready == 0) {
      changed = true;  // the countdown moves
    }
    if (model.Generation() != seen) changed = true, seen = model.Generation();
    bool keyed = false;
    if (TakeKeys(screen, v, keyed)) {
      rc = 0;
      break;
    }
    if ((ready & 1) && term_input_ended(kStdin)) break;  // the terminal is gone: as on SIGHUP
    // Paused, the screen changes only for the user and for the connection's state.
    if (keyed || state_changed || was_paused != v.choices.paused) must_draw = true;
    was_paused = v.choices.paused;
    bool wanted = v.choices.paused ? must_draw : (changed || must_draw);
    if (wanted ? pacer.Due(true) : (!v.choices.paused && pacer.Due(false))) {
      long long started = env->NowMs();
      DrawFrame(screen, manager.get(), model, v, address, env);
      pacer.Drawn(started);
      changed = must_draw = false;
    }
  }
  manager->GetServer()->SetUpcallObject(nullptr);
  screen.Close();
  return v.lost ? 0 : rc;
}
