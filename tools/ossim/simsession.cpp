// One monitor connection as the simulated server sees it.
#include "simsession.h"

#include <stdio.h>
#include <strings.h>

namespace {

// The simulator's greeting: kind 0x01, version 0.2.
const uint8_t kGreetingKind = 0x01;
// The version bytes follow the kind byte in the SIM_HELLO reply, and are sent only when the
// scenario's greeting is GREETING_ANSWER.
const uint8_t kGreetingVersion = 0x02;

// A client list is split into messages of at most this many 'I' records; for example 70 clients
// give messages of 32, 32 and 6 records.
const size_t kRecordsPerListMessage = 32;
// Churned players get ids from here upwards and flood players from kFloodFirstId upwards.
const uint32_t kChurnFirstId = 500000;
const uint32_t kFloodFirstId = 1000000;
// Churn keeps at most this many churned players; each join beyond it makes the oldest leave.
const size_t kChurnPopulation = 8;
const char* const kChurnFiles[] = {"news/today.sb", "music/jazz.sb", "lectures/intro.sb"};

// Two lowercase hex digits per byte, for the trace of received requests.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h += kDigits[c >> 4];
    h += kDigits[c & 15];
  }
  return h;
}

// Client records; WireMessage::Align keeps each on a 4-byte boundary of the body.
void AddRecordI(WireMessage& m, const SimClient& c) {
  // The record layout is: kind, id, type, address, then a version only for nonzero types and a
  // file only for player types.
  m.AddShort('I');
  m.AddLong(c.id);
  m.AddShort((uint16_t)c.type);
  m.AddString(c.address);
  if (c.type != 0) m.AddShort((uint16_t)c.version);
  if (IsSimPlayer(c.type)) m.AddString(c.file);
  m.Align();
}

// A text of `length` bytes: zero bytes up to `at`, the record, zero bytes up to a 4-byte
// boundary, then 'z' to the length (cut there when the record does not fit).
std::string HidingText(size_t at, const std::string& record, size_t length) {
  // For example, at 4 with a 10-byte record and length 20 gives 4 zero bytes, the record, 2
  // padding bytes, then 4 'z'; with length 12 the record itself is cut to its first 8 bytes.
  std::string text(at, '\0');
  text += record;
  while (text.size() % 4) text.push_back('\0');
  if (text.size() < length) text.append(length - text.size(), 'z');
  return text.substr(0, length);
}

// The flood: one 'I' record per message, players numbered from kFloodFirstId.
std::string FloodBytes(uint32_t n) {
  // Every flood client is a type 9 player, version 1, on the same file; only the id and the
  // address change.
  SimClient c;
  c.type = 9;
  c.version = 1;
  c.file = "flood/stream.sb";
  std::string bytes;
  for (uint32_t i = 0; i < n; i++) {
    c.id = kFloodFirstId + i;
    // The address is built from the index's low 24 bits, for example index 0x010203 gives
    // 10.1.2.3.
    c.address = "10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) +
                "." + std::to_string(i & 255);
    WireMessage m(SIM_CLIENT_UPDATE);
    AddRecordI(m, c);
    bytes += m.Finish();
  }
  return bytes;
}

// One complete update message per event kind: 'I' a full record, 'A' id and address, 'U' new type,
// version and file, 'S' only the id.
std::string RecordMessage(const SimClient& c, ClientEventKind kind) {
  WireMessage m(SIM_CLIENT_UPDATE);
  switch (kind) {
    case EV_JOIN:
      AddRecordI(m, c);
      break;
    case EV_CONNECT:
      m.AddShort('A');
      m.AddLong(c.id);
      m.AddShort(0);
      m.AddString(c.address);
      break;
    case EV_CHANGE:
      m.AddShort('U');
      m.AddLong(c.id);
      m.AddShort((uint16_t)c.type);
      m.AddShort((uint16_t)c.version);
      if (IsSimPlayer(c.type)) m.AddString(c.file);
      break;
    case EV_LEAVE:
      m.AddShort('S');
      m.AddLong(c.id);
      break;
  }
  return m.Finish();
}

}  // namespace

