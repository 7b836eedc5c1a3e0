// One monitor connection as the simulated server sees it.
#include "simsession.h"

namespace {

// The simulator's greeting: kind 0x01, version 0.2.
const uint8_t kGreetingKind = 0x01;
const uint8_t kGreetingVersion = 0x02;

}  // namespace

SimSession::SimSession(const Scenario& scenario, long long now_ms)
    : s_(scenario), peak_reset_ms_(now_ms - (long long)scenario.peak_age * 1000) {}

void SimSession::Send(WireMessage& m) { output_ += m.Finish(); }

std::string SimSession::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

void SimSession::Feed(const char* bytes, size_t n, long long now_ms) {
  input_.append(bytes, n);
  WireFrame f;
  while (!closing_ && TakeFrame(input_, f)) Handle(f, now_ms);
}

void SimSession::Handle(const WireFrame& f, long long now_ms) {
  last_opcode_ = f.opcode;
  if (f.opcode == SIM_HELLO) {
    if (s_.greeting == GREETING_CLOSE) closing_ = 1;
    if (s_.greeting != GREETING_ANSWER) return;
    WireMessage m(SIM_HELLO);
    m.AddByte(kGreetingKind);
    m.AddByte(kGreetingVersion);
    Send(m);
    return;
  }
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
  for (int op : s_.ignored)
    if (op == f.opcode) return;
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
      next_counts_ms_ = now_ms + (long long)s_.counts_every * 1000;
      break;
    case SIM_REQUEST_STRUCTURE:
      SendStructure();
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
  Send(m);
}

void SimSession::SendPeak(long long now_ms) {
  WireMessage m(SIM_PEAK_TIME);
  m.AddLong((uint32_t)((now_ms - peak_reset_ms_) / 1000));
  Send(m);
}

// The server's own id first ('L'), then its description ('A', a root: parent = itself).
void SimSession::SendStructure() {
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
  Send(add);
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
      s_.counts[a.code] = a.value;
      break;
    case ACT_NOOP: {
      WireMessage m(SIM_NOOP);
      Send(m);
      break;
    }
    case ACT_OPCODE: {
      WireMessage m(a.code);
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
  if (!logged_in_ || closing_) return;
  while (next_action_ < s_.actions.size() && !closing_ &&
         s_.actions[next_action_].at_ms <= now_ms - login_ms_) {
    RunAction(s_.actions[next_action_++]);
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
  if (counts_started_ && s_.counts_every > 0 && (due < 0 || next_counts_ms_ < due))
    due = next_counts_ms_;
  if (due < 0) return -1;
  return due > now_ms ? due - now_ms : 0;
}