// The peak start is set peak_age seconds in the past, so the first peak report already reads
// peak_age; clients and variables start from the scenario's lists.
SimSession::SimSession(const Scenario& scenario, long long now_ms)
    : s_(scenario),
      peak_reset_ms_(now_ms - (long long)scenario.peak_age * 1000),
      clients_(scenario.traffic.clients),
      vars_(scenario.traffic.vars) {}

// Builds the flood bytes once for the scenario, so that SendFlood in each session queues the same
// shared piece instead of building them again.
void PrebuildFlood(Scenario& scenario) {
  TrafficSettings& t = scenario.traffic;
  if (t.flood) t.flood_bytes = std::make_shared<const std::string>(FloodBytes(t.flood));
}

void SimSession::Send(WireMessage& m) { output_ += m.Finish(); }

std::string SimSession::TakeOutput() {
  std::string out;
  // Sealed pieces always come before output_: SendFlood moves output_ into sealed_ before adding
  // the flood, so this keeps the send order.
  for (const auto& piece : sealed_) out += *piece;
  sealed_.clear();
  out += output_;
  output_.clear();
  return out;
}

void SimSession::TakeOutputPieces(OutputPieces& into) {
  into.insert(into.end(), sealed_.begin(), sealed_.end());
  sealed_.clear();
  if (output_.empty()) return;
  into.push_back(std::make_shared<const std::string>(std::move(output_)));
  // A moved-from string is only valid with an unspecified value, so clearing it makes the next
  // Send start from empty.
  output_.clear();
}

void SimSession::Feed(const char* bytes, size_t n, long long now_ms) {
  input_.append(bytes, n);
  WireFrame f;
  while (!closing_ && TakeFrame(input_, f)) Handle(f, now_ms);
}

void SimSession::Handle(const WireFrame& f, long long now_ms) {
  last_opcode_ = f.opcode;
  // A hello is handled even before login; GREETING_CLOSE closes without a reply, and any other
  // greeting apart from GREETING_ANSWER is silently ignored.
  if (f.opcode == SIM_HELLO) {
    if (s_.greeting == GREETING_CLOSE) closing_ = 1;
    if (s_.greeting != GREETING_ANSWER) return;
    WireMessage m(SIM_HELLO);
    m.AddByte(kGreetingKind);
    m.AddByte(kGreetingVersion);
    Send(m);
    return;
  }
  // A password is read only before login; a short or unreadable body counts as wrong, is answered
  // with 0, and closes the session.
  if (f.opcode == SIM_PASSWORD && !logged_in_) {
    WireReader r(f.body);
    std::string password = r.String();
    int ok = !r.failed() && password == s_.password;
    WireMessage m(SIM_PASSWORD_REPLY);
    m.AddShort(ok ? 1 : 0);
    Send(m);
    if (!ok) {
      closing_ = 1;
      return;
    }
    logged_in_ = 1;
    login_ms_ = now_ms;
    return;
  }
  if (!logged_in_) return;  // nothing else is answered before the password
  // Tracing comes before the ignore and delay lists, so ignored and delayed requests are logged
  // too; an opcode that is in both lists is ignored.
  Trace(f.opcode, f.body);
  for (int op : s_.ignored)
    if (op == f.opcode) return;
  for (const DelayedOpcode& d : s_.delayed) {
    if (d.opcode == f.opcode) {
      // The frame is kept whole and answered by Tick at now plus the delay, through Answer, so it
      // does not pass the ignore and delay lists a second time.
      held_.push_back({now_ms + d.delay_ms, f});
      return;
    }
  }
  Answer(f, now_ms);
}

void SimSession::Answer(const WireFrame& f, long long now_ms) {
  switch (f.opcode) {
    case SIM_REQUEST_SERVER_ID: {
      WireMessage m(SIM_SERVER_ID);
      m.AddBytes(s_.server_id);
      m.AddByte(0);
      Send(m);
      break;
    }
    case SIM_PEAK_REQUEST: {
      WireReader r(f.body);
      // The reset flag is the high byte of the first short, so a body of 0x0100 resets the peak
      // and 0x0001 does not; after a reset the peak equals players plus monitors.
      int reset = (r.Short() >> 8) != 0;
      if (reset) {
        peak_reset_ms_ = now_ms;
        s_.counts[COUNT_PEAK] = s_.counts[COUNT_PLAYERS] + s_.counts[COUNT_MONITORS];
      }
      SendPeak(now_ms);
      break;
    }
    case SIM_START_COUNTS:
      counts_started_ = 1;
      SendCounts();
      // The repeats are timed from this request, so with counts_every 5 the next report is due at
      // now + 5000 ms.
      next_counts_ms_ = now_ms + (long long)s_.counts_every * 1000;
      break;
    case SIM_REQUEST_STRUCTURE:
      SendStructure();
      break;
    case SIM_REQUEST_CLIENTS: {
      WireReader r(f.body);
      SendClientList(r.Short() != 0, now_ms);
      break;
    }
    case SIM_REQUEST_FORK_INFO:
      SendForkInfo();
      break;
    case SIM_REQUEST_CONFIG:
      SendConfig();
      break;
    case SIM_SET_CONFIG_VAR:
      TakeConfigVar(f.body);
      break;
    case SIM_APPLY_CONFIG:
      ApplyConfig();
      break;
    default:
      break;  // requests the simulator does not serve are ignored
  }
}

void SimSession::SendCounts() {
  WireMessage m(SIM_COUNTS);
  m.AddLong(s_.server_uid);
  m.AddLong(s_.counts[COUNT_PLAYERS]);
  m.AddLong(s_.counts[COUNT_MONITORS]);
  m.AddLong(s_.counts[COUNT_PEAK]);
  m.AddLong(s_.counts[COUNT_SPLITTERS]);
  // Each cluster server adds five longs: id, players, monitors, their sum, and a zero.
  for (const ClusterServer& c : s_.traffic.cluster) {
    m.AddLong(c.id);
    m.AddLong(c.players);
    m.AddLong(c.monitors);
    m.AddLong(c.players + c.monitors);
    m.AddLong(0);
  }
  Send(m);
}

void SimSession::SendPeak(long long now_ms) {
  WireMessage m(SIM_PEAK_TIME);
  m.AddLong((uint32_t)((now_ms - peak_reset_ms_) / 1000));
  Send(m);
}

// The server's own id first ('L'), then the descriptions ('A'): the server itself, a root
// (its parent is itself), and the other servers of the cluster.
void SimSession::SendStructure() {
  // The 'L' message goes out on its own, before one message that holds every 'A' record.
  WireMessage local(SIM_STRUCTURE);
  local.AddShort('L');
  local.AddLong(s_.server_uid);
  Send(local);
  WireMessage add(SIM_STRUCTURE);
  add.AddShort('A');
  add.AddLong(s_.server_uid);
  add.AddLong(s_.server_uid);
  add.AddString(s_.host);
  add.AddShort(0);
  for (const ClusterServer& c : s_.traffic.cluster) {
    // Align keeps each record after the first on a 4-byte boundary of the body.
    add.Align();
    add.AddShort('A');
    add.AddLong(c.id);
    add.AddLong(c.parent);
    add.AddString(c.host);
    add.AddShort((uint16_t)c.port);
  }
  // The host name starts on a boundary: a reader that stopped after its length would take
  // its first 2 bytes as the port and the record from its fifth byte on.
  for (const ForgedRecord& f : s_.forged_servers) {
    WireMessage forged(SIM_STRUCTURE);
    forged.AddShort('A');
    forged.AddLong(f.forged_id);
    forged.AddLong(s_.server_uid);
    forged.AddString(f.forged_text);
    forged.AddShort(0);
    // Only the forged message's body, without its frame header, is hidden inside the outer
    // record's text.
    std::string record = forged.Finish().substr(kFrameHeaderSize);
    add.Align();
    add.AddShort('A');
    add.AddLong(f.id);
    add.AddLong(s_.server_uid);
    add.AddString(HidingText(4, record, f.length));
    add.AddShort(0);
  }
  Send(add);
}

SimClient* SimSession::FindClient(uint32_t id) {
  for (SimClient& c : clients_)
    if (c.id == id) return &c;
  return nullptr;
}

void SimSession::Trace(int opcode, const std::string& body) const {
  if (s_.traffic.trace) fprintf(stderr, "ossim: got 0x%04x %s\n", opcode, Hex(body).c_str());
}

// The current clients in 'I' records, several to a message, then the end of the list.
// The address starts 2 bytes short of a boundary of the body: a reader that stopped after
// its length would skip those 2 bytes and take what follows as the next record.
void SimSession::SendForgedClients() {
  // Each forged client goes out in a message of its own, after the real records and before
  // SIM_CLIENT_LIST_DONE.
  for (const ForgedRecord& f : s_.forged_clients) {
    WireMessage forged(SIM_CLIENT_UPDATE);
    forged.AddShort('A');
    forged.AddLong(f.forged_id);
    forged.AddShort(0);
    forged.AddString(f.forged_text);
    std::string record = forged.Finish().substr(kFrameHeaderSize);
    WireMessage m(SIM_CLIENT_UPDATE);
    m.AddShort('A');
    m.AddLong(f.id);
    m.AddShort(0);
    m.AddString(HidingText(2, record, f.length));
    Send(m);
  }
}

void SimSession::SendClientList(int continuous, long long now_ms) {
  // With no clients, no update message is sent at all, only the forged clients and the end of the
  // list.
  for (size_t i = 0; i < clients_.size(); i += kRecordsPerListMessage) {
    WireMessage m(SIM_CLIENT_UPDATE);
    for (size_t j = i; j < clients_.size() && j < i + kRecordsPerListMessage; j++)
      AddRecordI(m, clients_[j]);
    Send(m);
  }
  SendForgedClients();
  WireMessage done(SIM_CLIENT_LIST_DONE);
  Send(done);
  // Continuous mode starts only once: a second continuous request neither restarts churn nor sends
  // the flood again.
  if (!continuous || continuous_) return;
  continuous_ = 1;
  // Churn is due at once, so the next Tick already adds a player.
  next_churn_ms_ = now_ms;
  if (s_.traffic.flood) SendFlood();
}

// One 'I' record per message; the clients are not kept. Prebuilt messages are queued as
// they are, behind what is already waiting to go.
void SimSession::SendFlood() {
  // Without prebuilt bytes, the flood is built here and appended to output_ as a private copy.
  if (s_.traffic.flood_bytes) {
    if (!output_.empty())
      sealed_.push_back(std::make_shared<const std::string>(std::move(output_)));
    output_.clear();
    sealed_.push_back(s_.traffic.flood_bytes);
  } else {
    output_ += FloodBytes(s_.traffic.flood);
  }
  // With flood_close, the connection closes once the flood has been sent.
  if (s_.traffic.flood_close) closing_ = 1;
}

// A character, then the id, clients, subservers and monitors, unaligned.
void SimSession::SendForkInfo() {
  const TrafficSettings& t = s_.traffic;
  uint32_t monitors = 0;
  // Monitors are counted as the clients of type 2, and only the current clients count.
  for (const SimClient& c : clients_)
    if (c.type == 2) monitors++;
  WireMessage m(SIM_FORK_INFO);
  m.AddByte((uint8_t)t.fork_char);
  m.AddLong(s_.server_uid);
  // When fork_given is set, all three counts come from the scenario and nothing is counted.
  m.AddLong(t.fork_given ? t.fork_counts[0] : (uint32_t)clients_.size());
  m.AddLong(t.fork_given ? t.fork_counts[1] : (uint32_t)t.cluster.size());
  m.AddLong(t.fork_given ? t.fork_counts[2] : monitors);
  Send(m);
}

void SimSession::SendConfig() {
  WireMessage m(SIM_CONFIG);
  for (const SimVar& v : vars_) m.AddBytes(EncodeSimVar(v));
  Send(m);
}

void SimSession::TakeConfigVar(const std::string& body) {
  size_t pos = 0;
  SimVar v;
  // An unreadable body is logged and dropped; it neither replies nor closes the session.
  if (DecodeSimVar(body, pos, v) != 0) {
    fprintf(stderr, "ossim: unreadable configuration variable ignored\n");
    return;
  }
  fprintf(stderr, "ossim: variable %s received\n", v.name.c_str());
  // A received variable waits here until SIM_APPLY_CONFIG, so SendConfig does not show it before
  // then.
  pending_vars_.push_back(v);
}

// Each received variable replaces the one of its name (ignoring case), or joins the list.
void SimSession::ApplyConfig() {
  for (const SimVar& v : pending_vars_) {
    SimVar* target = nullptr;
    for (SimVar& old : vars_)
      if (strcasecmp(old.name.c_str(), v.name.c_str()) == 0) target = &old;
    if (target) {
      target->type = v.type;
      target->value = v.value;
    } else {
      vars_.push_back(v);
    }
    fprintf(stderr, "ossim: variable %s applied\n", v.name.c_str());
  }
  pending_vars_.clear();
}

void SimSession::Report(const std::string& message) {
  // Outside continuous mode, events still change clients_ but nothing is sent for them.
  if (continuous_) output_ += message;
}

void SimSession::RunEvent(const ClientEvent& e) {
  SimClient* c = FindClient(e.client.id);
  switch (e.kind) {
    case EV_JOIN:
    case EV_CONNECT:
      // A join or connect for an id already listed replaces that client's record instead of adding
      // a second one.
      if (c)
        *c = e.client;
      else
        clients_.push_back(e.client);
      Report(RecordMessage(e.client, e.kind));
      break;
    case EV_CHANGE:
      // A change for an unknown id changes nothing, but it is still reported.
      if (c) {
        c->type = e.client.type;
        c->version = e.client.version;
        if (IsSimPlayer(c->type)) c->file = e.client.file;
      }
      Report(RecordMessage(e.client, e.kind));
      break;
    case EV_LEAVE:
      for (size_t i = 0; i < clients_.size(); i++)
        if (clients_[i].id == e.client.id) clients_.erase(clients_.begin() + (long)i--);
      Report(RecordMessage(e.client, e.kind));
      break;
  }
}

// A player arrives; the oldest churned one leaves once there are more than a few.
void SimSession::Churn() {
  const TrafficSettings& t = s_.traffic;
  ClientEvent e;
  e.kind = EV_JOIN;
  e.client.id = kChurnFirstId + churn_sequence_;
  e.client.type = 9;
  e.client.version = 6;
  uint32_t host = churn_sequence_ % 65000 + 1;  // 192.168.0.1 onwards
  e.client.address = "192.168." + std::to_string(host >> 8) + "." + std::to_string(host & 255);
  size_t files =
      t.churn_files.empty() ? sizeof kChurnFiles / sizeof kChurnFiles[0] : t.churn_files.size();
  // Files are taken in turn from the scenario's churn_files, or from the built-in list when it is
  // empty.
  e.client.file = t.churn_files.empty() ? kChurnFiles[churn_sequence_ % files]
                                        : t.churn_files[churn_sequence_ % files];
  churn_sequence_++;
  RunEvent(e);
  churned_.push_back(e.client.id);
  if (churned_.size() > kChurnPopulation) {
    ClientEvent leave;
    leave.kind = EV_LEAVE;
    leave.client.id = churned_.front();
    churned_.erase(churned_.begin());
    RunEvent(leave);
  }
}

void SimSession::RunAction(const TimedAction& a) {
  switch (a.kind) {
    case ACT_ERROR: {
      WireMessage m(SIM_ERROR);
      m.AddShort((uint16_t)a.code);
      m.AddString(a.text);
      Send(m);
      break;
    }
    case ACT_SET_COUNT:
      // The count changes silently and is seen in the next counts report.
      s_.counts[a.code] = a.value;
      break;
    case ACT_NOOP: {
      WireMessage m(SIM_NOOP);
      Send(m);
      break;
    }
    case ACT_OPCODE: {
      WireMessage m(a.code);
      // The body holds value times 4 zero bytes, so a value of 3 sends 12 bytes.
      m.AddBytes(std::string((size_t)a.value * 4, '\0'));
      Send(m);
      break;
    }
    case ACT_CLOSE:
      closing_ = 1;
      break;
  }
}

void SimSession::Tick(long long now_ms) {
  // Nothing is timed before login or after closing.
  if (!logged_in_ || closing_) return;
  for (size_t i = 0; i < held_.size() && !closing_;) {
    if (held_[i].due_ms > now_ms) {
      i++;
      continue;
    }
    WireFrame f = held_[i].frame;
    // The held request is erased before it is answered, and i is not advanced, because the next
    // entry moves into position i.
    held_.erase(held_.begin() + (long)i);
    Answer(f, now_ms);
  }
  while (next_action_ < s_.actions.size() && !closing_ &&
         s_.actions[next_action_].at_ms <= now_ms - login_ms_) {
    RunAction(s_.actions[next_action_++]);
  }
  const TrafficSettings& t = s_.traffic;
  // Events do not check closing_, so the events that are due still run after a close action in the
  // same tick.
  while (next_event_ < t.events.size() && t.events[next_event_].at_ms <= now_ms - login_ms_)
    RunEvent(t.events[next_event_++]);
  if (continuous_ && t.churn_per_second > 0) {
    // For example, 4 churns per second give a period of 250 ms; rates above 1000 per second are
    // held to 1 ms.
    long long period = (long long)(1000 / t.churn_per_second);
    if (period < 1) period = 1;
    // At most 100 churns are run per tick; if still behind, the next one is planned a full period
    // from now instead of catching up further.
    for (int i = 0; now_ms >= next_churn_ms_ && i < 100; i++) {  // catch up, within reason
      Churn();
      next_churn_ms_ += period;
    }
    if (now_ms >= next_churn_ms_) next_churn_ms_ = now_ms + period;
  }
  if (counts_started_ && s_.counts_every > 0 && now_ms >= next_counts_ms_ && !closing_) {
    SendCounts();
    next_counts_ms_ = now_ms + (long long)s_.counts_every * 1000;
  }
}

long long SimSession::NextDueIn(long long now_ms) const {
  if (!logged_in_ || closing_) return -1;
  long long due = -1;
  // Actions are run in file order; the next one is due at its own time at the earliest.
  if (next_action_ < s_.actions.size()) due = login_ms_ + s_.actions[next_action_].at_ms;
  // NextDueIn takes the earliest of actions, counts, events, churn and held requests, mirroring
  // the conditions Tick checks for each.
  if (counts_started_ && s_.counts_every > 0 && (due < 0 || next_counts_ms_ < due))
    due = next_counts_ms_;
  const TrafficSettings& t = s_.traffic;
  if (next_event_ < t.events.size() && (due < 0 || login_ms_ + t.events[next_event_].at_ms < due))
    due = login_ms_ + t.events[next_event_].at_ms;
  if (continuous_ && t.churn_per_second > 0 && (due < 0 || next_churn_ms_ < due))
    due = next_churn_ms_;
  for (const HeldRequest& h : held_)
    if (due < 0 || h.due_ms < due) due = h.due_ms;
  if (due < 0) return -1;
  // A time already past gives 0, so the caller calls Tick at once.
  return due > now_ms ? due - now_ms : 0;
}
